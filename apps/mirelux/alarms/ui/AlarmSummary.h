// The read-only text that lists a whole alarm: the wizard's last page and the alarm list show it.
#pragma once

#include "alarms/AlarmScheduleInfo.h"

#include <QString>

// Lines end in CR LF; labels and values are separated by tabs.
[[nodiscard]] QString MakeSummaryText(const _alarm_schedule_info_& alarm);
