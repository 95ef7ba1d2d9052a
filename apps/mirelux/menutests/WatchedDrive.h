// A command rig whose output folder's drive is watched for free space, with as much room as the test
// says: the drive runs short or fills while the screen writes, and the watch is asked again.
#pragma once

#include "livekit/ScreenCommandsRig.h"

#include "framework/freespace/FreeSpaceWatch.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

namespace menutest {

class WatchedDriveRig {
public:
    explicit WatchedDriveRig(std::uint64_t freeMiB, camsim::Options scene = {})
        : m_freeMiB(freeMiB), watch(Hooks()), rig(std::move(scene)) {
        rig.Manager().BindFreeSpaceWatch(watch);
    }
    // Starts the rig's screens and watches the drive of its output folder.
    [[nodiscard]] bool Start() {
        if (!rig.Start())
            return false;
        drive = CFreeSpaceWatch::DriveRootOf(QString::fromStdString(rig.out.Path().string()));
        watch.AddWatchDrive(drive);
        watch.GetFreeSpaceofDrive();
        return true;
    }
    // The drive now has this much room, as the watch's next check finds.
    void SetFree(std::uint64_t freeMiB) {
        m_freeMiB = freeMiB;
        watch.GetFreeSpaceofDrive();
    }

private:
    CFreeSpaceWatch::Hooks Hooks() {
        CFreeSpaceWatch::Hooks hooks;
        hooks.freeBytes = [this](const QString&) -> std::optional<std::uint64_t> { return m_freeMiB.load() << 20; };
        hooks.systemDrive = [] { return QStringLiteral("no system drive here"); };
        return hooks;
    }

    std::atomic<std::uint64_t> m_freeMiB;

public:
    CFreeSpaceWatch watch; // outlives the rig's manager
    livetest::CommandRig rig;
    QString drive;
};

} // namespace menutest
