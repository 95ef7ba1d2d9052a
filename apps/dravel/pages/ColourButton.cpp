#include "pages/ColourButton.h"

#include "pages/PageKit.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

ColourButton::ColourButton(QWidget* parent) : QPushButton(parent) {
    setMinimumSize(48, 22);
    connect(this, &QPushButton::clicked, this, [this] { Pick(); });
}

void ColourButton::SetColor(const QColor& colour) {
    m_colour = colour;
    update();
}

std::uint32_t ColourButton::ColorRef() const {
    return static_cast<std::uint32_t>(m_colour.red()) | static_cast<std::uint32_t>(m_colour.green()) << 8 |
           static_cast<std::uint32_t>(m_colour.blue()) << 16;
}

void ColourButton::SetColorRef(std::uint32_t colorRef) {
    SetColor(QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>(colorRef >> 8 & 0xFF),
                    static_cast<int>(colorRef >> 16 & 0xFF)));
}

void ColourButton::Pick() {
    const std::optional<QColor> picked = pagekit::Ui().PickColour(this, m_colour);
    if (!picked || !picked->isValid())
        return;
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
