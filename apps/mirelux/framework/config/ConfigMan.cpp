/*
 * Holds the option records of the live and player screens, starts and ends the hosts that run
 * them, and places their windows. AddScreen and AddTSQPlayScreen fill a record from the database,
 * hand it to a new host and start it; the setters later change that record and, for live screens,
 * write the value back. Player screens use indices from kPlayerBase up, live screens the slot
 * number itself. The slot lock guards the record, host and place tables, and is let go before
 * waiting for a host or moving a player window, since both may call back in here. Disk space
 * questions are passed on to the free-space watch, which reaches the screens through callbacks
 * bound here.
 */
#include "framework/config/ConfigMan.h"

#include "common/ConfigIni.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/GroupManager.h"
#include "platform/sys/Event.h"
#include "framework/uithreads/UICameraThread.h"
#include "common/DebugTrace.h"
#include "framework/msgbox/MsgBoxInfo.h"
#include "framework/util/UtilManager.h"

#include <QWidget>

#include <algorithm>
#include <vector>

using platform::Event;

namespace {

std::string Utf8(const QString& s) {
    return s.toStdString();
}

QString FromUtf8(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

CConfigMan& CConfigMan::GetInstance() {
    static CConfigMan& instance = []() -> CConfigMan& {
        // Built first, so the watch outlives the manager that forwards to it.
        CFreeSpaceWatch& watch = CFreeSpaceWatch::GetInstance();
        static CConfigMan manager(CConfigIni::GetInstance().SDK_TYPE);
        // Bound after the constructor has finished, because the callbacks keep a pointer to the
        // manager and call its methods.
        manager.BindFreeSpaceWatch(watch);
        return manager;
    }();
    return instance;
}

CConfigMan::CConfigMan(int sdkType) : m_pWatch(&CFreeSpaceWatch::GetInstance()) {
    for (int i = 0; i < kLiveSlots; ++i) {
        m_hEvtStart[std::size_t(i)] = std::make_unique<Event>(Event::Reset::Manual, false);
        // Player close events start set, since an empty slot counts as closed. AddTSQPlayScreen
        // resets the event of the slot it takes and EraseTSQPlayScreen sets it again.
        m_hEvtPlayerClose[std::size_t(i)] = std::make_unique<Event>(Event::Reset::Manual, true);
        // Each live slot has a record from the start and AddScreen replaces it with another, so
        // results of LiveOption are used in this file without a null check even when no screen is
        // open.
        m_spLiveOptions[std::size_t(i)] = std::make_shared<_scr_option_info_>();
    }
    m_hEvtCameraExit = std::make_unique<Event>(Event::Reset::Manual, false);
    m_hEvtFreeSpaceBreak = std::make_unique<Event>(Event::Reset::Manual, false);
    m_hEvtFreeSpaceCheck = std::make_unique<Event>(Event::Reset::Manual, false);
    // Any SDK type other than 1 selects engine 0, and the same number is used for the platform and
    // device types.
    const int engine = sdkType == 1 ? 1 : 0;
    m_nEngineType = engine;
    m_nCLPlatformType = engine;
    m_nCLDeviceType = engine;
}

CConfigMan::~CConfigMan() = default;

void CConfigMan::SetGroupSource(GroupSource source) {
    // Taken because AddScreen reads the source under this lock. It also calls the source with the
    // lock held, so a source should do no more than build the group.
    qv::MutexLock lock(m_slotLock);
    m_groupSource = std::move(source);
}

void CConfigMan::SetGroupStore(CGroupManager* store) {
    qv::MutexLock lock(m_slotLock);
    m_pGroupStore = store;
}

CGroupManager& CConfigMan::GroupStore() const {
    qv::MutexLock lock(m_slotLock);
    return m_pGroupStore ? *m_pGroupStore : CGroupManager::GetInstance();
}

std::optional<ScreenGroup> CConfigMan::GroupFromStore(int groupIndex) {
    // Reads the store pointer directly and so expects the caller to hold the slot lock, as
    // AddScreen does; GroupStore takes the lock itself.
    CGroupManager& store = m_pGroupStore ? *m_pGroupStore : CGroupManager::GetInstance();
    _group_info_* stored = store.GetGroup(groupIndex);
    if (!stored)
        return std::nullopt;
    ScreenGroup group;
    group.groupId = FromUtf8(stored->strId);
    for (const CameraInfoPtr& camera : stored->cameras) {
        if (!camera)
            continue;
        // Each screen keeps a copy, so a reload of the group list never pulls a record from under it.
        std::shared_ptr<_camera_info_> copy(camera->Clone());
        // The two strings are taken from the copy, so the ids and the record handed to the screen
        // agree. Null entries were skipped, so a group may yield fewer cameras than it lists.
        group.cameras.push_back({FromUtf8(copy->strCameraId), FromUtf8(copy->strIP), copy});
    }
    return group;
}

void CConfigMan::SetDatabase(CDBManager* db) {
    m_pDB = db;
}

CDBManager* CConfigMan::Db() const {
    // Without a database set through SetDatabase, the shared instance is used.
    return m_pDB ? m_pDB : &CDBManager::GetInstance();
}

// ---- screens -------------------------------------------------------------------------------

void CConfigMan::StartHost(HostSlot& slot, CUICameraThread* thread) {
    // The handle and the end event are copied before the host starts to run. EraseHost works from
    // these copies alone and does not touch the thread pointer.
    slot.thread = thread;
    slot.handle = thread->Handle();
    slot.ended = thread->EndedEvent();
    thread->Resume();
}

// Opens the cameras of a group in slots 0 and up, one host each. Slots are filled from 0 whatever
// the count was, so ClearLiveScreens must bring the count to zero before the next group. Returns 0
// when the slots are full or the group is unknown, and 1 otherwise, also for a group without
// cameras.
int CConfigMan::AddScreen(int groupIndex, const platform::ui::WindowHandle& owner) {
    qv::MutexLock lock(m_slotLock);
    if (m_nLiveCount >= unsigned(kLiveSlots))
        return 0;
    std::optional<ScreenGroup> group = m_groupSource ? m_groupSource(groupIndex) : GroupFromStore(groupIndex);
    if (!group)
        return 0;
    // Cameras beyond the number of slots are left out: a group of six opens the first four.
    const std::size_t count = std::min<std::size_t>(group->cameras.size(), kLiveSlots);
    for (std::size_t i = 0; i < count; ++i) {
        const ScreenCamera& camera = group->cameras[i];
        DebugTrace("[ %d ] [ %s ] ScrOptionInfo Create.", int(i), "CConfigMan::AddScreen");
        // Each screen gets a record of its own: one still closing from the last group keeps its own.
        m_spLiveOptions[i]->m_pNotifyList->StopAll();
        auto record = std::make_shared<_scr_option_info_>();
        m_spLiveOptions[i] = record;
        _scr_option_info_& option = *record;
        option.m_nScreenIdx = int(i);
        option.m_strGroupID = group->groupId;
        option.m_strCameraIP = camera.ip;
        option.m_strCameraID = camera.cameraId;
        // Comes after the group and camera ids are set, because the rows are looked up by them,
        // and before the host exists, so the screen starts with its stored settings in place.
        LoadScreenConfig(option);

        DebugTrace("[ %d ] [ %s ] CUICameraThread Create.", int(i), "CConfigMan::AddScreen");
        auto* thread = new CUICameraThread;
        thread->m_spOption = record;
        thread->m_nScreenIdx = int(i);
        thread->m_hOwner = owner;
        thread->m_pCameraInfo = camera.record;
        // Last step for the host, as this lets it run: each field it reads must have been set by
        // now.
        StartHost(m_liveThreads[i], thread);
        ++m_nLiveCount;
    }
    return 1;
}

// Opens a recording in the lowest free player slot, whose screen index is kPlayerBase plus the
// slot. Returns 0 when each slot is taken.
int CConfigMan::AddTSQPlayScreen(const QString& path, const platform::ui::WindowHandle& owner) {
    qv::MutexLock lock(m_slotLock);
    int slot = -1;
    for (int i = 0; i < kPlayerSlots; ++i) {
        if (!m_bPlayerUsed[std::size_t(i)]) {
            slot = i;
            break;
        }
    }
    if (slot < 0)
        return 0;
    m_bPlayerUsed[std::size_t(slot)] = 1;
    // Forgets the cell of the slot's last player, so AssignPlayerPlaces chooses a new one for this
    // window.
    m_playerPlaces[std::size_t(slot)] = {};
    auto option = std::make_shared<_scr_option_info_>();
    option->m_nScreenIdx = kPlayerBase + slot;
    m_spPlayerOptions[std::size_t(slot)] = option;
    LoadTSQPlayerConfig(*option);

    DebugTrace("[ %d ] [ %s ] ScrOptionInfo Create.", kPlayerBase + slot, "CConfigMan::AddTSQPlayScreen");
    auto* thread = new CUICameraThread;
    DebugTrace("[ %d ] [ %s ] CUICameraThread Create.", kPlayerBase + slot, "CConfigMan::AddTSQPlayScreen");
    thread->m_source = FrameSource::Recording;
    thread->m_nScreenIdx = kPlayerBase + slot;
    thread->m_strFilePath = path;
    thread->m_hOwner = owner;
    thread->m_spOption = option;
    StartHost(m_playerThreads[std::size_t(slot)], thread);

    // The event was left set while the slot was empty; resetting it marks the player as open. The
    // player event helpers take no lock themselves, so they can be called with the slot lock held.
    ResetTSQPlayScreenCloseEvt(kPlayerBase + slot);
    ++m_nPlayerCount;
    return 1;
}

// Closes one player, or all of them for -1; an index outside the player range does nothing.
void CConfigMan::EraseTSQPlayScreen(int screenIdx) {
    auto eraseOne = [this](int slot, bool setAll) {
        // The host has to end before its record is dropped, and EraseHost takes the slot lock by
        // itself, so the lock is taken here only afterwards.
        EraseTSQPlayViewUIThread(slot);
        qv::MutexLock lock(m_slotLock);
        // A slot without a record is passed over, so closing the same player twice lowers the
        // count once.
        if (m_spPlayerOptions[std::size_t(slot)]) {
            m_spPlayerOptions[std::size_t(slot)].reset();
            if (setAll)
                SetTSQPlayScreenCloseEvt(-1);
            else
                SetTSQPlayScreenCloseEvt(kPlayerBase + slot);
            if (m_nPlayerCount > 0)
                --m_nPlayerCount;
            m_bPlayerUsed[std::size_t(slot)] = 0;
            m_playerPlaces[std::size_t(slot)] = {};
        }
    };
    if (screenIdx == -1) {
        if (m_nPlayerCount == 0)
            return;
        for (int slot = 0; slot < kPlayerSlots; ++slot)
            eraseOne(slot, true);
        return;
    }
    const int slot = screenIdx - kPlayerBase;
    if (slot < 0 || slot >= kPlayerSlots)
        return;
    eraseOne(slot, false);
}

void CConfigMan::EraseHost(HostSlot& slot, int screenIdx, bool player) {
    // The slot lock is not held while waiting: the host's own windows may need the manager
    // on the GUI thread before the quit comes up in the queue.
    HostSlot host;
    {
        qv::MutexLock lock(m_slotLock);
        host = slot;
    }
    // A slot that was never started, or was already cleared, has no end event and nothing to wait
    // for.
    if (!host.ended)
        return;
    host.handle.PostQuit();
    // The wait has no time limit: the host is a message order on the GUI thread, where this is called
    // (group and player close), and the wait runs the queue, so the quit posted above comes up.
    const bool ended = platform::ui::UiThreadHost::WaitEnded(host.ended, platform::kInfinite);
    if (ended) {
        if (player)
            DebugTrace("[ %d ] [ %s ] - TSQViewUIThread Close.", screenIdx, "CConfigMan::EraseTSQPlayViewUIThread");
        else
            DebugTrace("[ %d ] %s - UIThread Close.", screenIdx, "CConfigMan::EraseUIThread");
        // The screen is gone: its notices stop with it (the screen normally did so already).
        if (player) {
            // A player's record may already be gone from its slot, so it is checked and held while
            // its notices stop; a live slot keeps a record at all times.
            if (auto option = GetPlayerOption(screenIdx))
                option->m_pNotifyList->StopAll();
        } else {
            LiveOption(screenIdx)->m_pNotifyList->StopAll();
        }
        qv::MutexLock lock(m_slotLock);
        // The lock was free during the wait, so the slot may have been given a new host by now. It
        // is emptied only if it still holds the host that ended; otherwise the new one could no
        // longer be closed.
        if (slot.ended == host.ended)
            slot = HostSlot{};
    } else if (player) {
        DebugTrace("[ %d ] [ %s ] - TSQViewUIThread Failed.", screenIdx, "CConfigMan::EraseTSQPlayViewUIThread");
    } else {
        DebugTrace("[ %d ] %s - UIThread Failed.", screenIdx, "CConfigMan::EraseUIThread");
    }
}

void CConfigMan::EraseUIThread(int slot) {
    // Out-of-range slots are ignored, so callers may loop without knowing which screens are open.
    if (slot < 0 || slot >= kLiveSlots)
        return;
    HostSlot* host = nullptr;
    {
        qv::MutexLock lock(m_slotLock);
        host = &m_liveThreads[std::size_t(slot)];
    }
    EraseHost(*host, slot, false);
}

void CConfigMan::EraseTSQPlayViewUIThread(int slot) {
    if (slot < 0 || slot >= kPlayerSlots)
        return;
    HostSlot* host = nullptr;
    {
        qv::MutexLock lock(m_slotLock);
        host = &m_playerThreads[std::size_t(slot)];
    }
    // The argument is a slot, while the traces and the record lookup in EraseHost want the screen
    // index, so kPlayerBase is added here.
    EraseHost(*host, kPlayerBase + slot, true);
}

void CConfigMan::ClearLiveScreens() {
    {
        qv::MutexLock lock(m_slotLock);
        // The count goes to zero before the notices stop: AddNotify asks IsLive, so from here on
        // it refuses new notices for these screens. The hosts are not ended here; EraseUIThread
        // does that.
        m_nLiveCount = 0;
        m_nEnlargedScreen = -1;
    }
    // LiveOption takes the slot lock for each slot, which is why this loop stands outside the
    // locked block.
    for (int slot = 0; slot < kLiveSlots; ++slot)
        LiveOption(slot)->m_pNotifyList->StopAll();
}

namespace {

// Sets or resets one event when `slot` is 0 to 3, and all four for any other number. Thus -1 means
// all, but so does an index that is out of range by mistake. `shownIdx` goes to the trace only.
template <class EventPtr>
void EventOp(const std::array<EventPtr, 4>& events, int slot, int shownIdx, bool set, const char* name) {
    if (slot >= 0 && slot < 4) {
        DebugTrace("[ %d ] [ %s ] ----------- %s[ %d ]", shownIdx, name, set ? "SetEvent" : "ResetEvent", slot);
        set ? events[std::size_t(slot)]->set() : events[std::size_t(slot)]->reset();
        return;
    }
    DebugTrace("----------- [ %s ] All %s", name, set ? "SetEvent" : "ResetEvent");
    for (auto& e : events)
        set ? e->set() : e->reset();
}

} // namespace

// Copies the shared pointers under the lock, so the events can be signalled after it is released
// and stay alive even if AddScreen puts a new record in a slot meanwhile.
std::array<std::shared_ptr<Event>, CConfigMan::kLiveSlots> CConfigMan::LiveCloseEvents() const {
    qv::MutexLock lock(m_slotLock);
    std::array<std::shared_ptr<Event>, kLiveSlots> events;
    for (std::size_t i = 0; i < events.size(); ++i)
        events[i] = m_spLiveOptions[i]->m_spCloseEvt;
    return events;
}

Event& CConfigMan::ScreenCloseEvent(int slot) const {
    // The returned reference does not keep the event alive; it holds as long as the slot's record,
    // or another owner, does. A slot number out of range throws from LiveOption.
    return *LiveOption(slot)->m_spCloseEvt;
}

void CConfigMan::SetScreenCloseEvt(int idx) {
    // Works on the records that are in the slots now. A screen that is closing should use the
    // overload taking its own record, as the slot may already belong to the next group.
    EventOp(LiveCloseEvents(), idx, idx, true, "CConfigMan::SetScreenCloseEvt");
}

void CConfigMan::SetScreenCloseEvt(const _scr_option_info_& option) {
    // Signals the event of the record passed in, whatever the slot holds now, so a screen that
    // ends late does not mark its successor as closed.
    const int idx = option.m_nScreenIdx;
    DebugTrace("[ %d ] [ %s ] ----------- SetEvent[ %d ]", idx, "CConfigMan::SetScreenCloseEvt", idx);
    option.m_spCloseEvt->set();
}

void CConfigMan::ResetScreenCloseEvt(int idx) {
    EventOp(LiveCloseEvents(), idx, idx, false, "CConfigMan::ResetScreenCloseEvt");
}

void CConfigMan::SetScreenStartEvt(int idx) {
    EventOp(m_hEvtStart, idx, idx, true, "CConfigMan::SetScreenStartEvt");
}

void CConfigMan::ResetScreenStartEvt(int idx) {
    EventOp(m_hEvtStart, idx, idx, false, "CConfigMan::ResetScreenStartEvt");
}

void CConfigMan::SetTSQPlayScreenCloseEvt(int screenIdx) {
    // Turns a screen index into a slot, so kPlayerBase + 1 sets event 1. The -1 is passed through
    // unchanged because it stands for all events.
    EventOp(m_hEvtPlayerClose, screenIdx == -1 ? -1 : screenIdx - kPlayerBase, screenIdx, true,
            "CConfigMan::SetTSQPlayScreenCloseEvt");
}

void CConfigMan::ResetTSQPlayScreenCloseEvt(int screenIdx) {
    EventOp(m_hEvtPlayerClose, screenIdx == -1 ? -1 : screenIdx - kPlayerBase, screenIdx, false,
            "CConfigMan::ResetTSQPlayScreenCloseEvt");
}

// ---- layout ---------------------------------------------------------------------------------

std::array<QRect, 4> CConfigMan::GridCells(const QRect& area) {
    // Cells run top left, top right, bottom left, bottom right. With an odd size the spare pixel
    // goes to the right column and the lower row: 801 x 601 gives widths 400 and 401 and heights
    // 300 and 301.
    const int L = area.left(), T = area.top(), W = area.width(), H = area.height();
    const int w = W / 2, h = H / 2;
    return {QRect(L, T, w, h), QRect(L + w, T, W - w, h), QRect(L, T + h, w, H - h), QRect(L + w, T + h, W - w, H - h)};
}

// Gives the place of a live screen: its cell, or nearly the whole area when it is the enlarged
// one. The result is empty for a bad index and for the screens hidden behind an enlarged one,
// which PlaceNewScreen uses to leave them alone.
QRect CConfigMan::ScreenRect(int idx) const {
    if (idx < 0 || idx >= kLiveSlots)
        return {};
    const int enlarged = m_nEnlargedScreen;
    if (enlarged >= 0) {
        if (idx != enlarged)
            return {};
        const QRect& a = m_rcScreenArea;
        // One pixel stays free at the left and right and two at the bottom: an area of 800 x 600
        // at the origin gives 798 x 598 at (1, 0).
        return QRect(a.left() + 1, a.top(), a.width() - 2, a.height() - 2);
    }
    return CellRect(idx);
}

// Ignores enlargement, since players keep to the grid. In an 800 x 600 area the cells become 399 x
// 299, 400 x 299, 399 x 300 and 400 x 300, so the left column gives up a column of pixels and the
// upper row a row.
QRect CConfigMan::CellRect(int cell) const {
    if (cell < 0 || cell >= kLiveSlots)
        return {};
    QRect r = GridCells(m_rcScreenArea)[std::size_t(cell)];
    // One pixel of each inner border is left free between neighbours.
    static constexpr int kLoseWidth[] = {1, 0, 1, 0};
    static constexpr int kLoseHeight[] = {1, 1, 0, 0};
    r.setWidth(r.width() - kLoseWidth[cell]);
    r.setHeight(r.height() - kLoseHeight[cell]);
    return r;
}

void CConfigMan::ArrangeScreens() {
    const int enlarged = m_nEnlargedScreen;
    for (unsigned i = 0; i < m_nLiveCount && i < unsigned(kLiveSlots); ++i) {
        // The shared pointer is kept for the whole pass, so the record stays valid even if its
        // slot is given another one.
        const auto record = LiveOption(int(i));
        _scr_option_info_& option = *record;
        QWidget* wnd = option.m_pScreenWnd;
        if (enlarged >= 0 && int(i) != enlarged) {
            if (wnd)
                wnd->hide();
            continue;
        }
        const QRect r = ScreenRect(int(i));
        // A shown screen is moved and sized where it is, never hidden and shown again: a window
        // unmapped and mapped again at once may be left unmapped by the window manager, which takes
        // the two in its own time.
        if (wnd) {
            wnd->move(r.topLeft()); // the frame goes to the corner, as a window position does
            wnd->resize(r.size());
        }
        // The position is noted even when the screen has no window yet.
        option.m_ptScreen = r.topLeft();
        // With one screen enlarged, that screen is shown here since it may have been hidden
        // before. In grid mode visibility is left as it is; ShowScreens brings the others back.
        if (enlarged >= 0 && wnd)
            wnd->show();
    }
    // The players keep their own cells, whichever live screen is enlarged.
    struct Move {
        // A guarded pointer, because moving one window can run code that destroys another; that
        // one then reads as null and is skipped below.
        QPointer<QWidget> window;
        int slot;
        QRect place;
    };
    std::vector<Move> moves;
    {
        qv::MutexLock lock(m_slotLock);
        // No window is being placed now, so slot -1 matches no player and each one counts as shown
        // only if its record has a window.
        AssignPlayerPlaces(nullptr, -1);
        for (int s = 0; s < kPlayerSlots; ++s) {
            const auto& option = m_spPlayerOptions[std::size_t(s)];
            if (option && option->m_pScreenWnd && !option->m_bEnlarged && m_playerPlaces[std::size_t(s)].cell >= 0)
                moves.push_back({option->m_pScreenWnd, s, PlaceRect(m_playerPlaces[std::size_t(s)])});
        }
    }
    // Moved without the slot lock: a move may come back into the manager.
    for (const Move& m : moves)
        if (m.window)
            FitPlayer(m.window, m.slot, m.place);
}

void CConfigMan::PlaceNewScreen(QWidget* screen, int idx) const {
    const QRect r = ScreenRect(idx);
    if (!screen || r.isEmpty())
        return;
    screen->move(r.topLeft());
    screen->resize(r.size());
}

void CConfigMan::AssignPlayerPlaces(const QWidget* placing, int placingSlot) {
    // Gives each shown player a grid cell and a depth, the number of captions above it there. The
    // slot lock must be held. The first pass keeps places that are still good, the second fills in
    // the rest. With two live screens the cells start as 1, 1, 0, 0, so the first player gets cell
    // 2 and the second cell 3, both at depth 0.
    const int live = int(std::min<unsigned>(m_nLiveCount, unsigned(kLiveSlots)));
    // How many screens' captions lie at the top of each cell: the next player there goes below them.
    std::array<int, kLiveSlots> stacked{};
    for (int c = 0; c < live; ++c)
        stacked[std::size_t(c)] = 1;
    const auto shown = [&](int s) QV_REQUIRES(m_slotLock) {
        if (!m_bPlayerUsed[std::size_t(s)])
            return false;
        // The player being placed may not have its window in the record yet, so the window passed
        // in decides for that slot.
        if (s == placingSlot)
            return placing != nullptr;
        const auto& option = m_spPlayerOptions[std::size_t(s)];
        return option && option->m_pScreenWnd;
    };
    std::array<bool, kPlayerSlots> kept{};
    for (int s = 0; s < kPlayerSlots; ++s) {
        PlayerPlace& place = m_playerPlaces[std::size_t(s)];
        if (!shown(s)) {
            // A player that is gone or has no window loses its place, which frees the cell for the
            // others.
            place = {};
            continue;
        }
        // A player's own cell stays its own until a live screen comes into it.
        if (place.cell < 0 || (place.depth == 0 && place.cell < live))
            continue;
        kept[std::size_t(s)] = true;
        // The next free depth lies below the deepest player kept, so a gap left by a closed one is
        // not used again: if the player at depth 0 has gone and the one at depth 1 stays, the
        // count is 2.
        stacked[std::size_t(place.cell)] = std::max(stacked[std::size_t(place.cell)], place.depth + 1);
    }
    for (int s = 0; s < kPlayerSlots; ++s) {
        if (!shown(s) || kept[std::size_t(s)])
            continue;
        int cell = -1;
        for (int c = 0; c < kLiveSlots && cell < 0; ++c)
            if (stacked[std::size_t(c)] == 0)
                cell = c;
        // No cell is free: into a player's cell, below the captions there, so no live picture is covered;
        // with players in no cell of their own, below a live screen's caption, the lower row first, where
        // no other screen's caption lies below the player.
        for (int c = live; c < kLiveSlots && cell < 0; ++c)
            if (stacked[std::size_t(c)] > 0 && (cell < 0 || stacked[std::size_t(c)] < stacked[std::size_t(cell)]))
                cell = c;
        if (cell < 0) {
            // The strict comparison keeps the earlier cell on a tie. With four live screens each
            // cell counts 1, so the first player goes to cell 2 at depth 1, and the next to cell
            // 3, which is then the lower count.
            for (const int c : {2, 3, 0, 1})
                if (cell < 0 || stacked[std::size_t(c)] < stacked[std::size_t(cell)])
                    cell = c;
        }
        // The count before the increase is the depth of this player; raising it afterwards puts
        // the next one in this cell one caption lower.
        m_playerPlaces[std::size_t(s)] = {cell, stacked[std::size_t(cell)]};
        ++stacked[std::size_t(cell)];
    }
}

QRect CConfigMan::PlaceRect(const PlayerPlace& place) const {
    // setTop moves the upper edge and leaves the bottom where it is, so a deeper player gets lower
    // in height and still ends with its cell. Depth 0 gives the cell unchanged.
    QRect r = CellRect(place.cell);
    if (!r.isEmpty())
        r.setTop(r.top() + place.depth * kScreenCaptionHeight);
    return r;
}

void CConfigMan::FitPlayer(QWidget* screen, int slot, const QRect& r) {
    PlayerLeast& least = m_playerLeast[std::size_t(slot)];
    // The window's own minimum is noted once, before it is cut down below. Reading it again on
    // each call would take the reduced value for the real one: a 640 x 480 minimum cut to a 400 x
    // 300 cell must return to 640 x 480 when the cell grows to 800 x 600.
    if (least.window != screen)
        least = {screen, screen->minimumSize()};
    // A player keeps its least size for the user's resizing, but no more than its cell holds.
    screen->setMinimumSize(least.size.boundedTo(r.size()));
    screen->move(r.topLeft()); // the frame goes to the corner, as a window position does
    screen->resize(r.size());
}

void CConfigMan::PlacePlayer(QWidget* screen, int screenIdx) {
    const int slot = screenIdx - kPlayerBase;
    // Ignores live indices, slots out of range and calls made while the screen area is still
    // empty, as there would be no cell to fit into.
    if (!screen || !IsPlayerSlot(screenIdx) || slot >= kPlayerSlots || m_rcScreenArea.isEmpty())
        return;
    QRect place;
    {
        qv::MutexLock lock(m_slotLock);
        const auto& option = m_spPlayerOptions[std::size_t(slot)];
        // An enlarged player keeps its size; ArrangeScreens leaves it out for the same reason.
        if (option && option->m_bEnlarged)
            return;
        AssignPlayerPlaces(screen, slot);
        place = PlaceRect(m_playerPlaces[std::size_t(slot)]);
    }
    // Done after the lock is released, because moving a window may come back into the manager.
    if (!place.isEmpty())
        FitPlayer(screen, slot, place);
}

void CConfigMan::OwnByMainWindow(QWidget* screen) const {
    QWidget* main = m_pMainWnd;
    // Does nothing when the main window already owns the screen. That matters because
    // QWidget::setParent hides the window, so a needless call would make a visible screen vanish;
    // a caller must show the screen after a real change.
    if (!screen || !main || screen->parentWidget() == main)
        return;
    // Still a window of its own (its hints kept), placed in desktop coordinates as before; a tool
    // window, the kind the window system keeps above the window that owns it.
    screen->setParent(main, (screen->windowFlags() & ~Qt::WindowType_Mask) | Qt::Tool);
}

void CConfigMan::ShowScreens() {
    // Changes visibility only; positions and sizes come from ArrangeScreens. While one screen is
    // enlarged the other live ones are hidden.
    const int enlarged = m_nEnlargedScreen;
    for (unsigned i = 0; i < m_nLiveCount && i < unsigned(kLiveSlots); ++i) {
        QWidget* wnd = LiveOption(int(i))->m_pScreenWnd;
        if (!wnd)
            continue;
        if (enlarged < 0 || int(i) == enlarged)
            wnd->show();
        else
            wnd->hide();
    }
}

void CConfigMan::HideScreens() {
    for (unsigned i = 0; i < m_nLiveCount && i < unsigned(kLiveSlots); ++i)
        if (QWidget* wnd = LiveOption(int(i))->m_pScreenWnd)
            wnd->hide();
}

// ---- option records -------------------------------------------------------------------------

bool CConfigMan::IsLive(int idx) const {
    // Depends on the number of open screens: with two open, indices 0 and 1 are live, while 2 and
    // 3 are not, although their slots hold records too.
    return idx >= 0 && idx < kPlayerBase && unsigned(idx) < m_nLiveCount && idx < kLiveSlots;
}

// Finds the record of an open live screen or a player, or null. The pointer does not keep the
// record alive once the lock is released, so code that may run while a screen closes should hold
// the shared pointer from LiveOption or GetPlayerOption.
_scr_option_info_* CConfigMan::Record(int idx) const {
    if (IsLive(idx))
        return LiveOption(idx).get();
    if (idx >= kPlayerBase && idx < kPlayerBase + kPlayerSlots) {
        qv::MutexLock lock(m_slotLock);
        return m_spPlayerOptions[std::size_t(idx - kPlayerBase)].get();
    }
    return nullptr;
}

std::shared_ptr<_scr_option_info_> CConfigMan::LiveOption(int slot) const {
    qv::MutexLock lock(m_slotLock);
    // at() throws for a slot out of range, so callers check the index first.
    return m_spLiveOptions.at(std::size_t(slot));
}

_scr_option_info_* CConfigMan::GetOption(int idx) const {
    // Unlike Record, this gives the record of a live slot whether or not its screen is open: with
    // two screens open, index 3 still returns one.
    if (idx >= 0 && idx < kLiveSlots)
        return LiveOption(idx).get();
    return Record(idx);
}

std::shared_ptr<_scr_option_info_> CConfigMan::GetPlayerOption(int screenIdx) const {
    // Null for an index outside the player range and for a player that is closed; otherwise the
    // caller shares the record and may keep using it while the player closes.
    if (screenIdx < kPlayerBase || screenIdx >= kPlayerBase + kPlayerSlots)
        return nullptr;
    qv::MutexLock lock(m_slotLock);
    return m_spPlayerOptions[std::size_t(screenIdx - kPlayerBase)];
}

void CConfigMan::LoadScreenConfig(_scr_option_info_& option) {
    CDBManager* db = Db();
    const std::vector<SqlValue> keys{Utf8(option.m_strGroupID), Utf8(option.m_strCameraID)};
    CSqlite3QueryPtr row =
        db->SelectQuery(SqlStatement("SELECT * FROM CONFIG_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ?", keys));
    // A failed query or a camera without a row skips the block, so the record keeps the values it
    // was created with.
    if (row && row->GetStatement() && row->GetRowCount() > 0 && row->HasRow()) {
        auto i = [&](const char* column) { return DbTextToInt(row->GetField(column)); };
        auto f = [&](const char* column) { return float(DbTextToReal(row->GetField(column))); };
        option.m_bShowCurrentTime = i("SHOW_CURRENTTIME");
        option.m_bShowMinMaxTemp = i("SHOW_MINMAX_TEMP");
        option.m_bShowMinMax = i("SHOW_MINMAX");
        option.m_nPalette = i("PALETTE");
        option.m_bInvert = i("INVERT");
        option.m_bMirror = i("MIRROR");
        option.m_bFlip = i("FLIP");
        option.m_nBoxBlur = i("BOX_BLUR");
        option.m_nSharpenFilter = i("SHARPEN_FILTER");
        option.m_nFrameRate = i("FRAME_RATE");
        option.m_fEmissivity = f("EMISSIVITY");
        option.m_fAtmTemp = f("ATM_TEMP");
        option.m_fAtmTrans = f("ATM_TRANS");
        // Read as a whole number, in step with SetZeroOffset, which stores it as one.
        option.m_fZeroOffset = float(i("ZERO_OFFSET"));
        option.m_bAlarm = i("ALARM");
        option.m_nAGCScale = i("AGC_SCALE");
        option.m_nAGCPlateau = i("AGC_PLATEAU");
        option.m_nAGCTDE = i("AGC_TDE");
        // Every screen opens in automatic gain mode, whatever was stored.
        option.m_nAGCMode = 2;
        // The stored temperature limits are not read back; both start at zero each time a screen
        // opens.
        option.m_fAGCMinTemp = 0.0f;
        option.m_fAGCMaxTemp = 0.0f;
    }

    CSqlite3QueryPtr env =
        db->SelectQuery(SqlStatement("SELECT * FROM ENVIRONMENT_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ?", keys));
    if (env && env->GetStatement() && env->GetRowCount() > 0 && env->HasRow()) {
        // Starts from the present values and puts the whole set back at the end, so fields without
        // a column keep what they had.
        _environment_info_ e = option.GetEnvInfo();
        auto i = [&](const char* column) { return DbTextToInt(env->GetField(column)); };
        auto b = [&](const char* column) { return i(column) != 0; };
        const QString folder = CUtilManager::GetExeFolder();
        e.m_strOutputPath = FromUtf8(env->GetField("OUTPUT_PATH"));
        // An empty stored folder is replaced by the program's own, so exports have a place to go;
        // the ROI folder below is treated in the same way.
        if (e.m_strOutputPath.isEmpty())
            e.m_strOutputPath = folder;
        e.m_strOutputROIFilePath = FromUtf8(env->GetField("OUTPUT_ROI_FILE_PATH"));
        if (e.m_strOutputROIFilePath.isEmpty())
            e.m_strOutputROIFilePath = folder;
        e.m_bAutomaticFileName = b("AUTOMATIC_FILENAME");
        e.m_bRealSize = b("IMG_REALSIZE");
        e.m_bIncColorBar = b("IMG_INC_COLORBAR");
        e.m_bShowTemp = b("IMG_SHOW_TEMP");
        e.m_bShowMinMax = b("IMG_SHOW_MINMAX");
        e.m_bShowROI = b("IMG_SHOW_ROI");
        e.m_bShowROIName = b("IMG_SHOW_ROI_NAME");
        e.m_bTimeStamp = b("IMG_TIMESTAMP_ENABLE");
        e.m_bTitle = b("IMG_TITLE_ENABLE");
        e.m_nTimeStampDateType = i("IMG_TIMESTAMP_DATE_TYPE");
        e.m_nTimeStampLoc = i("IMG_TIMESTAMP_LOC");
        e.m_strTitleText = FromUtf8(env->GetField("IMG_TITLE_TEXT"));
        e.m_nImgInterval = i("IMG_INTERVAL");
        e.m_nCSVInterval = i("CSV_INTERVAL");
        e.m_nROICSVInterval = i("ROICSV_INTERVAL");
        e.m_nROIStatCSVInterval = i("ROISTATCSV_INTERVAL");
        option.SetEnvInfo(e);
        // The drive that this screen writes to joins the free-space watch.
        if (!e.m_strOutputPath.isEmpty())
            AddWatchDrive(DriveRootOf(e.m_strOutputPath));
    }
}

void CConfigMan::LoadTSQPlayerConfig(_scr_option_info_& option) {
    // The table is read without a key, so each player starts with the same folders. An empty
    // folder is taken as it is here, without the fallback that live screens have.
    CSqlite3QueryPtr row = Db()->SelectQuery(SqlStatement("SELECT * FROM TSQPLAYER_INFO"));
    if (row && row->GetStatement() && row->GetRowCount() > 0 && row->HasRow()) {
        _environment_info_ e = option.GetEnvInfo();
        e.m_strOutputPath = FromUtf8(row->GetField("TSQ_OUTPUT_PATH"));
        e.m_strOutputROIFilePath = FromUtf8(row->GetField("TSQ_OUTPUT_ROI_FILE_PATH"));
        option.SetEnvInfo(e);
    }
}

void CConfigMan::StoreConfig(const _scr_option_info_& option, const char* column, SqlValue value) {
    // Column names come from this file only; the values and keys are bound.
    SqlStatement update(std::string("UPDATE CONFIG_INFO SET ") + column + " = ? WHERE GROUP_ID = ? AND CAMERA_ID = ?",
                        {std::move(value), Utf8(option.m_strGroupID), Utf8(option.m_strCameraID)});
    // An UPDATE changes existing rows only, so for a camera without a CONFIG_INFO row the new
    // value lasts as long as the record does.
    Db()->ExecuteQuery(update, false);
}

void CConfigMan::StoreIntSetting(int idx, const char* column, std::atomic<int> _scr_option_info_::*field, int value) {
    // Common path of the integer setters: the member pointer selects the field, and `column` must
    // name the matching column. The record changes for live and player screens alike, but only a
    // live screen has a row to write. An unknown index is ignored, and the value is not checked
    // for range.
    _scr_option_info_* option = Record(idx);
    if (!option)
        return;
    (option->*field) = value;
    if (IsLive(idx))
        StoreConfig(*option, column, value);
}

void CConfigMan::StoreFloatSetting(int idx, const char* column, std::atomic<float> _scr_option_info_::*field,
                                   float value, bool asText) {
    // As StoreIntSetting, with the choice of how the number is written; the record receives the
    // full value in either case.
    _scr_option_info_* option = Record(idx);
    if (!option)
        return;
    (option->*field) = value;
    if (!IsLive(idx))
        return;
    // As text the value goes through SqlRealText; otherwise the fraction is cut off towards zero,
    // so 1.7 is stored as 1 and -1.7 as -1, while the record still holds the fraction until the
    // settings are next loaded.
    if (asText)
        StoreConfig(*option, column, SqlRealText(value, 2));
    else
        StoreConfig(*option, column, int(value));
}

void CConfigMan::Toggle(int idx, const char* column, std::atomic<int> _scr_option_info_::*field) {
    // Any non-zero value counts as on and becomes 0, so after the first toggle the field and the
    // column hold 0 or 1.
    _scr_option_info_* option = Record(idx);
    if (!option)
        return;
    StoreIntSetting(idx, column, field, (option->*field) ? 0 : 1);
}

void CConfigMan::ToggleShowMinMax(int idx) {
    Toggle(idx, "SHOW_MINMAX", &_scr_option_info_::m_bShowMinMax);
}
void CConfigMan::ToggleShowMinMaxTemp(int idx) {
    Toggle(idx, "SHOW_MINMAX_TEMP", &_scr_option_info_::m_bShowMinMaxTemp);
}
void CConfigMan::ToggleShowCurrentTime(int idx) {
    Toggle(idx, "SHOW_CURRENTTIME", &_scr_option_info_::m_bShowCurrentTime);
}
void CConfigMan::ToggleInvert(int idx) {
    Toggle(idx, "INVERT", &_scr_option_info_::m_bInvert);
}
void CConfigMan::ToggleMirror(int idx) {
    Toggle(idx, "MIRROR", &_scr_option_info_::m_bMirror);
}
void CConfigMan::ToggleFlip(int idx) {
    Toggle(idx, "FLIP", &_scr_option_info_::m_bFlip);
}
void CConfigMan::SetBoxBlur(int idx, int v) {
    StoreIntSetting(idx, "BOX_BLUR", &_scr_option_info_::m_nBoxBlur, v);
}
void CConfigMan::SetSharpenFilter(int idx, int v) {
    StoreIntSetting(idx, "SHARPEN_FILTER", &_scr_option_info_::m_nSharpenFilter, v);
}
void CConfigMan::SetAlarm(int idx, int on) {
    StoreIntSetting(idx, "ALARM", &_scr_option_info_::m_bAlarm, on);
}
void CConfigMan::SetFrameRate(int idx, int v) {
    StoreIntSetting(idx, "FRAME_RATE", &_scr_option_info_::m_nFrameRate, v);
}
void CConfigMan::SetPalette(int idx, int v) {
    StoreIntSetting(idx, "PALETTE", &_scr_option_info_::m_nPalette, v);
}
void CConfigMan::SetEmissivity(int idx, float v) {
    StoreFloatSetting(idx, "EMISSIVITY", &_scr_option_info_::m_fEmissivity, v, true);
}
void CConfigMan::SetAtmTemp(int idx, float v) {
    StoreFloatSetting(idx, "ATM_TEMP", &_scr_option_info_::m_fAtmTemp, v, true);
}
void CConfigMan::SetAtmTrans(int idx, float v) {
    StoreFloatSetting(idx, "ATM_TRANS", &_scr_option_info_::m_fAtmTrans, v, true);
}
// The one setting here that passes false for text: its column holds a whole number, and
// LoadScreenConfig reads it as such.
void CConfigMan::SetZeroOffset(int idx, float v) {
    StoreFloatSetting(idx, "ZERO_OFFSET", &_scr_option_info_::m_fZeroOffset, v, false);
}
// The mode is written to the row, but LoadScreenConfig sets 2 when a screen opens, so the choice
// does not outlast the screen.
void CConfigMan::SetAGCMode(int idx, int v) {
    StoreIntSetting(idx, "AGC_MODE", &_scr_option_info_::m_nAGCMode, v);
}
void CConfigMan::SetAGCScale(int idx, int v) {
    StoreIntSetting(idx, "AGC_SCALE", &_scr_option_info_::m_nAGCScale, v);
}
void CConfigMan::SetAGCMinTemp(int idx, float v) {
    StoreFloatSetting(idx, "AGC_MIN_TEMP", &_scr_option_info_::m_fAGCMinTemp, v, true);
}
void CConfigMan::SetAGCMaxTemp(int idx, float v) {
    StoreFloatSetting(idx, "AGC_MAX_TEMP", &_scr_option_info_::m_fAGCMaxTemp, v, true);
}
void CConfigMan::SetAGCPlateau(int idx, int v) {
    StoreIntSetting(idx, "AGC_PLATEAU", &_scr_option_info_::m_nAGCPlateau, v);
}
void CConfigMan::SetAGCTDE(int idx, int v) {
    StoreIntSetting(idx, "AGC_TDE", &_scr_option_info_::m_nAGCTDE, v);
}

void CConfigMan::SetOutputROIFilePath(int idx, const QString& folder) {
    // Players are turned away here; their ROI folder is kept by SetTSQROIFilePath.
    if (!IsLive(idx))
        return;
    const auto record = LiveOption(idx);
    if (!record)
        return;
    _scr_option_info_& option = *record;
    {
        // The environment lock covers the assignment only and is released before the database is
        // called.
        qv::MutexLock lock(option.m_envLock);
        option.m_envInfo.m_strOutputROIFilePath = folder;
    }
    // Kept in the row too: the next start opens the ROI file dialogs in the same folder.
    Db()->ExecuteQuery(
        SqlStatement("UPDATE ENVIRONMENT_INFO SET OUTPUT_ROI_FILE_PATH = ? WHERE GROUP_ID = ? AND CAMERA_ID = ?",
                     {Utf8(folder), Utf8(option.m_strGroupID), Utf8(option.m_strCameraID)}),
        false);
}

void CConfigMan::SetCursorZone(int idx, int zone) {
    // Kept in the record only, with nothing written to the database.
    if (_scr_option_info_* option = Record(idx))
        option->m_nCursorZone = zone;
}

int CConfigMan::GetZoomImage(int idx) const {
    // Like the getters below, gives a neutral value for a screen that is not open, so callers need
    // no check of their own.
    const _scr_option_info_* o = Record(idx);
    return o ? o->m_bZoomImage.load() : 0;
}

float CConfigMan::GetAGCMinTemp(int idx) const {
    const _scr_option_info_* o = Record(idx);
    return o ? o->m_fAGCMinTemp.load() : 0.0f;
}

float CConfigMan::GetAGCMaxTemp(int idx) const {
    const _scr_option_info_* o = Record(idx);
    return o ? o->m_fAGCMaxTemp.load() : 0.0f;
}

bool CConfigMan::IsAlarmOn(int idx) const {
    const _scr_option_info_* o = Record(idx);
    return o && o->m_bAlarm != 0;
}

bool CConfigMan::IsDefaultTempCorrection(int idx) const {
    const _scr_option_info_* o = Record(idx);
    // The floats are compared exactly. That works for stored values too: 0.95 read as a double and
    // cast to float is the same number as 0.95f. A screen without a record counts as not default.
    return o && o->m_fEmissivity == 0.95f && o->m_fAtmTemp == 20.0f && o->m_fAtmTrans == 1.0f &&
           o->m_fZeroOffset == 0.0f;
}

QString CConfigMan::GetScreenTitle(int idx) const {
    const _scr_option_info_* o = Record(idx);
    return o ? o->m_strTitle : QString();
}

QPoint CConfigMan::ClampPointToImage(int idx, QPoint point, int width, int height, bool flag) const {
    if (!Record(idx))
        return point;
    // The flag raises the lowest allowed coordinate from 0 to 1. In a 640 x 480 image x then runs
    // from 1 to 639 instead of 0 to 639.
    const int b = flag ? 1 : 0;
    // std::clamp needs its low bound not to exceed the high one, so the high bound is raised to
    // `b` for an image of no width or height. For an unknown screen the point was returned
    // unchanged above.
    return QPoint(std::clamp(point.x(), b, std::max(b, width - 1)), std::clamp(point.y(), b, std::max(b, height - 1)));
}

// Slides a rectangle back into the image without changing its size. In an image 640 wide, a
// rectangle at x = 600 with width 100 ends at 700, which is 61 past 639, so it moves to 539. One
// at x = -10 moves to 0.
QRect CConfigMan::KeepRectInImage(const QRect& rect, int width, int height) {
    // Windows-style edges: right and bottom are the far coordinates (left + width).
    int left = rect.left(), top = rect.top();
    // Worked out from the width because QRect::right() is one less than left + width.
    int right = rect.left() + rect.width(), bottom = rect.top() + rect.height();
    if (left < 0) {
        right -= left;
        left = 0;
    } else if (right > width - 1) {
        const int excess = right - (width - 1);
        left -= excess;
        right -= excess;
    }
    if (top < 0) {
        bottom -= top;
        top = 0;
    } else if (bottom > height - 1) {
        const int excess = bottom - (height - 1);
        top -= excess;
        bottom -= excess;
    }
    // A rectangle larger than the image keeps its near edge inside.
    if (left < 0) {
        // Reached when pushing the far edge in has driven the near one below zero. At width 700 in
        // a 640 image, left becomes -61 and is brought back to 0, so the rectangle keeps its width
        // and runs over the far edge.
        right -= left;
        left = 0;
    }
    if (top < 0) {
        bottom -= top;
        top = 0;
    }
    return QRect(left, top, right - left, bottom - top);
}

void CConfigMan::SetPlayerFolders(const QString& load, const QString& output, const QString& roiFile) {
    // The three folders change under one lock, so a reader does not find a mix of old and new
    // ones.
    qv::MutexLock lock(m_slotLock);
    m_strTSQLoadPath = load;
    m_strTSQOutputPath = output;
    m_strTSQROIFilePath = roiFile;
}

void CConfigMan::SetTSQROIFilePath(const QString& folder) {
    qv::MutexLock lock(m_slotLock);
    m_strTSQROIFilePath = folder;
}

QString CConfigMan::GetTSQLoadPath() const {
    CGroupManager* store = nullptr;
    {
        qv::MutexLock lock(m_slotLock);
        if (!m_strTSQLoadPath.isEmpty())
            return m_strTSQLoadPath;
        // Just the pointer is taken under the lock; the store is asked after it is released. If it
        // has no folders either, the result is an empty string.
        store = m_pGroupStore;
    }
    // Not handed over yet: the group store keeps what it loaded from TSQPLAYER_INFO.
    CGroupManager::PlayerFolders folders;
    if ((store ? *store : CGroupManager::GetInstance()).GetPlayerFolders(folders))
        return FromUtf8(folders.loadPath);
    return {};
}

// ---- free-space watch -----------------------------------------------------------------------

QString CConfigMan::DriveRootOf(const QString& path) {
    return CFreeSpaceWatch::DriveRootOf(path);
}

void CConfigMan::BindFreeSpaceWatch(CFreeSpaceWatch& watch) {
    m_pWatch = &watch;
    // The watch knows screens by index only. These callbacks give it a screen's output folder, put
    // a notice on a screen, and send a message box to the main frame. The first returns nothing
    // for a closed screen, which differs from an open one with an empty folder.
    watch.BindScreens(
        [this](int idx) -> std::optional<QString> {
            if (idx >= kPlayerBase) {
                // Held while it is read: the player may close meanwhile.
                if (std::shared_ptr<_scr_option_info_> option = GetPlayerOption(idx))
                    return option->GetEnvInfo().m_strOutputPath;
                return std::nullopt;
            }
            if (!IsLive(idx))
                return std::nullopt;
            return LiveOption(idx)->GetEnvInfo().m_strOutputPath;
        },
        [this](int idx, const QString& text, QWidget* window, const QString& key, COLORREF colour) {
            // The watch's notices are all about a drive running short of space.
            return AddNotify(idx, text, QString(), window, false, false, platform::kInfinite, key, colour,
                             NoticeKind::Warning);
        },
        [this](std::unique_ptr<_msgbox_info_> info) {
            // The box is posted and not shown here, so it opens when the main frame handles the
            // message; ownership of the info moves with it.
            platform::ui::PostValue(m_hMainFrame, platform::ui::kWmUser + 54, std::move(info));
        });
}

void CConfigMan::AddWatchDrive(const QString& drive) {
    // From here to ResetDriveNotices the calls go straight to the bound watch, which holds the
    // drive states and notice counts; the manager keeps none of its own.
    FreeSpaceWatch().AddWatchDrive(drive);
}

void CConfigMan::InsertWatchDrive(const QString& drive) {
    FreeSpaceWatch().InsertWatchDrive(drive);
}

std::optional<CFreeSpaceWatch::DriveSnapshot> CConfigMan::FindWatchDrive(const QString& drive) const {
    return FreeSpaceWatch().FindWatchDrive(drive);
}

int CConfigMan::GetDriveState(const QString& path) const {
    return FreeSpaceWatch().GetDriveState(path);
}

void CConfigMan::GetFreeSpaceofDrive() {
    FreeSpaceWatch().GetFreeSpaceofDrive();
}

bool CConfigMan::CountDriveWarningNotice(int idx) {
    return FreeSpaceWatch().CountDriveWarningNotice(idx);
}

bool CConfigMan::CountDriveErrorNotice(int idx) {
    return FreeSpaceWatch().CountDriveErrorNotice(idx);
}

bool CConfigMan::CountDriveWarningBox(int idx) {
    return FreeSpaceWatch().CountDriveWarningBox(idx);
}

bool CConfigMan::CountDriveErrorBox(int idx) {
    return FreeSpaceWatch().CountDriveErrorBox(idx);
}

void CConfigMan::NotifyDiskSpaceWarning(int idx, const QString& drive, QWidget* window) {
    FreeSpaceWatch().NotifyDiskSpaceWarning(idx, drive, window);
}

void CConfigMan::NotifyDiskSpaceError(int idx, const QString& drive, QWidget* window) {
    FreeSpaceWatch().NotifyDiskSpaceError(idx, drive, window);
}

void CConfigMan::ShowDiskSpaceWarningBox(const QString& drive) {
    FreeSpaceWatch().ShowDiskSpaceWarningBox(drive);
}

void CConfigMan::ShowDiskSpaceErrorBox(const QString& drive) {
    FreeSpaceWatch().ShowDiskSpaceErrorBox(drive);
}

void CConfigMan::ResetDriveNotices() {
    FreeSpaceWatch().ResetDriveNotices();
}

// ---- notices --------------------------------------------------------------------------------

std::shared_ptr<_cam_notify_> CConfigMan::AddNotify(int idx, const QString& text, const QString& subText,
                                                    QWidget* window, bool timed, bool style, std::uint32_t lifetimeMs,
                                                    const QString& key, COLORREF colour, NoticeKind kind) {
    // The record is held while the notice goes in: its screen may close meanwhile.
    std::shared_ptr<_scr_option_info_> option;
    // Player indices are looked up by slot, live ones must belong to an open screen. In any other
    // case no notice is made and the caller gets null.
    if (idx >= kPlayerBase)
        option = GetPlayerOption(idx);
    else if (IsLive(idx))
        option = LiveOption(idx);
    if (!option)
        return nullptr;
    // Covers both the number and the insertion, so notices added from two threads get different
    // ids and enter the list in the order of those ids.
    qv::MutexLock lock(option->m_noticeLock);
    const int id = option->m_nNotifyCount++;
    return option->m_pNotifyList->AddNotify(id, idx, text, subText, window, timed, style, lifetimeMs, key, colour,
                                            kind);
}
