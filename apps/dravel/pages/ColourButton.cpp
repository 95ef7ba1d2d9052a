/*
 * Shows a colour as a swatch and lets the user replace it through the page kit's colour dialog.
 * Both the setters and the dialog end in SetColor, which stores the colour and repaints, but only
 * a pick by the user calls onChanged.
 */
#include "pages/ColourButton.h"

#include "pages/ColorRef.h"
#include "pages/PageKit.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

ColourButton::ColourButton(QWidget* parent) : QPushButton(parent) {
    setMinimumSize(48, 22);
    connect(this, &QPushButton::clicked, this, [this] { Pick(); });
}

// Does not call onChanged, so a page can load values without having them reported as edits.
void ColourButton::SetColor(const QColor& colour) {
    m_colour = colour;
    update();
}

std::uint32_t ColourButton::ColorRef() const {
    return QColorToColorRef(m_colour);
}

void ColourButton::SetColorRef(std::uint32_t colorRef) {
    SetColor(ColorRefToQColor(colorRef));
}

void ColourButton::Pick() {
    const std::optional<QColor> picked = pagekit::Ui().PickColour(this, m_colour);
    // No value or an invalid colour leaves the button as it was, and nothing is reported.
    if (!picked || !picked->isValid())
        return;
    // onChanged runs after the colour is stored, so the handler can read the new value. It is also
    // called when the same colour is picked again.
    SetColor(picked->toRgb());
    if (onChanged)
        onChanged();
}

void ColourButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect swatch = rect().adjusted(5, 5, -5, -5);
    // A disabled button still shows its colour, faded.
    QColor fill = m_colour;
    if (!isEnabled())
        fill.setAlpha(110);
    painter.fillRect(swatch, fill);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}
