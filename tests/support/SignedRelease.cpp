/*
 * Runs corvina-manifest on a freshly written package and signs what it printed, handing back both
 * texts.
 */
#include "tests/support/SignedRelease.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

namespace corvina {

namespace testing {

TRelease MakeRelease(const TMinisignKeys& keys, const std::filesystem::path& dir,
                     const std::string& data, const std::string& fileName) {
    const std::filesystem::path package = dir / fileName;
    const std::filesystem::path manifest = package.string() + ".meta4";
    WriteFile(package, data);
    TSpawnOptions options;
    options.StdoutFile = manifest;
    options.StderrFile = dir / "corvina-manifest.err";
    const TExit exit = RunProgram({CORVINA_MANIFEST, package.string()}, options);
    if (!exit.Exited || exit.Code != 0) {
        return {};
    }
    // The signature covers the bytes read back here, which are the ones returned. When the signing
    // alone fails, the manifest still comes back, with an empty signature.
    const std::string document = ReadFile(manifest);
    return {document, keys.Sign(document, "file:" + manifest.filename().string())};
}

} // namespace testing

} // namespace corvina
