// Screen manager: live and player screen slots, their UI hosts, events, layout and option records.
#pragma once

#include "framework/config/ScrOptionInfo.h"
#include "framework/db/SqlStatement.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "platform/ui/Message.h"
#include "platform/ui/UiThreadHost.h"
#include "common/ThreadSafety.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class Event;
}
class CDBManager;
class CGroupManager;
class CUICameraThread;
struct _camera_info_;

// One camera of a group as the screens need it.
struct ScreenCamera {
    QString cameraId;
    QString ip;
    std::shared_ptr<_camera_info_> record;
};

struct ScreenGroup {
    QString groupId;
    std::vector<ScreenCamera> cameras;
};

class CConfigMan {
public:
    static constexpr int kLiveSlots = 4;
    static constexpr int kPlayerSlots = 4;
    static constexpr int kPlayerBase = kPlayerSlotBase;

    // The process-wide manager; Config.ini must be loaded before its first use (SDK_TYPE picks
    // the engine flags).
    static CConfigMan& GetInstance();

    // Tests build managers of their own.
    explicit CConfigMan(int sdkType = 0);
    ~CConfigMan();
    CConfigMan(const CConfigMan&) = delete;
    CConfigMan& operator=(const CConfigMan&) = delete;

    // Where groups come from (the group store unless set) and which database keeps the screens' rows.
    using GroupSource = std::function<std::optional<ScreenGroup>(int groupIndex)>;
    void SetGroupSource(GroupSource source);
    void SetGroupStore(CGroupManager* store);
    // The group store set here, or the program's own.
    [[nodiscard]] CGroupManager& GroupStore() const;
    void SetDatabase(CDBManager* db);

    // Screens.
    int AddScreen(int groupIndex, const platform::ui::WindowHandle& owner);
    int AddTSQPlayScreen(const QString& path, const platform::ui::WindowHandle& owner);
    void EraseTSQPlayScreen(int screenIdx);
    void EraseUIThread(int slot);
    void EraseTSQPlayViewUIThread(int slot);
    // Forgets the live screens after the group pane has ended them.
    void ClearLiveScreens();

    void SetScreenCloseEvt(int idx);
    // A screen sets its own record's close event, never its slot's by number.
    void SetScreenCloseEvt(const _scr_option_info_& option);
    void ResetScreenCloseEvt(int idx);
    void SetScreenStartEvt(int idx);
    void ResetScreenStartEvt(int idx);
    void SetTSQPlayScreenCloseEvt(int screenIdx);
    void ResetTSQPlayScreenCloseEvt(int screenIdx);
    // The close event of the slot's screen now; it lives until the slot gets the next group's record.
    platform::Event& ScreenCloseEvent(int slot) const;
    platform::Event& ScreenStartEvent(int slot) { return *m_hEvtStart.at(std::size_t(slot)); }
    platform::Event& PlayerCloseEvent(int slot) { return *m_hEvtPlayerClose.at(std::size_t(slot)); }
    platform::Event& CameraExitEvent() { return *m_hEvtCameraExit; }
    platform::Event& FreeSpaceBreakEvent() { return *m_hEvtFreeSpaceBreak; }
    platform::Event& FreeSpaceCheckEvent() { return *m_hEvtFreeSpaceCheck; }

    // Layout over the screen area (screen coordinates).
    // The four grid cells before the one-pixel gaps are taken off.
    [[nodiscard]] static std::array<QRect, 4> GridCells(const QRect& area);
    // Where live screen i goes: its grid cell less the gap, or the enlarged rectangle.
    [[nodiscard]] QRect ScreenRect(int idx) const;
    // Grid cell `cell` (0-3) of the screen area less the gap pixels a screen there leaves its neighbours.
    [[nodiscard]] QRect CellRect(int cell) const;
    // Moves the live screens to their cells (or the enlarged one) and the players to theirs.
    void ArrangeScreens();
    // Puts live screen `idx`, made and not shown yet, where ArrangeScreens puts it. A screen first
    // shown elsewhere and moved there after can be told by the window system of its first place
    // after the move; its menus would then open at that place.
    void PlaceNewScreen(QWidget* screen, int idx) const;
    // Puts player `screenIdx` (1000 and up) in its place over the screen area, as a live screen is put in
    // its cell (never over the group pane): a grid cell that no live screen and no other player holds,
    // at the cell's size less the gap a live screen there leaves, even where the cell is smaller than
    // the player's least size (its least size then shrinks to the cell). A player keeps its cell from one
    // layout to the next until a live screen comes into it. With no cell free it goes into a player's
    // cell below the caption of the player there (a live screen's, the lower row first, when players hold
    // no cell), so every screen's caption buttons stay in reach. A player in full screen is left alone.
    void PlacePlayer(QWidget* screen, int screenIdx);
    // The caption band at the top of a live screen, which holds its menu buttons.
    static constexpr int kScreenCaptionHeight = 35;
    // Gives a screen window made for this manager, not shown yet, the main frame as its owner (when
    // there is one): it stays a frameless window of its own, placed by screen position, but the
    // window system keeps it in front of the frame.
    void OwnByMainWindow(QWidget* screen) const;
    void ShowScreens();
    void HideScreens();

    // Option records; the pointer borrows for one call (a screen holds its own record).
    [[nodiscard]] _scr_option_info_* GetOption(int idx) const;
    [[nodiscard]] std::shared_ptr<_scr_option_info_> GetPlayerOption(int screenIdx) const;
    void LoadScreenConfig(_scr_option_info_& option);
    void LoadTSQPlayerConfig(_scr_option_info_& option);

    void ToggleShowMinMax(int idx);
    void ToggleShowMinMaxTemp(int idx);
    void ToggleShowCurrentTime(int idx);
    void ToggleInvert(int idx);
    void ToggleMirror(int idx);
    void ToggleFlip(int idx);
    void SetBoxBlur(int idx, int value);
    void SetSharpenFilter(int idx, int value);
    void SetAlarm(int idx, int on);
    void SetFrameRate(int idx, int value);
    void SetPalette(int idx, int value);
    void SetEmissivity(int idx, float value);
    void SetAtmTemp(int idx, float value);
    void SetAtmTrans(int idx, float value);
    void SetZeroOffset(int idx, float value);
    void SetAGCMode(int idx, int value);
    void SetAGCScale(int idx, int value);
    void SetAGCMinTemp(int idx, float value);
    void SetAGCMaxTemp(int idx, float value);
    void SetAGCPlateau(int idx, int value);
    void SetAGCTDE(int idx, int value);
    void SetOutputROIFilePath(int idx, const QString& folder);
    void SetCursorZone(int idx, int zone);

    [[nodiscard]] int GetZoomImage(int idx) const;
    [[nodiscard]] float GetAGCMinTemp(int idx) const;
    [[nodiscard]] float GetAGCMaxTemp(int idx) const;
    [[nodiscard]] bool IsAlarmOn(int idx) const;
    [[nodiscard]] bool IsDefaultTempCorrection(int idx) const;
    [[nodiscard]] QString GetScreenTitle(int idx) const;
    [[nodiscard]] QPoint ClampPointToImage(int idx, QPoint point, int width, int height, bool flag) const;
    [[nodiscard]] static QRect KeepRectInImage(const QRect& rect, int width, int height);

    // Player folders, filled from TSQPLAYER_INFO.
    void SetPlayerFolders(const QString& load, const QString& output, const QString& roiFile);
    [[nodiscard]] QString GetTSQLoadPath() const;
    // The ROI file folder the players share (TSQ_OUTPUT_ROI_FILE_PATH).
    void SetTSQROIFilePath(const QString& folder);

    // Free-space watch. The drive operations are the watch's; the manager forwards them to the
    // watch it is bound to (the program's watch unless a test binds one of its own).
    [[nodiscard]] static QString DriveRootOf(const QString& path);
    // Forwards to `watch` and lets it see this manager's screens: their output paths, notice
    // lists and the main frame for its message boxes. The watch must outlive the manager.
    void BindFreeSpaceWatch(CFreeSpaceWatch& watch);
    [[nodiscard]] CFreeSpaceWatch& FreeSpaceWatch() const { return *m_pWatch.load(); }
    void AddWatchDrive(const QString& drive);
    void InsertWatchDrive(const QString& drive);
    [[nodiscard]] std::optional<CFreeSpaceWatch::DriveSnapshot> FindWatchDrive(const QString& drive) const;
    [[nodiscard]] int GetDriveState(const QString& path) const;
    void GetFreeSpaceofDrive();
    bool CountDriveWarningNotice(int idx);
    bool CountDriveErrorNotice(int idx);
    bool CountDriveWarningBox(int idx);
    bool CountDriveErrorBox(int idx);
    void NotifyDiskSpaceWarning(int idx, const QString& drive, QWidget* window);
    void NotifyDiskSpaceError(int idx, const QString& drive, QWidget* window);
    void ShowDiskSpaceWarningBox(const QString& drive);
    void ShowDiskSpaceErrorBox(const QString& drive);
    void ResetDriveNotices();

    // A fading notice on a screen (live 0-3 below the live count, or a player with a record):
    // numbered with the screen's running count, appended to its notice list, its thread started.
    // lifetimeMs is ignored for an untimed notice. Null when the screen has no record.
    std::shared_ptr<_cam_notify_> AddNotify(int idx, const QString& text, const QString& subText, QWidget* window,
                                            bool timed, bool style, std::uint32_t lifetimeMs, const QString& key,
                                            COLORREF colour, NoticeKind kind);

    [[nodiscard]] unsigned LiveCount() const { return m_nLiveCount.load(); }
    [[nodiscard]] unsigned PlayerCount() const { return m_nPlayerCount.load(); }
    [[nodiscard]] bool PlayerSlotUsed(int slot) const {
        qv::MutexLock lock(m_slotLock);
        return m_bPlayerUsed.at(std::size_t(slot)) != 0;
    }
    [[nodiscard]] CUICameraThread* LiveThread(int slot) const {
        qv::MutexLock lock(m_slotLock);
        return m_liveThreads.at(std::size_t(slot)).thread;
    }
    [[nodiscard]] CUICameraThread* PlayerThread(int slot) const {
        qv::MutexLock lock(m_slotLock);
        return m_playerThreads.at(std::size_t(slot)).thread;
    }

    // Shared state read and written directly by the frame, the main view and the group pane.
    std::atomic<bool> m_bOpenCLReady{false};
    std::atomic<int> m_bPopOutShown{0};
    std::atomic<std::uint32_t> m_bGroupOpen{0};
    std::atomic<int> m_nOpenGroupIdx{-1};
    std::atomic<int> m_bPaneCollapsed{0};
    std::atomic<int> m_nEnlargedScreen{-1};
    QRect m_rcScreenArea;
    QRect m_rcView;
    int m_nEngineType = 0;
    int m_nCLPlatformType = 0;
    int m_nCLDeviceType = 0;
    std::atomic<bool> m_bPaneHidden{false};
    platform::ui::WindowHandle m_hMainFrame;
    // The main frame's window. The screens and the windows they open are owned by it, so the
    // window system keeps them in front of it whatever is clicked in it. GUI thread only.
    QPointer<QWidget> m_pMainWnd;
    platform::ui::WindowHandle m_hView;
    platform::ui::WindowHandle m_hGroupPane;

private:
    struct HostSlot {
        CUICameraThread* thread = nullptr;
        platform::ui::HostHandle handle;
        std::shared_ptr<platform::Event> ended;
    };

    [[nodiscard]] bool IsLive(int idx) const;
    [[nodiscard]] _scr_option_info_* Record(int idx) const;
    void StoreConfig(const _scr_option_info_& option, const char* column, SqlValue value);
    void StoreIntSetting(int idx, const char* column, std::atomic<int> _scr_option_info_::*field, int value);
    void StoreFloatSetting(int idx, const char* column, std::atomic<float> _scr_option_info_::*field, float value,
                           bool asText);
    void Toggle(int idx, const char* column, std::atomic<int> _scr_option_info_::*field);
    void EraseHost(HostSlot& slot, int screenIdx, bool player);
    // A player's place in the grid: its cell and how many screens' captions lie above it there.
    struct PlayerPlace {
        int cell = -1;
        int depth = 0;
    };
    // Gives every open player with a window a place (the one it has, where that is still its own); the
    // player `placing` takes part even before the manager knows its window. Slot lock held.
    void AssignPlayerPlaces(const QWidget* placing, int placingSlot) QV_REQUIRES(m_slotLock);
    [[nodiscard]] QRect PlaceRect(const PlayerPlace& place) const;
    // Moves and sizes a player to `r`, lowering its least size to the cell where the cell is smaller.
    void FitPlayer(QWidget* screen, int slot, const QRect& r);
    // The record of live slot 0-3 now; replaced under the slot lock when a group opens.
    [[nodiscard]] std::shared_ptr<_scr_option_info_> LiveOption(int slot) const;
    // The close events of the four live records now.
    [[nodiscard]] std::array<std::shared_ptr<platform::Event>, kLiveSlots> LiveCloseEvents() const;
    void StartHost(HostSlot& slot, CUICameraThread* thread);
    CDBManager* Db() const;
    std::optional<ScreenGroup> GroupFromStore(int groupIndex);

    std::array<std::unique_ptr<platform::Event>, kLiveSlots> m_hEvtStart;
    std::array<std::unique_ptr<platform::Event>, kPlayerSlots> m_hEvtPlayerClose;
    std::unique_ptr<platform::Event> m_hEvtCameraExit;
    std::unique_ptr<platform::Event> m_hEvtFreeSpaceBreak;
    std::unique_ptr<platform::Event> m_hEvtFreeSpaceCheck;

    std::atomic<unsigned> m_nLiveCount{0};
    std::array<std::shared_ptr<_scr_option_info_>, kLiveSlots> m_spLiveOptions QV_GUARDED_BY(m_slotLock);
    std::atomic<unsigned> m_nPlayerCount{0};
    std::array<int, kPlayerSlots> m_bPlayerUsed QV_GUARDED_BY(m_slotLock){};
    std::array<std::shared_ptr<_scr_option_info_>, kPlayerSlots> m_spPlayerOptions QV_GUARDED_BY(m_slotLock);
    std::array<HostSlot, kLiveSlots> m_liveThreads QV_GUARDED_BY(m_slotLock);
    std::array<HostSlot, kPlayerSlots> m_playerThreads QV_GUARDED_BY(m_slotLock);
    std::array<PlayerPlace, kPlayerSlots> m_playerPlaces QV_GUARDED_BY(m_slotLock);
    // Each player window's own least size, taken when it is first placed (GUI thread).
    struct PlayerLeast {
        QPointer<QWidget> window;
        QSize size;
    };
    std::array<PlayerLeast, kPlayerSlots> m_playerLeast;
    mutable qv::RecursiveMutex m_slotLock; // slot tables: the pane's threads and the GUI thread

    QString m_strTSQLoadPath;
    QString m_strTSQOutputPath;
    QString m_strTSQROIFilePath;

    std::atomic<CFreeSpaceWatch*> m_pWatch;

    GroupSource m_groupSource;
    CGroupManager* m_pGroupStore = nullptr;
    CDBManager* m_pDB = nullptr;
};
