/*
 * Passes each new slider value on to its property, which updates from it and redraws; while the
 * slider is disabled nothing is committed.
 */
#include "framework/controls/PropSliderCtrl.h"

#include "framework/controls/FloatSliderProp.h"

#include <QWheelEvent>

CPropSliderCtrl::CPropSliderCtrl(CFloatSliderProp* prop, const QColor& background, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), m_pProp(prop), m_clrBack(background) {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, m_clrBack);
    pal.setColor(QPalette::Base, m_clrBack);
    setPalette(pal);
    setAutoFillBackground(true);
    setTickPosition(NoTicks);
    connect(this, &QSlider::valueChanged, this, [this] {
        // valueChanged also fires when code sets a new value, so that commits too unless the
        // slider is disabled.
        if (!isEnabled())
            return;
        m_pProp->OnUpdateValue();
        m_pProp->Redraw();
    });
}

void CPropSliderCtrl::wheelEvent(QWheelEvent* ev) {
    if (!isEnabled()) {
        ev->accept();
        return;
    }
    QSlider::wheelEvent(ev);
}
