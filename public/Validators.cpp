/*
 * Collects the length, date and entity tag that identify a response's content, and picks the tag
 * or date to send as If-Range.
 */
#include "public/Validators.h"

#include "platform/inet/InetRequest.h"
#include "public/DateTime.h"
#include "public/HttpValues.h"

#include <ctime>

namespace corvina {

bool ReadValidators(const platform::inet::TRequest& request, TValidators& validators) {
    validators = {};
    if (request.LengthUnreadable()) {
        return false;
    }
    std::int64_t length = 0;
    if (request.QueryContentLength(length)) {
        validators.HasLength = true;
        validators.Length = length;
    }
    std::time_t time = 0;
    if (request.QueryLastModified(time)) {
        validators.LastModified = DateTimeFromUnix(static_cast<std::int64_t>(time));
    }
    std::string tag;
    if (request.QueryHeader("ETag", tag) && UsableTag(tag)) {
        validators.ETag = tag;
    }
    return true;
}

std::string IfRangeValue(const std::string& tag, double lastModified) {
    // If-Range needs a strong tag, so one starting with "W/" gives way to the date. A date of 0
    // means none, and the result is then empty.
    if (!tag.empty() && tag.rfind("W/", 0) != 0) {
        return tag;
    }
    if (lastModified != 0) {
        return HttpDate(UnixFromDateTime(lastModified));
    }
    return "";
}

} // namespace corvina
