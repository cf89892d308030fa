// AcceptManifest against hostile manifests and signatures, for what it adds to the reader and the
// signature check: the signature before the document, by one of the keys, its expiry, the
// package's name and digest, the rollback record. Keys and signatures come from minisign at test
// time.

#include "public/trust/PackageTrust.h"

#include "public/request/DateTime.h"
#include "public/trust/ReleaseRecord.h"
#include "public/trust/TrustedComment.h"
#include "tests/support/MinisignKeys.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvina {

namespace {

namespace fs = std::filesystem;

// Every manifest here defaults to this instant, and prior releases, expiries and clock values are
// offsets from it, so moving it shifts both sides of each comparison together.
constexpr std::int64_t Published = 1714979289; // 2024-05-06T07:08:09Z
constexpr std::int64_t Day = 86400;
const std::string PackageName = "Corvina（Vestamar）（完整安装包）.exe";
// Signed as the trusted comment by default and also searched for in the signature text by
// TrustedCommentAltered, so it has to appear there literally.
const std::string Comment = "file:package.meta4";

// Builds a manifest the reader accepts as it stands; a case then spoils one property, so that its
// refusal can only come from that property.
TManifest PackageManifest(const std::string& fileName = PackageName,
                          std::int64_t published = Published) {
    TManifest m;
    m.FileName = fileName;
    // Five bytes short of three full pieces, so the last piece is a short one and rounding up
    // still gives 3, the number of piece digests assigned below. Changing the size alone would
    // make the two disagree.
    m.Size = 3 * MinPieceLength - 5;
    m.Sha256 = std::string(64, 'a');
    m.PieceLength = MinPieceLength;
    m.PieceSha256.assign(3, std::string(64, 'b'));
    // The text and the number must name the same instant: the release record is compared in Unix
    // seconds, while the manifest's own form is a date string.
    m.Published = FormatRfc3339(published);
    m.PublishedUnix = published;
    return m;
}

// What a case hands to AcceptManifest; by default a valid manifest signed by the trusted key.
struct TOffer {
    std::string Document;
    // Passed on as a null pointer when empty, which is how a case offers a manifest with no
    // signature at all.
    std::optional<std::string> Signature;
    // A copy of the fixture's policy, so a case may clear keys or rename the package while the
    // fixture's own policy still names the original package and record file.
    TTrustPolicy Policy;
    // A case that signs with a different comment must store it here too, because the test compares
    // it with the comment AcceptManifest hands back.
    std::string TrustedComment = Comment; // what the signature's says
};

struct TKeys {
    const testing::TMinisignKeys& Trusted;
    const testing::TMinisignKeys& Other;
};

struct TAcceptCase {
    const char* Name;
    // Runs on an offer that is already signed. A change to the document without signing again
    // therefore leaves a signature that no longer matches, which the altered and truncated cases
    // rely on.
    std::function<void(TOffer&, const TKeys&)> Change;
    std::string Reason; // what the reason starts with; "" when accepted
    // A signed manifest of the package (or of AcceptedBeforeName) accepted first, published then.
    std::int64_t AcceptedBefore = 0;
    // Null means PackageName; it is read only when AcceptedBefore is not 0.
    const char* AcceptedBeforeName = nullptr;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const TAcceptCase& accept, std::ostream* os) {
    *os << accept.Name;
}

// The document replaced, then signed by the trusted key as the vendor would.
std::function<void(TOffer&, const TKeys&)> Signed(std::function<void(TManifest&)> change) {
    // The change is captured by value because the returned function is kept in the case table and
    // runs long after the argument is gone.
    return [change](TOffer& o, const TKeys& keys) {
        TManifest m = PackageManifest();
        change(m);
        o.Document = ManifestText(m);
        o.Signature = keys.Trusted.Sign(o.Document, Comment);
    };
}

// A document type with entities after the XML declaration, then signed.
std::function<void(TOffer&, const TKeys&)> WithDoctype(const std::string& doctype, bool sign) {
    return [doctype, sign](TOffer& o, const TKeys& keys) {
        // The position after the first newline is where the XML declaration ends. Without a
        // newline, npos + 1 wraps to 0 and the text would go in front of the document.
        o.Document.insert(o.Document.find('\n') + 1, doctype);
        o.Signature = keys.Trusted.Sign(o.Document, Comment);
        // With the keys cleared, the signature made above is not consulted, so the refusal has to
        // come from reading the document itself.
        if (!sign) {
            o.Policy.Keys.clear();
        }
    };
}

void NoKey(TOffer& o, const TKeys&) {
    o.Policy.Keys.clear();
}

// Signed by the trusted key with an expiry, the check's clock at `now`.
std::function<void(TOffer&, const TKeys&)> ExpiringAt(std::int64_t expires, std::int64_t now) {
    return [expires, now](TOffer& o, const TKeys& keys) {
        // Kept in the offer as well as signed, so an accepted case can check that the whole
        // comment, expiry included, comes back.
        o.TrustedComment = Comment + " expires:" + FormatRfc3339(expires);
        o.Signature = keys.Trusted.Sign(o.Document, o.TrustedComment);
        o.Policy.NowUnix = now;
    };
}

const std::string Html = "<!DOCTYPE html>\n<html><body>Portal login</body></html>\n";
// Expanding b would give just nine characters, "lollollol". The case expects refusal because of
// the declaration itself, not because of how large the expansion grows.
const std::string Laughs = "<!DOCTYPE metalink [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;\">]>\n";
const std::string External = "<!DOCTYPE metalink [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n";

std::string Refused(const char* why) {
    return ManifestRefusedPrefix + std::string(why);
}
std::string BadSignature(const char* why) {
    return ManifestBadSignaturePrefix + std::string(why);
}

// Built during static initialization, in order of definition within this file. Comment, Laughs,
// External and the reason helpers are used while the table is filled, so those strings must stay
// defined above it.
const TAcceptCase AcceptCases[] = {
    {"SignedAccepted", [](TOffer&, const TKeys&) {}, ""},
    {"UnsignedWithoutKey",
     [](TOffer& o, const TKeys& k) {
         NoKey(o, k);
         o.Signature.reset();
     },
     ""},
    {"SignatureIgnoredWithoutKey",
     [](TOffer& o, const TKeys& k) {
         NoKey(o, k);
         // Not even parsable as a signature, yet accepted, since without a key nothing is checked
         // against it; the result must then report the manifest as unsigned.
         o.Signature = "garbage";
     },
     ""},
    {"UnsignedWithKey", [](TOffer& o, const TKeys&) { o.Signature.reset(); }, ManifestNoSignature},
    {"SignedByAnotherKey",
     [](TOffer& o, const TKeys& k) { o.Signature = k.Other.Sign(o.Document, Comment); },
     BadSignature(MinisignOtherKey)},
    {"SignedByEitherOfTwoKeys",
     [](TOffer& o, const TKeys& k) {
         TMinisignKey next;
         // A failed assertion here leaves only this lambda; the test body goes on with the offer
         // as it is, already marked as failed.
         ASSERT_EQ(ParseMinisignKey(k.Other.PublicKeyLine(), next), "");
         // Appended after the trusted key, and the signature is made by this second one, so a
         // check that stopped at the first key would fail the case.
         o.Policy.Keys.push_back(next);
         o.Signature = k.Other.Sign(o.Document, Comment);
     },
     ""},
    {"ExpiryAhead", ExpiringAt(Published + 90 * Day, Published + Day), ""},
    // Expired, refused before the release record is raised.
    {"ExpiredBeyondTheSkew", ExpiringAt(Published + 90 * Day, Published + 92 * Day),
     ManifestExpiredPrefix + FormatRfc3339(Published + 90 * Day)},
    {"TrustedCommentAltered",
     [](TOffer& o, const TKeys&) {
         // The signature file stays well formed and the document is untouched, so only the
         // signature over the trusted comment can fail.
         o.Signature->insert(o.Signature->find(Comment) + Comment.size(), " version:9");
     },
     BadSignature(MinisignWrongComment)},
    {"ManifestAlteredAfterSigning",
     [](TOffer& o, const TKeys&) { o.Document.replace(o.Document.find("<size>") + 6, 1, "9"); },
     BadSignature(MinisignWrongSignature)},
    {"ManifestTruncated", [](TOffer& o, const TKeys&) { o.Document.resize(o.Document.size() / 2); },
     BadSignature(MinisignWrongSignature)},
    {"ManifestTruncatedWithoutKey",
     [](TOffer& o, const TKeys& k) {
         NoKey(o, k);
         o.Document.resize(o.Document.size() / 2);
     },
     Refused(ManifestMalformedPrefix)},
    {"SignatureTruncated",
     [](TOffer& o, const TKeys&) { o.Signature->resize(o.Signature->size() / 2); },
     BadSignature(MinisignBadSignature)},
    {"HtmlPageAsManifest", [](TOffer& o, const TKeys&) { o.Document = Html; },
     BadSignature(MinisignWrongSignature)},
    {"HtmlPageAsManifestWithoutKey",
     [](TOffer& o, const TKeys& k) {
         NoKey(o, k);
         o.Document = Html;
     },
     ManifestRefusedPrefix},
    {"HtmlPageAsSignature", [](TOffer& o, const TKeys&) { o.Signature = Html; },
     BadSignature(MinisignBadSignature)},
    // Signed or not, the document is read with no entity expanded and nothing external loaded.
    {"SignedEntityExpansion", WithDoctype(Laughs, true), Refused(ManifestDeclaration)},
    {"ExternalEntityWithoutKey", WithDoctype(External, false), Refused(ManifestDeclaration)},
    {"SignedTenMillionPieces", Signed([](TManifest& m) { m.Size = 10000000 * MinPieceLength; }),
     Refused(ManifestTooManyPieces)},
    {"SignedPieceLengthZero", Signed([](TManifest& m) { m.PieceLength = 0; }),
     Refused(ManifestBadPieceLength)},
    {"SignedOverOneMiB",
     [](TOffer& o, const TKeys& k) {
         // Trailing blanks as long as the limit itself push any non-empty document over it, and
         // signing afterwards leaves size as the only reason to refuse.
         o.Document.append(MaxManifestBytes, ' ');
         o.Signature = k.Trusted.Sign(o.Document, Comment);
     },
     Refused(ManifestTooLarge)},
    {"AnotherFileName", Signed([](TManifest& m) { m.FileName = "Corvina.exe"; }),
     ManifestOtherFile},
    {"AnotherFileNameWithoutKey",
     [](TOffer& o, const TKeys& k) {
         NoKey(o, k);
         // Here the policy asks for another name while the document stays valid, the reverse of
         // AnotherFileName, which changes the document and signs it.
         o.Policy.FileName = "Corvina.exe";
     },
     ManifestOtherFile},
    {"DigestDiffersFromPublished",
     [](TOffer& o, const TKeys&) { o.Policy.PackageSha256 = std::string(64, 'c'); },
     ManifestOtherDigest},
    {"DigestEqualInUpperCase",
     [](TOffer& o, const TKeys&) { o.Policy.PackageSha256 = std::string(64, 'A'); }, ""},
    {"OlderThanAcceptedBefore", [](TOffer&, const TKeys&) {}, ManifestOlderRelease,
     Published + Day},
    {"SameAsAcceptedBefore", [](TOffer&, const TKeys&) {}, "", Published},
    {"NewerThanAcceptedBefore", [](TOffer&, const TKeys&) {}, "", Published - Day},
    {"OlderThanAnotherPackagesRelease", [](TOffer&, const TKeys&) {}, "", Published + Day,
     "Corvina.exe"},
    {"OlderUnsignedWithoutKey", NoKey, "", Published + Day},
};

class PackageTrustTest : public ::testing::TestWithParam<TAcceptCase> {
protected:
    void SetUp() override {
        // Must come before the key checks below: without the tool the keys cannot be valid, and
        // the tests should be skipped rather than fail.
        if (!testing::HasMinisign()) {
            GTEST_SKIP() << "minisign is not installed (tools/install-deps.sh installs it)";
        }
        ASSERT_TRUE(Trusted.Valid() && Other.Valid());
        ASSERT_EQ(ParseMinisignKeys(Trusted.PublicKeyLine(), Policy.Keys), "");
        Policy.FileName = PackageName;
        // Nothing here creates these directories, so the file's existence at the end shows whether
        // a manifest was recorded.
        Policy.ReleaseFile = (Dir / "state" / "corvina" / "releases.ini").string();
    }

    // A signed manifest of the named package, published then, accepted as the case's prior.
    void AcceptBefore(const std::string& fileName, std::int64_t published) {
        const std::string document = ManifestText(PackageManifest(fileName, published));
        const std::string signature = Trusted.Sign(document, Comment);
        // Only the name differs from the fixture's policy. The record file is shared, which lets a
        // case show that one package's release does not hold back another's.
        TTrustPolicy policy = Policy;
        policy.FileName = fileName;
        TManifest manifest;
        bool isSigned = false;
        ASSERT_EQ(AcceptManifest(document, &signature, policy, manifest, isSigned), "");
    }

    // Declared before the keys, whose initializers use its path. Members are built in declaration
    // order and destroyed in reverse, so the directory also outlives them.
    testing::TTempDir Dir;
    testing::TMinisignKeys Trusted{Dir.Path(), "trusted"};
    testing::TMinisignKeys Other{Dir.Path(), "other"};
    TTrustPolicy Policy;
};

TEST_P(PackageTrustTest, ReasonFitsTheOffer) {
    const TAcceptCase& c = GetParam();
    const std::string priorName = c.AcceptedBeforeName ? c.AcceptedBeforeName : PackageName;
    // The prior has to be accepted before the offer is checked, since it is what fills the release
    // record.
    if (c.AcceptedBefore != 0) {
        AcceptBefore(priorName, c.AcceptedBefore);
    }
    TOffer offer{ManifestText(PackageManifest()), std::nullopt, Policy};
    offer.Signature = Trusted.Sign(offer.Document, Comment);
    c.Change(offer, {Trusted, Other});

    TManifest manifest;
    // This flag and the comment below start with wrong values, so a refusal that left them
    // untouched would fail the checks: both must be reset on every outcome.
    bool isSigned = true;
    std::string comment = "left over";
    const std::string reason =
        AcceptManifest(offer.Document, offer.Signature ? &*offer.Signature : nullptr, offer.Policy,
                       manifest, isSigned, comment);
    // Compares a prefix only, so a case may leave out the detail after it. An empty expected
    // reason would match anything, which is why the next check compares emptiness.
    EXPECT_EQ(reason.substr(0, c.Reason.size()), c.Reason) << reason;
    EXPECT_EQ(reason.empty(), c.Reason.empty()) << reason;
    const bool signedAccepted = reason.empty() && offer.Policy.Signed();
    EXPECT_EQ(isSigned, signedAccepted);
    EXPECT_EQ(comment, signedAccepted ? offer.TrustedComment : "");
    if (reason.empty()) {
        EXPECT_EQ(manifest.FileName, offer.Policy.FileName);
    }

    // Only a signed manifest that passes raises the package's release; nothing else writes it.
    std::optional<std::int64_t> expected;
    if (c.AcceptedBefore != 0 && priorName == PackageName) {
        expected = c.AcceptedBefore;
    }
    if (signedAccepted) {
        // A prior of Published - Day rises to Published, and no prior counts as 0.
        // OlderUnsignedWithoutKey skips this step: it is accepted, but the record stays at
        // Published + Day.
        expected = std::max(expected.value_or(0), Published);
    }
    EXPECT_EQ(NewestRelease(Policy.ReleaseFile, PackageName), expected);
    // A prior for another package creates the file too, although it leaves no release for
    // PackageName.
    EXPECT_EQ(fs::exists(Policy.ReleaseFile), c.AcceptedBefore != 0 || signedAccepted);
}

INSTANTIATE_TEST_SUITE_P(Offers, PackageTrustTest, ::testing::ValuesIn(AcceptCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The expiry of a trusted comment over the clock, a day of skew allowed.
TEST(TrustedComment, ExpiryOverTheClock) {
    const std::string expires = "expires:" + FormatRfc3339(Published);
    // The trailing blank separates this from the field appended after it.
    const std::string item = "file:package.exe.meta4 published:2024-02-06T07:08:09Z ";
    struct TCase {
        const char* Name;
        std::string Comment;
        std::int64_t Now;
        std::string Reason; // "" when the manifest may be used
    };
    const std::string expired = ManifestExpiredPrefix + FormatRfc3339(Published);
    // The skew is inclusive: exactly one day past the expiry passes and one second more is
    // refused. The +02:00 case is the same instant as Published, and its reason quotes the text as
    // written. A repeated expiry is refused even when both values agree.
    const TCase cases[] = {
        {"no expiry", item, Published + 1000 * Day, ""},
        {"no expiry, another field like it", item + "expiresX:garbage", Published + Day, ""},
        {"valid", item + expires, Published - Day, ""},
        {"at the expiry", item + expires, Published, ""},
        {"expired within the skew", item + expires, Published + Day, ""},
        {"expired beyond the skew", item + expires, Published + Day + 1, expired},
        {"expiry first", expires + " " + item, Published + 2 * Day, expired},
        {"with an offset", item + "expires:2024-05-06T09:08:09+02:00", Published + Day + 1,
         ManifestExpiredPrefix + std::string("2024-05-06T09:08:09+02:00")},
        {"malformed", item + "expires:2024-05-06", Published - Day, ManifestBadExpiry},
        {"empty", item + "expires:", Published - Day, ManifestBadExpiry},
        {"repeated", item + expires + " " + expires, Published - Day, ManifestBadExpiry},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CheckExpiry(c.Comment, c.Now), c.Reason) << c.Name;
    }
}

// The key lists a build and a caller give: any separator of ',' and ';', blanks, a .pub file.
TEST(MinisignKeys, ListsOfKeys) {
    // Fixed keys, so this test runs even where minisign is not installed.
    const std::string a = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
    const std::string b = "RWTAPRW2qy9FjsBiMVmOKvbmiWPFV8/cnB3PVw/Y3KDSOPLHPxvEdAnf";
    struct TCase {
        std::string Text;
        std::size_t Keys; // 0: refused
    };
    // One bad entry refuses the whole list, and a blank alone does not separate keys. The .pub
    // case has both ',' and ';' in its comment line, so that line must be dropped before the text
    // is split.
    const TCase cases[] = {
        {a, 1},
        {a + ";" + b, 2},
        {" " + a + " , " + b + ";", 2},
        {"untrusted comment: minisign public key, of a vendor; 1\n" + a + "\n", 1},
        {a + ";RWnotakey", 0},
        {a + " " + b, 0},
        {";", 0},
        {"", 0},
    };
    for (const TCase& c : cases) {
        std::vector<TMinisignKey> keys;
        const std::string why = ParseMinisignKeys(c.Text, keys);
        EXPECT_EQ(why, c.Keys == 0 ? MinisignBadKey : "") << c.Text;
        // A refused list must leave no keys behind, not even the valid first one of "a;RWnotakey".
        EXPECT_EQ(keys.size(), c.Keys) << c.Text;
    }
}

} // namespace

} // namespace corvina
