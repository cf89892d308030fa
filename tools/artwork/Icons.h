#pragma once

// The program's icon in the sizes of the desktop's hicolor theme, each file named
// "<size>x<size>/apps/corvina.png" below the icon folder.

#include "tools/artwork/Pictures.h"

#include <vector>

namespace corvina {

namespace artwork {

std::vector<TPicture> AppIcons();

// Draws every icon into `folder`; prints each path written. False when a file cannot be written.
bool WriteAppIcons(const QString& folder);

} // namespace artwork

} // namespace corvina
