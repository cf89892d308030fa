#pragma once

#include <QString>
#include <string>

namespace corvina {

// True when `text` holds nothing but blanks and control characters (bytes up to the space).
bool IsBlankText(const std::string& text);

// `text` with CR LF and lone CR line ends turned into LF, as a text box takes its lines.
QString WithUnixLineEnds(QString text);

} // namespace corvina
