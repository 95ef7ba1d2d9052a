#include "platform/ui/WindowSystemWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace platform::ui {

WindowSystemWatch::WindowSystemWatch(QWidget* window, std::function<void(Gone)> onGone)
    : m_window(window), m_onGone(std::move(onGone)) {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

WindowSystemWatch::~WindowSystemWatch() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

void WindowSystemWatch::Arm() {
    if (!m_window)
        return;
    if (QWindow* handle = m_window->windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
    m_native = static_cast<unsigned long>(m_window->winId());
}

bool WindowSystemWatch::ConnectionBroken() {
    const auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

bool WindowSystemWatch::CheckConnection() {
    if (!ConnectionBroken())
        return false;
    Fire(Gone::ConnectionBroken);
    return true;
}

bool WindowSystemWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (m_native == 0 || eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
        reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == m_native) {
        m_native = 0;
        Fire(Gone::Destroyed);
    }
    return false;
}

bool WindowSystemWatch::eventFilter(QObject* watched, QEvent* event) {
    // The program destroys its own window: the DestroyNotify that follows is no news.
    if (event->type() == QEvent::PlatformSurface && m_window && watched == m_window->windowHandle() &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        m_native = 0;
    return QObject::eventFilter(watched, event);
}

void WindowSystemWatch::Fire(Gone gone) {
    if (m_fired)
        return;
    m_fired = true;
    if (m_onGone)
        m_onGone(gone);
}

} // namespace platform::ui
