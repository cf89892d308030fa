#pragma once

namespace corvina {

namespace decoration {

// The windows ask for their font by the family name "微软雅黑". This maps that name onto the
// CJK font installed here (WenQuanYi Micro Hei). Call once after the QGuiApplication or
// QApplication exists and before the first window is created.
void InstallFontSubstitutes();

// The family that stands in for "微软雅黑".
inline constexpr const char* StandInFontFamily = "WenQuanYi Micro Hei";

} // namespace decoration

} // namespace corvina
