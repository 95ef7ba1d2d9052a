// The main dialog against simulated cameras: states, connection failures, the page contract and the
// receive thread's hand-over.
#include "DravelTestKit.h"

#include "qttestkit/StalledCamera.h"
#include "qttestkit/TextFit.h"
#include "UserInput.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QTabBar>
#include <QTest>

#include <fstream>
#include <functional>

namespace dravel_test {
namespace {

// The first text is compared whole. The second is the fixed beginning of a longer message, so the
// tests match it with startsWith.
const QString kDisconnected = QStringLiteral("Disconnected signal from a camera!");
const QString kWatchdog = QStringLiteral("The connection failed:");

// Runs one dialog through a WZ and then an RV camera, so that the second connection has to swap
// the visible tab set and not just enable it. No box may appear on the way.
TEST_F(DravelTest, StatesIdleWzAndRv) {
    ExpectIdle();
    EXPECT_EQ(QStringLiteral("Dravel (Version : %1)").arg(m_app.VersionText()), Dlg().windowTitle());
    Dlg().resize(900, 680);
    Shot(QStringLiteral("dravel_idle"));

    auto& wz = StartSim(Model(0x11));
    // ClickConnect returns while the attempt is still under way, which lets the busy state be
    // checked here. Connected() then waits for the end of the attempt, so the lines between must
    // not pump.
    ClickConnect(wz.Port());
    // Connecting: busy, Connect disabled, Initialized enabled, both tab sets disabled.
    EXPECT_EQ(1u, Dlg().m_nBusy);
    EXPECT_FALSE(Button("1022")->isEnabled());
    EXPECT_FALSE(Button("1078")->isEnabled());
    EXPECT_TRUE(Button("1117")->isEnabled());
    ASSERT_TRUE(Connected());
    EXPECT_EQ(0u, Dlg().m_nBusy);
    EXPECT_EQ(QStringLiteral("Disconnect"), Button("1022")->text());
    EXPECT_TRUE(Button("1022")->isEnabled());
    EXPECT_FALSE(Button("1078")->isEnabled());
    EXPECT_TRUE(Button("1117")->isEnabled());
    EXPECT_FALSE(Dlg().m_wzTabs->isHidden());
    EXPECT_TRUE(Dlg().m_wzTabs->isEnabled());
    EXPECT_TRUE(Dlg().m_rvTabs->isHidden());
    Shot(QStringLiteral("dravel_wz"));
    // The types 12 and 7 after connecting, then the stream start.
    auto requests = [](const std::vector<camsim::ReceivedPacket>& r) {
        // Keeps just the three ids of interest, in order of arrival, so that other packets from
        // the dialog do not disturb the comparison.
        std::vector<std::uint16_t> ids;
        for (const auto& p : r)
            if (p.id == packet::kCmd41 || p.id == packet::kReqCamData || p.id == packet::kStreamOn)
                ids.push_back(p.id);
        return ids;
    };
    ASSERT_TRUE(wz.WaitFor([&](const auto& r) { return requests(r).size() >= 3; }, 5s));
    // The wait ends at three or more matches, while this comparison wants exactly three, so a
    // repeated request seen by now fails too.
    EXPECT_EQ((std::vector<std::uint16_t>{41, 36, 33}), requests(wz.Received()));

    Button("1022")->click(); // Disconnect
    ExpectIdle();
    // Both are checked right after the click without pumping: disconnecting has to end the thread
    // and release the socket before the handler returns.
    EXPECT_FALSE(Dlg().HasReceiveThread());
    EXPECT_EQ(IRF_INVALID_SOCKET, Dlg().SocketHandle());

    auto& rv = StartSim(Model(0x21));
    ASSERT_TRUE(ConnectTo(rv));
    EXPECT_TRUE(Dlg().m_wzTabs->isHidden());
    EXPECT_FALSE(Dlg().m_rvTabs->isHidden());
    EXPECT_TRUE(Dlg().m_rvTabs->isEnabled());
    Shot(QStringLiteral("dravel_rv"));
    Button("1022")->click();
    ExpectIdle();
    EXPECT_TRUE(m_ui.boxes.empty());
}

// The main window's labels, buttons and boxes show whole, idle and with each camera family's pages.
TEST_F(DravelTest, ShowsItsTextsWhole) {
    Dlg().resize(900, 680);
    Dlg().show();
    // Measures and photographs the window in its present state. Pending events are handled first,
    // so that layout and tab changes have taken effect, and the local checker starts each state
    // without the faults of the one before.
    const auto check = [&](const QString& state) {
        QCoreApplication::processEvents();
        qvtest::TextFitChecker fit;
        fit.CheckWindow(&Dlg());
        EXPECT_TRUE(fit.Faults().empty()) << state.toStdString() << "\n" << fit.Report();
        Dlg().grab().save(QStringLiteral("/tmp/textfit-dravel-%1.png").arg(state));
    };
    check(QStringLiteral("idle"));
    ASSERT_TRUE(ConnectTo(StartSim(Model(0x21))));
    // A tab widget shows one page at a time, so each page is brought to the front before it is
    // measured and grabbed.
    for (int page = 0; page < Dlg().m_rvTabs->count(); ++page) {
        Dlg().m_rvTabs->setCurrentIndex(page);
        check(QStringLiteral("rv%1").arg(page));
    }
    Button("1022")->click();
    ExpectIdle();
}

TEST_F(DravelTest, NoListenerShowsNoResponseAndKeepsTheAddress) {
    ClickConnect(ClosedPort());
    // The box is expected as soon as ClickConnect returns, unlike in the silent camera's case,
    // which has to pump for it. ASSERT stops the test here because the first box is read next.
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("No response from host!!\nCheck the camera's network status or camera IP."),
              m_ui.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Error Message"), m_ui.boxes[0].caption);
    ExpectIdle();
    EXPECT_FALSE(Dlg().HasReceiveThread());
    // The address is stored although the attempt failed, so the user does not have to type it
    // again.
    EXPECT_EQ(QStringLiteral("127.0.0.1"), CDravelApp::GetProfileString("VQV SDK", "CAM IP"));
    // The watchdog of the failed attempt is gone: no second box.
    Pump([] { return false; }, 3000ms);
    // The predicate above stays false, so Pump handles events for its whole three seconds, and a
    // late watchdog box would be counted here.
    EXPECT_EQ(1u, m_ui.boxes.size());
}

// The connection is accepted but no answer follows, so it is the watchdog that has to notice, and
// its handler has to leave the dialog as idle as a normal disconnect does.
TEST_F(DravelTest, SilentCameraGetsTheWatchdogBoxAndTheThreadEnds) {
    camsim::Options o = Model(0x11);
    o.silent = true;
    auto& sim = StartSim(o);
    ClickConnect(sim.Port());
    ASSERT_TRUE(Pump([&] { return !m_ui.boxes.empty(); }));
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_TRUE(m_ui.boxes[0].text.startsWith(kWatchdog));
    EXPECT_EQ(QStringLiteral("Error Notification"), m_ui.boxes[0].caption);
    EXPECT_EQ(pagekit::BoxIcon::Stop, m_ui.boxes[0].icon);
    ExpectIdle();
    EXPECT_FALSE(Dlg().HasReceiveThread());
    EXPECT_EQ(IRF_INVALID_SOCKET, Dlg().SocketHandle());
}

TEST_F(DravelTest, NewerCameraGetsTheVersionBoxAndNoPageIsFilled) {
    auto& sim = StartSim(Model(0x22));
    // The log already holds the calls made while the dialog was built, so the test compares its
    // length before and after instead of expecting it to be empty.
    const std::size_t before = Dlg().m_pageLog.size();
    ClickConnect(sim.Port());
    ASSERT_TRUE(Pump([&] { return !m_ui.boxes.empty(); }));
    EXPECT_EQ(QStringLiteral("PC's data version is less than camera version!\nPlease, should you upgrade to the new "
                             "pc software? "),
              m_ui.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Error Notification"), m_ui.boxes[0].caption);
    // The box can be up before the attempt has been wound down. Events are handled first, so that
    // the idle state and the ended thread are checked afterwards.
    Settle();
    ExpectIdle();
    EXPECT_EQ(before, Dlg().m_pageLog.size());
    EXPECT_FALSE(Dlg().HasReceiveThread());
}

TEST_F(DravelTest, LostConnectionShowsDisconnectedNotification) {
    // An unknown resolution code while connecting is told as what it is, and the camera closing
    // while connected as a lost connection.
    auto& unknown = StartSim(Model(0x21, 0x23));
    ClickConnect(unknown.Port());
    ASSERT_TRUE(Pump([&] { return !m_ui.boxes.empty(); }));
    EXPECT_EQ(QStringLiteral("The camera answered, but its information is not understood: its resolution code 0x23 is "
                             "unknown."),
              m_ui.boxes[0].text);
    // The refused information also ends the connection, and that end must not be told a second
    // time as a lost camera.
    EXPECT_EQ(0, m_ui.Count(kDisconnected));
    Settle();
    ExpectIdle();

    // Emptied so that index 0 and the final count of one refer to the second camera alone.
    m_ui.boxes.clear();
    auto& closing = StartSim(Model(0x21));
    ASSERT_TRUE(ConnectTo(closing));
    // The simulator ends the connection from its side while the dialog is connected and has sent
    // no request to disconnect.
    closing.Stop();
    ASSERT_TRUE(Pump([&] { return !m_ui.boxes.empty(); }));
    EXPECT_EQ(kDisconnected, m_ui.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Notification"), m_ui.boxes[0].caption);
    Settle();
    ExpectIdle();
    EXPECT_EQ(1u, m_ui.boxes.size());
}

// The connection breaks at the point where the block is due. While connecting, such an error is
// left to the watchdog to tell, so there must be one box and not a second one about a lost camera.
TEST_F(DravelTest, SocketErrorWhileConnectingShowsOnlyTheWatchdogBox) {
    camsim::Options o = Model(0x11);
    o.resetInsteadOfBlock = true;
    auto& sim = StartSim(o);
    ClickConnect(sim.Port());
    ASSERT_TRUE(Pump([&] { return !m_ui.boxes.empty(); }));
    // Gives a second box time to arrive before the count is taken.
    Settle();
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_TRUE(m_ui.boxes[0].text.startsWith(kWatchdog)) << m_ui.boxes[0].text.toStdString();
    ExpectIdle();
}

TEST_F(DravelTest, StartOrderAndRvStartValues) {
    // The order in which a new dialog fills its pages, before any camera is connected. The whole
    // vector is compared, so a page added, dropped or moved in the start sequence has to be
    // changed here as well.
    const std::vector<std::string> expected = {
        "CTabOneDlg::SetCameraInfo",         "CTabTwoDlg::SetCameraInfo",     "CTabThreeDlg::SetCameraInfo",
        "CTabFourDlg::SetCameraInfo",        "CTabAlarmDlg::SetCameraInfo",   "CTabSpotDlg::SetCameraInfo",
        "CTabIsothermDlg::SetCameraInfo",    "CRVDisplayDlg::UpdateControls", "CRVVideoSizeDlg::InitDefaults",
        "CRVVideoDlg::UpdateControls",       "CRVImageDlg::UpdateControls",   "CRVImageDlg21::UpdateControls",
        "CRVNucDlg::UpdateControls",         "CRVNetworkDlg::UpdateControls", "CRVAlarmOutDlg::UpdateControls",
        "CRVAlarmConfigDlg::UpdateControls", "CRVCorrectDlg::InitDefaults",   "CRVSystemDlg::UpdateControls",
    };
    EXPECT_EQ(expected, Dlg().m_pageLog);
    // The start information is read as 512 raw bytes. Byte 12 has to be 100, byte 14 has to be 1
    // and the rest zero, whatever fields lie there.
    const auto* start = reinterpret_cast<const std::uint8_t*>(&Dlg().m_tabOne.LastInfo());
    for (int i = 0; i < 512; ++i)
        EXPECT_EQ(i == 12 ? 100 : (i == 14 ? 1 : 0), start[i]) << i;
    // The palette page takes no part in the start sequence, which is why the expected list above
    // has no entry for it.
    EXPECT_TRUE(Dlg().m_tabPalette.Calls().empty());
    EXPECT_EQ(1u, Dlg().m_rvDisplay.m_nDisplayIcon);
    EXPECT_EQ(1u, Dlg().m_rvDisplay.m_nIndicator);
    // These values hold the first number of the dotted form in the highest byte: 0xC0 is 192 and
    // 0xA8 is 168.
    EXPECT_EQ(0xC0A80064u, Dlg().m_rvNetwork.m_dwIPAddress);
    EXPECT_EQ(0xFFFFFF00u, Dlg().m_rvNetwork.m_dwSubnetMask);
    EXPECT_EQ(0xC0A80001u, Dlg().m_rvNetwork.m_dwGateway);
    EXPECT_EQ(1, Dlg().m_rvNuc.m_nNucMode);
    EXPECT_EQ(2, Dlg().m_rvNuc.m_nNucThreshold);
    EXPECT_EQ(5, Dlg().m_rvSystem.m_nHdmiMode);
    EXPECT_EQ(1, Dlg().m_rvSystem.m_nCameraId);
    EXPECT_EQ(2, Dlg().m_rvSystem.m_nBaudRate);
    EXPECT_EQ(3, Dlg().m_rvImage.m_nNoiseFilter);
    // Before a camera is known, index 3 holds the plain image page. A model 0x21 camera puts the
    // other one there.
    EXPECT_EQ(&Dlg().m_rvImage, Dlg().m_rvTabs->widget(3));
    // The log above names eleven RV pages but there are ten tabs, because the two image pages take
    // turns at index 3.
    EXPECT_EQ(10, Dlg().m_rvTabs->count());
    // The eight WZ pages with their images, then the firmware page "Update" without one.
    EXPECT_EQ(9, Dlg().m_wzTabs->count());
    EXPECT_EQ(QStringLiteral("Update"), Dlg().m_wzTabs->tabText(8));
    for (int i = 0; i < 8; ++i)
        EXPECT_FALSE(Dlg().m_wzTabs->tabIcon(i).isNull()) << "WZ tab image " << i;
    EXPECT_FALSE(Dlg().windowIcon().isNull());
}

TEST_F(DravelTest, AnalysisAndIsothermTabsFromModel11) {
    // The two models on either side of the limit: 10 has to hide the tabs 6 and 7, and 11 is the
    // first to show them. Tab 5 stays visible for both.
    for (std::uint8_t model : {std::uint8_t{10}, std::uint8_t{11}}) {
        SCOPED_TRACE(int(model));
        auto& sim = StartSim(Model(model));
        ASSERT_TRUE(ConnectTo(sim));
        EXPECT_EQ(model > 10, Dlg().m_wzTabs->isTabVisible(6));
        EXPECT_EQ(model > 10, Dlg().m_wzTabs->isTabVisible(7));
        EXPECT_TRUE(Dlg().m_wzTabs->isTabVisible(5));
        // The next round connects to another camera, so this one is disconnected first.
        Button("1022")->click();
    }
}

TEST_F(DravelTest, RvPagesAreFilledFromTheBlock) {
    auto& sim = StartSim(Model(0x21));
    // Covers the offsets 8 to 330. The first eight bytes keep their values, because the model,
    // resolution and TV system codes at 4, 5 and 6 decide whether the dialog accepts the camera at
    // all.
    std::vector<std::uint8_t> distinct(331 - 8);
    // Each byte gets a value computed from its offset, modulo 256: offset 14 gives 99 and offset
    // 27 gives 190. As 7 is odd, a value comes back only after 256 offsets, so the bytes compared
    // singly below all differ and a page reading a neighbouring byte is caught.
    for (std::size_t i = 0; i < distinct.size(); ++i)
        distinct[i] = static_cast<std::uint8_t>((i + 8) * 7 + 1);
    sim.PatchBlock(8, distinct);
    // Without the system message the system word stays 0, which the check of m_bOlderSystem below
    // relies on.
    sim.SetFaults([](camsim::Options& o) { o.systemAfterBlock = false; });
    // A copy taken before connecting, so the expected values cannot follow later changes in the
    // simulator.
    const auto block = sim.State().block;
    ASSERT_TRUE(ConnectTo(sim));
    auto b = [&](int i) { return block[static_cast<std::size_t>(i)]; };
    const CDravelDlg& d = Dlg();
    EXPECT_EQ(b(14), d.m_rvImage21.m_nAGCMode);
    EXPECT_EQ(b(27), d.m_rvImage21.m_nNoiseFilter);
    EXPECT_EQ(b(83), d.m_rvImage21.m_nEdgeFilter);
    EXPECT_EQ(b(122), d.m_rvImage21.m_nNR1Strength);
    EXPECT_EQ(b(123), d.m_rvImage21.m_nNR2Strength);
    EXPECT_EQ(b(124), d.m_rvImage21.m_nEEStrength);
    EXPECT_EQ(b(84), d.m_rvNuc.m_nNucMode);
    EXPECT_EQ(b(85), d.m_rvNuc.m_nNucTime);
    EXPECT_EQ(b(86), d.m_rvNuc.m_nNucThreshold);
    EXPECT_EQ(b(22), d.m_rvNetwork.m_nDHCP);
    // The block stores the lowest byte first: 31 to 34 hold 0xDA, 0xE1, 0xE8 and 0xEF, which makes
    // 0xEFE8E1DA. The highest byte is widened to unsigned before the shift, since 0xEF shifted by
    // 24 does not fit a signed 32-bit int.
    EXPECT_EQ(std::uint32_t(b(31) | b(32) << 8 | b(33) << 16 | std::uint32_t(b(34)) << 24),
              d.m_rvNetwork.m_dwIPAddress);
    EXPECT_EQ(std::uint32_t(b(35) | b(36) << 8 | b(37) << 16 | std::uint32_t(b(38)) << 24),
              d.m_rvNetwork.m_dwSubnetMask);
    EXPECT_EQ(std::uint32_t(b(39) | b(40) << 8 | b(41) << 16 | std::uint32_t(b(42)) << 24), d.m_rvNetwork.m_dwGateway);
    const std::uint8_t alarms[8] = {d.m_rvAlarmOut.m_nAlarmType[0],     d.m_rvAlarmOut.m_nAlarmType[1],
                                    d.m_rvAlarmOut.m_nAlarmMode[0],     d.m_rvAlarmOut.m_nAlarmMode[1],
                                    d.m_rvAlarmOut.m_nAlarmDuration[0], d.m_rvAlarmOut.m_nAlarmDuration[1],
                                    d.m_rvAlarmOut.m_nAlarmRemote[0],   d.m_rvAlarmOut.m_nAlarmRemote[1]};
    // Each of the two outputs has four bytes in a row, for type, mode, duration and remote: 110 to
    // 113 for index 0 and 114 to 117 for index 1. The list follows the order of the array above,
    // which pairs the outputs field by field.
    const int alarmBytes[8] = {110, 114, 111, 115, 112, 116, 113, 117};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b(alarmBytes[i]), alarms[i]) << i;
    // The pages that take the block get it whole; no system message yet: word 0 counts as older.
    EXPECT_EQ(0, std::memcmp(block.data(), &d.m_rvSystem.LastInfo(), 512));
    EXPECT_TRUE(d.m_rvSystem.m_bOlderSystem);
    // The last ten calls are those made for this block. Stepping back ten is within bounds because
    // the start sequence alone logged eighteen. Of the two image pages only the one for this model
    // may appear.
    const std::vector<std::string> tail(d.m_pageLog.end() - 10, d.m_pageLog.end());
    const std::vector<std::string> expected = {"CRVDisplayDlg::SetCameraInfo",   "CRVVideoSizeDlg::SetCameraInfo",
                                               "CRVVideoDlg::SetCameraInfo",     "CRVImageDlg21::UpdateControls",
                                               "CRVNucDlg::UpdateControls",      "CRVNetworkDlg::UpdateControls",
                                               "CRVAlarmOutDlg::UpdateControls", "CRVAlarmConfigDlg::SetCameraInfo",
                                               "CRVCorrectDlg::SetCameraInfo",   "CRVSystemDlg::SetCameraInfo"};
    EXPECT_EQ(expected, tail);
    // The range table of the camera.
    const RangeTable ranges = m_app.Ranges();
    ASSERT_EQ(2u, ranges.count);
    EXPECT_STREQ("LOW", ranges.name[0]);
    EXPECT_STREQ("HIGH", ranges.name[1]);
}

// The system word comes in its own message after the block. It is stored when it arrives, but the
// system page takes it over when a block fills the pages, so it needs a second block to show.
TEST_F(DravelTest, SystemWordReachesTheSystemPageWithTheNextBlock) {
    camsim::Options o = Model(0x21);
    o.systemAfterBlock = true;
    o.systemWord = 0x01000300u;
    auto& sim = StartSim(o);
    ASSERT_TRUE(ConnectTo(sim));
    EXPECT_TRUE(Dlg().m_rvSystem.m_bOlderSystem) << "the first block comes before the system message";
    // The word has to be stored before the next block is requested. Otherwise that block could
    // fill the page with the old value again and the wait below would run out.
    ASSERT_TRUE(Pump([&] { return m_app.CamData().systemValue == 0x01000300u; }));
    ASSERT_TRUE(Dlg().SendMessage(_IRF_REQ_CAM_DATA, 0, 0, 0, 0, 0));
    ASSERT_TRUE(Pump([&] { return !Dlg().m_rvSystem.m_bOlderSystem; }));
    EXPECT_EQ(1u, Dlg().m_nConnected);
}

TEST_F(DravelTest, ImagesReachAnalysisThenAlarmWhateverTabIsShown) {
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(sim));
    // Brings a tab to the front that the test does not expect images on, so delivery cannot depend
    // on the visible page.
    Dlg().m_wzTabs->setCurrentIndex(1);
    ASSERT_TRUE(Pump([&] { return Dlg().m_tabAlarm.m_nImages >= 3; }));
    EXPECT_EQ(640, Dlg().m_tabSpot.m_nWidth);
    EXPECT_EQ(480, Dlg().m_tabSpot.m_nHeight);
    // One grey element for each pixel, 307200 for this size.
    EXPECT_EQ(640u * 480u, Dlg().m_tabAlarm.m_pGrey.size());
    ASSERT_NE(nullptr, Dlg().m_tabAlarm.m_pPalette);
    std::vector<std::string> draws;
    for (const auto& call : Dlg().m_pageLog)
        if (call.ends_with("::DrawImage"))
            draws.push_back(call);
    // For every image the analysis page comes first and the alarm page second, so even positions
    // belong to the one and odd positions to the other.
    for (std::size_t i = 0; i < draws.size(); ++i)
        EXPECT_EQ(i % 2 == 0 ? "CTabSpotDlg::DrawImage" : "CTabAlarmDlg::DrawImage", draws[i]) << i;
    // A moving scene: the grey image is not flat.
    const auto& grey = Dlg().m_tabSpot.m_pGrey;
    EXPECT_NE(*std::min_element(grey.begin(), grey.end()), *std::max_element(grey.begin(), grey.end()));
    EXPECT_EQ(1, Dlg().m_wzTabs->currentIndex());
}

// Connects a 0x21 camera and then a 0x20 one in the same dialog, so the page at index 3 has to be
// exchanged in both directions.
TEST_F(DravelTest, ImageAdjustmentsPageFollowsTheModel) {
    auto& rv21 = StartSim(Model(0x21));
    ASSERT_TRUE(ConnectTo(rv21));
    EXPECT_EQ(&Dlg().m_rvImage21, Dlg().m_rvTabs->widget(3));
    EXPECT_EQ(QStringLiteral("Image Adjustments"), Dlg().m_rvTabs->tabText(3));
    // Taking a page out and putting another in can move a tab widget's selection, and the user
    // must still find the first tab in front.
    EXPECT_EQ(0, Dlg().m_rvTabs->currentIndex());
    Button("1022")->click();
    auto& rv20 = StartSim(Model(0x20, 0x20));
    ASSERT_TRUE(ConnectTo(rv20));
    EXPECT_EQ(&Dlg().m_rvImage, Dlg().m_rvTabs->widget(3));
    EXPECT_EQ(QStringLiteral("Image Adjustments"), Dlg().m_rvTabs->tabText(3));
    // The count shows that the page was replaced and not added beside the other.
    EXPECT_EQ(10, Dlg().m_rvTabs->count());
}

TEST_F(DravelTest, InitializedRunsTheWzChainOrResetsAnRvCamera) {
    auto& wz = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(wz));
    Dlg().m_pageLog.clear();
    // The answer the simulated user gives to the question box. With Cancel the click must leave
    // the pages alone; with OK it runs the chain.
    m_ui.answer = pagekit::IDCANCEL;
    Button("1117")->click();
    EXPECT_TRUE(Dlg().m_pageLog.empty());
    m_ui.answer = pagekit::IDOK;
    Button("1117")->click();
    // One question for each click, so index 1 is the one that was answered with OK.
    ASSERT_EQ(2u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Do you want to initialize the camera?"), m_ui.boxes[1].text);
    EXPECT_EQ(QStringLiteral("Information"), m_ui.boxes[1].caption);
    EXPECT_EQ(pagekit::BoxIcon::Question, m_ui.boxes[1].icon);
    const std::vector<std::string> chain = {"CTabOneDlg::InitDefaults",     "CTabTwoDlg::InitDefaults",
                                            "CTabThreeDlg::InitDefaults",   "CTabFourDlg::InitDefaults",
                                            "CTabAlarmDlg::InitDefaults",   "CTabSpotDlg::InitDefaults",
                                            "CTabIsothermDlg::InitDefaults"};
    EXPECT_EQ(chain, Dlg().m_pageLog);
    Button("1022")->click();

    auto& rv = StartSim(Model(0x21));
    ASSERT_TRUE(ConnectTo(rv));
    // Makes the camera's block differ from the factory one, so that the comparison after the reset
    // shows something was really restored.
    rv.PatchBlock(81, {0x33});
    Dlg().m_pageLog.clear();
    // The answer is still OK from above. For an RV camera the click sends a reset command, and the
    // pages' InitDefaults chain is not run.
    Button("1117")->click();
    ASSERT_TRUE(Pump([&] { return rv.State().resets == 1; }));
    EXPECT_TRUE(Dlg().m_pageLog.empty());
    EXPECT_EQ(rv.FactoryBlock(), rv.State().block);
    const auto received = rv.Received();
    // Finds the first setting packet received, which has to be the reset with its value and
    // parameters at zero.
    const auto reset =
        std::find_if(received.begin(), received.end(), [](const auto& p) { return p.id == packet::kSetCamData; });
    ASSERT_NE(received.end(), reset);
    EXPECT_EQ(setting::kReset, reset->code);
    EXPECT_EQ(0, reset->value);
    // The three parameters are joined by OR, so the result is zero only if each of them is.
    EXPECT_EQ(0u, reset->p1 | reset->p2 | reset->p3);
}

TEST_F(DravelTest, WzStreamIsAcknowledgedFromTheThirdImage) {
    // The first two images go unacknowledged, so 2, 3 and 6 images give 0, 1 and 4
    // acknowledgements. The values cover the case below the limit, the limit itself and a longer
    // run.
    for (int frames : {2, 3, 6}) {
        SCOPED_TRACE(frames);
        camsim::Options o = Model(0x11);
        o.streamLimit = frames;
        auto& sim = StartSim(o);
        ASSERT_TRUE(ConnectTo(sim));
        // Every image sent reaches the dialog's pages, or the acknowledgements say so.
        ASSERT_TRUE(Pump([&] { return sim.FramesSent() == frames; }));
        ASSERT_TRUE(Pump([&] { return CountId(sim, 34) == frames - 2; }));
        // The stream is over: request a block and wait for its stream start, so any late
        // acknowledgement of this stream has arrived before it.
        ASSERT_TRUE(Dlg().SendMessage(_IRF_REQ_CAM_DATA, 0, 0, 0, 0, 0));
        // With two images the wait for zero acknowledgements above is met at once and proves
        // nothing. The second stream start serves as a marker: packets keep their order, so
        // whatever belongs to the first stream lies before it.
        ASSERT_TRUE(sim.WaitFor(
            [](const auto& r) {
                // The predicate gets the whole list on each call, so the count starts again from
                // zero.
                int starts = 0;
                for (const auto& p : r)
                    starts += p.id == packet::kStreamOn ? 1 : 0;
                return starts == 2;
            },
            20s));
        const auto received = sim.Received();
        int acks = 0, starts = 0;
        for (const auto& p : received) {
            // The second start ends the count, so acknowledgements of the new stream are left out.
            // The increment happens for stream starts only, because the id is tested first.
            if (p.id == packet::kStreamOn && ++starts == 2)
                break;
            if (p.id == packet::kStreamOff) {
                ++acks;
                EXPECT_GE(p.framesBefore, 3) << "no acknowledgement before the third image";
            }
        }
        EXPECT_EQ(frames - 2, acks);
        Button("1022")->click();
    }
}

TEST_F(DravelTest, SmallWzWithoutTableFileShowsOneBoxAndNoImageUntilTheFileExists) {
    // The file has to be gone before connecting, since the dialog looks for its table when a block
    // arrives.
    std::filesystem::remove(m_dir / "TempMapTable_L.bin");
    camsim::Options o = Model(0x10);
    o.tvSystem = 0;
    auto& sim = StartSim(o);
    ASSERT_TRUE(ConnectTo(sim));
    // Images arrive (the dialog acknowledges them) but none is converted or handed over.
    ASSERT_TRUE(Pump([&] { return CountId(sim, 34) >= 3; }));
    Settle();
    EXPECT_EQ(0, Dlg().m_tabSpot.m_nImages);
    EXPECT_EQ(0, Dlg().m_tabAlarm.m_nImages);
    // Three acknowledgements mean at least five images, as they begin with the third. The missing
    // table must still be told once and not for every image.
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Failed to get temperature LUT!"), m_ui.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Error Message"), m_ui.boxes[0].caption);

    std::filesystem::copy_file(qvtest::ExeDir() / "TempMapTable_L.bin", m_dir / "TempMapTable_L.bin");
    // Putting the file back is not enough by itself: a new block makes the dialog try the table
    // again, and conversion starts without a reconnect.
    ASSERT_TRUE(Dlg().SendMessage(_IRF_REQ_CAM_DATA, 0, 0, 0, 0, 0));
    ASSERT_TRUE(Pump([&] { return Dlg().m_tabSpot.m_nImages > 0; }));
    EXPECT_EQ(320, Dlg().m_tabSpot.m_nWidth);
    EXPECT_EQ(240, Dlg().m_tabSpot.m_nHeight);
    EXPECT_EQ(1u, m_ui.boxes.size());
}

// Reads 65536 raw floats, 262144 bytes. A missing or short file raises no error here: the entries
// that were not read stay 0, and the difference shows up in the caller's comparison.
std::vector<float> ReadTable(const std::filesystem::path& file) {
    std::vector<float> table(65536);
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(table.data()), static_cast<std::streamsize>(table.size() * sizeof(float)));
    return table;
}

// The RV camera has to get the computed linear table and the small WZ camera the one from the
// file. Connecting them in this order shows that the second block replaces what the first one
// left.
TEST_F(DravelTest, TableFollowsTheCameraOfEveryBlock) {
    auto& rv = StartSim(Model(0x20, 0x20));
    ASSERT_TRUE(ConnectTo(rv));
    // Disconnecting ends the receive thread, so the table is copied after the last block has been
    // handled.
    Button("1022")->click();
    std::vector<float> linear(65536);
    CDravelDlg::BuildLinearTable(linear.data());
    EXPECT_EQ(linear, Dlg().TempTableCopy());

    camsim::Options o = Model(0x10);
    auto& wz = StartSim(o);
    ASSERT_TRUE(ConnectTo(wz));
    Button("1022")->click();
    EXPECT_EQ(ReadTable(m_dir / "TempMapTable_L.bin"), Dlg().TempTableCopy());
}

TEST_F(DravelTest, NakKeepsTheConnection) {
    camsim::Options o = Model(0x21);
    // The simulator refuses this one setting and accepts others.
    o.nakCodes = {setting::kTransparency};
    auto& sim = StartSim(o);
    ASSERT_TRUE(ConnectTo(sim));
    // True means that the command went out. The camera's refusal comes back later through the
    // receive thread, so it cannot show in this result.
    EXPECT_TRUE(Dlg().SendCommand(setting::kTransparency, 1, 0, 0, 0));
    ASSERT_TRUE(Pump([&] { return sim.State().settingsRefused == 1; }));
    // A setting the camera takes, sent over the same connection, proves that the refusal did not
    // end it.
    EXPECT_TRUE(Dlg().SendCommand(setting::rv::kBrightness, 5, 0, 0, 0));
    ASSERT_TRUE(Pump([&] { return sim.State().settingsApplied == 1; }));
    // The refusal is told once the receive thread has read it, which the simulator's count does not
    // wait for; the setting taken after it is not told.
    ASSERT_TRUE(Pump([&] { return !m_ui.boxes.empty(); }));
    Settle();
    EXPECT_EQ(1u, Dlg().m_nConnected);
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("This function not supported within a connected camera."), m_ui.boxes[0].text);
}

// A camera that stopped reading, its connection full: a Set on the communication page leaves the window
// at once, and the window answers a click elsewhere within 100 ms throughout. The setting's send
// misses its deadline, which ends the connection: the dialog tells the camera as lost.
TEST_F(DravelTest, ACameraThatStopsReadingNeverHoldsTheWindow) {
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(sim));
    // The clicks below go to positions in the window as a user's would, so it has to be shown
    // first.
    ASSERT_TRUE(user::Show(Dlg()));
    // A fatal failure inside the helper returns from the helper alone. The wrapper stops the test
    // as well, which would otherwise go on with a connection that is not full.
    ASSERT_NO_FATAL_FAILURE(StopReadingAndFill(sim));

    // Declared after the filling, so that the time spent on it is not counted against the window.
    const qvtest::GuiAnswer answer;
    qvtest::TimedCalls timed;
    QTabBar* const bar = Dlg().m_wzTabs->tabBar();
    user::ClickAt(bar, bar->tabRect(Dlg().m_wzTabs->indexOf(&Dlg().m_tabThree)).center());
    ASSERT_EQ(&Dlg().m_tabThree, Dlg().m_wzTabs->currentWidget());
    // The press on Set is timed like the clicks that follow: it has to return although its data
    // cannot be sent.
    timed([&] { user::ClickAt(In<QPushButton>(Dlg().m_tabThree, "1031")); });
    // A click elsewhere (another tab) every 50 ms until the dialog tells the loss.
    QTabBar* const tabs = bar;
    int clicks = 0;
    // The click counter picks the tab, 0 and 1 in turn, so every click changes the page and gives
    // the window real work.
    const bool told = qvtest::ClickEvery50msUntil(
        timed, clicks, [&] { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(clicks % 2).center()); },
        [&] { return m_ui.Count(QStringLiteral("Disconnected signal from a camera!")) > 0; }, 30s);
    // Collects the texts of the boxes that did appear, to explain a failure of the next check.
    QString shown;
    for (const auto& box : m_ui.boxes)
        shown += box.text + QStringLiteral(" | ");
    EXPECT_TRUE(told) << "the lost camera was not told; boxes: " << shown.toStdString();
    // Guards the timing check: if the loss had been told at once, hardly a click would have been
    // measured.
    EXPECT_GT(clicks, 1);
    EXPECT_LT(timed.LongestMs(), qvtest::kClickAnswerMs) << "the Set or a click held the window";
    // Painting and the pump share the thread with everything else of a loaded machine: no freeze.
    EXPECT_LT(answer.LongestMs(), qvtest::kUnansweredMs) << "the window went unanswered";
    Settle();
    Shot(QStringLiteral("stopped-camera-lost"));
}

// Keys typed while a camera is connected go nowhere harmful: after a click on a black read-out (which
// takes no keys) or into the address itself, the address keeps its text, and Enter leaves the camera
// connected. The address field has the focus first, as after the Connect press.
TEST_F(DravelTest, StrayKeysAndEnterLeaveTheConnectedCameraAlone) {
    auto& sim = StartSim(Model(0x21));
    ASSERT_TRUE(user::Show(Dlg()));
    auto* address = Dlg().findChild<CIPAddressCtrl*>(QStringLiteral("1021"));
    ASSERT_NE(nullptr, address);
    // Address and port are set directly and Connect is then clicked as a user does, so the focus
    // moves as it would in real use.
    Dlg().SetAddressText(QStringLiteral("127.0.0.1"));
    Dlg().m_strPort = QString::number(sim.Port());
    user::ClickAt(Button("1022"));
    ASSERT_TRUE(Connected());
    QTabBar* const bar = Dlg().m_rvTabs->tabBar();
    user::ClickAt(bar, bar->tabRect(Dlg().m_rvTabs->indexOf(&Dlg().m_rvCorrect)).center());
    ASSERT_EQ(&Dlg().m_rvCorrect, Dlg().m_rvTabs->currentWidget());

    struct Case {
        const char* what;
        // A function and not a pointer, so the widget is looked up when its turn comes. The casts
        // in the cases give both lambdas the same result type.
        std::function<QWidget*()> target; // clicked before typing
    };
    const Case cases[] = {
        {"the emissivity read-out", [&] { return static_cast<QWidget*>(In<QLabel>(Dlg().m_rvCorrect, "1223")); }},
        {"the address field", [&] { return static_cast<QWidget*>(address->Field(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the focus into the last address field, so both cases start alike. The read-out
        // takes no focus, and the keys typed after a click on it could otherwise land in the
        // address.
        user::ClickAt(address->Field(3));
        ASSERT_TRUE(address->Field(3)->hasFocus());
        user::ClickAt(c.target());
        // Typed and ended as the user does: to whatever has the focus now.
        QTest::keyClicks(static_cast<QWidget*>(nullptr), QStringLiteral("0.5"));
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
        Settle();
        // The same address in one number, with 127 (0x7F) in the highest byte.
        EXPECT_EQ(0x7F000001u, address->Address());
        EXPECT_EQ(QStringLiteral("127"), address->Field(0)->text());
        EXPECT_EQ(1u, Dlg().m_nConnected);
        EXPECT_EQ(QStringLiteral("Disconnect"), Button("1022")->text());
        // The camera still has its one connection, and answers on it.
        EXPECT_EQ(1, sim.Connections());
        // The connected flag would look the same after Enter had disconnected and connected again.
        // The simulator's counts of connections made and ended rule that out.
        EXPECT_EQ(0, sim.ConnectionsEnded());
        ASSERT_TRUE(Applied(sim));
    }
    Shot(QStringLiteral("stray_keys_correction_page"));
    // Disconnected, the address is the user's to type again.
    user::ClickAt(Button("1022"));
    ExpectIdle();
    user::ClickAt(address->Field(0));
    // Select all, so that the typed text replaces the old number. This works only if the field
    // accepts input again after the disconnect.
    QTest::keyClick(address->Field(0), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(address->Field(0), QStringLiteral("10"));
    EXPECT_EQ(QStringLiteral("10"), address->Field(0)->text());
}

// The three ways of sending have to report failure both before the first connection and after a
// disconnect, and must not touch a socket that is no longer there.
TEST_F(DravelTest, SendsFailWithoutAConnection) {
    std::vector<std::uint8_t> palette(IRF_PALETTE_MSG_SIZE, 0);
    EXPECT_FALSE(Dlg().SendCommand(setting::wz::kLevel, 1, 0, 0, 0));
    EXPECT_FALSE(Dlg().SendMessage(_IRF_REQ_CAM_DATA, 0, 0, 0, 0, 0));
    EXPECT_FALSE(Dlg().SendUserPalette(palette.data()));
    auto& sim = StartSim(Model(0x11));
    ASSERT_TRUE(ConnectTo(sim));
    EXPECT_TRUE(Dlg().SendUserPalette(palette.data()));
    ASSERT_TRUE(sim.WaitFor(
        [](const auto& r) {
            // Looks for the palette by id and also by length, header plus payload, so a message
            // cut short on the way is not accepted.
            return std::any_of(r.begin(), r.end(), [](const auto& p) {
                return p.id == packet::kPalette &&
                       p.length == qvlink::wire::kHeaderSize + qvlink::wire::payload::kPalette;
            });
        },
        5s));
    Button("1022")->click();
    EXPECT_FALSE(Dlg().SendCommand(setting::wz::kLevel, 1, 0, 0, 0));
}

// A camera that answers with a model or resolution code this program does not know is no network
// fault: the box says what was not understood, and no watchdog box about the network follows.
TEST_F(DravelTest, AnUnknownModelOrResolutionIsToldAsSuchNotAsANetworkFault) {
    // Describes a camera by the model it is simulated as and one byte of its block to overwrite.
    // In these cases offset 4 is the model code, 5 the resolution code and 6 the TV system code.
    struct Case {
        std::uint8_t model;
        std::size_t offset;
        std::uint8_t value;
        const char* text;
    };
    const Case cases[] = {
        {0x21, 5, 0xFF,
         "The camera answered, but its information is not understood: its resolution code 0xFF is unknown."},
        // A model code above the known ones is a camera newer than the program: the version box says so.
        {0x21, 4, 0xFF,
         "PC's data version is less than camera version!\nPlease, should you upgrade to the new pc software? "},
        // WZ cameras whose frames the library would refuse for their size codes.
        {0x05, 6, 9, "The camera answered, but its information is not understood: its TV system code 0x09 is unknown."},
        {0x05, 5, 1,
         "The camera answered, but its information is not understood: its resolution code 0x01 is unknown."},
        {0x15, 5, 7,
         "The camera answered, but its information is not understood: its resolution code 0x07 is unknown."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << int(c.model) << " byte " << c.offset << "=" << int(c.value));
        m_ui.boxes.clear();
        // The list owns the simulator through a pointer, so the reference taken next stays valid
        // when later rounds make the list grow. The lambda runs at once, while the case it refers
        // to is alive. Port 0 lets the system choose a free port, which is asked for after the
        // start.
        m_sims.push_back(std::make_unique<camsim::Simulator>([&c] {
            camsim::Options o = Model(c.model);
            o.address = "127.0.0.1";
            o.port = 0;
            return o;
        }()));
        camsim::Simulator& sim = *m_sims.back();
        // The byte is changed before the start, so the first block the dialog receives already
        // carries the odd code.
        sim.PatchBlock(c.offset, {c.value});
        std::string error;
        ASSERT_TRUE(sim.Start(error)) << error;
        ClickConnect(sim.Port());
        ASSERT_TRUE(Pump([&] { return !m_ui.boxes.empty(); }));
        // Past the watchdog's time: its box would have come by now.
        Pump([] { return false; }, 3000ms);
        Settle();
        // Exactly one box after the full wait: the message about the code has to cancel the
        // watchdog. The text in the failure message is the last box, which is there because the
        // wait above ended with one.
        ASSERT_EQ(1u, m_ui.boxes.size()) << m_ui.boxes.back().text.toStdString();
        EXPECT_EQ(QString::fromLatin1(c.text), m_ui.boxes[0].text);
        EXPECT_EQ(QStringLiteral("Error Notification"), m_ui.boxes[0].caption);
        ExpectIdle();
        // Each refused camera has to leave the dialog free of a thread, or the next round could
        // not connect from a clean state.
        EXPECT_FALSE(Dlg().HasReceiveThread());
    }
}

} // namespace
} // namespace dravel_test
