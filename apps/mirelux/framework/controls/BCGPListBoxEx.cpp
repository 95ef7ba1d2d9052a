/*
 * Keeps the colours of a list's items in m_listItems and their texts as widget rows, tied only by
 * index, and paints each row from both. Adding an item or resetting changes the colours at once
 * under m_lock, on the calling thread; the widget follows directly or through a job posted to the
 * GUI thread, with m_nPending counting the jobs still due. The delegate sizes described rows from
 * the heights Measure stores and looks up colours through ItemColourOf while painting. An empty
 * list gets its hint drawn over the finished base paint.
 */
#include "framework/controls/BCGPListBoxEx.h"

#include "platform/ui/Message.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

constexpr int kDescRole = Qt::UserRole + 1;

// Draws the text in black at the eight neighbouring pixels, then once at the centre in the inverse
// of the fill. The centre copy has to come last or the black ones would cover it. A yellow fill
// (255, 255, 0) gives blue text (0, 0, 255).
void DrawHaloText(QPainter& p, const QRect& r, int flags, const QString& text, const QColor& fill) {
    p.setPen(Qt::black);
    for (int dx = -1; dx <= 1; ++dx) {
        for (int dy = -1; dy <= 1; ++dy) {
            if (dx || dy)
                p.drawText(r.translated(dx, dy), flags, text);
        }
    }
    p.setPen(QColor(255 - fill.red(), 255 - fill.green(), 255 - fill.blue()));
    p.drawText(r, flags, text);
}

class ListBoxExDelegate : public QStyledItemDelegate {
public:
    explicit ListBoxExDelegate(CBCGPListBoxEx* list) : QStyledItemDelegate(list), m_list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        // No wider than the list shows: a long name would widen every row past the visible edge,
        // and its "…" would be drawn where nobody sees it.
        const int width = std::min(base.width(), m_list->viewport()->width());
        // With descriptions on, a row gets the full height even if it has fewer lines than
        // DescriptionLines(), or none.
        if (m_list->DescriptionLines() > 0)
            return {width, m_list->MeasureItemHeight()};
        return {width, base.height() + 2};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // The style draws only the selection and hover highlight: the name and the lines are ours.
        // (The base paint cannot be asked for that: it takes the text from the item again.)
        opt.text.clear();
        opt.icon = QIcon();
        opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        QStyle* style = opt.widget ? opt.widget->style() : m_list->style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        p->save();
        const bool marked = index.row() == m_list->m_nMarkedItem;
        QRect r = option.rect.adjusted(2, 0, -2, 0);
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        if (!icon.isNull()) {
            const QSize is = m_list->iconSize();
            icon.paint(p, QRect(r.left() + 4, r.top() + (r.height() - is.height()) / 2, is.width(), is.height()));
            // The gap after the icon is a third of its width but at least 8 px: a 16 px icon gives
            // 8, a 48 px one 16.
            r.setLeft(r.left() + 4 + is.width() + std::max(is.width() / 3, 8));
        }
        const int lines = m_list->DescriptionLines();
        const int flags = Qt::TextSingleLine | Qt::AlignVCenter;
        QFont captionFont = m_list->font();
        captionFont.setBold(marked);
        if (lines <= 0) {
            p->setFont(captionFont);
            DrawText(*p, index.row(), r, text, flags, marked);
        } else {
            QRect caption = r;
            // In a row 48 high with two lines the caption takes 48 / 3 = 16. With a description
            // height of 14 and the default spacing and padding, the lines then start 16 and 32
            // below the row's top.
            caption.setHeight(r.height() / (lines + 1));
            p->setFont(captionFont);
            DrawText(*p, index.row(), caption, text, flags, marked);
            QFont descFont = m_list->m_pDescFont ? *m_list->m_pDescFont : m_list->font();
            descFont.setBold(marked);
            p->setFont(descFont);
            p->setPen(option.palette.color(QPalette::Text));
            const QStringList parts = index.data(kDescRole).toString().split(QLatin1Char('@'));
            // Parts beyond the line count are not drawn: "a@b@c" with two lines shows a and b.
            for (int k = 0; k < parts.size() && k < lines; ++k) {
                const int top = caption.bottom() + 1 + m_list->m_nDescPadding +
                                k * (m_list->m_nLineSpacing + m_list->m_nDescHeight);
                const QRect line(r.left(), top, r.width(), m_list->m_nDescHeight);
                const QString shown = QStringLiteral("  ") + parts[k];
                p->drawText(line, flags, p->fontMetrics().elidedText(shown, Qt::ElideRight, line.width()));
            }
        }
        p->restore();
    }

private:
    void DrawText(QPainter& p, int row, const QRect& r, const QString& text, int flags, bool marked) const {
        const std::optional<COLORREF> colour = m_list->ItemColourOf(row);
        // A row without a colour entry, as after a reset whose clear is still queued, is drawn as
        // plain text.
        if (!colour) {
            p.setPen(m_list->palette().color(QPalette::Text));
            p.drawText(r, flags, p.fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
            return;
        }
        const QColor fill = ColorFromRef(*colour);
        const QString shown = p.fontMetrics().elidedText(QStringLiteral("  ") + text, Qt::ElideRight, r.width());
        p.fillRect(r, fill);
        if (marked) {
            // The frame is chosen to contrast with the list's background, not with the item's
            // fill.
            const bool dark = m_list->palette().color(QPalette::Base).lightness() < 128;
            p.setPen(dark ? Qt::white : Qt::black);
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        DrawHaloText(p, r, flags, shown, fill);
    }

    CBCGPListBoxEx* m_list;
};

} // namespace

CBCGPListBoxEx::CBCGPListBoxEx(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new ListBoxExDelegate(this));
    setSortingEnabled(false);
    setUniformItemSizes(false);
    // Rows are as wide as the list: they are laid out again when it changes width.
    setResizeMode(QListView::Adjust);
    Measure();
}

void CBCGPListBoxEx::Measure() {
    m_nCaptionHeight = QFontMetrics(font()).height();
    m_nDescHeight = QFontMetrics(m_pDescFont ? *m_pDescFont : font()).height();
}

// Uses the heights Measure stored, so a changed font counts only after the next Measure. With a
// caption of 16, two lines of 14 and the default paddings the result is (2 + 14) * 2 + 0 + 0 + 16
// = 48.
int CBCGPListBoxEx::MeasureItemHeight() const {
    const int n = DescriptionLines();
    if (n <= 0)
        return m_nCaptionHeight + 2;
    return (m_nLineSpacing + m_nDescHeight) * n + 2 * m_nDescPadding + m_nTopPadding + m_nCaptionHeight;
}

int CBCGPListBoxEx::AddItem(const QString& text, COLORREF colour) {
    int index = 0;
    m_lock.Enter();
    m_listItems.push_back({colour});
    index = static_cast<int>(m_listItems.size()) - 1;
    m_lock.Leave();
    // Even on the GUI thread the row has to queue while jobs are pending, or it would slip in
    // ahead of rows posted earlier and stand against another item's colour.
    if (platform::ui::IsGuiThread() && m_nPending.load() == 0) {
        AddRow(text);
        return count() - 1;
    }
    // A worker never touches the widget: the row is added on the GUI thread, behind earlier rows.
    ++m_nPending;
    // The list may be destroyed before the job runs; the job then does nothing.
    QPointer<CBCGPListBoxEx> self(this);
    platform::ui::PostToGui([self, text, this] {
        if (!self)
            return;
        AddRow(text);
        --m_nPending;
    });
    // Counts colour entries, so the widget may not have a row at this index yet.
    return index;
}

void CBCGPListBoxEx::ResetContent() {
    m_lock.Enter();
    m_listItems.clear();
    m_lock.Leave();
    if (platform::ui::IsGuiThread() && m_nPending.load() == 0) {
        clear();
        return;
    }
    // The clear waits its turn behind jobs already posted; run at once, it would let their rows
    // appear after the reset.
    ++m_nPending;
    QPointer<CBCGPListBoxEx> self(this);
    platform::ui::PostToGui([self, this] {
        if (!self)
            return;
        clear();
        --m_nPending;
    });
}

// Returns a copy taken under the lock, so the caller keeps no reference into a vector that another
// thread may be growing. An index outside the vector gives an empty optional.
std::optional<COLORREF> CBCGPListBoxEx::ItemColourOf(int index) {
    std::optional<COLORREF> out;
    m_lock.Enter();
    if (index >= 0 && index < static_cast<int>(m_listItems.size()))
        out = m_listItems[static_cast<std::size_t>(index)].clr;
    m_lock.Leave();
    return out;
}

void CBCGPListBoxEx::EnableItemDescription(bool enable, int lines) {
    m_bDescriptions = enable;
    m_nDescLines = lines;
    // Has to precede the layout, whose size hints use the stored heights.
    Measure();
    doItemsLayout();
}

void CBCGPListBoxEx::AddRow(const QString& text) {
    auto* row = new QListWidgetItem(text);
    row->setToolTip(text);
    addItem(row);
}

void CBCGPListBoxEx::SetItemDescription(int index, const QString& description) {
    QListWidgetItem* it = item(index);
    // An index without a row, such as one whose row is still queued, is ignored.
    if (!it)
        return;
    // Stored with its "@" marks, so GetItemDescription returns it unchanged; paint and the tooltip
    // split it themselves.
    it->setData(kDescRole, description);
    // A name or line cut at the list's edge shows whole in the row's tooltip.
    QString whole = it->text();
    if (!description.isEmpty())
        whole += QLatin1Char('\n') + description.split(QLatin1Char('@')).join(QLatin1Char('\n'));
    it->setToolTip(whole);
}

QString CBCGPListBoxEx::GetItemDescription(int index) const {
    const QListWidgetItem* it = item(index);
    return it ? it->data(kDescRole).toString() : QString();
}

QString CBCGPListBoxEx::EmptyText() const {
    return m_strEmptyText.isEmpty() ? CUtilManager::GetInstance().LoadLangString(50003) : m_strEmptyText;
}

void CBCGPListBoxEx::SetEmptyText(const QString& text) {
    if (text == m_strEmptyText)
        return;
    m_strEmptyText = text;
    viewport()->update();
}

void CBCGPListBoxEx::paintEvent(QPaintEvent* ev) {
    // m_pDescFont can be assigned directly, so the heights are taken afresh at each paint.
    Measure();
    m_bFocused = hasFocus();
    const QColor back = palette().color(QPalette::Base);
    // Red goes in the low byte: (255, 128, 0) becomes 0x0080FF.
    m_clrBackground = COLORREF(back.red() | (back.green() << 8) | (back.blue() << 16));
    QListWidget::paintEvent(ev);
    if (count() > 0)
        return;
    QPainter p(viewport());
    p.setFont(m_pEmptyFont ? *m_pEmptyFont : font());
    p.setPen(m_clrEmptyText == 0xFFFFFFFF ? palette().color(QPalette::Text) : ColorFromRef(m_clrEmptyText));
    p.drawText(EmptyTextRect(), kEmptyTextFlags, EmptyText());
}

QRect CBCGPListBoxEx::EmptyTextRect() const {
    // A 40-pixel band across the middle, taller where a narrow pane wraps the text onto more lines.
    const QFontMetrics fm(m_pEmptyFont ? *m_pEmptyFont : font());
    const QRect across = viewport()->rect().adjusted(4, 0, -4, 0);
    // In a viewport 200 high a one-line text gets the 40-pixel band from y = 80; a text 90 high
    // gets a band of 90 from y = 55.
    const int h = std::max(40, fm.boundingRect(across, kEmptyTextFlags, EmptyText()).height());
    return {across.left(), viewport()->height() / 2 - h / 2, across.width(), h};
}

// A left press on a row makes it current; on empty space it clears the current row and the
// selection and sets m_nLastClicked to -1. Other buttons go straight to the base class and leave
// m_nLastClicked as it was.
void CBCGPListBoxEx::mousePressEvent(QMouseEvent* ev) {
    // In NoSelection mode a press counts as a miss wherever it lands.
    const QModelIndex hit = selectionMode() == NoSelection ? QModelIndex() : indexAt(ev->position().toPoint());
    if (hit.isValid() && ev->button() == Qt::LeftButton)
        QListWidget::mousePressEvent(ev);
    else if (ev->button() != Qt::LeftButton) {
        QListWidget::mousePressEvent(ev);
        return;
    }
    m_nLastClicked = hit.isValid() ? hit.row() : -1;
    setCurrentRow(m_nLastClicked);
    if (m_nLastClicked < 0)
        clearSelection();
}

void CBCGPListBoxEx::mouseDoubleClickEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::LeftButton)
        QListWidget::mouseDoubleClickEvent(ev);
    else
        mousePressEvent(ev);
}
