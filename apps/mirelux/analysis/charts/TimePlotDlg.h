// Time plot window: the minimum, maximum or mean temperature of up to four ROIs of a screen over
// time. A live screen keeps a sliding list of samples; a player screen keeps one slot per frame of
// the played file and interpolates the frames not played yet. The option panel sets the time
// window's span and unit, the follow mode and the plotted statistic.
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "analysis/charts/ChartDlgBase.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

// One line's values in one sample.
struct _time_roi_value_ {
    std::int32_t nROIIndex = -1;
    std::int32_t bShow = 0;
    float fMin = 0, fMax = 0, fAvg = 0;
    std::uint32_t dwTick = 0;
    _frame_time_ stTime{};
};

// One sample: the feed's buffers and the stored copies.
struct _time_sample_info_ {
    std::array<_time_roi_value_, 4> stValue{};
    std::int32_t bAllFramesSeen = 0;
    std::int32_t bNewFrame = 0;
    std::int32_t nFrame = 0;
    std::int32_t nMinFrame = 0;
    std::int32_t nMaxFrame = 0;
    std::uint32_t dwFirstTick = 0;
    std::uint32_t dwOriginTick = 0;
    std::uint32_t dwTick = 0;
    // The running extremes when the sample was taken: min/max of minima, of maxima, of means.
    std::array<float, 6> fExtremes{};
};

class CTimePlotDlg : public CChartDlgBase {
public:
    static constexpr int kSlots = 4;
    static constexpr int kBuffers = 9;
    static constexpr std::size_t kMaxLiveSamples = 100001;
    static constexpr int kMaxSpanSamples = 5000;
    static constexpr float kMaxSpanSeconds = 180.0f;
    // The least temperature range the y axis spans, degrees.
    static constexpr float kMinYSpan = 0.01f;

    // `frameCount`: the played file's frame count on a player screen, -1 on a live screen.
    CTimePlotDlg(int screenIndex, CCameraDataInfo* camera, CVantorROI* roiSet, platform::ui::WindowHandle owner,
                 int seqNo, int frameCount);
    ~CTimePlotDlg() override;

    bool OnInitDialog() override;
    // A player frame outside the file is ignored; everything else as the frame's feed.
    void SetChartData(int frameIndex) override;

    // The player's first-frame and last-frame buttons (any thread); applied at the next paint.
    void JumpToFirstFrame();
    void JumpToLastFrame();

    // Chart base callbacks.
    void RepositionControls() override;
    void GetXAxisLabel(QString& text, int i, int n, const QRectF& plot) override;
    void GetYAxisLabel(QString& text, int i, int n, const QRectF& plot) override;
    void GetSeriesYValues(int count, int series, float* out) override;
    void GetSeriesXValues(int count, int series, float* out) override;
    bool HasPoint(int /*series*/, int /*point*/) override { return true; }
    void PrepareChartData(_chart_option_info_& option) override;
    int GetVisibleSampleCount() override;
    int GetSampleCount() override { return int(m_nSampleCount); }
    void ShowVisibleSpan(float width) override;
    void SetFollowCheck(bool on) override;
    void OnViewScrolled() override { m_bUserSpan = 1; }

    // Option panel handlers.
    void OnFollowClicked();
    void OnTimeUnitChanged(int unit);
    void OnStatisticChanged(int statistic);
    void OnSpanEdited();
    void ApplySpan();

    // Stores every waiting sample and lays the chart out as a paint does, without showing it.
    void StoreWaitingSamples();

    // State, for the screen and tests.
    [[nodiscard]] bool IsPlayer() const { return m_bPlayer != 0; }
    [[nodiscard]] int TimeUnit() const { return m_nTimeUnit; }
    [[nodiscard]] float Span() const { return m_fSpan; }
    [[nodiscard]] std::uint32_t DroppedCount() const { return m_nDroppedCount; }
    [[nodiscard]] int StoredFrames() const { return m_nStoredFrames.load(); }
    [[nodiscard]] float YMin() const { return m_fYMin; }
    [[nodiscard]] float YMax() const { return m_fYMax; }
    // The y range the lines and their labels are drawn in: the running range with room around it.
    void DrawnYRange(float& lo, float& hi) const;
    [[nodiscard]] std::uint32_t OriginTick() const { return m_dwCurOriginTick; }
    [[nodiscard]] std::uint32_t FirstTick() const { return m_dwCurFirstTick; }
    // Stored sample k (live: index, player: frame), null when there is none.
    [[nodiscard]] std::shared_ptr<const _time_sample_info_> StoredSample(int k) const;
    // The plotted statistic of line `series` at index k (player: interpolated), and the tick of k.
    [[nodiscard]] float ValueAt(int k, int series) const;
    [[nodiscard]] std::uint32_t TickAt(int k) const;
    // Stored samples looked up so far (values, ticks and times): a paint's share stays with the window
    // shown, however many samples are held.
    [[nodiscard]] std::uint64_t SampleLookups() const { return m_nSampleLookups.load(std::memory_order_relaxed); }
    QPushButton* FollowButton() const { return m_btnFollow; }
    QComboBox* TimeUnitBox() const { return m_cmbTimeUnit; }
    QComboBox* StatisticBox() const { return m_cmbStatistic; }
    QLineEdit* SpanBox() const { return m_editSpan; }

protected:
    void CopySample(int buffer, int frameIndex) override;
    void OnSeriesDeleted(int series) override;
    void paintEvent(QPaintEvent* ev) override;
    void resizeEvent(QResizeEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;
    bool eventFilter(QObject* watched, QEvent* ev) override;

private:
    void StoreSample(const _time_sample_info_& sample);
    void ApplyJump();
    void PlaceControls();
    void ShowSpan(bool whole);
    void SetFollowText();
    [[nodiscard]] float Statistic(const _time_roi_value_& v) const;
    // Nearest stored frames at or below and at or above k (-1 when none).
    void Neighbours(int k, int& below, int& above) const;
    // First live index whose tick is not before t; first frame in [lo, hi] whose tick is not before t.
    [[nodiscard]] int LiveIndexFor(std::int64_t t) const;
    [[nodiscard]] int FrameFor(std::int64_t t) const;
    [[nodiscard]] bool AllFramesSeen() const { return m_pCurData && m_pCurData->bAllFramesSeen; }
    [[nodiscard]] _frame_time_ TimeAt(int k) const;
    void WidthSample(QString& sample, const QString& label, int item, bool reset);

    mutable std::atomic<std::uint64_t> m_nSampleLookups{0};
    // Set at construction.
    int m_bPlayer = 0;
    int m_nFrameCount = -1;

    // Feed side (stream thread only, after construction).
    std::array<_time_sample_info_, kBuffers> m_Buffers{};
    std::vector<char> m_feedSeen; // player: frames that have had a sample
    std::atomic<int> m_nStoredFrames{0};
    std::atomic<unsigned> m_shownMask{0};
    bool m_bStarted = false;
    std::array<float, 6> m_fRunning{};
    std::uint32_t m_dwFirstTick = 0, m_dwOriginTick = 0;
    int m_nMinFrame = 0, m_nMaxFrame = 0;

    // Window side.
    int m_nTimeUnit = 1;
    int m_nStatistic = 2;
    float m_fSpan = 2.5f;
    std::uint32_t m_nSampleCount = 0;
    float m_fYMin = 0, m_fYMax = 0;
    int m_bDropped = 0;
    std::uint32_t m_nDroppedCount = 0;
    int m_nCurFrame = 0, m_nFirstFrame = 0, m_nLastFrame = 0;
    int m_bResetXLabel = 0;
    int m_bUserSpan = 0;
    std::uint32_t m_dwCurFirstTick = 0, m_dwCurTick = 0, m_dwCurOriginTick = 0;
    std::atomic<int> m_nJumpFrame{-1};
    std::atomic<int> m_bJumpPending{0};
    std::atomic<int> m_bJumpToFirst{0};
    std::vector<int> m_pFrameStored;
    std::set<int> m_storedFrames; // the frames with a stored sample, for the neighbour searches
    std::deque<std::shared_ptr<const _time_sample_info_>> m_liveSamples;
    std::vector<std::shared_ptr<const _time_sample_info_>> m_vecSamples; // player slots
    std::shared_ptr<const _time_sample_info_> m_pCurData;
    QRectF m_rcPrevThumb;

    QPushButton* m_btnFollow = nullptr;
    QComboBox* m_cmbTimeUnit = nullptr;
    QLineEdit* m_editSpan = nullptr;
    QComboBox* m_cmbStatistic = nullptr;
};
