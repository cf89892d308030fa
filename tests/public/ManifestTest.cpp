// The manifest reader against valid and hostile documents, the writer read back, and the piece
// lengths and RFC 3339 dates they rest on.

#include "public/trust/Manifest.h"

#include "public/request/DateTime.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace corvina {

// A manifest in a failure message: its document.
void PrintTo(const TManifest& manifest, std::ostream* os) {
    *os << ManifestText(manifest);
}

namespace {

// 64 digits are the length of a SHA-256 digest in hex. A character such as 'g' makes a value of
// the right length that is not hex.
std::string Hex(char digit) {
    return std::string(64, digit);
}

// A valid document of a 40000-byte file in three 16 KiB pieces, in parts that a case changes.
struct TDocument {
    // Whatever stands before the root element; cases append a DOCTYPE to it or replace it with
    // text that is not XML.
    std::string Prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    std::string Namespace = MetalinkNamespace;
    // Held as a whole element, like Size and Hash, so that a case can remove, repeat or break the
    // markup and not just the value.
    std::string Published = "<published>2024-05-06T07:08:09Z</published>";
    std::string FileName = "package.exe";
    std::string Size = "<size>40000</size>";
    std::string Hash = "<hash type=\"sha-256\">" + Hex('a') + "</hash>";
    // An empty tag leaves out the whole pieces element, hashes included.
    std::string PiecesTag = "<pieces length=\"16384\" type=\"sha-256\">";
    // 40000 / 16384 is a little over 2.4, hence three. A case that changes the piece length sets
    // this to match, so that the count is not a second error in the document.
    int Pieces = 3;
    std::string PieceHash = Hex('b');
    std::string InFile = "<url>http://127.0.0.1/package.exe</url>";
    std::string AfterFile;
    bool HasFile = true;
    std::size_t PadTo = 0; // blanks after the root element up to this size

    std::string Text() const {
        std::string text = Prolog + "<metalink xmlns=\"" + Namespace + "\">\n" + Published + "\n";
        if (HasFile) {
            text += FileElement();
        }
        text += AfterFile + "</metalink>\n";
        // XML allows blanks after the root element, so padding changes the size without affecting
        // validity. A PadTo below the natural length has no effect.
        if (text.size() < PadTo) {
            text.append(PadTo - text.size(), ' ');
        }
        return text;
    }

    // Separate from Text so that TwoFiles can append a second copy of the element through
    // AfterFile.
    std::string FileElement() const {
        std::string text = "<file name=\"" + FileName + "\">\n" + Size + "\n" + Hash + "\n";
        if (!PiecesTag.empty()) {
            text += PiecesTag + "\n";
            for (int i = 0; i < Pieces; ++i) {
                text += "<hash>" + PieceHash + "</hash>\n";
            }
            text += "</pieces>\n";
        }
        return text + InFile + "\n</file>\n";
    }
};

// Entities that would expand to a gigabyte.
std::string BillionLaughs() {
    std::string dtd = "<!DOCTYPE metalink [\n<!ENTITY l0 \"lol\">\n";
    // Each level names the one before it ten times, so l1 stands for 10 copies of "lol", l2 for
    // 100 and l9 for a billion, from a declaration of well under a kilobyte.
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY l" + std::to_string(i) + " \"";
        for (int j = 0; j < 10; ++j) {
            dtd += "&l" + std::to_string(i - 1) + ";";
        }
        dtd += "\">\n";
    }
    return dtd + "]>\n";
}

// Change edits a fresh valid document, so a case states only how it differs from one that is
// accepted.
struct TReadCase {
    const char* Name;
    std::function<void(TDocument&)> Change;
    std::string Reason; // "" for a valid document; else what the reason starts with
};

// Includes the element name, so a case fails if the reader reports some other element as missing.
std::string Missing(const char* element) {
    return ManifestMissingPrefix + std::string(element);
}

// Each rejected document should break one rule where possible; where it breaks two, the expected
// reason also pins which check comes first.
const TReadCase ReadCases[] = {
    {"Valid", [](TDocument&) {}, ""},
    {"ValidWithForeignAndUnusedElements",
     [](TDocument& d) {
         // A hash of another type is passed over, and a size in another namespace does not count
         // as a repeated size.
         d.Hash =
             "<hash type=\"md5\">00</hash>" + d.Hash + "<x:size xmlns:x=\"urn:other\">9</x:size>";
         // Markup nested in an element the reader does not use is accepted, whereas the same
         // inside size is refused (ElementInsideSize).
         d.InFile += "<description>a <b>bold</b> one</description><metaurl>x</metaurl>";
         d.AfterFile = "<generator>g</generator><!-- comment -->";
     },
     ""},
    {"ValidPieceLengthAtTheTop",
     [](TDocument& d) {
         // 64 MiB, the largest length accepted. The 40000 bytes fit in a single piece.
         d.PiecesTag = "<pieces length=\"67108864\" type=\"sha-256\">";
         d.Pieces = 1;
     },
     ""},
    {"ValidAtTheSizeLimit", [](TDocument& d) { d.PadTo = MaxManifestBytes; }, ""},
    {"OverTheSizeLimit", [](TDocument& d) { d.PadTo = MaxManifestBytes + 1; }, ManifestTooLarge},
    {"MalformedXml", [](TDocument& d) { d.Size = "<size>40000</sise>"; }, ManifestMalformedPrefix},
    {"NotXml", [](TDocument& d) { d.Prolog = "{\"json\": true}"; }, ManifestMalformedPrefix},
    {"BillionLaughs",
     [](TDocument& d) {
         d.Prolog += BillionLaughs();
         // The name uses the entity, but the expected reason is the declaration itself, not a bad
         // name or an expansion that grew too large.
         d.FileName = "&l9;";
     },
     ManifestDeclaration},
    {"ExternalEntity",
     [](TDocument& d) {
         d.Prolog += "<!DOCTYPE metalink [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n";
         // The reference would pull the file's text into a URL; the declaration in the prolog has
         // to be refused instead.
         d.InFile = "<url>&x;</url>";
     },
     ManifestDeclaration},
    {"ExternalDtd",
     [](TDocument& d) { d.Prolog += "<!DOCTYPE metalink SYSTEM \"http://127.0.0.1:9/m.dtd\">"; },
     ManifestDeclaration},
    {"UndeclaredEntity", [](TDocument& d) { d.InFile = "<url>&x;</url>"; },
     ManifestMalformedPrefix},
    {"WrongNamespace", [](TDocument& d) { d.Namespace = "http://www.metalinker.org/"; },
     ManifestNotMetalink},
    {"NoNamespace", [](TDocument& d) { d.Namespace = ""; }, ManifestNotMetalink},
    {"SizeInAnotherNamespace",
     [](TDocument& d) { d.Size = "<x:size xmlns:x=\"urn:other\">40000</x:size>"; },
     Missing("size")},
    {"OnePieceHashTooFew", [](TDocument& d) { d.Pieces = 2; }, ManifestPieceCount},
    {"OnePieceHashTooMany", [](TDocument& d) { d.Pieces = 4; }, ManifestPieceCount},
    {"PieceLengthNotAPowerOfTwo",
     [](TDocument& d) {
         // 40000 / 20000 is exactly 2, so the count is right and only the length is wrong.
         d.PiecesTag = "<pieces length=\"20000\" type=\"sha-256\">";
         d.Pieces = 2;
     },
     ManifestBadPieceLength},
    {"PieceLengthTooSmall",
     [](TDocument& d) {
         // A power of two, but half the smallest length. 40000 / 8192 is just under 4.9, hence
         // five hashes.
         d.PiecesTag = "<pieces length=\"8192\" type=\"sha-256\">";
         d.Pieces = 5;
     },
     ManifestBadPieceLength},
    {"PieceLengthTooBig",
     [](TDocument& d) {
         // 128 MiB, the next power of two above the largest length.
         d.PiecesTag = "<pieces length=\"134217728\" type=\"sha-256\">";
         d.Pieces = 1;
     },
     ManifestBadPieceLength},
    {"PieceLengthMissing", [](TDocument& d) { d.PiecesTag = "<pieces type=\"sha-256\">"; },
     ManifestBadPieceLength},
    {"TooManyPieces",
     [](TDocument& d) {
         // The size needs one piece more than the limit. Only one hash is given, so the limit must
         // be checked before the count of hashes.
         d.Size = "<size>" + std::to_string(MinPieceLength * (MaxPieces + 1)) + "</size>";
         d.Pieces = 1;
     },
     ManifestTooManyPieces},
    {"BadHexInTheHash",
     [](TDocument& d) { d.Hash = "<hash type=\"sha-256\">" + Hex('g') + "</hash>"; },
     ManifestBadHash},
    {"ShortHash",
     [](TDocument& d) { d.Hash = "<hash type=\"sha-256\">" + Hex('a').substr(1) + "</hash>"; },
     ManifestBadHash},
    {"BadHexInAPiece", [](TDocument& d) { d.PieceHash = Hex('a') + "0"; }, ManifestBadHash},
    {"TwoFiles", [](TDocument& d) { d.AfterFile = d.FileElement(); }, ManifestSeveralFiles},
    {"NoFile", [](TDocument& d) { d.HasFile = false; }, ManifestNoFile},
    {"MissingSize", [](TDocument& d) { d.Size = ""; }, Missing("size")},
    {"MissingHash", [](TDocument& d) { d.Hash = ""; }, Missing("hash")},
    {"HashOfAnotherTypeOnly",
     [](TDocument& d) { d.Hash = "<hash type=\"sha-1\">" + Hex('a').substr(24) + "</hash>"; },
     Missing("hash")},
    {"MissingPieces", [](TDocument& d) { d.PiecesTag = ""; }, Missing("pieces")},
    {"MissingPublished", [](TDocument& d) { d.Published = ""; }, Missing("published")},
    {"RepeatedSize", [](TDocument& d) { d.Size += d.Size; }, ManifestRepeatedPrefix},
    {"ElementInsideSize", [](TDocument& d) { d.Size = "<size>400<b/>00</size>"; },
     ManifestNestedPrefix},
    {"ZeroSize", [](TDocument& d) { d.Size = "<size>0</size>"; }, ManifestBadSize},
    {"NegativeSize", [](TDocument& d) { d.Size = "<size>-40000</size>"; }, ManifestBadSize},
    {"SizeBeyond64Bits", [](TDocument& d) { d.Size = "<size>99999999999999999999</size>"; },
     ManifestBadSize},
    {"NameWithAFolder", [](TDocument& d) { d.FileName = "../package.exe"; }, ManifestBadName},
    {"NameDotDot", [](TDocument& d) { d.FileName = ".."; }, ManifestBadName},
    {"EmptyName", [](TDocument& d) { d.FileName = ""; }, ManifestBadName},
    {"NameWithATab", [](TDocument& d) { d.FileName = "a&#9;b"; }, ManifestBadName},
    {"NameWithACharacterXmlHasNot", [](TDocument& d) { d.FileName = "a&#1;b"; },
     ManifestMalformedPrefix},
    {"NoRealDate",
     [](TDocument& d) { d.Published = "<published>2023-02-29T00:00:00Z</published>"; },
     ManifestBadPublished},
    {"DateWithoutOffset",
     [](TDocument& d) { d.Published = "<published>2024-05-06T07:08:09</published>"; },
     ManifestBadPublished},
    {"UrlWithABlank", [](TDocument& d) { d.InFile = "<url>http://a b/</url>"; }, ManifestBadUrl},
};

// Names the case in failure output, where GoogleTest would otherwise dump the bytes of the
// structure.
void PrintTo(const TReadCase& read, std::ostream* os) {
    *os << read.Name;
}

class ManifestReadTest : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ManifestReadTest, ReasonFitsTheDocument) {
    TDocument document;
    GetParam().Change(document);
    TManifest manifest;
    const std::string reason = ParseManifest(document.Text(), manifest);
    // Needs its own branch: an empty string is a prefix of every reason, so the comparison below
    // would pass whatever the reader returned.
    if (GetParam().Reason.empty()) {
        EXPECT_EQ(reason, "");
    } else {
        // Only the start is compared, as some reasons are prefixes followed by details. The full
        // reason is printed on failure.
        EXPECT_EQ(reason.substr(0, GetParam().Reason.size()), GetParam().Reason) << reason;
    }
}

// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Documents, ManifestReadTest, ::testing::ValuesIn(ReadCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ManifestRead, FieldsOfAValidDocument) {
    TDocument document;
    // Upper-case digits with blanks and a line break around them; the field is expected trimmed
    // and in lower case.
    document.Hash = "<hash type=\"sha-256\">\n  " + std::string(64, 'A') + "  </hash>";
    // 09:08:09 at +02:00 is 07:08:09 UTC. The fraction is dropped from the seconds, while
    // Published keeps the text as it was written.
    document.Published = "<published>2024-05-06T09:08:09.75+02:00</published>";
    // URLs are expected in document order, with outer blanks trimmed and &amp; decoded to a plain
    // ampersand.
    document.InFile =
        "<url priority=\"1\"> http://127.0.0.1/a </url><url>https://b/?x=1&amp;y=2</url>";
    TManifest m;
    ASSERT_EQ(ParseManifest(document.Text(), m), "");
    EXPECT_EQ(m.FileName, "package.exe");
    EXPECT_EQ(m.Size, 40000);
    EXPECT_EQ(m.Sha256, Hex('a'));
    EXPECT_EQ(m.PieceLength, 16384);
    EXPECT_EQ(m.PieceSha256, std::vector<std::string>(3, Hex('b')));
    EXPECT_EQ(m.Published, "2024-05-06T09:08:09.75+02:00");
    EXPECT_EQ(m.PublishedUnix, 1714979289);
    EXPECT_EQ(m.Urls, (std::vector<std::string>{"http://127.0.0.1/a", "https://b/?x=1&y=2"}));
}

TEST(ManifestWrite, ReadsBackToTheSameFields) {
    TManifest written;
    // Holds the characters that XML markup reserves, both kinds of quote and multi-byte text, so
    // the writer has to escape the name inside an attribute.
    written.FileName = "a&b <\"c\"> 'd' 安装包.exe";
    // One byte beyond two pieces, so a third hash is required for the last byte.
    written.Size = 2 * MinPieceLength + 1;
    written.Sha256 = Hex('e');
    written.PieceLength = MinPieceLength;
    written.PieceSha256 = {Hex('1'), Hex('2'), Hex('3')};
    written.Published = "2024-05-06T07:08:09Z";
    written.PublishedUnix = 1714979289;
    written.Urls = {"http://127.0.0.1:8080/a?b=1&c=<2>", "https://example.org/%E5%AE%89"};
    // Checked first, so that a failure below points to the writer or the reader and not to the
    // fields chosen here.
    ASSERT_EQ(CheckManifest(written), "");
    TManifest read;
    ASSERT_EQ(ParseManifest(ManifestText(written), read), "");
    EXPECT_EQ(read, written);
}

// The piece limit holds at its edge, which no document under 1 MiB reaches.
TEST(ManifestCheck, AMillionPiecesAndNoMore) {
    TManifest m;
    m.FileName = "big.exe";
    // Exactly MaxPieces full pieces, the largest size this piece length allows.
    m.Size = MaxPieces * MinPieceLength;
    m.Sha256 = Hex('a');
    m.PieceLength = MinPieceLength;
    m.PieceSha256.assign(MaxPieces, Hex('b'));
    m.Published = "2024-05-06T07:08:09Z";
    m.PublishedUnix = 1714979289;
    EXPECT_EQ(CheckManifest(m), "");
    // One more byte needs one more piece. The hash list is left as it was, so the limit is
    // expected as the reason ahead of the mismatch in count.
    m.Size += 1;
    EXPECT_EQ(CheckManifest(m), ManifestTooManyPieces);
}

TEST(ManifestDefaults, PieceLengthKeeps4096PiecesOrFewer) {
    // One byte over what DefaultPieceCount pieces can hold doubles the length. 1 GiB in 4096
    // pieces gives exactly 256 KiB. In the last case the length stays at MaxPieceLength, though
    // the file then has eight times DefaultPieceCount pieces.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {1, MinPieceLength},
        {MinPieceLength * DefaultPieceCount, MinPieceLength},
        {MinPieceLength * DefaultPieceCount + 1, 2 * MinPieceLength},
        {std::int64_t{1} << 30, std::int64_t{256} << 10},
        {MaxPieceLength * DefaultPieceCount * 8, MaxPieceLength},
    };
    for (const auto& [size, length] : cases) {
        EXPECT_EQ(DefaultPieceLength(size), length) << size;
    }
}

TEST(Rfc3339, ReadsDateTimes) {
    // The offset is subtracted to reach UTC: 09:38:09+02:30 and 02:08:09-05:00 are both 07:08:09Z.
    // The leap second 23:59:60 counts as the first second of the next day.
    const std::pair<const char*, std::int64_t> valid[] = {
        {"2024-05-06T07:08:09Z", 1714979289},
        {"2024-05-06t07:08:09z", 1714979289},
        {"2024-05-06T07:08:09.123456Z", 1714979289},
        {"2024-05-06T09:38:09+02:30", 1714979289},
        {"2024-05-06T02:08:09-05:00", 1714979289},
        {"2024-02-29T23:59:59Z", 1709251199},
        {"1969-12-31T23:59:59Z", -1},
        {"2016-12-31T23:59:60Z", 1483228800},
    };
    for (const auto& [text, unix] : valid) {
        // Success is a separate result, because -1 is a valid time: the last second before 1970.
        std::int64_t seconds = 0;
        EXPECT_TRUE(ParseRfc3339(text, seconds)) << text;
        EXPECT_EQ(seconds, unix) << text;
    }
    // Near misses, each wrong in one respect: no offset, a day the month does not have, a field
    // out of range, a point without digits, an offset without its colon, or text after the end.
    for (const char* text :
         {"", "2024-05-06", "2024-05-06T07:08:09", "2024-05-06 07:08:09Z", "2023-02-29T00:00:00Z",
          "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z", "2024-05-06T24:00:00Z",
          "2024-05-06T07:60:00Z", "2024-05-06T07:08:09.Z", "2024-05-06T07:08:09+0200",
          "2024-05-06T07:08:09+24:00", "2024-05-06T07:08:09Zjunk", "20x4-05-06T07:08:09Z"}) {
        std::int64_t seconds = 0;
        EXPECT_FALSE(ParseRfc3339(text, seconds)) << text;
    }
}

TEST(Rfc3339, WritesWhatItReads) {
    // The epoch, a time before it and 9999-12-31T23:59:59Z, the last second a four-digit year can
    // express. The explicit types give the list a single element type.
    for (std::int64_t seconds : {std::int64_t{0}, std::int64_t{1714979289}, std::int64_t{-1},
                                 std::int64_t{253402300799}}) {
        const std::string text = FormatRfc3339(seconds);
        std::int64_t read = 0;
        EXPECT_TRUE(ParseRfc3339(text, read)) << text;
        EXPECT_EQ(read, seconds) << text;
    }
    // Pins the exact spelling, which the round trip cannot do, since the reader also accepts
    // lower-case letters and other offsets.
    EXPECT_EQ(FormatRfc3339(1714979289), "2024-05-06T07:08:09Z");
}

} // namespace

} // namespace corvina
