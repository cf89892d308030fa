#pragma once

#include <cstdint>
#include <optional>
#include <xcb/xcb.h>

namespace corvina {

namespace platform::gui {

// The atom of `name` on the server, or XCB_NONE where it does not exist yet (nothing ever set a
// property of that name).
xcb_atom_t ExistingAtom(xcb_connection_t* conn, const char* name);

// The first 32-bit value of the property `name` of `window` when it holds one of `type` (such as
// XCB_ATOM_WINDOW), otherwise empty.
std::optional<std::uint32_t> FirstPropertyValue(xcb_connection_t* conn, xcb_window_t window,
                                                const char* name, xcb_atom_t type);

// The root window of the first screen of the connection.
xcb_window_t FirstRoot(xcb_connection_t* conn);

} // namespace platform::gui

} // namespace corvina
