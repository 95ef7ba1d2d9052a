// Alarm output jobs over a camera data object whose alarms come from a database fixture: names with
// the alarm's alias, one file per condition ROI, statistics rows, the single frame and the image.
#include "screens/output/camera/CameraOutputSource.h"

#include "mireluxkit/OutputTestKit.h"

#include <gtest/gtest.h>

#include "model/camdata/CameraDataInfo.h"
#include "screens/colorbar/ColorBarCtrl.h"
#include "screens/output/camera/ScreenOutputCommands.h"
#include "common/DebugTrace.h"
#include "common/ThreadPoolEx.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/SqlStatement.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "analysis/roi/VantorROI.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"
#include "resources/abi/CommandIds.h"

using namespace outputtest;
namespace fs = std::filesystem;

namespace {

constexpr int kW = 384, kH = 288;

class AlarmRig {
public:
    AlarmRig() : camera(FrameSource::Camera, 0, &option) {
        EXPECT_EQ(db.SetDBInfo(dir.Path() / "groupdb.db"), 1);
        for (const auto& layout : DbTableLayouts())
            db.ExecuteQuery(SqlStatement(BuildCreateTableSql(layout, layout.name)), true);
        option.m_strGroupID = QStringLiteral("GR0000000001");
        option.m_strCameraID = QStringLiteral("CA1");
        folder = dir.Path() / "out";
        fs::create_directories(folder);
        _environment_info_ env;
        env.m_strOutputPath = QString::fromStdString(folder.string());
        env.m_nROIStatCSVInterval = 0;
        option.SetEnvInfo(env);
        camera.SetDatabase(&db);
        camera.InitObject();
        _image_data_info_& s = camera.EditableRecords().Stream();
        s.m_nWidth = kW;
        s.m_nHeight = kH;
        for (int i = 0; i < kW * kH; ++i)
            s.m_temp[std::size_t(i)] = 20.0f + float(i) / 4.0f;
        auto* info = reinterpret_cast<std::uint8_t*>(&s.m_camData.cameraInfo);
        info[4] = 0x20;
        Roi(2, "Door", {1, 1, 3, 2});
        Roi(5, "Roof", {300, 250, 383, 287});
    }

    void Roi(int index, const char* name, std::array<int, 4> box) {
        _roi_stats_info_& r = (*camera.EditableRecords().StreamROI(index));
        r.ROI_INDEX = index;
        r.m_bUsed = 1;
        r.ROI_NAME = name;
        r.m_rcBound = {box[0], box[1], box[2], box[3]};
        r.m_fMin = 1.5f;
        r.m_fMax = 9.25f;
        r.m_nPixelCount = (box[2] - box[0] + 1) * (box[3] - box[1] + 1);
        CCameraDataInfo::EditRecords records(camera);
        for (int y = box[1]; y <= box[3]; ++y)
            for (int x = box[0]; x <= box[2]; ++x)
                records.Stream().m_roiMask[std::size_t(y) * kW + x] |= 1u << index;
    }

    void Alarm(const std::string& id, int idx, const std::string& alias, const std::vector<int>& rois) {
        db.ExecuteQuery(SqlStatement("INSERT INTO ALARM_SCHEDULE_INFO (ALARM_ID, GROUP_ID, CAMERA_ID, ALARM_IDX, "
                                     "ALARM_ENABLE, ALARM_ALIAS, SCHEDULE_TYPE) VALUES (?, ?, ?, ?, 1, ?, 0)",
                                     {id, std::string("GR0000000001"), std::string("CA1"), std::int64_t(idx), alias}),
                        true);
        int n = 0;
        for (int roi : rois)
            db.ExecuteQuery(SqlStatement("INSERT INTO ALARM_ROI_CONDITION (CONDITION_ID, ALARM_ID, ROI_INDEX) "
                                         "VALUES (?, ?, ?)",
                                         {id + "-" + std::to_string(n++), id, std::int64_t(roi)}),
                            true);
    }

    void Start(CVantorROI* roi = nullptr, CColorBarCtrl* colorBar = nullptr) {
        // The frame the rig filled by hand becomes the newest picture of a streaming camera.
        camera.SetConnectionStateForRigs(ConnectionState::Streaming);
        camera.PublishFrame();
        camera.DBLoadAlarmScheduleInfo();
        source = std::make_unique<CameraOutputSource>(camera, &option, colorBar, roi, nullptr);
        CFreeSpaceWatch::Hooks hooks;
        hooks.freeBytes = [](const QString&) -> std::optional<std::uint64_t> { return std::uint64_t(1) << 40; };
        watch = std::make_unique<CFreeSpaceWatch>(hooks);
        watch->AddWatchDrive(CFreeSpaceWatch::DriveRootOf(QString::fromStdString(folder.string())));
        watch->GetFreeSpaceofDrive();
        COutputListManager::Services services;
        services.clock = &clock;
        services.watch = watch.get();
        services.pool = &pool;
        manager.Initialize(QStringLiteral("192.168.0.20"), QString(), 0, nullptr, source.get(), services);
    }

    _output_data_info_* Job(int kind, int alarmIdx, int alarmNumber, bool oneShot) {
        _output_data_info_* job = NewOutputDataInfo(0, kind, kW, kH, alarmIdx, alarmNumber);
        job->m_bAlarmJob = 1;
        job->m_bOneShot = oneShot;
        return job;
    }

    // A PNG export of the newest frame, read back; null when there is not exactly one file.
    QImage ExportPicture() {
        _output_data_info_* job = NewOutputDataInfo(0, kExportPNG, kW, kH, -1, -1);
        EXPECT_TRUE(manager.AddOutput(job));
        manager.StartOutputWork();
        EXPECT_TRUE(job->m_endedEvent.wait(20000));
        manager.Close();
        const auto files = FilesIn(folder);
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return {};
        return QImage(QString::fromStdString(files[0].string())).convertToFormat(QImage::Format_RGB32);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& f : FilesIn(folder))
            out.push_back(f.filename().string());
        return out;
    }

    qvtest::TempDir dir;
    fs::path folder;
    CDBManager db;
    _scr_option_info_ option;
    CCameraDataInfo camera;
    std::unique_ptr<CameraOutputSource> source;
    FakeClock clock;
    CThreadPoolEx pool{50};
    std::unique_ptr<CFreeSpaceWatch> watch;
    COutputListManager manager{0, FrameSource::Camera};
};

} // namespace

TEST(AlarmOutputs, FilesNamedByTheStoredAlarmAndItsConditionRois) {
    AlarmRig rig;
    rig.Alarm("AL1", 4, "North/Gate", {2, 2, 25, 5});
    rig.Alarm("AL2", 6, "South", {5});
    rig.Start();
    ASSERT_EQ(rig.camera.m_alarms.size(), 2u);

    std::vector<_output_data_info_*> jobs = {rig.Job(kAlarmCSV, 4, 0, true), rig.Job(kAlarmROIsCSV, 4, 0, true),
                                             rig.Job(kAlarmStatROIsCSV, 4, 0, false),
                                             rig.Job(kAlarmSingleFrame, 6, 1, true), rig.Job(kAlarmImage, 6, 1, true)};
    for (auto* job : jobs)
        ASSERT_TRUE(rig.manager.AddOutput(job));
    rig.manager.StartOutputWork();
    // The one-shot jobs end after their file (and are deleted at the next frame).
    for (auto* job : jobs) {
        if (job != jobs[2]) {
            ASSERT_TRUE(job->m_endedEvent.wait(20000));
        }
    }
    ASSERT_TRUE(qvtest::WaitFor([&] { return rig.Names().size() == 7; }));
    // A second frame adds a statistics row to each of the periodic job's two files.
    rig.clock.Advance(1);
    rig.clock.SetMillisecond(346);
    rig.manager.StartOutputWork();
    const fs::path statFile = rig.folder / "192.168.0.20_Alarm[1]StatROI(North_Gate-Roof)_20240105_143012345.csv";
    ASSERT_TRUE(qvtest::WaitFor([&] {
        const std::string text = ReadFile(statFile);
        return std::count(text.begin(), text.end(), '\n') == 3;
    }));
    rig.manager.StopOutputs(21, 4);
    ASSERT_TRUE(jobs[2]->m_endedEvent.wait(20000));

    const std::vector<std::string> expected = {
        "192.168.0.20_Alarm[1]CSV(North_Gate)_20240105_143012345.csv",
        "192.168.0.20_Alarm[1]ROI(North_Gate-Door)_20240105_143012345.csv",
        "192.168.0.20_Alarm[1]ROI(North_Gate-Roof)_20240105_143012345.csv",
        "192.168.0.20_Alarm[1]StatROI(North_Gate-Door)_20240105_143012345.csv",
        "192.168.0.20_Alarm[1]StatROI(North_Gate-Roof)_20240105_143012345.csv",
        "192.168.0.20_Alarm[2]IMG(South)_20240105_143012345.jpg",
        "192.168.0.20_Alarm[2]SingleFrame(South)_20240105_143012345.tsq",
    };
    EXPECT_EQ(rig.Names(), expected);
    EXPECT_EQ(ReadFile(rig.folder / expected[1]), "116.25,116.50,116.75\r\n212.25,212.50,212.75\r\n");
    const std::string stat = ReadFile(rig.folder / expected[3]);
    EXPECT_EQ(stat.rfind("Time,[Min]_Door,", 0), 0u);
    EXPECT_NE(stat.find("2024/01/05 14:30:12:346,1.50, 9.25,"), std::string::npos) << stat;
    EXPECT_EQ(std::count(stat.begin(), stat.end(), '\n'), 3);
}

TEST(AlarmOutputs, AVanishedAlarmPositionWritesNothingStray) {
    AlarmRig rig;
    rig.Alarm("AL1", 4, "North", {2});
    rig.Start();
    auto* job = rig.Job(kAlarmROIsCSV, 4, 3, true); // the list holds one alarm
    ASSERT_TRUE(rig.manager.AddOutput(job));
    rig.manager.StartOutputWork();
    ASSERT_TRUE(job->m_endedEvent.wait(20000));
    EXPECT_TRUE(rig.Names().empty());
}

// An exported picture with ROIs shows the screen's ROIs as the ROI set draws them, at real size.
TEST(ImageOutputs, ExportedPictureCarriesTheScreensROIs) {
    AlarmRig rig;
    _environment_info_ env = rig.option.GetEnvInfo();
    env.m_bShowROI = true;
    env.m_bRealSize = true;
    rig.option.SetEnvInfo(env);
    rig.option.m_nImageWidth = kW;
    rig.option.m_nImageHeight = kH;
    rig.option.m_rcView = QRect(0, 0, 2 * kW, 2 * kH);
    rig.option.CalcScale();
    CVantorROI roi(&rig.camera, 0);
    roi.Initialize(nullptr, &rig.option);
    roi.CreateStrokeStyle();
    roi.CreateTextFormats();
    for (int slot : {2, 5}) {
        _roi_stats_info_& r = (*rig.camera.EditableRecords().StreamROI(slot));
        r.ROI_TYPE = 2;
        r.LEFT = r.m_rcBound.left;
        r.TOP = r.m_rcBound.top;
        r.RIGHT = r.m_rcBound.right;
        r.BOTTOM = r.m_rcBound.bottom;
        r.ROI_COLOR = 0x0000FF;
        r.ROI_SHOW_NAME = 0;
        r.ROI_SHOW_MINMAX = 0;
    }
    roi.UpdateScreenPoints();
    rig.Start(&roi);
    const QImage picture = rig.ExportPicture();
    ASSERT_EQ(picture.size(), QSize(kW, kH));
    // Image coordinates at real size, though the screen shows the image twice as large.
    EXPECT_EQ(picture.pixel(300, 260), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(340, 250), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(1, 2), qRgb(255, 0, 0));
    EXPECT_NE(picture.pixel(320, 270), qRgb(255, 0, 0));
}

namespace {

// A stored isotherm of the colour bar, bounds by temperature.
_isotherm_info_ Isotherm(int slot, int type, float low, float high, std::uint32_t colour) {
    _isotherm_info_ iso;
    iso.m_nIndex = slot;
    iso.m_nTrackBy = 1;
    iso.m_nType = type;
    iso.m_fLowTemp = low;
    iso.m_fHighTemp = high;
    iso.m_color = colour;
    return iso;
}

// Rows of column x whose pixel is exactly colour, as runs [first, last].
std::vector<std::pair<int, int>> Runs(const QImage& image, int x, QRgb colour, int top, int bottom) {
    std::vector<std::pair<int, int>> runs;
    for (int y = top; y <= bottom; ++y) {
        if (image.pixel(x, y) != colour)
            continue;
        if (!runs.empty() && runs.back().second == y - 1)
            runs.back().second = y;
        else
            runs.emplace_back(y, y);
    }
    return runs;
}

} // namespace

// The isotherm CSV export of the bar's menu: the file holds the isotherm's bounds as they are when it
// is written, and an isotherm deleted before that leaves no file and a failure notice.
TEST(IsothermOutputs, TheFileHasTheBoundsOfTheIsothermWhenItIsWritten) {
    AlarmRig rig;
    CColorBarCtrl bar;
    bar.Initialize(&rig.camera, nullptr, nullptr);
    bar.AddIsotherm(Isotherm(1, 1, 30.0f, 40.0f, 0x00FF00));
    rig.Start(nullptr, &bar);
    std::vector<std::string> notices;
    std::mutex noticeLock;
    COutputListManager::Services services;
    services.clock = &rig.clock;
    services.watch = rig.watch.get();
    services.pool = &rig.pool;
    services.notify = [&](const QString& text, const QString&, const QString&, std::uint32_t, NoticeKind) {
        std::lock_guard lock(noticeLock);
        notices.push_back(text.toStdString());
    };
    rig.manager.SetServices(services);
    CScreenOutputCommands::Parts parts;
    parts.output = &rig.manager;
    parts.colorBar = &bar;
    parts.imageSize = [] { return QSize(kW, kH); };
    parts.initOutput = [&rig](_output_data_info_* job) { return rig.manager.AddOutput(job); };
    CScreenOutputCommands commands(parts);

    // Made from the hovered isotherm at 30-40, then moved to 60-62 as a drag or the dialog does.
    bar.m_nHoverIdx = 1;
    commands.OnCommand(cmd::IsothermExport);
    bar.Slot(1).m_fLowTemp = 60.0f;
    bar.Slot(1).m_fHighTemp = 62.0f;
    bar.ApplySlot(1);
    rig.manager.StartOutputWork();
    ASSERT_TRUE(qvtest::WaitFor([&] { return !rig.manager.HasWork() || rig.Names().size() == 1; }));
    rig.manager.Close();
    const auto names = rig.Names();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], "192.168.0.20_Export_Isotherm(2)_20240105_143012345.csv");
    // Temperatures run 20 + i / 4 over the pixels i: 60.00 to 62.00 are i = 160 to 168.
    const std::string text = ReadFile(rig.folder / names[0]);
    const std::string firstRow = text.substr(0, text.find("\r\n"));
    std::string expected(160, ',');
    for (int i = 160; i <= 168; ++i)
        expected += FormatString("%.2f,", 20.0 + i / 4.0);
    expected += std::string(std::size_t(kW - 2 - 168), ',');
    EXPECT_EQ(firstRow, expected);
    EXPECT_EQ(text.find("40.00"), std::string::npos);

    // Deleted before its file is written: nothing, and the user is told. (A closed manager takes jobs
    // again once it is bound anew, as a screen's next connect binds it.)
    rig.manager.Initialize(QStringLiteral("192.168.0.20"), QString(), 0, nullptr, rig.source.get(), services);
    bar.m_nHoverIdx = 1;
    commands.OnCommand(cmd::IsothermExport);
    bar.m_nHoverIdx = 1;
    bar.DeleteIsotherm();
    rig.clock.SetMillisecond(400);
    rig.manager.StartOutputWork();
    ASSERT_TRUE(qvtest::WaitFor([&] {
        std::lock_guard lock(noticeLock);
        return std::any_of(notices.begin(), notices.end(),
                           [](const std::string& n) { return n.rfind("Export Isotherm[2] Fail. - ", 0) == 0; });
    })) << ::testing::PrintToString(notices);
    rig.manager.Close();
    EXPECT_EQ(rig.Names().size(), 1u);
}

// An exported picture with the colour bar carries the bar as the screen draws it in export mode: a tick
// and a "%.2f" label about every 30 pixels, and each isotherm as a 10-pixel marker on the bar's left
// edge at the positions of its bounds on the scale.
TEST(ImageOutputs, ExportedColourBarIsTheBarsOwnExportDrawing) {
    AlarmRig rig;
    _environment_info_ env = rig.option.GetEnvInfo();
    env.m_bIncColorBar = true;
    env.m_bRealSize = true;
    rig.option.SetEnvInfo(env);
    // A scale that is not linear in its steps: entry k is 20 + k^2 / 1024 (20 to 84).
    {
        CCameraDataInfo::EditRecords records(rig.camera);
        for (int k = 0; k <= 256; ++k)
            records.Stream().m_greyScale[std::size_t(k)] = 20.0f + float(k * k) / 1024.0f;
    }
    CColorBarCtrl bar;
    bar.Initialize(&rig.camera, nullptr, nullptr);
    bar.AddIsotherm(Isotherm(2, 1, 40.0f, 60.0f, 0xFF00FF));
    rig.Start(nullptr, &bar);
    const QImage picture = rig.ExportPicture();
    ASSERT_EQ(picture.size(), QSize(kW + 90, kH));
    if (const char* dir = std::getenv("QV_ARTIFACT_DIR")) {
        fs::create_directories(dir);
        picture.save(QString::fromStdString((fs::path(dir) / "output_colour_bar.png").string()));
    }

    // The bar's area: 10 px inside the 90-px column, 50 px left for the labels.
    const int left = kW + 10, top = 10, bottom = kH - 10, right = kW + 40;
    const QRgb band = qRgb(100, 100, 100);
    // Ticks: n = 268 / 30 = 8 steps of 33.5 px, bottom and top included, black on the light theme.
    const auto ticks = Runs(picture, right + 3, qRgb(0, 0, 0), 0, kH - 1);
    ASSERT_EQ(ticks.size(), 9u) << ::testing::PrintToString(ticks);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double y = bottom - (8 - double(i)) * 33.5;
        EXPECT_LE(std::abs(ticks[i].first - y), 1.0) << i;
        // A label right of each tick.
        int ink = 0;
        for (int ly = int(y) - 8; ly <= int(y) + 8; ++ly)
            for (int lx = right + 10; lx < kW + 90; ++lx)
                ink += picture.pixel(lx, std::clamp(ly, 0, kH - 1)) != band;
        EXPECT_GT(ink, 10) << "no label at tick " << i;
    }
    // The marker: 40 and 60 degC lie at steps 143.1 and 202.4 of the scale, y = top + (256 - step) * 268 / 256.
    const QRgb magenta = qRgb(255, 0, 255);
    const auto marker = Runs(picture, left + 4, magenta, top, bottom);
    ASSERT_EQ(marker.size(), 1u) << ::testing::PrintToString(marker);
    EXPECT_NEAR(marker[0].first, 66, 1);
    EXPECT_NEAR(marker[0].second, 127, 1);
    // 10 px wide, the rest of the bar shows the scale.
    EXPECT_EQ(picture.pixel(left + 9, 100), magenta);
    EXPECT_NE(picture.pixel(left + 10, 100), magenta);
    EXPECT_NE(picture.pixel(left + 20, 100), magenta);
}
