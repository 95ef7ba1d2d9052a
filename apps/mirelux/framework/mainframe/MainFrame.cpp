#include "framework/mainframe/MainFrame.h"

#include "framework/update/UpdaterHelper.h"
#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "framework/mainframe/MessageBoxDlg.h"
#include "framework/mainview/ChildView.h"
#include "framework/msgbox/MsgBoxInfo.h"
#include "framework/util/UtilManager.h"

#include "platform/ui/WindowSystemWatch.h"

#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

CMainFrame::CMainFrame(CConfigMan* manager, bool connectUpdater)
    : QMainWindow(nullptr), m_pManager(manager ? manager : &CConfigMan::GetInstance()),
      m_inbox(std::make_shared<platform::ui::MessageInbox>()) {
    setObjectName(QStringLiteral("128"));
    m_inbox->onValue<std::unique_ptr<_msgbox_info_>>(
        kMsgShowWarningMsgBox, [this](std::unique_ptr<_msgbox_info_> info) { OnShowWarningMsgBox(std::move(info)); });
    m_inbox->on(kMsgShowWarningMsgBox, [this](platform::ui::WPARAM type, platform::ui::LPARAM) {
        OnWarningMsgBoxClosed(type);
        return 0;
    });
    m_inbox->on(kMsgFullScreen, [this](platform::ui::WPARAM, platform::ui::LPARAM) {
        OnFullScreen();
        return 0;
    });
    m_inbox->on(kMsgUpdateDownloaded, [this](platform::ui::WPARAM, platform::ui::LPARAM) {
        ShowUpdateNotice();
        return 0;
    });
    OnCreate(connectUpdater);
    m_closeWatch = std::make_unique<platform::ui::CloseRequestWatch>(this, [this] { EndDialogsAndClose(); });
}

void CMainFrame::EndDialogsAndClose() {
    const char* fn = "CMainFrame::EndDialogsAndClose";
    DebugTrace("[ %s ] Close asked while a dialog is open: the dialogs end as Cancel.", fn);
    // Innermost first, as for a window the window system takes away; the frame closes once the
    // dialogs' loops have returned, since the close deletes the screens those dialogs belong to.
    platform::ui::WindowSystemWatch::CloseOnceDialogsEnded(
        this, [fn] { DebugTrace("[E] >> [ %s ] A dialog did not end; the frame stays.", fn); });
}

CMainFrame::~CMainFrame() {
    DebugTrace("[ %s ] Start.", "CMainFrame::OnDestroy");
    if (m_hWndUpdateNotice)
        delete m_hWndUpdateNotice.data();
    if (m_pManager->m_hMainFrame.lock() == m_inbox)
        m_pManager->m_hMainFrame.reset();
    // Messages still queued for the frame are dropped from here on.
    m_inbox.reset();
    // The view ends the screens and may deliver queued events while it waits for them; it goes
    // while the frame is still whole, not from the base class's child cleanup.
    delete m_wndView;
    m_wndView = nullptr;
    if (m_pManager->m_pMainWnd == this)
        m_pManager->m_pMainWnd = nullptr;
    DebugTrace("[ %s ] End.", "CMainFrame::OnDestroy");
}

void CMainFrame::OnCreate(bool connectUpdater) {
    DebugTrace("[ %s ] Start.", "CMainFrame::OnCreate");
    // The screens and the warning boxes post to the frame through the manager.
    m_pManager->m_hMainFrame = m_inbox;
    m_pManager->m_pMainWnd = this;

    m_wndView = new CChildView(this, m_pManager);
    m_wndView->setObjectName(QStringLiteral("59648"));
    setCentralWidget(m_wndView);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("59393"));
    for (const char* indicator : {"CAP", "NUM", "SCRL"}) {
        auto* label = new QLabel(QString::fromLatin1(indicator), status);
        label->setObjectName(QString::fromLatin1(indicator));
        status->addPermanentWidget(label);
    }
    setStatusBar(status);

    setMinimumSize(kMinWidth, kMinHeight);
    resize(kMinWidth, kMinHeight);
    setWindowTitle(QStringLiteral("%1 - Ver[%2]").arg(QStringLiteral("Mirelux"), CUtilManager::GetFileVersion()));
    DebugTrace("[ %s ] End.", "CMainFrame::OnCreate");

    bool downloaded = CUtilManager::GetInstance().m_bUpdateDownloaded.load() != 0;
    if (connectUpdater) {
        CUpdaterHelper& updater = CUpdaterHelper::GetInstance();
        platform::ui::WindowHandle handle = m_inbox;
        updater.SetMainWindow([handle] { platform::ui::PostMessage(handle, kMsgUpdateDownloaded); });
        downloaded = downloaded || updater.IsDownloadFinished();
    }
    if (downloaded)
        ShowUpdateNotice();
}

void CMainFrame::OnShowWarningMsgBox(std::unique_ptr<_msgbox_info_> info) {
    DebugTrace("[ %s ]  ------------------------", "CMainFrame::OnShowWarningMsgBox");
    if (!info)
        return;
    {
        const int type = info->type;
        auto* box = new CMessageBoxDlg(std::move(info), m_inbox);
        if (type == 16) {
            // An error replaces the warning box on screen.
            if (m_pWarningBox)
                QMetaObject::invokeMethod(m_pWarningBox.data(), &QWidget::close, Qt::QueuedConnection);
            m_pWarningBox = nullptr;
            m_pErrorBox = box;
        }
        box->show();
        box->update();
        if (type == 48)
            m_pWarningBox = box;
    }
}

void CMainFrame::OnWarningMsgBoxClosed(platform::ui::WPARAM type) {
    DebugTrace("[ %s ]  ------------------------", "CMainFrame::OnShowWarningMsgBox");
    // Only a box that has really gone is forgotten: the box replaced by an error reports its close
    // later, when a newer warning box may be the one remembered.
    if (type == 48 && !(m_pWarningBox && m_pWarningBox->isVisible()))
        m_pWarningBox = nullptr;
    else if (type == 16 && !(m_pErrorBox && m_pErrorBox->isVisible()))
        m_pErrorBox = nullptr;
}

void CMainFrame::OnFullScreen() {
    if (isFullScreen())
        showNormal();
    else
        showFullScreen();
}

void CMainFrame::ShowUpdateNotice() {
    if (m_hWndUpdateNotice)
        delete m_hWndUpdateNotice.data();
    auto* notice = new QWidget(this, Qt::Tool | Qt::WindowStaysOnTopHint);
    notice->setObjectName(QStringLiteral("UpdateNotice"));
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowTitle(QStringLiteral("Download finish."));
    auto* layout = new QVBoxLayout(notice);
    auto* text = new QLabel(CUtilManager::GetInstance().LoadLangString(50372), notice);
    text->setWordWrap(true);
    layout->addWidget(text);
    notice->resize(300, 100);
    m_hWndUpdateNotice = notice;
    // A frame not shown yet has no place of its own: the notice waits for it.
    if (isVisible())
        PlaceUpdateNotice();
}

void CMainFrame::PlaceUpdateNotice() {
    QWidget* notice = m_hWndUpdateNotice;
    if (!notice)
        return;
    if (!notice->isVisible()) {
        notice->show();
        QTimer::singleShot(kUpdateNoticeMs, notice, &QWidget::close);
    }
    notice->move(frameGeometry().topLeft() + QPoint(240, 80));
}

void CMainFrame::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    PlaceUpdateNotice();
}

void CMainFrame::StoreScreenPositions() {
    const unsigned count = std::min<unsigned>(m_pManager->LiveCount(), CConfigMan::kLiveSlots);
    for (unsigned i = 0; i < count; ++i) {
        _scr_option_info_* option = m_pManager->GetOption(int(i));
        if (option && option->m_pScreenWnd)
            option->m_ptScreen = option->m_pScreenWnd->frameGeometry().topLeft();
    }
}

void CMainFrame::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    StoreScreenPositions();
    // The window manager places the frame after it is shown; the notice keeps its place beside it.
    if (m_hWndUpdateNotice && m_hWndUpdateNotice->isVisible())
        PlaceUpdateNotice();
    if (m_wndView)
        m_wndView->OnFrameMoved();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    StoreScreenPositions();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    DebugTrace("[ %s ] Start.", "CMainFrame::OnClose");
    QMainWindow::closeEvent(event);
    DebugTrace("[ %s ] End.", "CMainFrame::OnClose");
}
