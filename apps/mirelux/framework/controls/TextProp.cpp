/*
 * Commits the in-place edit's text on each edit change, but stores and notifies only when it
 * differs from the held value.
 */
#include "framework/controls/TextProp.h"

#include <QLineEdit>

CTextProp::CTextProp(const QString& name, int id, const QString& text, const QString& description)
    : Property(name, QVariant(text), description, id) {}

bool CTextProp::OnUpdateValue() {
    QLineEdit* edit = GetInPlaceEdit();
    if (!edit)
        return true;
    const QVariant typed(edit->text());
    if (typed != GetValue()) {
        SetValue(typed);
        NotifyChanged();
    }
    return true;
}

void CTextProp::OnEditTextChanged() {
    OnUpdateValue();
}
