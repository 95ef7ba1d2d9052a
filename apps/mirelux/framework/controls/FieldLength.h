// How long the names users type may be. The database's TEXT columns take any length; these bound
// what a field accepts so that a name shows whole in its lists and, where it becomes part of a file
// name (camera alias, alarm alias, ROI name together), the file name of plain letters stays within
// the file systems' 255 bytes without being cut.
#pragma once

#include <QLineEdit>
#include <QString>

#include <algorithm>

namespace fieldlength {

inline constexpr int kGroupName = 64;
inline constexpr int kCameraAlias = 60;
inline constexpr int kAlarmAlias = 60;
inline constexpr int kROIName = 60;

// Shows `text` in `edit` whole, bounding what is typed by `limit`: a longer name an earlier version
// stored stays as it is (a field cut to its limit would store the cut name back).
inline void SetBoundedText(QLineEdit* edit, const QString& text, int limit) {
    edit->setMaxLength(std::max(limit, int(text.size())));
    edit->setText(text);
}

} // namespace fieldlength
