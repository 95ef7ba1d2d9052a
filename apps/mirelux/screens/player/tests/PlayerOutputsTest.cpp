#include "player/TSQPlayerDlg.h"
#include "player/tests/PlayerRig.h"

#include "camdata/PublishedFrame.h"
#include "config/ConfigMan.h"
#include "db/DBManager.h"
#include "db/DBSchema.h"
#include "db/SqlStatement.h"
#include "output/OutputDataInfo.h"
#include "recording/camera/CameraRecorders.h"
#include "util/UtilManager.h"

#include "platform/sys/Event.h"

#include <QImage>
#include <QMenu>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

namespace {

using namespace qvtest::player;
using qvtest::PumpUntil;

// Exports and records of `pl` go to `folder` with automatic names, as plain pictures of the image
// at its own size, and every record takes each frame.
void ExportInto(Player& pl, const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    RecordInto(pl, folder);
    _environment_info_ env = pl.option.GetEnvInfo();
    env.m_bRealSize = true;
    env.m_bIncColorBar = env.m_bShowMinMax = env.m_bShowTemp = env.m_bShowROI = env.m_bShowROIName = false;
    env.m_bTimeStamp = env.m_bTitle = false;
    env.m_nCSVInterval = env.m_nROICSVInterval = env.m_nROIStatCSVInterval = env.m_nImgInterval = 0;
    pl.option.SetEnvInfo(env);
}

// Holds the player on `frame`.
bool HoldAt(Player& pl, int frame) {
    pl.Click(CTSQPlayerDlg::kBtnHold);
    pl.Click(CTSQPlayerDlg::kBtnFirst);
    bool ok = pl.SettlesAt(1);
    for (int f = 2; ok && f <= frame; ++f) {
        pl.Click(CTSQPlayerDlg::kBtnStepForward);
        ok = pl.SettlesAt(f);
    }
    return ok;
}

bool JobsDone(Player& pl) {
    return PumpUntil([&] { return !pl.dlg->Outputs().HasWork(); }, 30s);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The frame's temperatures as the CSV writers put them; `low` and `high` bound an isotherm's cells.
std::string ExpectedCsv(const PublishedFrame& frame, const std::filesystem::path& scratch, float low = NAN,
                        float high = NAN) {
    _output_frame_info_ snapshot(frame.width, frame.height);
    std::copy_n(frame.temp.begin(), snapshot.m_temp.size(), snapshot.m_temp.begin());
    QString path = QString::fromStdString(scratch.string());
    std::filesystem::remove(scratch);
    const bool ok = std::isnan(low) ? COutputListManager::OutputFrameCSV(path, snapshot)
                                    : COutputListManager::OutputIsothermCSV(path, snapshot, low, high);
    EXPECT_TRUE(ok);
    return ReadFile(path.toStdString());
}

// The one file of `folder` with the extension, or empty.
std::filesystem::path OnlyFileWith(const std::filesystem::path& folder, const std::string& prefix,
                                   const std::string& ext) {
    std::vector<std::filesystem::path> found;
    for (const auto& f : FilesStartingWith(folder, prefix))
        if (f.extension() == ext)
            found.push_back(f);
    EXPECT_EQ(found.size(), 1u) << prefix << "*" << ext;
    return found.size() == 1 ? found.front() : std::filesystem::path();
}

// Lines of a text file split at "\r\n".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    return out;
}

// A rectangle ROI of the player's set; its slot.
int AddRectROI(Player& pl, QPoint a, QPoint b) {
    CVantorROI& roi = pl.dlg->ROISet();
    if (!roi.BeginAddMode(2))
        return -1;
    const int slot = roi.AddRect({a.x(), a.y()}, {b.x(), b.y()}, false, {}, 0xFF);
    roi.EndAddMode();
    return slot;
}

class PlayerOutputs : public PlayerScreen {};

TEST_F(PlayerOutputs, EveryExportKindWritesTheFrameShown) {
    const auto file = WriteRecording(dir.Path(), "exp.tsq", 4);
    const auto out = dir / "out";
    std::filesystem::path single;
    {
        Player pl(file);
        // A player writes next to the program until its settings say otherwise.
        EXPECT_EQ(pl.option.GetEnvInfo().m_strOutputPath, CUtilManager::GetExeFolder());
        ExportInto(pl, out);
        ASSERT_TRUE(HoldAt(pl, 3));
        ASSERT_TRUE(ProcessesMore(pl, 2));
        const std::shared_ptr<const PublishedFrame> shown = pl.dlg->Camera().NewestFrame();
        ASSERT_TRUE(shown && shown->HasImage());
        for (int id = 40070; id <= 40074; ++id)
            ASSERT_TRUE(pl.dlg->OnCommand(id)) << id;
        ASSERT_TRUE(JobsDone(pl));

        EXPECT_EQ(ReadFile(OnlyFileWith(out, "TSQPlayer1_", ".csv")), ExpectedCsv(*shown, dir / "expected.csv"));
        // Pictures at the image's size, coloured as the screen colours the frame.
        const std::size_t centre = (std::size_t(kH / 2) * kW + kW / 2) * 4;
        const QRgb colour = qRgb(shown->paletted[centre + 2], shown->paletted[centre + 1], shown->paletted[centre]);
        for (const char* ext : {".bmp", ".png", ".jpg"}) {
            SCOPED_TRACE(ext);
            const QImage picture(QString::fromStdString(OnlyFileWith(out, "TSQPlayer1_", ext).string()));
            ASSERT_EQ(picture.size(), QSize(kW, kH));
            const QRgb got = picture.pixel(kW / 2, kH / 2);
            const int tolerance = std::string(ext) == ".jpg" ? 8 : 0;
            EXPECT_LE(std::abs(qRed(got) - qRed(colour)), tolerance);
            EXPECT_LE(std::abs(qGreen(got) - qGreen(colour)), tolerance);
            EXPECT_LE(std::abs(qBlue(got) - qBlue(colour)), tolerance);
        }
        single = OnlyFileWith(out, "TSQPlayer1_", ".tsq");
    }
    // The single-frame file plays as a one-frame recording of the frame that was shown.
    Player again(single, 1);
    ASSERT_EQ(again.dlg->FrameCount(), 1);
    EXPECT_TRUE(PumpUntil([&] { return again.Shown() == 3; }, 20s));
}

TEST_F(PlayerOutputs, RoiIsothermAndStatisticsOutputs) {
    const auto file = WriteRecording(dir.Path(), "roi.tsq", 3);
    const auto out = dir / "out";
    Player pl(file);
    ExportInto(pl, out);
    ASSERT_TRUE(HoldAt(pl, 2));
    const int slot = AddRectROI(pl, {100, 100}, {159, 129});
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(ProcessesMore(pl, 3));
    const std::shared_ptr<const PublishedFrame> shown = pl.dlg->Camera().NewestFrame();
    ASSERT_TRUE(shown && shown->HasImage());
    const float t = shown->temp[0];
    char cell[32];
    std::snprintf(cell, sizeof cell, "%.2f", double(t));

    // The ROI menu's export: the ROI's box, its cells at the frame's temperature.
    pl.dlg->ROISet().SetHoverROI(slot);
    ASSERT_TRUE(pl.dlg->OnCommand(40083));
    ASSERT_TRUE(JobsDone(pl));
    const auto roiRows = Lines(ReadFile(OnlyFileWith(out, "TSQPlayer1_", ".csv")));
    ASSERT_GE(roiRows.size(), 29u);
    ASSERT_LE(roiRows.size(), 31u);
    std::size_t filled = 0;
    for (const std::string& row : roiRows) {
        std::stringstream cells(row);
        for (std::string c; std::getline(cells, c, ',');) {
            EXPECT_TRUE(c.empty() || c == cell) << c;
            filled += c.empty() ? 0 : 1;
        }
    }
    EXPECT_GE(filled, 58u * 28u);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);

    // The colour bar's isotherm under the pointer: every cell inside its band.
    _isotherm_info_ iso;
    iso.m_nIndex = 0;
    iso.m_bEnable = 1;
    iso.m_nType = 1;
    iso.m_fLowTemp = t - 1;
    iso.m_fHighTemp = t + 1;
    pl.dlg->Scene().ColorBar().AddIsotherm(iso);
    pl.dlg->Scene().ColorBar().m_nHoverIdx = 0;
    ASSERT_TRUE(pl.dlg->OnCommand(40109));
    ASSERT_TRUE(JobsDone(pl));
    EXPECT_EQ(ReadFile(OnlyFileWith(out, "TSQPlayer1_", ".csv")),
              ExpectedCsv(*shown, dir / "expected.csv", t - 1, t + 1));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);

    // The ROI record runs until its stop, a file a frame; the items follow it.
    ASSERT_TRUE(pl.dlg->OnCommand(40084));
    EXPECT_FALSE(pl.dlg->Commands().State(40084).enabled);
    EXPECT_TRUE(pl.dlg->Commands().State(40085).enabled);
    ASSERT_TRUE(PumpUntil([&] { return FilesStartingWith(out, "TSQPlayer1_").size() >= 2; }, 20s));
    ASSERT_TRUE(pl.dlg->OnCommand(40085));
    ASSERT_TRUE(JobsDone(pl));
    EXPECT_TRUE(pl.dlg->Commands().State(40084).enabled);
    EXPECT_FALSE(pl.dlg->Commands().State(40085).enabled);
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);

    // The statistics viewer's record (WM_USER+33): a row a frame until the viewer says off.
    platform::ui::PostMessage(pl.dlg->Handle(), CTSQPlayerDlg::kMsgStatisticViewNotify, platform::ui::WPARAM(slot), 1);
    ASSERT_TRUE(PumpUntil([&] { return pl.dlg->Outputs().HasJob(kRecordStatROICSV, slot); }, 20s));
    ASSERT_TRUE(PumpUntil(
        [&] {
            const auto files = FilesStartingWith(out, "TSQPlayer1_");
            return files.size() == 1 && Lines(ReadFile(files.front())).size() >= 3;
        },
        20s));
    platform::ui::PostMessage(pl.dlg->Handle(), CTSQPlayerDlg::kMsgStatisticViewNotify, platform::ui::WPARAM(slot), 0);
    ASSERT_TRUE(JobsDone(pl));
    const auto statRows = Lines(ReadFile(OnlyFileWith(out, "TSQPlayer1_", ".csv")));
    ASSERT_GE(statRows.size(), 3u);
    const std::string extremes = std::string(cell) + ", " + cell + ", " + cell + ", ";
    for (std::size_t i = 1; i < statRows.size(); ++i)
        EXPECT_NE(statRows[i].find(extremes), std::string::npos) << statRows[i];
}

TEST_F(PlayerOutputs, CommandsFollowTheFileItsFramesAndTheRunningJobs) {
    FileStates players(dir.Path());
    Player& none = players.none;
    Player& single = players.single;
    Player& big = players.big;
    ASSERT_EQ(big.dlg->FrameCount(), 500);
    players.Expect({
        {40070, false, true, true},   // export CSV
        {40074, false, true, true},   // export single frame
        {40076, false, false, true},  // record CSV
        {40078, false, false, true},  // record images
        {40083, true, true, true},    // ROI export: fewer than two ROIs selected
        {40084, true, true, true},    // ROI record
        {40085, false, false, false}, // ROI record stop: none runs
        {40089, false, false, false}, // record stops: none runs
        {40090, false, false, false},
        {40109, true, true, true}, // isotherm export
    });
    // A disabled command does not run.
    EXPECT_FALSE(none.dlg->OnCommand(40070));
    EXPECT_FALSE(single.dlg->OnCommand(40076));
    EXPECT_FALSE(single.dlg->Outputs().HasWork());

    // A running record turns its start off and its stop on.
    ExportInto(big, dir / "out");
    _environment_info_ env = big.option.GetEnvInfo();
    env.m_nCSVInterval = 60000;
    big.option.SetEnvInfo(env);
    ASSERT_TRUE(big.dlg->OnCommand(40076));
    EXPECT_FALSE(big.dlg->Commands().State(40076).enabled);
    EXPECT_TRUE(big.dlg->Commands().State(40089).enabled);
    EXPECT_FALSE(big.dlg->Commands().State(40090).enabled);
    ASSERT_TRUE(big.dlg->OnCommand(40089));
    ASSERT_TRUE(JobsDone(big));
    EXPECT_TRUE(big.dlg->Commands().State(40076).enabled);
    EXPECT_FALSE(big.dlg->Commands().State(40089).enabled);

    // Two selected ROIs turn the ROI items off.
    const int a = AddRectROI(big, {10, 10}, {30, 30});
    const int b = AddRectROI(big, {50, 50}, {70, 70});
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    big.dlg->ROISet().SelectROI(a, true);
    big.dlg->ROISet().SelectROI(b, false);
    ASSERT_EQ(big.dlg->ROISet().GetSelectedCount(), 2);
    for (int id : {40083, 40084, 40086, 40087})
        EXPECT_FALSE(big.dlg->Commands().State(id).enabled) << id;

    // The caption menus offer the output commands.
    const std::set<int> offered = CaptionCommands(*big.dlg);
    for (int id : {40070, 40071, 40072, 40073, 40074, 40076, 40078, 40089, 40090})
        EXPECT_EQ(offered.count(id), 1u) << id;
}

TEST_F(PlayerOutputs, RecordsWhilePlayingAndClosingWaitsForTheJobOffTheGuiThread) {
    const auto file = WriteRecording(dir.Path(), "rec.tsq", 6);
    const auto out = dir / "out";
    Player pl(file);
    ExportInto(pl, out);
    // The writers can be held, to close the player while a job is writing.
    std::atomic<bool> hold{false}, held{false};
    platform::Event release(platform::Event::Reset::Manual);
    COutputListManager::Services services =
        CScreenOutputCommands::Services(CConfigMan::GetInstance(), 1000, pl.dlg, &pl.option, &pl.dlg->Notices());
    services.beforeWrite = [&](const _output_data_info_&) {
        if (hold.load()) {
            held = true;
            release.wait();
        }
    };
    pl.dlg->Outputs().SetServices(std::move(services));

    // Playing forward in a loop, the CSV record takes the frames as the player shows them.
    ASSERT_TRUE(pl.dlg->OnCommand(40076));
    ASSERT_TRUE(PumpUntil([&] { return FilesStartingWith(out, "TSQPlayer1_").size() >= 8; }, 30s));
    hold = true;
    ASSERT_TRUE(PumpUntil([&] { return held.load(); }, 20s));

    QPointer<CTSQPlayerDlg> p = pl.dlg;
    pl.dlg->close();
    // The close waits for the held job on the player's strand: the GUI thread goes on meanwhile.
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    ASSERT_TRUE(PumpUntil([&] { return timerRan; }, 20s));
    EXPECT_FALSE(p.isNull());
    EXPECT_TRUE(p->isHidden());
    release.set();
    ASSERT_TRUE(PumpUntil([&] { return p.isNull(); }, 30s, qvtest::DeferredDeletes::Run));

    // Every file is whole and holds one frame of the recording; several frames were taken.
    std::set<std::string> values;
    for (const auto& f : FilesStartingWith(out, "TSQPlayer1_")) {
        const auto rows = Lines(ReadFile(f));
        ASSERT_EQ(rows.size(), std::size_t(kH)) << f;
        const std::string first = rows.front().substr(0, rows.front().find(','));
        for (const std::string& row : rows) {
            std::stringstream cells(row);
            for (std::string c; std::getline(cells, c, ',');)
                ASSERT_EQ(c, first) << f;
        }
        values.insert(first);
    }
    EXPECT_GE(values.size(), 2u);
}

TEST_F(PlayerOutputs, ManualNamesAskForTheFileAndCancelWritesNothing) {
    const auto file = WriteRecording(dir.Path(), "man.tsq", 3);
    const auto out = dir / "out";
    std::filesystem::create_directories(out);
    const auto chosen = dir / "chosen.png";
    std::vector<QStringList> asked;
    QString answer;
    PlayerScreenServices services;
    services.chooseSaveFile = [&](const QString& folder, const QString& name, const QString& filter) {
        asked.push_back({folder, name, filter});
        return answer;
    };
    Player pl(file, 0, services);
    ExportInto(pl, out);
    _environment_info_ env = pl.option.GetEnvInfo();
    env.m_bAutomaticFileName = false;
    pl.option.SetEnvInfo(env);
    ASSERT_TRUE(HoldAt(pl, 2));

    answer = QString::fromStdString(chosen.string());
    ASSERT_TRUE(pl.dlg->OnCommand(40072));
    ASSERT_TRUE(JobsDone(pl));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0][0], QString::fromStdString(out.string()) + QLatin1Char('/'));
    EXPECT_EQ(asked[0][1], QStringLiteral("*.png"));
    EXPECT_TRUE(asked[0][2].contains(QStringLiteral("PNG Image File (*.png)")));
    EXPECT_EQ(QImage(answer).size(), QSize(kW, kH));

    // Cancel: no job, no file; records and ROI exports never ask.
    answer.clear();
    ASSERT_TRUE(pl.dlg->OnCommand(40070));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(pl.dlg->Outputs().HasWork());
    ASSERT_TRUE(pl.dlg->OnCommand(40076));
    ASSERT_TRUE(PumpUntil([&] { return !FilesStartingWith(out, "TSQPlayer1_").empty(); }, 20s));
    ASSERT_TRUE(pl.dlg->OnCommand(40089));
    ASSERT_TRUE(JobsDone(pl));
    EXPECT_EQ(asked.size(), 2u);
    for (const auto& f : FilesStartingWith(out, ""))
        EXPECT_EQ(f.extension(), ".csv") << f;
}

// The players' output folder is the one TSQPLAYER_INFO holds: the screen manager reads it into the
// player's record, and the player's exports and recordings are written there.
TEST_F(PlayerOutputs, ExportsAndRecordingsGoToThePlayersStoredFolder) {
    const auto file = WriteRecording(dir.Path(), "stored.tsq", 4);
    const auto stored = dir / "stored out";
    std::filesystem::create_directories(stored);
    CDBManager db;
    ASSERT_EQ(db.SetDBInfo(dir / "groupdb.db"), 1);
    for (const auto& layout : DbTableLayouts())
        db.ExecuteQuery(SqlStatement(BuildCreateTableSql(layout, layout.name)), true);
    ASSERT_EQ(db.ExecuteQuery(SqlStatement("INSERT INTO TSQPLAYER_INFO (TSQ_LOAD_PATH, TSQ_OUTPUT_PATH, "
                                           "TSQ_OUTPUT_ROI_FILE_PATH) VALUES ('', ?, '')",
                                           {stored.string() + "/"}),
                              true),
              1);
    CConfigMan manager;
    manager.SetDatabase(&db);
    Player pl(file, 0, {}, {}, [&](_scr_option_info_& option) { manager.LoadTSQPlayerConfig(option); });
    EXPECT_EQ(pl.option.GetEnvInfo().m_strOutputPath, QString::fromStdString(stored.string() + "/"));
    ASSERT_TRUE(HoldAt(pl, 2));
    ASSERT_TRUE(pl.dlg->OnCommand(40072)); // PNG, named automatically
    ASSERT_TRUE(JobsDone(pl));
    ASSERT_TRUE(pl.dlg->OnCommand(40075));
    ASSERT_TRUE(ProcessesMore(pl, 3));
    ASSERT_TRUE(pl.dlg->OnCommand(40091));
    ASSERT_TRUE(PumpUntil([&] { return !pl.dlg->Recorders().Raw().IsRecording(); }, 20s));
    std::set<std::string> kinds;
    for (const auto& f : FilesStartingWith(stored, ""))
        kinds.insert(f.extension().string());
    EXPECT_EQ(kinds, (std::set<std::string>{".png", ".tsq"}));
}

// Without automatic names the raw and AVI records ask in the player's window-modal save dialog: the
// player goes on playing while it is open, and the recording goes into the file typed there.
TEST_F(PlayerOutputs, ManualRecordNamesComeFromTheWindowModalDialog) {
    const auto file = WriteRecording(dir.Path(), "manual.tsq", 6);
    const auto out = dir / "manual out";
    Player pl(file);
    ExportInto(pl, out);
    _environment_info_ env = pl.option.GetEnvInfo();
    env.m_bAutomaticFileName = false;
    pl.option.SetEnvInfo(env);
    ASSERT_TRUE(ProcessesMore(pl, 2));

    struct Case {
        int start, stop;
        const char* name;
    };
    for (const Case c : {Case{40075, 40091, "mine.tsq"}, Case{40077, 40092, "mine.avi"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pl.dlg->OnCommand(c.start));
        EXPECT_TRUE(pl.dlg->IsFileDialogRunning());
        ASSERT_TRUE(ProcessesMore(pl, 3)) << "the player plays on while the dialog is open";
        ASSERT_TRUE(qvtest::ChooseInFileDialog(pl.dlg, out, QString::fromLatin1(c.name)));
        EXPECT_FALSE(pl.dlg->IsFileDialogRunning());
        ASSERT_TRUE(ProcessesMore(pl, 4));
        ASSERT_TRUE(pl.dlg->OnCommand(c.stop));
        ASSERT_TRUE(ProcessesMore(pl, 3)); // the AVI closes at the next frame
        EXPECT_TRUE(std::filesystem::exists(out / c.name));
        EXPECT_GT(std::filesystem::file_size(out / c.name), 0u);
    }
}

} // namespace
