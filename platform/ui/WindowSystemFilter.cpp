// The program's one reader of the X server's events (WindowSystemFilter.h).
#include "WindowSystemFilter.h"
#include "XcbAtom.h"

#include "platform/ui/CloseRequestWatch.h"
#include "platform/ui/WindowSystemWatch.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <utility>

namespace platform::ui {
namespace {

// Null when there is no application, when it does not run on X11, or when the connection has
// already failed, so callers need just one test before they talk to the server.
xcb_connection_t* XConnection() {
    const auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) == 0 ? connection : nullptr;
}

constexpr std::uint32_t kMark = 0x71767773; // our own close requests

QWidget* TopLevelOf(xcb_window_t native) {
    // A window the program destroyed itself has no native window any more when the notice
    // comes: only one Qt still thinks alive is found.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() == native && w->windowHandle() && w->windowHandle()->handle())
            return w;
    return nullptr;
}

} // namespace

// No one can answer such a window any more, and a modal one would hold the program's input.
void EndIfStillUp(QWidget* window) {
    QPointer<QWidget> w(window);
    if (!w || !w->isVisible())
        return;
    if (auto* dialog = qobject_cast<QDialog*>(w.data())) {
        // reject() is virtual and a dialog may refuse it, so done() follows, and hide() is the
        // last resort. The guarded pointer is tested after each step because the dialog's own
        // handlers may delete it.
        dialog->reject();
        if (w && w->isVisible())
            dialog->done(QDialog::Rejected);
    }
    if (w && w->isVisible())
        w->hide();
}

WindowSystemFilter& WindowSystemFilter::Get() {
    static WindowSystemFilter filter;
    return filter;
}

void WindowSystemFilter::Install() {
    if (m_installed)
        return;
    // Without an application nothing is marked as installed, so the next watch to join tries
    // again.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        app->installNativeEventFilter(this);
        m_installed = true;
    }
}

void WindowSystemFilter::RemoveIfUnused() {
    // Both watch lists must be empty and no frame callback set: a callback given to WatchFrames
    // keeps the filter installed even after the last watch has left.
    if (!m_installed || !m_watches.empty() || !m_closeWatches.empty() || m_framed)
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
    m_installed = false;
}

bool WindowSystemFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent with SendEvent. Client messages come that way, so 0xA1 has to
    // be masked to 0x21 (XCB_CLIENT_MESSAGE) to match its case.
    switch (event->response_type & 0x7F) {
    case XCB_DESTROY_NOTIFY:
        OnDestroyNotify(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        return false;
    case XCB_CLIENT_MESSAGE: return OnClientMessage(*reinterpret_cast<const xcb_client_message_event_t*>(event));
    case XCB_PROPERTY_NOTIFY:
        OnPropertyNotify(*reinterpret_cast<const xcb_property_notify_event_t*>(event));
        return false;
    default: return false;
    }
}

void WindowSystemFilter::WatchFrames(std::function<void(QWidget*)> framed) {
    xcb_connection_t* connection = XConnection();
    if (!connection)
        return;
    // ServerPlacement uses this atom too: until it has been looked up here, the frame widths it
    // reports are zero.
    m_frameExtents = InternAtom(connection, "_NET_FRAME_EXTENTS");
    if (m_frameExtents == XCB_ATOM_NONE)
        return;
    m_framed = std::move(framed);
    Install();
}

std::optional<WindowSystemFilter::Placement> WindowSystemFilter::ServerPlacement(const QWidget* window) const {
    xcb_connection_t* connection = XConnection();
    // winId() creates a native window for a widget that has none; these tests come first so that
    // merely asking for a placement does not do that.
    if (!connection || !window || !window->testAttribute(Qt::WA_WState_Created) || !window->windowHandle())
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry)
        return std::nullopt;
    const QSize size(geometry->width, geometry->height);
    // The geometry reply gives a position relative to the parent, which is the window manager's
    // frame once it has reparented the window. Translating the client's own (0, 0) to the root
    // gives the place on the desktop. The reply also supplies the root, so it is freed only
    // afterwards.
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, id, geometry->root, 0, 0), nullptr);
    std::free(geometry);
    if (!origin)
        return std::nullopt;
    Placement placement;
    placement.client = QRect(QPoint(origin->dst_x, origin->dst_y), size);
    std::free(origin);
    if (m_frameExtents != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* extents = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, id, m_frameExtents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        // Four 32-bit values make 16 bytes. A property that is absent, short or of another format
        // leaves the frame at zero, while the client area is still returned.
        if (extents && extents->format == 32 && xcb_get_property_value_length(extents) == 16) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(extents));
            // QMargins takes left, top, right, bottom, so the middle two change places: a property
            // of 4, 6, 28, 5 becomes left 4, top 28, right 6, bottom 5.
            placement.frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom
        }
        std::free(extents);
    }
    // In the program's own pixels.
    const qreal ratio = window->devicePixelRatioF();
    // The server counts device pixels. At a ratio of 2 a client width of 800 becomes 400;
    // fractions are cut off, so at 1.5 a title bar of 28 becomes 18.
    if (ratio > 1.0) {
        const auto scaled = [ratio](int v) { return int(v / ratio); };
        placement.client = QRect(scaled(placement.client.x()), scaled(placement.client.y()),
                                 scaled(placement.client.width()), scaled(placement.client.height()));
        placement.frame = QMargins(scaled(placement.frame.left()), scaled(placement.frame.top()),
                                   scaled(placement.frame.right()), scaled(placement.frame.bottom()));
    }
    return placement;
}

void WindowSystemFilter::OnPropertyNotify(const xcb_property_notify_event_t& change) const {
    // A deleted property is passed over; only a newly written value is reported.
    if (!m_framed || change.atom != m_frameExtents || change.state != XCB_PROPERTY_NEW_VALUE)
        return;
    if (QWidget* w = QWidget::find(static_cast<WId>(change.window)))
        m_framed(w);
}

bool WindowSystemFilter::Atoms(xcb_connection_t* connection) {
    // If either atom is still unknown both are asked for again, so a failed lookup is retried on
    // the next call and a successful one is kept.
    if (m_protocols == XCB_ATOM_NONE || m_deleteWindow == XCB_ATOM_NONE) {
        m_protocols = InternAtom(connection, "WM_PROTOCOLS");
        m_deleteWindow = InternAtom(connection, "WM_DELETE_WINDOW");
    }
    return m_protocols != XCB_ATOM_NONE && m_deleteWindow != XCB_ATOM_NONE;
}

// An unmapped window of the program's own that receives the close requests it sends itself: the
// window they name is gone and can receive nothing.
bool WindowSystemFilter::Mailbox(xcb_connection_t* connection) {
    if (m_mailbox != XCB_WINDOW_NONE)
        return true;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The atoms are fetched before the mailbox is made, so an existing mailbox means both are
    // known; SendCloseRequest uses them without a check of its own.
    if (!screen || !Atoms(connection))
        return false;
    m_mailbox = xcb_generate_id(connection);
    // An input-only window must have depth 0 and border width 0; XCB_COPY_FROM_PARENT is 0 and
    // serves for the depth.
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, m_mailbox, screen->root, -1, -1, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    return true;
}

bool WindowSystemFilter::SendCloseRequest(xcb_window_t gone) {
    xcb_connection_t* connection = XConnection();
    if (!connection || !Mailbox(connection))
        return false;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = gone; // the window Qt hands the request to; the message goes to the mailbox
    request.type = m_protocols;
    request.data.data32[0] = m_deleteWindow;
    request.data.data32[1] = XCB_CURRENT_TIME;
    request.data.data32[2] = kMark;
    // With an empty event mask the server delivers the event to the client that created the
    // destination window, which is this program.
    xcb_send_event(connection, 0, m_mailbox, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&request));
    // xcb buffers its requests, so without the flush this one could wait until something else is
    // sent. The result true means sent, not that the window has closed.
    xcb_flush(connection);
    return true;
}

void WindowSystemFilter::OnDestroyNotify(xcb_window_t native) {
    if (m_watches.empty())
        return;
    QWidget* gone = TopLevelOf(native);
    if (!gone)
        return;
    // Told from inside the window system's event: the window ends from the event loop, after it.
    const auto watch =
        std::find_if(m_watches.begin(), m_watches.end(), [&](WindowSystemWatch* w) { return w->Window() == gone; });
    if (watch != m_watches.end()) {
        QPointer<WindowSystemWatch> mine(*watch);
        // The watch is also the context object: if it is destroyed first, Qt drops the queued
        // call, so the lambda can use the pointer without a test.
        QMetaObject::invokeMethod(
            mine, [mine] { mine->OnDestroyed(); }, Qt::QueuedConnection);
        return;
    }
    // A top-level window without a watch is ended as well, provided some other window is being
    // watched; with no watches at all the notice was dropped above.
    QPointer<QWidget> window(gone);
    QMetaObject::invokeMethod(
        window, [window] { WindowSystemWatch::EndAsClosed(window); }, Qt::QueuedConnection);
}

bool WindowSystemFilter::OnClientMessage(const xcb_client_message_event_t& message) {
    // Without a mailbox no request of the program's own can arrive, and without close watches
    // nobody needs telling, so the message goes straight on to Qt.
    if (message.format != 32 || (m_mailbox == XCB_WINDOW_NONE && m_closeWatches.empty()))
        return false;
    xcb_connection_t* connection = XConnection();
    if (!connection || !Atoms(connection) || message.type != m_protocols || message.data.data32[0] != m_deleteWindow)
        return false;
    if (m_mailbox != XCB_WINDOW_NONE && message.data.data32[2] == kMark) {
        // Qt handles the request after this filter, and delivers its close from the event loop: the
        // window is looked at once that has run.
        if (QPointer<QWidget> window(TopLevelOf(message.window)); window)
            QMetaObject::invokeMethod(
                window,
                [window] {
                    // Queued a second time on purpose: the outer call is posted before Qt has seen
                    // the request and may run ahead of the close. One posted from inside it lands
                    // behind what Qt queued meanwhile.
                    QMetaObject::invokeMethod(
                        window, [window] { EndIfStillUp(window); }, Qt::QueuedConnection);
                },
                Qt::QueuedConnection);
    }
    // Only a request Qt would drop is taken: with no modal window in the way, the window's own close runs.
    if (!QGuiApplication::modalWindow())
        return false;
    for (CloseRequestWatch* watch : m_closeWatches) {
        const QWidget* window = watch->Window();
        // An id of 0 means the widget has no native window, so it is ruled out before the
        // comparison.
        if (window && window->internalWinId() != 0 && window->internalWinId() == message.window) {
            // The loop is left right after this call, so it does not matter if the callback adds
            // or removes watches. Returning true keeps the request from Qt.
            watch->OnBlockedClose();
            return true;
        }
    }
    return false;
}

} // namespace platform::ui
