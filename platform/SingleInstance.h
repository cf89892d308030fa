#pragma once

#include <string>

namespace corvina {

namespace platform {

// A named object of the user's own that lives exactly as long as the process holding it: an
// abstract Unix socket bound to the name followed by "." and the user id, so that one user's copy
// never blocks another user's. The kernel releases the name when the process ends, however it
// ends, so a killed copy never leaves a stale lock behind.
class TSingleInstance {
public:
    explicit TSingleInstance(const std::string& name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // The socket name for `name` and the calling user, without the leading NUL.
    static std::string UserName(const std::string& name);

    // True when another process of the same user already holds the name.
    bool AlreadyExists() const { return FAlreadyExists; }

private:
    int FSocket = -1;
    bool FAlreadyExists = false;
};

} // namespace platform

} // namespace corvina
