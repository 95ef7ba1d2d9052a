// The statistics viewer's table as a test reads and clicks it.
#pragma once

#include "analysis/charts/StatisticsViewerDlg.h"
#include "framework/controls/ListCtrlEx.h"
#include "qttestkit/PumpUntil.h"

#include <QApplication>

#include <QStringList>
#include <QTest>

#include <chrono>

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

// The statistics viewer shown now, waited for up to `limit`; null when none shows.
inline CStatisticsViewerDlg* ShownViewer(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    CStatisticsViewerDlg* found = nullptr;
    qvtest::PumpUntil(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = dynamic_cast<CStatisticsViewerDlg*>(w); v && v->isVisible())
                    found = v;
            return found != nullptr;
        },
        limit);
    return found;
}

inline void ClickCell(const CStatisticsViewerDlg& dlg, int row, int column) {
    QTest::mouseClick(dlg.List()->viewport(), Qt::LeftButton, {}, CellRect(dlg, row, column).center());
}

} // namespace charttest
