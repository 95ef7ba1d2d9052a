// The alarm list and its wizard on a live screen streaming from a simulated camera, with the
// program's database schema in a SQLite file; and the summary text against golden files.
#include "alarms/ui/AlarmScheduleEnvironmentDlg.h"
#include "alarms/ui/AlarmSchedulePropertyPage3.h"
#include "alarms/ui/AlarmSchedulePropertyPage4.h"
#include "alarms/ui/AlarmSchedulePropertySheet.h"
#include "alarms/ui/AlarmSummary.h"
#include "livekit/ConditionPageDriver.h"

#include "mireluxkit/AlarmTestKit.h"
#include "mireluxkit/DialogAnswers.h"

#include "livekit/LiveRig.h"
#include "testkit/TraceLog.h"
#include "livekit/OutputFolder.h"
#include "framework/msgbox/MSGBox.h"
#include "qttestkit/SmallScreen.h"
#include "qttestkit/TextFit.h"
#include "alarms/ui/tests/SummaryColons.h"
#include "resources/abi/CommandIds.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimeEdit>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::filesystem::path ArtifactDir() {
    auto dir = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

std::shared_ptr<_alarm_roi_condition_> Condition(const char* roi, std::uint32_t target, std::uint32_t type, float t,
                                                 float start, float end) {
    auto c = NewAlarmROICondition();
    c->ROI_NAME = roi;
    c->TARGET = target;
    c->TYPE = type;
    c->TEMPERATURE = t;
    c->TEMP_START = start;
    c->TEMP_END = end;
    return c;
}

// The summary compared byte for byte; QV_UPDATE_GOLDEN=1 writes the file instead.
void ExpectGolden(const QString& text, const char* name) {
    const auto path = std::filesystem::path(QV_ALARM_UI_GOLDEN_DIR) / name;
    const std::string bytes = text.toStdString();
    if (qEnvironmentVariableIsSet("QV_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << bytes;
        return;
    }
    EXPECT_EQ(bytes, ReadFile(path)) << name;
}

TEST(AlarmSummary, MatchesGoldenFiles) {
    ASSERT_TRUE(CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so"));
    _alarm_schedule_info_ plain(0, 0, 0);
    plain.ALARM_ALIAS = "Plain";
    plain.m_vecCondition.push_back(Condition("Image", 2, 0, 60, 0, 0));
    plain.ALARM_ROI_COMBAINATION = "[C1]";
    ExpectGolden(MakeSummaryText(plain), "summary_always_no_outputs.txt");

    _alarm_schedule_info_ full(0, 1, 1);
    full.ALARM_ALIAS = "Furnace";
    full.THRESHOLD_TIME = 1500;
    full.DELAY_TIME = 2500;
    full.INTERVAL_TIME = 10000;
    full.m_vecCondition.push_back(Condition("Image", 0, 0, 30.5f, 0, 0));
    full.m_vecCondition.push_back(Condition("Door", 1, 1, -5.25f, 0, 0));
    full.m_vecCondition.push_back(Condition("Belt", 2, 2, 0, 20, 80));
    full.m_vecCondition.push_back(Condition("Motor", 2, 3, 0, 10, 90));
    full.ALARM_ROI_COMBAINATION = "[C1]&[C2]|[C3]&[C4]";
    full.SCHEDULE_TYPE = 1;
    full.DATE_TIME_S = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    full.DATE_TIME_E = QDateTime(QDate(2026, 12, 31), QTime(18, 30));
    full.PATTERN_TYPE = 1;
    full.PATTERN_TIME1 = QDateTime(QDate(2026, 1, 5), QTime(8, 0));
    full.PATTERN_TIME2 = QDateTime(QDate(2026, 1, 5), QTime(17, 0));
    full.DAYOFWEEK = 0x3E;
    full.ROI_NAME_EMPHASIS = false;
    full.EMPHASIS_COLOR = 0x00336699;
    full.FILL_ROI = true;
    full.FILL_ALPHA = 0.5f;
    full.OUTPUT_SOUND_ENABLE = true;
    full.OUTPUT_SOUND_FILE_PATH = "/usr/share/sounds/alarm.wav";
    full.OUTPUT_DIGITAL_1 = full.OUTPUT_DIGITAL_2 = true;
    full.OUTPUT_CSV_ENABLE = full.OUTPUT_ROI_CSV_ENABLE = full.OUTPUT_STAT_ROI_CSV_ENABLE = true;
    full.OUTPUT_IMG_ENABLE = full.OUTPUT_RECORDING_ENABLE = true;
    ExpectGolden(MakeSummaryText(full), "summary_range_pattern_fill_all_outputs.txt");
}

// What one run of the wizard does, step by step inside its modal loop.
using WizardScript = std::function<void(CAlarmSchedulePropertySheet&)>;

class ListRig : public qvtest::OneCameraRig {
public:
    explicit ListRig(LiveScreenServices services = {}) : qvtest::OneCameraRig(std::move(services)) {
        // The row the program seeds with its database: alarm and condition ids come from it.
        Db().ExecuteQuery({"INSERT INTO SEQUENCE_INFO (GROUP_SEQ, CAMERA_SEQ, ALARM_SEQ, CONDITION_SEQ) "
                           "VALUES ('0', '0', '0', '0')"},
                          true);
        CAlarmSchedulePropertySheet::SetMessageBoxHook(
            [this](unsigned id, const QString&) { wizardBoxes.push_back(id); });
        CAlarmScheduleEnvironmentDlg::SetMessageBoxHook([this](unsigned id, unsigned) {
            listBoxes.push_back(id);
            return answer;
        });
        CAlarmScheduleEnvironmentDlg::SetWizardHook([this](CAlarmSchedulePropertySheet& sheet) {
            ++wizards;
            if (script)
                QTimer::singleShot(0, &sheet, [this, &sheet] { script(sheet); });
        });
    }
    ~ListRig() {
        CAlarmSchedulePropertySheet::SetMessageBoxHook({});
        CAlarmScheduleEnvironmentDlg::SetMessageBoxHook({});
        CAlarmScheduleEnvironmentDlg::SetWizardHook({});
    }

    bool Start() {
        if (!OpenStreaming())
            return false;
        screen = Screen(0);
        return screen->OnCommand(cmd::AlarmList) && screen->AlarmListDialog() != nullptr;
    }
    CAlarmScheduleEnvironmentDlg& List() { return *screen->AlarmListDialog(); }
    CCameraDataInfo& Camera() { return screen->Camera(); }
    std::int32_t IdxMask() { return Camera().Lists().alarmIdxMask.load(); }
    int AlarmCount() {
        std::lock_guard lock(Camera().m_alarmListLock);
        return int(Camera().m_alarms.size());
    }
    std::shared_ptr<_alarm_schedule_info_> At(int i) {
        std::lock_guard lock(Camera().m_alarmListLock);
        return i < int(Camera().m_alarms.size()) ? *std::next(Camera().m_alarms.begin(), i) : nullptr;
    }
    int Rows(const std::string& where = "1") {
        auto q = Db().SelectQuery({"SELECT COUNT(*) AS N FROM ALARM_SCHEDULE_INFO WHERE " + where});
        return q && q->HasRow() ? std::stoi(q->GetField("N")) : -1;
    }
    // Adds an alarm named alias through every page of the wizard.
    void AddThroughWizard(const std::string& alias) {
        script = [alias](CAlarmSchedulePropertySheet& sheet) {
            sheet.Page1()->m_editAlias->setText(QString::fromStdString(alias));
            sheet.Page1()->CheckAlias();
            sheet.button(QWizard::NextButton)->click();
            // One condition on the whole-frame ROI, which holds slot 0 from the camera's start.
            alarmtest::Page2(sheet)->m_btnAdd->click();
            for (int i = 0; i < 3; ++i)
                sheet.button(QWizard::NextButton)->click();
            sheet.button(QWizard::FinishButton)->click();
        };
        List().OnAdd();
        script = {};
    }

    CCameraViewDlg* screen = nullptr;
    WizardScript script;
    std::vector<unsigned> wizardBoxes, listBoxes;
    int answer = IDYES;
    int wizards = 0;
};

TEST(AlarmList, CommandOpensTheListOnceAndAddWritesTheRecordAndRows) {
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    EXPECT_FALSE(rig.screen->Commands().State(cmd::AlarmList).enabled);
    rig.AddThroughWizard("Hot spot");
    ASSERT_EQ(rig.AlarmCount(), 1);
    EXPECT_EQ(rig.At(0)->ALARM_ALIAS, "Hot spot");
    EXPECT_EQ(rig.List().List().GetItemCount(), 1);
    EXPECT_EQ(rig.IdxMask(), 1);
    EXPECT_EQ(rig.Rows("ALARM_ALIAS = 'Hot spot' AND ALARM_IDX = 0"), 1);
    EXPECT_EQ(rig.List().CellText(0, 1).toStdString(), "Alias : Hot spot");

    // The wizard's own alias check now finds the row in the database.
    rig.script = [](CAlarmSchedulePropertySheet& sheet) {
        sheet.Page1()->m_editAlias->setText("Hot spot");
        sheet.Page1()->CheckAlias();
        EXPECT_FALSE(sheet.Page1()->IsAliasOK());
        sheet.reject();
    };
    rig.List().OnAdd();
    EXPECT_EQ(rig.AlarmCount(), 1);
    EXPECT_EQ(rig.IdxMask(), 1) << "a cancelled Add releases its index";
}

TEST(AlarmList, AddWithTwoROIConditionsStoresTheirRowsAndTheManagerEvaluatesThem) {
    using alarmtest::Choose;
    using alarmtest::DoubleClickCell;
    using alarmtest::Type;
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    CCameraDataInfo& camera = rig.Camera();
    const int image = camera.GetFrameROIIdx();
    const int spot = rig.screen->ROISet().AddRect({100, 100}, {179, 139}, true, "Spot", 0x0000FF);
    ASSERT_GE(image, 0);
    ASSERT_GE(spot, 0);
    rig.Manager().GetOption(0)->m_bAlarm = 1;
    const float low = camsim::kRanges[0].lowerTenth / 10.0f;
    const float high = camsim::kRanges[0].upperTenth / 10.0f;
    const auto text = [](unsigned id) { return CUtilManager::GetInstance().LoadLangString(id); };

    rig.script = [&](CAlarmSchedulePropertySheet& sheet) {
        QApplication::setActiveWindow(&sheet);
        sheet.Page1()->m_editAlias->setText("Pair");
        sheet.Page1()->CheckAlias();
        for (QLineEdit* time :
             {sheet.Page1()->m_editThreshold, sheet.Page1()->m_editDelay, sheet.Page1()->m_editInterval})
            time->setText("100");
        sheet.button(QWizard::NextButton)->click();
        CAlarmSchedulePropertyPage2& page = *alarmtest::Page2(sheet);
        page.m_btnAdd->click();
        page.m_btnAdd->click();
        // Maximum of the whole frame above a value below the camera's range: clamped to its low end.
        EXPECT_TRUE(Choose(page, 0, 1, "Image"));
        EXPECT_TRUE(Choose(page, 0, 2, text(50242)));
        Type(page, 0, 4, "-500");
        // Mean of the spot between two values outside the range: clamped to both ends.
        EXPECT_TRUE(Choose(page, 1, 1, "Spot"));
        EXPECT_TRUE(Choose(page, 1, 3, text(50281)));
        Type(page, 1, 4, "-30");
        Type(page, 1, 5, "999");
        DoubleClickCell(page, 0, 0);
        page.m_btnAnd->click();
        DoubleClickCell(page, 1, 0);
        for (int i = 0; i < 3; ++i)
            sheet.button(QWizard::NextButton)->click();
        EXPECT_NE(sheet.Page5()->m_editSummary->toPlainText().indexOf("[C1] & [C2]"), -1);
        sheet.button(QWizard::FinishButton)->click();
    };
    rig.List().OnAdd();
    ASSERT_EQ(rig.AlarmCount(), 1);
    EXPECT_TRUE(rig.wizardBoxes.empty());
    const auto alarm = rig.At(0);
    EXPECT_EQ(alarm->ALARM_ROI_COMBAINATION, "[C1] & [C2]");

    // The rows as the camera's loader would read them.
    struct Row {
        int roi;
        const char* name;
        int target, type;
        float temperature, start, end;
    } const want[] = {{image, "Image", 2, 0, low, 0, 0}, {spot, "Spot", 0, 2, 0, low, high}};
    ASSERT_TRUE(PumpUntil([&] { return rig.Rows("ALARM_ROI_COMBAINATION = '[C1] & [C2]'") == 1; }, 10s));
    auto q = rig.Db().SelectQuery(
        {"SELECT * FROM ALARM_ROI_CONDITION WHERE ALARM_ID = ? ORDER BY CONDITION_ID", {alarm->ALARM_ID}});
    ASSERT_TRUE(q && q->HasRow());
    for (const Row& r : want) {
        EXPECT_EQ(q->GetFieldInt("ROI_INDEX"), r.roi) << r.name;
        EXPECT_EQ(q->GetField("ROI_NAME"), r.name);
        EXPECT_EQ(q->GetFieldInt("TARGET"), r.target) << r.name;
        EXPECT_EQ(q->GetFieldInt("TYPE"), r.type) << r.name;
        EXPECT_FLOAT_EQ(std::stof(q->GetField("TEMPERATURE")), r.temperature) << r.name;
        EXPECT_FLOAT_EQ(std::stof(q->GetField("TEMP_START")), r.start) << r.name;
        EXPECT_FLOAT_EQ(std::stof(q->GetField("TEMP_END")), r.end) << r.name;
        q->Next();
    }

    // Both conditions hold on the streaming camera: the alarm goes on and marks both ROIs.
    ASSERT_TRUE(PumpUntil([&] { return alarm->m_bAlarmOn.load() != 0; }, 20s));
    const std::uint32_t bit = AlarmIdxToMask(alarm->ALARM_IDX);
    EXPECT_TRUE(PumpUntil(
        [&] {
            return ((*camera.Records().StreamROI(image)).m_dwAlarmOnMask.load() & bit) &&
                   ((*camera.Records().StreamROI(spot)).m_dwAlarmOnMask.load() & bit);
        },
        10s));
}

TEST(AlarmList, EleventhAlarmIsRefusedAndADeleteFreesItsIndex) {
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    for (int i = 0; i < kAlarmMaxCount; ++i)
        rig.AddThroughWizard("A" + std::to_string(i));
    ASSERT_EQ(rig.AlarmCount(), 10);
    EXPECT_EQ(rig.IdxMask(), 0x3FF);
    const int wizards = rig.wizards;
    rig.List().OnAdd();
    EXPECT_EQ(rig.listBoxes, std::vector<unsigned>{50026});
    EXPECT_EQ(rig.wizards, wizards);

    // Delete: No keeps the alarm, Yes removes it with its rows and index.
    rig.List().List().SelectItem(3);
    rig.answer = IDNO;
    rig.List().OnDelete();
    EXPECT_EQ(rig.AlarmCount(), 10);
    rig.answer = IDYES;
    rig.List().OnDelete();
    ASSERT_TRUE(PumpUntil([&] { return rig.AlarmCount() == 9; }, 10s));
    EXPECT_EQ(rig.IdxMask(), 0x3FF & ~(1 << 3));
    EXPECT_TRUE(PumpUntil([&] { return rig.Rows("ALARM_ALIAS = 'A3'") == 0; }, 10s));
    EXPECT_TRUE(rig.List().SummaryText().isEmpty());
    rig.AddThroughWizard("Again");
    EXPECT_EQ(rig.At(9)->ALARM_IDX, 3) << "the freed index is taken again";
}

TEST(AlarmList, ModifyCancelRestoresAndFinishApplies) {
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    rig.AddThroughWizard("One");
    rig.AddThroughWizard("Two");
    auto one = rig.At(0);
    auto two = rig.At(1);
    two->ALARM_ENABLE = false;

    // Cancel: an enabled alarm is enabled again, a disabled one stays disabled.
    rig.script = [](CAlarmSchedulePropertySheet& sheet) {
        EXPECT_FALSE(sheet.Record()->ALARM_IDX < 0);
        sheet.reject();
    };
    rig.List().OnModify(0, 0);
    EXPECT_TRUE(one->ALARM_ENABLE.load());
    rig.List().OnModify(1, 0);
    EXPECT_FALSE(two->ALARM_ENABLE.load());

    // Finish renames and enables an expired alarm; its own alias passes the duplicate test.
    two->m_bExpired = 1;
    rig.script = [](CAlarmSchedulePropertySheet& sheet) {
        sheet.Page1()->m_editAlias->setText("Three");
        sheet.Page1()->m_editAlias->setText("Two");
        sheet.Page1()->CheckAlias();
        EXPECT_TRUE(sheet.Page1()->IsAliasOK());
        sheet.Page1()->m_editAlias->setText("Renamed");
        sheet.Page1()->CheckAlias();
        for (int i = 0; i < 4; ++i)
            sheet.button(QWizard::NextButton)->click();
        sheet.button(QWizard::FinishButton)->click();
    };
    rig.List().OnModify(1, 0);
    EXPECT_EQ(two->ALARM_ALIAS, "Renamed");
    EXPECT_TRUE(two->ALARM_ENABLE.load());
    EXPECT_FALSE(two->m_bExpired.load());
    EXPECT_TRUE(PumpUntil([&] { return rig.Rows("ALARM_ALIAS = 'Renamed'") == 1; }, 10s));
    EXPECT_NE(rig.List().SummaryText().indexOf("Renamed"), -1);

    // The alarm removed while its wizard was open: the edit is dropped.
    rig.script = [&](CAlarmSchedulePropertySheet& sheet) {
        rig.screen->Alarms().AlarmDeleteFromIdx(one->ALARM_IDX);
        sheet.Page1()->m_editAlias->setText("Lost");
        sheet.Page1()->CheckAlias();
        for (int i = 0; i < 4; ++i)
            sheet.button(QWizard::NextButton)->click();
        sheet.button(QWizard::FinishButton)->click();
    };
    rig.List().OnModify(0, 0);
    EXPECT_EQ(one->ALARM_ALIAS, "One");
    EXPECT_EQ(rig.AlarmCount(), 1);
}

TEST(AlarmList, CheckBoxTogglesOnlyInsideAndNotWhenExpired) {
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    rig.AddThroughWizard("Box");
    auto alarm = rig.At(0);
    CListCtrlEx& list = rig.List().List();
    rig.List().resize(1000, 560);
    const QRect cell = list.visualRect(list.model()->index(0, 3));
    const QRect box = CAlarmScheduleEnvironmentDlg::CheckBoxRect(cell);
    ASSERT_TRUE(cell.contains(box.center()));
    struct Case {
        const char* name;
        QPoint at;
        bool expired;
        bool toggles;
    } cases[] = {{"inside", box.center(), false, true},
                 {"outside", QPoint(box.center().x(), cell.bottom() - 2), false, false},
                 {"expired", box.center(), true, false}};
    for (const auto& c : cases) {
        alarm->m_bExpired = c.expired ? 1 : 0;
        const bool before = alarm->ALARM_ENABLE.load();
        qvtest::Click(list.viewport(), c.at);
        EXPECT_EQ(alarm->ALARM_ENABLE.load() != before, c.toggles) << c.name;
        EXPECT_NE(rig.List().SummaryText().indexOf("Box"), -1) << c.name;
    }
}

TEST(AlarmList, ListAndDrawingScreenshots) {
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    rig.AddThroughWizard("Normal");
    rig.AddThroughWizard("Expired & switched off");
    auto expired = rig.At(1);
    expired->m_bExpired = 1;
    expired->ALARM_ENABLE = false;
    expired->EMPHASIS_COLOR = 0x0000FF;
    expired->ALARM_ROI_COMBAINATION = "[C1]&[C2]";
    expired->m_vecCondition.clear();
    expired->m_vecCondition.push_back(Condition("Image", 2, 2, 0, 20, 40));
    expired->m_vecCondition.push_back(Condition("Image", 0, 3, 0, 10, 50));
    EXPECT_EQ(rig.List().CellText(1, 2).toStdString(),
              "Conditions : [C1]&&[C2]@[Cond 1] : 20.00 <= Maximum <= 40.00@[Cond 2] : Average <= 10.00 or "
              "Average >= 50.00");
    rig.List().Refresh();
    // Column titles, buttons, each row's On/Off word and every line of the alias and condition cells
    // (the expired alias, the outside-range condition) show whole.
    qvtest::TextFitChecker fit;
    CListCtrlEx& list = rig.List().List();
    fit.SkipCells(&list);
    fit.CheckWindow(&rig.List());
    const QFontMetrics rowFont(list.m_font);
    for (int row = 0; row < 2; ++row) {
        fit.CheckPaintedText(
            QStringLiteral("alarm list"), QStringLiteral("enable cell %1").arg(row),
            CAlarmScheduleEnvironmentDlg::EnableLabelRect(list.visualRect(list.model()->index(row, 3))),
            CUtilManager::GetInstance().LoadLangString(row == 0 ? 50228 : 50229), list.m_font);
        for (int column = 0; column < 3; ++column) {
            const QRect cell = list.visualRect(list.model()->index(row, column));
            const auto lines =
                CAlarmScheduleEnvironmentDlg::CellLines(rig.List().CellText(row, column), column, cell, rowFont);
            for (const auto& line : lines) {
                fit.CheckPaintedText(QStringLiteral("alarm list"), QStringLiteral("cell %1,%2").arg(row).arg(column),
                                     line.rect, line.text, list.m_font);
                EXPECT_TRUE(cell.contains(line.rect)) << line.text.toStdString();
            }
        }
    }
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    // The clicked alarm's summary has its colons in one column.
    qvtest::Click(list.viewport(), list.visualRect(list.model()->index(1, 0)).center());
    ASSERT_NE(rig.List().SummaryText().indexOf("Expired"), -1);
    const auto* summary = rig.List().findChild<QTextEdit*>(QStringLiteral("5017"));
    ASSERT_NE(summary, nullptr);
    std::string where;
    for (const auto& [x, line] : SummaryColonColumns(*summary))
        where += std::to_string(x) + ": " + line.toStdString() + "\n";
    EXPECT_EQ(SummaryColonColumns(*summary).size(), 1u) << where;
    // Every column within the list's visible width: the enable column is not pushed out of sight.
    QApplication::processEvents();
    EXPECT_LE(list.header()->sectionViewportPosition(3) + list.header()->sectionSize(3), list.viewport()->width());
    rig.List().grab().save(QStringLiteral("/tmp/textfit-alarmlist.png"));
    for (const bool dark : {false, true}) {
        QPalette pal = QApplication::palette();
        if (dark) {
            pal.setColor(QPalette::Window, QColor(45, 45, 48));
            pal.setColor(QPalette::Base, QColor(30, 30, 30));
            pal.setColor(QPalette::Text, QColor(230, 230, 230));
            pal.setColor(QPalette::WindowText, QColor(230, 230, 230));
        }
        rig.List().setPalette(pal);
        rig.List().List().setPalette(pal);
        const QImage shot = rig.List().grab().toImage();
        EXPECT_FALSE(shot.isNull());
        shot.save(
            QString::fromStdString((ArtifactDir() / (dark ? "alarm_list_dark.png" : "alarm_list_light.png")).string()));
    }
}

TEST(AlarmList, ClosingTheListWithItsWizardOpen) {
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    const std::int32_t mask = rig.IdxMask();
    for (int i = 0; i < 50; ++i) {
        if (!rig.screen->AlarmListDialog()) {
            ASSERT_TRUE(rig.screen->OnCommand(cmd::AlarmList));
        }
        QPointer<CAlarmScheduleEnvironmentDlg> list = rig.screen->AlarmListDialog();
        // The user closes the list while the wizard is on its first page.
        rig.script = [list](CAlarmSchedulePropertySheet&) { list->close(); };
        list->OnAdd();
        ASSERT_TRUE(PumpUntil([&] { return list.isNull(); }, 10s)) << i;
        EXPECT_EQ(rig.screen->AlarmListDialog(), nullptr);
        EXPECT_TRUE(rig.screen->Commands().State(cmd::AlarmList).enabled);
        EXPECT_EQ(rig.IdxMask(), mask) << i;
    }
    EXPECT_EQ(rig.AlarmCount(), 0);
}

// Add, the alias checked, Next, Add(A), a user ROI picked, the Temperature cell's editor open: then the
// camera stops and comes back just after the first automatic try failed. The loss closes the alarm
// list, and its wizard ends with it as the close ends it (no page's check refuses that end, though the
// reload left the condition without its ROI): nothing stored, nothing shown, the index free again.
// Back on the camera the list opens whole, and a wizard's Finish stores its alarm.
TEST(AlarmList, AWizardOpenAtAConnectionLossEndsWithItsListAndStoresNothing) {
    qvtest::TraceLog trace;
    ListRig rig(qvtest::FastWatchdog());
    ASSERT_TRUE(rig.Start());
    ASSERT_GE(rig.screen->ROISet().AddRect({100, 100}, {179, 139}, true, "Spot", 0x0000FF), 0);
    const std::int32_t mask = rig.IdxMask();
    const std::uint16_t port = rig.sim->Port();
    QPointer<CAlarmScheduleEnvironmentDlg> list = rig.screen->AlarmListDialog();
    bool editing = false, ended = false;
    rig.script = [&](CAlarmSchedulePropertySheet& sheet) {
        QApplication::setActiveWindow(&sheet);
        QTest::keyClicks(sheet.Page1()->m_editAlias, QStringLiteral("Door watch"));
        qvtest::Click(sheet.Page1()->m_btnAliasCheck, sheet.Page1()->m_btnAliasCheck->rect().center());
        qvtest::Click(sheet.button(QWizard::NextButton), sheet.button(QWizard::NextButton)->rect().center());
        CAlarmSchedulePropertyPage2& page = *alarmtest::Page2(sheet);
        QTest::keyClick(page.m_listCond, Qt::Key_A);
        ASSERT_TRUE(alarmtest::Choose(page, 0, 1, "Spot"));
        alarmtest::DoubleClickCell(page, 0, 4);
        editing = page.Handler()->EditTemp()->isVisible();
        rig.sim->Stop();
        rig.sim.reset();
        ASSERT_TRUE(PumpUntil([&] { return trace.Contains("AutoReconnect Try. [ 2 / 3 ]"); }, 30s)) << trace.Text();
        rig.sim = qvtest::StartSim(port);
        ASSERT_TRUE(rig.sim);
        ended = PumpUntil([&] { return !sheet.isVisible(); }, 30s);
        if (!ended)
            sheet.reject(); // fails below rather than waiting for a user
    };
    list->OnAdd();
    EXPECT_TRUE(editing);
    EXPECT_TRUE(ended) << trace.Text();
    EXPECT_TRUE(rig.wizardBoxes.empty()) << "box " << (rig.wizardBoxes.empty() ? 0 : rig.wizardBoxes.front());
    EXPECT_TRUE(trace.Contains("Dialog Close Signal RECV.")) << trace.Text();
    EXPECT_TRUE(PumpUntil([&] { return list.isNull(); }, 10s));
    EXPECT_EQ(rig.AlarmCount(), 0);
    EXPECT_EQ(rig.IdxMask(), mask);
    rig.Db().Flush();
    EXPECT_EQ(rig.Rows(), 0);
    auto conditions = rig.Db().SelectQuery({"SELECT COUNT(*) AS N FROM ALARM_ROI_CONDITION"});
    ASSERT_TRUE(conditions && conditions->HasRow());
    EXPECT_EQ(conditions->GetField("N"), "0");

    ASSERT_TRUE(rig.WaitPicture(0, 30s)) << trace.Text();
    ASSERT_TRUE(PumpUntil([&] { return rig.screen->Commands().State(cmd::AlarmList).enabled; }, 10s));
    ASSERT_TRUE(rig.screen->OnCommand(cmd::AlarmList));
    rig.AddThroughWizard("Door watch");
    EXPECT_EQ(rig.AlarmCount(), 1);
    EXPECT_TRUE(PumpUntil([&] { return rig.Rows("ALARM_ALIAS = 'Door watch'") == 1; }, 10s));
}

// The owner closes the list while the wizard shows the box of a refused Next over itself: the box ends
// with the wizard, and the wizard as the close ends it.
TEST(AlarmList, TheOwnersCloseEndsTheWizardWithTheBoxOverIt) {
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    CAlarmSchedulePropertySheet::SetMessageBoxHook({}); // the program's own box
    const std::int32_t mask = rig.IdxMask();
    QPointer<CAlarmScheduleEnvironmentDlg> list = rig.screen->AlarmListDialog();
    QPointer<QMessageBox> box;
    bool shown = false;
    rig.script = [&](CAlarmSchedulePropertySheet& sheet) {
        QTest::keyClicks(sheet.Page1()->m_editAlias, QStringLiteral("Door watch"));
        sheet.Page1()->m_btnAliasCheck->click();
        sheet.Page1()->m_editThreshold->setText("50"); // below 100 ms: Next is refused
        QTimer::singleShot(0, &sheet, [&] {
            shown = PumpUntil(
                [&] {
                    for (QMessageBox* b : sheet.findChildren<QMessageBox*>())
                        if (b->isVisible())
                            box = b;
                    return !box.isNull();
                },
                10s);
            list->close();
            // A box left up would wait for a user: it fails below instead.
            if (!PumpUntil([&] { return box.isNull() || !box->isVisible(); }, 10s))
                box->reject();
        });
        sheet.button(QWizard::NextButton)->click();
    };
    list->OnAdd();
    EXPECT_TRUE(shown) << "no box was shown";
    EXPECT_TRUE(box.isNull()) << "the box outlived its wizard";
    EXPECT_TRUE(PumpUntil([&] { return list.isNull(); }, 10s));
    EXPECT_EQ(rig.AlarmCount(), 0);
    EXPECT_EQ(rig.IdxMask(), mask);
    EXPECT_EQ(rig.Rows(), 0);
}

// A key pressed on a widget of the wizard, through the application as a user's would be.
void Key(QWidget* to, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

// Wizard pages 1 and 2 as a user fills them: the alias typed, no threshold, and one condition: the
// whole-frame ROI's maximum at 60 degC or more. Ends on the schedule page.
void NameAndHotImageCondition(CAlarmSchedulePropertySheet& sheet, const QString& alias) {
    auto* page1 = sheet.Page1();
    for (const QChar ch : alias)
        Key(page1->m_editAlias, ch == ' ' ? int(Qt::Key_Space) : int(ch.toUpper().unicode()), QString(ch));
    Key(page1->m_editAlias, Qt::Key_Return);
    Key(page1->m_editThreshold, Qt::Key_N, "n");
    ASSERT_EQ(sheet.currentId(), 1);
    CAlarmSchedulePropertyPage2& page2 = *alarmtest::Page2(sheet);
    page2.m_btnAdd->click();
    ASSERT_TRUE(alarmtest::Choose(page2, 0, 1, "Image"));
    ASSERT_TRUE(alarmtest::Choose(page2, 0, 2, CUtilManager::GetInstance().LoadLangString(50242)));
    alarmtest::Type(page2, 0, 4, "60");
    Key(sheet.currentPage(), Qt::Key_N, "n");
    ASSERT_EQ(sheet.currentId(), 2);
}

int DigitalOut2(const camsim::Simulator& sim, std::uint16_t value) {
    int n = 0;
    for (const auto& p : sim.Received())
        if (p.id == qvlink::wire::packet::kSetCamData && p.code == qvlink::wire::setting::rv::kDigitalOutput[1] &&
            p.value == value)
            ++n;
    return n;
}

TEST(AlarmList, WizardMadeDateRangeAlarmSwitchesOutputTwoOnItsSchedule) {
    alarmtest::FakeClock clock;
    clock.SetNow(QDateTime(QDate(2024, 1, 3), QTime(7, 0))); // a Wednesday morning
    SetProgramAlarmClock(&clock);
    struct Restore {
        ~Restore() { SetProgramAlarmClock(nullptr); }
    } restore;
    qvtest::TempDir out("alarm_wizard_out_");
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    _scr_option_info_* option = rig.Manager().GetOption(0);
    _environment_info_ env = option->GetEnvInfo();
    env.m_strOutputPath = QString::fromStdString(out.Path().string() + "/");
    option->SetEnvInfo(env);
    option->m_bAlarm = 1;
    CCameraDataInfo& camera = rig.Camera();
    const int slot = camera.GetFrameROIIdx();
    ASSERT_GE(slot, 0);

    QString summary;
    rig.script = [&](CAlarmSchedulePropertySheet& sheet) {
        ASSERT_NO_FATAL_FAILURE(NameAndHotImageCondition(sheet, QStringLiteral("Hot spot")));

        // Schedule: today to tomorrow, between 08:00 and 17:00, Monday to Friday.
        auto* p3 = static_cast<CAlarmSchedulePropertyPage3*>(sheet.currentPage());
        qvtest::Click(p3->m_chkSchedule, p3->m_chkSchedule->rect().center());
        Key(p3->m_comboSchedType, Qt::Key_Down);
        Key(p3->m_comboPattern, Qt::Key_Down);
        p3->m_dtEnd->setCurrentSection(QDateTimeEdit::DaySection);
        Key(p3->m_dtEnd, Qt::Key_Up);
        p3->m_dtTime1->setCurrentSection(QDateTimeEdit::HourSection);
        Key(p3->m_dtTime1, Qt::Key_Up);
        p3->m_dtTime2->setCurrentSection(QDateTimeEdit::HourSection);
        for (int i = 0; i < 10; ++i)
            Key(p3->m_dtTime2, Qt::Key_Up);
        for (QAbstractButton* weekend : {p3->m_chkDay[0], p3->m_chkDay[6]})
            qvtest::Click(weekend, weekend->rect().center());
        Key(sheet.currentPage(), Qt::Key_N, "n");

        // Actions: digital output 2 and images.
        ASSERT_EQ(sheet.currentId(), 3);
        auto* p4 = static_cast<CAlarmSchedulePropertyPage4*>(sheet.currentPage());
        for (QAbstractButton* box : {p4->m_chkDigital2, p4->m_chkImage})
            qvtest::Click(box, box->rect().center());
        Key(sheet.currentPage(), Qt::Key_N, "n");
        ASSERT_EQ(sheet.currentId(), 4);
        summary = sheet.Page5()->m_editSummary->toPlainText();
        Key(sheet.currentPage(), Qt::Key_F, "f");
    };
    rig.List().OnAdd();
    rig.script = {};
    EXPECT_TRUE(rig.wizardBoxes.empty());
    ASSERT_EQ(rig.AlarmCount(), 1);
    const QString text = MakeSummaryText(*rig.At(0));
    ExpectGolden(text, "summary_wizard_range_between_output2.txt");
    // The summary page showed the same text (its edit keeps plain line breaks).
    EXPECT_EQ(summary, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    // The rows as the program stored them.
    ASSERT_TRUE(PumpUntil([&] { return rig.Rows("ALARM_ALIAS = 'Hot spot'") == 1; }, 10s));
    auto row = rig.Db().SelectQuery({"SELECT * FROM ALARM_SCHEDULE_INFO WHERE ALARM_ALIAS = 'Hot spot'"});
    ASSERT_TRUE(row && row->HasRow());
    EXPECT_EQ(row->GetField("SCHEDULE_TYPE"), "1");
    EXPECT_EQ(row->GetField("DATE_TIME_S"), "2024-01-03 07:00");
    EXPECT_EQ(row->GetField("DATE_TIME_E"), "2024-01-04 07:00");
    EXPECT_EQ(row->GetField("PATTERN_TYPE"), "1");
    EXPECT_EQ(row->GetField("PATTERN_TIME1"), "08:00");
    EXPECT_EQ(row->GetField("PATTERN_TIME2"), "17:00");
    EXPECT_EQ(row->GetField("DAYOFWEEK"), "62");
    EXPECT_EQ(row->GetField("OUTPUT_DIGITAL_1"), "0");
    EXPECT_EQ(row->GetField("OUTPUT_DIGITAL_2"), "1");
    EXPECT_EQ(row->GetField("OUTPUT_IMG_ENABLE"), "1");
    EXPECT_EQ(row->GetField("EMPHASIS_COLOR"), "255");

    // The alarm manager on the fixed clock: before 08:00 nothing; a weekday at 12:00 the spot
    // switches output 2 on after the on-delay; at 17:01 it goes off.
    const auto step = [&](int passes) {
        for (int i = 0; i < passes; ++i) {
            clock.Advance(50);
            ASSERT_TRUE(clock.Settle(1));
        }
    };
    ASSERT_TRUE(clock.Settle(1));
    step(30);
    EXPECT_EQ(DigitalOut2(*rig.sim, 1), 0);
    clock.SetNow(QDateTime(QDate(2024, 1, 3), QTime(12, 0)));
    step(30);
    ASSERT_TRUE(PumpUntil([&] { return DigitalOut2(*rig.sim, 1) == 1; }, 20s));
    const int offs = DigitalOut2(*rig.sim, 0);
    clock.SetNow(QDateTime(QDate(2024, 1, 3), QTime(17, 1)));
    step(2);
    EXPECT_TRUE(PumpUntil([&] { return DigitalOut2(*rig.sim, 0) == offs + 1; }, 20s));
    EXPECT_EQ(DigitalOut2(*rig.sim, 1), 1);
    EXPECT_TRUE(rig.Close(30s));
}

// A one-time alarm made in the wizard with images ticked: it fires once on the hot square, its
// picture is written to the output folder, and the screen tells where it went.
TEST(AlarmList, WizardMadeOneTimeAlarmWritesItsImageAndTellsWhere) {
    qvtest::TempDir out("alarm_once_out_");
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    ASSERT_TRUE(qvtest::SendOutputTo(rig.Manager(), 0, out.Path())) << "the test folder's drive is short of space";
    _scr_option_info_* option = rig.Manager().GetOption(0);
    option->m_bAlarm = 1;

    rig.script = [&](CAlarmSchedulePropertySheet& sheet) {
        // The hot square is hotter than the condition's 60 degC.
        ASSERT_NO_FATAL_FAILURE(NameAndHotImageCondition(sheet, QStringLiteral("Once")));
        // The schedule box ticked: the first style is Once.
        auto* p3 = static_cast<CAlarmSchedulePropertyPage3*>(sheet.currentPage());
        qvtest::Click(p3->m_chkSchedule, p3->m_chkSchedule->rect().center());
        ASSERT_EQ(p3->m_comboSchedType->currentIndex(), 0);
        Key(sheet.currentPage(), Qt::Key_N, "n");
        ASSERT_EQ(sheet.currentId(), 3);
        auto* p4 = static_cast<CAlarmSchedulePropertyPage4*>(sheet.currentPage());
        qvtest::Click(p4->m_chkImage, p4->m_chkImage->rect().center());
        Key(sheet.currentPage(), Qt::Key_N, "n");
        ASSERT_EQ(sheet.currentId(), 4);
        Key(sheet.currentPage(), Qt::Key_F, "f");
    };
    QPushButton* add = nullptr;
    for (QPushButton* b : rig.List().findChildren<QPushButton*>())
        if (b->isVisible() && b->text().startsWith(CUtilManager::GetInstance().LoadLangString(50255)))
            add = b;
    ASSERT_NE(add, nullptr);
    qvtest::Click(add, add->rect().center());
    rig.script = {};
    ASSERT_EQ(rig.AlarmCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return rig.Rows("ALARM_ALIAS = 'Once' AND SCHEDULE_TYPE = 0") == 1; }, 10s));

    // The notice tells the picture's path; the picture is there, whole.
    std::vector<QString> told;
    const QString kind = QStringLiteral("Export Alarm[1] Image ");
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (const auto& n : rig.screen->Notices().Snapshot())
                if (n->m_strText.startsWith(kind) && std::find(told.begin(), told.end(), n->m_strText) == told.end())
                    told.push_back(n->m_strText);
            return !told.empty();
        },
        30s));
    rig.screen->grab().save(QString::fromStdString((ArtifactDir() / "alarm_once_image_notice.png").string()));
    std::vector<std::filesystem::path> images;
    for (const auto& e : std::filesystem::directory_iterator(out.Path()))
        if (e.path().extension() == ".jpg")
            images.push_back(e.path());
    ASSERT_EQ(images.size(), 1u);
    EXPECT_NE(images[0].filename().string().find("_Alarm[1]IMG(Once)_"), std::string::npos) << images[0];
    EXPECT_EQ(told,
              std::vector<QString>{kind + QStringLiteral("Finish - ") + QString::fromStdString(images[0].string())});
    QImage picture;
    EXPECT_TRUE(picture.load(QString::fromStdString(images[0].string())));
    EXPECT_GT(picture.width(), 0);
    // Once fired, the alarm is off for good.
    EXPECT_TRUE(PumpUntil([&] { return !rig.At(0)->ALARM_ENABLE; }, 10s));
    EXPECT_TRUE(rig.Close(30s));
}

// The list keys A, D and M run their buttons while the list itself has the focus: its type-ahead
// search never sees them.
TEST(AlarmList, CommandKeysWorkWithTheListFocused) {
    ListRig rig;
    ASSERT_TRUE(rig.Start());
    rig.AddThroughWizard("Kiln");
    ASSERT_EQ(rig.AlarmCount(), 1);
    CListCtrlEx& list = rig.List().List();
    list.SelectItem(0);
    list.setFocus(Qt::OtherFocusReason);

    int wizards = rig.wizards;
    rig.script = [](CAlarmSchedulePropertySheet& sheet) { sheet.reject(); };
    Key(&list, Qt::Key_A, QStringLiteral("a"));
    EXPECT_EQ(rig.wizards, ++wizards) << "A opens the wizard to add";
    Key(&list, Qt::Key_M, QStringLiteral("m"));
    EXPECT_EQ(rig.wizards, ++wizards) << "M opens the wizard on the selected alarm";
    EXPECT_EQ(list.GetSelectedItem(), 0);
    rig.answer = IDYES;
    Key(&list, Qt::Key_D, QStringLiteral("d"));
    EXPECT_EQ(rig.listBoxes, std::vector<unsigned>{50025}) << "D asks before it deletes";
    EXPECT_TRUE(PumpUntil([&] { return rig.AlarmCount() == 0 && rig.Rows("ALARM_ALIAS = 'Kiln'") == 0; }, 10s));
    rig.script = {};
}

// The screen point over an image pixel, as the ROI set maps it.
QPoint ScreenPointOf(CVantorROI& roi, int x, int y) {
    const _float_point_ p = roi.ToScreen({x, y});
    return {int(std::lround(p.x)), int(std::lround(p.y))};
}

// The output folder of a rig: it goes after the screens.
struct RoiOutput {
    qvtest::TempDir out{"roi_in_use_"};
};

// A live screen with an alarm on a ROI of its own and the statistics viewer's CSV record of it.
class InUseRig : public RoiOutput, public ListRig {
public:
    bool Prepare() {
        Db().ExecuteQuery({"INSERT INTO ENVIRONMENT_INFO (GROUP_ID, CAMERA_ID, OUTPUT_ROI_FILE_PATH) "
                           "VALUES ('GR0000000001', 'CA1', '/old/')"},
                          true);
        if (!Start())
            return false;
        _environment_info_ env = Manager().GetOption(0)->GetEnvInfo();
        env.m_strOutputPath = QString::fromStdString(out.Path().string() + "/");
        Manager().GetOption(0)->SetEnvInfo(env);
        spot = screen->ROISet().AddRect({100, 100}, {179, 139}, true, "Spot", 0x0000FF);
        if (spot < 0)
            return false;
        script = [](CAlarmSchedulePropertySheet& sheet) {
            sheet.Page1()->m_editAlias->setText("On spot");
            sheet.Page1()->CheckAlias();
            sheet.button(QWizard::NextButton)->click();
            CAlarmSchedulePropertyPage2& page = *alarmtest::Page2(sheet);
            page.m_btnAdd->click();
            EXPECT_TRUE(alarmtest::Choose(page, 0, 1, "Spot"));
            for (int i = 0; i < 3; ++i)
                sheet.button(QWizard::NextButton)->click();
            sheet.button(QWizard::FinishButton)->click();
        };
        List().OnAdd();
        script = {};
        // The statistics viewer's record button for the ROI.
        platform::ui::PostMessage(screen->Handle(), CCameraViewDlg::kMsgStatisticViewNotify, WPARAM(spot), 1);
        return AlarmCount() == 1 && Rows("ALARM_ALIAS = 'On spot'") == 1 &&
               PumpUntil([&] { return screen->Outputs().HasJob(kRecordStatROICSV, spot); }, 10s);
    }
    bool SpotUsed() { return (*Camera().Records().StreamROI(spot)).m_bUsed != 0; }
    // Everything that uses the spot is still there.
    void ExpectKept() {
        EXPECT_TRUE(SpotUsed());
        EXPECT_EQ(AlarmCount(), 1);
        EXPECT_EQ(Rows("ALARM_ALIAS = 'On spot'"), 1);
        EXPECT_TRUE(screen->Outputs().HasJob(kRecordStatROICSV, spot));
        EXPECT_EQ(List().List().GetItemCount(), 1);
    }
    // The alarm went with its row and index, the record stopped and the open list forgot the alarm.
    void ExpectReleased() {
        EXPECT_EQ(AlarmCount(), 0);
        EXPECT_TRUE(PumpUntil([&] { return Rows("ALARM_ALIAS = 'On spot'") == 0; }, 10s));
        EXPECT_EQ(IdxMask(), 0);
        EXPECT_TRUE(PumpUntil([&] { return !screen->Outputs().HasJob(kRecordStatROICSV, spot); }, 10s));
        EXPECT_TRUE(PumpUntil([&] { return List().List().GetItemCount() == 0; }, 10s));
    }
    // A column of the screen's ENVIRONMENT_INFO row, after every queued statement ran.
    std::string EnvColumn(const std::string& column) {
        Db().Flush();
        auto q = Db().SelectQuery({"SELECT " + column + " FROM ENVIRONMENT_INFO WHERE CAMERA_ID = 'CA1'"});
        return q && q->HasRow() ? q->GetField(column) : "<no row>";
    }
    int spot = -1;
};

TEST(AlarmList, DeletingAROIInUseAsksAndYesTakesItsAlarmAndRecordAlong) {
    InUseRig rig;
    ASSERT_TRUE(rig.Prepare());
    CCameraViewDlg* screen = rig.screen;
    // The user clicks the spot and presses Delete.
    const QPoint at = ScreenPointOf(screen->ROISet(), 140, 120);
    qvtest::Click(screen, at);
    ASSERT_EQ(screen->ROISet().GetSelectedCount(), 1);
    {
        qvtest::BoxAnswerer no(IDNO);
        Key(screen, Qt::Key_Delete);
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_TRUE(no.texts[0].contains(CUtilManager::GetInstance().LoadLangString(50033)))
            << no.texts[0].toStdString();
    }
    rig.ExpectKept();
    EXPECT_EQ(screen->ROISet().GetSelectedCount(), 1) << "No keeps the selection too";
    {
        qvtest::BoxAnswerer yes(IDYES);
        Key(screen, Qt::Key_Delete);
        EXPECT_EQ(yes.texts.size(), 1u);
    }
    EXPECT_FALSE(rig.SpotUsed());
    rig.ExpectReleased();

    // A ROI nothing uses goes without a question.
    const int free = screen->ROISet().AddRect({300, 300}, {340, 340}, true, "Free", 0x00FF00);
    ASSERT_GE(free, 0);
    qvtest::Click(screen, ScreenPointOf(screen->ROISet(), 320, 320));
    qvtest::BoxAnswerer none(IDNO);
    Key(screen, Qt::Key_Delete);
    EXPECT_TRUE(none.texts.empty());
    EXPECT_EQ((*screen->Camera().Records().StreamROI(free)).m_bUsed, 0);
}

TEST(AlarmList, LoadingROIsOverOneInUseAsksFirstAndKeepsTheFolder) {
    InUseRig rig;
    ASSERT_TRUE(rig.Prepare());
    CCameraViewDlg* screen = rig.screen;
    const auto folder = rig.out / "roi files";
    std::filesystem::create_directories(folder);
    const auto file = folder / "one.roi";
    // The ROI file dialogs open in the screen's ROI folder; the row still holds the old one.
    _environment_info_ env = rig.Manager().GetOption(0)->GetEnvInfo();
    env.m_strOutputROIFilePath = QString::fromStdString(folder.string());
    rig.Manager().GetOption(0)->SetEnvInfo(env);
    // No: no dialog, nothing changes.
    {
        qvtest::BoxAnswerer no(IDNO);
        ASSERT_TRUE(screen->OnCommand(cmd::RoiLoad));
        EXPECT_EQ(no.texts.size(), 1u);
    }
    EXPECT_FALSE(screen->IsFileDialogRunning());
    rig.ExpectKept();

    // Save writes the file and keeps its folder in the screen's row.
    ASSERT_TRUE(screen->OnCommand(cmd::RoiSave));
    ASSERT_TRUE(qvtest::ChooseInFileDialog(screen, folder, QStringLiteral("one.roi")));
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(rig.EnvColumn("OUTPUT_ROI_FILE_PATH"), folder.string());

    // Yes: the file replaces the ROIs; the spot's alarm and record go, the loaded spot has none.
    {
        qvtest::BoxAnswerer yes(IDYES);
        ASSERT_TRUE(screen->OnCommand(cmd::RoiLoad));
        EXPECT_EQ(yes.texts.size(), 1u);
    }
    ASSERT_TRUE(qvtest::ChooseInFileDialog(screen, folder, QStringLiteral("one.roi")));
    rig.ExpectReleased();
    EXPECT_TRUE(rig.SpotUsed()) << "the file's ROI took the slot";
    EXPECT_FALSE(screen->Alarms().IsROIUsed(rig.spot));
}

} // namespace

// On a 1024 x 768 screen alarms with long aliases leave the list within the screen, with its close
// button and its summary; an alias too long for its column is cut in the middle and whole in its
// tooltip. Escape closes the list, and it opens again within the screen.
TEST(AlarmList, KeepsWithinASmallScreenAndEscapeClosesIt) {
    QScreen* small = qvtest::SmallScreen();
    ASSERT_NE(small, nullptr) << "the program runs on two offscreen screens";
    const QRect area = small->availableGeometry();
    ListRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    rig.screen = rig.Screen(0);
    rig.screen->windowHandle()->setScreen(small);
    rig.screen->move(area.topLeft() + QPoint(40, 40));
    QApplication::processEvents();
    ASSERT_TRUE(rig.screen->OnCommand(cmd::AlarmList));
    const auto within = [&](QWidget& w) {
        const QRect frame = w.frameGeometry();
        return area.contains(frame) ? std::string()
                                    : "frame " + std::to_string(frame.left()) + "," + std::to_string(frame.top()) +
                                          " " + std::to_string(frame.width()) + "x" + std::to_string(frame.height());
    };
    const QString aliases[] = {QStringLiteral("Furnace line 2 - east wall, left 3"),
                               QStringLiteral("Furnace line 2 - east wall, upper left, zone A12")};
    ASSERT_EQ(aliases[0].size(), 34);
    for (const QString& alias : aliases)
        rig.AddThroughWizard(alias.toStdString());
    QApplication::processEvents();
    CAlarmScheduleEnvironmentDlg& list = rig.List();
    EXPECT_EQ(within(list), "");
    EXPECT_EQ(list.screen(), small);
    CListCtrlEx& view = list.List();
    qvtest::Click(view.viewport(), view.visualRect(view.model()->index(1, 0)).center());
    EXPECT_NE(list.SummaryText().indexOf(aliases[1]), -1);
    list.grab().save(QString::fromStdString((ArtifactDir() / "alarm_list_1024.png").string()));

    // An alias line cut for want of room has the whole line as its cell's tooltip, one that fits none;
    // the longer alias is cut. Every column stays in the list's view.
    const QFontMetrics fm(view.m_font);
    for (int row = 0; row < 2; ++row) {
        const QModelIndex cell = view.model()->index(row, 1);
        const auto lines = CAlarmScheduleEnvironmentDlg::CellLines(list.CellText(row, 1), 1, view.visualRect(cell), fm);
        ASSERT_EQ(lines.size(), 1u);
        const bool cut = fm.horizontalAdvance(lines[0].text) > lines[0].rect.width();
        if (row == 1) {
            EXPECT_TRUE(cut) << "the longer alias fits";
        }
        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), cut ? QStringLiteral("Alias : ") + aliases[row] : QString())
            << row;
    }
    EXPECT_LE(view.header()->sectionViewportPosition(3) + view.header()->sectionSize(3), view.viewport()->width());

    // Escape closes it as any dialog; opened again it keeps within the screen.
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return rig.screen->AlarmListDialog() == nullptr; }, 10s));
    ASSERT_TRUE(rig.screen->OnCommand(cmd::AlarmList));
    ASSERT_NE(rig.screen->AlarmListDialog(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(within(rig.List()), "");
}

// Collects the texts a painting draws, as drawn (cut or whole).
class DrawnTexts : public QPaintDevice {
public:
    explicit DrawnTexts(QSize size) : m_size(size) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    [[nodiscard]] const QStringList& Texts() const { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    struct Engine : QPaintEngine {
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
        Type type() const override { return QPaintEngine::User; }
        QStringList texts;
    };
    QSize m_size;
    mutable Engine m_engine;
};

// The rig's first screen streaming on `screen`, its alarm list opened from its command.
void OpenTheListOn(QScreen* screen, ListRig& rig) {
    ASSERT_NE(screen, nullptr) << "the program runs on two offscreen screens";
    ASSERT_TRUE(rig.OpenStreaming());
    rig.screen = rig.Screen(0);
    rig.screen->windowHandle()->setScreen(screen);
    rig.screen->move(screen->availableGeometry().topLeft() + QPoint(40, 40));
    QApplication::processEvents();
    ASSERT_TRUE(rig.screen->OnCommand(cmd::AlarmList));
}

// On a 1024 x 768 screen the conditions' column is too narrow for their lines: each condition shows
// whole over more lines, broken between words, so no threshold is cut; the rows grow to hold them and
// the check box keeps its size. A second open of the list shows them the same.
TEST(AlarmList, ConditionsTooWideForASmallScreenGoOnOverMoreLinesWithEveryThresholdWhole) {
    QScreen* small = qvtest::SmallScreen();
    ListRig rig;
    ASSERT_NO_FATAL_FAILURE(OpenTheListOn(small, rig));
    rig.AddThroughWizard("Furnace line 2 - east wall, upper left, zone A12");
    rig.AddThroughWizard("Kiln");
    const std::vector<std::vector<std::shared_ptr<_alarm_roi_condition_>>> conditions = {
        {Condition("Image", 0, 0, 24.0f, 0, 0), Condition("Image", 0, 3, 0, -1234.5f, 123.25f),
         Condition("Image", 1, 2, 0, -9876.25f, -5432.75f), Condition("Image", 2, 1, -1999.99f, 0, 0)},
        {Condition("Image", 0, 3, 0, -10.5f, 1000.0f)},
    };
    for (std::size_t row = 0; row < conditions.size(); ++row) {
        auto alarm = rig.At(int(row));
        alarm->m_vecCondition = conditions[row];
        alarm->ALARM_ROI_COMBAINATION = row == 0 ? "[C1]&[C2]|[C3]&[C4]" : "[C1]";
    }
    const QRegularExpression number(QStringLiteral("-?\\d+\\.\\d\\d"));
    const QRegularExpression cutNumber(QStringLiteral("[\\d.-]\u2026|\u2026[\\d.-]"));
    for (const int open : {1, 2}) {
        SCOPED_TRACE(open);
        if (open == 2) {
            QTest::keyClick(&rig.List().List(), Qt::Key_Escape);
            ASSERT_TRUE(PumpUntil([&] { return rig.screen->AlarmListDialog() == nullptr; }, 10s));
            ASSERT_TRUE(rig.screen->OnCommand(cmd::AlarmList));
        }
        CAlarmScheduleEnvironmentDlg& list = rig.List();
        list.Refresh();
        QApplication::processEvents();
        ASSERT_EQ(list.screen(), small);
        CListCtrlEx& view = list.List();
        list.grab().save(QString::fromStdString(
            (ArtifactDir() / ("alarm_list_conditions_1024_" + std::to_string(open) + ".png")).string()));
        // What the list draws, read back from its painting.
        DrawnTexts drawn(view.viewport()->size());
        {
            QPainter p(&drawn);
            view.viewport()->render(&p);
        }
        const QString all = drawn.Texts().join(QLatin1Char('\n'));
        EXPECT_FALSE(all.contains(cutNumber)) << all.toStdString();
        for (int row = 0; row < 2; ++row) {
            const QString cell = list.CellText(row, 2);
            auto it = number.globalMatch(cell);
            int numbers = 0;
            while (it.hasNext()) {
                const QString n = it.next().captured();
                ++numbers;
                EXPECT_TRUE(std::any_of(drawn.Texts().begin(), drawn.Texts().end(),
                                        [&](const QString& t) { return t.split(QLatin1Char(' ')).contains(n); }))
                    << n.toStdString() << " not drawn whole in\n"
                    << all.toStdString();
            }
            EXPECT_GT(numbers, 0);
            // Lines within the row, and the check box as in a row of one line per condition.
            const QRect rc = view.visualRect(view.model()->index(row, 2));
            for (const auto& line : CAlarmScheduleEnvironmentDlg::CellLines(cell, 2, rc, QFontMetrics(view.m_font))) {
                EXPECT_TRUE(rc.contains(line.rect)) << line.text.toStdString();
                EXPECT_LE(QFontMetrics(view.m_font).horizontalAdvance(line.text), line.rect.width())
                    << line.text.toStdString();
            }
            const QRect box = CAlarmScheduleEnvironmentDlg::CheckBoxRect(view.visualRect(view.model()->index(row, 3)));
            EXPECT_EQ(box.height(), 20);
        }
        // Wrapped: the first alarm's conditions need more lines than a line each.
        EXPECT_GT(CAlarmScheduleEnvironmentDlg::CellLines(
                      list.CellText(0, 2), 2, view.visualRect(view.model()->index(0, 2)), QFontMetrics(view.m_font))
                      .size(),
                  5u);
        EXPECT_LE(view.header()->sectionViewportPosition(3) + view.header()->sectionSize(3), view.viewport()->width());
    }
}

// On a 1024 x 768 screen an alarm of four conditions has a summary taller than its box: clicked in
// the list, the summary shows from its heading and its scroll bar stands at the top with it.
TEST(AlarmList, ALongSummaryShowsFromItsTopWithItsBarThere) {
    QScreen* small = qvtest::SmallScreen();
    ListRig rig;
    ASSERT_NO_FATAL_FAILURE(OpenTheListOn(small, rig));
    for (const char* alias : {"Kiln short", "Kiln four conditions"}) {
        rig.script = [alias](CAlarmSchedulePropertySheet& sheet) {
            sheet.Page1()->m_editAlias->setText(QString::fromLatin1(alias));
            sheet.Page1()->CheckAlias();
            sheet.button(QWizard::NextButton)->click();
            CAlarmSchedulePropertyPage2& page = *alarmtest::Page2(sheet);
            const int conditions = alias[5] == 'f' ? 4 : 1;
            for (int i = 0; i < conditions; ++i)
                page.m_btnAdd->click();
            for (int i = 0; conditions > 1 && i < conditions; ++i) {
                if (i > 0)
                    page.m_btnAnd->click();
                alarmtest::DoubleClickCell(page, i, 0);
            }
            for (int i = 0; i < 3; ++i)
                sheet.button(QWizard::NextButton)->click();
            sheet.button(QWizard::FinishButton)->click();
        };
        rig.List().OnAdd();
    }
    rig.script = {};
    QApplication::processEvents();
    CAlarmScheduleEnvironmentDlg& list = rig.List();
    CListCtrlEx& view = list.List();
    auto* summary = list.findChild<QTextEdit*>(QStringLiteral("5017"));
    ASSERT_NE(summary, nullptr);
    QScrollBar* bar = summary->verticalScrollBar();
    // The short one first, then the long one; then the long one scrolled down and the short one and
    // the long one again: each time the text and the bar are at the top.
    for (int row : {0, 1, -1, 0, 1}) {
        SCOPED_TRACE(row);
        if (row < 0) {
            summary->verticalScrollBar()->setValue(bar->maximum());
            continue;
        }
        qvtest::Click(view.viewport(), view.visualRect(view.model()->index(row, 0)).center());
        QApplication::processEvents();
        if (row == 1) {
            ASSERT_GT(bar->maximum(), 0) << "the summary fits its box";
            ASSERT_TRUE(bar->isVisible());
        }
        EXPECT_EQ(bar->value(), bar->minimum());
        // The first line shown is the summary's heading.
        const QTextCursor top = summary->cursorForPosition(QPoint(4, 4));
        EXPECT_EQ(top.blockNumber(), 0);
        const QImage shot = summary->grab().toImage();
        shot.save(QString::fromStdString((ArtifactDir() / ("alarm_summary_" + std::to_string(row) + ".png")).string()));
        if (row != 1)
            continue;
        // The thumb the style draws stands at the groove's top, taller than what is left below it
        // (the style's thumb is near white, its groove grey: the groove below reads as a thumb).
        QStyleOptionSlider opt;
        opt.initFrom(bar);
        opt.subControls = QStyle::SC_All;
        opt.orientation = bar->orientation();
        opt.minimum = bar->minimum();
        opt.maximum = bar->maximum();
        opt.sliderPosition = bar->sliderPosition();
        opt.sliderValue = bar->value();
        opt.pageStep = bar->pageStep();
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
        const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
        EXPECT_EQ(thumb.top(), groove.top());
        EXPECT_GT(thumb.height(), groove.bottom() - thumb.bottom());
    }
    list.grab().save(QString::fromStdString((ArtifactDir() / "alarm_summary_1024.png").string()));
}
