/*
 * Shows a float through its format and, on commit, parses the in-place edit back into the value.
 */
#include "framework/controls/FloatProp.h"

#include "framework/controls/VariantToFloat.h"

#include <QLineEdit>
#include <QLocale>

CFloatProp::CFloatProp(const QString& name, float value, const QString& format, const QString& description, int id)
    : Property(name, QVariant(value), description, id), m_strFormat(format) {}

QString CFloatProp::FormatProperty() const {
    if (GetValue().typeId() != QMetaType::Float)
        return QStringLiteral("*** error ***");
    return QString::asprintf(m_strFormat.toUtf8().constData(), static_cast<double>(GetValue().value<float>()));
}

bool CFloatProp::OnUpdateValue() {
    QLineEdit* edit = GetInPlaceEdit();
    // Unedited text must not be parsed: under "%.2f" a stored 0.126 shows as 0.13 and would lose
    // its third decimal.
    if (!edit || edit->text() == FormatProperty())
        return true;
    bool ok = false;
    const float v = QLocale::c().toFloat(edit->text().trimmed(), &ok);
    // Text that is no number leaves the old value without a notification.
    if (!ok)
        return true;
    SetValue(QVariant(v));
    NotifyChanged();
    return true;
}

void CFloatProp::OnEndEdit() {
    ClearError();
    Property::OnEndEdit();
}
