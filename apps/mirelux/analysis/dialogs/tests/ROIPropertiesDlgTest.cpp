// The ROI properties dialog by control id over a ROI set at scale 1: live edits of the record,
// name checks on OK, the ROI_INFO row in a real SQLite file, Cancel putting the changed groups back.
#include "analysis/dialogs/ROIPropertiesDlg.h"

#include "mireluxkit/ROIFixture.h"

#include "framework/controls/ColorButton.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/SqlStatement.h"
#include "platform/ui/Message.h"
#include "testkit/TempDir.h"
#include "DialogTestKit.h"
#include "qttestkit/TextFit.h"
#include "testkit/ExeDir.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <thread>

namespace {

using dialogtest::Ctrl;
using dialogtest::Type;

using roitest::RoiRig;

// Answers the next warning box and keeps its text.
class BoxCatcher {
public:
    BoxCatcher() {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    text = box->text();
                    box->reject();
                }
        });
        m_timer.start();
    }
    QString text;

private:
    QTimer m_timer;
};

class RoiProperties : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(db.SetDBInfo(dir.Path() / "groupdb.db"), 1);
        for (const auto& layout : DbTableLayouts())
            ASSERT_GE(db.ExecuteQuery(SqlStatement(BuildCreateTableSql(layout, layout.name)), true), 0);
        rig.roi.SetDatabase(&db);
        rig.PlaceFrameROI();
        spot = rig.roi.AddSpot({50, 50}, false, {}, 0);  // Spot 1
        rig.roi.AddSpot({60, 60}, false, {}, 0);         // Spot 2
        spot3 = rig.roi.AddSpot({70, 70}, false, {}, 0); // Spot 3
        rect = rig.roi.AddRect({100, 100}, {200, 200}, true, "Kiln", 0x0000FF);
        rig.Rec(rect).ROI_SHOW_MINMAX = 2;
        for (int slot : {spot, spot3, rect})
            rig.roi.DBInsertROI({}, rig.Rec(slot));
        db.Flush();
    }
    std::map<std::string, std::string> Row(int slot) {
        db.Flush();
        auto q = db.SelectQuery({"SELECT * FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX = ?",
                                 {std::string("G1"), std::string("C1"), slot}});
        std::map<std::string, std::string> row;
        if (q && q->HasRow())
            for (const char* c :
                 {"ROI_NAME", "ROI_SHOW_NAME", "ROI_SHOW_MINMAX", "ROI_SHOW_MINMAX_TEMP", "ROI_COLOR",
                  "ROI_LOCAL_PARAM", "ROI_EMISSIVITY", "ROI_ATM_TEMP", "ROI_ATM_TRANS", "ROI_ZERO_OFFSET"})
                row[c] = q->GetField(c);
        return row;
    }

    qvtest::TempDir dir;
    CDBManager db;
    RoiRig rig;
    int spot = -1, spot3 = -1, rect = -1;
};

TEST_F(RoiProperties, CorrectionEditsCleanAndReachTheRecordAtOnce) {
    rig.roi.SetHoverROI(rect);
    CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
    EXPECT_EQ(rig.roi.GetSelectedROI(), rect);
    EXPECT_FALSE(Ctrl<CEditEx>(dlg, 5018)->isEnabled());
    Ctrl<QCheckBox>(dlg, 5004)->click();
    EXPECT_EQ(rig.Rec(rect).ROI_LOCAL_PARAM, 1);
    struct Case {
        int id;
        const char* typed;
        const char* shown;
        bool selected;
        float value;
    } cases[] = {
        {5018, "0.987", "0.98", false, 0.98f}, {5018, "2", "1.00", true, 1.0f},   {5019, "-15", "-10.00", true, -10.f},
        {5019, "75", "60.00", true, 60.f},     {5020, "0.5", "0.5", false, 0.5f}, {5021, "25", "20", true, 20.f},
        {5021, "-3", "-3", false, -3.f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
        auto* edit = Ctrl<CEditEx>(dlg, c.id);
        Type(edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(edit->hasSelectedText() && edit->selectedText() == edit->text(), c.selected);
        const _roi_stats_info_& r = rig.Rec(rect);
        const float stored = c.id == 5018   ? r.ROI_EMISSIVITY
                             : c.id == 5019 ? r.ROI_ATM_TEMP
                             : c.id == 5020 ? r.ROI_ATM_TRANS
                                            : r.ROI_ZERO_OFFSET;
        EXPECT_FLOAT_EQ(stored, c.value);
        EXPECT_FLOAT_EQ((*rig.cam.Records().FreezeROI(rect)).ROI_ATM_TRANS, r.ROI_ATM_TRANS);
    }
}

TEST_F(RoiProperties, NamesAreCheckedOnOKAndAFreedDefaultNameReturnsToItsPool) {
    struct Case {
        int slot;
        const char* name;
        unsigned refusal; // 0: accepted
    } cases[] = {
        {spot, "Spot 2", 50018}, {spot, "Spot 9", 50018}, {spot, "Kiln", 50017},
        {spot, "A:b", 50084},    {spot3, "Door", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.roi.SetHoverROI(c.slot);
        const std::string before = rig.Rec(c.slot).ROI_NAME;
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        dlg.show();
        Type(Ctrl<CEditEx>(dlg, 5017), QString::fromUtf8(c.name));
        EXPECT_EQ(rig.Rec(c.slot).ROI_NAME, c.name); // live while typing
        BoxCatcher box;
        Ctrl<QPushButton>(dlg, 5012)->click();
        if (c.refusal) {
            EXPECT_EQ(box.text, CUtilManager::GetInstance().LoadLangString(c.refusal));
            EXPECT_TRUE(dlg.isVisible());
            Ctrl<QPushButton>(dlg, 5011)->click(); // Cancel puts the old name back
            EXPECT_EQ(rig.Rec(c.slot).ROI_NAME, before);
        } else {
            EXPECT_TRUE(box.text.isEmpty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(rig.Rec(c.slot).m_bNameChanged, 1);
            EXPECT_EQ(rig.roi.PoolEntry(0, 2).m_bUsed, 0); // "Spot 3" is free again
            EXPECT_EQ(Row(c.slot).at("ROI_NAME"), "Door");
        }
    }
}

// A name typed with direction controls it leaves open is stored closed, as the screen shows it.
TEST_F(RoiProperties, NamesWithOpenDirectionControlsAreStoredBalanced) {
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"\u202E RLO roi", "\u202E RLO roi\u202C"},
                 {"\u2067 \u2067 Double", "\u2067 \u2067 Double\u2069\u2069"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        rig.roi.SetHoverROI(spot3);
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        dlg.show();
        Type(Ctrl<CEditEx>(dlg, 5017), QString::fromUtf8(c.typed));
        Ctrl<QPushButton>(dlg, 5012)->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(rig.Rec(spot3).ROI_NAME, c.stored);
        EXPECT_EQ(Row(spot3).at("ROI_NAME"), c.stored);
    }
}

// A name of spaces or invisible marks alone would stand as an empty label: OK refuses it with the
// group wizard's words, the row keeps the old name, and Cancel puts it back in the record.
TEST_F(RoiProperties, ANameThatShowsNothingIsRefused) {
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
    const QString refusal = CUtilManager::GetInstance().LoadLangString(50426);
    ASSERT_TRUE(refusal.startsWith(QStringLiteral("The name shows nothing")));
    for (const char* typed : {"     ", "\u202E", "\u2069\u202E\u200F", ""}) {
        SCOPED_TRACE(typed);
        rig.roi.SetHoverROI(rect);
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        dlg.show();
        Type(Ctrl<CEditEx>(dlg, 5017), QString::fromUtf8(typed));
        BoxCatcher box;
        QPushButton* ok = Ctrl<QPushButton>(dlg, 5012);
        QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
        EXPECT_EQ(box.text, refusal);
        EXPECT_TRUE(dlg.isVisible());
        if (*typed == ' ')
            dlg.grab().save(QStringLiteral("/tmp/roiprops-shows-nothing.png"));
        EXPECT_EQ(Row(rect).at("ROI_NAME"), "Kiln");
        EXPECT_EQ(rig.Rec(rect).m_bNameChanged, 0);
        Ctrl<QPushButton>(dlg, 5011)->click();
        EXPECT_EQ(rig.Rec(rect).ROI_NAME, "Kiln");
    }
}

// Another ROI's name is found as the records hold names, with their direction controls closed.
TEST_F(RoiProperties, AnotherROIsNameIsFoundAsItIsStored) {
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
    for (const int slot : {rect, spot3}) {
        rig.roi.SetHoverROI(slot);
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        dlg.show();
        Type(Ctrl<CEditEx>(dlg, 5017), QString::fromUtf8("\u202E oven"));
        BoxCatcher box;
        Ctrl<QPushButton>(dlg, 5012)->click();
        if (slot == rect) {
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(rig.Rec(rect).ROI_NAME, "\u202E oven\u202C");
        } else {
            EXPECT_EQ(box.text, CUtilManager::GetInstance().LoadLangString(50017));
            EXPECT_FALSE(box.text.isEmpty());
            Ctrl<QPushButton>(dlg, 5011)->click();
        }
    }
}

// The name field takes no more than its limit by keystrokes; a longer name read from the database
// is shown whole and stays whole when the dialog is confirmed untouched.
TEST_F(RoiProperties, TheNameFieldBoundsWhatIsTypedAndKeepsALongerStoredName) {
    rig.roi.SetHoverROI(spot3);
    {
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        dlg.show();
        auto* name = Ctrl<CEditEx>(dlg, 5017);
        Type(name, QString(100, QLatin1Char('r')));
        EXPECT_EQ(name->text().size(), 60);
        Ctrl<QPushButton>(dlg, 5012)->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(Row(spot3).at("ROI_NAME"), std::string(60, 'r'));
    }
    const std::string stored(200, 'L');
    rig.Rec(rect).ROI_NAME = stored; // as loaded from a row an earlier version wrote
    rig.roi.SetHoverROI(rect);
    CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
    dlg.show();
    EXPECT_EQ(Ctrl<CEditEx>(dlg, 5017)->text().toStdString(), stored);
    Ctrl<QPushButton>(dlg, 5012)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(rig.Rec(rect).ROI_NAME, stored);
}

// 59 characters and an emoji fill the name: the row holds the emoji whole and nothing more.
TEST_F(RoiProperties, AnEmojiAsTheLastCharacterOfTheNameIsStoredWhole) {
    const QString fire = QString::fromUtf8("\xF0\x9F\x94\xA5");
    rig.roi.SetHoverROI(spot3);
    CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
    dlg.show();
    auto* name = Ctrl<CEditEx>(dlg, 5017);
    Type(name, QString(59, QLatin1Char('e')));
    for (int i = 0; i < 2; ++i)
        QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, fire, Qt::NoModifier);
    QTest::keyClicks(name, "z");
    Ctrl<QPushButton>(dlg, 5012)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Row(spot3).at("ROI_NAME"), std::string(59, 'e') + "\xF0\x9F\x94\xA5");
}

// A flag (two regional indicators, each its own key press) or a letter and its combining accent as
// the 60th character is one character: stored whole, and the key after it is not taken.
TEST_F(RoiProperties, AFlagOrAnAccentedLetterAsTheLastCharacterIsStoredWhole) {
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    struct Case {
        const char* what;
        std::function<void(QLineEdit*)> type;
        std::string stored;
    };
    const Case cases[] = {
        {"flag",
         [&](QLineEdit* e) {
             QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, flag.left(2), Qt::NoModifier);
             QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, flag.mid(2), Qt::NoModifier);
             QTest::keyClicks(e, "z");
         },
         std::string(59, 'e') + flag.toStdString()},
        {"accent",
         [](QLineEdit* e) {
             QTest::keyClicks(e, "a");
             QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(QChar(0x0301)), Qt::NoModifier);
             QTest::keyClicks(e, "z");
         },
         std::string(59, 'e') + "a\u0301"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.roi.SetHoverROI(spot3);
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        dlg.show();
        auto* name = Ctrl<CEditEx>(dlg, 5017);
        Type(name, QString(59, QLatin1Char('e')));
        c.type(name);
        Ctrl<QPushButton>(dlg, 5012)->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(Row(spot3).at("ROI_NAME"), c.stored);
    }
}

TEST_F(RoiProperties, MinMaxSwitchKeepsTheOpeningModeAndSpotsHaveNone) {
    {
        rig.roi.SetHoverROI(rect);
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        EXPECT_TRUE(Ctrl<QRadioButton>(dlg, 323)->isChecked());
        Ctrl<QCheckBox>(dlg, 5002)->click();
        EXPECT_EQ(rig.Rec(rect).ROI_SHOW_MINMAX, 0);
        EXPECT_FALSE(Ctrl<QRadioButton>(dlg, 322)->isEnabled());
        Ctrl<QCheckBox>(dlg, 5002)->click();
        EXPECT_EQ(rig.Rec(rect).ROI_SHOW_MINMAX, 2);
        EXPECT_TRUE(Ctrl<QRadioButton>(dlg, 323)->isChecked());
        Ctrl<QRadioButton>(dlg, 324)->click();
        EXPECT_EQ(rig.Rec(rect).ROI_SHOW_MINMAX, 3);
        dlg.close(); // the close box puts the group back
        EXPECT_EQ(rig.Rec(rect).ROI_SHOW_MINMAX, 2);
    }
    rig.roi.SetHoverROI(spot);
    CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
    for (int id : {5002, 5003})
        EXPECT_FALSE(Ctrl<QCheckBox>(dlg, id)->isEnabled()) << id;
    for (int id : {322, 323, 324})
        EXPECT_FALSE(Ctrl<QRadioButton>(dlg, id)->isEnabled()) << id;
}

TEST_F(RoiProperties, CancelRestoresTheColourAndStoresNothing) {
    rig.roi.SetHoverROI(rect);
    const auto rowBefore = Row(rect);
    {
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        Ctrl<ColorButton>(dlg, 5010)->ChooseColor(QColor(0, 255, 0));
        EXPECT_EQ(rig.Rec(rect).ROI_COLOR, 0x00FF00u);
        Ctrl<QPushButton>(dlg, 5011)->click();
    }
    EXPECT_EQ(rig.Rec(rect).ROI_COLOR, 0x0000FFu);
    EXPECT_EQ(Row(rect), rowBefore);
}

TEST_F(RoiProperties, OKStoresTheRowAndCommitsAZeroFactorAsTheLeastTheProcessorTakes) {
    rig.roi.SetHoverROI(rect);
    const std::size_t sent = rig.isp.sent.size();
    CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
    Ctrl<QCheckBox>(dlg, 5004)->click();
    Type(Ctrl<CEditEx>(dlg, 5018), QStringLiteral("0.00"));
    Type(Ctrl<CEditEx>(dlg, 5019), QStringLiteral("31.5"));
    Type(Ctrl<CEditEx>(dlg, 5021), QStringLiteral("-4"));
    Ctrl<QCheckBox>(dlg, 5001)->click();
    Ctrl<QPushButton>(dlg, 5012)->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Ctrl<CEditEx>(dlg, 5018)->text(), QStringLiteral("0.01"));
    EXPECT_FLOAT_EQ(rig.Rec(rect).ROI_EMISSIVITY, 0.01f);
    EXPECT_GT(rig.isp.sent.size(), sent); // sent again after the local change
    const std::map<std::string, std::string> expected = {
        {"ROI_NAME", "Kiln"},      {"ROI_SHOW_NAME", "0"},    {"ROI_SHOW_MINMAX", "2"},   {"ROI_SHOW_MINMAX_TEMP", "1"},
        {"ROI_COLOR", "255"},      {"ROI_LOCAL_PARAM", "1"},  {"ROI_EMISSIVITY", "0.01"}, {"ROI_ATM_TEMP", "31.50"},
        {"ROI_ATM_TRANS", "1.00"}, {"ROI_ZERO_OFFSET", "-4"},
    };
    EXPECT_EQ(Row(rect), expected);
}

// A named rectangle with its min/max choices, and a spot, whose dialog has them disabled.
TEST_F(RoiProperties, ShowsItsTextsWhole) {
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
    for (const int slot : {rect, spot}) {
        SCOPED_TRACE(slot);
        rig.roi.SetHoverROI(slot);
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        dlg.show();
        QApplication::processEvents();
        EXPECT_EQ(qvtest::ClippedTexts(&dlg), "");
        EXPECT_EQ(dialogtest::LabelsWithoutRoom(dlg, 4), ""); // "... [0~1]" had none
        dlg.grab().save(QStringLiteral("/tmp/textfit-roiprops-%1.png").arg(slot == rect ? "rect" : "spot"));
        dlg.close();
    }
}

// A reconnect while the dialog is open, as a live camera's connect runs it on its own thread: the
// records are emptied (InitObject) and, once the camera is back, set-up reads the stored rows again
// (DBLoadROIInfo); the ROI set's reset and the rows' rebuild come to the GUI thread as posts.
class RoiPropertiesAcrossReconnect : public RoiProperties {
protected:
    void SetUp() override {
        RoiProperties::SetUp();
        rig.cam.SetDatabase(&db);
    }
    void OnConnectThread(const std::function<void()>& step) {
        std::thread connect(step);
        connect.join();
        platform::ui::DrainPosted();
    }
    void CameraDrops() {
        OnConnectThread([this] { rig.cam.InitObject(); });
    }
    void CameraBack() {
        OnConnectThread([this] {
            rig.PlaceFrameROI();
            rig.cam.DBLoadROIInfo();
        });
    }
    void StoreName(int slot, const std::string& name) {
        ASSERT_GE(db.ExecuteQuery({"UPDATE ROI_INFO SET ROI_NAME = ? WHERE ROI_INDEX = ?", {name, slot}}, true), 0);
    }
};

TEST_F(RoiPropertiesAcrossReconnect, ARenameReachesTheRowOfTheROIFoundAgainOrNothingIsStored) {
    const QString reloaded = QStringLiteral("The camera's ROIs were reloaded while this dialog was open, and this "
                                            "ROI is no longer among them. Nothing was stored.");
    struct Case {
        const char* what;
        bool typedBeforeTheDrop;
        const char* storedMeanwhile; // another ROI's name put at the slot while the camera was away
        const char* rowAfter;
    } cases[] = {
        {"typed before the drop", true, nullptr, "Furnace"},
        {"typed after the return", false, nullptr, "Furnace"},
        {"another ROI at the slot", true, "Other", "Other"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.roi.SetHoverROI(rect);
        CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
        dlg.show();
        auto* name = Ctrl<CEditEx>(dlg, 5017);
        if (c.typedBeforeTheDrop)
            Type(name, QStringLiteral("Furnace"));
        CameraDrops();
        if (c.storedMeanwhile)
            StoreName(rect, c.storedMeanwhile);
        CameraBack();
        ASSERT_TRUE(rig.Rec(rect).m_bUsed);
        if (!c.typedBeforeTheDrop)
            Type(name, QStringLiteral("Furnace"));
        BoxCatcher box;
        Ctrl<QPushButton>(dlg, 5012)->click();
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_EQ(Row(rect).at("ROI_NAME"), c.rowAfter);
        EXPECT_EQ(rig.Rec(rect).ROI_NAME, c.rowAfter);
        EXPECT_EQ(dlg.NameStored(), c.storedMeanwhile == nullptr);
        EXPECT_EQ(box.text, c.storedMeanwhile ? reloaded : QString());
        StoreName(rect, "Kiln");
        CameraDrops();
        CameraBack();
    }
}

// Pressed while the camera is away, OK says the ROIs are being reloaded and keeps the dialog and the
// row as they are; once the stored ROIs are back it stores the dialog's values, its colour too.
TEST_F(RoiPropertiesAcrossReconnect, OKWhileTheCameraIsAwayWaitsForItsROIs) {
    rig.roi.SetHoverROI(rect);
    CROIPropertiesDlg dlg(0, &rig.roi, nullptr);
    dlg.show();
    CameraDrops();
    Type(Ctrl<CEditEx>(dlg, 5017), QStringLiteral("Furnace"));
    Ctrl<QCheckBox>(dlg, 5001)->click(); // the name hidden
    {
        BoxCatcher box;
        Ctrl<QPushButton>(dlg, 5012)->click();
        EXPECT_EQ(box.text, QStringLiteral("The camera's ROIs are being reloaded. Press OK again once the camera is "
                                           "back, or Cancel."));
    }
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Row(rect).at("ROI_NAME"), "Kiln");
    CameraBack();
    EXPECT_EQ(rig.Rec(rect).ROI_NAME, "Kiln"); // the stored one, until OK
    BoxCatcher box;
    Ctrl<QPushButton>(dlg, 5012)->click();
    EXPECT_TRUE(box.text.isEmpty());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(Row(rect).at("ROI_NAME"), "Furnace");
    EXPECT_EQ(Row(rect).at("ROI_SHOW_NAME"), "0");
    EXPECT_EQ(rig.Rec(rect).ROI_SHOW_NAME, 0);
}

} // namespace
