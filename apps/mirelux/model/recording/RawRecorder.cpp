#include "model/recording/RawRecorder.h"

#include "model/recording/RecordFileNames.h"
#include "common/DebugTrace.h"
#include "platform/sys/LocalTime.h"
#include "qv_link/QvByteReader.h"
#include "qv_link/QvLinkProtocol.h"

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <utility>

namespace {

constexpr const char* kStreamingFn = "CCameraDataInfo::Streaming2RAW";
constexpr const char* kStopFn = "CCameraDataInfo::StopRAWRecord";
constexpr const char* kStartFn = "CCameraDataInfo::StartRAWRecord";

template <typename T>
void Put(std::uint8_t* at, T value) {
    static_assert(std::endian::native == std::endian::little);
    std::memcpy(at, &value, sizeof value);
}

std::string Format(const char* fmt, int n, const std::string& s) {
    char buf[1200];
    std::snprintf(buf, sizeof buf, fmt, n, s.c_str());
    return buf;
}

// The model code of the frame's information block; 0 without a block.
std::uint8_t ModelCode(const RawFrame& frame) {
    if (!frame.cameraInfo)
        return 0;
    return qvlink::ByteReader({frame.cameraInfo, qvlink::wire::info::kSize})
        .U8At(qvlink::wire::info::kModelCode.offset);
}

std::string FramesText(std::uint32_t n) {
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

std::string FolderOf(const std::string& path) {
    return std::filesystem::path(path).parent_path().string();
}

bool IsNoSpace(int err) {
    return err == ENOSPC || err == EDQUOT;
}

} // namespace

std::array<std::uint8_t, kTsqFileHeaderSize> BuildTsqFileHeader(const RawFrame& frame) {
    std::array<std::uint8_t, kTsqFileHeaderSize> h{};
    h[0] = ModelCode(frame);
    Put(&h[1], static_cast<std::uint16_t>(frame.width));
    Put(&h[3], static_cast<std::uint16_t>(frame.height));
    Put(&h[5], frame.emissivity);
    Put(&h[9], frame.atmTemp);
    Put(&h[13], frame.atmTrans);
    Put(&h[17], static_cast<std::int32_t>(frame.zeroOffset)); // truncated toward zero
    return h;
}

std::array<std::uint8_t, kTsqDataHeaderSize> BuildTsqDataHeader(const RawFrame& frame) {
    std::array<std::uint8_t, kTsqDataHeaderSize> h{};
    h[0] = frame.hasOptions ? frame.dynamicRange : 0xFF;
    const platform::LocalTime t = platform::LocalNow();
    Put(&h[1], static_cast<std::int32_t>(t.year));
    Put(&h[5], static_cast<std::int32_t>(t.month));
    Put(&h[9], static_cast<std::int32_t>(t.day));
    Put(&h[13], static_cast<std::int32_t>(t.hour));
    Put(&h[17], static_cast<std::int32_t>(t.minute));
    Put(&h[21], static_cast<std::int32_t>(t.second));
    if (frame.cameraInfo)
        std::memcpy(&h[29], frame.cameraInfo, qvlink::wire::info::kSize);
    return h;
}

RawRecorder::RawRecorder(IRecordingHost& host, ITsqFileApi& api) : m_host(host), m_api(api) {}

RawRecorder::~RawRecorder() {
    qv::MutexLock lock(m_fileLock);
    CloseLocked();
}

std::string RawRecorder::Path() const {
    qv::MutexLock lock(m_nameLock);
    return m_strTsqPath;
}

std::uint32_t RawRecorder::FrameCounter() const {
    qv::MutexLock lock(m_fileLock);
    return m_nTsqFrameCounter;
}

void RawRecorder::Notice(const std::string& text, const std::string& path, bool success, const std::string& key,
                         std::uint32_t colour) {
    RecordNotice n;
    n.screenIndex = m_host.ScreenIndex();
    n.text = text;
    n.path = path;
    n.success = success;
    n.key = key;
    n.colour = colour;
    m_host.AddNotify(n);
}

void RawRecorder::RequestRAWRecord(int requester, const std::string& path, const std::string& nameTemplate) {
    std::string current;
    {
        qv::MutexLock lock(m_nameLock);
        if (!path.empty() && !nameTemplate.empty()) {
            m_strTsqPath = path;
            m_strTsqNameTemplate = nameTemplate;
            m_bReplaceConfirmed = true;
        }
        current = m_strTsqPath;
    }
    const bool known = requester >= 0 && requester < kRawRequesterCount;
    const bool tell = known && m_host.GetDriveState(current) == 0;
    bool tellNow = false;
    {
        // A start is told once its file is open: a file that cannot be created shows only its failure.
        qv::MutexLock lock(m_fileLock);
        if (tell && m_bTsqRecording.load())
            tellNow = true;
        else if (tell)
            m_dwStartsToTell |= 1u << requester;
        if (known)
            m_dwRecordMask.fetch_or(1u << requester);
    }
    if (tellNow)
        TellStarts(1u << requester, current);
}

void RawRecorder::TellStarts(std::uint32_t requesters, const std::string& path) {
    for (int n = 0; n < kRawRequesterCount; ++n) {
        if ((requesters & (1u << n)) == 0)
            continue;
        if (n == 0)
            Notice("Record RAW Start - " + path, path, true, "Record RAW Start", kNoticeColourOk);
        else
            Notice(Format("Record Alarm[%d]RAW Start - %s", n, path), path, true,
                   Format("Record Alarm[%d]RAW Start", n, ""), kNoticeColourOk);
    }
}

void RawRecorder::FinishRAWRecord(int requester, bool success, RawStopReason reason) {
    const std::uint32_t mask = m_dwRecordMask.load();
    if (mask == 0)
        return;
    const std::uint32_t bit = (requester >= 0 && requester < kRawRequesterCount) ? (1u << requester) : 0u;
    FileEnd end;
    {
        qv::MutexLock lock(m_fileLock);
        // Finished before its file opened: the start is not told afterwards.
        m_dwStartsToTell &= ~bit;
        DebugTrace("[ 1 ] m_dwRecordMask : %u,     dwMask[%u]", m_dwRecordMask.load(), bit);
        const std::uint32_t after = m_dwRecordMask.fetch_and(~bit) & ~bit;
        DebugTrace("[ 2 ] m_dwRecordMask : %u,     dwMask[%u]", after, bit);
        // The last requester's finish closes the file before it is told, so the notice says how
        // the file ended.
        if (success && after == 0) {
            DebugTrace("[ %d ] [ %s ] RAW Record Stop.", m_host.ScreenIndex(), kStopFn);
            CloseLocked();
            end = TakeEndLocked();
        }
    }
    TellFinish(requester, mask, success, reason, end);
}

RawRecorder::FileEnd RawRecorder::TakeEndLocked() {
    FileEnd end = m_end;
    end.closed = true;
    m_end = FileEnd();
    return end;
}

void RawRecorder::TellFinish(int requester, std::uint32_t mask, bool success, RawStopReason reason,
                             const FileEnd& end) {
    DebugTrace("a_nMask : %d, m_dwRecordMask  : %u", requester, mask);
    const std::string path = Path();
    const bool alarm = requester >= 1;
    const std::string who = alarm ? Format("Record Alarm[%d]RAW", requester, "") : std::string("Record RAW");
    // Short: a notice shows two lines, the second the path. The frames kept are those in the file.
    const std::string kept = FramesText(end.frames) + " kept - " + path;
    // A write or close refused for want of space ends the recording as a full drive does.
    const bool noSpace = end.closed && IsNoSpace(end.error);
    // Any other write or close the system refused: its reason, whatever ended the recording.
    if (end.closed && end.error != 0 && !noSpace && reason != RawStopReason::CreateFailed) {
        std::string why = std::strerror(end.error);
        Notice(who + " Fail: " + why + (end.frames > 0 ? ", " + kept : " - " + path), path, false, who + " Fail",
               kNoticeColourFail);
        return;
    }
    if (success && !noSpace) {
        Notice(who + " Finish - " + path, path, true, who + " Finish", kNoticeColourOk);
        return;
    }
    switch (noSpace ? RawStopReason::DiskFull : reason) {
    case RawStopReason::DiskFull:
        // What was recorded stays in the file.
        if (end.frames > 0)
            Notice(who + " Stop: Disk full, " + kept, path, false, who + " Stop", kNoticeColourFail);
        else
            Notice(who + " Fail - " + kNoFreeSpaceReason, path, false, "DISK_FREESPACE_NOT_ENOUGH_ERR",
                   kNoticeColourFail);
        break;
    case RawStopReason::CreateFailed: {
        std::string fault;
        {
            qv::MutexLock lock(m_nameLock);
            fault = m_strCreateFault;
        }
        // The reason before the path: a notice too narrow for the path cuts its folders, never the reason.
        if (!fault.empty())
            fault[0] = char(std::toupper(static_cast<unsigned char>(fault[0])));
        Notice(who + " Fail - " + (fault.empty() ? std::string() : fault + ". ") + "Cannot create " + path, path, false,
               "RECORD_FILE_CREATE_ERR", kNoticeColourFail);
        break;
    }
    case RawStopReason::WriteFailed:
        // Its reason was taken by an earlier end's notice.
        Notice(who + " Fail - " + path, path, false, who + " Fail", kNoticeColourFail);
        break;
    case RawStopReason::ScreenClosed:
        // The file holds every frame up to the close: a finish, not a failure.
        Notice(who + " Stop - " + path, path, true, who + " Stop", kNoticeColourOk);
        break;
    case RawStopReason::CameraLost:
        Notice(who + " Stop (Camera Lost) - " + path, path, false, who + " Stop", kNoticeColourFail);
        break;
    }
}

void RawRecorder::StopRAWRecord(RawStopReason reason) {
    if (!m_bTsqRecording.load() && m_dwRecordMask.load() == 0)
        return;
    DebugTrace("[ %d ] [ %s ] RAW Record Stop.", m_host.ScreenIndex(), kStopFn);
    // The requesters are let go with the file, under the lock a frame takes to open one: a frame that
    // comes while they hear of the stop finds no requester and opens nothing. The file is closed
    // before they hear of it: whoever reads a stop notice finds the recording over.
    std::uint32_t ended = 0;
    FileEnd end;
    {
        qv::MutexLock lock(m_fileLock);
        ended = m_dwRecordMask.exchange(0);
        m_dwStartsToTell = 0; // a start never told ends with its failure alone
        CloseLocked();
        end = TakeEndLocked();
    }
    std::uint32_t left = ended;
    for (int n = 0; n < kRawRequesterCount; ++n) {
        if (ended & (1u << n)) {
            TellFinish(n, left, false, reason, end);
            left &= ~(1u << n);
        }
    }
}

void RawRecorder::CloseLocked() {
    if (!m_bTsqRecording.load())
        return;
    m_bTsqRecording = false;
    errno = 0;
    if (m_api.Close(&m_hTsq) != kTsqOk && m_end.error == 0) {
        m_end.error = errno ? errno : EIO; // what was still buffered is lost
        DebugTrace("[ %d ] [ %s ] RAW Record Close Fail: %s", m_host.ScreenIndex(), kStopFn,
                   std::strerror(m_end.error));
    }
    m_hTsq = nullptr;
    m_end.frames = m_nTsqFrameCounter;
    m_nTsqFrameCounter = 0;
    if (!m_strTempPath.empty()) {
        // No frame came: the user's file stays as it was.
        std::error_code ec;
        std::filesystem::remove(m_strTempPath, ec);
        m_strTempPath.clear();
    }
    qv::MutexLock lock(m_nameLock);
    m_strLastClosedPath = m_strTsqPath;
}

void RawRecorder::EndAtFailedWriteLocked(int err, const SplitFrom& split) {
    if (m_end.error == 0)
        m_end.error = err;
    const bool empty = m_nTsqFrameCounter == 0;
    // A file the user chose is still under its temporary name, which the close removes.
    const bool ownFile = m_strTempPath.empty();
    const std::string path = Path();
    CloseLocked();
    if (!empty)
        return;
    if (ownFile) {
        std::error_code ec;
        std::filesystem::remove(path, ec); // its headers alone: no recording
    }
    if (!split.path.empty()) {
        // The frames are in the file the split closed: the end tells that one.
        m_end.frames = split.frames;
        qv::MutexLock lock(m_nameLock);
        m_strTsqPath = split.path;
        m_strLastClosedPath = split.path;
    }
}

std::string RawRecorder::NextPathLocked() {
    std::string nameTemplate;
    {
        qv::MutexLock lock(m_nameLock);
        nameTemplate = m_strTsqNameTemplate.empty() ? m_strTsqPath : m_strTsqNameTemplate;
    }
    const auto mark = nameTemplate.find(recording::kStampMark);
    if (mark != std::string::npos) {
        std::string candidate = nameTemplate;
        candidate.replace(mark, 2, m_host.TimeStamp());
        if (recording::ReserveNewFile(candidate))
            return candidate;
        // Same stamp as an earlier file (two splits in one millisecond): number it instead.
        return recording::ReserveNumberedName(candidate).value_or(std::string());
    }
    return recording::ReserveNumberedName(nameTemplate).value_or(std::string());
}

bool RawRecorder::StartLocked(const RawFrame& frame, std::string& failedPath) {
    if (m_bTsqRecording.load())
        return true;
    std::string path;
    {
        qv::MutexLock lock(m_nameLock);
        path = m_strTsqPath;
    }
    bool reserved = false;
    bool replace = false;
    {
        qv::MutexLock lock(m_nameLock);
        replace = std::exchange(m_bReplaceConfirmed, false) && !path.empty();
    }
    std::string target;
    int err = 0; // why no file could be reserved or created
    errno = 0;
    if (replace) {
        target = path;
        path = recording::TemporaryNameFor(target);
        reserved = !path.empty();
        err = reserved ? 0 : errno;
    } else if (!path.empty() && [&] {
                   qv::MutexLock names(m_nameLock);
                   return path == m_strLastClosedPath;
               }()) {
        // A requester joined with the stored texts after the last file was closed: that file stays.
        path = NextPathLocked();
        reserved = !path.empty();
        err = reserved ? 0 : errno;
    }
    const auto fileHeader = BuildTsqFileHeader(frame);
    const auto dataHeader = BuildTsqDataHeader(frame);
    std::int16_t r = kTsqFileOpenError;
    if (!path.empty()) {
        errno = 0;
        r = m_api.Create(&m_hTsq, path, fileHeader.data(), dataHeader.data());
        err = errno;
    }
    {
        qv::MutexLock lock(m_nameLock);
        m_strCreateFault = r == kTsqOk    ? std::string()
                           : err          ? std::string(std::strerror(err))
                           : path.empty() ? std::string("no free file name")
                                          : std::string();
    }
    if (r == kTsqOk) {
        {
            qv::MutexLock lock(m_nameLock);
            m_strTsqPath = replace ? target : path;
        }
        m_strTempPath = replace ? path : std::string();
        m_nTsqFrameCounter = 0;
        m_bTsqRecording = true;
        DebugTrace("[ %d ] [ %s ] RAW Record Initialize OK. RAW Record Start.", m_host.ScreenIndex(), kStartFn);
        return true;
    }
    if (reserved) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    m_hTsq = nullptr;
    failedPath = path;
    DebugTrace("[ %d ] [ %s ] RAW Record initialize Fail. ErrorCode : %d, ErrMsg : %s", m_host.ScreenIndex(), kStartFn,
               r, "file open error");
    return false;
}

bool RawRecorder::StartRAWRecord(const RawFrame& frame) {
    std::string failed;
    bool ok;
    std::uint32_t starts = 0;
    {
        qv::MutexLock lock(m_fileLock);
        ok = StartLocked(frame, failed);
        if (ok)
            starts = std::exchange(m_dwStartsToTell, 0u);
    }
    TellStarts(starts, Path());
    if (!ok)
        StopRAWRecord(RawStopReason::CreateFailed);
    return ok;
}

void RawRecorder::Streaming2RAW(RawFrame& frame) {
    if (m_dwRecordMask.load() == 0)
        return;
    const std::string output = m_host.OutputPath();
    const std::string tsqPath = Path();
    const std::string driveText = tsqPath.empty() ? output : FolderOf(tsqPath);
    const int state = m_host.GetDriveState(output);
    if (state == -1)
        m_host.ReportDriveUnknown(driveText);
    if (state == 2) {
        m_host.ReportDriveError(driveText);
        StopRAWRecord(RawStopReason::DiskFull);
        return;
    }
    if (state == 1)
        m_host.ReportDriveWarning(driveText);
    if (!frame.raw || frame.width <= 0 || frame.height <= 0)
        return;

    qv::MutexLock lock(m_fileLock);
    // Re-checked under the lock: the last requester may have finished and closed the file meanwhile.
    if (m_dwRecordMask.load() == 0)
        return;
    std::string failed;
    std::uint32_t starts = 0; // the requesters whose start is told once the file is open
    if (!m_bTsqRecording.load()) {
        if (!StartLocked(frame, failed)) {
            lock.unlock();
            StopRAWRecord(RawStopReason::CreateFailed);
            return;
        }
        starts = std::exchange(m_dwStartsToTell, 0u);
    }
    const std::uint32_t pixels = static_cast<std::uint32_t>(frame.width) * static_cast<std::uint32_t>(frame.height);
    const std::uint8_t modelCode = ModelCode(frame);
    auto stampAndWrite = [&]() QV_REQUIRES(m_fileLock) {
        if (static_cast<std::size_t>(frame.width) * 2 >= kTrailerMaskOffset + 4)
            Put(reinterpret_cast<std::uint8_t*>(frame.raw + pixels) + kTrailerMaskOffset, m_dwRecordMask.load());
        errno = 0;
        return m_api.Write(m_hTsq, frame.raw, pixels, 0, &m_nTsqFrameCounter, modelCode);
    };
    SplitFrom split;
    std::int16_t r = stampAndWrite();
    if (r == kTsqOk && !m_strTempPath.empty()) {
        // The first frame is in: the file replaces the one the user chose.
        std::error_code ec;
        std::filesystem::rename(m_strTempPath, Path(), ec);
        if (ec) {
            // The recording goes on where it is; the notices name that file.
            DebugTrace("[ %d ] [ %s ] RAW Record Rename Fail. [ %s ]", m_host.ScreenIndex(), kStreamingFn,
                       ec.message().c_str());
            qv::MutexLock names(m_nameLock);
            m_strTsqPath = m_strTempPath;
        }
        m_strTempPath.clear();
    }
    while (r == kTsqSizeLimit) {
        DebugTrace("[ %d ] [ %s ] RAW Record File Size Over.", m_host.ScreenIndex(), kStreamingFn);
        if (m_bTsqRecording.load() || m_dwRecordMask.load() != 0) {
            DebugTrace("[ %d ] [ %s ] RAW Record Stop.", m_host.ScreenIndex(), kStopFn);
            split.path = Path();
            CloseLocked();
            split.frames = m_end.frames;
        }
        const std::string next = NextPathLocked();
        {
            qv::MutexLock names(m_nameLock);
            m_strTsqPath = next;
        }
        if (next.empty() || !StartLocked(frame, failed)) {
            if (!next.empty()) {
                std::error_code ec;
                std::filesystem::remove(next, ec); // our empty reservation
            }
            lock.unlock();
            TellStarts(starts, Path());
            StopRAWRecord(RawStopReason::CreateFailed);
            return;
        }
        r = stampAndWrite();
        if (r == kTsqSizeLimit && m_nTsqFrameCounter == 0)
            break; // not even an empty file takes this frame: lose it rather than make files without end
    }
    if (r != kTsqOk && r != kTsqSizeLimit) {
        // Whatever the system refused ends the recording at once: a frame lost midway would leave a
        // gap in the file.
        const int err = errno ? errno : EIO;
        DebugTrace("[ %d ] [ %s ] RAW Record Write Fail. ErrorCode : %d, ErrMsg : %s", m_host.ScreenIndex(),
                   kStreamingFn, r, std::strerror(err));
        EndAtFailedWriteLocked(err, split);
        // A file that never took a frame is gone: its start is not told, only its failure.
        if (m_end.frames == 0)
            starts = 0;
        lock.unlock();
        TellStarts(starts, Path());
        StopRAWRecord(IsNoSpace(err) ? RawStopReason::DiskFull : RawStopReason::WriteFailed);
        return;
    }
    lock.unlock();
    TellStarts(starts, Path());
}
