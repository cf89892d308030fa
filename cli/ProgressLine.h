#pragma once

#include "public/face/HttpClientIntf.h"

#include <string>

namespace corvina {

namespace fetch {

// One report as one line for logs and scripts:
//   "begin", "progress POS/TOTAL PCT% SPEED REMAINING", "end POS/TOTAL", "fail TEXT", "error TEXT".
// PCT is "?" when the total is unknown.
std::string ReportLine(const THttpDownloadInfo& info);

// The single line shown on a terminal: percentage, bar, speed and remaining time.
std::string TerminalLine(const THttpDownloadInfo& info, int barWidth = 30);

} // namespace fetch

} // namespace corvina
