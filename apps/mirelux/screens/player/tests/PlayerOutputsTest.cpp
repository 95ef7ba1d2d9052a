// The player's exports and records, chosen from its caption menus, a ROI's menu and the colour bar's
// isotherm menu as a user chooses them, checked by the files written and the items' states.
#include "screens/player/TSQPlayerDlg.h"
#include "livekit/PlayerRig.h"

#include "model/camdata/PublishedFrame.h"
#include "framework/config/ConfigMan.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/SqlStatement.h"
#include "model/output/OutputDataInfo.h"
#include "model/recording/camera/CameraRecorders.h"
#include "framework/util/UtilManager.h"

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
        for (const char* item : {"Export CSV", "Export BMP", "Export PNG", "Export JPEG", "Export single frame"})
            ASSERT_TRUE(pl.Choose(kOutputMenu, QString::fromUtf8(item), QStringLiteral("Export"))) << item;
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
    ASSERT_TRUE(pl.OpenROIMenu(slot));
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Export values to CSV")));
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
    CColorBarCtrl& bar = pl.dlg->Scene().ColorBar();
    bar.AddIsotherm(iso);
    const QPoint band(bar.Rect().left() + 5, (bar.YFromTemp(t - 1) + bar.YFromTemp(t + 1)) / 2);
    ASSERT_TRUE(menutest::OpenMenuByClick(pl.dlg, band, Qt::RightButton));
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Export to CSV")));
    ASSERT_TRUE(JobsDone(pl));
    EXPECT_EQ(ReadFile(OnlyFileWith(out, "TSQPlayer1_", ".csv")),
              ExpectedCsv(*shown, dir / "expected.csv", t - 1, t + 1));
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);

    // The ROI record runs until its stop, a file a frame; the ROI menu's items follow it.
    const auto roiItem = [&](const char* text) { return ItemOf(pl.OpenROIMenu(slot), QString::fromUtf8(text)); };
    ASSERT_TRUE(pl.OpenROIMenu(slot));
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Record values to CSV")));
    EXPECT_FALSE(roiItem("Record values to CSV").enabled);
    EXPECT_TRUE(roiItem("Stop CSV recording").enabled);
    ASSERT_TRUE(PumpUntil([&] { return FilesStartingWith(out, "TSQPlayer1_").size() >= 2; }, 20s));
    ASSERT_TRUE(pl.OpenROIMenu(slot));
    ASSERT_TRUE(menutest::Choose(QStringLiteral("Stop CSV recording")));
    ASSERT_TRUE(JobsDone(pl));
    EXPECT_TRUE(roiItem("Record values to CSV").enabled);
    EXPECT_FALSE(roiItem("Stop CSV recording").enabled);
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
    players.ExpectInMenus({
        {kOutputMenu, "Export CSV", false, true, true},
        {kOutputMenu, "Export BMP", false, true, true},
        {kOutputMenu, "Export single frame", false, true, true},
        {kOutputMenu, "Record CSV", false, false, true},
        {kOutputMenu, "Record images (JPEG)", false, false, true},
        {kOutputMenu, "Stop CSV recording", false, false, false}, // none runs
        {kOutputMenu, "Stop image recording", false, false, false},
    });
    // A disabled item cannot be chosen and nothing runs.
    EXPECT_FALSE(none.Choose(kOutputMenu, QStringLiteral("Export CSV"), QStringLiteral("Export")));
    EXPECT_FALSE(single.Choose(kOutputMenu, QStringLiteral("Record CSV"), QStringLiteral("Recording")));
    EXPECT_FALSE(single.dlg->Outputs().HasWork());

    // A running record turns its start off and its stop on.
    ExportInto(big, dir / "out");
    _environment_info_ env = big.option.GetEnvInfo();
    env.m_nCSVInterval = 60000;
    big.option.SetEnvInfo(env);
    const auto output = [&](const char* text) { return ItemOf(big.OpenMenu(kOutputMenu), QString::fromUtf8(text)); };
    ASSERT_TRUE(big.Choose(kOutputMenu, QStringLiteral("Record CSV"), QStringLiteral("Recording")));
    EXPECT_FALSE(output("Record CSV").enabled);
    EXPECT_TRUE(output("Stop CSV recording").enabled);
    EXPECT_FALSE(output("Stop image recording").enabled);
    ASSERT_TRUE(big.Choose(kOutputMenu, QStringLiteral("Stop CSV recording"), QStringLiteral("Stop recording")));
    ASSERT_TRUE(JobsDone(big));
    EXPECT_TRUE(output("Record CSV").enabled);
    EXPECT_FALSE(output("Stop CSV recording").enabled);

    // A ROI's menu, a polygon's as any other's, offers its export and record and no stop while none
    // runs, whatever the file; two selected ROIs turn its export and record off.
    struct RoiCase {
        const char* what;
        Player* player;
    };
    for (const RoiCase c : {RoiCase{"one frame", &single}, RoiCase{"500 frames", &big}}) {
        SCOPED_TRACE(c.what);
        Player& pl = *c.player;
        ASSERT_TRUE(PumpUntil([&] { return pl.dlg->Camera().FramesProcessed() > 0; }, 20s));
        CVantorROI& roi = pl.dlg->ROISet();
        const int rect = AddRectROI(pl, {40, 40}, {120, 100});
        const int polygon = roi.AddPolygonPoints({{300, 200}, {380, 210}, {370, 290}, {310, 280}}, false, {}, 0xFF);
        ASSERT_GE(rect, 0);
        ASSERT_GE(polygon, 0);
        for (const int slot : {rect, polygon}) {
            SCOPED_TRACE(slot);
            const auto item = [&](const char* text) { return ItemOf(pl.OpenROIMenu(slot), QString::fromUtf8(text)); };
            EXPECT_TRUE(item("Export values to CSV").enabled);
            EXPECT_TRUE(item("Record values to CSV").enabled);
            EXPECT_FALSE(item("Stop CSV recording").enabled);
            roi.SelectROI(rect, true);
            roi.SelectROI(polygon, false);
            ASSERT_EQ(roi.GetSelectedCount(), 2);
            EXPECT_FALSE(item("Export values to CSV").enabled);
            EXPECT_FALSE(item("Record values to CSV").enabled);
            roi.ClearMultiSelect();
        }
    }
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
    ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Record CSV"), QStringLiteral("Recording")));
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
    ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Export PNG"), QStringLiteral("Export")));
    ASSERT_TRUE(JobsDone(pl));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0][0], QString::fromStdString(out.string()) + QLatin1Char('/'));
    EXPECT_EQ(asked[0][1], QStringLiteral("*.png"));
    EXPECT_TRUE(asked[0][2].contains(QStringLiteral("PNG Image File (*.png)")));
    EXPECT_EQ(QImage(answer).size(), QSize(kW, kH));

    // Cancel: no job, no file; records and ROI exports never ask.
    answer.clear();
    ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Export CSV"), QStringLiteral("Export")));
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_FALSE(pl.dlg->Outputs().HasWork());
    ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Record CSV"), QStringLiteral("Recording")));
    ASSERT_TRUE(PumpUntil([&] { return !FilesStartingWith(out, "TSQPlayer1_").empty(); }, 20s));
    ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Stop CSV recording"), QStringLiteral("Stop recording")));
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
    ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Export PNG"), QStringLiteral("Export"))); // named automatically
    ASSERT_TRUE(JobsDone(pl));
    ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Record raw frames"), QStringLiteral("Recording")));
    ASSERT_TRUE(ProcessesMore(pl, 3));
    ASSERT_TRUE(pl.Choose(kOutputMenu, QStringLiteral("Stop raw recording"), QStringLiteral("Stop recording")));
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
        const char *start, *stop, *name;
    };
    for (const Case c : {Case{"Record raw frames", "Stop raw recording", "mine.tsq"},
                         Case{"Record AVI", "Stop AVI recording", "mine.avi"}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pl.Choose(kOutputMenu, QString::fromUtf8(c.start), QStringLiteral("Recording")));
        EXPECT_TRUE(pl.dlg->IsFileDialogRunning());
        ASSERT_TRUE(ProcessesMore(pl, 3)) << "the player plays on while the dialog is open";
        ASSERT_TRUE(qvtest::ChooseInFileDialog(pl.dlg, out, QString::fromLatin1(c.name)));
        EXPECT_FALSE(pl.dlg->IsFileDialogRunning());
        ASSERT_TRUE(ProcessesMore(pl, 4));
        ASSERT_TRUE(pl.Choose(kOutputMenu, QString::fromUtf8(c.stop), QStringLiteral("Stop recording")));
        ASSERT_TRUE(ProcessesMore(pl, 3)); // the AVI closes at the next frame
        EXPECT_TRUE(std::filesystem::exists(out / c.name));
        EXPECT_GT(std::filesystem::file_size(out / c.name), 0u);
    }
}

} // namespace
