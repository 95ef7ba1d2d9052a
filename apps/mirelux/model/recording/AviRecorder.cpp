#include "model/recording/AviRecorder.h"

#include "common/DebugTrace.h"
#include "platform/sys/ThreadName.h"

#include <filesystem>

AviRecorder::AviRecorder(IRecordingHost& host) : m_host(host) {}

AviRecorder::~AviRecorder() {
    Close();
    std::thread finisher;
    {
        qv::MutexLock lock(m_finishLock);
        m_bEnd = true;
        m_finishChanged.notify_all();
        finisher = std::move(m_finisher);
    }
    if (finisher.joinable())
        finisher.join();
}

void AviRecorder::StartAVIRecord(const std::string& path) {
    if (m_bAviRecording.load())
        return;
    qv::MutexLock lock(m_writerLock);
    HandOffLocked(); // a stopped movie the stream thread has not ended yet
    m_pAviWriter = std::make_unique<CAviMovieWriter>(path, CAviMovieWriter::kMsVideo1, 30);
    m_bAviRecording = true; // after the writer exists: the stream thread never sees the flag alone
    RecordNotice n;
    n.screenIndex = m_host.ScreenIndex();
    n.text = "Record AVI Start - " + path;
    n.path = path;
    n.key = "Record AVI Start";
    n.colour = kNoticeColourOk;
    m_host.AddNotify(n);
}

void AviRecorder::HandOffLocked() {
    if (!m_pAviWriter)
        return;
    qv::MutexLock lock(m_finishLock);
    m_toFinish.push_back(std::move(m_pAviWriter));
    if (!m_finisher.joinable())
        m_finisher = std::thread([this] { FinishThread(); });
    m_finishChanged.notify_all();
}

void AviRecorder::FinishThread() {
    platform::SetCurrentThreadName("AVI Finish");
    qv::MutexLock lock(m_finishLock);
    for (;;) {
        m_finishChanged.wait(lock, [this]() QV_REQUIRES(m_finishLock) { return m_bEnd || !m_toFinish.empty(); });
        if (m_toFinish.empty())
            return;
        std::unique_ptr<CAviMovieWriter> writer = std::move(m_toFinish.front());
        m_toFinish.pop_front();
        m_bFinishing = true;
        lock.unlock();
        const bool complete = writer->Finish();
        TellEnd(*writer, complete);
        writer.reset();
        lock.lock();
        m_bFinishing = false;
        m_finishChanged.notify_all();
    }
}

void AviRecorder::TellEnd(const CAviMovieWriter& writer, bool complete) {
    const std::string& path = writer.GetPath();
    RecordNotice n;
    n.screenIndex = m_host.ScreenIndex();
    n.path = path;
    if (complete) {
        n.text = "Record AVI Stop - " + path;
        n.key = "Record AVI Stop";
        n.colour = kNoticeColourOk;
    } else {
        const std::string reason = writer.LastReason();
        DebugTrace("[ %d ] [ %s ] AVI Record Fail: %s%s%s, %u of %u frames in the file [ %s ]", n.screenIndex,
                   "AviRecorder::TellEnd", writer.LastError().c_str(), reason.empty() ? "" : ": ", reason.c_str(),
                   writer.FramesWritten(), writer.FrameIndex(), path.c_str());
        // The reason before the path: a notice shows the path it ends with, cut to fit.
        n.text = "Record AVI Fail: " + (reason.empty() ? writer.LastError() : reason) + " - " + path;
        n.key = "Record AVI Fail";
        n.success = false;
        n.colour = kNoticeColourFail;
    }
    m_host.AddNotify(n);
}

void AviRecorder::Close() {
    {
        qv::MutexLock lock(m_writerLock);
        m_bAviRecording = false;
        HandOffLocked();
    }
    qv::MutexLock lock(m_finishLock);
    m_finishChanged.wait(lock, [this]() QV_REQUIRES(m_finishLock) { return m_toFinish.empty() && !m_bFinishing; });
}

void AviRecorder::Streaming2AVI(const AviFrameSource& frame) {
    qv::MutexLock lock(m_writerLock);
    if (!m_pAviWriter)
        return;
    // Stopped, or its writing failed: the movie ends here.
    if (!m_bAviRecording.load() || m_pAviWriter->State() == 0) {
        m_bAviRecording = false;
        HandOffLocked();
        return;
    }
    const std::string& path = m_pAviWriter->GetPath();
    const std::string driveText = std::filesystem::path(path).parent_path().string();
    const int state = m_host.GetDriveState(path);
    if (state == -1)
        m_host.ReportDriveUnknown(driveText);
    if (state == 2) {
        m_host.ReportDriveError(driveText);
        m_bAviRecording = false;
        HandOffLocked();
        return;
    }
    if (state == 1)
        m_host.ReportDriveWarning(driveText);
    AviFrameImage image;
    image.bits = frame.connected ? (frame.isothermsOn > 0 ? frame.isotherm : frame.paletted) : nullptr;
    image.width = frame.width;
    image.height = frame.height;
    image.bitsPerPixel = frame.bitsPerPixel;
    if (!m_pAviWriter->AppendNewFrame(image)) {
        // Told by the finish with its reason; the frames before it stay a movie.
        m_bAviRecording = false;
        HandOffLocked();
    }
}
