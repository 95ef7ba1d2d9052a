// Alarm rows in a real SQLite file with the program's schema, read back by the camera's loader.
#include "model/alarms/AlarmRows.h"

#include "mireluxkit/AlarmTestKit.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/GroupManager.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Each test gets its own temporary directory and database file, so ids start afresh and no rows
// carry over from one test to the next.
class AlarmRows : public ::testing::Test {
protected:
    // A failed ASSERT here stops the test before its body runs. The ids G1 and C1 must match those
    // the tests pass to InsertAlarm or write in raw rows, since the loader's camera is built from
    // this option.
    void SetUp() override {
        ASSERT_TRUE(alarmtest::OpenAlarmDatabase(m_db, m_dir / "groupdb.db"));
        m_option.m_strGroupID = "G1";
        m_option.m_strCameraID = "C1";
    }

    // A full alarm: every column away from its default.
    static std::shared_ptr<_alarm_schedule_info_> FullAlarm() {
        // The 7 is the alarm index: the first test expects 7 back even after an update that
        // carries 2.
        auto a = std::make_shared<_alarm_schedule_info_>(0, 7, 0);
        // Quotes, a semicolon and SQL keywords in the alias check that it is stored as data and
        // not parsed as part of a statement.
        a->ALARM_ALIAS = "Kiln \"north\"; DROP TABLE X";
        a->ALARM_DISPLAY_ALARMINFO = 0;
        a->ALARM_ENABLE = false;
        a->ALARM_ROI_COMBAINATION = "[C1] & [C2]";
        a->THRESHOLD_TIME = 1500;
        a->DELAY_TIME = 2500;
        a->INTERVAL_TIME = 3500;
        a->SCHEDULE_TYPE = 1;
        // Whole minutes only, because the column keeps "2024-01-05 14:30"; seconds would be lost
        // and the comparison after loading would fail.
        a->DATE_TIME_S = QDateTime(QDate(2024, 1, 5), QTime(14, 30));
        a->DATE_TIME_E = QDateTime(QDate(2099, 2, 1), QTime(8, 5));
        a->PATTERN_TYPE = 2;
        // Only the time of day is stored, as in "18:15", so the date here is arbitrary and
        // ExpectSameConfig compares just time().
        a->PATTERN_TIME1 = QDateTime(QDate(2024, 1, 1), QTime(7, 45));
        a->PATTERN_TIME2 = QDateTime(QDate(2024, 1, 1), QTime(18, 15));
        a->DAYOFWEEK = 0b0111110;
        a->ROI_NAME_EMPHASIS = false;
        // All 32 bits set, 4294967295, does not fit a signed 32-bit integer, so a signed
        // conversion on the way would show up.
        a->EMPHASIS_COLOR = 0xFFFFFFFFu;
        a->FILL_ROI = true;
        // A float cannot hold 0.3 exactly; widened to double it is about 0.3000000119. The tests
        // therefore also check that the stored text is "0.3".
        a->FILL_ALPHA = 0.3f;
        a->LINE_WIDTH = 9;
        a->OUTPUT_SOUND_ENABLE = true;
        a->OUTPUT_SOUND_FILE_PATH = "/snd/alarm.wav";
        a->OUTPUT_DIGITAL_1 = a->OUTPUT_DIGITAL_2 = a->OUTPUT_RECORDING_ENABLE = a->OUTPUT_CSV_ENABLE = true;
        a->OUTPUT_ROI_CSV_ENABLE = a->OUTPUT_IMG_ENABLE = a->OUTPUT_STAT_ROI_CSV_ENABLE = true;
        // The two conditions differ in index, name, target, type and start temperature, so a
        // swapped order fails the comparison.
        for (int i = 0; i < 2; ++i) {
            auto c = NewAlarmROICondition();
            c->ROI_INDEX = 3 + i;
            c->ROI_NAME = "Box " + std::to_string(i);
            c->TARGET = 1 + std::uint32_t(i);
            c->TYPE = 2 + std::uint32_t(i);
            // Two decimals are stored: -12.345 becomes -12.35, and 99.994 below becomes 99.99.
            // ExpectSameConfig compares against these rounded numbers, not against the values set
            // here.
            c->TEMPERATURE = -12.345f;
            c->TEMP_START = 10.5f + float(i);
            c->TEMP_END = 99.994f;
            a->m_vecCondition.push_back(c);
        }
        return a;
    }

    // The camera's loader over the test database.
    std::shared_ptr<_alarm_schedule_info_> Load(std::size_t expected) {
        // Flushing first makes sure the writes issued so far are in the database before the loader
        // queries it.
        m_db.Flush();
        // A fresh camera per load keeps results of an earlier load out. InitObject clears the
        // alarm list, so it has to run before the rows are loaded.
        m_camera = std::make_unique<CCameraDataInfo>(FrameSource::Camera, 0, &m_option);
        m_camera->SetDatabase(&m_db);
        m_camera->InitObject();
        m_camera->DBLoadAlarmScheduleInfo();
        // This check does not stop the test, so an empty list is turned into null below and
        // callers assert the pointer before using it.
        EXPECT_EQ(m_camera->m_alarms.size(), expected);
        return m_camera->m_alarms.empty() ? nullptr : m_camera->m_alarms.front();
    }

    // Expects `got` to come from the latest Load, because ROI pointers are compared with the
    // current m_camera. The column checks are non-fatal, so one run reports every difference; the
    // condition count is fatal because the loop indexes both vectors.
    void ExpectSameConfig(const _alarm_schedule_info_& got, const _alarm_schedule_info_& want) {
        EXPECT_EQ(got.ALARM_ID, want.ALARM_ID);
        EXPECT_EQ(got.GROUP_ID, "G1");
        EXPECT_EQ(got.CAMERA_ID, "C1");
        EXPECT_EQ(got.ALARM_IDX, want.ALARM_IDX);
        EXPECT_EQ(got.ALARM_ALIAS, want.ALARM_ALIAS);
        EXPECT_EQ(got.ALARM_DISPLAY_ALARMINFO, want.ALARM_DISPLAY_ALARMINFO);
        EXPECT_EQ(got.ALARM_ROI_COMBAINATION, want.ALARM_ROI_COMBAINATION);
        EXPECT_EQ(got.THRESHOLD_TIME, want.THRESHOLD_TIME);
        EXPECT_EQ(got.DELAY_TIME, want.DELAY_TIME);
        EXPECT_EQ(got.INTERVAL_TIME, want.INTERVAL_TIME);
        EXPECT_EQ(got.SCHEDULE_TYPE, want.SCHEDULE_TYPE);
        EXPECT_EQ(got.DATE_TIME_S, want.DATE_TIME_S);
        EXPECT_EQ(got.DATE_TIME_E, want.DATE_TIME_E);
        EXPECT_EQ(got.PATTERN_TYPE, want.PATTERN_TYPE);
        EXPECT_EQ(got.PATTERN_TIME1.time(), want.PATTERN_TIME1.time());
        EXPECT_EQ(got.PATTERN_TIME2.time(), want.PATTERN_TIME2.time());
        EXPECT_EQ(got.DAYOFWEEK, want.DAYOFWEEK);
        EXPECT_EQ(got.ROI_NAME_EMPHASIS, want.ROI_NAME_EMPHASIS);
        EXPECT_EQ(got.EMPHASIS_COLOR, want.EMPHASIS_COLOR);
        EXPECT_EQ(got.FILL_ROI, want.FILL_ROI);
        EXPECT_FLOAT_EQ(got.FILL_ALPHA, 0.3f);
        EXPECT_EQ(got.LINE_WIDTH, want.LINE_WIDTH);
        EXPECT_EQ(got.OUTPUT_SOUND_ENABLE, want.OUTPUT_SOUND_ENABLE);
        EXPECT_EQ(got.OUTPUT_SOUND_FILE_PATH, want.OUTPUT_SOUND_FILE_PATH);
        EXPECT_EQ(got.OUTPUT_DIGITAL_1, want.OUTPUT_DIGITAL_1);
        EXPECT_EQ(got.OUTPUT_DIGITAL_2, want.OUTPUT_DIGITAL_2);
        EXPECT_EQ(got.OUTPUT_RECORDING_ENABLE, want.OUTPUT_RECORDING_ENABLE);
        EXPECT_EQ(got.OUTPUT_CSV_ENABLE, want.OUTPUT_CSV_ENABLE);
        EXPECT_EQ(got.OUTPUT_ROI_CSV_ENABLE, want.OUTPUT_ROI_CSV_ENABLE);
        EXPECT_EQ(got.OUTPUT_IMG_ENABLE, want.OUTPUT_IMG_ENABLE);
        EXPECT_EQ(got.OUTPUT_STAT_ROI_CSV_ENABLE, want.OUTPUT_STAT_ROI_CSV_ENABLE);
        ASSERT_EQ(got.m_vecCondition.size(), want.m_vecCondition.size());
        for (std::size_t i = 0; i < got.m_vecCondition.size(); ++i) {
            const auto &g = *got.m_vecCondition[i], &w = *want.m_vecCondition[i];
            EXPECT_EQ(g.ALARM_ID, want.ALARM_ID);
            EXPECT_EQ(g.ROI_INDEX, w.ROI_INDEX);
            EXPECT_EQ(g.ROI_NAME, w.ROI_NAME);
            EXPECT_EQ(g.TARGET, w.TARGET);
            EXPECT_EQ(g.TYPE, w.TYPE);
            EXPECT_FLOAT_EQ(g.TEMPERATURE, -12.35f); // two decimals
            EXPECT_FLOAT_EQ(g.TEMP_START, w.TEMP_START);
            EXPECT_FLOAT_EQ(g.TEMP_END, 99.99f);
            // This compares addresses, not contents: a loaded condition must point at the camera's
            // own stream ROI record for its index.
            EXPECT_EQ(g.m_pROIInfo, m_camera->Records().StreamROI(w.ROI_INDEX));
        }
    }

    std::string Text(const std::string& sql, const std::string& column) {
        m_db.Flush();
        auto q = m_db.SelectQuery({sql});
        return q && q->HasRow() ? q->GetField(column) : std::string("<none>");
    }

    // Declaration order matters: members are destroyed in reverse, so the camera goes before the
    // option and database it was given, and the directory goes last.
    qvtest::TempDir m_dir{"alarm_rows_"};
    CDBManager m_db;
    CGroupManager m_groups{m_db};
    _camera_option_info_ m_option;
    std::unique_ptr<CCameraDataInfo> m_camera;
};

TEST_F(AlarmRows, InsertUpdateDeleteReadBackByTheLoader) {
    auto a = FullAlarm();
    InsertAlarm(m_db, m_groups, *a, "G1", "C1");
    // InsertAlarm writes the new id into the struct, and the later update and delete use that same
    // struct. In an empty database the first number is 1, padded to ten digits.
    EXPECT_EQ(a->ALARM_ID, "AL0000000001");
    auto loaded = Load(1);
    ASSERT_TRUE(loaded);
    ExpectSameConfig(*loaded, *a);
    EXPECT_EQ(Text("SELECT FILL_ALPHA FROM ALARM_SCHEDULE_INFO", "FILL_ALPHA"), "0.3");
    EXPECT_EQ(Text("SELECT TEMPERATURE FROM ALARM_ROI_CONDITION ORDER BY CONDITION_ID", "TEMPERATURE"), "-12.35");
    EXPECT_EQ(Text("SELECT DATE_TIME_S FROM ALARM_SCHEDULE_INFO", "DATE_TIME_S"), "2024-01-05 14:30");
    EXPECT_EQ(Text("SELECT PATTERN_TIME2 FROM ALARM_SCHEDULE_INFO", "PATTERN_TIME2"), "18:15");
    const std::string firstCondition = Text("SELECT MIN(CONDITION_ID) AS C FROM ALARM_ROI_CONDITION", "C");

    // Update: new values, conditions again with new ids; ALARM_ENABLE and ALARM_IDX stay.
    a->ALARM_ENABLE = true;
    a->ALARM_IDX = 2;
    a->THRESHOLD_TIME = 800;
    a->SCHEDULE_TYPE = 2;
    // Dropping one of two conditions shows that the update also removes the row no longer wanted.
    a->m_vecCondition.pop_back();
    UpdateAlarm(m_db, m_groups, *a);
    loaded = Load(1);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->ALARM_ENABLE);
    EXPECT_EQ(loaded->ALARM_IDX, 7);
    EXPECT_EQ(loaded->THRESHOLD_TIME, 800u);
    ASSERT_EQ(loaded->m_vecCondition.size(), 1u);
    // Text comparison orders these ids correctly because the numbers are zero-padded to a fixed
    // width. A greater id proves that the row was written anew and not kept.
    EXPECT_GT(loaded->m_vecCondition[0]->CONDITION_ID, firstCondition);
    // Not a date range: all four date texts are empty.
    for (const char* column : {"DATE_TIME_S", "DATE_TIME_E", "PATTERN_TIME1", "PATTERN_TIME2"})
        EXPECT_EQ(Text(std::string("SELECT ") + column + " FROM ALARM_SCHEDULE_INFO", column), "") << column;

    // The struct still holds 2 from the update while the row kept 7, so it is set back to the
    // stored index before the next call.
    a->ALARM_IDX = 7;
    UpdateAlarmEnable(m_db, "G1", "C1", *a);
    EXPECT_EQ(Text("SELECT ALARM_ENABLE FROM ALARM_SCHEDULE_INFO", "ALARM_ENABLE"), "1");

    DeleteAlarmRows(m_db, *a);
    Load(0);
    EXPECT_EQ(Text("SELECT COUNT(*) AS N FROM ALARM_ROI_CONDITION", "N"), "0");
}

TEST_F(AlarmRows, NumbersKeepTheirDotUnderACommaLocale) {
    const char* found = nullptr;
    // Locale names are spelled differently between systems. setlocale returns null and changes
    // nothing for a name it lacks, so the first hit stays in force for the insert and the load.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            found = name;
            break;
        }
    if (!found)
        GTEST_SKIP() << "no comma-decimal locale is installed";
    auto a = FullAlarm();
    InsertAlarm(m_db, m_groups, *a, "G1", "C1");
    auto loaded = Load(1);
    // The locale belongs to the whole process, so it is reset before the first assertion that
    // could leave the test early and pass the comma on to later tests.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(loaded);
    ExpectSameConfig(*loaded, *a);
    // The stored text is checked as well: a writer and a reader that both used a comma would agree
    // with each other and pass the comparison above.
    EXPECT_EQ(Text("SELECT FILL_ALPHA FROM ALARM_SCHEDULE_INFO", "FILL_ALPHA"), "0.3");
}

// Raw inserts are used so that the rows can hold duplicate and out-of-range indices and condition
// ids in a chosen order.
TEST_F(AlarmRows, ConditionsComeBackInIdOrderAndBadIndicesAreSkipped) {
    const char* alarm = "INSERT INTO ALARM_SCHEDULE_INFO (ALARM_ID, GROUP_ID, CAMERA_ID, ALARM_IDX, ALARM_ENABLE, "
                        "ALARM_ROI_COMBAINATION, SCHEDULE_TYPE) VALUES (?, ?, ?, ?, 1, '[C1] | [C2]', 2)";
    ASSERT_GE(m_db.ExecuteQuery({alarm, {"AL1", "G1", "C1", 4}}, true), 0);
    ASSERT_GE(m_db.ExecuteQuery({alarm, {"AL2", "G1", "C1", 4}}, true), 0);  // taken
    ASSERT_GE(m_db.ExecuteQuery({alarm, {"AL3", "G1", "C1", 12}}, true), 0); // outside 0-9
    const char* cond = "INSERT INTO ALARM_ROI_CONDITION (CONDITION_ID, ALARM_ID, ROI_INDEX) VALUES (?, 'AL1', ?)";
    // The higher id goes in first, so insertion order (9, 2) and id order (2, 9) differ and the
    // test can tell them apart.
    ASSERT_GE(m_db.ExecuteQuery({cond, {"CD0000000009", 9}}, true), 0);
    ASSERT_GE(m_db.ExecuteQuery({cond, {"CD0000000002", 2}}, true), 0);
    auto loaded = Load(1);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->m_vecCondition.size(), 2u);
    EXPECT_EQ(loaded->m_vecCondition[0]->ROI_INDEX, 2);
    EXPECT_EQ(loaded->m_vecCondition[1]->ROI_INDEX, 9);
    // Only index 4 may be marked: 1 << 4 is 16. The duplicate adds no bit, and the skipped index
    // 12 must not set one.
    EXPECT_EQ(m_camera->Lists().alarmIdxMask.load(), 1 << 4);
}

} // namespace
