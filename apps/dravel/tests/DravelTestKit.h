// Fixture of Dravel's tests: the main dialog with a recording user-interface service, its files
// beside the program in a scratch folder, its profile in the scratch folder, and simulated
// cameras on loopback in the test process.
#pragma once

#include "camsim/CamSim.h"
#include "DravelApp.h"
#include "DravelDlg.h"
#include "PageControls.h"
#include "IpAddressCtrl.h"
#include "pages/PageKit.h"
#include "platform/sys/ExeDir.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/StalledCamera.h"
#include "testkit/CameraData.h"
#include "testkit/ClosedPort.h"
#include "testkit/ExeDir.h"
#include "testkit/TempDir.h"
#include "qv_link/QvLink.h"
#include "qv_link/QvLinkProtocol.h"

#include <QDir>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace dravel_test {

using namespace std::chrono_literals;

// The protocol's names: what reached the simulator is compared against them.
namespace packet = qvlink::wire::packet;
namespace setting = qvlink::wire::setting;
namespace field = qvlink::wire::info;

// Answers every box with a chosen button and keeps what was asked and opened.
class RecordingUi : public pagekit::UiService {
public:
    struct Box {
        QString text;
        QString caption;
        pagekit::BoxIcon icon;
    };
    int MessageBox(QWidget*, const QString& text, const QString& caption, pagekit::BoxButtons,
                   pagekit::BoxIcon icon) override {
        boxes.push_back({text, caption, icon});
        return answer;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QColor> PickColour(QWidget*, const QColor&) override { return std::nullopt; }
    bool OpenUrl(const QUrl& url) override {
        urls.push_back(url);
        return true;
    }
    int Count(const QString& prefix) const {
        int n = 0;
        for (const Box& b : boxes)
            n += b.text.startsWith(prefix) ? 1 : 0;
        return n;
    }

    int answer = pagekit::IDOK;
    std::vector<Box> boxes;
    std::vector<QUrl> urls;
};

using qvtest::ClosedPort;

class DravelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvtest::EnsureCameraData());
        for (const char* name : {"colormap.bin", "TempMapTable_L.bin"})
            std::filesystem::copy_file(qvtest::ExeDir() / name, m_dir / name);
        std::filesystem::create_directories(m_dir / "Log");
        // A company.txt without a logo keeps the start free of boxes.
        qvtest::TempDir::Write(m_dir / "company.txt", "0 Company www.example.com\n");
        platform::SetExecutableDirForTesting(m_dir.Path());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        m_oldConfig = old ? old : "";
        m_hadConfig = old != nullptr;
        ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        pagekit::SetUi(&m_ui);
    }
    void TearDown() override {
        m_dlg.reset();
        for (auto& sim : m_sims)
            sim->Stop();
        pagekit::SetUi(nullptr);
        platform::SetExecutableDirForTesting({});
        if (m_hadConfig)
            ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }

    CDravelDlg& Dlg() {
        if (!m_dlg)
            m_dlg = std::make_unique<CDravelDlg>(m_app);
        return *m_dlg;
    }
    camsim::Simulator& StartSim(camsim::Options o) {
        o.address = "127.0.0.1";
        o.port = 0;
        m_sims.push_back(std::make_unique<camsim::Simulator>(std::move(o)));
        std::string error;
        EXPECT_TRUE(m_sims.back()->Start(error)) << error;
        return *m_sims.back();
    }
    static camsim::Options Model(std::uint8_t model, std::uint8_t resolution = 0x21) {
        camsim::Options o;
        o.model = model;
        o.resolution = resolution;
        o.fps = 30;
        return o;
    }
    QPushButton* Button(const char* id) { return Dlg().findChild<QPushButton*>(QString::fromLatin1(id)); }
    // Types the simulator's address and port and clicks Connect.
    void ClickConnect(std::uint16_t port) {
        Dlg().SetAddressText(QStringLiteral("127.0.0.1"));
        Dlg().m_strPort = QString::number(port);
        Button("1022")->click();
    }
    bool Connected(std::chrono::milliseconds limit = 20s) {
        return qvtest::PumpUntil([&] { return Dlg().m_nConnected == 1; }, limit);
    }
    bool ConnectTo(const camsim::Simulator& sim) {
        ClickConnect(sim.Port());
        return Connected();
    }
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return qvtest::PumpUntil(done, limit);
    }
    // Runs what the GUI has queued so far, and what that queues.
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            platform::ui::DrainPosted();
        }
    }
    static int CountId(const camsim::Simulator& sim, std::uint16_t id) {
        int n = 0;
        for (const auto& p : sim.Received())
            n += p.id == id ? 1 : 0;
        return n;
    }
    // Waits until the simulator has applied every setting sent so far: it answers a block request
    // only after the packets before it.
    bool Applied(camsim::Simulator& sim) {
        const int before = sim.State().blocksSent;
        if (!Dlg().SendMessage(_IRF_REQ_CAM_DATA, 0, 0, 0, 0, 0))
            return false;
        const bool answered = Pump([&] { return sim.State().blocksSent > before; });
        Settle();
        return answered;
    }
    // The connected camera reads what it was sent so far, then nothing: its connection is filled to
    // the last byte, so every send after this waits for room until its deadline.
    void StopReadingAndFill(camsim::Simulator& sim) {
        sim.SetFaults([](camsim::Options& o) { o.stopReadingAfter = 0; });
        ASSERT_TRUE(Dlg().SendMessage(_IRF_CMD_80, 0, 0, 0, 0, 0));
        ASSERT_TRUE(sim.WaitFor([](const auto& r) { return !r.empty() && r.back().id == packet::kCmd80; }, 10s));
        const int fd = qvtest::ConnectionTo(sim.Port());
        ASSERT_GE(fd, 0);
        qvtest::FillConnection(fd);
    }
    bool Reconnect(camsim::Simulator& sim) {
        Button("1022")->click();
        Settle();
        return ConnectTo(sim);
    }
    // The setting packets received from index `from` on, and their codes.
    static std::vector<camsim::ReceivedPacket> SettingsSince(const camsim::Simulator& sim, std::size_t from) {
        std::vector<camsim::ReceivedPacket> settings;
        const auto received = sim.Received();
        for (std::size_t i = from; i < received.size(); ++i)
            if (received[i].id == packet::kSetCamData)
                settings.push_back(received[i]);
        return settings;
    }
    static std::vector<std::uint16_t> CodesSince(const camsim::Simulator& sim, std::size_t from) {
        std::vector<std::uint16_t> codes;
        for (const auto& p : SettingsSince(sim, from))
            codes.push_back(p.code);
        return codes;
    }
    // Keeps a picture of the dialog beside the tests (screenshots/<name>.png).
    void Shot(const QString& name) { SaveShot(Dlg(), name); }
    // The idle state of the controls.
    void ExpectIdle() {
        EXPECT_EQ(0u, Dlg().m_nConnected);
        EXPECT_EQ(0u, Dlg().m_nBusy);
        EXPECT_EQ(QStringLiteral("Connect"), Button("1022")->text());
        EXPECT_TRUE(Button("1022")->isEnabled());
        EXPECT_TRUE(Button("1078")->isEnabled());
        EXPECT_FALSE(Button("1117")->isEnabled());
        EXPECT_TRUE(Dlg().m_wzTabs->isHidden());
        EXPECT_FALSE(Dlg().m_wzTabs->isEnabled());
        EXPECT_FALSE(Dlg().m_rvTabs->isHidden());
        EXPECT_FALSE(Dlg().m_rvTabs->isEnabled());
    }

    qvtest::TempDir m_dir{"dravel_test_"};
    RecordingUi m_ui;
    CDravelApp m_app;
    std::unique_ptr<CDravelDlg> m_dlg;
    std::vector<std::unique_ptr<camsim::Simulator>> m_sims;
    std::string m_oldConfig;
    bool m_hadConfig = false;
};

} // namespace dravel_test
