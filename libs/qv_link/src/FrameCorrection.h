// Per-frame corrections of RV frames: level offset, the 3 x 3 mean and the two median filters.
#pragma once

#include "qv_link/QvLinkTypes.h"

#include <cstdint>

namespace qvlink {

// 3 x 3 mean with the border repeated; sum holds w x h row sums.
void Mean3x3(const std::uint16_t* src, std::uint16_t* dst, std::uint32_t* sum, int w, int h);
// Row pass of three-point medians, then the column pass.
void Median3(const std::uint16_t* src, std::uint16_t* dst, int w, int h);
// 3 x 3 median with the border repeated.
void Median3x3(const std::uint16_t* src, std::uint16_t* dst, int w, int h);

// Adds the information block's level offset to the slot's receive buffer (image and telemetry row).
// strictMarker: a telemetry row without a known marker is an error (-1002) instead of left alone.
int ApplyLevelOffset(const IRF_IR_CAM_DATA_T& data, IRF_CAM_DATA_SLOT_T& slot, bool strictMarker);

// Smooths the slot's receive buffer into dest by the record's mode 1, 2 or 3.
int ApplySmoothing(const IRF_IR_CAM_DATA_T& data, IRF_CAM_DATA_SLOT_T& slot, std::uint16_t* dest);

} // namespace qvlink
