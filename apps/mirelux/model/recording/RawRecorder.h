// The tsq recording of one camera data object: requesters, file open/split/close, notices.
#pragma once

#include "model/recording/RecordingHost.h"
#include "model/recording/TsqFileApi.h"
#include "common/ThreadSafety.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The frame being processed and the values the file headers take from the screen and camera.
struct RawFrame {
    std::uint16_t* raw = nullptr; // width x height pixels, then the trailer row
    int width = 0;
    int height = 0;
    const std::uint8_t* cameraInfo = nullptr; // 512-byte camera information block, or null
    bool hasOptions = true;
    std::uint8_t dynamicRange = 0;
    float emissivity = 0.95f;
    float atmTemp = 20.0f;
    float atmTrans = 1.0f;
    float zeroOffset = 0.0f;
};

// Why a recording ended for its requesters. A full drive is a disk-space failure, whether the
// free-space watch found it or a write was refused for want of space.
enum class RawStopReason { DiskFull, CreateFailed, WriteFailed, ScreenClosed, CameraLost };

constexpr int kRawRequesterCount = 11; // 0 manual, 1..10 alarm numbers
constexpr std::size_t kTrailerMaskOffset = 320;

std::array<std::uint8_t, kTsqFileHeaderSize> BuildTsqFileHeader(const RawFrame& frame);
std::array<std::uint8_t, kTsqDataHeaderSize> BuildTsqDataHeader(const RawFrame& frame);

class RawRecorder {
public:
    RawRecorder(IRecordingHost& host, ITsqFileApi& api);
    ~RawRecorder();
    RawRecorder(const RawRecorder&) = delete;
    RawRecorder& operator=(const RawRecorder&) = delete;

    // UI and alarm threads. Empty texts keep the stored path and template.
    void RequestRAWRecord(int requester, const std::string& path, const std::string& nameTemplate);
    void FinishRAWRecord(int requester, bool success, RawStopReason reason = RawStopReason::DiskFull);
    // Ends the recording for every requester (each finishes as failed for reason) and closes the file.
    void StopRAWRecord(RawStopReason reason);

    // Stream thread, under the frame lock.
    bool StartRAWRecord(const RawFrame& frame);
    void Streaming2RAW(RawFrame& frame);

    std::uint32_t RecordMask() const { return m_dwRecordMask.load(); }
    bool IsRecording() const { return m_bTsqRecording.load(); }
    std::string Path() const;
    std::uint32_t FrameCounter() const;

private:
    // What a recording's end left: the frames in its last file and the system's first error of its
    // writes and closes (errno, 0 for none).
    struct FileEnd {
        bool closed = false;
        std::uint32_t frames = 0;
        int error = 0;
    };
    // The file a split closed in this frame: where the recording's frames are when the new file
    // takes none.
    struct SplitFrom {
        std::string path;
        std::uint32_t frames = 0;
    };

    bool StartLocked(const RawFrame& frame, std::string& failedPath) QV_REQUIRES(m_fileLock);
    // Closes the open file; its frames and its close's error go into m_end.
    void CloseLocked() QV_REQUIRES(m_fileLock);
    // A write the system refused (err): the file is closed with the whole frames before it, so no
    // file holds a gap; a file left without frames goes, and the end names the one that keeps them.
    void EndAtFailedWriteLocked(int err, const SplitFrom& split) QV_REQUIRES(m_fileLock);
    // The end of the whole recording, taken once by the notices that tell it.
    FileEnd TakeEndLocked() QV_REQUIRES(m_fileLock);
    // The notice of one requester's end; mask is the requesters still recording before it, end
    // what the recording left when it closed with this end (closed false: it goes on).
    void TellFinish(int requester, std::uint32_t mask, bool success, RawStopReason reason, const FileEnd& end);
    // The start notices of a set of requesters, for the file at path.
    void TellStarts(std::uint32_t requesters, const std::string& path);
    std::string NextPathLocked() QV_REQUIRES(m_fileLock);
    void Notice(const std::string& text, const std::string& path, bool success, const std::string& key,
                std::uint32_t colour);

    IRecordingHost& m_host;
    ITsqFileApi& m_api;
    std::atomic<std::uint32_t> m_dwRecordMask{0};
    std::atomic<bool> m_bTsqRecording{false};
    mutable qv::Mutex m_fileLock; // serialises open, write and close
    mutable qv::Mutex m_nameLock; // the path texts
    void* m_hTsq QV_GUARDED_BY(m_fileLock) = nullptr;
    std::uint32_t m_nTsqFrameCounter QV_GUARDED_BY(m_fileLock) = 0;
    std::string m_strTsqPath QV_GUARDED_BY(m_nameLock);
    std::string m_strTsqNameTemplate QV_GUARDED_BY(m_nameLock);
    std::string m_strLastClosedPath QV_GUARDED_BY(m_nameLock);
    std::string m_strCreateFault QV_GUARDED_BY(m_nameLock); // why the last file could not be created
    // A path the user chose and confirmed replaces the file there: written under a temporary name
    // until the first frame is in, then renamed over it.
    bool m_bReplaceConfirmed QV_GUARDED_BY(m_nameLock) = false;
    std::string m_strTempPath QV_GUARDED_BY(m_fileLock);
    // Requesters that asked with the drive in order while no file was open: told when it opens.
    std::uint32_t m_dwStartsToTell QV_GUARDED_BY(m_fileLock) = 0;
    FileEnd m_end QV_GUARDED_BY(m_fileLock);
};
