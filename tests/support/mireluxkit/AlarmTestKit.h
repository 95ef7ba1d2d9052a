// Fakes for the alarm manager: a clock the test steps, which knows when every alarm thread has
// finished the step's pass, and a host that logs the calls the actions make.
#pragma once

#include "model/alarms/AlarmHost.h"
#include "model/camdata/ImageDataInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace alarmtest {

// A SQLite file with the program's schema and the sequence row the program seeds with it.
inline bool OpenAlarmDatabase(CDBManager& db, const std::filesystem::path& file) {
    // Only a return of exactly 1 counts as an opened file; with any other value no table is
    // created.
    if (db.SetDBInfo(file) != 1)
        return false;
    // Each table is created directly from its layout and the first negative result ends the setup,
    // so a caller that gets false may be left with a partly built file.
    for (const auto& layout : DbTableLayouts())
        if (db.ExecuteQuery(BuildCreateTableSql(layout, layout.name), true) < 0)
            return false;
    // The seed counts as done only when exactly one row went in.
    return db.ExecuteQuery({"INSERT INTO SEQUENCE_INFO (GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, CONDITION_SEQ) "
                            "VALUES ('0', '0', '0', '0')"},
                           true) == 1;
}

class FakeClock : public IAlarmClock {
public:
    // The default start lies 4096 ms before the 32-bit tick wraps, so a test that steps further
    // than that takes the tick through zero: 0xFFFFF000 plus 5000 gives 904.
    explicit FakeClock(std::uint32_t tick = 0xFFFFF000u) : m_tick(tick) {}

    std::uint32_t Tick() override {
        std::lock_guard lock(m_lock);
        return m_tick;
    }
    QDateTime Now() override {
        std::lock_guard lock(m_lock);
        return m_now;
    }
    // Blocks the calling thread until one of its events is set or the stepped time reaches its
    // timeout. It returns the event's index, or a negative value on timeout; an event found in the
    // same round as a passed deadline wins.
    int WaitAny(std::initializer_list<platform::Event*> events, std::uint32_t timeoutMs) override {
        Waiter w{std::vector<platform::Event*>(events), 0, timeoutMs};
        std::unique_lock lock(m_lock);
        // The start is read under the same lock that adds the waiter, so no Advance can fall
        // between the two and be missed.
        w.start = m_tick;
        // The list holds a pointer into this call's stack, so the entry has to be erased under the
        // lock before the function returns.
        m_waiters.push_back(&w);
        m_cv.notify_all();
        for (;;) {
            lock.unlock();
            const int r = platform::Event::waitAny(std::span<platform::Event* const>(w.events), 0);
            lock.lock();
            if (r >= 0 || Due(w)) {
                std::erase(m_waiters, &w);
                m_cv.notify_all();
                return r;
            }
            // Setting an event does not signal this condition variable, so the wait is cut to 1 ms
            // and the events are polled again; without that limit a set event could go unseen
            // until the next Advance.
            m_cv.wait_for(lock, std::chrono::milliseconds(1));
        }
    }

    // Until n threads wait with nothing due and no event set; false after a long time (a hang).
    bool Settle(std::size_t n) {
        // The limit runs on real time, so stepping the fake clock does not use it up.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::unique_lock lock(m_lock);
        // The count must match exactly: one thread too many keeps this waiting just as one too few
        // does.
        while (!Settled(n)) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            m_cv.wait_for(lock, std::chrono::milliseconds(1));
        }
        return true;
    }
    // Once the tick has moved, an expired waiter counts as due until its thread wakes and leaves
    // the list, and the count stays short until that thread waits again. A Settle called right
    // after this therefore covers the whole pass.
    void Advance(std::uint32_t ms) {
        {
            std::lock_guard lock(m_lock);
            m_tick += ms;
            m_now = m_now.addMSecs(ms);
        }
        m_cv.notify_all();
    }
    // Moves the date and time only; the tick stays, so no timed wait falls due through this.
    void SetNow(const QDateTime& now) {
        std::lock_guard lock(m_lock);
        m_now = now;
    }

private:
    // One blocked WaitAny call; the events are borrowed, not owned.
    struct Waiter {
        std::vector<platform::Event*> events;
        std::uint32_t start;
        std::uint32_t timeout;
    };
    // The unsigned difference stays right across the wrap: a start of 0xFFFFFF00 and a tick of
    // 0x00000100 give 512 ms elapsed. A timeout of 0 is due at once, an infinite one never.
    bool Due(const Waiter& w) const {
        return w.timeout != platform::kInfinite && std::uint32_t(m_tick - w.start) >= w.timeout;
    }
    // Reads the waiter list, so the caller must hold m_lock.
    bool Settled(std::size_t n) const {
        if (m_waiters.size() != n)
            return false;
        for (const Waiter* w : m_waiters)
            if (Due(*w) || platform::Event::waitAny(std::span<platform::Event* const>(w->events), 0) >= 0)
                return false;
        return true;
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::uint32_t m_tick;
    QDateTime m_now{QDate(2024, 1, 3), QTime(12, 0)}; // a Wednesday
    std::vector<Waiter*> m_waiters;
};

// Runs free: a timed wait returns at once with the time moved on (stress runs).
class RacingClock : public IAlarmClock {
public:
    std::uint32_t Tick() override { return m_tick.load(); }
    QDateTime Now() override { return QDateTime(QDate(2024, 1, 3), QTime(12, 0)); }
    int WaitAny(std::initializer_list<platform::Event*> events, std::uint32_t timeoutMs) override {
        // No amount of moved time can end an infinite wait, so this one really blocks until an
        // event is set.
        if (timeoutMs == platform::kInfinite)
            return platform::Event::waitAny(events, timeoutMs);
        const int r = platform::Event::waitAny(events, 0);
        if (r < 0) {
            // The whole timeout is added at once, and each thread adds its own: two threads
            // waiting 1000 ms each move the shared tick by 2000.
            m_tick.fetch_add(timeoutMs);
            std::this_thread::yield();
        }
        return r;
    }

private:
    std::atomic<std::uint32_t> m_tick{0};
};

// The text log is filled under its own lock, and the switches a test may flip while alarm threads
// run are atomic. The clock is held by reference and must outlive the host.
class FakeHost : public IAlarmHost {
public:
    explicit FakeHost(IAlarmClock& clock) : m_clock(clock) {}

    AlarmList& Alarms() override { return m_alarms; }
    qv::Mutex& AlarmListLock() override { return m_listLock; }
    bool IsRecording() const override { return m_recording; }
    void PlaySound(const AlarmSoundRequest& r) override {
        Log("play " + std::to_string(r.alarmIdx) + " " + r.alias + (r.once ? " once" : ""));
    }
    void StopSound(int, int alarmIdx) override { Log("stop sound " + std::to_string(alarmIdx)); }
    // Counted apart from the log, so TakeLog shows nothing of it.
    void Invalidate() override { m_invalidates.fetch_add(1); }
    void NotifyAlarmList() override { Log("list reload"); }
    bool IsAlarmOptionOn() override { return m_option.load(); }
    void PauseLooks() override {}
    void ResumeLooks() override {}
    void SaveAlarmEnable(const _alarm_schedule_info_& a) override {
        Log("save enable " + std::to_string(a.ALARM_IDX) + "=" + std::to_string(int(a.ALARM_ENABLE)));
    }
    void DeleteAlarmRows(const _alarm_schedule_info_& a) override { Log("delete rows " + a.ALARM_ID); }
    void SetDigitalOutput(int port, int value) override {
        Log("digital " + std::to_string(port) + "=" + std::to_string(value));
    }
    std::uint32_t RecordMask() override { return m_recordMask.load(); }
    void RequestRAWRecord(int bit, const std::string& path, const std::string& nameTemplate) override {
        // The bit stays set until FinishRAWRecord or the disk-full stop clears it, as a running
        // recording would: bit 3 adds 8 to the mask.
        m_recordMask.fetch_or(1u << bit);
        Log("raw " + std::to_string(bit) + " " + path + " | " + nameTemplate);
    }
    void FinishRAWRecord(int bit, bool ok) override {
        // The bit is cleared for a failed recording too; only the log line tells the two apart.
        m_recordMask.fetch_and(~(1u << bit));
        Log("finish " + std::to_string(bit) + (ok ? " ok" : " failed"));
    }
    void StopRecordingsForDiskFull() override {
        m_recordMask = 0;
        Log("stop recordings");
    }
    std::string CameraAddress() override { return "192.168.0.20"; }
    std::string CameraAlias() override { return m_alias; }
    std::string OutputFolder() override { return "/out"; }
    int DriveState() override { return m_drive.load(); }
    void DiskWarning() override { Log("disk warning"); }
    void DiskErrorNotice() override { Log("disk error notice"); }
    void DiskErrorBox() override { Log("disk error box"); }
    void DriveUnknownNotice() override { Log("drive unknown"); }
    void FailNotice(const std::string& text) override { Log("notice " + text); }
    bool StartOutput(int kind, bool oneShot, const _alarm_schedule_info_& a) override {
        Log("job " + std::to_string(kind) + " idx " + std::to_string(a.ALARM_IDX) + (oneShot ? " once" : ""));
        return true;
    }
    void StopOutputs(int code, int idx) override {
        Log("stop jobs " + std::to_string(code) + " idx " + std::to_string(idx));
    }
    void StopAndDeleteAll() override { Log("delete all jobs"); }
    // A fixed text, independent of the clock, so names built from it can be compared literally.
    std::string TimeStamp() override { return "20240105_143012345"; }
    IAlarmClock& Clock() override { return m_clock; }

    void Log(const std::string& s) {
        std::lock_guard lock(m_logLock);
        m_log.push_back(s);
    }
    // Takes and empties the log in one locked step, so each call returns just the lines added
    // since the last one.
    std::vector<std::string> TakeLog() {
        std::lock_guard lock(m_logLock);
        return std::exchange(m_log, {});
    }

    IAlarmClock& m_clock;
    AlarmList m_alarms;
    qv::Mutex m_listLock;
    std::atomic<bool> m_option{true};
    std::atomic<int> m_drive{0};
    std::atomic<std::uint32_t> m_recordMask{0};
    std::atomic<int> m_invalidates{0};
    std::string m_alias = "Kiln";
    bool m_recording = false; // the host of a player
    std::mutex m_logLock;
    std::vector<std::string> m_log;
};

// ROI records the conditions watch: slot i has ROI_INDEX i, each in use.
struct FakeRois {
    FakeRois() {
        for (int i = 0; i < 20; ++i) {
            roi[std::size_t(i)].ROI_INDEX = i;
            roi[std::size_t(i)].m_bUsed = 1;
        }
    }
    // MaxAlarm stores the address of a record, so this array must outlive the alarms built on it.
    std::array<_roi_stats_info_, 20> roi;
};

// An alarm over one "max >= bound" condition on a ROI.
inline std::shared_ptr<_alarm_schedule_info_> MaxAlarm(int idx, int seq, _roi_stats_info_& roi, float bound) {
    auto a = std::make_shared<_alarm_schedule_info_>(0, idx, seq);
    // The ID comes from idx alone, so idx 7 gives "AL7", the name DeleteAlarmRows logs; alarms
    // with the same idx share it whatever their seq.
    a->ALARM_ID = "AL" + std::to_string(idx);
    a->ALARM_ROI_COMBAINATION = "[C1]";
    auto c = NewAlarmROICondition();
    c->ROI_INDEX = roi.ROI_INDEX;
    c->TARGET = 2;
    c->TYPE = 0;
    c->TEMPERATURE = bound;
    // Points at the caller's record instead of copying it, so a value the test changes later is
    // seen through the condition.
    c->m_pROIInfo = &roi;
    a->m_vecCondition.push_back(c);
    return a;
}

} // namespace alarmtest
