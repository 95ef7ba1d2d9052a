// The alarm wizard's schedule and action pages on their own: enable rules, day boxes, the date
// checks on a fixed clock, the default emphasis colour, the spins, the output limit, the test sound
// with a fake sound service, rows read back by the camera's loader, and screenshots.
#include "alarms/ui/AlarmSchedulePropertyPage3.h"
#include "alarms/ui/AlarmSchedulePropertyPage4.h"

#include "model/alarms/AlarmRows.h"
#include "mireluxkit/AlarmTestKit.h"
#include "analysis/roi/VantorROI.h"
#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/controls/BCGPGroupEx.h"
#include "framework/controls/ColorButton.h"
#include "framework/controls/StaticEx.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupManager.h"
#include "platform/sys/Event.h"
#include "platform/ui/SpinButton.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "framework/util/MediaSoundService.h"
#include "framework/util/UtilManager.h"
#include "framework/wizard/NamedColors.h"
#include "qttestkit/MouseClicks.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/WavFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QKeyEvent>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimeEdit>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>

namespace {

using namespace std::chrono_literals;

// The instant SetUp puts on the fake clock. The date cases below are offsets from it, so "now"
// cannot move between the filling of a picker and the Next that checks it.
const QDateTime kNow(QDate(2024, 1, 3), QTime(12, 0)); // a Wednesday

// Opens files by path and remembers what played and what closed; a test tells by hand when a sound is
// heard, ends or fails.
class FakeSound : public ISoundService {
public:
    // Ids start at 1, since next is raised before it is returned: the first sound a page opens is
    // 1, its replay 2. A test that assigns a new FakeSound over the old one starts again at 1, and
    // the literal ids in Hear, End and Fail rely on that.
    SoundId Open(const QString& path, const QString&, const QString& alias) override {
        opened.push_back(path);
        aliases.push_back(alias);
        return ++next;
    }
    // A plain Play goes through the same map with only the ended notice filled. Such a sound may
    // be told its end but not Hear or Fail: calling an empty std::function throws
    // std::bad_function_call.
    bool Play(SoundId id, std::function<void()> ended) override {
        return PlayWatched(id, {.started = {}, .ended = std::move(ended), .failed = {}});
    }
    // The notices are kept under the id until a test sends one. Nothing is told from in here, so a
    // page that has just pressed play is still "not heard".
    bool PlayWatched(SoundId id, SoundNotices told) override {
        notices[id] = std::move(told);
        return true;
    }
    // Only notes the id and leaves its notices in the map. The closed list thus shows both the
    // order of closing and a sound closed twice.
    bool Close(SoundId id) override {
        closed.push_back(id);
        return true;
    }
    // The service tells the page.
    void Hear(SoundId id) { Tell(notices.at(id).started); }
    // The page may open and play the next sound while this notice runs, which adds an entry to the
    // map. That is allowed because std::map keeps references to its other entries valid; a vector
    // of notices could move the function while it is running. An id that was not played makes at()
    // throw.
    void End(SoundId id) { Tell(notices.at(id).ended); }
    void Fail(SoundId id) { Tell(notices.at(id).failed); }
    SoundId next = 0;
    std::vector<QString> opened, aliases;
    std::vector<SoundId> closed;
    std::map<SoundId, SoundNotices> notices;

private:
    // Draining the posted work after the notice lets a page that posts its reaction finish it
    // before Hear, End or Fail returns, so a test can look at the button on its next line.
    static void Tell(const std::function<void()>& notice) {
        notice();
        platform::ui::DrainPosted();
    }
};

// Holds what a wizard points to: the record, the close event, the clock and the sound service.
// Tests keep their sheets as locals, so a sheet is gone before these members are. The clock, the
// sound service and the message hook belong to the whole program, so SetUp places them and
// TearDown takes them back.
class AlarmPages : public ::testing::Test {
protected:
    void SetUp() override {
        CUtilManager& util = CUtilManager::GetInstance();
        // Both libraries are looked for beside the test program. If one does not load, the ASSERT
        // ends SetUp and gtest skips the test body, though TearDown still runs.
        ASSERT_TRUE(util.LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so"));
        ASSERT_TRUE(util.LoadResourceDLL(qvtest::ExeDir() / "ResourceDLL_x64.so"));
        m_clock.SetNow(kNow);
        // The program gets a bare pointer to a member of this fixture, so TearDown has to withdraw
        // it before the fixture is destroyed.
        SetProgramAlarmClock(&m_clock);
        util.SetSoundService(m_sound);
        // With a hook set, a page's message arrives here as its string id and no box waits for an
        // answer. The hook captures this, which is why TearDown must clear it.
        CAlarmSchedulePropertySheet::SetMessageBoxHook([this](unsigned id, const QString&) { m_boxes.push_back(id); });
        m_record.ALARM_ALIAS = "Pages";
    }
    void TearDown() override {
        CAlarmSchedulePropertySheet::SetMessageBoxHook({});
        CUtilManager::GetInstance().SetSoundService(nullptr);
        SetProgramAlarmClock(nullptr);
    }

    // A sheet over the record, shown on the page with that id (2 schedule, 3 actions).
    std::unique_ptr<CAlarmSchedulePropertySheet> Open(int id, CCameraDataInfo* camera = nullptr,
                                                      CVantorROI* roi = nullptr, const QPalette* theme = nullptr) {
        // The sheet works on m_record itself, so what one case stores with Next is what the next
        // case's sheet opens with. Tests that loop over cases therefore set or clear the fields
        // they depend on first.
        auto sheet = std::make_unique<CAlarmSchedulePropertySheet>(nullptr, camera, roi, &m_record, &m_close, false);
        if (theme)
            sheet->setPalette(*theme);
        // From the schedule page on: the condition page would refuse Next without a camera's ROIs.
        sheet->setStartId(2);
        // QWizard enters its start page when it is first shown; before that it has no current page
        // and next() would lead nowhere. So show() has to come after setStartId and before the
        // loop.
        sheet->show();
        // Opening page 2 takes no step and page 3 takes one. The bound of two steps keeps a page
        // that refuses Next from looping here for good; the check below then reports it.
        for (int step = 0; step < 2 && sheet->currentId() < id; ++step)
            sheet->next();
        EXPECT_EQ(sheet->currentId(), id);
        return sheet;
    }
    // An earlier case's Next stored its actions: the next case starts from none.
    void ClearActions() {
        // Clears the outputs and the sound path only; the emphasis, fill and line fields stay as
        // they are. Tests tick boxes by clicking, and a click toggles, so an output left on would
        // be switched off by the next case.
        m_record.OUTPUT_SOUND_ENABLE = false;
        m_record.OUTPUT_SOUND_FILE_PATH.clear();
        for (bool* f : {&m_record.OUTPUT_DIGITAL_1, &m_record.OUTPUT_DIGITAL_2, &m_record.OUTPUT_IMG_ENABLE,
                        &m_record.OUTPUT_ROI_CSV_ENABLE, &m_record.OUTPUT_CSV_ENABLE,
                        &m_record.OUTPUT_STAT_ROI_CSV_ENABLE, &m_record.OUTPUT_RECORDING_ENABLE})
            *f = false;
    }
    // The wizard's page ids count from 0 while the class names count from 1, so id 2 is the Page3
    // class and id 3 the Page4 class. The cast is not checked at run time: a change in the page
    // order must be followed here.
    static CAlarmSchedulePropertyPage3& Page3(CAlarmSchedulePropertySheet& s) {
        return *static_cast<CAlarmSchedulePropertyPage3*>(s.page(2));
    }
    static CAlarmSchedulePropertyPage4& Page4(CAlarmSchedulePropertySheet& s) {
        return *static_cast<CAlarmSchedulePropertyPage4*>(s.page(3));
    }

    alarmtest::FakeClock m_clock;
    // Shared with the program, and kept here so that a test can still read what was opened and
    // closed after the wizard is gone. Tests reset it by assigning into the object, since
    // replacing the pointer would leave the program with the old one.
    std::shared_ptr<FakeSound> m_sound = std::make_shared<FakeSound>();
    _alarm_schedule_info_ m_record{0, 0, 0};
    platform::Event m_close{platform::Event::Reset::Manual, false};
    // The ids of the messages in the order they came. Tests compare the whole list, so an extra
    // message fails them as well as a missing one.
    std::vector<unsigned> m_boxes;
};

// Finds a control by its number, which the pages use as the object name. A missing control is
// reported and counts as disabled; isEnabled also takes a disabled parent into account.
bool Enabled(QWidget* page, const char* id) {
    auto* w = page->findChild<QWidget*>(QString::fromLatin1(id));
    EXPECT_NE(w, nullptr) << id;
    return w && w->isEnabled();
}

// Accepts each box `owner` shows, at once, keeping its text and a picture of it (artifacts/<shot>).
struct BoxAnswer {
    // The timer works whenever events are handled, including in the inner loop of a modal box,
    // where the test's own code is held up. The lambda keeps references to this object and to
    // owner, so owner has to live at least as long as the timer runs; the tests declare the sheet
    // first for that.
    BoxAnswer(QWidget& owner, const char* shot) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, &owner, shot] {
            for (QMessageBox* box : owner.findChildren<QMessageBox*>())
                if (box->isVisible()) {
                    // A later box overwrites the text, so a test clears it before it waits for the
                    // next one. An empty text afterwards means that no box came.
                    text = box->text();
                    // The picture is taken before accept() hides the box. The result of save is
                    // not looked at: a missing artifacts folder costs the picture, not the test.
                    box->grab().save(
                        QString::fromStdString((qvtest::ExeDir().parent_path() / "artifacts" / shot).string()));
                    box->accept();
                }
        });
        timer.start();
    }
    void Stop() { timer.stop(); }
    QString text;
    QTimer timer;
};

// Each case opens the page on a stored type and pattern, plays up to five user actions in a fixed
// order, and compares what is enabled. For "date range outside" the box is clicked on, type 1
// enables the dates, the pattern list and the days, and pattern 2 then enables the times and shows
// the marks with "or".
TEST_F(AlarmPages, ScheduleControlsFollowTheBoxAndBothLists) {
    // Marks and separator follow the pattern list alone. In "box off again" everything is
    // disabled, yet the marks stay shown and the separator stays "or", because the pattern is
    // still 2.
    struct Expect {
        bool sched, dates, pattern, times, days, marks;
        const char* sep;
    };
    // The type list has 0 for once and 1 for a date range. The record knows a third value, 2, for
    // an alarm without a schedule, which the page shows as an unchecked box and not as a list
    // item.
    struct Case {
        const char* name;
        std::uint32_t recType, recPattern; // the record the page opens with
        bool clickBox;                     // the user then clicks the schedule box,
        int type, pattern;                 // chooses these list items (-1: leaves the list),
        int typeAfter;                     // chooses this schedule item afterwards (-1: none)
        bool clickBoxAgain;                // and clicks the box once more
        Expect want;
    } cases[] = {
        {"new record", 2, 0, false, -1, -1, -1, false, {false, false, false, false, false, false, "~"}},
        {"box on: once", 2, 0, true, -1, -1, -1, false, {true, false, false, false, false, false, "~"}},
        {"date range", 2, 0, true, 1, -1, -1, false, {true, true, true, false, true, false, "~"}},
        {"date range between", 2, 0, true, 1, 1, -1, false, {true, true, true, true, true, false, "~"}},
        {"date range outside", 2, 0, true, 1, 2, -1, false, {true, true, true, true, true, true, "or"}},
        {"box off again", 2, 0, true, 1, 2, -1, true, {false, false, false, false, false, true, "or"}},
        {"back to once", 2, 0, true, 1, 1, 0, false, {true, false, false, false, false, false, "~"}},
        {"stored range outside", 1, 2, false, -1, -1, -1, false, {true, true, true, true, true, true, "or"}},
        {"stored range outside, then once",
         1,
         2,
         false,
         0,
         -1,
         -1,
         false,
         {true, false, false, false, false, true, "or"}},
        // Filling runs the three handlers in order: the pattern handler leaves the days enabled.
        {"stored once", 0, 0, false, -1, -1, -1, false, {true, false, false, false, true, false, "~"}},
        {"damaged row shows the first items",
         7,
         9,
         false,
         -1,
         -1,
         -1,
         false,
         {true, false, false, false, true, false, "~"}},
    };
    for (const auto& c : cases) {
        // The sheet of the case before is already destroyed here, so no page is watching the
        // record while its fields change.
        m_record.SCHEDULE_TYPE = c.recType;
        m_record.PATTERN_TYPE = c.recPattern;
        auto sheet = Open(2);
        auto& p = Page3(*sheet);
        if (c.clickBox)
            p.m_chkSchedule->click();
        if (c.type >= 0)
            p.m_comboSchedType->setCurrentIndex(c.type);
        if (c.pattern >= 0)
            p.m_comboPattern->setCurrentIndex(c.pattern);
        // Coming after the pattern choice, this shows that going back to "once" disables the times
        // although the pattern still asks for them.
        if (c.typeAfter >= 0)
            p.m_comboSchedType->setCurrentIndex(c.typeAfter);
        if (c.clickBoxAgain)
            p.m_chkSchedule->click();
        const Expect& e = c.want;
        EXPECT_EQ(Enabled(&p, "352"), e.sched) << c.name;
        EXPECT_EQ(Enabled(&p, "318"), e.sched) << c.name;
        EXPECT_EQ(Enabled(&p, "5010"), e.dates) << c.name;
        EXPECT_EQ(Enabled(&p, "5011"), e.dates) << c.name;
        EXPECT_EQ(Enabled(&p, "354"), e.pattern) << c.name;
        EXPECT_EQ(Enabled(&p, "319"), e.pattern) << c.name;
        EXPECT_EQ(Enabled(&p, "5012"), e.times) << c.name;
        EXPECT_EQ(Enabled(&p, "5013"), e.times) << c.name;
        EXPECT_EQ(Enabled(&p, "355"), e.days) << c.name;
        for (int day = 0; day < 7; ++day)
            EXPECT_EQ(p.m_chkDay[std::size_t(day)]->isEnabled(), e.days) << c.name << " day " << day;
        // isHidden tells whether the label itself was hidden. isVisible would also depend on its
        // parents being on screen and so would mix two questions.
        EXPECT_EQ(!p.m_lblPatternPre->isHidden(), e.marks) << c.name;
        EXPECT_EQ(!p.m_lblPatternPost->isHidden(), e.marks) << c.name;
        EXPECT_EQ(p.m_lblPatternSep->GetWindowText(), QString::fromLatin1(e.sep)) << c.name;
        // No Next was pressed, so it is the opening of the page that brings a damaged pattern such
        // as 9 back into 0 to 2 in the record.
        EXPECT_LT(m_record.PATTERN_TYPE, 3u) << c.name;
    }
}

TEST_F(AlarmPages, NewRecordOpensUncheckedAndStoresOnlyTheAlwaysType) {
    m_record.DAYOFWEEK = 0b0000010; // Mondays, from an older schedule
    m_record.PATTERN_TYPE = 0;
    // The record's untouched start time, kept for comparison: Next must leave it and the pattern
    // time as they were, although the pickers show the clock's time by then.
    const QDateTime zero = m_record.DATE_TIME_S;
    auto sheet = Open(2);
    auto& p = Page3(*sheet);
    EXPECT_FALSE(p.m_chkSchedule->isChecked());
    EXPECT_EQ(p.m_comboSchedType->currentIndex(), 0);
    EXPECT_EQ(p.m_comboPattern->currentIndex(), 0);
    for (QAbstractButton* day : p.m_chkDay)
        EXPECT_TRUE(day->isChecked());
    // Pickers the record leaves empty show the clock's date and time.
    EXPECT_EQ(p.m_dtStart->dateTime(), kNow);
    EXPECT_EQ(p.m_dtEnd->dateTime(), kNow);
    EXPECT_EQ(p.m_dtTime1->time(), kNow.time());
    sheet->next();
    EXPECT_EQ(sheet->currentId(), 3);
    EXPECT_EQ(m_record.SCHEDULE_TYPE, 2u);
    // The page shows seven checked boxes, but with the schedule off Next writes the type and
    // leaves the days. The older Monday-only value survives.
    EXPECT_EQ(m_record.DAYOFWEEK, 0b0000010u);
    EXPECT_EQ(m_record.DATE_TIME_S, zero);
    EXPECT_EQ(m_record.PATTERN_TIME1, zero);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AlarmPages, DayBoxesKeepOneDayAndStoreWhatTheyShow) {
    // An always-alarm with an older Monday-only DAYOFWEEK shows all seven days.
    m_record.DAYOFWEEK = 0b0000010;
    // Box i stands for bit i, and bit 1 is Monday, so bit 0 is Sunday. The boxes and the record
    // disagree at first: seven checked boxes over a record of 0b0000010.
    auto sheet = Open(2);
    auto& p = Page3(*sheet);
    p.m_chkSchedule->click();
    p.m_comboSchedType->setCurrentIndex(1);
    // Both date pickers open on the clock's time. Without a later end, Next would refuse the range
    // because start and end are equal.
    p.m_dtEnd->setDateTime(kNow.addDays(1));
    // A click changes only that box's bit.
    p.m_chkDay[3]->click();
    // Box 3 was shown checked, so the first click unchecks it and clears bit 3, which was 0
    // already: the value stays 0b0000010. The second click sets the bit and gives 0b0001010. Had
    // the click stored all the boxes, the value here would be 0b1110111.
    EXPECT_EQ(m_record.DAYOFWEEK, 0b0000010u);
    p.m_chkDay[3]->click();
    EXPECT_EQ(m_record.DAYOFWEEK, 0b0001010u);
    sheet->next();
    ASSERT_EQ(sheet->currentId(), 3);
    EXPECT_EQ(m_record.SCHEDULE_TYPE, 1u);
    EXPECT_EQ(m_record.DAYOFWEEK, 0x7Fu) << "the stored days are the boxes shown checked";

    // Unchecking six days leaves one; unchecking that one too checks it again.
    sheet->back();
    // Next stored 0x7F, so clearing bits 0 to 5 one by one leaves 0x40, Saturday alone.
    for (int day = 0; day < 6; ++day)
        p.m_chkDay[std::size_t(day)]->click();
    EXPECT_EQ(m_record.DAYOFWEEK, 1u << 6);
    // A schedule without a day could not fire, so the last checked box takes its check back and
    // the record keeps its bit.
    p.m_chkDay[6]->click();
    EXPECT_TRUE(p.m_chkDay[6]->isChecked());
    EXPECT_EQ(m_record.DAYOFWEEK, 1u << 6);
}

// Three rules are tried: the start must lie before the end (50077), the end after the clock's time
// (50078), and the first time of day before the second (50079). The cases at 0.4 s and 0.6 s stand
// on both sides of half a second: a smaller gap counts as equal. Cases aimed at a later rule meet
// the earlier ones, so "end in the past" also moves its start two days back.
TEST_F(AlarmPages, DateRangeNextChecksOnAFixedClock) {
    const QDateTime end = kNow.addDays(2);
    const QTime t8(8, 0), t17(17, 0);
    struct Case {
        const char* name;
        QDateTime start, end;
        int pattern;
        QTime t1, t2;
        unsigned box; // 0: stored and moved on
    } cases[] = {
        {"start equals end", end, end, 0, t8, t17, 50077},
        {"start 0.4 s before end counts as equal", end.addMSecs(-400), end, 0, t8, t17, 50077},
        {"start after end", end.addSecs(60), end, 0, t8, t17, 50077},
        {"start 0.6 s before end", end.addMSecs(-600), end, 0, t8, t17, 0},
        {"end in the past", kNow.addDays(-2), kNow.addSecs(-3600), 0, t8, t17, 50078},
        {"end now", kNow.addDays(-1), kNow, 0, t8, t17, 50078},
        {"end 0.4 s after now", kNow.addDays(-1), kNow.addMSecs(400), 0, t8, t17, 50078},
        {"end 0.6 s after now", kNow.addDays(-1), kNow.addMSecs(600), 0, t8, t17, 0},
        {"between, equal times", kNow, end, 1, t8, t8, 50079},
        {"between, 0.4 s apart", kNow, end, 1, t8, t8.addMSecs(400), 50079},
        {"between, reversed", kNow, end, 1, t17, t8, 50079},
        {"outside, reversed", kNow, end, 2, t17, t8, 50079},
        {"between", kNow, end, 1, t8, t17, 0},
        {"all day ignores the times", kNow, end, 0, t17, t8, 0},
    };
    for (const auto& c : cases) {
        // A case that passed has stored type 1, with which the page would open checked, and the
        // click below would then turn the schedule off. Type 2 makes each case begin with the box
        // unchecked.
        m_record.SCHEDULE_TYPE = 2;
        m_record.DAYOFWEEK = 127;
        m_boxes.clear();
        auto sheet = Open(2);
        auto& p = Page3(*sheet);
        p.m_chkSchedule->click();
        p.m_comboSchedType->setCurrentIndex(1);
        p.m_comboPattern->setCurrentIndex(c.pattern);
        p.m_dtStart->setDateTime(c.start);
        p.m_dtEnd->setDateTime(c.end);
        p.m_dtTime1->setTime(c.t1);
        p.m_dtTime2->setTime(c.t2);
        sheet->next();
        const bool moved = sheet->currentId() == 3;
        EXPECT_EQ(moved, c.box == 0) << c.name;
        EXPECT_EQ(m_boxes, c.box ? std::vector<unsigned>{c.box} : std::vector<unsigned>{}) << c.name;
        // A refused Next must not store half a schedule: the type is still the 2 the case began
        // with.
        EXPECT_EQ(m_record.SCHEDULE_TYPE, moved ? 1u : 2u) << c.name;
        if (moved) {
            // The record in memory keeps the milliseconds: "start 0.6 s before end" expects its
            // start back exactly. Only the database rows are cut to the minute.
            EXPECT_EQ(m_record.DATE_TIME_S, c.start) << c.name;
            EXPECT_EQ(m_record.DATE_TIME_E, c.end) << c.name;
            EXPECT_EQ(m_record.PATTERN_TYPE, std::uint32_t(c.pattern)) << c.name;
            // The two times are stored for the all-day pattern too, even reversed as 17:00 and
            // 08:00. The pattern decides whether they count, not whether they are kept.
            EXPECT_EQ(m_record.PATTERN_TIME1.time(), c.t1) << c.name;
            EXPECT_EQ(m_record.PATTERN_TIME2.time(), c.t2) << c.name;
        }
    }
}

TEST_F(AlarmPages, PatternTimesCompareAsTimesOfDay) {
    auto sheet = Open(2);
    auto& p = Page3(*sheet);
    p.m_chkSchedule->click();
    p.m_comboSchedType->setCurrentIndex(1);
    p.m_comboPattern->setCurrentIndex(1);
    // Start is left at the clock's time, so a day's distance is enough to pass both date rules and
    // the pattern times alone decide.
    p.m_dtEnd->setDateTime(kNow.addDays(1));
    // The first picker carries a later date part than the second: the times decide.
    p.m_dtTime1->setDateTime(QDateTime(QDate(2000, 1, 2), QTime(8, 0)));
    // Compared as full dates, 2 January 08:00 is later than 1 January 17:00 and would be refused
    // with 50079. As times of day, 08:00 is before 17:00 and Next goes on.
    p.m_dtTime2->setDateTime(QDateTime(QDate(2000, 1, 1), QTime(17, 0)));
    sheet->next();
    EXPECT_EQ(sheet->currentId(), 3);
    EXPECT_TRUE(m_boxes.empty());
}

// Adds a real database in a temporary folder, so that a record stored by the page can be written
// as a row and read back as the camera reads it.
class AlarmPageRows : public AlarmPages {
protected:
    void SetUp() override {
        AlarmPages::SetUp();
        ASSERT_TRUE(alarmtest::OpenAlarmDatabase(m_db, m_dir / "groupdb.db"));
        m_option.m_strGroupID = "G1";
        m_option.m_strCameraID = "C1";
    }
    // The row of the alarm as text, and the alarm as the camera's loader reads it back.
    std::string Field(const std::string& alarmId, const char* column) {
        // Flushing first lets writes that are still waiting reach the database before the row is
        // read.
        m_db.Flush();
        auto q = m_db.SelectQuery(
            {std::string("SELECT ") + column + " AS V FROM ALARM_SCHEDULE_INFO WHERE ALARM_ID = ?", {alarmId}});
        // A missing row gives a text of its own, since an empty column is a valid result that
        // several cases expect.
        return q && q->HasRow() ? q->GetField("V") : "<no row>";
    }
    // A new camera object is built for each call, so the alarms come from the rows and not from an
    // earlier load. Rows of earlier cases are loaded as well, hence the search by alias. A null
    // result means no alarm of that name was read.
    std::shared_ptr<_alarm_schedule_info_> Load(const std::string& alias) {
        m_db.Flush();
        m_camera = std::make_unique<CCameraDataInfo>(FrameSource::Camera, 0, &m_option);
        m_camera->SetDatabase(&m_db);
        m_camera->InitObject();
        m_camera->DBLoadAlarmScheduleInfo();
        for (const auto& a : m_camera->m_alarms)
            if (a->ALARM_ALIAS == alias)
                return a;
        return nullptr;
    }

    // Members are destroyed from the last to the first: the camera before the option and the
    // database it points to, the group manager before the database it refers to, and the folder
    // after the database that has its file in it.
    qvtest::TempDir m_dir{"alarm_pages_"};
    CDBManager m_db;
    CGroupManager m_groups{m_db};
    _scr_option_info_ m_option;
    std::unique_ptr<CCameraDataInfo> m_camera;
};

// The same values pass three forms: the pickers, the row's text and the loaded record. For "range
// outside" the start 06:45:20 becomes "2098-03-01 06:45" in the row and 06:45:00 when it is read
// back, so the loaded record is compared with the shortened time.
TEST_F(AlarmPageRows, ScheduleRoundTripThroughTheRows) {
    const QDateTime start(QDate(2098, 3, 1), QTime(6, 45, 20)); // seconds are not stored
    const QDateTime end(QDate(2099, 7, 15), QTime(22, 10));
    struct Case {
        const char* name;
        bool schedule;
        int type, pattern;
        const char *start, *end, *time1, *time2;
    } cases[] = {
        {"range outside", true, 1, 2, "2098-03-01 06:45", "2099-07-15 22:10", "07:30", "18:05"},
        {"range all day", true, 1, 0, "2098-03-01 06:45", "2099-07-15 22:10", "", ""},
        {"once", true, 0, 0, "", "", "", ""},
        {"always", false, 0, 0, "", "", "", ""},
    };
    int idx = 0;
    for (const auto& c : cases) {
        _alarm_schedule_info_ record(0, idx++, 0); // the loader keeps one alarm an index
        record.ALARM_ALIAS = c.name;
        record.SCHEDULE_TYPE = 2;
        record.DAYOFWEEK = 127;
        // Built by hand because Open works on m_record and each case here has a record of its own.
        // The record is declared first, so it outlives the sheet that points to it.
        CAlarmSchedulePropertySheet sheet(nullptr, nullptr, nullptr, &record, &m_close, false);
        sheet.setStartId(2);
        sheet.show();
        auto& p = Page3(sheet);
        if (c.schedule) {
            p.m_chkSchedule->click();
            p.m_comboSchedType->setCurrentIndex(c.type);
            if (c.type == 1)
                p.m_comboPattern->setCurrentIndex(c.pattern);
            // The pickers are filled for "once" too, though they are disabled there. Its row must
            // still have four empty columns, which shows that the type decides what is written and
            // not what the pickers hold.
            p.m_dtStart->setDateTime(start);
            p.m_dtEnd->setDateTime(end);
            p.m_dtTime1->setTime(QTime(7, 30));
            p.m_dtTime2->setTime(QTime(18, 5));
            if (c.type == 1) {
                p.m_chkDay[0]->click();
                p.m_chkDay[6]->click();
            }
        }
        sheet.next();
        ASSERT_EQ(sheet.currentId(), 3) << c.name;
        // Next has changed only the record in memory; the row the checks below read comes from
        // this insert.
        InsertAlarm(m_db, m_groups, record, "G1", "C1");
        EXPECT_EQ(Field(record.ALARM_ID, "DATE_TIME_S"), c.start) << c.name;
        EXPECT_EQ(Field(record.ALARM_ID, "DATE_TIME_E"), c.end) << c.name;
        EXPECT_EQ(Field(record.ALARM_ID, "PATTERN_TIME1"), c.time1) << c.name;
        EXPECT_EQ(Field(record.ALARM_ID, "PATTERN_TIME2"), c.time2) << c.name;
        // Only the range cases clicked Sunday and Saturday off: 127 without bits 0 and 6 is
        // 0b0111110, written to the row as "62". The other two keep the 127 they began with.
        const std::uint32_t days = c.schedule && c.type == 1 ? 0b0111110u : 127u;
        EXPECT_EQ(Field(record.ALARM_ID, "DAYOFWEEK"), std::to_string(days)) << c.name;
        auto back = Load(c.name);
        ASSERT_NE(back, nullptr) << c.name;
        EXPECT_EQ(back->ALARM_ALIAS, c.name);
        EXPECT_EQ(back->SCHEDULE_TYPE, record.SCHEDULE_TYPE) << c.name;
        EXPECT_EQ(back->PATTERN_TYPE, record.PATTERN_TYPE) << c.name;
        EXPECT_EQ(back->DAYOFWEEK, days) << c.name;
        if (c.type == 1 && c.schedule) {
            EXPECT_EQ(back->DATE_TIME_S, QDateTime(start.date(), QTime(6, 45))) << c.name;
            EXPECT_EQ(back->DATE_TIME_E, end) << c.name;
            // The all-day row has empty time columns, so there are no times to compare after
            // loading.
            if (c.pattern != 0) {
                EXPECT_EQ(back->PATTERN_TIME1.time(), QTime(7, 30)) << c.name;
                EXPECT_EQ(back->PATTERN_TIME2.time(), QTime(18, 5)) << c.name;
            }
        }
    }
}

// An emphasis colour of 0xFFFFFFFF means none was chosen, and the page then offers the opposite of
// the ROI's colour so that it stands out: each channel is 255 minus the ROI's. 0x00204060 holds
// red in its lowest byte, so it is (0x60, 0x40, 0x20) and gives (0x9F, 0xBF, 0xDF). Where no such
// ROI can be used, the default is red.
TEST_F(AlarmPageRows, DefaultEmphasisColourComesFromTheFirstConditionsROI) {
    CCameraDataInfo camera(FrameSource::Camera, 0, &m_option);
    camera.SetDatabase(&m_db);
    camera.InitObject();
    CVantorROI roi(&camera, 0);
    roi.SetFrameROIIdx(2); // the whole-frame ROI does not hold slot 0
    {
        // The block ends the edit before a page is opened, so the pages read finished records.
        CCameraDataInfo::EditRecords records(camera);
        auto& rois = records.Stream().m_roi;
        rois[2].m_bUsed = 1;
        rois[0].m_bUsed = 1;
        rois[0].ROI_COLOR = 0x0000FF00; // RGB(0, 255, 0)
        rois[5].m_bUsed = 1;
        rois[5].ROI_COLOR = 0x00204060;
    }
    const QColor red(255, 0, 0);
    struct Case {
        const char* name;
        // A real index of -1 already marks a deleted ROI, so "no condition" needs a different
        // number. The index 25 checks that the page does not read outside the ROI table.
        int roiIndex; // first condition's ROI; -2: no condition
        std::uint32_t stored;
        QColor want;
    } cases[] = {
        {"whole-frame ROI", 2, 0xFFFFFFFFu, red},
        {"green ROI in slot 0", 0, 0xFFFFFFFFu, QColor(255, 0, 255)},
        {"ROI coloured RGB(0x60, 0x40, 0x20)", 5, 0xFFFFFFFFu, QColor(0x9F, 0xBF, 0xDF)},
        {"stored red stays", 0, 0x000000FFu, red},
        {"stored colour", 2, 0x00336699u, QColor(0x99, 0x66, 0x33)},
        {"unused slot", 7, 0xFFFFFFFFu, red},
        {"index outside the table", 25, 0xFFFFFFFFu, red},
        {"deleted ROI", -1, 0xFFFFFFFFu, red},
        {"no condition", -2, 0xFFFFFFFFu, red},
    };
    for (const auto& c : cases) {
        m_record.m_vecCondition.clear();
        if (c.roiIndex != -2) {
            auto cond = NewAlarmROICondition();
            cond->ROI_INDEX = c.roiIndex;
            m_record.m_vecCondition.push_back(cond);
        }
        // "Stored red stays" puts red on the green ROI: red is also the fallback colour, and if
        // the page took it for "none chosen" the button would turn to (255, 0, 255).
        m_record.EMPHASIS_COLOR = c.stored;
        auto sheet = Open(3, &camera, &roi);
        auto& p = Page4(*sheet);
        EXPECT_EQ(p.m_btnColor->GetColor(), c.want) << c.name;
        sheet->next();
        const QColor w = c.want;
        // The stored number has red in the low byte and blue in the third, the reverse of the
        // usual web order. (255, 0, 255) reads the same both ways, but (0x9F, 0xBF, 0xDF) must be
        // stored as 0x00DFBF9F.
        EXPECT_EQ(m_record.EMPHASIS_COLOR, std::uint32_t(w.red() | (w.green() << 8) | (w.blue() << 16))) << c.name;
    }
    // The default is taken once: coming back keeps what the user picked.
    m_record.EMPHASIS_COLOR = 0xFFFFFFFFu;
    // The last case left no condition, so the default here is red. If coming back took the default
    // a second time, the button would show red in place of the blue picked below.
    auto sheet = Open(3, &camera, &roi);
    auto& p = Page4(*sheet);
    p.m_btnColor->ChooseColor(QColor(0, 0, 255));
    sheet->back();
    sheet->next();
    EXPECT_EQ(p.m_btnColor->GetColor(), QColor(0, 0, 255));
}

TEST_F(AlarmPages, ColourButtonOffersTheNamedPaletteAndMoreColours) {
    auto sheet = Open(3);
    // The menu is handed over to the caller, so the unique_ptr deletes it, and its swatches with
    // it.
    std::unique_ptr<QMenu> menu(Page4(*sheet).m_btnColor->NewPaletteMenu());
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    // The swatches share the first action, and the last one is the entry for more colours.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions.back()->text(), CUtilManager::GetInstance().LoadLangString(50197));
    auto swatches = menu->findChildren<QAbstractButton*>();
    ASSERT_EQ(swatches.size(), 140);
    // Children are found in the order they were made, so the last swatch must carry the last named
    // colour. This catches a table that is shifted or cut short.
    swatches.back()->click();
    EXPECT_EQ(Page4(*sheet).m_btnColor->GetColor(), GetNamedColor(kNamedColorCount - 1).color);
}

// Alpha moves by 0.1 between 0.1 and 1.0, the width by 1 between 1 and 10; a step beyond a bound
// leaves the text as it is. The text keeps one decimal, "1.0" and not "1". A delta of 0 counts as
// a step up, as 0.9 to 1.0 shows.
TEST_F(AlarmPages, SpinsStepTheirEditsWithinTheirBounds) {
    struct Case {
        bool alpha;
        const char* text;
        int delta;
        const char* want;
    } cases[] = {
        {true, "1.0", 1, "1.0"},  {true, "0.1", -1, "0.1"}, {true, "0.5", 1, "0.6"}, {true, "0.5", -1, "0.4"},
        {true, "0.2", -1, "0.1"}, {true, "0.9", 0, "1.0"},  {false, "10", 1, "10"},  {false, "1", -1, "1"},
        {false, "6", 1, "7"},     {false, "6", -1, "5"},
    };
    auto sheet = Open(3);
    auto& p = Page4(*sheet);
    for (const auto& c : cases) {
        QLineEdit* edit = c.alpha ? p.m_editAlpha : p.m_editWidth;
        platform::ui::SpinButton* spin = c.alpha ? p.m_spinAlpha : p.m_spinWidth;
        edit->setText(c.text);
        spin->Step(c.delta);
        EXPECT_EQ(edit->text().toStdString(), c.want) << c.text << " " << c.delta;
    }
}

// At most two outputs that write files may be ticked, and a recording counts as one of them. The
// digital outputs do not count, which is why four ticked boxes pass in the second case. A ticked
// sound needs a path, or Next answers 50081.
TEST_F(AlarmPages, OutputLimitAndSoundNeedAFile) {
    struct Case {
        const char* name;
        std::vector<const char*> ticked;
        unsigned box;
    } cases[] = {
        {"two file outputs", {"5006", "5012"}, 0},
        {"two, with both digital outputs", {"5007", "5008", "5004", "5005"}, 0},
        {"three file outputs", {"5006", "5007", "5009"}, 50080},
        {"recording and two files", {"5012", "5008", "5009"}, 50080},
        {"sound without a file", {"5003"}, 50081},
    };
    for (const auto& c : cases) {
        m_boxes.clear();
        ClearActions();
        auto sheet = Open(3);
        auto& p = Page4(*sheet);
        // The boxes are clicked and not set, so each case depends on ClearActions having left them
        // unticked.
        for (const char* id : c.ticked)
            p.findChild<QAbstractButton*>(id)->click();
        sheet->next();
        EXPECT_EQ(sheet->currentId() == 4, c.box == 0) << c.name;
        EXPECT_EQ(m_boxes, c.box ? std::vector<unsigned>{c.box} : std::vector<unsigned>{}) << c.name;
    }
}

TEST_F(AlarmPages, ActionsRoundTripThroughThePage) {
    // Numbers keep their dot under a comma-decimal locale.
    const QLocale before;
    // Under this locale 0.3 would be written "0,3". The page must write and read the dot whatever
    // the locale is. The default locale belongs to the whole process, so the test puts the old one
    // back at its end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    m_record.ROI_NAME_EMPHASIS = false;
    m_record.EMPHASIS_COLOR = 0x00112233;
    m_record.FILL_ROI = true;
    m_record.FILL_ALPHA = 0.3f;
    m_record.LINE_WIDTH = 9;
    m_record.OUTPUT_SOUND_ENABLE = true;
    // The test makes no such file. Next is still expected to pass with a path that came with the
    // record and was not changed, while a path typed into the edit is checked.
    m_record.OUTPUT_SOUND_FILE_PATH = "/snd/bell.wav";
    m_record.OUTPUT_DIGITAL_2 = true;
    m_record.OUTPUT_CSV_ENABLE = true;
    m_record.OUTPUT_RECORDING_ENABLE = true;
    auto sheet = Open(3);
    auto& p = Page4(*sheet);
    EXPECT_EQ(p.m_editAlpha->text(), "0.3");
    EXPECT_EQ(p.m_editWidth->text(), "9");
    EXPECT_TRUE(p.m_editAlpha->isEnabled());
    EXPECT_FALSE(p.m_editWidth->isEnabled()) << "fill on: the width is disabled";
    EXPECT_EQ(p.m_editSoundFile->text(), "/snd/bell.wav");
    EXPECT_TRUE(p.m_btnTestPlay->isEnabled());
    // One step up from 0.3 gives the text "0.4", which Next turns back into a number; hence the
    // comparison for floats further down.
    p.m_spinAlpha->Step(1);
    sheet->next();
    ASSERT_EQ(sheet->currentId(), 4);
    EXPECT_FALSE(m_record.ROI_NAME_EMPHASIS);
    EXPECT_EQ(m_record.EMPHASIS_COLOR, 0x00112233u);
    EXPECT_TRUE(m_record.FILL_ROI);
    EXPECT_FLOAT_EQ(m_record.FILL_ALPHA, 0.4f);
    EXPECT_EQ(m_record.LINE_WIDTH, 9u) << "the disabled width is stored too";
    EXPECT_EQ(m_record.OUTPUT_SOUND_FILE_PATH, "/snd/bell.wav");
    EXPECT_TRUE(m_record.OUTPUT_DIGITAL_2);
    EXPECT_FALSE(m_record.OUTPUT_DIGITAL_1);
    EXPECT_TRUE(m_record.OUTPUT_CSV_ENABLE);
    EXPECT_TRUE(m_record.OUTPUT_RECORDING_ENABLE);
    EXPECT_FALSE(m_record.OUTPUT_IMG_ENABLE);

    // Sound off: the path is stored empty whatever the edit holds.
    sheet->back();
    // The box was on from the record, so this click turns it off. The path edit keeps its text but
    // is disabled, and Next must not store that text.
    p.m_chkSound->click();
    EXPECT_FALSE(p.m_editSoundFile->isEnabled());
    EXPECT_FALSE(p.m_btnTestPlay->isEnabled());
    sheet->next();
    EXPECT_FALSE(m_record.OUTPUT_SOUND_ENABLE);
    EXPECT_EQ(m_record.OUTPUT_SOUND_FILE_PATH, "");
    QLocale::setDefault(before);
}

// The sound group's check box says what it does, from the language table, and a click on it opens
// the sound file's edit.
TEST_F(AlarmPages, TheSoundBoxSaysItPlaysASound) {
    m_record.OUTPUT_SOUND_ENABLE = false;
    auto sheet = Open(3);
    sheet->show();
    auto& p = Page4(*sheet);
    auto* box = p.findChild<QAbstractButton*>(QStringLiteral("5003"));
    // The number and the page's own member must lead to the same box, or the text checked below
    // could belong to another control.
    ASSERT_EQ(box, p.m_chkSound);
    EXPECT_EQ(box->text(), QStringLiteral("Play sound"));
    // The literal fixes the wording and this line its source: a text written into the page itself
    // would pass the first check but not follow the language table.
    EXPECT_EQ(box->text(), CUtilManager::GetInstance().LoadLangString(50324));
    EXPECT_FALSE(p.m_editSoundFile->isEnabled());
    QTest::mouseClick(box, Qt::LeftButton, {}, box->rect().center());
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(p.m_editSoundFile->isEnabled());
}

// Each case starts the test sound, lets it end once so that a second device is open, and then
// leaves the page in a different way. Whatever the way, device 2 must be closed exactly once and
// no third one opened.
TEST_F(AlarmPages, TestSoundLoopsAndStopsWhenThePageIsLeft) {
    qvtest::TempDir dir("alarm_sound_");
    const auto wav = dir / "bell.wav";
    // Four bytes are enough, because the fake service does not read the file. It has to exist,
    // though: for a missing file the page answers 50032 and opens nothing.
    std::ofstream(wav) << "RIFF";
    const QString path = QString::fromStdString(wav.string());
    struct Case {
        const char* name;
        std::function<void(CAlarmSchedulePropertySheet&)> leave;
    } cases[] = {
        {"Next", [](CAlarmSchedulePropertySheet& s) { s.next(); }},
        {"Back", [](CAlarmSchedulePropertySheet& s) { s.back(); }},
        {"Cancel", [](CAlarmSchedulePropertySheet& s) { s.reject(); }},
        {"the owner ends the wizard", [](CAlarmSchedulePropertySheet& s) { s.done(kAlarmWizardOwnerClosed); }},
        {"the wizard goes away", [](CAlarmSchedulePropertySheet&) {}},
    };
    for (const auto& c : cases) {
        *m_sound = FakeSound();
        // Leaving with Next can store the sound as on. Without this the next case would open with
        // the box ticked, and the click below would turn it off.
        ClearActions();
        auto sheet = Open(3);
        auto& p = Page4(*sheet);
        p.m_chkSound->click();
        p.m_editSoundFile->setText(path);
        p.m_btnTestPlay->click();
        ASSERT_EQ(m_sound->opened, std::vector<QString>{path}) << c.name;
        EXPECT_EQ(m_sound->aliases.front(), "TestPlay");
        EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25B6")) << c.name << ": not heard yet";
        m_sound->Hear(1);
        EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25A0")) << c.name;
        EXPECT_EQ(p.TestDeviceID(), 1u) << c.name;
        // At its end the sound plays again from the start, on a new device.
        m_sound->End(1);
        // The ended notice makes the page close device 1 and open the same file again, so ids 1
        // and 2 were given out and 2 is now the one playing.
        EXPECT_EQ(m_sound->opened.size(), 2u) << c.name;
        EXPECT_EQ(m_sound->closed, std::vector<SoundId>{1}) << c.name;
        EXPECT_EQ(p.TestDeviceID(), 2u) << c.name;
        EXPECT_TRUE(p.IsTestPlaying()) << c.name;
        m_sound->Hear(2);
        EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25A0")) << c.name;
        c.leave(*sheet);
        // Here the wizard is destroyed, and p with it, so the button can be read only in the other
        // cases. The sound lists are in the fixture and can still be checked.
        if (std::string_view(c.name) == "the wizard goes away")
            sheet.reset();
        else
            EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25B6")) << c.name;
        EXPECT_EQ(m_sound->closed, (std::vector<SoundId>{1, 2})) << c.name;
        EXPECT_EQ(m_sound->opened.size(), 2u) << c.name;
    }
}

// The button shows the sound playing only while it is heard: a device that fails on the way, or a
// sound that ends without having been heard, turns it back and nothing plays again.
TEST_F(AlarmPages, TheTestButtonFollowsWhatTheServiceTells) {
    qvtest::TempDir dir("alarm_sound_told_");
    const auto wav = dir / "bell.wav";
    std::ofstream(wav) << "RIFF";
    // The two ways a sound can stop without its normal end: it is heard and then fails, or it ends
    // without a started notice. Both close device 1 and leave the button on "play".
    for (const bool heardFirst : {true, false}) {
        SCOPED_TRACE(heardFirst ? "failed while heard" : "ended unheard");
        *m_sound = FakeSound();
        ClearActions();
        auto sheet = Open(3);
        auto& p = Page4(*sheet);
        p.m_chkSound->click();
        p.m_editSoundFile->setText(QString::fromStdString(wav.string()));
        p.m_btnTestPlay->click();
        if (heardFirst) {
            m_sound->Hear(1);
            EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25A0"));
            m_sound->Fail(1);
        } else {
            // An end without a start must not lead to a replay: a device that ends at once each
            // time would otherwise be opened again without end.
            m_sound->End(1);
        }
        EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25B6"));
        EXPECT_FALSE(p.IsTestPlaying());
        EXPECT_EQ(m_sound->closed, std::vector<SoundId>{1});
        EXPECT_EQ(m_sound->opened.size(), 1u) << "played again";
    }
}

// The sound file chosen as a user chooses it: the browse button at the end of the path's edit, the
// path typed into the file dialog's name box and Open. False when no dialog came or it stayed.
bool ChooseSoundFile(CAlarmSchedulePropertyPage4& page, const std::filesystem::path& file) {
    // The edit can hold more than one tool button, for instance a hidden one, so only a visible
    // one is taken. Finding none gives false and no click.
    QToolButton* browse = nullptr;
    for (QToolButton* b : page.m_editSoundFile->findChildren<QToolButton*>())
        if (b->isVisible())
            browse = b;
    if (!browse)
        return false;
    QTest::mouseClick(browse, Qt::LeftButton, {}, browse->rect().center());
    QFileDialog* dlg = nullptr;
    // The dialog appears only after events have been handled. Asking for a visible one passes over
    // a dialog from an earlier choice that is closed but still a child of the page.
    qvtest::PumpUntil(
        [&] {
            for (QFileDialog* d : page.findChildren<QFileDialog*>())
                if (d->isVisible())
                    dlg = d;
            return dlg != nullptr;
        },
        10s);
    // These are the object names Qt gives the parts of its own file dialog, so the helper works
    // only with that one and not with a dialog of the desktop.
    auto* name = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    auto* buttons = dlg ? dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")) : nullptr;
    if (!name || !buttons)
        return false;
    name->setText(QString::fromStdString(file.string()));
    // The button is found by its role, since its text depends on the language and on the dialog's
    // mode.
    for (QAbstractButton* b : buttons->buttons())
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            b->click();
    // A dialog that stays open, for example because it does not accept the name, gives false after
    // ten seconds.
    return qvtest::PumpUntil([&] { return !dlg->isVisible(); }, 10s);
}

// The same, and the check of the chosen file has answered.
bool ChooseSoundFileAndWait(CAlarmSchedulePropertyPage4& page, const std::filesystem::path& file) {
    // The file is checked after the dialog has closed, so an empty edit right after
    // ChooseSoundFile does not yet mean a refusal. Waiting for the check first makes the edit and
    // the messages final.
    return ChooseSoundFile(page, file) && qvtest::PumpUntil([&] { return !page.IsCheckingSoundFile(); }, 30s);
}

// What cannot play is refused as it is chosen, with its reason, and neither shown nor stored; a short
// WAV taken the same way plays on the audio device, and the button reads "stop" once it is heard and
// until it is stopped.
TEST_F(AlarmPages, ASoundFileThatCannotPlayIsRefusedAsItIsChosen) {
    qvtest::TempDir dir("alarm_sound_choose_");
    const auto fifo = dir / "pipe.wav";
    // Opening a pipe that has no writer blocks, so a page that simply tried to read this file
    // would hang. It has to look at the kind of file first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto zero = dir / "zero.wav";
    // The link has a .wav name but leads to a device that gives bytes without end, so neither the
    // name nor reading to the end may decide.
    std::filesystem::create_symlink("/dev/zero", zero);
    const auto text = dir / "notes.wav";
    std::ofstream(text) << "This is a shopping list, not a sound.\n";
    const auto wav = dir / "bell.wav";
    std::vector<int> samples;
    // The values differ from sample to sample, so the recorded bytes can be matched: sample 0 is
    // -10000 and sample 1 is 37 - 10000 = -9963.
    for (int i = 0; i < 4000; ++i) // half a second at 8 kHz
        samples.push_back((i * 37) % 20000 - 10000);
    qvtest::WriteWav(wav, 1, 8000, 16, samples);
    const auto heard = dir / "heard.raw";
    CUtilManager& util = CUtilManager::GetInstance();
    // This replaces the fake with the real service, on an audio device that writes what it is
    // given as raw samples to heard.raw. The sound can be checked without a sound card.
    util.SetSoundService(std::make_shared<MediaSoundService>("file:FILE=" + heard.string() + ",FORMAT=raw"));
    std::vector<QString> shown;
    // Takes the place of the fixture's hook to keep the texts as well, since the three refusals
    // share one id and differ only in the reason.
    CAlarmSchedulePropertySheet::SetMessageBoxHook([&](unsigned id, const QString& text) {
        m_boxes.push_back(id);
        shown.push_back(text);
    });

    ClearActions();
    auto sheet = Open(3);
    auto& p = Page4(*sheet);
    QTest::mouseClick(p.m_chkSound, Qt::LeftButton, {}, p.m_chkSound->rect().center());
    ASSERT_TRUE(p.m_editSoundFile->isEnabled());
    const struct {
        std::filesystem::path file;
        const char* reason;
    } refused[] = {
        {fifo, "It is a pipe, not a file."},
        {zero, "It is a device, not a file."},
        {text, "It is not a sound file that can be played ("},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.file.filename().string());
        m_boxes.clear();
        shown.clear();
        ASSERT_TRUE(ChooseSoundFileAndWait(p, c.file));
        ASSERT_EQ(m_boxes, std::vector<unsigned>{50373});
        // Only the beginning is compared, because the third reason goes on with a detail in
        // brackets that this test does not fix.
        EXPECT_TRUE(shown.front().startsWith(QStringLiteral("This sound file cannot be played.\n") + c.reason))
            << shown.front().toStdString();
        EXPECT_EQ(p.m_editSoundFile->text(), "") << "a refused file is not taken";
        // Typed in and Next: refused the same way and not stored.
        m_boxes.clear();
        p.m_editSoundFile->setText(QString::fromStdString(c.file.string()));
        // A typed path is checked within Next itself: the message is there when next() returns,
        // without any waiting, unlike the check after the file dialog.
        sheet->next();
        EXPECT_EQ(sheet->currentId(), 3);
        EXPECT_EQ(m_boxes, std::vector<unsigned>{50373});
        EXPECT_EQ(m_record.OUTPUT_SOUND_FILE_PATH, "");
        // Test play with it: nothing plays and the button never says so.
        m_boxes.clear();
        p.m_btnTestPlay->click();
        // The file exists, so the answer is the refusal 50373 and not the 50032 given for a
        // missing file.
        EXPECT_EQ(m_boxes, std::vector<unsigned>{50373});
        EXPECT_FALSE(p.IsTestPlaying());
        EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25B6"));
        p.m_editSoundFile->clear();
    }

    // The program's own box, as the user meets it.
    CAlarmSchedulePropertySheet::SetMessageBoxHook({});
    // From here real boxes appear, and this object has to be running before the choice, or a box
    // would wait for an answer that does not come.
    BoxAnswer answer(*sheet, "alarm_wizard_sound_refused.png");
    QString& boxText = answer.text;
    ASSERT_TRUE(ChooseSoundFileAndWait(p, zero));
    answer.Stop();
    EXPECT_EQ(boxText, QStringLiteral("This sound file cannot be played.\nIt is a device, not a file."));
    EXPECT_EQ(p.m_editSoundFile->text(), "");

    boxText.clear();
    // The timer runs again although no box is expected: if one came, it would be accepted and its
    // text would fail the check below, in place of holding up the test.
    answer.timer.start();
    ASSERT_TRUE(ChooseSoundFileAndWait(p, wav));
    answer.Stop();
    EXPECT_EQ(boxText, "") << "a sound that plays is taken without a word";
    EXPECT_EQ(p.m_editSoundFile->text().toStdString(), wav.string());
    QTest::mouseClick(p.m_btnTestPlay, Qt::LeftButton, {}, p.m_btnTestPlay->rect().center());
    ASSERT_TRUE(p.IsTestPlaying());
    // The click starts the sound, but the button changes only when the service tells that it is
    // heard, which takes some time on a real device.
    EXPECT_TRUE(qvtest::PumpUntil([&] { return p.m_btnTestPlay->text() == QStringLiteral("\u25A0"); }, 20s));
    EXPECT_TRUE(p.IsTestHeard());
    // It plays again at its end, and the button keeps saying "stop".
    const SoundId first = p.TestDeviceID();
    // Each replay opens a new device, so a changed id proves that the half-second sound has
    // reached its end and begun again.
    EXPECT_TRUE(qvtest::PumpUntil([&] { return p.TestDeviceID() != first; }, 20s));
    EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25A0"));
    sheet->grab().save(QString::fromStdString(
        (qvtest::ExeDir().parent_path() / "artifacts" / "alarm_wizard_page4_sound_playing.png").string()));
    QTest::mouseClick(p.m_btnTestPlay, Qt::LeftButton, {}, p.m_btnTestPlay->rect().center());
    EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25B6"));
    EXPECT_FALSE(p.IsTestPlaying());
    // The device took the sound's samples.
    std::ifstream in(heard, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 4u);
    // The raw file holds 16-bit samples with the low byte first, so bytes 2 and 3 are sample 1:
    // -9963 is 0xD915, stored as 0x15 and 0xD9. The size check above keeps the index within the
    // data.
    EXPECT_EQ(std::int16_t(std::uint16_t(std::uint8_t(bytes[2])) | std::uint16_t(std::uint8_t(bytes[3]) << 8)),
              std::int16_t(samples[1]));
    sheet->next();
    EXPECT_EQ(sheet->currentId(), 4);
    EXPECT_EQ(m_record.OUTPUT_SOUND_FILE_PATH, wav.string());
}

// A sound of an hour (300 MiB of silence behind a WAV header) chosen in the file dialog: the dialog
// closes at once and the window goes on while the file is checked; then the sound is refused for its
// length, and a short one chosen the same way is taken.
TEST_F(AlarmPages, ALongSoundIsRefusedForItsLengthWhileTheWindowGoesOn) {
    qvtest::TempDir dir("alarm_sound_long_");
    const auto hour = dir / "hour.wav";
    // 300 MiB less the 44 bytes of the header leave 314572756 bytes. At 44100 samples of two bytes
    // a second that is about 3566.6 s, which the message gives as 59 min 26 s.
    qvtest::WriteSparseWav(hour, 44100, (300u << 20) - 44);
    const auto bell = dir / "bell.wav";
    qvtest::WriteWav(bell, 1, 8000, 16, std::vector<int>(4000, 1000));
    // The null device takes samples without playing them, so this test needs no sound card and
    // makes no noise.
    CUtilManager::GetInstance().SetSoundService(std::make_shared<MediaSoundService>("null"));
    CAlarmSchedulePropertySheet::SetMessageBoxHook({}); // the program's own box, as the user meets it
    ClearActions();
    auto sheet = Open(3);
    auto& p = Page4(*sheet);
    QTest::mouseClick(p.m_chkSound, Qt::LeftButton, {}, p.m_chkSound->rect().center());
    BoxAnswer answer(*sheet, "alarm_wizard_sound_too_long.png");
    QString& boxText = answer.text;
    // The variant that does not wait is used on purpose, since what matters here is the time
    // during which the check is still running.
    ASSERT_TRUE(ChooseSoundFile(p, hour));
    // The check has not answered yet, and a click on another control is handled meanwhile.
    EXPECT_TRUE(p.IsCheckingSoundFile());
    EXPECT_TRUE(boxText.isEmpty());
    ASSERT_FALSE(p.m_chkDigital1->isChecked());
    qvtest::Click(p.m_chkDigital1, p.m_chkDigital1->rect().center());
    EXPECT_TRUE(p.m_chkDigital1->isChecked());
    // Asked again after the click: the tick must have happened during the check and not after it,
    // which is what shows that the window was not held up.
    EXPECT_TRUE(p.IsCheckingSoundFile());
    ASSERT_TRUE(qvtest::PumpUntil([&] { return !boxText.isEmpty(); }, 30s));
    EXPECT_EQ(boxText, QStringLiteral("This sound file cannot be played.\nIt plays for 59 min 26 s, too long for an "
                                      "alarm's sound, which may last at most 5 min."));
    EXPECT_FALSE(p.IsCheckingSoundFile());
    EXPECT_EQ(p.m_editSoundFile->text(), "");

    boxText.clear();
    ASSERT_TRUE(ChooseSoundFile(p, bell));
    ASSERT_TRUE(qvtest::PumpUntil([&] { return !p.IsCheckingSoundFile(); }, 30s));
    answer.Stop();
    EXPECT_EQ(boxText, "");
    EXPECT_EQ(p.m_editSoundFile->text().toStdString(), bell.string());
    sheet->grab().save(QString::fromStdString(
        (qvtest::ExeDir().parent_path() / "artifacts" / "alarm_wizard_page4_sound_taken.png").string()));
    sheet->next();
    EXPECT_EQ(sheet->currentId(), 4);
    EXPECT_EQ(m_record.OUTPUT_SOUND_FILE_PATH, bell.string());
    // The box ticked during the check is stored like any other, so the refusal in between did not
    // reset the page.
    EXPECT_EQ(m_record.OUTPUT_DIGITAL_1, 1);
}

// Next while the chosen file is checked keeps the page, saying so; the refusal follows, and nothing is stored.
TEST_F(AlarmPages, NextWaitsForTheCheckOfAChosenSound) {
    qvtest::TempDir dir("alarm_sound_next_");
    const auto hour = dir / "hour.wav";
    qvtest::WriteSparseWav(hour, 44100, (300u << 20) - 44);
    CUtilManager::GetInstance().SetSoundService(std::make_shared<MediaSoundService>("null"));
    ClearActions();
    auto sheet = Open(3);
    auto& p = Page4(*sheet);
    QTest::mouseClick(p.m_chkSound, Qt::LeftButton, {}, p.m_chkSound->rect().center());
    ASSERT_TRUE(ChooseSoundFile(p, hour));
    ASSERT_TRUE(p.IsCheckingSoundFile());
    // A click on the wizard's own button takes the way a user takes. The page stays on 3 with
    // message 50441, since the path to be stored is not settled yet.
    qvtest::Click(sheet->button(QWizard::NextButton), sheet->button(QWizard::NextButton)->rect().center());
    EXPECT_EQ(sheet->currentId(), 3);
    EXPECT_EQ(m_boxes, std::vector<unsigned>{50441});
    ASSERT_TRUE(qvtest::PumpUntil([&] { return !p.IsCheckingSoundFile(); }, 30s));
    // The refusal comes second and by itself. The early Next is not carried out later: the page is
    // not left and the path stays empty.
    EXPECT_EQ(m_boxes, (std::vector<unsigned>{50441, 50373}));
    EXPECT_EQ(p.m_editSoundFile->text(), "");
    EXPECT_EQ(m_record.OUTPUT_SOUND_FILE_PATH, "");
}

// An empty path and a path to nothing give the same message. The file is looked for before the
// service is asked, so no device is opened and the button keeps its "play" sign.
TEST_F(AlarmPages, TestPlayNeedsAnExistingFile) {
    for (const char* path : {"", "/no/such/bell.wav"}) {
        m_boxes.clear();
        *m_sound = FakeSound();
        auto sheet = Open(3);
        auto& p = Page4(*sheet);
        p.m_chkSound->click();
        p.m_editSoundFile->setText(path);
        p.m_btnTestPlay->click();
        EXPECT_EQ(m_boxes, std::vector<unsigned>{50032}) << path;
        EXPECT_TRUE(m_sound->opened.empty()) << path;
        EXPECT_FALSE(p.IsTestPlaying()) << path;
        EXPECT_EQ(p.m_btnTestPlay->text(), QStringLiteral("\u25B6")) << path;
    }
}

TEST_F(AlarmPages, LettersReachTheSoundPathWhileNAndBPressTheButtonsElsewhere) {
    // The event goes straight to the given widget, and a key it does not accept is passed on to
    // its parents, which is how a letter can reach the wizard. sendEvent returns when the event is
    // handled and does not take it over, so a local object will do.
    const auto key = [](QWidget* to, int k, const char* text) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, QString::fromLatin1(text));
        QApplication::sendEvent(to, &press);
    };
    auto sheet = Open(3);
    auto& p = Page4(*sheet);
    p.m_chkSound->click();
    p.m_editSoundFile->setFocus();
    key(p.m_editSoundFile, Qt::Key_B, "b");
    key(p.m_editSoundFile, Qt::Key_N, "n");
    EXPECT_EQ(p.m_editSoundFile->text(), "bn");
    EXPECT_EQ(sheet->currentId(), 3);
    // Return and Escape usually press a dialog's default button and close the dialog. Typed in the
    // path's edit they must do neither, or a user who ends the path with Return would leave the
    // page.
    key(p.m_editSoundFile, Qt::Key_Return, "\r");
    key(p.m_editSoundFile, Qt::Key_Escape, "");
    EXPECT_EQ(sheet->currentId(), 3);
    EXPECT_TRUE(sheet->isVisible());
    // The same letter sent to a check box goes Back, from 3 to 2, and N on the schedule page goes
    // Next again.
    key(p.m_chkImage, Qt::Key_B, "b");
    EXPECT_EQ(sheet->currentId(), 2);
    key(sheet->currentPage(), Qt::Key_N, "n");
    EXPECT_EQ(sheet->currentId(), 3);
    // "bn" names no sound file: Next refuses it, so the sound goes off first.
    p.m_chkSound->click();
    key(p.m_chkImage, Qt::Key_N, "n");
    EXPECT_EQ(sheet->currentId(), 4);
}

// Makes four pictures, two pages in two themes, for a person to look at. The test itself checks
// only that each could be taken and saved; nothing is compared with an earlier picture.
TEST_F(AlarmPages, Screenshots) {
    const auto dir = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(dir);
    QPalette dark = QApplication::palette();
    dark.setColor(QPalette::Window, QColor(45, 45, 48));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Button, QColor(60, 60, 64));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    // Chosen so that the schedule page shows as much as it can: a date range with the outside
    // pattern has the dates, times, days and the marks around the times enabled or shown.
    m_record.SCHEDULE_TYPE = 1;
    m_record.PATTERN_TYPE = 2;
    m_record.DATE_TIME_S = kNow;
    m_record.DATE_TIME_E = kNow.addDays(30);
    m_record.PATTERN_TIME1 = QDateTime(kNow.date(), QTime(8, 0));
    m_record.PATTERN_TIME2 = QDateTime(kNow.date(), QTime(17, 0));
    m_record.DAYOFWEEK = 0b0111110;
    m_record.OUTPUT_DIGITAL_1 = true;
    m_record.OUTPUT_IMG_ENABLE = true;
    for (const bool isDark : {false, true}) {
        const std::string theme = isDark ? "dark" : "light";
        for (int id : {2, 3}) {
            auto sheet = Open(id, nullptr, nullptr, isDark ? &dark : nullptr);
            // A fixed size keeps the pictures comparable between runs, and handling the waiting
            // events lets the new layout take effect before the grab.
            sheet->resize(760, 620);
            QApplication::processEvents();
            const QImage shot = sheet->grab().toImage();
            ASSERT_FALSE(shot.isNull());
            // The file name uses the class number, one more than the page id: id 2 gives page3 and
            // id 3 gives page4.
            const std::string name = "alarm_wizard_page" + std::to_string(id + 1) + "_" + theme + ".png";
            EXPECT_TRUE(shot.save(QString::fromStdString((dir / name).string())));
        }
    }
}

} // namespace
