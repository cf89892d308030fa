/*
 * Decides whether a manifest document may be used under a policy. AcceptManifest runs the checks
 * in a fixed order: size, then with keys the signature and its expiry, then parsing, the package's
 * name and digest, and with keys again the release record. The first refusal ends the run and its
 * text is returned. The release record is state that outlasts the call: each accepted newer
 * manifest raises it, and later calls are measured against it.
 */
#include "public/trust/PackageTrust.h"

#include "platform/DataFolders.h"
#include "platform/Text.h"
#include "public/trust/ReleaseRecord.h"
#include "public/trust/TrustedComment.h"

#include <chrono>

namespace corvina {

namespace {

// What the caller knows of the package against what the manifest says.
std::string CheckPackage(const TManifest& manifest, const TTrustPolicy& policy) {
    if (manifest.FileName != policy.FileName) {
        return ManifestOtherFile;
    }
    // Case is ignored because the parser lowers the manifest's digits while the policy's may be in
    // upper case. The file name above must match exactly.
    if (!policy.PackageSha256.empty() &&
        !platform::EqualNoCase(manifest.Sha256, policy.PackageSha256)) {
        return ManifestOtherDigest;
    }
    return "";
}

// A signed manifest older than the newest release accepted before is a replay; a newer one
// becomes that release. An unwritable record does not stop this download.
std::string CheckRelease(const TManifest& manifest, const TTrustPolicy& policy) {
    if (policy.ReleaseFile.empty()) {
        return "";
    }
    const auto newest = NewestRelease(policy.ReleaseFile, manifest.FileName);
    // With 100 on record, a manifest dated 90 is refused, one dated 100 passes without a write, so
    // the same release can be fetched again, and one dated 120 is recorded.
    if (newest && manifest.PublishedUnix < *newest) {
        return ManifestOlderRelease;
    }
    if (!newest || manifest.PublishedUnix > *newest) {
        RecordRelease(policy.ReleaseFile, manifest.FileName, manifest.PublishedUnix);
    }
    return "";
}

// The signature over the document by one of the keys, then its expiry: "" when both hold, and
// `comment` is then the signer's trusted comment.
std::string CheckSignature(std::string_view document, const std::string* signature,
                           const TTrustPolicy& policy, std::string& comment) {
    if (signature == nullptr) {
        return ManifestNoSignature;
    }
    if (std::string why = VerifyMinisign(policy.Keys, document, *signature, comment);
        !why.empty()) {
        return ManifestBadSignaturePrefix + why;
    }
    // A time set in the policy replaces the clock. The expiry is read from the comment, which can
    // be relied on only because VerifyMinisign has just checked it.
    const std::int64_t now =
        policy.NowUnix.value_or(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
    return CheckExpiry(comment, now);
}

} // namespace

std::string ManifestUrlOf(const std::string& packageUrl) {
    return packageUrl + ".meta4";
}

std::string SignatureUrlOf(const std::string& manifestUrl) {
    return manifestUrl + ".minisig";
}

std::string DefaultReleaseFile() {
    return platform::StateFolder() + "corvina/releases.ini";
}

std::string AcceptManifest(std::string_view document, const std::string* signature,
                           const TTrustPolicy& policy, TManifest& manifest, bool& isSigned) {
    std::string trustedComment;
    return AcceptManifest(document, signature, policy, manifest, isSigned, trustedComment);
}

std::string AcceptManifest(std::string_view document, const std::string* signature,
                           const TTrustPolicy& policy, TManifest& manifest, bool& isSigned,
                           std::string& trustedComment) {
    // Cleared before the first check, so a refusal never leaves values from an earlier call in a
    // reused variable.
    isSigned = false;
    trustedComment.clear();
    if (document.size() > MaxManifestBytes) {
        return ManifestRefusedPrefix + std::string(ManifestTooLarge);
    }
    std::string comment;
    if (policy.Signed()) {
        if (std::string why = CheckSignature(document, signature, policy, comment); !why.empty()) {
            return why;
        }
    }
    // Parsed into a local, so the caller's manifest is unchanged when a check refuses.
    TManifest read;
    if (std::string why = ParseManifest(document, read); !why.empty()) {
        return ManifestRefusedPrefix + why;
    }
    if (std::string why = CheckPackage(read, policy); !why.empty()) {
        return why;
    }
    // Must stay the last check because it may write the record: a manifest refused for its name or
    // digest must not raise the newest release. Unsigned manifests never touch it, or anyone could
    // push the date forward and block real releases.
    if (policy.Signed()) {
        if (std::string why = CheckRelease(read, policy); !why.empty()) {
            return why;
        }
    }
    manifest = std::move(read);
    isSigned = policy.Signed();
    trustedComment = std::move(comment);
    return "";
}

} // namespace corvina
