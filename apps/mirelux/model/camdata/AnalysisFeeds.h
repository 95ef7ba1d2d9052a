// The analysis feeds of one camera data object: histograms and profiles the pipeline computes for
// their consumers, and the chart feed that runs after each frame.
//
// Who calls it, on which thread, under which lock:
//  - AddHistogram / ReleaseHistogram / AddProfile / SetProfile: chart windows and the screens, on
//    their own threads; the histogram list is guarded by the stream record's m_histLock, the profile
//    list by its m_profileLock.
//  - UpdateHistograms / UpdateProfiles: the stream thread, under the frame lock held exclusively;
//    they take m_histLock / m_profileLock after it.
//  - CopyHistogram: any reader; it copies under m_histLock, which the pipeline holds while it rewrites.
//  - GetProfile...: readers that hold the profile list's lock over their use of the pointer.
//  - FeedCharts: the stream thread, after the frame lock is released, under the chart-window lock;
//    the screen's ROI set takes the same lock while it changes its chart-window list.
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "common/ThreadSafety.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

class CCameraDataInfo;
class CFramePipeline;
class CIspApi;

class CAnalysisFeeds {
public:
    // What the feeds use beyond the object's public face: the image-processing binding, the engine
    // object's handle (read on the stream thread, see ImageEngine.h) and the pipeline's sources.
    CAnalysisFeeds(CCameraDataInfo& cam, CIspApi& isp, const std::atomic<void*>& engine, CFramePipeline& pipeline)
        : m_cam(cam), m_isp(isp), m_engine(engine), m_pipeline(pipeline) {}
    CAnalysisFeeds(const CAnalysisFeeds&) = delete;
    CAnalysisFeeds& operator=(const CAnalysisFeeds&) = delete;

    void AddHistogram(int id);
    // Copies a ROI slot's histogram (bin counts and bin edges, as far as each buffer goes; the rest
    // zeroed); false, with nothing copied, when the slot has none.
    bool CopyHistogram(int id, std::span<std::int32_t> counts, std::span<float> edges);
    // The histogram of a ROI slot, or null; the caller holds the stream record's m_histLock.
    // The caller holds the stream record's m_histLock: the stream thread names it through the record,
    // the readers through Lists(), which the analysis cannot tell are one lock.
    [[nodiscard]] const _histogram_info_* FindHistogram(int id) const QV_NO_THREAD_SAFETY_ANALYSIS;
    int ReleaseHistogram(int id);
    void UpdateHistograms(bool streaming);

    int AddProfile(int roi, int statistic); // -1 when all profile slots are taken
    bool SetProfile(int id, int statistic, std::uint32_t direction);
    _profile_info_* GetProfile(int id);
    const float* GetProfileData(int id);
    const std::int32_t* GetProfileCount(int id);
    void UpdateProfiles(bool streaming);
    // A connect made new records: every profile slot is free again.
    void ResetProfileSlots();

    void SetChartFeed(std::function<void(int frameIndex)> feed);
    [[nodiscard]] qv::Mutex& ChartLock() QV_RETURN_CAPABILITY(m_chartLock) { return m_chartLock; }
    void FeedCharts(int frameIndex);

private:
    CCameraDataInfo& m_cam;
    CIspApi& m_isp;
    const std::atomic<void*>& m_engine;
    CFramePipeline& m_pipeline;
    qv::Mutex m_chartLock;
    std::function<void(int)> m_chartFeed QV_GUARDED_BY(m_chartLock);
    bool m_profileSlots[kProfileSlots] = {};
};
