/*
 * Builds a palette menu of swatches, and a button that shows one colour and lets the user replace
 * it. A click on the button opens a newly built menu, or the colour dialog when no palette is set.
 * Both routes end in ChooseColor, which stores the colour through SetColor and then emits
 * colorChosen.
 */
#include "framework/controls/ColorButton.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QWidgetAction>

// columns must not be 0, as it divides the swatch index: with 8 columns swatch 10 lands in row 1,
// column 2. The callbacks are captured by copy, since they run after this call has returned.
QMenu* NewColorPaletteMenu(QWidget* parent, const std::vector<PaletteColor>& colors, int columns,
                           const QString& otherLabel, const std::function<QColor()>& current,
                           const std::function<void(const QColor&)>& chosen) {
    auto* menu = new QMenu(parent);
    auto* grid = new QWidget(menu);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(1);
    const int n = int(colors.size());
    for (int i = 0; i < n; ++i) {
        const PaletteColor& pc = colors[std::size_t(i)];
        auto* swatch = new QToolButton(grid);
        swatch->setFixedSize(16, 16);
        swatch->setToolTip(pc.name);
        swatch->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(pc.color.name()));
        QObject::connect(swatch, &QToolButton::clicked, menu, [menu, chosen, c = pc.color] {
            menu->close();
            chosen(c);
        });
        layout->addWidget(swatch, i / columns, i % columns);
    }
    auto* gridAction = new QWidgetAction(menu);
    gridAction->setDefaultWidget(grid);
    menu->addAction(gridAction);
    menu->addAction(otherLabel, parent, [parent, current, chosen] {
        const QColor c = QColorDialog::getColor(current(), parent);
        // A cancelled dialog returns an invalid colour, and the current one stays.
        if (c.isValid())
            chosen(c);
    });
    return menu;
}

ColorButton::ColorButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        if (QMenu* menu = NewPaletteMenu()) {
            // Each click builds another menu, so a closed one has to delete itself or they would
            // pile up under the button.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(mapToGlobal(rect().bottomLeft()));
            return;
        }
        auto* dlg = new QColorDialog(m_color, this);
        dlg->setWindowTitle(m_strOtherLabel);
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        connect(dlg, &QColorDialog::colorSelected, this, &ColorButton::ChooseColor);
        dlg->open();
    });
}

// Emits no signal, so a colour set by code is not reported as a pick.
void ColorButton::SetColor(const QColor& color) {
    m_color = color;
    update();
}

void ColorButton::ChooseColor(const QColor& color) {
    SetColor(color);
    emit colorChosen();
}

void ColorButton::SetPalette(std::vector<PaletteColor> colors, int columns) {
    m_palette = std::move(colors);
    // At least 1, because NewColorPaletteMenu divides by it.
    m_nColumns = std::max(1, columns);
}

QMenu* ColorButton::NewPaletteMenu() {
    if (m_palette.empty())
        return nullptr;
    return NewColorPaletteMenu(
        this, m_palette, m_nColumns, m_strOtherLabel, [this] { return m_color; },
        [this](const QColor& c) { ChooseColor(c); });
}

void ColorButton::paintEvent(QPaintEvent* ev) {
    QPushButton::paintEvent(ev);
    QPainter p(this);
    p.fillRect(rect().adjusted(4, 4, -4, -4), m_color);
}
