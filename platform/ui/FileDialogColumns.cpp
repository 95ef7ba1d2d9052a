#include "platform/ui/FileDialogColumns.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QDateTime>
#include <QHeaderView>
#include <QLocale>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace platform::ui {

void FitFileDialogColumns(QFileDialog& dialog, std::span<const QString> widest) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    const QFontMetrics fm(view->font());
    // The cell's own margins, its icon in the first column, and a few pixels to spare.
    const int pad = 4 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 16;
    const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view) + 4;
    QHeaderView* header = view->header();
    int grow = 0;
    for (int column = 0; column < int(widest.size()) && column < header->count(); ++column) {
        if (widest[column].isEmpty())
            continue;
        const int need = std::max(fm.horizontalAdvance(widest[column]) + pad + (column == 0 ? icon : 0),
                                  header->sectionSizeHint(column));
        grow += std::max(0, need - header->sectionSize(column));
        header->resizeSection(column, std::max(need, header->sectionSize(column)));
    }
    dialog.resize(dialog.sizeHint().expandedTo(dialog.size()) + QSize(grow, 0));
    const int extra = header->length() - view->viewport()->width() + 2 * view->frameWidth();
    if (extra > 0)
        dialog.resize(dialog.width() + extra, dialog.height());
}

void FitFileDialogColumns(QFileDialog& dialog, const QString& widestName, const QString& widestType) {
    const QLocale locale = QLocale::system();
    const QString widest[] = {
        widestName,
        locale.formattedDataSize(qint64(1023.99 * 1024 * 1024)),
        widestType,
        locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat),
    };
    FitFileDialogColumns(dialog, widest);
}

} // namespace platform::ui
