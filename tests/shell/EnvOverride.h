#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace corvina {

namespace testing {

// Sets or removes an environment variable for one test and puts the old value back afterwards.
class TEnvOverride {
public:
    TEnvOverride(const char* name, const std::optional<std::string>& value) : FName(name) {
        if (const char* old = std::getenv(name)) {
            FOld = old;
        }
        Apply(value);
    }
    ~TEnvOverride() { Apply(FOld); }
    TEnvOverride(const TEnvOverride&) = delete;
    TEnvOverride& operator=(const TEnvOverride&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(FName, value->c_str(), 1);
        } else {
            ::unsetenv(FName);
        }
    }
    const char* FName;
    std::optional<std::string> FOld;
};

} // namespace testing

} // namespace corvina
