/*
 * Turns a Metalink XML document into a manifest, checks a manifest's fields, and writes one back
 * as XML. While parsing, expat's callbacks keep a stack of open elements, which decides what each
 * new element means, and collect the text of the leaf on top. Closing a leaf stores its text; the
 * number fields and the date are converted only after the whole document has been read. The first
 * failure stops the parser and its reason becomes the result, an empty string meaning success.
 * Reading ends in the same check that callers can run on a manifest by itself.
 */
#include "public/trust/Manifest.h"

#include "platform/Text.h"
#include "public/request/DateTime.h"

#include <array>
#include <expat.h>
#include <memory>

namespace corvina {

namespace {

// Expat hands over names of namespaced elements as "URI name".
constexpr char NamespaceSeparator = ' ';

// Lets the unique_ptr in Read free the parser on each of its return paths.
struct TXmlParserFree {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using TXmlParser = std::unique_ptr<XML_ParserStruct, TXmlParserFree>;

// The elements the reader uses, by their place in the document; everything else is plOther.
enum TPlace {
    plOther,
    plMetalink,
    plPublished,
    plFile,
    plSize,
    plHash,
    plPieces,
    plPieceHash,
    plUrl
};
// Indexed by TPlace, so both must keep the same order, and plUrl must stay last because it sizes
// the arrays. The name "hash" stands twice: the file's hash and a piece's hash differ only by
// their parent.
constexpr std::array<const char*, plUrl + 1> PlaceNames = {
    "", "metalink", "published", "file", "size", "hash", "pieces", "hash", "url"};

// Leaves are the elements whose text is kept and which may hold no child. plOther is not among
// them, so unknown elements may nest freely.
bool IsLeaf(TPlace place) {
    return place == plPublished || place == plSize || place == plHash || place == plPieceHash ||
           place == plUrl;
}

// The value of an attribute without a namespace; empty when the element has none.
std::string_view Attribute(const XML_Char** attributes, std::string_view name) {
    // Expat passes names and values in turn, ended by a null pointer, hence the step of two.
    for (; attributes[0] != nullptr; attributes += 2) {
        if (name == attributes[0]) {
            return attributes[1];
        }
    }
    return {};
}

// A missing type reads as empty and so does not match; PlaceOf then ignores the element.
bool IsSha256Type(const XML_Char** attributes) {
    return platform::EqualNoCase(Attribute(attributes, "type"), "sha-256");
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

bool IsControl(char c) {
    // Without the cast, the bytes of non-ASCII UTF-8 characters would be negative where char is
    // signed, and would pass for control characters.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

bool IsHash(std::string_view hex) {
    return hex.size() == 64 && hex.find_first_not_of("0123456789abcdefABCDEF") == hex.npos;
}

// The name must be a single path component: "a/b" and ".." are refused, "a..b" is accepted.
bool IsPlainName(std::string_view name) {
    for (char c : name) {
        if (c == '/' || IsControl(c)) {
            return false;
        }
    }
    return !name.empty() && name != "." && name != "..";
}

// Looks only for emptiness, blanks and control characters; the scheme and the syntax are not
// examined.
bool IsUrl(std::string_view url) {
    for (char c : url) {
        if (platform::IsBlank(c) || IsControl(c)) {
            return false;
        }
    }
    return !url.empty();
}

// Reads one document with expat into a manifest; the texts of the fields that are numbers stay
// texts until the end, where Finish checks the whole.
class TManifestReader {
public:
    explicit TManifestReader(TManifest& manifest) : FManifest(manifest) {}
    std::string Read(std::string_view document);

private:
    static void XMLCALL OnStart(void* self, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL OnEnd(void* self, const XML_Char* name);
    static void XMLCALL OnText(void* self, const XML_Char* text, int length);
    static void XMLCALL OnDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                  int);
    static void XMLCALL OnEntity(void* self, const XML_Char*, int, const XML_Char*, int,
                                 const XML_Char*, const XML_Char*, const XML_Char*,
                                 const XML_Char*);

    TPlace PlaceOf(std::string_view name, const XML_Char** attributes);
    void Start(std::string_view name, const XML_Char** attributes);
    void End();
    void Fail(std::string reason);
    std::string Finish();

    TManifest& FManifest;
    // Borrowed from the owner inside Read, so it is valid only while Read runs.
    XML_Parser FParser = nullptr;
    std::string FError;
    std::vector<TPlace> FPath;          // the open elements
    std::string FText;                  // the text of the open leaf element
    // Counted for the file, size, hash, pieces and published places only; piece hashes and URLs
    // may repeat.
    std::array<int, plUrl + 1> FSeen{}; // elements met, by place
    std::string FSize, FPieceLength;    // as written
};

// Expat may still call a handler or two once stopped (the end of an empty element refused in its
// start): after a failure they do nothing.
void XMLCALL TManifestReader::OnStart(void* self, const XML_Char* name,
                                      const XML_Char** attributes) {
    auto* reader = static_cast<TManifestReader*>(self);
    if (reader->FError.empty()) {
        reader->Start(name, attributes);
    }
}

void XMLCALL TManifestReader::OnEnd(void* self, const XML_Char*) {
    auto* reader = static_cast<TManifestReader*>(self);
    if (reader->FError.empty()) {
        reader->End();
    }
}

void XMLCALL TManifestReader::OnText(void* self, const XML_Char* text, int length) {
    auto* reader = static_cast<TManifestReader*>(self);
    // Expat may deliver one text in several calls and without a terminating null, so it is
    // appended by length. Text between elements is dropped.
    if (reader->FError.empty() && !reader->FPath.empty() && IsLeaf(reader->FPath.back())) {
        reader->FText.append(text, static_cast<std::size_t>(length));
    }
}

// A DTD, even an internal one, is where entities that expand without bound or load external
// files are declared: no manifest needs one.
void XMLCALL TManifestReader::OnDoctype(void* self, const XML_Char*, const XML_Char*,
                                        const XML_Char*, int) {
    static_cast<TManifestReader*>(self)->Fail(ManifestDeclaration);
}

void XMLCALL TManifestReader::OnEntity(void* self, const XML_Char*, int, const XML_Char*, int,
                                       const XML_Char*, const XML_Char*, const XML_Char*,
                                       const XML_Char*) {
    static_cast<TManifestReader*>(self)->Fail(ManifestDeclaration);
}

// Keeps the first reason. The stop is final (XML_FALSE: not resumable) and makes XML_Parse return
// an error, which is why Read looks at FError before the status.
void TManifestReader::Fail(std::string reason) {
    if (FError.empty()) {
        FError = std::move(reason);
        XML_StopParser(FParser, XML_FALSE);
    }
}

// Decides by the parent's place as well as the name. A file's hash of type sha-256 is plHash, one
// of another type is plOther. Since plOther has no known children, everything beneath an ignored
// element is ignored too, such as the hashes in a pieces list of another type.
TPlace TManifestReader::PlaceOf(std::string_view name, const XML_Char** attributes) {
    // The separator is part of the prefix, so a longer namespace that merely begins with this one
    // does not match.
    const std::string metalink = std::string(MetalinkNamespace) + NamespaceSeparator;
    if (name.substr(0, metalink.size()) != metalink) {
        return plOther;
    }
    name.remove_prefix(metalink.size());
    const TPlace parent = FPath.empty() ? plOther : FPath.back();
    if (parent == plMetalink) {
        return name == "file" ? plFile : name == "published" ? plPublished : plOther;
    }
    if (parent == plFile) {
        if (name == "hash" || name == "pieces") {
            return !IsSha256Type(attributes) ? plOther : name == "hash" ? plHash : plPieces;
        }
        return name == "size" ? plSize : name == "url" ? plUrl : plOther;
    }
    return parent == plPieces && name == "hash" ? plPieceHash : plOther;
}

void TManifestReader::Start(std::string_view name, const XML_Char** attributes) {
    // The path is empty only at the root, since a well-formed document has just one.
    if (FPath.empty()) {
        const std::string root = std::string(MetalinkNamespace) + NamespaceSeparator + "metalink";
        if (name != root) {
            Fail(ManifestNotMetalink);
            return;
        }
        FPath.push_back(plMetalink);
        return;
    }
    // A child would clear the text gathered so far for the open leaf, so it is refused; the reason
    // names the leaf, not the child.
    if (IsLeaf(FPath.back())) {
        Fail(ManifestNestedPrefix + std::string(PlaceNames[FPath.back()]));
        return;
    }
    const TPlace place = PlaceOf(name, attributes);
    // Ignored elements are pushed too, because End pops one place for each element closed.
    FPath.push_back(place);
    FText.clear();
    // A second file has its own reason, so it is counted apart from the other elements that may
    // occur once.
    if (place == plFile && ++FSeen[plFile] > 1) {
        Fail(ManifestSeveralFiles);
    } else if (place == plFile) {
        FManifest.FileName = Attribute(attributes, "name");
    } else if (place == plPieces) {
        FPieceLength = Attribute(attributes, "length");
    }
    if ((place == plSize || place == plHash || place == plPieces || place == plPublished) &&
        ++FSeen[place] > 1) {
        Fail(ManifestRepeatedPrefix + std::string(PlaceNames[place]));
    }
}

void TManifestReader::End() {
    const TPlace place = FPath.back();
    FPath.pop_back();
    // A view into FText, which stays unchanged until the next Start; each case below copies it.
    // For elements that are not leaves the text may be left over from an earlier one, and the
    // default case ignores it.
    const std::string_view text = platform::Trim(FText);
    switch (place) {
    case plPublished:
        FManifest.Published = text;
        break;
    case plSize:
        FSize = text;
        break;
    case plHash:
        FManifest.Sha256 = LowerCase(text);
        break;
    case plPieceHash:
        FManifest.PieceSha256.push_back(LowerCase(text));
        break;
    case plUrl:
        FManifest.Urls.emplace_back(text);
        break;
    default:
        break;
    }
}

// Presence is checked before content, so that a missing element is reported as missing and not as
// a bad value. The conversions then fill the number fields that CheckManifest relies on.
std::string TManifestReader::Finish() {
    if (FSeen[plFile] == 0) {
        return ManifestNoFile;
    }
    for (TPlace place : {plSize, plHash, plPieces, plPublished}) {
        if (FSeen[place] == 0) {
            return ManifestMissingPrefix + std::string(PlaceNames[place]);
        }
    }
    const auto size = platform::ParseDecimal<std::int64_t>(FSize);
    if (!size || *size <= 0) {
        return ManifestBadSize;
    }
    FManifest.Size = *size;
    const auto pieceLength = platform::ParseDecimal<std::int64_t>(FPieceLength);
    if (!pieceLength) {
        return ManifestBadPieceLength;
    }
    FManifest.PieceLength = *pieceLength;
    if (!ParseRfc3339(FManifest.Published, FManifest.PublishedUnix)) {
        return ManifestBadPublished;
    }
    return CheckManifest(FManifest);
}

std::string TManifestReader::Read(std::string_view document) {
    // Checked before parsing, as XML_Parse takes the length as an int.
    if (document.size() > MaxManifestBytes) {
        return ManifestTooLarge;
    }
    const TXmlParser parser(XML_ParserCreateNS(nullptr, NamespaceSeparator));
    if (!parser) {
        return ManifestMalformedPrefix + std::string("out of memory");
    }
    FParser = parser.get();
    // This pointer comes back as `self` in the static handlers.
    XML_SetUserData(FParser, this);
    XML_SetElementHandler(FParser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(FParser, OnText);
    XML_SetStartDoctypeDeclHandler(FParser, OnDoctype);
    XML_SetEntityDeclHandler(FParser, OnEntity);
    XML_SetParamEntityParsing(FParser, XML_PARAM_ENTITY_PARSING_NEVER);
    const auto status =
        XML_Parse(FParser, document.data(), static_cast<int>(document.size()), XML_TRUE);
    if (!FError.empty()) {
        return FError;
    }
    if (status != XML_STATUS_OK) {
        return ManifestMalformedPrefix + std::string(XML_ErrorString(XML_GetErrorCode(FParser))) +
               " at line " + std::to_string(XML_GetCurrentLineNumber(FParser));
    }
    return Finish();
}

// Text for an attribute value or element content.
std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

std::string ParseManifest(std::string_view document, TManifest& manifest) {
    // Clears what an earlier call left. After a failure the manifest may be partly filled, so it
    // is of use only when the returned reason is empty.
    manifest = {};
    return TManifestReader(manifest).Read(document);
}

// Returns the first reason found, or an empty string. It works from the manifest's fields alone,
// so it also serves one that was not read from XML.
std::string CheckManifest(const TManifest& manifest) {
    const std::int64_t length = manifest.PieceLength;
    if (!IsPlainName(manifest.FileName)) {
        return ManifestBadName;
    }
    if (manifest.Size <= 0) {
        return ManifestBadSize;
    }
    if (!IsHash(manifest.Sha256)) {
        return ManifestBadHash;
    }
    // A power of two shares no bit with the number below it: 8 & 7 is 0, while 12 & 11 is 8 and is
    // refused.
    if (length < MinPieceLength || length > MaxPieceLength || (length & (length - 1)) != 0) {
        return ManifestBadPieceLength;
    }
    // Rounds up without adding to the size first, which could overflow: 10 bytes in pieces of 4
    // give 9 / 4 + 1 = 3, and 8 bytes give 7 / 4 + 1 = 2. It needs the size above 0, checked
    // earlier.
    const std::int64_t pieces = (manifest.Size - 1) / length + 1;
    if (pieces > MaxPieces) {
        return ManifestTooManyPieces;
    }
    if (static_cast<std::size_t>(pieces) != manifest.PieceSha256.size()) {
        return ManifestPieceCount;
    }
    for (const auto& hash : manifest.PieceSha256) {
        if (!IsHash(hash)) {
            return ManifestBadHash;
        }
    }
    std::int64_t published = 0;
    // The text and the number must name the same moment, so changing one without the other is
    // refused.
    if (!ParseRfc3339(manifest.Published, published) || published != manifest.PublishedUnix) {
        return ManifestBadPublished;
    }
    for (const auto& url : manifest.Urls) {
        if (!IsUrl(url)) {
            return ManifestBadUrl;
        }
    }
    return "";
}

// Writes the shape that PlaceOf recognises and checks nothing itself; CheckManifest is the place
// for that. Only the published text is written, as the reader derives the Unix time from it.
std::string ManifestText(const TManifest& manifest) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The default namespace applies to the elements inside as well, which the reader requires of
    // each one it uses.
    text += "<metalink xmlns=\"" + std::string(MetalinkNamespace) + "\">\n";
    text += "  <published>" + Escaped(manifest.Published) + "</published>\n";
    text += "  <file name=\"" + Escaped(manifest.FileName) + "\">\n";
    text += "    <size>" + std::to_string(manifest.Size) + "</size>\n";
    text += "    <hash type=\"sha-256\">" + Escaped(manifest.Sha256) + "</hash>\n";
    text +=
        "    <pieces length=\"" + std::to_string(manifest.PieceLength) + "\" type=\"sha-256\">\n";
    // The order of the hashes is the order of the pieces; no index is written.
    for (const auto& hash : manifest.PieceSha256) {
        text += "      <hash>" + Escaped(hash) + "</hash>\n";
    }
    text += "    </pieces>\n";
    for (const auto& url : manifest.Urls) {
        text += "    <url>" + Escaped(url) + "</url>\n";
    }
    text += "  </file>\n</metalink>\n";
    return text;
}

// Doubles the smallest length until DefaultPieceCount pieces cover the size or the largest length
// is reached. Were the minimum 4 and the count 10, a size of 100 would pass 40 and 80 and settle
// on 16. At the largest length a big file gets more pieces than the default count.
std::int64_t DefaultPieceLength(std::int64_t size) {
    std::int64_t length = MinPieceLength;
    while (length < MaxPieceLength && size > length * DefaultPieceCount) {
        length *= 2;
    }
    return length;
}

} // namespace corvina
