/*
 * Reads minisign public keys and signature files and checks a message against them with OpenSSL's
 * Ed25519. Text is cut into lines, each base64 line is decoded to an exact length, and the bytes
 * are then split by fixed offsets into algorithm, key id and payload. The key id picks the key;
 * then the message signature is checked, and after it the global signature that ties the trusted
 * comment to it. Refusals are returned as texts, with the empty string for success, and a check
 * OpenSSL could not carry out is kept apart from one that failed.
 */
#include "public/trust/Minisign.h"

#include "platform/Text.h"
#include "public/trust/OpenSslOwners.h"

#include <algorithm>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <optional>
#include <vector>

namespace corvina {

namespace {

constexpr std::string_view UntrustedPrefix = "untrusted comment: ";
constexpr std::string_view TrustedPrefix = "trusted comment: ";
// "Ed" for a key and a legacy signature, "ED" for a prehashed signature.
constexpr unsigned char AlgorithmFirst = 'E';
constexpr unsigned char AlgorithmLegacy = 'd';
constexpr unsigned char AlgorithmPrehashed = 'D';
constexpr std::size_t KeyIdBytes = 8;
constexpr std::size_t SignatureBytes = 64;
// 2 + 8 + 32 = 42 bytes for a key line and 2 + 8 + 64 = 74 for a signature line. The offsets used
// below rely on this layout.
constexpr std::size_t KeyLineBytes = 2 + KeyIdBytes + 32;
constexpr std::size_t SignatureLineBytes = 2 + KeyIdBytes + SignatureBytes;

using TBytes = std::vector<unsigned char>;

// The lines of a text without their line ends ("\n" or "\r\n"), the empty ones at the end left
// out.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        // Without a line feed find gives npos, which the minimum turns into the rest of the text.
        // The same clamp below keeps remove_prefix within the text when the last line has no end.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    // Only trailing empty lines go; one in the middle stays and counts, so it makes the line count
    // wrong for the parsers below.
    while (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// The bytes of a padded base64 text that holds exactly `size` bytes; empty when it is not one.
std::optional<TBytes> DecodeBase64(std::string_view text, std::size_t size) {
    text = platform::Trim(text);
    // For 74 bytes: one '=' and (74 + 2) / 3 * 4 = 100 characters. For 64 bytes: two '=' and 88
    // characters. For 42 bytes: no padding and 56 characters.
    const std::size_t padding = (3 - size % 3) % 3;
    const std::size_t lastData = text.find_last_not_of('=');
    if (text.size() != (size + 2) / 3 * 4 || lastData == text.npos ||
        text.size() - lastData - 1 != padding) {
        return std::nullopt;
    }
    // The buffer holds the padding's zero bytes as well: 100 characters decode to 75 bytes, and
    // the resize below cuts them to 74.
    TBytes bytes(text.size() / 4 * 3);
    // EVP_DecodeBlock counts the padding as zero bytes: the length is checked above.
    if (EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                        static_cast<int>(text.size())) != static_cast<int>(bytes.size())) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

// Whether the Ed25519 signature of `message` holds; empty when OpenSSL could not tell.
std::optional<bool> Ed25519Holds(const TMinisignKey& key, const unsigned char* signature,
                                 std::string_view message) {
    const TEvpKey publicKey(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, key.PublicKey.data(), key.PublicKey.size()));
    const TEvpMdContext context(EVP_MD_CTX_new());
    std::optional<bool> holds;
    // No digest is named because Ed25519 takes the message in one piece and hashes it itself; for
    // a prehashed signature the message passed in is already the BLAKE2b digest.
    if (publicKey && context &&
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) == 1) {
        const int result = EVP_DigestVerify(context.get(), signature, SignatureBytes,
                                            reinterpret_cast<const unsigned char*>(message.data()),
                                            message.size());
        // Only 1 and 0 are verdicts. Other results are errors and leave `holds` empty, so the
        // caller reports a check that could not be done, not a wrong signature.
        if (result == 0 || result == 1) {
            holds = result == 1;
        }
    }
    // A refused signature leaves errors queued; other users of OpenSSL in the process (the
    // transfers) must not find them.
    ERR_clear_error();
    return holds;
}

// The BLAKE2b-512 digest of a message as a byte string; empty when OpenSSL failed.
std::optional<std::string> Blake2b512(std::string_view message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_Digest(message.data(), message.size(), digest, &size, EVP_blake2b512(), nullptr) != 1) {
        ERR_clear_error();
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(digest), size);
}

// TrustedComment points into the text that was parsed, so that text must outlive this object; the
// two byte vectors are its own.
struct TSignatureFile {
    bool Prehashed = false;
    TBytes Line;                     // algorithm, key id, signature
    std::string_view TrustedComment; // its text
    TBytes Global;                   // signature of Line's signature and the trusted comment
};

bool ParseSignatureFile(std::string_view text, TSignatureFile& file) {
    const auto lines = Lines(text);
    // The count is tested first, which makes the indexing safe. The order is fixed: untrusted
    // comment, signature line, trusted comment, global signature.
    if (lines.size() != 4 || lines[0].substr(0, UntrustedPrefix.size()) != UntrustedPrefix ||
        lines[2].substr(0, TrustedPrefix.size()) != TrustedPrefix) {
        return false;
    }
    auto line = DecodeBase64(lines[1], SignatureLineBytes);
    auto global = DecodeBase64(lines[3], SignatureBytes);
    // DecodeBase64 returned exactly the bytes asked for, so both algorithm bytes exist. `file` is
    // written only after every test has passed.
    if (!line || !global || (*line)[0] != AlgorithmFirst ||
        ((*line)[1] != AlgorithmLegacy && (*line)[1] != AlgorithmPrehashed)) {
        return false;
    }
    file.Prehashed = (*line)[1] == AlgorithmPrehashed;
    file.Line = std::move(*line);
    file.TrustedComment = lines[2].substr(TrustedPrefix.size());
    file.Global = std::move(*global);
    return true;
}

} // namespace

std::string ParseMinisignKey(std::string_view text, TMinisignKey& key) {
    const auto lines = Lines(text);
    std::optional<TBytes> bytes;
    if (lines.size() == 1) {
        bytes = DecodeBase64(lines[0], KeyLineBytes);
    } else if (lines.size() == 2 && lines[0].substr(0, UntrustedPrefix.size()) == UntrustedPrefix) {
        bytes = DecodeBase64(lines[1], KeyLineBytes);
    }
    // A key carries the legacy letters even when its signatures are prehashed, so "ED" is refused
    // here. `key` stays untouched on refusal.
    if (!bytes || (*bytes)[0] != AlgorithmFirst || (*bytes)[1] != AlgorithmLegacy) {
        return MinisignBadKey;
    }
    std::copy_n(bytes->begin() + 2, KeyIdBytes, key.KeyId.begin());
    std::copy_n(bytes->begin() + 2 + KeyIdBytes, key.PublicKey.size(), key.PublicKey.begin());
    return "";
}

std::string ParseMinisignKeys(std::string_view text, std::vector<TMinisignKey>& keys) {
    keys.clear();
    std::vector<std::string_view> items;
    const bool pubFile = text.substr(0, UntrustedPrefix.size()) == UntrustedPrefix;
    if (pubFile) {
        items.push_back(text); // its comment may hold anything
    }
    while (!pubFile && !text.empty()) {
        // "K1; ,K2" gives the items "K1" and "K2"; the blank between the separators is dropped.
        const std::size_t end = std::min(text.find_first_of(",;"), text.size());
        if (!platform::Trim(text.substr(0, end)).empty()) {
            items.push_back(text.substr(0, end));
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    for (const std::string_view item : items) {
        TMinisignKey key;
        // One unreadable key empties the whole list, so a typing error cannot quietly leave fewer
        // keys in force.
        if (!ParseMinisignKey(platform::Trim(item), key).empty()) {
            keys.clear();
            return MinisignBadKey;
        }
        keys.push_back(key);
    }
    return keys.empty() ? MinisignBadKey : "";
}

std::string VerifyMinisign(const std::vector<TMinisignKey>& keys, std::string_view message,
                           std::string_view signatureFile, std::string& trustedComment) {
    trustedComment.clear();
    for (const TMinisignKey& key : keys) {
        std::string why = VerifyMinisign(key, message, signatureFile, trustedComment);
        // Only a differing key id moves on to the next key. A malformed file or a failed check
        // ends the search, since another key could not mend it.
        if (why != MinisignOtherKey) {
            return why;
        }
    }
    return MinisignOtherKey;
}

std::string VerifyMinisign(const TMinisignKey& key, std::string_view message,
                           std::string_view signatureFile, std::string& trustedComment) {
    trustedComment.clear();
    TSignatureFile file;
    if (!ParseSignatureFile(signatureFile, file)) {
        return MinisignBadSignature;
    }
    // Bytes 2 to 9 of the line are the key id. It only selects the key and proves nothing; the
    // signature check below does that.
    if (!std::equal(key.KeyId.begin(), key.KeyId.end(), file.Line.begin() + 2)) {
        return MinisignOtherKey;
    }
    const unsigned char* signature = file.Line.data() + 2 + KeyIdBytes;
    // Both branches become an optional string: a legacy signature covers the message itself, a
    // prehashed one its 64-byte digest. An empty optional means the digest failed.
    const auto digest = file.Prehashed ? Blake2b512(message) : std::string(message);
    const auto signatureHolds = digest ? Ed25519Holds(key, signature, *digest) : std::nullopt;
    if (!signatureHolds) {
        return MinisignCheckFailed;
    }
    if (!*signatureHolds) {
        return MinisignWrongSignature;
    }
    // The global signature covers the 64 raw signature bytes followed by the comment text without
    // its prefix. A trusted comment taken from another signature file therefore does not verify.
    std::string signedComment(reinterpret_cast<const char*>(signature), SignatureBytes);
    signedComment += file.TrustedComment;
    const auto commentHolds = Ed25519Holds(key, file.Global.data(), signedComment);
    if (!commentHolds) {
        return MinisignCheckFailed;
    }
    if (!*commentHolds) {
        return MinisignWrongComment;
    }
    // Set last, so that a comment reaches the caller only after both signatures held.
    trustedComment = file.TrustedComment;
    return "";
}

} // namespace corvina
