// Four live screens on four simulated cameras (640 x 480, 30 frames/s) on loopback: each iteration
// repaints all four windows (800 x 600) through their own paint: image, ROI set, min/max markers,
// zoom navigator on two of them, caption, panels. Reports painted frames per second.
#include "screens/live/CameraViewDlg.h"

#include "camsim/CamSim.h"
#include "common/Observer.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/GroupInfo.h"
#include "framework/db/SqlStatement.h"
#include "platform/ui/Message.h"
#include "framework/util/UtilManager.h"
#include "livekit/SimGroup.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/QtBenchMain.h"
#include "testkit/CameraData.h"
#include "testkit/FrameCounter.h"
#include "testkit/TempDir.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using qvtest::FrameCounter;
constexpr int kScreens = 4;

using qvtest::PumpUntil;

// Setup runs from the outside in: resources, simulators, database, manager, then the screens. The
// loop starts only once every screen streams and has delivered frames, and the teardown goes the
// opposite way, with the simulators stopped last.
void BM_LiveScreensPaint(benchmark::State& state) {
    if (!qvtest::EnsureCameraData()) {
        state.SkipWithError("gen_camera_data failed");
        return;
    }
    CUtilManager::GetInstance().LoadResourceDLL(qvtest::ExeDir() / "ResourceDLL_x64.so");
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");

    // Declared outside the inner block, so the cameras outlive the screens connected to them. An
    // early return destroys those already started along with the vector.
    std::vector<std::unique_ptr<camsim::Simulator>> sims;
    for (int i = 0; i < kScreens; ++i) {
        camsim::Options o;
        o.address = "127.0.0.1";
        // Port 0 lets the system pick a free port, so four simulators can share one address. The
        // real port is read from Port() after Start.
        o.port = 0;
        o.prerender = 4;
        auto sim = std::make_unique<camsim::Simulator>(o);
        std::string error;
        if (!sim->Start(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        sims.push_back(std::move(sim));
    }

    // The folder outlives the inner block, so the database object is gone before the folder that
    // holds its file.
    const qvtest::TempDir tmpDir("bench_live_");
    if (tmpDir.Path().empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    {
        // The manager keeps a pointer to db, so db is declared first and destroyed after it.
        CDBManager db;
        db.SetDBInfo(tmpDir / "groupdb.db");
        // The tables must exist before InstallSimLiveScreens is handed the database.
        for (const auto& layout : DbTableLayouts())
            db.ExecuteQuery(SqlStatement(BuildCreateTableSql(layout, layout.name)), true);
        CConfigMan manager;
        manager.SetDatabase(&db);
        // 1602 is 2 x 800 + 2 and 1202 is 2 x 600 + 2, room for two columns and two rows.
        manager.m_rcScreenArea = QRect(0, 0, 1602, 1202); // four 800 x 600 screens
        std::vector<std::uint16_t> ports;
        for (const auto& sim : sims)
            ports.push_back(sim->Port());
        qvtest::InstallSimLiveScreens(manager, db, ports);

        // Reset before the group opens, because the teardown waits on the close events and one
        // left set would end that wait too early.
        manager.ResetScreenStartEvt(-1);
        manager.ResetScreenCloseEvt(-1);
        if (manager.AddScreen(0, {}) != 1) {
            state.SkipWithError("the group did not open");
            return;
        }
        platform::ui::DrainPosted();
        manager.ArrangeScreens();
        manager.ShowScreens();
        // Looks the window up anew at each call and gives null while there is no option or no
        // window of this type. The polling below relies on that and simply tries again.
        const auto screen = [&manager](int i) {
            _scr_option_info_* option = manager.GetOption(i);
            return option ? qobject_cast<CCameraViewDlg*>(option->m_pScreenWnd) : nullptr;
        };
        FrameCounter counters[kScreens];
        bool streaming = PumpUntil(
            [&] {
                for (int i = 0; i < kScreens; ++i)
                    if (!screen(i) || screen(i)->ScreenState() != LiveScreenState::Streaming)
                        return false;
                return true;
            },
            60s);
        if (streaming) {
            for (int i = 0; i < kScreens; ++i) {
                screen(i)->Attach(&counters[i], "bench");
                _scr_option_info_* option = manager.GetOption(i);
                option->m_bShowMinMax = 1;
                // Screens 1 and 3 are zoomed, screens 0 and 2 show the whole image.
                option->m_bZoomImage = i % 2;
            }
            streaming = PumpUntil(
                [&] {
                    // Waits for three frames on each screen after its counter was attached, so the
                    // loop does not start on screens that have yet to receive an image.
                    for (auto& c : counters)
                        if (c.frames < 3)
                            return false;
                    return true;
                },
                30s);
        }

        if (!streaming) {
            state.SkipWithError("the screens did not stream");
        } else {
            int painted = 0;
            for (auto _ : state) {
                // repaint() paints within the call, whereas update() would queue and merge
                // requests, so an iteration really is four paints.
                for (int i = 0; i < kScreens; ++i)
                    screen(i)->repaint();
                painted += kScreens;
                // The stream keeps posting frame notices; the GUI drains them as it would.
                QApplication::processEvents(QEventLoop::AllEvents, 1);
                // Draining is part of the timed loop, so the reported rate includes the cost of
                // handling the notices.
                platform::ui::DrainPosted();
            }
            // kIsRate divides by the elapsed time, here wall time: 300 iterations paint 1200
            // frames, and 12 s for them would give 100 per second.
            state.counters["frames_per_second"] = benchmark::Counter(painted, benchmark::Counter::kIsRate);
            // Counts screen 0 only, and from the moment its counter was attached, so the frames
            // waited for before the loop are included.
            state.counters["camera_frames"] = counters[0].frames.load();
        }

        if (streaming)
            for (int i = 0; i < kScreens; ++i)
                screen(i)->Detach(&counters[i]);
        // Read once before any window closes, so closing and waiting go over the same screens even
        // if the count changes meanwhile.
        const unsigned live = manager.LiveCount();
        manager.HideScreens();
        for (unsigned i = 0; i < live; ++i)
            if (QWidget* w = manager.GetOption(int(i))->m_pScreenWnd)
                w->close();
        // The windows need the GUI thread to finish closing, so events are pumped during the wait.
        // Only then are the UI threads erased.
        PumpUntil(
            [&] {
                for (unsigned i = 0; i < live; ++i)
                    if (!manager.ScreenCloseEvent(int(i)).isSet())
                        return false;
                return true;
            },
            60s);
        for (int slot = 0; slot < CConfigMan::kLiveSlots; ++slot)
            if (manager.LiveThread(slot))
                manager.EraseUIThread(slot);
        manager.ClearLiveScreens();
        platform::ui::DrainPosted();
    }
    for (auto& sim : sims)
        sim->Stop();
}
// With a fixed count the library need not search for one by running the function repeatedly, each
// time with new cameras and screens.
BENCHMARK(BM_LiveScreensPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

} // namespace

// The screens are widgets, which need a QApplication; a QGuiApplication would not do.
int main(int argc, char** argv) {
    return qvtest::RunQtBenchmarks<QApplication>(argc, argv);
}
