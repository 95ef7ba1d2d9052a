// The screen's ROI set as the camera data object drives it at camera start (whole-frame slot, stored ROIs).
#pragma once

#include "model/camdata/ImageDataInfo.h"

#include <string>
#include <vector>

// One ROI_INFO row as the camera start-up hands it to the ROI set.
struct _stored_roi_info_ {
    int m_nSlot = -1;
    int m_nType = 0;
    std::string m_strName;
    std::uint32_t m_nColor = 0;
    _int_point_ m_pt1, m_pt2;
    std::vector<_int_point_> m_points; // line ends or polygon vertices, from POLYGON_POINT
};

class IROISetHost {
public:
    virtual ~IROISetHost() = default;
    // The records were made anew (a connect): names, counts and slots of the old ones are gone.
    virtual void ResetRecords() = 0;
    virtual void SetFrameROIIdx(int slot) = 0;
    [[nodiscard]] virtual int GetFrameROIIdx() const = 0;
    // Rebuilds one stored ROI through the add operations at its slot with its name and colour;
    // the slot, or -1 when it could not be added. Called on the start-up worker.
    virtual int AddStoredROI(const _stored_roi_info_& row) = 0;
    // Tells the screen (posted: any thread) that the ROI of the slot was added.
    virtual void NotifyAdded(int slot) = 0;
};
