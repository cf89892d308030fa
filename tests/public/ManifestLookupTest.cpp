// FindManifest over two real nginx lines that serve the package's manifest and signature, or a
// bad one, or none: the first acceptable one is used, every other one looked at is named.

#include "public/request/DateTime.h"
#include "public/trust/PackageTrust.h"
#include "tests/support/Files.h"
#include "tests/support/MinisignKeys.h"
#include "tests/support/TempDir.h"
#include "tests/tools/support/NginxServer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace corvina {

namespace {

namespace fs = std::filesystem;

// The path has a folder and non-ASCII characters. SetUp takes what follows the last slash as the
// file name, and Serve drops the leading slash to place files under a document root.
const std::string PackagePath = "/uploads/Corvina（Vestamar）（完整安装包）.exe";

enum TServed : std::uint8_t {
    svNothing,     // 404 for both files
    svGood,        // the manifest signed by the trusted key
    svTampered,    // a byte changed after signing
    svNoSignature, // the manifest without its signature
    svTooLarge,    // 2 MiB in place of the manifest
};

// Refused reasons are matched to lines by position, so entry i must belong to line i. Without a
// key, a missing manifest adds no entry, as FirstMissingWithoutKey expects.
struct TLookupCase {
    const char* Name;
    bool WithKey;
    TServed First;
    TServed Second;
    int Used;                         // the line whose manifest is used; -1: none
    std::vector<std::string> Refused; // the reason of each line refused, in order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TLookupCase.
void PrintTo(const TLookupCase& lookup, std::ostream* os) {
    *os << lookup.Name;
}

// Must stay above LookupCases: objects in one source file are initialized in order of definition,
// and the table copies this string.
const std::string NotFound = ManifestFetchFailedPrefix + std::string("HTTP 404");

const TLookupCase LookupCases[] = {
    {"FirstTamperedSecondGood",
     true,
     svTampered,
     svGood,
     1,
     {ManifestBadSignaturePrefix + std::string(MinisignWrongSignature)}},
    {"FirstMissingSecondGood", true, svNothing, svGood, 1, {NotFound}},
    {"FirstWithoutSignature",
     true,
     svNoSignature,
     svGood,
     1,
     {SignatureFetchFailedPrefix + std::string("HTTP 404")}},
    {"FirstTooLarge",
     true,
     svTooLarge,
     svGood,
     1,
     {ManifestRefusedPrefix + std::string(ManifestTooLarge)}},
    {"FirstGoodSecondNotAsked", true, svGood, svTampered, 0, {}},
    {"FirstMissingWithoutKey", false, svNothing, svGood, 1, {}},
    {"NoneWithKey",
     true,
     svNothing,
     svTampered,
     -1,
     {NotFound, ManifestBadSignaturePrefix + std::string(MinisignWrongSignature)}},
    {"NoneWithoutKey", false, svNothing, svNothing, -1, {}},
};

class ManifestLookupTest : public ::testing::TestWithParam<TLookupCase> {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no server is started without
        // the tool that signs.
        if (!testing::HasMinisign()) {
            GTEST_SKIP() << "minisign is not installed (tools/install-deps.sh installs it)";
        }
        ASSERT_TRUE(Keys.Valid());
        Manifest.FileName = PackagePath.substr(PackagePath.rfind('/') + 1);
        // Two full pieces, so exactly two piece hashes are needed. No package is served, so the
        // digests only have to be well formed.
        Manifest.Size = 2 * MinPieceLength;
        Manifest.Sha256 = std::string(64, 'a');
        Manifest.PieceLength = MinPieceLength;
        Manifest.PieceSha256.assign(2, std::string(64, 'b'));
        Manifest.Published = FormatRfc3339(1714979289);
        Manifest.PublishedUnix = 1714979289;
    }

    // Puts what the line is to serve beside the package's path in its document root.
    void Serve(const testing::TNginxServer& line, TServed served) {
        // Without substr(1) the right side would be an absolute path, and operator/ would then
        // discard the document root.
        const fs::path manifest = line.DocRoot() / (PackagePath.substr(1) + ".meta4");
        fs::create_directories(manifest.parent_path());
        if (served == svNothing) {
            return;
        }
        if (served == svTooLarge) {
            // Written without a signature, yet the case expects the size as the reason.
            testing::WriteFile(manifest, testing::MakeContent(2 << 20));
            return;
        }
        std::string document = ManifestText(Manifest);
        // Signed before the change below, so the signature covers the untouched text.
        const std::string signature = Keys.Sign(document);
        if (served == svTampered) {
            // "<size>" has six characters, so this overwrites the first digit of the size: 32768
            // becomes 92768 and the document keeps its length.
            document[document.find("<size>") + 6] = '9';
        }
        testing::WriteFile(manifest, document);
        if (served != svNoSignature) {
            // The suffix follows the full manifest name, giving a name that ends in
            // ".exe.meta4.minisig".
            testing::WriteFile(manifest.string() + ".minisig", signature);
        }
    }

    // Declared before Keys, whose initializer uses Dir.Path(); members are built in this order and
    // destroyed in reverse.
    testing::TTempDir Dir;
    testing::TMinisignKeys Keys{Dir.Path(), "vendor"};
    TManifest Manifest;
};

TEST_P(ManifestLookupTest, FirstAcceptableLineWins) {
    const TLookupCase& c = GetParam();
    testing::TNginxServer first(CORVINA_NGINX_SERVE);
    testing::TNginxServer second(CORVINA_NGINX_SERVE);
    Serve(first, c.First);
    Serve(second, c.Second);
    const std::vector<std::string> packageUrls = {first.Url(PackagePath), second.Url(PackagePath)};
    TTrustPolicy policy;
    policy.FileName = Manifest.FileName;
    // With no key, policy.Keys stays empty: a manifest is then accepted unsigned, and Signed is
    // expected to be false.
    if (c.WithKey) {
        ASSERT_EQ(ParseMinisignKeys(Keys.PublicKeyLine(), policy.Keys), "");
    }

    const TManifestLookup lookup = FindManifest(*GetHttpClient(), packageUrls, policy);
    if (c.Used < 0) {
        EXPECT_EQ(lookup.Manifest, nullptr);
        EXPECT_EQ(lookup.Url, "");
    } else {
        ASSERT_NE(lookup.Manifest, nullptr);
        EXPECT_EQ(*lookup.Manifest, Manifest);
        EXPECT_EQ(lookup.Url, ManifestUrlOf(packageUrls[static_cast<std::size_t>(c.Used)]));
        EXPECT_EQ(lookup.Signed, c.WithKey);
    }
    // An assertion rather than an expectation, because the loop indexes both lists up to the same
    // count.
    ASSERT_EQ(lookup.Refused.size(), c.Refused.size());
    for (std::size_t i = 0; i < c.Refused.size(); ++i) {
        EXPECT_EQ(lookup.Refused[i].Url, ManifestUrlOf(packageUrls[i]));
        EXPECT_EQ(lookup.Refused[i].Why, c.Refused[i]);
    }
    // The result alone could not show that the search stopped early; the empty access log does.
    if (c.Used == 0) {
        EXPECT_EQ(testing::ReadFile(second.AccessLog()), "") << "the second line was asked";
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ManifestLookupTest, ::testing::ValuesIn(LookupCases),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace

} // namespace corvina
