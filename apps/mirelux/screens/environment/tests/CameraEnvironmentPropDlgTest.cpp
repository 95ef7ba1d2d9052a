// The output settings dialog driven by its control ids: what OK writes back, what it refuses.
#include "environment/CameraEnvironmentPropDlg.h"
#include "environment/EnvOptionProp.h"

#include "config/ScrOptionInfo.h"
#include "msgbox/MSGBox.h"
#include "platform/propgrid/PropertyGrid.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "testkit/ExeDir.h"
#include "util/UtilManager.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

using platform::propgrid::Property;
using platform::propgrid::PropertyGrid;
using namespace std::chrono_literals;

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

struct DialogRig {
    DialogRig() {
        EnsureTexts();
        option.m_strTitle = QStringLiteral("[No.1] Kiln : 127.0.0.1");
        option.SetEnvInfo(Sample());
        dlg = std::make_unique<CCameraEnvironmentPropDlg>(0, nullptr, &option);
        dlg->show();
    }
    PropertyGrid* Grid() const { return dlg->findChild<PropertyGrid*>(QStringLiteral("351")); }
    Property* Item(int id) const { return Grid()->FindItemByID(id); }
    CEnvOptionProp* Option(int id) const { return dynamic_cast<CEnvOptionProp*>(Item(id)); }
    QPushButton* Button(int id) const { return dlg->findChild<QPushButton*>(QString::number(id)); }
    // Types into an item's in-place edit and commits it as Enter does; false when the item refused.
    bool Type(int id, const QString& text) {
        PropertyGrid* grid = Grid();
        if (!grid->EditItem(Item(id)) || !grid->GetInPlaceEdit())
            return false;
        grid->GetInPlaceEdit()->setText(text);
        const bool ok = grid->EndEditItem(true);
        if (!ok)
            grid->EndEditItem(false);
        return ok;
    }

    _scr_option_info_ option;
    std::unique_ptr<CCameraEnvironmentPropDlg> dlg;
};

// Answers the next message box with OK and keeps its text.
QString AnswerNextBox() {
    QString text;
    const bool seen = qvtest::PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<CMSGBox*>(w); box && box->isVisible()) {
                    text = box->ContentsAsText();
                    box->OnCommand(1);
                    return true;
                }
            return false;
        },
        10s);
    EXPECT_TRUE(seen);
    return text;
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
    const auto artifacts = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(artifacts);
    rig.dlg->grab().save(QString::fromStdString((artifacts / "camera_environment_dialog.png").string()));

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

TEST(CameraEnvironmentPropDlg, IntervalsOutsideTheirRangeAreRefused) {
    DialogRig rig;
    const struct {
        int id;
        const char* text;
        bool accepted;
    } cases[] = {
        {16, "1000", true},   {16, "3600000", true}, {16, "3600001", false}, {16, "999", false},
        {17, "600000", true}, {17, "600001", false}, {18, "0", false},       {19, "abc", false},
    };
    for (const auto& c : cases) {
        const int before = rig.Item(c.id)->GetValue().toInt();
        EXPECT_EQ(rig.Type(c.id, QString::fromLatin1(c.text)), c.accepted) << c.id << " " << c.text;
        if (!c.accepted) {
            EXPECT_EQ(rig.Item(c.id)->GetValue().toInt(), before) << c.id << " " << c.text;
        }
    }
    // An open edit holding a refused value keeps the dialog open on OK.
    ASSERT_TRUE(rig.Grid()->EditItem(rig.Item(17)));
    rig.Grid()->GetInPlaceEdit()->setText(QStringLiteral("600001"));
    rig.dlg->OnOK();
    EXPECT_TRUE(rig.dlg->isVisible());
    EXPECT_EQ(rig.option.GetEnvInfo().m_nCSVInterval, 2000);
}

TEST(CameraEnvironmentPropDlg, TitleWithAForbiddenCharacterIsRefusedWithTheWarning) {
    for (const QChar c : QStringLiteral("\\|/<>?\"':;*")) {
        DialogRig rig;
        rig.Item(15)->SetValue(QStringLiteral("Oven") + c + QStringLiteral("2"));
        QString text;
        QTimer::singleShot(0, [&] { text = AnswerNextBox(); });
        rig.dlg->OnOK();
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
