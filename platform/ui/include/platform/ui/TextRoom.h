// Room a label or a button keeps beside its text, so that a slightly wider font does not cut it, and
// room a window keeps for its caption.
#pragma once

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace platform::ui {

// Pixels kept beside a text.
inline constexpr int kTextRoom = 8;

// Makes `w` at least that much wider than its size hint, or than `textWidth` where given (a label
// whose text changes); returns `w`.
inline QWidget* GiveTextRoom(QWidget* w, int textWidth = -1) {
    const int hint = w->sizeHint().width();
    const int text = textWidth >= 0 ? textWidth + w->contentsMargins().left() + w->contentsMargins().right() : hint;
    w->setMinimumWidth(std::max(hint, text) + kTextRoom);
    return w;
}

// Pixels a window manager's title bar keeps beside its caption: the window menu icon, three buttons
// and the frame's padding.
inline constexpr int kTitleBarRoom = 110;

// The width a top-level window needs for its title bar to show `caption` whole: title bars commonly
// set it in bold type of the application's size.
inline int CaptionWidth(const QString& caption) {
    QFont font;
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(caption) + kTitleBarRoom;
}

// A screen's title "[No.n] alias : address" in three: what comes before the alias and what comes after
// it stay whole in a caption, the alias alone is cut. A title without them is all alias.
struct TitleParts {
    QString head, alias, tail;
};
inline TitleParts SplitTitle(const QString& title) {
    const qsizetype close = title.startsWith(QLatin1Char('[')) ? title.indexOf(QStringLiteral("] ")) : -1;
    const qsizetype start = close >= 0 ? close + 2 : 0;
    const qsizetype at = title.lastIndexOf(QStringLiteral(" : "));
    const qsizetype end = at >= start ? at : title.size();
    return {title.left(start), title.mid(start, end - start), title.mid(end)};
}

// "<name> - <title>" in `width` of `metrics`: the name, the screen number and the address whole, the
// alias cut in the middle where the whole does not fit, so that both its ends read.
inline QString NameAndTitle(const QString& name, const QString& title, const QFontMetricsF& metrics, qreal width) {
    const TitleParts parts = SplitTitle(title);
    const QString head = name + QStringLiteral(" - ") + parts.head;
    const qreal room = width - metrics.horizontalAdvance(head) - metrics.horizontalAdvance(parts.tail);
    return head + metrics.elidedText(parts.alias, Qt::ElideMiddle, std::max<qreal>(room, 0)) + parts.tail;
}

// The least width that shows "<name> - <title>" with the alias cut to a few characters at each end.
inline qreal NameAndTitleLeastWidth(const QString& name, const QString& title, const QFontMetricsF& metrics) {
    constexpr int kKept = 6;
    const TitleParts parts = SplitTitle(title);
    const QString alias = parts.alias.size() <= 2 * kKept + 1
                              ? parts.alias
                              : parts.alias.left(kKept) + QChar(0x2026) + parts.alias.right(kKept);
    return metrics.horizontalAdvance(name + QStringLiteral(" - ") + parts.head + alias + parts.tail) + 1;
}

inline QFontMetricsF CaptionMetrics() {
    QFont font;
    font.setBold(true);
    return QFontMetricsF(font);
}

// The same as a title bar `windowWidth` pixels wide shows it.
inline QString FittedCaption(const QString& name, const QString& title, int windowWidth) {
    return NameAndTitle(name, title, CaptionMetrics(), windowWidth - kTitleBarRoom);
}

// Keeps the caption of `window` "<name> - <title>" fitted to its width as it is shown and resized, and
// the window wide enough for the name and the alias's ends: the window manager would otherwise cut the
// whole caption, the name with it.
class FittedCaptionKeeper : public QObject {
public:
    FittedCaptionKeeper(QWidget* window, QString name, QString title)
        : QObject(window), m_window(window), m_name(std::move(name)), m_title(std::move(title)) {
        const int least = int(NameAndTitleLeastWidth(m_name, m_title, CaptionMetrics())) + kTitleBarRoom;
        window->setMinimumWidth(std::max(window->minimumWidth(), least));
        window->installEventFilter(this);
        Fit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* ev) override {
        if (watched == m_window && (ev->type() == QEvent::Resize || ev->type() == QEvent::Show))
            Fit();
        return false;
    }

private:
    void Fit() { m_window->setWindowTitle(FittedCaption(m_name, m_title, m_window->width())); }

    QWidget* m_window;
    QString m_name;
    QString m_title;
};

inline void KeepCaptionFitted(QWidget* window, const QString& name, const QString& title) {
    new FittedCaptionKeeper(window, name, title);
}

// A message box sizes itself from its text alone, so a short text under a longer caption leaves the
// caption cut: this makes the box wide enough for its caption too (call once its caption is set).
inline void GiveCaptionRoom(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    grid->addItem(new QSpacerItem(CaptionWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// Draws `text` in `box` with the painter's font, or a smaller size of it when that is too wide: a
// long number shows whole rather than cut at the box's edges. The painter's font is left as it was.
inline void DrawFittedText(QPainter& p, const QRectF& box, int flags, const QString& text) {
    const QFont font = p.font();
    QFont fitted = font;
    for (int px = QFontInfo(font).pixelSize(); px > 5 && QFontMetricsF(fitted).horizontalAdvance(text) > box.width();)
        fitted.setPixelSize(--px);
    p.setFont(fitted);
    p.drawText(box, flags, text);
    p.setFont(font);
}

} // namespace platform::ui
