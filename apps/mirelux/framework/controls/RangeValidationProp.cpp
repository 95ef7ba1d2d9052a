/*
 * Checks the number in the in-place edit: one in range is stored and notified if the text differs
 * from the formatted value, one out of range raises the error and is refused.
 */
#include "framework/controls/RangeValidationProp.h"

#include <QLineEdit>

#include <cerrno>
#include <cstdlib>

CRangeValidationProp::CRangeValidationProp(const QString& name, int id, int value, int maximum,
                                           const QString& description)
    : Property(name, QVariant(value), description, id), m_nMax(maximum),
      m_strMessage(
          QString::asprintf("Incorrect Value : the correct value should be between %d and %d", 1000, maximum)) {}

long CRangeValidationProp::ParseLong(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    errno = 0;
    return std::strtol(bytes.constData(), nullptr, 10); // saturates instead of overflowing
}

bool CRangeValidationProp::OnUpdateValue() {
    QLineEdit* edit = GetInPlaceEdit();
    if (!edit)
        return true;
    const long v = ParseLong(edit->text());
    if (v < m_nMin || v > m_nMax) {
        SetError(m_strMessage);
        return false;
    }
    ClearError();
    if (edit->text() != FormatProperty()) {
        // The cast cannot overflow, as v lies between m_nMin and m_nMax, both int.
        SetValue(QVariant(static_cast<int>(v)));
        NotifyChanged();
    }
    return true;
}

void CRangeValidationProp::OnEndEdit() {
    // Drops a pending error so that it does not outlive the edit.
    ClearError();
    Property::OnEndEdit();
}
