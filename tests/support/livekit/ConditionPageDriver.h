// Drives the alarm wizard's condition page as a user does: double clicks on cells, choices in the
// drop-down lists, typing into the temperature edit and dragging a row onto an edit.
#pragma once

#include "alarms/ui/AlarmSchedulePropertyPage2.h"

#include "livekit/LiveRig.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace alarmtest {

inline CAlarmSchedulePropertyPage2* Page2(CAlarmSchedulePropertySheet& sheet) {
    return qobject_cast<CAlarmSchedulePropertyPage2*>(sheet.page(1));
}

inline QPoint CellCentre(CAlarmSchedulePropertyPage2& page, int row, int column) {
    return page.m_listCond->visualRect(page.m_listCond->model()->index(row, column)).center();
}

inline void DoubleClickCell(CAlarmSchedulePropertyPage2& page, int row, int column) {
    QWidget* view = page.m_listCond->viewport();
    const QPoint at = CellCentre(page, row, column);
    qvtest::SendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    qvtest::SendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton);
    qvtest::SendMouse(view, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    qvtest::SendMouse(view, QEvent::MouseButtonRelease, at, Qt::LeftButton);
}

// Opens the cell's drop-down list and picks the entry with that text; false when either fails.
inline bool Choose(CAlarmSchedulePropertyPage2& page, int row, int column, const QString& text) {
    DoubleClickCell(page, row, column);
    MyListHandler* h = page.Handler();
    QComboBox* combo = column == 1 ? h->ComboROI() : column == 2 ? h->ComboTarget() : h->ComboType();
    if (!combo->isVisible())
        return false;
    const int i = combo->findText(text, Qt::MatchExactly);
    if (i < 0)
        return false;
    combo->setCurrentIndex(i);
    emit combo->activated(i);
    return true;
}

// Opens the cell's temperature edit, types the keys and ends with endKey (none: 0).
inline void Type(CAlarmSchedulePropertyPage2& page, int row, int column, const QString& keys,
                 int endKey = Qt::Key_Return) {
    DoubleClickCell(page, row, column);
    QLineEdit* edit = page.Handler()->EditTemp();
    QTest::keyClicks(edit, keys);
    if (endKey)
        QTest::keyClick(edit, Qt::Key(endKey));
}

// Presses on the row, moves past the drag distance and releases over the target widget; whileOver
// runs while the row hangs over the target, before the release.
inline void DragRowOnto(CAlarmSchedulePropertyPage2& page, int row, QWidget* target,
                        const std::function<void()>& whileOver = {}) {
    QWidget* view = page.m_listCond->viewport();
    const QPoint at = CellCentre(page, row, 1);
    qvtest::SendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    qvtest::SendMouse(view, QEvent::MouseMove, at + QPoint(0, 20), Qt::LeftButton);
    const QPoint over = view->mapFromGlobal(target->mapToGlobal(target->rect().center()));
    qvtest::SendMouse(view, QEvent::MouseMove, over, Qt::LeftButton);
    if (whileOver)
        whileOver();
    qvtest::SendMouse(view, QEvent::MouseButtonRelease, over, Qt::LeftButton);
}

} // namespace alarmtest
