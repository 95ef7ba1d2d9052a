// The WZ Video, Display, Comm, System and Isotherm pages in the dialog against the camera
// simulator: what each control changes in the camera, what comes back after a reconnect, the
// factory values, and the pages' crossings (unit, range, spot controls).
#include "DravelTestKit.h"
#include "qv_link/QvByteReader.h"
#include "PageControls.h"
#include "UserInput.h"

#include "platform/ui/SpinButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QApplication>
#include <QTabBar>
#include <QTimer>

#include <functional>

namespace dravel_test {
namespace {

// Reads a 16-bit number stored low byte first, so bytes 0x2D 0x01 at the offset give 301. The int
// offset is cast to size_t before the read, so a negative one would turn into a huge index.
std::uint16_t U16(const std::vector<std::uint8_t>& b, int offset) {
    return qvlink::ByteReader(b).LE16At(static_cast<std::size_t>(offset));
}
// The four-byte counterpart of U16, used for colours and network fields; the byte at the given
// offset is the lowest of the result.
std::uint32_t U32(const std::vector<std::uint8_t>& b, int offset) {
    return qvlink::ByteReader(b).LE32At(static_cast<std::size_t>(offset));
}

// Adds only the model and range setup to DravelTest; the dialog, the recorded message boxes in
// m_ui and the waiting helpers come from the kit. Tests that need other simulator options call
// StartSim directly instead.
class WzPagesSimTest : public DravelTest {
protected:
    // Byte 129 is written before the caller connects, because the dialog takes the camera's block
    // when it connects. With it set on a model above 10 the System page shows its range group. The
    // returned reference is the simulator the test goes on to patch and inspect.
    camsim::Simulator& StartWz(std::uint8_t model, bool highRange) {
        auto& sim = StartSim(Model(model));
        if (highRange)
            sim.PatchBlock(129, {1});
        return sim;
    }
};

// A Set the camera refuses says the camera's reason, never that it was done: the pages with a box of
// their own say it in that box, a page without one gets the dialog's box; a Set taken still says done.
TEST_F(WzPagesSimTest, ASetTheCameraRefusesSaysWhyNeverCompleted) {
    const QString notSupported = QStringLiteral("This function not supported within a connected camera.");
    // The page is given as a function because the table is built before the loop asks for the
    // dialog; each case picks its page when the button is about to be clicked. An empty refused
    // list means that the camera takes everything.
    struct Case {
        const char* what;
        std::uint8_t model;
        std::vector<std::uint16_t> refused;
        std::function<QWidget&(CDravelDlg&)> page;
        const char* button;
        QString box;
    };
    const auto comm = [](CDravelDlg& d) -> QWidget& { return d.m_tabThree; };
    // The first two cases differ in how many codes one click has refused: two refusals must still
    // end in one box, and one refusal beside an accepted ID must not produce "Completed". The case
    // with nothing refused proves that the success text can still appear.
    const Case cases[] = {
        {"WZ Comm, both refused", 0x11, {setting::kCameraId, setting::kBaudRate}, comm, "1029", notSupported},
        {"WZ Comm, the baud rate refused", 0x11, {setting::kBaudRate}, comm, "1029", notSupported},
        {"WZ IP", 0x11, {setting::kNetwork}, comm, "1031", notSupported},
        {"WZ Alarm",
         0x11,
         {setting::wz::kAlarmFunction[1]},
         [](CDravelDlg& d) -> QWidget& { return d.m_tabAlarm; },
         "1072",
         notSupported},
        {"WZ Comm, taken", 0x11, {}, comm, "1029", QStringLiteral("Completed RS-485 setting.")},
        {"RV Network",
         0x21,
         {setting::kNetwork},
         [](CDravelDlg& d) -> QWidget& { return d.m_rvNetwork; },
         "1216",
         notSupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camsim::Options o = Model(c.model);
        // The refusals are part of the options, so they have to be filled in before StartSim
        // receives them.
        o.nakCodes = c.refused;
        auto& sim = StartSim(o);
        ASSERT_TRUE(ConnectTo(sim));
        // Cleared after connecting, so that the counts below cover only what the click on the
        // page's button brings up.
        m_ui.boxes.clear();
        Click(c.page(Dlg()), c.button);
        ASSERT_TRUE(Pump([&] { return !m_ui.boxes.empty(); }));
        // Every refusal has come and gone through the dialog: still the one box.
        ASSERT_TRUE(Pump([&] { return sim.State().settingsRefused == static_cast<int>(c.refused.size()); }));
        // The waits above end as soon as their condition holds; settling gives a surplus box the
        // time to show up before the count is compared.
        Settle();
        // The failure message may call back() because the first wait has already made sure that
        // the list is not empty.
        ASSERT_EQ(1u, m_ui.boxes.size()) << m_ui.boxes.back().text.toStdString();
        EXPECT_EQ(c.box, m_ui.boxes.front().text);
        EXPECT_EQ(1u, Dlg().m_nConnected) << "a refusal keeps the connection";
        // Button looks on the dialog itself, not on the page, which has ids of its own. The click
        // ends the connection, so the next case can start a simulator with other options.
        Button("1022")->click();
    }
}

// A Set is told as the camera answers it, however late: taken, refused with its reason (also
// after the wait's bound), or not answered at all. The window takes input while the camera takes
// its time, and a refused page shows the camera's values again.
TEST_F(WzPagesSimTest, ASetIsToldAsTheCameraAnswersItHoweverLate) {
    const QString notSupported = QStringLiteral("This function not supported within a connected camera.");
    const QString silent = QStringLiteral("The camera did not answer the setting; it may not have taken it.");
    // The boxes list holds the expected texts in the order they appear. Silence is a separate flag
    // because a camera that never answers is not the same as one with a long delay: it leaves only
    // the first message, with no reason following it.
    struct Case {
        const char* what;
        int delayMs;
        bool silent;
        std::vector<std::uint16_t> refused;
        const char* button;
        QStringList boxes;
    };
    // The two delays must stay on either side of the dialog's waiting bound. At 3000 ms the
    // camera's answer is the only box; at 7000 ms the wait runs out first, so the unanswered
    // message comes and the refusal follows as a second box. Changing the bound may mean changing
    // these numbers.
    const Case cases[] = {
        {"RS-485 refused 3 s late", 3000, false, {setting::kCameraId, setting::kBaudRate}, "1029", {notSupported}},
        {"IP taken 3 s late", 3000, false, {}, "1031", {QStringLiteral("Completed IP setting.")}},
        {"RS-485 refused after the wait's bound", 7000, false, {setting::kBaudRate}, "1029", {silent, notSupported}},
        {"RS-485 to a camera that does not answer", 0, true, {}, "1029", {silent}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        camsim::Options o = Model(0x11);
        o.nakCodes = c.refused;
        o.answerDelayMs = c.delayMs;
        auto& sim = StartSim(o);
        CDravelDlg& d = Dlg();
        ASSERT_TRUE(user::Show(d));
        ASSERT_TRUE(ConnectTo(sim));
        ASSERT_TRUE(Applied(sim));
        QTabBar* tabs = d.m_wzTabs->tabBar();
        user::ClickAt(tabs, tabs->tabRect(d.m_wzTabs->indexOf(&d.m_tabThree)).center());
        auto* id = In<QLineEdit>(d.m_tabThree, "1028");
        auto* baud = In<QComboBox>(d.m_tabThree, "1030");
        // The test types 9 and later tells a restored ID from an accepted one by that text, so the
        // camera must not hold 9 to begin with.
        ASSERT_NE(QStringLiteral("9"), id->text());
        user::TypeInto(id, QStringLiteral("9"));
        // Picks an index that differs from the current one in either case: 4 becomes 3, anything
        // else becomes 4. Otherwise a refused baud rate would look the same before and after the
        // page is put back.
        user::ChooseByKeys(baud, baud->currentIndex() == 4 ? 3 : 4);
        // The camera falls silent only now, since connecting and loading the pages needed its
        // answers.
        if (c.silent)
            sim.SetSilent(true);
        m_ui.boxes.clear();
        user::ClickAt(In<QPushButton>(d.m_tabThree, c.button));
        // Checked right after the click with no pumping between: a Set that waited inside its
        // click handler would already have produced its box here.
        EXPECT_TRUE(m_ui.boxes.empty()) << "the Set waits for the camera without holding the window";
        // Changes the tab while the answer is still outstanding; the Comm page must be told the
        // outcome even though it is no longer the current page.
        user::ClickAt(tabs, tabs->tabRect(d.m_wzTabs->indexOf(&d.m_tabOne)).center());
        EXPECT_EQ(&d.m_tabOne, d.m_wzTabs->currentWidget()) << "the window takes input meanwhile";
        ASSERT_TRUE(Pump([&] { return m_ui.boxes.size() >= static_cast<std::size_t>(c.boxes.size()); }));
        if (!c.refused.empty()) {
            // What the camera holds: what it refused is shown as it was, what it took as chosen.
            const auto holds = [&] {
                // The block is fetched anew on each poll, because the camera may still be applying
                // the accepted part while the page is being refreshed.
                const auto block = sim.State().block;
                return id->text() == QString::number(block[field::kCameraId.offset]) &&
                       baud->currentIndex() == block[field::kBaudRate.offset];
            };
            EXPECT_TRUE(Pump(holds)) << id->text().toStdString() << ", " << baud->currentIndex();
            // With both codes refused the ID must have gone back, so both sides are true. With
            // only the baud rate refused the camera took the ID, the field keeps 9 and both sides
            // are false.
            EXPECT_EQ(c.refused.size() == 2, id->text() != QStringLiteral("9")) << "a refused ID shows the camera's";
        }
        // The earlier wait accepts any number of boxes from the expected count upwards; after
        // settling, the whole list is compared, so an extra or misplaced message fails.
        Settle();
        QStringList told;
        for (const auto& box : m_ui.boxes)
            told << box.text;
        EXPECT_EQ(c.boxes, told);
        EXPECT_EQ(1u, d.m_nConnected);
        // Only the case that outlasts the bound expects two boxes, so the pictures are taken once.
        if (c.boxes.size() == 2) {
            user::ClickAt(tabs, tabs->tabRect(d.m_wzTabs->indexOf(&d.m_tabThree)).center());
            SaveShot(d, QStringLiteral("dravel_comm_refused_late"));
            // The boxes as the user sees them.
            for (int i = 0; i < 2; ++i) {
                // The timer is queued before the box opens, because a modal box holds this code
                // until it is closed. Its event loop runs the timer, which takes the picture and
                // closes the box. Without this the test would stop at MessageBox.
                QTimer::singleShot(0, [i] {
                    if (QWidget* box = QApplication::activeModalWidget()) {
                        SaveShot(*box, QStringLiteral("dravel_comm_late_box_%1").arg(i));
                        box->close();
                    }
                });
                // Shows the recorded message again through pagekit's own service instead of m_ui,
                // with the caption and icon that the dialog passed, so that a real window exists
                // to be pictured.
                pagekit::UiService().MessageBox(&d, c.boxes[i], m_ui.boxes[static_cast<std::size_t>(i)].caption,
                                                pagekit::BoxButtons::Ok, m_ui.boxes[static_cast<std::size_t>(i)].icon);
            }
        }
        user::ClickAt(Button("1022"));
        ExpectIdle();
    }
}

// "Set Alarm" with a value beyond the page's bounds (Celsius, range 0: -20 to 120) or a field that is
// no number sends nothing and says why; "Completed" comes only for what the camera took.
TEST_F(WzPagesSimTest, SetAlarmRefusesWhatItCannotSendAndSendsNothing) {
    auto& sim = StartWz(0x11, false);
    CDravelDlg& d = Dlg();
    ASSERT_TRUE(user::Show(d));
    ASSERT_TRUE(ConnectTo(sim));
    ASSERT_TRUE(Applied(sim));
    QTabBar* tabs = d.m_wzTabs->tabBar();
    // Used before every round of typing, so that the Alarm page is in front when the simulated
    // keys and clicks arrive.
    const auto toAlarm = [&] { user::ClickAt(tabs, tabs->tabRect(d.m_wzTabs->indexOf(&d.m_tabAlarm)).center()); };
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> typed; // field id, text
        QString box;
        const char* focus; // the field the box points at
    };
    // The third case puts errors in three fields at once: only the first, 1064, may be reported
    // and get the focus. The last shows that the durations have bounds of their own, apart from
    // the temperature limits.
    const Case cases[] = {
        {"value 2 above the bound", {{"1073", "99999"}}, QStringLiteral("Upper bound limit!"), "1073"},
        {"value 1 below the bound", {{"1064", "-21"}}, QStringLiteral("Lower bound limit!"), "1064"},
        {"value 1 no number",
         {{"1064", "abc"}, {"1075", "150"}, {"1079", ""}},
         QStringLiteral("Please enter an integer."),
         "1064"},
        {"duration 1 beyond 99",
         {{"1075", "150"}},
         QStringLiteral("Please enter an integer between 0 and 99."),
         "1075"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        toAlarm();
        // Each field is left after typing, as a user would do, so whatever the page does on
        // leaving a field happens before the Set. The boxes are cleared only afterwards and thus
        // count the Set alone.
        for (const auto& [id, text] : c.typed) {
            user::TypeInto(In<QLineEdit>(d.m_tabAlarm, id), QString::fromLatin1(text));
            user::LeaveField();
        }
        m_ui.boxes.clear();
        const std::size_t mark = sim.Received().size();
        user::ClickAt(In<QPushButton>(d.m_tabAlarm, "1072"));
        if (c.typed.size() == 1 && c.box.startsWith(QStringLiteral("Upper")))
            SaveShot(d, QStringLiteral("dravel_alarm_refused"));
        // Waits for the simulator to catch up first; an empty list right after the click could
        // also mean that a setting was still on its way.
        ASSERT_TRUE(Applied(sim));
        EXPECT_TRUE(CodesSince(sim, mark).empty()) << "a refused Set sends nothing";
        ASSERT_EQ(1u, m_ui.boxes.size());
        EXPECT_EQ(c.box, m_ui.boxes[0].text);
        EXPECT_TRUE(In<QLineEdit>(d.m_tabAlarm, c.focus)->hasFocus());
        // The camera's values again for the next case.
        ASSERT_TRUE(Reconnect(sim));
    }
    // At the bounds both values go, in tenths, and the camera's taking them is told.
    toAlarm();
    // The limits themselves are allowed: -20 and 120 must pass where -21 was refused.
    user::TypeInto(In<QLineEdit>(d.m_tabAlarm, "1064"), QStringLiteral("-20"));
    user::TypeInto(In<QLineEdit>(d.m_tabAlarm, "1073"), QStringLiteral("120"));
    user::LeaveField();
    m_ui.boxes.clear();
    const std::size_t mark = sim.Received().size();
    user::ClickAt(In<QPushButton>(d.m_tabAlarm, "1072"));
    ASSERT_TRUE(Pump([&] { return !m_ui.boxes.empty(); }));
    EXPECT_EQ(QStringLiteral("Completed Alarm setting."), m_ui.boxes[0].text);
    std::vector<std::pair<std::uint16_t, std::uint16_t>> values;
    // One Set sends more than the two values, so the other alarm codes are left out before
    // comparing; the order of the two remaining ones still counts.
    for (const auto& p : SettingsSince(sim, mark))
        if (p.code == setting::wz::kAlarmValue[0] || p.code == setting::wz::kAlarmValue[1])
            values.emplace_back(p.code, p.value);
    // Negative tenths travel as 16-bit two's complement: -20 degrees is -200, and 65536 - 200 =
    // 65336 = 0xFF38. The upper value is simply 120 * 10 = 1200.
    EXPECT_EQ((std::vector<std::pair<std::uint16_t, std::uint16_t>>{{setting::wz::kAlarmValue[0], 0xFF38},
                                                                    {setting::wz::kAlarmValue[1], 1200}}),
              values);
}

// Isotherm 2 of a camera whose bounds lie beyond the page's limits (Celsius, range 0: -20.0 to 120.0)
// shows a pair inside them, the maximum above the minimum, and "Send Isotherm" sends that pair.
TEST_F(WzPagesSimTest, AnIsothermBeyondTheLimitsShowsAndSendsAConsistentPair) {
    // The record's bounds and the sent word are in tenths, while max and min are the texts in the
    // fields, in degrees. They can differ on purpose: an open end is shown as a number inside the
    // limits but sent as 30000 or -30000.
    struct Case {
        const char* what;
        int upper, lower;  // the camera's record, tenths
        const char* radio; // Top, Interval, Bottom
        const char *max, *min;
        std::uint32_t sent; // lower << 16 | upper
    };
    // Each bound is cut to 16 bits before it is widened. Without that, a negative upper bound
    // would fill the high half with ones and wipe out the lower one. For example, -30000 and -190
    // become 0x8AD0 and 0xFF42, packed as 0x8AD0FF42.
    const auto pack = [](int lower, int upper) {
        return std::uint32_t(std::uint16_t(lower)) << 16 | std::uint16_t(upper);
    };
    // Top and Bottom keep the fields one degree apart, Interval one tenth. For Interval 150.0 to
    // 200.0 both bounds lie above 120, so the page shows 119.9 and 120 and sends 1199 and 1200.
    // For Top at 25.0 only the lower bound is real: 26 is shown, 30000 is sent.
    const Case cases[] = {
        {"the factory Top at 150.0", camsim::factory::kIsoUpper[1], camsim::factory::kIsoLower[1], "1129", "120", "119",
         pack(1190, 30000)},
        {"Interval 150.0 to 200.0", 2000, 1500, "1130", "120", "119.9", pack(1199, 1200)},
        {"Bottom below the lowest", -500, -30000, "1131", "-19", "-20", pack(-30000, -190)},
        {"Top inside the limits", 30000, 250, "1129", "26", "25", pack(250, 30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares addresses, which works because c is a reference into the table; a copy would
        // never match.
        const bool first = &c == &cases[0];
        auto& sim = StartWz(0x11, false);
        // Splits a value into two bytes, low one first, as the block stores it: -500 is 0xFE0C and
        // becomes 0x0C, 0xFE.
        const auto le = [](int v) {
            return std::vector<std::uint8_t>{std::uint8_t(v & 0xFF), std::uint8_t((v >> 8) & 0xFF)};
        };
        std::vector<std::uint8_t> bounds = le(c.upper);
        const auto lower = le(c.lower);
        bounds.insert(bounds.end(), lower.begin(), lower.end());
        // Skips the first isotherm's record and the five bytes ahead of the second one's bounds.
        // The upper bound comes first in the record, the lower right after it, which is why the
        // bytes were joined in that order. This has to happen before connecting, when the page
        // loads the record.
        sim.PatchBlock(field::kIsothermRecords + field::kIsothermRecordSize + 5, bounds);
        ASSERT_TRUE(ConnectTo(sim));
        CTabIsothermDlg& page = Dlg().m_tabIsotherm;
        EXPECT_TRUE(In<QRadioButton>(page, c.radio)->isChecked());
        EXPECT_EQ(QString::fromLatin1(c.max), In<QLineEdit>(page, "1132")->text());
        EXPECT_EQ(QString::fromLatin1(c.min), In<QLineEdit>(page, "1134")->text());
        const std::size_t mark = sim.Received().size();
        Click(page, "1050");
        ASSERT_TRUE(Applied(sim));
        const auto sent = SettingsSince(sim, mark);
        // One click sends a setting for each isotherm, so the second entry is the one under test;
        // the high byte of its value carries the isotherm's number.
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(0x200, sent[1].value & 0xFF00) << "isotherm 2";
        EXPECT_EQ(c.sent, sent[1].p2) << std::hex << sent[1].p2;
        if (first) {
            user::Show(Dlg());
            QTabBar* tabs = Dlg().m_wzTabs->tabBar();
            user::ClickAt(tabs, tabs->tabRect(Dlg().m_wzTabs->indexOf(&page)).center());
            SaveShot(Dlg(), QStringLiteral("dravel_isotherm_held"));
        }
        Button("1022")->click();
    }
}

// Sets nearly every control to a value of its own, then checks it in three places: the camera's
// block, the pages after a reconnect, and the pages again in the other unit. A new control needs
// an entry both in the expected bytes and in checkPages.
TEST_F(WzPagesSimTest, EveryControlReachesTheCameraAndComesBack) {
    auto& sim = StartWz(0x11, true);
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    // Video.
    Choose(d.m_tabOne, "1024", 0);
    // One click on each of these two buttons moves the level and the span by a tenth, which is why
    // the block is expected to hold 301 and 201, that is 30.1 and 20.1 degrees.
    Click(d.m_tabOne, "1007");
    Click(d.m_tabOne, "1009");
    Choose(d.m_tabOne, "1013", 3);
    Click(d.m_tabOne, "1015");
    Click(d.m_tabOne, "1017");
    Click(d.m_tabOne, "1022");
    Click(d.m_tabOne, "1020");
    Choose(d.m_tabOne, "1023", 2);
    // Display.
    for (const char* id : {"1024", "1026", "1031", "1033", "1035", "1037"})
        Click(d.m_tabTwo, id);
    Choose(d.m_tabTwo, "1027", 3);
    // Comm.
    In<QLineEdit>(d.m_tabThree, "1028")->setText(QStringLiteral("9"));
    Choose(d.m_tabThree, "1030", 4);
    // The ID and the baud rate chosen above go out only with this click; the network fields below
    // likewise wait for 1031.
    Click(d.m_tabThree, "1029");
    In<CIPAddressCtrl>(d.m_tabThree, "1057")->SetAddress(0x0A010203u);
    In<CIPAddressCtrl>(d.m_tabThree, "1058")->SetAddress(0xFFFF0000u);
    In<CIPAddressCtrl>(d.m_tabThree, "1059")->SetAddress(0x0A010001u);
    Click(d.m_tabThree, "1031");
    // System.
    Choose(d.m_tabFour, "1053", 3);
    Click(d.m_tabFour, "1081");
    // Isotherm.
    Click(d.m_tabIsotherm, "1118");
    Click(d.m_tabIsotherm, "1120");
    // The bounds are typed in degrees and stored in tenths: 80 becomes 800 at byte 300 and 40.5
    // becomes 405 at byte 302.
    Type(d.m_tabIsotherm, "1123", QStringLiteral("80"));
    Type(d.m_tabIsotherm, "1125", QStringLiteral("40.5"));
    Click(d.m_tabIsotherm, "1050");
    ASSERT_TRUE(Applied(sim));

    const auto b = sim.State().block;
    // The size selects how the value is read from the block: one byte directly, two through U16,
    // and any other size as four bytes through U32.
    struct Expect {
        int offset;
        std::uint32_t value;
        int size;
    } expected[] = {
        {14, 0, 1},  {10, 301, 2},         {12, 201, 2},         {23, 3, 1},           {15, 1, 1}, {16, 1, 1},
        {17, 1, 1},  {25, 2, 1},           {27, 2, 1},           {18, 1, 1},           {19, 1, 1}, {20, 1, 1},
        {56, 1, 1},  {57, 1, 1},           {58, 1, 1},           {24, 3, 1},           {8, 9, 1},  {9, 4, 1},
        {22, 0, 1},  {31, 0x0A010203u, 4}, {35, 0xFFFF0000u, 4}, {39, 0x0A010001u, 4}, {28, 3, 2}, {7, 1, 1},
        {295, 1, 1}, {296, 0xFF, 4},       {300, 800, 2},        {302, 405, 2},
    };
    for (const Expect& e : expected) {
        const std::uint32_t got = e.size == 1   ? b[static_cast<std::size_t>(e.offset)]
                                  : e.size == 2 ? U16(b, e.offset)
                                                : U32(b, e.offset);
        EXPECT_EQ(e.value, got) << "byte " << e.offset;
    }
    const std::vector<std::string> boxes = {"Completed RS-485 setting.", "Completed IP setting."};
    // Each box comes once the receive thread has read the camera's answers.
    ASSERT_TRUE(Pump([&] { return m_ui.boxes.size() >= 2; }));
    Settle();
    ASSERT_EQ(2u, m_ui.boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i)
        EXPECT_EQ(QString::fromStdString(boxes[i]), m_ui.boxes[i].text);

    // After a reconnect every page shows what it sent (in Celsius, the unit still in force).
    ASSERT_TRUE(Reconnect(sim));
    // Run for both units against the same camera contents, so only the temperatures may differ: 80
    // shows as 176, 40.5 as 104.9, and the level limit 650 as 1202, or 12020 in tenths. Everything
    // else must read the same.
    auto checkPages = [&](int unit) {
        SCOPED_TRACE(unit);
        const bool f = unit == 1;
        EXPECT_EQ(f ? CTabOneDlg::Tenths(CTabOneDlg::ToF(30.1f)) : 301, d.m_tabOne.m_nLevel);
        EXPECT_EQ(f ? CTabOneDlg::Tenths(CTabOneDlg::SpanToF(20.1f)) : 201, d.m_tabOne.m_nSpan);
        EXPECT_EQ(f ? 12020 : 6500, d.m_tabOne.m_nLevelMax) << "high range";
        EXPECT_EQ(0, In<QComboBox>(d.m_tabOne, "1024")->currentIndex());
        EXPECT_EQ(3, In<QComboBox>(d.m_tabOne, "1013")->currentIndex());
        EXPECT_EQ(2, In<QComboBox>(d.m_tabOne, "1023")->currentIndex());
        for (const char* id : {"1015", "1017", "1022", "1020"})
            EXPECT_TRUE(In<QRadioButton>(d.m_tabOne, id)->isChecked()) << id;
        for (const char* id : {"1024", "1026", "1031", "1033", "1035", "1037"})
            EXPECT_TRUE(In<QRadioButton>(d.m_tabTwo, id)->isChecked()) << id;
        EXPECT_TRUE(In<QRadioButton>(d.m_tabTwo, f ? "1029" : "1028")->isChecked());
        EXPECT_EQ(3, In<QComboBox>(d.m_tabTwo, "1027")->currentIndex());
        EXPECT_EQ(QStringLiteral("9"), In<QLineEdit>(d.m_tabThree, "1028")->text());
        EXPECT_EQ(4, In<QComboBox>(d.m_tabThree, "1030")->currentIndex());
        EXPECT_FALSE(In<QCheckBox>(d.m_tabThree, "1052")->isChecked());
        EXPECT_EQ(0x0A010203u, In<CIPAddressCtrl>(d.m_tabThree, "1057")->Address());
        EXPECT_EQ(0xFFFF0000u, In<CIPAddressCtrl>(d.m_tabThree, "1058")->Address());
        EXPECT_EQ(0x0A010001u, In<CIPAddressCtrl>(d.m_tabThree, "1059")->Address());
        EXPECT_EQ(3, In<QComboBox>(d.m_tabFour, "1053")->currentIndex());
        EXPECT_TRUE(In<QRadioButton>(d.m_tabFour, "1081")->isChecked());
        EXPECT_TRUE(In<QCheckBox>(d.m_tabIsotherm, "1118")->isChecked());
        EXPECT_TRUE(In<QRadioButton>(d.m_tabIsotherm, "1120")->isChecked());
        EXPECT_EQ(QString::fromLatin1(f ? "176" : "80"), In<QLineEdit>(d.m_tabIsotherm, "1123")->text());
        EXPECT_EQ(QString::fromLatin1(f ? "104.9" : "40.5"), In<QLineEdit>(d.m_tabIsotherm, "1125")->text());
    };
    checkPages(0);
    EXPECT_TRUE(Dlg().m_tabSpot.m_buttonSendSpots->isEnabled()) << "spot indicator on";

    // In Fahrenheit: the Display page switches the others, the camera keeps Celsius numbers.
    const std::size_t mark = sim.Received().size();
    // The second click chooses the unit already in force. It still sends the setting, hence two
    // unit codes below, but must not convert again: 30.1 C is about 86.2 F, and a second
    // conversion would make it about 187.
    Click(d.m_tabTwo, "1029");
    Click(d.m_tabTwo, "1029");
    EXPECT_EQ(CTabOneDlg::Tenths(CTabOneDlg::ToF(30.1f)), d.m_tabOne.m_nLevel) << "two clicks convert once";
    EXPECT_TRUE(d.m_tabAlarm.m_strUnit.endsWith(QStringLiteral("F)")));
    EXPECT_TRUE(d.m_tabSpot.m_bFahrenheit);
    EXPECT_TRUE(d.m_tabSpot.m_bPrevFahrenheit) << "a change of the user, not of the camera";
    // Sends the isotherms while the page shows Fahrenheit, to prove the way back: (104.9 - 32) /
    // 1.8 = 40.5, so the camera must still hold 405 and not 1049.
    Click(d.m_tabIsotherm, "1050");
    ASSERT_TRUE(Applied(sim));
    EXPECT_EQ((std::vector<std::uint16_t>{setting::kTempUnit, setting::kTempUnit, setting::wz::kIsotherm,
                                          setting::wz::kIsotherm}),
              CodesSince(sim, mark));
    EXPECT_EQ(800, U16(sim.State().block, 300)) << "Fahrenheit bounds go back as Celsius";
    EXPECT_EQ(405, U16(sim.State().block, 302));
    ASSERT_TRUE(Reconnect(sim));
    checkPages(1);
    // Goes back to Celsius and loads the pages once more; the values must be those from before the
    // round trip, with no rounding drift.
    Click(d.m_tabTwo, "1028");
    ASSERT_TRUE(Applied(sim));
    ASSERT_TRUE(Reconnect(sim));
    checkPages(0);
}

TEST_F(WzPagesSimTest, InitializedSetsTheFactoryValuesOfThePages) {
    auto& sim = StartWz(0x11, true);
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    // Moves the settings away from their factory values first, so that the comparison at the end
    // can't pass by itself. The thirteen bytes cover 14 to 26; for instance byte 14 goes from 2 to
    // 1 and byte 22 from 0 to 1 when the defaults are sent. The patches follow the connect, so a
    // reconnect is needed before the pages know them.
    sim.PatchBlock(14, {2, 1, 1, 1, 1, 1, 1, 1, 0, 5, 1, 1, 1});
    sim.PatchBlock(295, {1});
    sim.PatchBlock(7, {1, 33, 4});
    sim.PatchBlock(27, {3, 4, 0});
    sim.PatchBlock(56, {1, 1, 1});
    ASSERT_TRUE(Reconnect(sim));
    // The range group has to be visible here, because the range is part of the defaults only for a
    // camera that offers it; with the group hidden kTempRange would be missing from the order
    // below.
    EXPECT_FALSE(In<QGroupBox>(d.m_tabFour, "1115")->isHidden());
    const std::size_t mark = sim.Received().size();
    // Has the recording UI answer OK to whatever the button asks.
    m_ui.answer = pagekit::IDOK;
    Button("1117")->click();
    ASSERT_TRUE(Applied(sim));
    // The exact sequence, page after page, of all that one click sends. The ten spot codes follow
    // the correction, and each isotherm has its own entry at the end. There is no code for the
    // level or the span, so those two are not reset. A default added, dropped or moved in a page
    // changes this list.
    const std::vector<std::uint16_t> order = {setting::kAgcMode,
                                              setting::kPalette,
                                              setting::kInvert,
                                              setting::wz::kMirror,
                                              setting::wz::kFlip,
                                              setting::kZoom,
                                              setting::kImageFilter, // Video
                                              setting::kColorBar,
                                              setting::kTempInfo,
                                              setting::kTempUnit,
                                              setting::kTransparency,
                                              setting::kMinMaxIndicator,
                                              setting::kCenterIndicator,
                                              setting::kSpotIndicator,
                                              setting::kCorrectionInfo, // Display
                                              setting::kNetwork,
                                              setting::kCameraId,
                                              setting::kBaudRate, // Comm
                                              setting::wz::kNuc,
                                              setting::kTempRange, // System
                                              setting::wz::kAlarmArea[0],
                                              setting::wz::kAlarmArea[1],
                                              setting::wz::kAlarmFunction[0],
                                              setting::wz::kAlarmFunction[1],
                                              setting::wz::kAlarmCondition[0],
                                              setting::wz::kAlarmCondition[1],
                                              setting::wz::kAlarmValue[0],
                                              setting::wz::kAlarmValue[1], // Alarm
                                              setting::kCorrection,
                                              setting::wz::kSpot,
                                              setting::wz::kSpot,
                                              setting::wz::kSpot,
                                              setting::wz::kSpot,
                                              setting::wz::kSpot,
                                              setting::wz::kSpot,
                                              setting::wz::kSpot, // Analysis
                                              setting::wz::kSpot,
                                              setting::wz::kSpot,
                                              setting::wz::kSpot, //
                                              setting::wz::kIsotherm,
                                              setting::wz::kIsotherm}; // Isotherm
    EXPECT_EQ(order, CodesSince(sim, mark));
    const auto b = sim.State().block;
    const auto factory = sim.FactoryBlock();
    // The pages' factory values: AGC Histogram, everything else off or first, ID 1 at 9600 on DHCP,
    // NUC every 5 minutes, the normal range, both isotherms off in red and blue.
    const std::pair<int, int> bytes[] = {{14, 1}, {15, 0}, {16, 0}, {17, 0}, {18, 0},  {19, 0}, {20, 0}, {21, 0},
                                         {22, 1}, {23, 0}, {24, 0}, {25, 0}, {27, 0},  {56, 0}, {57, 0}, {58, 0},
                                         {8, 1},  {9, 2},  {28, 1}, {7, 0},  {295, 0}, {307, 0}};
    for (const auto& [offset, value] : bytes)
        EXPECT_EQ(value, b[static_cast<std::size_t>(offset)]) << "byte " << offset;
    // Colours and bounds are compared with the simulator's own factory block, so they hold
    // whatever numbers that block defines.
    for (int at : {296, 308})
        EXPECT_EQ(U32(factory, at), U32(b, at)) << "colour " << at;
    for (int at : {300, 302, 312, 314})
        EXPECT_EQ(U16(factory, at), U16(b, at)) << "bound " << at;
    EXPECT_EQ(U16(factory, 10), U16(b, 10)) << "level not reset";
    EXPECT_EQ(d.m_tabOne.m_nLevel, 300);
    EXPECT_TRUE(d.m_tabAlarm.m_strUnit.endsWith(QStringLiteral("C)")));
    // With the spot indicator switched off by the defaults the spots can't be sent, the reverse of
    // the state checked after every control was set.
    EXPECT_FALSE(d.m_tabSpot.m_buttonSendSpots->isEnabled());
}

// Byte 129 is set on purpose although the model ignores it: the hidden range group then follows
// from the model number and not from a zero in the block.
TEST_F(WzPagesSimTest, ModelTenHidesGroupsAndSendsTheShortDefaults) {
    auto& sim = StartWz(10, true);
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    for (const char* id : {"1114", "1115", "1116"})
        EXPECT_TRUE(In<QGroupBox>(d.m_tabTwo, id)->isHidden()) << id;
    EXPECT_TRUE(In<QGroupBox>(d.m_tabFour, "1115")->isHidden()) << "byte 129 counts as 0 up to model 10";
    const std::size_t mark = sim.Received().size();
    Button("1117")->click();
    ASSERT_TRUE(Applied(sim));
    // Keeps only the codes whose third hex digit is 2, the Display page's, in the order sent. Four
    // remain; the indicators and the correction info that the larger model also gets are left out
    // along with the hidden groups.
    std::vector<std::uint16_t> display;
    for (std::uint16_t code : CodesSince(sim, mark))
        if ((code & 0xF00) == 0x200)
            display.push_back(code);
    EXPECT_EQ((std::vector<std::uint16_t>{setting::kColorBar, setting::kTempInfo, setting::kTempUnit,
                                          setting::kTransparency}),
              display);
    for (std::uint16_t code : CodesSince(sim, mark))
        EXPECT_NE(setting::kTempRange, code);
}

// Follows two kinds of change: the TV system, which the camera takes over only when it restarts,
// and the range, which the other pages have to follow at once.
TEST_F(WzPagesSimTest, TvModeNucAndHighMode) {
    auto& sim = StartWz(0x11, true);
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    EXPECT_TRUE(In<QRadioButton>(d.m_tabFour, "1032")->isChecked()) << "PAL";
    const std::size_t mark = sim.Received().size();
    // The first click asks for confirmation and sends the setting; the second finds the mode
    // already chosen and must do neither, so there is one question and one kTvMode.
    Click(d.m_tabFour, "1031");
    Click(d.m_tabFour, "1031");
    EXPECT_EQ(1, m_ui.Count(QStringLiteral("Do you want to really change TV mode.")));
    Click(d.m_tabFour, "1054");
    ASSERT_TRUE(Applied(sim));
    EXPECT_EQ((std::vector<std::uint16_t>{setting::kTvMode, setting::wz::kNuc}), CodesSince(sim, mark));
    EXPECT_EQ(1, sim.State().nucRuns);
    EXPECT_EQ(1, sim.State().block[6]) << "the TV system changes with the camera's reboot";
    // Running a NUC and choosing its period use the same code, kNuc, so a run could overwrite the
    // period; byte 28 and the combo box must both still be at 1.
    EXPECT_EQ(1, U16(sim.State().block, 28)) << "a NUC run leaves the period";
    EXPECT_EQ(1, In<QComboBox>(d.m_tabFour, "1053")->currentIndex());

    // The four checks that follow come before the wait for the camera: the click itself hands the
    // new range to the Video, Isotherm and Alarm pages. The limit of 650 degrees is 6500 in
    // tenths.
    Click(d.m_tabFour, "1081");
    EXPECT_EQ(6500, In<QSlider>(d.m_tabOne, "1002")->maximum());
    EXPECT_EQ(QString::fromUtf8("Level (-20 ~ 650°C)"), In<QLabel>(d.m_tabOne, "1033")->text());
    EXPECT_EQ(6500, d.m_tabIsotherm.m_nTempMax);
    EXPECT_EQ(1, d.m_tabAlarm.m_nRange);
    ASSERT_TRUE(Applied(sim));
    EXPECT_EQ(1, sim.State().block[7]);

    // In the simulator the reconnect stands for the reboot: byte 6, still 1 above, is 0 only from
    // here on.
    ASSERT_TRUE(Reconnect(sim));
    EXPECT_EQ(0, sim.State().block[6]);
    EXPECT_TRUE(In<QRadioButton>(d.m_tabFour, "1031")->isChecked()) << "NTSC after the reboot";
    EXPECT_EQ(1, d.m_tabOne.m_nRange);
}

TEST_F(WzPagesSimTest, CommSetWithoutACameraReportsTheFailure) {
    auto& sim = StartWz(0x11, false);
    ASSERT_TRUE(ConnectTo(sim));
    sim.Stop();
    // The dialog has to notice the loss first; otherwise the Sets below could still be handed to a
    // connection that looks open. Boxes raised by the loss itself are then cleared.
    ASSERT_TRUE(Pump([&] { return Dlg().m_nConnected == 0; }));
    Settle();
    m_ui.boxes.clear();
    // The handlers are called directly, and the boxes are counted without pumping: with no
    // connection the failure is told before the call returns, unlike a Set that waits for an
    // answer.
    Dlg().m_tabThree.OnSetComm();
    Dlg().m_tabThree.OnSetIp();
    ASSERT_EQ(2u, m_ui.boxes.size());
    for (const auto& box : m_ui.boxes) {
        EXPECT_EQ(QStringLiteral("Failed to send the setting to the camera!"), box.text);
        EXPECT_EQ(QStringLiteral("Warning Message"), box.caption);
    }
}

TEST_F(WzPagesSimTest, ScreenshotsOfThePagesInBothUnits) {
    auto& sim = StartWz(0x11, true);
    ASSERT_TRUE(ConnectTo(sim));
    CDravelDlg& d = Dlg();
    d.resize(900, 700);
    d.show();
    // Pairs each page with the name used in its picture's file name; the unit is added to it, so
    // the two passes don't overwrite each other.
    const std::pair<QWidget*, const char*> pages[] = {{&d.m_tabOne, "video"},
                                                      {&d.m_tabTwo, "display"},
                                                      {&d.m_tabThree, "comm"},
                                                      {&d.m_tabFour, "system"},
                                                      {&d.m_tabIsotherm, "isotherm"}};
    for (const char* unit : {"celsius", "fahrenheit"}) {
        for (const auto& [page, name] : pages) {
            d.m_wzTabs->setCurrentWidget(page);
            Settle();
            Shot(QStringLiteral("dravel_wz_%1_%2").arg(QString::fromLatin1(name), QString::fromLatin1(unit)));
        }
        // Clicked at the end of each pass, so the first pass is pictured in Celsius and the second
        // in Fahrenheit. The click after the second pass repeats the unit already chosen, and the
        // label checked below stays at Fahrenheit.
        Click(d.m_tabTwo, "1029");
    }
    EXPECT_EQ(QString::fromUtf8("(°F)"), In<QLabel>(d.m_tabIsotherm, "1077")->text());
}

} // namespace
} // namespace dravel_test
