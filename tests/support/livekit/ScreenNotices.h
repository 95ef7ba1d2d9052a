// What a live screen's tests ask of its notices.
#pragma once

#include "screens/live/CameraViewDlg.h"

#include <QString>

namespace livetest {

// Whether the screen keeps a notice with this text, shown or not.
inline bool HasNotice(CCameraViewDlg* screen, const QString& text) {
    for (const auto& n : screen->Notices().Snapshot())
        if (n->m_strText == text)
            return true;
    return false;
}

} // namespace livetest
