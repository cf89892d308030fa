#pragma once

#include <curl/curl.h>
#include <map>
#include <string>
#include <utility>

namespace corvina {

namespace testing {

struct TProbeRequest {
    TProbeRequest(std::string url) : Url(std::move(url)) {}

    std::string Url;
    std::string Range; // value after "bytes=", empty: none
    bool Head = false;
    long IdleTimeoutSeconds = 0; // fail when nothing arrives for this long (0: no bound)
};

struct TProbeResponse {
    CURLcode Code = CURLE_OK;
    long Status = 0;
    std::map<std::string, std::string> Headers; // names lower-cased, of the last response
    std::string Body;
    bool Has(const std::string& name) const { return Headers.count(name) != 0; }
};

// One request through libcurl, body kept in memory (tests keep bodies small).
TProbeResponse Probe(const TProbeRequest& request);

} // namespace testing

} // namespace corvina
