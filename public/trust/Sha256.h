#pragma once

// One SHA-256 computation over bytes handed in piece by piece, on OpenSSL's EVP interface (its
// SHA extensions where the processor has them). Valid() is false once an OpenSSL call failed.

#include "public/trust/OpenSslOwners.h"

#include <cstddef>
#include <string>

namespace corvina {

namespace sha256_detail {

inline std::string Hex(const unsigned char* data, unsigned size) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

} // namespace sha256_detail

class TSha256 {
public:
    TSha256() : FContext(EVP_MD_CTX_new()) { Restart(); }
    void Restart() {
        FValid = FContext && EVP_DigestInit_ex(FContext.get(), EVP_sha256(), nullptr) == 1;
    }
    void Update(const char* data, std::size_t size) {
        FValid = FValid && EVP_DigestUpdate(FContext.get(), data, size) == 1;
    }
    // The digest in hex; empty on failure. Restart before the next use.
    std::string FinalHex() {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned size = 0;
        FValid = FValid && EVP_DigestFinal_ex(FContext.get(), digest, &size) == 1;
        return FValid ? sha256_detail::Hex(digest, size) : std::string();
    }
    bool Valid() const { return FValid; }

private:
    TEvpMdContext FContext;
    bool FValid = false;
};

} // namespace corvina
