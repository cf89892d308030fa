#pragma once

// CoCreateGuid in registry form: a random version-4 UUID as upper-case hexadecimal digits in
// braces, 38 characters, e.g. {3F2504E0-4F89-41D3-9A0C-0305E82C3301}.

#include <string>

namespace corvina {

namespace platform {

std::string NewGuidString();

} // namespace platform

} // namespace corvina
