#include "platform/ui/FileDialogColumns.h"

#include "platform/ui/ScreenFit.h"

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace platform::ui {
namespace {

// The narrowest the list of places beside the files may get when the screen is short of room.
constexpr int kLeastSidebar = 80;

void LayOut(QWidget& dialog) {
    if (QLayout* layout = dialog.layout())
        layout->activate();
}

void Fit(QFileDialog& dialog, const QStringList& widest) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view)
        return;
    const QFontMetrics fm(view->font());
    // The cell's own margins, its icon in the first column, and a few pixels to spare.
    const int pad = 4 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 16;
    const int icon = view->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view) + 4;
    QHeaderView* header = view->header();
    // What every column needs: its widest expected text, at least its title and what it has now. The
    // last column may be stretched to the view: what it needs is counted, not what it was given.
    int columns = 0;
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const bool last = column == header->count() - 1;
        int need = std::max(header->sectionSizeHint(column), last ? 0 : header->sectionSize(column));
        if (column < widest.size() && !widest[column].isEmpty())
            need = std::max(need, fm.horizontalAdvance(widest[column]) + pad + (column == 0 ? icon : 0));
        header->resizeSection(column, std::max(need, last ? 0 : header->sectionSize(column)));
        columns += need;
    }
    // The view shows them all side by side, with room for its frame and a vertical scroll bar.
    const int viewNeed = columns + 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();

    // What the dialog needs beside the view: measured once it is laid out; before it is shown its
    // children have no geometry yet, and their size hints tell it (a little generously).
    LayOut(dialog);
    const int chrome = dialog.isVisible() ? dialog.width() - view->width()
                                          : std::max(0, dialog.sizeHint().width() - view->sizeHint().width());
    const QSize room = AvailableClientSize(&dialog);
    const QSize hint = dialog.sizeHint();
    const int width = std::min(std::max({dialog.width(), hint.width(), chrome + viewNeed}), room.width());
    const int height = std::min(std::max(dialog.height(), hint.height()), room.height());
    dialog.resize(width, height);
    LayOut(dialog);

    // A screen too narrow for it all: the list of places gives up room first, then the name column.
    // Only once shown, when the layout is the one the user sees, and only at the screen's width.
    int missing = viewNeed - view->width();
    if (missing <= 0 || !dialog.isVisible() || width < room.width())
        return;
    if (auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter")); splitter && splitter->count() == 2) {
        QList<int> sizes = splitter->sizes();
        const int take = std::clamp(sizes[0] - kLeastSidebar, 0, missing);
        sizes[0] -= take;
        sizes[1] += take;
        splitter->setSizes(sizes);
        missing -= take;
    }
    if (missing > 0) {
        const int take = std::clamp(header->sectionSize(0) - header->sectionSizeHint(0), 0, missing);
        header->resizeSection(0, header->sectionSize(0) - take);
    }
}

// Fits the dialog again once it is shown: the dialog lays itself out anew then, and a dialog run
// with exec() is fitted before anything of it was laid out.
class FitOnShow : public QObject {
public:
    FitOnShow(QFileDialog& dialog, QStringList widest) : QObject(&dialog), m_widest(std::move(widest)) {
        setObjectName(kName);
        dialog.installEventFilter(this);
    }
    static constexpr const char* kName = "qv_fit_file_dialog_on_show";
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            QPointer<QFileDialog> dialog = qobject_cast<QFileDialog*>(watched);
            QTimer::singleShot(0, this, [this, dialog] {
                if (dialog)
                    Fit(*dialog, m_widest);
            });
        }
        return false;
    }

private:
    QStringList m_widest;
};

} // namespace

void FitFileDialogColumns(QFileDialog& dialog, std::span<const QString> widest) {
    const QStringList texts(widest.begin(), widest.end());
    Fit(dialog, texts);
    if (dialog.isVisible())
        QTimer::singleShot(0, &dialog, [&dialog, texts] { Fit(dialog, texts); });
    if (!dialog.findChild<QObject*>(QString::fromLatin1(FitOnShow::kName), Qt::FindDirectChildrenOnly))
        new FitOnShow(dialog, texts);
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
