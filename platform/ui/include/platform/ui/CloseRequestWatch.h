// Hands a program the close of its window that the window system asks for (the title bar's close
// button, the window manager's Alt+F4) while a modal dialog blocks that window: Qt drops the request
// then, so the window could not be closed until the dialog was done.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QPointer>

#include <cstdint>
#include <functional>

class QWidget;

namespace platform::ui {

class CloseRequestWatch : public QAbstractNativeEventFilter {
public:
    // `onBlockedClose` runs on the GUI thread, posted, for each such request. Off X the watch never fires.
    CloseRequestWatch(QWidget* window, std::function<void()> onBlockedClose);
    ~CloseRequestWatch() override;
    CloseRequestWatch(const CloseRequestWatch&) = delete;
    CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    QPointer<QWidget> m_window;
    std::function<void()> m_onBlockedClose;
    std::uint32_t m_protocols = 0, m_delete = 0; // the atoms, once looked up
};

} // namespace platform::ui
