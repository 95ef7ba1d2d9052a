// A warning or error box asked of the main frame; the poster allocates it, the box that shows it frees it.
#pragma once

#include <QString>

struct _msgbox_info_ {
    QString caption;
    QString text;
    int type = 0; // 16 error, 48 warning
};
