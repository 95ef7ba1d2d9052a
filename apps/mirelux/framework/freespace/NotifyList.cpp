#include "framework/freespace/NotifyList.h"

#include "framework/util/ShownName.h"

CNotifyList::~CNotifyList() {
    StopAll();
}

void CNotifyList::Add(std::shared_ptr<_cam_notify_> notice) {
    qv::MutexLock lock(m_cs);
    m_list.push_back(std::move(notice));
}

std::vector<std::shared_ptr<_cam_notify_>> CNotifyList::Snapshot() const {
    qv::MutexLock lock(m_cs);
    return m_list;
}

std::size_t CNotifyList::Count() const {
    qv::MutexLock lock(m_cs);
    return m_list.size();
}

void CNotifyList::RemoveInvisible() {
    std::vector<std::shared_ptr<_cam_notify_>> gone;
    {
        qv::MutexLock lock(m_cs);
        for (auto it = m_list.begin(); it != m_list.end();) {
            if (!(*it)->m_bVisible.load()) {
                gone.push_back(std::move(*it));
                it = m_list.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Released outside the lock: a destructor joins the notice's thread.
}

void CNotifyList::RemoveKey(const QString& key) {
    std::vector<std::shared_ptr<_cam_notify_>> gone;
    {
        qv::MutexLock lock(m_cs);
        for (auto it = m_list.begin(); it != m_list.end();) {
            if ((*it)->m_strKey == key) {
                gone.push_back(std::move(*it));
                it = m_list.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& notice : gone)
        notice->Stop();
}

void CNotifyList::StopAll() {
    std::vector<std::shared_ptr<_cam_notify_>> all;
    {
        qv::MutexLock lock(m_cs);
        all.swap(m_list);
    }
    // Stopped first, then released: the last owner's release joins the thread.
    for (const auto& notice : all)
        notice->Stop();
    all.clear();
}

std::shared_ptr<_cam_notify_> CNotifyList::AddNotify(int id, int screenIdx, const QString& text, const QString& subText,
                                                     QWidget* window, bool timed, bool style, std::uint32_t lifetimeMs,
                                                     const QString& key, COLORREF colour, NoticeKind kind,
                                                     NotifyTiming timing) {
    // The one door of a path into a notice: the path the text ends with is shown with its names
    // isolated, so a folder named with direction controls cannot reorder the notice's own words.
    const bool endsWithPath = !subText.isEmpty() && text.endsWith(subText);
    const QString shownPath = endsWithPath ? shownname::IsolatedPath(subText) : subText;
    const QString shownText = endsWithPath ? text.left(text.size() - subText.size()) + shownPath : text;
    auto notice = std::make_shared<_cam_notify_>(screenIdx, shownText, window, timed, style, lifetimeMs, key, colour,
                                                 std::move(timing));
    notice->m_strSubText = shownPath;
    notice->m_nID = id;
    notice->m_kind = kind;
    Add(notice);
    notice->Start();
    return notice;
}
