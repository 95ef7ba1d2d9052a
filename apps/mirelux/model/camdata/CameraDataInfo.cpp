#include "camdata/CameraDataInfo.h"

#include "common/DebugTrace.h"
#include "platform/sys/LocalTime.h"
#include "qv_link/QvLink.h"
#include "qv_link/QvLinkTsq.h"

#include <algorithm>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include <sys/socket.h>

namespace {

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

} // namespace

std::uint32_t TickCount() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string CCameraDataInfo::SdkText(int code) const {
    return m_errorText ? m_errorText(code) : std::to_string(code);
}

CCameraDataInfo::CCameraDataInfo(int screenIdx, _camera_option_info_* option, CIspApi* isp)
    : m_nScreenIdx(screenIdx), m_pOption(option), m_nStreamPeriod(!IsPlayerSlot(screenIdx) ? 1 : -1),
      m_pIsp(isp ? isp : &m_defaultIsp) {}

CCameraDataInfo::~CCameraDataInfo() {
    DebugTrace("[ %d ] [ %s ]", m_nScreenIdx, "CCameraDataInfo::~CCameraDataInfo");
    // The thread may still run when the owner skipped StreamStopThread: end it before the records go.
    if (m_recvThread.IsRunning()) {
        m_stopEvent.set();
        m_endedEvent.wait();
        m_recvThread.Wait(platform::kInfinite);
    }
    if (m_nSocket.load() >= 0 || m_pISP)
        Disconnect();
    CloseTSQPlay();
}

void CCameraDataInfo::SetFrameROIIdx(int slot) {
    if (m_pROISet)
        m_pROISet->SetFrameROIIdx(slot);
    else
        m_nFrameROIIdx = slot;
}

std::shared_ptr<const PublishedFrame> CCameraDataInfo::NewestFrame() const {
    std::lock_guard lock(m_newestLock);
    return m_newest;
}

void CCameraDataInfo::PublishFrame() {
    std::unique_lock frameLock(FrameLock());
    Publish(IsStreaming());
}

void CCameraDataInfo::Publish(bool streaming) {
    if (!m_pStreamData || !m_pFreezeData)
        return;
    _image_data_info_& rec = streaming ? *m_pStreamData : *m_pFreezeData;
    std::shared_ptr<PublishedFrame> next = m_framePool->Acquire();
    // The record gets the buffers of a frame nobody reads; the pipeline rewrites them next frame.
    next->paletted.swap(rec.m_paletted);
    next->iso.swap(rec.m_iso);
    next->temp.swap(rec.m_temp);
    next->width = rec.m_nWidth;
    next->height = rec.m_nHeight;
    next->frozen = !streaming;
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_& r = rec.m_roi[std::size_t(i)];
        next->roi[std::size_t(i)] = {r.m_bUsed != 0, r.m_fMin,    r.m_fMax,    r.m_fAvg,
                                     r.m_ptMin.x,    r.m_ptMin.y, r.m_ptMax.x, r.m_ptMax.y};
    }
    next->greyScale = rec.m_greyScale;
    next->histogram.clear();
    next->histogramTemp.clear();
    {
        std::lock_guard lock(m_pStreamData->m_histLock);
        for (const auto& h : m_pStreamData->m_histograms)
            if (h->m_nId == 0 && h->m_bActive) {
                next->histogram.assign(h->m_counts.begin(), h->m_counts.end());
                next->histogramTemp.assign(h->m_edges.begin(), h->m_edges.end());
                break;
            }
    }
    next->alarms.clear();
    {
        std::lock_guard alarmLock(m_alarmListLock);
        for (const auto& alarm : m_alarms)
            next->alarms.push_back(alarm ? PublishedFrame::Alarm{alarm->ALARM_ENABLE.load(),
                                                                 alarm->m_bAlarmOn.load() != 0, alarm->EMPHASIS_COLOR}
                                         : PublishedFrame::Alarm{});
    }
    const bool player = IsPlayerSlot(m_nScreenIdx);
    next->frameIndex = player ? m_nCurrFrame.load() - 1 : -1;
    const auto* row =
        reinterpret_cast<const std::uint8_t*>(m_pStreamData->m_raw.data() + std::size_t(rec.m_nWidth) * rec.m_nHeight);
    if (player) {
        next->tick = m_frameInfo.dwTick;
        next->time = m_frameInfo.time;
        next->recordMask = m_frameInfo.dwRecordMask;
    } else if (rec.m_nWidth > 0 && rec.m_nHeight > 0) {
        std::memcpy(&next->tick, row + kTrailerTick, 4);
        std::memcpy(&next->time, row + kTrailerTime, sizeof(_frame_time_));
        next->recordMask = m_dwRecordMask.load();
    }
    next->sequence = m_nFramesProcessed.load();
    std::shared_ptr<const PublishedFrame> previous;
    {
        std::lock_guard lock(m_newestLock);
        previous = std::exchange(m_newest, std::move(next));
    }
    // `previous` goes back to the pool here, outside the lock, unless a paint still holds it.
}

void CCameraDataInfo::SetChartFeed(std::function<void(int)> feed) {
    std::lock_guard lock(m_chartLock);
    m_chartFeed = std::move(feed);
}

void CCameraDataInfo::SetRecorders(std::function<void()> toAvi, std::function<void()> toRaw) {
    std::unique_lock lock(FrameLock());
    m_toAvi = std::move(toAvi);
    m_toRaw = std::move(toRaw);
}

// ---------------------------------------------------------------- connection and start

int CCameraDataInfo::InitObject() {
    // The last run's stream thread may still be past its loop: it is joined before its records go,
    // so a new one is started and no two ever share a record.
    if (m_endedEvent.isSet())
        m_recvThread.Wait(platform::kInfinite);
    auto stream = std::make_unique<_image_data_info_>();
    auto freeze = std::make_unique<_image_data_info_>();
    stream->m_nHistogramBins = m_nHistogramBins;
    freeze->m_nHistogramBins = m_nHistogramBins;
    {
        // Readers of the records hold the frame lock; the old records are freed after it.
        std::unique_lock frameLock(FrameLock());
        m_pStreamData.swap(stream);
        m_pFreezeData.swap(freeze);
    }
    m_bMaskStale = true;
    std::memset(&m_ispCfg, 0, sizeof(m_ispCfg));
    if (m_pROISet)
        m_pROISet->ResetRecords();
    SetFrameROIIdx(-1);
    {
        std::lock_guard alarmLock(m_alarmListLock);
        m_alarms.clear();
    }
    std::fill(std::begin(m_profileSlots), std::end(m_profileSlots), false);
    return 1;
}

int CCameraDataInfo::Connect(int histogramBins, const QString& address, int port) {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CCameraDataInfo::Connect");
    m_nHistogramBins = histogramBins > 0 ? histogramBins : 256;

    const std::string addr = address.toStdString().substr(0, 31);
    InitObject();
    m_nStreamError = 1;
    m_nConnectionFrames = 0;

    const IRF_RESULT_T rc =
        QVSDK_Connect2(&m_hSocket, &m_hKeepAlive, addr.c_str(), m_nConnectPort, &m_pStreamData->m_camData);
    if (rc != 1) {
        DebugTrace("[ %d ] Camera Connect Fail. [ErrCode : %d], [Msg : %s]", m_nScreenIdx, rc, SdkText(rc).c_str());
        QVSDK_Disconnect(&m_hSocket, &m_hKeepAlive);
        m_hSocket = nullptr;
        m_hKeepAlive = nullptr;
        m_endedEvent.set();
        (void)port;
        std::this_thread::sleep_for(std::chrono::milliseconds(m_nConnectPauseMs));
        DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CCameraDataInfo::Connect");
        return 0;
    }
    m_nSocket = int(reinterpret_cast<std::intptr_t>(m_hSocket));
    m_connState = ConnectionState::Connected;
    DebugTrace("[ %d ] Camera Connect OK.", m_nScreenIdx);
    if (!InitCamera()) {
        Disconnect();
        return 0;
    }

    // Outputs that an alarm left on are switched off; the flag follows only a command that was sent.
    for (int p = 0; p < 2; ++p) {
        std::lock_guard lock(m_digitalLock);
        if (m_nSocket.load() >= 0 && IsConnected() && m_bDigitalOut[p]) {
            DebugTrace("[ %d ] Alarm Digital Port[%d], Enable[%d]", m_nScreenIdx, p, 0);
            const int ret = SendMessageToCamera(0, qvlink::wire::setting::rv::kDigitalOutput[p], 0, 0);
            DebugTrace("[ %d ] [ %s ] SendMsg Ret : %d", m_nScreenIdx, "CCameraDataInfo::SetAlarmDigitalOutput", ret);
            if (ret == 1)
                m_bDigitalOut[p] = 0;
        }
    }
    m_pStreamData->m_camData.smoothingMode = 0;

    if (!m_recvThread.IsRunning()) {
        m_stopEvent.reset();
        m_endedEvent.reset();
        m_recvThread.Run(
            this, &CCameraDataInfo::RecvStreamThread,
            FormatString("[ %d ] [ %s ] RecvStreamThread", m_nScreenIdx, "CCameraDataInfo::CCameraDataInfo"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m_nConnectPauseMs));
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CCameraDataInfo::Connect");
    return 1;
}

int CCameraDataInfo::InitCamera() {
    if (!SystemInformation())
        return 0;
    if (!MeasurementInformation())
        return 0;
    DebugTrace("[ %d ] < 3. SystemCorrInfo > Run.", m_nScreenIdx);
    if (!SystemConfig())
        return 0;
    if (m_pOption)
        SetFrameRateSkip(m_pOption->m_nFrameRate.load());
    // Set-up ends with the picture following the camera. The image size goes with the notice: the
    // screen's option record is laid out on the GUI thread and only written there.
    m_connState = ConnectionState::Streaming;
    Notify(kStartDone, WPARAM(m_pStreamData->m_nWidth), LPARAM(m_pStreamData->m_nHeight));
    return 1;
}

int CCameraDataInfo::SystemInformation() {
    DebugTrace("[ %d ] < 1. SystemInformation > Run.", m_nScreenIdx);
    const IRF_CAMERA_INFO_T& info = m_pStreamData->m_camData.cameraInfo;
    if (info.modelCode <= 0x20) {
        DebugTrace("[ %d ] This is WZ Model. Only RV models are supported.", m_nScreenIdx);
        return 0;
    }
    int w = 0, h = 0, cls = 0;
    switch (info.resolutionCode) {
    case 0x20:
        w = 384;
        h = 288;
        cls = 2;
        break;
    case 0x21:
        w = 640;
        h = 480;
        cls = 3;
        break;
    case 0x22:
        w = 1024;
        h = 768;
        cls = 4;
        break;
    default: DebugTrace("[ %d ] Invalid Sensor Type.", m_nScreenIdx); return 0;
    }
    for (auto* rec : {m_pStreamData.get(), m_pFreezeData.get()}) {
        rec->m_nWidth = w;
        rec->m_nHeight = h;
        rec->m_nResolution = cls;
    }
    for (int i = 0; i < 13; ++i) {
        for (auto* rec : {m_pStreamData.get(), m_pFreezeData.get()}) {
            if (GetImageLUT(rec->m_palette[i].data(), i, 0) != 1)
                DebugTrace("[ %d ] GetImageLUT. Get Palette Fail. %d", m_nScreenIdx, i);
            if (GetImageLUT(rec->m_paletteInv[i].data(), i, 1) != 1)
                DebugTrace("[ %d ] GetIMageLUT. Get Invert Palette Fail. %d", m_nScreenIdx, i);
        }
    }
    m_ispCfg.image.width = w;
    m_ispCfg.image.height = h;
    std::fill(std::begin(m_profileSlots), std::end(m_profileSlots), false);
    return 1;
}

int CCameraDataInfo::MeasurementInformation() {
    DebugTrace("[ %d ] < 2. MeasurementInformation > Run.", m_nScreenIdx);
    IRF_IR_CAM_DATA_T& cam = m_pStreamData->m_camData;
    const std::uint16_t mask = cam.cameraInfo.rangeMask;
    m_ispCfg.range_mask = mask & 0x0F;
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1u << i)))
            continue;
        float lo = 0, hi = 0;
        std::uint16_t rlo = 0, rhi = 0;
        QVSDK_GetTempRangeValue(&cam, static_cast<IRF_DYNAMIC_RANGE_T>(i), lo, hi, rlo, rhi);
        m_ispCfg.ranges[i] = {lo, hi, rlo, rhi};
    }
    return 1;
}

int CCameraDataInfo::SystemConfig() {
    DebugTrace("[ %d ] < 4. SystemConfig > Run.", m_nScreenIdx);
    m_ispCfg.engine_type = 0;
    m_ispCfg.image.width = m_pStreamData->m_nWidth;
    m_ispCfg.image.height = m_pStreamData->m_nHeight;
    DebugTrace("[ %d ] < 5. ISPInitCfg > Width[%d], Height[%d]", m_nScreenIdx, m_ispCfg.image.width,
               m_ispCfg.image.height);
    const IRF_CAMERA_INFO_T& info = m_pStreamData->m_camData.cameraInfo;
    if (m_pOption) {
        m_pOption->m_nRangeIdx = info.dynamicRange;
        if (!IsPlayerSlot(m_nScreenIdx)) {
            m_pOption->m_bFocusControl = info.flag341 ? 1 : 0;
            m_pOption->m_bZoomControl = info.flag342 ? 1 : 0;
        }
    }

    __qv_camera_isp_sdk_error_code__ err = NONE;
    {
        std::lock_guard engine(m_engineLock);
        m_pISP = m_pIsp->CreateObject(&m_ispCfg, &err);
    }
    m_bMaskStale = true;
    if (!m_pISP || err != SUCCESS) {
        DebugTrace(">> [Err] [ %d ] <QISPSDK_CreateObject> Fail. <ISP SDK> %s", m_nScreenIdx, GetISPErrorString(err));
        DeleteEngine();
        return 0;
    }
    DebugTrace("[ %d ] < 6. QISPSDK_CreateObject > OK.", m_nScreenIdx);

    // Whole-frame ROI "Image" in the first free slot, with the screen's global correction.
    int slot = -1;
    {
        std::unique_lock lock(FrameLock());
        for (int i = 0; i < kRoiCount; ++i)
            if (!m_pStreamData->m_roi[i].m_bUsed) {
                slot = i;
                break;
            }
        if (slot >= 0) {
            _roi_stats_info_& roi = m_pStreamData->m_roi[slot];
            roi.m_bUsed = 1;
            roi.ROI_TYPE = 2;
            roi.m_pImagePoints = {};
            roi.POINT_CNT = 8;
            roi.LEFT = 0;
            roi.TOP = 0;
            roi.RIGHT = m_pStreamData->m_nWidth - 1;
            roi.BOTTOM = m_pStreamData->m_nHeight - 1;
            roi.m_rcBound = {0, 0, m_pStreamData->m_nWidth - 1, m_pStreamData->m_nHeight - 1};
            roi.ROI_NAME = "Image";
            if (m_pOption) {
                roi.ROI_ATM_TEMP = m_pOption->m_fAtmTemp;
                roi.ROI_ATM_TRANS = m_pOption->m_fAtmTrans;
                roi.ROI_EMISSIVITY = m_pOption->m_fEmissivity;
                roi.ROI_ZERO_OFFSET = m_pOption->m_fZeroOffset;
            }
            if (SetConfigROI(&roi)) {
                m_pFreezeData->m_roi[slot].CopyFrom(roi, false);
            } else {
                roi.Reset();
                slot = -1;
            }
        }
    }
    SetFrameROIIdx(slot);
    if (slot < 0) {
        DebugTrace("[ %d ] Set Default ROI [Frame ROI ] Fail.", m_nScreenIdx);
        return 0;
    }
    if (m_pROISet)
        m_pROISet->NotifyAdded(slot);
    DebugTrace("[ %d ] < 7. SetDefaultROI > FrameROI OK.", m_nScreenIdx);

    if (!IsPlayerSlot(m_nScreenIdx)) {
        DBLoadROIInfo();
        DBLoadAlarmScheduleInfo();
    }

    __qv_camera_isp_sdk_palette_config_param__ pal{};
    pal.palette_index = m_pOption ? m_pOption->m_nPalette.load() : 0;
    pal.inverted = m_pOption ? m_pOption->m_bInvert.load() : 0;
    pal.bits_per_pixel = m_nDisplayBpp;
    const auto perr = m_pIsp->SetPalette(m_pISP, &pal);
    if (perr != SUCCESS) {
        DebugTrace("[ %d ] Set Default Palette Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(perr));
        return 0;
    }
    DebugTrace("[ %d ] < 8. SetDefaultPalette > OK.", m_nScreenIdx);
    Notify(kPaletteSet, 0, 0);

    AddHistogram(slot);
    DebugTrace("[ %d ] < 9. SetDefault Histogram > OK.", m_nScreenIdx);

    if (!IsPlayerSlot(m_nScreenIdx)) {
        DebugTrace("[ %d ] < 10. Request Stream Start >", m_nScreenIdx);
        if (!RequestStreamStart()) {
            DebugTrace(">> [Err] [ %d ] StreamOn Msg Send Fail...", m_nScreenIdx);
            return 0;
        }
    }
    return 1;
}

int CCameraDataInfo::RequestStreamStart() {
    if (!IsConnected() || m_nSocket.load() < 0)
        return 0;
    const IRF_RESULT_T rc = QVSDK_SendCommand(m_hSocket, &m_hKeepAlive, _IRF_STREAM_ON);
    if (rc != 1) {
        DebugTrace("[ %d ] SendCameraMessage Fail. [ Code : %d, Msg : %s ]", m_nScreenIdx, rc, SdkText(rc).c_str());
        return 0;
    }
    return 1;
}

int CCameraDataInfo::StreamStopThread() {
    if (!IsConnected())
        return 0;
    if (!IsPlayerSlot(m_nScreenIdx) && !IsStreaming())
        SetStreaming(1);
    // Recording stops through the recorder's own stop (seam of the recording module).
    m_dwRecordMask = 0;
    m_wakeEvent.reset();
    DebugTrace("[ %d ] [ %s ] SetEvent ThreadStopEvent.", m_nScreenIdx, "CCameraDataInfo::StreamStopThread");
    m_stopEvent.set();
    m_endedEvent.wait();
    m_recvThread.Wait(platform::kInfinite);
    if (IsPlayerSlot(m_nScreenIdx))
        CloseTSQPlay();
    return 1;
}

int CCameraDataInfo::Close() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CCameraDataInfo::Close");
    ConnectionState state = m_connState.load();
    while (state != ConnectionState::Disconnected &&
           !m_connState.compare_exchange_weak(state, ConnectionState::Closing)) {}
    Disconnect();
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CCameraDataInfo::Close");
    return 1;
}

void CCameraDataInfo::AbortReceive() {
    std::lock_guard lock(m_socketLock);
    const int fd = m_nSocket.load();
    if (fd < 0)
        return;
    DebugTrace("[ %d ] [ %s ] Socket Shutdown.", m_nScreenIdx, "CCameraDataInfo::AbortReceive");
    ::shutdown(fd, SHUT_RDWR);
}

void CCameraDataInfo::DeleteEngine() {
    std::lock_guard engine(m_engineLock);
    if (!m_pISP)
        return;
    const auto err = m_pIsp->DeleteObject(m_pISP);
    if (err == SUCCESS)
        DebugTrace("[ %d ] [ %s ] ISP SDK Delete Object OK.", m_nScreenIdx, "CCameraDataInfo::DeleteEngine");
    else
        DebugTrace("[ %d ] [ %s ] ISP SDK Delete Object Fail. [ %s ]", m_nScreenIdx, "CCameraDataInfo::DeleteEngine",
                   GetISPErrorString(err));
    m_pISP = nullptr;
}

int CCameraDataInfo::Disconnect() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CCameraDataInfo::Disconnect");
    std::unique_lock socketLock(m_socketLock);
    const bool open = m_nSocket.exchange(-1) >= 0;
    if (open || m_hSocket) {
        const IRF_RESULT_T rc = QVSDK_Disconnect(&m_hSocket, &m_hKeepAlive);
        if (rc == 1)
            DebugTrace("[ %d ] [ %s ] Network Handle Close OK.", m_nScreenIdx, "CCameraDataInfo::Disconnect");
        else
            DebugTrace("[ %d ] [ %s ] Network Handle Close Fail. [ %s ]", m_nScreenIdx, "CCameraDataInfo::Disconnect",
                       SdkText(rc).c_str());
        m_hSocket = nullptr;
        m_hKeepAlive = nullptr;
    }
    socketLock.unlock();
    DeleteEngine();
    m_connState = ConnectionState::Disconnected;
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CCameraDataInfo::Disconnect");
    return 1;
}

// ---------------------------------------------------------------- stream thread and pipeline

int CCameraDataInfo::RecvStreamThread() {
    DebugTrace("[ %d ] < 11. RecvStream Thread Start > OK", m_nScreenIdx);
    // The starter resets the stop and end events: a stop asked for before this line runs must hold.
    ArmReceive();
    bool singleFrameRead = false;
    for (;;) {
        const int period = m_nStreamPeriod.load();
        const std::uint32_t timeout = period < 0 ? platform::kInfinite : static_cast<std::uint32_t>(period);
        if (platform::Event::waitAny({&m_stopEvent, &m_wakeEvent}, timeout) == 0)
            break;
        if (!IsPlayerSlot(m_nScreenIdx)) {
            if (GetIRImage())
                ProcessFrame();
            continue;
        }
        // A one-frame file is read once and then shown again on every wake.
        if (m_nTotalFrames >= 1 && !(m_nTotalFrames == 1 && singleFrameRead)) {
            if (!GetIRImage(m_pOption ? m_pOption->m_nPlayMode.load() : 2)) {
                CloseTSQPlay();
                DebugTrace("[ %d ] [ %s ] Close.", m_nScreenIdx, "CCameraDataInfo::RecvStreamThread");
                Notify(kPlayFailed, 0, 0);
                m_endedEvent.set();
                return 1;
            }
            if (m_nTotalFrames == 1) {
                singleFrameRead = true;
                m_nStreamPeriod = 33;
            }
        }
        ProcessFrame();
    }
    DebugTrace("[ %d ] [ %s ] Thread Stop Signal - Break.", m_nScreenIdx, "CCameraDataInfo::RecvStreamThread");
    DebugTrace("[ %d ] [ %s ] Close.", m_nScreenIdx, "CCameraDataInfo::RecvStreamThread");
    m_endedEvent.set();
    return 1;
}

void CCameraDataInfo::ArmReceive() {
    m_recvRaw.assign(kMaxFramePixels, 0);
    std::shared_lock frameLock(FrameLock());
    m_recvCam = m_pStreamData->m_camData;
    m_recvCam.pFrame = m_recvRaw.data();
    m_bFrameReceived = false;
}

void CCameraDataInfo::TakeReceivedFrame() {
    m_pStreamData->m_raw.swap(m_recvRaw);
    m_recvCam.pFrame = m_recvRaw.data();
    IRF_IR_CAM_DATA_T& rec = m_pStreamData->m_camData;
    // The camera information changes only with an information packet, and the colour bar reads it
    // without the frame lock: it is written only then.
    constexpr std::size_t infoAt = offsetof(IRF_IR_CAM_DATA_T, cameraInfo);
    constexpr std::size_t afterInfo = infoAt + sizeof(IRF_CAMERA_INFO_T);
    if (std::memcmp(&rec.cameraInfo, &m_recvCam.cameraInfo, sizeof(IRF_CAMERA_INFO_T)) != 0)
        rec.cameraInfo = m_recvCam.cameraInfo;
    std::memcpy(&rec, &m_recvCam, infoAt);
    std::memcpy(reinterpret_cast<std::uint8_t*>(&rec) + afterInfo,
                reinterpret_cast<const std::uint8_t*>(&m_recvCam) + afterInfo, sizeof(IRF_IR_CAM_DATA_T) - afterInfo);
    rec.pFrame = m_pStreamData->m_raw.data();
}

bool CCameraDataInfo::GetIRImage() {
    IRF_IR_CAM_DATA_T& cam = m_recvCam;
    const IRF_RESULT_T rc = QVSDK_GetIRImages(m_hSocket, &m_hKeepAlive, &cam);
    if (rc == -100)
        return true; // the camera's NAK: the last frame is processed again, its stamps untouched
    if (rc != 1) {
        DebugTrace("[ %d ] [ %s ] GetIRImages Fail. [ ErrCode : %d ], [ Msg : %s ]", m_nScreenIdx,
                   "CCameraDataInfo::GetIRImage", rc, SdkText(rc).c_str());
        m_nStreamError = rc;
        m_wakeEvent.reset();
        DebugTrace("[ %d ] [ %s ] Set ThreadStopEvent.", m_nScreenIdx, "CCameraDataInfo::GetIRImage");
        m_stopEvent.set();
        const bool closing = IsClosing();
        {
            // The screen may be painting the last picture; the buffers stay, only handles go.
            Disconnect();
        }
        if (!closing)
            Notify(kCameraLost, 0, 0);
        return false;
    }
    // Acknowledgements, status and information packets carry no pixels: not a frame.
    if (cam.packetKind != IRF_KIND_IMAGE)
        return false;

    const int w = m_pStreamData->m_nWidth, h = m_pStreamData->m_nHeight;
    auto* row = reinterpret_cast<std::uint8_t*>(m_recvRaw.data() + std::size_t(w) * h);
    const std::uint32_t tick = TickCount();
    const _frame_time_ now = LocalTimeNow();
    const std::uint32_t interval = m_bFirstFrame ? 0 : tick - m_dwProcessedTick.load();
    std::memcpy(row + kTrailerTick, &tick, 4);
    std::memcpy(row + kTrailerTime, &now, sizeof(now));
    std::memcpy(row + kTrailerInterval, &interval, 4);
    m_bFirstFrame = false;
    m_dwPrevTick = tick;
    m_bFrameReceived = true;
    ++m_nFrameCount;
    ++m_nConnectionFrames;
    return true;
}

bool CCameraDataInfo::IsFrameSizeError(int code) {
    return code == IRF_PAYLOAD_SIZE_ERROR || code == IRF_SMALL_FRAME_BUFFER;
}

void CCameraDataInfo::ProcessFrame() {
    {
        std::unique_lock frameLock(FrameLock());
        if (std::exchange(m_bFrameReceived, false))
            TakeReceivedFrame();
        const bool streaming = IsStreaming();
        const PipelinePass pass = streaming ? PipelinePass::Streaming : PipelinePass::Frozen;
        ApplyMirrorFlip(streaming);
        ConvertRawToTemp(pass);
        ApplyTempCorrection(pass);
        ApplyBoxBlur(pass);
        ApplySharpening(pass);
        UpdateROIStats(pass);
        UpdateHistograms(streaming);
        CalcAGCRange(streaming);
        UpdateGreyImage(pass);
        UpdatePalettedImage(pass);
        UpdateIsoImage(pass);
        UpdateProfiles(streaming);
        // The mask changes only with a ROI or the engine object.
        if (m_bMaskStale.exchange(false)) {
            const auto err = m_pIsp->GetROIMask(m_pISP, m_pStreamData->m_roiMask.data());
            if (err != SUCCESS)
                DebugTrace("[ %d ] QISPSDK_GetROIMask Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
        }
        if (m_toAvi)
            m_toAvi();
        if (m_toRaw)
            m_toRaw();
        Publish(streaming);
        ++m_nFramesProcessed;
    }
    if (IsPlayerSlot(m_nScreenIdx))
        m_wakeEvent.reset();
    SetDrawImage();
    m_dwProcessedTick = TickCount();
}

void CCameraDataInfo::ApplyMirrorFlip(bool streaming) {
    const int mirror = m_pOption ? m_pOption->m_bMirror.load() : 0;
    const int flip = m_pOption ? m_pOption->m_bFlip.load() : 0;
    if (mirror || flip) {
        const auto err = m_pIsp->MirrorFlip(m_pISP, m_pStreamData->m_raw.data(), mirror, flip);
        if (err != SUCCESS)
            DebugTrace("[ %d ] QISPSDK_MirrorFilp Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
    }
    const int mirrorChanged = (mirror != 0) != (m_nLastMirror != 0);
    const int flipChanged = (flip != 0) != (m_nLastFlip != 0);
    m_nLastMirror = mirror;
    m_nLastFlip = flip;
    // A streaming frame leaves the frozen record alone: freezing copies the frame already turned.
    if (!streaming && (mirrorChanged || flipChanged))
        m_pIsp->MirrorFlip(m_pISP, m_pFreezeData->m_raw.data(), mirrorChanged, flipChanged);
}

CCameraDataInfo::PassRecords CCameraDataInfo::RecordsOf(PipelinePass pass) const {
    PassRecords out;
    if (pass != PipelinePass::Freeze)
        out.recs[out.count++] = m_pStreamData.get();
    if (pass != PipelinePass::Streaming)
        out.recs[out.count++] = m_pFreezeData.get();
    return out;
}

const char* CCameraDataInfo::RecordName(const _image_data_info_* rec) const {
    return rec == m_pStreamData.get() ? "StreamData" : "FreezeData";
}

void CCameraDataInfo::FreezeRecord() {
    // The frame on screen, turned as the settings ask, becomes the frozen picture.
    std::copy_n(m_pStreamData->m_raw.begin(), kMaxFramePixels, m_pFreezeData->m_raw.begin());
    ConvertRawToTemp(PipelinePass::Freeze);
    ApplyTempCorrection(PipelinePass::Freeze);
    ApplyBoxBlur(PipelinePass::Freeze);
    ApplySharpening(PipelinePass::Freeze);
    UpdateROIStats(PipelinePass::Freeze);
    UpdateGreyImage(PipelinePass::Freeze);
    UpdatePalettedImage(PipelinePass::Freeze);
    UpdateIsoImage(PipelinePass::Freeze);
}

void CCameraDataInfo::ConvertRawToTemp(PipelinePass pass) {
    const int range = m_pOption ? m_pOption->m_nRangeIdx.load() : 0;
    const std::size_t n = std::size_t(m_pStreamData->m_nWidth) * m_pStreamData->m_nHeight;
    // The streaming record keeps every frame's measured temperatures; the frozen record's are read only
    // as a local-correction ROI's source.
    const bool localSource = AnyLocalCorrection();
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_pIsp->Raw2Temp(m_pISP, rec->m_temp.data(), rec->m_raw.data(), range);
        if (err != SUCCESS && rec == m_pStreamData.get())
            DebugTrace("[ %d ] QISPSDK_Raw2Temp Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
        if (rec == m_pStreamData.get() || localSource)
            std::copy_n(rec->m_temp.begin(), n, rec->m_tempUncorrected.begin());
    }
}

bool CCameraDataInfo::AnyLocalCorrection() const {
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_& s = m_pStreamData->m_roi[i];
        if (i != GetFrameROIIdx() && s.m_bUsed && m_pFreezeData->m_roi[i].m_bUsed && s.ROI_LOCAL_PARAM)
            return true;
    }
    return false;
}

bool CCameraDataInfo::IsDefaultCorrection() const {
    return !m_pOption || (m_pOption->m_fEmissivity == 0.95f && m_pOption->m_fAtmTemp == 20.0f &&
                          m_pOption->m_fAtmTrans == 1.0f && m_pOption->m_fZeroOffset == 0.0f);
}

void CCameraDataInfo::ApplyTempCorrection(PipelinePass pass) {
    const int range = m_pOption ? m_pOption->m_nRangeIdx.load() : 0;
    const std::size_t n = std::size_t(m_pStreamData->m_nWidth) * m_pStreamData->m_nHeight;
    for (int i = 0; i < kRoiCount; ++i) {
        _roi_stats_info_& s = m_pStreamData->m_roi[i];
        _roi_stats_info_& f = m_pFreezeData->m_roi[i];
        if (!s.m_bUsed || !f.m_bUsed)
            continue;
        if (i != GetFrameROIIdx()) {
            f.ROI_LOCAL_PARAM = s.ROI_LOCAL_PARAM;
            if (!s.ROI_LOCAL_PARAM)
                continue;
            const bool own = s.ROI_EMISSIVITY != 0.95f || s.ROI_ATM_TEMP != 20.0f || s.ROI_ATM_TRANS != 1.0f ||
                             s.ROI_ZERO_OFFSET != 0.0f;
            const __qv_camera_isp_sdk_thermal_correction_information__ c{s.ROI_EMISSIVITY, s.ROI_ATM_TEMP,
                                                                         s.ROI_ATM_TRANS, s.ROI_ZERO_OFFSET};
            for (_image_data_info_* rec : RecordsOf(pass)) {
                _roi_stats_info_& roi = rec->m_roi[i];
                if (roi.m_pLocalTemp.size() < n)
                    roi.m_pLocalTemp.assign(std::size_t(kMaxImageWidth) * kMaxImageHeight, 0.0f);
                std::copy_n(rec->m_tempUncorrected.begin(), n, roi.m_pLocalTemp.begin());
                if (own)
                    m_pIsp->TempCorr(m_pISP, roi.m_pLocalTemp.data(), &c, range);
            }
            continue;
        }
        if (!m_pOption)
            continue;
        const __qv_camera_isp_sdk_thermal_correction_information__ c{m_pOption->m_fEmissivity, m_pOption->m_fAtmTemp,
                                                                     m_pOption->m_fAtmTrans, m_pOption->m_fZeroOffset};
        for (auto* roi : {&s, &f}) {
            roi->ROI_EMISSIVITY = c.emissivity;
            roi->ROI_ATM_TEMP = c.ambient_temp;
            roi->ROI_ATM_TRANS = c.transmission;
            roi->ROI_ZERO_OFFSET = c.offset;
        }
        if (c.emissivity == 0.95f && c.ambient_temp == 20.0f && c.transmission == 1.0f && c.offset == 0.0f)
            continue;
        for (_image_data_info_* rec : RecordsOf(pass))
            m_pIsp->TempCorr(m_pISP, rec->m_temp.data(), &c, range);
    }
}

void CCameraDataInfo::ApplyBoxBlur(PipelinePass pass) {
    const int size = m_pOption ? m_pOption->m_nBoxBlur.load() : 0;
    if (size <= 0)
        return;
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_pIsp->BoxBlur(m_pISP, rec->m_temp.data(), size);
        if (err != SUCCESS && rec == m_pStreamData.get())
            DebugTrace("[ %d ] QISPSDK_BoxBlur Fail. [ Err : %s ] ", m_nScreenIdx, GetISPErrorString(err));
    }
}

void CCameraDataInfo::ApplySharpening(PipelinePass pass) {
    if (!m_pOption || m_pOption->m_nSharpenFilter.load() == 0)
        return;
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_pIsp->SharpeningFilter(m_pISP, rec->m_temp.data());
        if (err != SUCCESS && rec == m_pStreamData.get())
            DebugTrace("[ %d ] QISPSDK_SharpeningFilter Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
    }
}

bool CCameraDataInfo::UseLocalSource(int slot) const {
    return slot != GetFrameROIIdx() && slot >= 0 && slot < kRoiCount && m_pStreamData->m_roi[slot].ROI_LOCAL_PARAM &&
           !m_pStreamData->m_roi[slot].m_pLocalTemp.empty();
}

void CCameraDataInfo::UpdateROIStats(PipelinePass pass) {
    const bool player = IsPlayerSlot(m_nScreenIdx);
    const bool frozenToo = pass != PipelinePass::Streaming;
    std::uint32_t tick = 0;
    _frame_time_ now{};
    if (pass != PipelinePass::Freeze) {
        tick = player ? m_frameInfo.dwTick : TickCount();
        now = player ? m_frameInfo.time : LocalTimeNow();
    }
    for (int i = 0; i < kRoiCount; ++i) {
        _roi_stats_info_& s = m_pStreamData->m_roi[i];
        _roi_stats_info_& f = m_pFreezeData->m_roi[i];
        if (!s.m_bUsed || !f.m_bUsed)
            continue;
        const bool local = UseLocalSource(i);
        __qv_camera_isp_sdk_roi_statistics__ st{};
        if (pass != PipelinePass::Freeze) {
            const auto err =
                m_pIsp->GetROIStats(m_pISP, &st, local ? s.m_pLocalTemp.data() : m_pStreamData->m_temp.data(), i);
            if (err != SUCCESS) {
                DebugTrace("[ %d ] QISPSDK_GetROIStats Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
                continue;
            }
            s.m_fMin = st.min_value;
            s.m_fMax = st.max_value;
            s.m_fAvg = st.mean;
            s.m_fStdDev = s.ROI_TYPE == 0 ? 0.0f : st.std_dev;
            s.m_ptMin.x = st.min_x;
            s.m_ptMin.y = st.min_y;
            s.m_ptMax.x = st.max_x;
            s.m_ptMax.y = st.max_y;
            s.m_nPixelCount = st.pixel_count;
            s.m_dwStatTick = tick;
            s.m_stStatTime = now;
        }

        const float* fsrc = local && !f.m_pLocalTemp.empty() ? f.m_pLocalTemp.data() : m_pFreezeData->m_temp.data();
        if (frozenToo && m_pIsp->GetROIStats(m_pISP, &st, fsrc, i) == SUCCESS) {
            f.m_fMin = st.min_value;
            f.m_fMax = st.max_value;
            f.m_fAvg = st.mean;
            f.m_fStdDev = st.std_dev;
            f.m_ptMin.x = st.min_x;
            f.m_ptMin.y = st.min_y;
            f.m_ptMax.x = st.max_x;
            f.m_ptMax.y = st.max_y;
            f.m_nPixelCount = st.pixel_count;
        }
        f.m_dwStatTick = s.m_dwStatTick;
        f.m_stStatTime = s.m_stStatTime;
        f.ROI_EMISSIVITY = s.ROI_EMISSIVITY;
        f.ROI_ATM_TEMP = s.ROI_ATM_TEMP;
        f.ROI_ATM_TRANS = s.ROI_ATM_TRANS;
        f.ROI_ZERO_OFFSET = s.ROI_ZERO_OFFSET;
        f.ROI_NAME = s.ROI_NAME;
    }
}

const float* CCameraDataInfo::HistogramSource(bool streaming, int roi) {
    _image_data_info_& rec = streaming ? *m_pStreamData : *m_pFreezeData;
    if (UseLocalSource(roi) && !rec.m_roi[roi].m_pLocalTemp.empty())
        return rec.m_roi[roi].m_pLocalTemp.data();
    return rec.m_temp.data();
}

void CCameraDataInfo::UpdateHistograms(bool streaming) {
    {
        std::lock_guard lock(m_pStreamData->m_histLock);
        auto& list = m_pStreamData->m_histograms;
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& h) { return !h->m_bActive; }), list.end());
        for (auto& h : list) {
            const bool valid = h->m_nId >= 0 && h->m_nId < kRoiCount;
            const _roi_stats_info_* roi =
                valid ? &(streaming ? *m_pStreamData : *m_pFreezeData).m_roi[h->m_nId] : nullptr;
            const bool inUse = roi && roi->m_bUsed;
            __qv_camera_isp_sdk_histogram_config__ cfg{h->m_nId, h->m_nBins, inUse ? roi->m_fMin : 0.0f,
                                                       inUse ? roi->m_fMax : 0.0f};
            std::fill(h->m_counts.begin(), h->m_counts.end(), 0);
            std::fill(h->m_edges.begin(), h->m_edges.end(), 0.0f);
            const auto err = m_pIsp->GetHistogram(m_pISP, h->m_counts.data(), h->m_edges.data(),
                                                  HistogramSource(streaming, h->m_nId), &cfg);
            if (err != SUCCESS)
                DebugTrace("[ %d ] QISPSDK_GetHistogram Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void CCameraDataInfo::CalcAGCRange(bool streaming) {
    if (!m_pOption)
        return;
    float low = 0.0f, high = 0.0f;
    int mode = m_pOption->m_nAGCMode.load();
    if (mode == 1) {
        const int sel = m_firstSelected ? m_firstSelected() : -1;
        if (sel >= 0 && sel < kRoiCount) {
            const _roi_stats_info_& roi = (streaming ? *m_pStreamData : *m_pFreezeData).m_roi[sel];
            low = roi.m_fMin;
            high = roi.m_fMax;
        } else {
            mode = 2;
        }
    }
    if (mode == 0) {
        low = m_pOption->m_fAGCMinTemp;
        high = m_pOption->m_fAGCMaxTemp;
    } else if (mode == 2) {
        std::lock_guard lock(m_pStreamData->m_histLock);
        const std::int32_t* counts = GetHistogram(0);
        const float* edges = GetHistogramTemp(0);
        if (counts && edges) {
            const float n = float(m_pStreamData->m_nWidth * m_pStreamData->m_nHeight);
            const int binThreshold = int(n * 0.0001f);
            const int tailThreshold = int(n * 0.01f);
            const int bins = m_pStreamData->m_nHistogramBins;
            int sum = 0;
            for (int b = 0; b < bins; ++b) {
                if (counts[b] < binThreshold)
                    continue;
                sum += counts[b];
                if (sum >= tailThreshold) {
                    low = edges[b];
                    break;
                }
            }
            sum = 0;
            for (int b = bins - 1; b >= 0; --b) {
                if (counts[b] < binThreshold)
                    continue;
                sum += counts[b];
                if (sum >= tailThreshold) {
                    high = edges[b];
                    break;
                }
            }
        }
        low -= 1.5f;
        high += 1.5f;
    } else if (mode != 1) {
        low = high = 0.0f;
    }
    m_pOption->m_fAppliedLow = low;
    m_pOption->m_fAppliedHigh = high;
    m_pOption->m_fAGCMinTemp = low;
    m_pOption->m_fAGCMaxTemp = high;

    _image_data_info_& d = *m_pStreamData;
    if (d.m_nRingCount == 10) {
        d.m_fSumLow -= d.m_agcLows[d.m_nRingPos];
        d.m_fSumHigh -= d.m_agcHighs[d.m_nRingPos];
    } else {
        ++d.m_nRingCount;
    }
    d.m_agcLows[d.m_nRingPos] = low;
    d.m_agcHighs[d.m_nRingPos] = high;
    d.m_fSumLow += low;
    d.m_fSumHigh += high;
    d.m_nRingPos = std::uint16_t((d.m_nRingPos + 1) % 10);
    if (d.m_nRingCount == 1) {
        d.m_fSmoothLow = low;
        d.m_fSmoothHigh = high;
    } else {
        d.m_fSmoothLow = 0.6f * (d.m_fSumLow / d.m_nRingCount) + 0.4f * d.m_fSmoothLow;
        d.m_fSmoothHigh = 0.6f * (d.m_fSumHigh / d.m_nRingCount) + 0.4f * d.m_fSmoothHigh;
    }
}

void CCameraDataInfo::UpdateGreyImage(PipelinePass pass) {
    __qv_camera_isp_sdk_agc_config_param__ agc{};
    if (m_pOption) {
        agc.mode = m_pOption->m_nAGCScale;
        agc.temp_low = m_pOption->m_fAppliedLow;
        agc.temp_high = m_pOption->m_fAppliedHigh;
        agc.plateau_limit = m_pOption->m_nAGCPlateau;
        agc.detail_gain = float(m_pOption->m_nAGCTDE.load()) * 50.0f;
    }
    agc.roi_index = 0;
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err =
            m_pIsp->GetGreyImage(m_pISP, rec->m_grey.data(), rec->m_greyScale.data(), rec->m_temp.data(), &agc);
        if (err != SUCCESS && rec == m_pStreamData.get())
            DebugTrace("[ %d ] QISPSDK_GetGreyImage Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
    }
}

void CCameraDataInfo::UpdatePalettedImage(PipelinePass pass) {
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_pIsp->GetPalettedImage(m_pISP, rec->m_paletted.data(), rec->m_grey.data());
        if (err != SUCCESS)
            DebugTrace("[ %d ] QISPSDK_GetPaletteImage Fail. %s[ Err : %s ]", m_nScreenIdx, RecordName(rec),
                       GetISPErrorString(err));
    }
}

void CCameraDataInfo::UpdateIsoImage(PipelinePass pass) {
    for (_image_data_info_* rec : RecordsOf(pass)) {
        const auto err = m_pIsp->GetIsoImage(m_pISP, rec->m_iso.data(), rec->m_paletted.data(), rec->m_temp.data(),
                                             rec->m_grey.data());
        if (err != SUCCESS)
            DebugTrace("[ %d ] QISPSDK_GetIsoImage Fail. %s[ Err : %s ]", m_nScreenIdx, RecordName(rec),
                       GetISPErrorString(err));
    }
}

void CCameraDataInfo::UpdateProfiles(bool streaming) {
    std::lock_guard lock(m_pStreamData->m_profileLock);
    auto& list = m_pStreamData->m_profiles;
    for (auto it = list.begin(); it != list.end();) {
        if (!(*it)->m_bActive) {
            if ((*it)->m_nId >= 0 && (*it)->m_nId < kProfileSlots)
                m_profileSlots[(*it)->m_nId] = false;
            it = list.erase(it);
            continue;
        }
        _profile_info_& p = **it;
        __qv_camera_isp_sdk_profile_plot_config__ cfg{p.m_nROI, std::int32_t(p.m_nDirection), p.m_nStatistic};
        const auto err =
            m_pIsp->GetProfilePlot(m_pISP, p.m_values.data(), &p.m_nCount, HistogramSource(streaming, p.m_nROI), &cfg);
        if (err != SUCCESS)
            DebugTrace("[ %d ] QISPSDK_GetProfilePlot Fail. %s[ Err : %s ]", m_nScreenIdx,
                       streaming ? "StreamData" : "FreezeData", GetISPErrorString(err));
        ++it;
    }
}

void CCameraDataInfo::SetDrawImage() {
    if (IsClosing()) {
        DebugTrace("[ %d ] [ %s ] Recv StreamTherad Exit Flag.", m_nScreenIdx, "CCameraDataInfo::SetDrawImage");
        return;
    }
    {
        std::lock_guard lock(m_chartLock);
        if (m_chartFeed)
            m_chartFeed(IsPlayerSlot(m_nScreenIdx) ? m_nCurrFrame.load() - 1 : -1);
    }
    Notify(kFrame, IsPlayerSlot(m_nScreenIdx) ? reinterpret_cast<WPARAM>(&m_frameInfo) : 0, 0);
}

// ---------------------------------------------------------------- consumers and readers

void CCameraDataInfo::AddHistogram(int id) {
    if (!m_pStreamData)
        return;
    std::lock_guard lock(m_pStreamData->m_histLock);
    for (auto& h : m_pStreamData->m_histograms)
        if (h->m_nId == id) {
            ++h->m_nUsers;
            return;
        }
    auto h = std::make_shared<_histogram_info_>();
    h->m_nId = id;
    h->m_bActive = 1;
    h->m_nBins = m_nHistogramBins;
    h->m_counts.assign(std::size_t(m_nHistogramBins), 0);
    h->m_edges.assign(std::size_t(m_nHistogramBins) + 1, 0.0f);
    h->m_nUsers = 1;
    m_pStreamData->m_histograms.push_back(std::move(h));
}

const std::int32_t* CCameraDataInfo::GetHistogram(int id) {
    if (!m_pStreamData)
        return nullptr;
    std::lock_guard lock(m_pStreamData->m_histLock);
    for (auto& h : m_pStreamData->m_histograms)
        if (h->m_nId == id)
            return h->m_counts.data();
    return nullptr;
}

const float* CCameraDataInfo::GetHistogramTemp(int id) {
    if (!m_pStreamData)
        return nullptr;
    std::lock_guard lock(m_pStreamData->m_histLock);
    for (auto& h : m_pStreamData->m_histograms)
        if (h->m_nId == id)
            return h->m_edges.data();
    return nullptr;
}

int CCameraDataInfo::ReleaseHistogram(int id) {
    if (!m_pStreamData)
        return 0;
    std::lock_guard lock(m_pStreamData->m_histLock);
    for (auto& h : m_pStreamData->m_histograms)
        if (h->m_nId == id) {
            if (--h->m_nUsers <= 0)
                h->m_bActive = 0;
            return 1;
        }
    return 0;
}

int CCameraDataInfo::AddProfile(int roi, int statistic) {
    if (!m_pStreamData)
        return -1;
    std::lock_guard lock(m_pStreamData->m_profileLock);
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
    p->m_values.assign(kMaxProfileValues, 0.0f);
    m_profileSlots[slot] = true;
    m_pStreamData->m_profiles.push_back(std::move(p));
    return slot;
}

bool CCameraDataInfo::SetProfile(int id, int statistic, std::uint32_t direction) {
    if (!m_pISP || !IsConnected() || !m_pStreamData)
        return false;
    std::lock_guard lock(m_pStreamData->m_profileLock);
    for (auto& p : m_pStreamData->m_profiles)
        if (p->m_nId == id) {
            p->m_nStatistic = statistic;
            p->m_nDirection = direction;
            return true;
        }
    return false;
}

_profile_info_* CCameraDataInfo::GetProfile(int id) {
    if (!m_pStreamData)
        return nullptr;
    std::lock_guard lock(m_pStreamData->m_profileLock);
    for (auto& p : m_pStreamData->m_profiles)
        if (p->m_nId == id)
            return p.get();
    return nullptr;
}

const float* CCameraDataInfo::GetProfileData(int id) {
    _profile_info_* p = GetProfile(id);
    return p ? p->m_values.data() : nullptr;
}

const std::int32_t* CCameraDataInfo::GetProfileCount(int id) {
    _profile_info_* p = GetProfile(id);
    return p ? &p->m_nCount : nullptr;
}

std::string CCameraDataInfo::GetROIName(int slot) {
    if (!m_pStreamData || slot < 0 || slot >= kRoiCount || !m_pStreamData->m_roi[slot].m_bUsed)
        return {};
    return m_pStreamData->m_roi[slot].ROI_NAME;
}

float CCameraDataInfo::GetROIMinTemp(int slot) {
    if (!m_pStreamData || slot < 0 || slot >= kRoiCount)
        return 0.0f;
    const auto& rec = IsStreaming() ? *m_pStreamData : *m_pFreezeData;
    return rec.m_roi[slot].m_bUsed ? rec.m_roi[slot].m_fMin : 0.0f;
}

float CCameraDataInfo::GetROIMaxTemp(int slot) {
    if (!m_pStreamData || slot < 0 || slot >= kRoiCount)
        return 0.0f;
    const auto& rec = IsStreaming() ? *m_pStreamData : *m_pFreezeData;
    return rec.m_roi[slot].m_bUsed ? rec.m_roi[slot].m_fMax : 0.0f;
}

float CCameraDataInfo::GetRangeMinTemp() {
    if (!IsConnected() || !m_pStreamData)
        return 0.0f;
    return m_ispCfg.ranges[m_pStreamData->m_camData.cameraInfo.dynamicRange & 3].temp_low;
}

float CCameraDataInfo::GetRangeMaxTemp() {
    if (!IsConnected() || !m_pStreamData)
        return 0.0f;
    return m_ispCfg.ranges[m_pStreamData->m_camData.cameraInfo.dynamicRange & 3].temp_high;
}

const char* CCameraDataInfo::GetISPErrorString(int code) {
    switch (code) {
    case 2: return "SUCCESS";
    case 1: return "CANCEL";
    case 0: return "NONE";
    case -1: return "ISP_ERROR";
    case -2: return "ISP_OBJECT_NOT_FOUND";
    case -3: return "INVALID_BITS_PIXEL";
    case -4: return "INVALID_CORR_INFO";
    case -5: return "INVALID_NOTIFY_MODE";
    case -6: return "INVALID_PARAM";
    case -7: return "INVALID_PLATFORM";
    case -8: return "INVALID_ROI_RANGE";
    case -9: return "INVALID_ROI_TYPE";
    case -10: return "INVALID_SPAN";
    case -11: return "INVALID_TARGET_MODEL";
    case -13: return "COPY_FAILURE";
    case -14: return "DELETE_ISP_OBJECT_FAILURE";
    case -16: return "KERNEL_FAIL";
    case -17: return "READ_PALETTE_FILE_FAILURE";
    case -18: return "CL_ERROR";
    default: return "UNKOWN ERROR CODE";
    }
}

// ---------------------------------------------------------------- settings and camera commands

int CCameraDataInfo::SetStreaming(int on) {
    if (!IsConnected())
        return 0;
    DebugTrace("[ %d ] [ %s ] Stream : %d", m_nScreenIdx, "CCameraDataInfo::SetStreaming", on);
    // A streaming frame writes the streaming record alone: freezing builds the frozen one from the frame
    // on screen, under the frame lock and before the state says frozen, so whoever finds the picture
    // frozen finds its record complete.
    std::unique_lock frameLock(FrameLock(), std::defer_lock);
    if (!on) {
        frameLock.lock();
        if (IsStreaming() && m_pISP && m_pStreamData && m_pFreezeData)
            FreezeRecord();
    }
    // Freezing switches only a completed set-up; set-up itself ends streaming, and closing stays closing.
    ConnectionState state = m_connState.load();
    const ConnectionState want = on ? ConnectionState::Streaming : ConnectionState::Frozen;
    while ((state == ConnectionState::Frozen || state == ConnectionState::Streaming) &&
           !m_connState.compare_exchange_weak(state, want)) {}
    return 1;
}

int CCameraDataInfo::SetChangePalette(int index) {
    std::unique_lock engine(m_engineLock);
    if (!m_pISP || !IsConnected())
        return 0;
    __qv_camera_isp_sdk_palette_config_param__ pal{};
    auto err = m_pIsp->GetPalette(m_pISP, &pal);
    if (err != SUCCESS) {
        DebugTrace("[ %d ] SetChangePalette GetPaletteInfo Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
        return 0;
    }
    pal.palette_index = index;
    err = m_pIsp->SetPalette(m_pISP, &pal);
    if (err != SUCCESS) {
        DebugTrace("[ %d ] SetChangePalette SetPaletteInfo Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
        return 0;
    }
    engine.unlock();
    if (m_paletteStore)
        m_paletteStore(index);
    else if (m_pOption)
        m_pOption->m_nPalette = index;
    return 1;
}

int CCameraDataInfo::SetInvert(int inverted) {
    std::unique_lock engine(m_engineLock);
    if (!m_pISP || !IsConnected())
        return 0;
    __qv_camera_isp_sdk_palette_config_param__ pal{};
    auto err = m_pIsp->GetPalette(m_pISP, &pal);
    if (err != SUCCESS) {
        DebugTrace("[ %d ] SetInvert GetPaletteInfo Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
        return 0;
    }
    pal.inverted = inverted;
    err = m_pIsp->SetPalette(m_pISP, &pal);
    if (err != SUCCESS) {
        DebugTrace("[ %d ] SetInvert SetPaletteInfo Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
        return 0;
    }
    return 1;
}

int CCameraDataInfo::GetPaletteType() {
    __qv_camera_isp_sdk_palette_config_param__ pal{};
    // Asked while the screen paints: the camera may be closing, and its engine object going, meanwhile.
    std::unique_lock engine(m_engineLock);
    const auto err = m_pISP ? m_pIsp->GetPalette(m_pISP, &pal) : INVALID_PARAM;
    engine.unlock();
    if (err != SUCCESS) {
        DebugTrace("[ %d ] GetPaletteType Fail. [ Err : %s ]", m_nScreenIdx, GetISPErrorString(err));
        return 13;
    }
    return pal.palette_index;
}

const std::uint8_t* CCameraDataInfo::GetPaletteLUT() {
    static const std::array<std::uint8_t, 768> kBlack{};
    if (!m_pStreamData)
        return kBlack.data();
    const int type = GetPaletteType();
    // A palette the engine cannot report keeps the last good table.
    if (type >= 0 && type <= 12)
        m_nLastPalette = type;
    if (m_nLastPalette < 0)
        m_nLastPalette = m_pOption ? std::clamp(m_pOption->m_nPalette.load(), 0, 12) : 0;
    const int fileIdx = 12 - m_nLastPalette;
    const bool inv = m_pOption && m_pOption->m_bInvert.load() > 0;
    return inv ? m_pStreamData->m_paletteInv[fileIdx].data() : m_pStreamData->m_palette[fileIdx].data();
}

int CCameraDataInfo::SetIsoTherm(const _isotherm_info_& iso) {
    if (!m_pISP || !IsConnected())
        return 0;
    if (iso.m_nIndex < 0 || iso.m_nIndex >= QV_ISP_ISOTHERM_COUNT)
        return 0;
    __qv_camera_isp_sdk_isotherm_config_param__ rec{};
    rec.enabled = iso.m_bEnable;
    rec.mode = iso.m_nTrackBy;
    rec.temp_low = iso.m_fLowTemp;
    rec.temp_high = iso.m_fHighTemp;
    rec.grey_low = iso.m_nLowGrey;
    rec.grey_high = iso.m_nHighGrey;
    rec.red = std::uint8_t(iso.m_color & 0xFF);
    rec.green = std::uint8_t((iso.m_color >> 8) & 0xFF);
    rec.blue = std::uint8_t((iso.m_color >> 16) & 0xFF);
    const auto err = m_pIsp->SetIsotherm(m_pISP, &rec, iso.m_nIndex);
    if (err != SUCCESS) {
        DebugTrace("[ %d ] SetIsoTherm Idx(%d) Fail. [ Err : %s ]", m_nScreenIdx, iso.m_nIndex, GetISPErrorString(err));
    } else {
        // Counts enabled slots, so setting an enabled isotherm again does not count twice.
        m_isoEnabled[iso.m_nIndex] = iso.m_bEnable != 0;
        m_nIsoOnCount = int(std::count(std::begin(m_isoEnabled), std::end(m_isoEnabled), true));
    }
    return 1;
}

bool CCameraDataInfo::SetConfigROI(_roi_stats_info_* roi) {
    if (!m_pISP || !roi || roi->ROI_INDEX < 0 || roi->ROI_INDEX >= kRoiCount)
        return false;
    const int w = m_pStreamData->m_nWidth, h = m_pStreamData->m_nHeight;
    __qv_camera_isp_sdk_roi_config_param__ rec{};
    rec.enabled = roi->m_bUsed;
    rec.type = roi->ROI_TYPE;
    auto copyPoints = [&] {
        const int n = std::clamp(roi->POINT_CNT, 0, int(roi->m_pImagePoints.size()));
        rec.point_count = n;
        for (int i = 0; i < n; ++i) {
            int x = roi->m_pImagePoints[i].x, y = roi->m_pImagePoints[i].y;
            if (x == w)
                x = w - 1;
            if (y == h)
                y = h - 1;
            rec.points[i] = {x, y};
        }
    };
    switch (roi->ROI_TYPE) {
    case 0:
    case 5:
        rec.x = roi->LEFT;
        rec.y = roi->TOP;
        break;
    case 1:
    case 4: copyPoints(); break;
    case 2:
    case 3:
        rec.x = roi->m_rcBound.left;
        rec.y = roi->m_rcBound.top;
        rec.width = roi->m_rcBound.right - roi->m_rcBound.left + 1;
        rec.height = roi->m_rcBound.bottom - roi->m_rcBound.top + 1;
        break;
    default: break;
    }
    const auto err = m_pIsp->SetROI(m_pISP, &rec, roi->ROI_INDEX);
    m_bMaskStale = true;
    if (err == SUCCESS)
        return true;
    DebugTrace(
        "[ %d ] SetConfigROI() QISPSDK_SetConfig Fail! [ROI Idx : %d, Type : %d, Err : %s], x[%d], y[%d], w[%d], "
        "h[%d]",
        m_nScreenIdx, roi->ROI_INDEX, roi->ROI_TYPE, GetISPErrorString(err), rec.x, rec.y, rec.width, rec.height);
    std::memset(&m_ispCfg, 0, sizeof(m_ispCfg));
    m_pIsp->GetInitCfg(m_pISP, &m_ispCfg);
    return false;
}

bool CCameraDataInfo::ClearConfigROI(int slot) {
    if (!m_pISP || slot < 0 || slot >= kRoiCount)
        return false;
    const __qv_camera_isp_sdk_roi_config_param__ rec{};
    const bool cleared = m_pIsp->SetROI(m_pISP, &rec, slot) == SUCCESS;
    m_bMaskStale = true;
    return cleared;
}

int CCameraDataInfo::SendMessageToCamera(int, std::uint16_t code, std::uint16_t value, std::uint32_t extra) {
    if (!IsConnected() || m_nSocket.load() < 0)
        return 0;
    // qv_link serialises the sends of one connection (UI, alarm and connect threads and the keep-alive).
    const IRF_RESULT_T rc = QVSDK_SendCameraConfig(m_hSocket, &m_hKeepAlive, code, value, extra, 0, 0);
    if (rc == 1)
        return 1;
    DebugTrace("[ %d ] SendMessageToCamera Fail. [ Code : %d, Msg : %s ]", m_nScreenIdx, rc, SdkText(rc).c_str());
    return 0;
}

void CCameraDataInfo::SetAlarmDigitalOutput(int port, int enable) {
    if (port < 0 || port > 1 || m_nSocket.load() < 0 || !IsConnected())
        return;
    std::lock_guard lock(m_digitalLock);
    const int want = enable ? 1 : 0;
    if (m_bDigitalOut[port] == want)
        return;
    DebugTrace("[ %d ] Alarm Digital Port[%d], Enable[%d]", m_nScreenIdx, port, want);
    const int ret = SendMessageToCamera(0, qvlink::wire::setting::rv::kDigitalOutput[port], std::uint16_t(want), 0);
    DebugTrace("[ %d ] [ %s ] SendMsg Ret : %d", m_nScreenIdx, "CCameraDataInfo::SetAlarmDigitalOutput", ret);
    // The flag mirrors the camera: a command that did not go out leaves it, so the next request retries.
    if (ret == 1)
        m_bDigitalOut[port] = want;
}

int CCameraDataInfo::FrameRateSkipOf(int level) {
    static constexpr int kSkip[9] = {0, 1, 2, 3, 29, 59, 89, 119, 149};
    return level >= 0 && level <= 8 ? kSkip[level] : 0;
}

void CCameraDataInfo::SetFrameRateSkip(int level) {
    if (m_nSocket.load() < 0 || !IsConnected())
        return;
    const int skip = FrameRateSkipOf(level);
    SendMessageToCamera(0, qvlink::wire::setting::kStreamMode, std::uint16_t(skip), 0);
    DebugTrace("[ %d ] SetCamera FrameRate SkipFrame : %d", m_nScreenIdx, skip);
}

void CCameraDataInfo::SendNUC() {
    if (m_nSocket.load() < 0 || !IsConnected())
        return;
    const IRF_RESULT_T rc =
        QVSDK_SendCameraConfig(m_hSocket, &m_hKeepAlive, qvlink::wire::setting::rv::kNucNow, 0, 0, 0, 0);
    if (rc != 1)
        DebugTrace("[ %d ] SendMessageToCamera Fail. [ Code : %d, Msg : %s ]", m_nScreenIdx, rc, SdkText(rc).c_str());
    DebugTrace("[ %d ] Set NUC. [ bRet : %d ]", m_nScreenIdx, rc == 1 ? 1 : 0);
}

// ---------------------------------------------------------------- player

int CCameraDataInfo::Connect(int histogramBins, const QString& tsqPath) {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CCameraDataInfo::Connect");
    std::string path = tsqPath.toStdString();
    if (path.size() > 1023)
        path.resize(1023);
    m_nHistogramBins = histogramBins > 0 ? histogramBins : 256;
    InitObject();

    IRF_IR_FILE_HEADER_T header{};
    long fileSize = 0, firstPos = 0;
    const IRF_RESULT_T rc =
        QVSDK_OpenTSQ(&m_hTSQ, path.data(), &header, &m_pStreamData->m_camData, &fileSize, &firstPos);
    if (rc != 1) {
        DebugTrace("[ %d ] [ %s ] QVSDK_OpenTSQ Fail. [ErrCode : %d], [Msg : %s]", m_nScreenIdx,
                   "CCameraDataInfo::Connect", rc, SdkText(rc).c_str());
        m_hTSQ = nullptr;
        return 0;
    }
    if (m_pOption) {
        m_pOption->m_fEmissivity = header.emissivity;
        m_pOption->m_fAtmTemp = header.ambientTemp;
        m_pOption->m_fAtmTrans = header.transmission;
        m_pOption->m_fZeroOffset = float(header.offsetValue);
    }
    if (!InitCamera()) {
        CloseTSQPlay();
        DeleteEngine();
        m_endedEvent.set();
        return 0;
    }
    // A completed set-up left the player streaming, which also counts as connected.
    m_nFileSize = fileSize;
    m_nFirstFramePos = firstPos;
    m_nFrameStride = long(m_pStreamData->m_nHeight + 2) * m_pStreamData->m_nWidth * 2;
    m_nTotalFrames = int((fileSize - 1022) / m_nFrameStride);
    m_nRangeFirst = 1;
    m_nRangeLast = std::max(m_nTotalFrames, 1);
    m_wakeEvent.reset();
    if (!m_recvThread.IsRunning()) {
        m_stopEvent.reset();
        m_endedEvent.reset();
        m_recvThread.Run(
            this, &CCameraDataInfo::RecvStreamThread,
            FormatString("[ %d ] [ %s ] RecvStreamThread", m_nScreenIdx, "CCameraDataInfo::CCameraDataInfo"));
    }
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CCameraDataInfo::Connect");
    return 1;
}

void CCameraDataInfo::CloseTSQPlay() {
    if (!m_hTSQ)
        return;
    const IRF_RESULT_T rc = QVSDK_CloseTSQ(&m_hTSQ, &m_pStreamData->m_camData);
    if (rc == 1) {
        DebugTrace("[ %d ] [ %s ] TSQPlayer Handle Close OK.", m_nScreenIdx, "CCameraDataInfo::CloseTSQPlay");
        m_hTSQ = nullptr;
    } else {
        DebugTrace("[ %d ] [ %s ] TSQPlayer Handle Close Fail. [ ErrCode : %d], [Msg : %s]", m_nScreenIdx,
                   "CCameraDataInfo::CloseTSQPlay", rc, SdkText(rc).c_str());
    }
}

bool CCameraDataInfo::GetIRImage(int mode) {
    if (mode == 8)
        return true;
    int cur = m_nCurrFrame.load();
    const int first = m_nRangeFirst.load(), last = m_nRangeLast.load();
    auto reachEnd = [&](int stopAt) {
        cur = stopAt;
        if (m_pOption)
            m_pOption->m_nPlayMode = 2;
        Notify(kPlayEnd, 0, 0);
    };
    bool recompute = true;
    switch (mode) {
    case 0: cur = first; break;
    case 1:
    case 6:
        if (--cur < first) {
            if (m_bLoop)
                cur = last;
            else
                reachEnd(first);
        }
        break;
    case 2:
    case 7: break;
    case 3:
    case 5:
        if (++cur > last) {
            if (m_bLoop)
                cur = first;
            else
                reachEnd(last);
        }
        break;
    case 4: cur = last; break;
    default: recompute = false; break;
    }
    unsigned long pos = 0xFFFFFFFFul;
    if (recompute) {
        m_nCurrFrame = cur;
        if (cur >= 1 && cur <= m_nTotalFrames)
            pos = static_cast<unsigned long>((long(cur) - 1) * m_nFrameStride + 1022);
    } else {
        pos = static_cast<unsigned long>((long(m_nCurrFrame.load()) - 1) * m_nFrameStride + 1022);
    }
    const int w = m_pStreamData->m_nWidth, h = m_pStreamData->m_nHeight;
    int frameValue = 0;
    long long time = 0;
    const IRF_RESULT_T rc =
        QVSDK_ReadForward(m_hTSQ, m_recvRaw.data(), long(w) * h, static_cast<unsigned long>(m_nFileSize), &pos,
                          &frameValue, &time, true, 0x20, &m_recvCam);
    if (rc != 1) {
        DebugTrace("[ %d ] [ %s ] QVSDK_GetIRImageFromStream_v2 Fail. [ErrCode : %d], [Msg : %s], [CurrPos : %d]",
                   m_nScreenIdx, "CCameraDataInfo::GetIRImage", rc, SdkText(rc).c_str(), int(pos));
        return false;
    }
    if ((mode == 0 || mode == 4 || mode == 5 || mode == 6 || mode == 7) && m_pOption)
        m_pOption->m_nPlayMode = 2;
    const auto* row = reinterpret_cast<const std::uint8_t*>(m_recvRaw.data() + std::size_t(w) * h);
    std::uint32_t interval = 0;
    std::memcpy(&m_frameInfo.dwTick, row + kTrailerTick, 4);
    std::memcpy(&m_frameInfo.time, row + kTrailerTime, sizeof(_frame_time_));
    std::memcpy(&m_frameInfo.dwRecordMask, row + kTrailerRecordMask, 4);
    std::memcpy(&interval, row + kTrailerInterval, 4);
    m_nStreamPeriod =
        int(interval == 0 ? kUnrecordedPlayPeriodMs : std::clamp<std::uint32_t>(interval, kMinPlayPeriodMs, 60000));
    m_bFrameReceived = true;
    ++m_nFrameCount;
    return true;
}
