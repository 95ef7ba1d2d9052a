#include "framework/controls/FloatSliderProp.h"

#include "framework/controls/DlgCtrlId.h"
#include "framework/controls/PropSliderCtrl.h"
#include "framework/controls/VariantToFloat.h"

#include <cmath>

CFloatSliderProp::CFloatSliderProp(const QString& name, float value, const QString& format, const QString& description)
    : CFloatProp(name, value, format, description, kId) {}

QWidget* CFloatSliderProp::OnCreateInPlaceControl(QWidget* parent) {
    auto* slider = new CPropSliderCtrl(this, GetList() ? GetList()->GetBackground() : QColor(Qt::white), parent);
    SetDlgCtrlID(slider, 3);
    slider->blockSignals(true);
    slider->setRange(m_nMin, m_nMax);
    slider->setValue(static_cast<int>(std::trunc(static_cast<double>(VariantToFloat(GetValue())) * 10.0)));
    slider->blockSignals(false);
    slider->setEnabled(IsEnabled());
    return slider;
}

bool CFloatSliderProp::OnUpdateValue() {
    auto* slider = qobject_cast<CPropSliderCtrl*>(GetInPlaceControl());
    if (!slider)
        return true;
    const float old = VariantToFloat(GetValue());
    const float value = static_cast<float>(slider->value() / 10.0);
    SetValue(QVariant(value));
    // Compared in whole tenths: a float just under its tenth (0.7f is 0.69999...) still counts
    // as that tenth, so an unchanged value is never reported as a change.
    if (std::lround(static_cast<double>(old) * 10.0) == slider->value())
        return true;
    NotifyChanged();
    return true;
}
