// The alarm manager on a stepped clock and fake ROI records: delays, gates, one-shot alarms, the
// ROI bits, the actions and the thread life of add, removal and clear.
#include "model/alarms/AlarmScheduleManager.h"

#include "mireluxkit/AlarmTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace alarmtest;

namespace {

// Runs the alarm manager against a fake clock, a fake host and fake ROI records, and judges it by
// the alarm's flags, the ROI masks and the text log the host keeps. ThreadRig puts the alarms in
// the host's list, lets Init start their threads and moves the clock one pass at a time. PassRig
// binds an empty list, so no thread starts and the test calls the passes and actions itself. One
// test instead deletes alarms while their threads run freely on a racing clock. TakeLog hands over
// the lines and empties the log, so each check sees what happened since the previous call.
bool Has(const std::vector<std::string>& log, const std::string& prefix) {
    // Searching backwards from position 0 can match at the very start only, so this is a prefix
    // test. An empty log gives false.
    return std::any_of(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
}
// Same prefix test as Has. A prefix that stops early, such as "raw ", counts the lines of every
// requester.
int Count(const std::vector<std::string>& log, const std::string& prefix) {
    return int(std::count_if(log.begin(), log.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
}

// One alarm thread on the stepped clock.
struct ThreadRig {
    // The host takes the clock by reference to the member, so clock must stay declared before
    // host.
    ThreadRig() : host(clock) {}
    // Ends the alarm threads while clock, host and rois are still alive, because the threads use
    // all three. Members go in reverse order, so manager, declared after them, is also destroyed
    // before them.
    ~ThreadRig() { manager.Clear(); }
    // The alarms must be in host.m_alarms before this call, since Init starts one thread for each
    // alarm it finds there. A failed ASSERT leaves this helper but not the test, and n then stays
    // 0.
    void Start(std::size_t threads) {
        manager.Init(0, &host);
        ASSERT_TRUE(clock.Settle(threads));
        n = threads;
    }
    // One pass of every started alarm.
    void Step(std::uint32_t ms = 50) {
        // The clock moves first and Settle follows, so the flags and the log read after Step
        // belong to the finished pass. The default of 50 ms equals the period of a started alarm.
        clock.Advance(ms);
        ASSERT_TRUE(clock.Settle(n));
    }
    FakeClock clock;
    FakeHost host;
    FakeRois rois;
    CAlarmScheduleManager manager{0};
    // The thread count handed to Settle. A test that removes an alarm has to lower it itself, as
    // the rig does not follow the list.
    std::size_t n = 0;
};

// Walks one alarm through its whole cycle: on-delay, on, off-delay, off, interval and on-delay
// again. All three delays end on the first pass that is more than the set time after their start,
// so with 50 ms passes a delay of 1000 ms ends at 1050 ms.
TEST(AlarmThread, OnAfterThresholdOffAfterDelayAndNoRearmInsideInterval) {
    ThreadRig rig;
    _roi_stats_info_& roi = rig.rois.roi[1];
    roi.m_fMax = 70;
    // The arguments are the alarm index, its position in the list, the ROI and the bound. With 60
    // as the bound a maximum of 70 holds and 50 does not.
    auto a = MaxAlarm(0, 0, roi, 60);
    a->THRESHOLD_TIME = 1000;
    a->DELAY_TIME = 1000;
    a->INTERVAL_TIME = 2000;
    a->OUTPUT_DIGITAL_1 = true;
    a->OUTPUT_SOUND_ENABLE = true;
    a->OUTPUT_CSV_ENABLE = true;
    a->OUTPUT_RECORDING_ENABLE = true;
    a->ALARM_ALIAS = "Over60";
    rig.host.m_alarms.push_back(a);
    rig.Start(1); // the first pass arms the alarm at t = 0
    EXPECT_TRUE(a->m_bThreshold);
    // Armed at 0, the alarm is still off at 1000 ms, because 1000 is not more than THRESHOLD_TIME.
    // The pass at 1050 switches it on.
    for (int t = 50; t <= 1000; t += 50) {
        rig.Step();
        ASSERT_FALSE(a->m_bAlarmOn) << t;
    }
    EXPECT_TRUE(rig.host.TakeLog().empty());
    rig.Step(); // 1050 ms
    ASSERT_TRUE(a->m_bAlarmOn);
    // The bit is the alarm index, so index 0 gives the value 1.
    EXPECT_EQ(roi.m_dwAlarmOnMask.load(), 1u);
    auto log = rig.host.TakeLog();
    // The whole log is compared, which fixes the order of the actions too: sound, digital output,
    // CSV job, then the raw recording.
    EXPECT_EQ(log,
              (std::vector<std::string>{"play 0 Alarm0", "digital 1=1", "job 16 idx 0",
                                        "raw 1 /out/192.168.0.20(Kiln)_Alarm[1]RAW(Over60)_20240105_143012345.tsq | "
                                        "/out/192.168.0.20(Kiln)_Alarm[1]RAW(Over60)_@@.tsq"}));
    for (int i = 0; i < 10; ++i)
        rig.Step();
    EXPECT_TRUE(rig.host.TakeLog().empty()); // each action starts once

    roi.m_fMax = 50;
    rig.Step(); // the off-delay starts here
    // The first false pass has just run, at 1600 ms on the clock. The loop then checks i = 0 to
    // 20, the last check at 2600 with exactly 1000 ms gone and the alarm still on. Its last step,
    // at 2650, switches the alarm off.
    const int offDelayPasses = 1000 / 50;
    for (int i = 0; i <= offDelayPasses; ++i) {
        ASSERT_TRUE(a->m_bAlarmOn) << i;
        rig.Step();
    }
    EXPECT_FALSE(a->m_bAlarmOn);
    // The interval begins on the pass that switches the alarm off, not on the first false pass.
    EXPECT_TRUE(a->m_bInterval);
    EXPECT_EQ(roi.m_dwAlarmOnMask.load(), 0u);
    log = rig.host.TakeLog();
    // Going off undoes the actions in the order they were started, sound first and recording last.
    // The recording is finished under requester 1, which is alarm index 0 plus 1.
    EXPECT_EQ(log, (std::vector<std::string>{"stop sound 0", "digital 1=0", "stop jobs 17 idx 0", "finish 1 ok"}));

    // Up again inside the interval: every condition counts false for 2000 ms, then the on-delay runs.
    roi.m_fMax = 70;
    for (int t = 50; t <= 2000; t += 50) {
        rig.Step();
        ASSERT_FALSE(a->m_bThreshold) << t;
    }
    // 2050 ms after going off the interval is over and the condition counts again. This pass
    // merely arms the alarm, so it is not on yet and a full THRESHOLD_TIME lies ahead.
    rig.Step();
    EXPECT_TRUE(a->m_bThreshold);
    EXPECT_FALSE(a->m_bAlarmOn);
}

// The on-delay needs an unbroken run of true passes. Armed at 0, the alarm would go on at 1050 if
// the false pass at 500 did not clear the start time.
TEST(AlarmThread, AFalsePassRestartsTheOnDelayForEveryKind) {
    for (std::uint32_t kind : {0u, 2u}) {
        ThreadRig rig;
        _roi_stats_info_& roi = rig.rois.roi[1];
        roi.m_fMax = 70;
        auto a = MaxAlarm(0, 0, roi, 60);
        a->SCHEDULE_TYPE = kind;
        a->OUTPUT_DIGITAL_1 = true;
        rig.host.m_alarms.push_back(a);
        rig.Start(1);
        for (int t = 50; t < 500; t += 50)
            rig.Step();
        roi.m_fMax = 10;
        rig.Step(); // 500 ms: false
        roi.m_fMax = 70;
        // The pass at 550 arms the alarm anew, and at 1550 exactly 1000 ms have gone, which is not
        // yet enough. The step after the loop, at 1600, fires.
        for (int t = 550; t <= 1550; t += 50) {
            rig.Step();
            // TakeLog empties the log on every turn, so a failure names the pass that fired. A
            // one-shot alarm switches its outputs off again by itself, but its line stays in the
            // log, so the same check serves both kinds.
            ASSERT_FALSE(Has(rig.host.TakeLog(), "digital 1=1")) << "kind " << kind << " at " << t;
        }
        rig.Step(); // more than 1000 ms after the new first true pass at 550
        EXPECT_TRUE(Has(rig.host.TakeLog(), "digital 1=1")) << kind;
    }
}

// A one-shot alarm (SCHEDULE_TYPE 0) fires, disables itself, has the new state stored and then
// sets its own STOP. The condition stays true throughout, so a second firing would show in the
// counts.
TEST(AlarmThread, OneShotFiresOnceDisablesAndStoresIt) {
    ThreadRig rig;
    _roi_stats_info_& roi = rig.rois.roi[2];
    roi.m_fMax = 70;
    auto a = MaxAlarm(4, 0, roi, 60);
    a->SCHEDULE_TYPE = 0;
    // Armed at 0, still waiting at 100, fired at 150. The ten steps run on to 500 ms, which leaves
    // room for a wrong second firing.
    a->THRESHOLD_TIME = 100;
    a->OUTPUT_DIGITAL_2 = true;
    a->OUTPUT_RECORDING_ENABLE = true;
    a->OUTPUT_SOUND_ENABLE = true;
    a->OUTPUT_IMG_ENABLE = true;
    rig.host.m_alarms.push_back(a);
    rig.Start(1);
    for (int i = 0; i < 10; ++i)
        rig.Step();
    const auto log = rig.host.TakeLog();
    // Its one-shot jobs are left to write their one file: going off stops none of them.
    for (const std::string& line : log)
        EXPECT_NE(line.rfind("stop jobs", 0), 0u) << line;
    EXPECT_EQ(Count(log, "digital 2=1"), 1);
    EXPECT_EQ(Count(log, "job 15 idx 4 once"), 1); // a single frame, never a raw recording
    EXPECT_FALSE(Has(log, "raw "));
    EXPECT_TRUE(Has(log, "play 4 Alarm4 once"));
    EXPECT_TRUE(Has(log, "list reload"));
    EXPECT_TRUE(Has(log, "save enable 4=0"));
    EXPECT_TRUE(Has(log, "digital 2=0")); // the STOP it set switches the outputs off again
    EXPECT_FALSE(a->ALARM_ENABLE);
    // An infinite period means the thread has no next timed pass and sleeps until it is signalled.
    EXPECT_EQ(a->m_dwPeriod.load(), platform::kInfinite);
}

TEST(AlarmThread, TheLaterOfStartAndStopWinsAndExitStopsWhatIsOn) {
    ThreadRig rig;
    _roi_stats_info_& roi = rig.rois.roi[1];
    roi.m_fMax = 70;
    auto a = MaxAlarm(1, 0, roi, 60);
    // Even a threshold of 0 takes two passes: the one at 0 arms, and the one at 50 finds more than
    // 0 ms gone and switches on.
    a->THRESHOLD_TIME = 0;
    a->OUTPUT_DIGITAL_1 = true;
    rig.host.m_alarms.push_back(a);
    rig.Start(1);
    rig.Step();
    ASSERT_TRUE(a->m_bAlarmOn);
    rig.host.TakeLog();

    // Both requests are made without moving the clock, so the thread has to settle them by their
    // order. STOP came last: the period becomes infinite and the output goes off.
    a->RequestStart();
    a->RequestStop(true);
    ASSERT_TRUE(rig.clock.Settle(1));
    EXPECT_EQ(a->m_dwPeriod.load(), platform::kInfinite);
    EXPECT_FALSE(a->m_bAlarmOn);
    EXPECT_EQ(rig.host.TakeLog(), std::vector<std::string>{"digital 1=0"});

    // The same pair the other way round leaves the alarm running with its 50 ms period. A single
    // step then switches it on, as the START has already armed it.
    a->RequestStop(true);
    a->RequestStart();
    ASSERT_TRUE(rig.clock.Settle(1));
    EXPECT_EQ(a->m_dwPeriod.load(), 50u);
    rig.Step();
    ASSERT_TRUE(a->m_bAlarmOn);
    rig.host.TakeLog();

    // Clear sets STOP and EXIT together: EXIT wins, and what was on goes off all the same.
    rig.manager.Clear();
    // The event is set when the thread has ended. The test's own pointer keeps the record alive,
    // so it can still be read after Clear.
    EXPECT_TRUE(a->m_hEvtDone->isSet());
    EXPECT_EQ(rig.host.TakeLog(), std::vector<std::string>{"digital 1=0"});
    EXPECT_EQ(roi.m_dwAlarmOnMask.load(), 0u);
}

// Three alarms on one ROI share one recording and one digital port. Requester numbers and port
// holders come from the alarm index, which stays fixed, while the position in the list moves when
// an alarm before it is removed.
TEST(AlarmThread, RemovalEndsTheThreadAndRenumbersWhileRecordingsKeepTheirBits) {
    ThreadRig rig;
    _roi_stats_info_& roi = rig.rois.roi[3];
    roi.m_fMax = 70;
    for (int i = 0; i < 3; ++i) {
        auto a = MaxAlarm(i, i, roi, 60);
        a->THRESHOLD_TIME = 0;
        a->OUTPUT_RECORDING_ENABLE = true;
        a->OUTPUT_DIGITAL_1 = true;
        rig.host.m_alarms.push_back(a);
    }
    rig.Start(3);
    rig.Step();
    // Each alarm sets the bit of its index plus 1: indices 0, 1 and 2 give bits 1, 2 and 3, which
    // is 0b1110.
    EXPECT_EQ(rig.host.m_recordMask.load(), 0b1110u); // the first names the file, the others join it
    auto log = rig.host.TakeLog();
    EXPECT_EQ(Count(log, "raw "), 3);
    EXPECT_EQ(Count(log, "digital 1=1"), 1);
    // Keeps the third record at hand, so that its new position can be read after the list has
    // shifted.
    auto third = rig.host.m_alarms.back();

    rig.manager.DeleteAlarm(0); // the first alarm is on: it goes off and leaves
    // One thread has ended, and Step must now settle the two that are left.
    rig.n = 2;
    log = rig.host.TakeLog();
    EXPECT_TRUE(Has(log, "finish 1 ok"));
    EXPECT_FALSE(Has(log, "digital 1=0")); // two alarms still hold the port
    EXPECT_TRUE(Has(log, "delete rows AL0"));
    ASSERT_EQ(rig.host.m_alarms.size(), 2u);
    // Its position was 2 and moves down to 1. Its index stays 2.
    EXPECT_EQ(third->m_nSeq.load(), 1u);
    // The lookup goes by index. Position 0 is taken by the alarm with index 1 now, yet index 0
    // finds nothing.
    EXPECT_EQ(rig.manager.GetAlarmFromIdx(0), nullptr);

    // The next step is the first false pass and starts the off-delay of both alarms. The 25 steps
    // after it add 1250 ms, enough for the off-delay MaxAlarm leaves in place.
    roi.m_fMax = 10;
    rig.Step();
    for (int i = 0; i < 25; ++i)
        rig.Step();
    log = rig.host.TakeLog();
    // The third alarm's requester is its index + 1 (3), whatever its position became.
    EXPECT_TRUE(Has(log, "finish 3 ok"));
    EXPECT_TRUE(Has(log, "finish 2 ok"));
    // Both alarms leave, but the port is switched off once, by the one that leaves last.
    EXPECT_EQ(Count(log, "digital 1=0"), 1);
}

// Removal has to wait for a thread that may be in the middle of going on, going off or calling the
// host. The wait is bounded by kThreadEndWaitMs, so a stuck thread shows up as an unset done event
// and not as a test that stands still.
TEST(AlarmThread, DeletingAlarmsWhileTheyAreOnNeverHangs) {
    RacingClock clock;
    FakeHost host(clock);
    FakeRois rois;
    rois.roi[1].m_fMax = 70;
    CAlarmScheduleManager manager(0);
    // The list is empty here, so Init only binds the host. The threads come from AddAlarm below.
    manager.Init(0, &host);
    // The fixed seed gives the same random numbers on each run. The timing of the threads still
    // varies.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < 4; ++i) {
            auto a = MaxAlarm(i, i, rois.roi[1], 60);
            a->THRESHOLD_TIME = 0;
            a->SCHEDULE_TYPE = i == 3 ? 0 : 2; // a one-shot alarm tells the list and stores its state
            a->OUTPUT_DIGITAL_1 = true;
            a->OUTPUT_SOUND_ENABLE = true;
            a->OUTPUT_CSV_ENABLE = true;
            manager.AddAlarm(a);
        }
        // Removal starts as soon as one alarm is on, so the others may be caught before, during or
        // after their switch.
        while (!manager.IsAnyAlarmOn())
            std::this_thread::yield();
        while (!host.m_alarms.empty()) {
            const int pos = int(random() % host.m_alarms.size());
            // The pointer must be taken before DeleteAlarm, because the record leaves the list
            // there and its event is read afterwards.
            auto a = *std::next(host.m_alarms.begin(), pos);
            manager.DeleteAlarm(pos);
            ASSERT_TRUE(a->m_hEvtDone->isSet()) << "round " << round;
        }
        // An index left behind would hold the port on into the next round, where the same indices
        // are used again.
        EXPECT_EQ(manager.DigitalHolders(1), 0u);
        EXPECT_EQ(rois.roi[1].m_dwAlarmOnMask.load(), 0u);
        host.TakeLog();
    }
}

// ---------------------------------------------------------------- passes driven by the test itself

struct PassRig {
    // Nothing is in the host's list yet, so Init starts no thread. The alarms of these tests are
    // never added to the list, and the passes run on the test's own thread.
    PassRig() : host(clock) { manager.Init(0, &host); }
    FakeClock clock{1000};
    FakeHost host;
    FakeRois rois;
    CAlarmScheduleManager manager{0};
};

// Each case makes a single AlarmRange pass. An open gate with a true condition sets m_bThreshold
// on that first pass, so the flag tells whether the gate let the alarm through, without waiting
// for the on-delay.
TEST(AlarmPasses, DailyPatternAndWeekdayGates) {
    struct Case {
        std::uint32_t pattern;
        QTime t1, t2, now;
        bool inRange;
    };
    // Pattern 1 holds from the first time to the second, both included: 08:00 and 17:00 are in,
    // 17:01 is out. With the times reversed it holds at none of the tested times and does not wrap
    // over midnight. Pattern 2 holds before the first time or from the second on, so 08:00 is out
    // and 17:00 is in. Pattern 0 has no daily gate.
    const Case cases[] = {
        {1, {8, 0}, {17, 0}, {7, 59}, false}, {1, {8, 0}, {17, 0}, {8, 0}, true},
        {1, {8, 0}, {17, 0}, {17, 0}, true},  {1, {8, 0}, {17, 0}, {17, 1}, false},
        {1, {17, 0}, {8, 0}, {12, 0}, false}, {1, {17, 0}, {8, 0}, {17, 0}, false},
        {2, {8, 0}, {17, 0}, {7, 59}, true},  {2, {8, 0}, {17, 0}, {8, 0}, false},
        {2, {8, 0}, {17, 0}, {17, 0}, true},  {0, {8, 0}, {17, 0}, {3, 0}, true},
    };
    for (const Case& c : cases) {
        PassRig rig;
        rig.rois.roi[1].m_fMax = 70;
        auto a = MaxAlarm(0, 0, rig.rois.roi[1], 60);
        a->SCHEDULE_TYPE = 1;
        a->DATE_TIME_S = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        a->DATE_TIME_E = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
        a->PATTERN_TYPE = c.pattern;
        // The pattern times carry the date of 1 January while the pass runs on the 3rd. Only their
        // time of day counts.
        a->PATTERN_TIME1 = QDateTime(QDate(2024, 1, 1), c.t1);
        a->PATTERN_TIME2 = QDateTime(QDate(2024, 1, 1), c.t2);
        // The 3rd lies well inside the date range, which leaves the daily pattern to decide.
        rig.clock.SetNow(QDateTime(QDate(2024, 1, 3), c.now));
        rig.manager.AlarmRange(*a);
        EXPECT_EQ(bool(a->m_bThreshold), c.inRange)
            << "pattern " << c.pattern << " " << c.t1.toString().toStdString() << "-" << c.t2.toString().toStdString()
            << " at " << c.now.toString().toStdString();
    }
    // 2024-01-03 is a Wednesday (bit 3).
    for (std::uint32_t days : {0b0001000u, 0b1110111u}) {
        PassRig rig;
        rig.rois.roi[1].m_fMax = 70;
        auto a = MaxAlarm(0, 0, rig.rois.roi[1], 60);
        a->SCHEDULE_TYPE = 1;
        // The first mask has bit 3 alone and the second has every weekday but bit 3, so exactly
        // one of them may arm the alarm.
        a->DAYOFWEEK = days;
        a->DATE_TIME_S = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
        a->DATE_TIME_E = QDateTime(QDate(2024, 2, 1), QTime(0, 0));
        rig.manager.AlarmRange(*a);
        EXPECT_EQ(bool(a->m_bThreshold), days == 0b0001000u) << days;
    }
}

TEST(AlarmPasses, AnEndedDateRangeDisablesExpiresAndStops) {
    PassRig rig;
    rig.rois.roi[1].m_fMax = 70;
    auto a = MaxAlarm(2, 0, rig.rois.roi[1], 60);
    a->SCHEDULE_TYPE = 1;
    a->THRESHOLD_TIME = 0;
    a->OUTPUT_DIGITAL_1 = true;
    a->DATE_TIME_S = QDateTime(QDate(2024, 1, 1), QTime(0, 0));
    a->DATE_TIME_E = QDateTime(QDate(2024, 1, 3), QTime(12, 0, 30));
    rig.manager.AlarmRange(*a);
    // One millisecond is enough to be past a threshold of 0, so the second pass switches the alarm
    // on.
    rig.clock.Advance(1);
    rig.manager.AlarmRange(*a);
    ASSERT_TRUE(a->m_bAlarmOn);
    rig.host.TakeLog();
    // 12:01 is 30 seconds past the end. The next pass has to switch off an alarm that is still on,
    // although its condition still holds.
    rig.clock.SetNow(QDateTime(QDate(2024, 1, 3), QTime(12, 1)));
    rig.manager.AlarmRange(*a);
    EXPECT_FALSE(a->ALARM_ENABLE);
    EXPECT_TRUE(a->m_bExpired);
    EXPECT_FALSE(a->m_bAlarmOn);
    // The order counts: the list is told and the disabled state stored before the output goes off.
    EXPECT_EQ(rig.host.TakeLog(), (std::vector<std::string>{"list reload", "save enable 2=0", "digital 1=0"}));
    // Before the start nothing is touched.
    auto b = MaxAlarm(3, 1, rig.rois.roi[1], 60);
    b->SCHEDULE_TYPE = 1;
    b->DATE_TIME_S = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    b->DATE_TIME_E = QDateTime(QDate(2025, 2, 1), QTime(0, 0));
    rig.manager.AlarmRange(*b);
    EXPECT_TRUE(b->ALARM_ENABLE);
    EXPECT_FALSE(b->m_bThreshold);
}

TEST(AlarmPasses, TheAlarmFirstInTheListTakesTheDrawBit) {
    PassRig rig;
    _roi_stats_info_& roi = rig.rois.roi[4];
    roi.m_fMax = 70;
    roi.m_nAlarmDrawIdx = 6; // the look worker gave the ROI alarm 6's look
    // Index 6 stands at position 0 and index 1 at position 1. Position decides, so the lower index
    // does not win the draw bit.
    auto first = MaxAlarm(6, 0, roi, 60), second = MaxAlarm(1, 1, roi, 60);
    for (auto* a : {first.get(), second.get()})
        a->THRESHOLD_TIME = 0;
    bool firstDrew = false, firstCleared = false;
    // 40 passes of 50 ms cover 2000 ms, long enough to see the blink in both phases.
    for (int pass = 0; pass < 40; ++pass) {
        rig.manager.AlarmNoSchedule(*first);
        rig.manager.AlarmNoSchedule(*second);
        const std::uint32_t draw = roi.m_dwAlarmDrawMask.load();
        ASSERT_EQ(draw & (1u << 1), 0u) << pass;
        // Before the alarm is on its draw bit is clear anyway. Counting those passes would make
        // firstCleared true without any blink.
        if (first->m_bAlarmOn) {
            firstDrew |= (draw & (1u << 6)) != 0;
            firstCleared |= (draw & (1u << 6)) == 0;
        }
        rig.clock.Advance(50);
    }
    EXPECT_TRUE(firstDrew);
    EXPECT_TRUE(firstCleared); // it follows the blink
    // The on mask does not blink and is not exclusive: both alarms keep their bits, 64 + 2 = 66.
    EXPECT_EQ(roi.m_dwAlarmOnMask.load(), (1u << 6) | (1u << 1));
}

TEST(AlarmPasses, AConditionWithoutARoiIsFalseAndTouchesNoMask) {
    PassRig rig;
    auto a = MaxAlarm(0, 0, rig.rois.roi[1], 60);
    a->THRESHOLD_TIME = 0;
    a->m_vecCondition[0]->m_pROIInfo = nullptr;
    a->m_vecCondition[0]->ROI_INDEX = 25;
    a->m_vecCondition[0]->TYPE = 1; // "below 60" would hold for a value of 0
    // With a threshold of 0 two passes would be enough to switch on, so three leave no doubt that
    // the condition stayed false.
    for (int i = 0; i < 3; ++i) {
        rig.manager.AlarmNoSchedule(*a);
        rig.clock.Advance(50);
    }
    EXPECT_FALSE(a->m_bThreshold);
    EXPECT_FALSE(a->m_bAlarmOn);
}

TEST(AlarmActions, TwoAlarmsShareADigitalOutputUntilTheLastLeaves) {
    PassRig rig;
    auto a = MaxAlarm(0, 0, rig.rois.roi[1], 60), b = MaxAlarm(1, 1, rig.rois.roi[1], 60);
    a->OUTPUT_DIGITAL_1 = b->OUTPUT_DIGITAL_1 = true;
    rig.manager.AlarmOn(*a);
    rig.manager.AlarmOn(*b);
    EXPECT_EQ(rig.host.TakeLog(), std::vector<std::string>{"digital 1=1"});
    // AlarmOn is called here without the state machine, so the test sets the flag itself.
    // AlarmStop lets go of the outputs of an alarm that is on and leaves an idle one alone.
    a->m_bAlarmOn = 1;
    rig.manager.AlarmStop(*a);
    EXPECT_TRUE(rig.host.TakeLog().empty()); // b still holds port 1
    b->m_bAlarmOn = 1;
    rig.manager.AlarmStop(*b);
    EXPECT_EQ(rig.host.TakeLog(), std::vector<std::string>{"digital 1=0"});
    // Stopping an idle alarm repaints nothing (the gates call it every pass).
    const int before = rig.host.m_invalidates.load();
    rig.manager.AlarmStop(*b);
    EXPECT_EQ(rig.host.m_invalidates.load(), before);
}

// The drive state is -1 for unknown, 0 for usable and 2 for full. One alarm meets all three in
// turn, and what has already started must neither start nor fail a second time.
TEST(AlarmActions, DriveStatesAndTheDiskFullStop) {
    PassRig rig;
    auto a = MaxAlarm(5, 2, rig.rois.roi[1], 60);
    a->OUTPUT_CSV_ENABLE = true;
    a->OUTPUT_RECORDING_ENABLE = true;
    rig.host.m_drive = -1;
    rig.manager.AlarmOn(*a);
    rig.manager.AlarmOn(*a);
    EXPECT_EQ(rig.host.TakeLog(), std::vector<std::string>{"drive unknown"}); // once per START, no job
    rig.host.m_drive = 0;
    // The unknown drive did not mark the outputs as started, so they start now, on the next call
    // with a usable drive.
    rig.manager.AlarmOn(*a);
    auto log = rig.host.TakeLog();
    EXPECT_TRUE(Has(log, "job 16 idx 5"));
    EXPECT_TRUE(Has(log, "raw 6 /out/192.168.0.20(Kiln)_Alarm[3]RAW()_")); // bit = index + 1, name = seq + 1
    // The drive fills: the recording is stopped for every requester; going off finishes nothing again.
    rig.host.m_drive = 2;
    // CSV and recording already ran, which makes this the one output that still has to start and
    // can be refused.
    a->OUTPUT_ROI_CSV_ENABLE = true;
    rig.manager.AlarmOn(*a);
    rig.manager.AlarmOn(*a);
    log = rig.host.TakeLog();
    // Only what did not run yet fails, once, and says why.
    EXPECT_EQ(Count(log, "notice "), 1);
    EXPECT_EQ(Count(log, "notice Record Alarm[3] ROI to CSV - Fail: No free hard disk space"), 1);
    // Each call on a full drive asks for the stop again, while the notice is given once.
    EXPECT_EQ(Count(log, "stop recordings"), 2);
    a->m_bAlarmOn = 1;
    rig.manager.AlarmStop(*a);
    log = rig.host.TakeLog();
    EXPECT_FALSE(Has(log, "finish"));
    EXPECT_TRUE(Has(log, "stop jobs 17 idx 5"));
}

// An alarm that goes on while its drive is full: each output it would start says it failed and why,
// in the order of the outputs, its recording by what it records.
TEST(AlarmActions, EachOutputRefusedForAFullDriveSaysWhy) {
    struct Case {
        int scheduleType;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {0,
         {"notice Export Alarm[3] CSV - Fail: No free hard disk space",
          "notice Export Alarm[3] ROI to CSV - Fail: No free hard disk space",
          "notice Export Alarm[3] Stat ROIs CSV - Fail: No free hard disk space",
          "notice Export Alarm[3] Image - Fail: No free hard disk space",
          "notice Export Alarm[3] SingleFrame - Fail: No free hard disk space"}},
        {2,
         {"notice Record Alarm[3] CSV - Fail: No free hard disk space",
          "notice Record Alarm[3] ROI to CSV - Fail: No free hard disk space",
          "notice Record Alarm[3] Stat ROIs CSV - Fail: No free hard disk space",
          "notice Record Alarm[3] Image - Fail: No free hard disk space",
          "notice Record Alarm[3]RAW - Fail: No free hard disk space"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scheduleType);
        PassRig rig;
        auto a = MaxAlarm(5, 2, rig.rois.roi[1], 60);
        a->SCHEDULE_TYPE = c.scheduleType;
        // All five outputs that write files are enabled, so each case expects five notices.
        a->OUTPUT_CSV_ENABLE = a->OUTPUT_ROI_CSV_ENABLE = a->OUTPUT_STAT_ROI_CSV_ENABLE = a->OUTPUT_IMG_ENABLE =
            a->OUTPUT_RECORDING_ENABLE = true;
        rig.host.m_drive = 2;
        rig.manager.AlarmOn(*a);
        // The second call must add nothing. A repeated notice would make the lists differ.
        rig.manager.AlarmOn(*a);
        std::vector<std::string> notices;
        // A full drive logs other lines too, such as "stop recordings", and these are left out of
        // the comparison.
        for (const std::string& line : rig.host.TakeLog())
            if (line.rfind("notice ", 0) == 0)
                notices.push_back(line);
        EXPECT_EQ(notices, c.notices);
    }
}

TEST(AlarmActions, RemovedColumnsStopTheirJobsButNotTheRecording) {
    PassRig rig;
    auto a = MaxAlarm(0, 0, rig.rois.roi[1], 60);
    a->OUTPUT_CSV_ENABLE = a->OUTPUT_RECORDING_ENABLE = a->OUTPUT_DIGITAL_2 = true;
    rig.manager.AlarmOn(*a);
    rig.host.TakeLog();
    a->OUTPUT_CSV_ENABLE = a->OUTPUT_RECORDING_ENABLE = a->OUTPUT_DIGITAL_2 = false;
    // The exact log shows what is let go, the digital output and the jobs. There is no finish
    // line, and m_bRunRecord stays set.
    rig.manager.DropRemovedActions(*a);
    EXPECT_EQ(rig.host.TakeLog(), (std::vector<std::string>{"digital 2=0", "stop jobs 17 idx 0"}));
    EXPECT_TRUE(a->m_bRunRecord);
}

TEST(AlarmActions, PlayerRawNamesAndAnEmptyCameraAlias) {
    FakeClock clock;
    FakeHost host(clock), playerHost(clock);
    FakeRois rois;
    // With an empty camera alias the name goes straight from the address to "_Alarm", without a
    // pair of empty brackets.
    host.m_alias.clear();
    playerHost.m_alias.clear();
    playerHost.m_recording = true;
    CAlarmScheduleManager live(0), player(1001);
    live.Init(0, &host);
    auto a = MaxAlarm(0, 0, rois.roi[1], 60);
    // Slashes and dots in an alias could lead the path out of its folder. The check below finds no
    // ".." in the whole line.
    a->ALARM_ALIAS = "a/../b";
    live.StartAlarmOutput(24, *a);
    player.Init(1001, &playerHost);
    player.StartAlarmOutput(24, *a);
    auto log = host.TakeLog();
    for (auto& line : playerHost.TakeLog())
        log.push_back(line);
    // The live line comes first and the player's second. The size is asserted because both are
    // read by position below.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].rfind("raw 1 /out/192.168.0.20_Alarm[1]RAW(", 0), 0u) << log[0];
    EXPECT_EQ(log[0].find(".."), std::string::npos);
    // The player's file is named after the player, here TSQPlayer2 for screen 1001, and not after
    // a camera address.
    EXPECT_EQ(log[1].rfind("raw 1 /out/TSQPlayer2_Alarm[1]RAW(", 0), 0u) << log[1];
}

} // namespace
