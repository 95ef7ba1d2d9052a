// Property-grid item holding a float shown through a printf-style format.
#pragma once

#include "platform/propgrid/PropertyGrid.h"

class CFloatProp : public platform::propgrid::Property {
public:
    CFloatProp(const QString& name, float value, const QString& format, const QString& description, int id);

    [[nodiscard]] QString FormatProperty() const override;
    bool OnUpdateValue() override;
    void OnEndEdit() override;

protected:
    QString m_strFormat;
};
