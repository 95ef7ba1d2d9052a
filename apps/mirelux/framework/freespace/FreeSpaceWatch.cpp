/*
 * Watches the free space of a list of drives and tells each screen that writes to one when it runs
 * short, fills up or cannot be read. GetFreeSpaceofDrive takes the readings and moves each drive
 * between states; CheckBeforeWrite uses the stored state to allow or refuse an output. Both
 * announce through per-drive counters, so a notice comes once per screen and a box once per drive
 * until the episode ends and the counters return to zero. m_csDrive guards the drive records and
 * hooks. Screens are asked for their paths before it is taken, and notices are created after it is
 * released.
 */
#include "framework/freespace/FreeSpaceWatch.h"

#include "common/DebugTrace.h"
#include "framework/msgbox/MsgBoxInfo.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <tuple>

namespace {

constexpr int kTypeError = 16;
constexpr int kTypeWarning = 48;

// Bounds in megabytes: at or below `low` a drive is full, from `high` on it is good, and between
// them it runs short.
struct Limits {
    std::uint32_t low;
    std::uint32_t high;
};

Limits LimitsOf(bool systemDrive) {
    return systemDrive ? Limits{10540, 16240} : Limits{300, 6000};
}

// Returns nothing on failure, not zero: zero would classify the drive as full and stop its
// outputs, while an unknown reading lets them go on.
std::optional<std::uint64_t> FileSystemFreeBytes(const QString& drive) {
    struct statvfs vfs {};
    if (::statvfs(drive.toStdString().c_str(), &vfs) != 0) {
        // Saved first, since later calls may change errno.
        const int err = errno;
        DebugTrace("[ %s ] GetDiskFreeSpaceEx Fail. errCode[ %d ], errMsg[ %s ]", "CUtilManager::GetFreeSpaceofDrive",
                   err, std::strerror(err));
        return std::nullopt;
    }
    // What this program may still write.
    return std::uint64_t(vfs.f_bavail) * vfs.f_frsize;
}

} // namespace

CFreeSpaceWatch& CFreeSpaceWatch::GetInstance() {
    static CFreeSpaceWatch instance;
    return instance;
}

// Fills each hook that was not given, so the rest of the class can call them without a test. The
// default outputPath knows no screen, which makes CheckBeforeWrite refuse every write until
// BindScreens supplies a real one.
CFreeSpaceWatch::CFreeSpaceWatch(Hooks hooks) : m_hooks(std::move(hooks)) {
    if (!m_hooks.freeBytes)
        m_hooks.freeBytes = FileSystemFreeBytes;
    if (!m_hooks.driveOf)
        m_hooks.driveOf = [](const QString& path) { return DriveRootOf(path); };
    if (!m_hooks.systemDrive)
        m_hooks.systemDrive = [] { return DriveRootOf(CUtilManager::GetSystemDrive()); };
    if (!m_hooks.outputPath)
        m_hooks.outputPath = [](int) { return std::optional<QString>(); };
    if (!m_hooks.addNotify)
        m_hooks.addNotify = [](int, const QString&, QWidget*, const QString&, COLORREF) {
            return std::shared_ptr<_cam_notify_>();
        };
    if (!m_hooks.showBox)
        m_hooks.showBox = [](std::unique_ptr<_msgbox_info_>) {};
}

// An empty argument keeps the hook already in place, unlike SetFreeSpaceSource, where an empty
// source brings back the file system reading.
void CFreeSpaceWatch::BindScreens(OutputPathSource outputPath, AddNotifyFn addNotify, ShowBoxFn showBox) {
    qv::MutexLock lock(m_csDrive);
    if (outputPath)
        m_hooks.outputPath = std::move(outputPath);
    if (addNotify)
        m_hooks.addNotify = std::move(addNotify);
    if (showBox)
        m_hooks.showBox = std::move(showBox);
}

void CFreeSpaceWatch::SetFreeSpaceSource(FreeBytesSource source) {
    qv::MutexLock lock(m_csDrive);
    m_hooks.freeBytes = source ? std::move(source) : FreeBytesSource(FileSystemFreeBytes);
}

// Finds the mount point that holds a path, which need not exist yet. With a file system mounted on
// /mnt/data, "/mnt/data/rec/new" first climbs to the nearest existing folder, then up while the
// device number stays the same, and gives "/mnt/data/". The result always ends in a slash unless
// it is empty, because drives are compared as plain text.
QString CFreeSpaceWatch::DriveRootOf(const QString& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(path.toStdString()), ec);
    // The empty result is one that AddWatchDrive ignores.
    if (ec)
        return {};
    while (!p.empty() && !std::filesystem::exists(p, ec))
        p = p.parent_path();
    struct stat st {};
    if (p.empty() || ::stat(p.c_str(), &st) != 0)
        return QStringLiteral("/");
    const dev_t dev = st.st_dev;
    // The file system root has no relative part, which ends the climb there; otherwise it ends
    // below the first parent on another device.
    while (p.has_relative_path()) {
        std::filesystem::path parent = p.parent_path();
        struct stat ps {};
        if (::stat(parent.c_str(), &ps) != 0 || ps.st_dev != dev)
            break;
        p = parent;
    }
    QString root = QString::fromStdString(p.string());
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

CFreeSpaceWatch::~CFreeSpaceWatch() = default;

// For a drive other than the system drive, 300 MB is an error, 301 to 5999 a warning and 6000
// good. A missing reading is a state of its own.
int CFreeSpaceWatch::Classify(std::optional<std::uint32_t> freeMB, bool systemDrive) {
    if (!freeMB)
        return kStateUnknown;
    const Limits limits = LimitsOf(systemDrive);
    if (*freeMB <= limits.low)
        return kStateError;
    if (*freeMB < limits.high)
        return kStateWarning;
    return kStateGood;
}

void CFreeSpaceWatch::AddWatchDrive(const QString& drive) {
    if (drive.isEmpty())
        return;
    // Held across the search and the insertion, so two callers cannot both add the drive.
    // InsertWatchDrive takes the same lock again, so it must be one that a thread can re-enter.
    qv::MutexLock lock(m_csDrive);
    if (!FindLocked(drive))
        InsertWatchDrive(drive);
}

void CFreeSpaceWatch::InsertWatchDrive(const QString& drive) {
    qv::MutexLock lock(m_csDrive);
    // Held by pointer, so a record keeps its address when the vector grows. Duplicates are not
    // checked here; AddWatchDrive does that.
    auto record = std::make_unique<Drive>();
    record->m_strDrive = drive;
    m_vecWatchDrives.push_back(std::move(record));
}

// The caller holds m_csDrive and uses the result only while it does. The match is on the whole
// text, so the drive must be spelled as it was when added.
CFreeSpaceWatch::Drive* CFreeSpaceWatch::FindLocked(const QString& drive) const {
    for (const auto& d : m_vecWatchDrives)
        if (d->m_strDrive == drive)
            return d.get();
    return nullptr;
}

int CFreeSpaceWatch::GetDriveState(const QString& path) const {
    // The path is turned into a drive before the lock is taken, so the file system is not queried
    // under it.
    const QString drive = HookOf(&Hooks::driveOf)(path);
    qv::MutexLock lock(m_csDrive);
    const Drive* d = FindLocked(drive);
    return d ? d->m_nState : kStateUnknown;
}

// Hands out values, not the record, so the caller needs no lock. A free space of 0 can also mean
// that the reading failed; only the state tells the two apart.
std::optional<CFreeSpaceWatch::DriveSnapshot> CFreeSpaceWatch::FindWatchDrive(const QString& drive) const {
    qv::MutexLock lock(m_csDrive);
    if (const Drive* d = FindLocked(drive))
        return DriveSnapshot{d->m_nFreeMB, d->m_nState};
    return std::nullopt;
}

// Starts the fade of the notices still alive and empties their slots. The slots are weak, so one
// whose notice is already gone is simply cleared. The counters are separate, and a screen can be
// told again only after ZeroCounts.
void CFreeSpaceWatch::EndNotices(Drive& d, NoticeSlots field) {
    for (std::weak_ptr<_cam_notify_>& weak : d.*field) {
        if (auto notice = weak.lock())
            notice->End();
        weak.reset();
    }
}

void CFreeSpaceWatch::ZeroCounts(Drive& d, CountSlots field) {
    for (std::atomic<int>& count : d.*field)
        count = 0;
}

// Ends only the error half. The warning counters stay, so a drive that goes from full back to
// short does not repeat the warning to screens that have had it, while filling up again is
// announced anew.
void CFreeSpaceWatch::EndErrorEpisode(Drive& d) {
    d.m_nErrorBox = 0;
    EndNotices(d, &Drive::m_liveError);
    EndNotices(d, &Drive::m_playerError);
    ZeroCounts(d, &Drive::m_nLiveError);
    ZeroCounts(d, &Drive::m_nPlayerError);
}

// Forgets everything said about the drive, including which screens left it while being told, so
// the next shortage starts from nothing.
void CFreeSpaceWatch::EndEpisode(Drive& d) {
    d.m_liveLeft.fill(std::nullopt);
    d.m_playerLeft.fill(std::nullopt);
    d.m_nWarningBox = 0;
    d.m_nErrorBox = 0;
    EndNotices(d, &Drive::m_liveWarning);
    EndNotices(d, &Drive::m_liveError);
    EndNotices(d, &Drive::m_playerWarning);
    EndNotices(d, &Drive::m_playerError);
    ZeroCounts(d, &Drive::m_nLiveWarning);
    ZeroCounts(d, &Drive::m_nLiveError);
    ZeroCounts(d, &Drive::m_nPlayerWarning);
    ZeroCounts(d, &Drive::m_nPlayerError);
}

// One round of the watch. Under the lock it only collects what has to be said; the notices follow
// after the release, because creating them calls into the screens.
void CFreeSpaceWatch::GetFreeSpaceofDrive() {
    const QString systemRoot = HookOf(&Hooks::systemDrive)();
    // Screens still showing a drive's warning when it fills: (screen, drive, window).
    std::vector<std::tuple<int, QString, QPointer<QWidget>>> filled;
    // Asked before the drive lock: the screens' records have locks of their own.
    std::array<std::optional<QString>, 2 * kSlots> outputDrives;
    for (int slot = 0; slot < kSlots; ++slot) {
        outputDrives[std::size_t(slot)] = DriveOfScreen(slot);
        outputDrives[std::size_t(kSlots + slot)] = DriveOfScreen(kPlayerBase + slot);
    }
    std::vector<std::tuple<int, QString, QPointer<QWidget>, int>> returned;
    {
        qv::MutexLock lock(m_csDrive);
        // Runs first, so the two steps after it work with the new states, and warnings are
        // gathered before a moved screen's slots are emptied.
        CheckDrivesLocked(systemRoot, filled);
        ForgetMovedScreensLocked(outputDrives);
        TakeReturnedScreensLocked(outputDrives, returned);
    }
    // A full drive is told on every screen that was told it runs short, writing or not. The error
    // counts first, so a writer that asks meanwhile adds no second notice.
    for (const auto& [screenIdx, drive, window] : filled)
        if (CountDriveErrorNotice(screenIdx))
            NotifyDiskSpaceError(screenIdx, drive, window.data());
    // A screen back on a drive still short or full hears of it again, as it did before it left.
    for (const auto& [screenIdx, drive, window, state] : returned) {
        if (state == kStateError && CountDriveErrorNotice(screenIdx))
            NotifyDiskSpaceError(screenIdx, drive, window.data());
        else if (state == kStateWarning && CountDriveWarningNotice(screenIdx))
            NotifyDiskSpaceWarning(screenIdx, drive, window.data());
    }
}

// Reads each drive, ends the episodes its new state closes, and lists the screens whose warning
// must turn into an error. The caller holds m_csDrive, so the hook is called directly.
void CFreeSpaceWatch::CheckDrivesLocked(const QString& systemRoot,
                                        std::vector<std::tuple<int, QString, QPointer<QWidget>>>& filled) {
    for (const auto& record : m_vecWatchDrives) {
        Drive& d = *record;
        // The shift by 20 turns bytes into megabytes, rounding down: 6291456000 bytes give 6000.
        // The cap keeps a huge drive from wrapping round to a small number in 32 bits.
        const std::optional<std::uint64_t> bytes = m_hooks.freeBytes(d.m_strDrive);
        std::optional<std::uint32_t> mb;
        if (bytes)
            mb = std::uint32_t(std::min<std::uint64_t>(*bytes >> 20, 0xFFFFFFFFu));
        d.m_nFreeMB = mb.value_or(0);
        const int previous = d.m_nState;
        const int state = Classify(mb, d.m_strDrive == systemRoot);
        // A reading that comes or goes starts a new episode, so the notices say what is known.
        if (previous != state && (previous == kStateUnknown || state == kStateUnknown))
            EndEpisode(d);
        // Applies on every round in this state, which is harmless once the error slots and
        // counters are empty. The return to good acts only on the change.
        if (state == kStateWarning)
            EndErrorEpisode(d);
        else if (state == kStateGood && previous != kStateGood)
            EndEpisode(d);
        // Only on the step from short to full. A notice that is gone or already fading is no
        // longer in front of the user, so its screen is left out and hears of the full drive at
        // its next write.
        if (state == kStateError && previous == kStateWarning)
            for (NoticeSlots field : {&Drive::m_liveWarning, &Drive::m_playerWarning})
                for (const std::weak_ptr<_cam_notify_>& weak : d.*field)
                    if (const auto notice = weak.lock(); notice && !notice->m_bFading)
                        filled.emplace_back(notice->m_nScreenIdx, d.m_strDrive, notice->m_hWnd);
        d.m_nState = state;
    }
}

// Clears what a drive holds for screens that now write to another one. The caller holds m_csDrive,
// and outputDrives was gathered before it was taken.
void CFreeSpaceWatch::ForgetMovedScreensLocked(const std::array<std::optional<QString>, 2 * kSlots>& outputDrives) {
    for (const auto& record : m_vecWatchDrives) {
        Drive& d = *record;
        for (std::size_t slot = 0; slot < std::size_t(kSlots); ++slot) {
            for (const bool player : {false, true}) {
                const std::optional<QString>& now = outputDrives[player ? kSlots + slot : slot];
                // No value means the screen has no record; its slots are left for
                // TakeReturnedScreensLocked and the episode ends.
                if (!now || *now == d.m_strDrive)
                    continue;
                // The screen writes elsewhere now: what this drive told it no longer concerns it, and a
                // return to the drive is told afresh.
                for (NoticeSlots field : player ? std::array{&Drive::m_playerWarning, &Drive::m_playerError}
                                                : std::array{&Drive::m_liveWarning, &Drive::m_liveError}) {
                    // Only a notice still alive leaves a mark for the return. Without a mark, the
                    // zeroed counters below still let the next write tell the screen again.
                    if (auto notice = (d.*field)[slot].lock()) {
                        notice->End();
                        (player ? d.m_playerLeft : d.m_liveLeft)[slot] = notice->m_hWnd;
                    }
                    (d.*field)[slot].reset();
                }
                // Only the screen's own counters go back to zero. The box counters belong to the
                // drive and other screens may share them.
                for (CountSlots field : player ? std::array{&Drive::m_nPlayerWarning, &Drive::m_nPlayerError}
                                               : std::array{&Drive::m_nLiveWarning, &Drive::m_nLiveError})
                    (d.*field)[slot] = 0;
            }
        }
    }
}

// Lists the screens that are back on a drive they left while it was telling them something, with
// the state to announce. The mark is used up here, so a return is announced once at most.
void CFreeSpaceWatch::TakeReturnedScreensLocked(
    const std::array<std::optional<QString>, 2 * kSlots>& outputDrives,
    std::vector<std::tuple<int, QString, QPointer<QWidget>, int>>& returned) {
    for (const auto& record : m_vecWatchDrives) {
        Drive& d = *record;
        for (std::size_t slot = 0; slot < std::size_t(kSlots); ++slot) {
            for (const bool player : {false, true}) {
                // Empty means the screen did not leave with a live notice. A set value may still
                // hold a null pointer, when the window has been destroyed since.
                std::optional<QPointer<QWidget>>& left = (player ? d.m_playerLeft : d.m_liveLeft)[slot];
                const std::optional<QString>& now = outputDrives[player ? kSlots + slot : slot];
                if (!left)
                    continue;
                // Still elsewhere; a closed screen (no record) forgets what it was told.
                if (now && *now != d.m_strDrive)
                    continue;
                // A drive that is good or unreadable by now brings no announcement, but the mark
                // is dropped all the same.
                if (now && (d.m_nState == kStateWarning || d.m_nState == kStateError))
                    returned.emplace_back(int(slot) + (player ? kPlayerBase : 0), d.m_strDrive, *left, d.m_nState);
                left.reset();
            }
        }
    }
}

// Splits a screen number into a slot and its kind: kPlayerBase + 2 gives slot 2 of the players.
// Outside both ranges it returns -1 and leaves *player unset, so callers initialise it.
int CFreeSpaceWatch::SlotOf(int screenIdx, bool* player) {
    if (screenIdx >= 0 && screenIdx < kSlots) {
        *player = false;
        return screenIdx;
    }
    if (screenIdx >= kPlayerBase && screenIdx < kPlayerBase + kSlots) {
        *player = true;
        return screenIdx - kPlayerBase;
    }
    return -1;
}

// Empty when the screen has no record, which callers treat differently from a drive that is not
// watched.
std::optional<QString> CFreeSpaceWatch::DriveOfScreen(int screenIdx) const {
    const std::optional<QString> path = HookOf(&Hooks::outputPath)(screenIdx);
    if (!path)
        return std::nullopt;
    return HookOf(&Hooks::driveOf)(*path);
}

// True only for the first caller since the counter was last zeroed, so whoever gets true must make
// the announcement. A screen without a record, or on an unwatched drive, gets false.
bool CFreeSpaceWatch::CountOnScreenDrive(int screenIdx, const std::function<std::atomic<int>&(Drive&)>& counter) {
    // Asked before the drive lock: the screens' records have locks of their own.
    const std::optional<QString> drive = DriveOfScreen(screenIdx);
    if (!drive)
        return false;
    qv::MutexLock lock(m_csDrive);
    Drive* d = FindLocked(*drive);
    // fetch_add returns the value before the addition: three calls see 0, 1 and 2, and only the
    // first is told to go ahead.
    return d && counter(*d).fetch_add(1) == 0;
}

// Counts per screen: the two member pointers name the live and the player array, and the slot
// picks the entry.
bool CFreeSpaceWatch::CountFirst(int screenIdx, CountSlots live, CountSlots player) {
    bool isPlayer = false;
    const int slot = SlotOf(screenIdx, &isPlayer);
    if (slot < 0)
        return false;
    return CountOnScreenDrive(
        screenIdx, [&](Drive& d) -> std::atomic<int>& { return (d.*(isPlayer ? player : live))[std::size_t(slot)]; });
}

// One counter for the whole drive, so with several screens writing to it the box comes up only
// once.
bool CFreeSpaceWatch::CountFirstBox(int screenIdx, std::atomic<int> Drive::*count) {
    return CountOnScreenDrive(screenIdx, [&](Drive& d) -> std::atomic<int>& { return d.*count; });
}

bool CFreeSpaceWatch::CountDriveWarningNotice(int screenIdx) {
    return CountFirst(screenIdx, &Drive::m_nLiveWarning, &Drive::m_nPlayerWarning);
}

bool CFreeSpaceWatch::CountDriveErrorNotice(int screenIdx) {
    return CountFirst(screenIdx, &Drive::m_nLiveError, &Drive::m_nPlayerError);
}

bool CFreeSpaceWatch::CountDriveWarningBox(int screenIdx) {
    return CountFirstBox(screenIdx, &Drive::m_nWarningBox);
}

bool CFreeSpaceWatch::CountDriveErrorBox(int screenIdx) {
    return CountFirstBox(screenIdx, &Drive::m_nErrorBox);
}

// Remembers a notice so that it can be ended later. The slot is weak and does not keep it alive.
// The drive is looked up again, since the lock was not held while the notice was made.
void CFreeSpaceWatch::Record(int screenIdx, const QString& drive, const std::shared_ptr<_cam_notify_>& notice,
                             NoticeSlots live, NoticeSlots player) {
    bool isPlayer = false;
    const int slot = SlotOf(screenIdx, &isPlayer);
    if (slot < 0)
        return;
    qv::MutexLock lock(m_csDrive);
    if (Drive* d = FindLocked(drive))
        ((*d).*(isPlayer ? player : live))[std::size_t(slot)] = notice;
}

void CFreeSpaceWatch::NotifyDiskSpaceWarning(int screenIdx, const QString& drive, QWidget* window) {
    const QString text = QStringLiteral("[ %1 ] Insufficient hard disk space !").arg(shownname::IsolatedPath(drive));
    // Taken out first and called without holding m_csDrive here; Record takes the lock afterwards.
    const auto addNotify = HookOf(&Hooks::addNotify);
    auto notice = addNotify(screenIdx, text, window, QStringLiteral("DISK_FREESPACE_NOT_ENOUGH_WAR"), kColourWarning);
    Record(screenIdx, drive, notice, &Drive::m_liveWarning, &Drive::m_playerWarning);
}

// Shares the warning slots and counters with NotifyDiskSpaceWarning. The two do not hide each
// other, because CheckDrivesLocked ends the episode whenever a drive changes between unknown and
// known.
void CFreeSpaceWatch::NotifyDiskSpaceUnknown(int screenIdx, const QString& drive, QWidget* window) {
    const QString text =
        QStringLiteral("[ %1 ] Free hard disk space cannot be read !").arg(shownname::IsolatedPath(drive));
    const auto addNotify = HookOf(&Hooks::addNotify);
    auto notice = addNotify(screenIdx, text, window, QStringLiteral("DISK_FREESPACE_UNKNOWN_WAR"), kColourWarning);
    Record(screenIdx, drive, notice, &Drive::m_liveWarning, &Drive::m_playerWarning);
}

// Besides showing the error, it fades the warnings of all watched drives on all screens, not just
// those of this drive. The warning counters are left alone, so those screens are not warned again
// in the same episode.
void CFreeSpaceWatch::NotifyDiskSpaceError(int screenIdx, const QString& drive, QWidget* window) {
    const QString text = QStringLiteral("[ %1 ] No free hard disk space !").arg(shownname::IsolatedPath(drive));
    const auto addNotify = HookOf(&Hooks::addNotify);
    auto notice = addNotify(screenIdx, text, window, QStringLiteral("DISK_FREESPACE_NOT_ENOUGH_ERR"), kColourError);
    Record(screenIdx, drive, notice, &Drive::m_liveError, &Drive::m_playerError);
    qv::MutexLock lock(m_csDrive);
    for (const auto& d : m_vecWatchDrives) {
        EndNotices(*d, &Drive::m_liveWarning);
        EndNotices(*d, &Drive::m_playerWarning);
    }
}

// Hands the box over to the hook, which owns it from then on.
void CFreeSpaceWatch::PostBox(const QString& caption, const QString& text, int type) {
    auto info = std::make_unique<_msgbox_info_>();
    info->caption = caption;
    info->text = text;
    info->type = type;
    HookOf (&Hooks::showBox)(std::move(info));
}

void CFreeSpaceWatch::ShowDiskSpaceWarningBox(const QString& drive) {
    PostBox(QStringLiteral("Insufficient hard disk space !"),
            QStringLiteral("[ WARNING ] %1 drive has insufficient disk space. Free up space on your hard disk, If this "
                           "condition persists, all file outpus will stop.")
                .arg(shownname::IsolatedPath(drive)),
            kTypeWarning);
}

void CFreeSpaceWatch::ShowDiskSpaceErrorBox(const QString& drive) {
    PostBox(QStringLiteral("No free hard disk space !"),
            QStringLiteral("[ ERROR ] %1 Drive disk is full. Stop all file outpus. Please restart the program after "
                           "you have free disk space.")
                .arg(shownname::IsolatedPath(drive)),
            kTypeError);
}

// The promise that outputs go on matches CheckBeforeWrite, which returns true for an unknown
// state.
void CFreeSpaceWatch::ShowDiskSpaceUnknownBox(const QString& drive) {
    PostBox(QStringLiteral("Free hard disk space cannot be read !"),
            QStringLiteral("[ WARNING ] The free space of the %1 drive cannot be read. File outputs go on; check that "
                           "the drive is available.")
                .arg(shownname::IsolatedPath(drive)),
            kTypeWarning);
}

// Lets go of the notices without ending them, so those on screen run out on their own time.
// Drives, readings and states stay, and with the counters at zero the next write on a short drive
// is announced again.
void CFreeSpaceWatch::ResetDriveNotices() {
    qv::MutexLock lock(m_csDrive);
    for (const auto& record : m_vecWatchDrives) {
        Drive& d = *record;
        for (NoticeSlots field :
             {&Drive::m_liveWarning, &Drive::m_liveError, &Drive::m_playerWarning, &Drive::m_playerError})
            for (auto& weak : d.*field)
                weak.reset();
        for (CountSlots counts :
             {&Drive::m_nLiveWarning, &Drive::m_nLiveError, &Drive::m_nPlayerWarning, &Drive::m_nPlayerError})
            ZeroCounts(d, counts);
        d.m_nWarningBox = 0;
        d.m_nErrorBox = 0;
        d.m_liveLeft.fill(std::nullopt);
        d.m_playerLeft.fill(std::nullopt);
    }
}

// Tells whether the screen may write, and announces the drive's state on the way. It relies on the
// last round of GetFreeSpaceofDrive and takes no new reading. Only a full drive or a screen
// without a record gives false.
bool CFreeSpaceWatch::CheckBeforeWrite(int screenIdx, QWidget* window) {
    const std::optional<QString> screenDrive = DriveOfScreen(screenIdx);
    if (!screenDrive)
        return false;
    const QString& drive = *screenDrive;
    // Copied out so that the lock is released before any notice or box is made; the counting and
    // recording below take it again.
    int state = kStateUnknown;
    {
        qv::MutexLock lock(m_csDrive);
        const Drive* d = FindLocked(drive);
        if (!d)
            return true; // not watched: nothing known against writing
        state = d->m_nState;
    }
    switch (state) {
    case kStateGood: return true;
    case kStateUnknown:
        if (CountDriveWarningNotice(screenIdx))
            NotifyDiskSpaceUnknown(screenIdx, drive, window);
        if (CountDriveWarningBox(screenIdx))
            ShowDiskSpaceUnknownBox(drive);
        return true;
    case kStateWarning:
        // Notice and box are counted apart: two screens writing to one short drive get a notice
        // each, but the box appears once.
        if (CountDriveWarningNotice(screenIdx))
            NotifyDiskSpaceWarning(screenIdx, drive, window);
        if (CountDriveWarningBox(screenIdx))
            ShowDiskSpaceWarningBox(drive);
        return true;
    // Classify yields four states, so what is left here is the full drive. The write is refused
    // every time, even when the notice and the box have already been shown.
    default:
        if (CountDriveErrorNotice(screenIdx))
            NotifyDiskSpaceError(screenIdx, drive, window);
        if (CountDriveErrorBox(screenIdx))
            ShowDiskSpaceErrorBox(drive);
        return false;
    }
}
