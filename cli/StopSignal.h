#pragma once

namespace corvina {

namespace fetch {

// SIGINT and SIGTERM ask the download to stop at its next report; a second one ends the process
// at once (the default action comes back after the first).
void InstallStopHandlers();
bool StopRequested();

} // namespace fetch

} // namespace corvina
