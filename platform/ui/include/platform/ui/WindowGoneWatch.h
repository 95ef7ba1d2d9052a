// Tells when the window system has taken a top-level window away behind Qt's back: another client
// destroyed its native window (X11: XDestroyWindow, as `xdotool windowclose` does). Qt sends no close
// or hide event then; the widget still believes it is shown while nothing of it is left on screen.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;
class QWindow;

namespace platform::ui {

// Watches one top-level window. `onGone` runs once on the GUI thread, from the event loop (never
// from inside the window system's event), when the native window that the widget or window has at
// that moment is destroyed by someone else. A window Qt destroys itself, hides or that is minimised
// is not reported. Without an X11 window system the watch never fires.
class WindowGoneWatch : public QObject {
    Q_OBJECT
public:
    WindowGoneWatch(QWidget* window, std::function<void()> onGone);
    WindowGoneWatch(QWindow* window, std::function<void()> onGone);
    ~WindowGoneWatch() override;
    WindowGoneWatch(const WindowGoneWatch&) = delete;
    WindowGoneWatch& operator=(const WindowGoneWatch&) = delete;

    // True once the window was reported gone.
    [[nodiscard]] bool Fired() const { return m_fired; }

    class Filter;

private:
    friend class Filter;
    // The native id the window has now, or 0 while it has none.
    [[nodiscard]] unsigned long NativeId() const;
    void Destroyed(unsigned long nativeId);

    QPointer<QWidget> m_widget;
    QPointer<QWindow> m_window;
    std::function<void()> m_onGone;
    bool m_fired = false;
    Filter* m_filter = nullptr;
};

} // namespace platform::ui
