// corvina-manifest and tools/sign-package.sh as a release uses them, with two readers of their
// output besides the project's own: aria2c downloads what a manifest describes from a loopback
// server and finds a changed byte by its piece hash; minisign's signature verifies.

#include "public/request/DateTime.h"
#include "public/trust/Manifest.h"
#include "public/trust/Minisign.h"
#include "public/trust/TrustedComment.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace corvina {

namespace {

namespace fs = std::filesystem;

// Its last part equals the package's file name, so the URL and the manifest agree on what is
// downloaded.
const std::string PackagePath = "/uploads/package.exe";

// Gives each test its own folder with a package in it and runs the tools there. What the tools
// print goes to files in that folder, which the assertions read back to explain a failure.
class ManifestToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Not a multiple of the piece length, so the last piece is a short one.
        Content = testing::MakeContent(150001);
        testing::WriteFile(Package, Content);
    }

    // corvina-manifest with the arguments, its standard output in `output`.
    testing::TExit Manifest(std::vector<std::string> args, const fs::path& output) {
        // RunProgram takes the program as the first element. `args` is a copy, so the caller's
        // list stays as it was.
        args.insert(args.begin(), CORVINA_MANIFEST);
        testing::TSpawnOptions options;
        options.StdoutFile = output;
        // Standard output is the manifest itself, so messages go to a file of their own.
        options.StderrFile = Dir / "manifest.err";
        return testing::RunProgram(args, options);
    }

    // aria2c downloads what the manifest describes into Dir/dl; what it says goes to Log.
    testing::TExit Aria2c(const fs::path& manifest) {
        testing::TSpawnOptions options;
        options.StdoutFile = Log;
        options.StderrFile = Dir / "aria2c.err";
        // The user's own aria2c configuration is left out, and overwriting without renaming keeps
        // the result at Dir/dl/package.exe, where the tests look for it. Without colours the log
        // can be searched as plain text.
        return testing::RunProgram(
            {testing::FindProgram("aria2c").string(), "--no-conf=true",
             "--dir=" + Download.string(), "--metalink-file=" + manifest.string(),
             "--allow-overwrite=true", "--auto-file-renaming=false", "--summary-interval=0",
             "--enable-color=false", "--file-allocation=none"},
            options);
    }

    // Must stay the first member: the paths below are initialised from it, in the order of
    // declaration.
    testing::TTempDir Dir;
    fs::path Package = Dir / "package.exe";
    fs::path Download = Dir / "dl";
    fs::path Log = Dir / "aria2c.out";
    std::string Content;
};

TEST_F(ManifestToolTest, Aria2cDownloadsWhatTheManifestDescribes) {
    if (testing::FindProgram("aria2c").empty()) {
        GTEST_SKIP() << "aria2c is not installed (tools/install-deps.sh installs it)";
    }
    // Started before the manifest is written, because the URL in the manifest needs the server's
    // port.
    testing::TLoopbackServer server(Content, PackagePath);
    const testing::TExit wrote = Manifest({"--published", "2024-05-06T09:08:09+02:00", "--url",
                                           server.Url(PackagePath), Package.string()},
                                          Dir / "package.exe.meta4");
    ASSERT_TRUE(wrote.Exited && wrote.Code == 0) << testing::ReadFile(Dir / "manifest.err");
    TManifest manifest;
    ASSERT_EQ(ParseManifest(testing::ReadFile(Dir / "package.exe.meta4"), manifest), "");
    // The offset is taken off: 09:08:09 at +02:00 is 07:08:09 in UTC.
    EXPECT_EQ(manifest.Published, "2024-05-06T07:08:09Z");
    EXPECT_EQ(manifest.PieceLength, MinPieceLength);
    // 150001 bytes are 9 full pieces of 16384 (147456 bytes) and a last one of 2545.
    EXPECT_EQ(manifest.PieceSha256.size(), 10u);

    const testing::TExit fetched = Aria2c(Dir / "package.exe.meta4");
    EXPECT_TRUE(fetched.Exited && fetched.Code == 0) << testing::ReadFile(Log);
    EXPECT_EQ(testing::ReadFile(Download / "package.exe"), Content);
}

TEST_F(ManifestToolTest, Aria2cFindsAChangedByteByItsPiece) {
    if (testing::FindProgram("aria2c").empty()) {
        GTEST_SKIP() << "aria2c is not installed (tools/install-deps.sh installs it)";
    }
    testing::TLoopbackServer server(Content, PackagePath);
    const testing::TExit wrote =
        Manifest({"--url", server.Url(PackagePath), Package.string()}, Dir / "package.exe.meta4");
    ASSERT_TRUE(wrote.Exited && wrote.Code == 0) << testing::ReadFile(Dir / "manifest.err");
    // Done after the manifest is written, so its hashes still describe the original. The byte is
    // at 5 * 16384 + 7 = 81927, inside piece 5 (81920 to 98303, counted from 0). Flipping one bit
    // is sure to change the byte and leaves the length alone, so the hash is what gives it away.
    server.Options()->Data[5 * MinPieceLength + 7] ^= 0x20;

    const testing::TExit fetched = Aria2c(Dir / "package.exe.meta4");
    // aria2c has to report the failure by its exit status; ending on a signal would not count.
    EXPECT_TRUE(fetched.Exited && fetched.Code != 0) << testing::ReadFile(Log);
    // Piece 5 holds the byte: aria2c names it by its index.
    EXPECT_NE(testing::ReadFile(Log).find("Invalid checksum index=5"), std::string::npos)
        << testing::ReadFile(Log);
    // Whatever the run left under that name must differ from the original content.
    EXPECT_NE(testing::ReadFile(Download / "package.exe"), Content);
}

// A release signed with a fresh key: the manifest describes the package, its signature verifies,
// and the trusted comment names the manifest, the date it was published and its expiry, 90 days
// later or as --valid-days says (anywhere among the options). A bad --valid-days leaves nothing.
TEST_F(ManifestToolTest, SignedReleaseVerifies) {
    const fs::path minisign = testing::FindProgram("minisign");
    if (minisign.empty()) {
        GTEST_SKIP() << "minisign is not installed (tools/install-deps.sh installs it)";
    }
    testing::TSpawnOptions quiet;
    quiet.StdoutFile = Dir / "script.out";
    quiet.StderrFile = Dir / "script.err";
    const testing::TExit made = testing::RunProgram(
        {minisign.string(), "-G", "-W", "-p", Dir / "release.pub", "-s", Dir / "release.key"},
        quiet);
    ASSERT_TRUE(made.Exited && made.Code == 0);
    // Set after the key is made, so it applies to the script's runs alone.
    quiet.Environment = {std::string("CORVINA_MANIFEST=") + CORVINA_MANIFEST};
    // ValidDays is read just for cases that exit with 0; the others carry a 0 there.
    struct TCase {
        std::vector<std::string> Options; // after the key, before the URLs
        int Exit;
        std::int64_t ValidDays;
    };
    // The good cases come first, so files of an earlier success would be lying there when the bad
    // ones run. In the last case the option has no value at all.
    const TCase cases[] = {
        {{}, 0, 90},
        {{"--valid-days", "7"}, 0, 7},
        {{"--url", "http://127.0.0.1:9/a", "--valid-days", "365"}, 0, 365},
        {{"--valid-days", "0"}, 64, 0},
        {{"--valid-days", "-3"}, 64, 0},
        {{"--valid-days", "ninety"}, 64, 0},
        {{"--valid-days"}, 64, 0},
    };
    for (const TCase& c : cases) {
        const std::string name = c.Options.empty() ? "default" : c.Options.back();
        SCOPED_TRACE(name);
        // Without this the bad cases would find the files of the case before them, and the checks
        // that nothing was left would fail.
        fs::remove(Dir / "package.exe.meta4");
        fs::remove(Dir / "package.exe.meta4.minisig");
        std::vector<std::string> args = {"/bin/bash", CORVINA_SIGN_PACKAGE, Package.string(),
                                         Dir / "release.key"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        // When the list ends in a bare --valid-days, nothing may follow it: an added "--url" would
        // stand where the missing value belongs, and the case would test something else.
        if (c.Options.empty() || c.Options.back() != "--valid-days") {
            args.insert(args.end(), {"--url", "http://127.0.0.1:9/b"});
        }
        const testing::TExit signedRelease = testing::RunProgram(args, quiet);
        ASSERT_TRUE(signedRelease.Exited);
        ASSERT_EQ(signedRelease.Code, c.Exit) << testing::ReadFile(Dir / "script.err");
        if (c.Exit != 0) {
            EXPECT_FALSE(fs::exists(Dir / "package.exe.meta4"));
            EXPECT_FALSE(fs::exists(Dir / "package.exe.meta4.minisig"));
            continue;
        }
        const std::string document = testing::ReadFile(Dir / "package.exe.meta4");
        TManifest manifest;
        ASSERT_EQ(ParseManifest(document, manifest), "");
        EXPECT_EQ(manifest.FileName, "package.exe");
        EXPECT_EQ(manifest.Size, static_cast<std::int64_t>(Content.size()));
        // The URL appended above comes last also in the case that gives one of its own, so the
        // order of the options is kept.
        EXPECT_EQ(manifest.Urls.back(), "http://127.0.0.1:9/b");
        std::vector<TMinisignKey> keys;
        ASSERT_EQ(ParseMinisignKeys(testing::ReadFile(Dir / "release.pub"), keys), "");
        std::string comment;
        // An empty result means the signature holds. `comment` then has the trusted comment that
        // the checks below compare.
        EXPECT_EQ(VerifyMinisign(keys, document,
                                 testing::ReadFile(Dir / "package.exe.meta4.minisig"), comment),
                  "");
        // A day counts as 86400 s, so 7 days add 604800 to the publication time.
        const std::string expires = FormatRfc3339(manifest.PublishedUnix + c.ValidDays * 86400);
        EXPECT_EQ(comment,
                  "file:package.exe.meta4 published:" + manifest.Published + " expires:" + expires);
        // Checked at the publication time and not at the current one, so the outcome does not
        // change with the day the test runs.
        EXPECT_EQ(CheckExpiry(comment, manifest.PublishedUnix), "");
    }
}

// One command line and the exit status it must give.
struct TUsageCase {
    const char* Name;
    std::vector<std::string>
        Args; // "PACKAGE" stands for the package file, "EMPTY" for an empty one
    int Exit;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TUsageCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TUsageCase& usage, std::ostream* os) {
    *os << usage.Name;
}

// Status 64 is for arguments that cannot be used as written, 1 for a file or URL that is refused
// although the options are well formed. The sizes sit around the limits: 8192 is half the smallest
// piece length of 16384, 67108864 (64 MiB) still passes, and its double 134217728 does not.
const TUsageCase UsageCases[] = {
    {"NoArguments", {}, 64},
    {"TwoFiles", {"PACKAGE", "PACKAGE"}, 64},
    {"UnknownOption", {"--pieces", "16384", "PACKAGE"}, 64},
    {"OptionWithoutValue", {"PACKAGE", "--url"}, 64},
    {"PieceLengthNotAPowerOfTwo", {"--piece-length", "20000", "PACKAGE"}, 64},
    {"PieceLengthTooSmall", {"--piece-length", "8192", "PACKAGE"}, 64},
    {"PieceLengthTooBig", {"--piece-length", "134217728", "PACKAGE"}, 64},
    {"PublishedNotADate", {"--published", "yesterday", "PACKAGE"}, 64},
    {"NoSuchFile", {"/nonexistent/package.exe"}, 1},
    {"AFolder", {"/"}, 1},
    {"NotARegularFile", {"/dev/null"}, 1},
    {"EmptyFile", {"EMPTY"}, 1},
    {"UrlWithABlank", {"--url", "http://a b/", "PACKAGE"}, 1},
    {"LargestPieces", {"--piece-length", "67108864", "PACKAGE"}, 0},
};

// Takes the package and the Manifest() helper from the fixture and adds one usage case per test.
class ManifestUsageTest : public ManifestToolTest,
                          public ::testing::WithParamInterface<TUsageCase> {};

TEST_P(ManifestUsageTest, ExitStatusFitsTheArguments) {
    std::vector<std::string> args = GetParam().Args;
    testing::WriteFile(Dir / "empty", "");
    for (auto& arg : args) {
        // The folder has a new name in each test, so the table holds placeholders and the paths
        // are put in here, in a copy of the arguments.
        arg = arg == "PACKAGE" ? Package.string() : arg == "EMPTY" ? (Dir / "empty").string() : arg;
    }
    const testing::TExit exit = Manifest(args, Dir / "out.meta4");
    ASSERT_TRUE(exit.Exited);
    EXPECT_EQ(exit.Code, GetParam().Exit) << testing::ReadFile(Dir / "manifest.err");
    // Standard output holds a manifest or nothing.
    TManifest manifest;
    // ParseManifest returns an empty text on success, so this demands a readable manifest exactly
    // when the expected status is 0. An empty output must therefore fail to parse.
    EXPECT_EQ(ParseManifest(testing::ReadFile(Dir / "out.meta4"), manifest).empty(),
              GetParam().Exit == 0);
}

// The names become parts of test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Arguments, ManifestUsageTest, ::testing::ValuesIn(UsageCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

} // namespace corvina
