// Group pane: the list of camera groups with their cameras' ping states, its commands, and the
// workers that ping the cameras and open, close and switch groups.
#pragma once

#include "common/Observer.h"
#include "common/Subject.h"
#include "common/ThreadEx.h"
#include "common/ThreadSafety.h"
#include "framework/db/DBManager.h"
#include "framework/ping/Ping.h"
#include "platform/sys/Event.h"
#include "platform/ui/EventWatch.h"
#include "platform/ui/Message.h"

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CBCGPListBoxEx;
class CConfigMan;
class CGroupManager;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
struct _group_info_;

class CGroupListDlg : public QWidget, public IObserver, public CSubject {
    Q_OBJECT
public:
    static constexpr unsigned kMsgScreenNotify = platform::ui::kWmUser + 9;
    static constexpr unsigned kMsgShowGroupPane = platform::ui::kWmUser + 17;
    static constexpr unsigned kMsgPingResult = WM_PING_RESULT;
    static constexpr unsigned kMsgUIThreadNotify = platform::ui::kWmUser + 23;
    static constexpr unsigned kMsgOpenPlayer = platform::ui::kWmUser + 36;
    static constexpr unsigned kMsgRedescribe = platform::ui::kWmUser + 39;
    static constexpr unsigned kMsgGroupsChanged = platform::ui::kWmUser + 40;
    static constexpr unsigned kMsgHideBarCommand = platform::ui::kWmUser + 53;
    // The group database cannot be used (owned CDBManager::StorageFailure); the pane's own.
    static constexpr unsigned kMsgDatabaseFailure = platform::ui::kWmUser + 70;

    enum ControlId {
        kIdOpenFile = 5010,
        kIdAddGroup = 5011,
        kIdNoCommand = 5012,
        kIdRefresh = 5013,
        kIdCollapse = 5014,
        kIdList = 5021,
        kIdTitle = 5023
    };
    enum ObserverCode { kCodeRefreshPings = 1026, kCodeWizardCancelled = 1042 };

    static constexpr std::uint32_t kPingInterval = 10000;

    // What the pane works with; null members mean the program's own instances.
    struct Services {
        CConfigMan* manager = nullptr;
        CGroupManager* store = nullptr;
        CDBManager* db = nullptr; // the store's database, for the player folder
        std::filesystem::path dbFile = "groupdb.db";
        bool connectDb = true; // tests connect the store themselves
        int sdkType = 0;       // SDK_TYPE of the settings
    };

    // Bounds of the waits on screens and on the workers; each logs when it runs out.
    struct WaitBounds {
        std::uint32_t startMs = 120000; // every screen has tried to connect
        std::uint32_t closeMs = 30000;  // every screen window is gone
        std::uint32_t exitMs = 30000;   // no group is opening or closing (end of program)
        std::uint32_t threadMs = 30000; // a worker of the pane ended
    };

    CGroupListDlg(QWidget* owner, platform::ui::WindowHandle ownerWindow, Services services);
    ~CGroupListDlg() override;

    // Sets up fonts, store, controls and starts the workers; false when opening groups is disabled.
    bool OnInitDialog();
    // Closes every screen; the main view calls it before it deletes the pane (the destructor
    // calls it when nobody did).
    void OnDestroy();

    [[nodiscard]] static QString FormatGroupDescription(const _group_info_& group);
    // Removes \ | / < > ? " ' : ; * until none is left; aliases and names end up in file names.
    [[nodiscard]] static QString CleanName(QString text);

    // Commands.
    void OnGroupConnect();
    void OnGroupDisconnect();
    void OnGroupAdd();
    void OnGroupModify();
    void OnGroupDelete();
    void OnGroupInformation();
    void OnOpenFile();
    void OnRefreshPings();
    void ToggleCollapse();
    void OnHideBarCommand(platform::ui::WPARAM code);
    [[nodiscard]] bool IsCommandEnabled(int command) const;
    // The context menu of the item at a point of the list (null outside every item); the caller owns it.
    QMenu* CreateContextMenu(QPoint listPoint);

    // Group road.
    void GroupConnect(int groupIndex);
    // A group's close has one deadline: the screens' close steps end by it, and so does the watch
    // worker's wait for them.
    using Deadline = std::chrono::steady_clock::time_point;
    [[nodiscard]] Deadline CloseDeadline() const;
    void SendScreenCloseMsg(Deadline deadline);
    // Asks the watch worker to see every screen closed by the deadline, then runs `then` on the GUI
    // thread.
    void ScreenClose(Deadline deadline, std::function<void()> then = {});
    void SendTSQScreenCloseMsg(Deadline deadline);
    void OpenPlayerScreen(const QString& path);

    // Rebuilds the list from the store, on the GUI thread only.
    void InitListBox();

    void Update(CSubject* from, int code, WPARAM wParam, LPARAM lParam) override;

    [[nodiscard]] platform::ui::WindowHandle Handle() const { return m_inbox; }
    [[nodiscard]] CBCGPListBoxEx* List() const { return m_pList; }
    [[nodiscard]] CGroupManager& Store() const { return *m_pStore; }
    [[nodiscard]] CConfigMan& Manager() const { return *m_pManager; }
    [[nodiscard]] int IsCollapsed() const { return m_bCollapsed; }
    [[nodiscard]] int PendingConnect() const { return m_bPendingConnect.load(); }
    [[nodiscard]] int PingStateOf(const std::string& address) const;
    [[nodiscard]] CPing& PingSet() { return m_ping; }
    [[nodiscard]] bool IsFileDialogRunning() const { return m_bFileDialog; }
    [[nodiscard]] QString PlayerFilePath() const { return m_strPlayerFilePath; }
    platform::Event& PingEndedEvent() { return m_hEvtPingEnded; }

    void SetWaitBounds(const WaitBounds& bounds) { m_bounds = bounds; }

    // Hooks. Message boxes: the program's box unless set (tests answer here).
    using AskFn = std::function<int(QWidget* owner, const QString& text, const QString& caption, unsigned style)>;
    AskFn m_fnAsk;
    // The group wizard (add: modify = false). Until it exists, nothing opens.
    std::function<void(CGroupListDlg& pane, bool modify)> m_fnGroupWizard;
    // The group the user has selected in the list, -1 for none (the wizard edits it).
    [[nodiscard]] int GetSelectedGroupIndex() const { return SelectedIndex(); }
    // The file to play: set by tests; otherwise a file dialog on the GUI thread.
    std::function<QString(const QString& startFolder)> m_fnPickFile;
    // A ping state for a live screen (WM_USER+9 wParam 4); until the screens take it, nothing.
    std::function<void(int screenIdx, int state)> m_fnScreenPing;

signals:
    void listRebuilt();

protected:
    void resizeEvent(QResizeEvent* ev) override;
    void paintEvent(QPaintEvent* ev) override;
    void contextMenuEvent(QContextMenuEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;

private:
    int IPPingStartThread();
    int WatchScreenThread();
    int GroupOpenCloseThread();
    void WaitConnect();
    void WaitDisconnect();
    void AfterConnect(int groupIndex);
    void EraseLiveScreens();
    void EraseTSQScreens();
    void InitControls();
    // The buttons' highlighted image stays only on the one under the pointer.
    void ClearButtonHover();
    void OnPingResult(const _ping_result_& result);
    // The database cannot be opened, read or written: the list and the add button say so, and a
    // box tells what failed and where the file is.
    void OnDatabaseFailure(const CDBManager::StorageFailure& failure);
    void ShowDatabaseState();
    void TellDatabaseFailure();
    [[nodiscard]] bool CanStoreGroups() const;
    // The file could not be opened because another program holds its lock: it is sound, only busy.
    [[nodiscard]] bool IsDatabaseLocked() const;
    void Redescribe(int groupIndex);
    void AfterPlayerFileChosen(const QString& path);
    // Qt's own file dialog (not a desktop's) opens as wide as its columns need.
    static void FitFileDialogColumns(QFileDialog& dlg);
    int Ask(const QString& text, unsigned style);
    bool WaitOnGui(platform::Event& event, std::uint32_t boundMs, const char* what);
    bool WaitOnGuiUntil(const std::function<bool()>& done, std::uint32_t boundMs, const char* what);
    bool WaitOnWorker(platform::Event& event, std::uint32_t boundMs, const char* what);
    int SelectedIndex() const;
    CDBManager& Db() const;
    void SetMarked(int index);

    CConfigMan* m_pManager;
    CGroupManager* m_pStore;
    Services m_services;
    WaitBounds m_bounds;

    CPing m_ping;
    QFont m_fontList{"Arial"};
    QFont m_fontTitle{"Arial"};
    QFont m_fontDesc{"Arial"};
    QFont m_fontNotice{"Arial"};
    CBCGPListBoxEx* m_pList = nullptr;
    QPushButton* m_btn[5] = {};
    QLabel* m_pTitle = nullptr;
    int m_bCollapsed = 0;
    QPointer<QWidget> m_pOwner;
    platform::ui::WindowHandle m_hOwner;
    std::shared_ptr<platform::ui::MessageInbox> m_inbox;

    std::optional<CDBManager::StorageFailure> m_dbFailure; // the last one told, GUI thread only
    bool m_bDbBoxShown = false;
    // The refresh asked the ping worker to open the database file again.
    std::atomic<bool> m_bReopenDb{false};

    // Ping states as the GUI last heard them, by address; only the GUI thread touches it.
    std::map<std::string, int> m_pingStates;

    CThreadEx<CGroupListDlg> m_thPing{"[ CGroupListDlg ] IPPingStartThread"};
    CThreadEx<CGroupListDlg> m_thWatch;
    CThreadEx<CGroupListDlg> m_thOpenClose;
    bool m_bFileDialog = false;
    QString m_strPlayerFilePath;
    std::atomic<int> m_bPendingConnect{0};
    std::atomic<int> m_nPendingGroup{-1}; // the group the user confirmed for a switch
    std::atomic<int> m_nOpeningCount{-1}; // cameras of the group being opened, taken on the GUI thread
    bool m_bDestroyed = false;
    bool m_bInitialised = false;

    platform::Event m_hEvtOpenCloseStop{platform::Event::Reset::Manual};
    platform::Event m_hEvtEraseLive{platform::Event::Reset::Manual};
    platform::Event m_hEvtErasePlayer{platform::Event::Reset::Manual};
    platform::Event m_hEvtOpenCloseEnded{platform::Event::Reset::Manual};
    platform::Event m_hEvtWatchStop{platform::Event::Reset::Manual};
    platform::Event m_hEvtWaitStart{platform::Event::Reset::Manual};
    platform::Event m_hEvtWaitClose{platform::Event::Reset::Manual};
    // Handed to the watch worker with m_hEvtWaitClose.
    qv::Mutex m_closeLock;
    Deadline m_closeDeadline QV_GUARDED_BY(m_closeLock){};
    platform::Event m_hEvtWatchEnded{platform::Event::Reset::Manual};
    platform::Event m_hEvtPingStop{platform::Event::Reset::Manual};
    platform::Event m_hEvtPingRefresh{platform::Event::Reset::Manual};
    platform::Event m_hEvtPingEnded{platform::Event::Reset::Manual};
    platform::Event m_hEvtDisconnectDone{platform::Event::Reset::Manual};

    std::vector<std::unique_ptr<platform::ui::EventWatch>> m_watches;
};
