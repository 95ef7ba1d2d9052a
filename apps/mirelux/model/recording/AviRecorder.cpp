#include "model/recording/AviRecorder.h"

#include "common/DebugTrace.h"
#include "platform/sys/ThreadName.h"

#include <filesystem>

AviRecorder::AviRecorder(IRecordingHost& host) : m_host(host), m_finishing(std::make_shared<Finishing>()) {
    qv::MutexLock lock(m_finishing->hostLock);
    m_finishing->host = &host;
}

AviRecorder::~AviRecorder() {
    (void)Close();
    {
        qv::MutexLock lock(m_finishing->hostLock);
        m_finishing->host = nullptr; // a finish still running tells nobody
    }
    {
        qv::MutexLock lock(m_finishing->lock);
        m_finishing->end = true;
        m_finishing->changed.notify_all();
    }
    if (!m_finisher.joinable())
        return;
    if (m_bGaveUp.load())
        m_finisher.detach(); // it holds its queue; the file is finished when the drive answers
    else
        m_finisher.join();
}

void AviRecorder::StartAVIRecord(const std::string& path) {
    if (m_bAviRecording.load())
        return;
    qv::MutexLock lock(m_writerLock);
    HandOffLocked(); // a stopped movie the stream thread has not ended yet
    m_pAviWriter = std::make_unique<CAviMovieWriter>(path, CAviMovieWriter::kMsVideo1, 30);
    m_bStartTold = false;   // told when its first frame has opened the file
    m_bAviRecording = true; // after the writer exists: the stream thread never sees the flag alone
}

void AviRecorder::HandOffLocked(EndCause cause) {
    if (!m_pAviWriter)
        return;
    Finishing& f = *m_finishing;
    qv::MutexLock lock(f.lock);
    f.queue.push_back(Ending{std::move(m_pAviWriter), cause});
    if (!f.started) {
        f.started = true;
        m_finisher = std::thread([state = m_finishing] { FinishThread(state); });
    }
    f.changed.notify_all();
}

void AviRecorder::FinishThread(const std::shared_ptr<Finishing>& state) {
    platform::SetCurrentThreadName("AVI Finish");
    Finishing& f = *state;
    qv::MutexLock lock(f.lock);
    for (;;) {
        f.changed.wait(lock, [&f]() QV_REQUIRES(f.lock) { return f.end || !f.queue.empty(); });
        if (f.queue.empty())
            return;
        Ending ending = std::move(f.queue.front());
        f.queue.pop_front();
        f.busy = true;
        lock.unlock();
        const bool complete = ending.writer->Finish();
        TellEnd(f, *ending.writer, complete, ending.cause);
        ending.writer.reset();
        lock.lock();
        f.busy = false;
        f.changed.notify_all();
    }
}

void AviRecorder::TellEnd(Finishing& state, const CAviMovieWriter& writer, bool complete, EndCause cause) {
    qv::MutexLock hostLock(state.hostLock);
    if (!state.host)
        return;
    IRecordingHost& host = *state.host;
    const std::string& path = writer.GetPath();
    RecordNotice n;
    n.screenIndex = host.ScreenIndex();
    n.path = path;
    n.success = false;
    n.colour = kNoticeColourFail;
    const std::uint32_t frames = writer.FramesWritten();
    // The reason before the path: a notice shows the path it ends with, cut to fit.
    if (!complete) {
        const std::string reason = writer.LastReason();
        DebugTrace("[ %d ] [ %s ] AVI Record Fail: %s%s%s, %u of %u frames in the file [ %s ]", n.screenIndex,
                   "AviRecorder::TellEnd", writer.LastError().c_str(), reason.empty() ? "" : ": ", reason.c_str(),
                   frames, writer.FrameIndex(), path.c_str());
        n.text = "Record AVI Fail: " + (reason.empty() ? writer.LastError() : reason) + " - " + path;
        n.key = "Record AVI Fail";
    } else if (!writer.Opened() && cause == EndCause::DriveFull) {
        // Refused before its file was made: nothing was recorded, no file exists.
        n.text = "Record AVI Fail: No free hard disk space - " + path;
        n.key = "Record AVI Fail";
    } else if (!writer.Opened()) {
        // Stopped before a frame came: no file was made.
        n.text = "Record AVI Stop: No frame recorded - " + path;
        n.key = "Record AVI Stop";
    } else if (cause == EndCause::DriveFull) {
        // Short: a notice shows two lines, the second the path.
        n.text = "Record AVI Stop: Disk full, " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                 " kept - " + path;
        n.key = "Record AVI Stop";
    } else {
        n.text = "Record AVI Stop - " + path;
        n.key = "Record AVI Stop";
        n.success = true;
        n.colour = kNoticeColourOk;
    }
    host.AddNotify(n);
}

bool AviRecorder::Close(std::optional<Deadline> deadline) {
    {
        qv::MutexLock lock(m_writerLock);
        m_bAviRecording = false;
        HandOffLocked();
    }
    Finishing& f = *m_finishing;
    qv::MutexLock lock(f.lock);
    const auto done = [&f]() QV_REQUIRES(f.lock) { return f.queue.empty() && !f.busy; };
    if (m_bGaveUp.load())
        return done(); // given up on once: no later close waits for it again
    if (!deadline) {
        f.changed.wait(lock, done);
        return true;
    }
    if (f.changed.wait_until(lock, *deadline, done))
        return true;
    DebugTrace("[ %d ] [ %s ] An AVI movie is still being finished; the close goes on without it.",
               m_host.ScreenIndex(), "AviRecorder::Close");
    m_bGaveUp = true;
    return false;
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
        HandOffLocked(EndCause::DriveFull);
        return;
    }
    if (state == 1)
        m_host.ReportDriveWarning(driveText);
    AviFrameImage image;
    image.bits = frame.connected ? (frame.isothermsOn > 0 ? frame.isotherm : frame.paletted) : nullptr;
    image.width = frame.width;
    image.height = frame.height;
    image.bitsPerPixel = frame.bitsPerPixel;
    const bool appended = m_pAviWriter->AppendNewFrame(image);
    if (!m_bStartTold && m_pAviWriter->Opened()) {
        m_bStartTold = true;
        RecordNotice n;
        n.screenIndex = m_host.ScreenIndex();
        n.text = "Record AVI Start - " + path;
        n.path = path;
        n.key = "Record AVI Start";
        n.colour = kNoticeColourOk;
        m_host.AddNotify(n);
    }
    if (!appended) {
        // Told by the finish with its reason; the frames before it stay a movie.
        m_bAviRecording = false;
        HandOffLocked();
    }
}
