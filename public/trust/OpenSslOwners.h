#pragma once

// unique_ptr owners of the OpenSSL objects of the library, each with its free function.

#include <memory>
#include <openssl/evp.h>

namespace corvina {

struct TEvpMdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using TEvpMdContext = std::unique_ptr<EVP_MD_CTX, TEvpMdContextFree>;

struct TEvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using TEvpKey = std::unique_ptr<EVP_PKEY, TEvpKeyFree>;

} // namespace corvina
