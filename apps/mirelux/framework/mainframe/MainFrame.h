// The program's top-level window: main view, status bar, title, and the free-space warning boxes.
#pragma once

#include "platform/ui/CloseRequestWatch.h"
#include "platform/ui/Message.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>

class CChildView;
class CConfigMan;
class CMessageBoxDlg;
struct _msgbox_info_;
class QLabel;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 1014;
    static constexpr int kMinHeight = 655;
    static constexpr unsigned kMsgFullScreen = platform::ui::kWmUser + 48;
    static constexpr unsigned kMsgShowWarningMsgBox = platform::ui::kWmUser + 54;
    static constexpr unsigned kMsgUpdateDownloaded = platform::ui::kWmUser + 55;
    static constexpr int kUpdateNoticeMs = 10000;

    // `manager` null uses the program's screen manager; `connectUpdater` registers the frame with
    // the update check so it hears of a finished download.
    explicit CMainFrame(CConfigMan* manager = nullptr, bool connectUpdater = true);
    ~CMainFrame() override;

    [[nodiscard]] platform::ui::WindowHandle Handle() const { return m_inbox; }
    [[nodiscard]] CChildView* View() const { return m_wndView; }
    [[nodiscard]] CMessageBoxDlg* WarningBox() const { return m_pWarningBox; }
    [[nodiscard]] CMessageBoxDlg* ErrorBox() const { return m_pErrorBox; }
    [[nodiscard]] QWidget* UpdateNotice() const { return m_hWndUpdateNotice; }

    // WM_USER+54 carries either a box's record to show (taken over) or, as a number, the type of a
    // box that has closed, to forget.
    void OnShowWarningMsgBox(std::unique_ptr<_msgbox_info_> info);
    void OnWarningMsgBoxClosed(platform::ui::WPARAM type);
    void OnFullScreen();
    void ShowUpdateNotice();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCreate(bool connectUpdater);
    void StoreScreenPositions();
    // Shows the update notice 240 px right of and 80 px below the frame's corner.
    void PlaceUpdateNotice();
    // The window system asked the frame to close while a dialog held the program: every open dialog
    // ends as its Cancel would, then the frame closes as its own close does.
    void EndDialogsAndClose();

    CConfigMan* m_pManager;
    std::shared_ptr<platform::ui::MessageInbox> m_inbox;
    CChildView* m_wndView = nullptr;
    QPointer<CMessageBoxDlg> m_pWarningBox;
    QPointer<CMessageBoxDlg> m_pErrorBox;
    QPointer<QWidget> m_hWndUpdateNotice;
    std::unique_ptr<platform::ui::CloseRequestWatch> m_closeWatch;
};
