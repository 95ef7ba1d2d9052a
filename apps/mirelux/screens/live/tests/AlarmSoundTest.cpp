// An alarm's sound on a live screen through the program's own sound service: it plays to its end and
// again while the alarm is on; on a machine that cannot play it, the failure is traced and the
// alarm's other actions and the screen go on.
#include "model/alarms/AlarmScheduleManager.h"
#include "livekit/FrameAlarm.h"
#include "livekit/LiveTestSupport.h"
#include "testkit/TraceLog.h"
#include "testkit/WavFile.h"
#include "framework/util/MediaSoundService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

using namespace livetest;
using qvtest::SettingsReceived;

// The program's sound service, counting what the screen asks of it.
class CountedSound : public ISoundService {
public:
    explicit CountedSound(std::string device) : m_real(std::move(device)) {}
    SoundId Open(const QString& path, const QString& type, const QString& alias) override {
        ++opened;
        return m_real.Open(path, type, alias);
    }
    bool Play(SoundId id, std::function<void()> ended) override {
        return m_real.Play(id, [this, ended = std::move(ended)] {
            ++ended_;
            ended();
        });
    }
    bool Close(SoundId id) override {
        ++closed;
        return m_real.Close(id);
    }
    std::atomic<int> opened{0};
    std::atomic<int> ended_{0};
    std::atomic<int> closed{0};

private:
    MediaSoundService m_real;
};

// A tenth of a second of a quiet 8 kHz tone.
std::filesystem::path WriteAlarmWav(const std::filesystem::path& dir) {
    auto path = dir / "alarm.wav";
    std::vector<int> samples;
    for (int i = 0; i < 800; ++i)
        samples.push_back(i % 16 < 8 ? 300 : -300);
    qvtest::WriteWav(path, 1, 8000, 16, samples);
    return path;
}

// A repeating alarm on the screen's frame ROI that is on with every frame, with the sound and
// digital output 1.
std::shared_ptr<_alarm_schedule_info_> AddSoundAlarm(CCameraViewDlg* screen, const std::filesystem::path& wav) {
    CCameraDataInfo& camera = screen->Camera();
    const int slot = camera.GetFrameROIIdx();
    EXPECT_GE(slot, 0);
    auto alarm = qvtest::EveryFrameAlarm(camera, slot, "Hot");
    alarm->OUTPUT_DIGITAL_1 = true;
    alarm->OUTPUT_SOUND_ENABLE = true;
    alarm->OUTPUT_SOUND_FILE_PATH = wav.string();
    screen->Alarms().AddAlarm(alarm);
    return alarm;
}

void RemoveAlarm(CCameraViewDlg* screen, const _alarm_schedule_info_& alarm) {
    screen->Alarms().DeleteAlarm(0);
    screen->Camera().Lists().ReleaseIdx(0, alarm.ALARM_IDX, 0);
}

// One camera streaming to its live screen, the program's sound service on `device` and a sound
// alarm that goes on with the first frames.
struct SoundAlarmRig {
    explicit SoundAlarmRig(const std::string& device) : sound(std::make_shared<CountedSound>(device)) {
        CUtilManager::GetInstance().SetSoundService(sound);
        if (!rig.OpenStreaming())
            return;
        screen = rig.Screen(0);
        rig.Manager().GetOption(0)->m_bAlarm = 1;
        alarm = AddSoundAlarm(screen, WriteAlarmWav(dir.Path()));
    }
    ~SoundAlarmRig() {
        EXPECT_TRUE(rig.Close(30s));
        CUtilManager::GetInstance().SetSoundService(nullptr);
    }
    SoundAlarmRig(const SoundAlarmRig&) = delete;
    SoundAlarmRig& operator=(const SoundAlarmRig&) = delete;
    // The alarm switched digital output 1 on, and after its removal off again.
    bool OutputOn() {
        return PumpUntil(
            [&] { return SettingsReceived(*rig.sim, qvlink::wire::setting::rv::kDigitalOutput[0], 1) == 1; }, 20s);
    }
    bool RemovedAndOff() {
        RemoveAlarm(screen, *alarm);
        return PumpUntil(
                   [&] { return SettingsReceived(*rig.sim, qvlink::wire::setting::rv::kDigitalOutput[0], 0) >= 1; },
                   20s) &&
               PumpUntil([&] { return sound->closed == sound->opened; }, 10s);
    }

    TempDir dir{"alarm_sound_"};
    std::shared_ptr<CountedSound> sound;
    OneCameraRig rig;
    CCameraViewDlg* screen = nullptr;
    std::shared_ptr<_alarm_schedule_info_> alarm;
};

TEST(AlarmSound, PlaysToItsEndAndAgainWhileTheAlarmIsOn) {
    SoundAlarmRig t("null");
    ASSERT_TRUE(t.alarm);
    ASSERT_TRUE(t.OutputOn());
    // Each end notice brings the next round from a new device.
    EXPECT_TRUE(PumpUntil([&] { return t.sound->ended_ >= 3 && t.sound->opened >= 4; }, 20s));
    // Every device opened is closed again, and no round follows the alarm.
    EXPECT_TRUE(t.RemovedAndOff());
    const int opened = t.sound->opened;
    PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(t.sound->opened, opened);
}

TEST(AlarmSound, WithoutAnAudioDeviceTheAlarmsOtherActionsGoOn) {
    qvtest::TraceLog trace;
    SoundAlarmRig t("no_such_device");
    ASSERT_TRUE(t.alarm);
    ASSERT_TRUE(t.OutputOn());
    ASSERT_TRUE(PumpUntil([&] { return trace.Contains("MCI_PLAY Fail"); }, 10s)) << trace.Text();
    EXPECT_TRUE(trace.Contains("cannot be opened")) << trace.Text();
    EXPECT_EQ(t.sound->ended_, 0);
    // The screen goes on streaming.
    const auto frames = t.screen->Camera().FramesProcessed();
    EXPECT_TRUE(PumpUntil([&] { return t.screen->Camera().FramesProcessed() > frames + 3; }, 20s));
    EXPECT_TRUE(t.RemovedAndOff());
}

} // namespace
