/*
 * Carries out the alarm manager's requests on one camera screen by passing them to the parts given
 * at construction. Sounds, repaints and list reloads are posted to their windows, so the calling
 * thread does not wait for the GUI. Disk notices and boxes are first put to the configuration's
 * per-screen counters, and the drive concerned is taken from the output folder. Most requests do
 * nothing when their part is absent, but the alarm list, its lock, digital outputs and new output
 * jobs need a camera.
 */
#include "alarms/CameraAlarmHost.h"

#include "model/alarms/AlarmRows.h"
#include "model/camdata/CameraDataInfo.h"
#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "model/output/OutputDataInfo.h"
#include "model/output/OutputListManager.h"
#include "model/recording/RawRecorder.h"
#include "analysis/roi/VantorROI.h"
#include "framework/util/UtilManager.h"
#include "common/ThreadSafety.h"

CameraAlarmHost::CameraAlarmHost(Parts parts) : m_parts(std::move(parts)) {}

void CameraAlarmHost::SetAlarmListWindow(platform::ui::WindowHandle list) {
    qv::MutexLock lock(m_listLock);
    m_alarmList = std::move(list);
}

// Gives the camera's own list, not a copy, so changes made through it are seen by all who use the
// camera. AlarmListLock() returns the mutex that belongs to it.
AlarmList& CameraAlarmHost::Alarms() {
    return m_parts.camera->m_alarms;
}

bool CameraAlarmHost::IsRecording() const {
    return m_parts.camera && m_parts.camera->IsRecording();
}

qv::Mutex& CameraAlarmHost::AlarmListLock() {
    return m_parts.camera->m_alarmListLock;
}

// Null when there is no camera, so the caller has to test it before locking.
qv::SharedMutex* CameraAlarmHost::FrameLock() {
    return m_parts.camera ? &m_parts.camera->FrameLock() : nullptr;
}

// Start and stop travel as the same message to the same inbox; the last argument tells them apart,
// 1 to play and 0 to stop.
void CameraAlarmHost::PlaySound(const AlarmSoundRequest& request) {
    platform::ui::PostValue(m_parts.viewInbox, kMsgAlarmSound, request, 1);
}

// Only the screen and alarm indexes are filled in, to name the sound that ends; the other fields
// keep their defaults.
void CameraAlarmHost::StopSound(int screenIdx, int alarmIdx) {
    AlarmSoundRequest request;
    request.screenIdx = screenIdx;
    request.alarmIdx = alarmIdx;
    platform::ui::PostValue(m_parts.viewInbox, kMsgAlarmSound, std::move(request), 0);
}

void CameraAlarmHost::Invalidate() {
    // The inbox lives as long as the window: a repaint for a closed screen is dropped.
    platform::ui::PostToGui([inbox = m_parts.viewInbox, view = m_parts.view] {
        // The view is a plain pointer that does not turn null when the window goes. The inbox is
        // therefore tested first, and when the posted call runs, not when it is queued.
        if (inbox.lock() && view)
            view->update();
    });
}

void CameraAlarmHost::NotifyAlarmList() {
    platform::ui::WindowHandle list;
    {
        // The handle is copied out so that the lock is free again before the post;
        // SetAlarmListWindow can change it meanwhile without waiting.
        qv::MutexLock lock(m_listLock);
        list = m_alarmList;
    }
    // A post to a weak handle: the list may be closing, and its thread may be waiting for this one.
    platform::ui::PostMessage(list, kMsgAlarmListReload, 0, 0);
}

bool CameraAlarmHost::IsAlarmOptionOn() {
    return m_parts.option && m_parts.option->m_bAlarm.load() != 0;
}

void CameraAlarmHost::PauseLooks() {
    if (m_parts.roi)
        m_parts.roi->PauseThread();
}

void CameraAlarmHost::ResumeLooks() {
    if (m_parts.roi)
        m_parts.roi->ResumeThread();
}

// The alarm's row is addressed by the group and camera IDs in the screen's options, so without
// options nothing is saved.
void CameraAlarmHost::SaveAlarmEnable(const _alarm_schedule_info_& alarm) {
    if (!m_parts.option)
        return;
    UpdateAlarmEnable(Db(), m_parts.option->m_strGroupID.toStdString(), m_parts.option->m_strCameraID.toStdString(),
                      alarm);
}

// The leading :: calls the free function; inside the class the plain name would find this member
// instead.
void CameraAlarmHost::DeleteAlarmRows(const _alarm_schedule_info_& alarm) {
    ::DeleteAlarmRows(Db(), alarm);
}

// Ports count from 1 for the caller and from 0 for the camera: port 1 becomes output 0.
void CameraAlarmHost::SetDigitalOutput(int port, int value) {
    m_parts.camera->SetAlarmDigitalOutput(port - 1, value);
}

std::uint32_t CameraAlarmHost::RecordMask() {
    return m_parts.raw ? m_parts.raw->RecordMask() : 0;
}

void CameraAlarmHost::RequestRAWRecord(int requester, const std::string& path, const std::string& nameTemplate) {
    if (m_parts.raw)
        m_parts.raw->RequestRAWRecord(requester, path, nameTemplate);
}

void CameraAlarmHost::FinishRAWRecord(int requester, bool success) {
    if (m_parts.raw)
        m_parts.raw->FinishRAWRecord(requester, success);
}

// Raw recording is stopped only if some requester is recording, that is, if the mask is not zero.
// The AVI stop is called whenever one was given, whether or not a raw recording ran.
void CameraAlarmHost::StopRecordingsForDiskFull() {
    if (m_parts.raw && m_parts.raw->RecordMask() != 0)
        m_parts.raw->StopRAWRecord(RawStopReason::DiskFull);
    if (m_parts.stopAvi)
        m_parts.stopAvi();
}

// Doubled backslashes in the stored path become single ones: D:\\Out\\Raw is returned as
// D:\Out\Raw. Empty without options.
std::string CameraAlarmHost::OutputFolder() {
    if (!m_parts.option)
        return {};
    return m_parts.option->GetEnvInfo().m_strOutputPath.replace("\\\\", "\\").toStdString();
}

CDBManager& CameraAlarmHost::Db() {
    return m_parts.db ? *m_parts.db : CDBManager::GetInstance();
}

QString CameraAlarmHost::Drive() {
    return CConfigMan::DriveRootOf(QString::fromStdString(OutputFolder()));
}

int CameraAlarmHost::DriveState() {
    return m_parts.config ? m_parts.config->GetDriveState(QString::fromStdString(OutputFolder())) : 0;
}

// The notice and the box have separate counters for each screen, and each is shown only when its
// own counter says so. One call can show both, one or neither.
void CameraAlarmHost::DiskWarning() {
    if (!m_parts.config)
        return;
    const int idx = m_parts.screenIdx;
    if (m_parts.config->CountDriveWarningNotice(idx))
        m_parts.config->NotifyDiskSpaceWarning(idx, Drive(), m_parts.view);
    if (m_parts.config->CountDriveWarningBox(idx))
        m_parts.config->ShowDiskSpaceWarningBox(Drive());
}

void CameraAlarmHost::DiskErrorNotice() {
    if (m_parts.config && m_parts.config->CountDriveErrorNotice(m_parts.screenIdx))
        m_parts.config->NotifyDiskSpaceError(m_parts.screenIdx, Drive(), m_parts.view);
}

void CameraAlarmHost::DiskErrorBox() {
    if (m_parts.config && m_parts.config->CountDriveErrorBox(m_parts.screenIdx))
        m_parts.config->ShowDiskSpaceErrorBox(Drive());
}

void CameraAlarmHost::DriveUnknownNotice() {
    if (!m_parts.config)
        return;
    // The folder's drive joins the watch and is measured, so a later pass finds its state.
    CFreeSpaceWatch& watch = m_parts.config->FreeSpaceWatch();
    watch.AddWatchDrive(Drive());
    // Measured after the drive was added, so that this round already includes it.
    watch.GetFreeSpaceofDrive();
    (void)watch.CheckBeforeWrite(m_parts.screenIdx, m_parts.view);
}

void CameraAlarmHost::FailNotice(const std::string& text) {
    if (m_parts.config)
        m_parts.config->AddNotify(m_parts.screenIdx, QString::fromStdString(text), QString(), m_parts.view, true, false,
                                  5000, QStringLiteral("DISK_FREESPACE_NOT_ENOUGH_ERR"), 0x7FFF, NoticeKind::Warning);
}

// True only if the screen's output list took the job. The image size comes from the camera, and
// the alarm's index and sequence number tie the job to its alarm.
bool CameraAlarmHost::StartOutput(int kind, bool oneShot, const _alarm_schedule_info_& alarm) {
    if (!m_parts.output)
        return false;
    _output_data_info_* job = NewOutputDataInfo(m_parts.screenIdx, kind, m_parts.camera->ImageWidth(),
                                                m_parts.camera->ImageHeight(), alarm.ALARM_IDX, int(alarm.m_nSeq));
    // Both flags are set before the job is handed over, since afterwards it belongs to the list.
    job->m_bOneShot = oneShot ? 1 : 0;
    job->m_bAlarmJob = 1;
    if (m_parts.output->AddOutput(job))
        return true;
    // A refused job still belongs to this method and would leak without this.
    delete job;
    return false;
}

void CameraAlarmHost::StopOutputs(int stopCode, int alarmIdx) {
    if (m_parts.output)
        m_parts.output->StopOutputs(stopCode, alarmIdx);
}

void CameraAlarmHost::StopAndDeleteAll() {
    if (m_parts.output)
        m_parts.output->StopAndDeleteAll();
}

std::string CameraAlarmHost::TimeStamp() {
    return CUtilManager::GetTimeStamp().toStdString();
}
