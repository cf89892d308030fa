// A child process for the kill test of the several-source download: fetches argv[2...] into
// argv[1] and exits with the call's result + 1.

#include "public/HttpClientImpl.h"

#include <string>
#include <vector>

namespace corvina::testing {

int RunMirrorFetch(int argc, char** argv) {
    if (argc < 3) {
        return 100;
    }
    THttpClient client;
    client.SetResume(true);
    client.SetAccessType(atDirect);
    client.SetTimeout(1500);
    const std::vector<std::string> urls(argv + 2, argv + argc);
    return client.DownloadFromMirrors(urls, argv[1], nullptr, 0, nullptr) + 1;
}

} // namespace corvina::testing

int main(int argc, char** argv) {
    return corvina::testing::RunMirrorFetch(argc, argv);
}
