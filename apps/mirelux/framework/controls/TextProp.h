// Text item committed while the user types, so the owner sees each change at once.
#pragma once

#include "platform/propgrid/PropertyGrid.h"

class CTextProp : public platform::propgrid::Property {
public:
    CTextProp(const QString& name, int id, const QString& text, const QString& description);

    bool OnUpdateValue() override;
    void OnEditTextChanged() override;
};
