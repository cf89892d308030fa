// A child process of the download tests, for cases that must not run inside the test process
// (killed at many points, or under a file-size limit):
//   public_fetch_child [--one] TARGET URL...
// fetches the URLs into TARGET (--one: Download of the one URL, else DownloadFromMirrors),
// prints "<result>|<failure text>" on standard output and exits with the result + 1.

#include "public/client/HttpClientImpl.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace corvina::testing {

int RunFetch(int argc, char** argv) {
    const bool one = argc > 1 && std::string_view(argv[1]) == "--one";
    const int first = one ? 2 : 1;
    if (argc < first + 2 || (one && argc != first + 2)) {
        return 100;
    }
    THttpClient client;
    client.SetResume(true);
    client.SetAccessType(atDirect);
    client.SetTimeout(1500);
    std::string failure;
    const auto onReport = [&](const THttpDownloadInfo& info, bool&) {
        if (info.Status == dsFail) {
            failure = info.Message;
        }
    };
    const std::string target = argv[first];
    const std::vector<std::string> urls(argv + first + 1, argv + argc);
    const std::int32_t result =
        one ? client.Download(urls[0], target, onReport, 0, nullptr)
            : client.DownloadFromMirrors(urls, target, onReport, 0, nullptr);
    std::printf("%d|%s\n", static_cast<int>(result), failure.c_str());
    return result + 1;
}

} // namespace corvina::testing

int main(int argc, char** argv) {
    return corvina::testing::RunFetch(argc, argv);
}
