// The image-processing engine object of one camera data object: its making and deletion, and the
// settings the screens give it (palette, inversion, isotherms, ROI definitions).
//
// Who calls it, on which thread, under which lock:
//  - CreateEngine / DeleteEngine: the connect thread or lifecycle strand (set-up, close), and the
//    stream thread when a receive fails. Both hold m_engineLock while the object is made or deleted.
//  - SetChangePalette, SetInvert, GetPaletteType: the GUI thread, while the camera may be closing on
//    another thread: under m_engineLock, a leaf (nothing else is taken under it; the palette store
//    runs after it is released). GetPaletteLUT: the GUI thread and the output worker at once.
//  - SetConfigROI / ClearConfigROI: the ROI set and the set-up step, under the frame lock held
//    exclusively, so the stream thread never reads a ROI being changed.
//  - SetIsoTherm: the GUI thread (colour bar); the engine serialises it with the pipeline's calls.
// The pipeline's own engine calls run on the stream thread under the frame lock.
#pragma once

#include "camdata/ImageDataInfo.h"
#include "qv_isp_object/IspTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class CCameraDataInfo;
struct _isotherm_info_;

class CImageEngine {
public:
    explicit CImageEngine(CCameraDataInfo& cam) : m_cam(cam) {}
    CImageEngine(const CImageEngine&) = delete;
    CImageEngine& operator=(const CImageEngine&) = delete;

    // Makes the engine object from the set-up's configuration; null on failure (err tells why).
    void* CreateEngine(__qv_camera_isp_sdk_error_code__* err);
    void DeleteEngine();

    int SetChangePalette(int index);
    int SetInvert(int inverted);
    int GetPaletteType();
    const std::uint8_t* GetPaletteLUT();
    int SetIsoTherm(const _isotherm_info_& iso);
    bool SetConfigROI(_roi_stats_info_* roi);
    bool ClearConfigROI(int slot);

    // The engine's ROI mask differs from the stream record's copy: a ROI or the engine object changed.
    // The pipeline fetches it again at its next frame.
    std::atomic<bool> m_bMaskStale{true};

private:
    // Reads the engine's palette set-up, lets `change` edit it and writes it back under the engine
    // lock; false (traced with `caller`) when there is no engine or a step fails.
    bool ChangePaletteConfig(const char* caller,
                             const std::function<void(__qv_camera_isp_sdk_palette_config_param__&)>& change);

    CCameraDataInfo& m_cam;
    // Held while the engine object is made or deleted and by the GUI thread's palette calls, which run
    // while the camera may be closing on another thread.
    std::mutex m_engineLock;
    std::atomic<int> m_nLastPalette{-1};
    bool m_isoEnabled[4] = {};
};
