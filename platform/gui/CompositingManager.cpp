#include "platform/gui/CompositingManager.h"

#include "platform/gui/X11Connection.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace platform::gui {

bool IsCompositingManagerRunning() {
    xcb_connection_t* conn = X11Connection();
    if (conn == nullptr)
        return true;
    int screen = 0;
    if (xcb_parse_display(nullptr, nullptr, nullptr, &screen) == 0)
        screen = 0;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (!atom)
        return false;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace platform::gui
