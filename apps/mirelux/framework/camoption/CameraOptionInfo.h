// The part of a screen's option record that its camera data object reads and writes.
#pragma once

#include <QString>

#include <atomic>

// Index rules of the screens: live screens 0-3, player screens from 1000.
constexpr int kPlayerSlotBase = 1000;
constexpr bool IsPlayerSlot(int screenIdx) {
    return screenIdx >= kPlayerSlotBase;
}

// Settings read by the stream thread while the screen changes them are whole values (atomics).
struct _camera_option_info_ {
    _camera_option_info_() = default;
    virtual ~_camera_option_info_() = default;
    _camera_option_info_(const _camera_option_info_&) = delete;
    _camera_option_info_& operator=(const _camera_option_info_&) = delete;

    QString m_strGroupID;
    QString m_strCameraID;

    std::atomic<int> m_nPlayMode{2};
    std::atomic<int> m_nRangeIdx{0};

    std::atomic<int> m_bInvert{0};
    std::atomic<int> m_bMirror{0};
    std::atomic<int> m_bFlip{0};
    std::atomic<int> m_nAGCMode{2};
    std::atomic<int> m_nAGCScale{0};
    std::atomic<float> m_fAGCMinTemp{0.0f};
    std::atomic<float> m_fAGCMaxTemp{0.0f};
    std::atomic<float> m_fAppliedLow{0.0f};
    std::atomic<float> m_fAppliedHigh{0.0f};
    std::atomic<int> m_nAGCPlateau{1};
    std::atomic<int> m_nAGCTDE{0};
    std::atomic<int> m_nBoxBlur{0};
    std::atomic<int> m_nSharpenFilter{0};
    std::atomic<float> m_fEmissivity{0.95f};
    std::atomic<float> m_fAtmTemp{20.0f};
    std::atomic<float> m_fAtmTrans{1.0f};
    std::atomic<float> m_fZeroOffset{0.0f};
    std::atomic<int> m_nFrameRate{0};
    std::atomic<int> m_nPalette{1};

    // Written by the screen on the GUI thread (the start notice carries the size), read there.
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    std::atomic<int> m_bFocusControl{0};
    std::atomic<int> m_bZoomControl{0};
};
