// The measurement objects and the multi-selection tracker on a bare widget and a bare image.
#include "measure/AreaObject.h"
#include "measure/MultiRectTracker.h"
#include "measure/SpotObject.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct TrackerFixture : ::testing::Test {
    QWidget page;
    CMultiRectTracker tracker;
    const PageRect limit{10, 10, 330, 250};
};

TEST_F(TrackerFixture, GroupMoveAgainstTheRightEdgeChangesTheDistanceBetweenAreas) {
    CAreaObject a({100, 50, 150, 100});
    CAreaObject b({260, 50, 310, 100});
    tracker.AddToSelection(&a, limit, 17);
    tracker.AddToSelection(&b, limit, 17);
    ASSERT_EQ(8, tracker.HitTest({120, 70}));
    ASSERT_TRUE(tracker.Track(&page, {120, 70}));
    tracker.TrackMouseMove({130, 70}); // b reaches right 320
    tracker.TrackMouseMove({145, 70}); // b would leave (335): it stays, a moves on
    EXPECT_TRUE(tracker.TrackRelease({145, 70}));
    EXPECT_EQ((PageRect{125, 50, 175, 100}), a.m_rect);
    EXPECT_EQ((PageRect{270, 50, 320, 100}), b.m_rect);
    // The last point advanced, so going back moves both by the same amount.
    ASSERT_TRUE(tracker.Track(&page, {130, 70}));
    tracker.TrackMouseMove({120, 70});
    EXPECT_TRUE(tracker.TrackRelease({120, 70}));
    EXPECT_EQ((PageRect{115, 50, 165, 100}), a.m_rect);
    EXPECT_EQ((PageRect{260, 50, 310, 100}), b.m_rect);
}

TEST_F(TrackerFixture, MoveReachesTheLimitAndEscapeKeepsWhatWasReached) {
    CAreaObject a({100, 50, 150, 100});
    tracker.AddToSelection(&a, limit, 17);
    ASSERT_TRUE(tracker.Track(&page, {120, 70}));
    tracker.TrackMouseMove({300, 70});
    EXPECT_EQ((PageRect{100, 50, 150, 100}), a.m_rect) << "objects change only at the end";
    tracker.TrackCancel();
    EXPECT_EQ((PageRect{280, 50, 330, 100}), a.m_rect) << "right edge on the limit";
    EXPECT_FALSE(tracker.IsTracking());

    // A press and release without a move in between changes nothing.
    ASSERT_TRUE(tracker.Track(&page, {300, 70}));
    EXPECT_FALSE(tracker.TrackRelease({290, 70}));
    EXPECT_EQ((PageRect{280, 50, 330, 100}), a.m_rect);
}

TEST_F(TrackerFixture, HandleDragStopsOneShortOfTheLimitKeepsTheMinimumAndEscapeRestores) {
    CAreaObject a({100, 50, 150, 100});
    tracker.AddToSelection(&a, limit, 17);
    // Bottom-right handle outside the rectangle: (150..154, 100..104) with the outline pixel.
    ASSERT_EQ(2, tracker.HitTest({153, 103}));
    ASSERT_TRUE(tracker.Track(&page, {153, 103}));
    tracker.TrackMouseMove({400, 400});
    EXPECT_TRUE(tracker.TrackRelease({400, 400}));
    EXPECT_EQ((PageRect{100, 50, 329, 249}), a.m_rect);

    // Left handle past the right edge: the minimum size of two handles, never inverted.
    const int midY = 50 + (249 - 50) / 2;
    ASSERT_EQ(7, tracker.HitTest({96, midY}));
    ASSERT_TRUE(tracker.Track(&page, {96, midY}));
    tracker.TrackMouseMove({500, midY});
    EXPECT_TRUE(tracker.TrackRelease({500, midY}));
    EXPECT_EQ((PageRect{319, 50, 329, 249}), a.m_rect);

    ASSERT_EQ(0, tracker.HitTest({316, 47}));
    ASSERT_TRUE(tracker.Track(&page, {316, 47}));
    tracker.TrackMouseMove({200, 20});
    tracker.TrackCancel();
    EXPECT_EQ((PageRect{319, 50, 329, 249}), a.m_rect);
}

TEST_F(TrackerFixture, HitCodesOfBothStyles) {
    CAreaObject a({100, 50, 150, 100});
    tracker.AddToSelection(&a, limit, 17);
    const struct {
        QPoint point;
        int hit;
    } cases[] = {{{96, 46}, 0},  {{153, 46}, 1},  {{153, 103}, 2}, {{96, 103}, 3}, {{124, 46}, 4},
                 {{153, 74}, 5}, {{124, 103}, 6}, {{96, 74}, 7},   {{120, 70}, 8}, {{149, 99}, 8},
                 {{148, 98}, 8}, {{97, 60}, -1},  {{200, 70}, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(c.hit, tracker.HitTest(c.point)) << c.point.x() << "," << c.point.y();

    // Outline only: the body everywhere, but the handle test still finds the corners inside.
    tracker.ClearSelection();
    tracker.AddToSelection(&a, limit, 1);
    EXPECT_EQ(8, tracker.HitTest({100, 50}));
    EXPECT_EQ(0, tracker.HitTestHandles({100, 50}));
    EXPECT_EQ(8, tracker.HitTestHandles({120, 70}));
    EXPECT_EQ(-1, tracker.HitTest({152, 70}));
}

TEST_F(TrackerFixture, ASpotHandlePressIsTrackedAndChangesNothing) {
    CSpotObject spot({100, 100, 110, 110});
    spot.m_bResizable = false;
    CSpotObject other({200, 100, 210, 110});
    other.m_bResizable = false;
    tracker.AddToSelection(&spot, limit, 1);
    tracker.AddToSelection(&other, limit, 1);
    EXPECT_TRUE(tracker.Track(&page, {100, 100}));
    EXPECT_FALSE(tracker.IsTracking());
    EXPECT_EQ((PageRect{100, 100, 110, 110}), spot.m_rect);
    EXPECT_EQ(2u, tracker.Selection().size());
    // The body moves both spots together.
    ASSERT_TRUE(tracker.Track(&page, {105, 105}));
    tracker.TrackMouseMove({125, 115});
    EXPECT_TRUE(tracker.TrackRelease({125, 115}));
    EXPECT_EQ((PageRect{120, 110, 130, 120}), spot.m_rect);
    EXPECT_EQ((PageRect{220, 110, 230, 120}), other.m_rect);
    EXPECT_FALSE(tracker.Track(&page, {5, 5}));
}

QImage Grey(int w, int h, int level) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(level, level, level));
    return image;
}

// Draws the object on the image.
template <class Object>
void Paint(QImage& image, Object& object) {
    QPainter painter(&image);
    object.Draw(painter);
}

// An area of the name on a 320 x 240 image at scale 1.
CAreaObject NamedArea(const PageRect& rect, const QString& name) {
    CAreaObject area(rect);
    area.m_szName = name;
    area.m_rectImage = {0, 0, 320, 240};
    area.m_fScale = 1.0f;
    return area;
}

bool HasLabelPixel(const QImage& image, const QRect& where) {
    const QRect r = where.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0) && QColor(image.pixel(x, y)).blue() > 100)
                return true;
    return false;
}

TEST(MeasureDrawing, AreaFrameIsOrCombinedWithTheImageAndLabelsMoveAwayFromTheEdges) {
    QImage image = Grey(320, 240, 0x40);
    image.setPixel(70, 70, qRgb(0x10, 0x20, 0x30));
    CAreaObject area = NamedArea({50, 50, 100, 100}, QStringLiteral("Ar1"));
    Paint(image, area);
    EXPECT_EQ(qRgb(0xFF, 0x40, 0x40), image.pixel(50, 50));
    EXPECT_EQ(qRgb(0xFF, 0x40, 0x40), image.pixel(99, 99));
    EXPECT_EQ(qRgb(0xFF, 0x40, 0x40), image.pixel(75, 99));
    EXPECT_EQ(qRgb(0x40, 0x40, 0x40), image.pixel(100, 75));
    EXPECT_EQ(qRgb(0x10, 0x20, 0x30), image.pixel(70, 70)) << "inside keeps the image";
    EXPECT_TRUE(HasLabelPixel(image, QRect(50, 35, 30, 14))) << "name above at left";

    // Near the top the label goes below; near the right edge it starts at left - 5.
    QImage edge = Grey(320, 240, 0);
    CAreaObject right = NamedArea({260, 5, 300, 40}, QStringLiteral("Ar2"));
    Paint(edge, right);
    EXPECT_TRUE(HasLabelPixel(edge, QRect(255, 46, 8, 12)));
    EXPECT_FALSE(HasLabelPixel(edge, QRect(255, 0, 60, 4)));
}

TEST(MeasureDrawing, MarkersAreShadedFromTheirCorners) {
    QImage image = Grey(100, 100, 0);
    CAreaObject area({20, 20, 80, 80});
    area.m_bShowName = false;
    area.m_bShowMarkers = true;
    area.m_fScale = 3.0f; // a = 6, h = 10
    Paint(image, area);
    EXPECT_EQ(qRgb(0, 0, 0), image.pixel(30, 38)) << "no markers before they have a place";
    area.SetMarks({60, 60}, {30, 30});
    Paint(image, area);
    const QColor nearBaseUp(image.pixel(30, 39));
    const QColor nearTipUp(image.pixel(30, 31));
    EXPECT_GT(nearBaseUp.red(), 200);
    EXPECT_LT(nearBaseUp.green(), 60);
    EXPECT_GT(nearTipUp.green(), 180);
    const QColor nearBaseDown(image.pixel(60, 51));
    EXPECT_GT(nearBaseDown.blue(), 200);
    EXPECT_EQ(qRgb(0, 0, 0), image.pixel(40, 31)) << "outside the triangle";
}

TEST(MeasureDrawing, SpotCrossWithoutEndPointsAndItsLabel) {
    // The cross alone: its pixels are exact whatever fonts the machine has.
    QImage cross = Grey(200, 200, 0);
    CSpotObject spot({95, 95, 105, 105});
    spot.m_nNumber = 3;
    spot.m_szName = QStringLiteral("Sp3");
    spot.m_bShowName = false;
    Paint(cross, spot);
    const QRgb yellow = qRgb(255, 255, 0);
    EXPECT_EQ(yellow, cross.pixel(93, 100));
    EXPECT_EQ(yellow, cross.pixel(106, 100));
    EXPECT_NE(yellow, cross.pixel(107, 100));
    EXPECT_EQ(yellow, cross.pixel(100, 93));
    EXPECT_NE(yellow, cross.pixel(100, 107));

    // With its label: m_rectImage is zero at construction, so xc > -60 and the label's box starts at
    // xc - 20, yc - 20. The glyphs' extent depends on the font the system picks for the label, so
    // only what no font changes is checked: label pixels near that corner, none above or left of it,
    // and the cross's arms below and right of the label as they were.
    QImage image = Grey(200, 200, 0);
    spot.m_bShowName = true;
    Paint(image, spot);
    EXPECT_TRUE(HasLabelPixel(image, QRect(80, 80, 10, 14)));
    EXPECT_FALSE(HasLabelPixel(image, QRect(0, 0, 200, 80)));
    EXPECT_FALSE(HasLabelPixel(image, QRect(0, 0, 80, 200)));
    for (const QPoint p : {QPoint(106, 100), QPoint(100, 106), QPoint(103, 100), QPoint(100, 103)})
        EXPECT_EQ(cross.pixel(p), image.pixel(p)) << p.x() << "," << p.y();
}

} // namespace
