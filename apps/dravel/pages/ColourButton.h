// A colour button as the framework draws it: a swatch of its colour that opens the colour dialog
// through the page kit's service (WZ Isotherm and RV System pages).
#pragma once

#include <QColor>
#include <QPushButton>

#include <cstdint>
#include <functional>

class ColourButton : public QPushButton {
public:
    explicit ColourButton(QWidget* parent = nullptr);

    QColor Color() const { return m_colour; }
    void SetColor(const QColor& colour);
    // The colour as the camera carries it: red in the low byte (COLORREF).
    std::uint32_t ColorRef() const;
    void SetColorRef(std::uint32_t colorRef);
    // Called after the user picked a new colour.
    std::function<void()> onChanged;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Pick();
    QColor m_colour{Qt::black};
};
