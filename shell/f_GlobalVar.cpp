/*
 * Ties the logger's lifetime to TGlobalServices; outside it the pointer is null.
 */
#include "shell/f_GlobalVar.h"

namespace corvina {

std::unique_ptr<TLogger> GLogger;

TGlobalServices::TGlobalServices() {
    GLogger = std::make_unique<TLogger>(nullptr, "");
}

TGlobalServices::~TGlobalServices() {
    GLogger.reset();
}

} // namespace corvina
