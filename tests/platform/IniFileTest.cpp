// The small INI reader and writer that tests use to look into side files.
#include "platform/IniFile.h"

#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <string>

namespace corvina {

using testing::TTempDir;
using testing::WriteFile;

TEST(IniFile, ReadWriteKeepsOtherLines) {
    TTempDir dir;
    const std::string file = dir / "a.sdc";
    EXPECT_EQ(platform::ReadProfileString(file, "server", "ContentLen", "0"), "0");
    // The value is 5 GiB, beyond 32 bits; it is stored and returned as text.
    ASSERT_TRUE(platform::WriteProfileString(file, "server", "ContentLen", "5368709120"));
    ASSERT_TRUE(
        platform::WriteProfileString(file, "server", "LastModified", "2015-10-21 07:28:00"));
    EXPECT_EQ(testing::ReadFile(file),
              "[server]\nContentLen=5368709120\nLastModified=2015-10-21 07:28:00\n");
    // A decoy key in another section, a section name in different case, blanks around key and
    // value, and CRLF line ends: the read below must still find 2, not 1.
    WriteFile(file, "; note\r\n[other]\r\nContentLen=1\r\n[Server]\r\n ContentLen = 2 "
                    "\r\n\r\n[tail]\r\nx=y\r\n");
    EXPECT_EQ(platform::ReadProfileString(file, "server", "ContentLen", "0"), "2");
    EXPECT_EQ(platform::ReadProfileString(file, "server", "LastModified", ""), "");
    ASSERT_TRUE(platform::WriteProfileString(file, "server", "ContentLen", "3"));
    ASSERT_TRUE(platform::WriteProfileString(file, "server", "LastModified", "t"));
    // The existing key is rewritten in place without its blanks, and the new key goes after the
    // section's last entry, before the blank line. Line ends become plain LF.
    EXPECT_EQ(
        testing::ReadFile(file),
        "; note\n[other]\nContentLen=1\n[Server]\nContentLen=3\nLastModified=t\n\n[tail]\nx=y\n");
    // The missing folder is not created; the write just reports failure.
    EXPECT_FALSE(platform::WriteProfileString(dir / "missing/a.sdc", "s", "k", "v"));
}

} // namespace corvina
