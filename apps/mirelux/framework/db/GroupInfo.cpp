/*
 * Clones a camera record by copying it whole, then emptying three texts.
 */
#include "framework/db/GroupInfo.h"

std::unique_ptr<_camera_info_> _camera_info_::Clone() const {
    auto copy = std::make_unique<_camera_info_>(*this);
    copy->strExtra1.clear();
    copy->strExtra2.clear();
    copy->strExtra3.clear();
    return copy;
}
