// Float item edited in tenths with an in-place slider (position 1 is 0.1, 100 is 10.0).
#pragma once

#include "framework/controls/FloatProp.h"

class CFloatSliderProp : public CFloatProp {
public:
    // The grid id of the one such item a dialog holds.
    static constexpr int kId = 20;

    CFloatSliderProp(const QString& name, float value, const QString& format, const QString& description);

    // Commit of the slider's position; the owner is told only when the tenths changed.
    bool OnUpdateValue() override;
    QWidget* OnCreateInPlaceControl(QWidget* parent) override;

    int m_nMin = 1;
    int m_nMax = 100;
};
