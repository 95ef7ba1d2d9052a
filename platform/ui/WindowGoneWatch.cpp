#include "platform/ui/WindowGoneWatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <cstdint>

namespace platform::ui {
namespace {

// The X11 wire layout of a DestroyNotify event as xcb hands it over (xcb_destroy_notify_event_t).
struct XcbDestroyNotify {
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t event;
    std::uint32_t window;
};
constexpr std::uint8_t kXcbDestroyNotify = 17;

} // namespace

class WindowGoneWatch::Filter : public QAbstractNativeEventFilter {
public:
    explicit Filter(WindowGoneWatch& watch) : m_watch(watch) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message)
            return false;
        const auto* event = static_cast<const XcbDestroyNotify*>(message);
        // The top bit marks an event sent by another client (SendEvent); a real destruction never has it.
        if (event->responseType != kXcbDestroyNotify)
            return false;
        m_watch.Destroyed(event->window);
        return false;
    }

private:
    WindowGoneWatch& m_watch;
};

WindowGoneWatch::WindowGoneWatch(QWidget* window, std::function<void()> onGone)
    : m_widget(window), m_onGone(std::move(onGone)), m_filter(new Filter(*this)) {
    QCoreApplication::instance()->installNativeEventFilter(m_filter);
}

WindowGoneWatch::WindowGoneWatch(QWindow* window, std::function<void()> onGone)
    : m_window(window), m_onGone(std::move(onGone)), m_filter(new Filter(*this)) {
    QCoreApplication::instance()->installNativeEventFilter(m_filter);
}

WindowGoneWatch::~WindowGoneWatch() {
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(m_filter);
    delete m_filter;
}

unsigned long WindowGoneWatch::NativeId() const {
    // Neither form creates a native window that is not there: a widget reports the one it has, a
    // window only once its platform window exists.
    if (m_widget)
        return static_cast<unsigned long>(m_widget->internalWinId());
    if (m_window && m_window->handle())
        return static_cast<unsigned long>(m_window->winId());
    return 0;
}

void WindowGoneWatch::Destroyed(unsigned long nativeId) {
    // A window Qt destroys itself has lost its id by the time the window system reports it: no match.
    if (m_fired || nativeId == 0 || nativeId != NativeId())
        return;
    m_fired = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_onGone)
                m_onGone();
        },
        Qt::QueuedConnection);
}

} // namespace platform::ui
