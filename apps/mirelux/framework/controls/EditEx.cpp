/*
 * Draws a line edit with its own colours, border and cue text, can group numbers by thousands, and
 * reports edits, keys, focus and hover to m_pHandler. Text changes pass through OnTextChanged,
 * which reformats first and notifies after, so the handler finds the grouped text. Colours are
 * kept in members and reach the palette through ApplyColours, at construction, on state changes
 * and at each paint. Hover runs from the first mouse move through a short timer to the leave
 * event, with m_bTracking and m_nHoverTimer as its state.
 */
#include "framework/controls/EditEx.h"

#include "framework/controls/DlgCtrlId.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

CEditEx::CEditEx(QWidget* parent) : QLineEdit(parent) {
    const QColor shadow = palette().color(QPalette::Dark);
    m_clrBorder = COLORREF(shadow.red() | (shadow.green() << 8) | (shadow.blue() << 16));
    // Without tracking, move events come only while a button is held, and hover would not start.
    setMouseTracking(true);
    setFrame(false);
    ApplyColours();
    connect(this, &QLineEdit::textChanged, this, &CEditEx::OnTextChanged);
}

CEditEx::~CEditEx() = default;

void CEditEx::SetMargins(int horizontal, int vertical) {
    setTextMargins(horizontal, vertical, horizontal, vertical);
}

// Text with anything but 0 to 9 and commas comes back unchanged. Leading zeros go, but the last
// digit stays: "000" gives "0". "0012345" is cut to "12345" and gets a comma before index 2, where
// three digits remain: "12,345".
QString CEditEx::FormatNumber(const QString& text) {
    QString digits = text;
    digits.remove(QLatin1Char(','));
    if (digits.isEmpty())
        return digits;
    for (QChar c : digits) {
        // isDigit also accepts digits of other scripts, which lie above '9'.
        if (!c.isDigit() || c.unicode() > '9')
            return text;
    }
    int first = 0;
    while (first < digits.size() - 1 && digits[first] == QLatin1Char('0'))
        ++first;
    digits = digits.mid(first);
    QString out;
    const int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return out.left(64);
}

void CEditEx::OnTextChanged() {
    if (m_bReformatting)
        return;
    if (m_bNumberFormat && m_bNumberStyle && !text().isEmpty()) {
        const QString formatted = FormatNumber(text());
        if (formatted != text()) {
            // setText emits textChanged again; the flag makes that nested call return at once, so
            // the handler is told once per edit.
            m_bReformatting = true;
            setText(formatted);
            m_bReformatting = false;
        }
        setCursorPosition(static_cast<int>(text().size()));
    }
    if (m_pHandler) {
        m_pHandler->OnEditUpdate(GetDlgCtrlID(this));
        m_pHandler->OnEditChange(GetDlgCtrlID(this));
    }
}

void CEditEx::ApplyColours() {
    QPalette pal = palette();
    // Read-only and disabled share a text colour, but only disabling changes the background.
    const bool staticColour = isReadOnly() || !isEnabled();
    const QColor text = ColorFromRef(staticColour ? m_clrReadOnlyText : m_clrText);
    pal.setColor(QPalette::Active, QPalette::Text, text);
    pal.setColor(QPalette::Inactive, QPalette::Text, text);
    pal.setColor(QPalette::Disabled, QPalette::Text, text);
    const QColor back = ColorFromRef(isEnabled() ? m_clrBack : m_clrDisabledBack);
    pal.setColor(QPalette::Active, QPalette::Base, back);
    pal.setColor(QPalette::Inactive, QPalette::Base, back);
    pal.setColor(QPalette::Disabled, QPalette::Base, back);
    setPalette(pal);
}

void CEditEx::changeEvent(QEvent* ev) {
    if (ev->type() == QEvent::EnabledChange || ev->type() == QEvent::ReadOnlyChange)
        ApplyColours();
    QLineEdit::changeEvent(ev);
}

void CEditEx::paintEvent(QPaintEvent* ev) {
    ApplyColours();
    // With m_font left at the default font, the widget keeps its own.
    if (m_font != QFont() && font() != m_font)
        setFont(m_font);
    QLineEdit::paintEvent(ev);
    QPainter painter(this);
    painter.setPen(ColorFromRef(m_clrBorder));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_bCueText && text().isEmpty() && !hasFocus() && !m_strCueText.isEmpty()) {
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        const QRect area =
            style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
        painter.fillRect(area, ColorFromRef(m_clrBack));
        painter.setPen(ColorFromRef(m_clrCueText));
        painter.setFont(font());
        painter.drawText(area, int(m_nCueAlign | Qt::AlignVCenter) | Qt::TextSingleLine,
                         painter.fontMetrics().elidedText(m_strCueText, Qt::ElideRight, area.width()));
    }
}

void CEditEx::keyPressEvent(QKeyEvent* ev) {
    // Backspace and other control characters are not printable and pass on to the edit. Accepting
    // a refused key keeps it from travelling to the parent widget.
    if (m_bNumberStyle && !ev->text().isEmpty() && ev->text()[0].isPrint() && !ev->text()[0].isDigit()) {
        ev->accept(); // digits only
        return;
    }
    if (m_pHandler && (ev->key() == Qt::Key_Return || ev->key() == Qt::Key_Enter || ev->key() == Qt::Key_Escape)) {
        const unsigned vk = ev->key() == Qt::Key_Escape ? kVkEscape : kVkReturn;
        m_pHandler->OnEditKeyDown(GetDlgCtrlID(this), vk,
                                  std::intptr_t(1) | (std::intptr_t(ev->nativeScanCode()) << 16));
    }
    QLineEdit::keyPressEvent(ev);
}

void CEditEx::focusInEvent(QFocusEvent* ev) {
    QLineEdit::focusInEvent(ev);
    // Repaints without the cue text, which shows only while the edit lacks focus.
    if (m_bCueText && text().isEmpty())
        update();
    if (m_pHandler)
        m_pHandler->OnEditSetFocus(GetDlgCtrlID(this));
}

void CEditEx::focusOutEvent(QFocusEvent* ev) {
    QLineEdit::focusOutEvent(ev);
    if (m_pHandler)
        m_pHandler->OnEditKillFocus(GetDlgCtrlID(this));
}

void CEditEx::mouseMoveEvent(QMouseEvent* ev) {
    // Only the first move starts the timer. m_bTracking stays set after it fires, so hover is
    // reported once until the mouse leaves.
    if (!m_bTracking) {
        m_bTracking = 1;
        m_nHoverTimer = startTimer(10);
    }
    QLineEdit::mouseMoveEvent(ev);
}

void CEditEx::timerEvent(QTimerEvent* ev) {
    if (ev->timerId() == m_nHoverTimer) {
        killTimer(m_nHoverTimer);
        m_nHoverTimer = 0;
        if (m_pHandler)
            m_pHandler->OnEditMouseHover();
        return;
    }
    QLineEdit::timerEvent(ev);
}

void CEditEx::leaveEvent(QEvent* ev) {
    if (m_bTracking) {
        m_bTracking = 0;
        // Leaving before the 10 ms are up cancels the hover report; the leave itself is still
        // reported.
        if (m_nHoverTimer) {
            killTimer(m_nHoverTimer);
            m_nHoverTimer = 0;
        }
        if (m_pHandler)
            m_pHandler->OnEditMouseLeave();
    }
    QLineEdit::leaveEvent(ev);
}
