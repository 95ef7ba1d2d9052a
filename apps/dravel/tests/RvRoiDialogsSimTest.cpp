// The ROI Setup and Motorized Controller dialogs in the program against the camera simulator: what
// the ROI controls and the canvas send, the stream start and stop, and the motor buttons.
#include "PageControls.h"
#include "RvSimKit.h"
#include "UserInput.h"

#include "pages/RVSubDialogs.h"
#include "platform/ui/SpinButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <cstring>
#include <QMouseEvent>
#include <QPushButton>

namespace dravel_test {
namespace {

class RvRoiDialogsSimTest : public RvSimTest {
protected:
    CRVRoiSetupDlg& Roi() { return *Dlg().m_rvAlarmConfig.m_pRoiSetupDlg; }
    CRVMotorizedDlg& Motor() { return *Dlg().m_rvSystem.m_pMotorizedDlg; }
    // Opens the ROI dialog on a connected camera of the resolution code; the stream runs.
    camsim::Simulator& OpenRoi(std::uint8_t resolution) {
        auto& sim = StartSim(Model(0x21, resolution));
        EXPECT_TRUE(ConnectTo(sim));
        EXPECT_TRUE(Applied(sim));
        Click(Dlg().m_rvAlarmConfig, "1244");
        Settle();
        return sim;
    }
    void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // Waits, pumping the GUI (the dialogs' timers run on it), until the camera logged a packet.
    bool Logged(const camsim::Simulator& sim, std::size_t mark,
                const std::function<bool(const camsim::ReceivedPacket&)>& match) {
        return Pump([&] {
            const auto r = sim.Received();
            for (std::size_t i = mark; i < r.size(); ++i)
                if (match(r[i]))
                    return true;
            return false;
        });
    }
    bool HasFrames(CRVImageSubDlg& d) {
        return Pump([&] {
            const std::uint8_t* bits = d.m_canvas->ImageBits();
            if (!bits)
                return false;
            for (int i = 0; i < d.m_canvas->ImageBytes(); ++i)
                if (bits[i] != 0xFF)
                    return true;
            return false;
        });
    }
};

TEST_F(RvRoiDialogsSimTest, ModeAndCorrectionChangesSendAtOnce) {
    auto& sim = OpenRoi(0x21); // 640 x 480
    ASSERT_TRUE(Roi().IsOpen());
    std::size_t mark = sim.Received().size();
    Choose(Roi(), "1258", 1); // " Spot"
    Choose(Roi(), "1267", 1); // correction on
    ASSERT_TRUE(Applied(sim));
    EXPECT_EQ((std::vector<Sent>{{setting::rv::kRoiGeometry, 0x0B01, 320u << 16 | 240, 0},
                                 {setting::rv::kRoiCorrection, 0x0B01, 95u << 24 | 100u << 16 | 200, 0}}),
              SentSince(sim, mark));

    mark = sim.Received().size();
    Choose(Roi(), "1257", 9); // ROI 10
    Choose(Roi(), "1258", 2); // " Rectangle"
    Choose(Roi(), "1267", 1);
    Choose(Roi(), "1274", 2); // " Minimum"
    ASSERT_TRUE(Applied(sim));
    const std::uint32_t wh = 213u << 16 | 160;
    EXPECT_EQ((std::vector<Sent>{{setting::rv::kRoiGeometry, 0x1402, 214u << 16 | 160, wh},
                                 {setting::rv::kRoiCorrection, 0x1401, 95u << 24 | 100u << 16 | 200, 0},
                                 {setting::rv::kRoiCorrection, 0x1401, 95u << 24 | 100u << 16 | 200, 2}}),
              SentSince(sim, mark));
    // The camera keeps it; the next block shows it again.
    EXPECT_EQ(2, Roi().m_rois[9].mode);
    EXPECT_EQ(214, Roi().m_rois[9].x);
    EXPECT_EQ(2, Roi().m_rois[9].alarmMode);
}

TEST_F(RvRoiDialogsSimTest, RectangleOnTheSmallCameraAndUpDownsStayInsideTheImage) {
    auto& sim = OpenRoi(0x20); // 384 x 288
    std::size_t mark = sim.Received().size();
    Choose(Roi(), "1258", 2);
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ((std::vector<Sent>{{setting::rv::kRoiGeometry, 0x0B02, 128u << 16 | 96, 128u << 16 | 96}}),
              SentSince(sim, mark));

    // Width up to the image's right edge: it stops there, and X stays where it was.
    auto* width = In<platform::ui::SpinButton>(Roi(), "1263");
    mark = sim.Received().size();
    for (int i = 0; i < 200; ++i)
        width->UpButton()->click();
    ASSERT_TRUE(Logged(sim, mark, [](const camsim::ReceivedPacket& p) { return p.code == setting::rv::kRoiGeometry; }));
    ASSERT_TRUE(Applied(sim));
    const auto sent = SentSince(sim, mark, setting::rv::kRoiGeometry);
    ASSERT_EQ(1u, sent.size()) << "a burst of steps gives one message";
    EXPECT_EQ(128u, sent[0].p1 >> 16);
    EXPECT_EQ(384u - 128, sent[0].p2 >> 16);
    EXPECT_EQ(QStringLiteral("128"), In<QLineEdit>(Roi(), "1259")->text());
    EXPECT_EQ(QStringLiteral("256"), In<QLineEdit>(Roi(), "1264")->text());
}

// A number typed into ROI X (or Y) and ended with Enter reaches the camera as the arrows' steps do,
// kept inside the image, and the dialog stays open: Enter is the field's, not the Close button's.
TEST_F(RvRoiDialogsSimTest, ANumberTypedIntoAGeometryFieldAndEnterIsSent) {
    auto& sim = OpenRoi(0x20); // 384 x 288
    Choose(Roi(), "1258", 2);
    ASSERT_TRUE(Synced(sim));
    struct Case {
        const char* field;
        const char* typed;
        int x, y; // what the camera gets
    };
    const Case cases[] = {
        {"1259", "40", 40, 96},
        {"1262", "30", 40, 30},
        {"1259", "9999", 384 - 128, 30}, // beyond the image: X stops where the rectangle meets the right edge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
        auto* field = In<QLineEdit>(Roi(), c.field);
        ASSERT_NE(nullptr, field);
        const std::size_t mark = sim.Received().size();
        QTest::mouseClick(field, Qt::LeftButton);
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(
            Logged(sim, mark, [](const camsim::ReceivedPacket& p) { return p.code == setting::rv::kRoiGeometry; }));
        // The block the camera then holds is shown before the next case types over it.
        ASSERT_TRUE(Synced(sim));
        const auto sent = SentSince(sim, mark, setting::rv::kRoiGeometry);
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(c.x, int(sent[0].p1 >> 16));
        EXPECT_EQ(c.y, int(sent[0].p1 & 0xFFFF));
        EXPECT_EQ(QString::number(c.x), In<QLineEdit>(Roi(), "1259")->text());
        EXPECT_TRUE(Roi().isVisible()) << "Enter closed the dialog";
    }
    SaveShot(Roi(), QStringLiteral("rv_roi_setup_typed_x"));
}

// Typed geometry on the 640 x 480 camera: width and height reach the image's size, a typed value
// changes its own field alone (held where the rectangle meets the image's edge), and the four fields
// show what the camera got. Each entry is ended by Enter or by Tab.
TEST_F(RvRoiDialogsSimTest, TypedGeometryReachesTheImageSizeAndChangesOnlyItsField) {
    auto& sim = OpenRoi(0x21);
    Choose(Roi(), "1258", 2); // ROI 1 rectangle (214, 160) 213 x 160
    ASSERT_TRUE(Synced(sim));
    struct Case {
        const char* field;
        const char* typed;
        bool tab;       // ended by Tab, else Enter
        int x, y, w, h; // what the camera gets
    };
    const Case cases[] = {
        {"1259", "0", false, 0, 160, 213, 160},    {"1264", "640", false, 0, 160, 640, 160}, // the whole width
        {"1262", "0", true, 0, 0, 640, 160},       {"1266", "480", true, 0, 0, 640, 480},    // the whole height
        {"1259", "426", false, 0, 0, 640, 480}, // a full-width rectangle stays at X 0
        {"1264", "100", false, 0, 0, 100, 480},    {"1259", "426", true, 426, 0, 100, 480},
        {"1264", "9999", false, 426, 0, 214, 480}, // up to the right edge; X stays
        {"1259", "100", false, 100, 0, 214, 480},  // and X typed then is taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " <- " + c.typed);
        auto* field = In<QLineEdit>(Roi(), c.field);
        ASSERT_NE(nullptr, field);
        const std::size_t mark = sim.Received().size();
        user::TypeInto(field, QString::fromLatin1(c.typed));
        if (c.tab)
            user::LeaveField();
        else
            QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(
            Logged(sim, mark, [](const camsim::ReceivedPacket& p) { return p.code == setting::rv::kRoiGeometry; }));
        ASSERT_TRUE(Synced(sim));
        EXPECT_EQ((std::vector<Sent>{{setting::rv::kRoiGeometry, 0x0B02, std::uint32_t(c.x) << 16 | std::uint32_t(c.y),
                                      std::uint32_t(c.w) << 16 | std::uint32_t(c.h)}}),
                  SentSince(sim, mark, setting::rv::kRoiGeometry));
        const int shown[4] = {c.x, c.y, c.w, c.h};
        const char* ids[4] = {"1259", "1262", "1264", "1266"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(QString::number(shown[i]), In<QLineEdit>(Roi(), ids[i])->text()) << ids[i];
    }
    SaveShot(Roi(), QStringLiteral("rv_roi_setup_typed_geometry"));

    // Keys typed after a click on a read-out leave the field typed into last as it is.
    const std::size_t mark = sim.Received().size();
    user::ClickAt(In<QLineEdit>(Roi(), "1259"));
    user::ClickAt(In<QLabel>(Roi(), "1269"));
    QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("0.5"));
    QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ(QStringLiteral("100"), In<QLineEdit>(Roi(), "1259")->text());
    EXPECT_EQ(std::vector<Sent>{}, SentSince(sim, mark));
    EXPECT_TRUE(Roi().isVisible());
    Roi().hide();
}

TEST_F(RvRoiDialogsSimTest, ADragSendsTheMovedRoiOnceAfterRelease) {
    auto& sim = OpenRoi(0x21);
    Choose(Roi(), "1258", 2); // ROI 1 rectangle (214, 160) 213 x 160
    // No block may land in the middle of the drag: it would put the camera's geometry back.
    ASSERT_TRUE(Synced(sim));
    roi::CScreenWnd* canvas = Roi().m_canvas;
    const auto client = [&](int x, int y) {
        return QPoint(int(x * canvas->m_fScaleX) + 1, int(y * canvas->m_fScaleY) + 1);
    };
    const std::size_t mark = sim.Received().size();
    Mouse(canvas, QEvent::MouseButtonPress, client(300, 240), Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 5; ++step)
        Mouse(canvas, QEvent::MouseMove, client(300 - 10 * step, 240 - 8 * step), Qt::NoButton, Qt::LeftButton);
    Mouse(canvas, QEvent::MouseButtonRelease, client(250, 200), Qt::LeftButton, Qt::NoButton);
    Settle();
    Choose(Roi(), "1257", 1); // another ROI before the timer ran
    ASSERT_TRUE(Logged(sim, mark, [](const camsim::ReceivedPacket& p) { return p.code == setting::rv::kRoiGeometry; }));
    ASSERT_TRUE(Applied(sim));
    const auto sent = SentSince(sim, mark, setting::rv::kRoiGeometry);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(0x0B02, sent[0].value) << "ROI 1's own number";
    EXPECT_EQ(Roi().m_rois[0].x, sent[0].p1 >> 16);
    EXPECT_EQ(Roi().m_rois[0].y, sent[0].p1 & 0xFFFF);
    EXPECT_NE(214u, sent[0].p1 >> 16) << "the ROI moved";
    EXPECT_EQ(213u << 16 | 160, sent[0].p2);
}

TEST_F(RvRoiDialogsSimTest, ShowStartsTheStreamAndHideStopsIt) {
    auto& sim = StartSim(Model(0x21, 0x22)); // 1024 x 768
    ASSERT_TRUE(ConnectTo(sim));
    ASSERT_TRUE(Applied(sim));
    const std::size_t mark = sim.Received().size();
    Click(Dlg().m_rvSystem, "1278");
    ASSERT_TRUE(Motor().IsOpen());
    ASSERT_TRUE(Logged(sim, mark, [](const camsim::ReceivedPacket& p) { return p.id == packet::kStreamOn; }));
    const auto received = sim.Received();
    // The stream mode setting, then the stream start (the keep-alive may come between).
    std::vector<std::pair<std::uint16_t, std::uint16_t>> order;
    for (std::size_t i = mark; i < received.size(); ++i)
        if (received[i].code == setting::kStreamMode || received[i].id == packet::kStreamOn)
            order.emplace_back(received[i].id == packet::kStreamOn ? 0 : received[i].code, received[i].value);
    ASSERT_EQ(2u, order.size());
    EXPECT_EQ(std::make_pair(std::uint16_t(setting::kStreamMode), std::uint16_t(4)), order[0]);
    EXPECT_EQ(0, order[1].first);
    EXPECT_EQ(QSize(1024, 768), Motor().m_canvas->ImageSize());
    ASSERT_TRUE(HasFrames(Motor()));
    SaveShot(Motor(), QStringLiteral("rv_motorized_1024x768"));
    const std::size_t beforeHide = sim.Received().size();
    Click(Motor(), "1276");
    EXPECT_FALSE(Motor().IsOpen());
    ASSERT_TRUE(Logged(sim, beforeHide, [](const camsim::ReceivedPacket& p) { return p.id == packet::kStreamOff; }));

    Click(Dlg().m_rvAlarmConfig, "1244");
    Choose(Roi(), "1258", 2);
    ASSERT_TRUE(HasFrames(Roi()));
    SaveShot(Roi(), QStringLiteral("rv_roi_setup"));
    Roi().hide();
}

TEST_F(RvRoiDialogsSimTest, MotorButtonsStartAndStop) {
    camsim::Options o = Model(0x21);
    o.systemAfterBlock = true;
    o.systemWord = 0x01000300u; // newer system: bytes 341 and 342 decide
    auto& sim = StartSim(o);
    sim.PatchBlock(341, {0, 1});
    ASSERT_TRUE(ConnectTo(sim));
    ASSERT_TRUE(Pump([&] { return m_app.CamData().systemValue == 0x01000300u; }));
    ASSERT_TRUE(Applied(sim));
    Click(Dlg().m_rvSystem, "1278");
    Settle();
    ASSERT_TRUE(Pump([&] { return !In<QPushButton>(Motor(), "1277")->isEnabled(); }));
    EXPECT_TRUE(In<QPushButton>(Motor(), "1279")->isEnabled());

    std::size_t mark = sim.Received().size();
    auto* focus = In<QPushButton>(Motor(), "1277");
    Mouse(focus, QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton, Qt::LeftButton);
    Mouse(focus, QEvent::MouseButtonRelease, {3, 3}, Qt::LeftButton, Qt::NoButton);
    auto* zoom = In<QPushButton>(Motor(), "1279");
    Mouse(zoom, QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton, Qt::LeftButton);
    Mouse(zoom, QEvent::MouseMove, {-200, -200}, Qt::NoButton, Qt::LeftButton);
    Mouse(zoom, QEvent::MouseButtonRelease, {-200, -200}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(Applied(sim));
    EXPECT_EQ((std::vector<Sent>{{setting::rv::kMotor, 1, 1, 0}, {setting::rv::kMotor, 1, 0, 0}}),
              SentSince(sim, mark));

    // Held while the camera takes the zoom away: the stop still goes out.
    mark = sim.Received().size();
    Mouse(zoom, QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton, Qt::LeftButton);
    sim.PatchBlock(341, {0, 0});
    ASSERT_TRUE(Applied(sim));
    ASSERT_TRUE(Pump([&] { return !zoom->isEnabled(); }));
    Mouse(zoom, QEvent::MouseButtonRelease, {3, 3}, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(Applied(sim));
    EXPECT_FALSE(zoom->isEnabled());
    EXPECT_EQ((std::vector<Sent>{{setting::rv::kMotor, 1, 1, 0}, {setting::rv::kMotor, 1, 0, 0}}),
              SentSince(sim, mark));
    Motor().hide();
}

} // namespace
} // namespace dravel_test
