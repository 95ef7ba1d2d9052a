#include "model/recording/AviRecorder.h"

#include "common/DebugTrace.h"
#include "common/LoggerEx.h"
#include "platform/sys/ThreadName.h"

#include <filesystem>
#include <vector>

namespace {

// Finishing threads whose recorder has gone while they still wait for a drive.
std::atomic<int> g_finishesLeft{0};

} // namespace

AviRecorder::AviRecorder(IRecordingHost& host, std::chrono::milliseconds stallBound)
    : m_host(host), m_stallBound(stallBound), m_finishing(std::make_shared<Finishing>()) {
    qv::MutexLock lock(m_finishing->hostLock);
    m_finishing->host = &host;
}

AviRecorder::~AviRecorder() {
    (void)Close(std::chrono::steady_clock::now() + kCloseBound);
    {
        qv::MutexLock lock(m_finishing->hostLock);
        m_finishing->host = nullptr; // a finish still running tells nobody
    }
    bool detach = false;
    {
        qv::MutexLock lock(m_finishing->lock);
        m_finishing->end = true;
        detach = m_bGaveUp.load() && (m_finishing->busy || !m_finishing->queue.empty());
        if (detach) {
            m_finishing->detached = true;
            ++g_finishesLeft;
        }
        m_finishing->changed.notify_all();
    }
    if (!m_finisher.joinable())
        return;
    if (detach)
        m_finisher.detach(); // it holds its queue; the file is finished when the drive answers
    else
        m_finisher.join();
}

int AviRecorder::FinishesLeftRunning() {
    return g_finishesLeft.load();
}

void AviRecorder::StartAVIRecord(const std::string& path) {
    if (m_bAviRecording.load())
        return;
    qv::MutexLock lock(m_writerLock);
    HandOffLocked(); // a stopped movie the stream thread has not ended yet
    auto told = std::make_shared<Told>();
    // Told once its first frame has had the file made, by the writer's thread that made it.
    m_pAviWriter = std::make_shared<CAviMovieWriter>(
        path, CAviMovieWriter::kMsVideo1, 30, [state = m_finishing, path, told] { TellStart(*state, path, *told); });
    m_pTold = std::move(told);
    m_bAviRecording = true; // after the writer exists: the stream thread never sees the flag alone
}

void AviRecorder::StopAVIRecord() {
    m_bAviRecording = false;
    qv::MutexLock lock(m_writerLock);
    if (m_pAviWriter)
        m_pAviWriter->EndAppends();
}

void AviRecorder::HandOffLocked(EndCause cause) {
    if (!m_pAviWriter)
        return;
    m_pAviWriter->EndAppends(); // a stream thread waiting for its room goes on
    Finishing& f = *m_finishing;
    qv::MutexLock lock(f.lock);
    f.queue.push_back(Ending{std::move(m_pAviWriter), std::move(m_pTold), cause});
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
            break;
        f.current = std::move(f.queue.front());
        f.queue.pop_front();
        f.busy = true;
        const Ending ending = f.current;
        lock.unlock();
        const bool complete = ending.writer->Finish();
        TellEnd(f, ending, complete);
        lock.lock();
        f.current = Ending{};
        f.busy = false;
        f.changed.notify_all();
    }
    if (f.detached)
        --g_finishesLeft;
}

void AviRecorder::TellStart(Finishing& state, const std::string& path, Told& told) {
    qv::MutexLock hostLock(state.hostLock);
    if (!state.host || told.ended.load())
        return;
    RecordNotice n;
    n.screenIndex = state.host->ScreenIndex();
    n.text = "Record AVI Start - " + path;
    n.path = path;
    n.key = "Record AVI Start";
    n.colour = kNoticeColourOk;
    state.host->AddNotify(n);
}

RecordNotice AviRecorder::StalledNotice(int screenIndex, const CAviMovieWriter& writer) {
    const std::uint32_t frames = writer.FramesWritten();
    RecordNotice n;
    n.screenIndex = screenIndex;
    n.path = writer.GetPath();
    // Short: a notice shows two lines, the second the path.
    n.text = "Record AVI Stop: Drive not answering, " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
             " kept - " + n.path;
    n.key = "Record AVI Stop";
    n.success = false;
    n.colour = kNoticeColourFail;
    return n;
}

void AviRecorder::TellEnd(Finishing& state, const Ending& ending, bool complete) {
    const CAviMovieWriter& writer = *ending.writer;
    const std::string& path = writer.GetPath();
    const std::uint32_t frames = writer.FramesWritten();
    qv::MutexLock hostLock(state.hostLock);
    if (!state.host || ending.told->ended.exchange(true)) {
        // Given up before (told then, or logged by the close that left it): only traced.
        DebugTrace("[ %s ] A movie given up has ended %s, %u frames in the file [ %s ]", "AviRecorder::TellEnd",
                   complete ? "whole" : "without its index", frames, path.c_str());
        return;
    }
    IRecordingHost& host = *state.host;
    RecordNotice n;
    n.screenIndex = host.ScreenIndex();
    n.path = path;
    n.success = false;
    n.colour = kNoticeColourFail;
    // The reason before the path: a notice shows the path it ends with, cut to fit.
    if (!complete) {
        const std::string reason = writer.LastReason();
        DebugTrace("[ %d ] [ %s ] AVI Record Fail: %s%s%s, %u of %u frames in the file [ %s ]", n.screenIndex,
                   "AviRecorder::TellEnd", writer.LastError().c_str(), reason.empty() ? "" : ": ", reason.c_str(),
                   frames, writer.FrameIndex(), path.c_str());
        n.text = "Record AVI Fail: " + (reason.empty() ? writer.LastError() : reason) + " - " + path;
        n.key = "Record AVI Fail";
    } else if (!writer.Opened() && ending.cause == EndCause::DriveFull) {
        // Refused before its file was made: nothing was recorded, no file exists.
        n.text = "Record AVI Fail: No free hard disk space - " + path;
        n.key = "Record AVI Fail";
    } else if (!writer.Opened()) {
        // Stopped before a frame came: no file was made.
        n.text = "Record AVI Stop: No frame recorded - " + path;
        n.key = "Record AVI Stop";
    } else if (ending.cause == EndCause::DriveFull) {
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

bool AviRecorder::Close(Deadline deadline) {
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
    if (f.changed.wait_until(lock, deadline, done))
        return true;
    m_bGaveUp = true;
    // Each movie left keeps the frames its file holds; should the drive answer, it is finished whole.
    std::vector<Ending> left(f.queue.begin(), f.queue.end());
    if (f.busy)
        left.insert(left.begin(), f.current);
    lock.unlock();
    for (const Ending& e : left) {
        if (e.told->ended.exchange(true))
            continue; // told when its drive stalled
        const std::string line =
            FormatString("[ %d ] Record AVI given up at the close's deadline: the drive does not answer, %u frames in "
                         "the file - %s",
                         m_host.ScreenIndex(), e.writer->FramesWritten(), e.writer->GetPath().c_str());
        DebugTrace("%s", line.c_str());
        CLoggerEx::GetInstance().Write(line, 1);
    }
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
    if (!m_pAviWriter->AppendNewFrame(image)) {
        // Told by the finish with its reason; the frames before it stay a movie.
        m_bAviRecording = false;
        HandOffLocked();
    }
}

void AviRecorder::WaitForRoom() {
    std::shared_ptr<CAviMovieWriter> writer;
    {
        qv::MutexLock lock(m_writerLock);
        writer = m_pAviWriter;
    }
    if (!writer || writer->WaitForRoom(m_stallBound))
        return;
    qv::MutexLock lock(m_writerLock);
    if (m_pAviWriter != writer)
        return; // ended meanwhile
    const std::string line =
        FormatString("[ %d ] Record AVI given up: no frame reached the drive for %lld ms - %s", m_host.ScreenIndex(),
                     static_cast<long long>(m_stallBound.count()), writer->GetPath().c_str());
    DebugTrace("%s", line.c_str());
    CLoggerEx::GetInstance().Write(line, 1);
    m_bAviRecording = false; // before the notice: whoever reads it finds the recording ended
    {
        qv::MutexLock hostLock(m_finishing->hostLock);
        if (!m_pTold->ended.exchange(true) && m_finishing->host)
            m_finishing->host->AddNotify(StalledNotice(m_host.ScreenIndex(), *writer));
    }
    HandOffLocked(EndCause::Stalled);
}
