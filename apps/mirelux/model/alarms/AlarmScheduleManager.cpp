/*
 * Runs one thread per alarm, which tests the alarm's conditions every 50 ms and switches its
 * sound, digital outputs, file jobs and recording. Callers send START, STOP and EXIT through the
 * record's events, and the thread alone walks the alarm through on-delay, on, off-delay and
 * interval. The alarm list belongs to the host and is guarded by the host's lock, while m_threads
 * tracks the running threads under its own. Masks on the ROI records tell the drawing side which
 * alarms are on. Init binds the host and starts threads for the listed alarms, and the host must
 * stay valid until those threads have ended.
 */
#include "model/alarms/AlarmScheduleManager.h"

#include "model/camdata/ImageDataInfo.h"
#include "common/DebugTrace.h"
#include "common/ThreadPoolEx.h"
#include "model/output/OutputListManager.h"
#include "model/recording/RecordFileNames.h"
#include "model/recording/RecordingHost.h"
#include "framework/util/UtilManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// Milliseconds between passes of a started alarm, and so the resolution of every delay below.
constexpr std::uint32_t kEvalPeriod = 50;
// Length of each half of the blink, in milliseconds; a switch happens at the first pass after it
// has gone by.
constexpr std::uint32_t kBlinkMs = 300;

// Output kinds and stop codes of the alarm jobs.
constexpr int kKindCSV = 16, kKindROICSV = 18, kKindStatROICSV = 20, kKindImage = 22, kKindRecord = 24;
// Takes the place of kKindRecord for a one-time alarm; StartAlarmOutput makes the swap.
constexpr int kKindSingleFrame = 15;

class SystemClock final : public IAlarmClock {
public:
    std::uint32_t Tick() override {
        using namespace std::chrono;
        // The steady clock does not jump when the local time is changed. Cutting to 32 bits makes
        // it wrap after about 49.7 days, which unsigned differences survive: from 4294967290 to 4
        // is 10 ms.
        return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    QDateTime Now() override { return QDateTime::currentDateTime(); }
    int WaitAny(std::initializer_list<platform::Event*> events, std::uint32_t timeoutMs) override {
        return platform::Event::waitAny(events, timeoutMs);
    }
};

// The shared due test of ticks: unsigned difference strictly above the interval; restamps.
bool Elapsed(std::uint32_t now, std::uint32_t& stamp, std::uint32_t interval) {
    // The stamp goes in by reference, so the call can move it on to the present tick.
    return COutputListManager::IsTimeElapsed(stamp, interval, now);
}

} // namespace

IAlarmClock& SystemAlarmClock() {
    static SystemClock clock;
    return clock;
}

namespace {
// Atomic because alarm threads may read it while it is replaced. The pointer is not owned: an
// installed clock must outlive the threads that already hold a reference to it.
std::atomic<IAlarmClock*> g_programClock{nullptr};
} // namespace

IAlarmClock& ProgramAlarmClock() {
    IAlarmClock* clock = g_programClock.load();
    return clock ? *clock : SystemAlarmClock();
}

void SetProgramAlarmClock(IAlarmClock* clock) {
    g_programClock = clock;
}

CAlarmScheduleManager::CAlarmScheduleManager(int screenIdx) : m_nScreenIdx(screenIdx) {}

CAlarmScheduleManager::~CAlarmScheduleManager() {
    constexpr const char* fn = "CAlarmScheduleManager::~CAlarmScheduleManager";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    // The threads call back into this object: none may outlive it.
    std::vector<std::shared_ptr<_alarm_schedule_info_>> left;
    {
        qv::MutexLock lock(m_threadsLock);
        // Takes the threads out under the lock and waits without it. The host must still be valid
        // here, because a thread that ends runs AlarmStop and may switch outputs off through it.
        left.swap(m_threads);
    }
    for (const auto& a : left) {
        a->RequestStop(false);
        a->m_hEvtExit->set();
    }
    // Without a bound on purpose: a thread still running would call into the freed object. Each one
    // waits on its exit event between passes, and a pass posts to the GUI rather than waiting for it.
    for (const auto& a : left)
        a->m_hEvtDone->wait(platform::kInfinite);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
}

// ---------------------------------------------------------------- list operations

void CAlarmScheduleManager::Init(int screenIdx, IAlarmHost* host) {
    // The old threads must end while m_pHost still names the old host, so that their sounds and
    // outputs are stopped where they were started.
    Clear();
    m_nScreenIdx = screenIdx;
    m_pHost = host;
    {
        // Alarms of the previous host no longer hold a port. A stale entry would keep the first
        // alarm of the new host from switching the port on.
        qv::MutexLock lock(m_secDigitalOut);
        m_digitalHolders[0].clear();
        m_digitalHolders[1].clear();
    }
    if (!m_pHost)
        return;
    // The list lock is held while StartThread takes m_threadsLock. Code that needs both must take
    // them in this order to avoid a deadlock.
    qv::MutexLock lock(m_pHost->AlarmListLock());
    for (const auto& a : m_pHost->Alarms())
        if (a)
            StartThread(a);
}

void CAlarmScheduleManager::StartThread(const std::shared_ptr<_alarm_schedule_info_>& alarm) {
    // A working copy has no events to wait on, so it gets no thread.
    if (!alarm->m_hEvtExit)
        return;
    const std::string name =
        FormatString("[ %d ] [ AlarmIdx : %d ] AlarmScheduleThread", m_nScreenIdx, alarm->ALARM_IDX);
    {
        qv::MutexLock lock(m_threadsLock);
        // Registered before the thread runs, so that Clear and the destructor can find it from its
        // first moment.
        m_threads.push_back(alarm);
    }
    auto* thread = CThreadPoolEx::GetInstance().CreateThread<CAlarmScheduleManager>(name);
    // The thread holds its own reference: a removal that gives up waiting frees nothing it uses.
    auto* arg = new std::shared_ptr<_alarm_schedule_info_>(alarm);
    // A result of 0 means that no thread runs: the argument is still ours to free, and DONE is set
    // so that nobody waits for a thread that never existed. Otherwise the thread frees the
    // argument.
    if (thread->Run(this, &CAlarmScheduleManager::AlarmScheduleThread, arg) == 0) {
        delete arg;
        alarm->m_hEvtDone->set();
        qv::MutexLock lock(m_threadsLock);
        std::erase(m_threads, alarm);
    }
}

void CAlarmScheduleManager::AddAlarm(const std::shared_ptr<_alarm_schedule_info_>& alarm) {
    if (!alarm || !m_pHost)
        return;
    DebugTrace("[ %d ] AlmSkedManager I[%d], S[%d] - ADD", m_nScreenIdx, alarm->ALARM_IDX, int(alarm->m_nSeq));
    // The look worker walks the list: it pauses while the list changes.
    m_pHost->PauseLooks();
    {
        qv::MutexLock lock(m_pHost->AlarmListLock());
        m_pHost->Alarms().push_back(alarm);
    }
    m_pHost->ResumeLooks();
    // Started after the list lock is released; the alarm is already in the list when its first
    // pass runs.
    StartThread(alarm);
}

// Signals all threads first and waits afterwards, so they wind down side by side instead of one
// after another. The wait has a limit per thread, and a slow thread is traced and left running.
void CAlarmScheduleManager::EndThreads(const std::vector<std::shared_ptr<_alarm_schedule_info_>>& alarms,
                                       const char* fn) {
    for (const auto& a : alarms) {
        if (!a->m_hEvtExit)
            continue;
        // Both are set, and the thread looks at EXIT first, so it leaves without handling the STOP
        // separately.
        a->RequestStop(false);
        a->m_hEvtExit->set();
    }
    for (const auto& a : alarms) {
        if (!a->m_hEvtDone)
            continue;
        if (!a->m_hEvtDone->wait(kThreadEndWaitMs))
            DebugTrace("[ %d ] [ %s ] AlmSked I[%d], S[%d] - Thread did not end in %u ms; going on without it.",
                       m_nScreenIdx, fn, a->ALARM_IDX, int(a->m_nSeq), kThreadEndWaitMs);
    }
    qv::MutexLock lock(m_threadsLock);
    // Removes only the threads that have really ended. One that ran past its limit stays in
    // m_threads, so the destructor still waits for it before the manager goes away.
    std::erase_if(m_threads, [&](const auto& t) { return t->m_hEvtDone->isSet(); });
}

// Ends the thread before the alarm leaves the list, so its outputs and ROI bits are cleared while
// the record is still listed. The caller must not hold the list lock, which is taken further down.
void CAlarmScheduleManager::Remove(const std::shared_ptr<_alarm_schedule_info_>& alarm, bool traceDelete) {
    m_pHost->PauseLooks();
    EndThreads({alarm}, "CAlarmScheduleManager::Remove");
    // Player screens store no alarms, so there are no rows to delete.
    if (IsLive())
        m_pHost->DeleteAlarmRows(*alarm);
    if (traceDelete)
        DebugTrace("[ %d ] AlmSkedManager I[%d], S[%d] - DELETE", m_nScreenIdx, alarm->ALARM_IDX, int(alarm->m_nSeq));
    {
        qv::MutexLock lock(m_pHost->AlarmListLock());
        AlarmList& list = m_pHost->Alarms();
        list.remove(alarm);
        // Sequence numbers are positions and close up after a removal: 0, 1, 2 without the middle
        // one becomes 0, 1. ALARM_IDX stays, which is why masks, ports and recordings use the
        // index and not the sequence.
        std::uint32_t seq = 0;
        for (const auto& a : list)
            if (a)
                a->m_nSeq = seq++;
    }
    m_pHost->ResumeLooks();
}

// Takes a position in the list, not an alarm index. A negative position or one past the end does
// nothing.
void CAlarmScheduleManager::DeleteAlarm(int pos) {
    if (!m_pHost || pos < 0)
        return;
    std::shared_ptr<_alarm_schedule_info_> found;
    {
        qv::MutexLock lock(m_pHost->AlarmListLock());
        AlarmList& list = m_pHost->Alarms();
        if (std::size_t(pos) >= list.size())
            return;
        // The copied pointer keeps the record alive after the lock is released. The lock has to go
        // first, because Remove takes it again.
        found = *std::next(list.begin(), pos);
    }
    if (found)
        Remove(found, true);
}

void CAlarmScheduleManager::AlarmDeleteFromIdx(int alarmIdx) {
    constexpr const char* fn = "CAlarmScheduleManager::AlarmDeleteFromIdx";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    auto found = GetAlarmFromIdx(alarmIdx);
    if (!found)
        return;
    Remove(found, false);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
}

// Returns a shared reference, so the caller can go on using the alarm after the lock is gone, even
// if it is removed meanwhile.
std::shared_ptr<_alarm_schedule_info_> CAlarmScheduleManager::GetAlarmFromIdx(int alarmIdx) {
    if (!m_pHost)
        return nullptr;
    qv::MutexLock lock(m_pHost->AlarmListLock());
    for (const auto& a : m_pHost->Alarms())
        if (a && a->ALARM_IDX == alarmIdx)
            return a;
    return nullptr;
}

bool CAlarmScheduleManager::IsROIUsed(int roiIdx) {
    if (!m_pHost)
        return false;
    qv::MutexLock lock(m_pHost->AlarmListLock());
    for (const auto& a : m_pHost->Alarms())
        if (a && a->HasROI(roiIdx))
            return true;
    return false;
}

// Appends to the list without clearing it. An alarm is added once even when several of its
// conditions watch the ROI.
void CAlarmScheduleManager::GetAlarmIdxListOfROI(int roiIdx, std::vector<std::string>* out) {
    if (!m_pHost || !out || roiIdx == -1)
        return;
    qv::MutexLock lock(m_pHost->AlarmListLock());
    for (const auto& a : m_pHost->Alarms())
        if (a && a->HasROI(roiIdx))
            out->push_back(std::to_string(a->ALARM_IDX));
}

// Acts on the ALARM_ENABLE value the caller has already set. While the screen's ALARM option is
// off no request is sent, but the new value is still saved on a live screen.
void CAlarmScheduleManager::SetAlarmEnable(_alarm_schedule_info_& alarm, bool save) {
    if (m_pHost && m_pHost->IsAlarmOptionOn()) {
        if (alarm.ALARM_ENABLE)
            alarm.RequestStart();
        else
            alarm.RequestStop(true);
    }
    if (m_pHost && IsLive() && save)
        m_pHost->SaveAlarmEnable(alarm);
}

void CAlarmScheduleManager::ApplyAlarmOption(bool on) {
    if (!m_pHost)
        return;
    qv::MutexLock lock(m_pHost->AlarmListLock());
    for (const auto& a : m_pHost->Alarms()) {
        if (!a)
            continue;
        // Switching the option off stops every alarm without touching ALARM_ENABLE, so switching
        // it on again starts just those that were enabled.
        if (on && a->ALARM_ENABLE)
            a->RequestStart();
        else
            a->RequestStop(true);
    }
}

// Ends the threads but leaves the host's alarm list as it is.
void CAlarmScheduleManager::Clear() {
    constexpr const char* fn = "CAlarmScheduleManager::Clear";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    std::vector<std::shared_ptr<_alarm_schedule_info_>> running;
    {
        qv::MutexLock lock(m_threadsLock);
        // Works on a copy, because EndThreads takes the same lock to remove the finished entries.
        running = m_threads;
    }
    // Sounds are stopped here at once, without waiting for the threads to reach their own stop.
    for (const auto& a : running)
        if (a->m_bSoundPlay && m_pHost)
            m_pHost->StopSound(m_nScreenIdx, a->ALARM_IDX);
    EndThreads(running, fn);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
}

bool CAlarmScheduleManager::IsAnyAlarmOn() {
    if (!m_pHost)
        return false;
    qv::MutexLock lock(m_pHost->AlarmListLock());
    return std::any_of(m_pHost->Alarms().begin(), m_pHost->Alarms().end(),
                       [](const auto& a) { return a && a->m_bAlarmOn; });
}

std::size_t CAlarmScheduleManager::DigitalHolders(int port) {
    qv::MutexLock lock(m_secDigitalOut);
    // The port is checked before it becomes an array index; any port but 1 and 2 reports 0
    // holders.
    return port == 1 || port == 2 ? m_digitalHolders[port - 1].size() : 0;
}

// ---------------------------------------------------------------- the thread

int CAlarmScheduleManager::AlarmScheduleThread(void* arg) {
    // Takes over the reference that StartThread allocated and frees it on return. It keeps the
    // record alive even after the alarm has left the list.
    std::unique_ptr<std::shared_ptr<_alarm_schedule_info_>> holder(
        static_cast<std::shared_ptr<_alarm_schedule_info_>*>(arg));
    _alarm_schedule_info_& a = **holder;
    IAlarmClock& clock = m_pHost->Clock();
    const int idx = a.ALARM_IDX;
    DebugTrace("[ %d ] AlmSkedManager I[%d], S[%d] - Thread Create.", m_nScreenIdx, idx, int(a.m_nSeq));
    // An enabled alarm is evaluated at once. Any other one sleeps without a timeout until START,
    // STOP or EXIT arrives.
    if (m_pHost->IsAlarmOptionOn() && a.ALARM_ENABLE)
        AlarmProcess(a);
    else
        a.m_dwPeriod = platform::kInfinite;
    for (;;) {
        // The order of the events is their priority, and r is the position: 0 EXIT, 1 START, 2
        // STOP, -1 timeout. The period is read anew each round, so a pass can put its own thread
        // to sleep by changing it.
        const int r = clock.WaitAny({a.m_hEvtExit.get(), a.m_hEvtStart.get(), a.m_hEvtStop.get()}, a.m_dwPeriod);
        if (r == 0) {
            DebugTrace("[ %d ] AlmSkedManager I[%d], S[%d] - Thread [ EXIT ] recv.", m_nScreenIdx, idx, int(a.m_nSeq));
            // EXIT wins over a STOP set with it: whatever is on goes off here.
            AlarmStop(a);
            DebugTrace("[ %d ] AlmSkedManager I[%d], S[%d] - Thread Close.", m_nScreenIdx, idx, int(a.m_nSeq));
            // The last use of the manager. Once DONE is set the destructor may finish, so nothing
            // after this may touch the manager or its host.
            a.m_hEvtDone->set();
            return 0;
        }
        if (r == 1 || r == 2) {
            a.m_hEvtStart->reset();
            a.m_hEvtStop->reset();
            // Events are reset before the command is taken. A request that arrives in between sets
            // its event again; its command is taken now, and the next wake finds kCmdNone and does
            // nothing. The other way round, its event could be erased and the command left lying.
            const int cmd = a.m_nCommand.exchange(_alarm_schedule_info_::kCmdNone);
            if (cmd == _alarm_schedule_info_::kCmdStart) {
                DebugTrace("[ %d ] AlmSkedManager I[%d], S[%d] - Thread [ START ] recv.", m_nScreenIdx, idx,
                           int(a.m_nSeq));
                a.m_dwPeriod = kEvalPeriod;
                // Each START lets the disk-full and unknown-drive notices appear once more.
                a.m_bDiskFullNotified = 0;
                a.m_bDriveUnknownNotified = 0;
                AlarmProcess(a);
            } else if (cmd != _alarm_schedule_info_::kCmdNone) {
                DebugTrace("[ %d ] AlmSkedManager I[%d], S[%d] - Thread [ STOP ] recv.", m_nScreenIdx, idx,
                           int(a.m_nSeq));
                // A stopped alarm makes no more passes; only an event wakes it.
                a.m_dwPeriod = platform::kInfinite;
                if (cmd == _alarm_schedule_info_::kCmdStopReset) {
                    // Off-delay and interval must be cleared here because AlarmStop leaves them
                    // alone. Without this, an alarm switched on again could still sit in its old
                    // interval.
                    a.m_bDelay = 0;
                    a.m_bInterval = 0;
                    a.m_bThreshold = 0;
                }
                AlarmStop(a);
            }
            // Back to the wait, so that a command is not followed by a second pass at once.
            continue;
        }
        AlarmProcess(a);
    }
}

// ---------------------------------------------------------------- evaluation

bool CAlarmScheduleManager::Traced(const _alarm_schedule_info_& a) const {
    // Tracing follows a single alarm, chosen by its sequence number, which can change when another
    // alarm is removed.
    return m_bTrace && int(a.m_nSeq) == m_nTraceSeq;
}

void CAlarmScheduleManager::AlarmProcess(_alarm_schedule_info_& a) {
    if (a.ALARM_ENABLE) {
        switch (a.SCHEDULE_TYPE) {
        case 0: AlarmOnce(a); break;
        case 1: AlarmRange(a); break;
        case 2: AlarmNoSchedule(a); break;
        default: break;
        }
        return;
    }
    // An alarm found disabled switches off what still runs, then sleeps until the next START.
    if (a.AnyActionRuns())
        AlarmStop(a);
    a.m_dwPeriod = platform::kInfinite;
}

// Gives the combined result of the conditions, or false while the interval after an alarm is
// running. Missing conditions and empty slots count as false, and those past the fourth are
// ignored.
bool CAlarmScheduleManager::CheckConditions(_alarm_schedule_info_& a) {
    const bool trace = Traced(a) && a.SCHEDULE_TYPE != 0;
    const int seq = int(a.m_nSeq);
    bool results[kAlarmMaxConditions] = {false, false, false, false};
    const std::size_t n = std::min<std::size_t>(a.m_vecCondition.size(), kAlarmMaxConditions);
    static const char* const kTargets[] = {"Mean", "Min", "Max"};
    // The statistics are the stream record's: the pipeline rewrites them under the frame lock.
    // A host without a camera (rigs) has no frame lock: a lock of the call's own stands in.
    qv::SharedMutex unshared;
    qv::SharedMutex* const lock = m_pHost ? m_pHost->FrameLock() : nullptr;
    // Held until the method returns, so all conditions of a pass are judged on the same set of
    // statistics.
    qv::ReadLock frameLock(lock ? *lock : unshared);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& c = a.m_vecCondition[i];
        if (!c)
            continue;
        results[i] = CheckROICondition(*c);
        if (!trace || !c->m_pROIInfo)
            continue;
        const float t = ConditionValue(*c);
        const char* target = c->TARGET < 3 ? kTargets[c->TARGET] : "";
        const int roi = c->m_pROIInfo->ROI_INDEX;
        switch (c->TYPE) {
        case 0:
            DebugTrace("[ %d ] bRet< %d >, ROI< %d >, TargetROI< %d >, Type[ Above, %s ], Target[ %.2f ] >= "
                       "Temperature[ %.2f ]",
                       seq, results[i], c->ROI_INDEX, roi, target, double(t), double(c->TEMPERATURE));
            break;
        case 1:
            DebugTrace("[ %d ] bRet< %d >, ROI< %d >, TargetROI< %d >, Type[ Below, %s ], Target[ %.2f ] <= "
                       "Temperature[ %.2f ]",
                       seq, results[i], c->ROI_INDEX, roi, target, double(t), double(c->TEMPERATURE));
            break;
        case 2:
            DebugTrace("[ %d ] bRet< %d >, ROI< %d >, TargetROI< %d >, Type[ Between, %s ], Temp1[ %.2f ] <= "
                       "Target[ %.2f ] <= Temp2[ %.2f ]",
                       seq, results[i], c->ROI_INDEX, roi, target, double(c->TEMP_START), double(t),
                       double(c->TEMP_END));
            break;
        case 3:
            DebugTrace("[ %d ] bRet< %d >, ROI< %d >, TargetROI< %d >, Type[ Outside, %s ], Target[ %.2f ] <= "
                       "Temp1[ %.2f ] or Target[ %.2f ] >= Temp2[ %.2f ]",
                       seq, results[i], c->ROI_INDEX, roi, target, double(t), double(c->TEMP_START), double(t),
                       double(c->TEMP_END));
            break;
        default: break;
        }
    }
    if (a.m_bInterval) {
        const std::uint32_t now = m_pHost->Clock().Tick();
        // With INTERVAL_TIME 1000 and the alarm gone off at tick 5000, results are forced to false
        // up to tick 6000. At 6001 the interval ends, and that same pass already uses the real
        // results. The unsigned difference also holds across the wrap of the tick.
        if (std::uint32_t(now - a.m_dwIntervalTick) <= a.INTERVAL_TIME) {
            std::fill(std::begin(results), std::end(results), false);
            if (trace)
                DebugTrace("[ %d ] bRet< %d >, Status[ Interval Running ]", seq, 0);
        } else {
            a.m_dwIntervalTick = now;
            a.m_bInterval = 0;
            if (trace)
                DebugTrace("[ %d ] bRet< %d >, Status[ Interval Off ]", seq, 0);
        }
    }
    // The text is parsed in every pass, so a changed combination counts from the next one.
    return CombineConditions(ParseCombination(a.ALARM_ROI_COMBAINATION), results);
}

void CAlarmScheduleManager::AlarmNoSchedule(_alarm_schedule_info_& a) {
    if (Traced(a)) {
        DebugTrace("\r\n=======================================");
        DebugTrace("[ %d ] %s Start", int(a.m_nSeq), "CAlarmScheduleManager::AlarmNoSchedule");
    }
    // Done before the conditions, so an output taken out of the settings ends even when the alarm
    // itself stays on.
    DropRemovedActions(a);
    const bool r = CheckConditions(a);
    // The condition came back during the off-delay: the delay is dropped and the alarm simply
    // stays on. The next failure starts a full delay again.
    if (r && a.m_bDelay) {
        a.m_bDelay = 0;
        a.m_dwDelayTick = m_pHost->Clock().Tick();
    }
    RunStateMachine(a, r, true);
}

// One step of the alarm's life: idle, on-delay (m_bThreshold), on (m_bAlarmOn), off-delay
// (m_bDelay with m_bAlarmOn), then interval (m_bInterval). The result r moves it forward or back,
// and at most a few flags change per pass. It is shared by the always and the date-range schedule.
void CAlarmScheduleManager::RunStateMachine(_alarm_schedule_info_& a, bool r, bool maskTrace) {
    IAlarmClock& clock = m_pHost->Clock();
    const bool trace = Traced(a);
    const int seq = int(a.m_nSeq);
    auto status = [&](const char* what, int result) {
        if (trace)
            DebugTrace("[ %d ] bRet< %d >, Status[ %s ]", seq, result, what);
    };
    bool goOff = false;
    if (!r) {
        if (a.m_bThreshold) {
            a.m_bThreshold = 0; // the on-delay starts again
            goOff = true;
        } else if (!a.m_bAlarmOn) {
            // Idle and still false: nothing to do.
            return;
        } else if (!a.m_bDelay) {
            a.m_bDelay = 1;
            a.m_dwDelayTick = clock.Tick();
            // The alarm is treated as still true while the off-delay runs, so blinking and outputs
            // go on. With DELAY_TIME 1000, a dip of 200 ms does not interrupt them.
            r = true;
            status("Delay Start", 1);
        } else if (Elapsed(clock.Tick(), a.m_dwDelayTick, a.DELAY_TIME)) {
            goOff = true;
        } else {
            r = true;
            status("Delay Running", 1);
        }
    }
    if (goOff) {
        // Reached when only the on-delay was cancelled: no output has started, so there is nothing
        // to stop.
        if (!a.m_bAlarmOn)
            return;
        a.m_bThreshold = 0;
        a.m_bAlarmOn = 0;
        a.m_bDrawOn = 0;
        if (a.m_bDelay) {
            a.m_bDelay = 0;
            // The interval starts only when the alarm ended through its off-delay. CheckConditions
            // holds the results at false until it is over.
            a.m_bInterval = 1;
            a.m_dwIntervalTick = clock.Tick();
            status("Delay End", 0);
            status("Interval On", 0);
        }
        status("Condition Fail", 0);
        // The state flags are already cleared, so AlarmStop recognises the alarm as active by its
        // run flags and its bits in the ROI masks.
        AlarmStop(a);
        status("Alarm Off", 0);
        return;
    }
    if (!a.m_bThreshold && !a.m_bAlarmOn) {
        // The first true pass only starts the on-delay. Even with THRESHOLD_TIME 0 the alarm needs
        // a second true pass to go on.
        a.m_dwThresholdTick = clock.Tick();
        a.m_bThreshold = 1;
        status("Threshold On", 1);
        return;
    }
    // With THRESHOLD_TIME 1000 and a pass every 50 ms, about twenty true passes follow before the
    // alarm goes on; one false pass among them starts the count again. Once the alarm is on, the
    // test has no further effect.
    if (Elapsed(clock.Tick(), a.m_dwThresholdTick, a.THRESHOLD_TIME)) {
        if (a.m_bThreshold && !a.m_bAlarmOn) {
            a.m_bThreshold = 0;
            a.m_bAlarmOn = 1;
            status("Threshold Off", 1);
        }
    } else if (a.m_bThreshold) {
        status("Threshold Running", 1);
    }
    if (a.m_bThreshold || !a.m_bAlarmOn)
        return;
    // Blink phase.
    const std::uint32_t now = clock.Tick();
    // Two stamps drive the blink: each switch stamps the start of the phase it begins, and the
    // other branch measures against it. The screen is redrawn only when the phase changes.
    if (!a.m_bDrawOn) {
        if (Elapsed(now, a.m_dwDrawOnTick, kBlinkMs)) {
            a.m_bDrawOn = 1;
            a.m_dwDrawOffTick = now;
            status("Draw On", 1);
            m_pHost->Invalidate();
        }
    } else if (Elapsed(now, a.m_dwDrawOffTick, kBlinkMs)) {
        a.m_bDrawOn = 0;
        a.m_dwDrawOnTick = now;
        status("Draw Off", 1);
        m_pHost->Invalidate();
    }
    // Masks are set after the blink step, so they carry the phase just decided.
    SetMasks(a, maskTrace, r);
    // Called on every pass while on. The run flags keep started outputs from starting twice, and
    // outputs that had to wait get another try.
    AlarmOn(a);
    status("Alarm Running", 1);
}

// Publishes the alarm on each watched ROI: one bit for being on, one for being drawn at this
// moment. Alarm 3 uses bit value 8. Several alarm threads can share a ROI, so bits are changed by
// atomic or/and and never by writing the whole mask.
void CAlarmScheduleManager::SetMasks(_alarm_schedule_info_& a, bool traceMask, bool r) {
    const std::uint32_t bit = AlarmIdxToMask(a.ALARM_IDX);
    if (!bit)
        return;
    const bool trace = Traced(a);
    const int seq = int(a.m_nSeq);
    for (const auto& c : a.m_vecCondition) {
        _roi_stats_info_* roi = c ? c->m_pROIInfo : nullptr;
        if (!roi)
            continue;
        const std::uint32_t old = roi->m_dwAlarmOnMask.fetch_or(bit);
        // The old mask shows whether the bit is new, so the change is traced once and not on every
        // pass.
        if (!(old & bit) && traceMask)
            DebugTrace("[ %d ] AlmSkedManager I[%d], S[%d] - ROI[%d] AlmMask[%s -> %s]", m_nScreenIdx, a.ALARM_IDX, seq,
                       roi->ROI_INDEX, AlarmMaskText(old).c_str(), AlarmMaskText(old | bit).c_str());
        const int drawIdx = roi->m_nAlarmDrawIdx.load();
        // The ROI shows one alarm at a time, the one its draw index names. Any other alarm keeps
        // its on bit but takes its draw bit away.
        if (drawIdx != a.ALARM_IDX) {
            roi->m_dwAlarmDrawMask.fetch_and(~bit);
            if (trace)
                DebugTrace("[ %d ] bRet< %d >, Status[ Priority Low, Alarm Draw Off ], AlarmIdx[ %d ], pCond->ROI [ "
                           "%d ], pCond->CurrDrawAlarmIndex[ %d ]",
                           seq, int(r), a.ALARM_IDX, roi->ROI_INDEX, drawIdx);
        } else if (a.m_bDrawOn) {
            roi->m_dwAlarmDrawMask.fetch_or(bit);
            if (trace)
                DebugTrace("[ %d ] bRet< %d >, Status[ Mask On ]", seq, int(r));
        } else {
            roi->m_dwAlarmDrawMask.fetch_and(~bit);
            if (trace)
                DebugTrace("[ %d ] bRet< %d >, Status[ Mask Off ]", seq, int(r));
        }
    }
}

// Gates the state machine by date range, then weekday, then time of day. Conditions are evaluated
// before the gates, so the interval keeps running down outside the schedule too.
void CAlarmScheduleManager::AlarmRange(_alarm_schedule_info_& a) {
    const bool trace = Traced(a);
    const int seq = int(a.m_nSeq);
    if (trace) {
        DebugTrace("\r\n=======================================");
        DebugTrace("\r\n=======================================");
        DebugTrace("[ %d ] %s Start", seq, "CAlarmScheduleManager::AlarmRange");
    }
    DropRemovedActions(a);
    const bool r = CheckConditions(a);
    if (r && a.m_bDelay) {
        a.m_bDelay = 0;
        a.m_dwDelayTick = m_pHost->Clock().Tick();
    }
    const QDateTime now = m_pHost->Clock().Now();
    const char* sep = "- - - - - - - - - - - - - - - - - - - - - - - - -";
    if (trace) {
        auto line = [&](const char* what, const QDateTime& d) {
            const bool v = d.isValid();
            DebugTrace("[ %d ] bRet< %d >, %s[ %.4d-%.2d-%.2d %.2d:%.2d:%.2d ]", seq, int(r), what,
                       v ? d.date().year() : -1, v ? d.date().month() : -1, v ? d.date().day() : -1,
                       v ? d.time().hour() : -1, v ? d.time().minute() : -1, v ? d.time().second() : -1);
        };
        DebugTrace("%s", sep);
        line("Start\t", a.DATE_TIME_S);
        line("Now\t", now);
        line("End\t", a.DATE_TIME_E);
    }
    // Both ends belong to the range, and an invalid date sets no limit on its side. Seconds count:
    // with an end of 18:00:00, 18:00:30 is already past it.
    const bool beforeStart = now.isValid() && a.DATE_TIME_S.isValid() && a.DATE_TIME_S > now;
    const bool afterEnd = now.isValid() && a.DATE_TIME_E.isValid() && now > a.DATE_TIME_E;
    if (trace) {
        DebugTrace(beforeStart || afterEnd ? "[ %d ] bRet< %d >, StartDate ~ EndDate Out of Range."
                                           : "[ %d ] bRet< %d >, StartDate ~ EndDate Check OK.",
                   seq, int(r));
        DebugTrace("%s", sep);
    }
    if (afterEnd) {
        // The range has ended for good: the alarm is marked expired and disabled, the open list
        // reloads, and the disabled state is saved on a live screen.
        a.m_bExpired = 1;
        a.ALARM_ENABLE = false;
        m_pHost->NotifyAlarmList();
        SetAlarmEnable(a, true);
        // Switched off at once, not only at the STOP the enable change queued.
        AlarmStop(a);
        return;
    }
    if (beforeStart)
        return;
    // The remainder turns Sunday's 7 into bit 0 and leaves Monday to Saturday at 1 to 6, as
    // DAYOFWEEK counts them.
    const int day = now.isValid() ? now.date().dayOfWeek() % 7 : -1; // Qt: Monday 1 ... Sunday 7
    // DAYOFWEEK 62 stands for Monday to Friday. On a Saturday the tested bit is 64, and 62 and 64
    // share no bit, so the day fails.
    const bool dayOk = day >= 0 && (a.DAYOFWEEK & (1u << day));
    if (trace)
        DebugTrace(dayOk ? "[ %d ] bRet< %d >, Week Of Day[ %07d ] Check OK. CurrDay [ %07d ]"
                         : "[ %d ] bRet< %d >, Week Of Day[ %07d ] Out of Range. CurrDay[ %07d ]",
                   seq, int(r), CUtilManager::ToBinaryDigits(int(a.DAYOFWEEK)),
                   CUtilManager::WeekDayToBinaryDigits(day + 1));
    // Leaving the schedule stops the alarm at once, without its off-delay. On an idle alarm the
    // call returns early.
    if (!dayOk) {
        AlarmStop(a);
        return;
    }
    // Hour and minute become one number that sorts like the time of day: 09:05 gives 905. Seconds
    // are dropped.
    const int cur = now.time().hour() * 100 + now.time().minute();
    const int t1 = a.PATTERN_TIME1.time().hour() * 100 + a.PATTERN_TIME1.time().minute();
    const int t2 = a.PATTERN_TIME2.time().hour() * 100 + a.PATTERN_TIME2.time().minute();
    bool inRange = true;
    if (a.PATTERN_TYPE == 1) {
        // Both times are included to the full minute: with 900 and 1730, 17:30:59 is still inside.
        // If the first time is later than the second, no time matches.
        inRange = t1 <= cur && cur <= t2;
        if (inRange || trace)
            DebugTrace(inRange ? "[ %d ] bRet< %d >, Pattern [ Between ] OK. Start[ %04d ], End [ %04d ], Curr[ %04d ]"
                               : "[ %d ] bRet< %d >, Pattern [ Between ] Out of Range. Start[ %04d ], End [ %04d ], "
                                 "Curr[ %04d ]",
                       seq, int(r), t1, t2, cur);
    } else if (a.PATTERN_TYPE == 2) {
        // The counterpart is open at the first time and closed at the second: with 600 and 2200,
        // 05:59 and 22:00 pass while 06:00 and 21:59 do not.
        inRange = cur < t1 || cur >= t2;
        if (inRange || trace)
            DebugTrace(inRange ? "[ %d ] bRet< %d >, Pattern [ Not Between ] OK. Start[ %04d ], End [ %04d ], Curr[ "
                                 "%04d ]"
                               : "[ %d ] bRet< %d >, Pattern [ Not Between ] Out of Range. Start[ %04d ], End [ %04d "
                                 "], Curr[ %04d ]",
                       seq, int(r), t1, t2, cur);
    } else if (trace) {
        DebugTrace("[ %d ] bRet< %d >, Pattern [ All Day ] OK.", seq, int(r));
    }
    if (!inRange) {
        AlarmStop(a);
        return;
    }
    RunStateMachine(a, r, false);
}

// Waits for the on-delay, fires the outputs once and disables itself. It has no off-delay and no
// blinking, and sets no ROI masks.
void CAlarmScheduleManager::AlarmOnce(_alarm_schedule_info_& a) {
    DropRemovedActions(a);
    const bool r = CheckConditions(a);
    IAlarmClock& clock = m_pHost->Clock();
    if (!r) {
        // A false pass cancels the on-delay, as for the other kinds.
        a.m_bThreshold = 0;
        return;
    }
    if (!a.m_bThreshold && !a.m_bAlarmOn) {
        a.m_dwThresholdTick = clock.Tick();
        a.m_bThreshold = 1;
        return;
    }
    if (Elapsed(clock.Tick(), a.m_dwThresholdTick, a.THRESHOLD_TIME) && a.m_bThreshold && !a.m_bAlarmOn) {
        a.m_bThreshold = 0;
        a.m_bAlarmOn = 1;
    }
    if (a.m_bThreshold || !a.m_bAlarmOn)
        return;
    AlarmOn(a);
    // The enable flag is cleared before SetAlarmEnable, which reads it to queue a STOP and saves
    // it. The STOP then clears the on state, so a later START can fire again.
    a.ALARM_ENABLE = false;
    m_pHost->NotifyAlarmList();
    SetAlarmEnable(a, true);
}

// Brings the alarm back to idle: outputs off, timers stamped anew, flags and ROI bits cleared. It
// leaves m_bDelay and m_bInterval as they are, because RunStateMachine sets the interval just
// before calling it.
void CAlarmScheduleManager::AlarmStop(_alarm_schedule_info_& a) {
    const std::uint32_t bit = AlarmIdxToMask(a.ALARM_IDX);
    bool masked = false;
    // Bits left on a ROI count as activity, so an alarm whose flags were already cleared still
    // gets its masks cleaned.
    for (const auto& c : a.m_vecCondition)
        if (c && c->m_pROIInfo &&
            ((c->m_pROIInfo->m_dwAlarmOnMask.load() | c->m_pROIInfo->m_dwAlarmDrawMask.load()) & bit))
            masked = true;
    const bool wasActive = a.m_bAlarmOn || a.m_bThreshold || a.m_bDrawOn || a.AnyActionRuns() || masked;
    if (!wasActive)
        return; // the gates call this on every pass of an idle alarm
    // Must come before the run flags are cleared below, since AlarmOff goes by them to know what
    // to stop.
    if (a.AnyActionRuns())
        AlarmOff(a);
    const std::uint32_t now = m_pHost->Clock().Tick();
    a.m_dwThresholdTick = now;
    a.m_dwDelayTick = now;
    a.m_bThreshold = 0;
    a.m_bAlarmOn = 0;
    a.m_bDrawOn = 0;
    a.m_bSoundPlay = 0;
    for (auto* flag : {&a.m_bRunCSV, &a.m_bRunROICSV, &a.m_bRunStatROICSV, &a.m_bRunImage, &a.m_bRunRecord,
                       &a.m_bRunDigital1, &a.m_bRunDigital2})
        *flag = 0;
    for (const auto& c : a.m_vecCondition) {
        _roi_stats_info_* roi = c ? c->m_pROIInfo : nullptr;
        if (!roi)
            continue;
        // Removes this alarm's bit and keeps those of others: mask 1011 without bit 0010 leaves
        // 1001.
        const std::uint32_t old = roi->m_dwAlarmOnMask.fetch_and(~bit);
        roi->m_dwAlarmDrawMask.fetch_and(~bit);
        DebugTrace("[ %d ] AlmSkedManager I[%d], S[%d] - ROI[%d] AlmMask[%s -> %s]", m_nScreenIdx, a.ALARM_IDX,
                   int(a.m_nSeq), roi->ROI_INDEX, AlarmMaskText(old).c_str(), AlarmMaskText(old & ~bit).c_str());
    }
    m_pHost->Invalidate();
}

// ---------------------------------------------------------------- actions

void CAlarmScheduleManager::SetDigital(int port, int alarmIdx, bool on) {
    // Held across the call to the host too, so that an on and an off from two alarm threads reach
    // the output in the order the holders changed.
    qv::MutexLock lock(m_secDigitalOut);
    std::set<int>& holders = m_digitalHolders[port - 1];
    if (on) {
        if (holders.insert(alarmIdx).second && holders.size() == 1)
            m_pHost->SetDigitalOutput(port, 1);
    } else if (holders.erase(alarmIdx) != 0 && holders.empty()) {
        m_pHost->SetDigitalOutput(port, 0);
    }
}

// Starts the enabled outputs that do not run yet. Sound and digital outputs come first and do not
// depend on the drive; the file jobs and the recording need a drive state that allows writing.
void CAlarmScheduleManager::AlarmOn(_alarm_schedule_info_& a) {
    if (a.OUTPUT_SOUND_ENABLE && !a.m_bSoundPlay) {
        a.m_bSoundPlay = 1;
        a.m_strSoundAlias = FormatString("Alarm%d", a.ALARM_IDX);
        m_pHost->PlaySound(
            {m_nScreenIdx, a.ALARM_IDX, a.OUTPUT_SOUND_FILE_PATH, a.m_strSoundAlias, a.SCHEDULE_TYPE == 0});
    }
    if (a.OUTPUT_DIGITAL_1 && !a.m_bRunDigital1) {
        SetDigital(1, a.ALARM_IDX, true);
        a.m_bRunDigital1 = 1;
    }
    if (a.OUTPUT_DIGITAL_2 && !a.m_bRunDigital2) {
        SetDigital(2, a.ALARM_IDX, true);
        a.m_bRunDigital2 = 1;
    }
    // The drive is asked only when something is left to start, so an alarm with all its jobs
    // running does not raise disk notices.
    const bool wantsJob = (a.OUTPUT_CSV_ENABLE && !a.m_bRunCSV) || (a.OUTPUT_ROI_CSV_ENABLE && !a.m_bRunROICSV) ||
                          (a.OUTPUT_STAT_ROI_CSV_ENABLE && !a.m_bRunStatROICSV) ||
                          (a.OUTPUT_IMG_ENABLE && !a.m_bRunImage) || (a.OUTPUT_RECORDING_ENABLE && !a.m_bRunRecord);
    if (!wantsJob)
        return;
    const int state = m_pHost->DriveState();
    // The run flags stay 0, so the jobs are tried again on the next pass and start once the drive
    // can be read. The exchange limits the notice to one per START.
    if (state == -1) {
        if (!a.m_bDriveUnknownNotified.exchange(1))
            m_pHost->DriveUnknownNotice();
        return;
    }
    // A warning does not hold the jobs back; they start below.
    if (state == 1)
        m_pHost->DiskWarning();
    if (state == 2) {
        m_pHost->DiskErrorNotice();
        // The failure of each output is reported once, while the disk notice, the box and the
        // stops below repeat on each pass that still finds the drive full.
        if (!a.m_bDiskFullNotified) {
            const bool once = a.SCHEDULE_TYPE == 0;
            const char* kind = once ? "Export" : "Record";
            // Users see positions counted from 1.
            const int number = int(a.m_nSeq) + 1;
            const auto fail = [&](const char* output) {
                m_pHost->FailNotice(
                    FormatString("%s Alarm[%d] %s - Fail: %s", kind, number, output, kNoFreeSpaceReason));
            };
            if (a.OUTPUT_CSV_ENABLE && !a.m_bRunCSV)
                fail("CSV");
            if (a.OUTPUT_ROI_CSV_ENABLE && !a.m_bRunROICSV)
                fail("ROI to CSV");
            if (a.OUTPUT_STAT_ROI_CSV_ENABLE && !a.m_bRunStatROICSV)
                fail("Stat ROIs CSV");
            if (a.OUTPUT_IMG_ENABLE && !a.m_bRunImage)
                fail("Image");
            // A one-time alarm's recording is a single frame; the others' a raw recording.
            if (a.OUTPUT_RECORDING_ENABLE && !a.m_bRunRecord)
                m_pHost->FailNotice(
                    once ? FormatString("Export Alarm[%d] SingleFrame - Fail: %s", number, kNoFreeSpaceReason)
                         : FormatString("Record Alarm[%d]RAW - Fail: %s", number, kNoFreeSpaceReason));
            a.m_bDiskFullNotified = 1;
        }
        m_pHost->DiskErrorBox();
        // A full drive ends the whole screen's recordings and output jobs, not just those of this
        // alarm.
        m_pHost->StopRecordingsForDiskFull();
        m_pHost->StopAndDeleteAll();
        return;
    }
    const std::pair<bool, std::atomic<std::uint8_t>*> jobs[] = {{a.OUTPUT_CSV_ENABLE, &a.m_bRunCSV},
                                                                {a.OUTPUT_ROI_CSV_ENABLE, &a.m_bRunROICSV},
                                                                {a.OUTPUT_STAT_ROI_CSV_ENABLE, &a.m_bRunStatROICSV},
                                                                {a.OUTPUT_IMG_ENABLE, &a.m_bRunImage}};
    const int kinds[] = {kKindCSV, kKindROICSV, kKindStatROICSV, kKindImage};
    // The flag is set before the start and the result of the start is not looked at, so a job that
    // fails to start is not tried again until the flag is cleared.
    for (int i = 0; i < 4; ++i) {
        if (jobs[i].first && !*jobs[i].second) {
            *jobs[i].second = 1;
            StartAlarmOutput(kinds[i], a);
        }
    }
    if (a.OUTPUT_RECORDING_ENABLE && !a.m_bRunRecord) {
        a.m_bRunRecord = 1;
        StartAlarmOutput(kKindRecord, a);
    }
}

// File jobs go to the host's output list. A recording goes there as a single frame for a one-time
// alarm, and otherwise becomes a request for a raw recording.
void CAlarmScheduleManager::StartAlarmOutput(int kind, _alarm_schedule_info_& a) {
    const bool once = a.SCHEDULE_TYPE == 0;
    if (kind != kKindRecord || once) {
        m_pHost->StartOutput(kind == kKindRecord ? kKindSingleFrame : kind, once, a);
        return;
    }
    // The requester bit is the alarm index: a position is renumbered by removals while a file runs.
    const int bit = a.ALARM_IDX + 1;
    // A raw recording is already running: the alarm joins it as a further requester, and no new
    // file name is needed.
    if (m_pHost->RecordMask() != 0) {
        m_pHost->RequestRAWRecord(bit, {}, {});
        return;
    }
    const int number = int(a.m_nSeq) + 1;
    const std::string stamp = m_pHost->TimeStamp();
    std::string why;
    // Live screens build the name from the camera's address and alias, players from a number
    // counted from 1: screen 1000 gives 1.
    const auto name = IsLive() ? recording::AlarmTsqName(m_pHost->OutputFolder(), m_pHost->CameraAddress(),
                                                         m_pHost->CameraAlias(), number, a.ALARM_ALIAS, stamp, &why)
                               : recording::PlayerAlarmTsqName(m_pHost->OutputFolder(), m_nScreenIdx - 999, number,
                                                               a.ALARM_ALIAS, stamp, &why);
    // The reason is traced and shown to the user. The caller has already set m_bRunRecord, so the
    // notice does not come back on each pass.
    if (!name) {
        DebugTrace("[ %d ] AlmSked I[%d], S[%d] - No raw file name: %s.", m_nScreenIdx, a.ALARM_IDX, int(a.m_nSeq),
                   why.c_str());
        m_pHost->FailNotice(FormatString("Record Alarm[%d]RAW - Fail: %s", number, why.c_str()));
        return;
    }
    m_pHost->RequestRAWRecord(bit, name->path, name->nameTemplate);
}

// Stops the outputs whose run flags are set and clears those flags, so a second call finds nothing
// to do.
void CAlarmScheduleManager::AlarmOff(_alarm_schedule_info_& a) {
    const int idx = a.ALARM_IDX;
    const int seq = int(a.m_nSeq);
    // The exchange clears the flag and tells whether a sound was playing in one step.
    if (a.m_bSoundPlay.exchange(0))
        m_pHost->StopSound(m_nScreenIdx, idx);
    if (a.m_bRunDigital1) {
        DebugTrace("Digital 1 Off,  AlarmIdx[%d], AlarmSeq[%d]", idx, seq);
        SetDigital(1, idx, false);
        a.m_bRunDigital1 = 0;
    }
    if (a.m_bRunDigital2) {
        DebugTrace("Digital 2 Off,  AlarmIdx[%d], AlarmSeq[%d]", idx, seq);
        SetDigital(2, idx, false);
        a.m_bRunDigital2 = 0;
    }
    // Each stop code is the start kind plus one, for instance 16 and 17 for CSV.
    const std::tuple<std::atomic<std::uint8_t>*, int, const char*> jobs[] = {
        {&a.m_bRunCSV, 17, "OutputCSV Off,  AlarmIdx[%d], AlarmSeq[%d]"},
        {&a.m_bRunROICSV, 19, "OutputROICSV Off,  AlarmIdx[%d], AlarmSeq[%d]"},
        {&a.m_bRunStatROICSV, 21, "OutputStatROICSV Off,  AlarmIdx[%d], AlarmSeq[%d]"},
        {&a.m_bRunImage, 23, "Image Off,  AlarmIdx[%d], AlarmSeq[%d]"}};
    // A one-time alarm goes off right after it fired, before its one-shot jobs have taken a frame:
    // they write their one file and end by themselves. A removal still stops them.
    const bool once = a.SCHEDULE_TYPE == 0;
    for (const auto& [flag, code, text] : jobs) {
        if (!*flag)
            continue;
        DebugTrace(text, idx, seq);
        *flag = 0;
        // The alarm index goes along with the code, so that the host can tell this alarm's jobs
        // from those of others.
        if (!once)
            m_pHost->StopOutputs(code, idx);
    }
    if (a.m_bRunRecord) {
        DebugTrace("Rec Off,   AlarmIdx[%d], AlarmSeq[%d]", idx, seq);
        a.m_bRunRecord = 0;
        // The same bit as in StartAlarmOutput: alarm 3 asks as requester 4 and is looked up in the
        // mask as 16. A one-time alarm made no raw request, so it has none to finish.
        const int bit = idx + 1;
        // A disk-full stop already finished this requester.
        if (a.SCHEDULE_TYPE != 0 && bit >= 1 && bit <= 10 && (m_pHost->RecordMask() & (1u << bit)))
            m_pHost->FinishRAWRecord(bit, true);
    }
}

// Compares the settings with the run flags and stops outputs that were switched off in the
// settings while they ran. The alarm's other outputs go on.
void CAlarmScheduleManager::DropRemovedActions(_alarm_schedule_info_& a) {
    if (!a.OUTPUT_SOUND_ENABLE && a.m_bSoundPlay.exchange(0))
        m_pHost->StopSound(m_nScreenIdx, a.ALARM_IDX);
    if (!a.OUTPUT_DIGITAL_1 && a.m_bRunDigital1.exchange(0))
        SetDigital(1, a.ALARM_IDX, false);
    if (!a.OUTPUT_DIGITAL_2 && a.m_bRunDigital2.exchange(0))
        SetDigital(2, a.ALARM_IDX, false);
    const std::tuple<bool, std::atomic<std::uint8_t>*, int> jobs[] = {
        {a.OUTPUT_CSV_ENABLE, &a.m_bRunCSV, 17},
        {a.OUTPUT_ROI_CSV_ENABLE, &a.m_bRunROICSV, 19},
        {a.OUTPUT_STAT_ROI_CSV_ENABLE, &a.m_bRunStatROICSV, 21},
        {a.OUTPUT_IMG_ENABLE, &a.m_bRunImage, 23}};
    // The exchange is reached only for a disabled output, so the flags of enabled ones stay
    // untouched.
    for (const auto& [enabled, flag, code] : jobs)
        if (!enabled && flag->exchange(0))
            m_pHost->StopOutputs(code, a.ALARM_IDX);
}
