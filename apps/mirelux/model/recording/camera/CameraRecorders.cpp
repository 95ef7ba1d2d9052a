#include "model/recording/camera/CameraRecorders.h"

#include "model/camdata/CameraDataInfo.h"
#include "model/recording/RecordFileNames.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/freespace/FreeSpaceWatch.h"

namespace {

// The writers' sequence at warning or error: one notice per screen and one box per drive in an
// episode. The watch counts on the drive of the screen's output path, so the notice names that
// drive and is kept with it.
void ReportToWatch(CFreeSpaceWatch& watch, int idx, const _scr_option_info_* option, const std::string& output,
                   const std::string& driveText, bool error) {
    const QString drive = CConfigMan::DriveRootOf(QString::fromStdString(output.empty() ? driveText : output));
    QWidget* window = option ? option->m_pScreenWnd : nullptr;
    if (error) {
        if (watch.CountDriveErrorNotice(idx))
            watch.NotifyDiskSpaceError(idx, drive, window);
        if (watch.CountDriveErrorBox(idx))
            watch.ShowDiskSpaceErrorBox(drive);
    } else {
        if (watch.CountDriveWarningNotice(idx))
            watch.NotifyDiskSpaceWarning(idx, drive, window);
        if (watch.CountDriveWarningBox(idx))
            watch.ShowDiskSpaceWarningBox(drive);
    }
}

// The screen's whole option record (window, output settings); null for a camera without a screen.
const _scr_option_info_* ScreenOption(const CCameraDataInfo& camera) {
    return dynamic_cast<const _scr_option_info_*>(camera.m_pOption);
}

} // namespace

CameraRecorders::CameraRecorders(CCameraDataInfo& camera, Hooks hooks, ITsqFileApi* files)
    : m_camera(camera), m_hooks(std::move(hooks)) {
    m_raw = std::make_unique<RawRecorder>(*this, files ? *files : m_sdkFiles);
    m_avi = std::make_unique<AviRecorder>(*this);
    // The pipeline runs the first two at the end of each frame, under the frame lock it holds, and the
    // last once the lock is released.
    m_camera.SetRecorders([this] { ToAvi(); }, [this] { ToRaw(); }, [this] { AfterFrame(); });
    m_camera.Attach(this, "CameraRecorders");
}

CameraRecorders::~CameraRecorders() {
    m_camera.SetRecorders({}, {}, {});
    m_camera.Detach(this);
    OnScreenClose(std::chrono::steady_clock::now() + AviRecorder::kCloseBound);
}

bool CameraRecorders::OnScreenClose(AviRecorder::Deadline deadline) {
    const bool finished = m_avi->Close(deadline);
    m_raw->StopRAWRecord(RawStopReason::ScreenClosed);
    m_camera.m_dwRecordMask = 0;
    return finished;
}

void CameraRecorders::Update(CSubject*, int code, WPARAM, LPARAM) {
    // The stream thread lost the camera: the file keeps every frame so far.
    if (code == CCameraDataInfo::kCameraLost) {
        m_raw->StopRAWRecord(RawStopReason::CameraLost);
        m_camera.m_dwRecordMask = 0;
    }
}

void CameraRecorders::ToRaw() QV_REQUIRES(m_camera.FrameLock()) {
    _image_data_info_& data = m_camera.EditableRecords().Stream();
    if (m_hooks.frameKey) {
        const long long key = m_hooks.frameKey();
        if (m_raw->IsRecording() && key == m_lastRawKey)
            return;
        m_lastRawKey = key;
    }
    // Nothing to write: no requester (a start is asked for by setting the mask).
    if (m_raw->RecordMask() == 0 || data.m_nWidth <= 0 || data.m_nHeight <= 0)
        return;
    const std::size_t count = std::size_t(data.m_nWidth) * std::size_t(data.m_nHeight + 1);
    if (data.m_raw.size() < count)
        return;
    m_rawCopy.pixels.assign(data.m_raw.begin(), data.m_raw.begin() + std::ptrdiff_t(count));
    std::memcpy(m_rawCopy.cameraInfo.data(), &data.m_camData.cameraInfo, m_rawCopy.cameraInfo.size());
    RawFrame& f = m_rawCopy.frame;
    f = RawFrame{};
    f.raw = m_rawCopy.pixels.data();
    f.width = data.m_nWidth;
    f.height = data.m_nHeight;
    f.cameraInfo = m_rawCopy.cameraInfo.data();
    if (const _camera_option_info_* o = m_camera.m_pOption) {
        f.dynamicRange = static_cast<std::uint8_t>(o->m_nRangeIdx.load());
        f.emissivity = o->m_fEmissivity;
        f.atmTemp = o->m_fAtmTemp;
        f.atmTrans = o->m_fAtmTrans;
        f.zeroOffset = o->m_fZeroOffset;
    } else {
        f.hasOptions = false;
    }
    m_rawCopy.due = true;
}

void CameraRecorders::AfterFrame() {
    if (std::exchange(m_rawCopy.due, false))
        m_raw->Streaming2RAW(m_rawCopy.frame);
    // Mirrored at each frame, also once the last requester has finished.
    m_camera.m_dwRecordMask = m_raw->RecordMask();
    m_avi->WaitForRoom();
}

void CameraRecorders::ToAvi() QV_REQUIRES(m_camera.FrameLock()) {
    const _image_data_info_& data = m_camera.Records().Stream();
    AviFrameSource s;
    s.paletted = data.m_paletted.data();
    s.isotherm = data.m_iso.data();
    s.width = data.m_nWidth;
    s.height = data.m_nHeight;
    s.bitsPerPixel = CCameraDataInfo::kDisplayBpp;
    s.isothermsOn = m_camera.m_nIsoOnCount;
    s.connected = m_camera.IsConnected();
    m_avi->Streaming2AVI(s);
}

int CameraRecorders::ScreenIndex() const {
    return m_camera.m_nScreenIdx;
}

CFreeSpaceWatch& CameraRecorders::Watch() const {
    return m_hooks.watch ? m_hooks.watch() : CConfigMan::GetInstance().FreeSpaceWatch();
}

int CameraRecorders::GetDriveState(const std::string& path) {
    if (m_hooks.driveState)
        return m_hooks.driveState(path);
    return Watch().GetDriveState(QString::fromStdString(path));
}

void CameraRecorders::ReportDriveWarning(const std::string& driveText) {
    if (m_hooks.driveReport)
        m_hooks.driveReport(driveText, false);
    else
        ReportToWatch(Watch(), ScreenIndex(), ScreenOption(m_camera), OutputPath(), driveText, false);
}

void CameraRecorders::ReportDriveError(const std::string& driveText) {
    if (m_hooks.driveReport)
        m_hooks.driveReport(driveText, true);
    else
        ReportToWatch(Watch(), ScreenIndex(), ScreenOption(m_camera), OutputPath(), driveText, true);
}

void CameraRecorders::ReportDriveUnknown(const std::string& driveText) {
    if (m_hooks.driveUnknown) {
        m_hooks.driveUnknown(driveText);
        return;
    }
    // The watch counts the notice and the box per screen, as it does before any write.
    const _scr_option_info_* o = ScreenOption(m_camera);
    (void)Watch().CheckBeforeWrite(ScreenIndex(), o ? o->m_pScreenWnd : nullptr);
}

void CameraRecorders::AddNotify(const RecordNotice& notice) {
    if (m_hooks.notify)
        m_hooks.notify(notice);
}

std::string CameraRecorders::OutputPath() {
    const _scr_option_info_* o = ScreenOption(m_camera);
    return o ? o->GetEnvInfo().m_strOutputPath.toStdString() : std::string();
}

std::string CameraRecorders::TimeStamp() {
    return recording::LocalTimeStamp();
}
