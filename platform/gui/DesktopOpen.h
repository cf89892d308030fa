#pragma once

#include <chrono>
#include <string>

namespace corvina {

namespace platform::gui {

// How long the desktop's opener may take to say that it failed. An opener still running after
// that holds the opened program in the foreground: it has opened it.
inline constexpr std::chrono::milliseconds OpenerVerdictTime{3000};

// Opens a URL ("scheme://...") or a local file with the program the desktop associates with it
// (xdg-open, from the search path). True only when the opener really opened it: it exited with
// status 0, or still runs after `verdictTime`. False when no opener could be started or it
// reported a failure (no program for the file, a file it could not open). Paint events are
// handled while it waits; user input waits.
bool OpenWithDesktop(const std::string& fileOrUrl,
                     std::chrono::milliseconds verdictTime = OpenerVerdictTime);

} // namespace platform::gui

} // namespace corvina
