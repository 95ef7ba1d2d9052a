// The alarm wizard's condition page on a camera that is not connected: the combination built by
// tokens, operators, keys and a dragged row; the cell editors; the ROI choice and what follows a
// ROI renamed or deleted on the screen; Back and Next keeping what was entered.
#include "livekit/ConditionPageDriver.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/db/DBManager.h"
#include "platform/sys/Event.h"
#include "platform/ui/Message.h"
#include "qttestkit/TextFit.h"
#include "analysis/roi/VantorROI.h"
#include "testkit/ExeDir.h"
#include "framework/util/UtilManager.h"
#include "qttestkit/Ink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <shared_mutex>
#include <thread>
#include <utility>

namespace {

using alarmtest::Choose;
using alarmtest::DoubleClickCell;
using alarmtest::Type;

constexpr int kAlarmIdx = 3;

class ConditionPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so"));
        CAlarmSchedulePropertySheet::SetMessageBoxHook([this](unsigned id, const QString&) { m_boxes.push_back(id); });
        m_camera.InitObject();
        // Slots as a screen has them: the whole frame, two ROIs of the user and the zoom view's ROI.
        const struct {
            int slot;
            const char* name;
        } rois[] = {{0, "Image"}, {2, "Door"}, {5, "Belt"}, {7, "Zoom Image"}};
        for (const auto& r : rois) {
            auto& rec = (*m_camera.EditableRecords().StreamROI(r.slot));
            rec.m_bUsed = 1;
            rec.ROI_INDEX = r.slot;
            rec.ROI_NAME = r.name;
        }
        m_roi.SetZoomROIIdx(7);
        m_record.ALARM_ALIAS = "Named";
    }
    void TearDown() override { CAlarmSchedulePropertySheet::SetMessageBoxHook({}); }

    // The wizard shown on its condition page.
    CAlarmSchedulePropertyPage2& Open() {
        m_sheet = std::make_unique<CAlarmSchedulePropertySheet>(nullptr, &m_camera, &m_roi, &m_record, &m_close,
                                                                m_modify, &m_db);
        m_sheet->resize(900, 700);
        m_sheet->show();
        QApplication::setActiveWindow(m_sheet.get());
        m_sheet->next();
        EXPECT_EQ(m_sheet->currentId(), 1);
        return *alarmtest::Page2(*m_sheet);
    }
    _roi_stats_info_& Slot(int slot) { return (*m_camera.EditableRecords().StreamROI(slot)); }
    bool Next() {
        m_sheet->button(QWizard::NextButton)->click();
        return m_sheet->currentId() == 2;
    }

    CDBManager m_db;
    CCameraDataInfo m_camera{FrameSource::Camera, 0, nullptr};
    CVantorROI m_roi{&m_camera, 0};
    _alarm_schedule_info_ m_record{0, kAlarmIdx, 0};
    bool m_modify = false;
    platform::Event m_close{platform::Event::Reset::Manual, false};
    std::unique_ptr<CAlarmSchedulePropertySheet> m_sheet;
    std::vector<unsigned> m_boxes;
};

// Steps: "A" adds a condition by its key, "1".."4" double-click a row's first cell, "E" and "R"
// are the AND and OR keys, "C" clears, "d2" drags row 2 onto the combination edit.
void Steps(CAlarmSchedulePropertyPage2& page, const std::vector<std::string>& steps) {
    for (const std::string& s : steps) {
        if (s == "A" || s == "E" || s == "R" || s == "C")
            QTest::keyClick(page.m_listCond, Qt::Key(Qt::Key_A + (s[0] - 'A')));
        else if (s[0] == 'd')
            alarmtest::DragRowOnto(page, s[1] - '1', page.m_editComb);
        else
            DoubleClickCell(page, s[0] - '1', 0);
    }
}

TEST_F(ConditionPage, CombinationActionsAgainstNext) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        const char* shown;  // the combination edit before Next
        const char* stored; // after a Next that goes on; null when Next is refused
        unsigned box;
    } cases[] = {
        {"one condition needs no token", {"A"}, "", "[C1]", 0},
        {"C1 AND C2", {"A", "A", "1", "E", "2"}, "[C1] & [C2]", "[C1] & [C2]", 0},
        {"C2 OR C1", {"A", "A", "2", "R", "1"}, "[C2] | [C1]", "[C2] | [C1]", 0},
        {"C2 dragged in", {"A", "A", "1", "R", "d2"}, "[C1] | [C2]", "[C1] | [C2]", 0},
        {"a token where an operator is due changes nothing", {"A", "A", "1", "2", "d2"}, "[C1]", nullptr, 50076},
        {"an operator where a token is due changes nothing",
         {"A", "A", "E", "R", "1", "E", "E"},
         "[C1] & ",
         nullptr,
         50076},
        {"trailing operator", {"A", "A", "1", "E", "2", "R"}, "[C1] & [C2] | ", nullptr, 50075},
        {"an add after a combination clears it",
         {"A", "A", "1", "E", "2", "A", "1", "E", "2"},
         "[C1] & [C2]",
         nullptr,
         50076},
        {"clear", {"A", "A", "1", "E", "2", "C", "2", "R", "1"}, "[C2] | [C1]", "[C2] | [C1]", 0},
    };
    for (const auto& c : cases) {
        m_record.m_vecCondition.clear();
        m_record.ALARM_ROI_COMBAINATION.clear();
        m_boxes.clear();
        CAlarmSchedulePropertyPage2& page = Open();
        Steps(page, c.steps);
        EXPECT_EQ(page.CombinationText(), c.shown) << c.name;
        EXPECT_EQ(page.m_btnAnd->isEnabled(), !page.IsExpectCond()) << c.name;
        const _comb_edit_colors_ before = page.CombColors();
        EXPECT_EQ(Next(), c.stored != nullptr) << c.name;
        if (c.stored) {
            EXPECT_EQ(m_record.ALARM_ROI_COMBAINATION, c.stored) << c.name;
            EXPECT_TRUE(m_boxes.empty()) << c.name;
        } else {
            EXPECT_TRUE(m_record.ALARM_ROI_COMBAINATION.empty()) << c.name;
            EXPECT_EQ(m_boxes, std::vector<unsigned>{c.box}) << c.name;
            EXPECT_EQ(page.CombColors().border, QColor(255, 0, 0)) << c.name;
            EXPECT_EQ(page.CombColors().focusedBorder, QColor(255, 0, 0)) << c.name;
            EXPECT_EQ(page.CombColors().background, before.background) << c.name;
        }
        m_sheet.reset();
    }
}

// The condition list's column titles and the page's controls show whole.
TEST_F(ConditionPage, ShowsItsTextsWhole) {
    CAlarmSchedulePropertyPage2& page = Open();
    page.m_btnAdd->click();
    QCoreApplication::processEvents();
    qvtest::TextFitChecker fit;
    fit.CheckWindow(m_sheet.get());
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    m_sheet->grab().save(QStringLiteral("/tmp/textfit-alarmwizard2.png"));
}

TEST_F(ConditionPage, ADraggedRowHighlightsTheCombinationEdit) {
    CAlarmSchedulePropertyPage2& page = Open();
    page.m_btnAdd->click();
    const _comb_edit_colors_ normal = page.CombNormalColors();
    ASSERT_EQ(page.CombColors(), normal);
    _comb_edit_colors_ highlight = normal;
    highlight.background = QColor(62, 123, 188);
    highlight.border = normal.focusedBorder;
    // Any edit of the toolkit's edit class is a drop target; the combination edit shows it.
    alarmtest::DragRowOnto(page, 0, page.m_editComb, [&] { EXPECT_EQ(page.CombColors(), highlight); });
    EXPECT_EQ(page.CombColors(), normal);
    EXPECT_EQ(page.CombinationText(), "[C1]");
    page.m_btnAdd->click();
    alarmtest::DragRowOnto(page, 1, page.m_btnClear, [&] { EXPECT_EQ(page.CombColors(), normal); });
    EXPECT_EQ(page.CombinationText(), "") << "a drop outside an edit appends nothing";
}

TEST_F(ConditionPage, AddDeleteLimitsAndTheNextButton) {
    CAlarmSchedulePropertyPage2& page = Open();
    QAbstractButton* next = m_sheet->button(QWizard::NextButton);
    EXPECT_FALSE(next->isEnabled()) << "no condition: Back only";
    EXPECT_TRUE(m_sheet->button(QWizard::BackButton)->isEnabled());
    for (int i = 0; i < 4; ++i)
        page.m_btnAdd->click();
    EXPECT_TRUE(next->isEnabled());
    EXPECT_TRUE(m_boxes.empty());
    page.OnAdd();
    EXPECT_EQ(m_boxes, std::vector<unsigned>{50073});
    ASSERT_EQ(m_record.m_vecCondition.size(), 4u);
    EXPECT_EQ(page.m_listCond->GetItemCount(), 4);
    EXPECT_EQ(m_record.m_vecCondition[0]->m_pROIInfo, &Slot(0)) << "a new condition watches slot 0";

    // Delete takes the selected row; the later rows move up and the combination is cleared.
    Choose(page, 3, 3, CUtilManager::GetInstance().LoadLangString(50281));
    Steps(page, {"1", "E", "2"});
    page.m_listCond->SelectItem(1);
    QTest::keyClick(page.m_listCond, Qt::Key_D);
    ASSERT_EQ(m_record.m_vecCondition.size(), 3u);
    EXPECT_EQ(m_record.m_vecCondition[2]->TYPE, 2u);
    EXPECT_EQ(page.CombinationText(), "");
    EXPECT_TRUE(page.IsExpectCond());
    for (const auto& cond : m_record.m_vecCondition) {
        EXPECT_FALSE(cond->m_bInCombination);
    }
    while (!m_record.m_vecCondition.empty()) {
        page.m_listCond->SelectItem(0);
        page.m_btnDelete->click();
    }
    EXPECT_FALSE(next->isEnabled());
    page.m_listCond->clearSelection();
    page.OnDelete(); // nothing selected: nothing happens
    EXPECT_TRUE(m_record.m_vecCondition.empty());
}

TEST_F(ConditionPage, CellEditorsStoreTheirValues) {
    const QString between = CUtilManager::GetInstance().LoadLangString(50281);
    struct Case {
        const char* name;
        bool between; // TYPE 2, else TYPE 0 (above)
        int column;
        const char* keys;
        int end; // Enter, Esc, or 0: the focus goes elsewhere
        const char* editShows;
        float temperature, start, end_;
        const char* cell4;
        const char* cell5;
    } cases[] = {
        {"two decimals kept", false, 4, "12.345", Qt::Key_Return, "12.34", 12.34f, 0, 0, "12.34", "-"},
        {"letters are swallowed", false, 4, "-1a2b.5", Qt::Key_Return, "-12.5", -12.5f, 0, 0, "-12.50", "-"},
        {"not connected: stored as typed", false, 4, "5000", Qt::Key_Return, "5000", 5000, 0, 0, "5000.00", "-"},
        {"Esc stores nothing", false, 4, "77", Qt::Key_Escape, "77", 0, 0, 0, "0.00", "-"},
        {"focus loss stores", false, 4, "42", 0, "42", 42, 0, 0, "42.00", "-"},
        {"no number is 0", false, 4, "-", Qt::Key_Return, "-", 0, 0, 0, "0.00", "-"},
        {"between: start", true, 4, "30", Qt::Key_Return, "30", 0, 30, 0, "30.00", "0.00"},
        {"between: end", true, 5, "30.01", Qt::Key_Return, "30.01", 0, 0, 30.01f, "0.00", "30.01"},
    };
    for (const auto& c : cases) {
        m_record.m_vecCondition.clear();
        CAlarmSchedulePropertyPage2& page = Open();
        page.m_btnAdd->click();
        if (c.between) {
            ASSERT_TRUE(Choose(page, 0, 3, between)) << c.name;
        }
        MyListHandler& h = *page.Handler();
        Type(page, 0, c.column, c.keys, c.end);
        EXPECT_EQ(h.EditTemp()->text(), c.editShows) << c.name;
        if (!c.end) {
            EXPECT_TRUE(h.IsEditOpen()) << c.name;
            page.m_listCond->setFocus(); // a click elsewhere
        }
        EXPECT_FALSE(h.IsEditOpen()) << c.name;
        const auto& cond = *m_record.m_vecCondition[0];
        EXPECT_FLOAT_EQ(cond.TEMPERATURE, c.temperature) << c.name;
        EXPECT_FLOAT_EQ(cond.TEMP_START, c.start) << c.name;
        EXPECT_FLOAT_EQ(cond.TEMP_END, c.end_) << c.name;
        EXPECT_EQ(h.CellText(0, 4), c.cell4) << c.name;
        EXPECT_EQ(h.CellText(0, 5), c.cell5) << c.name;
        m_sheet.reset();
    }
    // Column 5 of an above condition has no value to edit.
    m_record.m_vecCondition.clear();
    CAlarmSchedulePropertyPage2& page = Open();
    page.m_btnAdd->click();
    DoubleClickCell(page, 0, 5);
    EXPECT_FALSE(page.Handler()->IsEditOpen());
    EXPECT_FALSE(page.Handler()->EditTemp()->isVisible());
}

TEST_F(ConditionPage, BetweenNeedsAnEndAboveItsStart) {
    const QString type[] = {CUtilManager::GetInstance().LoadLangString(50281),
                            CUtilManager::GetInstance().LoadLangString(50282)};
    struct Case {
        int type;
        const char* start;
        const char* end;
        const char* shown;
    } cases[] = {{0, "30", "30", "X"}, {0, "30", "30.01", "O"}, {1, "30", "29.99", "X"}, {1, "-5", "5", "O"}};
    for (const auto& c : cases) {
        m_record.m_vecCondition.clear();
        m_boxes.clear();
        CAlarmSchedulePropertyPage2& page = Open();
        page.m_btnAdd->click();
        page.m_btnAdd->click();
        ASSERT_TRUE(Choose(page, 1, 3, type[c.type]));
        Type(page, 1, 4, c.start);
        Type(page, 1, 5, c.end);
        Steps(page, {"1", "E", "2"});
        EXPECT_EQ(page.Handler()->CellText(1, 7), c.shown) << c.start << " " << c.end;
        const bool valid = std::string(c.shown) == "O";
        EXPECT_EQ(Next(), valid) << c.start << " " << c.end;
        EXPECT_EQ(m_boxes, valid ? std::vector<unsigned>{} : std::vector<unsigned>{50074});
        if (!valid) {
            EXPECT_EQ(page.m_listCond->GetSelectedItem(), 1) << "the refused row is selected";
        }
        m_sheet.reset();
    }
}

TEST_F(ConditionPage, ROIChoiceRenameAndDeletion) {
    CAlarmSchedulePropertyPage2& page = Open();
    page.m_btnAdd->click();
    page.m_btnAdd->click();
    MyListHandler& h = *page.Handler();
    QStringList offered;
    for (int i = 0; i < h.ComboROI()->count(); ++i)
        offered << h.ComboROI()->itemText(i);
    EXPECT_EQ(offered, QStringList({"Image", "Door", "Belt"})) << "slot order, without the zoom view's ROI";

    // Choosing another ROI moves the condition and takes this alarm's mark off the ROI it left.
    Slot(0).m_dwAlarmOnMask = AlarmIdxToMask(kAlarmIdx) | AlarmIdxToMask(1);
    ASSERT_TRUE(Choose(page, 0, 1, "Door"));
    const auto& c1 = *m_record.m_vecCondition[0];
    EXPECT_EQ(c1.ROI_INDEX, 2);
    EXPECT_EQ(c1.m_pROIInfo, &Slot(2));
    EXPECT_EQ(Slot(0).m_dwAlarmOnMask.load(), AlarmIdxToMask(1));
    ASSERT_TRUE(Choose(page, 1, 1, "Belt"));
    ASSERT_TRUE(Choose(page, 1, 2, CUtilManager::GetInstance().LoadLangString(50242)));
    EXPECT_EQ(m_record.m_vecCondition[1]->TARGET, 2u);
    EXPECT_EQ(h.CellText(0, 1), "Door");

    // Renamed on the screen: the row shows the new name and the condition keeps its slot.
    {
        qv::WriteLock lock(m_camera.FrameLock());
        Slot(2).ROI_NAME = "Gate";
    }
    EXPECT_EQ(h.CellText(0, 1), "Gate");
    EXPECT_EQ(c1.ROI_NAME, "Gate");
    EXPECT_EQ(h.CellText(0, 7), "O");
    // The list still offers the old name, which now matches no slot.
    ASSERT_TRUE(Choose(page, 0, 1, "Door"));
    EXPECT_EQ(c1.ROI_INDEX, -1);
    EXPECT_EQ(c1.m_pROIInfo, nullptr);
    EXPECT_EQ(h.CellText(0, 7), "X");
    ASSERT_TRUE(Choose(page, 0, 1, "Image"));
    EXPECT_EQ(h.CellText(0, 7), "O");

    // Deleted on the screen: no name, "X", and Next refuses until another ROI is chosen, even when a
    // new ROI takes the slot meanwhile.
    Steps(page, {"1", "R", "2"});
    Slot(5).m_bUsed = 0;
    EXPECT_EQ(h.CellText(1, 1), "");
    EXPECT_EQ(h.CellText(1, 7), "X");
    Slot(5).m_bUsed = 1;
    Slot(5).ROI_NAME = "Newcomer";
    EXPECT_FALSE(Next());
    EXPECT_EQ(m_boxes, std::vector<unsigned>{50074});
    EXPECT_EQ(page.m_listCond->GetSelectedItem(), 1);
    EXPECT_EQ(m_record.m_vecCondition[1]->ROI_INDEX, -1);
    ASSERT_TRUE(Choose(page, 1, 1, "Image"));
    EXPECT_TRUE(Next());
    EXPECT_EQ(m_record.ALARM_ROI_COMBAINATION, "[C1] | [C2]");
}

TEST_F(ConditionPage, BackAndNextKeepWhatWasEntered) {
    CAlarmSchedulePropertyPage2& page = Open();
    page.m_btnAdd->click();
    page.m_btnAdd->click();
    ASSERT_TRUE(Choose(page, 1, 1, "Door"));
    Type(page, 1, 4, "55.5");
    Steps(page, {"2", "E"});
    QTest::keyClick(page.m_listCond, Qt::Key_B);
    ASSERT_EQ(m_sheet->currentId(), 0);
    EXPECT_TRUE(m_record.ALARM_ROI_COMBAINATION.empty()) << "Back stores nothing";
    m_sheet->Page1()->m_editThreshold->setText("250");
    m_sheet->next();
    ASSERT_EQ(m_sheet->currentId(), 1);
    EXPECT_EQ(page.CombinationText(), "[C2] & ");
    EXPECT_TRUE(page.IsExpectCond());
    EXPECT_EQ(page.m_listCond->GetItemCount(), 2);
    EXPECT_EQ(page.Handler()->CellText(1, 1), "Door");
    EXPECT_EQ(page.Handler()->CellText(1, 4), "55.50");
    Steps(page, {"1"});
    QTest::keyClick(page.m_listCond, Qt::Key_N);
    ASSERT_EQ(m_sheet->currentId(), 2);
    EXPECT_EQ(m_record.ALARM_ROI_COMBAINATION, "[C2] & [C1]");
    EXPECT_EQ(m_record.THRESHOLD_TIME, 250u);
    m_sheet->back();
    EXPECT_EQ(page.CombinationText(), "[C2] & [C1]");
    EXPECT_FALSE(page.IsExpectCond());
    const QImage shot = m_sheet->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const auto dir = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(dir);
    shot.save(QString::fromStdString((dir / "alarm_wizard_conditions.png").string()));
}

TEST_F(ConditionPage, ModifyStartsWithTheStoredCombination) {
    m_modify = true;
    for (const int slot : {0, 5}) {
        auto c = NewAlarmROICondition();
        c->ROI_INDEX = slot;
        c->m_bInCombination = 1;
        m_record.m_vecCondition.push_back(c);
    }
    m_record.ALARM_ROI_COMBAINATION = "[C1] | [C2]";
    CAlarmSchedulePropertyPage2& page = Open();
    EXPECT_EQ(page.CombinationText(), "[C1] | [C2]");
    EXPECT_FALSE(page.IsExpectCond());
    EXPECT_TRUE(page.m_btnAnd->isEnabled());
    EXPECT_EQ(page.Handler()->CellText(1, 1), "Belt");
    QTest::keyClick(page.m_listCond, Qt::Key_E);
    EXPECT_EQ(page.CombinationText(), "[C1] | [C2] & ");
    QTest::keyClick(page.m_listCond, Qt::Key_R);
    EXPECT_EQ(page.CombinationText(), "[C1] | [C2] & ") << "R after an operator is swallowed";
    EXPECT_FALSE(Next());
    EXPECT_EQ(m_boxes, std::vector<unsigned>{50075});
}

} // namespace

namespace {

// The text pixels of a cell of the condition list as drawn: where it is darker than its background.
QImage CellInk(CAlarmSchedulePropertyPage2& page, int row, int column) {
    QWidget* view = page.m_listCond->viewport();
    const QRect cell = page.m_listCond->visualRect(page.m_listCond->model()->index(row, column));
    return qvtest::Ink(view->grab(cell).toImage());
}

// The camera drops and comes back while the page is open: its connect thread empties the records
// and the ROI set, and set-up rebuilds the stored ROIs. Meanwhile the conditions keep their ROIs;
// afterwards a condition whose slot came back under its name keeps it, one whose slot holds another
// ROI has lost its ROI and Next refuses it.
TEST_F(ConditionPage, ConditionsKeepTheirROIsAcrossAReconnectThatBringsThemBack) {
    CAlarmSchedulePropertyPage2& page = Open();
    page.m_btnAdd->click();
    page.m_btnAdd->click();
    ASSERT_TRUE(Choose(page, 0, 1, "Door"));
    ASSERT_TRUE(Choose(page, 1, 1, "Belt"));
    MyListHandler& h = *page.Handler();
    const auto onConnectThread = [](const std::function<void()>& step) {
        std::thread connect(step);
        connect.join();
        platform::ui::DrainPosted();
    };
    onConnectThread([this] { m_camera.InitObject(); });
    ASSERT_TRUE(m_roi.IsReloading());
    EXPECT_EQ(h.CellText(0, 1), "Door");
    EXPECT_EQ(h.CellText(1, 7), "O");

    // Back: the door where it was, another ROI where the belt was.
    {
        qv::WriteLock lock(m_camera.FrameLock());
        for (const auto& [slot, name] : {std::pair{2, "Door"}, std::pair{5, "Crane"}}) {
            Slot(slot).m_bUsed = 1;
            Slot(slot).ROI_NAME = name;
        }
    }
    onConnectThread([this] { m_roi.AddStoredROIs({}); });
    ASSERT_FALSE(m_roi.IsReloading());
    EXPECT_EQ(h.CellText(0, 1), "Door");
    EXPECT_EQ(h.CellText(0, 7), "O");
    EXPECT_EQ(m_record.m_vecCondition[0]->m_pROIInfo, &Slot(2));
    EXPECT_EQ(h.CellText(1, 1), "");
    EXPECT_EQ(h.CellText(1, 7), "X");
    EXPECT_EQ(m_record.m_vecCondition[1]->ROI_INDEX, -1);
    Steps(page, {"1", "R", "2"});
    EXPECT_FALSE(Next());
    EXPECT_EQ(m_boxes, std::vector<unsigned>{50074});
}

} // namespace

// Two ROIs whose names differ only at their ends, each in a condition: the ROI column takes the room the
// list has, so that such names show whole; names longer still are cut in the middle, so that the two
// cells read apart, with the whole name as the cell's tooltip.
TEST_F(ConditionPage, ROINamesAlikeAtTheirStartsReadApartWithTheWholeNameAsTooltip) {
    struct Case {
        QString names[2];
        bool cut;
    };
    const Case cases[] = {
        {{QStringLiteral("Furnace door upper left corner"), QStringLiteral("Furnace door upper right corner")}, false},
        {{QStringLiteral("Furnace 2, east wall, door frame, upper left corner, behind the burner"),
          QStringLiteral("Furnace 2, east wall, door frame, upper left corner, beside the burner")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0].toStdString());
        Slot(2).ROI_NAME = c.names[0].toStdString();
        Slot(5).ROI_NAME = c.names[1].toStdString();
        m_record.m_vecCondition.clear();
        CAlarmSchedulePropertyPage2& page = Open();
        page.m_btnAdd->click();
        page.m_btnAdd->click();
        ASSERT_TRUE(Choose(page, 0, 1, c.names[0]));
        ASSERT_TRUE(Choose(page, 1, 1, c.names[1]));
        page.m_listCond->clearSelection();
        page.m_listCond->setFocus();
        QApplication::processEvents();
        const QFontMetrics fm(page.m_listCond->m_font);
        for (int row = 0; row < 2; ++row) {
            const QModelIndex cell = page.m_listCond->model()->index(row, 1);
            EXPECT_EQ(fm.horizontalAdvance(c.names[row]) > page.m_listCond->columnWidth(1), c.cut) << row;
            EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), c.cut ? c.names[row] : QString()) << row;
        }
        EXPECT_NE(CellInk(page, 0, 1), CellInk(page, 1, 1)) << "the two cells look the same";
        // Every column stays in the list's view.
        EXPECT_LE(page.m_listCond->header()->length(), page.m_listCond->viewport()->width());
        m_sheet->grab().save(QStringLiteral("/tmp/alarm-conditions-names-%1.png").arg(c.cut ? "cut" : "whole"));
        m_sheet.reset();
    }
}

namespace {

// The wizard as it opens on a 1024x768 screen, four conditions entered through the cells: every
// target and type, the widest among them ("Maximum", "Outside range") and a range far apart. Each cell
// shows its whole text, every column lies in the list's view and the wizard in its screen.
TEST_F(ConditionPage, EveryConditionCellShowsWholeOnASmallScreen) {
    const QRect small(1920, 0, 1024, 768); // the rig's second screen
    m_sheet =
        std::make_unique<CAlarmSchedulePropertySheet>(nullptr, &m_camera, &m_roi, &m_record, &m_close, m_modify, &m_db);
    m_sheet->move(small.topLeft() + QPoint(20, 20));
    m_sheet->show();
    QApplication::setActiveWindow(m_sheet.get());
    m_sheet->next();
    ASSERT_EQ(m_sheet->currentId(), 1);
    CAlarmSchedulePropertyPage2& page = *alarmtest::Page2(*m_sheet);
    CUtilManager& util = CUtilManager::GetInstance();
    const struct {
        unsigned target, type;
        const char *from, *to; // typed into the temperature cells; null leaves a cell
    } rows[] = {
        {50278, 50279, "25.5", nullptr},
        {50243, 50280, "-40", nullptr},
        {50242, 50281, "10", "20"},
        {50242, 50282, "-40", "2000"},
    };
    for (int row = 0; row < int(std::size(rows)); ++row) {
        page.m_btnAdd->click();
        ASSERT_TRUE(Choose(page, row, 1, QStringLiteral("Door")));
        ASSERT_TRUE(Choose(page, row, 2, util.LoadLangString(rows[row].target)));
        ASSERT_TRUE(Choose(page, row, 3, util.LoadLangString(rows[row].type)));
        Type(page, row, 4, QString::fromLatin1(rows[row].from), Qt::Key_Return);
        if (rows[row].to)
            Type(page, row, 5, QString::fromLatin1(rows[row].to), Qt::Key_Return);
    }
    page.m_listCond->clearSelection();
    QApplication::processEvents();
    MyListHandler& h = *page.Handler();
    EXPECT_EQ(h.CellText(2, 2), QStringLiteral("Maximum"));
    EXPECT_EQ(h.CellText(3, 6), QStringLiteral("~ -40.00 or 2000.00 ~"));
    // The range column is titled as the summary names a condition's range, not as a date range.
    EXPECT_EQ(page.m_listCond->GetColumnText(6), util.LoadLangString(50317));
    EXPECT_NE(page.m_listCond->GetColumnText(6), util.LoadLangString(50272));
    const QFontMetrics fm(page.m_listCond->m_font);
    for (int row = 0; row < int(std::size(rows)); ++row)
        for (int column = 0; column < 8; ++column) {
            const QString text = h.CellText(row, column);
            const QRect cell = page.m_listCond->visualRect(page.m_listCond->model()->index(row, column));
            EXPECT_EQ(fm.elidedText(text, Qt::ElideMiddle, cell.width()), text) << row << "," << column;
        }
    EXPECT_LE(page.m_listCond->header()->length(), page.m_listCond->viewport()->width());
    EXPECT_TRUE(small.contains(m_sheet->frameGeometry())) << "the wizard leaves its screen";
    qvtest::TextFitChecker fit;
    fit.CheckWindow(m_sheet.get());
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    m_sheet->grab().save(QString::fromStdString(
        (qvtest::ExeDir().parent_path() / "artifacts" / "alarm_wizard_conditions_1024x768.png").string()));
}

} // namespace
