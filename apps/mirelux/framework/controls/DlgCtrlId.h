// Dialog control ids of the program's own controls: kept as the object name so tests and readers
// find a control by its id, and as a property the control hands to its handler.
#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

inline void SetDlgCtrlID(QWidget* wnd, int id) {
    wnd->setObjectName(QString::number(id));
    wnd->setProperty("dlgCtrlId", id);
}

inline int GetDlgCtrlID(const QWidget* wnd) {
    const QVariant id = wnd->property("dlgCtrlId");
    return id.isValid() ? id.toInt() : 0;
}

// Virtual-key codes the handlers receive for Enter and Escape.
inline constexpr unsigned kVkReturn = 0x0D;
inline constexpr unsigned kVkEscape = 0x1B;
