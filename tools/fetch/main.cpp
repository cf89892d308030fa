// corvina-fetch: downloads one URL into one file through the program's HTTP client, resuming
// what an earlier run left. For scripts, tests and the benchmark. Run without arguments for usage.

#include "public/HttpClientIntf.h"
#include "tools/fetch/FetchOptions.h"
#include "tools/fetch/FetchReporter.h"
#include "tools/fetch/StopSignal.h"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace corvina {

int RunMain(int argc, char** argv) {
    auto parsed = fetch::ParseFetchOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Options) {
        std::fprintf(stderr, "corvina-fetch: %s\n%s", parsed.Error.c_str(), fetch::FetchUsage);
        return 64;
    }
    const auto& o = *parsed.Options;
    if (o.Help) {
        std::fputs(fetch::FetchUsage, stdout);
        return 0;
    }
    if (o.Version) {
        std::fputs(fetch::FetchVersion, stdout);
        return 0;
    }
    fetch::InstallStopHandlers();

    IHttpClientPtr client = GetHttpClient();
    client->SetResume(o.Resume);
    if (!o.Proxy.empty()) {
        client->SetAccessType(atProxy);
        client->SetProxy(o.Proxy);
    }
    if (!o.ProxyUser.empty()) {
        // Credentials for a named proxy; the environment's proxy URL carries its own.
        client->SetProxyUserName(o.ProxyUser);
        client->SetProxyPassword(o.ProxyPassword);
    }
    if (o.TimeoutMs) {
        client->SetTimeout(*o.TimeoutMs);
    }
    if (o.MaxSize) {
        client->SetMaxFileSize(*o.MaxSize);
    }

    // The client wants a folder in the target name; a bare "out.bin" means the current folder.
    std::error_code ec;
    std::string target = std::filesystem::absolute(o.File, ec).string();
    if (ec) {
        target = o.File;
    }

    fetch::TFetchReporter reporter(stdout, ::isatty(STDOUT_FILENO) != 0);
    std::int32_t result = client->Download(
        o.Url, target,
        [&reporter](const THttpDownloadInfo& info, bool& cancel) { reporter.Report(info, cancel); },
        0, nullptr);

    int status = fetch::ExitStatus(result, reporter);
    if (status == 1) {
        if (reporter.Failures().empty()) {
            std::string last = client->GetLastErrorText();
            std::fprintf(stderr, "%s\n", last.empty() ? "download failed" : last.c_str());
        }
        for (const auto& text : reporter.Failures()) {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }
    return status;
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
