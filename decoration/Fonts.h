#pragma once

#include <QFont>

namespace corvina {

namespace decoration {

// The windows ask for their font by the family name "微软雅黑". This maps that name onto the
// CJK font installed here (WenQuanYi Micro Hei), or onto its embedded subset where none is
// installed. Call once after the QGuiApplication or QApplication exists and before the first
// window is created.
void InstallFontSubstitutes();

// The family that stands in for "微软雅黑".
inline constexpr const char* StandInFontFamily = "WenQuanYi Micro Hei";

// Where fontconfig offers no font of the stand-in family (a portable copy on a desktop without
// CJK fonts), the part of it that the program's own texts need, embedded at build time, takes
// its place. Once per process; true when the embedded subset was installed. InstallFontSubstitutes
// schedules it FontFallbackDelayMs after the event loop starts.
bool InstallFontFallback();
inline constexpr int FontFallbackDelayMs = 200;
inline constexpr const char* EmbeddedFontPath = ":/fonts/ui-subset.ttf";

// How texts in the stand-in font are hinted: not at all, as the font's own configuration asks
// (Qt does not read that setting). It also spares the first text drawn the auto-hinter's set-up.
inline constexpr QFont::HintingPreference StandInFontHinting = QFont::PreferNoHinting;

} // namespace decoration

} // namespace corvina
