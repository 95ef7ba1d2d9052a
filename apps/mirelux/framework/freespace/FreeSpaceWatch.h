// Free-space watch of the output drives: states, warning and error episodes, notices and boxes.
#pragma once

#include "framework/camoption/CameraOptionInfo.h"
#include "framework/freespace/CamNotify.h"
#include "common/ThreadSafety.h"

#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

class QWidget;
struct _msgbox_info_;

class CFreeSpaceWatch {
public:
    static constexpr int kSlots = 4;
    static constexpr int kPlayerBase = kPlayerSlotBase;

    // Drive states.
    static constexpr int kStateUnknown = -1; // the free space could not be read
    static constexpr int kStateGood = 0;
    static constexpr int kStateWarning = 1;
    static constexpr int kStateError = 2;

    static constexpr COLORREF kColourWarning = 32767;
    static constexpr COLORREF kColourError = 255;

    // One watched drive (the file system that holds an output folder). The notices are the
    // screens'; the watch only keeps weak references to end them.
    struct _watch_drive_info_ {
        QString m_strDrive;
        std::uint32_t m_nFreeMB = 0;
        std::array<std::weak_ptr<_cam_notify_>, kSlots> m_liveWarning, m_liveError, m_playerWarning, m_playerError;
        std::array<std::atomic<int>, kSlots> m_nLiveWarning{}, m_nLiveError{}, m_nPlayerError{}, m_nPlayerWarning{};
        std::atomic<int> m_nWarningBox{0};
        std::atomic<int> m_nErrorBox{0};
        int m_nState = kStateGood;
        // Screens told of this episode whose output folder then left the drive, with the window
        // they were told in: a return while the episode lasts is told again.
        std::array<std::optional<QPointer<QWidget>>, kSlots> m_liveLeft, m_playerLeft;
    };

    // What a test or caller reads of a drive.
    struct DriveSnapshot {
        std::uint32_t freeMB = 0;
        int state = kStateGood;
    };

    using FreeBytesSource = std::function<std::optional<std::uint64_t>(const QString& drive)>;
    using OutputPathSource = std::function<std::optional<QString>(int screenIdx)>;
    using AddNotifyFn = std::function<std::shared_ptr<_cam_notify_>(int screenIdx, const QString& text, QWidget* window,
                                                                    const QString& key, COLORREF colour)>;
    using ShowBoxFn = std::function<void(std::unique_ptr<_msgbox_info_>)>;

    // Where the watch gets what lies outside it. Unset hooks use the file system and the system
    // drive; the screen hooks stay empty (no screens) until the screen manager binds them.
    struct Hooks {
        // Free bytes of the drive, or nothing when they cannot be read.
        FreeBytesSource freeBytes;
        std::function<QString(const QString& path)> driveOf;
        std::function<QString()> systemDrive;
        // Output path of a screen; nothing when the screen has no record.
        OutputPathSource outputPath;
        AddNotifyFn addNotify;
        // Hands a box to the main frame, which shows it and frees it.
        ShowBoxFn showBox;
    };

    // The program's watch, fed by the free-space thread and asked by the writers.
    static CFreeSpaceWatch& GetInstance();

    explicit CFreeSpaceWatch(Hooks hooks = {});
    ~CFreeSpaceWatch();
    CFreeSpaceWatch(const CFreeSpaceWatch&) = delete;
    CFreeSpaceWatch& operator=(const CFreeSpaceWatch&) = delete;

    // The screens the watch reports to: their output paths, notice lists and main frame.
    void BindScreens(OutputPathSource outputPath, AddNotifyFn addNotify, ShowBoxFn showBox);
    // Where free space is read; empty: the file system.
    void SetFreeSpaceSource(FreeBytesSource source);

    // The mount point that holds the path (or its nearest existing parent) plays the drive.
    [[nodiscard]] static QString DriveRootOf(const QString& path);

    // State of a free space in MiB on a drive with the given thresholds. Every value has a state:
    // up to and including the low limit is full (error), below the high limit is short (warning).
    [[nodiscard]] static int Classify(std::optional<std::uint32_t> freeMB, bool systemDrive);

    void AddWatchDrive(const QString& drive);
    void InsertWatchDrive(const QString& drive);
    // State of the drive of the path; -1 also when the drive is not watched.
    [[nodiscard]] int GetDriveState(const QString& path) const;
    [[nodiscard]] std::optional<DriveSnapshot> FindWatchDrive(const QString& drive) const;
    // One check of every watched drive.
    void GetFreeSpaceofDrive();

    // The first request of an episode on the drive of the screen's output path is true.
    bool CountDriveWarningNotice(int screenIdx);
    bool CountDriveErrorNotice(int screenIdx);
    bool CountDriveWarningBox(int screenIdx);
    bool CountDriveErrorBox(int screenIdx);

    void NotifyDiskSpaceWarning(int screenIdx, const QString& drive, QWidget* window);
    void NotifyDiskSpaceError(int screenIdx, const QString& drive, QWidget* window);
    void NotifyDiskSpaceUnknown(int screenIdx, const QString& drive, QWidget* window);
    void ShowDiskSpaceWarningBox(const QString& drive);
    void ShowDiskSpaceErrorBox(const QString& drive);
    void ShowDiskSpaceUnknownBox(const QString& drive);
    // A group opens: the old screens are gone, so their notices are forgotten (not ended).
    void ResetDriveNotices();

    // The writers' sequence before a write to the screen's output path: shows the notices and
    // boxes of the drive's state; true when the writer goes on writing.
    bool CheckBeforeWrite(int screenIdx, QWidget* window);

private:
    using Drive = _watch_drive_info_;
    using NoticeSlots = std::array<std::weak_ptr<_cam_notify_>, kSlots> Drive::*;
    using CountSlots = std::array<std::atomic<int>, kSlots> Drive::*;

    [[nodiscard]] Drive* FindLocked(const QString& drive) const QV_REQUIRES(m_csDrive);
    // The check's pass under the drive lock; gives the screens whose warning stands on a drive that
    // has just filled.
    void CheckDrivesLocked(const QString& systemRoot, std::vector<std::tuple<int, QString, QPointer<QWidget>>>& filled)
        QV_REQUIRES(m_csDrive);
    // Ends the notices and counts a screen keeps on drives its output folder no longer lies on:
    // outputDrives[slot] for live screens 0-3, then player screens, nothing without a record.
    void ForgetMovedScreensLocked(const std::array<std::optional<QString>, 2 * kSlots>& outputDrives)
        QV_REQUIRES(m_csDrive);
    // The screens whose output folder is back on a drive that told them of its episode before they
    // left it: (screen, drive, window, state).
    void TakeReturnedScreensLocked(const std::array<std::optional<QString>, 2 * kSlots>& outputDrives,
                                   std::vector<std::tuple<int, QString, QPointer<QWidget>, int>>& returned)
        QV_REQUIRES(m_csDrive);
    // The watched-drive text of the screen's output path; nothing without a record.
    [[nodiscard]] std::optional<QString> DriveOfScreen(int screenIdx) const;
    [[nodiscard]] static int SlotOf(int screenIdx, bool* player);
    bool CountFirst(int screenIdx, CountSlots live, CountSlots player);
    bool CountFirstBox(int screenIdx, std::atomic<int> Drive::*count);
    // Adds one to the counter of the drive holding the screen's output; true for the first count.
    bool CountOnScreenDrive(int screenIdx, const std::function<std::atomic<int>&(Drive&)>& counter);
    void Record(int screenIdx, const QString& drive, const std::shared_ptr<_cam_notify_>& notice, NoticeSlots live,
                NoticeSlots player);
    static void EndNotices(Drive& d, NoticeSlots field);
    static void ZeroCounts(Drive& d, CountSlots field);
    static void EndEpisode(Drive& d);
    static void EndErrorEpisode(Drive& d);
    void PostBox(const QString& caption, const QString& text, int type);
    // A copy of a hook that the binding may replace, taken under the drive lock.
    template <class F>
    [[nodiscard]] F HookOf(F Hooks::*field) const {
        qv::MutexLock lock(m_csDrive);
        return m_hooks.*field;
    }

    Hooks m_hooks QV_GUARDED_BY(m_csDrive);
    mutable qv::RecursiveMutex m_csDrive;
    std::vector<std::unique_ptr<Drive>> m_vecWatchDrives QV_GUARDED_BY(m_csDrive);
};
