// FindManifest and FetchManifestAt (public/trust/PackageTrust.h): the manifest and its signature
// fetched from a line, then judged by AcceptManifest.

#include "public/request/SmallGet.h"
#include "public/trust/PackageTrust.h"

#include <memory>

namespace corvina {

namespace {

// One manifest URL looked at: the lookup's fields on success, else the refusal; `missing` when
// the line answered 404 for the manifest.
struct TLook {
    std::string Why;
    bool Missing = false;
    std::string WebPage = {}; // the page the line answered with
};

// The signature beside the manifest (with keys only); false with the refusal in `why`.
bool FetchSignature(IHttpClient& client, const std::string& manifestUrl, std::string& signature,
                    std::string& why) {
    // An oversized signature file counts as a bad signature rather than a failed fetch. `why` has
    // to come in empty, because the return value is read from it: text left there by the caller
    // would turn a good fetch into a refusal.
    TSmallGet got = GetSmall(client, SignatureUrlOf(manifestUrl), MaxManifestBytes);
    if (got.TooLarge) {
        why = ManifestBadSignaturePrefix + std::string(MinisignBadSignature);
    } else if (!got.Ok) {
        why = SignatureFetchFailedPrefix + got.Failure;
    }
    signature = std::move(got.Body);
    return why.empty();
}

// Goes from the manifest to its signature to AcceptManifest and stops at the first refusal.
// `lookup.Manifest` and `lookup.Url` are set only on acceptance, so callers test the pointer for
// success and read the returned `Why` otherwise.
TLook LookAt(IHttpClient& client, const std::string& manifestUrl, const TTrustPolicy& policy,
             TManifestLookup& lookup) {
    TSmallGet document = GetSmall(client, manifestUrl, MaxManifestBytes);
    // Tested before size and status, so that a web page of whatever length or status is reported
    // as a page and FindManifest can count it.
    if (!document.WebPage.empty()) {
        return {ManifestWebPagePrefix + document.WebPage, false, document.WebPage};
    }
    if (document.TooLarge) {
        return {ManifestRefusedPrefix + std::string(ManifestTooLarge)};
    }
    if (!document.Ok) {
        return {ManifestFetchFailedPrefix + document.Failure, document.Status == 404};
    }
    std::string signature;
    std::string why;
    if (policy.Signed() && !FetchSignature(client, manifestUrl, signature, why)) {
        return {why};
    }
    // Filled through a non-const pointer, then handed to the lookup as a pointer to const, so
    // nobody can change an accepted manifest through the lookup.
    auto manifest = std::make_shared<TManifest>();
    why = AcceptManifest(document.Body, policy.Signed() ? &signature : nullptr, policy, *manifest,
                         lookup.Signed, lookup.TrustedComment);
    if (why.empty()) {
        lookup.Manifest = std::move(manifest);
        lookup.Url = manifestUrl;
    }
    return {why};
}

} // namespace

TManifestLookup FindManifest(const IHttpClient& client, const std::vector<std::string>& packageUrls,
                             const TTrustPolicy& policy) {
    const IHttpClientPtr fetcher = client.Clone();
    TManifestLookup lookup;
    // Starts false for an empty list, which would otherwise count as "every line answered with a
    // page". With answers page A, page B the lookup ends with A as SignInPage; with page A, then a
    // 404, it ends with none.
    bool pagesOnly = !packageUrls.empty();
    std::string firstPage;
    for (const std::string& packageUrl : packageUrls) {
        const std::string manifestUrl = ManifestUrlOf(packageUrl);
        const TLook look = LookAt(*fetcher, manifestUrl, policy, lookup);
        if (lookup.Manifest) {
            return lookup;
        }
        pagesOnly = pagesOnly && !look.WebPage.empty();
        firstPage = firstPage.empty() ? look.WebPage : firstPage;
        // With keys a 404 is recorded too, since a signed manifest was expected there. Without
        // keys it leaves no trace in Refused.
        if (policy.Signed() || !look.Missing) {
            lookup.Refused.push_back({manifestUrl, look.Why});
        }
    }
    lookup.SignInPage = pagesOnly ? firstPage : "";
    return lookup;
}

TManifestLookup FetchManifestAt(const IHttpClient& client, const std::string& manifestUrl,
                                const TTrustPolicy& policy) {
    TManifestLookup lookup;
    // The clone is a temporary that lives to the end of this statement, long enough for the call.
    // A page answer shows up only in the refusal here; SignInPage stays empty.
    const TLook look = LookAt(*client.Clone(), manifestUrl, policy, lookup);
    if (!lookup.Manifest) {
        lookup.Refused.push_back({manifestUrl, look.Why});
    }
    return lookup;
}

} // namespace corvina
