// The colours a screen's notices are drawn in, read from a picture of the screen as a user sees them.
#pragma once

#include "framework/freespace/CamNotify.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

namespace menutest {

// The colour a notice is drawn in, beside its icon, in a picture of its screen.
inline QColor ShownColour(const QImage& shot, const _cam_notify_& notice) {
    const QRect area = notice.m_rcArea[0];
    return area.isEmpty() ? QColor() : shot.pixelColor(area.left() + 3, area.center().y());
}

// Drawn in the failure's orange (255, 127, 0), which a timed notice shows part see-through over the
// picture, or in the red of a full drive.
inline void ExpectShownOrange(const QImage& shot, const _cam_notify_& notice) {
    const QColor c = ShownColour(shot, notice);
    ASSERT_TRUE(c.isValid()) << "not drawn: " << notice.m_strText.toStdString();
    EXPECT_GT(c.red(), 150) << c.name().toStdString();
    EXPECT_GT(c.green(), c.red() * 35 / 100) << c.name().toStdString();
    EXPECT_LT(c.green(), c.red() * 65 / 100) << c.name().toStdString();
    EXPECT_LT(c.blue(), 60) << c.name().toStdString();
}
inline void ExpectShownRed(const QImage& shot, const _cam_notify_& notice) {
    const QColor c = ShownColour(shot, notice);
    ASSERT_TRUE(c.isValid()) << "not drawn: " << notice.m_strText.toStdString();
    EXPECT_GT(c.red(), 200) << c.name().toStdString();
    EXPECT_LT(c.green(), 60) << c.name().toStdString();
    EXPECT_LT(c.blue(), 60) << c.name().toStdString();
}

} // namespace menutest
