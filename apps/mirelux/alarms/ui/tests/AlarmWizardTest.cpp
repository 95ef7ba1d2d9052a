// The alarm wizard on its own: the first page's alias check and times against a SQLite file with
// the program's schema, and the keys of every page.
#include "alarms/ui/AlarmSchedulePropertySheet.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "platform/sys/Event.h"
#include "qttestkit/TextFit.h"
#include "alarms/ui/tests/SummaryColons.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "framework/util/UtilManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTextEdit>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Reads from the language library that SetUp loads, so an expected status compares against the
// same resource strings as the page shows.
QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// Gives each test a fresh SQLite file holding one alarm, a camera without a connection and a list
// of the message boxes raised. The sheets are built inside the tests and borrow the record, the
// event and the database, so these have to outlive them.
class AlarmWizard : public ::testing::Test {
protected:
    // The tables must exist before the insert. The inserted row is alarm AL1 of group G1 and
    // camera C1, the keys ExpectAliasCheck gives its record, so in Modify the alias 'Taken' is the
    // record's own and for a new alarm it is a duplicate.
    void SetUp() override {
        ASSERT_TRUE(CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so"));
        ASSERT_EQ(m_db.SetDBInfo(m_dir / "groupdb.db"), 1);
        for (const auto& layout : DbTableLayouts())
            ASSERT_GE(m_db.ExecuteQuery(BuildCreateTableSql(layout, layout.name), true), 0);
        ASSERT_EQ(m_db.ExecuteQuery({"INSERT INTO ALARM_SCHEDULE_INFO (ALARM_ID, GROUP_ID, CAMERA_ID, ALARM_IDX, "
                                     "ALARM_ALIAS) VALUES ('AL1', 'G1', 'C1', '0', 'Taken')"},
                                    true),
                  1);
        // The hook is static and captures this fixture, so TearDown has to clear it before the
        // fixture is destroyed; otherwise a sheet in a later test would call into a dead object.
        CAlarmSchedulePropertySheet::SetMessageBoxHook([this](unsigned id, const QString&) { m_boxes.push_back(id); });
        m_camera.InitObject();
        (*m_camera.EditableRecords().StreamROI(0)).m_bUsed = 1;
        (*m_camera.EditableRecords().StreamROI(0)).ROI_NAME = "Image";
    }
    void TearDown() override { CAlarmSchedulePropertySheet::SetMessageBoxHook({}); }

    // One alias check. recordAlias and typed are separate because a Modify session can have
    // renamed the alarm in the working copy while the stored row still holds the old alias.
    struct AliasCase {
        const char* name;
        bool modify;
        int alarmIdx;
        const char* recordAlias; // what an earlier Next stored in the working copy
        const char* typed;
        unsigned status;
        bool ok;
    };
    // Types the alias on page 1 of a wizard for the camera (none: a live screen 0) and checks it.
    void ExpectAliasCheck(CCameraDataInfo* camera, const AliasCase& c) {
        // The record has to carry the camera's own screen index; without a camera it is a live
        // alarm on screen 0.
        const int screen = camera ? camera->m_nScreenIdx : 0;
        _alarm_schedule_info_ record(screen, c.alarmIdx, c.alarmIdx);
        record.GROUP_ID = "G1";
        record.CAMERA_ID = "C1";
        // An empty ALARM_ID marks an alarm that is not stored yet, so no row can count as its own.
        record.ALARM_ID = c.modify ? "AL1" : "";
        record.ALARM_ALIAS = c.recordAlias;
        CAlarmSchedulePropertySheet sheet(nullptr, camera, nullptr, &record, &m_close, c.modify, &m_db);
        sheet.show();
        auto* page = sheet.Page1();
        page->m_editAlias->setText(c.typed);
        // Setting the text does not run the check, so it is called here directly, as Enter in the
        // alias edit would.
        page->CheckAlias();
        EXPECT_EQ(page->StatusText(), Text(c.status)) << c.name;
        EXPECT_EQ(page->IsAliasOK(), c.ok) << c.name;
        EXPECT_EQ(sheet.button(QWizard::NextButton)->isEnabled(), c.ok) << c.name;
    }

    // Delivers one key press straight to the widget before returning, whichever widget has the
    // focus. A line edit inserts the event's text and not its key code, so letters need the text
    // argument as well.
    static void Key(QWidget* to, int key, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(to, &press);
    }

    // Members are destroyed in reverse order, so the database object goes before the directory
    // that holds its file.
    qvtest::TempDir m_dir{"alarm_wizard_"};
    CDBManager m_db;
    // Manual reset keeps the event set once the wizard has signalled it, so a test can still read
    // it after exec() returns.
    platform::Event m_close{platform::Event::Reset::Manual, false};
    std::vector<unsigned> m_boxes;
    // A camera that is not connected, with the whole-frame ROI in slot 0.
    CCameraDataInfo m_camera{FrameSource::Camera, 0, nullptr};
};

// With no camera the check goes to the database. In the last case the row says 'Taken', the record
// says 'Renamed' and 'Taken' is typed: it passes because the row is recognised by its ids, which a
// comparison with the record's alias would miss.
TEST_F(AlarmWizard, AliasCheck) {
    const AliasCase cases[] = {
        {"empty", false, 0, "", "", 50068, false},
        {"blanks only", false, 0, "", "   ", 50426, false},
        {"direction marks only", false, 0, "", "\u202E\u2069\u200F", 50426, false},
        {"blanks around a letter", false, 0, "", " x ", 50069, true},
        {"duplicate", false, 0, "", "Taken", 50070, false},
        {"free", false, 0, "", "Free", 50069, true},
        {"own alias in Modify", true, 0, "Taken", "Taken", 50069, true},
        {"own alias restored after a rename", true, 0, "Renamed", "Taken", 50069, true},
    };
    for (const auto& c : cases)
        ExpectAliasCheck(nullptr, c);
}

// A refused character is named, quotes too, whichever comes first; typed as the user types, checked by Enter.
TEST_F(AlarmWizard, AnAliasWithAForbiddenCharacterIsRefusedNamingIt) {
    // In "a:b*" two characters are forbidden and the colon is named, since it comes first.
    const struct {
        const char* typed;
        const char* named;
    } cases[] = {
        {"say \"hi\"", "the double quote (\")"},
        {"Oven's", "the apostrophe (')"},
        {"a:b*", "the colon (:)"},
        {"a*", "the asterisk (*)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        _alarm_schedule_info_ record(0, 0, 0);
        CAlarmSchedulePropertySheet sheet(nullptr, nullptr, nullptr, &record, &m_close, false, &m_db);
        sheet.show();
        auto* page = sheet.Page1();
        page->m_editAlias->setFocus();
        QTest::keyClicks(page->m_editAlias, QString::fromUtf8(c.typed));
        QTest::keyClick(page->m_editAlias, Qt::Key_Return);
        // The expected sentence is spelled out in English and not loaded by id, so the test also
        // covers the wording in the library that SetUp loads.
        EXPECT_EQ(
            page->StatusText(),
            QStringLiteral("The alias contains a character that is not allowed: %1.").arg(QString::fromUtf8(c.named)));
        EXPECT_FALSE(page->IsAliasOK());
        EXPECT_FALSE(sheet.button(QWizard::NextButton)->isEnabled());
        // Compares addresses to find the first case, which works because c is a reference into the
        // array. The result of save() is ignored, so a missing artifacts directory does not fail
        // the test.
        if (&c == &cases[0])
            sheet.grab().save(QString::fromStdString(
                (qvtest::ExeDir().parent_path() / "artifacts" / "alarm_wizard_alias_quote.png").string()));
    }
}

// On a player the aliases come from m_alarms and not from the table, so 'Taken' is free here. New
// alarms use index 2, which neither player alarm has. In Modify the record has index 1: 'Dryer' is
// then its own alias even when the record says 'Renamed', while 'Kiln' belongs to index 0 and is
// refused.
TEST_F(AlarmWizard, AliasCheckOnAPlayerUsesItsAlarmsInMemory) {
    CCameraDataInfo player(FrameSource::Recording, 1000, nullptr);
    for (const auto& [idx, alias] : {std::pair{0, "Kiln"}, std::pair{1, "Dryer"}}) {
        auto a = std::make_shared<_alarm_schedule_info_>(1000, idx, idx);
        a->ALARM_ALIAS = alias;
        player.m_alarms.push_back(a);
    }
    const AliasCase cases[] = {
        {"free", false, 2, "", "Oven", 50069, true},
        {"held by a player alarm", false, 2, "", "Kiln", 50070, false},
        {"compared exactly", false, 2, "", "kiln", 50069, true},
        {"a database row does not count on a player", false, 2, "", "Taken", 50069, true},
        {"own alias in Modify", true, 1, "Dryer", "Dryer", 50069, true},
        {"own alias restored after a rename", true, 1, "Renamed", "Dryer", 50069, true},
        {"another alarm's alias in Modify", true, 1, "Dryer", "Kiln", 50070, false},
    };
    for (const auto& c : cases)
        ExpectAliasCheck(&player, c);
}

// The alias field takes no more than its limit by keystrokes; an alias an earlier version stored
// longer is shown whole and written back whole.
TEST_F(AlarmWizard, TheAliasFieldBoundsWhatIsTypedAndKeepsALongerStoredAlias) {
    for (const std::string& stored : {std::string(), std::string(200, 'S')}) {
        SCOPED_TRACE(stored.size());
        _alarm_schedule_info_ record(0, 0, 0);
        record.ALARM_ALIAS = stored;
        // A stored alias opens the wizard in Modify, an empty one as a new alarm.
        CAlarmSchedulePropertySheet sheet(nullptr, nullptr, nullptr, &record, &m_close, !stored.empty(), &m_db);
        sheet.show();
        QLineEdit* alias = sheet.Page1()->m_editAlias;
        EXPECT_EQ(alias->text().toStdString(), stored);
        if (stored.empty()) {
            alias->setFocus();
            // 100 keystrokes leave 60 characters. The 200 stored characters in the other pass are
            // set by the program and must not be cut to that limit.
            QTest::keyClicks(alias, QString(100, QLatin1Char('h')));
            EXPECT_EQ(alias->text().size(), 60);
        }
        sheet.Page1()->CheckAlias();
        ASSERT_TRUE(sheet.button(QWizard::NextButton)->isEnabled());
        // Next is what writes the edit's text to the record, so the record is compared after the
        // click.
        QTest::mouseClick(sheet.button(QWizard::NextButton), Qt::LeftButton);
        EXPECT_EQ(record.ALARM_ALIAS, stored.empty() ? std::string(60, 'h') : stored);
    }
}

// 59 characters and an emoji fill the alias: the emoji is kept whole (its four bytes, not '?') and
// nothing more is taken.
TEST_F(AlarmWizard, AnEmojiAsTheLastCharacterOfTheAliasIsKeptWhole) {
    // One character to the user, but two UTF-16 units in a QString and four bytes in UTF-8. The
    // full alias is therefore 59 + 2 = 61 units long, and a limit that counted units would split
    // the pair at 60.
    const QString fire = QString::fromUtf8("\xF0\x9F\x94\xA5");
    _alarm_schedule_info_ record(0, 0, 0);
    CAlarmSchedulePropertySheet sheet(nullptr, nullptr, nullptr, &record, &m_close, false, &m_db);
    sheet.show();
    QLineEdit* alias = sheet.Page1()->m_editAlias;
    alias->setFocus();
    QTest::keyClicks(alias, QString(59, QLatin1Char('h')));
    // The first press fills the last place; the second one, and the z after it, must change
    // nothing.
    for (int i = 0; i < 2; ++i)
        QTest::sendKeyEvent(QTest::Click, alias, Qt::Key_unknown, fire, Qt::NoModifier);
    QTest::keyClicks(alias, "z");
    EXPECT_EQ(alias->text(), QString(59, QLatin1Char('h')) + fire);
    sheet.Page1()->CheckAlias();
    ASSERT_TRUE(sheet.button(QWizard::NextButton)->isEnabled());
    QTest::mouseClick(sheet.button(QWizard::NextButton), Qt::LeftButton);
    // 59 + 4 = 63 bytes: the record holds UTF-8.
    EXPECT_EQ(record.ALARM_ALIAS, std::string(59, 'h') + "\xF0\x9F\x94\xA5");
}

// Next writes the fields to the record first and checks them afterwards, so a refused time is in
// the record as well: 99 keeps the wizard on page 1 with box 50072, yet THRESHOLD_TIME is 99.
// Empty and non-numeric text store 0, and 99999999999, which does not fit 32 bits, stores 1000.
TEST_F(AlarmWizard, TimesAreStoredBeforeTheirCheck) {
    struct Case {
        const char* typed;
        bool accepted;
        std::uint32_t stored;
    } cases[] = {{"100", true, 100}, {"99", false, 99}, {"", false, 0}, {"x", false, 0}, {"99999999999", false, 1000}};
    for (const auto& c : cases) {
        _alarm_schedule_info_ record(0, 0, 0);
        record.ALARM_ALIAS = "Named";
        // The cases share one fixture, so boxes from the previous case would otherwise be counted
        // again.
        m_boxes.clear();
        CAlarmSchedulePropertySheet sheet(nullptr, nullptr, nullptr, &record, &m_close, false, &m_db);
        sheet.show();
        auto* page = sheet.Page1();
        // Differs from the record's 'Named', which shows that the alias too is stored when the
        // time is refused.
        page->m_editAlias->setText("Typed");
        page->CheckAlias();
        page->m_editThreshold->setText(c.typed);
        page->m_editDelay->setText("250");
        sheet.button(QWizard::NextButton)->click();
        // Page ids start at 0, so 1 is the second page.
        EXPECT_EQ(sheet.currentId() == 1, c.accepted) << c.typed;
        EXPECT_EQ(m_boxes, c.accepted ? std::vector<unsigned>{} : std::vector<unsigned>{50072}) << c.typed;
        EXPECT_EQ(record.ALARM_ALIAS, "Typed") << c.typed;
        EXPECT_EQ(record.THRESHOLD_TIME, c.stored) << c.typed;
        EXPECT_EQ(record.DELAY_TIME, 250u) << c.typed;
    }
}

TEST_F(AlarmWizard, KeysOnEveryPage) {
    _alarm_schedule_info_ record(0, 0, 0);
    record.ALARM_ALIAS = "Keys";
    CAlarmSchedulePropertySheet sheet(nullptr, &m_camera, nullptr, &record, &m_close, false, &m_db);
    int result = -1;
    // exec() blocks until the wizard ends, so the steps are queued to run inside its event loop.
    // They use EXPECT and not ASSERT: an early return would skip the final F key and leave exec()
    // running.
    QTimer::singleShot(0, &sheet, [&] {
        auto* page1 = sheet.Page1();
        // In the alias edit N is a letter and Enter runs the check; Esc closes nothing.
        page1->m_editAlias->setFocus();
        // Puts the cursor at the end with nothing selected, so the letter is appended to 'Keys'
        // and does not replace it.
        page1->m_editAlias->end(false);
        Key(page1->m_editAlias, Qt::Key_N, "n");
        EXPECT_EQ(page1->m_editAlias->text(), "Keysn");
        // Editing the alias withdraws an earlier approval until the check runs again.
        EXPECT_FALSE(page1->IsAliasOK());
        Key(page1->m_editAlias, Qt::Key_Return);
        EXPECT_TRUE(page1->IsAliasOK());
        for (int page = 0; page < 5; ++page) {
            QWidget* focus = sheet.currentPage();
            Key(focus, Qt::Key_Return);
            Key(focus, Qt::Key_Escape);
            EXPECT_EQ(sheet.currentId(), page);
            EXPECT_TRUE(sheet.isVisible());
            // The first page has nothing before it, so B is tried from the second page on; next()
            // then returns to the page under test.
            if (page > 0) {
                Key(focus, Qt::Key_B, "b");
                EXPECT_EQ(sheet.currentId(), page - 1);
                sheet.next();
            }
            if (page == 1)
                Key(focus, Qt::Key_A, "a"); // the condition page goes on with a condition only
            // On the first page N goes to the threshold edit, which shows that it means Next there
            // although it is a plain letter in the alias edit.
            if (page < 4)
                Key(page == 0 ? static_cast<QWidget*>(sheet.Page1()->m_editThreshold) : focus, Qt::Key_N, "n");
        }
        EXPECT_EQ(sheet.currentId(), 4);
        EXPECT_NE(sheet.Page5()->m_editSummary->toPlainText().indexOf("Keysn"), -1);
        Key(sheet.currentPage(), Qt::Key_F, "f");
    });
    result = sheet.exec();
    EXPECT_EQ(result, kAlarmWizardFinish);
    EXPECT_TRUE(m_close.isSet());
}

// Colours tell who painted a pixel: (1, 2, 3) can come from the frame alone and (200, 100, 50)
// from the untouched band alone, as no palette here uses either.
TEST_F(AlarmWizard, HeaderBandFrameIsLeftOutInAHighContrastScheme) {
    _alarm_schedule_info_ record(0, 0, 0);
    CAlarmSchedulePropertySheet sheet(nullptr, nullptr, nullptr, &record, &m_close, false, &m_db);
    struct Case {
        const char* name;
        QColor window, text;
        bool framed;
    } cases[] = {{"ordinary light", QColor(239, 239, 239), Qt::black, true},
                 {"ordinary dark", QColor(45, 45, 48), QColor(230, 230, 230), true},
                 {"high contrast black", Qt::black, Qt::white, false},
                 {"high contrast white", Qt::white, Qt::black, false}};
    for (const auto& c : cases) {
        QPalette pal = sheet.palette();
        pal.setColor(QPalette::Window, c.window);
        pal.setColor(QPalette::WindowText, c.text);
        pal.setColor(QPalette::Mid, QColor(1, 2, 3));
        sheet.setPalette(pal);
        QImage band(600, 100, QImage::Format_RGB32);
        band.fill(QColor(200, 100, 50));
        {
            // The painter's scope ends before the pixels are read, so painting on the image is
            // finished by then.
            QPainter dc(&band);
            sheet.DrawPageHeader(dc, 1, band.rect());
        }
        // The frame's left edge at mid height, 10 px below the band's top at 100 %.
        EXPECT_EQ(band.pixelColor(0, 50) == QColor(1, 2, 3), c.framed) << c.name;
        // Inside the frame the window colour covers the band; without a frame the band's own
        // colour stays.
        EXPECT_EQ(band.pixelColor(5, 50) == c.window, c.framed) << c.name;
        // Above the frame the band must show through in all four schemes.
        EXPECT_EQ(band.pixelColor(5, 5), QColor(200, 100, 50)) << c.name;
    }
}

// Each of the five pages, as the user reaches it with Next, in the fonts used: its labels, buttons,
// boxes and list titles show whole.
TEST_F(AlarmWizard, EveryPageShowsItsTextsWhole) {
    // The check boxes draw the library's images.
    ASSERT_TRUE(CUtilManager::GetInstance().LoadResourceDLL(qvtest::ExeDir() / "ResourceDLL_x64.so"));
    _alarm_schedule_info_ record(0, 0, 0);
    record.ALARM_ALIAS = "Kiln door";
    CAlarmSchedulePropertySheet sheet(nullptr, &m_camera, nullptr, &record, &m_close, false, &m_db);
    sheet.show();
    // Next stays disabled until the alias is approved, and the loop below needs it.
    sheet.Page1()->CheckAlias();
    QApplication::processEvents();
    // The wizard keeps one width from its first page to its last.
    const int width = sheet.width();
    for (int page = 0; page < 5; ++page) {
        // Stops the test if Next did not move on, as the remaining checks would measure the wrong
        // page.
        ASSERT_EQ(sheet.currentId(), page);
        if (page == 1)
            Key(sheet.currentPage(), Qt::Key_A, "a"); // the condition page goes on with a condition only
        QApplication::processEvents();
        EXPECT_EQ(sheet.width(), width) << "page " << page + 1;
        // A new checker for each page keeps one page's faults out of the next report.
        qvtest::TextFitChecker fit;
        fit.CheckWindow(&sheet);
        EXPECT_TRUE(fit.Faults().empty()) << "page " << page + 1 << "\n" << fit.Report();
        // A list's columns all lie within its width: none is cut at the right edge.
        for (const QHeaderView* header : sheet.currentPage()->findChildren<QHeaderView*>()) {
            if (header->isVisible()) {
                EXPECT_LE(header->length(), header->viewport()->width()) << "page " << page + 1;
            }
        }
        if (page == 4) {
            // The summary's colons stand in one column, after long labels ("ROI Name", "Conditions",
            // "Line width") and short ones alike.
            const auto* summary = sheet.currentPage()->findChild<QTextEdit*>(QStringLiteral("5017"));
            ASSERT_NE(summary, nullptr);
            std::string where;
            for (const auto& [x, line] : SummaryColonColumns(*summary))
                where += std::to_string(x) + ": " + line.toStdString() + "\n";
            // One entry means that all colons share one x. A summary with no tabbed lines gives 0
            // entries and fails too.
            EXPECT_EQ(SummaryColonColumns(*summary).size(), 1u) << where;
        }
        sheet.grab().save(QStringLiteral("/tmp/textfit-alarmwizard-page%1.png").arg(page + 1));
        if (page < 4)
            sheet.button(QWizard::NextButton)->click();
    }
}

} // namespace
