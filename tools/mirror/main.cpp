// corvina-mirror: a small HTTP server for tests, demos and benchmarks. It serves one file (or a
// generated package) at one path on 127.0.0.1, with its manifest beside it, and can misbehave in
// the ways downloads must survive. It also writes and checks the generated package and writes its
// manifest. Run without arguments (or with --help) for usage.

#include "tools/mirror/BodySource.h"
#include "tools/mirror/GeneratedPackage.h"
#include "tools/mirror/MirrorOptions.h"
#include "tools/mirror/MirrorServer.h"
#include "tools/mirror/PackageManifest.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace corvina {

namespace {

constexpr int ExitUsage = 64;

int Serve(const mirror::TMirrorOptions& options) {
    std::unique_ptr<mirror::TBodySource> body;
    std::string error;
    if (options.PackageSize) {
        body = std::make_unique<mirror::TPackageSource>(*options.PackageSize);
    } else if (!(body = mirror::TFileSource::Open(options.File, error))) {
        std::cerr << "corvina-mirror: " << error << "\n";
        return 1;
    }

    // Termination signals are taken by one thread that stops the server; the server's own
    // threads inherit the blocked mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    mirror::TMirrorServer server(options, std::move(body));
    if (!server.OpenLog(error) || !server.LoadManifest(error)) {
        std::cerr << "corvina-mirror: " << error << "\n";
        return 1;
    }
    int port = server.Bind();
    if (port < 0) {
        std::cerr << "corvina-mirror: cannot listen on 127.0.0.1:" << options.Port << "\n";
        return 1;
    }

    std::thread stopper([&server, &stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        server.Stop();
    });
    std::printf("listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);

    bool ran = server.Run();
    // Wakes the stopper when the server ended on its own: SIGTERM is blocked and taken by its
    // sigwait, so it ends no thread.
    const pthread_t stopperThread = stopper.native_handle();
    pthread_kill(stopperThread, SIGTERM); // NOLINT(bugprone-bad-signal-to-kill-thread): sigwait
    stopper.join();
    return ran ? 0 : 1;
}

} // namespace

int RunMain(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << mirror::MirrorUsage;
        return 0;
    }
    auto parsed = mirror::ParseMirrorOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.Options) {
        std::cerr << "corvina-mirror: " << parsed.Error << "\n" << mirror::MirrorUsage;
        return ExitUsage;
    }
    const auto& o = *parsed.Options;
    std::string error;
    switch (o.Mode) {
    case mirror::TMirrorOptions::TMode::Serve:
        return Serve(o);
    case mirror::TMirrorOptions::TMode::Write:
        error = mirror::WritePackage(o.Target, o.From, o.To.value_or(*o.PackageSize));
        break;
    case mirror::TMirrorOptions::TMode::Verify:
        error = mirror::VerifyPackage(o.Target, *o.PackageSize, o.From);
        break;
    case mirror::TMirrorOptions::TMode::WriteManifest:
        error = mirror::WriteGeneratedManifest(
            o.Target, *o.PackageSize, o.UrlPath,
            o.Published.value_or(static_cast<std::int64_t>(std::time(nullptr))));
        break;
    }
    if (!error.empty()) {
        std::cerr << "corvina-mirror: " << error << "\n";
        return 1;
    }
    return 0;
}

} // namespace corvina

int main(int argc, char** argv) {
    return corvina::RunMain(argc, argv);
}
