/*
 * Runs the list of camera groups: it shows their ping states, opens one group's screens at a time,
 * closes them again and plays recordings from files. Three workers do the waiting: one keeps the
 * ping targets in step with the store, one waits for screens to start or close, one erases ended
 * screens. Events wake them, and they post their results to the GUI thread. The manager's
 * CameraExitEvent is the gate: while it is unset, a group is being opened or switched and further
 * requests are refused. OnInitDialog builds the controls and starts the workers, so it comes
 * before any command.
 */
#include "framework/grouppane/GroupListDlg.h"

#include "common/DebugTrace.h"
#include "common/LoggerEx.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScreenClose.h"
#include "framework/controls/BCGPListBoxEx.h"
#include "framework/controls/DlgCtrlId.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/GroupManager.h"
#include "framework/grouppane/GroupInformationDlg.h"
#include "framework/msgbox/MSGBox.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"
#include "platform/ui/FileDialogColumns.h"
#include "resources/abi/CommandIds.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <thread>

using platform::Event;
using platform::ui::LPARAM;
using platform::ui::WPARAM;

namespace {

constexpr const char* kTitle = "Mirelux";
constexpr std::uint32_t kIdlePollMs = 1000; // idle workers look at their events at least this often
// A question whose Yes closes every camera screen of the open group: No is the default, so a key
// typed ahead of the box cannot close them, and the box stays above the screens, which are
// windows of their own and would otherwise hide it.
constexpr unsigned kCloseGroupQuestion = MB_YESNO | MB_DEFBUTTON2 | MB_TOPMOST;

QString Lang(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// The context menu opens under the pointer on the press of the right button. Without this filter
// the release of that same press chooses the item the pointer has wandered onto (a drag, or a hand
// that trembles a few pixels), so a right click could run a command the user never chose. An item
// is chosen by a click of its own inside the menu, or by the keys.
class ChooseOnlyByOwnClick : public QObject {
public:
    using QObject::QObject;

protected:
    // A release is swallowed until this menu has seen a press of its own; from then on releases
    // pass. The flag is not cleared again, so each menu needs a filter of its own.
    bool eventFilter(QObject* watched, QEvent* ev) override {
        if (ev->type() == QEvent::MouseButtonPress || ev->type() == QEvent::MouseButtonDblClick)
            m_bPressed = true;
        else if (ev->type() == QEvent::MouseButtonRelease && !m_bPressed)
            return true;
        return QObject::eventFilter(watched, ev);
    }

private:
    bool m_bPressed = false;
};

// Just two weights come out: 700 is bold, and any other value is normal.
QFont PaneFont(int pixels, int weight, bool italic) {
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setWeight(weight == 700 ? QFont::Bold : QFont::Normal);
    f.setItalic(italic);
    return f;
}

// A pane button shows its highlighted image while the pointer is over it. Qt's active icon mode
// follows keyboard focus instead, which a clicked button keeps after its dialog closes, so the two
// images are kept beside the button and swapped on the pointer's coming and going.
constexpr const char* kNormalImage = "qvNormalImage";
constexpr const char* kHotImage = "qvHotImage";

// An image that cannot be loaded gives an icon without sizes, for which InitControls falls back to
// a 32 by 32 button.
QIcon PaneImage(unsigned id) {
    QIcon icon;
    const QImage image = CUtilManager::GetInstance().D2DGetBitmapFromPNG(id);
    if (!image.isNull())
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal);
    return icon;
}

// A disabled button keeps its normal image even under the pointer. SetButtonImages must have
// stored both images before, since a missing property gives an empty icon.
void ShowHot(QPushButton* b, bool hot) {
    b->setIcon(b->property(hot && b->isEnabled() ? kHotImage : kNormalImage).value<QIcon>());
}

void SetButtonImages(QPushButton* b, unsigned normal, unsigned highlighted) {
    b->setProperty(kNormalImage, QVariant::fromValue(PaneImage(normal)));
    b->setProperty(kHotImage, QVariant::fromValue(PaneImage(highlighted)));
    // The pointer may already rest on the button when its images change, and no Enter event would
    // follow to show the right one.
    ShowHot(b, b->underMouse());
}

class PaneButtonHover : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning false leaves the event to the button, which still needs Enter and Leave for its
    // own state.
    bool eventFilter(QObject* watched, QEvent* ev) override {
        auto* b = qobject_cast<QPushButton*>(watched);
        if (b && (ev->type() == QEvent::Enter || ev->type() == QEvent::Leave))
            ShowHot(b, ev->type() == QEvent::Enter);
        return false;
    }
};

} // namespace

// A manager or store left null in the services falls back to the shared instance. Workers and the
// store reach the pane through m_inbox, whose handlers below turn messages into calls of the
// pane's methods.
CGroupListDlg::CGroupListDlg(QWidget* owner, platform::ui::WindowHandle ownerWindow, Services services)
    : QWidget(owner), m_pManager(services.manager ? services.manager : &CConfigMan::GetInstance()),
      m_pStore(services.store ? services.store : &CGroupManager::GetInstance()), m_services(std::move(services)),
      m_pOwner(owner), m_hOwner(std::move(ownerWindow)), m_inbox(std::make_shared<platform::ui::MessageInbox>()) {
    // The posting machinery is made here, on the GUI thread, before any worker posts through it.
    platform::ui::PostToGui([] {});
    setObjectName(QStringLiteral("106"));
    m_inbox->onValue<_ping_result_>(kMsgPingResult, [this](const _ping_result_& result) { OnPingResult(result); });
    // w is the index of a screen's option. The window is closed before EraseTSQPlayScreen is
    // called for the index, because the window pointer is read from the option.
    m_inbox->on(kMsgUIThreadNotify, [this](WPARAM w, LPARAM) {
        DebugTrace("[ %s ] Start.", "CGroupListDlg::OnUserUIThreadNotify");
        const int idx = int(w);
        _scr_option_info_* option = m_pManager->GetOption(idx);
        if (option && option->m_pScreenWnd)
            option->m_pScreenWnd->close();
        m_pManager->EraseTSQPlayScreen(idx);
        DebugTrace("[ %s ] End.", "CGroupListDlg::OnUserUIThreadNotify");
        return LPARAM(0);
    });
    m_inbox->on(kMsgOpenPlayer, [this](WPARAM, LPARAM) {
        OpenPlayerScreen(m_strPlayerFilePath);
        return LPARAM(0);
    });
    m_inbox->on(kMsgRedescribe, [this](WPARAM w, LPARAM) {
        Redescribe(int(w));
        return LPARAM(0);
    });
    // Changed groups can mean changed addresses, so the ping worker is woken; its round also posts
    // the rebuild of the list.
    m_inbox->on(kMsgGroupsChanged, [this](WPARAM, LPARAM) {
        m_hEvtPingRefresh.set();
        return LPARAM(0);
    });
    m_inbox->on(kMsgHideBarCommand, [this](WPARAM w, LPARAM) {
        OnHideBarCommand(w);
        return LPARAM(0);
    });
    m_inbox->onValue<CDBManager::StorageFailure>(
        kMsgDatabaseFailure, [this](const CDBManager::StorageFailure& failure) { OnDatabaseFailure(failure); });
}

// The order matters: the screens are asked to end, then each worker is stopped and its ended event
// awaited, because the workers run methods of this object and use its events. The watches and the
// callbacks into the pane are dropped after that. The waits for the workers are bounded by
// threadMs; one that runs out is logged and the shutdown goes on.
CGroupListDlg::~CGroupListDlg() {
    CLoggerEx::GetInstance().WriteFormat("[ EXIT ] [ %s ] Start", "CGroupListDlg::~CGroupListDlg");
    if (!m_bDestroyed)
        OnDestroy();
    m_hEvtPingStop.set();
    WaitOnGui(m_hEvtPingEnded, m_bounds.threadMs, "ping thread end");
    m_hEvtWatchStop.set();
    WaitOnGui(m_hEvtWatchEnded, m_bounds.threadMs, "watch thread end");
    if (m_thOpenClose.IsRunning()) {
        // The screens OnDestroy asked to end go first: the stop signal would win over them.
        WaitOnGuiUntil([this] { return !m_hEvtEraseLive.isSet() && !m_hEvtErasePlayer.isSet(); }, m_bounds.threadMs,
                       "screens to end");
        m_hEvtOpenCloseStop.set();
        WaitOnGui(m_hEvtOpenCloseEnded, m_bounds.threadMs, "open/close thread end");
    }
    m_watches.clear();
    // The handler is set in OnInitDialog, so a pane that did not get that far leaves the
    // database's handler alone.
    if (m_bInitialised)
        Db().SetStorageFailureHandler({});
    m_pStore->SetNotifyReceiver(nullptr);
    // Another pane may have registered with the manager since; the entry is cleared only if it is
    // still this one.
    if (m_pManager->m_hGroupPane.lock() == m_inbox)
        m_pManager->m_hGroupPane = {};
    CLoggerEx::GetInstance().WriteFormat("[ EXIT ] [ %s ] End", "CGroupListDlg::~CGroupListDlg");
}

// ---- waits ----------------------------------------------------------------------------------

bool CGroupListDlg::WaitOnWorker(Event& event, std::uint32_t boundMs, const char* what) {
    if (event.wait(boundMs))
        return true;
    DebugTrace("[E] >> [ CGroupListDlg ] Wait for %s ran out after %u ms.", what, unsigned(boundMs));
    CLoggerEx::GetInstance().WriteFormat("[ CGroupListDlg ] Wait for %s ran out after %u ms.", what, unsigned(boundMs));
    return false;
}

// The GUI thread may have to run what the workers wait for (screens ending), so it keeps
// delivering queued work while it waits, and gives up at the bound.
bool CGroupListDlg::WaitOnGui(Event& event, std::uint32_t boundMs, const char* what) {
    // A worker has no queued GUI work to deliver, so it simply blocks on the event.
    if (!platform::ui::IsGuiThread())
        return WaitOnWorker(event, boundMs, what);
    return WaitOnGuiUntil([&event] { return event.wait(5); }, boundMs, what);
}

// The condition is tested first, so something already finished succeeds even with a bound of 0.
// Each further pass runs the posted calls and the queued events, then looks at the clock. A long
// handler can therefore stretch the wait beyond the bound.
bool CGroupListDlg::WaitOnGuiUntil(const std::function<bool()>& done, std::uint32_t boundMs, const char* what) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!done()) {
        platform::ui::DrainPosted();
        QCoreApplication::sendPostedEvents(nullptr, 0);
        // The general call above can hold back deferred deletes, so they are asked for by type;
        // otherwise objects waiting for deletion could outlast the wait.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (std::chrono::steady_clock::now() >= until) {
            DebugTrace("[E] >> [ CGroupListDlg ] Wait for %s ran out after %u ms.", what, unsigned(boundMs));
            CLoggerEx::GetInstance().WriteFormat("[ CGroupListDlg ] Wait for %s ran out after %u ms.", what,
                                                 unsigned(boundMs));
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// ---- initialisation -------------------------------------------------------------------------

bool CGroupListDlg::OnInitDialog() {
    m_fontList = PaneFont(20, 400, false);
    m_fontTitle = PaneFont(18, 700, false);
    m_fontDesc = PaneFont(15, 400, true);
    m_fontNotice = PaneFont(20, 700, false);

    // No group is opening or closing yet. Set, the event lets the first OnGroupConnect through.
    m_pManager->CameraExitEvent().set();

    // Whichever thread meets a database failure, the pane tells it on the GUI thread.
    platform::ui::WindowHandle inbox = m_inbox;
    // Installed before ConnectDB, so that a failure while opening the file reaches the pane too.
    // The handler keeps the weak inbox handle, not the pane itself.
    Db().SetStorageFailureHandler([inbox](const CDBManager::StorageFailure& failure) {
        platform::ui::PostValue(inbox, kMsgDatabaseFailure, failure);
    });
    if (m_services.connectDb)
        m_pStore->ConnectDB(m_services.dbFile);
    platform::ui::WindowHandle self = m_inbox;
    m_pStore->SetNotifyReceiver(
        [self](unsigned msg, std::uintptr_t w, std::intptr_t l) { platform::ui::PostMessage(self, msg, w, l); });

    InitControls();
    m_bInitialised = true;
    ShowDatabaseState();

    // In this case the groups are listed, but the list and three buttons are disabled and no
    // worker starts. The ended events are set by hand, so the destructor's waits for the ping and
    // watch workers return at once instead of running to their bound.
    if (m_services.sdkType == 1 && !m_pManager->m_bOpenCLReady) {
        InitListBox();
        m_pList->setEnabled(false);
        for (int id : {kIdOpenFile, kIdAddGroup, kIdRefresh})
            m_btn[id - kIdOpenFile]->setEnabled(false);
        m_hEvtPingEnded.set();
        m_hEvtWatchEnded.set();
        m_hEvtOpenCloseEnded.set();
        Ask(Lang(50002), MB_ICONWARNING);
        return false;
    }

    // Receiver and interval are given before the worker that adds the first address runs.
    m_ping.SetNotifyWindow(m_inbox);
    m_ping.SetInterval(kPingInterval);
    if (!m_thPing.IsRunning())
        m_thPing.Run(this, &CGroupListDlg::IPPingStartThread);
    if (!m_thWatch.IsRunning())
        m_thWatch.Run(this, &CGroupListDlg::WatchScreenThread);
    if (!m_thOpenClose.IsRunning())
        m_thOpenClose.Run(this, &CGroupListDlg::GroupOpenCloseThread);

    m_pManager->m_hGroupPane = m_inbox;
    return true;
}

void CGroupListDlg::InitControls() {
    m_pTitle = new QLabel(QString::fromLatin1(kTitle), this);
    SetDlgCtrlID(m_pTitle, kIdTitle);
    m_pTitle->setFont(m_fontTitle);

    m_pList = new CBCGPListBoxEx(this);
    SetDlgCtrlID(m_pList, kIdList);
    m_pList->setFont(m_fontList);
    m_pList->m_nTopPadding = 10;
    m_pList->m_nLineSpacing = 4;
    m_pList->m_nDescPadding = 4;
    m_pList->m_pDescFont = m_fontDesc;
    m_pList->m_pEmptyFont = m_fontNotice;
    m_pList->m_bLightPin = false;
    m_pList->EnableItemDescription(true, 4);
    m_pList->m_nMarkedItem = -1;
    connect(m_pList, &QListWidget::itemDoubleClicked, this, [this] { OnGroupConnect(); });

    // Normal and highlighted image of each button, in the order of the control ids from
    // kIdOpenFile on. m_btn has the same order, which is why id - kIdOpenFile finds a button.
    static constexpr unsigned kImages[5][2] = {{107, 108}, {110, 111}, {113, 114}, {116, 117}, {134, 135}};
    auto* hover = new PaneButtonHover(this);
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(this);
        SetDlgCtrlID(b, kIdOpenFile + i);
        b->setFlat(true);
        SetButtonImages(b, kImages[i][0], kImages[i][1]);
        b->installEventFilter(hover);
        const QList<QSize> sizes = b->icon().availableSizes();
        const QSize size = sizes.isEmpty() ? QSize(32, 32) : sizes.first();
        b->setIconSize(size);
        b->setFixedSize(size);
        m_btn[i] = b;
    }
    // Starting places; resizeEvent later moves the refresh button to the right edge and lays out
    // the list and the title.
    const int bw = m_btn[0]->width();
    m_btn[0]->move(1, 1);
    m_btn[1]->move(bw, 1);
    m_btn[3]->move(4 * bw, 35);
    m_btn[4]->move(4 * bw, 1);
    m_btn[2]->hide();
    m_btn[4]->hide();
    m_pTitle->setGeometry(10, m_btn[0]->height() + 5, 210, 30);
    m_pTitle->show();

    connect(m_btn[0], &QPushButton::clicked, this, [this] { OnOpenFile(); });
    connect(m_btn[1], &QPushButton::clicked, this, [this] { OnGroupAdd(); });
    connect(m_btn[3], &QPushButton::clicked, this, [this] { OnRefreshPings(); });
    connect(m_btn[4], &QPushButton::clicked, this, [this] { ToggleCollapse(); });
}

void CGroupListDlg::resizeEvent(QResizeEvent* ev) {
    QWidget::resizeEvent(ev);
    // Qt can resize the widget before OnInitDialog has built the controls.
    if (!m_pList)
        return;
    const int w = width(), h = height();
    m_pList->setGeometry(10, 75, std::max(0, w - 20), std::max(0, h - 90));
    // The offset from the top grows with the pane: a height of 700 gives 700 * 50 / 1000 = 35, the
    // starting place set in InitControls.
    m_btn[3]->move(w - m_btn[3]->width() - 5, h * 50 / 1000);
    m_btn[3]->show();
    m_pTitle->setGeometry(10, 45, 210, 30);
}

void CGroupListDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CGroupListDlg::keyPressEvent(QKeyEvent* ev) {
    // Keys never close or drive the pane.
    ev->accept();
}

// ---- list -----------------------------------------------------------------------------------

QString CGroupListDlg::FormatGroupDescription(const _group_info_& group) {
    // One entry per camera, with its alias or, lacking one, its address. A reachable Door and an
    // unreachable Yard give "(O) Door@(X) Yard", apart from what Isolated adds to the names.
    QStringList entries;
    for (const CameraInfoPtr& camera : group.cameras) {
        if (!camera)
            continue;
        const std::string& shown = camera->strAlias.empty() ? camera->strIP : camera->strAlias;
        entries << QStringLiteral("(%1) %2").arg(camera->nReachable ? "O" : "X",
                                                 shownname::Isolated(QString::fromStdString(shown)));
    }
    return entries.join(QLatin1Char('@'));
}

QString CGroupListDlg::CleanName(QString text) {
    static const QString kRefused = QStringLiteral("\\|/<>?\"':;*");
    // remove(c) takes out each occurrence, so a:b*c becomes abc in one pass; the second pass finds
    // nothing and ends the loop. A text of refused characters alone comes back empty, which
    // callers must expect.
    bool removed = true;
    while (removed) {
        removed = false;
        for (QChar c : kRefused) {
            if (text.contains(c)) {
                text.remove(c);
                removed = true;
            }
        }
    }
    return text;
}

int CGroupListDlg::PingStateOf(const std::string& address) const {
    // An address without a result yet counts as 0, which the description shows as X.
    auto it = m_pingStates.find(address);
    return it == m_pingStates.end() ? 0 : it->second;
}

// Reloads the store, puts the known ping states on the camera records and restores the mark of the
// open group. Rows are added in store order, because SelectedIndex, OnPingResult and Redescribe
// treat a row number as a group index. With the database closed the list stays empty. listRebuilt
// is emitted in both cases.
void CGroupListDlg::InitListBox() {
    DebugTrace("[ %s ] GroupList Refresh.", "CGroupListDlg::InitListBox");
    m_pList->ResetContent();
    DebugTrace("[ %s ] Load DB Data.", "CGroupManager::InitLoadDB");
    const bool open = Db().IsOpen();
    if (!open) {
        m_pList->update();
        emit listRebuilt();
        return;
    }
    // An open file outdates a failure to open it; a recorded read or write failure stays.
    if (m_dbFailure && m_dbFailure->kind == CDBManager::StorageFailure::Kind::Open) {
        // Opened again after the refresh.
        m_dbFailure.reset();
        ShowDatabaseState();
    }
    m_pStore->InitLoadDB();
    for (int i = 0; i < m_pStore->GetGroupCount(); ++i) {
        _group_info_* group = m_pStore->GetGroup(i);
        if (!group)
            continue;
        const int row = m_pList->AddItem(QString::fromStdString(group->strName), COLORREF(group->nColor));
        // The states in m_pingStates outlast a reload, so the rows need not wait for the next ping
        // result.
        for (const CameraInfoPtr& camera : group->cameras)
            if (camera)
                camera->nReachable = PingStateOf(camera->strIP);
        m_pList->SetItemDescription(row, FormatGroupDescription(*group));
    }
    // The mark is taken again from the manager, since the rows are new; -1 marks none.
    const int open_ = m_pManager->m_bGroupOpen ? m_pManager->m_nOpenGroupIdx.load() : -1;
    m_pList->m_nMarkedItem = open_;
    m_pList->viewport()->update();
    emit listRebuilt();
}

void CGroupListDlg::SetMarked(int index) {
    m_pList->m_nMarkedItem = index;
    m_pList->viewport()->update();
}

CDBManager& CGroupListDlg::Db() const {
    return m_services.db ? *m_services.db : CDBManager::GetInstance();
}

int CGroupListDlg::SelectedIndex() const {
    return m_pList ? m_pList->currentRow() : -1;
}

// The state is kept for later rebuilds before the groups are searched, so it is remembered even if
// no group holds the address at this moment. A match in the open group is also passed to
// m_fnScreenPing with the camera's index in the group.
void CGroupListDlg::OnPingResult(const _ping_result_& result) {
    m_pingStates[result.strAddress] = result.nState;
    const int openIdx = m_pManager->m_bGroupOpen ? m_pManager->m_nOpenGroupIdx.load() : -1;
    for (int g = 0; g < m_pStore->GetGroupCount(); ++g) {
        _group_info_* group = m_pStore->GetGroup(g);
        if (!group)
            continue;
        for (std::size_t c = 0; c < group->cameras.size(); ++c) {
            const CameraInfoPtr& camera = group->cameras[c];
            if (!camera || camera->strIP != result.strAddress)
                continue;
            camera->nReachable = result.nState;
            m_pList->SetItemDescription(g, FormatGroupDescription(*group));
            if (g == openIdx && m_fnScreenPing)
                m_fnScreenPing(int(c), result.nState);
            break;
        }
    }
    m_pList->viewport()->update();
}

void CGroupListDlg::Redescribe(int groupIndex) {
    // The index comes from a queued message and its group may be gone by now, in which case
    // nothing happens.
    if (_group_info_* group = m_pStore->GetGroup(groupIndex)) {
        m_pList->SetItemDescription(groupIndex, FormatGroupDescription(*group));
        m_pList->viewport()->update();
    }
}

// ---- commands -------------------------------------------------------------------------------

int CGroupListDlg::Ask(const QString& text, unsigned style) {
    // Without an owner the pane itself becomes the parent of the box. m_fnAsk, when set, answers
    // in place of the message box.
    QWidget* owner = m_pOwner ? m_pOwner.data() : this;
    if (m_fnAsk)
        return m_fnAsk(owner, text, QString::fromLatin1(kTitle), style);
    return MSGBox(owner, text, QString::fromLatin1(kTitle), style);
}

bool CGroupListDlg::IsCommandEnabled(int command) const {
    // Disconnect is offered for the open group; connect, modify and delete for the others. With
    // nothing selected isOpen is false, so the current row must be right before this is asked.
    const int sel = SelectedIndex();
    const bool isOpen = sel >= 0 && m_pManager->m_bGroupOpen && sel == m_pManager->m_nOpenGroupIdx.load();
    switch (command) {
    case cmd::GroupConnect:
    case cmd::GroupModify:
    case cmd::GroupDelete: return !isOpen;
    case cmd::GroupDisconnect: return isOpen;
    default: return true;
    }
}

void CGroupListDlg::OnGroupConnect() {
    // On the open group this command disconnects; with no group open it connects at once; with
    // another group open it asks and then switches. A switch passes through the workers: the
    // screens close, WaitDisconnect sees them gone, and EraseLiveScreens erases them and posts
    // GroupConnect for m_nPendingGroup.
    const int sel = SelectedIndex();
    if (sel < 0)
        return;
    if (m_pManager->m_bGroupOpen && sel == m_pManager->m_nOpenGroupIdx.load()) {
        OnGroupDisconnect();
        return;
    }
    if (!m_pStore->GetGroup(sel))
        return;
    // A group is already opening or closing: the request waits for nothing, it is refused.
    if (!m_pManager->CameraExitEvent().isSet())
        return;
    // The gate is shut from here on. Each path must end with the event set again, by the refused
    // question below or by AfterConnect; otherwise no group could be opened or closed any more.
    m_pManager->CameraExitEvent().reset();
    if (!m_pManager->m_bGroupOpen) {
        GroupConnect(sel);
        return;
    }
    if (Ask(Lang(50005), kCloseGroupQuestion) != IDYES) {
        m_pManager->CameraExitEvent().set();
        return;
    }
    // The group the user confirmed, whatever is selected when the switch comes to open it.
    m_nPendingGroup = sel;
    // Set before the closing begins: WaitDisconnect reads it to keep the gate shut, and
    // EraseLiveScreens to open the next group.
    m_bPendingConnect = 1;
    DebugTrace("----- Other Connect !! -----");
    Notify(0, 2, 0);
    // One deadline serves both steps, so time spent asking the screens to close comes off what
    // WaitDisconnect has left.
    const Deadline deadline = CloseDeadline();
    SendScreenCloseMsg(deadline);
    ScreenClose(deadline);
}

void CGroupListDlg::OnGroupDisconnect() {
    // A disconnect asked for while a connect or switch is under way is ignored.
    if (!m_pManager->m_bGroupOpen || !m_pManager->CameraExitEvent().isSet())
        return;
    if (Ask(Lang(50006), kCloseGroupQuestion) != IDYES)
        return;
    DebugTrace("-----------------------------------------------------");
    DebugTrace("[ %s ] Disconnect[ %d ]", "CGroupListDlg::OnGroupDisconnect", m_pManager->m_nOpenGroupIdx.load());
    Notify(0, 1, 0);
    const Deadline deadline = CloseDeadline();
    SendScreenCloseMsg(deadline);
    // The callback runs on the GUI thread after the watch worker is done, so the mark stays on the
    // group until its screens have closed or the deadline has passed.
    ScreenClose(deadline, [this] {
        Notify(1, 1, 0);
        SetMarked(-1);
    });
}

void CGroupListDlg::OnGroupAdd() {
    // A group that could not be stored is not asked for; the hide bar's add button ends here too.
    if (!CanStoreGroups()) {
        TellDatabaseFailure();
        return;
    }
    // The flag tells the wizard whether it changes the selected group, as from OnGroupModify, or
    // adds a new one.
    if (m_fnGroupWizard)
        m_fnGroupWizard(*this, false);
    ClearButtonHover();
}

void CGroupListDlg::ClearButtonHover() {
    // A dialog held the pointer: the pane saw it leave no button.
    for (QPushButton* b : m_btn)
        if (b)
            ShowHot(b, b->isVisible() && b->rect().contains(b->mapFromGlobal(QCursor::pos())));
}

// ---- database failures ----------------------------------------------------------------------

bool CGroupListDlg::CanStoreGroups() const {
    // A file that refused a change (disk full, read-only) refuses the next one alike.
    return Db().IsOpen() && !Db().IsReadOnly() && !Db().IsWriteFailing();
}

bool CGroupListDlg::IsDatabaseLocked() const {
    // Needs a recorded failure to open whose code means a lock; a closed database without such a
    // record does not count as locked.
    return !Db().IsOpen() && m_dbFailure && m_dbFailure->kind == CDBManager::StorageFailure::Kind::Open &&
           CSqlite3DataBase::IsLockFailure(m_dbFailure->code);
}

void CGroupListDlg::ShowDatabaseState() {
    // No invitation to add groups that would not be kept.
    const bool open = Db().IsOpen();
    // The closed file is tested first, since CanStoreGroups is false for it as well and would hide
    // the difference.
    m_pList->SetEmptyText(!open               ? Lang(IsDatabaseLocked() ? 50389 : 50383)
                          : !CanStoreGroups() ? Lang(50384)
                                              : QString());
    // The list is disabled when OnInitDialog stops early; the add button then stays off even if
    // the database takes changes.
    m_btn[kIdAddGroup - kIdOpenFile]->setEnabled(CanStoreGroups() && m_pList->isEnabled());
}

void CGroupListDlg::OnDatabaseFailure(const CDBManager::StorageFailure& failure) {
    // Recorded even while a box is up, so the empty text and the add button follow the newest
    // failure although no second box appears.
    m_dbFailure = failure;
    ShowDatabaseState();
    TellDatabaseFailure();
}

void CGroupListDlg::TellDatabaseFailure() {
    // One box at a time: failures met while it is up are the same trouble.
    if (!m_dbFailure || m_bDbBoxShown)
        return;
    using Kind = CDBManager::StorageFailure::Kind;
    // f refers to the stored failure, which a newer one can replace while the box is up. Text,
    // file and message are therefore taken out before Ask.
    const CDBManager::StorageFailure& f = *m_dbFailure;
    // A locked file is sound: the user waits for the other program, never repairs or removes it.
    const unsigned text = f.kind == Kind::Open   ? (IsDatabaseLocked() ? 50388 : 50380)
                          : f.kind == Kind::Read ? 50382
                                                 : 50381;
    const QString where = QString::fromStdString(f.file.string());
    const QString why = QString::fromStdString(f.message);
    DebugTrace("[E] >> [ %s ] Database failure %d [ %s ] %s", "CGroupListDlg::TellDatabaseFailure", f.code,
               f.file.c_str(), f.message.c_str());
    CLoggerEx::GetInstance().WriteFormat("[ CGroupListDlg ] Database failure %d [ %s ] %s", f.code, f.file.c_str(),
                                         f.message.c_str());
    // Failures can still be delivered before Ask returns; the flag sends them back at the check
    // above.
    m_bDbBoxShown = true;
    Ask(QStringLiteral("%1\n\n%2\n%3").arg(Lang(text), where, why), MB_OK | MB_ICONERROR);
    m_bDbBoxShown = false;
}

void CGroupListDlg::OnGroupModify() {
    if (SelectedIndex() < 0 || !m_pStore->GetGroup(SelectedIndex()))
        return;
    if (m_fnGroupWizard)
        m_fnGroupWizard(*this, true);
    ClearButtonHover();
}

void CGroupListDlg::OnGroupDelete() {
    const int sel = SelectedIndex();
    _group_info_* group = m_pStore->GetGroup(sel);
    if (!group)
        return;
    const QString question = QStringLiteral("%1%2 Group?").arg(Lang(50021), QString::fromStdString(group->strName));
    if (Ask(question, MB_YESNO) != IDYES)
        return;
    // Groups behind the deleted one move up by one place. With group 3 open and group 1 deleted,
    // the open index and the mark become 2; deleting a group behind the open one changes neither.
    const int openIdx = m_pManager->m_nOpenGroupIdx.load();
    if (m_pManager->m_bGroupOpen && openIdx > sel) {
        m_pManager->m_nOpenGroupIdx = openIdx - 1;
        SetMarked(openIdx - 1);
    }
    m_pStore->DeleteGroup(sel);
}

void CGroupListDlg::OnGroupInformation() {
    // With no selection the index is -1 and the dialog lists nothing.
    CGroupInformationDlg dlg(SelectedIndex(), *m_pStore, m_inbox, this);
    dlg.exec();
}

void CGroupListDlg::OnRefreshPings() {
    // The refresh also tries the database again: another program's lock may have ended, space may
    // have been freed. The ping worker opens the file, so the GUI never waits for a lock.
    if (!Db().IsOpen()) {
        m_bReopenDb = true;
    } else if (Db().IsWriteFailing() && !Db().IsReadOnly()) {
        // A read-only file is left out of this branch, because forgetting the failure would not
        // make it writable.
        Db().ResetStorageFailure();
        m_dbFailure.reset();
        ShowDatabaseState();
    }
    // Set last, so that the woken worker finds m_bReopenDb already set.
    m_hEvtPingRefresh.set();
}

void CGroupListDlg::ToggleCollapse() {
    m_bCollapsed = !m_bCollapsed;
    const bool c = m_bCollapsed != 0;
    c ? SetButtonImages(m_btn[4], 131, 132) : SetButtonImages(m_btn[4], 134, 135);
    // AfterConnect checks this copy as well as the pane's own flag before it shows the pane again.
    m_pManager->m_bPaneCollapsed = m_bCollapsed;
    platform::ui::SendMessage(m_hOwner, kMsgShowGroupPane, WPARAM(m_bCollapsed), 0);
}

void CGroupListDlg::OnHideBarCommand(WPARAM code) {
    // The codes lead to the same methods as the pane's own buttons; an unknown code does nothing.
    switch (code) {
    case 0: OnOpenFile(); break;
    case 1: OnGroupAdd(); break;
    case 2: ToggleCollapse(); break;
    case 3: OnRefreshPings(); break;
    default: break;
    }
}

QMenu* CGroupListDlg::CreateContextMenu(QPoint listPoint) {
    // An empty list or a point outside the rows gives null, and contextMenuEvent then shows no
    // menu. The pane is the menu's parent; a caller that wants it gone sooner must arrange that,
    // as contextMenuEvent does with WA_DeleteOnClose.
    if (!m_pList || m_pList->count() == 0)
        return nullptr;
    QListWidgetItem* item = m_pList->itemAt(listPoint);
    if (!item || !m_pList->visualItemRect(item).contains(listPoint))
        return nullptr;
    // Made current first, because IsCommandEnabled and the commands go by the current row, not by
    // the point.
    m_pList->setCurrentItem(item);
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("274"));
    menu->installEventFilter(new ChooseOnlyByOwnClick(menu));
    // kCommands and kTextIds run in parallel: a new entry needs its partner in the other array, a
    // higher loop count and a case in the switch below.
    static constexpr int kCommands[] = {cmd::GroupConnect, cmd::GroupDisconnect, cmd::GroupModify, cmd::GroupDelete,
                                        cmd::GroupInformation};
    static constexpr int kTextIds[] = {50160, 50161, 50163, 50164, 50185};
    for (int i = 0; i < 5; ++i) {
        QAction* a = menu->addAction(Lang(unsigned(kTextIds[i])));
        a->setData(kCommands[i]);
        a->setEnabled(IsCommandEnabled(kCommands[i]));
        // Queued: the command (and its question) comes after the menu has closed and the input that
        // chose it has been handled, never inside the menu's own mouse or key handling.
        connect(
            a, &QAction::triggered, this,
            [this, cmd = kCommands[i]] {
                // cmd was copied into the lambda, so the command does not depend on the menu,
                // which may be deleted by now.
                switch (cmd) {
                case cmd::GroupConnect: OnGroupConnect(); break;
                case cmd::GroupDisconnect: OnGroupDisconnect(); break;
                case cmd::GroupModify: OnGroupModify(); break;
                case cmd::GroupDelete: OnGroupDelete(); break;
                case cmd::GroupInformation: OnGroupInformation(); break;
                default: break;
                }
            },
            Qt::QueuedConnection);
    }
    return menu;
}

void CGroupListDlg::contextMenuEvent(QContextMenuEvent* ev) {
    // itemAt counts from the list's viewport, not from the pane that receives the event.
    const QPoint listPoint = m_pList->viewport()->mapFromGlobal(ev->globalPos());
    if (QMenu* menu = CreateContextMenu(listPoint)) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(ev->globalPos());
    }
}

void CGroupListDlg::Update(CSubject*, int code, WPARAM, LPARAM) {
    // May come from any thread: only flip events or post.
    if (code == kCodeRefreshPings) {
        m_hEvtPingRefresh.set();
    } else if (code == kCodeWizardCancelled) {
        // The pane may be deleted before the posted call runs; the pointer is then null and the
        // call does nothing.
        QPointer<CGroupListDlg> self(this);
        platform::ui::PostToGui([self] {
            if (self)
                self->InitListBox();
        });
    }
}

// ---- opening and closing --------------------------------------------------------------------

void CGroupListDlg::GroupConnect(int groupIndex) {
    // Starts the opening and returns without waiting for the screens. They report through their
    // start events, WaitConnect collects these on the watch worker, and AfterConnect finishes on
    // the GUI thread. The start events are reset before AddScreen, as a later reset could wipe out
    // the report of a quick screen.
    DebugTrace("-----------------------------------------------------");
    DebugTrace("[ %s ] Connect[ %d ]", "CGroupListDlg::GroupConnect", groupIndex);
    m_pManager->ResetScreenStartEvt(-1);
    m_pManager->m_bGroupOpen = 1;
    m_pManager->m_nOpenGroupIdx = groupIndex;
    // A switch was already announced by OnGroupConnect with Notify(0, 2, 0).
    if (!m_bPendingConnect)
        Notify(0, 0, 0);
    _group_info_* group = m_pStore->GetGroup(groupIndex);
    // At most kLiveSlots screens are waited for, however many cameras the group has. A missing
    // group gives -1, for which WaitConnect's loop does not run.
    m_nOpeningCount = group ? int(std::min<std::size_t>(group->cameras.size(), CConfigMan::kLiveSlots)) : -1;
    if (m_pManager->AddScreen(groupIndex, m_inbox) == 0)
        m_nOpeningCount = group ? 0 : -1;
    // Set even when no screen was added: WaitConnect then has nothing to wait for but still posts
    // AfterConnect, which opens the gate again.
    m_hEvtWaitStart.set();
}

void CGroupListDlg::WaitConnect() {
    const int i = m_pManager->m_nOpenGroupIdx.load();
    const int n = m_nOpeningCount.load();
    DebugTrace("[ %s ] WaitForObj ScreenStartEvt - Start, [GroupIdx : %d], [CameraCnt : %d]",
               "CGroupListDlg::WaitConnect", i, n);
    // All screens share one deadline. If startMs were 10000 and the first screen took 4000, 6000
    // would be left for the second; once the deadline has passed the wait is 0 and just looks at
    // the event.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_bounds.startMs);
    for (int k = 0; k < n; ++k) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (!m_pManager->ScreenStartEvent(k).wait(std::uint32_t(std::max<long long>(0, left.count())))) {
            // The first late screen ends the loop, since it has used up the time of the rest.
            // AfterConnect still runs, so the gate does not stay shut.
            DebugTrace("[E] >> [ %s ] Screen %d did not report its start within %u ms.", "CGroupListDlg::WaitConnect",
                       k, unsigned(m_bounds.startMs));
            CLoggerEx::GetInstance().WriteFormat("[ CGroupListDlg ] Screen %d did not report its start within %u ms.",
                                                 k, unsigned(m_bounds.startMs));
            break;
        }
    }
    DebugTrace("[ %s ] WaitForObj ScreenStartEvt - End, [GroupIdx : %d], [CameraCnt : %d]",
               "CGroupListDlg::WaitConnect", i, n);
    // Without this reset the worker loop would run WaitConnect again. It comes before the post,
    // because AfterConnect opens the gate and a new connect could set the event before a later
    // reset wiped it out.
    m_hEvtWaitStart.reset();
    QPointer<CGroupListDlg> self(this);
    platform::ui::PostToGui([self, i] {
        if (self)
            self->AfterConnect(i);
    });
}

void CGroupListDlg::AfterConnect(int groupIndex) {
    m_pManager->ArrangeScreens();
    setVisible(!m_bCollapsed && !m_pManager->m_bPaneCollapsed);
    SetMarked(groupIndex);
    Notify(1, 0, 0);
    m_pManager->ShowScreens();
    m_pManager->ResetScreenCloseEvt(-1);
    // Opens the gate that OnGroupConnect shut; connect and disconnect requests are accepted again.
    m_pManager->CameraExitEvent().set();
    // Left set, it would turn the next plain disconnect into a switch: WaitDisconnect would leave
    // the gate alone and EraseLiveScreens would post another GroupConnect.
    m_bPendingConnect = 0;
    m_nPendingGroup = -1;
}

CGroupListDlg::Deadline CGroupListDlg::CloseDeadline() const {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(m_bounds.closeMs);
}

void CGroupListDlg::SendScreenCloseMsg(Deadline deadline) {
    DebugTrace("[ %s ] Start.", "CGroupListDlg::SendScreenCloseMsg");
    m_pManager->HideScreens();
    // Reset before any screen is asked to close. The other way round, the report of a quick screen
    // would be lost and WaitDisconnect would run to its deadline.
    m_pManager->ResetScreenCloseEvt(-1);
    for (unsigned i = 0; i < m_pManager->LiveCount() && i < unsigned(CConfigMan::kLiveSlots); ++i) {
        _scr_option_info_* option = m_pManager->GetOption(int(i));
        if (option && option->m_pScreenWnd)
            CloseScreenBy(option->m_pScreenWnd, deadline);
    }
    DebugTrace("[ %s ] End.", "CGroupListDlg::SendScreenCloseMsg");
}

void CGroupListDlg::ScreenClose(Deadline deadline, std::function<void()> then) {
    // With no group open there is nothing to wait for, and the callback runs at once.
    if (!m_pManager->m_bGroupOpen) {
        if (then)
            then();
        return;
    }
    DebugTrace("-----------------------------------------------------");
    DebugTrace("[ %s ] Screen Close.", "CGroupListDlg::ScreenClose");
    {
        // The deadline is stored before m_hEvtWaitClose wakes the watch worker, which reads it
        // under the same lock.
        qv::MutexLock lock(m_closeLock);
        m_closeDeadline = deadline;
    }
    m_hEvtWaitClose.set();
    // The GUI thread does not block: the rest runs once the watch worker has seen every screen closed.
    m_watches.push_back(platform::ui::PostWhenSet(m_hEvtDisconnectDone, this, [this, then = std::move(then)] {
        // Reset first, so that the watch of the next close does not fire on this one's signal.
        m_hEvtDisconnectDone.reset();
        // The erasing waits until here because the screens have now closed or used up their time.
        // In a switch the open/close worker goes on to the pending group from this event.
        m_hEvtEraseLive.set();
        if (then)
            then();
    }));
}

void CGroupListDlg::WaitDisconnect() {
    const int i = m_pManager->m_nOpenGroupIdx.load();
    const int n = m_nOpeningCount.load();
    DebugTrace("[ %s ] WaitForObj ScreenCloseEvt - Start, [GroupIdx : %d], [CameraCnt : %d]",
               "CGroupListDlg::WaitDisconnect", i, n);
    // The wait goes by the screens that are live now; m_nOpeningCount is just traced here.
    const unsigned live = std::min<unsigned>(m_pManager->LiveCount(), CConfigMan::kLiveSlots);
    Deadline until;
    {
        qv::MutexLock lock(m_closeLock);
        until = m_closeDeadline;
    }
    for (unsigned k = 0; k < live; ++k) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // The time left shrinks from screen to screen as in WaitConnect, and the first late one
        // ends the loop. The group is then declared closed all the same.
        if (!m_pManager->ScreenCloseEvent(int(k)).wait(std::uint32_t(std::max<long long>(0, left.count())))) {
            DebugTrace("[E] >> [ %s ] Screen %u did not close within %u ms.", "CGroupListDlg::WaitDisconnect", k,
                       unsigned(m_bounds.closeMs));
            CLoggerEx::GetInstance().WriteFormat("[ CGroupListDlg ] Screen %u did not close within %u ms.", k,
                                                 unsigned(m_bounds.closeMs));
            break;
        }
    }
    DebugTrace("[ %s ] WaitForObj ScreenCloseEvt - End, [GroupIdx : %d], [CameraCnt : %d]",
               "CGroupListDlg::WaitDisconnect", i, n);
    // The manager's state is brought to closed before m_hEvtDisconnectDone lets the GUI thread go
    // on. Set later, these values could overwrite those of a new connect.
    m_pManager->ResetScreenStartEvt(-1);
    m_pManager->m_nOpenGroupIdx = -1;
    m_pManager->m_bGroupOpen = 0;
    m_hEvtWaitClose.reset();
    m_hEvtDisconnectDone.set();
    // In a switch the gate stays shut until AfterConnect has shown the next group, so no other
    // request slips in between.
    if (!m_bPendingConnect)
        m_pManager->CameraExitEvent().set();
}

void CGroupListDlg::SendTSQScreenCloseMsg(Deadline deadline) {
    DebugTrace("[ %s ] Start.", "CGroupListDlg::SendTSQScreenCloseMsg");
    if (m_pManager->PlayerCount() != 0) {
        for (int k = 0; k < CConfigMan::kPlayerSlots; ++k) {
            // Player screens have their own index range, starting at kPlayerBase, apart from the
            // live slots that start at 0.
            auto option = m_pManager->GetPlayerOption(CConfigMan::kPlayerBase + k);
            if (option && option->m_pScreenWnd)
                CloseScreenBy(option->m_pScreenWnd, deadline);
        }
    }
    DebugTrace("[ %s ] End.", "CGroupListDlg::SendTSQScreenCloseMsg");
}

void CGroupListDlg::OnDestroy() {
    if (m_bDestroyed)
        return;
    // Set before any waiting, because work delivered during the wait could lead here again.
    // EraseLiveScreens also reads it, so that a pending group is not opened during shutdown.
    m_bDestroyed = true;
    DebugTrace("[ %s ] Start.", "CGroupListDlg::OnDestroy");
    if (m_bInitialised && m_thOpenClose.IsRunning()) {
        DebugTrace("[ %s ] WaitForObj CameraExitEvent - Start", "CGroupListDlg::OnDestroy");
        // An opening or switch under way may finish first, for up to exitMs; the closing goes on
        // even if it has not.
        WaitOnGui(m_pManager->CameraExitEvent(), m_bounds.exitMs, "the group to settle");
        DebugTrace("[ %s ] WaitForObj CameraExitEvent - End", "CGroupListDlg::OnDestroy");
        const Deadline deadline = CloseDeadline();
        SendScreenCloseMsg(deadline);
        // The watch worker is not involved here: the erase events are set directly, and the
        // destructor waits until the open/close worker has reset them.
        m_hEvtEraseLive.set();
        SendTSQScreenCloseMsg(deadline);
        m_hEvtErasePlayer.set();
    }
    DebugTrace("[ %s ] End.", "CGroupListDlg::OnDestroy");
}

int CGroupListDlg::WatchScreenThread() {
    for (;;) {
        // The stop event is listed first and wins when several are set. A timeout matches none of
        // the branches, and the loop simply waits again.
        const int which = Event::waitAny({&m_hEvtWatchStop, &m_hEvtWaitStart, &m_hEvtWaitClose}, kIdlePollMs);
        if (which == 0) {
            DebugTrace("[ %s ] Break Signal.", "CGroupListDlg::WatchScreenThread");
            DebugTrace("[ %s ] Thread Close.", "CGroupListDlg::WatchScreenThread");
            // The destructor goes on once this is set, so nothing of the pane may be used after
            // it.
            m_hEvtWatchEnded.set();
            return 1;
        }
        if (which == 1)
            WaitConnect();
        else if (which == 2)
            WaitDisconnect();
    }
}

void CGroupListDlg::EraseLiveScreens() {
    DebugTrace("[ %s ] EraseScreenView Start", "CGroupListDlg::GroupOpenCloseThread");
    // The threads of the used slots are erased before ClearLiveScreens empties the list.
    for (int slot = 0; slot < CConfigMan::kLiveSlots; ++slot)
        if (m_pManager->LiveThread(slot))
            m_pManager->EraseUIThread(slot);
    m_pManager->ClearLiveScreens();
    m_pManager->m_nEnlargedScreen = -1;
    // Reset after the erasing, since the destructor takes an unset event to mean that the screens
    // are gone.
    m_hEvtEraseLive.reset();
    DebugTrace("[ %s ] EraseScreenView End", "CGroupListDlg::GroupOpenCloseThread");
    if (m_bPendingConnect && !m_bDestroyed) {
        // The store and the screen hosts belong to the GUI thread: the opening goes there.
        const int group = m_nPendingGroup.load();
        QPointer<CGroupListDlg> self(this);
        platform::ui::PostToGui([self, group] {
            if (self)
                self->GroupConnect(group);
        });
    }
}

void CGroupListDlg::EraseTSQScreens() {
    DebugTrace("[ %s ] EraseTSQScreenView Start", "CGroupListDlg::GroupOpenCloseThread");
    if (m_pManager->PlayerCount() != 0)
        m_pManager->EraseTSQPlayScreen(-1);
    // As with the live screens, the reset tells the destructor that the work is done.
    m_hEvtErasePlayer.reset();
    DebugTrace("[ %s ] EraseTSQScreenView End", "CGroupListDlg::GroupOpenCloseThread");
}

int CGroupListDlg::GroupOpenCloseThread() {
    for (;;) {
        // With both erase events set, the live screens go first; the player event stays set and is
        // met in the next round.
        const int which = Event::waitAny({&m_hEvtOpenCloseStop, &m_hEvtEraseLive, &m_hEvtErasePlayer}, kIdlePollMs);
        if (which == 0) {
            DebugTrace("[ %s ] Break Singal.", "CGroupListDlg::GroupOpenCloseThread");
            m_hEvtOpenCloseEnded.set();
            DebugTrace("[ %s ] Thread Exit.", "CGroupListDlg::GroupOpenCloseThread");
            return 1;
        }
        if (which == 1)
            EraseLiveScreens();
        else if (which == 2)
            EraseTSQScreens();
    }
}

// ---- pings ----------------------------------------------------------------------------------

int CGroupListDlg::IPPingStartThread() {
    CLoggerEx::GetInstance().Write("< IPPingThread > Start");
    QPointer<CGroupListDlg> self(this);
    // Each round reopens the database if asked to, has the list rebuilt and matches the ping
    // targets to the store's addresses, then sleeps until a refresh or the stop. The first round
    // needs no request, which is how the list gets filled after OnInitDialog.
    for (;;) {
        // exchange takes the request once, so a failed attempt is not repeated until the next
        // refresh asks for it. The database's own path is used if it has one, else the file from
        // the services.
        if (m_bReopenDb.exchange(false) && !Db().IsOpen())
            m_pStore->ConnectDB(Db().GetPath().empty() ? m_services.dbFile : Db().GetPath());
        // The list and the store belong to the GUI thread; this worker only asks for the rebuild.
        platform::ui::PostToGui([self] {
            if (self)
                self->InitListBox();
        });
        std::vector<std::string> addresses;
        m_pStore->GetCameraIPList(addresses);
        DebugTrace("[ %s ] Load IP List", "CGroupListDlg::IPPingStartThread");
        // Addresses gone from the store leave the pings, and their states are forgotten on the GUI
        // thread, where m_pingStates is used. An address that comes back later starts as 0 again.
        const std::vector<std::string> dropped = m_ping.SyncAddresses(addresses);
        if (!dropped.empty()) {
            platform::ui::PostToGui([self, dropped] {
                if (!self)
                    return;
                for (const std::string& a : dropped)
                    self->m_pingStates.erase(a);
            });
        }
        // Known addresses keep their target; just the new ones get one.
        for (const std::string& address : addresses)
            if (!m_ping.HasAddress(address))
                m_ping.AddAddress(std::make_shared<_ping_target_info_>(address));

        int which = -1;
        // A timeout gives a negative index and waits again; 0 is the stop and 1 a refresh.
        while ((which = Event::waitAny({&m_hEvtPingStop, &m_hEvtPingRefresh}, kIdlePollMs)) < 0) {}
        if (which == 0)
            break;
        // Reset before the next round reads the store, so a request that arrives during that round
        // stays set and brings another.
        m_hEvtPingRefresh.reset();
    }
    DebugTrace("[ %s ] PingThread Loop Exit.", "CGroupListDlg::IPPingStartThread");
    // The pings are stopped before the ended event is set, because the destructor goes on from
    // there.
    m_ping.StopAll();
    m_hEvtPingEnded.set();
    CLoggerEx::GetInstance().Write("< IPPingThread > End");
    return 1;
}

// ---- raw recordings -------------------------------------------------------------------------

void CGroupListDlg::OnOpenFile() {
    // One dialog at a time; the flag falls when the dialog finishes.
    if (m_bFileDialog)
        return;
    const QString start = m_pManager->GetTSQLoadPath();
    // A picker set in m_fnPickFile replaces the dialog; an empty answer counts as cancelled.
    if (m_fnPickFile) {
        AfterPlayerFileChosen(m_fnPickFile(start));
        return;
    }
    // Dialogs live on the GUI thread; the dialog is modeless so nothing waits on it.
    m_bFileDialog = true;
    // Without a parent the dialog can outlast the pane, so the finished handler checks self before
    // it touches the pane.
    auto* dlg = new QFileDialog(nullptr, QString(), start, QStringLiteral("RAW Image File (*.tsq)"));
    dlg->setObjectName(QStringLiteral("FileDialog"));
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setFileMode(QFileDialog::ExistingFile);
    dlg->setDefaultSuffix(QStringLiteral("tsq"));
    QPointer<CGroupListDlg> self(this);
    connect(dlg, &QFileDialog::finished, dlg, [self, dlg](int result) {
        if (!self)
            return;
        self->m_bFileDialog = false;
        self->ClearButtonHover();
        const QStringList files = dlg->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            self->AfterPlayerFileChosen(files.first());
    });
    dlg->open();
    FitFileDialogColumns(*dlg);
}

void CGroupListDlg::FitFileDialogColumns(QFileDialog& dlg) {
    // The columns as wide as their longest texts (a recording's name with the widest address), and the
    // dialog as wide as its columns need.
    platform::ui::FitFileDialogColumns(dlg, QStringLiteral("255.255.255.255(Camera 1)_RAW_20261228_235858.tsq"),
                                       QStringLiteral("tsq File"));
}

void CGroupListDlg::AfterPlayerFileChosen(const QString& path) {
    if (path.isEmpty())
        return;
    // The trailing slash is part of the stored folder: D:/rec/run1.tsq gives D:/rec/.
    const QString folder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    CGroupManager::PlayerFolders folders;
    m_pStore->GetPlayerFolders(folders);
    m_pManager->SetPlayerFolders(folder, QString::fromStdString(folders.outputPath),
                                 QString::fromStdString(folders.roiFilePath));
    CDBManager& db = Db();
    // The manager has the folder already; the database gets it too when it is open. Bound as a
    // parameter, the folder may contain quotes.
    if (db.IsOpen())
        db.ExecuteQuery(SqlStatement("UPDATE TSQPLAYER_INFO SET TSQ_LOAD_PATH = ?", {folder.toStdString()}), false);
    // Stored before the message is sent, since kMsgOpenPlayer carries no path and its handler
    // reads this member.
    m_strPlayerFilePath = path;
    platform::ui::SendMessage(m_inbox, kMsgOpenPlayer, 0, 0);
}

void CGroupListDlg::OpenPlayerScreen(const QString& path) {
    // A result of 0 means that no player screen was added.
    if (m_pManager->AddTSQPlayScreen(path, m_inbox) == 0)
        DebugTrace("[E] >> [ %s ] No free player screen.", "CGroupListDlg::OpenPlayerScreen");
}
