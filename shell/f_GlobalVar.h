#pragma once

#include "shell/f_Logger.h"

#include <memory>

namespace corvina {

// The process-wide logger: no display control, the default folder. Exists while a
// TGlobalServices object lives. Only the shell reaches it here; the windows get the logger
// passed in (TMainServices).
extern std::unique_ptr<TLogger> GLogger;

// Brings up the process-wide services on construction and stops them, in reverse order, on
// destruction. Construction throws when the log folder cannot be created.
class TGlobalServices {
public:
    TGlobalServices();
    ~TGlobalServices();
    TGlobalServices(const TGlobalServices&) = delete;
    TGlobalServices& operator=(const TGlobalServices&) = delete;
};

} // namespace corvina
