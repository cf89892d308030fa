#pragma once

#include <string>

namespace platform {

// A system-wide named object that lives exactly as long as the process holding it: an abstract
// Unix socket bound to the name. The kernel releases the name when the process ends, however it
// ends, so a killed copy never leaves a stale lock behind.
class TSingleInstance {
public:
    explicit TSingleInstance(const std::string& name);
    ~TSingleInstance();
    TSingleInstance(const TSingleInstance&) = delete;
    TSingleInstance& operator=(const TSingleInstance&) = delete;

    // True when another process already holds the name.
    bool AlreadyExists() const { return FAlreadyExists; }

private:
    int FSocket = -1;
    bool FAlreadyExists = false;
};

} // namespace platform
