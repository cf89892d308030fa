// What another local user can do against this user's single-instance name, done and then held
// until killed: bind the abstract socket name that an earlier guard used, hold the lock of the
// same name in its own runtime folder, and try to create the lock file in the victim's folder.
// Prints one line once all is in place, for example "abstract=bound own=held victim=denied".
// usage: shell_other_user ABSTRACT_NAME OWN_RUNTIME_DIR VICTIM_RUNTIME_DIR
#include "platform/SingleInstance.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvina {

namespace {

// Binds the abstract Unix socket name `name`; the socket stays open for the caller.
platform::TUniqueFd BindAbstract(const std::string& name) {
    platform::TUniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::size_t len = std::min(name.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, name.data(), len);
    const auto addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
    if (!socket.Valid() || ::bind(socket.Get(), reinterpret_cast<sockaddr*>(&addr), addrLen) != 0) {
        return {};
    }
    return socket;
}

// Creates and locks the lock file in the victim's folder when the folder lets it.
platform::TUniqueFd TakeVictimsLock(const std::string& folder) {
    const std::string file = folder + "/" + platform::TSingleInstance::LockFileName("Ravelin_KX");
    platform::TUniqueFd lock(::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
    if (lock.Valid()) {
        ::flock(lock.Get(), LOCK_EX | LOCK_NB);
    }
    return lock;
}

int Run(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: shell_other_user ABSTRACT_NAME OWN_RUNTIME_DIR VICTIM_RUNTIME_DIR\n";
        return 64;
    }
    platform::TUniqueFd socket = BindAbstract(argv[1]);
    ::setenv("XDG_RUNTIME_DIR", argv[2], 1);
    platform::TSingleInstance own("Ravelin_KX");
    platform::TUniqueFd victims = TakeVictimsLock(argv[3]);
    const int victimError = errno;
    std::cout << "abstract=" << (socket.Valid() ? "bound" : "free")
              << " own=" << (own.LockFile().empty() ? "free" : "held") << " victim="
              << (victims.Valid()         ? "opened"
                  : victimError == EACCES ? "denied"
                                          : "failed")
              << std::endl;
    ::pause();
    return 0;
}

} // namespace

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::Run(argc, argv);
}
