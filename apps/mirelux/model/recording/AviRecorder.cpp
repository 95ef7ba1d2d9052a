#include "model/recording/AviRecorder.h"

#include "platform/sys/ThreadName.h"

#include <filesystem>

AviRecorder::AviRecorder(IRecordingHost& host) : m_host(host) {}

AviRecorder::~AviRecorder() {
    Close();
}

void AviRecorder::StartAVIRecord(const std::string& path) {
    if (m_bAviRecording.load())
        return;
    qv::MutexLock lock(m_writerLock);
    FinishLocked(); // a stopped movie the stream thread has not closed yet
    m_pAviWriter = std::make_unique<CAviMovieWriter>(path, CAviMovieWriter::kMsVideo1, 30);
    m_pAviWriter->m_bActive = true;
    m_bAviRecording = true; // after the writer exists: the stream thread never sees the flag alone
    RecordNotice n;
    n.screenIndex = m_host.ScreenIndex();
    n.text = "Record AVI Start - " + path;
    n.path = path;
    n.key = "Record AVI Start";
    n.colour = kNoticeColourOk;
    m_host.AddNotify(n);
}

void AviRecorder::FinishLocked() {
    if (!m_pAviWriter)
        return;
    const std::string path = m_pAviWriter->GetPath();
    if (m_finisher.joinable())
        m_finisher.join();
    m_finisher = std::jthread([writer = std::move(m_pAviWriter)]() mutable {
        platform::SetCurrentThreadName("AVI Finish");
        writer.reset(); // writes the index
    });
    RecordNotice n;
    n.screenIndex = m_host.ScreenIndex();
    n.text = "Record AVI Stop - " + path;
    n.path = path;
    n.key = "Record AVI Stop";
    n.colour = kNoticeColourOk;
    m_host.AddNotify(n);
}

void AviRecorder::Close() {
    qv::MutexLock lock(m_writerLock);
    m_bAviRecording = false;
    FinishLocked();
    if (m_finisher.joinable())
        m_finisher.join();
}

void AviRecorder::Streaming2AVI(const AviFrameSource& frame) {
    qv::MutexLock lock(m_writerLock);
    if (!m_bAviRecording.load()) {
        if (m_pAviWriter && m_pAviWriter->m_bActive) {
            m_pAviWriter->m_bActive = false;
            FinishLocked();
        }
        return;
    }
    if (!m_pAviWriter)
        return;
    const std::string& path = m_pAviWriter->GetPath();
    const std::string driveText = std::filesystem::path(path).parent_path().string();
    const int state = m_host.GetDriveState(path);
    if (state == -1)
        m_host.ReportDriveUnknown(driveText);
    if (state == 2) {
        m_host.ReportDriveError(driveText);
        m_bAviRecording = false;
        FinishLocked();
        return;
    }
    if (state == 1)
        m_host.ReportDriveWarning(driveText);
    AviFrameImage image;
    image.bits = frame.connected ? (frame.isothermsOn > 0 ? frame.isotherm : frame.paletted) : nullptr;
    image.width = frame.width;
    image.height = frame.height;
    image.bitsPerPixel = frame.bitsPerPixel;
    if (m_pAviWriter->State() != 0)
        m_pAviWriter->AppendNewFrame(image);
}
