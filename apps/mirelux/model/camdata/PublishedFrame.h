// One processed frame as the stream thread hands it to the screen: never changed once published.
#pragma once

#include "model/camdata/ImageDataInfo.h"
#include "common/ThreadSafety.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

struct PublishedFrame {
    // What the markers read of one ROI.
    struct Roi {
        bool inUse = false;
        float min = 0, max = 0, avg = 0;
        std::int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    };
    // One alarm label of the screen, in the order of the camera's alarm list.
    struct Alarm {
        bool enabled = false;
        bool on = false;
        std::uint32_t emphasisColor = 0;
    };

    int width = 0;
    int height = 0;
    bool frozen = false; // drawn from the freeze copy
    // Buffers of the largest camera (32 bpp rows of width * 4 bytes; temperatures row by row).
    std::vector<std::uint8_t> paletted;
    std::vector<std::uint8_t> iso;
    std::vector<float> temp;
    std::array<Roi, kRoiCount> roi{};
    std::array<float, 257> greyScale{}; // temperature of each grey step of the picture (0 at the bottom)
    // The frame's histogram (id 0): counts and bin temperatures; empty while nobody asked for it.
    std::vector<std::int32_t> histogram;
    std::vector<float> histogramTemp;
    std::vector<Alarm> alarms;
    std::uint64_t sequence = 0;   // frames published by the camera data object before this one
    int frameIndex = -1;          // recorded frame of a player (0-based), -1 live
    std::uint32_t tick = 0;       // when the frame was taken (ms, wraps)
    _frame_time_ time{};          // local time of the frame
    std::uint32_t recordMask = 0; // recorders that wrote the frame

    [[nodiscard]] bool HasImage() const { return width > 0 && height > 0; }
    // The temperature at an image pixel; false off the image.
    [[nodiscard]] bool TempAt(int x, int y, float& out) const;
};

// Frames for publishing: a frame comes back here when its last reader lets it go, so the pipeline
// swaps buffers with a frame nobody reads instead of allocating or copying one per frame.
class FramePool : public std::enable_shared_from_this<FramePool> {
public:
    static std::shared_ptr<FramePool> Create();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A frame only the caller holds, with buffers of the largest camera.
    std::shared_ptr<PublishedFrame> Acquire();

private:
    FramePool() = default;
    void Release(PublishedFrame* frame);

    qv::Mutex m_lock;
    std::vector<std::unique_ptr<PublishedFrame>> m_free QV_GUARDED_BY(m_lock);
};
