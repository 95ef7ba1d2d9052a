// Hands a program the close of its window that the window system asks for (the title bar's close
// button, the window manager's Alt+F4) while a modal dialog blocks that window: Qt drops the request
// then, so the window could not be closed until the dialog was done.
#pragma once

#include <QPointer>

#include <functional>

class QWidget;

namespace platform::ui {

class CloseRequestWatch {
public:
    // `onBlockedClose` runs on the GUI thread, posted, for each such request. Off X the watch never fires.
    CloseRequestWatch(QWidget* window, std::function<void()> onBlockedClose);
    ~CloseRequestWatch();
    CloseRequestWatch(const CloseRequestWatch&) = delete;
    CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

    QWidget* Window() const { return m_window; }
    // The window system asked to close the window while a modal blocks it (called by the program's
    // window-system filter, from inside the window system's event).
    void OnBlockedClose();

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_onBlockedClose;
};

} // namespace platform::ui
