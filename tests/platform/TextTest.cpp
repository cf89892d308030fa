/*
 * Checks the text helpers on tables of inputs and expected results, with most rows sitting on a
 * boundary: the bytes next to the letters, the ends of the integer ranges, and UTF-8 text that
 * must pass through unchanged. Related helpers are held against each other on the same rows, so
 * blankness has to agree with trimming and comparison has to be symmetric. The tests share no
 * state and can run in any order.
 */
#include "platform/Text.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace corvina {

namespace {

using platform::EqualNoCase;
using platform::IsBlankText;
using platform::ParseDecimal;
using platform::Trim;
using platform::UpperCase;

// Bytes from 0 to 0x20 go from both ends and stay in the middle. UTF-8 bytes are 0x80 and above,
// so code that compares them as signed char would see negative values and strip them too.
TEST(Text, TrimRemovesSpacesAndControlBytesButNotDel) {
    const struct {
        // A std::string rather than a char pointer, so that the row with embedded zero bytes keeps
        // its full length of 3.
        std::string Text;
        std::string Trimmed;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \t\r\n\v\f", ""},
        {std::string("\0a\0", 3), "a"},
        {"\x01\x1f"
         "a b\x1f",
         "a b"},
        {"\x7f", "\x7f"},
        {" \x7f ", "\x7f"},
        {" 下载 ", "下载"},
        {"\t key = value \r", "key = value"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Trim(c.Text), c.Trimmed) << '"' << c.Text << '"';
        EXPECT_EQ(IsBlankText(c.Text), c.Trimmed.empty()) << '"' << c.Text << '"';
    }
}

TEST(Text, CaseHelpersTouchOnlyAsciiLetters) {
    EXPECT_EQ(UpperCase("get"), "GET");
    EXPECT_EQ(UpperCase("Post-1_z@[`{"), "POST-1_Z@[`{");
    EXPECT_EQ(UpperCase("\xc3\xa4下"), "\xc3\xa4下");

    // '@' and '`' are 0x40 and 0x60, exactly the distance between a capital and its small letter,
    // so folding by flipping that bit without a range check would call them equal.
    const struct {
        const char* A;
        const char* B;
        bool Equal;
    } cases[] = {
        {"", "", true},         {"Content-Length", "content-length", true},
        {"ETAG", "etag", true}, {"etag", "etag ", false},
        {"etag", "eta", false}, {"@", "`", false}, // neighbours of the letters do not fold
        {"[", "{", false},      {"\xc3\xa4", "\xc3\x84", false}, // no folding beyond ASCII
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EqualNoCase(c.A, c.B), c.Equal) << c.A << " / " << c.B;
        EXPECT_EQ(EqualNoCase(c.B, c.A), c.Equal) << c.B << " / " << c.A;
    }
}

// The same text is parsed into two types to show that the range belongs to the target type: 65536
// is a valid 64-bit value but one too many for 16 bits. Overflow gives no value instead of a
// wrapped or clamped one.
TEST(Text, ParseDecimalTakesTheWholeTextAndChecksTheRange) {
    const struct {
        const char* Text;
        std::optional<std::int64_t> Signed;
        std::optional<std::uint16_t> Port;
    } cases[] = {
        {"0", 0, 0},
        {"007", 7, 7},
        {"65535", 65535, 65535},
        {"65536", 65536, std::nullopt},
        {"-1", -1, std::nullopt},
        {"9223372036854775807", INT64_MAX, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"-9223372036854775808", INT64_MIN, std::nullopt},
        {"99999999999999999999999", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"-", std::nullopt, std::nullopt},
        {"+1", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"1x", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"1.5", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDecimal<std::int64_t>(c.Text), c.Signed) << '"' << c.Text << '"';
        EXPECT_EQ(ParseDecimal<std::uint16_t>(c.Text), c.Port) << '"' << c.Text << '"';
    }
}

} // namespace

} // namespace corvina
