// In-place slider of a float slider item: blends into the grid and commits on every move.
#pragma once

#include <QColor>
#include <QSlider>

class CFloatSliderProp;

class CPropSliderCtrl : public QSlider {
    Q_OBJECT
public:
    CPropSliderCtrl(CFloatSliderProp* prop, const QColor& background, QWidget* parent);

protected:
    void wheelEvent(QWheelEvent* ev) override;

private:
    CFloatSliderProp* m_pProp;
    QColor m_clrBack;
};
