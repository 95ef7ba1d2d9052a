#include "model/camdata/RecordingSource.h"

#include "model/camdata/CameraDataInfo.h"

#include "common/DebugTrace.h"
#include "platform/sys/UserFile.h"
#include "qv_link/QvByteReader.h"
#include "qv_link/QvLinkProtocol.h"
#include "qv_link/QvLinkTsq.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace {

// The library refuses a model code it cannot play; headers left blank where a recording always holds
// values (a file of holes, another format) are no recording of any camera. Only the headers are read.
bool HeadersBlank(platform::UserFile& file) {
    namespace layout = qvlink::wire::tsq;
    const std::optional<std::string> head = file.ReadHead(layout::file_header::kSize + layout::data_header::kSize);
    if (!head)
        return false;
    qvlink::ByteReader r(std::as_bytes(std::span(head->data(), head->size())));
    const std::uint8_t model = r.U8At(layout::file_header::kModelCode.offset);
    if (model <= layout::kLastModelWithoutDataHeader) {
        // The older layout has the file header alone, and it gives the picture's size.
        const std::uint16_t width = r.LE16At(layout::file_header::kWidth.offset);
        const std::uint16_t height = r.LE16At(layout::file_header::kHeight.offset);
        return !r.Overflow() && (width == 0 || height == 0);
    }
    // A camera wrote its information block into every recording that has a data header.
    const auto info = r.BytesAt(layout::file_header::kSize + layout::data_header::kCameraInfo.offset,
                                layout::data_header::kCameraInfo.size);
    return !r.Overflow() && std::all_of(info.begin(), info.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

int CRecordingSource::Connect(int histogramBins, const QString& tsqPath) {
    DebugTrace("[ %d ] [ %s ] Start.", m_cam.m_nScreenIdx, "CCameraDataInfo::Connect");
    m_strOpenFault.clear();
    m_nConnectionFrames = 0;
    // Whole: a path cut to a length would name another file. The system refuses one past its limit.
    std::string path = tsqPath.toStdString();
    m_strPath = path;
    m_cam.m_nHistogramBins = histogramBins > 0 ? histogramBins : 256;
    m_cam.InitObject();

    // A device or a pipe given a recording's name is told as what it is; the library refuses it too,
    // without waiting on it, but knows no reason.
    platform::UserFile probe = platform::UserFile::Open(path);
    if (!probe.IsOpen()) {
        DebugTrace("[ %d ] [ %s ] TSQ File Open Fail. [Msg : %s]", m_cam.m_nScreenIdx, "CCameraDataInfo::Connect",
                   probe.Error().c_str());
        m_strOpenFault = probe.Error();
        m_hTSQ = nullptr;
        return 0;
    }
    IRF_IR_FILE_HEADER_T header{};
    long fileSize = 0, firstPos = 0;
    m_fileCam = m_cam.m_link.ConnectionRecord();
    const IRF_RESULT_T rc = QVSDK_OpenTSQ(&m_hTSQ, path.data(), &header, &m_fileCam, &fileSize, &firstPos);
    m_cam.m_link.StoreConnectionRecord(m_fileCam);
    if (rc != 1) {
        // The library's short read of the headers is told by what it means for a file the user picked.
        if (rc == IRF_BUFFER_ALLOCATION_ERROR)
            m_strOpenFault = "The file is too short to hold a header.";
        else if (rc == IRF_NOT_SUPPORTED_MODEL && HeadersBlank(probe))
            m_strOpenFault = "The file is not a TSQ recording.";
        else
            m_strOpenFault = m_cam.SdkText(rc);
        DebugTrace("[ %d ] [ %s ] QVSDK_OpenTSQ Fail. [ErrCode : %d], [Msg : %s]", m_cam.m_nScreenIdx,
                   "CCameraDataInfo::Connect", rc, m_strOpenFault.c_str());
        m_hTSQ = nullptr;
        return 0;
    }
    if (m_cam.m_pOption) {
        m_cam.m_pOption->m_fEmissivity = header.emissivity;
        m_cam.m_pOption->m_fAtmTemp = header.ambientTemp;
        m_cam.m_pOption->m_fAtmTrans = header.transmission;
        m_cam.m_pOption->m_fZeroOffset = float(header.offsetValue);
    }
    if (!m_cam.m_link.InitCamera()) {
        m_strOpenFault = m_cam.m_link.InitFault();
        CloseTSQPlay();
        m_cam.m_engine.DeleteEngine();
        m_cam.m_endedEvent.set();
        return 0;
    }
    // A completed set-up left the player streaming, which also counts as connected.
    m_nFileSize = fileSize;
    m_nFrameStride = long(m_cam.SetUpStreamRecord().m_nHeight + 2) * m_cam.SetUpStreamRecord().m_nWidth * 2;
    m_nTotalFrames = int((fileSize - 1022) / m_nFrameStride);
    m_controls.m_nRangeFirst = 1;
    m_controls.m_nRangeLast = std::max(m_nTotalFrames.load(), 1);
    m_cam.m_wakeEvent.reset();
    m_bSingleFrameRead = false;
    m_nLastReadFrame = 0;
    m_cam.m_link.StartStreamThread();
    DebugTrace("[ %d ] [ %s ] End.", m_cam.m_nScreenIdx, "CCameraDataInfo::Connect");
    return 1;
}

void CRecordingSource::CloseTSQPlay() {
    if (!m_hTSQ)
        return;
    const IRF_RESULT_T rc = QVSDK_CloseTSQ(&m_hTSQ, &m_fileCam);
    {
        // The recording's camera-data slot went with the file: so does the stream record's hold on it.
        qv::WriteLock frameLock(m_cam.FrameLock());
        m_cam.m_records.m_pStreamData->m_camData.pSlot = m_fileCam.pSlot;
    }
    if (rc == 1) {
        DebugTrace("[ %d ] [ %s ] TSQPlayer Handle Close OK.", m_cam.m_nScreenIdx, "CCameraDataInfo::CloseTSQPlay");
        m_hTSQ = nullptr;
    } else {
        DebugTrace("[ %d ] [ %s ] TSQPlayer Handle Close Fail. [ ErrCode : %d], [Msg : %s]", m_cam.m_nScreenIdx,
                   "CCameraDataInfo::CloseTSQPlay", rc, m_cam.SdkText(rc).c_str());
    }
}

bool CRecordingSource::GetIRImage(int mode) {
    if (mode == 8)
        return true;
    int cur = m_controls.m_nCurrFrame.load();
    const int first = m_controls.m_nRangeFirst.load(), last = m_controls.m_nRangeLast.load();
    auto reachEnd = [&](int stopAt) {
        cur = stopAt;
        if (m_cam.m_pOption)
            m_cam.m_pOption->m_nPlayMode = 2;
        m_cam.Notify(CCameraDataInfo::kPlayEnd, 0, 0);
    };
    bool recompute = true;
    switch (mode) {
    case 0: cur = first; break;
    case 1:
    case 6:
        if (--cur < first) {
            if (m_controls.m_bLoop)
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
            if (m_controls.m_bLoop)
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
        m_controls.m_nCurrFrame = cur;
        if (cur >= 1 && cur <= m_nTotalFrames.load())
            pos = static_cast<unsigned long>((long(cur) - 1) * m_nFrameStride + 1022);
    } else {
        pos = static_cast<unsigned long>((long(m_controls.m_nCurrFrame.load()) - 1) * m_nFrameStride + 1022);
    }
    const int w = m_cam.SetUpStreamRecord().m_nWidth, h = m_cam.SetUpStreamRecord().m_nHeight;
    int frameValue = 0;
    long long time = 0;
    const IRF_RESULT_T rc =
        QVSDK_ReadForward(m_hTSQ, m_cam.m_link.m_recvRaw.data(), long(w) * h, static_cast<unsigned long>(m_nFileSize),
                          &pos, &frameValue, &time, true, 0x20, &m_cam.m_link.m_recvCam);
    if (rc != 1) {
        DebugTrace("[ %d ] [ %s ] QVSDK_GetIRImageFromStream_v2 Fail. [ErrCode : %d], [Msg : %s], [CurrPos : %d]",
                   m_cam.m_nScreenIdx, "CCameraDataInfo::GetIRImage", rc, m_cam.SdkText(rc).c_str(), int(pos));
        return false;
    }
    if ((mode == 0 || mode == 4 || mode == 5 || mode == 6 || mode == 7) && m_cam.m_pOption)
        m_cam.m_pOption->m_nPlayMode = 2;
    const auto* row = reinterpret_cast<const std::uint8_t*>(m_cam.m_link.m_recvRaw.data() + std::size_t(w) * h);
    std::uint32_t interval = 0;
    std::memcpy(&m_frameInfo.dwTick, row + kTrailerTick, 4);
    std::memcpy(&m_frameInfo.time, row + kTrailerTime, sizeof(_frame_time_));
    std::memcpy(&m_frameInfo.dwRecordMask, row + kTrailerRecordMask, 4);
    std::memcpy(&interval, row + kTrailerInterval, 4);
    m_cam.m_nStreamPeriod =
        int(interval == 0 ? CCameraDataInfo::kUnrecordedPlayPeriodMs
                          : std::clamp<std::uint32_t>(interval, CCameraDataInfo::kMinPlayPeriodMs, 60000));
    m_cam.m_link.m_bFrameReceived = true;
    ++m_nConnectionFrames;
    return true;
}

bool CRecordingSource::RecountCutFile() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(m_strPath, ec);
    if (ec || m_nFrameStride <= 0 || size >= std::uintmax_t(m_nFileSize))
        return false;
    const int frames = size < 1022 ? 0 : int((size - 1022) / std::uintmax_t(m_nFrameStride));
    if (frames >= m_nTotalFrames.load())
        return false;
    m_nFileSize = long(size);
    m_nTotalFrames = frames;
    // The play range keeps inside what is left, two frames wide where there are two.
    const int last = std::clamp(m_controls.m_nRangeLast.load(), 1, std::max(frames, 1));
    m_controls.m_nRangeLast = last;
    m_controls.m_nRangeFirst = std::clamp(m_controls.m_nRangeFirst.load(), 1, std::max(last - 1, 1));
    DebugTrace("[ %d ] [ %s ] TSQ File Cut. [Frames : %d]", m_cam.m_nScreenIdx, "CCameraDataInfo::GetIRImage", frames);
    return true;
}

IFrameReceiver::Received CRecordingSource::ReceiveFrame() {
    if (m_nTotalFrames.load() < 1 || (m_nTotalFrames.load() == 1 && m_bSingleFrameRead))
        return Received::Frame;
    if (!GetIRImage(m_cam.m_pOption ? m_cam.m_pOption->m_nPlayMode.load() : 2)) {
        const int failed = m_controls.m_nCurrFrame.load();
        const bool cut = RecountCutFile();
        // The frames read so far stay reachable: play holds on the last one read (or, the file cut
        // before it, on the file's new last frame), which the hold reads again. Only when that one
        // fails too is the file beyond reading.
        const int hold = std::min(m_nLastReadFrame, m_nTotalFrames.load());
        const long why = cut ? kFailCut : 0;
        if (hold > 0 && (failed != hold || cut)) {
            m_controls.m_nCurrFrame = hold;
            if (m_cam.m_pOption)
                m_cam.m_pOption->m_nPlayMode = hold == m_nLastReadFrame ? 2 : 7;
            m_cam.Notify(CCameraDataInfo::kPlayFailed, WPARAM(failed), kFailHeld | why);
            return Received::Nothing;
        }
        CloseTSQPlay();
        DebugTrace("[ %d ] [ %s ] Close.", m_cam.m_nScreenIdx, "CCameraDataInfo::RecvStreamThread");
        m_cam.Notify(CCameraDataInfo::kPlayFailed, WPARAM(failed), why);
        return Received::Ended;
    }
    m_nLastReadFrame = m_controls.m_nCurrFrame.load();
    if (m_nTotalFrames.load() == 1) {
        m_bSingleFrameRead = true;
        m_cam.m_nStreamPeriod = 33;
    }
    return Received::Frame;
}
