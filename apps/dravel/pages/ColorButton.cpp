/*
 * Shows the current colour on a push button and runs the colour popup that changes it. A click
 * creates the popup, which reports back through OnPopupMessage; the button updates its own state
 * first and then passes the step on to onMessage. The colour may be CLR_DEFAULT, which is painted
 * as m_clrAutomatic.
 */
#include "pages/ColorButton.h"

#include "pages/ColourPopup.h"

#include <QPainter>
#include <QPolygon>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kEdge = 2;
} // namespace

CColorButton::CColorButton(QWidget* parent)
    : QPushButton(parent), m_clrAutomatic(QColorToColorRef(palette().color(QPalette::Dark))) {
    // Keeps the Return key in a dialog from pressing this button.
    setAutoDefault(false);
    setMinimumSize(60, 22);
    connect(this, &QPushButton::clicked, this, [this] { OnClicked(); });
}

// A name that is not a number gives 0.
int CColorButton::ControlId() const {
    return objectName().toInt();
}

void CColorButton::Notify(unsigned msg, COLORREF colour) {
    if (onMessage)
        onMessage(msg, colour, ControlId());
}

void CColorButton::OnClicked() {
    // Set before the repaint so the button is drawn pressed as long as the popup is open.
    m_bPopupOpen = true;
    m_popup =
        new CColourPopup(mapToGlobal(QPoint(0, height())), m_clrCurrent, this, m_strAutomaticText, m_strMoreColorsText);
    m_popup->show();
    update();
    Notify(kMsgOpened, m_clrCurrent);
}

void CColorButton::OnPopupMessage(unsigned msg, COLORREF colour) {
    switch (msg) {
    case kMsgChosen:
    case kMsgCancelled: {
        // The popup closed on a choice or a cancel: the button takes the colour it gives.
        const COLORREF old = m_clrCurrent;
        m_clrCurrent = colour;
        m_bPopupOpen = false;
        m_popup = nullptr;
        repaint();
        Notify(kMsgClosed, colour);
        Notify(msg, colour);
        // With m_bTrackHover a hovered colour is already current, so choosing it sends no further
        // change.
        if (msg == kMsgChosen && old != colour)
            Notify(kMsgHotChanged, colour);
        break;
    }
    case kMsgHotChanged:
        // Without m_bTrackHover the parent still hears of the hot colour, but the button keeps its
        // own.
        if (m_bTrackHover) {
            m_clrCurrent = colour;
            repaint();
        }
        Notify(kMsgHotChanged, colour);
        break;
    default: break;
    }
}

void CColorButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    // An open popup keeps the button pressed and focused.
    if (m_bPopupOpen)
        option.state |= QStyle::State_Sunken | QStyle::State_HasFocus;
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    QRect rc = rect();
    if (m_bPopupOpen)
        rc.translate(1, 1);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -4, -3);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
    rc.adjust(kEdge + 2, kEdge + 2, -(kEdge + 2), -(kEdge + 2));

    // The arrow: 4 wide, 2 high, centred vertically at the right.
    const int arrowLeft = rc.right() + 1 - kEdge / 2 - 4;
    const int cy = rc.center().y();
    const QColor arrowColour = isEnabled() ? QColor(Qt::black) : palette().color(QPalette::Disabled, QPalette::Text);
    painter.setPen(arrowColour);
    painter.setBrush(arrowColour);
    painter.drawPolygon(
        QPolygon({QPoint(arrowLeft, cy - 1), QPoint(arrowLeft + 4, cy - 1), QPoint(arrowLeft + 2, cy + 1)}));

    // An etched line ends the colour area left of the arrow.
    QRect area = rc;
    // On an unpressed button 60 wide, rc ends at 55, the arrow starts at 51 and the etched line
    // takes columns 47 and 48. The later shift by 5 ends the colour area at 43.
    area.setRight(arrowLeft - kEdge - 1);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(area.right() - 1, area.top(), area.right() - 1, area.bottom());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(area.right(), area.top(), area.right(), area.bottom());
    area.setRight(area.right() - (2 * kEdge + 1));
    if (!isEnabled())
        return;
    // CLR_DEFAULT is a marker, not a colour: converted directly it would lose its high byte and
    // come out black.
    const COLORREF shown = m_clrCurrent == CLR_DEFAULT ? m_clrAutomatic : m_clrCurrent;
    painter.fillRect(area, ColorRefToQColor(shown));
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}
