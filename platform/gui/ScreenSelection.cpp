/*
 * Tells whether a per-screen selection has an owner: prefix and screen number become an atom, and
 * the server is asked who owns it. Atoms already found are kept in function-local statics, so a
 * repeated question costs one round trip for the owner.
 */
#include "platform/gui/ScreenSelection.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace corvina {

namespace platform::gui {

namespace {
// xcb hands out replies allocated with malloc that the caller must free.
template <typename T> using TXcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The atom <prefix><screen>, looked up once per connection and name.
xcb_atom_t SelectionAtom(xcb_connection_t* conn, const char* prefix) {
    static xcb_connection_t* cachedFor = nullptr;
    static std::map<std::string, xcb_atom_t> cache;
    // Atoms are numbers of one server, so another connection must not use the stored ones.
    if (conn != cachedFor) {
        cache.clear();
        cachedFor = conn;
    }
    if (auto it = cache.find(prefix); it != cache.end()) {
        return it->second;
    }
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    // A null name makes xcb read DISPLAY. With ":0.1" the prefix "WM_S" becomes "WM_S1"; a DISPLAY
    // that cannot be parsed gives screen 0.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) {
        screen = 0;
    }
    std::free(host);
    const std::string name = prefix + std::to_string(screen);
    TXcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    // A failure is not stored, so the next call asks again.
    if (!atom) {
        return XCB_NONE;
    }
    cache[prefix] = atom->atom;
    return atom->atom;
}
} // namespace

bool ScreenSelectionOwned(xcb_connection_t* conn, const char* prefix) {
    const xcb_atom_t selection = SelectionAtom(conn, prefix);
    if (selection == XCB_NONE) {
        return false;
    }
    TXcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, selection), nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

} // namespace platform::gui

} // namespace corvina
