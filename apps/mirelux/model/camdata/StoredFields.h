// Text fields of the group database that the camera data object reads back at connect.
#pragma once

#include "model/camdata/ImageDataInfo.h"

#include <QDateTime>

#include <cstddef>
#include <string>
#include <vector>

namespace stored_fields {

// POLYGON_POINT: "x,y:x,y:..." into at most max vertices; malformed pieces end the list.
std::vector<_int_point_> ParsePolygon(const std::string& text, std::size_t max);

// DATE_TIME_S, DATE_TIME_E and the pattern times: the forms the program has written; invalid otherwise.
QDateTime ParseDateTime(const std::string& text);

} // namespace stored_fields
