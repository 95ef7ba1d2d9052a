// The image-processing engine object of one camera data object: its making and deletion, and the
// settings the screens give it (palette, inversion, isotherms, ROI definitions).
//
// The handle (m_cam.m_pISP) and the engine lock: the handle is an atomic written only under
// m_engineLock. The wrapper frees its handle when the object is deleted, so a thread that may meet a
// deletion holds the lock from reading the handle to the end of its calls (WithHandle):
//  - CreateEngine / DeleteEngine: the connect thread or lifecycle strand (set-up, close) while no
//    stream thread runs, and the stream thread itself when a receive fails.
//  - The pipeline's own calls run on the stream thread under the frame lock, without the engine
//    lock: while it runs, only the stream thread itself deletes the object.
//  - The GUI thread, while a receive may fail on the stream thread: SetChangePalette, SetInvert,
//    GetPaletteType, SetIsoTherm, SetConfigROI, ClearConfigROI and the freeze take the engine lock
//    (GetPaletteLUT too, from the output worker as well). SetConfigROI, ClearConfigROI and the freeze
//    run under the frame lock held exclusively, so the stream thread never reads a ROI or a frozen
//    record being changed: the order is frame lock, then engine lock.
// The engine lock is innermost: under it only engine calls and traces run (the palette store runs
// after it is released).
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "qv_isp_object/IspTypes.h"
#include "common/ThreadSafety.h"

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

    // Runs work(handle) under the engine lock when there is an engine object; false when there is none.
    template <class Work>
    bool WithHandle(Work&& work) {
        qv::MutexLock engine(m_engineLock);
        void* const handle = HandleLocked();
        if (!handle)
            return false;
        work(handle);
        return true;
    }

    // The engine's ROI mask differs from the stream record's copy: a ROI or the engine object changed.
    // The pipeline fetches it again at its next frame.
    std::atomic<bool> m_bMaskStale{true};

private:
    // Reads the engine's palette set-up, lets `change` edit it and writes it back under the engine
    // lock; false (traced with `caller`) when there is no engine or a step fails.
    bool ChangePaletteConfig(const char* caller,
                             const std::function<void(__qv_camera_isp_sdk_palette_config_param__&)>& change);

    void* HandleLocked() const QV_REQUIRES(m_engineLock);

    CCameraDataInfo& m_cam;
    // Held while the engine object is made or deleted and by every caller off the stream thread.
    qv::Mutex m_engineLock;
    std::atomic<int> m_nLastPalette{-1};
    bool m_isoEnabled[4] QV_GUARDED_BY(m_engineLock) = {};
};
