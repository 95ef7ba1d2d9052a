// The temperature correction and filter dialogs driven by control id over a screen manager with
// its own SQLite database: input cleaning, spins, Default/Apply/OK, live filter steps, Cancel.
#include "analysis/dialogs/TempCorrectionDlg.h"
#include "analysis/dialogs/TempFilterDlg.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "platform/ui/SpinButton.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/SqlStatement.h"
#include "platform/ui/Message.h"
#include "testkit/TempDir.h"
#include "DialogTestKit.h"
#include "qttestkit/TextFit.h"
#include "testkit/ExeDir.h"
#include "framework/util/UtilManager.h"
#include "framework/uithreads/UICameraThread.h"
#include "platform/ui/TextRoom.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using dialogtest::Ctrl;
using dialogtest::Type;

// Indexes under which the option records of the live screen and the player added in SetUp are
// found.
constexpr int kLive = 0;
constexpr int kPlayer = 1000;

// Gives both dialogs a real configuration over a real database file. A test can therefore compare
// three places: the control's text, the option record in memory and the CONFIG_INFO row.
class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(db.SetDBInfo(dir.Path() / "groupdb.db"), 1);
        for (const auto& layout : DbTableLayouts())
            ASSERT_GE(db.ExecuteQuery(SqlStatement(BuildCreateTableSql(layout, layout.name)), true), 0);
        // Blur 3 and sharpen 1 are also put in the option records below, so memory and row agree
        // at the start and a restore can be recognised in both.
        ASSERT_GE(db.ExecuteQuery(SqlStatement("INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID, EMISSIVITY, ATM_TEMP, "
                                               "ATM_TRANS, ZERO_OFFSET, BOX_BLUR, SHARPEN_FILTER) VALUES "
                                               "(?, ?, '0.95', '20.00', '1.00', 0, 3, 1)",
                                               {std::string("G1"), std::string("C1")}),
                                  true),
                  0);
        config.SetDatabase(&db);
        // One live screen and one player, as plain windows: the dialogs need only their option records.
        config.SetGroupSource([](int index) -> std::optional<ScreenGroup> {
            if (index != 0)
                return std::nullopt;
            return ScreenGroup{QStringLiteral("G1"), {{QStringLiteral("C1"), QStringLiteral("127.0.0.2"), nullptr}}};
        });
        // The factories are static and outlast the fixture, so TearDown has to reset them. Each
        // window has no parent and is reachable through m_pScreenWnd, which is how TearDown finds
        // it to delete it.
        CUICameraThread::SetScreenFactories(
            [](int, const platform::ui::WindowHandle&, _camera_info_*,
               const std::shared_ptr<_scr_option_info_>& option) {
                auto* w = new QWidget;
                option->m_pScreenWnd = w;
                return w;
            },
            [](int, const QString&, const platform::ui::WindowHandle&,
               const std::shared_ptr<_scr_option_info_>& option) {
                auto* w = new QWidget;
                option->m_pScreenWnd = w;
                return w;
            });
        ASSERT_EQ(config.AddScreen(0, {}), 1);
        ASSERT_EQ(config.AddTSQPlayScreen(QStringLiteral("/rec/a.tsq"), {}), 1);
        // Handles whatever was posted while the screens were added before their records are looked
        // up and changed.
        platform::ui::DrainPosted();
        // Both screens name the same group and camera. A player that wrongly stored something
        // would thus hit the existing row, where PlayerScreensWriteNoRow looks for it.
        for (int idx : {kLive, kPlayer}) {
            _scr_option_info_* o = config.GetOption(idx);
            ASSERT_TRUE(o) << idx;
            o->m_strGroupID = QStringLiteral("G1");
            o->m_strCameraID = QStringLiteral("C1");
            o->m_nBoxBlur = 3;
            o->m_nSharpenFilter = 1;
        }
        // The dialogs post their closing number from the destructor, 6 for the correction dialog
        // and 5 for the filter dialog. It arrives in closed only when the posts are drained.
        inbox->onValue<QPointer<QWidget>>(
            platform::ui::kWmUser + 7,
            [this](const QPointer<QWidget>&, platform::ui::LPARAM l) { closed.push_back(int(l)); });
    }
    void TearDown() override {
        platform::ui::DrainPosted();
        // The window is deleted first because its pointer is read from the option record, which is
        // looked up by the index erased next.
        delete config.GetOption(kLive)->m_pScreenWnd;
        config.EraseUIThread(kLive);
        if (auto player = config.GetPlayerOption(kPlayer))
            delete player->m_pScreenWnd;
        config.EraseTSQPlayScreen(-1);
        platform::ui::DrainPosted();
        CUICameraThread::SetScreenFactories(nullptr, nullptr);
    }
    // Reads the stored settings as text. Without a row the map is empty, and a test's at() then
    // throws and fails instead of comparing blanks.
    std::map<std::string, std::string> Row() {
        // Writes are queued, so they must reach the table before it is read.
        db.Flush();
        auto q = db.SelectQuery(
            {"SELECT * FROM CONFIG_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ?", {std::string("G1"), std::string("C1")}});
        std::map<std::string, std::string> row;
        if (q && q->HasRow())
            for (const char* c : {"EMISSIVITY", "ATM_TEMP", "ATM_TRANS", "ZERO_OFFSET", "BOX_BLUR", "SHARPEN_FILTER"})
                row[c] = q->GetField(c);
        return row;
    }

    // Members are destroyed in reverse order: config goes before the database whose address it was
    // given, and the database before the directory that holds its file.
    qvtest::TempDir dir;
    CDBManager db;
    CConfigMan config{0};
    // Passed to the dialogs as their notify handle.
    std::shared_ptr<platform::ui::MessageInbox> inbox = std::make_shared<platform::ui::MessageInbox>();
    std::vector<int> closed;
};

TEST_F(Dialogs, CorrectionEditsCleanWhatIsTyped) {
    CTempCorrectionDlg dlg(kLive, nullptr, nullptr, inbox, &config, &db);
    // A value beyond a bound is replaced by that bound and selected whole, so the next key
    // overwrites it. Characters that do not fit are dropped as they are typed: in 5020, which
    // takes whole numbers, "-3.5" loses its point, becomes -35 and is cut to -20. In 5018 the
    // minus of "1-2" is dropped because it is not in front, leaving 12.
    struct Case {
        int id;
        const char* typed;
        const char* shown;
        bool selected;
    } cases[] = {
        {5017, "0.987", "0.98", false}, {5017, "2", "1.00", true},     {5017, "0.a5", "0.5", false},
        {5018, "-15", "-10.00", true},  {5018, "75", "60.00", true},   {5018, "1-2", "12", false},
        {5019, "1.5", "1.00", true},    {5020, "25", "20", true},      {5020, "-3.5", "-20", true},
        {5020, "-7", "-7", false},      {5019, "0.00", "0.00", false}, // typing stays free
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
        auto* edit = Ctrl<CEditEx>(dlg, c.id);
        ASSERT_TRUE(edit);
        Type(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
        // Selected means the whole text, so a partial selection counts as false.
        EXPECT_EQ(edit->hasSelectedText() && edit->selectedText() == edit->text(), c.selected);
    }
}

TEST_F(Dialogs, CorrectionSpinsStepTheirEditsAndStopAtTheBounds) {
    CTempCorrectionDlg dlg(kLive, nullptr, nullptr, inbox, &config, &db);
    auto* emissivity = Ctrl<CEditEx>(dlg, 5017);
    auto* spin = Ctrl<platform::ui::SpinButton>(dlg, 321);
    ASSERT_TRUE(emissivity && spin);
    // Spinning stops at 0.01, although 0.00 can be typed: from 0.00 a step down gives 0.01, not a
    // negative value.
    struct Case {
        const char* start;
        int delta;
        const char* after;
    } cases[] = {{"0.95", 1, "0.96"}, {"1.00", 1, "1.00"}, {"0.01", -1, "0.01"}, {"0.00", -1, "0.01"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        emissivity->setText(QString::fromUtf8(c.start));
        // The position is compared around the step because the dialog moves the edit's text and
        // leaves the spin where it was.
        const int pos = spin->GetPos();
        spin->Step(c.delta);
        EXPECT_EQ(emissivity->text(), QString::fromUtf8(c.after));
        EXPECT_EQ(spin->GetPos(), pos);
    }
    auto* trans = Ctrl<CEditEx>(dlg, 5019);
    trans->setText(QStringLiteral("0.50"));
    // Spin 322 belongs to edit 5019, as 321 belongs to 5017.
    Ctrl<platform::ui::SpinButton>(dlg, 322)->Step(-1);
    EXPECT_EQ(trans->text(), QStringLiteral("0.49"));
}

// The ids differ in meaning between the dialogs: here 5010 is Default, 5011 Apply and 5012 OK,
// while in the filter dialog 5010 is OK and 5011 Cancel.
TEST_F(Dialogs, CorrectionDefaultApplyAndOKOnALiveScreen) {
    _scr_option_info_* o = config.GetOption(kLive);
    {
        CTempCorrectionDlg dlg(kLive, nullptr, nullptr, inbox, &config, &db);
        Ctrl<QPushButton>(dlg, 5010)->click(); // Default: memory at once, no row
        EXPECT_FLOAT_EQ(o->m_fEmissivity.load(), 0.95f);
        EXPECT_EQ(Ctrl<CEditEx>(dlg, 5020)->text(), QStringLiteral("0"));
        // An empty queue shows that Default has not sent a write to the database.
        EXPECT_EQ(db.GetQueuedCount(), 0u);

        Type(Ctrl<CEditEx>(dlg, 5017), QStringLiteral("0.00"));
        Type(Ctrl<CEditEx>(dlg, 5018), QStringLiteral("25.5"));
        // An emptied edit is committed like 0.00 and comes back as 0.01.
        Type(Ctrl<CEditEx>(dlg, 5019), QString());
        Type(Ctrl<CEditEx>(dlg, 5020), QStringLiteral("-7"));
        Ctrl<QPushButton>(dlg, 5011)->click(); // Apply
        // 0.00 would be refused by the image processor: it is committed and shown as 0.01.
        EXPECT_EQ(Ctrl<CEditEx>(dlg, 5017)->text(), QStringLiteral("0.01"));
        EXPECT_EQ(Ctrl<CEditEx>(dlg, 5019)->text(), QStringLiteral("0.01"));
        EXPECT_FLOAT_EQ(o->m_fEmissivity.load(), 0.01f);
        EXPECT_FLOAT_EQ(o->m_fAtmTemp.load(), 25.5f);
        EXPECT_FLOAT_EQ(o->m_fZeroOffset.load(), -7.0f);
        // All six columns are compared, so this also shows that Apply leaves the blur and sharpen
        // columns alone.
        const std::map<std::string, std::string> applied = {{"EMISSIVITY", "0.01"}, {"ATM_TEMP", "25.50"},
                                                            {"ATM_TRANS", "0.01"},  {"ZERO_OFFSET", "-7"},
                                                            {"BOX_BLUR", "3"},      {"SHARPEN_FILTER", "1"}};
        EXPECT_EQ(Row(), applied);

        // Enter and Esc neither apply nor close; typed values without Apply are dropped on close.
        dlg.show();
        Type(Ctrl<CEditEx>(dlg, 5018), QStringLiteral("30"));
        QTest::keyClick(Ctrl<CEditEx>(dlg, 5018), Qt::Key_Return);
        QTest::keyClick(Ctrl<CEditEx>(dlg, 5018), Qt::Key_Escape);
        EXPECT_TRUE(dlg.isVisible());
        dlg.close();
        // Still the applied 25.5, not the 30 typed afterwards.
        EXPECT_FLOAT_EQ(o->m_fAtmTemp.load(), 25.5f);
    }
    // The dialog has been destroyed at the end of the block, so its closing post is waiting now;
    // exactly one is expected.
    platform::ui::DrainPosted();
    EXPECT_EQ(closed, std::vector<int>{6});
}

TEST_F(Dialogs, PlayerScreensWriteNoRow) {
    {
        // The correction dialog gets a camera whose frames come from a recording, matching the
        // player index.
        CCameraDataInfo recording(FrameSource::Recording, kPlayer, nullptr);
        CTempCorrectionDlg dlg(kPlayer, &recording, nullptr, inbox, &config, &db);
        Type(Ctrl<CEditEx>(dlg, 5017), QStringLiteral("0.5"));
        Ctrl<QPushButton>(dlg, 5012)->click(); // OK
        EXPECT_FLOAT_EQ(config.GetOption(kPlayer)->m_fEmissivity.load(), 0.5f);
    }
    {
        CTempFilterDlg dlg(kPlayer, nullptr, nullptr, inbox, &config);
        // One step from the opening level 3 gives 4, and the click below clears the checked box,
        // so both changes are visible in memory.
        Ctrl<platform::ui::SpinButton>(dlg, 321)->Step(1);
        Ctrl<QCheckBox>(dlg, 5001)->click();
        EXPECT_EQ(config.GetOption(kPlayer)->m_nBoxBlur.load(), 4);
        EXPECT_EQ(config.GetOption(kPlayer)->m_nSharpenFilter.load(), 0);
    }
    // Must come before Row, whose Flush would empty the queue and hide a pending write.
    EXPECT_EQ(db.GetQueuedCount(), 0u);
    // The record now holds 0.5 and level 4, while the row keeps the seeded 0.95 and 3.
    EXPECT_EQ(Row().at("EMISSIVITY"), "0.95");
    EXPECT_EQ(Row().at("BOX_BLUR"), "3");
    platform::ui::DrainPosted();
    // The numbers arrive in the order the dialogs were destroyed: correction, then filter.
    EXPECT_EQ(closed, (std::vector<int>{6, 5}));
}

TEST_F(Dialogs, FilterStepsApplyAtOnceAndCancelRestores) {
    _scr_option_info_* o = config.GetOption(kLive);
    CTempFilterDlg dlg(kLive, nullptr, nullptr, inbox, &config);
    auto* edit = Ctrl<CEditEx>(dlg, 5017);
    auto* spin = Ctrl<platform::ui::SpinButton>(dlg, 321);
    ASSERT_TRUE(edit && spin);
    EXPECT_EQ(edit->text(), QStringLiteral("3"));
    EXPECT_TRUE(Ctrl<QCheckBox>(dlg, 5001)->isChecked());
    // The cases run on one dialog, so each spin starts from the level before it: 15 up stays 15, 0
    // down stays 0. "99" passes through 9 and is then cut to 15; "-4" loses its minus and gives 4,
    // from which the last step makes 5.
    struct Case {
        const char* typed; // null: spin by delta
        int delta;
        int level;
    } cases[] = {{"15", 0, 15}, {nullptr, 1, 15}, {"0", 0, 0},    {nullptr, -1, 0},
                 {"99", 0, 15}, {"-4", 0, 4},     {nullptr, 1, 5}}; // "-" cannot be typed
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "spin");
        if (c.typed)
            Type(edit, QString::fromUtf8(c.typed));
        else
            spin->Step(c.delta);
        EXPECT_EQ(edit->text(), QString::number(c.level));
        // The record is read after each case with no button pressed, since a change takes effect
        // at once.
        EXPECT_EQ(o->m_nBoxBlur.load(), c.level);
    }
    // Level 5 from the last case is already in the row, so on a live screen the steps are stored
    // too, not just held in memory.
    EXPECT_EQ(Row().at("BOX_BLUR"), "5");
    Ctrl<QCheckBox>(dlg, 5001)->click();
    EXPECT_EQ(o->m_nSharpenFilter.load(), 0);
    EXPECT_EQ(Row().at("SHARPEN_FILTER"), "0");
    // Cancel has to undo both places, so the record and the row are each checked for the opening 3
    // and 1.
    Ctrl<QPushButton>(dlg, 5011)->click(); // Cancel
    EXPECT_EQ(o->m_nBoxBlur.load(), 3);
    EXPECT_EQ(o->m_nSharpenFilter.load(), 1);
    EXPECT_EQ(Row().at("BOX_BLUR"), "3");
    EXPECT_EQ(Row().at("SHARPEN_FILTER"), "1");
}

// Two dialogs in a row show that the value to return to is the one at opening, not the seeded one.
TEST_F(Dialogs, FilterOKKeepsAndTheCloseBoxRestores) {
    _scr_option_info_* o = config.GetOption(kLive);
    {
        CTempFilterDlg dlg(kLive, nullptr, nullptr, inbox, &config);
        // Goes from 3 to 4, which OK keeps.
        Ctrl<platform::ui::SpinButton>(dlg, 321)->Step(1);
        Ctrl<QPushButton>(dlg, 5010)->click(); // OK
    }
    EXPECT_EQ(o->m_nBoxBlur.load(), 4);
    {
        // Opens at 4, so 4 is the original this time: the step makes 5 and closing brings back 4
        // rather than 3.
        CTempFilterDlg dlg(kLive, nullptr, nullptr, inbox, &config);
        // Shown so that isVisible can tell whether Esc closed the dialog.
        dlg.show();
        Ctrl<platform::ui::SpinButton>(dlg, 321)->Step(1);
        QTest::keyClick(Ctrl<CEditEx>(dlg, 5017), Qt::Key_Escape); // swallowed
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(o->m_nBoxBlur.load(), 5);
        dlg.close();
    }
    EXPECT_EQ(o->m_nBoxBlur.load(), 4);
    // The row follows as well: it holds the 4 that OK kept, not the 5 tried afterwards.
    EXPECT_EQ(Row().at("BOX_BLUR"), "4");
}

TEST_F(Dialogs, CorrectionAndFilterDialogsShowTheirTextsWhole) {
    // Loaded before the dialogs are built, because the filter dialog reads its texts in its
    // constructor.
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
    CTempCorrectionDlg correction(kLive, nullptr, nullptr, inbox, &config, &db);
    CTempFilterDlg filter(kLive, nullptr, nullptr, inbox, &config);
    const struct {
        const char* shot;
        QDialog* dlg;
    } cases[] = {{"correction", &correction}, {"filter", &filter}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shot);
        c.dlg->show();
        // Lets the layout settle, as the checks below measure the real widths of the controls.
        QApplication::processEvents();
        EXPECT_EQ(qvtest::ClippedTexts(c.dlg), "");
        // "Atmospheric transmission ( 0 ~ 1 )" and its neighbours are one font change from being cut.
        EXPECT_EQ(dialogtest::LabelsWithoutRoom(*c.dlg, 4), "");
        // A picture for looking at; whether it could be saved does not affect the result.
        c.dlg->grab().save(QStringLiteral("/tmp/textfit-%1.png").arg(QLatin1String(c.shot)));
        c.dlg->hide();
    }
}

// A screen whose camera has a 60-character alias: each dialog's caption keeps its own name whole and
// the screen's address, and cuts the alias in the middle so the title bar shows the whole caption.
TEST_F(Dialogs, CaptionsKeepTheirNameWholeAndCutALongAliasInTheMiddle) {
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
    const QString alias = QStringLiteral("Quad-North-Plant-Furnace-Line-07-Inspection-Head-Tail-END");
    // Guards the test itself: a short alias would fit and nothing would be cut.
    ASSERT_GE(alias.size(), 55);
    // Set before the dialogs are built, since the filter dialog asks for the screen title in its
    // constructor.
    config.GetOption(kLive)->m_strTitle = QStringLiteral("[No.1] %1 : 127.0.0.61").arg(alias);
    CTempCorrectionDlg correction(kLive, nullptr, nullptr, inbox, &config, &db);
    CTempFilterDlg filter(kLive, nullptr, nullptr, inbox, &config);
    // Pairs each dialog with the language string id of its own name; 50138 is the one the filter
    // dialog's constructor loads.
    const struct {
        QDialog* dlg;
        int name;
    } cases[] = {{&correction, 50149}, {&filter, 50138}};
    for (const auto& c : cases) {
        const QString name = CUtilManager::GetInstance().LoadLangString(unsigned(c.name));
        SCOPED_TRACE(name.toStdString());
        c.dlg->show();
        QApplication::processEvents();
        const QString caption = c.dlg->windowTitle();
        // The name must stay whole, and the alias must still begin after the screen number.
        EXPECT_TRUE(caption.startsWith(name + QStringLiteral(" - [No.1] Quad"))) << caption.toStdString();
        // The tail of the alias and the address must survive, so the cut can only be in between.
        EXPECT_TRUE(caption.endsWith(QStringLiteral("END : 127.0.0.61"))) << caption.toStdString();
        // The ellipsis character proves that the caption was shortened and did not simply fit.
        EXPECT_TRUE(caption.contains(QChar(0x2026))) << caption.toStdString();
        EXPECT_LE(platform::ui::CaptionWidth(caption), c.dlg->width()) << caption.toStdString();
        c.dlg->grab().save(QStringLiteral("/tmp/caption-alias-%1.png").arg(c.name));
        c.dlg->hide();
    }
}

} // namespace
