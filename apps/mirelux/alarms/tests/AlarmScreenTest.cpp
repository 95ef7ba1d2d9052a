// An alarm on a live screen streaming from a simulated camera on loopback: the camera's digital
// output, the sound, the CSV job and the raw recording go on, and off again when the alarm leaves.
#include "model/alarms/AlarmScheduleManager.h"
#include "livekit/FrameAlarm.h"

#include "livekit/LiveRig.h"
#include "livekit/OutputFolder.h"
#include "qv_link/QvByteReader.h"
#include "qv_link/QvLinkTsq.h"
#include "model/recording/RawRecorder.h"
#include "model/recording/camera/CameraRecorders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <span>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;
using qvtest::SettingsReceived;

// Stands in for the sound output and keeps what was opened and closed, so a test can count both.
// Play reports success without calling its callback, so no sound ever ends by itself here and a
// close has to come from the alarm. The mutex lets the test poll the counts while another thread
// opens or closes a sound.
class RecordingSound : public ISoundService {
public:
    SoundId Open(const QString& path, const QString&, const QString&) override {
        std::lock_guard lock(m);
        opened.push_back(path);
        // Counted up before it is returned, so the first id is 1 and 0 is never handed out.
        return ++next;
    }
    bool Play(SoundId, std::function<void()>) override { return true; }
    bool Close(SoundId id) override {
        std::lock_guard lock(m);
        closed.push_back(id);
        return true;
    }
    std::size_t Opened() {
        std::lock_guard lock(m);
        return opened.size();
    }
    std::size_t Closed() {
        std::lock_guard lock(m);
        return closed.size();
    }
    std::mutex m;
    SoundId next = 0;
    std::vector<QString> opened;
    std::vector<SoundId> closed;
};

// Looks at the folder itself, not at subfolders, and the order of the result is unspecified.
// Callers that take front() therefore rely on there being one file of that extension. The
// extension includes its dot, as in ".tsq".
std::vector<std::filesystem::path> Files(const std::filesystem::path& dir, const std::string& ext) {
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ext)
            out.push_back(e.path());
    return out;
}

// The recorder mask in the trailer of the file's first frame, as the camera library reads it.
std::uint32_t FirstFrameMask(const std::filesystem::path& path) {
    void* file = nullptr;
    IRF_IR_FILE_HEADER_T header{};
    IRF_IR_CAM_DATA_T data{};
    long size = 0, first = 0;
    std::string text = path.string();
    // A file that cannot be opened yet gives 0, which equals no recorder bit, so callers can
    // simply poll until the mask matches.
    if (QVSDK_OpenTSQ(&file, text.data(), &header, &data, &size, &first) != 1 || !file)
        return 0;
    // One row more than the image: the trailer is looked up right behind width * height pixels,
    // although the read call is given the pixel count without that row.
    std::vector<std::uint16_t> frame(std::size_t(header.width) * (header.height + 1u));
    unsigned long pos = static_cast<unsigned long>(first);
    int value = 0;
    long long time = 0;
    QVSDK_ReadForward(file, frame.data(), long(header.width) * header.height, static_cast<unsigned long>(size), &pos,
                      &value, &time, false, 0x21, &data);
    QVSDK_CloseTSQ(&file, &data);
    const auto trailer = std::span(frame).subspan(std::size_t(header.width) * header.height);
    return qvlink::ByteReader(std::as_bytes(trailer)).LE32At(kTrailerMaskOffset);
}

// Follows one alarm through its whole life: all four outputs come on once, stay on without being
// repeated, and go off when the alarm is deleted. ASSERT guards the steps whose result later lines
// use, such as the file whose name is read; the rest is EXPECT, so one missing output does not
// hide the others.
TEST(AlarmScreen, ActionsFollowTheAlarmOnACamera) {
    auto sound = std::make_shared<RecordingSound>();
    CUtilManager::GetInstance().SetSoundService(sound);
    qvtest::TempDir out("alarm_out_");
    qvtest::OneCameraRig rig;
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    // The output folder is redirected before the alarm exists, so that its first file already
    // lands in the temporary folder.
    ASSERT_TRUE(qvtest::SendOutputTo(rig.Manager(), 0, out.Path())) << "the test folder's drive is short of space";
    _scr_option_info_* option = rig.Manager().GetOption(0);
    option->m_bAlarm = 1;

    CCameraDataInfo& camera = screen->Camera();
    const int slot = camera.GetFrameROIIdx();
    ASSERT_GE(slot, 0);
    auto alarm = qvtest::EveryFrameAlarm(camera, slot, "Hot");
    alarm->OUTPUT_DIGITAL_1 = true;
    alarm->OUTPUT_SOUND_ENABLE = true;
    alarm->OUTPUT_SOUND_FILE_PATH = "/snd/alarm.wav";
    alarm->OUTPUT_CSV_ENABLE = true;
    alarm->OUTPUT_RECORDING_ENABLE = true;
    screen->Alarms().AddAlarm(alarm);

    // The packet is counted at the simulator, which proves that the command crossed the link and
    // not merely that the alarm changed its state.
    ASSERT_TRUE(PumpUntil(
        [&] { return SettingsReceived(*rig.sim, qvlink::wire::setting::rv::kDigitalOutput[0], 1) == 1; }, 20s));
    EXPECT_TRUE(alarm->m_bAlarmOn);
    ASSERT_TRUE(PumpUntil([&] { return sound->Opened() == 1; }, 10s));
    EXPECT_TRUE(PumpUntil([&] { return screen->Outputs().HasJob(16); }, 10s));
    ASSERT_TRUE(
        PumpUntil([&] { return !Files(out.Path(), ".tsq").empty() && !Files(out.Path(), ".csv").empty(); }, 20s));
    const auto tsq = Files(out.Path(), ".tsq").front().filename().string();
    EXPECT_NE(tsq.find("_Alarm[1]RAW(Hot)_"), std::string::npos) << tsq;
    // The predicate is never true, so this keeps the event loop running for the full 300 ms; a
    // repeated command or a second sound would show in the counts that follow.
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(SettingsReceived(*rig.sim, qvlink::wire::setting::rv::kDigitalOutput[0], 1), 1);
    EXPECT_EQ(sound->Opened(), 1u);

    // Removing the alarm while it is on switches everything off.
    screen->Alarms().DeleteAlarm(0);
    // Deleting by row does not stand for giving the index back, so the test releases it itself, as
    // the alarm list dialog does. The shared pointer held here keeps the record readable after its
    // deletion.
    camera.Lists().ReleaseIdx(0, alarm->ALARM_IDX, 0);
    EXPECT_TRUE(alarm->m_hEvtDone->isSet());
    // At least one off command is asked for, not exactly one: how often the output is switched off
    // does not matter here.
    EXPECT_TRUE(PumpUntil(
        [&] { return SettingsReceived(*rig.sim, qvlink::wire::setting::rv::kDigitalOutput[0], 0) >= 1; }, 20s));
    EXPECT_TRUE(PumpUntil([&] { return sound->Closed() == 1; }, 10s));
    EXPECT_TRUE(PumpUntil([&] { return !screen->Outputs().HasJob(16); }, 20s));
    EXPECT_TRUE(camera.m_alarms.empty());
    // Closed once its last requester finished: the library reads it, the alarm's bit in the trailer.
    const std::uint32_t bit = 1u << (alarm->ALARM_IDX + 1);
    // Alarm index 0 gives 1 << 1 = 2. The comparison is for equality, so a frame marked by a
    // further recorder would fail too.
    EXPECT_TRUE(PumpUntil([&] { return FirstFrameMask(out.Path() / tsq) == bit; }, 10s));

    EXPECT_TRUE(rig.Close(30s));
    // The sound service sits in the shared CUtilManager, so it is taken out again before the next
    // test.
    CUtilManager::GetInstance().SetSoundService(nullptr);
}

// The first packet of a setting with that value, if any.
std::optional<camsim::ReceivedPacket> FirstSetting(const camsim::Simulator& sim, std::uint16_t code,
                                                   std::uint16_t value) {
    // Goes through the packets in the order the simulator lists them and returns a copy, so the
    // result stays valid while more packets arrive.
    for (const auto& p : sim.Received())
        if (p.id == qvlink::wire::packet::kSetCamData && p.code == code && p.value == value)
            return p;
    return std::nullopt;
}

// Drives an alarm only by the temperature of a resting spot: 30 is below the condition's 60 and 80
// is above it. On-delay and off-delay are 1000 ms each and the interval is 2000 ms, and the
// arrival times of the output commands are held against them.
TEST(AlarmScreen, AStillSpotGoingUpAndDownDrivesTheDelays) {
    auto sound = std::make_shared<RecordingSound>();
    CUtilManager::GetInstance().SetSoundService(sound);
    qvtest::TempDir out("alarm_spot_");
    camsim::Options o;
    o.address = "127.0.0.1";
    // Port 0 lets the system choose a free port; the rig therefore gets its port from the
    // simulator after Start.
    o.port = 0;
    o.resolution = 0x20;
    o.movingSpot = false;
    o.stillSpotPeak = 30; // the scene stays below 35 degC
    camsim::Simulator sim(o);
    std::string error;
    ASSERT_TRUE(sim.Start(error)) << error;
    qvtest::LiveRig rig({sim.Port()});
    rig.Open();
    ASSERT_TRUE(rig.WaitState(0, LiveScreenState::Streaming));
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(qvtest::SendOutputTo(rig.Manager(), 0, out.Path())) << "the test folder's drive is short of space";
    _scr_option_info_* option = rig.Manager().GetOption(0);
    option->m_bAlarm = 1;

    CCameraDataInfo& camera = screen->Camera();
    const int slot = camera.GetFrameROIIdx();
    ASSERT_GE(slot, 0);
    // The alarm index is reserved from the camera's mask first, because the recorder bit checked
    // further down is derived from it.
    auto alarm = std::make_shared<_alarm_schedule_info_>(0, camera.Lists().GetIdx(0, 0), 0);
    alarm->ALARM_ID = "AL0000000001";
    alarm->ALARM_ALIAS = "Spot";
    alarm->ALARM_ROI_COMBAINATION = "[C1]";
    alarm->THRESHOLD_TIME = 1000;
    alarm->DELAY_TIME = 1000;
    alarm->INTERVAL_TIME = 2000;
    alarm->OUTPUT_DIGITAL_1 = alarm->OUTPUT_SOUND_ENABLE = alarm->OUTPUT_CSV_ENABLE = true;
    alarm->OUTPUT_RECORDING_ENABLE = true;
    alarm->OUTPUT_SOUND_FILE_PATH = "/snd/alarm.wav";
    auto cond = NewAlarmROICondition();
    cond->ROI_INDEX = slot;
    cond->TARGET = 2;
    cond->TYPE = 0;
    // Lies between the two peaks used here, 30 and 80, so each change of the spot crosses it with
    // a wide margin.
    cond->TEMPERATURE = 60;
    cond->m_pROIInfo = camera.StreamROISlotAddress(slot);
    alarm->m_vecCondition.push_back(cond);
    screen->Alarms().AddAlarm(alarm);
    // With the spot at 30 the alarm must stay quiet; the wait gives a wrong on command time to
    // arrive.
    PumpUntil([] { return false; }, 300ms);
    EXPECT_FALSE(FirstSetting(sim, qvlink::wire::setting::rv::kDigitalOutput[0], 1));

    // Up: on after the on-delay, never before.
    const auto up = std::chrono::steady_clock::now();
    // The start time is taken before the spot changes, so the measured span can only be longer
    // than the true delay and the lower bound of 1000 ms holds on a slow machine too.
    sim.SetFaults([](camsim::Options& s) { s.stillSpotPeak = 80; });
    ASSERT_TRUE(
        PumpUntil([&] { return FirstSetting(sim, qvlink::wire::setting::rv::kDigitalOutput[0], 1).has_value(); }, 20s));
    EXPECT_GE(FirstSetting(sim, qvlink::wire::setting::rv::kDigitalOutput[0], 1)->when - up, 1000ms);
    EXPECT_TRUE(PumpUntil([&] { return sound->Opened() == 1 && screen->Outputs().HasJob(16); }, 10s));
    ASSERT_TRUE(PumpUntil([&] { return !Files(out.Path(), ".tsq").empty(); }, 20s));
    const auto tsq = Files(out.Path(), ".tsq").front();

    // Down: everything off after the off-delay, never before.
    const auto down = std::chrono::steady_clock::now();
    sim.SetFaults([](camsim::Options& s) { s.stillSpotPeak = 30; });
    ASSERT_TRUE(
        PumpUntil([&] { return FirstSetting(sim, qvlink::wire::setting::rv::kDigitalOutput[0], 0).has_value(); }, 20s));
    // The first off command of the whole run: one sent before the spot cooled would make off -
    // down negative and fail the check below.
    const auto off = FirstSetting(sim, qvlink::wire::setting::rv::kDigitalOutput[0], 0)->when;
    EXPECT_GE(off - down, 1000ms);
    EXPECT_TRUE(PumpUntil([&] { return sound->Closed() == 1 && !screen->Outputs().HasJob(16); }, 10s));
    const std::uint32_t bit = 1u << (alarm->ALARM_IDX + 1);
    EXPECT_TRUE(PumpUntil([&] { return FirstFrameMask(tsq) == bit; }, 10s));

    // Up again inside the interval: nothing can start before interval plus on-delay (3 s) have passed.
    sim.SetFaults([](camsim::Options& s) { s.stillSpotPeak = 80; });
    // Stops 1500 ms after the off command, halfway through the 2000 + 1000 ms in which no new
    // start is due, which leaves room for a late wake-up.
    PumpUntil([&] { return std::chrono::steady_clock::now() - off > 1500ms; }, 5s);
    EXPECT_EQ(SettingsReceived(sim, qvlink::wire::setting::rv::kDigitalOutput[0], 1), 1);
    EXPECT_EQ(sound->Opened(), 1u);

    // The screen closes while its camera still answers; the simulator stops after that.
    EXPECT_TRUE(rig.Close(30s));
    sim.Stop();
    CUtilManager::GetInstance().SetSoundService(nullptr);
}

} // namespace

namespace {

// The group of a rig's one camera, under another alias.
void AliasTheCamera(CConfigMan& manager, std::uint16_t port, const std::string& alias) {
    // Builds a group holding a single simulated camera and makes it the manager's group source. It
    // has to be in place before the rig opens, since the alias is taken from the record.
    ScreenGroup group;
    group.groupId = "GR0000000001";
    auto record = std::make_shared<_camera_info_>();
    record->strCameraId = "CA1";
    record->strIP = "127.0.0.1";
    record->strModel = "SIM";
    record->strAlias = alias;
    record->nPort = port;
    group.cameras.push_back({QStringLiteral("CA1"), "127.0.0.1", record});
    // The lambda ignores the screen number and owns a copy of the group, so it outlives this
    // function; the copies share one camera record.
    manager.SetGroupSource([group](int) -> std::optional<ScreenGroup> { return group; });
}

} // namespace

// An alarm of a long alias on a camera of a long alias goes off: with no click the alarm thread
// names its raw recording and its CSV file, both fitted to the file system, and the program lives on.
TEST(AlarmScreen, AnAlarmOfLongAliasesWritesItsFilesUnderFittedNames) {
    qvtest::TempDir out("alarm_long_");
    qvtest::OneCameraRig rig;
    // 250 characters for the camera and 300 for the alarm: the alarm's alias alone is already
    // longer than the 255 allowed for a file name below.
    AliasTheCamera(rig.Manager(), rig.sim->Port(), std::string(250, 'C'));
    ASSERT_TRUE(rig.OpenStreaming());
    CCameraViewDlg* screen = rig.Screen(0);
    ASSERT_TRUE(qvtest::SendOutputTo(rig.Manager(), 0, out.Path())) << "the test folder's drive is short of space";
    rig.Manager().GetOption(0)->m_bAlarm = 1;

    CCameraDataInfo& camera = screen->Camera();
    const int slot = camera.GetFrameROIIdx();
    ASSERT_GE(slot, 0);
    auto alarm = qvtest::EveryFrameAlarm(camera, slot, std::string(300, 'h'));
    alarm->OUTPUT_CSV_ENABLE = true;
    alarm->OUTPUT_RECORDING_ENABLE = true;
    screen->Alarms().AddAlarm(alarm);

    ASSERT_TRUE(
        PumpUntil([&] { return !Files(out.Path(), ".tsq").empty() && !Files(out.Path(), ".csv").empty(); }, 20s));
    for (const auto& [ext, kind] : {std::pair{".tsq", "]RAW(hhhh"}, std::pair{".csv", "]CSV(hhhh"}}) {
        const std::string name = Files(out.Path(), ext).front().filename().string();
        SCOPED_TRACE(name);
        // Each name must fit as a whole, still begin with the address and the start of the camera
        // alias, still show kind and alarm alias, and carry the '~' of a shortened name. Searching
        // with rfind from position 0 tests for a prefix.
        EXPECT_LE(name.size(), 255u);
        EXPECT_EQ(name.rfind("127.0.0.1(CCCCCCCCCC", 0), 0u);
        EXPECT_NE(name.find(kind), std::string::npos);
        EXPECT_NE(name.find('~'), std::string::npos);
    }
    // A second frame shows that the recording goes on after its file was created.
    EXPECT_TRUE(PumpUntil([&] { return screen->Recorders().Raw().FrameCounter() >= 2; }, 20s));

    screen->Alarms().DeleteAlarm(0);
    camera.Lists().ReleaseIdx(0, alarm->ALARM_IDX, 0);
    // The size is looked at only after the recorder has stopped.
    EXPECT_TRUE(PumpUntil([&] { return !screen->Recorders().Raw().IsRecording(); }, 20s));
    EXPECT_GT(std::filesystem::file_size(Files(out.Path(), ".tsq").front()), 0u);
    EXPECT_TRUE(rig.Close(30s));
}
