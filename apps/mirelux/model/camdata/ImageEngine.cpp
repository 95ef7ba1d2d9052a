/*
 * Makes, configures and deletes the image-processing object of one camera and passes the screens'
 * settings on to it. A typical call takes the engine lock, loads the handle, gives up when it is
 * null, makes its engine calls and traces a failure. The handle, the start configuration and the
 * isotherm count live in the camera data object, which other code reads too. A new object or a ROI
 * change marks the mask copy stale, while palette changes go through one shared
 * read-and-write-back step.
 */
#include "model/camdata/ImageEngine.h"

#include "model/camdata/CameraDataInfo.h"

#include "common/DebugTrace.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

// The result can be used only while the caller keeps the lock; after that the object may be
// deleted.
void* CImageEngine::HandleLocked() const {
    return m_cam.m_pISP.load();
}

// A handle already present is overwritten, not deleted, so DeleteEngine has to run first. On
// failure null is stored, which the other methods read as no engine.
void* CImageEngine::CreateEngine(__qv_camera_isp_sdk_error_code__* err) {
    void* handle = nullptr;
    {
        qv::MutexLock engine(m_engineLock);
        handle = m_cam.m_pIspApi->CreateObject(&m_cam.m_ispCfg, err);
        m_cam.m_pISP = handle;
    }
    // The mask copy came from an earlier object, if any, so it has to be fetched again.
    m_bMaskStale = true;
    return handle;
}

void CImageEngine::DeleteEngine() {
    qv::MutexLock engine(m_engineLock);
    // The exchange clears the shared handle before the object goes, so a second call finds null
    // and returns. The handle is given up even when the engine reports an error.
    void* const handle = m_cam.m_pISP.exchange(nullptr);
    if (!handle)
        return;
    const auto err = m_cam.m_pIspApi->DeleteObject(handle);
    if (err == SUCCESS)
        DebugTrace("[ %d ] [ %s ] ISP SDK Delete Object OK.", m_cam.m_nScreenIdx, "CCameraDataInfo::DeleteEngine");
    else
        DebugTrace("[ %d ] [ %s ] ISP SDK Delete Object Fail. [ %s ]", m_cam.m_nScreenIdx,
                   "CCameraDataInfo::DeleteEngine", CCameraDataInfo::GetISPErrorString(err));
}

// Reading and writing back under one hold of the lock keeps two changes from undoing each other: a
// palette change and an inversion each edit one field and carry the other along.
bool CImageEngine::ChangePaletteConfig(const char* caller,
                                       const std::function<void(__qv_camera_isp_sdk_palette_config_param__&)>& change) {
    qv::MutexLock engine(m_engineLock);
    void* const handle = HandleLocked();
    if (!handle || !m_cam.IsConnected())
        return false;
    __qv_camera_isp_sdk_palette_config_param__ pal{};
    auto err = m_cam.m_pIspApi->GetPalette(handle, &pal);
    if (err != SUCCESS) {
        DebugTrace("[ %d ] %s GetPaletteInfo Fail. [ Err : %s ]", m_cam.m_nScreenIdx, caller,
                   CCameraDataInfo::GetISPErrorString(err));
        return false;
    }
    // Runs with the engine lock held, so the callback must not call a method that takes it again.
    change(pal);
    err = m_cam.m_pIspApi->SetPalette(handle, &pal);
    if (err != SUCCESS) {
        DebugTrace("[ %d ] %s SetPaletteInfo Fail. [ Err : %s ]", m_cam.m_nScreenIdx, caller,
                   CCameraDataInfo::GetISPErrorString(err));
        return false;
    }
    return true;
}

// The choice is stored only after the engine took it. When a palette store is set, it alone gets
// the index and the option field is not written here.
int CImageEngine::SetChangePalette(int index) {
    if (!ChangePaletteConfig("SetChangePalette", [index](auto& pal) { pal.palette_index = index; }))
        return 0;
    // Stored after the engine lock is released: the store may write the option row.
    if (m_cam.m_paletteStore)
        m_cam.m_paletteStore(index);
    else if (m_cam.m_pOption)
        m_cam.m_pOption->m_nPalette = index;
    return 1;
}

int CImageEngine::SetInvert(int inverted) {
    return ChangePaletteConfig("SetInvert", [inverted](auto& pal) { pal.inverted = inverted; }) ? 1 : 0;
}

int CImageEngine::GetPaletteType() {
    __qv_camera_isp_sdk_palette_config_param__ pal{};
    // Asked while the screen paints: the camera may be closing, and its engine object going, meanwhile.
    qv::MutexLock engine(m_engineLock);
    void* const handle = HandleLocked();
    // Without an object the engine is not called, and the made-up error leads to the same failure
    // path.
    const auto err = handle ? m_cam.m_pIspApi->GetPalette(handle, &pal) : INVALID_PARAM;
    engine.unlock();
    if (err != SUCCESS) {
        DebugTrace("[ %d ] GetPaletteType Fail. [ Err : %s ]", m_cam.m_nScreenIdx,
                   CCameraDataInfo::GetISPErrorString(err));
        // 13 lies just past the palettes 0 to 12, so GetPaletteLUT's range check turns it down.
        return 13;
    }
    return pal.palette_index;
}

const std::uint8_t* CImageEngine::GetPaletteLUT() {
    const int type = GetPaletteType();
    // A palette the engine cannot report keeps the last good table. The colour bar (GUI thread) and
    // the output jobs (their worker) ask at the same time: the remembered palette is one atomic value.
    int last = m_nLastPalette.load();
    if (type >= 0 && type <= 12)
        last = type;
    // No palette has been reported yet: start from the stored option, clamped to the table range,
    // or from 0.
    if (last < 0)
        last = m_cam.m_pOption ? std::clamp(m_cam.m_pOption->m_nPalette.load(), 0, 12) : 0;
    m_nLastPalette = last;
    // The tables lie in reverse order: palette 0 uses table 12 and palette 12 uses table 0.
    const int fileIdx = 12 - last;
    const bool inv = m_cam.m_pOption && m_cam.m_pOption->m_bInvert.load() > 0;
    return inv ? m_cam.SetUpStreamRecord().m_paletteInv[fileIdx].data()
               : m_cam.SetUpStreamRecord().m_palette[fileIdx].data();
}

int CImageEngine::SetIsoTherm(const _isotherm_info_& iso) {
    // The GUI thread's colour bar: a failed receive may delete the object meanwhile.
    qv::MutexLock engine(m_engineLock);
    void* const handle = HandleLocked();
    if (!handle || !m_cam.IsConnected())
        return 0;
    if (iso.m_nIndex < 0 || iso.m_nIndex >= QV_ISP_ISOTHERM_COUNT)
        return 0;
    __qv_camera_isp_sdk_isotherm_config_param__ rec{};
    rec.enabled = iso.m_bEnable;
    rec.mode = iso.m_nTrackBy;
    rec.temp_low = iso.m_fLowTemp;
    rec.temp_high = iso.m_fHighTemp;
    rec.grey_low = iso.m_nLowGrey;
    rec.grey_high = iso.m_nHighGrey;
    // Red is the lowest byte: 0x336699 gives red 0x99, green 0x66 and blue 0x33.
    rec.red = std::uint8_t(iso.m_color & 0xFF);
    rec.green = std::uint8_t((iso.m_color >> 8) & 0xFF);
    rec.blue = std::uint8_t((iso.m_color >> 16) & 0xFF);
    const auto err = m_cam.m_pIspApi->SetIsotherm(handle, &rec, iso.m_nIndex);
    if (err != SUCCESS) {
        DebugTrace("[ %d ] SetIsoTherm Idx(%d) Fail. [ Err : %s ]", m_cam.m_nScreenIdx, iso.m_nIndex,
                   CCameraDataInfo::GetISPErrorString(err));
    } else {
        // Counts enabled slots, so setting an enabled isotherm again does not count twice.
        m_isoEnabled[iso.m_nIndex] = iso.m_bEnable != 0;
        m_cam.m_nIsoOnCount = int(std::count(std::begin(m_isoEnabled), std::end(m_isoEnabled), true));
    }
    return 1;
}

bool CImageEngine::SetConfigROI(_roi_stats_info_* roi) QV_REQUIRES(m_cam.FrameLock()) {
    qv::MutexLock engine(m_engineLock);
    void* const handle = HandleLocked();
    if (!handle || !roi || roi->ROI_INDEX < 0 || roi->ROI_INDEX >= kRoiCount)
        return false;
    const int w = m_cam.SetUpStreamRecord().m_nWidth, h = m_cam.SetUpStreamRecord().m_nHeight;
    __qv_camera_isp_sdk_roi_config_param__ rec{};
    rec.enabled = roi->m_bUsed;
    rec.type = roi->ROI_TYPE;
    // Limits the count to the 20 points a ROI can hold. A coordinate equal to the image size is
    // pulled onto the last pixel: x = 640 in a 640-wide image becomes 639.
    auto copyPoints = [&] {
        const int n = std::clamp(roi->POINT_CNT, 0, int(roi->m_pImagePoints.size()));
        rec.point_count = n;
        for (int i = 0; i < n; ++i) {
            int x = roi->m_pImagePoints[i].x, y = roi->m_pImagePoints[i].y;
            if (x == w)
                x = w - 1;
            if (y == h)
                y = h - 1;
            rec.points[i] = {x, y};
        }
    };
    // The type decides which geometry is sent: 0 and 5 a single position, 1 and 4 the point list,
    // 2 and 3 the bounding rectangle. Another type sends none.
    switch (roi->ROI_TYPE) {
    case 0:
    case 5:
        rec.x = roi->LEFT;
        rec.y = roi->TOP;
        break;
    case 1:
    case 4: copyPoints(); break;
    case 2:
    case 3:
        rec.x = roi->m_rcBound.left;
        rec.y = roi->m_rcBound.top;
        // The bounds include both edges: left 10 and right 19 give a width of 10.
        rec.width = roi->m_rcBound.right - roi->m_rcBound.left + 1;
        rec.height = roi->m_rcBound.bottom - roi->m_rcBound.top + 1;
        break;
    default: break;
    }
    const auto err = m_cam.m_pIspApi->SetROI(handle, &rec, roi->ROI_INDEX);
    // Set even when the engine refuses the ROI; that costs no more than a repeated fetch.
    m_bMaskStale = true;
    if (err == SUCCESS)
        return true;
    DebugTrace(
        "[ %d ] SetConfigROI() QISPSDK_SetConfig Fail! [ROI Idx : %d, Type : %d, Err : %s], x[%d], y[%d], w[%d], "
        "h[%d]",
        m_cam.m_nScreenIdx, roi->ROI_INDEX, roi->ROI_TYPE, CCameraDataInfo::GetISPErrorString(err), rec.x, rec.y,
        rec.width, rec.height);
    // After a refusal the configuration is read back from the engine, as CreateEngine would build
    // the next object from this record. Zeroing first removes the old values.
    std::memset(&m_cam.m_ispCfg, 0, sizeof(m_cam.m_ispCfg));
    m_cam.m_pIspApi->GetInitCfg(handle, &m_cam.m_ispCfg);
    return false;
}

bool CImageEngine::ClearConfigROI(int slot) {
    qv::MutexLock engine(m_engineLock);
    void* const handle = HandleLocked();
    if (!handle || slot < 0 || slot >= kRoiCount)
        return false;
    // The zeroed record has enabled = 0, which switches the slot off in the engine.
    const __qv_camera_isp_sdk_roi_config_param__ rec{};
    const bool cleared = m_cam.m_pIspApi->SetROI(handle, &rec, slot) == SUCCESS;
    m_bMaskStale = true;
    return cleared;
}
