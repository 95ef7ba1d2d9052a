#include "model/camdata/CameraLink.h"

#include "model/camdata/CameraDataInfo.h"

#include "common/DebugTrace.h"
#include "qv_link/QvLink.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <utility>

#include <sys/socket.h>

// The traces of the connect, close and stream steps carry the data object's function names, which the
// program's logs have always shown for them; the link's own steps carry its own.

namespace {

void* SocketHandle(int fd) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd));
}

} // namespace

CCameraLink::CCameraLink(CCameraDataInfo& cam)
    : m_cam(cam), m_commands("CmdSender[" + std::to_string(cam.m_nScreenIdx) + "]") {}

int CCameraLink::Connect(int histogramBins, const QString& address, int port) {
    DebugTrace("[ %d ] [ %s ] Start.", m_cam.m_nScreenIdx, "CCameraDataInfo::Connect");
    m_cam.m_nHistogramBins = histogramBins > 0 ? histogramBins : 256;

    const std::string addr = address.toStdString().substr(0, 31);
    if (!m_cam.InitObject()) {
        DebugTrace("[ %d ] <InitObject> Fail. [%s][ %d ]", m_cam.m_nScreenIdx, addr.c_str(), port);
        return 0;
    }
    m_nStreamError = 1;
    m_nConnectionFrames = 0;
    m_bInfoNotUnderstood = false;
    m_nRefusedModel = -1;

    // The connect waits on the network: it runs on handles of its own, which the connection takes once
    // it is open (no send or abort can reach them before), and fills a record of its own, which the
    // stream record takes under the frame lock once the camera has answered or refused.
    void* sock = nullptr;
    void* keepAlive = nullptr;
    IRF_IR_CAM_DATA_T connected = ConnectionRecord();
    const IRF_RESULT_T rc = QVSDK_Connect2(&sock, &keepAlive, addr.c_str(), m_nConnectPort, &connected);
    StoreConnectionRecord(connected);
    if (rc != IRF_OK) {
        DebugTrace("[ %d ] Camera Connect Fail. [ErrCode : %d], [Msg : %s]", m_cam.m_nScreenIdx, rc,
                   m_cam.SdkText(rc).c_str());
        m_bInfoNotUnderstood = rc == IRF_INVALID_MODEL || rc == IRF_NOT_SUPPORTED_MODEL;
        // The library refuses a WZ camera once its block has come: the block names the model.
        if (rc == IRF_NOT_SUPPORTED_MODEL)
            m_nRefusedModel = connected.cameraInfo.modelCode;
        QVSDK_Disconnect(&sock, &keepAlive);
        m_cam.m_endedEvent.set();
        std::this_thread::sleep_for(std::chrono::milliseconds(m_nConnectPauseMs));
        DebugTrace("[ %d ] [ %s ] End.", m_cam.m_nScreenIdx, "CCameraDataInfo::Connect");
        return 0;
    }
    {
        // The descriptor first, its keep-alive last: a sender that finds the keep-alive finds the descriptor.
        qv::MutexLock receiveLock(m_receiveLock);
        m_nSocket = int(reinterpret_cast<std::intptr_t>(sock));
        m_hKeepAlive = keepAlive;
    }
    m_cam.m_connState = ConnectionState::Connected;
    DebugTrace("[ %d ] Camera Connect OK.", m_cam.m_nScreenIdx);
    if (!InitCamera()) {
        Disconnect();
        return 0;
    }

    // Outputs that an alarm left on are switched off; the flag follows only a command that was sent.
    for (int p = 0; p < 2; ++p) {
        qv::MutexLock lock(m_digitalLock);
        if (HasSocket() && m_cam.IsConnected() && m_bDigitalOut[p]) {
            DebugTrace("[ %d ] Alarm Digital Port[%d], Enable[%d]", m_cam.m_nScreenIdx, p, 0);
            const int ret = SendMessageToCamera(qvlink::wire::setting::rv::kDigitalOutput[p], 0, 0);
            DebugTrace("[ %d ] [ %s ] SendMsg Ret : %d", m_cam.m_nScreenIdx, "CCameraDataInfo::SetAlarmDigitalOutput",
                       ret);
            if (ret == 1)
                m_bDigitalOut[p] = 0;
        }
    }
    {
        CCameraDataInfo::EditRecords records(m_cam);
        records.Stream().m_camData.smoothingMode = 0;
    }

    StartStreamThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(m_nConnectPauseMs));
    DebugTrace("[ %d ] [ %s ] End.", m_cam.m_nScreenIdx, "CCameraDataInfo::Connect");
    return 1;
}

void CCameraLink::StartStreamThread() {
    if (m_recvThread.IsRunning())
        return;
    m_cam.m_stopEvent.reset();
    m_cam.m_endedEvent.reset();
    m_recvThread.Run(
        this, &CCameraLink::RecvStreamThread,
        FormatString("[ %d ] [ %s ] RecvStreamThread", m_cam.m_nScreenIdx, "CCameraDataInfo::CCameraDataInfo"));
}

void CCameraLink::JoinEndedStreamThread() {
    // The ended event is the thread's last step before it returns: the join cannot wait long.
    if (m_cam.m_endedEvent.isSet())
        m_recvThread.Wait(platform::kInfinite);
}

void CCameraLink::EndStreamThread() {
    if (!m_recvThread.IsRunning())
        return;
    StopAndJoinStreamThread();
}

void CCameraLink::StopAndJoinStreamThread() {
    m_cam.m_stopEvent.set();
    // The thread sees the stop between two receives; a live receive from a silent camera waits for
    // ever, so after a while the descriptor is shut down, which ends that receive at once (a
    // recording's read and a processed frame end by themselves).
    constexpr std::uint32_t kStopWaitMs = 3000;
    if (!m_cam.m_endedEvent.wait(kStopWaitMs)) {
        AbortReceive();
        m_cam.m_endedEvent.wait();
    }
    // The ended event is the thread's last step before it returns.
    m_recvThread.Wait(platform::kInfinite);
}

int CCameraLink::InitCamera() {
    m_strInitFault.clear();
    // The steps read the camera; the data object takes what they read under its frame lock.
    CameraSetUp setUp;
    if (!SystemInformation(setUp))
        return 0;
    if (!MeasurementInformation(setUp))
        return 0;
    DebugTrace("[ %d ] < 3. SystemCorrInfo > Run.", m_cam.m_nScreenIdx);
    if (!SystemConfig(setUp))
        return 0;
    if (m_cam.m_pOption)
        SetFrameRateSkip(m_cam.m_pOption->m_nFrameRate.load());
    // Set-up ends with the picture following the camera. The image size goes with the notice: the
    // screen's option record is laid out on the GUI thread and only written there.
    m_cam.m_connState = ConnectionState::Streaming;
    m_cam.Notify(CCameraDataInfo::kStartDone, WPARAM(setUp.width), LPARAM(setUp.height));
    return 1;
}

int CCameraLink::SystemInformation(CameraSetUp& setUp) {
    DebugTrace("[ %d ] < 1. SystemInformation > Run.", m_cam.m_nScreenIdx);
    const IRF_CAMERA_INFO_T& info = m_cam.SetUpStreamRecord().m_camData.cameraInfo;
    if (info.modelCode <= 0x20) {
        DebugTrace("[ %d ] This is WZ Model. Only RV models are supported.", m_cam.m_nScreenIdx);
        m_strInitFault = "This is WZ Model. Only RV models are supported.";
        m_bInfoNotUnderstood = true;
        m_nRefusedModel = info.modelCode;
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
    default:
        DebugTrace("[ %d ] Invalid Sensor Type.", m_cam.m_nScreenIdx);
        m_strInitFault = "Invalid Sensor Type.";
        m_bInfoNotUnderstood = true;
        return 0;
    }
    setUp.width = w;
    setUp.height = h;
    setUp.resolution = cls;
    for (int i = 0; i < 13; ++i) {
        for (const int inverted : {0, 1}) {
            std::array<std::uint8_t, 768>& lut =
                inverted ? setUp.invertedPalettes[std::size_t(i)] : setUp.palettes[std::size_t(i)];
            if (GetImageLUT(lut.data(), i, inverted) != 1) {
                if (inverted)
                    DebugTrace("[ %d ] GetIMageLUT. Get Invert Palette Fail. %d", m_cam.m_nScreenIdx, i);
                else
                    DebugTrace("[ %d ] GetImageLUT. Get Palette Fail. %d", m_cam.m_nScreenIdx, i);
                lut = {};
            }
        }
    }
    return 1;
}

int CCameraLink::MeasurementInformation(CameraSetUp& setUp) {
    DebugTrace("[ %d ] < 2. MeasurementInformation > Run.", m_cam.m_nScreenIdx);
    IRF_IR_CAM_DATA_T& cam = m_cam.SetUpStreamRecord().m_camData;
    const std::uint16_t mask = cam.cameraInfo.rangeMask;
    setUp.ispConfig.range_mask = mask & 0x0F;
    for (int i = 0; i < 4; ++i) {
        if (!(mask & (1u << i)))
            continue;
        float lo = 0, hi = 0;
        std::uint16_t rlo = 0, rhi = 0;
        QVSDK_GetTempRangeValue(&cam, static_cast<IRF_DYNAMIC_RANGE_T>(i), lo, hi, rlo, rhi);
        setUp.ispConfig.ranges[i] = {lo, hi, rlo, rhi};
        setUp.ranges[std::size_t(i)] = {lo, hi};
    }
    setUp.dynamicRange = cam.cameraInfo.dynamicRange;
    return 1;
}

int CCameraLink::SystemConfig(CameraSetUp& setUp) {
    DebugTrace("[ %d ] < 4. SystemConfig > Run.", m_cam.m_nScreenIdx);
    setUp.ispConfig.engine_type = 0;
    setUp.ispConfig.image.width = setUp.width;
    setUp.ispConfig.image.height = setUp.height;
    DebugTrace("[ %d ] < 5. ISPInitCfg > Width[%d], Height[%d]", m_cam.m_nScreenIdx, setUp.ispConfig.image.width,
               setUp.ispConfig.image.height);
    const IRF_CAMERA_INFO_T& info = m_cam.SetUpStreamRecord().m_camData.cameraInfo;
    if (m_cam.m_pOption) {
        m_cam.m_pOption->m_nRangeIdx = info.dynamicRange;
        if (!m_cam.IsRecording()) {
            m_cam.m_pOption->m_bFocusControl = info.focusMotor ? 1 : 0;
            m_cam.m_pOption->m_bZoomControl = info.zoomMotor ? 1 : 0;
        }
    }
    m_cam.ApplySetUp(setUp);

    __qv_camera_isp_sdk_error_code__ err = NONE;
    m_cam.m_engine.CreateEngine(&err);
    if (!m_cam.m_pISP || err != SUCCESS) {
        DebugTrace(">> [Err] [ %d ] <QISPSDK_CreateObject> Fail. <ISP SDK> %s", m_cam.m_nScreenIdx,
                   CCameraDataInfo::GetISPErrorString(err));
        m_strInitFault = CCameraDataInfo::GetISPErrorString(err);
        m_cam.m_engine.DeleteEngine();
        return 0;
    }
    DebugTrace("[ %d ] < 6. QISPSDK_CreateObject > OK.", m_cam.m_nScreenIdx);

    if (m_cam.PlaceFrameROI() < 0) {
        DebugTrace("[ %d ] Set Default ROI [Frame ROI ] Fail.", m_cam.m_nScreenIdx);
        m_strInitFault = "Set Default ROI [Frame ROI ] Fail.";
        return 0;
    }
    DebugTrace("[ %d ] < 7. SetDefaultROI > FrameROI OK.", m_cam.m_nScreenIdx);

    if (!m_cam.IsRecording()) {
        m_cam.DBLoadROIInfo();
        m_cam.DBLoadAlarmScheduleInfo();
    }

    __qv_camera_isp_sdk_palette_config_param__ pal{};
    pal.palette_index = m_cam.m_pOption ? m_cam.m_pOption->m_nPalette.load() : 0;
    pal.inverted = m_cam.m_pOption ? m_cam.m_pOption->m_bInvert.load() : 0;
    pal.bits_per_pixel = CCameraDataInfo::kDisplayBpp;
    const auto perr = m_cam.m_pIspApi->SetPalette(m_cam.m_pISP, &pal);
    if (perr != SUCCESS) {
        DebugTrace("[ %d ] Set Default Palette Fail. [ Err : %s ]", m_cam.m_nScreenIdx,
                   CCameraDataInfo::GetISPErrorString(perr));
        return 0;
    }
    DebugTrace("[ %d ] < 8. SetDefaultPalette > OK.", m_cam.m_nScreenIdx);
    m_cam.Notify(CCameraDataInfo::kPaletteSet, 0, 0);

    m_cam.m_feeds.AddHistogram(m_cam.GetFrameROIIdx());
    DebugTrace("[ %d ] < 9. SetDefault Histogram > OK.", m_cam.m_nScreenIdx);

    if (!m_cam.IsRecording()) {
        DebugTrace("[ %d ] < 10. Request Stream Start >", m_cam.m_nScreenIdx);
        if (!RequestStreamStart()) {
            DebugTrace(">> [Err] [ %d ] StreamOn Msg Send Fail...", m_cam.m_nScreenIdx);
            return 0;
        }
    }
    return 1;
}

int CCameraLink::RequestStreamStart() {
    const std::optional<IRF_RESULT_T> rc =
        SendOnConnection([](void* sock, void** timer) { return QVSDK_SendCommand(sock, timer, _IRF_STREAM_ON); });
    if (!rc)
        return 0;
    if (*rc != IRF_OK) {
        DebugTrace("[ %d ] SendCameraMessage Fail. [ Code : %d, Msg : %s ]", m_cam.m_nScreenIdx, *rc,
                   m_cam.SdkText(*rc).c_str());
        return 0;
    }
    return 1;
}

int CCameraLink::StreamStopThread() {
    // A camera that was lost, or a recording whose read failed, leaves a thread that is ending.
    if (!m_cam.IsConnected()) {
        EndStreamThread();
        return 0;
    }
    if (!m_cam.IsRecording() && !m_cam.IsStreaming())
        m_cam.SetStreaming(1);
    // Recording stops through the recorder's own stop (seam of the recording module).
    m_cam.m_dwRecordMask = 0;
    m_cam.m_wakeEvent.reset();
    DebugTrace("[ %d ] [ %s ] SetEvent ThreadStopEvent.", m_cam.m_nScreenIdx, "CCameraDataInfo::StreamStopThread");
    StopAndJoinStreamThread();
    if (m_cam.IsRecording())
        m_cam.m_recording.CloseTSQPlay();
    return 1;
}

int CCameraLink::Close() {
    DebugTrace("[ %d ] [ %s ] Start.", m_cam.m_nScreenIdx, "CCameraDataInfo::Close");
    ConnectionState state = m_cam.m_connState.load();
    while (state != ConnectionState::Disconnected &&
           !m_cam.m_connState.compare_exchange_weak(state, ConnectionState::Closing)) {}
    Disconnect();
    DebugTrace("[ %d ] [ %s ] End.", m_cam.m_nScreenIdx, "CCameraDataInfo::Close");
    return 1;
}

void CCameraLink::AbortReceive() {
    // Under the receive lock the close has not yet taken the descriptor: the shutdown never reaches a
    // reused number.
    qv::MutexLock lock(m_receiveLock);
    const int fd = m_nSocket.load();
    if (fd < 0)
        return;
    DebugTrace("[ %d ] [ %s ] Socket Shutdown.", m_cam.m_nScreenIdx, "CCameraLink::AbortReceive");
    ::shutdown(fd, SHUT_RDWR);
}

int CCameraLink::Disconnect() {
    DebugTrace("[ %d ] [ %s ] Start.", m_cam.m_nScreenIdx, "CCameraDataInfo::Disconnect");
    {
        // A second close (the stream thread's after a loss, the screen's) waits here until the first has
        // closed the connection.
        qv::MutexLock receiveLock(m_receiveLock);
        const int fd = m_nSocket.exchange(-1);
        void* keepAlive = m_hKeepAlive.exchange(nullptr);
        if (fd >= 0 || keepAlive) {
            if (m_bReceiving) {
                // The stream thread waits for a frame on the descriptor: the shutdown ends that wait at once,
                // and the close follows when the receive has left.
                if (fd >= 0)
                    ::shutdown(fd, SHUT_RDWR);
                m_receiveLeft.wait(receiveLock, [this]() QV_REQUIRES(m_receiveLock) { return !m_bReceiving; });
            }
            // The library's connection orders the close with the sends: one under way ends first (within
            // the library's send deadline), and one that comes later finds the connection closed.
            void* sock = SocketHandle(fd);
            const IRF_RESULT_T rc = QVSDK_Disconnect(&sock, &keepAlive);
            if (rc == IRF_OK)
                DebugTrace("[ %d ] [ %s ] Network Handle Close OK.", m_cam.m_nScreenIdx, "CCameraDataInfo::Disconnect");
            else
                DebugTrace("[ %d ] [ %s ] Network Handle Close Fail. [ %s ]", m_cam.m_nScreenIdx,
                           "CCameraDataInfo::Disconnect", m_cam.SdkText(rc).c_str());
        }
    }
    m_cam.m_engine.DeleteEngine();
    m_cam.m_connState = ConnectionState::Disconnected;
    DebugTrace("[ %d ] [ %s ] End.", m_cam.m_nScreenIdx, "CCameraDataInfo::Disconnect");
    return 1;
}

int CCameraLink::RecvStreamThread() {
    DebugTrace("[ %d ] < 11. RecvStream Thread Start > OK", m_cam.m_nScreenIdx);
    // The starter resets the stop and end events: a stop asked for before this line runs must hold.
    ArmReceive();
    IFrameReceiver& receiver = m_cam.Receiver();
    for (;;) {
        const int period = m_cam.m_nStreamPeriod.load();
        const std::uint32_t timeout = period < 0 ? platform::kInfinite : static_cast<std::uint32_t>(period);
        if (platform::Event::waitAny({&m_cam.m_stopEvent, &m_cam.m_wakeEvent}, timeout) == 0)
            break;
        const IFrameReceiver::Received got = receiver.ReceiveFrame();
        if (got == IFrameReceiver::Received::Ended) {
            m_cam.m_endedEvent.set();
            return 1;
        }
        if (got == IFrameReceiver::Received::Frame)
            m_cam.m_pipeline.ProcessFrame();
    }
    DebugTrace("[ %d ] [ %s ] Thread Stop Signal - Break.", m_cam.m_nScreenIdx, "CCameraDataInfo::RecvStreamThread");
    DebugTrace("[ %d ] [ %s ] Close.", m_cam.m_nScreenIdx, "CCameraDataInfo::RecvStreamThread");
    m_cam.m_endedEvent.set();
    return 1;
}

IRF_IR_CAM_DATA_T CCameraLink::ConnectionRecord() {
    IRF_IR_CAM_DATA_T rec{};
    {
        const CCameraDataInfo::ReadRecords records(m_cam);
        rec = records.Stream().m_camData;
    }
    // No stream thread runs (the connect joined it): its receive buffer is free for the connect.
    m_recvRaw.assign(kMaxFramePixels, 0);
    rec.pFrame = m_recvRaw.data();
    rec.frameCapacity = kMaxFramePixels;
    return rec;
}

void CCameraLink::StoreConnectionRecord(const IRF_IR_CAM_DATA_T& filled) {
    CCameraDataInfo::EditRecords records(m_cam);
    _image_data_info_& stream = records.Stream();
    IRF_IR_CAM_DATA_T& rec = stream.m_camData;
    rec = filled;
    rec.pFrame = stream.m_raw.data();
    rec.frameCapacity = kMaxFramePixels;
}

void CCameraLink::ArmReceive() {
    m_recvRaw.assign(kMaxFramePixels, 0);
    const CCameraDataInfo::ReadRecords records(m_cam);
    m_recvCam = records.Stream().m_camData;
    m_recvCam.pFrame = m_recvRaw.data();
    m_bFrameReceived = false;
}

void CCameraLink::TakeReceivedFrame() QV_REQUIRES(m_cam.FrameLock()) {
    _image_data_info_& stream = m_cam.m_records.EditableRecords().Stream();
    stream.m_raw.swap(m_recvRaw);
    m_recvCam.pFrame = m_recvRaw.data();
    IRF_IR_CAM_DATA_T& rec = stream.m_camData;
    // The camera information changes only with an information packet, so it is copied only then; the
    // dynamic range it reports goes to the camera data object's copy under the range lock, which the
    // colour bar reads (GetRangeMinTemp / GetRangeMaxTemp).
    constexpr std::size_t infoAt = offsetof(IRF_IR_CAM_DATA_T, cameraInfo);
    constexpr std::size_t afterInfo = infoAt + sizeof(IRF_CAMERA_INFO_T);
    if (std::memcmp(&rec.cameraInfo, &m_recvCam.cameraInfo, sizeof(IRF_CAMERA_INFO_T)) != 0) {
        rec.cameraInfo = m_recvCam.cameraInfo;
        m_cam.SetDynamicRange(rec.cameraInfo.dynamicRange);
    }
    std::memcpy(&rec, &m_recvCam, infoAt);
    std::memcpy(reinterpret_cast<std::uint8_t*>(&rec) + afterInfo,
                reinterpret_cast<const std::uint8_t*>(&m_recvCam) + afterInfo, sizeof(IRF_IR_CAM_DATA_T) - afterInfo);
    rec.pFrame = stream.m_raw.data();
}

bool CCameraLink::GetIRImage() {
    IRF_IR_CAM_DATA_T& cam = m_recvCam;
    int fd = -1;
    void* keepAlive = nullptr;
    {
        qv::MutexLock receiveLock(m_receiveLock);
        fd = m_nSocket.load();
        keepAlive = m_hKeepAlive.load();
        m_bReceiving = fd >= 0;
    }
    IRF_RESULT_T rc = IRF_HANDLE_ERROR; // closed before this turn: as a receive on no socket
    if (fd >= 0) {
        // Waits without the lock: a camera may be silent for ever. The refusal of a damaged packet is a
        // send on the connection the handle names.
        rc = QVSDK_GetIRImages(SocketHandle(fd), &keepAlive, &cam);
        qv::MutexLock receiveLock(m_receiveLock);
        m_bReceiving = false;
        m_receiveLeft.notify_all();
    }
    if (rc == IRF_NAK) {
        // The camera's NAK names the setting it refused; whoever sent it hears so. The last frame is
        // processed again, its stamps untouched.
        m_cam.Notify(CCameraDataInfo::kSettingRefused, WPARAM(cam.ackValue1), 0);
        return true;
    }
    if (rc != IRF_OK) {
        DebugTrace("[ %d ] [ %s ] GetIRImages Fail. [ ErrCode : %d ], [ Msg : %s ]", m_cam.m_nScreenIdx,
                   "CCameraDataInfo::GetIRImage", rc, m_cam.SdkText(rc).c_str());
        m_nStreamError = rc;
        m_cam.m_wakeEvent.reset();
        DebugTrace("[ %d ] [ %s ] Set ThreadStopEvent.", m_cam.m_nScreenIdx, "CCameraDataInfo::GetIRImage");
        m_cam.m_stopEvent.set();
        const bool closing = m_cam.IsClosing();
        {
            // The screen may be painting the last picture; the buffers stay, only handles go.
            Disconnect();
        }
        if (!closing) {
            AtDoorStep(DoorStep::LossBeforeNotice);
            m_cam.Notify(CCameraDataInfo::kCameraLost, 0, 0);
        }
        return false;
    }
    // Acknowledgements, status and information packets carry no pixels: not a frame.
    if (cam.packetKind != IRF_KIND_IMAGE)
        return false;

    const int w = m_cam.SetUpStreamRecord().m_nWidth, h = m_cam.SetUpStreamRecord().m_nHeight;
    auto* row = reinterpret_cast<std::uint8_t*>(m_recvRaw.data() + std::size_t(w) * h);
    const std::uint32_t tick = TickCount();
    const _frame_time_ now = LocalTimeNow();
    const std::uint32_t interval = m_bFirstFrame ? 0 : tick - m_cam.m_pipeline.m_dwProcessedTick.load();
    std::memcpy(row + kTrailerTick, &tick, 4);
    std::memcpy(row + kTrailerTime, &now, sizeof(now));
    std::memcpy(row + kTrailerInterval, &interval, 4);
    m_bFirstFrame = false;
    m_bFrameReceived = true;
    ++m_nConnectionFrames;
    return true;
}

template <typename Send>
std::optional<IRF_RESULT_T> CCameraLink::SendOnConnection(Send&& send) {
    // The handle first (the connect stores it last): this connection's handle with a later one's
    // descriptor, or a handle that reaches the library after the close, names no open connection of the
    // descriptor, and the library sends nothing then.
    void* keepAlive = m_hKeepAlive.load();
    const int fd = m_nSocket.load();
    if (!keepAlive || fd < 0 || !m_cam.IsConnected())
        return std::nullopt;
    AtDoorStep(DoorStep::SendHoldsConnection);
    return send(SocketHandle(fd), &keepAlive);
}

std::optional<IRF_RESULT_T> CCameraLink::SendConfig(std::uint16_t code, std::uint16_t value, std::uint32_t extra) {
    return SendOnConnection(
        [&](void* sock, void** timer) { return QVSDK_SendCameraConfig(sock, timer, code, value, extra, 0, 0); });
}

int CCameraLink::SendMessageToCamera(std::uint16_t code, std::uint16_t value, std::uint32_t extra) {
    const std::optional<IRF_RESULT_T> rc = SendConfig(code, value, extra);
    if (!rc)
        return 0;
    if (*rc == IRF_OK)
        return 1;
    DebugTrace("[ %d ] SendMessageToCamera Fail. [ Code : %d, Msg : %s ]", m_cam.m_nScreenIdx, *rc,
               m_cam.SdkText(*rc).c_str());
    return 0;
}

int CCameraLink::SendCommand(eIR_COMMAND_TYPE type) {
    const std::optional<IRF_RESULT_T> rc =
        SendOnConnection([type](void* sock, void** timer) { return QVSDK_SendCommand(sock, timer, type); });
    return rc && *rc == IRF_OK ? 1 : 0;
}

void CCameraLink::SetAlarmDigitalOutput(int port, int enable) {
    if (port < 0 || port > 1 || !HasSocket() || !m_cam.IsConnected())
        return;
    qv::MutexLock lock(m_digitalLock);
    const int want = enable ? 1 : 0;
    if (m_bDigitalOut[port] == want)
        return;
    DebugTrace("[ %d ] Alarm Digital Port[%d], Enable[%d]", m_cam.m_nScreenIdx, port, want);
    const int ret = SendMessageToCamera(qvlink::wire::setting::rv::kDigitalOutput[port], std::uint16_t(want), 0);
    DebugTrace("[ %d ] [ %s ] SendMsg Ret : %d", m_cam.m_nScreenIdx, "CCameraDataInfo::SetAlarmDigitalOutput", ret);
    // The flag mirrors the camera: a command that did not go out leaves it, so the next request retries.
    if (ret == 1)
        m_bDigitalOut[port] = want;
}

int CCameraLink::DigitalOutput(int port) {
    if (port < 0 || port > 1)
        return 0;
    qv::MutexLock lock(m_digitalLock);
    return m_bDigitalOut[port];
}

int CCameraLink::FrameRateSkipOf(int level) {
    static constexpr int kSkip[9] = {0, 1, 2, 3, 29, 59, 89, 119, 149};
    return level >= 0 && level <= 8 ? kSkip[level] : 0;
}

int CCameraLink::SetFrameRateSkip(int level) {
    if (!HasSocket() || !m_cam.IsConnected())
        return 0;
    const int skip = FrameRateSkipOf(level);
    const int sent = SendMessageToCamera(qvlink::wire::setting::kStreamMode, std::uint16_t(skip), 0);
    DebugTrace("[ %d ] SetCamera FrameRate SkipFrame : %d", m_cam.m_nScreenIdx, skip);
    return sent;
}

int CCameraLink::SendNUC() {
    const std::optional<IRF_RESULT_T> rc = SendConfig(qvlink::wire::setting::rv::kNucNow, 0, 0);
    if (!rc)
        return 0;
    if (*rc != IRF_OK)
        DebugTrace("[ %d ] SendMessageToCamera Fail. [ Code : %d, Msg : %s ]", m_cam.m_nScreenIdx, *rc,
                   m_cam.SdkText(*rc).c_str());
    DebugTrace("[ %d ] Set NUC. [ bRet : %d ]", m_cam.m_nScreenIdx, *rc == IRF_OK ? 1 : 0);
    return *rc == IRF_OK ? 1 : 0;
}

void CCameraLink::Post(std::function<int()> command, CommandDone done) {
    m_commands.Post([command = std::move(command), done = std::move(done)] {
        const int sent = command();
        if (done)
            done(sent);
    });
}

void CCameraLink::PostMessageToCamera(std::uint16_t code, std::uint16_t value, std::uint32_t extra, CommandDone done) {
    Post([this, code, value, extra] { return SendMessageToCamera(code, value, extra); }, std::move(done));
}

void CCameraLink::PostNUC(CommandDone done) {
    Post([this] { return SendNUC(); }, std::move(done));
}

void CCameraLink::PostFrameRateSkip(int level, CommandDone done) {
    Post([this, level] { return SetFrameRateSkip(level); }, std::move(done));
}
