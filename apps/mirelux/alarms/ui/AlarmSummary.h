// The read-only text that lists a whole alarm: the wizard's last page and the alarm list show it.
#pragma once

#include "model/alarms/AlarmScheduleInfo.h"

#include <QString>

class QTextEdit;

// Lines end in CR LF; labels and values are separated by tabs.
[[nodiscard]] QString MakeSummaryText(const _alarm_schedule_info_& alarm);

// Shows a summary in a read-only edit with every label's colon in one column: a line's tabs (one or
// two, as its label is long or short) end at the same place, right of the widest label.
void ShowSummary(QTextEdit* edit, const QString& text);
