// An enabled ROI record for the engine, everything not given zero.
#pragma once

#include "qv_isp_object/IspExports.h"

#include <cstring>
#include <initializer_list>

namespace qvtest {

inline __qv_camera_isp_sdk_roi_config_param__
RoiParam(int type, int x, int y, int w, int h, std::initializer_list<__qv_camera_isp_sdk_roi_point__> points = {}) {
    __qv_camera_isp_sdk_roi_config_param__ r;
    std::memset(&r, 0, sizeof r);
    r.enabled = 1;
    r.type = type;
    r.x = x;
    r.y = y;
    r.width = w;
    r.height = h;
    r.point_count = static_cast<int>(points.size());
    int i = 0;
    for (const auto& p : points)
        r.points[i++] = p;
    return r;
}

} // namespace qvtest
