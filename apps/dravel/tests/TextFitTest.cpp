// Every window Dravel shows, as a new user meets it, shows its texts whole: the WZ pages, the RV
// sub-dialogs, the spot dialog and the message boxes, opened the way the user opens them.
#include "PageControls.h"
#include "RvSimKit.h"

#include "pages/RVSubDialogs.h"

#include "qttestkit/MeetModals.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>

#include <algorithm>

namespace dravel_test {
namespace {

class DravelTextFitTest : public RvSimTest {
protected:
    // Runs `open`; each modal window it shows is checked, pictured as <name>_<n> and closed.
    static int CheckModals(const QString& name, const std::function<void()>& open) {
        int n = 0;
        return qvtest::MeetModals(
            open, [&](QWidget& modal) { ExpectTextsWhole(modal, QStringLiteral("%1_%2").arg(name).arg(n++)); });
    }
};

TEST_F(DravelTextFitTest, WzPagesAndTheSpotDialog) {
    Dlg().resize(900, 680);
    Dlg().show();
    auto& sim = StartSim(Model(0x11));
    sim.PatchBlock(57, {1}); // the spot controls on
    ASSERT_TRUE(ConnectTo(sim));
    for (int page = 0; page < Dlg().m_wzTabs->count(); ++page) {
        Dlg().m_wzTabs->setCurrentIndex(page);
        ExpectTextsWhole(Dlg(), QStringLiteral("wz%1").arg(page));
    }
    // Texts that filled their box: each keeps a few pixels beside it.
    const QString atmTemp = QString::fromUtf8("Atmospheric Temp. (°C)");
    Dlg().m_wzTabs->setCurrentWidget(&Dlg().m_tabPalette);
    ExpectRoomBeside(Dlg(), {QStringLiteral("Find Camera"), QStringLiteral("Interpolation\nMethod")});
    Dlg().m_wzTabs->setCurrentWidget(&Dlg().m_tabUpdate);
    ExpectRoomBeside(Dlg(), {QStringLiteral("File Selection")});
    Dlg().m_wzTabs->setCurrentWidget(&Dlg().m_tabSpot);
    ExpectRoomBeside(Dlg(), {atmTemp});
    EXPECT_EQ(1, qvtest::MeetModals([&] { Click(Dlg().m_tabSpot, "1095"); },
                                    [&](QWidget& modal) {
                                        ExpectTextsWhole(modal, QStringLiteral("wz_spot_setup_0"));
                                        ExpectRoomBeside(modal, {atmTemp});
                                    }));
}

// The sub-dialogs on the largest image, which the canvas shows at less than half its size: the ROI's
// label on the canvas is whole and in the label font, not shrunk with the image.
TEST_F(DravelTextFitTest, RvSubDialogs) {
    Dlg().resize(900, 680);
    Dlg().show();
    auto& sim = StartSim(Model(0x21, 0x22)); // 1024 x 768
    ASSERT_TRUE(ConnectTo(sim));
    ASSERT_TRUE(Applied(sim));
    Dlg().m_rvTabs->setCurrentWidget(&Dlg().m_rvAlarmOut);
    ExpectRoomBeside(Dlg(), {QStringLiteral("Alarm01 Remote Control"), QStringLiteral("Alarm02 Remote Control")});
    Dlg().m_rvTabs->setCurrentWidget(&Dlg().m_rvAlarmConfig);
    Click(Dlg().m_rvAlarmConfig, "1244");
    Settle();
    CRVRoiSetupDlg& roiSetup = *Dlg().m_rvAlarmConfig.m_pRoiSetupDlg;
    Choose(roiSetup, "1258", 2); // " Rectangle"
    ASSERT_TRUE(Synced(sim));
    ASSERT_EQ(1u, roiSetup.m_canvas->Manager().Shapes().size());
    const roi::CObjectROI& shape = *roiSetup.m_canvas->Manager().Shapes().front();
    const QRect label = shape.LabelRect();
    EXPECT_EQ(QFontMetrics(roi::LabelFont(QStringLiteral("Arial"), 11)).height(), label.height());
    qvtest::TextFitChecker fit;
    fit.CheckPaintedText(QStringLiteral("ROI Setup"), QStringLiteral("1256"), label & roiSetup.m_canvas->rect(),
                         shape.LabelText(), roi::LabelFont(QStringLiteral("Arial"), 11));
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    // The picture with the live image under the shape.
    EXPECT_TRUE(Pump([&] {
        const std::uint8_t* bits = roiSetup.m_canvas->ImageBits();
        return bits &&
               std::any_of(bits, bits + roiSetup.m_canvas->ImageBytes(), [](std::uint8_t b) { return b != 0xFF; });
    }));
    ExpectTextsWhole(roiSetup, QStringLiteral("rv_roi_setup"));
    ExpectRoomBeside(roiSetup, {QString::fromUtf8("Atmosphere(°C)")});
    roiSetup.close();
    Dlg().m_rvTabs->setCurrentWidget(&Dlg().m_rvSystem);
    Click(Dlg().m_rvSystem, "1278");
    Settle();
    ExpectTextsWhole(*Dlg().m_rvSystem.m_pMotorizedDlg, QStringLiteral("rv_motorized"));
    Dlg().m_rvSystem.m_pMotorizedDlg->close();
}

// The boxes the program itself shows (the default service, not the recording one): a failed
// connection's two-line text, the question before initializing, a field's validation, the About box.
TEST_F(DravelTextFitTest, MessageBoxes) {
    pagekit::SetUi(nullptr);
    Dlg().resize(900, 680);
    Dlg().show();
    EXPECT_EQ(1, CheckModals(QStringLiteral("box_no_response"), [&] { ClickConnect(ClosedPort()); }));
    ASSERT_TRUE(ConnectTo(StartSim(Model(0x11))));
    EXPECT_EQ(1, CheckModals(QStringLiteral("box_initialize"), [&] { Button("1117")->click(); }));
    Dlg().m_wzTabs->setCurrentWidget(&Dlg().m_tabThree);
    In<QLineEdit>(Dlg().m_tabThree, "1028")->setText(QStringLiteral("300"));
    EXPECT_EQ(1, CheckModals(QStringLiteral("box_validation"), [&] { Click(Dlg().m_tabThree, "1029"); }));
    EXPECT_EQ(1, CheckModals(QStringLiteral("box_about"), [&] {
                  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), Dlg().mapToGlobal(QPoint(5, 5)));
                  QApplication::sendEvent(&Dlg(), &e);
              }));
}

} // namespace
} // namespace dravel_test
