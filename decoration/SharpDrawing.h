#pragma once

#include <QString>

namespace corvina {

namespace decoration {

// Pictures may have a drawing at twice the resolution beside them, "<name>@2x.png", for screens
// that scale windows by two or more (the program rounds scale factors to whole numbers). Returns
// the name of that drawing for `path` where the application's screens are scaled so, and an empty
// text where they are not or where there is no application object yet.
QString SharpDrawingPath(const QString& path);

} // namespace decoration

} // namespace corvina
