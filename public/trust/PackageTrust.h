#pragma once

// Whether a package's manifest may be used: found beside the package on its lines
// (<package URL>.meta4, signed in <package URL>.meta4.minisig) or given by the caller, read
// (public/trust/Manifest.h), its signature checked against the vendor's key
// (public/trust/Minisign.h), its file and digest compared with what the caller knows, and its date
// with the newest release accepted before (so that an old release, signed as well, cannot be
// replayed), and its signature's expiry with the clock (public/trust/TrustedComment.h: so that
// an old release handed out forever is noticed).
//
// With keys, only a manifest that one of them signed is used; without any, a manifest is still
// used for its hashes (they catch corrupt and mixed mirrors, not a forger) and is said to be
// unsigned.

#include "public/face/HttpClientIntf.h"
#include "public/trust/Manifest.h"
#include "public/trust/Minisign.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvina {

struct TTrustPolicy {
    // The vendor's keys, any one of which may sign (the next one is published before the
    // current one is retired); none: manifests are not signed.
    std::vector<TMinisignKey> Keys;
    std::string FileName;      // the package's file name, which the manifest must name
    std::string PackageSha256; // hex; where set, the manifest's digest must equal it
    // Where the newest <published> accepted with a signature is kept, per package file name;
    // empty: no rollback check.
    std::string ReleaseFile;
    // The time a signature's expiry is held to (seconds since 1970 UTC); unset: the system clock.
    std::optional<std::int64_t> NowUnix;

    bool Signed() const { return !Keys.empty(); }
};

// Why a manifest is not used; with a "...Prefix", the detail follows (Manifest.h's and
// Minisign.h's texts, a transfer failure).
inline constexpr char ManifestFetchFailedPrefix[] = "manifest not fetched: ";
inline constexpr char SignatureFetchFailedPrefix[] = "signature not fetched: ";
inline constexpr char ManifestBadSignaturePrefix[] = "signature refused: ";
inline constexpr char ManifestRefusedPrefix[] = "manifest refused: ";
inline constexpr char ManifestOtherFile[] = "manifest describes another file";
inline constexpr char ManifestOtherDigest[] = "manifest digest differs from the published one";
inline constexpr char ManifestOlderRelease[] = "manifest older than a release accepted before";
// With keys: the manifest came without its signature file.
inline constexpr char ManifestNoSignature[] = "no signature beside the manifest";
// The line answered with a web page (a sign-in portal's), followed by its URL.
inline constexpr char ManifestWebPagePrefix[] = "a web page instead of the manifest: ";

struct TManifestRefusal {
    std::string Url; // the manifest's URL (or file)
    std::string Why;
};

struct TManifestLookup {
    std::shared_ptr<const TManifest> Manifest; // null: none may be used
    bool Signed = false;                       // its signature was checked against the key
    std::string Url;                           // where it came from
    std::string TrustedComment;                // the signer's, when signed
    std::vector<TManifestRefusal> Refused;     // every manifest looked at and not used
    // Where no manifest may be used and every line answered with a web page: the first page's
    // URL (a network's sign-in portal stands between).
    std::string SignInPage;
};

// <package URL>.meta4, and its signature's URL.
std::string ManifestUrlOf(const std::string& packageUrl);
std::string SignatureUrlOf(const std::string& manifestUrl);

// The file that TTrustPolicy::ReleaseFile names for the user: corvina/releases.ini in the state
// folder ($XDG_STATE_HOME, else ~/.local/state).
std::string DefaultReleaseFile();

// Checks one manifest document and its signature file (nullptr: none was found) as the policy
// says: "" when it may be used (manifest and isSigned are then set), else why not. With keys the
// signature is checked first, over the document's exact bytes, then its expiry; without any it
// is not read. A
// signed manifest that passes raises the release kept in the policy's ReleaseFile (it is still
// accepted when that file cannot be written). The second form also gives the signer's trusted
// comment (empty unless signed).
std::string AcceptManifest(std::string_view document, const std::string* signature,
                           const TTrustPolicy& policy, TManifest& manifest, bool& isSigned);
std::string AcceptManifest(std::string_view document, const std::string* signature,
                           const TTrustPolicy& policy, TManifest& manifest, bool& isSigned,
                           std::string& trustedComment);

// The manifest beside each package URL in turn, the first that AcceptManifest takes. An answer
// other than 200 is a fetch failure; without keys, a missing manifest (404) is no refusal: none
// is used. Fetched with a clone of `client` (its proxy, agent and timeout), at most
// MaxManifestBytes each; a larger one is refused without being kept.
TManifestLookup FindManifest(const IHttpClient& client, const std::vector<std::string>& packageUrls,
                             const TTrustPolicy& policy);

// The manifest at one URL (with keys, its signature at SignatureUrlOf), fetched as FindManifest
// does; a missing one is a refusal here, with or without a key.
TManifestLookup FetchManifestAt(const IHttpClient& client, const std::string& manifestUrl,
                                const TTrustPolicy& policy);

} // namespace corvina
