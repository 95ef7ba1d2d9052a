/*
 * Divides the main view between the group pane or its narrow strip on the left and the screen area
 * beside it, and paints a gradient and title behind the screens. The pane flags and resulting
 * rectangles are kept in CConfigMan, in screen coordinates, so that screens and overlay, which are
 * windows of their own, can be placed to match. Resizes, moves and the inbox messages each store
 * the new area before asking the manager to arrange the screens. The busy overlay comes from a
 * separate UI thread host, started in OnCreate and ended in the destructor.
 */
#include "framework/mainview/ChildView.h"

#include "common/DebugTrace.h"
#include "common/LoggerEx.h"
#include "common/Subject.h"
#include "framework/config/ConfigMan.h"
#include "framework/splash/ShadowDlg.h"
#include "framework/uithreads/UIShadowDlgThread.h"
#include "common/ThreadSafety.h"

#include <QCloseEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>

namespace {

qv::Mutex g_factoryLock;
CChildView::PaneFactories g_factories QV_GUARDED_BY(g_factoryLock);

// Stands in for the group pane until it is built: a subject the busy overlay listens to.
class CGroupPaneArea : public QWidget, public CSubject {
public:
    using QWidget::QWidget;
};

void Log(const std::string& text) {
    CLoggerEx::GetInstance().Write(text, 1);
}

} // namespace

// Takes effect for views created afterwards: OnCreate copies the factories once, and an existing
// view keeps the panes it has.
void CChildView::SetPaneFactories(PaneFactories factories) {
    qv::MutexLock lock(g_factoryLock);
    g_factories = std::move(factories);
}

CChildView::CChildView(QWidget* parent, CConfigMan* manager)
    : QWidget(parent), m_pManager(manager ? manager : &CConfigMan::GetInstance()),
      m_inbox(std::make_shared<platform::ui::MessageInbox>()) {
    DebugTrace("[ %s ] OK.", "CChildView::CChildView");
    setObjectName(QStringLiteral("ChildView"));
    setMouseTracking(false);
    m_inbox->on(kMsgShowGroupPane, [this](platform::ui::WPARAM w, platform::ui::LPARAM) {
        ShowGroupPane(w);
        return 0;
    });
    m_inbox->on(kMsgFullScreen, [this](platform::ui::WPARAM, platform::ui::LPARAM) {
        ToggleFullScreen();
        return 0;
    });
    // Comes after the handlers are registered, because OnCreate publishes the inbox through the
    // manager and messages may be sent to it from then on.
    OnCreate();
}

void CChildView::OnCreate() {
    m_pManager->m_hView = m_inbox;
    m_fontTitle = QFont(QStringLiteral("Arial"));
    m_fontTitle.setPixelSize(60);
    m_fontTitle.setWeight(QFont::Bold);
    m_fontTitle.setStyleHint(QFont::SansSerif);

    PaneFactories factories;
    {
        // Only the copy is made under the lock. The factories run after it is released, so one
        // that takes long or calls SetPaneFactories cannot block on it.
        qv::MutexLock lock(g_factoryLock);
        factories = g_factories;
    }
    Log("[ INIT ] CGroupListDlg Create.");
    m_pGroupListDlg = factories.pane ? factories.pane(this) : new CGroupPaneArea(this);
    m_pGroupListDlg->setParent(this);
    if (m_pGroupListDlg->objectName().isEmpty())
        m_pGroupListDlg->setObjectName(QStringLiteral("106"));
    m_pGroupListDlg->hide();

    Log("[ INIT ] CGroupHideDlg Create.");
    // The strip is built after the pane because its factory receives the pane.
    m_pGroupHideDlg = factories.strip ? factories.strip(this, m_pGroupListDlg) : new QWidget(this);
    m_pGroupHideDlg->setParent(this);
    if (m_pGroupHideDlg->objectName().isEmpty())
        m_pGroupHideDlg->setObjectName(QStringLiteral("275"));
    m_pGroupHideDlg->hide();

    m_pManager->m_bPaneCollapsed = 0;

    Log("[ INIT ] CUIShadowDlgThread Create.");
    CConfigMan* manager = m_pManager;
    // Set before the thread host is created. The factory captures the manager and not the view, so
    // building an overlay does not touch this object.
    CUIShadowDlgThread::SetOverlayFactory([manager]() -> QWidget* { return new CShadowDlg(manager); });
    m_pShadowDlgThread = new CUIShadowDlgThread;
    m_pShadowDlgThread->m_pNotifyTarget = this;
    m_pShadowDlgThread->Resume();
}

// Deletes the pane and the strip first, then ends the overlay's thread host. The wait is bounded
// by kOverlayEndWaitMs, so a host that does not end cannot hold up the program's exit for ever.
CChildView::~CChildView() {
    Log(FormatString("[ EXIT ] [ %s ] Start", "CChildView::~CChildView"));
    if (m_pGroupListDlg) {
        Log("[ EXIT ] ChildView-CGroupListDlg Delete.");
        delete m_pGroupListDlg.data();
    }
    if (m_pGroupHideDlg) {
        Log("[ EXIT ] ChildView-GroupHideDlg Delete.");
        delete m_pGroupHideDlg.data();
    }
    if (m_pShadowDlgThread) {
        Log("[ EXIT ] ChildView-CUIShadow CloseThread Start");
        m_pShadowDlgThread->Resume();
        Log("[ EXIT ] ChildView-CUIShadow send WM_QUIT");
        // Fetched before the quit is posted, so that the wait uses the event itself and needs
        // nothing more from the host object while it ends.
        const auto ended = m_pShadowDlgThread->EndedEvent();
        m_pShadowDlgThread->PostQuit();
        Log("[ EXIT ] ChildView-CUIShadow WaitFor Start");
        // The host ends by its quit; it is never cut off. One that has not ended in time is left
        // to end by itself and is not deleted under it.
        if (platform::ui::UiThreadHost::WaitEnded(ended, kOverlayEndWaitMs)) {
            Log("[ EXIT ] ChildView-CUIShadowThread WaitFor recv Close");
            delete m_pShadowDlgThread;
            Log("[ EXIT ] ChildView-CUIShadowThread delete");
        } else {
            Log("[ EXIT ] ChildView-CUIShadowThread WaitFor recv TimeOut");
        }
        m_pShadowDlgThread = nullptr;
        Log("[ EXIT ] ChildView-CUIShadow CloseThread End");
    }
    // Cleared only while it still names this view's inbox; a view created later may have put its
    // own there.
    if (m_pManager->m_hView.lock() == m_inbox)
        m_pManager->m_hView.reset();
    Log(FormatString("[ EXIT ] [ %s ] End", "CChildView::~CChildView"));
}

void CChildView::OnNotifyObserver(IObserver* observer) {
    if (!observer || !m_pGroupListDlg)
        return;
    // The pane comes from a factory as a plain QWidget, so whether it is a subject is found at run
    // time. One that is not is left without the observer.
    if (auto* subject = dynamic_cast<CSubject*>(m_pGroupListDlg.data()))
        subject->Attach(observer, "CShadowDlg");
}

void CChildView::OnNotifyOverlay(QWidget* overlay) {
    m_pShadowDlg = overlay;
}

bool CChildView::HasScreens() const {
    return m_pManager->LiveCount() > 0 || m_pManager->PlayerCount() > 0;
}

bool CChildView::IsFullScreen() const {
    return m_pManager->m_bPaneHidden.load();
}

// Full screen comes first and gives 0 whatever the collapsed flag says; otherwise the area starts
// after the strip or after the pane.
int CChildView::ScreenAreaLeft() const {
    if (IsFullScreen())
        return 0;
    return m_pManager->m_bPaneCollapsed ? kStripWidth : kPaneWidth;
}

void CChildView::StoreViewRect() {
    m_pManager->m_rcView = QRect(mapToGlobal(QPoint(0, 0)), size());
}

void CChildView::SetScreenArea(int left) {
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // A QRect made from two points includes both, hence the - 1. With a width of 1014 and left at
    // 232 the area covers x 232 to 1013, which is 782 px.
    m_pManager->m_rcScreenArea = QRect(origin + QPoint(left, 0), origin + QPoint(width() - 1, height() - 1));
}

void CChildView::resizeEvent(QResizeEvent* event) {
    const int w = width();
    const int h = height();
    if (m_pGroupListDlg) {
        m_pGroupListDlg->setGeometry(0, 0, kPaneWidth, h);
        m_pGroupListDlg->setVisible(!m_pManager->m_bPaneCollapsed && !IsFullScreen());
        // Stored before ArrangeScreens, so the manager already has the new area when it places the
        // screens.
        SetScreenArea(ScreenAreaLeft());
        if (HasScreens())
            m_pManager->ArrangeScreens();
        if (m_pManager->LiveCount() > 0 && m_pShadowDlg && !m_pShadowDlg->isVisible())
            m_pManager->ShowScreens();
    }
    if (m_pShadowDlg) {
        StoreViewRect();
        if (m_pShadowDlg->isVisible()) {
            m_pShadowDlg->setGeometry(QRect(m_pManager->m_rcView.topLeft(), QSize(w, h)));
            m_pShadowDlg->show();
        }
    }
    StoreViewRect();
    QWidget::resizeEvent(event);
}

// For a frame that has moved, perhaps without a resize: the view's own size is unchanged, but its
// stored screen positions are not. While the overlay is visible the screens are left alone and
// only the overlay follows.
void CChildView::RelayoutOverlay() {
    // Screens are windows of their own placed by screen position: the area moves with the frame.
    SetScreenArea(ScreenAreaLeft());
    if (!(m_pShadowDlg && m_pShadowDlg->isVisible()) && HasScreens()) {
        m_pManager->ArrangeScreens();
        if (m_pManager->LiveCount() > 0)
            m_pManager->ShowScreens();
    }
    if (m_pShadowDlg) {
        StoreViewRect();
        if (m_pShadowDlg->isVisible()) {
            m_pShadowDlg->setGeometry(m_pManager->m_rcView);
            m_pShadowDlg->show();
        }
    }
    if (m_pGroupListDlg) {
        m_pGroupListDlg->setGeometry(0, 0, kPaneWidth, height());
        m_pGroupListDlg->setVisible(!m_pManager->m_bPaneCollapsed && !IsFullScreen());
    }
}

// Applies m_bPaneCollapsed, which the caller must have set beforehand. When collapsed, v 0 toggles
// the floating pane and any other value hides it; when not collapsed, v is ignored and the pane is
// docked.
void CChildView::ShowGroupPane(platform::ui::WPARAM v) {
    // Read before the strip is shown or hidden below, since the early return needs the earlier
    // state.
    const bool stripWasVisible = m_pGroupHideDlg && m_pGroupHideDlg->isVisible();
    const int h = height();
    if (m_pManager->m_bPaneCollapsed && m_pGroupListDlg && m_pGroupHideDlg) {
        if (m_pGroupListDlg->isVisible() || v != 0) {
            m_pGroupListDlg->hide();
            DebugTrace("GroupDlg Hide");
            m_pManager->m_bPopOutShown = 0;
        } else {
            // The pane floats over the screens, beside the strip.
            m_pGroupListDlg->setGeometry(kStripWidth, 0, kPaneWidth, h);
            m_pGroupListDlg->show();
            m_pGroupListDlg->raise();
            DebugTrace("GroupDlg Show");
            m_pGroupListDlg->activateWindow();
            m_pManager->m_bPopOutShown = 1;
        }
        m_pGroupHideDlg->setGeometry(0, 0, kStripWidth, h);
        m_pGroupHideDlg->show();
        m_pGroupHideDlg->raise();
    } else if (!m_pManager->m_bPaneCollapsed && m_pGroupListDlg && m_pGroupHideDlg) {
        m_pGroupHideDlg->hide();
        m_pGroupListDlg->setGeometry(0, 0, kPaneWidth, h);
        m_pGroupListDlg->show();
        m_pGroupListDlg->raise();
    }
    SetScreenArea(m_pManager->m_bPaneCollapsed ? kStripWidth : kPaneWidth);
    // The strip was already there, so only the floating pane has come or gone. The area's left
    // edge is still kStripWidth and the screens need no new arrangement.
    if (stripWasVisible && m_pManager->m_bPaneCollapsed)
        return;
    update();
    if (HasScreens())
        m_pManager->ArrangeScreens();
    if (m_pManager->LiveCount() > 0)
        m_pManager->ShowScreens();
}

// Acts on the old flag first: on entering it is false, which hides the pane, and on leaving it is
// true, which shows it. The flag is flipped before the frame is told, because the frame's change
// of size leads to resizeEvent, which reads it.
void CChildView::ToggleFullScreen() {
    if (m_pGroupListDlg)
        m_pGroupListDlg->setVisible(IsFullScreen());
    m_pManager->m_bPaneHidden = !m_pManager->m_bPaneHidden.load();
    platform::ui::SendMessage(m_pManager->m_hMainFrame, kMsgFullScreen, 0, 0);
    update();
}

void CChildView::mousePressEvent(QMouseEvent* event) {
    if (m_pGroupListDlg) {
        DebugTrace("CChildView::OnLButtonDown() HidePin[%d], IsWindowVisible[%d]", int(m_pManager->m_bPaneCollapsed),
                   int(m_pGroupListDlg->isVisible()));
        // A click on the view itself dismisses the floating pane; a docked pane is left as it is.
        if (m_pManager->m_bPaneCollapsed && m_pGroupListDlg->isVisible()) {
            m_pGroupListDlg->hide();
            m_pManager->m_bPopOutShown = 0;
        }
    }
    QWidget::mousePressEvent(event);
}

void CChildView::closeEvent(QCloseEvent* event) {
    DebugTrace("[ %s ] Start.", "CChildView::OnClose");
    QWidget::closeEvent(event);
    DebugTrace("[ %s ] End.", "CChildView::OnClose");
}

void CChildView::paintEvent(QPaintEvent*) {
    // Background and title behind the screens.
    const int left = ScreenAreaLeft();
    const QRect area(left, 0, width() - left, height());
    if (area.isEmpty())
        return;
    QPainter painter(this);
    const QColor face = palette().color(QPalette::Window);
    const bool dark = face.lightness() < 128;
    // At 45 degrees: the far stop is where the bottom-right corner projects on the diagonal.
    const int reach = (area.width() + area.height()) / 2;
    // An area of 782 by 600 gives a reach of (782 + 600) / 2 = 691 in both directions, so the last
    // colour is met exactly at the far corner.
    QLinearGradient gradient(area.topLeft(), area.topLeft() + QPoint(reach, reach));
    gradient.setColorAt(0.0, dark ? QColor(45, 45, 48) : QColor(210, 222, 238));
    gradient.setColorAt(1.0, face);
    painter.fillRect(area, gradient);

    painter.setFont(m_fontTitle);
    const QString title = QStringLiteral("Mirelux");
    const QFontMetrics fm(m_fontTitle);
    const int tw = fm.horizontalAdvance(title);
    const int th = fm.height();
    QRect r(area.right() - tw - 50, area.bottom() - th - 50, tw, th);
    painter.setPen(dark ? QColor(0x0A, 0x0A, 0x0A) : QColor(0x96, 0x96, 0x96));
    painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, title);
    // The title is drawn twice, first as a shadow and then 3 px up and to the left in the text
    // colour. The shadow must come first, or it would cover the letters.
    r.translate(-3, -3);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, title);
}
