// Integer item that accepts only values from 1000 up to its maximum.
#pragma once

#include "platform/propgrid/PropertyGrid.h"

class CRangeValidationProp : public platform::propgrid::Property {
public:
    CRangeValidationProp(const QString& name, int id, int value, int maximum, const QString& description);

    bool OnUpdateValue() override;
    void OnEndEdit() override;

    // Blanks, an optional sign, then the leading digits; no digits give 0.
    [[nodiscard]] static long ParseLong(const QString& text);

    int m_nMin = 1000;
    int m_nMax;
    QString m_strMessage;
};
