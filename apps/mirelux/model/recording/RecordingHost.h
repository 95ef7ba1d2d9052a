// What the recorders need of their camera data object and screen: drive watch, notices, time stamps.
#pragma once

#include <cstdint>
#include <string>

// An on-screen notice as data; the screen creates and paints it.
struct RecordNotice {
    int screenIndex = 0;
    std::string text;
    std::string path;
    bool success = true;
    int lifetimeMs = 5000;
    std::string key;
    std::uint32_t colour = 0; // COLORREF (0x00BBGGRR)
};

constexpr std::uint32_t kNoticeColourOk = 0xDA995C;
constexpr std::uint32_t kNoticeColourFail = 0x7FFF;

// Why an output's notice says it failed when its drive has no room left: the recordings, the
// output jobs and the alarms' outputs say it alike.
constexpr const char* kNoFreeSpaceReason = "No free hard disk space";

// Implemented by the camera data object over the screen manager. Every call may come from the
// stream thread while it holds the frame lock, so implementations only copy and post.
class IRecordingHost {
public:
    virtual ~IRecordingHost() = default;
    virtual int ScreenIndex() const = 0;
    // -1 unknown, 0 enough space, 1 warning, 2 full, for the file system holding path.
    virtual int GetDriveState(const std::string& path) = 0;
    // The counted warning (state 1) or error (state 2) notice and message box of the free-space watch.
    virtual void ReportDriveWarning(const std::string& driveText) = 0;
    virtual void ReportDriveError(const std::string& driveText) = 0;
    // The counted "unknown" notice and message box (state -1); the recording goes on.
    virtual void ReportDriveUnknown(const std::string& driveText) = 0;
    virtual void AddNotify(const RecordNotice& notice) = 0;
    // The screen's OUTPUT_PATH.
    virtual std::string OutputPath() = 0;
    // Local time as "%.4d%.2d%.2d_%.2d%.2d%.2d%.3d".
    virtual std::string TimeStamp() = 0;
};
