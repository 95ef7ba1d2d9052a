// Colour button: shows its colour and lets the user pick another one.
#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>
#include <vector>

class QMenu;

// One colour of a picker's palette, with the name its tooltip shows.
struct PaletteColor {
    QString name;
    QColor color;
};

// The picker menu: the palette's colours as swatches in `columns` columns, then an entry labelled
// `otherLabel` that opens the colour dialog on `current()`. A pick calls `chosen`.
QMenu* NewColorPaletteMenu(QWidget* parent, const std::vector<PaletteColor>& colors, int columns,
                           const QString& otherLabel, const std::function<QColor()>& current,
                           const std::function<void(const QColor&)>& chosen);

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);

    void SetColor(const QColor& color);
    [[nodiscard]] QColor GetColor() const { return m_color; }
    // The user's pick: stores the colour and tells the owner.
    void ChooseColor(const QColor& color);
    // With a palette a click opens the palette menu (its last entry the colour dialog); without
    // one it opens the colour dialog.
    void SetPalette(std::vector<PaletteColor> colors, int columns);
    // The palette menu a click opens (null without a palette); the caller owns it.
    [[nodiscard]] QMenu* NewPaletteMenu();

    QString m_strOtherLabel = QStringLiteral("Other");

signals:
    void colorChosen();

protected:
    void paintEvent(QPaintEvent* ev) override;

private:
    QColor m_color = Qt::black;
    std::vector<PaletteColor> m_palette;
    int m_nColumns = 1;
};
