// corvina-fetch with a package manifest over two real nginx lines: a manifest signed by the key,
// by another key, by either of two keys, tampered with, expired, missing; a given manifest file;
// a published digest. A file is
// published only when it could be verified; otherwise the exit status says so.

#include "platform/UniqueFd.h"
#include "public/face/FailureTexts.h"
#include "public/trust/FileDigest.h"
#include "public/trust/Manifest.h"
#include "public/trust/PackageTrust.h"
#include "public/trust/TrustedComment.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/MinisignKeys.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/NginxServer.h"
#include "tools/mirror/GeneratedPackage.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace corvina {

using namespace testing;
namespace fs = std::filesystem;

namespace {

// Runs the fetcher against two nginx servers that offer the same package, and varies only the
// manifest, its signature and the options. SetUp creates the package once, describes it in
// FManifest and links it into both document roots. For each run Write or Serve puts the manifests
// in place, Expand turns placeholders into real keys, URLs and paths, and Run returns the exit
// status and both output streams. The folder, the servers and the target path are shared by the
// cases of a test, so leftovers have to be cleared before each one.
constexpr std::uint64_t KMiB = 1 << 20;
constexpr std::uint64_t Size = 6 * KMiB;
// Starts with a slash because it is a URL path. Joining it to a document root needs substr(1),
// since an absolute right-hand path would replace the root.
const std::string PackagePath = "/uploads/Corvina（Vestamar）（完整安装包）.exe";

// What a line serves beside the package, or what the given manifest file holds.
enum TServed : std::uint8_t {
    svNothing,
    svSigned,       // the manifest, signed by the vendor's key
    svOtherKey,     // the manifest, signed by another key
    svTampered,     // the vendor's signature over a manifest changed afterwards
    svUnsigned,     // the manifest without a signature
    svOtherPackage, // the vendor's signed manifest of another file
    svExpired,      // the manifest, signed by the vendor's key with an expiry long past
};

// Goes into the signed comment and is expected again, character for character, in the error
// message.
const std::string PastExpiry = "2020-01-01T00:00:00Z";

// What one finished run left behind. After a timeout Exit holds a default TExit, and Run has
// already recorded the failure.
struct TRun {
    TExit Exit;
    std::string Out;
    std::string Err;
};

class FetchTrustTest : public ::testing::Test {
protected:
    // Without minisign nothing can be signed, so the tests are skipped rather than failed. The
    // manifest is computed after the package is written, because it holds the size and digests of
    // those bytes.
    void SetUp() override {
        if (!HasMinisign()) {
            GTEST_SKIP() << "minisign is not installed (tools/install-deps.sh installs it)";
        }
        ASSERT_TRUE(FVendor.Valid() && FOther.Valid());
        ASSERT_EQ(mirror::WritePackage(FPackage, 0, Size), "");
        FManifest = ManifestOf(FPackage);
        for (const TNginxServer* line : {&FFirst, &FSecond}) {
            const fs::path served = line->DocRoot() / PackagePath.substr(1);
            fs::create_directories(served.parent_path());
            // All three names lead to one file, so writing through any of them would change the
            // package everywhere.
            fs::create_hard_link(FPackage, served); // the same bytes and the same Last-Modified
        }
    }

    // Hashes the real file, as a whole and in pieces, so the manifest is true of the package
    // unless Write alters it. The file name is the part of PackagePath after its last slash, not
    // the name of the file on disk.
    static TManifest ManifestOf(const fs::path& file) {
        TManifest m;
        m.FileName = PackagePath.substr(PackagePath.rfind('/') + 1);
        m.Size = static_cast<std::int64_t>(fs::file_size(file));
        m.PieceLength = DefaultPieceLength(m.Size);
        const platform::TUniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        TFileDigests digests;
        EXPECT_TRUE(FdSha256Pieces(fd.Get(), m.PieceLength, digests));
        m.Sha256 = digests.Sha256;
        m.PieceSha256 = digests.PieceSha256;
        m.Published = "2024-05-06T07:08:09Z";
        // The same instant as the text above: 19849 days of 86400 seconds, plus 25689 seconds for
        // 07:08:09.
        m.PublishedUnix = 1714979289;
        return m;
    }

    // Writes `manifest` (and its signature, as `served` says) under that name.
    void Write(const fs::path& manifest, TServed served) {
        // Both files go first, so that a case without a manifest or signature does not find the
        // one from the case before.
        fs::remove(manifest);
        fs::remove(manifest.string() + ".minisig");
        if (served == svNothing) {
            return;
        }
        TManifest described = FManifest;
        if (served == svOtherPackage) {
            // Only the name differs; size and digests still fit the package. The refusal therefore
            // has to come from the name.
            described.FileName = "Corvina.exe";
        }
        std::string document = ManifestText(described);
        // For svExpired this gives "file:package.meta4 expires:2020-01-01T00:00:00Z". It is passed
        // to Sign as the trusted comment, which a minisign signature covers too, so the expiry
        // cannot be changed separately.
        const std::string comment = std::string("file:package.meta4") +
                                    (served == svExpired ? " expires:" + PastExpiry : "");
        // Signed before the tampering below; in the other order the signature would match the
        // altered text.
        const std::string signature =
            (served == svOtherKey ? FOther : FVendor).Sign(document, comment);
        if (served == svTampered) {
            // Overwrites the first character after the first <hash> tag without attributes; 6 is
            // the length of that tag. The document keeps its length and its form.
            document.replace(document.find("<hash>") + 6, 1, "0");
        }
        WriteFile(manifest, document);
        if (served != svUnsigned) {
            WriteFile(manifest.string() + ".minisig", signature);
        }
    }

    // The manifest's address is the package's URL with .meta4 added, and the signature adds
    // .minisig to that. The files are swapped while nginx keeps running.
    void Serve(const TNginxServer& line, TServed served) {
        Write(line.DocRoot() / (PackagePath.substr(1) + ".meta4"), served);
    }

    // corvina-fetch with the user's state in a folder of the test.
    TRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), CORVINA_FETCH);
        TSpawnOptions options;
        options.StdoutFile = FDir / "out.txt";
        options.StderrFile = FDir / "err.txt";
        // Keeps the fetcher's remembered state out of the user's home and lets a test delete or
        // inspect it.
        options.Environment = {"XDG_STATE_HOME=" + (FDir / "state").string()};
        TChildProcess child(args, options);
        auto exit = child.Wait(std::chrono::seconds(60));
        EXPECT_TRUE(exit) << "corvina-fetch did not end within 60 s";
        // A child that did not end in time still yields its output, which helps to explain the
        // failure.
        return {exit.value_or(TExit{}), ReadFile(FDir / "out.txt"), ReadFile(FDir / "err.txt")};
    }

    // The words of a case with its placeholders replaced.
    std::string Expand(const std::string& word) const {
        // A placeholder counts only at the start of a word, and the rest is kept: "URL1.meta4"
        // becomes the first line's URL followed by ".meta4", while "--checksum" stays as it is. No
        // name here is the beginning of another, so the order of the map does not matter. A new
        // name such as URL10 would break that, as URL1 would match first.
        const std::map<std::string, std::string> values = {
            {"KEY", FVendor.PublicKeyLine()},
            {"@KEY", "@" + FVendor.PublicKeyFile().string()},
            {"OTHERKEY", FOther.PublicKeyLine()},
            {"BOTHKEYS", FOther.PublicKeyLine() + "," + FVendor.PublicKeyLine()},
            {"URL1", FFirst.Url(PackagePath)},
            {"URL2", FSecond.Url(PackagePath)},
            {"META", FGiven.string()},
            {"SUM", "sha-256=" + FManifest.Sha256},
            {"BADSUM", "SHA-256=" + std::string(64, 'A')},
            {"TARGET", FTarget.string()},
        };
        std::string text = word;
        for (const auto& [name, value] : values) {
            if (text.starts_with(name)) {
                text = value + text.substr(name.size());
                break;
            }
        }
        return text;
    }

    TTempDir FDir;
    // The key pairs are created inside FDir, so FDir must be declared before them.
    TMinisignKeys FVendor{FDir.Path(), "vendor"};
    TMinisignKeys FOther{FDir.Path(), "other"};
    fs::path FPackage = FDir / "package.bin";
    fs::path FGiven = FDir / "given.meta4";
    fs::path FTarget = FDir / "Corvina" / "Corvina（Vestamar）（完整安装包）.exe";
    TManifest FManifest;
    TNginxServer FFirst{CORVINA_NGINX_SERVE};
    TNginxServer FSecond{CORVINA_NGINX_SERVE};
};

TEST_F(FetchTrustTest, PublishesOnlyWhatCouldBeVerified) {
    struct TCase {
        std::string Name;
        TServed First, Second, Given; // Given: the file META
        std::vector<std::string> Args;
        int Exit;
        std::vector<std::string> Err; // parts of standard error; none: it stays empty
    };
    const std::string wrongKey = std::string(ManifestBadSignaturePrefix) + MinisignOtherKey;
    // Exit 0 means a verified file and 3 a refusal, but success may still leave a message. In
    // "expired, the next line's good" the manifest of URL1 is reported as expired, that of URL2 is
    // accepted, and the run ends with 0. In "signed by another key" the second server does hold a
    // good manifest, but URL2 is not among the arguments, so it cannot help.
    const std::vector<TCase> cases = {
        {"signed manifest",
         svSigned,
         svNothing,
         svNothing,
         {"--signing-key", "KEY", "URL1"},
         0,
         {}},
        {"signed by another key",
         svOtherKey,
         svSigned,
         svNothing,
         {"--signing-key", "KEY", "URL1"},
         3,
         {"URL1.meta4: " + wrongKey + "\n", "could not be verified"}},
        // The vendor rotates: the next key is published beside the current one, then signs.
        {"signed by the next key, both given",
         svOtherKey,
         svNothing,
         svNothing,
         {"--signing-key", "BOTHKEYS", "URL1"},
         0,
         {}},
        {"signed by the current key, the option repeated",
         svSigned,
         svNothing,
         svNothing,
         {"--signing-key", "OTHERKEY", "--signing-key", "@KEY", "URL1"},
         0,
         {}},
        {"signed by an old key removed",
         svSigned,
         svNothing,
         svNothing,
         {"--signing-key", "OTHERKEY", "URL1"},
         3,
         {"URL1.meta4: " + wrongKey + "\n"}},
        {"expired, the next line's good",
         svExpired,
         svSigned,
         svNothing,
         {"--signing-key", "KEY", "URL1", "URL2"},
         0,
         {"URL1.meta4: " + std::string(ManifestExpiredPrefix) + PastExpiry + "\n"}},
        {"expired everywhere",
         svExpired,
         svExpired,
         svNothing,
         {"--signing-key", "KEY", "URL1", "URL2"},
         3,
         {"URL2.meta4: " + std::string(ManifestExpiredPrefix) + PastExpiry + "\n"}},
        {"first tampered, second good",
         svTampered,
         svSigned,
         svNothing,
         {"--signing-key", "@KEY", "URL1", "URL2"},
         0,
         {"URL1.meta4: " + std::string(ManifestBadSignaturePrefix)}},
        {"no manifest on any line",
         svNothing,
         svUnsigned,
         svNothing,
         {"--signing-key", "KEY", "URL1", "URL2"},
         3,
         {"URL1.meta4: manifest not fetched: HTTP 404\n",
          "URL2.meta4: " + std::string(SignatureFetchFailedPrefix) + "HTTP 404\n"}},
        {"signed manifest with another digest",
         svSigned,
         svNothing,
         svNothing,
         {"--signing-key", "KEY", "--checksum", "BADSUM", "URL1"},
         3,
         {ManifestOtherDigest}},
        {"right checksum", svNothing, svNothing, svNothing, {"--checksum", "SUM", "URL1"}, 0, {}},
        {"wrong checksum",
         svNothing,
         svNothing,
         svNothing,
         {"--checksum", "BADSUM", "URL1"},
         3,
         {DigestMismatch}},
        {"wrong checksum, two lines",
         svNothing,
         svNothing,
         svNothing,
         {"--checksum", "BADSUM", "URL1", "URL2"},
         3,
         {DigestMismatch}},
        {"unsigned manifest file",
         svNothing,
         svNothing,
         svUnsigned,
         {"--metalink", "META", "URL1", "URL2"},
         0,
         {"META: the manifest is unsigned"}},
        {"signed manifest file",
         svNothing,
         svNothing,
         svSigned,
         {"--signing-key", "KEY", "--metalink", "META", "URL1"},
         0,
         {}},
        {"signed manifest at a URL",
         svSigned,
         svNothing,
         svNothing,
         {"--signing-key", "KEY", "--metalink", "URL1.meta4", "URL2"},
         0,
         {}},
        {"manifest file of another package",
         svSigned,
         svNothing,
         svOtherPackage,
         {"--metalink", "META", "URL1"},
         3,
         {"META: " + std::string(ManifestOtherFile) + "\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(FTarget.parent_path());
        // State remembered from an earlier case could otherwise influence this one.
        fs::remove_all(FDir / "state");
        Serve(FFirst, c.First);
        Serve(FSecond, c.Second);
        Write(FGiven, c.Given);
        std::vector<std::string> args;
        for (const auto& word : c.Args) {
            args.push_back(Expand(word));
        }
        args.push_back(FTarget.string());

        const TRun run = Run(args);
        EXPECT_TRUE(run.Exit.Exited);
        EXPECT_EQ(run.Exit.Code, c.Exit) << run.Err;
        for (const auto& part : c.Err) {
            // The parts are expanded like the arguments and may appear in any order among other
            // text.
            EXPECT_NE(run.Err.find(Expand(part)), std::string::npos)
                << part << " not in " << run.Err;
        }
        if (c.Err.empty()) {
            // A case without expected parts demands silence, so an unexpected warning fails it
            // even when the exit code is right.
            EXPECT_EQ(run.Err, "");
        }
        if (c.Exit == 0) {
            // The target's content is checked too, because the exit status alone would not show
            // wrong bytes.
            EXPECT_EQ(mirror::VerifyPackage(FTarget, Size), "");
        } else {
            EXPECT_FALSE(fs::exists(FTarget));
            // A refused download must not leave its temporary file behind either.
            EXPECT_FALSE(fs::exists(FTarget.string() + ".tmp"));
        }
    }
}

// Without an acceptable manifest not a byte of the package is asked for.
TEST_F(FetchTrustTest, RefusedManifestFetchesNothing) {
    // The second line serves no manifest, so neither URL can supply an acceptable one.
    Serve(FFirst, svOtherKey);
    const TRun run =
        Run({"--signing-key", Expand("KEY"), Expand("URL1"), Expand("URL2"), FTarget.string()});
    EXPECT_EQ(run.Exit.Code, 3) << run.Err;
    for (const TNginxServer* line : {&FFirst, &FSecond}) {
        const std::string log = ReadFile(line->AccessLog());
        EXPECT_NE(log.find(".meta4 HTTP"), std::string::npos) << log;
        // The manifest's request ends in ".exe.meta4 HTTP", so ".exe HTTP" can match only a
        // request for the package itself. The check above shows that the log did record the
        // manifest request.
        EXPECT_EQ(log.find(".exe HTTP"), std::string::npos) << log;
    }
    // A refused run must not record a release in the state folder either.
    EXPECT_FALSE(fs::exists(FDir / "state" / "corvina" / "releases.ini"));
}

// A line whose file differs by 1 MiB in the middle, same size and time, with a signed manifest
// on both lines: the right file comes even when that line is the first, the reference.
TEST_F(FetchTrustTest, LineWithOtherBytesMidFileStillGivesTheRightFile) {
    const fs::path other = FFirst.DocRoot() / PackagePath.substr(1);
    // Removes this name of the shared file before a new one is written. Writing through the link
    // would also alter FPackage and the second line's copy.
    fs::remove(other);
    std::string bytes = ReadFile(FPackage);
    // Covers bytes 2101248 up to but not including 3149824. The 4096 shifts the damage off the MiB
    // boundaries, so it runs across the one at 3 MiB; inverting the bits makes every byte in the
    // range differ.
    for (std::size_t i = 2 * KMiB + 4096; i < 3 * KMiB + 4096; ++i) {
        bytes[i] = static_cast<char>(~bytes[i]);
    }
    WriteFile(other, bytes);
    struct stat package {};
    ASSERT_EQ(::stat(FPackage.c_str(), &package), 0);
    // The new file would otherwise carry the current time, and its Last-Modified would already
    // tell the two lines apart.
    SetMTime(other, package.st_mtime);
    // Both manifests come from FManifest and so describe the original bytes, not the altered copy
    // on this line.
    Serve(FFirst, svSigned);
    Serve(FSecond, svSigned);
    const TRun run =
        Run({"--signing-key", Expand("KEY"), Expand("URL1"), Expand("URL2"), FTarget.string()});
    EXPECT_EQ(run.Exit.Code, 0) << run.Err;
    EXPECT_EQ(mirror::VerifyPackage(FTarget, Size), "");
}

} // namespace

} // namespace corvina
