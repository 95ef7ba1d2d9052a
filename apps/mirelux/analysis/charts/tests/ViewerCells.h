// The statistics viewer's table as a test reads and clicks it.
#pragma once

#include "charts/StatisticsViewerDlg.h"
#include "controls/ListCtrlEx.h"

#include <QStringList>
#include <QTest>

namespace charttest {

inline QStringList ColumnTitles(const CStatisticsViewerDlg& dlg) {
    QStringList titles;
    for (int c = 0; c < dlg.List()->GetColumnCount(); ++c)
        titles << dlg.List()->GetColumnText(c);
    return titles;
}

// The cell's rectangle in the list's viewport.
inline QRect CellRect(const CStatisticsViewerDlg& dlg, int row, int column) {
    return dlg.List()->visualRect(dlg.List()->model()->index(row, column));
}

inline void ClickCell(const CStatisticsViewerDlg& dlg, int row, int column) {
    QTest::mouseClick(dlg.List()->viewport(), Qt::LeftButton, {}, CellRect(dlg, row, column).center());
}

} // namespace charttest
