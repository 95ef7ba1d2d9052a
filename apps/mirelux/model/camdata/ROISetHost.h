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
    // The row's show flags and local correction, which the rebuild writes after the add.
    int m_nShowMinMax = 1, m_nShowMinMaxTemp = 1, m_nShowName = 1, m_nLocalParam = 0;
    float m_fEmissivity = 0.95f, m_fAtmTemp = 20.0f, m_fAtmTrans = 1.0f, m_fZeroOffset = 0.0f;
};

class IROISetHost {
public:
    virtual ~IROISetHost() = default;
    // A connect emptied the records (connect thread): the set's own names, counts, selection and
    // editing state go too. The set resets them on the GUI thread, which owns them, in posting order.
    virtual void ResetRecords() = 0;
    // Rebuilds one stored ROI through the add operations at its slot with its name and colour;
    // the slot, or -1 when it could not be added. GUI thread.
    virtual int AddStoredROI(const _stored_roi_info_& row) = 0;
    // The camera's stored ROIs read at connect (connect thread): rebuilt with their show flags and
    // correction in one step on the GUI thread, after the reset ResetRecords posted before them.
    virtual void AddStoredROIs(std::vector<_stored_roi_info_> rows) = 0;
    // Tells the screen (posted: any thread) that the ROI of the slot was added.
    virtual void NotifyAdded(int slot) = 0;
};
