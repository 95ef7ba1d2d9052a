// The frame pipeline of one camera data object: the steps that turn a received frame into the
// records' temperatures, statistics and pictures, and the publishing of the result.
//
// Who calls it, on which thread, under which lock:
//  - ProcessFrame: the stream thread, once per frame. It takes the frame lock exclusively, runs
//    the steps and the recorders, publishes, and releases the lock before the chart feed and the
//    kFrame notice (CCameraDataInfo::SetDrawImage).
//  - The steps: under the frame lock held exclusively, by ProcessFrame or (FreezeRecord, the Freeze
//    pass) by SetStreaming on the GUI thread when the picture freezes.
//  - PublishFrame: rigs that fill the records by hand; it takes the frame lock itself.
//  - NewestFrame: any thread, never waits on the pipeline (m_newestLock is a leaf held for a swap).
//  - The recorders (CCameraDataInfo::SetRecorders) run at the end of ProcessFrame, under the frame
//    lock; their after-frame step (the tsq's write, a movie's wait for its encoders) right after the
//    lock is released.
// Publish reads the histogram list under the stream record's m_histLock and the alarm list under
// m_alarmListLock; where each stands to the frame lock: docs/architecture.md, "Lock order".
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "model/camdata/PublishedFrame.h"
#include "common/ThreadSafety.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class CCameraDataInfo;

class CFramePipeline {
public:
    // A pass writes the streaming record for a streaming frame, both records for a frozen one, and
    // the frozen record alone when the picture freezes.
    enum class PipelinePass { Streaming, Frozen, Freeze };

    explicit CFramePipeline(CCameraDataInfo& cam) : m_cam(cam) {}
    CFramePipeline(const CFramePipeline&) = delete;
    CFramePipeline& operator=(const CFramePipeline&) = delete;

    void ProcessFrame();
    void ApplyMirrorFlip(bool streaming);
    void ConvertRawToTemp(PipelinePass pass);
    void ApplyTempCorrection(PipelinePass pass);
    void ApplyBoxBlur(PipelinePass pass);
    void ApplySharpening(PipelinePass pass);
    void UpdateROIStats(PipelinePass pass);
    void CalcAGCRange(bool streaming);
    void UpdateGreyImage(PipelinePass pass);
    void UpdatePalettedImage(PipelinePass pass);
    void UpdateIsoImage(PipelinePass pass);
    // Builds the frozen record from the streaming record's frame; under the frame lock.
    void FreezeRecord();
    // The temperatures a ROI's histogram or profile reads: its own corrected copy or the record's.
    const float* HistogramSource(bool streaming, int roi);

    [[nodiscard]] std::shared_ptr<const PublishedFrame> NewestFrame() const;
    void PublishFrame();
    [[nodiscard]] std::uint64_t FramesProcessed() const { return m_nFramesProcessed.load(); }

    // When the last frame was processed; the stream thread's receive stamps the interval from it.
    std::atomic<std::uint32_t> m_dwProcessedTick{0};

private:
    void Publish(bool streaming);
    bool UseLocalSource(int slot) const;
    // A ROI other than the frame's corrects its own copy of the measured temperatures.
    bool AnyLocalCorrection() const;
    // The records of a pass, the streaming one first.
    struct PassRecords {
        std::array<_image_data_info_*, 2> recs{};
        std::size_t count = 0;
        [[nodiscard]] auto begin() const { return recs.begin(); }
        [[nodiscard]] auto end() const { return recs.begin() + std::ptrdiff_t(count); }
    };
    PassRecords RecordsOf(PipelinePass pass) const;
    const char* RecordName(const _image_data_info_* rec) const;

    CCameraDataInfo& m_cam;
    std::shared_ptr<FramePool> m_framePool = FramePool::Create();
    mutable qv::Mutex m_newestLock;
    std::shared_ptr<const PublishedFrame> m_newest QV_GUARDED_BY(m_newestLock);
    std::atomic<std::uint64_t> m_nFramesProcessed{0};
    int m_nLastMirror = 0, m_nLastFlip = 0;
};
