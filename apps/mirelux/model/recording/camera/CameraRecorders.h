// Attaches the tsq and AVI recorders to a camera data object's pipeline and stop paths.
#pragma once

#include "model/recording/AviRecorder.h"
#include "model/recording/QvLinkTsqFiles.h"
#include "model/recording/RawRecorder.h"
#include "model/recording/RecordingHost.h"

#include "common/Observer.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class CCameraDataInfo;
class CFreeSpaceWatch;

class CameraRecorders : public IRecordingHost, private IObserver {
public:
    struct Hooks {
        std::function<void(const RecordNotice&)> notify;                       // the screen shows it
        std::function<int(const std::string& path)> driveState;                // unset: the screen manager's watch
        std::function<void(const std::string& drive, bool error)> driveReport; // unset: the watch's notices and boxes
        std::function<void(const std::string& drive)> driveUnknown;            // unset: the watch's unknown notice
        // The free-space watch the defaults above use; unset: the screen manager's.
        std::function<CFreeSpaceWatch&()> watch;
        // The frame the camera data object processed, where it can process one again (a held
        // player): the tsq takes each frame once. Unset: every processed frame is new.
        std::function<long long()> frameKey;
    };
    // files: the tsq writer; null uses the camera SDK's.
    CameraRecorders(CCameraDataInfo& camera, Hooks hooks, ITsqFileApi* files = nullptr);
    ~CameraRecorders() override;
    CameraRecorders(const CameraRecorders&) = delete;
    CameraRecorders& operator=(const CameraRecorders&) = delete;

    RawRecorder& Raw() { return *m_raw; }
    AviRecorder& Avi() { return *m_avi; }
    // The screen closes: a movie still recording is finished, the tsq file closed as complete.
    // Call before the camera data object's StreamStopThread. A movie whose finish has not ended by
    // the deadline is left to finish on its own, and the result is false.
    bool OnScreenClose(AviRecorder::Deadline deadline);

    // IRecordingHost
    int ScreenIndex() const override;
    int GetDriveState(const std::string& path) override;
    void ReportDriveWarning(const std::string& driveText) override;
    void ReportDriveError(const std::string& driveText) override;
    void ReportDriveUnknown(const std::string& driveText) override;
    void AddNotify(const RecordNotice& notice) override;
    std::string OutputPath() override;
    std::string TimeStamp() override;

private:
    void Update(CSubject* from, int code, WPARAM wParam, LPARAM lParam) override;
    // Under the frame lock: the tsq's frame is copied, the movie's queued. After it: the tsq's copy is
    // written and the movie waits for its encoders' room, so no drive holds the frame lock.
    void ToRaw();
    void ToAvi();
    void AfterFrame();
    CFreeSpaceWatch& Watch() const;

    CCameraDataInfo& m_camera;
    Hooks m_hooks;
    QvLinkTsqFiles m_sdkFiles;
    std::unique_ptr<RawRecorder> m_raw;
    std::unique_ptr<AviRecorder> m_avi;
    long long m_lastRawKey = -1; // stream thread
    // Stream thread: the frame the tsq takes, copied under the frame lock, written after it.
    struct RawCopy {
        std::vector<std::uint16_t> pixels;          // width x height, then the trailer row
        std::array<std::uint8_t, 512> cameraInfo{}; // the camera information block
        RawFrame frame;
        bool due = false;
    } m_rawCopy;
};
