// libFuzzer entry for .roi files loaded into a live screen: the ROIs and their ROI_INFO rows (a real
// SQLite file), then the screen's own file of what was taken, which must load back to as many ROIs.
#include "mireluxkit/ROIFixture.h"

#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"

#include <QApplication>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::filesystem::path g_dir;
CDBManager* g_db = nullptr;
// Made once: a camera's frame buffers cost far more than a file's parse. Every input leaves them as
// it found them, with the whole-frame ROI alone.
roitest::RoiRig* g_live = nullptr;
roitest::RoiRig* g_player = nullptr;

void RemoveFolder() {
    delete g_db;
    g_db = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
}

// Removes every ROI but the whole-frame one, as the screen's open command does.
void Clear(roitest::RoiRig& rig) {
    for (int slot = 1; slot < kRoiCount; ++slot)
        if (rig.Rec(slot).m_bUsed)
            rig.roi.DeleteROI(slot, false);
    rig.isp.sent.clear();
    rig.messages.clear();
    if (rig.roi.GetROICount() != 0)
        std::abort();
}

void Write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The ROI set's context menu is a widget: an application must exist, shown nowhere.
    if (!QCoreApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "roi_file_fuzz";
        static char* argv[] = {name, nullptr};
        static QApplication* app = new QApplication(argc, argv);
        (void)app;
    }
    // Memory-backed when the machine has it: every input writes rows.
    const std::filesystem::path shm("/dev/shm");
    std::error_code ec;
    g_dir = (std::filesystem::is_directory(shm, ec) ? shm : std::filesystem::temp_directory_path()) /
            ("qv-roi-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_dir);
    g_db = new CDBManager;
    if (g_db->SetDBInfo(g_dir / "groupdb.db") != 1)
        std::abort();
    for (const auto& layout : DbTableLayouts())
        if (g_db->ExecuteQuery(BuildCreateTableSql(layout, layout.name), true) < 0)
            std::abort();
    std::atexit(RemoveFolder);
    g_live = new roitest::RoiRig;
    g_live->roi.SetDatabase(g_db);
    g_live->PlaceFrameROI();
    g_player = new roitest::RoiRig(1000); // a player screen: no rows
    g_player->PlaceFrameROI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = g_dir / "input.roi";
    Write(file, data, size);
    roitest::RoiRig& rig = *g_live;
    const int result = rig.roi.LoadROIFile(file);
    g_db->Flush();
    const int count = rig.roi.GetROICount();
    if (result < CVantorROI::kROIFileLoaded || result > CVantorROI::kROIFileNoROI ||
        (result != CVantorROI::kROIFileLoaded && count != 0) || count > CVantorROI::kLiveROILimit)
        std::abort();
    for (int slot = 0; slot < kRoiCount; ++slot) {
        const _roi_stats_info_& r = rig.Rec(slot);
        if (r.m_bUsed && r.ROI_TYPE == 4 && (r.POINT_CNT < 1 || r.POINT_CNT > kRoiMaxPoints))
            std::abort();
    }
    if (g_db->ExecuteQuery({"DELETE FROM ROI_INFO", {}}, true) < 0)
        std::abort();

    const auto saved = g_dir / "saved.roi";
    std::error_code ec;
    std::filesystem::remove(saved, ec);
    if (!rig.roi.SaveROIFile(saved))
        std::abort();
    roitest::RoiRig& again = *g_player;
    // A file of no ROI is refused; any other loads whole again.
    const int expected = count ? CVantorROI::kROIFileLoaded : CVantorROI::kROIFileNoROI;
    if (again.roi.LoadROIFile(saved) != expected || again.roi.GetROICount() != count)
        std::abort();
    Clear(rig);
    Clear(again);
    return 0;
}
