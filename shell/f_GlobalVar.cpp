#include "shell/f_GlobalVar.h"

TLogger* GLogger = nullptr;

TGlobalServices::TGlobalServices() { GLogger = new TLogger(nullptr, ""); }

TGlobalServices::~TGlobalServices() {
    delete GLogger;
    GLogger = nullptr;
}
