// CrackUrl: the URL splitter of the request layer (public/request/UrlText.h).

#include "public/client/HttpClientImpl.h"
#include "public/request/UrlText.h"

namespace corvina {

bool THttpClient::CrackUrl(const std::string& url, TURLParts& parts) {
    return SplitUrl(url, parts);
}

} // namespace corvina
