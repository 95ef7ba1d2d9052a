/*
 * Recycles large frame buffers between the pipeline and its readers, and looks up temperatures by
 * pixel. Acquire reuses a spare frame or builds one, and the shared pointer's deleter sends it to
 * Release, which keeps up to three spares. That deleter also holds the pool, so the pool outlives
 * its frames.
 */
#include "model/camdata/PublishedFrame.h"

namespace {

// More than the newest frame, one frame being painted and one being filled means a reader held on
// to old frames; those go instead of waiting here.
constexpr std::size_t kMaxFree = 3;

} // namespace

bool PublishedFrame::TempAt(int x, int y, float& out) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    // Rows are packed by the frame's own width, not the buffer's capacity: at width 640, pixel (3,
    // 2) is entry 1283.
    const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
    if (at >= temp.size())
        return false;
    out = temp[at];
    return true;
}

std::shared_ptr<FramePool> FramePool::Create() {
    return std::shared_ptr<FramePool>(new FramePool());
}

std::shared_ptr<PublishedFrame> FramePool::Acquire() {
    std::unique_ptr<PublishedFrame> frame;
    {
        qv::MutexLock lock(m_lock);
        if (!m_free.empty()) {
            frame = std::move(m_free.back());
            m_free.pop_back();
        }
    }
    // Allocation happens outside the lock. A reused frame still carries its previous contents.
    if (!frame) {
        frame = std::make_unique<PublishedFrame>();
        frame->paletted.assign(std::size_t(kMaxFramePixels) * 4, 0);
        frame->iso.assign(std::size_t(kMaxFramePixels) * 4, 0);
        frame->temp.assign(std::size_t(kMaxFramePixels), 0.0f);
    }
    return std::shared_ptr<PublishedFrame>(frame.release(),
                                           [pool = shared_from_this()](PublishedFrame* f) { pool->Release(f); });
}

void FramePool::Release(PublishedFrame* frame) {
    // Declared before the lock, so a surplus frame is freed after the lock is released.
    std::unique_ptr<PublishedFrame> owned(frame);
    qv::MutexLock lock(m_lock);
    if (m_free.size() < kMaxFree)
        m_free.push_back(std::move(owned));
}
