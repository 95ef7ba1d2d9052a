// The program's one reader of the X server's events: it hands each window-system message to the watch
// it concerns (WindowSystemWatch, CloseRequestWatch, the keep-on-screen frame watch). GUI thread only.
#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <QMargins>
#include <QRect>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace platform::ui {

class CloseRequestWatch;
class WindowSystemWatch;

// A window whose close left it up (a box without an escape button ignores a close, a dialog may
// refuse one) is taken down all the same: its Cancel, else hidden.
void EndIfStillUp(QWidget* window);

class WindowSystemFilter final : public QAbstractNativeEventFilter {
public:
    static WindowSystemFilter& Get();

    // Installed on the application while any watch is added.
    void Add(WindowSystemWatch* watch) { Join(m_watches, watch); }
    void Remove(WindowSystemWatch* watch) { Leave(m_watches, watch); }
    void Add(CloseRequestWatch* watch) { Join(m_closeWatches, watch); }
    void Remove(CloseRequestWatch* watch) { Leave(m_closeWatches, watch); }

    // `framed` is told of each window of the program whose frame the window manager has set
    // (_NET_FRAME_EXTENTS), as the message comes, before Qt has taken the frame in. One such watcher,
    // for the program's life; nothing off X.
    void WatchFrames(std::function<void(QWidget*)> framed);

    // A shown window as the X server has it now, not as Qt last heard of it (under load Qt may not have
    // taken in the window manager's move yet): its client area on the desktop and the frame's widths
    // around it (_NET_FRAME_EXTENTS, zero before the window manager set them). nullopt off X.
    struct Placement {
        QRect client;
        QMargins frame;
    };
    [[nodiscard]] std::optional<Placement> ServerPlacement(const QWidget* window) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Asks Qt to close the window as the window manager's close does: the request (WM_DELETE_WINDOW)
    // comes back through the event queue and takes Qt's own road for it, the close event the widget
    // gets from its title bar's button included. False off X.
    bool SendCloseRequest(xcb_window_t gone);

private:
    WindowSystemFilter() = default;
    template <class Watch>
    void Join(std::vector<Watch*>& watches, Watch* watch) {
        Install();
        watches.push_back(watch);
    }
    template <class Watch>
    void Leave(std::vector<Watch*>& watches, Watch* watch) {
        std::erase(watches, watch);
        RemoveIfUnused();
    }
    void Install();
    void RemoveIfUnused();
    // WM_PROTOCOLS and WM_DELETE_WINDOW, looked up once; false when the server does not answer.
    bool Atoms(xcb_connection_t* connection);
    bool Mailbox(xcb_connection_t* connection);
    void OnDestroyNotify(xcb_window_t native);
    bool OnClientMessage(const xcb_client_message_event_t& message);
    void OnPropertyNotify(const xcb_property_notify_event_t& change) const;

    std::vector<WindowSystemWatch*> m_watches;
    std::vector<CloseRequestWatch*> m_closeWatches;
    bool m_installed = false;
    xcb_window_t m_mailbox = XCB_WINDOW_NONE;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_deleteWindow = XCB_ATOM_NONE;
    std::function<void(QWidget*)> m_framed;
    xcb_atom_t m_frameExtents = XCB_ATOM_NONE;
};

} // namespace platform::ui
