/*
 * Holds the shared state of one camera or recording and hands work on to its parts: link,
 * recording, engine, pipeline and analysis feeds. InitObject empties the streaming and frozen
 * records, ApplySetUp gives both their size and palettes, and SetStreaming later switches between
 * live and frozen. The frame lock guards the records, while the measurement ranges, the ROI set
 * and the alarm list have locks of their own. Where a call goes on to the ROI set, the frame lock
 * is released first.
 */
#include "model/camdata/CameraDataInfo.h"

#include "common/DebugTrace.h"
#include "platform/sys/LocalTime.h"
#include "common/ThreadSafety.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <utility>

// Milliseconds of a steady clock, cut to 32 bits, so the value wraps after about 49.7 days.
// Compare ticks by unsigned subtraction: from 4294967290 to 4 gives 10. Changes to the system
// clock do not affect it.
std::uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The fields come from a single clock reading, so they belong to one instant even across a change
// of second or day.
_frame_time_ LocalTimeNow() {
    const platform::LocalTime tm = platform::LocalNow();
    _frame_time_ st{};
    st.wYear = std::uint16_t(tm.year);
    st.wMonth = std::uint16_t(tm.month);
    st.wDayOfWeek = std::uint16_t(tm.dayOfWeek);
    st.wDay = std::uint16_t(tm.day);
    st.wHour = std::uint16_t(tm.hour);
    st.wMinute = std::uint16_t(tm.minute);
    st.wSecond = std::uint16_t(tm.second);
    st.wMilliseconds = std::uint16_t(tm.millisecond);
    return st;
}

// Without a text lookup the number itself is returned, so code 5 reads "5".
std::string CCameraDataInfo::SdkText(int code) const {
    return m_errorText ? m_errorText(code) : std::to_string(code);
}

// Keeps the option as a bare pointer that is read again later, so the option must outlive this
// object. A null `isp` selects the built-in binding, and a source other than a camera gets a
// stream period of -1.
CCameraDataInfo::CCameraDataInfo(FrameSource source, int screenIdx, _camera_option_info_* option, CIspApi* isp)
    : m_nScreenIdx(screenIdx), m_pOption(option), m_nStreamPeriod(source == FrameSource::Camera ? 1 : -1),
      m_source(source), m_pIspApi(isp ? isp : &m_defaultIsp) {}

IFrameReceiver& CCameraDataInfo::Receiver() {
    if (m_source == FrameSource::Recording)
        return m_recording;
    return m_link;
}

CCameraDataInfo::~CCameraDataInfo() {
    DebugTrace("[ %d ] [ %s ]", m_nScreenIdx, "CCameraDataInfo::~CCameraDataInfo");
    // The thread may still run when the owner skipped StreamStopThread: end it before the records go.
    m_link.EndStreamThread();
    if (m_link.HasSocket() || m_pISP)
        m_link.Disconnect();
    m_recording.CloseTSQPlay();
}

// The groups of state are reset one after another, each under its own lock, so another thread may
// see one group already empty and the next still old. The result is 1 in every case.
int CCameraDataInfo::InitObject() {
    // The last run's stream thread may still be past its loop: it is joined before its records are
    // reset, so a new one is started and no two ever write one record.
    m_link.JoinEndedStreamThread();
    {
        // Readers of the records hold the frame lock; whoever keeps an address into them finds the
        // same records, emptied.
        qv::WriteLock frameLock(FrameLock());
        m_records.m_pStreamData->ResetForConnect(m_nHistogramBins);
        m_records.m_pFreezeData->ResetForConnect(m_nHistogramBins);
    }
    m_engine.m_bMaskStale = true;
    std::memset(&m_ispCfg, 0, sizeof(m_ispCfg));
    {
        qv::MutexLock rangeLock(m_rangeLock);
        m_ranges = {};
        m_nRangeIdx = 0;
        // With the flag cleared, the range getters return 0 until SetMeasurementRanges has run
        // again.
        m_bRangesSet = false;
    }
    // The ROI set's own state (selection, name pool, editing) belongs to the GUI thread: its reset is
    // posted there, ahead of the stored ROIs' rebuild that set-up posts after it.
    {
        qv::MutexLock roiSetLock(m_roiSetLock);
        if (m_pROISet)
            m_pROISet->ResetRecords();
    }
    // -1 means that no whole-picture ROI is placed, the same value PlaceFrameROI stores when it
    // fails.
    SetFrameROIIdx(-1);
    {
        qv::MutexLock alarmLock(m_alarmListLock);
        // The alarms are shared pointers: someone still holding one keeps it alive, though it is
        // no longer in this list.
        m_alarms.clear();
    }
    m_feeds.ResetProfileSlots();
    return 1;
}

bool CCameraDataInfo::CreateEngine() {
    __qv_camera_isp_sdk_error_code__ err = NONE;
    return m_engine.CreateEngine(&err) != nullptr;
}

// Charts are fed before the frame notification goes out. A recording passes the player's position
// minus one, so position 5 feeds index 4, and a live camera passes -1. Once closing has begun,
// neither happens.
void CCameraDataInfo::SetDrawImage() {
    if (IsClosing()) {
        DebugTrace("[ %d ] [ %s ] Recv StreamTherad Exit Flag.", m_nScreenIdx, "CCameraDataInfo::SetDrawImage");
        return;
    }
    m_feeds.FeedCharts(IsRecording() ? Player().m_nCurrFrame.load() - 1 : -1);
    Notify(kFrame, 0, 0);
}

// Hands out an address without taking the frame lock, so the caller needs that lock to use the
// fields behind it. Slots outside the range give null.
_roi_stats_info_* CCameraDataInfo::StreamROISlotAddress(int slot) const QV_NO_THREAD_SAFETY_ANALYSIS {
    return slot >= 0 && slot < kRoiCount ? &m_records.m_pStreamData->m_roi[std::size_t(slot)] : nullptr;
}

// A screen lays out its picture (even the disconnected one) while set-up may be writing the size:
// both go through an atomic view of the field.
int CCameraDataInfo::ImageWidth() const {
    // The atomic view is made on a non-const int, hence the cast; only a load follows, so the
    // field is not changed.
    return std::atomic_ref(const_cast<int&>(SetUpStreamRecord().m_nWidth)).load();
}

// Width and height are two separate loads, so a caller reading both during set-up can get the new
// width with the old height.
int CCameraDataInfo::ImageHeight() const {
    return std::atomic_ref(const_cast<int&>(SetUpStreamRecord().m_nHeight)).load();
}

// Returns a copy of the name, or an empty string when there is no record or the slot is not in
// use.
std::string CCameraDataInfo::GetROIName(int slot) const {
    const _roi_stats_info_* roi = Records().StreamROI(slot);
    return roi && roi->m_bUsed ? roi->ROI_NAME : std::string();
}

// Streaming and frozen records get the same size and palettes, so a picture frozen later matches
// its record. Values that have not changed are not written again.
void CCameraDataInfo::ApplySetUp(const CameraSetUp& setUp) {
    {
        qv::WriteLock lock(m_records.m_frameLock);
        for (_image_data_info_* rec : {m_records.m_pStreamData.get(), m_records.m_pFreezeData.get()}) {
            if (rec->m_nWidth != setUp.width || rec->m_nHeight != setUp.height ||
                rec->m_nResolution != setUp.resolution) {
                // The stores are atomic even under the write lock, because ImageWidth and
                // ImageHeight read these fields without taking it.
                std::atomic_ref(rec->m_nWidth).store(setUp.width);
                std::atomic_ref(rec->m_nHeight).store(setUp.height);
                rec->m_nResolution = setUp.resolution;
            }
            if (rec->m_palette != setUp.palettes)
                rec->m_palette = setUp.palettes;
            if (rec->m_paletteInv != setUp.invertedPalettes)
                rec->m_paletteInv = setUp.invertedPalettes;
        }
        m_ispCfg = setUp.ispConfig;
    }
    // The ranges and the index into them are set by two calls with the range lock free in between,
    // so a reader can briefly combine new ranges with the old index.
    SetMeasurementRanges(setUp.ranges);
    SetDynamicRange(setUp.dynamicRange);
    m_feeds.ResetProfileSlots();
}

// Puts a ROI over the whole picture into the first free slot and returns that slot, or -1 when all
// are taken or the engine refuses it. The record must already have its size, so ApplySetUp comes
// first.
int CCameraDataInfo::PlaceFrameROI() {
    int slot = -1;
    {
        qv::WriteLock lock(m_records.m_frameLock);
        for (int i = 0; i < kRoiCount; ++i)
            if (!m_records.m_pStreamData->m_roi[std::size_t(i)].m_bUsed) {
                slot = i;
                break;
            }
        if (slot >= 0) {
            _roi_stats_info_& roi = m_records.m_pStreamData->m_roi[std::size_t(slot)];
            roi.m_bUsed = 1;
            roi.ROI_TYPE = 2;
            roi.m_pImagePoints = {};
            roi.POINT_CNT = 8;
            roi.LEFT = 0;
            roi.TOP = 0;
            // The edges are inclusive: a picture of 640 by 480 gives right 639 and bottom 479.
            roi.RIGHT = m_records.m_pStreamData->m_nWidth - 1;
            roi.BOTTOM = m_records.m_pStreamData->m_nHeight - 1;
            roi.m_rcBound = {0, 0, m_records.m_pStreamData->m_nWidth - 1, m_records.m_pStreamData->m_nHeight - 1};
            roi.ROI_NAME = "Image";
            if (m_pOption) {
                // Without an option, the slot keeps the correction values it already had.
                roi.ROI_ATM_TEMP = m_pOption->m_fAtmTemp;
                roi.ROI_ATM_TRANS = m_pOption->m_fAtmTrans;
                roi.ROI_EMISSIVITY = m_pOption->m_fEmissivity;
                roi.ROI_ZERO_OFFSET = m_pOption->m_fZeroOffset;
            }
            // The frozen record gets its copy only once the engine has accepted the ROI, so a
            // refusal has just the streaming slot to undo.
            if (m_engine.SetConfigROI(&roi)) {
                m_records.m_pFreezeData->m_roi[std::size_t(slot)].CopyFrom(roi, false);
            } else {
                // Resetting the slot undoes the fields written above, so a refused ROI does not
                // keep it occupied.
                roi.Reset();
                slot = -1;
            }
        }
    }
    // Stored on failure too, so an index from an earlier placement does not linger.
    SetFrameROIIdx(slot);
    if (slot < 0)
        return -1;
    // Outside the frame lock: the set's call may take it.
    qv::MutexLock roiSetLock(m_roiSetLock);
    if (m_pROISet)
        m_pROISet->NotifyAdded(slot);
    return slot;
}

void CCameraDataInfo::SetMeasurementRanges(const std::array<std::pair<float, float>, 4>& ranges) {
    qv::MutexLock lock(m_rangeLock);
    m_ranges = ranges;
    m_bRangesSet = true;
}

// The mask keeps the index within the four ranges whatever comes in: 5 becomes 1 and -1 becomes 3.
// The getters can therefore index without a check.
void CCameraDataInfo::SetDynamicRange(int range) {
    qv::MutexLock lock(m_rangeLock);
    m_nRangeIdx = range & 3;
}

// Returns 0 until the start is complete and ranges have been set, which a caller cannot tell from
// a real lower limit of 0.
float CCameraDataInfo::GetRangeMinTemp() const {
    qv::MutexLock lock(m_rangeLock);
    return IsStartComplete() && m_bRangesSet ? m_ranges[std::size_t(m_nRangeIdx)].first : 0.0f;
}

// Locks separately from GetRangeMinTemp, so if the range changes between the two calls, the limits
// can belong to different ranges.
float CCameraDataInfo::GetRangeMaxTemp() const {
    qv::MutexLock lock(m_rangeLock);
    return IsStartComplete() && m_bRangesSet ? m_ranges[std::size_t(m_nRangeIdx)].second : 0.0f;
}

// Returns string literals, which need no freeing. Unlisted codes get the default text, so the
// result is never null and can go straight to a %s format.
const char* CCameraDataInfo::GetISPErrorString(int code) {
    switch (code) {
    case SUCCESS: return "SUCCESS";
    case CANCEL: return "CANCEL";
    case NONE: return "NONE";
    case ISP_ERROR: return "ISP_ERROR";
    case ISP_OBJECT_NOT_FOUND: return "ISP_OBJECT_NOT_FOUND";
    case INVALID_BITS_PIXEL: return "INVALID_BITS_PIXEL";
    case INVALID_CORR_INFO: return "INVALID_CORR_INFO";
    case INVALID_NOTIFY_MODE: return "INVALID_NOTIFY_MODE";
    case INVALID_PARAM: return "INVALID_PARAM";
    case INVALID_PLATFORM: return "INVALID_PLATFORM";
    case INVALID_ROI_RANGE: return "INVALID_ROI_RANGE";
    case INVALID_ROI_TYPE: return "INVALID_ROI_TYPE";
    case INVALID_SPAN: return "INVALID_SPAN";
    case INVALID_TARGET_MODEL: return "INVALID_TARGET_MODEL";
    case COPY_FAILURE: return "COPY_FAILURE";
    case DELETE_ISP_OBJECT_FAILURE: return "DELETE_ISP_OBJECT_FAILURE";
    case KERNEL_FAIL: return "KERNEL_FAIL";
    case READ_PALETTE_FILE_FAILURE: return "READ_PALETTE_FILE_FAILURE";
    case CL_ERROR: return "CL_ERROR";
    default: return "UNKOWN ERROR CODE";
    }
}

// Returns 0 only when not connected. A result of 1 does not prove a switch: in a state other than
// Frozen or Streaming, the state is left as it is.
int CCameraDataInfo::SetStreaming(int on) {
    if (!IsConnected())
        return 0;
    DebugTrace("[ %d ] [ %s ] Stream : %d", m_nScreenIdx, "CCameraDataInfo::SetStreaming", on);
    // A streaming frame writes the streaming record alone: freezing builds the frozen one from the frame
    // on screen, under the frame lock and before the state says frozen, so whoever finds the picture
    // frozen finds its record complete.
    // Freezing switches only a completed set-up; set-up itself ends streaming, and closing stays closing.
    const auto switchTo = [this](ConnectionState want) {
        // A failed exchange reloads `state`, and the loop tests it again. If closing starts in
        // between, the loop ends without overwriting it; a spurious failure of the weak exchange
        // simply tries once more.
        ConnectionState state = m_connState.load();
        while ((state == ConnectionState::Frozen || state == ConnectionState::Streaming) &&
               !m_connState.compare_exchange_weak(state, want)) {}
    };
    // Going live builds no record, so this path returns without waiting for the frame lock.
    if (on) {
        switchTo(ConnectionState::Streaming);
        return 1;
    }
    // Freezing waits for the current holder of the frame lock and keeps the lock to the end of the
    // call. A second freeze keeps the first picture, because IsStreaming is then false and the
    // record is not rebuilt.
    qv::WriteLock frameLock(FrameLock());
    // Under the engine lock as well: a failed receive may delete the engine object meanwhile. The
    // analysis cannot follow the frame lock into the lambda; it is held for the whole call.
    if (IsStreaming())
        m_engine.WithHandle([this](void*) QV_NO_THREAD_SAFETY_ANALYSIS { m_pipeline.FreezeRecord(); });
    switchTo(ConnectionState::Frozen);
    return 1;
}

// ---------------------------------------------------------------- the parts, as the rest of Mirelux calls them

int CCameraDataInfo::Connect(int histogramBins, const QString& address, int port) {
    // The overload picks the part, not the source given at construction: an address and port go to
    // the live link, a path goes to the recording.
    return m_link.Connect(histogramBins, address, port);
}
int CCameraDataInfo::Connect(int histogramBins, const QString& tsqPath) {
    return m_recording.Connect(histogramBins, tsqPath);
}
int CCameraDataInfo::TotalFrames() const {
    return m_recording.TotalFrames();
}
const std::string& CCameraDataInfo::OpenFault() const {
    return m_recording.OpenFault();
}
long CCameraDataInfo::RecordingFrameStride() const {
    return m_recording.FrameStride();
}
bool CCameraDataInfo::IsRecordingOpen() const {
    return m_recording.IsOpen();
}
void CCameraDataInfo::CloseTSQPlay() {
    m_recording.CloseTSQPlay();
}
int CCameraDataInfo::StreamStopThread() {
    return m_link.StreamStopThread();
}
int CCameraDataInfo::Close() {
    return m_link.Close();
}
int CCameraDataInfo::Disconnect() {
    return m_link.Disconnect();
}
int CCameraDataInfo::RequestStreamStart() {
    return m_link.RequestStreamStart();
}
int CCameraDataInfo::LastStreamError() const {
    return m_link.LastStreamError();
}
std::uint32_t CCameraDataInfo::FramesSinceConnect() const {
    // Each source keeps its own count, so the recording's frames are not mixed with those of the
    // link.
    return IsRecording() ? m_recording.FramesSinceConnect() : m_link.FramesSinceConnect();
}
bool CCameraDataInfo::InfoNotUnderstood() const {
    return m_link.InfoNotUnderstood();
}
int CCameraDataInfo::RefusedModelCode() const {
    return m_link.RefusedModelCode();
}
bool CCameraDataInfo::IsFrameSizeError(int code) {
    return code == IRF_PAYLOAD_SIZE_ERROR || code == IRF_SMALL_FRAME_BUFFER;
}
void CCameraDataInfo::SetAlarmDigitalOutput(int port, int enable) {
    m_link.SetAlarmDigitalOutput(port, enable);
}
int CCameraDataInfo::DigitalOutput(int port) {
    return m_link.DigitalOutput(port);
}
void CCameraDataInfo::PostMessageToCamera(std::uint16_t code, std::uint16_t value, std::uint32_t extra,
                                          CCameraLink::CommandDone done) {
    m_link.PostMessageToCamera(code, value, extra, std::move(done));
}
void CCameraDataInfo::PostNUC(CCameraLink::CommandDone done) {
    m_link.PostNUC(std::move(done));
}
void CCameraDataInfo::PostFrameRateSkip(int level, CCameraLink::CommandDone done) {
    m_link.PostFrameRateSkip(level, std::move(done));
}
bool CCameraDataInfo::HasSocket() const {
    return m_link.HasSocket();
}
int CCameraDataInfo::FrameRateSkipOf(int level) {
    return CCameraLink::FrameRateSkipOf(level);
}
void CCameraDataInfo::SetConnectPort(std::uint16_t port) {
    m_link.SetConnectPort(port);
}
std::uint16_t CCameraDataInfo::ConnectPort() const {
    return m_link.ConnectPort();
}
// The model text stays empty until the record has a size. A picture of 640 by 480 with model code
// 16 gives a text ending in "640x480 (0x10)", while the port is filled in either way.
CCameraDataInfo::ConnectedCamera CCameraDataInfo::Connected() const {
    ConnectedCamera c;
    c.port = m_link.ConnectPort();
    // Size and model code are read under one lock, so the text cannot combine values from before
    // and after a set-up.
    qv::ReadLock frameLock(FrameLock());
    const IRF_CAMERA_INFO_T& info = m_records.m_pStreamData->m_camData.cameraInfo;
    if (m_records.m_pStreamData->m_nWidth > 0 && m_records.m_pStreamData->m_nHeight > 0)
        c.model = FormatString("%s %dx%d (0x%02X)", info.modelCode < IRF_MODEL_RV_BUILTIN ? "WZ" : "RV",
                               m_records.m_pStreamData->m_nWidth, m_records.m_pStreamData->m_nHeight,
                               unsigned(info.modelCode));
    return c;
}
void CCameraDataInfo::SetConnectPauseMs(std::uint32_t ms) {
    m_link.SetConnectPauseMs(ms);
}
void CCameraDataInfo::SetLinkDoorHookForTesting(std::function<void(CCameraLink::DoorStep)> hook) {
    m_link.SetDoorHookForTesting(std::move(hook));
}

// The shared pointer keeps the frame alive for the reader even after a newer one has been
// published, and const keeps readers from changing a frame that others share.
std::shared_ptr<const PublishedFrame> CCameraDataInfo::NewestFrame() const {
    return m_pipeline.NewestFrame();
}
void CCameraDataInfo::PublishFrame() {
    m_pipeline.PublishFrame();
}
std::uint64_t CCameraDataInfo::FramesProcessed() const {
    return m_pipeline.FramesProcessed();
}
void CCameraDataInfo::SetRecorders(std::function<void()> toAvi, std::function<void()> toRaw,
                                   std::function<void()> afterFrame) {
    // All three callbacks are replaced in one go, so a thread holding the frame lock finds either
    // the old set or the new one.
    qv::WriteLock lock(m_records.m_frameLock);
    m_toAvi = std::move(toAvi);
    m_toRaw = std::move(toRaw);
    m_afterRecorders = std::move(afterFrame);
}

int CCameraDataInfo::SetChangePalette(int index) {
    return m_engine.SetChangePalette(index);
}
int CCameraDataInfo::SetInvert(int inverted) {
    return m_engine.SetInvert(inverted);
}
int CCameraDataInfo::GetPaletteType() {
    return m_engine.GetPaletteType();
}
const std::uint8_t* CCameraDataInfo::GetPaletteLUT() {
    return m_engine.GetPaletteLUT();
}
int CCameraDataInfo::SetIsoTherm(const _isotherm_info_& iso) {
    return m_engine.SetIsoTherm(iso);
}
bool CCameraDataInfo::SetConfigROI(_roi_stats_info_* roi) {
    return m_engine.SetConfigROI(roi);
}
bool CCameraDataInfo::ClearConfigROI(int slot) {
    return m_engine.ClearConfigROI(slot);
}

void CCameraDataInfo::AddHistogram(int id) {
    m_feeds.AddHistogram(id);
}
bool CCameraDataInfo::CopyHistogram(int id, std::span<std::int32_t> counts, std::span<float> edges) {
    return m_feeds.CopyHistogram(id, counts, edges);
}
int CCameraDataInfo::ReleaseHistogram(int id) {
    return m_feeds.ReleaseHistogram(id);
}
int CCameraDataInfo::AddProfile(int roi, int statistic) {
    return m_feeds.AddProfile(roi, statistic);
}
bool CCameraDataInfo::SetProfile(int id, int statistic, std::uint32_t direction) {
    return m_feeds.SetProfile(id, statistic, direction);
}
// The pointer goes stale when UpdateProfiles erases the entry, and the addresses from the two
// getters below go stale with it.
_profile_info_* CCameraDataInfo::GetProfile(int id) {
    return m_feeds.GetProfile(id);
}
const float* CCameraDataInfo::GetProfileData(int id) {
    return m_feeds.GetProfileData(id);
}
const std::int32_t* CCameraDataInfo::GetProfileCount(int id) {
    return m_feeds.GetProfileCount(id);
}
void CCameraDataInfo::UpdateProfiles(bool streaming) {
    m_feeds.UpdateProfiles(streaming);
}
void CCameraDataInfo::SetChartFeed(std::function<void(int)> feed) {
    m_feeds.SetChartFeed(std::move(feed));
}
// This is the very lock FeedCharts holds while it runs the callback, so holding it keeps the chart
// feed out.
qv::Mutex& CCameraDataInfo::ChartLock() {
    return m_feeds.ChartLock();
}
