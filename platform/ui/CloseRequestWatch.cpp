#include "platform/ui/CloseRequestWatch.h"

#include "XcbAtom.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace platform::ui {

CloseRequestWatch::CloseRequestWatch(QWidget* window, std::function<void()> onBlockedClose)
    : m_window(window), m_onBlockedClose(std::move(onBlockedClose)) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

CloseRequestWatch::~CloseRequestWatch() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool CloseRequestWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !message || !m_window)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
    const WId native = m_window->internalWinId();
    if (native == 0 || client->window != native || client->format != 32)
        return false;
    // Only a request Qt would drop: with no modal window in the way, the window's own close runs.
    if (!QGuiApplication::modalWindow())
        return false;
    if (m_protocols == 0) {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return false;
        m_protocols = InternAtom(x11->connection(), "WM_PROTOCOLS", true);
        m_delete = InternAtom(x11->connection(), "WM_DELETE_WINDOW", true);
    }
    if (client->type != m_protocols || client->data.data32[0] != m_delete)
        return false;
    // Not from inside the event dispatch: the handler ends modal loops.
    QTimer::singleShot(0, m_window.data(), [fn = m_onBlockedClose] {
        if (fn)
            fn();
    });
    return true;
}

} // namespace platform::ui
