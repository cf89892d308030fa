/*
 * Checks the logger against real files, mostly in a scratch folder and with the time fed in by
 * hand. A test builds a TLogger from an optional display, a folder and a clock, writes entries,
 * then compares the text of the day file or looks at what the recording display received. Entries
 * of level 0 and up reach the file, whose name is fixed by the first of them; entries below 0 go
 * to the display alone. The display is served before the file, so a display the logger cannot
 * handle leaves the disk untouched.
 */
#include "platform/ProgramPath.h"
#include "shell/f_Logger.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace corvina {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// Local wall-clock time -> time point, so that expectations read like the log lines.
Clock::time_point LocalTime(int y, int mo, int d, int h, int mi, int s, int ms) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime work out whether daylight saving time applies on that date; a fixed 0 or 1
    // could move the hour.
    tm.tm_isdst = -1;
    return Clock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

std::string ProgramStem() {
    return fs::path(platform::ProgramFileName()).stem().string();
}

class LoggerTest : public ::testing::Test {
protected:
    // A clock that returns the next of the given instants on every call.
    TLogger::TClock Instants(std::vector<Clock::time_point> at) {
        // The closure counts its own calls, hence mutable, and repeats the last instant once the
        // list is used up; the list needs at least one entry.
        return [at = std::move(at), i = std::size_t{0}]() mutable {
            return at[std::min(i++, at.size() - 1)];
        };
    }

    std::string DayFile(const char* yyyymmdd) const {
        return logDir + ProgramStem() + "_" + yyyymmdd + ".log";
    }

    // The order matters: dir is made from scratch and logDir from dir, and members are initialised
    // in the order declared.
    testing::TTempDir scratch;
    fs::path dir = scratch.Path();
    std::string logDir = dir.string() + "/";
};

// A display control that records what it receives.
class RecordingDisplay : public TLogDisplay {
public:
    explicit RecordingDisplay(TKind kind, int images = 0) : FKind(kind), FImages(images) {}
    TKind Kind() const override { return FKind; }
    std::string ClassName() const override { return "TButton"; }
    int Count() const override { return static_cast<int>(lines.size()); }
    void Clear() override {
        lines.clear();
        ++clears;
    }
    void ScrollLineDown() override { ++scrolls; }
    int AddLine(const std::string& line) override {
        lines.push_back(line);
        return Count() - 1;
    }
    void AddItem(const std::string& caption, const std::string& message, int image) override {
        lines.push_back(caption + "|" + message);
        images.push_back(image);
    }
    bool HasImageList() const override { return FImages > 0; }
    int ImageCount() const override { return FImages; }

    std::vector<std::string> lines;
    std::vector<int> images;
    int scrolls = 0;
    int clears = 0;

private:
    TKind FKind;
    int FImages;
};

} // namespace

// Levels 0 to 3 carry a label, 4 and 5 just time and message. Lines end in CR LF, and an empty
// message still leaves the blank after its label.
TEST_F(LoggerTest, FileNameAndLineFormatPerLevel) {
    auto at = LocalTime(2024, 1, 5, 14, 3, 7, 125);
    TLogger logger(nullptr, logDir, [at] { return at; });
    struct Case {
        int level;
        const char* line;
    } cases[] = {
        {0, "14:03:07.125 [Information] m0\r\n"},
        {1, "14:03:07.125 [Notice] m1\r\n"},
        {2, "14:03:07.125 [Warning] m2\r\n"},
        {3, "14:03:07.125 [Error] m3\r\n"},
        {4, "14:03:07.125 m4\r\n"},
        {5, "14:03:07.125 m5\r\n"},
    };
    std::string expected;
    for (const auto& c : cases) {
        logger.WriteLog("m" + std::to_string(c.level), c.level);
        expected += c.line;
    }
    logger.WriteLog("", 0);
    expected += "14:03:07.125 [Information] \r\n";

    EXPECT_EQ(logger.FileName(), ProgramStem() + "_20240105.log");
    EXPECT_EQ(testing::ReadFile(DayFile("20240105")), expected);
}

TEST_F(LoggerTest, MessageIsWrittenUpToItsFirstNul) {
    TLogger logger(nullptr, logDir, Instants({LocalTime(2024, 1, 5, 9, 0, 0, 7)}));
    // The length 14 is spelled out, as the constructor would otherwise stop at the NUL and never
    // pass on the hidden part.
    logger.WriteLog(std::string("visible\0hidden", 14), 0);
    EXPECT_EQ(testing::ReadFile(DayFile("20240105")), "09:00:00.007 [Information] visible\r\n");
}

TEST_F(LoggerTest, NegativeLevelTouchesNoFileAndFixesNoName) {
    TLogger logger(
        nullptr, logDir,
        Instants({LocalTime(2024, 1, 5, 10, 0, 0, 0), LocalTime(2024, 1, 6, 10, 0, 0, 0)}));
    logger.WriteLog("display only", -1);
    EXPECT_TRUE(logger.FileName().empty());
    EXPECT_TRUE(fs::is_empty(dir));

    // The first entry that reaches the file picks the name from its own date.
    logger.WriteLog("now to the file", 0);
    // 6 January is a later reading of the clock than its first, so the display-only entry did not
    // settle the name.
    EXPECT_EQ(logger.FileName(), ProgramStem() + "_20240106.log");
}

TEST_F(LoggerTest, RunPassingMidnightKeepsItsFile) {
    TLogger logger(
        nullptr, logDir,
        Instants({LocalTime(2024, 1, 5, 23, 59, 59, 999), LocalTime(2024, 1, 6, 0, 0, 0, 1)}));
    logger.WriteLog("before", 0);
    logger.WriteLog("after", 0);
    // Two milliseconds lie between the entries, yet the date changes; the second line goes to the
    // file of the 5th and carries no date of its own.
    EXPECT_EQ(testing::ReadFile(DayFile("20240105")),
              "23:59:59.999 [Information] before\r\n00:00:00.001 [Information] after\r\n");
    EXPECT_FALSE(fs::exists(DayFile("20240106")));
}

TEST_F(LoggerTest, LaterRunOnTheSameDayAppends) {
    auto at = LocalTime(2024, 1, 5, 8, 0, 0, 0);
    {
        // The inner scope ends the first logger before the second one opens the same file.
        TLogger first(nullptr, logDir, [at] { return at; });
        first.WriteLog("first run", 0);
    }
    TLogger second(nullptr, logDir, [at] { return at; });
    second.WriteLog("second run", 3);
    EXPECT_EQ(testing::ReadFile(DayFile("20240105")),
              "08:00:00.000 [Information] first run\r\n08:00:00.000 [Error] second run\r\n");
}

TEST_F(LoggerTest, FolderIsUsedExactlyAsPassed) {
    // Trailing blanks are part of the folder name; no separator is added.
    std::string padded = dir.string() + "/padded  ";
    TLogger logger(nullptr, padded);
    EXPECT_EQ(logger.LogDir(), padded);
    EXPECT_TRUE(fs::is_directory(padded));

    std::string nested = dir.string() + "/a/b/c/";
    TLogger nestedLogger(nullptr, nested);
    EXPECT_TRUE(fs::is_directory(nested));
}

TEST_F(LoggerTest, BlankFolderMeansDefaultBesideTheProgram) {
    // Any mix of spaces, tabs and line ends counts as no folder. The default lies beside the test
    // program, outside the scratch folder.
    for (const char* blank : {"", "   ", " \t\r\n "}) {
        TLogger logger(nullptr, blank);
        EXPECT_EQ(logger.LogDir(), platform::ProgramDir() + "Corvina/Log/") << '"' << blank << '"';
        EXPECT_TRUE(fs::is_directory(logger.LogDir()));
    }
}

TEST_F(LoggerTest, UncreatableFolderFailsWithItsText) {
    // A plain file stands where a parent folder is needed, so creating Log below it must fail
    // whatever rights the user has.
    std::ofstream(dir / "file") << "x";
    try {
        TLogger logger(nullptr, (dir / "file" / "Log/").string());
        FAIL() << "constructor must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "日志路径错误，日志类对象不能被创建");
    }
}

TEST_F(LoggerTest, FileErrorPropagatesAndTheNextEntryTriesAgain) {
    auto at = LocalTime(2024, 1, 5, 12, 0, 0, 0);
    TLogger logger(nullptr, logDir, [at] { return at; });
    logger.WriteLog("one", 0);
    // With the folder gone the file cannot be opened. The failed entry is not saved up: afterwards
    // the file holds just the third line, the first having gone with the folder.
    fs::remove_all(dir);
    EXPECT_THROW(logger.WriteLog("lost", 0), std::system_error);
    fs::create_directories(dir);
    logger.WriteLog("three", 0);
    EXPECT_EQ(testing::ReadFile(DayFile("20240105")), "12:00:00.000 [Information] three\r\n");
}

TEST_F(LoggerTest, TextDisplayGetsEveryLevelAndIsClearedAtTheLimit) {
    RecordingDisplay display(TLogDisplay::TKind::TextLines);
    TLogger logger(&display, logDir, Instants({LocalTime(2024, 1, 5, 14, 3, 7, 125)}));
    logger.WriteLog("shown", -1);
    ASSERT_EQ(display.lines.size(), 1u);
    EXPECT_EQ(display.lines[0], "2024/01/05 14:03:07.125 shown");
    EXPECT_EQ(display.scrolls, 1);

    // With the entry above this makes 1000 lines, indexes 0 to 999, which is still within the
    // limit.
    for (int i = 1; i < 1000; ++i) {
        logger.WriteLog("x", -2);
    }
    EXPECT_EQ(display.clears, 0);
    logger.WriteLog("line 1000", -2); // index 1000 is added, then everything goes
    EXPECT_EQ(display.clears, 1);
    EXPECT_TRUE(display.lines.empty());
}

TEST_F(LoggerTest, ReportDisplayGetsCaptionMessageAndImageByLevel) {
    RecordingDisplay display(TLogDisplay::TKind::ReportList, 2);
    TLogger logger(&display, logDir, Instants({LocalTime(2024, 1, 5, 14, 3, 7, 125)}));
    logger.WriteLog("info", 0);
    logger.WriteLog("notice", 1);
    logger.WriteLog("warning", 2); // beyond the two images
    EXPECT_EQ(display.lines[0], "2024/01/05 14:03:07.125|info");
    // The level serves as the image index: 0 and 1 exist, while 2 is out of range for two images
    // and becomes -1.
    EXPECT_EQ(display.images, (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(display.scrolls, 3);
}

TEST_F(LoggerTest, UnsupportedDisplayFailsBeforeTheFile) {
    RecordingDisplay display(TLogDisplay::TKind::Other);
    TLogger logger(&display, logDir);
    try {
        logger.WriteLog("never written", 0);
        FAIL() << "WriteLog must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "日志容器类型不支持:TButton");
    }
    EXPECT_TRUE(logger.FileName().empty());
    EXPECT_TRUE(fs::is_empty(dir));
}

} // namespace corvina
