/*
 * Draws 16 random bytes, overwrites the six bits that mark version and variant, and prints the
 * result as hexadecimal digits. No state is kept between calls.
 */
#include "platform/Uuid.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace corvina {

namespace platform {

std::string NewGuidString() {
    std::random_device device;
    std::uint8_t b[16];
    for (int i = 0; i < 16; i += 4) {
        const std::uint32_t r = device();
        b[i] = static_cast<std::uint8_t>(r);
        b[i + 1] = static_cast<std::uint8_t>(r >> 8);
        b[i + 2] = static_cast<std::uint8_t>(r >> 16);
        b[i + 3] = static_cast<std::uint8_t>(r >> 24);
    }
    // The high half of the byte becomes 4 and the low half stays random: 0xAB turns into 0x4B.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40); // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 digits, four hyphens, two braces and the terminating null.
    char text[39];
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return text;
}

} // namespace platform

} // namespace corvina
