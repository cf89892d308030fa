#pragma once

#include "platform/ProxyLookup.h"

#include <memory>

namespace corvina {

namespace platform {

namespace desktop {

// The desktop's proxy settings through Qt's system proxy query (libproxy: GNOME's and KDE's
// settings, the environment, PAC scripts and WPAD). Each host is asked once a download, on a
// thread of its own; an answer slower than BoundMs counts as direct, and while that question is
// still out every other host goes direct at once. Of several proxies named, the first that accepts
// a connection is taken. Safe to call from any thread but the window's.
inline constexpr int DefaultProxyBoundMs = 3000;
std::shared_ptr<IProxyLookup> CreateSystemProxyLookup(int boundMs = DefaultProxyBoundMs);

// True while a question to the system has outlived its bound: the process then ends without
// running the destructors of Qt's globals, which would wait for the answer.
bool ProxyQuestionsOutstanding();

} // namespace desktop

} // namespace platform

} // namespace corvina
