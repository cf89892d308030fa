/*
 * Splits a trusted comment at blanks into fields and judges the expiry among them. The values are
 * views into the comment, so its storage must outlive them.
 */
#include "public/trust/TrustedComment.h"

#include "public/request/DateTime.h"

#include <algorithm>

namespace corvina {

std::vector<std::string_view> TrustedFields(std::string_view comment, std::string_view name) {
    std::vector<std::string_view> values;
    while (!comment.empty()) {
        const std::size_t end = std::min(comment.find_first_of(" \t"), comment.size());
        const std::string_view item = comment.substr(0, end);
        // The length test keeps the index of the colon in range; "expires:" alone still counts,
        // with an empty value.
        if (item.size() > name.size() && item.substr(0, name.size()) == name &&
            item[name.size()] == ':') {
            values.push_back(item.substr(name.size() + 1));
        }
        comment.remove_prefix(std::min(end + 1, comment.size()));
    }
    return values;
}

std::string CheckExpiry(std::string_view comment, std::int64_t nowUnix) {
    const std::vector<std::string_view> expiries = TrustedFields(comment, "expires");
    if (expiries.empty()) {
        return "";
    }
    std::int64_t expiresUnix = 0;
    if (expiries.size() != 1 || !ParseRfc3339(expiries.front(), expiresUnix)) {
        return ManifestBadExpiry;
    }
    // Exactly 86400 seconds past the expiry still passes; 86401 is refused.
    if (nowUnix > expiresUnix + ExpirySkewSeconds) {
        return ManifestExpiredPrefix + std::string(expiries.front());
    }
    return "";
}

} // namespace corvina
