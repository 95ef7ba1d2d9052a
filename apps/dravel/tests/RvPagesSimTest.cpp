// The RV pages in the dialog against the camera simulator: what the information block shows on
// them, what each user change sends (code and the four words as the camera's log names them:
// value, p1, p2, p3), the level and span of the second Image Adjustments page through the
// camera's range table, and the held arrows of the first.
#include "PageControls.h"
#include "RvSimKit.h"
#include "UserInput.h"

#include "platform/ui/SpinButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <cstring>
#include <functional>
#include <string>

namespace dravel_test {
namespace {

using platform::ui::SpinButton;

// Splits a value as the block stores 16-bit fields, low byte first. Only the low 16 bits survive,
// so a negative number comes out in two's complement: 500 gives F4 01 and -50 gives CE FF.
std::vector<std::uint8_t> Le16(int value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
}

// Answers the colour dialog with a chosen colour.
class ColourUi : public RecordingUi {
public:
    // Takes no account of the parent or of the colour offered, so a test knows the result
    // beforehand. Red 0x11, green 0x22 and blue 0x33 must later appear as the word 0x00332211,
    // with red in the lowest byte.
    std::optional<QColor> PickColour(QWidget*, const QColor&) override { return colour; }
    QColor colour{0x11, 0x22, 0x33};
};

class RvPagesSimTest : public RvSimTest {
protected:
    void SetUp() override {
        RvSimTest::SetUp();
        // From here the pages' questions and message boxes land in m_colourUi, not in the base's
        // m_ui. A test that wants to answer through m_ui has to hand it over with SetUi first, as
        // the model 32 test does.
        pagekit::SetUi(&m_colourUi);
    }
    // Changes block bytes and lets the pages take the block again.
    void Refill(camsim::Simulator& sim, std::size_t offset, const std::vector<std::uint8_t>& bytes) {
        // A failed assertion here leaves only this helper, not the calling test, so the caller's
        // next expectations still run against whatever the pages then show.
        sim.PatchBlock(offset, bytes);
        ASSERT_TRUE(Synced(sim));
    }
    // Reads what a control shows, whatever its kind: the id is tried as a list, then as an edit
    // field, and is taken for a label last. The expected text must match exactly, including the
    // leading space that many list entries have.
    static QString Text(QWidget& page, const char* id) {
        if (auto* list = page.findChild<QComboBox*>(QString::fromLatin1(id)))
            return list->currentText();
        if (auto* edit = page.findChild<QLineEdit*>(QString::fromLatin1(id)))
            return edit->text();
        return In<QLabel>(page, id)->text();
    }
    // Clicks the button inside the spin control, one full click for each step, so the limits and
    // the sending are those of a user's click.
    static void Arrow(QWidget& page, const char* id, bool up, int times = 1) {
        auto* spin = In<SpinButton>(page, id);
        for (int i = 0; i < times; ++i)
            (up ? spin->UpButton() : spin->DownButton())->click();
    }

    ColourUi m_colourUi;
};

// The block is patched before connecting, so the very first block the pages take already holds
// these values. The later part changes single fields on the live connection and checks that a
// refill alone updates the controls.
TEST_F(RvPagesSimTest, BlockBytesShowOnThePages) {
    camsim::Options o = Model(0x21);
    o.systemAfterBlock = true;
    o.systemWord = 0x01000300u; // a current system: only bytes 341 and 342 enable "Motorized"
    auto& sim = StartSim(o);
    sim.PatchBlock(57, {7});
    sim.PatchBlock(24, {9});
    sim.PatchBlock(21, {2});
    // The address lies in the block with its last number first: 100, 0, 168, 192 has to show as
    // 192.168.0.100.
    sim.PatchBlock(31, {100, 0, 168, 192});
    // All eight places of the HDMI mode table hold 255, which stands for no entry here. The mode
    // list must then show NONE and be disabled.
    sim.PatchBlock(331, std::vector<std::uint8_t>(8, 255));
    sim.PatchBlock(295, {3});
    // Both bytes are signed: 0xFB must show as brightness -5 and 0xFE as contrast -2.
    sim.PatchBlock(81, {0xFB, 0xFE});
    sim.PatchBlock(80, {5});
    sim.PatchBlock(6, {0});
    // Four 16-bit margins of 10 each. The NTSC picture of 720 x 480 loses 10 on every side, which
    // gives the 700 and 460 expected below.
    sim.PatchBlock(93, {10, 0, 10, 0, 10, 0, 10, 0});
    sim.PatchBlock(109, {8});
    sim.PatchBlock(16, {1, 1});
    sim.PatchBlock(120, {0, 0});
    sim.PatchBlock(343, {0, 0, 50, 0});
    sim.PatchBlock(341, {0, 0});
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    const struct {
        QWidget& page;
        const char* id;
        const char* text;
    } shown[] = {
        {d.m_rvDisplay, "1181", " Filled"},
        {d.m_rvDisplay, "1183", " 80%"},
        {d.m_rvDisplay, "1184", " Fahrenheit"},
        {d.m_rvDisplay, "1176", " On"},
        {d.m_rvVideo, "1197", "-5"},
        {d.m_rvVideo, "1198", "-2"},
        {d.m_rvVideo, "1202", " M + F"},
        {d.m_rvVideoSize, "1187", "NTSC"},
        {d.m_rvVideoSize, "1195", "700"},
        {d.m_rvVideoSize, "1196", "460"},
        {d.m_rvVideoSize, "1188", "UNKNOWN"},
        {d.m_rvVideoSize, "1191", "0"},
        {d.m_rvVideoSize, "1197", "0"},
        {d.m_rvSystem, "1246", "NONE"},
        {d.m_rvSystem, "1251", " Off"},
        {d.m_rvCorrect, "1235", "OFF"},
        {d.m_rvSystem, "1244", "LOW"},
    };
    for (const auto& s : shown)
        EXPECT_EQ(QString::fromUtf8(s.text), Text(s.page, s.id)) << s.id;
    EXPECT_EQ(-5, d.m_rvVideo.m_nBrightness) << "a signed byte";
    EXPECT_EQ(QStringLiteral("192.168.0.100"), In<CIPAddressCtrl>(d.m_rvNetwork, "1213")->Field(0)->text() + "." +
                                                   In<CIPAddressCtrl>(d.m_rvNetwork, "1213")->Field(1)->text() + "." +
                                                   In<CIPAddressCtrl>(d.m_rvNetwork, "1213")->Field(2)->text() + "." +
                                                   In<CIPAddressCtrl>(d.m_rvNetwork, "1213")->Field(3)->text());
    EXPECT_FALSE(In<QComboBox>(d.m_rvSystem, "1246")->isEnabled());
    for (const char* id : {"1185", "1186", "1194"})
        EXPECT_FALSE(In<QWidget>(d.m_rvVideoSize, id)->isEnabled()) << "HDMI mode 8: " << id;
    EXPECT_TRUE(In<QWidget>(d.m_rvVideoSize, "1193")->isEnabled());
    EXPECT_EQ(50, In<SpinButton>(d.m_rvCorrect, "1234")->Upper());
    // The first block comes before the system message: an older system until the word arrives.
    EXPECT_TRUE(In<QPushButton>(d.m_rvSystem, "1278")->isEnabled());

    // Isotherm mode bits that name no mode, and a rotation pair that names none.
    for (std::uint8_t bits : {5, 6}) {
        Refill(sim, 295, {bits});
        EXPECT_EQ(QStringLiteral(" Off"), Text(d.m_rvSystem, "1251")) << int(bits);
    }
    // The pair (1, 1) from before had selected " M + F". Since (2, 0) matches no entry, the list
    // has to stay there instead of jumping to another one.
    Refill(sim, 16, {2, 0});
    EXPECT_EQ(QStringLiteral(" M + F"), Text(d.m_rvVideo, "1202")) << "(2, 0) leaves the rotation";

    // "Motorized" follows bytes 341 and 342 once the system word is current.
    ASSERT_TRUE(Pump([&] { return m_app.CamData().systemValue == 0x01000300u; }));
    const struct {
        std::uint8_t b341, b342;
        bool enabled;
    } motorized[] = {{0, 0, false}, {1, 0, true}, {0, 2, true}};
    for (const auto& m : motorized) {
        Refill(sim, 341, {m.b341, m.b342});
        EXPECT_EQ(m.enabled, In<QPushButton>(d.m_rvSystem, "1278")->isEnabled()) << int(m.b341) << int(m.b342);
    }
    // Mark 0 covers the whole log, connection included. A control that took its own filling for a
    // user's change would show up here as a setting sent.
    EXPECT_TRUE(SentSince(sim, 0).empty()) << "filling the pages sends nothing";
    Click(d.m_rvSystem, "1278");
    EXPECT_TRUE(d.m_rvSystem.m_pMotorizedDlg->IsOpen());
    unsigned width = 0, height = 0;
    RvImageSize(sim.State().block[5], width, height);
    // Guards the comparison below it: with a size code that gives no size, two zeros would agree
    // and prove nothing.
    EXPECT_NE(0u, width);
    EXPECT_EQ(width, d.m_rvSystem.m_pMotorizedDlg->m_nImageWidth);
    d.m_rvSystem.m_pMotorizedDlg->hide();
    Click(d.m_rvAlarmConfig, "1244");
    EXPECT_TRUE(d.m_rvAlarmConfig.m_pRoiSetupDlg->IsOpen());
    // The ten ROI entries lie 16 bytes apart from byte 135 and end at 294, just before the
    // isotherm mode at 295. Only the first 15 bytes of each are compared; the last one is left
    // out.
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_EQ(
            0, std::memcmp(&d.m_rvAlarmConfig.m_pRoiSetupDlg->m_rois[k], sim.State().block.data() + 135 + 16 * k, 15))
            << k;
    d.m_rvAlarmConfig.m_pRoiSetupDlg->hide();
}

// Runs a table of user actions on one connection and compares the exact list of messages for each.
// The rows build on one another: the camera keeps each change, so moving or removing a row changes
// what later rows must expect.
TEST_F(RvPagesSimTest, UserChangesReachTheCamera) {
    auto& sim = StartSim(Model(0x21));
    sim.PatchBlock(80, {5});
    sim.PatchBlock(6, {0});
    sim.PatchBlock(93, {10, 0, 10, 0, 10, 0, 10, 0});
    sim.PatchBlock(81, {40});
    sim.PatchBlock(84, {0, 0, 0});
    sim.PatchBlock(133, Le16(-50));
    // ROI 05's alarm (entry 8): on, output 2, below, -20.0 degrees, 7 seconds.
    sim.PatchBlock(384 + 8 * 8, {1, 2, 1, 0, 0x38, 0xFF, 7, 0});
    // The modes on offer are 2, 5, 8 and 9, and 255 fills the rest. The list gives 8 no place, so
    // index 2 means mode 9, as the "HDMI mode" row expects.
    sim.PatchBlock(331, {2, 5, 8, 9, 255, 255, 255, 255});
    sim.PatchBlock(109, {5});
    sim.PatchBlock(295, {0, 0});
    // Temperatures are kept in tenths: a maximum of 50.0 and a minimum of -10.0. In the isotherm
    // messages the minimum travels as a 32-bit word, so -100 becomes 0xFFFFFF9C.
    sim.PatchBlock(297, Le16(500));
    sim.PatchBlock(299, Le16(-100));
    sim.PatchBlock(8, {255});
    sim.PatchBlock(301, std::vector<std::uint8_t>(12, 0));
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    EXPECT_EQ(QStringLiteral("-5.0"), Text(d.m_rvCorrect, "1228"));
    EXPECT_EQ(QStringLiteral("23.0"), Text(d.m_rvCorrect, "1233"));

    // The upper half of the correction word carries 95 and 100 in a byte each. The "Set
    // Correction" row puts the offset into the lower half, where -5.0 degrees, or -50 tenths, is
    // 0xFFCE.
    const std::uint32_t ratios = (95u << 8 | 100u) << 16;
    const struct Row {
        const char* what;
        std::function<void()> act;
        std::vector<Sent> sent;
    } rows[] = {
        {"Display Icon off", [&] { Choose(d.m_rvDisplay, "1176", 0); }, {{setting::rv::kDisplayIcon, 0}}},
        {"Temperature Type", [&] { Choose(d.m_rvDisplay, "1184", 1); }, {{setting::kTempUnit, 1}}},
        {"Set TV",
         [&] { Click(d.m_rvVideoSize, "1193"); },
         {{setting::rv::kTvMargins, 0, 10u << 16 | 10u, 10u << 16 | 10u}}},
        {"TV width two steps of 4 down, then Set TV",
         [&] {
             // Each step takes 4 off the width. Two steps make it 8 narrower, 4 from each side, so
             // both horizontal margins go from 10 to 14 while the vertical ones stay at 10. The
             // arrows send nothing themselves; the button does.
             Arrow(d.m_rvVideoSize, "1180", false);
             Arrow(d.m_rvVideoSize, "1180", false);
             Click(d.m_rvVideoSize, "1193");
         },
         {{setting::rv::kTvMargins, 0, 14u << 16 | 14u, 10u << 16 | 10u}}},
        {"Brightness 40 up", [&] { Arrow(d.m_rvVideo, "1199", true); }, {}},
        {"Brightness 40 down", [&] { Arrow(d.m_rvVideo, "1199", false); }, {{setting::rv::kBrightness, 39}}},
        {"Brightness from 0 down",
         [&] {
             // The step goes to -1, which the 16-bit value word carries as 0xFFFF. The camera
             // keeps only the low byte, hence the 0xFF expected at byte 81 at the end.
             Refill(sim, 81, {0});
             Arrow(d.m_rvVideo, "1199", false);
         },
         {{setting::rv::kBrightness, 0xFFFF}}},
        {"Contrast at -10 down",
         [&] {
             // 0xF6 is -10, the lowest contrast, so the step changes nothing and no message may go
             // out. The camera ID further down behaves differently: at its limit it still sends
             // 255.
             Refill(sim, 82, {0xF6});
             Arrow(d.m_rvVideo, "1200", false);
         },
         {}},
        {"Rotation", [&] { Choose(d.m_rvVideo, "1202", 3); }, {{setting::rv::kRotation, 3}}},
        {"Palette", [&] { Choose(d.m_rvVideo, "1203", 6); }, {{setting::kPalette, 6}}},
        {"NUC mode, time, threshold",
         [&] {
             // Each of the three lists sends the whole NUC setting: the mode as the value, the
             // time in the upper half of p1 and the threshold in the lower half. The message
             // therefore grows with each choice while the earlier choices stay in it.
             Choose(d.m_rvNuc, "1209", 2);
             Choose(d.m_rvNuc, "1211", 2);
             Choose(d.m_rvNuc, "1210", 3);
         },
         {{setting::rv::kNucMode, 2, 0},
          {setting::rv::kNucMode, 2, 2u << 16},
          {setting::rv::kNucMode, 2, 2u << 16 | 3u}}},
        {"NUC once", [&] { Click(d.m_rvNuc, "1208"); }, {{setting::rv::kNucNow, 0}}},
        {"DHCP on, then Set Network",
         [&] {
             Choose(d.m_rvNetwork, "1212", 1);
             for (const char* id : {"1213", "1214", "1215"})
                 EXPECT_FALSE(In<QWidget>(d.m_rvNetwork, id)->isEnabled()) << "DHCP on: " << id;
             // Choosing DHCP only changes the page; the network setting may leave with the button
             // alone. The empty check comes first because back() on an empty list is undefined.
             EXPECT_TRUE(SentSince(sim, 0).empty() || SentSince(sim, 0).back().code != setting::kNetwork);
             Click(d.m_rvNetwork, "1216");
         },
         {{setting::kNetwork, 1, 0xC0A80064u, 0xFFFFFF00u, 0xC0A80001u}}},
        {"Set Alarm02",
         [&] {
             Choose(d.m_rvAlarmOut, "1223", 1);
             Choose(d.m_rvAlarmOut, "1224", 5);
             Arrow(d.m_rvAlarmOut, "1225", true, 5);
             Click(d.m_rvAlarmOut, "1228");
         },
         {{setting::rv::kAlarmOutput, 1, 1u << 24 | 5u << 16 | 5u << 8}}},
        {"Set Correction", [&] { Click(d.m_rvCorrect, "1231"); }, {{setting::kCorrection, 0, ratios | 0xFFCEu, 0}}},
        {"Set Alarm on ROI 05",
         [&] {
             // List entry 8 is ROI 05, which the message numbers as 15. The page shows Fahrenheit
             // by now, yet the word must still hold the limit in tenths of a Celsius degree:
             // 0xFF38 is -200.
             Choose(d.m_rvAlarmConfig, "1233", 8);
             Click(d.m_rvAlarmConfig, "1243");
         },
         {{setting::rv::kTempAlarm, 15, 1u << 24 | 2u << 16 | 1u << 8, 7u << 16 | 0xFF38u}}},
        {"TV mode declined",
         [&] {
             m_colourUi.answer = pagekit::IDNO;
             Choose(d.m_rvSystem, "1245", 1);
             EXPECT_EQ(0, In<QComboBox>(d.m_rvSystem, "1245")->currentIndex()) << "the list goes back";
         },
         {}},
        {"TV mode",
         [&] {
             // The answer has to go back to yes here, since the HDMI row below asks the same
             // reboot question and would otherwise send nothing.
             m_colourUi.answer = pagekit::IDYES;
             Choose(d.m_rvSystem, "1245", 1);
         },
         {{setting::kTvMode, 1}}},
        {"HDMI mode", [&] { Choose(d.m_rvSystem, "1246", 2); }, {{setting::rv::kHdmiMode, 9}}},
        {"Protocol", [&] { Choose(d.m_rvSystem, "1247", 2); }, {{setting::rv::kProtocol, 2}}},
        {"ID at 255 up", [&] { Arrow(d.m_rvSystem, "1250", true); }, {{setting::kCameraId, 255}}},
        {"Isotherm maximum below",
         [&] { Choose(d.m_rvSystem, "1251", 1); },
         {{setting::rv::kIsothermMode, 0, 2, 500, 0xFFFFFF9Cu}}},
        {"Isotherm transparency",
         [&] { Click(d.m_rvSystem, "1253"); },
         {{setting::rv::kIsothermMode, 0, 2u << 8 | 2u, 500, 0xFFFFFF9Cu}}},
        {"Isotherm maximum step",
         [&] { Arrow(d.m_rvSystem, "1203", true); },
         {{setting::rv::kIsothermMode, 0, 2u << 8 | 2u, 501, 0xFFFFFF9Cu}}},
        {"Below colour", [&] { Click(d.m_rvSystem, "1255"); }, {{setting::rv::kIsothermColours, 0, 0, 0x00332211u, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Lets the row before it finish, so that a late message falls before the mark and isn't
        // counted for this row.
        Settle();
        const std::size_t mark = sim.Received().size();
        row.act();
        ASSERT_TRUE(Synced(sim));
        EXPECT_EQ(row.sent, SentSince(sim, mark));
    }
    EXPECT_EQ(1, m_app.TempUnit()) << "the Display page's type is the application's unit";
    EXPECT_EQ(1, In<QComboBox>(d.m_rvSystem, "1245")->currentIndex());
    // The limit of -20.0 Celsius shown in the unit chosen by the second row: -20 x 1.8 + 32 =
    // -4.0.
    EXPECT_EQ(QStringLiteral("-4.0"), Text(d.m_rvAlarmConfig, "1245"));
    EXPECT_EQ(1, sim.State().nucRuns);
    // What came back: the camera took every setting into its block.
    const auto b = sim.State().block;
    // Pairs of block offset and expected byte. For 16-bit fields the low byte is enough: the
    // isotherm maximum, raised from 500 to 501 or 0x01F5, must show 0xF5 at byte 297.
    const std::pair<int, int> bytes[] = {{80, 0},  {21, 1},  {93, 14}, {95, 14},    {97, 10},    {81, 0xFF},  {16, 1},
                                         {17, 1},  {23, 6},  {84, 2},  {85, 2},     {86, 3},     {22, 1},     {114, 1},
                                         {115, 5}, {116, 5}, {117, 0}, {133, 0xCE}, {448, 1},    {452, 0x38}, {6, 1},
                                         {109, 9}, {92, 2},  {295, 2}, {296, 2},    {297, 0xF5}, {305, 0x11}};
    for (const auto& [offset, value] : bytes)
        EXPECT_EQ(value, b[static_cast<std::size_t>(offset)]) << "byte " << offset;

    EXPECT_EQ(3, m_colourUi.Count(QStringLiteral("Camera will be rebooted after setting."))) << "declined TV, TV, HDMI";
    EXPECT_EQ(QStringLiteral("Information"), m_colourUi.boxes.back().caption);
}

// A setting the camera refuses leaves its list showing what the camera holds, chosen by keys as the
// user chooses (Space opens the list, Down, Enter); one the camera takes keeps the choice.
TEST_F(RvPagesSimTest, ARefusedListShowsTheCamerasValueAgain) {
    camsim::Options o = Model(0x21);
    o.nakCodes = {setting::rv::kDisplayIcon};
    auto& sim = StartSim(o);
    // Both lists start at their first entry, so one press of Down must choose index 1.
    sim.PatchBlock(field::kDisplayIcon.offset, {0});
    sim.PatchBlock(field::kCenterIndicator.offset, {0});
    ASSERT_TRUE(user::Show(Dlg()));
    ASSERT_TRUE(ConnectTo(sim));
    ASSERT_TRUE(Synced(sim));
    CRVDisplayDlg& page = Dlg().m_rvDisplay;
    const auto chooseOn = [](QComboBox* list) {
        ASSERT_TRUE(user::Activate(list));
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Space);
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(nullptr, popup) << "Space opens the list";
        // The keys go to the widget that holds the focus inside the popup, or to the popup itself
        // if none does.
        QWidget* view = popup->focusWidget() ? popup->focusWidget() : popup;
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
    };
    auto* icon = In<QComboBox>(page, "1176");
    ASSERT_EQ(0, icon->currentIndex());
    m_colourUi.boxes.clear();
    const std::size_t mark = sim.Received().size();
    chooseOn(icon);
    ASSERT_TRUE(Pump([&] { return !SentSince(sim, mark).empty(); })) << "the choice reaches the camera";
    EXPECT_EQ((std::vector<Sent>{{setting::rv::kDisplayIcon, 1}}), SentSince(sim, mark));
    // The refusal arrives after the setting has gone out, so this is a second wait: both the
    // message box and the list's return to index 0 have to happen.
    ASSERT_TRUE(Pump([&] { return !m_colourUi.boxes.empty() && icon->currentIndex() == 0; }))
        << "the list still shows " << icon->currentText().toStdString();
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ(QStringLiteral("This function not supported within a connected camera."), m_colourUi.boxes[0].text);
    EXPECT_EQ(1u, m_colourUi.boxes.size());
    EXPECT_EQ(0, icon->currentIndex());
    EXPECT_EQ(0u, page.m_nDisplayIcon);
    EXPECT_EQ(0, sim.State().block[field::kDisplayIcon.offset]) << "the camera stays Off";
    Shot(QStringLiteral("dravel_rv_display_refused"));

    auto* center = In<QComboBox>(page, "1177");
    chooseOn(center);
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ(1, center->currentIndex());
    EXPECT_EQ(1, sim.State().block[field::kCenterIndicator.offset]);
    EXPECT_EQ(1u, m_colourUi.boxes.size());
}

TEST_F(RvPagesSimTest, RangeChangeAsksForTheBlockAgain) {
    auto& sim = StartSim(Model(0x21));
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    EXPECT_EQ(QStringLiteral("HIGH"), In<QComboBox>(d.m_rvSystem, "1244")->itemText(1));
    Settle();
    const std::size_t mark = sim.Received().size();
    Choose(d.m_rvSystem, "1244", 1);
    ASSERT_TRUE(Synced(sim));
    const auto received = sim.Received();
    std::vector<std::uint16_t> ids;
    for (std::size_t i = mark; i < received.size(); ++i)
        if (received[i].id != packet::kAlive) // keep-alives come as they come
            ids.push_back(received[i].id);
    // At least three packets: the setting, the page's own block request and the request Synced
    // makes. With only two, the 36 below could be the test's own.
    ASSERT_GE(ids.size(), 3u);
    EXPECT_EQ(39, ids[0]);
    EXPECT_EQ(36, ids[1]) << "the block again, before the test's own request";
    EXPECT_EQ((std::vector<Sent>{{setting::kTempRange, 1}}), SentSince(sim, mark));
    EXPECT_TRUE(m_ui.boxes.empty() && m_colourUi.boxes.empty()) << "no reboot question above model 32";
    // The new range's limits bound the isotherm limits: 0.0 to 650.0.
    EXPECT_EQ(6500, In<SpinButton>(d.m_rvSystem, "1203")->Upper());
    EXPECT_EQ(1, d.m_rvSystem.m_nTempRangeIndex);
}

TEST_F(RvPagesSimTest, LevelAndSpanThroughTheRangeTable) {
    auto& sim = StartSim(Model(0x21, 0x22));
    // Range 0 from -20.0 to 120.0 degrees over raw 1000 to 9960: 64 counts a degree, so raw =
    // 1000 + (t + 20) x 64 exactly. Manual limits 2280 (0.0) and 6120 (60.0); manual AGC.
    sim.PatchBlock(347, Le16(-200));
    sim.PatchBlock(349, Le16(1200));
    sim.PatchBlock(355, Le16(1000));
    sim.PatchBlock(357, Le16(9960));
    // The maximum lies before the minimum in the block, at bytes 88 and 90.
    sim.PatchBlock(88, Le16(6120));
    sim.PatchBlock(90, Le16(2280));
    sim.PatchBlock(14, {0});
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    CRVImageDlg21& page = d.m_rvImage21;
    EXPECT_EQ(&page, d.m_rvTabs->widget(3));
    QSlider* level = In<QSlider>(page, "1286");
    QSlider* span = In<QSlider>(page, "1290");
    // In tenths of a degree. The level stays 10.0 degrees inside the range at both ends, -10.0 to
    // 110.0, and the span may reach the 120.0 degrees between them.
    EXPECT_EQ(-100, level->minimum());
    EXPECT_EQ(1100, level->maximum());
    EXPECT_EQ(0, span->minimum());
    EXPECT_EQ(1200, span->maximum());
    EXPECT_EQ(QString::fromUtf8("Level:(-10.0°C~110.0°C)"), In<QGroupBox>(page, "1295")->title());
    // The level is the middle of the manual limits and the span their distance: 0.0 and 60.0 give
    // 30.0 and 60.0.
    EXPECT_EQ(300, level->value());
    EXPECT_EQ(600, span->value());
    EXPECT_EQ(QString::fromUtf8("30.0°C,86.0°F"), Text(page, "1287"));
    EXPECT_EQ(QString::fromUtf8("60.0°C,108.0°F"), Text(page, "1291")) << "a span takes no offset";

    // A drag of five steps sends once, after the bar rests: 30.5 +- 30.0 is 0.5 to 60.5 degrees.
    Settle();
    std::size_t mark = sim.Received().size();
    for (int i = 0; i < 5; ++i)
        level->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_TRUE(Pump([&] { return !SentSince(sim, mark).empty(); }));
    ASSERT_TRUE(Synced(sim));
    // By the formula above, 0.5 degrees is 1000 + 20.5 x 64 = 2312 and 60.5 degrees is 1000 + 80.5
    // x 64 = 6152. The minimum goes out before the maximum.
    const std::vector<Sent> window = {{setting::rv::kManualMin, 2312}, {setting::rv::kManualMax, 6152}};
    EXPECT_EQ(window, SentSince(sim, mark));

    // In Fahrenheit the same bar positions send the same counts.
    Choose(d.m_rvDisplay, "1184", 1);
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ(305, level->value()) << "the camera's new limits show the same level";
    mark = sim.Received().size();
    Click(page, "1288");
    Click(page, "1289");
    ASSERT_TRUE(Synced(sim));
    // "<<" then ">>": 30.4 +- 30.0 first, then the window of the drag again.
    const std::vector<Sent> twice = {
        {setting::rv::kManualMin, 2306}, {setting::rv::kManualMax, 6146}, window[0], window[1]};
    // The counts are rounded to the nearest: 0.4 degrees gives 2305.6, sent as 2306, and 60.4
    // degrees gives 6145.6, sent as 6146.
    EXPECT_EQ(twice, SentSince(sim, mark));

    // ">>" at the bar's end moves nothing and sends nothing.
    ASSERT_TRUE(page.SetLevelPos(1100));
    mark = sim.Received().size();
    Click(page, "1289");
    ASSERT_TRUE(Synced(sim));
    EXPECT_TRUE(SentSince(sim, mark).empty());

    // Auto sends only the mode and greys the bars; Manual sends the mode and the window.
    mark = sim.Received().size();
    Choose(page, "1285", 1);
    EXPECT_FALSE(level->isEnabled());
    EXPECT_FALSE(In<QWidget>(page, "1293")->isEnabled());
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ((std::vector<Sent>{{setting::kAgcMode, 1}}), SentSince(sim, mark));
    mark = sim.Received().size();
    Choose(page, "1285", 0);
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ((std::vector<std::uint16_t>{setting::kAgcMode, setting::rv::kManualMin, setting::rv::kManualMax}),
              CodesSince(sim, mark));
    EXPECT_EQ(0, SentSince(sim, mark)[0].value);
    EXPECT_TRUE(level->isEnabled());
}

// On this model the fourth tab is the page with manual limits in raw counts, and the temperature
// ranges are fixed in the program instead of being read from the camera's table.
TEST_F(RvPagesSimTest, ModelThirtyTwoManualLimitsAndFixedRanges) {
    auto& sim = StartSim(Model(0x20, 0x20));
    sim.PatchBlock(14, {0});
    sim.PatchBlock(7, {1});
    sim.PatchBlock(297, Le16(9000));
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    CRVImageDlg& page = d.m_rvImage;
    EXPECT_EQ(&page, d.m_rvTabs->widget(3));

    // "Manual MAX" held: 1 at once, 5 after 4 s, 20 after 8 s, 50 after 12 s, on the injected clock.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    Settle();
    std::size_t mark = sim.Received().size();
    for (bool up : {true, false}) {
        auto* spin = In<SpinButton>(page, "1203");
        // The spin control reads the time from this local variable, so the test moves through 13
        // seconds of holding without waiting.
        spin->SetClock([&now] { return now; });
        QToolButton* arrow = up ? spin->UpButton() : spin->DownButton();
        const auto pressedAt = now;
        // The press itself sends the first step of 1. The four calls of RepeatHeld then add 5, 20,
        // 50 and 50, which makes five messages for each direction.
        emit arrow->pressed();
        for (int seconds : {4, 8, 12, 13}) {
            now = pressedAt + std::chrono::seconds(seconds);
            spin->RepeatHeld();
        }
        emit arrow->released();
        spin->RepeatHeld(); // released: nothing
    }
    ASSERT_TRUE(Synced(sim));
    // Downward steps are the same numbers negated in 16 bits: -1 is 0xFFFF, -5 is 0xFFFB, -20 is
    // 0xFFEC and -50 is 0xFFCE.
    const std::vector<Sent> steps = {{setting::rv::kManualMaxStep, 1},      {setting::rv::kManualMaxStep, 5},
                                     {setting::rv::kManualMaxStep, 20},     {setting::rv::kManualMaxStep, 50},
                                     {setting::rv::kManualMaxStep, 50},     {setting::rv::kManualMaxStep, 0xFFFF},
                                     {setting::rv::kManualMaxStep, 0xFFFB}, {setting::rv::kManualMaxStep, 0xFFEC},
                                     {setting::rv::kManualMaxStep, 0xFFCE}, {setting::rv::kManualMaxStep, 0xFFCE}};
    EXPECT_EQ(steps, SentSince(sim, mark));
    EXPECT_EQ(0, page.m_nManualMax) << "a step leaves the members";

    // A number past the top is cut to 16383, the largest 14-bit count, in both the member and the
    // field. Text that is no number counts as 0.
    In<QLineEdit>(page, "1207")->setText(QStringLiteral("20000"));
    EXPECT_EQ(16383, page.m_nManualMax);
    EXPECT_EQ(QStringLiteral("16383"), Text(page, "1207"));
    In<QLineEdit>(page, "1208")->setText(QStringLiteral("x"));
    EXPECT_EQ(0, page.m_nManualMin);

    // " High" of the two fixed ranges: the isotherm limits run from 0.0 to 650.0, a stored 900.0
    // is pulled in.
    auto* isoMax = In<SpinButton>(d.m_rvSystem, "1203");
    EXPECT_EQ(0, isoMax->Lower());
    EXPECT_EQ(6500, isoMax->Upper());
    EXPECT_EQ(6500, d.m_rvSystem.m_nIsoMaxTemp);
    EXPECT_EQ(QStringLiteral(" High"), Text(d.m_rvSystem, "1244"));
    // A range code past the two ranges bounds nothing.
    Refill(sim, 7, {5});
    // The stored 900.0 comes back, because pulling it in to 650.0 changed only the page and not
    // the camera's block.
    EXPECT_EQ(9000, d.m_rvSystem.m_nIsoMaxTemp);
    Refill(sim, 7, {0});
    EXPECT_EQ(-200, isoMax->Lower());
    EXPECT_EQ(1200, d.m_rvSystem.m_nIsoMaxTemp);

    // A declined reboot question for the range sends nothing and restores the list.
    m_ui.answer = pagekit::IDNO;
    pagekit::SetUi(&m_ui);
    mark = sim.Received().size();
    Choose(d.m_rvSystem, "1244", 1);
    ASSERT_TRUE(Synced(sim));
    EXPECT_TRUE(SentSince(sim, mark).empty());
    EXPECT_EQ(QStringLiteral(" Normal"), Text(d.m_rvSystem, "1244"));
    m_ui.answer = pagekit::IDYES;
    mark = sim.Received().size();
    Choose(d.m_rvSystem, "1244", 1);
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ((std::vector<Sent>{{setting::kTempRange, 1}}), SentSince(sim, mark)) << "no block request at model 32";
}

TEST_F(RvPagesSimTest, ScreenshotsOfTheTenPages) {
    auto& sim = StartSim(Model(0x21));
    ASSERT_TRUE(ConnectTo(sim));
    // Walks the tabs by their count and names each picture after its index and its tab text in
    // lower case with underscores. Apart from the picture, it only checks that the page has
    // controls at all.
    for (int i = 0; i < Dlg().m_rvTabs->count(); ++i) {
        Dlg().m_rvTabs->setCurrentIndex(i);
        Settle();
        QString name = Dlg().m_rvTabs->tabText(i).toLower();
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        Shot(QStringLiteral("rv_%1_%2").arg(i).arg(name));
        EXPECT_FALSE(Dlg().m_rvTabs->widget(i)->findChildren<QWidget*>().isEmpty()) << i;
    }
}

} // namespace
} // namespace dravel_test
