// A property-grid value as a 4-byte float.
#pragma once

#include <QVariant>

// The float itself, or the value converted to a float (numbers as numbers, text read with a dot
// as decimal mark); 0 when the value cannot be converted.
[[nodiscard]] float VariantToFloat(const QVariant& value);
