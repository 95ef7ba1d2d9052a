// What a user holds while the camera drops and comes back: the camera simulator as a program of its
// own, killed and started again on the same address and port while a dialog is open or the screen
// repaints its ROIs; what is checked is the ROI_INFO row, the ROI on the screen and the screen itself.
#include "analysis/dialogs/ROIPropertiesDlg.h"
#include "livekit/ScreenCommandsRig.h"
#include "livekit/ScreenMenus.h"
#include "testkit/CamsimProcess.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

namespace {

using namespace livetest;

// The simulator's program, started before the screens that connect to it.
struct CamsimProgram {
    CamsimProgram() : camsim(dir.Path() / "camsim.err") {
        started = camsim.Start({"--addr", "127.0.0.1", "--port", "0", "--prerender", "2"});
        port = camsim.Port();
    }
    TempDir dir{"live_reconnect_"};
    qvtest::CamsimProcess camsim;
    bool started = false;
    std::uint16_t port = 0;
};

class ProgramCameraRig : public CamsimProgram, public OutputDir, public LiveRig {
public:
    ProgramCameraRig() : LiveRig({port}, qvtest::FastWatchdog()) { InsertRows(Db()); }
    bool Start() {
        if (!started)
            return false;
        Open();
        return WaitPicture(0) && ShowPanels(Screen(0));
    }
    CCameraViewDlg& S() { return *Screen(0); }
    // A user's rectangle, drawn with the ROI menu; its slot once its row is stored, -1 without.
    int DrawRectangle() {
        const QPoint from(S().width() / 3, S().height() / 3);
        if (!menutest::DrawRectangle(S(), from, from + QPoint(60, 40)))
            return -1;
        std::string slot;
        if (!PumpUntil([&] { return (slot = Column(Db(), "ROI_INFO", "ROI_INDEX")) != "<no row>"; }, 20s))
            return -1;
        return std::stoi(slot);
    }
    // Kills the simulator as a crash or a pulled cable does, waits until the screen has lost it, and
    // starts it again on the same address and port.
    bool DropAndBringBack() {
        if (!camsim.Signal(SIGKILL))
            return false;
        if (!PumpUntil([&] { return S().ScreenState() != LiveScreenState::Streaming; }, 30s))
            return false;
        return camsim.Start({"--addr", "127.0.0.1", "--port", std::to_string(port), "--prerender", "2"});
    }
    // The screen streams again with the stored ROIs rebuilt.
    bool Back(int slot) {
        return WaitPicture(0, 60s) &&
               PumpUntil([&] { return !S().ROISet().IsReloading() && S().Camera().Records().StreamROI(slot)->m_bUsed; },
                         30s);
    }
    std::string StoredName(int slot) {
        Db().Flush();
        CSqlite3QueryPtr q =
            Db().SelectQuery({"SELECT ROI_NAME FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX = ?",
                              {kKeys[0], kKeys[1], slot}});
        return q && q->HasRow() ? q->GetField("ROI_NAME") : "<no row>";
    }
};

// Runs `meet` on the first modal window of `type` once it is up (from the modal's own event loop).
template <class Modal>
void WhenModal(QTimer& driver, const std::function<void(Modal&)>& meet) {
    driver.setInterval(20);
    QObject::connect(&driver, &QTimer::timeout, [&driver, meet] {
        if (auto* modal = dynamic_cast<Modal*>(QApplication::activeModalWidget())) {
            driver.stop();
            meet(*modal);
        }
    });
    driver.start();
}

// The box a dialog shows over itself, answered; its text.
QString AnswerBox() {
    QString text;
    PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    text = box->text();
                    box->accept();
                    return true;
                }
            return false;
        },
        10s);
    return text;
}

// ROI Properties opened from the ROI's own menu; the camera drops and comes back while it is open;
// the name typed before and after the drop is what OK stores in the ROI's row.
TEST(LiveReconnect, ARenameInROIPropertiesAcrossAReconnectReachesTheROIsRow) {
    ProgramCameraRig rig;
    ASSERT_TRUE(rig.Start()) << rig.camsim.Errors();
    const int slot = rig.DrawRectangle();
    ASSERT_GE(slot, 0);
    const std::string drawn = rig.StoredName(slot);
    ASSERT_TRUE(menutest::OpenROIMenu(rig.S(), slot));

    bool met = false;
    QTimer driver;
    WhenModal<CROIPropertiesDlg>(driver, [&](CROIPropertiesDlg& dlg) {
        met = true;
        auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("5017"));
        ASSERT_TRUE(name);
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Fur"));
        EXPECT_TRUE(rig.DropAndBringBack()) << rig.camsim.Errors();
        EXPECT_TRUE(rig.Back(slot)) << int(rig.S().ScreenState());
        QTest::keyClicks(name, QStringLiteral("nace"));
        auto* ok = dlg.findChild<QPushButton*>(QStringLiteral("5012"));
        ASSERT_TRUE(ok);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Properties...")));
    driver.stop();
    ASSERT_TRUE(met);

    EXPECT_EQ(rig.StoredName(slot), "Furnace");
    EXPECT_EQ(rig.S().ROISet().GetROIName(slot), QStringLiteral("Furnace"));
    EXPECT_EQ(rig.S().Camera().Records().StreamROI(slot)->m_bNameChanged, 0);
    Grab(&rig.S()).save(QString::fromStdString((ArtifactDir() / "live_reconnect_renamed.png").string()));

    // Its row gone while the camera is away (another program's edit), the ROI is not rebuilt: OK says
    // the ROIs were reloaded and stores nothing, and no row comes back.
    ASSERT_TRUE(menutest::OpenROIMenu(rig.S(), slot));
    met = false;
    QString told;
    QTimer again;
    WhenModal<CROIPropertiesDlg>(again, [&](CROIPropertiesDlg& dlg) {
        met = true;
        ASSERT_TRUE(rig.camsim.Signal(SIGKILL));
        ASSERT_TRUE(PumpUntil([&] { return rig.S().ScreenState() != LiveScreenState::Streaming; }, 30s));
        ASSERT_EQ(rig.Db().ExecuteQuery({"DELETE FROM ROI_INFO WHERE ROI_INDEX = ?", {slot}}, true), 1);
        ASSERT_TRUE(rig.camsim.Start({"--addr", "127.0.0.1", "--port", std::to_string(rig.port), "--prerender", "2"}));
        ASSERT_TRUE(rig.WaitPicture(0, 60s));
        ASSERT_TRUE(PumpUntil([&] { return !rig.S().ROISet().IsReloading(); }, 30s));
        auto* name = dlg.findChild<QLineEdit*>(QStringLiteral("5017"));
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("Gone"));
        QTimer::singleShot(0, [&told] { told = AnswerBox(); });
        QTest::mouseClick(dlg.findChild<QPushButton*>(QStringLiteral("5012")), Qt::LeftButton);
    });
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Properties...")));
    again.stop();
    ASSERT_TRUE(met);
    EXPECT_TRUE(told.contains(QStringLiteral("reloaded"))) << told.toStdString();
    EXPECT_EQ(rig.StoredName(slot), "<no row>");
    EXPECT_FALSE(rig.S().Camera().Records().StreamROI(slot)->m_bUsed);
    EXPECT_NE(drawn, "<no row>");
}

// The screen paints its ROIs over and over while the camera drops and comes back: the records and
// the ROI set are reset and rebuilt meanwhile, and every paint finds them whole.
TEST(LiveReconnect, AScreenRepaintingItsROIsWhileTheCameraComesBackShowsThemAgain) {
    ProgramCameraRig rig;
    ASSERT_TRUE(rig.Start()) << rig.camsim.Errors();
    const int slot = rig.DrawRectangle();
    ASSERT_GE(slot, 0);
    CCameraViewDlg& s = rig.S();
    // Selected and hovered, so the paint walks the selection as well.
    ASSERT_TRUE(menutest::OpenROIMenu(s, slot));
    menutest::CloseMenus();
    s.ROISet().SelectROI(slot, true);

    int paints = 0;
    const auto repaint = [&] {
        (void)GrabAny(&s);
        ++paints;
    };
    ASSERT_TRUE(rig.camsim.Signal(SIGKILL));
    ASSERT_TRUE(PumpUntil(
        [&] {
            repaint();
            return s.ScreenState() != LiveScreenState::Streaming;
        },
        30s));
    ASSERT_TRUE(rig.camsim.Start({"--addr", "127.0.0.1", "--port", std::to_string(rig.port), "--prerender", "2"}));
    ASSERT_TRUE(PumpUntil(
        [&] {
            repaint();
            return s.ScreenState() == LiveScreenState::Streaming && !s.ROISet().IsReloading() &&
                   s.Camera().NewestFrame() != nullptr;
        },
        60s));
    EXPECT_GT(paints, 10);
    EXPECT_EQ(s.ROISet().GetROIName(slot), QString::fromStdString(rig.StoredName(slot)));
    EXPECT_EQ(s.ROISet().GetSelectedCount(), 0); // the reset let the selection go
    EXPECT_EQ(s.ROISet().GetROICount(), 1);
    const QImage shot = Grab(&s);
    shot.save(QString::fromStdString((ArtifactDir() / "live_reconnect_repainted.png").string()));
    EXPECT_TRUE(HasPicture(shot));
}

} // namespace
