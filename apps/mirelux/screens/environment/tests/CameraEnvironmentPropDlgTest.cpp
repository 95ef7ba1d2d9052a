// The output settings dialog driven by its control ids: what OK writes back, what it refuses.
#include "screens/environment/CameraEnvironmentPropDlg.h"
#include "screens/environment/EnvOptionProp.h"

#include "framework/config/ScrOptionInfo.h"
#include "framework/msgbox/MSGBox.h"
#include "platform/propgrid/PropertyGrid.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "testkit/ExeDir.h"
#include "qttestkit/TypeText.h"
#include "testkit/TempDir.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"
#include "qttestkit/Ink.h"
#include "platform/ui/TextRoom.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

using platform::propgrid::Property;
using platform::propgrid::PropertyGrid;

namespace {

void EnsureTexts() {
    static std::once_flag once;
    std::call_once(once, [] {
        CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
        CUtilManager::GetInstance().LoadResourceDLL(qvtest::ExeDir() / "ResourceDLL_x64.so");
    });
}

_environment_info_ Sample() {
    _environment_info_ e;
    e.m_bAutomaticFileName = true;
    e.m_strOutputPath = QStringLiteral("/data/out/");
    e.m_strOutputROIFilePath = QStringLiteral("/data/roi/");
    e.m_bShowTemp = true; // not on the grid: must survive OK
    e.m_bTimeStamp = true;
    e.m_nTimeStampDateType = 2;
    e.m_nTimeStampLoc = 1;
    e.m_strTitleText = QStringLiteral("Kiln");
    e.m_nImgInterval = 5000;
    e.m_nCSVInterval = 2000;
    e.m_nROICSVInterval = 3000;
    e.m_nROIStatCSVInterval = 4000;
    return e;
}

// A picture of a window among the test's artifacts.
void SaveShot(QWidget& window, const char* name) {
    const auto artifacts = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(artifacts);
    window.grab().save(QString::fromStdString((artifacts / name).string()));
}

// Runs a user action; a message box it opens is answered with OK. The box's text, empty without one.
QString AnsweringBoxes(const std::function<void()>& action, const char* shot = "camera_environment_box.png") {
    QString text;
    QTimer watcher;
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<CMSGBox*>(w); box && box->isVisible()) {
                text = box->ContentsAsText();
                SaveShot(*box, shot);
                box->OnCommand(1);
            }
    });
    watcher.start();
    action();
    watcher.stop();
    return text;
}

struct DialogRig {
    explicit DialogRig(const QString& title = QStringLiteral("[No.1] Kiln : 127.0.0.1")) {
        EnsureTexts();
        option.m_strTitle = title;
        option.SetEnvInfo(Sample());
        dlg = std::make_unique<CCameraEnvironmentPropDlg>(0, nullptr, &option);
        dlg->show();
    }
    PropertyGrid* Grid() const { return dlg->findChild<PropertyGrid*>(QStringLiteral("351")); }
    Property* Item(int id) const { return Grid()->FindItemByID(id); }
    CEnvOptionProp* Option(int id) const { return dynamic_cast<CEnvOptionProp*>(Item(id)); }
    QPushButton* Button(int id) const { return dlg->findChild<QPushButton*>(QString::number(id)); }
    // Opens an item's in-place edit with a click on its value, as the user does.
    QLineEdit* Open(int id) const {
        PropertyGrid* grid = Grid();
        for (QTreeWidgetItemIterator it(grid); *it; ++it)
            if (grid->ItemOf(*it) == Item(id))
                grid->scrollToItem(*it);
        const QRect cell = grid->GetValueRect(Item(id));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        return Item(id)->IsInPlaceEditing() ? grid->GetInPlaceEdit() : nullptr;
    }
    // Clicks an item's value, types the text over it and presses Enter; false when the item refused it,
    // with the refusal box's text in `told`.
    bool Type(int id, const QString& text, QString* told = nullptr) {
        QLineEdit* edit = Open(id);
        if (!edit)
            return false;
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        qvtest::TypeText(edit, text);
        const QString box = AnsweringBoxes([edit] { QTest::keyClick(edit, Qt::Key_Return); });
        if (told)
            *told = box;
        return box.isEmpty();
    }

    _scr_option_info_ option;
    std::unique_ptr<CCameraEnvironmentPropDlg> dlg;
};

// A 60-character alias: the caption keeps the dialog's name whole and cuts the alias in the middle.
TEST(CameraEnvironmentPropDlg, CaptionKeepsItsNameWholeAndCutsALongAliasInTheMiddle) {
    DialogRig rig(QStringLiteral("[No.1] Quad-North-Plant-Furnace-Line-07-Inspection-Head-Tail-END : 127.0.0.61"));
    QApplication::processEvents();
    const QString caption = rig.dlg->windowTitle();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Camera environment - [No.1] Quad"))) << caption.toStdString();
    EXPECT_TRUE(caption.endsWith(QStringLiteral("END : 127.0.0.61"))) << caption.toStdString();
    EXPECT_TRUE(caption.contains(QChar(0x2026))) << caption.toStdString();
    EXPECT_LE(platform::ui::CaptionWidth(caption), rig.dlg->width()) << caption.toStdString();
}

TEST(CameraEnvironmentPropDlg, ShowsTheRecordAndWritesEveryEditBackOnOK) {
    DialogRig rig;
    ASSERT_TRUE(rig.Grid());
    EXPECT_EQ(rig.dlg->windowTitle(), "Camera environment - [No.1] Kiln : 127.0.0.1");
    EXPECT_EQ(rig.Item(4)->GetValue().toString(), "/data/out/");
    EXPECT_EQ(rig.Option(5)->FormatProperty(), "Automatic");
    EXPECT_EQ(rig.Option(12)->FormatProperty(), "dd / mm / yyyy");
    EXPECT_EQ(rig.Option(6)->FormatProperty(), "Off");
    EXPECT_EQ(rig.Item(17)->GetValue().toInt(), 2000);
    SaveShot(*rig.dlg, "camera_environment_dialog.png");

    rig.Item(4)->SetValue(QStringLiteral("/srv/thermal/"));
    rig.Option(5)->Choose(1);
    for (int id : {6, 7, 8, 9, 10, 14})
        rig.Option(id)->Choose(0);
    rig.Option(11)->Choose(1);
    ASSERT_TRUE(rig.Type(15, QStringLiteral("Line 2 - oven")));
    ASSERT_TRUE(rig.Type(16, QStringLiteral("3600000")));
    ASSERT_TRUE(rig.Type(19, QStringLiteral("600000")));
    QTest::mouseClick(rig.Button(CCameraEnvironmentPropDlg::kIdOK), Qt::LeftButton);
    EXPECT_EQ(rig.dlg->result(), QDialog::Accepted);

    const _environment_info_ e = rig.option.GetEnvInfo();
    EXPECT_EQ(e.m_strOutputPath, "/srv/thermal/");
    EXPECT_FALSE(e.m_bAutomaticFileName);
    EXPECT_TRUE(e.m_bRealSize && e.m_bIncColorBar && e.m_bShowMinMax && e.m_bShowROI && e.m_bShowROIName && e.m_bTitle);
    EXPECT_FALSE(e.m_bTimeStamp);
    // Greyed items keep their values.
    EXPECT_EQ(e.m_nTimeStampDateType, 2);
    EXPECT_EQ(e.m_nTimeStampLoc, 1);
    EXPECT_EQ(e.m_strTitleText, "Line 2 - oven");
    EXPECT_EQ(e.m_nImgInterval, 3600000);
    EXPECT_EQ(e.m_nCSVInterval, 2000);
    EXPECT_EQ(e.m_nROICSVInterval, 3000);
    EXPECT_EQ(e.m_nROIStatCSVInterval, 600000);
    // Not on the grid: kept as they were.
    EXPECT_TRUE(e.m_bShowTemp);
    EXPECT_EQ(e.m_strOutputROIFilePath, "/data/roi/");
}

// Every name, value and button shows whole, each group caption once.
TEST(CameraEnvironmentPropDlg, ShowsItsTextsWhole) {
    DialogRig rig;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.dlg.get()));
    qvtest::TextFitChecker fit;
    fit.CheckWindow(rig.dlg.get());
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    // Every name has a few pixels to spare in its cell, the longest ("ROI statistics CSV interval
    // (ms)") too: a slightly wider face does not cut it.
    QTreeView* grid = rig.Grid();
    for (QModelIndex row = grid->model()->index(0, 0); row.isValid(); row = grid->indexBelow(row)) {
        QStyleOptionViewItem opt;
        opt.initFrom(grid);
        opt.rect = grid->visualRect(row);
        const int need = grid->itemDelegateForIndex(row)->sizeHint(opt, row).width();
        EXPECT_GE(opt.rect.width() - need, 4) << row.data().toString().toStdString();
    }
    rig.dlg->grab().save(QStringLiteral("/tmp/textfit-environment.png"));
}

TEST(CameraEnvironmentPropDlg, EnableLinksFollowTheirSwitches) {
    DialogRig rig;
    struct Link {
        int switchId;
        std::vector<int> followers;
    };
    const Link links[] = {{9, {10}}, {11, {12, 13}}, {14, {15}}};
    for (const Link& link : links) {
        const bool on = rig.Option(link.switchId)->GetBool();
        for (int id : link.followers)
            EXPECT_EQ(rig.Item(id)->IsEnabled(), on) << "item " << id;
        rig.Option(link.switchId)->Choose(on ? 1 : 0);
        for (int id : link.followers)
            EXPECT_EQ(rig.Item(id)->IsEnabled(), !on) << "item " << id;
    }
    // Chosen in its in-place list, as the user does.
    PropertyGrid* grid = rig.Grid();
    ASSERT_TRUE(grid->EditItem(rig.Item(9)));
    auto* combo = qobject_cast<QComboBox*>(grid->GetInPlaceControl());
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 2);
    const int now = combo->currentIndex();
    combo->setCurrentIndex(1 - now);
    emit combo->activated(1 - now);
    EXPECT_EQ(rig.Item(10)->IsEnabled(), now == 1);
}

// A value out of its item's range is refused with the item's message in a box, and the item shows
// its old value again.
TEST(CameraEnvironmentPropDlg, IntervalsOutsideTheirRangeAreRefusedWithABoxAndTheOldValue) {
    DialogRig rig;
    const QString image = QStringLiteral("Incorrect Value : the correct value should be between 1000 and 3600000");
    const QString csv = QStringLiteral("Incorrect Value : the correct value should be between 1000 and 600000");
    const struct {
        int id;
        const char* text;
        QString message; // empty: accepted
    } cases[] = {
        {16, "1000", {}},    {16, "3600000", {}}, {16, "3600001", image}, {16, "999", image}, {17, "600000", {}},
        {17, "600001", csv}, {18, "0", csv},      {19, "abc", csv},       {17, "2000", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
        const QString before = rig.Item(c.id)->FormatProperty();
        QString told;
        EXPECT_EQ(rig.Type(c.id, QString::fromLatin1(c.text), &told), c.message.isEmpty());
        EXPECT_TRUE(told.contains(c.message)) << told.toStdString();
        EXPECT_FALSE(rig.Item(c.id)->IsInPlaceEditing());
        EXPECT_FALSE(rig.Item(c.id)->IsInError());
        EXPECT_EQ(rig.Item(c.id)->FormatProperty(), c.message.isEmpty() ? QString::fromLatin1(c.text) : before);
    }

    // OK pressed with a refused value still in the editor: the box, the old value, the dialog open.
    QLineEdit* edit = rig.Open(17);
    ASSERT_TRUE(edit);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("600001"));
    const QString told =
        AnsweringBoxes([&] { QTest::mouseClick(rig.Button(CCameraEnvironmentPropDlg::kIdOK), Qt::LeftButton); });
    EXPECT_TRUE(told.contains(csv)) << told.toStdString();
    EXPECT_TRUE(rig.dlg->isVisible());
    EXPECT_EQ(rig.Item(17)->FormatProperty(), "2000");
    SaveShot(*rig.dlg, "camera_environment_refused.png");
    // A second OK keeps the old value.
    QTest::mouseClick(rig.Button(CCameraEnvironmentPropDlg::kIdOK), Qt::LeftButton);
    EXPECT_EQ(rig.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(rig.option.GetEnvInfo().m_nCSVInterval, 2000);
    EXPECT_EQ(rig.option.GetEnvInfo().m_nImgInterval, 3600000);
}

// The time stamp's placement is named by what the writer does with it: 0 a band below the image,
// 1 over the image's bottom.
TEST(CameraEnvironmentPropDlg, PlacementOptionsSayWhereTheStampGoes) {
    DialogRig rig;
    ASSERT_TRUE(rig.Open(13) == nullptr && rig.Item(13)->IsInPlaceEditing());
    auto* combo = qobject_cast<QComboBox*>(rig.Grid()->GetInPlaceControl());
    ASSERT_TRUE(combo);
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "In a band below the image");
    EXPECT_EQ(combo->itemText(1), "Over the bottom of the image");
    EXPECT_EQ(combo->currentIndex(), 1);
    SaveShot(*rig.dlg, "camera_environment_placement.png");
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(rig.Item(13)->FormatProperty(), "In a band below the image");
    QTest::mouseClick(rig.Button(CCameraEnvironmentPropDlg::kIdOK), Qt::LeftButton);
    EXPECT_EQ(rig.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(rig.option.GetEnvInfo().m_nTimeStampLoc, 0u);
}

TEST(CameraEnvironmentPropDlg, TitleWithAForbiddenCharacterIsRefusedWithTheWarning) {
    for (const QChar c : QStringLiteral("\\|/<>?\"':;*")) {
        DialogRig rig;
        rig.Item(15)->SetValue(QStringLiteral("Oven") + c + QStringLiteral("2"));
        const QString text = AnsweringBoxes([&] { rig.dlg->OnOK(); });
        EXPECT_TRUE(text.contains(CUtilManager::GetInstance().LoadLangString(50087))) << QString(c).toStdString();
        EXPECT_TRUE(rig.dlg->isVisible());
        EXPECT_EQ(rig.option.GetEnvInfo().m_strTitleText, "Kiln");
    }
    DialogRig rig;
    rig.Item(15)->SetValue(QStringLiteral("Oven-2"));
    rig.dlg->OnOK();
    EXPECT_EQ(rig.dlg->result(), QDialog::Accepted);
    EXPECT_EQ(rig.option.GetEnvInfo().m_strTitleText, "Oven-2");
}

// An output folder typed as a file's path, or as a folder below a file, is told on OK and keeps the
// dialog open; a folder, or one not made yet below a folder, is taken.
TEST(CameraEnvironmentPropDlg, AnOutputFolderThatIsAFileIsToldOnOK) {
    qvtest::TempDir tmp{"env_folder_"};
    const auto plain = tmp.Path() / "plain_file";
    qvtest::TempDir::Write(plain, "x");
    EnsureTexts();
    const QString refusal = CUtilManager::GetInstance().LoadLangString(50391);
    ASSERT_FALSE(refusal.isEmpty());
    struct Case {
        std::string typed;
        bool taken;
    } const cases[] = {
        {plain.string(), false},
        {plain.string() + "/", false},
        {(plain / "below").string() + "/", false},
        {tmp.Path().string() + "/", true},
        {(tmp.Path() / "not yet" / "made").string() + "/", true},
        // An override left open is part of the folder's name: it is taken as typed.
        {(tmp.Path() / "\u202Eolr").string() + "/", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        DialogRig rig;
        ASSERT_TRUE(rig.Type(CCameraEnvironmentPropDlg::kItemOutputPath, QString::fromStdString(c.typed)));
        const QString told =
            AnsweringBoxes([&] { QTest::mouseClick(rig.Button(CCameraEnvironmentPropDlg::kIdOK), Qt::LeftButton); },
                           c.taken ? "camera_environment_box_unused.png" : "camera_environment_folder_refused.png");
        EXPECT_EQ(told.contains(refusal), !c.taken) << told.toStdString();
        EXPECT_EQ(rig.dlg->isVisible(), !c.taken);
        EXPECT_EQ(rig.option.GetEnvInfo().m_strOutputPath.toStdString(), c.taken ? c.typed : "/data/out/");
    }
    EXPECT_EQ(qvtest::TempDir::Read(plain), "x");
}

// The text of an item's value cell as the grid shows it.
QString CellText(DialogRig& rig, int id) {
    PropertyGrid* grid = rig.Grid();
    for (QTreeWidgetItemIterator it(grid); *it; ++it)
        if (grid->ItemOf(*it) == rig.Item(id))
            return (*it)->text(1);
    return {};
}

// A folder named with direction marks names that folder: it is stored byte for byte as typed, shown
// with each name isolated in its cell, and what the cell shows never flows back into it, neither on
// an OK without editing nor through the in-place edit opened and confirmed again.
TEST(CameraEnvironmentPropDlg, AFolderNamedWithDirectionMarksIsStoredAsTypedAndShownIsolated) {
    qvtest::TempDir tmp{"env_marks_"};
    constexpr int kFolder = CCameraEnvironmentPropDlg::kItemOutputPath;
    for (const char* name : {"out\u202Eevil\u2067x", "b\u2067c"}) {
        const auto folder = tmp.Path() / name;
        std::filesystem::create_directories(folder);
        const QString typed = QString::fromStdString(folder.string() + "/");
        SCOPED_TRACE(folder.string());
        DialogRig rig;
        ASSERT_TRUE(rig.Type(kFolder, typed));
        EXPECT_EQ(CellText(rig, kFolder), shownname::IsolatedPath(typed));
        EXPECT_NE(CellText(rig, kFolder), typed);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the closed in-place edit
        QApplication::processEvents();
        SaveShot(*rig.dlg, "camera_environment_marked_folder.png");
        QTest::mouseClick(rig.Button(CCameraEnvironmentPropDlg::kIdOK), Qt::LeftButton);
        ASSERT_EQ(rig.dlg->result(), QDialog::Accepted);
        EXPECT_EQ(rig.option.GetEnvInfo().m_strOutputPath.toUtf8(), typed.toUtf8());

        // Opened again on the stored folder and confirmed untouched.
        rig.dlg = std::make_unique<CCameraEnvironmentPropDlg>(0, nullptr, &rig.option);
        rig.dlg->show();
        EXPECT_EQ(CellText(rig, kFolder), shownname::IsolatedPath(typed));
        QTest::mouseClick(rig.Button(CCameraEnvironmentPropDlg::kIdOK), Qt::LeftButton);
        EXPECT_EQ(rig.option.GetEnvInfo().m_strOutputPath.toUtf8(), typed.toUtf8());

        // The in-place edit holds the folder itself; Enter and OK leave it as it was.
        rig.dlg = std::make_unique<CCameraEnvironmentPropDlg>(0, nullptr, &rig.option);
        rig.dlg->show();
        QLineEdit* edit = rig.Open(kFolder);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::mouseClick(rig.Button(CCameraEnvironmentPropDlg::kIdOK), Qt::LeftButton);
        ASSERT_EQ(rig.dlg->result(), QDialog::Accepted);
        EXPECT_EQ(rig.option.GetEnvInfo().m_strOutputPath.toUtf8(), typed.toUtf8());
    }
}

TEST(CameraEnvironmentPropDlg, CancelEnterAndEscapeChangeNothing) {
    DialogRig rig;
    rig.Option(6)->Choose(0);
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(rig.dlg.get(), &press);
        EXPECT_TRUE(rig.dlg->isVisible());
    }
    QTest::mouseClick(rig.Button(CCameraEnvironmentPropDlg::kIdCancel), Qt::LeftButton);
    EXPECT_EQ(rig.dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(rig.option.GetEnvInfo().m_bRealSize);
}

} // namespace

namespace {

// The text pixels of the output folder's value cell as the grid draws it.
QImage OutputFolderInk(DialogRig& rig) {
    PropertyGrid* grid = rig.Grid();
    const QRect cell = grid->GetValueRect(rig.Item(CCameraEnvironmentPropDlg::kItemOutputPath));
    return qvtest::Ink(grid->viewport()->grab(cell).toImage());
}

} // namespace

// Output folders alike but for their last folder: too long for the cell, each is cut in the middle so
// that the two read apart, and the pointer on the value tells it whole.
TEST(CameraEnvironmentPropDlg, ALongOutputFolderKeepsItsEndAndShowsWholeAsTooltip) {
    const QString folders[] = {QStringLiteral("/media/recordings/camera-archive/production-hall-north/line-3/"),
                               QStringLiteral("/media/recordings/camera-archive/production-hall-north/line-4/")};
    QImage inks[2];
    for (int i = 0; i < 2; ++i) {
        DialogRig rig;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.dlg.get()));
        Property* folder = rig.Item(CCameraEnvironmentPropDlg::kItemOutputPath);
        folder->SetValue(folders[i]);
        QApplication::processEvents();
        ASSERT_TRUE(rig.Grid()->IsValueCut(folder)) << "the folder must be too long for its cell";
        inks[i] = OutputFolderInk(rig);
        // The pointer rests on the value.
        QWidget* view = rig.Grid()->viewport();
        const QPoint at = rig.Grid()->GetValueRect(folder).center();
        QHelpEvent help(QEvent::ToolTip, at, view->mapToGlobal(at));
        QApplication::sendEvent(view, &help);
        EXPECT_TRUE(QToolTip::text().startsWith(folders[i])) << QToolTip::text().toStdString();
        QToolTip::hideText();
        if (i == 0)
            SaveShot(*rig.dlg, "camera_environment_long_folder.png");
    }
    EXPECT_NE(inks[0], inks[1]) << "the two folders look the same";
    // A folder that fits has the item's description as its tooltip, as before.
    DialogRig rig;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.dlg.get()));
    EXPECT_FALSE(rig.Grid()->IsValueCut(rig.Item(CCameraEnvironmentPropDlg::kItemOutputPath)));
}

// Control characters of an alias would show as boxes in the title: they are left out, and what the
// alias shows of itself stays.
TEST(CameraEnvironmentPropDlg, TheTitleShowsNoControlCharactersOfTheAlias) {
    EnsureTexts();
    _scr_option_info_ option;
    option.m_strTitle = QString::fromUtf8("[No.1] Ki\tln\x01\x7F\u0085\u00E9\r\n : 127.0.0.1");
    option.SetEnvInfo(Sample());
    CCameraEnvironmentPropDlg dlg(0, nullptr, &option);
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Camera environment - [No.1] Kiln\u00E9 : 127.0.0.1"));
}
