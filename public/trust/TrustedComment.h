#pragma once

// The fields of a release signature's trusted comment, "NAME:VALUE" items separated by blanks,
// as tools/sign-package.sh writes them:
//   file:package.exe.meta4 published:2026-05-06T07:08:09Z expires:2026-08-04T07:08:09Z
// and the expiry among them: a signed manifest past it is refused, so that a mirror that hands
// out an old release forever (a freeze) is noticed within the validity the vendor chose. A
// signature without one does not expire (releases signed before expiries were written).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvina {

// A clock behind by up to this much still takes a manifest that has just expired.
inline constexpr std::int64_t ExpirySkewSeconds = 86400;

// Why an expiry refuses a manifest; the prefix is followed by the expiry as written.
inline constexpr char ManifestExpiredPrefix[] = "manifest expired at ";
inline constexpr char ManifestBadExpiry[] =
    "expires in the trusted comment is not one RFC 3339 date-time";

// The values of every item NAME:VALUE of the comment, in order.
std::vector<std::string_view> TrustedFields(std::string_view comment, std::string_view name);

// Whether the comment lets its manifest be used at `nowUnix` (seconds since 1970 UTC): "" when
// it has no expiry or nowUnix is at most the expiry plus ExpirySkewSeconds; else why not (a
// repeated or unreadable expiry is refused as well).
std::string CheckExpiry(std::string_view comment, std::int64_t nowUnix);

} // namespace corvina
