// Client window of the main frame: group pane or its strip on the left, the screen area on the right.
#pragma once

#include "platform/ui/Message.h"
#include "framework/uithreads/NotifyObsvr.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CConfigMan;
class CSubject;
class CUIShadowDlgThread;
class IObserver;

class CChildView : public QWidget, public INotifyObsvr {
    Q_OBJECT
public:
    static constexpr int kPaneWidth = 232;
    static constexpr int kStripWidth = 35;
    static constexpr unsigned kMsgShowGroupPane = platform::ui::kWmUser + 17;
    static constexpr unsigned kMsgFullScreen = platform::ui::kWmUser + 48;
    static constexpr std::uint32_t kOverlayEndWaitMs = 5000;

    // How the group pane and its strip are made. Until the pane is built, both are empty widgets of
    // the right size; a pane that is also a CSubject gets the busy overlay attached as an observer.
    struct PaneFactories {
        std::function<QWidget*(CChildView* view)> pane;
        std::function<QWidget*(CChildView* view, QWidget* pane)> strip;
    };
    static void SetPaneFactories(PaneFactories factories);

    // The manager holds the rectangles and flags the view shares; null uses the program's.
    explicit CChildView(QWidget* parent = nullptr, CConfigMan* manager = nullptr);
    ~CChildView() override;

    // INotifyObsvr: the overlay host hands over its observer and its window.
    void OnNotifyObserver(IObserver* observer) override;
    void OnNotifyOverlay(QWidget* overlay) override;

    // WM_USER+17: 1 hides the collapsed pane, 0 shows or hides it by turns.
    void ShowGroupPane(platform::ui::WPARAM v);
    // WM_USER+48: in or out of full screen; the frame is told next.
    void ToggleFullScreen();
    // The main frame moved: the overlay and the pane follow.
    void RelayoutOverlay();
    void OnFrameMoved() { RelayoutOverlay(); }

    [[nodiscard]] platform::ui::WindowHandle Handle() const { return m_inbox; }
    [[nodiscard]] QWidget* GroupPane() const { return m_pGroupListDlg; }
    [[nodiscard]] QWidget* GroupHide() const { return m_pGroupHideDlg; }
    [[nodiscard]] QWidget* Overlay() const { return m_pShadowDlg; }
    [[nodiscard]] CUIShadowDlgThread* OverlayHost() const { return m_pShadowDlgThread; }
    [[nodiscard]] bool IsFullScreen() const;
    // Left edge of the screen area in the view.
    [[nodiscard]] int ScreenAreaLeft() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCreate();
    void StoreViewRect();
    // Live screens or players lie over the screen area: they follow it.
    [[nodiscard]] bool HasScreens() const;
    void SetScreenArea(int left);

    CConfigMan* m_pManager;
    std::shared_ptr<platform::ui::MessageInbox> m_inbox;
    QPointer<QWidget> m_pShadowDlg;
    CUIShadowDlgThread* m_pShadowDlgThread = nullptr;
    QPointer<QWidget> m_pGroupListDlg;
    QPointer<QWidget> m_pGroupHideDlg;
    QFont m_fontTitle;
};
