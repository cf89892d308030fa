/*
 * Sends one blocking request through libcurl and gathers the answer in memory. While the transfer
 * runs, libcurl calls OnBody and OnHeader with the response object as user data, and they fill in
 * its body and headers. The transfer's result and the HTTP status are stored separately
 * afterwards, so a cut or timed-out body can still be examined together with what did arrive.
 */
#include "tests/tools/support/HttpProbe.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace corvina {

namespace testing {
namespace {

struct TCurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Called once per piece, so it appends. Returning anything but the full piece size would make
// libcurl abort the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<TProbeResponse*>(user)->Body.append(data, size * count);
    return size * count;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* response = static_cast<TProbeResponse*>(user);
    std::string line(data, size * count);
    // Libcurl passes status lines through this callback too. Clearing here drops the headers of an
    // interim response, so only those of the last one remain.
    if (line.rfind("HTTP/", 0) == 0) {
        response->Headers.clear(); // a new response starts
        return size * count;
    }
    auto colon = line.find(':');
    // The blank line that ends the headers has no colon and is skipped. For a repeated name the
    // last value stays.
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::string value = line.substr(colon + 1);
        auto notSpace = [](unsigned char c) { return !std::isspace(c); };
        value.erase(value.begin(), std::find_if(value.begin(), value.end(), notSpace));
        // Also removes the CR and LF that libcurl leaves at the end of the line.
        value.erase(std::find_if(value.rbegin(), value.rend(), notSpace).base(), value.end());
        response->Headers[name] = value;
    }
    return size * count;
}

} // namespace

TProbeResponse Probe(const TProbeRequest& request) {
    TProbeResponse response;
    std::unique_ptr<CURL, TCurlDeleter> curl(curl_easy_init());
    curl_easy_setopt(curl.get(), CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &response);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
    if (request.Head) {
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    }
    if (!request.Range.empty()) {
        curl_easy_setopt(curl.get(), CURLOPT_RANGE, request.Range.c_str());
    }
    if (request.IdleTimeoutSeconds > 0) {
        // Fewer than 1 byte per second over the whole period counts as idle and ends in
        // CURLE_OPERATION_TIMEDOUT.
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, request.IdleTimeoutSeconds);
    }
    response.Code = curl_easy_perform(curl.get());
    // Read even after a failed transfer; it stays 0 when no response came.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.Status);
    return response;
}

} // namespace testing

} // namespace corvina
