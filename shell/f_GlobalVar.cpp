#include "shell/f_GlobalVar.h"

namespace corvina {

TLogger* GLogger = nullptr;

TGlobalServices::TGlobalServices() {
    GLogger = new TLogger(nullptr, "");
}

TGlobalServices::~TGlobalServices() {
    delete GLogger;
    GLogger = nullptr;
}

} // namespace corvina
