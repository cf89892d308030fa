/*
 * Listens to raw X11 events about the root window's children, and asks the server directly for
 * positions and stacking. TTopLevelWatch selects these events, installs itself as a native event
 * filter and runs its callback when a fitting event passes through. The callback is not told which
 * window changed; ScreenPosition and IsDirectlyBelow keep no state of their own and can be asked
 * afresh at that point.
 */
#include "platform/gui/TopLevelWatch.h"

#include "platform/gui/StackWindowBelow.h"
#include "platform/gui/X11Connection.h"

#include <QCoreApplication>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace corvina {

namespace platform::gui {

namespace {
template <typename T> using TXcbReply = std::unique_ptr<T, decltype(&std::free)>;

// Takes the first screen of the connection, or XCB_NONE when the server lists none.
xcb_window_t RootOf(xcb_connection_t* conn) {
    const xcb_setup_t* setup = xcb_get_setup(conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem > 0 ? it.data->root : XCB_NONE;
}

// Adds structure events of the root's children to what this client already hears of the root
// (Qt listens there too; replacing its mask would deafen it).
void ListenToRootChildren(xcb_connection_t* conn) {
    const xcb_window_t root = RootOf(conn);
    TXcbReply<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, root), nullptr),
        &std::free);
    // Without the present mask nothing is changed, because setting the new bit alone would drop
    // the events Qt selected.
    if (!attrs) {
        return;
    }
    const uint32_t mask = attrs->your_event_mask | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (mask != attrs->your_event_mask) {
        xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
    }
    // xcb only queues requests; the flush sends the new mask now instead of with some later
    // request.
    xcb_flush(conn);
}
} // namespace

// On X11 the application object must already exist, as the filter is installed on it. The callback
// must not be empty: nativeEventFilter calls it untested, and an empty std::function throws.
TTopLevelWatch::TTopLevelWatch(std::function<void()> changed) : FChanged(std::move(changed)) {
    xcb_connection_t* conn = X11Connection();
    if (conn == nullptr) {
        return;
    }
    ListenToRootChildren(conn);
    QCoreApplication::instance()->installNativeEventFilter(this);
    FInstalled = true;
}

TTopLevelWatch::~TTopLevelWatch() {
    // The application object may be gone before the watch, and off X11 there was no filter to
    // remove.
    if (FInstalled && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool TTopLevelWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    // Only under this type name does the message point to an xcb event, so the test must come
    // before the cast.
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by a client, such as the ConfigureNotify a window manager
    // sends to a window it moved. Masked off, 0x96 becomes 0x16 (22), XCB_CONFIGURE_NOTIFY, and
    // counts like a real one.
    switch (event->response_type & 0x7f) {
    case XCB_CONFIGURE_NOTIFY:
    case XCB_MAP_NOTIFY:
    case XCB_REPARENT_NOTIFY:
        FChanged();
        break;
    default:
        break;
    }
    return false; // Qt handles every event as before
}

std::optional<QPoint> ScreenPosition(QWindow* window) {
    xcb_connection_t* conn = X11Connection();
    if (conn == nullptr || window == nullptr || window->winId() == 0) {
        return std::nullopt;
    }
    const auto id = static_cast<xcb_window_t>(window->winId());
    // Translating the window's own point (0, 0) to the root takes in the offsets of all frames
    // around it.
    TXcbReply<xcb_translate_coordinates_reply_t> at(
        xcb_translate_coordinates_reply(
            conn, xcb_translate_coordinates(conn, id, RootOf(conn), 0, 0), nullptr),
        &std::free);
    if (!at) {
        return std::nullopt;
    }
    // The server counts physical pixels: 301 at a ratio of 2 is 150.5 and rounds to 151.
    const qreal ratio = window->devicePixelRatio();
    return QPoint(static_cast<int>(std::lround(at->dst_x / ratio)),
                  static_cast<int>(std::lround(at->dst_y / ratio)));
}

bool IsDirectlyBelow(QWindow* window, QWindow* sibling) {
    xcb_connection_t* conn = X11Connection();
    if (conn == nullptr || window == nullptr || sibling == nullptr) {
        return true;
    }
    // The window's own id is used, not that of a frame, so the window must itself be a child of
    // the root to match.
    const auto lower = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t upper = TopLevelAncestor(conn, static_cast<xcb_window_t>(sibling->winId()));
    TXcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(conn, xcb_query_tree(conn, RootOf(conn)), nullptr), &std::free);
    if (!tree) {
        return true;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get()); // bottom to top
    const int count = xcb_query_tree_children_length(tree.get());
    // Starts at 1 because the lowest child has nothing beneath it. With children 5, 8, 9 and upper
    // 9, the match at index 2 compares 8 with lower. An upper that is lowest or not listed gives
    // false.
    for (int i = 1; i < count; ++i) {
        if (children[i] == upper) {
            return children[i - 1] == lower;
        }
    }
    return false;
}

} // namespace platform::gui

} // namespace corvina
