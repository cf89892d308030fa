/*
 * Formats one download report as text, either as a plain line for logs and scripts or as a
 * percentage with a bar for a terminal. Both forms take their percentage from Percent and show "?"
 * when the total is unknown. Nothing is printed or remembered here; line ends and cursor control
 * are left to the caller.
 */
#include "cli/ProgressLine.h"

#include <algorithm>

namespace corvina {

namespace fetch {
namespace {

// Whole percent, or -1 when the total is unknown.
int Percent(const THttpDownloadInfo& info) {
    if (info.Total <= 0) {
        return -1;
    }
    // A position past the total counts as the total, so the result stays within 0 to 100, which
    // the bar in TerminalLine depends on.
    auto position = std::clamp<std::int64_t>(info.Position, 0, info.Total);
    // Divides first so that positions beyond 2^56 cannot overflow.
    return static_cast<int>(position / info.Total * 100 +
                            (position % info.Total) * 100 / info.Total);
}

std::string Fraction(const THttpDownloadInfo& info) {
    return std::to_string(info.Position) + "/" + std::to_string(info.Total);
}

} // namespace

std::string ReportLine(const THttpDownloadInfo& info) {
    switch (info.Status) {
    case dsBegin:
        return "begin";
    case dsProgress: {
        int percent = Percent(info);
        return "progress " + Fraction(info) + " " +
               (percent < 0 ? std::string("?") : std::to_string(percent)) + "% " + info.SpeedText +
               " " + info.RemainingText;
    }
    case dsEnd:
        return "end " + Fraction(info);
    case dsFail:
        return "fail " + info.Message;
    case dsError:
        return "error " + info.Message;
    }
    return "status " + std::to_string(static_cast<int>(info.Status));
}

std::string TerminalLine(const THttpDownloadInfo& info, int barWidth) {
    int percent = Percent(info);
    // Padded to three columns so that the bar does not shift as the number grows.
    std::string line = percent < 0 ? std::string("  ?%")
                                   : std::string(percent < 10    ? "  "
                                                 : percent < 100 ? " "
                                                                 : "") +
                                         std::to_string(percent) + "%";
    // At 42 percent a bar of width 20 gets 8 marks and 12 dots. barWidth must not be negative, as
    // both counts are cast to an unsigned size.
    int filled = percent < 0 ? 0 : percent * barWidth / 100;
    line += " [" + std::string(static_cast<std::size_t>(filled), '#') +
            std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] ";
    line += info.SpeedText + "  " + info.RemainingText;
    return line;
}

} // namespace fetch

} // namespace corvina
