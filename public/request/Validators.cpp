/*
 * Gathers what a response's headers say about the server's file and picks the If-Range value from
 * it, the entity tag before the date.
 */
#include "public/request/Validators.h"

#include "platform/inet/InetRequest.h"
#include "public/request/DateTime.h"
#include "public/request/HttpValues.h"

#include <ctime>

namespace corvina {

bool ReadValidators(const platform::inet::TRequest& request, TValidators& validators) {
    const platform::inet::THeaderList* headers = request.FinalHeaders();
    return ReadValidators(headers != nullptr ? *headers : platform::inet::THeaderList{},
                          validators);
}

bool ReadValidators(const platform::inet::THeaderList& headers, TValidators& validators) {
    // Reset first, so that a false return leaves the defaults and no values of an earlier answer.
    validators = {};
    std::int64_t length = 0;
    const int read = platform::inet::ContentLengthOf(headers, length);
    if (read < 0) {
        return false;
    }
    validators.HasLength = read == 1;
    validators.Length = validators.HasLength ? length : 0;
    std::time_t time = 0;
    if (platform::inet::LastModifiedOf(headers, time)) {
        validators.LastModified = DateTimeFromUnix(static_cast<std::int64_t>(time));
    }
    std::string tag;
    if (platform::inet::HeaderOf(headers, "ETag", tag) && UsableTag(tag)) {
        validators.ETag = tag;
    }
    return true;
}

// If-Range calls for a strong comparison, so a weak tag (W/ prefix) is passed over and the date is
// used instead: 25569 days become Unix time 0.
std::string IfRangeValue(const std::string& tag, double lastModified) {
    if (!tag.empty() && tag.rfind("W/", 0) != 0) {
        return tag;
    }
    if (lastModified != 0) {
        return HttpDate(UnixFromDateTime(lastModified));
    }
    return "";
}

} // namespace corvina
