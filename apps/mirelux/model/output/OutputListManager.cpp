/*
 * Runs the output jobs of one screen, each on a thread of its own. AddOutput starts the thread and
 * parks the job as pending; StartOutputWork makes pending jobs active, checks the drive, and
 * copies the current frame into a free snapshot of each job that is due. The job's ThreadProc
 * takes snapshots from the data queue, writes them through WriteOutput, hands them back to the
 * free queue and tells start and end through NotifyOutputState. m_lock guards the two job lists
 * and each job's m_queueLock its queues. Jobs are deleted only after their ended event, and that
 * wait happens outside m_lock.
 */
#include "model/output/OutputListManager.h"

#include "model/recording/QvLinkTsqFiles.h"
#include "model/recording/RecordingHost.h"
#include "model/recording/RecordFileNames.h"

#include "common/DebugTrace.h"
#include "common/ThreadPoolEx.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "framework/util/ShownName.h"
#include "model/output/OutputFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace {

// Handed to the notify service with the text: the first for a start or a finish, the second for a
// failure.
constexpr std::uint32_t kColourGood = 0xDA995C;
constexpr std::uint32_t kColourFail = 0x007FFF;
// The clock used when the services bring none: a steady one for intervals, the local wall clock
// for names and stamps.
class SystemClock : public IOutputClock {
public:
    // Cut to 32 bits, so the count wraps after about 49.7 days; IsTimeElapsed subtracts unsigned
    // and gets over the wrap. A change of the wall clock does not disturb the intervals.
    std::uint32_t Tick() override {
        using namespace std::chrono;
        return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    platform::LocalTime Now() override { return platform::LocalNow(); }
};

std::string Utf8(const QString& s) {
    return s.toUtf8().toStdString();
}

// Holds only digits and underscores, so it can stand in a file name, and the milliseconds keep
// files made within one second apart.
QString Stamp(const platform::LocalTime& t) {
    return QString::fromStdString(FormatString("%.4d%.2d%.2d_%.2d%.2d%.2d%.3d", t.year, t.month, t.day, t.hour,
                                               t.minute, t.second, t.millisecond));
}

// folder joined with name fitted to it, or empty with the reason in why.
QString JoinInside(const QString& folder, const recording::FileName& name, QString* why = nullptr) {
    // An empty name is reported with the same reason as a missing folder.
    if (folder.isEmpty() || name.Empty()) {
        if (why)
            *why = QStringLiteral("no output folder is set");
        return {};
    }
    std::string reason;
    // FitInside can refuse the pair; its reason then travels through why into the snapshot's name
    // fault and from there into the job's end notice.
    const auto path = recording::FitInside(Utf8(folder), name, &reason);
    if (!path) {
        if (why)
            *why = QString::fromStdString(reason);
        return {};
    }
    return QString::fromStdString(*path);
}

// The edges are inclusive, so a width of 640 allows columns 0 to 639. A box wholly outside is not
// pulled in but comes out reversed: left 700 and right 720 become 700 and 639.
void ClampBox(std::array<int, 4>& box, int width, int height) {
    box[0] = std::max(box[0], 0);
    box[1] = std::max(box[1], 0);
    box[2] = std::min(box[2], width - 1);
    box[3] = std::min(box[3], height - 1);
}

} // namespace

// Setting empty services at once makes the fallback clock and TSQ files, so Clock() and Tsq() have
// something to return even before Initialize.
COutputListManager::COutputListManager(int screenIdx, FrameSource source) : m_nScreenIdx(screenIdx), m_source(source) {
    SetServices(Services());
}

COutputListManager::~COutputListManager() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "COutputListManager::~COutputListManager");
    // Threads of jobs left over would outlive the manager they call.
    Close();
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "COutputListManager::~COutputListManager");
}

// The fallbacks are made at most once and kept. Services given later take precedence in Clock()
// and Tsq() without destroying them.
void COutputListManager::SetServices(Services services) {
    qv::MutexLock lock(m_lock);
    m_services = std::move(services);
    if (!m_services.clock && !m_ownClock)
        m_ownClock = std::make_unique<SystemClock>();
    if (!m_services.tsq && !m_ownTsq)
        m_ownTsq = std::make_unique<QvLinkTsqFiles>();
}

void COutputListManager::Initialize(const QString& cameraIP, const QString& cameraAlias, int darkTheme, QWidget* view,
                                    IOutputFrameSource* source, Services services) {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "COutputListManager::Initialize");
    // SetServices takes m_lock itself, so it runs before the lock is taken here.
    SetServices(std::move(services));
    qv::MutexLock lock(m_lock);
    m_strCameraIP = cameraIP;
    m_strCameraAlias = cameraAlias;
    m_nDarkTheme = darkTheme;
    m_pView = view;
    m_pSource = source;
    // Opens the manager again after a Close, which had made AddOutput refuse every job.
    m_bClosed = false;
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "COutputListManager::Initialize");
}

IOutputClock& COutputListManager::Clock() const {
    return m_services.clock ? *m_services.clock : *m_ownClock;
}

// Without a watch of its own the manager uses the instance shared by the whole process.
CFreeSpaceWatch& COutputListManager::Watch() const {
    return m_services.watch ? *m_services.watch : CFreeSpaceWatch::GetInstance();
}

ITsqFileApi& COutputListManager::Tsq() const {
    return m_services.tsq ? *m_services.tsq : *m_ownTsq;
}

// The last argument is false only for an alarm job that keeps recording; exports, plain records
// and one-shot alarms pass true.
QString COutputListManager::GetOutputName(const _output_data_info_& job) const {
    return OutputDisplayName(job.m_nKind, job.m_strROIName, job.m_nIsoIdx, job.m_nAlarmNumber,
                             !job.m_bAlarmJob || job.m_bOneShot);
}

// True hands the job over: the manager deletes it once its thread has ended. False leaves it with
// the caller, whether the manager is closed or the thread did not start.
bool COutputListManager::AddOutput(_output_data_info_* job) {
    if (!job)
        return false;
    // Held from the closed check until the thread runs, so Close either comes first and the job is
    // refused, or finds it in the pending list and waits for it.
    qv::MutexLock lock(m_lock);
    if (m_bClosed)
        return false;
    if (job->m_nAlarmNumber != -1)
        DebugTrace("[ %d ] [ %s ] Add Alarm[%d] OutputThread.", m_nScreenIdx, "COutputListManager::AddOutput",
                   job->m_nAlarmNumber);
    m_pending.push_back(job);
    const std::string name =
        FormatString("[ %d ] OutputThread - %s", m_nScreenIdx, GetOutputName(*job).toUtf8().constData());
    CThreadPoolEx& pool = m_services.pool ? *m_services.pool : CThreadPoolEx::GetInstance();
    // The thread starts at once but only waits for its events; its first snapshot comes with a
    // later StartOutputWork.
    auto* thread = pool.CreateThread<COutputListManager>(name);
    if (thread->Run(this, &COutputListManager::ThreadProc, job, name) == 0) {
        // No thread: the job could never end, so the caller keeps it.
        m_pending.pop_back();
        return false;
    }
    return true;
}

// Counts finished jobs too while they still wait in a list to be deleted, unlike JobKinds and
// HasJob, which leave them out.
bool COutputListManager::HasWork() const {
    qv::MutexLock lock(m_lock);
    return !m_active.empty() || !m_pending.empty();
}

// Gives one entry for each unfinished job, so a kind appears as often as it has jobs.
std::vector<std::uint32_t> COutputListManager::JobKinds() const {
    qv::MutexLock lock(m_lock);
    std::vector<std::uint32_t> kinds;
    for (const JobList* list : {&m_active, &m_pending})
        for (const _output_data_info_* job : *list)
            if (!job->m_bFinished)
                kinds.push_back(job->m_nKind);
    return kinds;
}

// A negative roiIdx matches a job of that kind on any ROI.
bool COutputListManager::HasJob(std::uint32_t kind, int roiIdx) const {
    qv::MutexLock lock(m_lock);
    for (const JobList* list : {&m_active, &m_pending})
        for (const _output_data_info_* job : *list)
            if (!job->m_bFinished && job->m_nKind == kind && (roiIdx < 0 || job->m_nROIIdx == roiIdx))
                return true;
    return false;
}

// The unsigned difference survives a wrap of the tick: from 0xFFFFFF00 to 0x00000100 it is 512.
// The interval must be exceeded, so at 100 ms a difference of 100 is too early and 101 is due. The
// stamp then becomes now, so a late call is not made up for by a shorter next interval.
bool COutputListManager::IsTimeElapsed(std::uint32_t& stamp, std::uint32_t interval, std::uint32_t now) {
    if (std::uint32_t(now - stamp) <= interval)
        return false;
    stamp = now;
    return true;
}

// Decides whether the job gets a snapshot in this pass. Exports and one-shot alarms get only their
// first one; the other records follow the interval set for their kind. When the interval has
// passed, the call also restarts it, so it must be asked once per job and pass.
bool COutputListManager::IsOutputDue(_output_data_info_& job, const _output_settings_& settings) {
    // A record stopped before its first frame writes nothing.
    if (!IsExportKind(job.m_nKind) && job.m_stopEvent.isSet())
        return false;
    if (job.m_bFirstFrame) {
        // Starts the interval at the first frame, so the second comes a full interval later.
        job.m_dwIntervalTick = Clock().Tick();
        return true;
    }
    if (IsExportKind(job.m_nKind))
        return false;
    if (job.m_bAlarmJob && job.m_bOneShot)
        return false;
    if (!job.m_bRunning)
        return false;
    int interval = 0;
    switch (job.m_nKind) {
    case kRecordCSV:
    case kAlarmCSV: interval = settings.m_nCSVInterval; break;
    case kRecordROICSV:
    case kAlarmROIsCSV: interval = settings.m_nROICSVInterval; break;
    case kRecordStatROICSV:
    case kAlarmStatROIsCSV: interval = settings.m_nROIStatCSVInterval; break;
    case kRecordImage:
    case kAlarmImage: interval = settings.m_nImgInterval; break;
    // A kind without an interval of its own is never due again after its first frame.
    default: return false;
    }
    // A negative setting counts as 0; cast as it is, it would become an interval of weeks.
    return IsTimeElapsed(job.m_dwIntervalTick, std::uint32_t(std::max(interval, 0)), Clock().Tick());
}

int COutputListManager::DriveState(const QString& path) const {
    return Watch().GetDriveState(path);
}

// False means the drive is full and the active jobs have been stopped and deleted; every other
// state lets the work go on. Call it without m_lock, which StopAndDeleteAll and the block after it
// take themselves.
bool COutputListManager::CheckDrive(const _output_settings_& settings) {
    const QString folder = settings.m_strOutputPath;
    const QString drive = CFreeSpaceWatch::DriveRootOf(folder);
    CFreeSpaceWatch& watch = Watch();
    switch (watch.GetDriveState(folder)) {
    case CFreeSpaceWatch::kStateGood: return true;
    case CFreeSpaceWatch::kStateWarning:
        // Notice and box are decided apart, each by its own count of the watch, and neither holds
        // up the jobs.
        if (watch.CountDriveWarningNotice(m_nScreenIdx))
            watch.NotifyDiskSpaceWarning(m_nScreenIdx, drive, m_pView);
        if (watch.CountDriveWarningBox(m_nScreenIdx))
            watch.ShowDiskSpaceWarningBox(drive);
        return true;
    case CFreeSpaceWatch::kStateError: {
        if (watch.CountDriveErrorNotice(m_nScreenIdx))
            watch.NotifyDiskSpaceError(m_nScreenIdx, drive, m_pView);
        if (watch.CountDriveErrorBox(m_nScreenIdx))
            watch.ShowDiskSpaceErrorBox(drive);
        // Only marks the jobs. They leave the list below and are deleted after their threads have
        // told the end with the full drive as the reason.
        StopAndDeleteAll();
        JobList stopped;
        {
            // A job added after StartOutputWork emptied the pending list is not in m_active; it
            // stays pending and meets the drive check of the next pass.
            qv::MutexLock lock(m_lock);
            stopped.swap(m_active);
        }
        // Waited for outside the lock, so AddOutput never waits on a writer.
        WaitAndDelete(stopped);
        return false;
    }
    default:
        DebugTrace("[ %d ] [ %s ] Disk_FreeSpace_UNKNOW", m_nScreenIdx, "COutputListManager::StartOutputWork");
        // True from WatchFolder means the drive was only now put under watch, so its unknown state
        // just means that it has not been measured yet.
        if (!WatchFolder(folder)) {
            // Measured but unreadable: the watch's notice and box once, and the jobs go on.
            (void)watch.CheckBeforeWrite(m_nScreenIdx, m_pView);
        }
        return true;
    }
}

// Returns true only when the drive was not watched before. The check is requested, not waited for,
// so the state can still be unknown when the caller goes on.
bool COutputListManager::WatchFolder(const QString& folder) {
    const QString drive = CFreeSpaceWatch::DriveRootOf(folder);
    CFreeSpaceWatch& watch = Watch();
    if (watch.FindWatchDrive(drive))
        return false;
    // Watched from now on and measured soon; the jobs go on meanwhile.
    watch.AddWatchDrive(drive);
    if (m_services.requestDriveCheck)
        m_services.requestDriveCheck();
    return true;
}

// One pass of the producing side: it takes in new jobs, checks the drive, gives each due job a
// snapshot of the same frame and finally deletes the jobs that have ended. The writing itself is
// left to the jobs' threads.
void COutputListManager::StartOutputWork() {
    {
        qv::MutexLock lock(m_lock);
        for (_output_data_info_* job : m_pending) {
            // A job stopped while still pending becomes active as not running: it gets no frame,
            // but it must pass through the list to be deleted.
            job->m_bRunning = job->m_stopEvent.isSet() ? 0 : 1;
            m_active.push_back(job);
        }
        m_pending.clear();
        if (!Source() || m_active.empty())
            return;
    }
    // Read once for the pass, so all jobs of this frame are named, timed and drawn by the same
    // settings.
    const _output_settings_ settings = Source()->GetSettings();
    if (!CheckDrive(settings))
        return;

    JobList ended;
    {
        // Held while memory is copied; writers never take it.
        qv::MutexLock lock(m_lock);
        // Frame and alarms are fetched for the first due job and shared by the rest. A pass in
        // which nothing is due asks the source for neither.
        _output_frame_view_ frame;
        bool haveFrame = false;
        std::vector<_output_alarm_info_> alarms;
        bool haveAlarms = false;
        for (auto it = m_active.begin(); it != m_active.end();) {
            _output_data_info_& job = **it;
            if (!IsOutputDue(job, settings)) {
                // Its thread is still busy, perhaps with the end notice, so the job stays in the
                // list for a later pass.
                if (job.m_bFinished && job.m_bThreadBusy) {
                    job.m_stopEvent.set();
                } else if (job.m_bFinished) {
                    // Only collected here and waited for after the lock is released. erase()
                    // already gives the next element, hence the continue without a further step.
                    ended.push_back(&job);
                    it = m_active.erase(it);
                    continue;
                }
                ++it;
                continue;
            }
            // Stepped before the work below, so that its continue on a full queue goes on to the
            // next job and not round the same one.
            ++it;
            _output_frame_info_* snapshot = nullptr;
            {
                qv::MutexLock queue(job.m_queueLock);
                // All snapshots are waiting to be written, so this job misses the frame. A
                // recurring write then waits a full interval again, as IsOutputDue has already
                // restarted it; a first frame stays due, because its flag is cleared only in
                // MakeOutputFileName.
                if (job.m_freeQueue.empty()) {
                    DebugTrace("[ %s ] Queue is Full. write <%d>, read <%d>", GetOutputName(job).toUtf8().constData(),
                               int(job.m_freeQueue.size()), int(job.m_dataQueue.size()));
                    continue;
                }
                // Only looked at: it stays at the front while it is filled without the queue lock.
                // The job's thread meanwhile appends to the back of this queue and never takes
                // from it.
                snapshot = job.m_freeQueue.front();
            }
            // Stays false while the source has no frame, so the next due job of this pass asks
            // again.
            if (!haveFrame)
                haveFrame = Source()->GetFrame(frame);
            if (!haveAlarms) {
                alarms = Source()->GetAlarms();
                haveAlarms = true;
            }
            // Wipes what the last frame left, including its name fault. The settings come right
            // after it because naming and filling below read them.
            snapshot->Clear();
            snapshot->m_settings = settings;
            // A snapshot without a file name is queued all the same: the writer fails on it, and
            // the job's end notice then tells the name fault. This call must precede
            // FillFrameInfo, which uses the condition ROIs found while naming.
            if (!MakeOutputFileName(job, *snapshot, settings, alarms))
                DebugTrace("[ %d ] [ %s ] %s: no file name: %s.", m_nScreenIdx,
                           "COutputListManager::MakeOutputFileName", GetOutputName(job).toUtf8().constData(),
                           snapshot->m_strNameFault.toUtf8().constData());
            if (haveFrame)
                FillFrameInfo(job, *snapshot, frame, alarms);
            {
                qv::MutexLock queue(job.m_queueLock);
                // Both moves happen under one lock, so the job's thread finds the snapshot in
                // exactly one queue and only once it is completely filled.
                job.m_freeQueue.pop_front();
                job.m_dataQueue.push_back(snapshot);
            }
            // Set after the snapshot is queued, so the woken thread finds it.
            job.m_dataEvent.set();
        }
    }
    // Outside m_lock, since a writer may still be busy with its last file or its notice.
    WaitAndDelete(ended);
}

// Blocks until each thread has raised its ended event, the last thing it does with the job, and
// only then deletes it. The caller must already have taken the jobs out of the manager's lists and
// let go of m_lock.
void COutputListManager::WaitAndDelete(JobList& jobs) {
    for (_output_data_info_* job : jobs) {
        job->m_endedEvent.wait();
        delete job;
    }
    jobs.clear();
}

// The stop code is the job's kind plus one, so code 8 stops kind 7. Kinds whose OutputStopCode is
// negative are not stopped this way.
void COutputListManager::StopOutput(_output_data_info_* job, int stopCode, int index) {
    if (!job)
        return;
    const std::uint32_t kind = job->m_nKind;
    if (OutputStopCode(kind) < 0 || int(kind) != stopCode - 1)
        return;
    // The meaning of index depends on the kind: the ROI for the two ROI records, the alarm for the
    // alarm records below. The other kinds ignore it.
    if ((kind == kRecordROICSV || kind == kRecordStatROICSV) && job->m_nROIIdx != index)
        return;
    if ((kind == kAlarmCSV || kind == kAlarmROIsCSV || kind == kAlarmStatROIsCSV || kind == kAlarmImage) &&
        job->m_nAlarmIdx != index)
        return;
    DebugTrace("[ %d ] Stop Output - %s", m_nScreenIdx, job->GetTypeName(stopCode - 1).toUtf8().constData());
    // The event wakes a thread that waits for data, and the cleared flag keeps IsOutputDue from
    // handing out more frames.
    job->m_stopEvent.set();
    job->m_bRunning = 0;
}

void COutputListManager::StopOutputs(int stopCode, int index) {
    qv::MutexLock lock(m_lock);
    // A record added since the last frame waits in the pending list: it is stopped as well, or it would
    // run on with nobody left to stop it.
    for (const JobList* list : {&m_active, &m_pending})
        for (_output_data_info_* job : *list)
            StopOutput(job, stopCode, index);
}

// Marks every active job as ended by a full drive but deletes none; CheckDrive takes them from the
// list and waits for them. Pending jobs are not touched.
void COutputListManager::StopAndDeleteAll() {
    qv::MutexLock lock(m_lock);
    for (_output_data_info_* job : m_active) {
        DebugTrace("[ %d ] StopAndDelete - %s", job->m_nScreenIdx,
                   job->GetTypeName(int(job->m_nKind)).toUtf8().constData());
        job->m_bDiskFull = true; // before the stop: its thread tells the end
        // From here on JobKinds and HasJob no longer count the job, although its thread may still
        // be finishing a write.
        job->m_bFinished = 1;
        job->m_stopEvent.set();
        job->m_bRunning = 0;
    }
}

// Stops all jobs and returns only when their threads have ended and the jobs are deleted. Calling
// it again is harmless, as it finds both lists empty; the destructor relies on that after an
// explicit Close.
void COutputListManager::Close() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "COutputListManager::Close");
    JobList jobs;
    {
        qv::MutexLock lock(m_lock);
        m_bClosed = true;
        for (_output_data_info_* job : m_active)
            job->m_stopEvent.set();
        // Pending jobs have running threads as well, which wait for an event that no further pass
        // would set.
        for (_output_data_info_* job : m_pending)
            job->m_stopEvent.set();
        // Both lists are emptied under the same lock that set m_bClosed, so no job can slip in
        // between and be left behind.
        jobs.splice(jobs.end(), m_active);
        jobs.splice(jobs.end(), m_pending);
    }
    WaitAndDelete(jobs);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "COutputListManager::Close");
}

// The consuming side, on the job's own thread. It ends on the stop event, after the single write
// of an export or one-shot, or at the first failed write, and then tells the end and releases the
// job.
int COutputListManager::ThreadProc(void* arg) {
    auto* job = static_cast<_output_data_info_*>(arg);
    const std::string name = GetOutputName(*job).toUtf8().toStdString();
    bool stopped = false;
    bool leave = false;
    while (!leave) {
        // Index 1 is the data event; any other answer ends the job.
        if (platform::Event::waitAny({&job->m_stopEvent, &job->m_dataEvent}, platform::kInfinite) != 1) {
            stopped = true;
            break;
        }
        job->m_bThreadBusy = 1;
        // The data event folds signals: write until the queue is empty before waiting again.
        for (;;) {
            _output_frame_info_* snapshot = nullptr;
            {
                // The snapshot stays at the front of the data queue while it is written. The
                // producer only appends here and fills only free snapshots, so this one cannot
                // change under the writer.
                qv::MutexLock queue(job->m_queueLock);
                if (!job->m_dataQueue.empty())
                    snapshot = job->m_dataQueue.front();
            }
            if (!snapshot)
                break;
            if (m_services.beforeWrite)
                m_services.beforeWrite(*job);
            // Lets NotifyOutputState tell a job that was stopped before any frame, and needs no
            // notice, from one that tried to write.
            job->m_bWriteTried = true;
            job->m_strWriteFault.clear();
            OutputWriteResult result;
            const bool written = WriteOutput(*job, *snapshot, result);
            // A record says it started only once it has a file: a first write that could not even
            // open its file ends with the failure alone.
            if (result.opened && !job->m_bStartTold && TellsStart(*job)) {
                job->m_bStartTold = true;
                NotifyOutputState(*job, true);
            }
            if (!written) {
                // The name's fault, else the system's error of the writer's own failed step.
                if (!snapshot->m_strNameFault.isEmpty())
                    job->m_strWriteFault = snapshot->m_strNameFault;
                else if (result.error != 0)
                    job->m_strWriteFault = QString::fromLocal8Bit(std::strerror(result.error));
                // Chooses between the two failure texts: the file could not be created, or it was
                // opened and a later step failed.
                job->m_bOpenFailed = !result.opened;
                // A record that cannot write ends at its first failure, so its notice comes now and not
                // when the user stops a record that has written nothing.
                job->m_bWriteOk = false;
                job->m_bRunning = 0;
                leave = true;
            }
            // These jobs write once, whether it worked or not. The snapshot is not handed back,
            // since no further frame is coming.
            if (IsExportKind(job->m_nKind) || job->m_bOneShot) {
                leave = true;
                break;
            }
            {
                // Only now may the producer clear and refill the snapshot, so nothing of it may be
                // used after this block.
                qv::MutexLock queue(job->m_queueLock);
                job->m_dataQueue.pop_front();
                job->m_freeQueue.push_back(snapshot);
            }
            // A stopped job leaves the snapshots still queued unwritten.
            if (leave || job->m_stopEvent.isSet())
                break;
        }
    }
    if (stopped)
        DebugTrace("[ %d ] [ %s ] %s ---- Stop Signal. Break!", m_nScreenIdx, "COutputListManager::ThreadProc",
                   name.c_str());
    // Set before the notice, so whoever asks for the running jobs on receiving it no longer finds
    // this one.
    job->m_bFinished = 1;
    NotifyOutputState(*job, false);
    DebugTrace("[ %d ] [ %s ] %s ---- Thread Close.", m_nScreenIdx, "COutputListManager::ThreadProc", name.c_str());
    job->m_bThreadBusy = 0;
    // Must stay the last use of job: a waiting WaitAndDelete may delete it as soon as the event is
    // set.
    job->m_endedEvent.set();
    return 1;
}

// Relies on the order of the kinds: those up to kExportSingleFrame are exports, which tell only
// their end. A recurring alarm image tells its start, a one-shot one does not.
bool COutputListManager::TellsStart(const _output_data_info_& job) {
    return job.m_nKind > kExportSingleFrame && job.m_nKind != kAlarmSingleFrame && !(job.m_bAlarmJob && job.m_bOneShot);
}

// Builds the notice of a job's start or end on the job's thread and hands it to the notify
// service. The text is made of the job's name, its state, the reason of a failure if there is one,
// and the path.
void COutputListManager::NotifyOutputState(_output_data_info_& job, bool starting) {
    QString status;
    std::uint32_t colour = kColourGood;
    NoticeKind kind = NoticeKind::Information;
    bool cannotCreate = false;
    // These kinds write one file for each condition ROI; the first path stands for all of them in
    // the notice.
    const bool roiFiles = job.m_nKind == kAlarmROIsCSV || job.m_nKind == kAlarmStatROIsCSV;
    // The file the job opened (or last tried to write).
    const QString path = roiFiles ? job.m_strROIFilePaths[0] : job.m_strFilePath;
    // Its drive is full: stopped for it, or ended while the watch finds the drive so.
    const bool diskFull =
        !starting && (job.m_bDiskFull || (!path.isEmpty() && DriveState(path) == CFreeSpaceWatch::kStateError));
    if (starting) {
        status = QStringLiteral("Start");
    } else {
        // A job that wrote nothing (stopped before its first frame) has no failed write.
        const bool ok =
            !diskFull && job.m_bWriteOk && (path.isEmpty() || DriveState(path) == CFreeSpaceWatch::kStateGood);
        if (ok && !job.m_bWriteTried) {
            // Stopped before it took a frame: there is nothing to tell as finished.
            DebugTrace("[ %d ] [ %s ] %s ---- Nothing written.", m_nScreenIdx, "COutputListManager::NotifyOutputState",
                       GetOutputName(job).toUtf8().constData());
            return;
        }
        status = ok ? QStringLiteral("Finish") : QStringLiteral("Fail.");
        colour = ok ? kColourGood : kColourFail;
        kind = ok ? NoticeKind::Information : NoticeKind::Warning;
        // The writer could not even open its file.
        cannotCreate = !job.m_bWriteOk && !path.isEmpty() && job.m_bOpenFailed;
    }
    // The ROI's name is the user's: kept apart from the notice's own words. The path is isolated
    // where every notice takes its path (the notice list).
    const QString name = OutputDisplayName(job.m_nKind, shownname::Isolated(job.m_strROIName), job.m_nIsoIdx,
                                           job.m_nAlarmNumber, !job.m_bAlarmJob || job.m_bOneShot);
    // The reason before the path: a notice too narrow for the path cuts its folders, never the reason.
    // A writer's own failure is told before the drive's state.
    QString reason = !starting && !path.isEmpty() && !job.m_bWriteOk ? job.m_strWriteFault : QString();
    if (reason.isEmpty() && diskFull)
        reason = QString::fromLatin1(kNoFreeSpaceReason);
    // Made into a sentence of its own in front of the path: "disk error" becomes "Disk error. ".
    if (!reason.isEmpty()) {
        reason[0] = reason[0].toUpper();
        reason += QStringLiteral(". ");
    }
    // One arg() call with all values replaces the markers in a single pass, so a "%1" inside a ROI
    // name or a path is not taken for a marker.
    QString text = cannotCreate ? QStringLiteral("%1 %2 - %3Cannot create %4").arg(name, status, reason, path)
                                : QStringLiteral("%1 %2 - %3%4").arg(name, status, reason, path);
    // No file was named at all: the notice tells why instead of a path.
    if (!starting && path.isEmpty() && diskFull)
        text = QStringLiteral("%1 %2 - %3").arg(name, status, QString::fromLatin1(kNoFreeSpaceReason));
    else if (!starting && path.isEmpty() && !job.m_bWriteOk)
        text = QStringLiteral("%1 %2 - No file name: %3")
                   .arg(name, status,
                        job.m_strWriteFault.isEmpty() ? QStringLiteral("the output folder takes none")
                                                      : job.m_strWriteFault);
    // Built without path, reason and isolation marks, so notices of the same output in the same
    // state share one key whatever file they name.
    const QString key = QStringLiteral("%1 %2").arg(GetOutputName(job), status);
    if (m_services.notify)
        m_services.notify(text, path, key, colour, kind);
}

// ---- names ------------------------------------------------------------------------------------

QString COutputListManager::GetFileNamePart(_output_data_info_& job, _output_frame_info_& snapshot,
                                            const std::vector<_output_alarm_info_>& alarms) {
    // Goes through NamePart and so has its effects too: for the two alarm kinds with ROI files it
    // fills the conditions and returns an empty text.
    return QString::fromStdString(NamePart(job, snapshot, alarms).Text());
}

// Gives the middle part of an automatic name. For the two alarm kinds with one file per ROI it
// returns an empty name and instead fills the condition ROIs, their name parts and the counts in
// job and snapshot, so it must run for each snapshot of those kinds.
recording::FileName COutputListManager::NamePart(_output_data_info_& job, _output_frame_info_& snapshot,
                                                 const std::vector<_output_alarm_info_>& alarms) {
    using recording::FileName;
    // Numbers count from 0 inside and from 1 in names: alarm number 0 gives "Alarm[1]".
    const std::string n = std::to_string(job.m_nAlarmNumber + 1);
    // Null when the job has no alarm or its number lies past the list; the alias is then empty,
    // and the alarm kinds with ROI files get no conditions.
    const _output_alarm_info_* alarm = job.m_nAlarmNumber >= 0 && std::size_t(job.m_nAlarmNumber) < alarms.size()
                                           ? &alarms[std::size_t(job.m_nAlarmNumber)]
                                           : nullptr;
    const std::string alias = alarm ? alarm->m_strAlias : std::string();
    const auto withROI = [&](const char* head) {
        return FileName().Fixed(head).User(Utf8(job.m_strROIName)).Fixed(")");
    };
    const auto withAlias = [&](const char* kind) {
        return FileName().Fixed("Alarm[" + n + "]" + kind + "(").User(alias).Fixed(")");
    };
    switch (job.m_nKind) {
    case kExportCSV:
    case kExportBMP:
    case kExportPNG:
    case kExportJPEG: return FileName().Fixed("Export");
    case kExportIsotherm: return FileName().Fixed("Export_Isotherm(" + std::to_string(job.m_nIsoIdx + 1) + ")");
    case kExportROICSV: return withROI("Export_ROI(");
    case kExportSingleFrame: return FileName().Fixed("Export_SingleFrame");
    case kRecordCSV:
    case kRecordImage: return FileName().Fixed("Record");
    case kRecordROICSV: return withROI("Record_ROI(");
    case kRecordStatROICSV: return withROI("Record_StatROI(");
    case kAlarmSingleFrame: return withAlias("SingleFrame");
    case kAlarmCSV: return withAlias("CSV");
    case kAlarmImage: return withAlias("IMG");
    case kAlarmROIsCSV:
    case kAlarmStatROIsCSV: {
        int count = 0;
        // Cleared first, or the ROIs of the previous frame would be taken for duplicates below.
        job.m_conditionROIIdx.fill(-1);
        if (alarm && Source()) {
            for (int roiIdx : alarm->m_conditionRois) {
                if (count >= kOutputConditionRois)
                    break;
                _output_roi_info_ roi;
                // A condition on a ROI outside 0-19 or not in use is skipped.
                if (!Source()->GetROI(roiIdx, roi))
                    continue;
                // A ROI named by several conditions gets one file: conditions on 3, 3 and 5 fill
                // slot 0 with 3 and slot 1 with 5.
                if (std::find(job.m_conditionROIIdx.begin(), job.m_conditionROIIdx.end(), roiIdx) !=
                    job.m_conditionROIIdx.end())
                    continue;
                job.m_conditionROIIdx[std::size_t(count)] = roiIdx;
                if (job.m_nKind == kAlarmROIsCSV) {
                    snapshot.m_conditionBox[std::size_t(count)] = {roi.m_nLeft, roi.m_nTop, roi.m_nRight,
                                                                   roi.m_nBottom};
                    ClampBox(snapshot.m_conditionBox[std::size_t(count)], job.m_nWidth, job.m_nHeight);
                }
                job.m_strROINameParts[std::size_t(count)] =
                    FileName()
                        .Fixed("Alarm[" + n + "]" + (job.m_nKind == kAlarmROIsCSV ? "ROI" : "StatROI") + "(")
                        .User(alias)
                        .Fixed("-")
                        .User(roi.m_strName)
                        .Fixed(")");
                // Moved last, because the name part above still needs the ROI's name.
                if (job.m_nKind == kAlarmStatROIsCSV)
                    snapshot.m_roi[std::size_t(count)] = std::move(roi);
                ++count;
            }
        }
        // The job's count serves naming and filling in this pass. The snapshot keeps its own copy,
        // with the indices, because it may be written after a later pass has changed the job's.
        job.m_nConditionCount = count;
        snapshot.m_nConditionCount = count;
        snapshot.m_conditionROIIdx = job.m_conditionROIIdx;
        if (job.m_nKind == kAlarmStatROIsCSV)
            snapshot.m_nROICount = count;
        return {};
    }
    default: return {};
    }
}

// Returns the chosen path when it is free, else the first free numbered one: a taken "shot.png"
// becomes "shot(1).png". Empty means that the folder takes no such name or that all numbers up to
// 99999 are used. The name is only looked up, not reserved.
QString COutputListManager::MakeUniqueFileName(_output_data_info_& job) {
    if (!QFileInfo::exists(job.m_strFullPath))
        return job.m_strFullPath;
    // Never an existing file: the first free number after the last one this job used.
    for (std::uint32_t n = job.m_nClashCount + 1; n < 100000; ++n) {
        const recording::FileName name = recording::FileName()
                                             .Cuttable(Utf8(job.m_strFileTitle))
                                             .Fixed("(" + std::to_string(n) + ")." + Utf8(job.m_strExt));
        QString path = JoinInside(job.m_strFolder, name);
        if (path.isEmpty())
            return {};
        if (!QFileInfo::exists(path)) {
            // Remembered so that the next search starts behind it and does not try the used
            // numbers again.
            job.m_nClashCount = n;
            return path;
        }
    }
    return {};
}

// Puts together the source, the name part and the time stamp. A recording's source is its player
// number, so screen 1000 gives "TSQPlayer1_"; a camera's is its address, with the alias in
// brackets when it has one.
recording::FileName COutputListManager::AutomaticName(const recording::FileName& namePart) {
    // Read at each call, so the ROI files of one frame can differ by some milliseconds in their
    // stamps.
    const std::string stamp = Utf8(Stamp(Clock().Now()));
    recording::FileName name;
    if (m_source == FrameSource::Recording) {
        name.Fixed("TSQPlayer" + std::to_string(m_nScreenIdx - 999) + "_");
    } else {
        name.User(Utf8(m_strCameraIP));
        if (!m_strCameraAlias.isEmpty())
            name.Fixed("(").User(Utf8(m_strCameraAlias)).Fixed(")");
        name.Fixed("_");
    }
    name.Append(namePart).Fixed("_" + stamp);
    return name;
}

// Chooses the file or files of one snapshot: the user's chosen name for single-file exports, one
// name per condition ROI for the two alarm ROI kinds, the kept name for a running ROI statistics
// record, and a new automatic name for the rest. False means that at least one name is missing.
bool COutputListManager::MakeOutputFileName(_output_data_info_& job, _output_frame_info_& snapshot,
                                            const _output_settings_& settings,
                                            const std::vector<_output_alarm_info_>& alarms) {
    QString folder = settings.m_strOutputPath;
    folder.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    const std::string ext = Utf8(OutputFileExtension(job.m_nKind));
    // Called even where the part itself is not used: the ROI branch below depends on the count and
    // the name parts that it leaves in the job.
    const recording::FileName part = NamePart(job, snapshot, alarms);
    // Kept in a local because the job's flag is cleared at the end of this method.
    const bool first = job.m_bFirstFrame;
    const std::uint32_t k = job.m_nKind;
    bool ok = true;
    if (!settings.m_bAutomaticFileName && !job.m_strFullPath.isEmpty() &&
        (k == kExportCSV || k == kExportBMP || k == kExportPNG || k == kExportJPEG || k == kExportSingleFrame)) {
        job.m_strNamedPath = MakeUniqueFileName(job);
        snapshot.m_strPath = job.m_strNamedPath;
        ok = !snapshot.m_strPath.isEmpty();
        if (!ok)
            snapshot.m_strNameFault =
                QStringLiteral("no free numbered name beside %1").arg(shownname::IsolatedPath(job.m_strFullPath));
        // A folder the user chose elsewhere is watched too, so its end notice tells the drive's state.
        if (first)
            WatchFolder(job.m_strFolder);
    } else if (k == kAlarmROIsCSV || k == kAlarmStatROIsCSV) {
        // Alarm ROI files are new for every frame. The statistics files are named at the first
        // frame only and keep those names, so later frames go to the same files. Slots past the
        // condition count are blanked.
        if (k == kAlarmROIsCSV || first) {
            for (int i = 0; i < kOutputConditionRois; ++i)
                job.m_strNamedROIPaths[std::size_t(i)] =
                    i < job.m_nConditionCount
                        ? JoinInside(folder, AutomaticName(job.m_strROINameParts[std::size_t(i)]).Fixed(ext),
                                     &snapshot.m_strNameFault)
                        : QString();
        }
        snapshot.m_roiPaths = job.m_strNamedROIPaths;
        // One missing name fails the whole set; with no conditions there is nothing to miss and
        // the result stays true.
        for (int i = 0; i < job.m_nConditionCount; ++i)
            ok = ok && !snapshot.m_roiPaths[std::size_t(i)].isEmpty();
    } else if (k == kRecordStatROICSV && !first) {
        // Later frames of the record reuse the name made at the first one, so its rows gather in
        // one file.
        snapshot.m_strPath = job.m_strNamedPath;
        ok = !snapshot.m_strPath.isEmpty();
    } else {
        // Each frame gets a name with a stamp of its own, so a recurring record makes a new file
        // every time.
        job.m_strNamedPath =
            JoinInside(folder, recording::FileName(AutomaticName(part)).Fixed(ext), &snapshot.m_strNameFault);
        snapshot.m_strPath = job.m_strNamedPath;
        ok = !snapshot.m_strPath.isEmpty();
    }
    // The start is told by the job's thread once its first file is open.
    if (first)
        job.m_bFirstFrame = 0;
    return ok;
}

// ---- filling ----------------------------------------------------------------------------------

void COutputListManager::FillFrameInfo(_output_data_info_& job, _output_frame_info_& snapshot,
                                       const _output_frame_view_& frame,
                                       const std::vector<_output_alarm_info_>& alarms) {
    // A frame of another size than the job's (a reconnect to another camera) leaves zeroes.
    if (frame.m_nWidth != job.m_nWidth || frame.m_nHeight != job.m_nHeight) {
        DebugTrace("[ %d ] [ %s ] Frame %d x %d does not fit the job's %d x %d.", m_nScreenIdx,
                   "COutputListManager::FillFrameInfo", frame.m_nWidth, frame.m_nHeight, job.m_nWidth, job.m_nHeight);
        return;
    }
    // The copies below take their length from the snapshot's buffers, not from the frame's, which
    // is why the size check has to come first.
    const std::size_t plane = snapshot.m_temp.size();
    const auto copyTemp = [&] {
        if (frame.m_pTemp)
            std::memcpy(snapshot.m_temp.data(), frame.m_pTemp, plane * sizeof(float));
    };
    const auto copyMask = [&] {
        if (!Source()->GetROIMask(snapshot.m_roiMask.data())) {
            DebugTrace("[ %d ] QISPSDK_GetROIMask Fail.", m_nScreenIdx);
            // A failed call may leave part of a mask behind, so all of it is cleared.
            std::fill(snapshot.m_roiMask.begin(), snapshot.m_roiMask.end(), 0u);
        }
    };
    // Each kind copies only what its writer reads, because the copying is done while m_lock is
    // held.
    switch (job.m_nKind) {
    case kExportCSV:
    case kExportIsotherm:
    case kRecordCSV:
    case kAlarmCSV: copyTemp(); break;
    case kExportBMP:
    case kExportPNG:
    case kExportJPEG:
    case kRecordImage:
    case kAlarmImage: {
        if (frame.m_pGreyScale)
            std::memcpy(snapshot.m_greyScale.data(), frame.m_pGreyScale, sizeof snapshot.m_greyScale);
        if (frame.m_pColour)
            std::memcpy(snapshot.m_colour.data(), frame.m_pColour, plane * sizeof(std::uint32_t));
        snapshot.m_nROICount = 0;
        for (int i = 0; i < kOutputRoiSlots; ++i) {
            // The slots that stand for the whole frame and the zoom are left out of the picture's
            // ROIs. The others are packed without gaps, so the slot in m_roi is not the ROI's
            // index.
            if (i == frame.m_nFrameROIIdx || i == frame.m_nZoomROIIdx)
                continue;
            _output_roi_info_ roi;
            if (Source()->GetROI(i, roi))
                snapshot.m_roi[std::size_t(snapshot.m_nROICount++)] = std::move(roi);
        }
        if (frame.m_bMinMax) {
            snapshot.m_fMin = frame.m_fMin;
            snapshot.m_fMax = frame.m_fMax;
            snapshot.m_fMinX = frame.m_fMinX;
            snapshot.m_fMinY = frame.m_fMinY;
            snapshot.m_fMaxX = frame.m_fMaxX;
            snapshot.m_fMaxY = frame.m_fMaxY;
        } else {
            snapshot.m_fMin = snapshot.m_fMax = 0;
            snapshot.m_fMinX = snapshot.m_fMinY = snapshot.m_fMaxX = snapshot.m_fMaxY = 0;
        }
        snapshot.m_alarms = alarms;
        Source()->GetViewFacts(snapshot);
        // Fetched only when the option is on; DrawOutputImage skips a null drawing. The option is
        // read from the snapshot, so its settings must be in place before.
        snapshot.m_roiDrawing = snapshot.m_settings.m_bShowROI ? Source()->GetROIDrawing() : nullptr;
        snapshot.m_colorBar = snapshot.m_settings.m_bIncColorBar ? Source()->GetColorBarDrawing() : nullptr;
        break;
    }
    case kExportROICSV:
    case kRecordROICSV: {
        copyMask();
        // A ROI with temperatures of its own is written from those, otherwise from the frame's.
        const float* local = Source()->GetLocalTemp(job.m_nROIIdx);
        if (local)
            std::memcpy(snapshot.m_temp.data(), local, plane * sizeof(float));
        else
            copyTemp();
        _output_roi_info_ roi;
        if (Source()->GetROI(job.m_nROIIdx, roi)) {
            snapshot.m_roiBox = {roi.m_nLeft, roi.m_nTop, roi.m_nRight, roi.m_nBottom};
            ClampBox(snapshot.m_roiBox, job.m_nWidth, job.m_nHeight);
        } else {
            snapshot.m_roiBox = {0, 0, -1, -1}; // the ROI is gone: an empty file
        }
        break;
    }
    case kExportSingleFrame:
    case kAlarmSingleFrame:
        if (frame.m_pCamData)
            snapshot.m_camData = *frame.m_pCamData;
        // The struct copied above still points at the source's buffers. From here it points at the
        // snapshot's own, so the writer does not depend on the frame once this pass is over.
        snapshot.m_camData.pFrame = snapshot.m_raw.data();
        // Counted in 16-bit values, not bytes; the copy below multiplies by their size.
        snapshot.m_camData.frameCapacity = std::uint32_t(snapshot.m_raw.size());
        snapshot.m_camData.pStaging = nullptr;
        if (frame.m_pRaw)
            std::memcpy(snapshot.m_raw.data(), frame.m_pRaw, snapshot.m_raw.size() * sizeof(std::uint16_t));
        Source()->GetViewFacts(snapshot);
        break;
    case kRecordStatROICSV: {
        // The ROI's values are all this record needs, so no pixels are copied. A ROI that is gone
        // leaves the count at 0.
        snapshot.m_nROICount = 0;
        _output_roi_info_ roi;
        if (Source()->GetROI(job.m_nROIIdx, roi)) {
            snapshot.m_roi[0] = std::move(roi);
            snapshot.m_nROICount = 1;
        }
        break;
    }
    case kAlarmROIsCSV: {
        copyMask();
        bool needFrame = false;
        for (int i = 0; i < job.m_nConditionCount; ++i) {
            const float* local = Source()->GetLocalTemp(job.m_conditionROIIdx[std::size_t(i)]);
            // Tells the writer for each slot whether to read its own temperatures or the frame's,
            // which are copied once below for all slots without any.
            snapshot.m_bRoiTempLocal[std::size_t(i)] = local != nullptr;
            if (local)
                std::memcpy(snapshot.m_roiTemp[std::size_t(i)].data(), local, plane * sizeof(float));
            else
                needFrame = true;
        }
        if (needFrame)
            copyTemp();
        break;
    }
    default: break;
    }
}

// ---- writing ----------------------------------------------------------------------------------

bool COutputListManager::WriteOutput(_output_data_info_& job, _output_frame_info_& snapshot,
                                     OutputWriteResult& result) {
    // Runs on the job's thread with the snapshot alone as its frame data. Each case leaves the
    // path it really used in the job, from where the end notice takes it.
    switch (job.m_nKind) {
    case kExportCSV:
    case kRecordCSV:
    case kAlarmCSV: {
        // A copy, because the writer changes it when the name is taken and the file gets a
        // numbered one.
        QString path = snapshot.m_strPath;
        const bool ok = OutputFrameCSV(path, snapshot, &result);
        job.m_strFilePath = path;
        return ok;
    }
    case kExportIsotherm: {
        // The bounds are the isotherm's when the file is written, not when the job was made.
        float low = 0, high = 0;
        IOutputFrameSource* source = Source();
        if (!source || !source->GetIsothermBounds(job.m_nIsoIdx, low, high)) {
            DebugTrace("[ %d ] [ %s ] Isotherm %d is gone: no file.", m_nScreenIdx, "COutputListManager::WriteOutput",
                       job.m_nIsoIdx + 1);
            // No file was tried, so result stays empty and the job ends as failed without a system
            // error.
            return false;
        }
        QString path = snapshot.m_strPath;
        const bool ok = OutputIsothermCSV(path, snapshot, low, high, &result);
        job.m_strFilePath = path;
        return ok;
    }
    case kExportBMP:
    case kExportPNG:
    case kExportJPEG:
    case kRecordImage:
    case kAlarmImage: {
        // The order is fixed: the layout depends on the options, and the drawing on the layout.
        CopyImageOptions(job, snapshot.m_settings);
        CalcImageLayout(job, snapshot);
        QString path = snapshot.m_strPath;
        const bool ok = OutputImage(snapshot, job, path, &result);
        job.m_strFilePath = path;
        return ok;
    }
    case kExportROICSV:
    case kRecordROICSV: {
        QString path = snapshot.m_strPath;
        // The -1 says that no condition slot is meant; the alarm case below passes its slot there.
        const bool ok = OutputROICSV(path, snapshot, job.m_nROIIdx, -1, &result);
        job.m_strFilePath = path;
        return ok;
    }
    case kExportSingleFrame:
    case kAlarmSingleFrame: {
        QString path = snapshot.m_strPath;
        const bool ok = OutputSingleFrame(job, snapshot, path, &result);
        job.m_strFilePath = path;
        return ok;
    }
    case kRecordStatROICSV:
        // The path goes in unchanged and is kept before the write, so a failure can still name the
        // file.
        job.m_strFilePath = snapshot.m_strPath;
        return OutputStatROICSV(snapshot.m_strPath, snapshot, job.m_nROIIdx, &result);
    case kAlarmROIsCSV: {
        bool ok = true;
        for (int i = 0; i < snapshot.m_nConditionCount; ++i) {
            QString path = snapshot.m_roiPaths[std::size_t(i)];
            // The write stands left of the &&, so it is done for every ROI even after one has
            // failed; turned round, the first failure would skip the rest.
            ok = OutputROICSV(path, snapshot, snapshot.m_conditionROIIdx[std::size_t(i)], i, &result) && ok;
            job.m_strROIFilePaths[std::size_t(i)] = path;
        }
        return ok;
    }
    case kAlarmStatROIsCSV: {
        bool ok = true;
        for (int i = 0; i < snapshot.m_nConditionCount; ++i) {
            // As above, one failed file fails the result but does not keep the other ROIs from
            // being written.
            ok = OutputStatROICSV(snapshot.m_roiPaths[std::size_t(i)], snapshot,
                                  snapshot.m_conditionROIIdx[std::size_t(i)], &result) &&
                 ok;
            job.m_strROIFilePaths[std::size_t(i)] = snapshot.m_roiPaths[std::size_t(i)];
        }
        return ok;
    }
    default: return false;
    }
}
