/*
 * Checks a file against an expected SHA-256 by hashing it in pieces of up to 1 MiB and comparing
 * the two digests as lower-case hex text. Reading with pread leaves the descriptor's own position
 * where it was. A failure to set up, read or finish gives the same false as a mismatch, so a
 * caller cannot tell them apart.
 */
#include "public/FileDigest.h"

#include <cctype>
#include <cstdint>
#include <memory>
#include <openssl/evp.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace corvina {

namespace {

// Lets unique_ptr release the context on every return path.
struct TMdDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::string Hex(const unsigned char* data, unsigned size) {
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (unsigned i = 0; i < size; ++i) {
        // The high half of the byte comes first: 0xAF gives "af".
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

} // namespace

bool FdHasSha256(int fd, const std::string& sha256Hex) {
    std::unique_ptr<EVP_MD_CTX, TMdDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return false;
    }
    std::vector<char> buffer(std::size_t{1} << 20);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            return false;
        }
        // Zero means end of file; an empty file gets here at once and is compared by the digest of
        // no bytes.
        if (n == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) {
        return false;
    }
    std::string wanted;
    for (char c : sha256Hex) {
        wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return Hex(digest, size) == wanted;
}

} // namespace corvina
