// The speed and remaining-time texts of the progress reports.

#include "public/face/ProgressText.h"

#include <algorithm>
#include <cstdio>

namespace corvina {

namespace {

// `x` in the largest binary unit it passes.
const char* ScaleBytes(double& x) {
    const char* unit = "B";
    for (const char* next : {"KB", "MB", "GB", "TB", "PB"}) {
        if (x > 1024) {
            unit = next;
            x /= 1024;
        }
    }
    return unit;
}

} // namespace

std::string FormatSpeed(double x) {
    if (x < 0) {
        return "--";
    }
    const char* unit = ScaleBytes(x);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f%s/s", x, unit);
    return text;
}

std::string FormatSize(std::int64_t bytes) {
    auto x = static_cast<double>(std::max<std::int64_t>(bytes, 0));
    const char* unit = ScaleBytes(x);
    char text[64];
    std::snprintf(text, sizeof text, unit[0] == 'B' ? "%.0f%s" : "%.1f%s", x, unit);
    return text;
}

std::string FormatRemainingTime(std::int64_t t) {
    if (t < 0) {
        return "--:--:--";
    }
    const std::int64_t s = t / 1000;
    const std::int64_t seconds = s % 60;
    const std::int64_t m = s / 60;
    const std::int64_t minutes = m % 60;
    const std::int64_t h = m / 60;
    const std::int64_t hours = h % 24;
    const std::int64_t d = h / 24;
    if (d >= 1000) {
        return "大于999天...";
    }
    if (d > 0) {
        return std::to_string(d) + "天 ";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", static_cast<int>(hours),
                  static_cast<int>(minutes), static_cast<int>(seconds));
    return text;
}

} // namespace corvina
