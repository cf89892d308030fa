/*
 * Turns the checksum, signing-key and metalink options into a digest and a manifest set on the
 * client before the transfer starts. ApplyTrustOptions fills a policy, gets a manifest by one of
 * three routes and has Tell print the outcome. Each route yields a TManifestLookup, so the steps
 * after it do not depend on where the manifest came from. A null Manifest in it means none was
 * accepted, and the run then ends with an exit status instead of a download.
 */
#include "cli/FetchTrust.h"

#include "cli/FetchReporter.h"
#include "platform/SafeFile.h"
#include "public/face/FailureTexts.h"
#include "public/trust/PackageTrust.h"

#include <cstdio>
#include <memory>
#include <string_view>

namespace corvina {

namespace fetch {

namespace {

bool IsUrl(std::string_view text) {
    return text.starts_with("http://") || text.starts_with("https://");
}

// --metalink FILE: the manifest in the file and, with a key, the signature beside it.
TManifestLookup ReadMetalinkFile(const std::string& file, const TTrustPolicy& policy) {
    TManifestLookup lookup;
    std::string document;
    std::string signature;
    std::string why;
    if (!platform::ReadSmallFile(file, MaxManifestBytes, document)) {
        why = ManifestFetchFailedPrefix + std::string("no readable file of at most 1 MiB");
    } else if (policy.Signed() &&
               !platform::ReadSmallFile(SignatureUrlOf(file), MaxManifestBytes, signature)) {
        why = SignatureFetchFailedPrefix + ("cannot read " + SignatureUrlOf(file));
    } else {
        auto manifest = std::make_shared<TManifest>();
        // Without keys a null signature is passed, which tells this case apart from a signature
        // file that was read but is empty.
        why = AcceptManifest(document, policy.Signed() ? &signature : nullptr, policy, *manifest,
                             lookup.Signed, lookup.TrustedComment);
        // An empty text means accepted. Only then does the lookup get its Manifest, so a refused
        // document never reaches the client.
        if (why.empty()) {
            lookup.Manifest = std::move(manifest);
            lookup.Url = file;
        }
    }
    if (!lookup.Manifest) {
        lookup.Refused.push_back({file, why});
    }
    return lookup;
}

// What came of the lookup: refusals and an unsigned manifest on standard error, the signer's
// comment with the progress.
void Tell(const TManifestLookup& lookup, bool quiet) {
    for (const TManifestRefusal& refusal : lookup.Refused) {
        std::fprintf(stderr, "corvina-fetch: %s: %s\n", refusal.Url.c_str(), refusal.Why.c_str());
    }
    // Quiet mode silences only the signer's comment; a failed lookup and an unsigned manifest are
    // still reported.
    if (!lookup.Manifest) {
        std::fprintf(stderr, "corvina-fetch: could not be verified: %s\n", NoVerifiedManifest);
    } else if (!lookup.Signed) {
        std::fprintf(stderr,
                     "corvina-fetch: %s: the manifest is unsigned; its hashes catch corrupt "
                     "data, not a forgery\n",
                     lookup.Url.c_str());
    } else if (!quiet) {
        std::fprintf(stdout, "manifest %s signed: %s\n", lookup.Url.c_str(),
                     lookup.TrustedComment.c_str());
    }
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Setting bit 0x20 folds upper case onto lower case: 'F' (0x46) becomes 'f' (0x66), which
    // gives 15.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        return (c | 0x20) - 'a' + 10;
    }
    return -1;
}

} // namespace

std::string PackageNameOf(const std::string& url) {
    // The query and fragment go first, so that a slash inside them is not taken for the last one
    // of the path. Without either, npos keeps the whole text.
    const std::string_view path = std::string_view(url).substr(0, url.find_first_of("?#"));
    // With no slash, npos + 1 wraps to 0 and the whole text is the segment; after a trailing slash
    // the segment is empty.
    const std::string_view segment = path.substr(path.rfind('/') + 1);
    std::string name;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        // Only a '%' with two hex digits after it is decoded: "my%20app" gives 2 * 16 + 0 = 32, a
        // space. A cut-off or malformed escape is copied as it stands.
        const bool escaped = segment[i] == '%' && i + 2 < segment.size() &&
                             HexValue(segment[i + 1]) >= 0 && HexValue(segment[i + 2]) >= 0;
        if (escaped) {
            name += static_cast<char>(HexValue(segment[i + 1]) * 16 + HexValue(segment[i + 2]));
            i += 2;
        } else {
            name += segment[i];
        }
    }
    return name;
}

int ApplyTrustOptions(IHttpClient& client, const TFetchOptions& options) {
    // Set before the early return, so a checksum counts even where no manifest is used.
    client.SetPackageDigest(options.Checksum);
    if (!UsesManifest(options)) {
        return 0;
    }
    TTrustPolicy policy;
    policy.Keys = options.SigningKeys;
    if (policy.Signed()) {
        policy.ReleaseFile = DefaultReleaseFile();
    }
    policy.FileName = PackageNameOf(options.Url);
    policy.PackageSha256 = options.Checksum;
    const TManifestLookup lookup =
        options.Metalink.empty()  ? FindManifest(client, SourceUrls(options), policy)
        : IsUrl(options.Metalink) ? FetchManifestAt(client, options.Metalink, policy)
                                  : ReadMetalinkFile(options.Metalink, policy);
    Tell(lookup, options.Quiet);
    // Must come before the general test below, which would also match and report the wrong kind of
    // failure.
    if (!lookup.Manifest && !lookup.SignInPage.empty()) {
        // Not a release the key refused: a sign-in portal answered for every line.
        std::fprintf(stderr, "%s\n", SignInPageHint(lookup.SignInPage).c_str());
        return ExitStatusOf(TFailureKind::WebPage);
    }
    if (!lookup.Manifest) {
        return ExitStatusOf(TFailureKind::NoVerifiedManifest);
    }
    // Its pieces are the check: every one right is the file right (the signature covers their
    // hashes), and the several-source call that takes a manifest holds the file to them.
    client.SetManifest(lookup.Manifest);
    return 0;
}

} // namespace fetch

} // namespace corvina
