// Finds text that does not fit where it is drawn: labels, buttons, check and radio boxes, combo boxes
// (the current and the widest item), header sections, tabs and item-view cells of a shown window,
// measured in the font each one uses. Painted panels give their strings and rectangles to
// CheckPaintedText(). A test fails on a non-empty list and prints it: window, control, text.
#pragma once

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTabBar>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <string>
#include <vector>

namespace qvtest {

struct ClippedText {
    QString window;
    QString control; // object name (the control id where it has one) or class name
    QString text;
    int need = 0; // pixels the text takes
    int have = 0; // pixels it is given
};

class TextFitChecker {
public:
    // Checks every visible control of `window` (shown, laid out) and its visible child windows.
    void CheckWindow(QWidget* window) {
        if (!window)
            return;
        const QString name = WindowName(window);
        CheckWidget(name, window);
        for (QWidget* w : window->findChildren<QWidget*>())
            if (w->isVisible())
                CheckWidget(name, w);
    }

    // Checks one visible control of `window` as CheckWindow checks each.
    void CheckControl(QWidget* window, QWidget* control) { CheckWidget(WindowName(window), control); }

    // A list whose cells its owner paints (several lines, swatches): their texts are measured through
    // CheckPaintedText() instead of the view's delegate.
    void SkipCells(const QAbstractItemView* view) { m_ownerDrawn.push_back(view); }

    // A string a panel paints itself in `rect` with `font`; a '\n' starts a line.
    // With Qt::TextWordWrap in `flags`, the wrapped lines are measured.
    void CheckPaintedText(const QString& window, const QString& control, const QRect& rect, const QString& text,
                          const QFont& font, int flags = 0) {
        if (text.isEmpty())
            return;
        const QFontMetrics fm(font);
        const int lines = int(text.count(QLatin1Char('\n')));
        const QRect need = (flags & Qt::TextWordWrap)
                               ? fm.boundingRect(rect, flags, text)
                               : QRect(0, 0, Advance(fm, text), fm.height() + fm.lineSpacing() * lines);
        if (flags & Qt::TextWordWrap)
            Need(window, control, text, need.width(), rect.width());
        else
            NeedWidth(window, control, text, need.width(), rect.width());
        Need(window, control, text, need.height(), rect.height());
    }

    // A text drawn in `font` beside siblings drawn in `sibling`: a smaller size than theirs is reported
    // (need: the siblings' size, have: its own), as a text squeezed to fit would be.
    void CheckSameSize(const QString& window, const QString& control, const QString& text, const QFont& font,
                       const QFont& sibling) {
        const auto size = [](const QFont& f) { return f.pixelSize() > 0 ? f.pixelSize() : qRound(f.pointSizeF()); };
        Need(window, control + " size", text, size(sibling), size(font));
    }

    // Pixels of room a text keeps beyond its width, so that a slightly wider font still fits it.
    void SetMargin(int pixels) { m_margin = pixels; }

    const std::vector<ClippedText>& Faults() const { return m_faults; }

    std::string Report() const {
        std::string out;
        for (const auto& f : m_faults)
            out += (f.window + " / " + f.control + " / \"" + f.text + "\" needs " + QString::number(f.need) +
                    " px, has " + QString::number(f.have) + "\n")
                       .toStdString();
        return out;
    }

private:
    static QString WindowName(const QWidget* w) {
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    }
    static QString ControlName(const QWidget* w) {
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        return w->objectName().isEmpty() ? cls : cls + "#" + w->objectName();
    }
    // What a mnemonic-bearing text shows: "&&" is one ampersand, a single '&' is not drawn.
    static QString Shown(QString text) {
        text.replace(QLatin1String("&&"), QString(QChar(0x1)));
        text.remove(QLatin1Char('&'));
        text.replace(QChar(0x1), QLatin1Char('&'));
        return text;
    }
    // The widest line of a multi-line text.
    static int Advance(const QFontMetrics& fm, const QString& text) {
        int w = 0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            w = std::max(w, fm.horizontalAdvance(line));
        return w;
    }

    void Need(const QString& window, const QString& control, const QString& text, int need, int have) {
        if (need > have)
            m_faults.push_back({window, control, text, need, have});
    }
    // A width: the margin is room the text must have beside it.
    void NeedWidth(const QString& window, const QString& control, const QString& text, int need, int have) {
        Need(window, control, text, need + m_margin, have);
    }

    void CheckWidget(const QString& window, QWidget* w) {
        if (auto* label = qobject_cast<QLabel*>(w))
            CheckLabel(window, label);
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            CheckButton(window, button);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            CheckCombo(window, combo);
        else if (auto* edit = qobject_cast<QLineEdit*>(w); edit && !qobject_cast<QComboBox*>(w->parentWidget()))
            CheckEdit(window, edit);
        else if (auto* header = qobject_cast<QHeaderView*>(w))
            CheckHeader(window, header);
        else if (auto* tabs = qobject_cast<QTabBar*>(w))
            CheckTabs(window, tabs);
        else if (auto* view = qobject_cast<QAbstractItemView*>(w))
            CheckCells(window, view);
    }

    void CheckLabel(const QString& window, QLabel* label) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return;
        const QRect r =
            label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
        const QFontMetrics fm(label->font());
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        QString text = label->text();
        if (rich) {
            QTextDocument doc;
            doc.setDefaultFont(label->font());
            doc.setDocumentMargin(0);
            doc.setHtml(text);
            if (label->wordWrap()) {
                doc.setTextWidth(r.width());
                Need(window, ControlName(label), doc.toPlainText(), int(doc.size().height()), r.height());
            } else {
                NeedWidth(window, ControlName(label), doc.toPlainText(), int(doc.idealWidth()), r.width());
            }
            return;
        }
        if (label->buddy())
            text = Shown(text);
        if (label->wordWrap()) {
            const QRect need = fm.boundingRect(QRect(0, 0, r.width(), 100000), Qt::TextWordWrap, text);
            Need(window, ControlName(label), text, need.height(), r.height());
            Need(window, ControlName(label), text, need.width(), r.width());
        } else {
            NeedWidth(window, ControlName(label), text, Advance(fm, text), r.width());
            Need(window, ControlName(label), text, fm.height() + fm.lineSpacing() * int(text.count(QLatin1Char('\n'))),
                 r.height());
        }
    }

    void CheckButton(const QString& window, QAbstractButton* button) {
        const QString text = Shown(button->text());
        if (text.isEmpty())
            return;
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.text = button->text();
        opt.icon = button->icon();
        opt.iconSize = button->iconSize();
        QStyle::SubElement content = QStyle::SE_PushButtonContents;
        if (qobject_cast<QCheckBox*>(button))
            content = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<QRadioButton*>(button))
            content = QStyle::SE_RadioButtonContents;
        else if (!qobject_cast<QPushButton*>(button))
            return; // tool buttons show icons; their text is a tooltip-like caption
        const QRect r = button->style()->subElementRect(content, &opt, button);
        int need = Advance(QFontMetrics(button->font()), text);
        if (content == QStyle::SE_PushButtonContents && !button->icon().isNull())
            need += button->iconSize().width() + 4;
        NeedWidth(window, ControlName(button), text, need, r.width());
        // A check box whose indicator starts left of its own rectangle is cut at the left.
        if (content != QStyle::SE_PushButtonContents) {
            const QRect ind = button->style()->subElementRect(
                content == QStyle::SE_CheckBoxContents ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator,
                &opt, button);
            Need(window, ControlName(button) + " indicator", text, ind.right() + 1, button->width());
            Need(window, ControlName(button) + " indicator", text, ind.bottom() + 1, button->height());
        }
    }

    // An edit's value, as far as a whole one shows without scrolling.
    void CheckEdit(const QString& window, QLineEdit* edit) {
        if (edit->text().isEmpty() || edit->echoMode() != QLineEdit::Normal)
            return;
        QStyleOptionFrame opt;
        opt.initFrom(edit);
        opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
        const QMargins tm = edit->textMargins();
        constexpr int kInnerMargin = 2; // the edit's own margin on each side of its text
        const int have = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).width() - tm.left() -
                         tm.right() - 2 * kInnerMargin;
        Need(window, ControlName(edit), edit->text(), QFontMetrics(edit->font()).horizontalAdvance(edit->text()), have);
    }

    void CheckCombo(const QString& window, QComboBox* combo) {
        QStyleOptionComboBox opt;
        opt.initFrom(combo);
        opt.editable = combo->isEditable();
        opt.frame = combo->hasFrame();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
        const QFontMetrics fm(combo->font());
        int widest = -1;
        int widestWidth = 0;
        for (int i = 0; i < combo->count(); ++i) {
            const int w = fm.horizontalAdvance(combo->itemText(i));
            if (w > widestWidth) {
                widest = i;
                widestWidth = w;
            }
        }
        const int icon =
            combo->itemIcon(std::max(0, combo->currentIndex())).isNull() ? 0 : combo->iconSize().width() + 4;
        NeedWidth(window, ControlName(combo), combo->currentText(), fm.horizontalAdvance(combo->currentText()) + icon,
                  field.width());
        if (widest >= 0)
            NeedWidth(window, ControlName(combo) + " widest item", combo->itemText(widest), widestWidth + icon,
                      field.width());
    }

    void CheckHeader(const QString& window, QHeaderView* header) {
        if (!header->model())
            return;
        const QFontMetrics fm(header->font());
        const int margin = 2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const int sort = header->isSortIndicatorShown()
                             ? header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) + margin
                             : 0;
        for (int i = 0; i < header->count(); ++i) {
            if (header->isSectionHidden(i) || header->sectionSize(i) == 0)
                continue;
            const QString text = header->model()->headerData(i, header->orientation()).toString();
            if (text.isEmpty())
                continue;
            const int need =
                (header->orientation() == Qt::Horizontal ? Advance(fm, text) : fm.height()) + margin + sort;
            NeedWidth(window, ControlName(header) + " section " + QString::number(i), text, need,
                      header->sectionSize(i));
        }
    }

    void CheckTabs(const QString& window, QTabBar* tabs) {
        const QFontMetrics fm(tabs->font());
        const int space = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs);
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            const QString text = Shown(tabs->tabText(i));
            const int icon = tabs->tabIcon(i).isNull() ? 0 : tabs->iconSize().width() + 4;
            NeedWidth(window, ControlName(tabs) + " tab " + QString::number(i), text,
                      fm.horizontalAdvance(text) + icon + space, tabs->tabRect(i).width());
        }
    }

    void CheckCells(const QString& window, QAbstractItemView* view) {
        QAbstractItemModel* model = view->model();
        if (!model || !view->itemDelegate() ||
            std::find(m_ownerDrawn.begin(), m_ownerDrawn.end(), view) != m_ownerDrawn.end())
            return;
        // A view may show a branch of its model (a file dialog shows one folder of the file system).
        const QModelIndex root = view->rootIndex();
        const int rows = std::min(model->rowCount(root), 500);
        for (int row = 0; row < rows; ++row)
            for (int col = 0; col < model->columnCount(root); ++col) {
                const QModelIndex index = model->index(row, col, root);
                const QString text = index.data(Qt::DisplayRole).toString();
                const QRect rect = view->visualRect(index);
                if (text.isEmpty() || rect.isEmpty())
                    continue;
                QStyleOptionViewItem opt;
                opt.initFrom(view);
                opt.rect = rect;
                opt.font = view->font();
                const QVariant font = index.data(Qt::FontRole);
                if (font.isValid())
                    opt.font = font.value<QFont>();
                opt.fontMetrics = QFontMetrics(opt.font);
                const int need = view->itemDelegate()->sizeHint(opt, index).width();
                NeedWidth(window, ControlName(view) + " cell " + QString::number(row) + "," + QString::number(col),
                          text, need, rect.width());
            }
    }

    int m_margin = 0;
    std::vector<ClippedText> m_faults;
    std::vector<const QAbstractItemView*> m_ownerDrawn;
};

// The texts of a shown window that do not fit, one a line; empty when all fit.
inline std::string ClippedTexts(QWidget* window) {
    TextFitChecker fit;
    fit.CheckWindow(window);
    return fit.Report();
}

} // namespace qvtest
