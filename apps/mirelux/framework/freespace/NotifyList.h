// The notices of one screen: a locked list that owns them (the screen's option record owns the list).
#pragma once

#include "framework/freespace/CamNotify.h"
#include "common/ThreadSafety.h"

#include <memory>
#include <mutex>
#include <vector>

class CNotifyList {
public:
    CNotifyList() = default;
    // Stops and releases what is left.
    ~CNotifyList();
    CNotifyList(const CNotifyList&) = delete;
    CNotifyList& operator=(const CNotifyList&) = delete;

    void Add(std::shared_ptr<_cam_notify_> notice);
    // What the screen's paint draws.
    [[nodiscard]] std::vector<std::shared_ptr<_cam_notify_>> Snapshot() const;
    [[nodiscard]] std::size_t Count() const;
    // Drops notices that have faded out.
    void RemoveInvisible();
    // Stops and drops the notices added with `key` (a state they told is over).
    void RemoveKey(const QString& key);
    // The screen closes: every notice is stopped, its thread waited for and the notice released.
    void StopAll();

    // Creates a notice numbered `id`, appends it and starts its thread.
    std::shared_ptr<_cam_notify_> AddNotify(int id, int screenIdx, const QString& text, const QString& subText,
                                            QWidget* window, bool timed, bool style, std::uint32_t lifetimeMs,
                                            const QString& key, COLORREF colour, NoticeKind kind,
                                            NotifyTiming timing = {});

private:
    mutable qv::Mutex m_cs;
    std::vector<std::shared_ptr<_cam_notify_>> m_list QV_GUARDED_BY(m_cs);
};
