// Tells a program when the window system takes its window away without asking it first: another
// client destroyed the window (XDestroyWindow), or the connection to the X server broke (XKillClient,
// the server gone). Qt tells the widget neither; its xcb plugin ends the process with exit() once it
// finds the connection broken.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace platform::ui {

class WindowSystemWatch : public QObject, public QAbstractNativeEventFilter {
public:
    enum class Gone {
        Destroyed,        // another client destroyed the window
        ConnectionBroken, // the connection to the window system is lost
    };

    // `onGone` runs on the GUI thread, once. Off X (offscreen, Wayland) the watch never fires.
    WindowSystemWatch(QWidget* window, std::function<void(Gone)> onGone);
    ~WindowSystemWatch() override;
    WindowSystemWatch(const WindowSystemWatch&) = delete;
    WindowSystemWatch& operator=(const WindowSystemWatch&) = delete;

    // Watches the window's native window; called once it has one (when it is shown), and again after
    // it was made anew.
    void Arm();
    // Looks at the connection, as a timer of the program may do: true (and `onGone` once) when it broke.
    bool CheckConnection();

    // The program runs on an X server and its connection to it has broken.
    static bool ConnectionBroken();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Fire(Gone gone);

    QPointer<QWidget> m_window;
    std::function<void(Gone)> m_onGone;
    unsigned long m_native = 0; // the X window watched, 0 for none
    bool m_fired = false;
};

} // namespace platform::ui
