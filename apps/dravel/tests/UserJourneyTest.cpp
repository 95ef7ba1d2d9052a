// Dravel as a user meets it: the shown dialog at its default size, driven by mouse and key events
// on the real widgets, each setting read back from the camera simulator's packet log file or from
// what the camera keeps.
#include "PageControls.h"
#include "RvSimKit.h"
#include "UserInput.h"

#include "pages/RVSubDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QRubberBand>
#include <QTabBar>
#include <QToolButton>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace dravel_test {
namespace {

using user::ClickAt;

class UserJourneyTest : public RvSimTest {
protected:
    // A camera that writes every packet it receives into its log file.
    camsim::Simulator& StartLogged(camsim::Options o) {
        m_logPath = (m_dir / ("camsim_" + std::to_string(m_sims.size()) + ".log")).string();
        o.logPath = m_logPath;
        return StartSim(std::move(o));
    }
    // The settings (packets 39) of the log file from line `from` on; only `code` when not 0.
    std::vector<Sent> Logged(std::size_t from = 0, std::uint16_t code = 0) const {
        std::vector<Sent> sent;
        std::ifstream in(m_logPath);
        std::string line;
        for (std::size_t n = 0; std::getline(in, line); ++n) {
            unsigned id = 0, len = 0, word = 0, c = 0, value = 0, p1 = 0, p2 = 0, p3 = 0;
            if (std::sscanf(line.c_str(), "id=%u len=%u word=0x%X code=0x%X value=%u p1=%u p2=%u p3=%u", &id, &len,
                            &word, &c, &value, &p1, &p2, &p3) != 8)
                continue;
            if (n < from || id != packet::kSetCamData || (code && c != code))
                continue;
            sent.push_back({std::uint16_t(c), std::uint16_t(value), p1, p2, p3});
        }
        return sent;
    }
    // Lines in the log file so far (a mark for Logged).
    std::size_t LogLines() const {
        std::ifstream in(m_logPath);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        return n;
    }
    // Packets of an id in the log file from line `from` on.
    int LoggedIds(std::size_t from, unsigned wanted) const {
        std::ifstream in(m_logPath);
        std::string line;
        int count = 0;
        for (std::size_t n = 0; std::getline(in, line); ++n) {
            unsigned id = 0;
            if (n >= from && std::sscanf(line.c_str(), "id=%u", &id) == 1 && id == wanted)
                ++count;
        }
        return count;
    }
    // Waits, pumping the GUI (timers send on it), until the log holds a setting of the code.
    bool WaitLogged(std::size_t from, std::uint16_t code) {
        return Pump([&] { return !Logged(from, code).empty(); });
    }

    // The dialog shown at its default size and active, connected to the camera.
    bool ShowConnected(camsim::Simulator& sim) {
        if (!user::Show(Dlg()))
            return false;
        return ConnectTo(sim) && Synced(sim);
    }
    // Brings a page to the front as a user does: a click on its tab.
    void ClickTab(QTabWidget* tabs, QWidget* page) {
        QTabBar* bar = tabs->tabBar();
        const int index = tabs->indexOf(page);
        ASSERT_GE(index, 0);
        ASSERT_TRUE(bar->rect().contains(bar->tabRect(index))) << bar->tabText(index).toStdString() << " in reach";
        ClickAt(bar, bar->tabRect(index).center());
        ASSERT_EQ(page, tabs->currentWidget());
        Settle();
    }
    // Brings a page to the front with the keyboard: a click on the current tab, then the arrow keys.
    void KeysToTab(QTabWidget* tabs, QWidget* page) {
        QTabBar* bar = tabs->tabBar();
        ClickAt(bar, bar->tabRect(bar->currentIndex()).center());
        const int index = tabs->indexOf(page);
        ASSERT_GE(index, 0);
        for (int i = 0; i < tabs->count() && tabs->currentIndex() != index; ++i)
            QTest::keyClick(bar, tabs->currentIndex() < index ? Qt::Key_Right : Qt::Key_Left);
        ASSERT_EQ(page, tabs->currentWidget());
        Settle();
    }
    void ClickId(QWidget& page, const char* id) { ClickAt(In<QWidget>(page, id)); }
    // Opens ROI Setup from the Alarm Config page and makes it the active window.
    CRVRoiSetupDlg* OpenRoiSetup() {
        CDravelDlg& d = Dlg();
        ClickTab(d.m_rvTabs, &d.m_rvAlarmConfig);
        ClickId(d.m_rvAlarmConfig, "1244");
        CRVRoiSetupDlg* roi = d.m_rvAlarmConfig.m_pRoiSetupDlg;
        return user::Show(*roi) ? roi : nullptr;
    }
    // The first canvas pixel that shows the image pixel.
    static QPoint CanvasPoint(const roi::CScreenWnd* canvas, QPoint image) {
        return {int(std::ceil(float(image.x()) * canvas->m_fScaleX)),
                int(std::ceil(float(image.y()) * canvas->m_fScaleY))};
    }
    // Waits until the dialog's canvas shows a camera image (the canvas starts white).
    bool ShowsFrames(CRVImageSubDlg& dlg) {
        return Pump([&] {
            const std::uint8_t* bits = dlg.m_canvas->ImageBits();
            for (int i = 0; bits && i < dlg.m_canvas->ImageBytes(); ++i)
                if (bits[i] != 0xFF)
                    return true;
            return false;
        });
    }
    int BoxesWith(const QString& text) const {
        int n = 0;
        for (const auto& b : m_ui.boxes)
            n += b.text == text ? 1 : 0;
        return n;
    }

    std::string m_logPath;
};

// ---------------------------------------------------------------- WZ Alarm page

TEST_F(UserJourneyTest, AlarmFunctionAndConditionAreSeparateChoices) {
    auto& sim = StartLogged(Model(0x11));
    sim.PatchBlock(47, {2, 0, 0, 0, 3, 1}); // alarm 1 Mean, Above; alarm 2 Max., Below
    ASSERT_TRUE(ShowConnected(sim));
    CTabAlarmDlg& page = Dlg().m_tabAlarm;
    ClickTab(Dlg().m_wzTabs, &page);
    // What the block says shows as one function and one condition per alarm.
    auto checked = [](const auto& radios) {
        std::vector<int> on;
        for (std::size_t i = 0; i < radios.size(); ++i)
            if (radios[i]->isChecked())
                on.push_back(int(i));
        return on;
    };
    EXPECT_EQ(std::vector<int>{2}, checked(page.m_radioFunction[0]));
    EXPECT_EQ(std::vector<int>{0}, checked(page.m_radioCondition[0]));
    EXPECT_EQ(std::vector<int>{3}, checked(page.m_radioFunction[1]));
    EXPECT_EQ(std::vector<int>{1}, checked(page.m_radioCondition[1]));

    // Function first, then condition, for each alarm; then the other way round.
    struct Step {
        int function1, condition1, function2, condition2;
    } steps[] = {{3, 1, 4, 0}, {5, 0, 0, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.function1);
        ClickAt(page.m_radioFunction[0][std::size_t(s.function1)]);
        ClickAt(page.m_radioCondition[0][std::size_t(s.condition1)]);
        ClickAt(page.m_radioCondition[1][std::size_t(s.condition2)]);
        ClickAt(page.m_radioFunction[1][std::size_t(s.function2)]);
        EXPECT_EQ(std::vector<int>{s.function1}, checked(page.m_radioFunction[0]));
        EXPECT_EQ(std::vector<int>{s.condition1}, checked(page.m_radioCondition[0]));
        EXPECT_EQ(std::vector<int>{s.function2}, checked(page.m_radioFunction[1]));
        EXPECT_EQ(std::vector<int>{s.condition2}, checked(page.m_radioCondition[1]));
        const std::size_t mark = LogLines();
        ClickAt(page.m_buttonSetAlarm);
        ASSERT_TRUE(Synced(sim));
        for (const auto& [code, value] : {std::pair{setting::wz::kAlarmFunction[0], s.function1},
                                          std::pair{setting::wz::kAlarmCondition[0], s.condition1},
                                          std::pair{setting::wz::kAlarmFunction[1], s.function2},
                                          std::pair{setting::wz::kAlarmCondition[1], s.condition2}}) {
            const auto sent = Logged(mark, std::uint16_t(code));
            ASSERT_EQ(1u, sent.size()) << std::hex << code;
            EXPECT_EQ(value, sent[0].value) << std::hex << code;
        }
    }
    EXPECT_EQ(2, BoxesWith(QStringLiteral("Completed Alarm setting.")));
}

// ---------------------------------------------------------------- WZ Isotherm page

TEST_F(UserJourneyTest, IsothermUpperBoundCorrectedAsTypedIsSentAsShown) {
    auto& sim = StartLogged(Model(0x11));
    sim.PatchBlock(7, {0}); // range 0: up to 120.0 C, 248.0 F
    ASSERT_TRUE(ShowConnected(sim));
    CDravelDlg& d = Dlg();
    CTabIsothermDlg& page = d.m_tabIsotherm;
    // In each unit: isotherm 1 on, Interval, a minimum of 20 C and a maximum typed beyond the limit.
    struct Case {
        const char* unitRadio;
        const char* minimum;
        const char* shownMaximum;
    } cases[] = {{"1028", "20", "120"}, {"1029", "68", "248"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unitRadio);
        ClickTab(d.m_wzTabs, &d.m_tabTwo);
        ClickId(d.m_tabTwo, c.unitRadio);
        ClickTab(d.m_wzTabs, &page);
        auto* enabled = In<QCheckBox>(page, "1118");
        if (!enabled->isChecked())
            ClickAt(enabled);
        ClickId(page, "1120");
        // Enter ends the entry of the field (and leaves the camera connected).
        user::TypeInto(In<QLineEdit>(page, "1125"), QString::fromLatin1(c.minimum));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        ASSERT_EQ(1u, d.m_nConnected);
        m_ui.boxes.clear();
        user::TypeInto(In<QLineEdit>(page, "1123"), QStringLiteral("300"));
        user::LeaveField();
        ASSERT_EQ(1u, m_ui.boxes.size());
        EXPECT_EQ(QStringLiteral("Upper bound limit!"), m_ui.boxes[0].text);
        EXPECT_EQ(QString::fromLatin1(c.shownMaximum), In<QLineEdit>(page, "1123")->text());
        const std::size_t mark = LogLines();
        ClickId(page, "1050");
        ASSERT_TRUE(Synced(sim));
        const auto sent = Logged(mark, setting::wz::kIsotherm);
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(0x0101, sent[0].value);
        // 20.0 C below, 120.0 C above, in tenths of a degree Celsius.
        EXPECT_EQ(200u << 16 | 1200u, sent[0].p2);
    }
}

// ---------------------------------------------------------------- address fields

TEST_F(UserJourneyTest, AddressFieldsShowWhatIsSent) {
    auto& sim = StartLogged(Model(0x21));
    ASSERT_TRUE(ShowConnected(sim));
    CDravelDlg& d = Dlg();
    ClickTab(d.m_rvTabs, &d.m_rvNetwork);
    auto* address = In<CIPAddressCtrl>(d.m_rvNetwork, "1213");
    auto* gateway = In<CIPAddressCtrl>(d.m_rvNetwork, "1215");
    // 300 in the address's last field and the gateway's second field cleared: each field shows its
    // correction once the focus leaves it.
    user::TypeInto(address->Field(3), QStringLiteral("300"));
    user::LeaveField();
    user::TypeInto(gateway->Field(1), QString());
    user::LeaveField();
    EXPECT_EQ("255", address->Field(3)->text().toStdString());
    EXPECT_EQ("0", gateway->Field(1)->text().toStdString());
    const std::size_t mark = LogLines();
    ClickId(d.m_rvNetwork, "1216");
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ((std::vector<Sent>{{setting::kNetwork, 0, 0xC0A800FFu, 0xFFFFFF00u, 0xC0000001u}}),
              Logged(mark, setting::kNetwork));

    // The same control on the Comm page of a WZ camera, and the main dialog's "Camera IP": what is
    // shown after the focus left is what the Set button and Connect take.
    auto& wz = StartLogged(Model(0x11));
    ClickAt(Button("1022"));
    Settle();
    ASSERT_TRUE(ConnectTo(wz));
    ClickTab(d.m_wzTabs, &d.m_tabThree);
    auto* comm = In<CIPAddressCtrl>(d.m_tabThree, "1057");
    for (int f = 0; f < 4; ++f) {
        user::TypeInto(comm->Field(f), QString::fromLatin1(f == 2 ? "999" : f == 1 ? "" : "10"));
        user::LeaveField();
    }
    EXPECT_EQ("10.0.255.10",
              QStringLiteral("%1.%2.%3.%4")
                  .arg(comm->Field(0)->text(), comm->Field(1)->text(), comm->Field(2)->text(), comm->Field(3)->text())
                  .toStdString());
    const std::size_t commMark = LogLines();
    ClickId(d.m_tabThree, "1031");
    ASSERT_TRUE(Synced(wz));
    const auto ip = Logged(commMark, setting::kNetwork);
    ASSERT_EQ(1u, ip.size());
    EXPECT_EQ(0x0A00FF0Au, ip[0].p1);
    ClickAt(Button("1022"));
    Settle();

    auto* camera = d.findChild<CIPAddressCtrl*>(QStringLiteral("1021"));
    ASSERT_NE(nullptr, camera);
    user::TypeInto(camera->Field(3), QStringLiteral("256"));
    user::LeaveField();
    EXPECT_EQ("255", camera->Field(3)->text().toStdString());
    d.m_strPort = QString::number(ClosedPort());
    ClickAt(Button("1022"));
    EXPECT_EQ(QStringLiteral("127.0.0.255"), CDravelApp::GetProfileString("VQV SDK", "CAM IP"));
}

// ---------------------------------------------------------------- selection band

TEST_F(UserJourneyTest, EscapeCancelsTheSelectionBandAndTheDialogStays) {
    auto& sim = StartLogged(Model(0x11));
    ASSERT_TRUE(ShowConnected(sim));
    CDravelDlg& d = Dlg();
    ClickTab(d.m_wzTabs, &d.m_tabAlarm);
    ClickAt(d.m_tabAlarm.m_checkRoiUsed[0]);
    for (CImageObjectsPage* page :
         {static_cast<CImageObjectsPage*>(&d.m_tabAlarm), static_cast<CImageObjectsPage*>(&d.m_tabSpot)}) {
        SCOPED_TRACE(page->objectName().toStdString());
        ClickTab(d.m_wzTabs, page);
        // From an empty corner of the image towards its middle, then Escape with the button held.
        const PageRect w = page->ImageCtrlRect();
        const QPoint from(w.right - 8, w.bottom - 8), to(w.left + w.Width() / 2, w.top + w.Height() / 2);
        QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(page, to);
        auto* band = page->findChild<QRubberBand*>();
        ASSERT_NE(nullptr, band);
        EXPECT_TRUE(band->isVisible());
        ASSERT_EQ(page, QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(band->isVisible());
        QTest::mouseRelease(page, Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_TRUE(page->m_tracker.Selection().empty());
        ASSERT_TRUE(d.isVisible());
        EXPECT_EQ(page, d.m_wzTabs->currentWidget());
        ASSERT_EQ(1u, d.m_nConnected);
    }
    EXPECT_TRUE(Synced(sim)) << "the camera is still connected";
}

// ---------------------------------------------------------------- WZ Palette page

// Answers the save dialog with the name it suggests, in the scratch folder.
class SaveAsSuggestedUi : public RecordingUi {
public:
    QString SaveFileName(QWidget*, const QString&, const QString& fileName, const QString& filter) override {
        suggested = fileName;
        filters.push_back(filter);
        return folder + QStringLiteral("/") + fileName;
    }
    QString folder;
    QString suggested;
    std::vector<QString> filters;
};

TEST_F(UserJourneyTest, UserPaletteKeepsTheBackgroundOutAndSavesAsUntitled) {
    auto& sim = StartLogged(Model(0x11));
    ASSERT_TRUE(ShowConnected(sim));
    CDravelDlg& d = Dlg();
    ClickTab(d.m_wzTabs, &d.m_tabPalette);
    const std::size_t mark = LogLines();
    ClickId(d.m_tabPalette, "1050");
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ(1, LoggedIds(mark, 40)) << "one user-palette message";
    const camsim::UserPalette kept = sim.State().userPalettes[0];
    ASSERT_TRUE(kept.received);
    ASSERT_EQ(1024u, kept.entries.size());
    auto entry = [&](int index) {
        return std::vector<std::uint8_t>(kept.entries.begin() + 4 * index, kept.entries.begin() + 4 * index + 4);
    };
    // Index 255 carries table entry 1 (the hot end's colour), as index 254 does; the black
    // background (table entry 0: Y 16, Cb and Cr 128) goes nowhere.
    EXPECT_EQ(entry(254), entry(255));
    EXPECT_NE((std::vector<std::uint8_t>{0x80, 0x10, 0x00, 0x80}), entry(255));
    EXPECT_EQ((std::vector<std::uint8_t>{0x80, 0xEB, 0x00, 0x80}), entry(255)) << "white, the start colour";

    SaveAsSuggestedUi files;
    files.folder = QString::fromStdString(m_dir.Path().string());
    pagekit::SetUi(&files);
    ClickId(d.m_tabPalette, "1051");
    pagekit::SetUi(&m_ui);
    EXPECT_EQ("Untitled.cip", files.suggested.toStdString());
    ASSERT_EQ(1u, files.filters.size());
    EXPECT_EQ("Colour Scheme (*.cip)", files.filters[0].toStdString());
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir / "Untitled.cip"));
}

// ---------------------------------------------------------------- RV sub-dialogs

TEST_F(UserJourneyTest, SubDialogsCloseWithTheConnectionAndStreamAgainWhenOpenedAfterIt) {
    camsim::Options o = Model(0x21);
    o.focusMotor = 1;
    auto& sim = StartLogged(o);
    ASSERT_TRUE(ShowConnected(sim));
    CDravelDlg& d = Dlg();
    CRVRoiSetupDlg& roi = *d.m_rvAlarmConfig.m_pRoiSetupDlg;
    CRVMotorizedDlg& motor = *d.m_rvSystem.m_pMotorizedDlg;
    auto openBoth = [&] {
        ClickTab(d.m_rvTabs, &d.m_rvAlarmConfig);
        ClickId(d.m_rvAlarmConfig, "1244");
        KeysToTab(d.m_rvTabs, &d.m_rvSystem);
        ClickId(d.m_rvSystem, "1278");
        EXPECT_TRUE(roi.IsOpen());
        EXPECT_TRUE(motor.IsOpen());
    };
    openBoth();
    ASSERT_TRUE(ShowsFrames(roi));
    ASSERT_TRUE(ShowsFrames(motor));

    // Disconnect: nothing of the connection stays open, greyed out with its page.
    ClickAt(Button("1022"));
    Settle();
    EXPECT_FALSE(roi.IsOpen());
    EXPECT_FALSE(motor.IsOpen());

    // Connected again, each opens with a stream start and shows the camera's images.
    ClickAt(Button("1022"));
    ASSERT_TRUE(Connected());
    ASSERT_TRUE(Synced(sim));
    const std::size_t mark = LogLines();
    openBoth();
    ASSERT_TRUE(Synced(sim));
    EXPECT_EQ((std::vector<Sent>{{setting::kStreamMode, 4}, {setting::kStreamMode, 4}}),
              Logged(mark, setting::kStreamMode));
    EXPECT_EQ(2, LoggedIds(mark, 33)) << "two stream starts";
    EXPECT_TRUE(ShowsFrames(roi));
    EXPECT_TRUE(ShowsFrames(motor));
    for (CRVImageSubDlg* dlg : {static_cast<CRVImageSubDlg*>(&roi), static_cast<CRVImageSubDlg*>(&motor)}) {
        ClickId(*dlg, "1276");
        EXPECT_FALSE(dlg->IsOpen());
    }
}

// ---------------------------------------------------------------- RV ROI canvases

TEST_F(UserJourneyTest, AQuickDragPastTheCanvasEdgePutsTheShapeOnTheImageEdge) {
    camsim::Options o = Model(0x21, 0x20); // 384 x 288
    o.focusMotor = 1;
    auto& sim = StartLogged(o);
    ASSERT_TRUE(ShowConnected(sim));
    CDravelDlg& d = Dlg();
    CRVRoiSetupDlg* opened = OpenRoiSetup();
    ASSERT_NE(nullptr, opened);
    CRVRoiSetupDlg& roi = *opened;
    roi::CScreenWnd* canvas = roi.m_canvas;
    auto client = [&](QPoint image) { return CanvasPoint(canvas, image); };
    // One press, one move far beyond the canvas, the release there: a flick.
    auto flick = [&](QPoint image, QPoint direction) {
        const QPoint from = client(image);
        const QPoint to =
            from + QPoint(direction.x() * (canvas->width() + 200), direction.y() * (canvas->height() + 200));
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    };
    struct Flick {
        QPoint direction;
        int x, y; // expected corner of the 128 x 96 rectangle; -1: unchanged
    } flicks[] = {{{1, 0}, 383 - 128, -1}, {{0, 1}, -1, 287 - 96}, {{-1, 0}, 0, -1}, {{0, -1}, -1, 0}};

    user::ChooseByKeys(In<QComboBox>(roi, "1258"), 2); // ROI 01: a rectangle at (128, 96), 128 x 96
    ASSERT_TRUE(Synced(sim));
    for (const Flick& f : flicks) {
        SCOPED_TRACE(testing::Message() << f.direction.x() << "," << f.direction.y());
        const RV_ROI_ENTRY before = roi.m_rois[0];
        const std::size_t mark = LogLines();
        flick(QPoint(before.x + 64, before.y + 48), f.direction);
        ASSERT_TRUE(WaitLogged(mark, setting::rv::kRoiGeometry));
        const Sent sent = Logged(mark, setting::rv::kRoiGeometry).back();
        EXPECT_EQ(f.x < 0 ? before.x : f.x, int(sent.p1 >> 16));
        EXPECT_EQ(f.y < 0 ? before.y : f.y, int(sent.p1 & 0xFFFF));
        EXPECT_EQ(128u << 16 | 96u, sent.p2) << "moved, not resized";
    }

    // A spot flicked past each edge stops where its marker still fits.
    user::ChooseByKeys(In<QComboBox>(roi, "1257"), 1);
    user::ChooseByKeys(In<QComboBox>(roi, "1258"), 1); // ROI 02: a spot in the middle
    ASSERT_TRUE(Synced(sim));
    const std::pair<QPoint, QPoint> spots[] = {
        {{1, 0}, {372, -1}}, {{0, 1}, {-1, 276}}, {{-1, 0}, {11, -1}}, {{0, -1}, {-1, 11}}};
    for (const auto& [direction, expected] : spots) {
        SCOPED_TRACE(testing::Message() << "spot " << direction.x() << "," << direction.y());
        const RV_ROI_ENTRY before = roi.m_rois[1];
        const std::size_t mark = LogLines();
        flick(QPoint(before.x, before.y), direction);
        ASSERT_TRUE(WaitLogged(mark, setting::rv::kRoiGeometry));
        const Sent sent = Logged(mark, setting::rv::kRoiGeometry).back();
        EXPECT_EQ(expected.x() < 0 ? before.x : expected.x(), int(sent.p1 >> 16));
        EXPECT_EQ(expected.y() < 0 ? before.y : expected.y(), int(sent.p1 & 0xFFFF));
    }
    ClickId(roi, "1276");

    // The rubber band of the Motorized canvas ends on the image's last column and row.
    KeysToTab(d.m_rvTabs, &d.m_rvSystem);
    ClickId(d.m_rvSystem, "1278");
    CRVMotorizedDlg& motor = *d.m_rvSystem.m_pMotorizedDlg;
    ASSERT_TRUE(user::Show(motor));
    roi::CScreenWnd* band = motor.m_canvas;
    const QPoint from = client(QPoint(100, 100));
    QTest::mousePress(band, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(band, QPoint(band->width() + 300, band->height() + 300));
    const roi::RoiRect r = band->Manager().m_rcRubberBand;
    EXPECT_EQ((roi::RoiRect{100, 100, 383, 287}), r);
    QTest::mouseRelease(band, Qt::LeftButton, Qt::NoModifier, QPoint(band->width() + 300, band->height() + 300));
    ClickId(motor, "1276");
}

TEST_F(UserJourneyTest, ASmallRoiRectangleMovesWhenPressedInItsMiddle) {
    auto& sim = StartLogged(Model(0x21, 0x20)); // 384 x 288
    ASSERT_TRUE(ShowConnected(sim));
    CRVRoiSetupDlg* opened = OpenRoiSetup();
    ASSERT_NE(nullptr, opened);
    CRVRoiSetupDlg& roi = *opened;
    roi::CScreenWnd* canvas = roi.m_canvas;
    auto client = [&](int x, int y) { return CanvasPoint(canvas, QPoint(x, y)); };
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(canvas, (from + to) / 2);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, Qt::LeftButton, Qt::NoModifier, to);
    };
    user::ChooseByKeys(In<QComboBox>(roi, "1258"), 2); // (128, 96) to (256, 192)
    ASSERT_TRUE(Synced(sim));
    // Its lower right corner dragged up to its upper left: the smallest rectangle there.
    const std::size_t resized = LogLines();
    drag(client(255, 191), client(130, 98));
    ASSERT_EQ(1u, canvas->Manager().Shapes().size());
    const roi::RoiRect small = canvas->Manager().Shapes().front()->GetRoiRect();
    EXPECT_EQ((roi::RoiRect{128, 96, 140, 108}), small);
    // (The camera's smallest ROI is 16 x 16: so much is sent, and the canvas keeps the shape.)
    ASSERT_TRUE(WaitLogged(resized, setting::rv::kRoiGeometry));
    EXPECT_EQ(16u << 16 | 16u, Logged(resized, setting::rv::kRoiGeometry).back().p2);

    // A press in its middle moves it, whole.
    const std::size_t mark = LogLines();
    const QPoint middle(small.left + small.Width() / 2, small.top + small.Height() / 2);
    drag(client(middle.x(), middle.y()), client(middle.x() + 40, middle.y() + 30));
    const roi::RoiRect moved = canvas->Manager().Shapes().front()->GetRoiRect();
    EXPECT_EQ(small.Moved(QPoint(40, 30)), moved);
    ASSERT_TRUE(WaitLogged(mark, setting::rv::kRoiGeometry));
    const Sent sent = Logged(mark, setting::rv::kRoiGeometry).back();
    EXPECT_EQ(std::uint32_t(moved.left) << 16 | std::uint32_t(moved.top), sent.p1);
    EXPECT_EQ(16u << 16 | 16u, sent.p2) << "the size as before the move";
    SaveShot(roi, QStringLiteral("dravel_roi_setup_small_dialog"));
    ClickId(roi, "1276");
}

// ---------------------------------------------------------------- what the user sees

// Every tab lies inside its bar: no scroll arrows, no tab cut short.
void ExpectEveryTabInView(QTabWidget* tabs) {
    QTabBar* bar = tabs->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i))
            continue;
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << bar->tabText(i).toStdString();
        EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)))
            << bar->tabText(i).toStdString();
    }
    for (const QToolButton* arrow : bar->findChildren<QToolButton*>())
        EXPECT_FALSE(arrow->isVisible()) << "a scroll arrow";
}

TEST_F(UserJourneyTest, EveryTabOfBothSetsIsInViewAtTheDefaultSize) {
    CDravelDlg& d = Dlg();
    ASSERT_TRUE(user::Show(d));
    Settle();
    ExpectEveryTabInView(d.m_rvTabs);
    Shot(QStringLiteral("dravel_default_idle"));

    auto& rv = StartLogged(Model(0x21));
    ASSERT_TRUE(ConnectTo(rv));
    ASSERT_TRUE(Synced(rv));
    ExpectEveryTabInView(d.m_rvTabs);
    ClickTab(d.m_rvTabs, &d.m_rvSystem);
    Shot(QStringLiteral("dravel_default_rv"));
    // A reconnect puts the Image Adjustments page back in its tab; System stays in reach.
    ASSERT_TRUE(Reconnect(rv));
    ExpectEveryTabInView(d.m_rvTabs);
    ClickTab(d.m_rvTabs, &d.m_rvSystem);
    ClickTab(d.m_rvTabs, &d.m_rvNetwork);
    Shot(QStringLiteral("dravel_default_rv_network"));
    for (const char* id : {"1213", "1214", "1215"}) {
        // The four fields of an address stay together.
        auto* address = In<CIPAddressCtrl>(d.m_rvNetwork, id);
        EXPECT_LE(address->Field(3)->geometry().right() - address->Field(0)->geometry().left(),
                  address->sizeHint().width())
            << id;
    }
    ClickAt(Button("1022"));
    Settle();

    auto& wz = StartLogged(Model(0x11));
    ASSERT_TRUE(ConnectTo(wz));
    ASSERT_TRUE(Synced(wz));
    EXPECT_EQ(9, d.m_wzTabs->count());
    ExpectEveryTabInView(d.m_wzTabs);
    ClickTab(d.m_wzTabs, &d.m_tabUpdate);
    Shot(QStringLiteral("dravel_default_wz"));
    for (QWidget* page :
         std::initializer_list<QWidget*>{&d.m_tabAlarm, &d.m_tabIsotherm, &d.m_tabThree, &d.m_tabPalette}) {
        ClickTab(d.m_wzTabs, page);
        Shot(QStringLiteral("dravel_default_wz_") + d.m_wzTabs->tabText(d.m_wzTabs->indexOf(page)).toLower());
    }
    ClickAt(Button("1022"));
}

} // namespace
} // namespace dravel_test
