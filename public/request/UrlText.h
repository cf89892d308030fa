#pragma once

// The URL texts of the client: the percent-encoding of non-ASCII runs that every request applies,
// and the splitter behind THttpClient::CrackUrl. Texts are UTF-8; a character counts as non-ASCII
// when its code point is above 128, and bytes that are not valid UTF-8 count as non-ASCII too.

#include "public/face/HttpClientIntf.h"

#include <cstddef>
#include <string>

namespace corvina {

// `url` with every maximal run of non-ASCII characters replaced by UrlEncodeUtf8 of the run.
std::string EncodeNonAsciiUrl(const std::string& url);
std::string UrlEncodeUtf8(const std::string& text);
// True when the character whose UTF-8 sequence holds the byte at `index` is above U+0080.
bool IsNonAsciiChar(const std::string& text, std::size_t index);
// The splitter behind CrackUrl (no encoding, no decoding, no normalisation).
bool SplitUrl(const std::string& urlText, TURLParts& result);

} // namespace corvina
