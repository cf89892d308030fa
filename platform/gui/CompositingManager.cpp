#include "platform/gui/CompositingManager.h"

#include "platform/gui/X11Connection.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace platform::gui {

namespace {
template <typename T> using TXcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The atom _NET_WM_CM_S<screen> of the display Qt opened, looked up once per connection.
xcb_atom_t CompositingSelection(xcb_connection_t* conn) {
    static xcb_connection_t* cachedFor = nullptr;
    static xcb_atom_t cached = XCB_NONE;
    if (conn == cachedFor)
        return cached;
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    TXcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (!atom)
        return XCB_NONE;
    cachedFor = conn;
    cached = atom->atom;
    return cached;
}
} // namespace

bool IsCompositingManagerRunning() {
    xcb_connection_t* conn = X11Connection();
    if (conn == nullptr)
        return true;
    const xcb_atom_t selection = CompositingSelection(conn);
    if (selection == XCB_NONE)
        return false;
    TXcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace platform::gui
