#include "controls/ColorButton.h"

#include <QColorDialog>
#include <QPainter>

ColorButton::ColorButton(QWidget* parent) : QPushButton(parent) {
    connect(this, &QPushButton::clicked, this, [this] {
        auto* dlg = new QColorDialog(m_color, this);
        dlg->setWindowTitle(m_strOtherLabel);
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        connect(dlg, &QColorDialog::colorSelected, this, &ColorButton::ChooseColor);
        dlg->open();
    });
}

void ColorButton::SetColor(const QColor& color) {
    m_color = color;
    update();
}

void ColorButton::ChooseColor(const QColor& color) {
    SetColor(color);
    emit colorChosen();
}

void ColorButton::paintEvent(QPaintEvent* ev) {
    QPushButton::paintEvent(ev);
    QPainter p(this);
    p.fillRect(rect().adjusted(4, 4, -4, -4), m_color);
}
