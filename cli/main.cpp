// corvina-fetch: downloads one file from one URL, or from several sources of it at once, through
// the program's HTTP client, resuming what an earlier run left. For scripts, tests and the
// benchmark. Run without arguments for usage.

#include "cli/FetchOptions.h"
#include "cli/FetchReporter.h"
#include "cli/FetchTarget.h"
#include "cli/FetchTrust.h"
#include "cli/StdoutBody.h"
#include "cli/StopSignal.h"
#include "public/face/FailureKind.h"
#include "public/face/FailureTexts.h"
#include "public/face/HttpClientIntf.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace corvina {

namespace {

// --cacert, else the environment's bundle as curl reads it, else the system's (empty).
std::string CaFile(const fetch::TFetchOptions& o) {
    if (!o.CaCert.empty()) {
        return o.CaCert;
    }
    for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return value;
        }
    }
    return "";
}

void ConfigureClient(IHttpClient& client, const fetch::TFetchOptions& o) {
    client.SetResume(o.Resume);
    // A package is never a web page: the one a sign-in portal answers with is not saved.
    client.SetRefuseWebPages(true);
    if (!o.Proxy.empty()) {
        client.SetAccessType(atProxy);
        client.SetProxy(o.Proxy);
    }
    if (!o.ProxyUser.empty()) {
        // Credentials for a named proxy; the environment's proxy URL carries its own.
        client.SetProxyUserName(o.ProxyUser);
        client.SetProxyPassword(o.ProxyPassword);
    }
    if (o.TimeoutMs) {
        client.SetTimeout(*o.TimeoutMs);
    }
    // The library's default limit suits the program's one package; here only --max-size limits.
    client.SetMaxFileSize(o.MaxSize.value_or(std::numeric_limits<std::int64_t>::max()));
    client.SetCaFile(CaFile(o));
    if (o.Verbose) {
        // Header lines go out with ">" or in with "<"; the engine's own lines start with "* ".
        client.SetOnHeaderTrace([](bool outgoing, const std::string& line) {
            if (line.rfind("* ", 0) == 0) {
                std::fprintf(stderr, "%s\n", line.c_str());
            } else {
                std::fprintf(stderr, "%c %s\n", outgoing ? '>' : '<', line.c_str());
            }
        });
    }
}

// The sources' share of --connections and --retry; the client's defaults otherwise, and one
// connection for one URL that goes this way only for the package's checks.
void ConfigureMirrors(IHttpClient& client, const fetch::TFetchOptions& o) {
    if (!fetch::UsesMirrors(o)) {
        client.SetConnectionsInAll(1);
        client.SetConnectionsPerSource(1);
    }
    if (o.Connections) {
        client.SetConnectionsInAll(*o.Connections);
        // Any source may have them all: they go where the bytes come fastest, and a mirror
        // that allows fewer says so.
        client.SetConnectionsPerSource(*o.Connections);
    }
    if (o.Retries) {
        client.SetSourceRetries(*o.Retries);
    }
}

// One connection to the one URL as before, else the download from every source at once; with
// --no-resume the latter also fetches a complete target again. The several-source call holds the
// package's checks (its digest, a manifest): with them one URL goes there as well.
std::int32_t Transfer(IHttpClient& client, const fetch::TFetchOptions& o, const std::string& target,
                      const TDownloadProgressEvent& onProgress) {
    const bool checked = !client.GetPackageDigest().empty() || client.GetManifest() != nullptr;
    if (!fetch::UsesMirrors(o) && !checked) {
        return client.Download(o.Url, target, onProgress, 0, nullptr);
    }
    ConfigureMirrors(client, o);
    client.SetRedownload(!o.Resume);
    return client.DownloadFromMirrors(fetch::SourceUrls(o), target, onProgress, 0, nullptr);
}

int Download(IHttpClient& client, const fetch::TFetchOptions& o, const std::string& target) {
    fetch::InstallStopHandlers();
    fetch::TFetchReporter reporter(o.Quiet ? nullptr : stdout, ::isatty(STDOUT_FILENO) != 0);
    std::int32_t result =
        Transfer(client, o, target, [&reporter](const THttpDownloadInfo& info, bool& cancel) {
            reporter.Report(info, cancel);
        });

    int status = fetch::ExitStatus(result, reporter);
    if (status == 1 || status == fetch::ExitUnverified) {
        const auto& failures = reporter.Failures();
        if (failures.empty()) {
            std::string last = client.GetLastErrorText();
            std::fprintf(stderr, "%s\n", last.empty() ? "download failed" : last.c_str());
        }
        for (const auto& text : failures) {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        const auto& kinds = reporter.FailureKinds();
        if (o.MaxSize &&
            std::find(kinds.begin(), kinds.end(), TFailureKind::SizeLimit) != kinds.end()) {
            std::fprintf(stderr, "%s\n", fetch::SizeLimitHint(*o.MaxSize).c_str());
        }
        if (client.GetLastFailureKind() == TFailureKind::WebPage) {
            std::fprintf(stderr, "%s\n", fetch::SignInPageHint(client.GetLastWebPageUrl()).c_str());
        }
    }
    return status;
}

} // namespace

int RunMain(int argc, char** argv) {
    auto parsed = fetch::ParseFetchOptions(std::vector<std::string>(argv + 1, argv + argc));
    fetch::HideProxyPasswords(argc, argv);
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
    IHttpClientPtr client = GetHttpClient();
    ConfigureClient(*client, o);
    if (o.File == "-") {
        return fetch::FetchToStdout(*client, o);
    }
    fetch::TFetchTarget target = fetch::ResolveTarget(o.File);
    if (target.Path.empty()) {
        std::fprintf(stderr, "corvina-fetch: %s\n", target.Problem.c_str());
        return 64;
    }
    if (const int status = fetch::ApplyTrustOptions(*client, o); status != 0) {
        return status;
    }
    return Download(*client, o, target.Path);
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
