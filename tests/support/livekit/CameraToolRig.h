// One simulated camera on loopback behind a camera data object with a screen's option record, an owner
// widget for the screen tools and a database file with the program's tables: the setting of the colour
// bar, level and span tool and lens dialog tests.
#pragma once

#include "model/camdata/CameraDataInfo.h"
#include "camsim/CamSim.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "framework/db/SqlStatement.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/CameraData.h"
#include "testkit/TempDir.h"

#include <QWidget>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvtest {

class CameraToolRig {
public:
    using Row = std::map<std::string, std::string>;

    // screenIdx 1000 and up is a player slot (it never connects here).
    explicit CameraToolRig(camsim::Options o = {}, int screenIdx = 0)
        : sim(Prepare(std::move(o))),
          cam(screenIdx >= kPlayerSlotBase ? FrameSource::Recording : FrameSource::Camera, screenIdx, &option) {
        EXPECT_EQ(db.SetDBInfo(dir.Path() / "groupdb.db"), 1);
        for (const auto& layout : DbTableLayouts())
            db.ExecuteQuery(SqlStatement(BuildCreateTableSql(layout, layout.name)), true);
        db.ExecuteQuery(SqlStatement("INSERT INTO CONFIG_INFO (GROUP_ID, CAMERA_ID) VALUES (?, ?)",
                                     {std::string(kGroup), std::string(kCamera)}),
                        true);
        option.m_strGroupID = QString::fromLatin1(kGroup);
        option.m_strCameraID = QString::fromLatin1(kCamera);
        option.m_nScreenIdx = screenIdx;
        std::string error;
        started = sim.Start(error);
        cam.SetConnectPort(sim.Port());
        cam.SetDatabase(&db);
        owner.resize(640, 480);
    }
    ~CameraToolRig() {
        cam.StreamStopThread();
        cam.Close();
        sim.Stop();
    }
    CameraToolRig(const CameraToolRig&) = delete;
    CameraToolRig& operator=(const CameraToolRig&) = delete;

    // Connects and waits for `frames` processed frames.
    bool Connect(int frames = 2) {
        if (!started || cam.Connect(256, "127.0.0.1", 15001) != 1)
            return false;
        return WaitFrames(frames);
    }
    // Waits until `more` frames beyond the current count have been published.
    bool WaitFrames(int more) {
        const std::uint64_t target = cam.FramesProcessed() + std::uint64_t(more);
        return PumpUntil([&] { return cam.FramesProcessed() >= target && cam.NewestFrame(); },
                         std::chrono::seconds(20));
    }
    // The rows of a SELECT after every queued statement has run.
    std::vector<Row> Rows(const std::string& sql) {
        std::vector<Row> out;
        CSqlite3QueryPtr q = db.SelectQuery(SqlStatement(sql));
        if (!q || !q->GetStatement())
            return out;
        for (bool more = q->HasRow(); more; more = q->Next()) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(q->GetStatement()); ++i)
                row[sqlite3_column_name(q->GetStatement(), i)] = q->GetFieldByIndex(i);
            out.push_back(std::move(row));
        }
        return out;
    }

    static constexpr const char* kGroup = "GR0000000001";
    static constexpr const char* kCamera = "CA1";

    TempDir dir;
    CDBManager db;
    camsim::Simulator sim;
    _scr_option_info_ option;
    CCameraDataInfo cam;
    QWidget owner;
    bool started = false;

private:
    static camsim::Options Prepare(camsim::Options o) {
        EXPECT_TRUE(EnsureCameraData());
        o.address = "127.0.0.1";
        o.port = 0;
        if (o.prerender == 0)
            o.prerender = 1; // still frames: every frame the same scene
        return o;
    }
};

} // namespace qvtest
