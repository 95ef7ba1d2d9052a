/*
 * Reads a float by the type the value holds; text is trimmed and parsed in the C locale, so " 2.5
 * " gives 2.5 whatever the system's language.
 */
#include "framework/controls/VariantToFloat.h"

#include <QLocale>

float VariantToFloat(const QVariant& value) {
    if (value.typeId() == QMetaType::Float)
        return value.value<float>();
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const float f = QLocale::c().toFloat(value.toString().trimmed(), &ok);
        return ok ? f : 0.0f;
    }
    QVariant copy = value;
    if (!copy.convert(QMetaType(QMetaType::Float)))
        return 0.0f;
    return copy.value<float>();
}
