#pragma once

#include <QString>

namespace corvina {

// `text` with CR LF and lone CR line ends turned into LF, as a text box takes its lines.
QString WithUnixLineEnds(QString text);

} // namespace corvina
