// Tells a program when the window system takes one of its windows away without asking it first:
// another client destroyed the window (XDestroyWindow), or the connection to the X server broke
// (XKillClient, the server gone). Qt tells the widget neither; its xcb plugin ends the process with
// exit() once it finds the connection broken.
//
// One watch serves the whole program, from the first WindowSystemWatch made to the last one gone.
// A top-level window destroyed by another client ends as its own close would: a box or dialog as its
// Cancel (a modal's exec() returns rejected, the boxes shown over it first), any other window closed.
// The window a WindowSystemWatch is made for (the program's main window) ends its own way instead:
// every box or dialog in front of it ends as its Cancel, then `onGone` runs.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace platform::ui {

class WindowSystemWatch : public QObject {
public:
    enum class Gone {
        Destroyed,        // another client destroyed the window
        ConnectionBroken, // the connection to the window system is lost
    };

    // `onGone` runs on the GUI thread, once, from the event loop (never inside the window system's
    // event). Without one the window is closed as its close button does. Off X (offscreen, Wayland)
    // the watch never fires.
    explicit WindowSystemWatch(QWidget* window, std::function<void(Gone)> onGone = {});
    ~WindowSystemWatch() override;
    WindowSystemWatch(const WindowSystemWatch&) = delete;
    WindowSystemWatch& operator=(const WindowSystemWatch&) = delete;

    // Looks at the connection, as a timer of the program may do: true (and `onGone` once) when it broke.
    bool CheckConnection();

    // The program runs on an X server and its connection to it has broken.
    static bool ConnectionBroken();
    // Ends the process at once (exit code 1, no static object destroyed) when Qt finds the connection
    // broken, in place of Qt's exit(1): threads of the program that still run would meet the static
    // objects destroyed under them. For a program that cannot end its threads in an exit handler;
    // called once, after the application object exists.
    static void EndAtOnceWhenTheConnectionBreaks();

    // Ends `window` as its title bar's close would (what the watch does with a top-level window that
    // another client destroyed): the modal boxes over it first when it is modal itself; taken down
    // all the same when its close leaves it up.
    static void EndAsClosed(QWidget* window);
    // Ends every modal box or dialog in front of `window` as its Cancel, the topmost first.
    static void EndModalsInFront(const QWidget* window);
    // Closes `window` as its close button does with whatever is open: the pop-up menus and the modal
    // boxes and dialogs in front end as their Cancel first, and the close runs from the program's own
    // event loop once their loops have returned (the close may delete the windows they belong to).
    // `stuck` runs, once, when a loop does not return within a second or so; the window stays then.
    static void CloseOnceDialogsEnded(QWidget* window, const std::function<void()>& stuck = {});

    QWidget* Window() const { return m_window; }
    // The watched window was destroyed by another client (called by the program's window-system filter).
    void OnDestroyed();

private:
    void Fire(Gone gone);

    QPointer<QWidget> m_window;
    std::function<void(Gone)> m_onGone;
    bool m_fired = false;
};

} // namespace platform::ui
