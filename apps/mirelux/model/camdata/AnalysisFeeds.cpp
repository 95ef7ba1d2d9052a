/*
 * Keeps the histograms and profiles that charts have asked for and has the image-processing
 * library refill them from the streaming or frozen record. Consumers add entries to the lists in
 * the stream record, and the two update methods walk those lists to fill the buffers. The updates
 * run with the frame lock held and then take a list's lock, so code holding a list lock must not
 * go on to take the frame lock. Released histograms and inactive profiles stay listed until the
 * next update erases them.
 */
#include "model/camdata/AnalysisFeeds.h"

#include "model/camdata/CameraDataInfo.h"

#include "common/DebugTrace.h"
#include "common/ThreadSafety.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

// The swap waits for a feed that is running, because FeedCharts holds the same lock during the
// call. Once this returns, the old callback is no longer in use; an empty function turns the feed
// off.
void CAnalysisFeeds::SetChartFeed(std::function<void(int)> feed) {
    qv::MutexLock lock(m_chartLock);
    m_chartFeed = std::move(feed);
}

void CAnalysisFeeds::UpdateHistograms(bool streaming) QV_REQUIRES(m_cam.FrameLock()) {
    {
        qv::MutexLock lock(m_cam.Lists().histLock);
        auto& list = m_cam.Lists().histograms;
        // Entries marked inactive go before the loop, so no library call is spent on them.
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& h) { return !h->m_bActive; }), list.end());
        for (auto& h : list) {
            // An id outside the ROI slots, or a slot not in use, still gets its call, but with a
            // temperature range of 0 to 0.
            const bool valid = h->m_nId >= 0 && h->m_nId < kRoiCount;
            const _roi_stats_info_* roi =
                valid ? (streaming ? m_cam.Records().StreamROI(h->m_nId) : m_cam.Records().FreezeROI(h->m_nId))
                      : nullptr;
            const bool inUse = roi && roi->m_bUsed;
            __qv_camera_isp_sdk_histogram_config__ cfg{h->m_nId, h->m_nBins, inUse ? roi->m_fMin : 0.0f,
                                                       inUse ? roi->m_fMax : 0.0f};
            // Cleared first, so a call that fails without writing leaves zeros and not the
            // previous frame's counts.
            std::fill(h->m_counts.begin(), h->m_counts.end(), 0);
            std::fill(h->m_edges.begin(), h->m_edges.end(), 0.0f);
            const auto err = m_isp.GetHistogram(m_engine, h->m_counts.data(), h->m_edges.data(),
                                                m_pipeline.HistogramSource(streaming, h->m_nId), &cfg);
            if (err != SUCCESS)
                DebugTrace("[ %d ] QISPSDK_GetHistogram Fail. [ Err : %s ]", m_cam.m_nScreenIdx,
                           CCameraDataInfo::GetISPErrorString(err));
        }
    }
    // The pause comes after the histogram lock's scope, so waiting readers can take the list
    // during it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void CAnalysisFeeds::UpdateProfiles(bool streaming) QV_REQUIRES(m_cam.FrameLock()) {
    qv::MutexLock lock(m_cam.Lists().profileLock);
    auto& list = m_cam.Lists().profiles;
    for (auto it = list.begin(); it != list.end();) {
        if (!(*it)->m_bActive) {
            // The slot is freed under the same lock as the erase, so AddProfile cannot hand out an
            // id whose old profile is still listed. The range check protects the slot array.
            if ((*it)->m_nId >= 0 && (*it)->m_nId < kProfileSlots)
                m_profileSlots[(*it)->m_nId] = false;
            it = list.erase(it);
            continue;
        }
        _profile_info_& p = **it;
        __qv_camera_isp_sdk_profile_plot_config__ cfg{p.m_nROI, std::int32_t(p.m_nDirection), p.m_nStatistic};
        const auto err = m_isp.GetProfilePlot(m_engine, p.m_values.data(), &p.m_nCount,
                                              m_pipeline.HistogramSource(streaming, p.m_nROI), &cfg);
        if (err != SUCCESS)
            DebugTrace("[ %d ] QISPSDK_GetProfilePlot Fail. %s[ Err : %s ]", m_cam.m_nScreenIdx,
                       streaming ? "StreamData" : "FreezeData", CCameraDataInfo::GetISPErrorString(err));
        ++it;
    }
}

// One histogram per ROI id is shared by counting users: with two charts on ROI 3 the count is 2,
// the first release leaves 1, and the second marks the entry inactive.
void CAnalysisFeeds::AddHistogram(int id) {
    qv::MutexLock lock(m_cam.Lists().histLock);
    for (auto& h : m_cam.Lists().histograms)
        if (h->m_nId == id) {
            ++h->m_nUsers;
            return;
        }
    auto h = std::make_shared<_histogram_info_>();
    h->m_nId = id;
    h->m_bActive = 1;
    h->m_nBins = m_cam.m_nHistogramBins;
    h->m_counts.assign(std::size_t(m_cam.m_nHistogramBins), 0);
    // Bins are bounded on both sides, so 256 bins need 257 edges.
    h->m_edges.assign(std::size_t(m_cam.m_nHistogramBins) + 1, 0.0f);
    h->m_nUsers = 1;
    m_cam.Lists().histograms.push_back(std::move(h));
}

const _histogram_info_* CAnalysisFeeds::FindHistogram(int id) const {
    for (const auto& h : m_cam.Lists().histograms)
        if (h->m_nId == id)
            return h.get();
    return nullptr;
}

bool CAnalysisFeeds::CopyHistogram(int id, std::span<std::int32_t> counts, std::span<float> edges) {
    qv::MutexLock lock(m_cam.Lists().histLock);
    const _histogram_info_* h = FindHistogram(id);
    if (!h)
        return false;
    // With 256 bins, a buffer of 100 gets the first 100 counts, and one of 300 gets all 256
    // followed by 44 zeros.
    const auto copy = [](const auto& from, auto to) {
        const std::size_t n = std::min(from.size(), to.size());
        std::copy_n(from.begin(), n, to.begin());
        std::fill(to.begin() + std::ptrdiff_t(n), to.end(), 0);
    };
    copy(h->m_counts, counts);
    copy(h->m_edges, edges);
    return true;
}

// Returns 1 when the id was found and 0 otherwise. The entry is only marked here, and
// UpdateHistograms erases it later.
int CAnalysisFeeds::ReleaseHistogram(int id) {
    qv::MutexLock lock(m_cam.Lists().histLock);
    for (auto& h : m_cam.Lists().histograms)
        if (h->m_nId == id) {
            if (--h->m_nUsers <= 0)
                h->m_bActive = 0;
            return 1;
        }
    return 0;
}

// The lowest free slot number becomes the profile's id, so ids are reused after a profile has been
// erased.
int CAnalysisFeeds::AddProfile(int roi, int statistic) {
    qv::MutexLock lock(m_cam.Lists().profileLock);
    int slot = -1;
    for (int i = 0; i < kProfileSlots; ++i)
        if (!m_profileSlots[i]) {
            slot = i;
            break;
        }
    if (slot < 0)
        return -1; // all slots taken: refused rather than sharing slot 0 with an older profile
    auto p = std::make_shared<_profile_info_>();
    p->m_nId = slot;
    p->m_nROI = roi;
    p->m_bActive = 1;
    p->m_nStatistic = statistic;
    // The library call gets only a bare pointer to these values, so room for the largest profile
    // is reserved up front.
    p->m_values.assign(kMaxProfileValues, 0.0f);
    m_profileSlots[slot] = true;
    m_cam.Lists().profiles.push_back(std::move(p));
    return slot;
}

// Refused without an engine or a connection. Otherwise the new settings are only stored, and the
// next UpdateProfiles computes values from them.
bool CAnalysisFeeds::SetProfile(int id, int statistic, std::uint32_t direction) {
    if (!m_engine || !m_cam.IsConnected())
        return false;
    qv::MutexLock lock(m_cam.Lists().profileLock);
    for (auto& p : m_cam.Lists().profiles)
        if (p->m_nId == id) {
            p->m_nStatistic = statistic;
            p->m_nDirection = direction;
            return true;
        }
    return false;
}

_profile_info_* CAnalysisFeeds::GetProfile(int id) {
    qv::MutexLock lock(m_cam.Lists().profileLock);
    for (auto& p : m_cam.Lists().profiles)
        if (p->m_nId == id)
            return p.get();
    return nullptr;
}

const float* CAnalysisFeeds::GetProfileData(int id) {
    _profile_info_* p = GetProfile(id);
    return p ? p->m_values.data() : nullptr;
}

const std::int32_t* CAnalysisFeeds::GetProfileCount(int id) {
    _profile_info_* p = GetProfile(id);
    return p ? &p->m_nCount : nullptr;
}

void CAnalysisFeeds::ResetProfileSlots() {
    // The slots follow the profile list, which a chart window may be changing meanwhile.
    qv::MutexLock lock(m_cam.Lists().profileLock);
    std::fill(std::begin(m_profileSlots), std::end(m_profileSlots), false);
}

// The callback runs with the chart lock held, so whoever holds that lock can change what the feed
// uses without it running meanwhile. An unset feed is skipped.
void CAnalysisFeeds::FeedCharts(int frameIndex) {
    qv::MutexLock lock(m_chartLock);
    if (m_chartFeed)
        m_chartFeed(frameIndex);
}
