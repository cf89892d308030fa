/*
 * Looks up atoms, window properties and the root window over xcb, turning a missing or failed
 * answer into XCB_NONE or an empty optional.
 */
#include "platform/gui/XProperty.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace corvina {

namespace platform::gui {

namespace {
// The caller owns xcb replies and releases them with free.
template <typename T> using TXcbReply = std::unique_ptr<T, decltype(&std::free)>;
}

xcb_atom_t ExistingAtom(xcb_connection_t* conn, const char* name) {
    // The 1 means only-if-exists: asking never creates the atom.
    TXcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return atom ? atom->atom : static_cast<xcb_atom_t>(XCB_NONE);
}

std::optional<std::uint32_t> FirstPropertyValue(xcb_connection_t* conn, xcb_window_t window,
                                                const char* name, xcb_atom_t type) {
    const xcb_atom_t property = ExistingAtom(conn, name);
    if (property == XCB_NONE || window == XCB_NONE) {
        return std::nullopt;
    }
    // Offset 0 and length 1 count 32-bit units, so at most four bytes return; the 0 before the
    // window keeps the property undeleted.
    TXcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(conn, xcb_get_property(conn, 0, window, property, type, 0, 1),
                               nullptr),
        &std::free);
    // On a type mismatch the server sends the actual type without a value, and an empty property
    // has length 0.
    if (!reply || reply->type != type || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

xcb_window_t FirstRoot(xcb_connection_t* conn) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    return it.rem > 0 ? it.data->root : static_cast<xcb_window_t>(XCB_NONE);
}

} // namespace platform::gui

} // namespace corvina
