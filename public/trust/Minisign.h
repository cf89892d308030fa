#pragma once

// Checking minisign signatures: an Ed25519 public key with its key id, and a .minisig file that
// signs a message (legacy "Ed": the message itself; prehashed "ED": its BLAKE2b-512) and, with a
// second, global signature, a trusted comment. The comments' texts are the signer's: a caller may
// show the trusted one once it verified.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corvina {

struct TMinisignKey {
    std::array<unsigned char, 8> KeyId{};
    std::array<unsigned char, 32> PublicKey{}; // Ed25519
};

// Why a key or a signature is refused.
inline constexpr char MinisignBadKey[] = "not a minisign public key";
inline constexpr char MinisignBadSignature[] = "not a minisign signature";
inline constexpr char MinisignOtherKey[] = "signed with another key";
inline constexpr char MinisignWrongSignature[] = "signature does not match the message";
inline constexpr char MinisignWrongComment[] = "signature does not match the trusted comment";
inline constexpr char MinisignCheckFailed[] = "signature could not be checked";

// Reads a public key: its base64 line ("RW..."), or a whole .pub file, that line after an
// "untrusted comment:" line. "" on success, else why not.
std::string ParseMinisignKey(std::string_view text, TMinisignKey& key);

// Reads the keys a build or a caller trusts, any one of which may sign (so that the next key can
// be published before the current one is retired): their base64 lines separated by ',' or ';'
// (neither is a base64 character; blanks around a key and empty items are ignored), or one whole
// .pub file. "" when there is at least one and each is a key, else why not (`keys` then empty).
std::string ParseMinisignKeys(std::string_view text, std::vector<TMinisignKey>& keys);

// Checks a .minisig file against the message and the key: the key id, the signature of the
// message and the global signature of the trusted comment. "" when all hold, and trustedComment
// is then the comment's text (after "trusted comment: "); else why not, and trustedComment is
// empty.
std::string VerifyMinisign(const TMinisignKey& key, std::string_view message,
                           std::string_view signatureFile, std::string& trustedComment);
// The same with the key among `keys` whose id the signature names; MinisignOtherKey when none
// does (or there is none).
std::string VerifyMinisign(const std::vector<TMinisignKey>& keys, std::string_view message,
                           std::string_view signatureFile, std::string& trustedComment);

} // namespace corvina
