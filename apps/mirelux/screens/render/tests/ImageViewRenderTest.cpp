#include "screens/render/ImageViewRender.h"

#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

constexpr int kScreen = 0;

// A 640 x 480 frame shown in an 800 x 600 view; navigator (10,150)-(160,250) with the 50 x 40
// zoom rectangle centred in it: sx = sy = 1.25, nx = 5.33, ny = 6, zx = 16, zy = 15, origin (50, 30).
class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        option = config.GetOption(kScreen);
        option->m_nImageWidth = 640;
        option->m_nImageHeight = 480;
        option->m_rcView = QRect(0, 0, 800, 600);
        render.SetConfigMan(&config);
        render.SetROI(&roi);
        render.SetCamera(&camera);
        render.SetTickSource([this] { return tick; });
        render.InitNavigator(kScreen, QRect(10, 150, 150, 100));
    }

    void Hover(QPoint p) { render.OnMouseMove(kScreen, false, p); }
    void Drag(QPoint from, QPoint to) {
        Hover(from);
        render.OnLButtonDown(false, from);
        render.OnMouseMove(kScreen, false, to);
    }

    std::uint32_t tick = 1000;
    CConfigMan config{0};
    _scr_option_info_* option = nullptr;
    CCameraDataInfo camera{FrameSource::Camera, kScreen, nullptr};
    CVantorROI roi{&camera, kScreen};
    CImageViewRender render;
};

void ExpectPoint(QPointF actual, QPointF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 0.01) << "x";
    EXPECT_NEAR(actual.y(), expected.y(), 0.01) << "y";
}

// An image point and its view point with the zoom view off or on; both mappings are checked.
struct MappingCase {
    QPointF image;
    QPointF view;
    bool zoom;
};
void ExpectMappings(const _scr_option_info_& option, std::initializer_list<MappingCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.x() << "," << c.image.y() << " zoom " << c.zoom);
        ExpectPoint(option.ImageToView(c.image, c.zoom), c.view);
        ExpectPoint(option.ViewToImage(c.view, c.zoom), c.image);
    }
}

} // namespace

TEST_F(Renderer, NavigatorSetUpStoresGeometryAndScales) {
    EXPECT_EQ(render.GetZoomRect(), QRect(60, 180, 50, 40));
    EXPECT_EQ(option->m_rcNavi, QRect(10, 150, 150, 100));
    EXPECT_EQ(option->m_rcZoom, QRect(60, 180, 50, 40));
    EXPECT_EQ(option->m_ptZoomOrigin, QPoint(50, 30));
    EXPECT_FLOAT_EQ(option->m_fSx, 1.25f);
    EXPECT_FLOAT_EQ(option->m_fSy, 1.25f);
    EXPECT_FLOAT_EQ(option->m_fNx, 800.0f / 150.0f);
    EXPECT_FLOAT_EQ(option->m_fNy, 6.0f);
    EXPECT_FLOAT_EQ(option->m_fZx, 16.0f);
    EXPECT_FLOAT_EQ(option->m_fZy, 15.0f);
}

TEST_F(Renderer, MappingsBetweenImageViewAndNavigator) {
    ExpectMappings(*option, {
                                {{100, 200}, {125, 250}, false},
                                {{0, 0}, {0, 0}, false},
                                {{640, 480}, {800, 600}, false},
                                // The image centre is the zoom rectangle's centre, so it lands in the view's centre.
                                {{320, 240}, {400, 300}, true},
                                {{800.0 / 3.75, 144}, {0, 0}, true},
                                {{360, 264}, {400 + 40 * 1.25 / (800.0 / 150) * 16, 300 + 24 * 1.25 / 6 * 15}, true},
                            });
    ExpectPoint(option->ImageToScreen({100, 200}), {125, 250});
    ExpectPoint(option->ScreenToImage({125, 250}), {100, 200});
    ExpectPoint(option->ImageToZoomScreen({320, 240}), {400, 300});
    ExpectPoint(option->ZoomScreenToImage({400, 300}), {320, 240});

    // The navigator shows the whole frame whatever the zoom state.
    ExpectPoint(option->ImageToNavigator({0, 0}), {10, 150});
    ExpectPoint(option->ImageToNavigator({640, 480}), {160, 250});
    ExpectPoint(option->ImageToNavigator({320, 240}), {85, 200});
    const QRectF r = option->ImageToNavigatorRect({0, 0}, {640, 480});
    EXPECT_NEAR(r.left(), 10, 0.01);
    EXPECT_NEAR(r.top(), 150, 0.01);
    EXPECT_NEAR(r.right(), 160, 0.01);
    EXPECT_NEAR(r.bottom(), 250, 0.01);
}

// While the tool panels are shown the picture lies below the caption bar: the mappings start at
// the view's corner, the navigator (in window pixels already) does not move.
TEST_F(Renderer, MappingsStartAtTheViewsPlaceInTheWindow) {
    option->m_rcView = QRect(20, 35, 640, 480); // scale 1: nx = 640 / 150, ny = 4.8, zx = 12.8, zy = 12
    option->CalcScale();
    ExpectMappings(*option, {
                                {{0, 0}, {20, 35}, false},
                                {{100, 200}, {120, 235}, false},
                                {{640, 480}, {660, 515}, false},
                                {{320, 240}, {340, 275}, true}, // the zoom rectangle's centre, in the view's centre
                                {{320 + 50, 240}, {340 + 150, 275}, true}, // 50 image px: 50 * 150 / 640 * 12.8 view px
                            });
    ExpectPoint(option->ImageToNavigator({0, 0}), {10, 150});
    ExpectPoint(option->ImageToNavigator({640, 480}), {160, 250});
}

TEST_F(Renderer, ZoomSourceRectangle) {
    // (60,180)-(110,220) less the navigator corner is (50,30)-(100,70) navigator pixels.
    EXPECT_EQ(option->ZoomSourceRect(), QRectF(QPointF(213, 144), QPointF(426, 336)));

    // Exact scales: 400 x 300 frame, 800 x 600 view, 200 x 150 navigator (sx = 2, nx = ny = 4).
    option->m_nImageWidth = 400;
    option->m_nImageHeight = 300;
    option->m_rcNavi = QRect(0, 0, 200, 150);
    option->m_rcZoom = QRect(150, 110, 50, 40); // touches the navigator's right and bottom edges
    option->CalcScale();
    EXPECT_EQ(option->ZoomSourceRect(), QRectF(QPointF(300, 220), QPointF(399, 299)));
    option->m_rcZoom = QRect(149, 109, 50, 40); // one pixel short: no clamp
    option->CalcScale();
    EXPECT_EQ(option->ZoomSourceRect(), QRectF(QPointF(298, 218), QPointF(398, 298)));
}

TEST_F(Renderer, BorderZones) {
    // Zoom (60,180)-(110,220): outer band (57,177)-(113,223), inner (63,183)-(107,217).
    struct Case {
        QPoint p;
        int zone;
    } cases[] = {
        {{57, 177}, 5},  {{62, 182}, 5},  {{107, 177}, 6}, {{112, 182}, 6}, {{57, 217}, 7}, {{62, 222}, 7},
        {{107, 217}, 8}, {{112, 222}, 8}, {{63, 177}, 2},  {{106, 182}, 2}, {{57, 183}, 1}, {{62, 216}, 1},
        {{61, 200}, 1},  {{107, 200}, 3}, {{112, 200}, 3}, {{85, 217}, 4},  {{85, 222}, 4}, {{63, 183}, 0},
        {{85, 200}, 0},  {{56, 200}, 0},  {{113, 200}, 0}, {{85, 223}, 0},  {{85, 176}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y());
        EXPECT_EQ(render.HitTestZoomBorder(kScreen, false, c.p), c.zone != 0);
        EXPECT_EQ(option->m_nCursorZone.load(), c.zone);
    }
    EXPECT_FALSE(render.HitTestZoomBorder(kScreen, true, {57, 177}));
    EXPECT_EQ(option->m_nCursorZone.load(), 0);
}

TEST_F(Renderer, PressStartsTheDragOfWhatIsUnderTheCursor) {
    // Nothing reacts while the zoom view is off.
    EXPECT_FALSE(render.OnMouseMove(kScreen, false, {80, 200}));
    EXPECT_FALSE(render.IsNavigatorActive());

    option->m_bZoomImage = 1;
    struct Case {
        QPoint p;
        bool panels;
        bool navi, move, resize;
    } cases[] = {
        {{80, 200}, false, false, true, false}, // inside the zoom rectangle
        {{61, 200}, false, false, false, true}, // 3 px band just inside: a resize, not a move
        {{58, 200}, false, false, false, true}, // just outside
        {{20, 160}, false, true, false, false}, // navigator only
        {{400, 400}, false, false, false, false}, {{80, 200}, true, false, false, false}, // over the tool panels
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y());
        render.EndDrag();
        render.OnMouseMove(kScreen, c.panels, c.p);
        render.OnLButtonDown(c.panels, c.p);
        EXPECT_EQ(render.IsNaviDrag(), c.navi);
        EXPECT_EQ(render.IsZoomMove(), c.move);
        EXPECT_EQ(render.IsZoomResize(), c.resize);
    }
}

TEST_F(Renderer, ResizeKeepsThirtyPixelsAndStaysInTheNavigator) {
    option->m_bZoomImage = 1;
    Drag({60, 200}, {95, 200}); // left edge past the right edge - 30
    EXPECT_EQ(render.GetZoomRect(), QRect(80, 180, 30, 40));
    render.OnMouseMove(kScreen, false, {0, 200}); // and out past the navigator
    EXPECT_EQ(render.GetZoomRect(), QRect(10, 180, 100, 40));
    render.EndDrag();

    Drag({109, 219}, {500, 500}); // bottom-right corner
    EXPECT_EQ(render.GetZoomRect(), QRect(10, 180, 150, 70));
    render.OnMouseMove(kScreen, false, {0, 0});
    EXPECT_EQ(render.GetZoomRect(), QRect(10, 180, 30, 30));
    render.EndDrag();

    Drag({25, 180}, {25, 100}); // top edge
    EXPECT_EQ(render.GetZoomRect(), QRect(10, 150, 30, 60));
    // Committed: the option record, its origin and scales follow.
    EXPECT_EQ(option->m_rcZoom, QRect(10, 150, 30, 60));
    EXPECT_EQ(option->m_ptZoomOrigin, QPoint(0, 0));
    EXPECT_FLOAT_EQ(option->m_fZx, 800.0f / 30.0f);
    EXPECT_FLOAT_EQ(option->m_fZy, 10.0f);
}

TEST_F(Renderer, MoveKeepsTheZoomRectangleInsideTheNavigator) {
    option->m_bZoomImage = 1;
    Drag({80, 200}, {0, 0});
    EXPECT_EQ(render.GetZoomRect(), QRect(10, 150, 50, 40));
    render.OnMouseMove(kScreen, false, {1000, 1000});
    EXPECT_EQ(render.GetZoomRect(), QRect(110, 210, 50, 40));
    render.OnMouseMove(kScreen, false, {100, 220});
    EXPECT_EQ(render.GetZoomRect(), QRect(80, 200, 50, 40));
    EXPECT_EQ(option->m_ptZoomOrigin, QPoint(70, 50));
    render.EndDrag();
    EXPECT_FALSE(render.IsDragging());
}

// The zoom ROI follows the zoom rectangle while it is dragged (a record write under the frame lock).
TEST_F(Renderer, DraggingTheZoomRectanglePlacesTheZoomROI) {
    camera.InitObject();
    {
        CCameraDataInfo::EditRecords records(camera);
        records.Stream().m_nWidth = 640;
        records.Stream().m_nHeight = 480;
    }
    const int zoomSlot = 3;
    _roi_stats_info_& zoom = (*camera.EditableRecords().StreamROI(zoomSlot));
    zoom.m_bUsed = 1;
    zoom.ROI_TYPE = 2;
    zoom.POINT_CNT = 8;
    roi.SetZoomROIIdx(zoomSlot);
    option->m_bZoomImage = 1;
    Drag({80, 200}, {100, 220});
    render.EndDrag();
    const QRectF src = option->ZoomSourceRect();
    EXPECT_EQ(zoom.LEFT, int(src.left()));
    EXPECT_EQ(zoom.TOP, int(src.top()));
    EXPECT_EQ(zoom.RIGHT, int(src.left() + src.width()));
    EXPECT_EQ(zoom.BOTTOM, int(src.top() + src.height()));
    EXPECT_GT(zoom.LEFT, 213); // moved from the centred start
}

TEST_F(Renderer, NavigatorStaysInTheClientAreaBelowTheCaptionBand) {
    QWidget owner;
    owner.resize(800, 600);
    render.SetOwner(&owner);
    option->m_bZoomImage = 1;

    Drag({20, 160}, {15, 15}); // grabbed 10,10 inside the navigator
    EXPECT_EQ(render.GetNaviRect(), QRect(5, 36, 150, 100));
    EXPECT_EQ(render.GetZoomRect(), QRect(55, 66, 50, 40)); // moves with it
    render.OnMouseMove(kScreen, false, {20, 45});
    EXPECT_EQ(render.GetNaviRect().top(), 35); // the band ends at 34
    render.OnMouseMove(kScreen, false, {-100, 1000});
    EXPECT_EQ(render.GetNaviRect(), QRect(1, 499, 150, 100));
    render.OnMouseMove(kScreen, false, {1000, 300});
    EXPECT_EQ(render.GetNaviRect().left(), 649);
    // The zoom view keeps its source: origin and scales unchanged.
    EXPECT_EQ(option->m_rcNavi, render.GetNaviRect());
    EXPECT_EQ(option->m_rcZoom, render.GetZoomRect());
    EXPECT_EQ(option->m_ptZoomOrigin, QPoint(50, 30));
    EXPECT_EQ(option->ZoomSourceRect(), QRectF(QPointF(213, 144), QPointF(426, 336)));
    render.EndDrag();

    // A player screen keeps its bottom 120 px for the play controls.
    CCameraDataInfo recording{FrameSource::Recording, 1000, nullptr};
    CImageViewRender player;
    player.SetCamera(&recording);
    player.SetConfigMan(&config);
    player.SetOwner(&owner);
    player.SetNaviRect(QRect(50, 50, 150, 100));
    player.MoveNavigator(1000, {50, 1000});
    EXPECT_EQ(player.GetNaviRect(), QRect(50, 379, 150, 100));
}

TEST(MarkerLabel, Placement) {
    const QRectF bounds(0, 0, 800, 600);
    const auto R = [](double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); };
    struct Case {
        QPointF p;
        bool isMax;
        bool player;
        QRectF rect;
        float angle;
    } cases[] = {
        {{780, 20}, true, false, R(684, 22, 780, 54), 45},
        {{780, 580}, false, false, R(684, 546, 780, 578), 135},
        {{20, 580}, true, false, R(20, 546, 116, 578), 225},
        {{20, 20}, false, false, R(20, 22, 116, 54), 315},
        {{20, 300}, true, false, R(40, 284, 136, 316), 270},
        {{39, 300}, false, false, R(59, 284, 155, 316), 270},
        {{40, 300}, false, false, R(-8, 256, 88, 288), 180},
        // Exactly 40 px from the right edge: the middle placement; one pixel closer turns 90 degrees.
        {{760, 300}, true, false, R(712, 312, 808, 344), 0},
        {{760, 300}, false, false, R(712, 256, 808, 288), 180},
        {{761, 300}, true, false, R(645, 284, 741, 316), 90},
        {{400, 300}, true, false, R(352, 312, 448, 344), 0},
        {{400, 300}, false, false, R(352, 256, 448, 288), 180},
        {{400, 561}, true, false, R(352, 517, 448, 549), 180},
        {{400, 39}, false, false, R(352, 51, 448, 83), 0},
        // The player's strip moves the bottom edge up to 480.
        {{400, 450}, true, true, R(352, 406, 448, 438), 180},
        {{400, 450}, true, false, R(352, 462, 448, 494), 0},
        {{780, 450}, false, true, R(684, 416, 780, 448), 135},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y() << (c.isMax ? " max" : " min")
                                        << (c.player ? " player" : ""));
        const auto label = CImageViewRender::PlaceMarkerLabel(c.p, c.isMax, bounds, c.player);
        EXPECT_EQ(label.rect, c.rect);
        EXPECT_EQ(label.angle, c.angle);
        EXPECT_EQ(label.rect.width(), 96);
        EXPECT_EQ(label.rect.height(), 32);
    }
}

// A marker under the caption bar of a screen whose picture reaches the window's top: its label comes
// off the bar (icon and title), below its point where it stood above it, and moves no further than
// that; one clear of the bar keeps its place.
TEST(MarkerLabel, KeepsOffTheCaptionBar) {
    const QRectF bounds(0, 0, 1024, 768);
    const auto R = [](double l, double t, double r, double b) { return QRectF(QPointF(l, t), QPointF(r, b)); };
    struct Case {
        QPointF p;
        bool isMax;
        QRectF rect;
        float angle;
    } cases[] = {
        // Top-left corner: beside and below the point, down to the bar's bottom.
        {{12, 10}, true, R(12, 35, 108, 67), 315},
        // At the left edge: beside the point, down as far as the bar's bottom.
        {{20, 45}, true, R(40, 35, 136, 67), 270},
        // A minimum above its point would cover the bar: below its point.
        {{300, 60}, false, R(252, 72, 348, 104), 0},
        // A maximum below its point: down to the bar's bottom, or clear already.
        {{300, 20}, true, R(252, 35, 348, 67), 0},
        {{300, 30}, true, R(252, 42, 348, 74), 0},
        {{500, 400}, false, R(452, 356, 548, 388), 180},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y() << (c.isMax ? " max" : " min"));
        const auto label =
            CImageViewRender::ClearOfCaption(CImageViewRender::PlaceMarkerLabel(c.p, c.isMax, bounds, false), c.p, 35);
        EXPECT_GE(label.rect.top(), 35);
        EXPECT_EQ(label.rect, c.rect);
        EXPECT_EQ(label.angle, c.angle);
    }
}

TEST(ReadoutBox, FitsIntoTheClientArea) {
    const QRect client(0, 0, 800, 600);
    const QRect player(0, 0, 800, 480);
    const QRect picture(0, 35, 550,
                        305); // panels shown: below the caption, beside the colour bar, above the bottom panel
    struct Case {
        QPoint cursor;
        QRect client;
        QRect box;
    } cases[] = {
        {{400, 300}, client, {360, 320, 80, 40}},
        {{10, 300}, client, {0, 320, 80, 40}},
        {{790, 300}, client, {720, 320, 80, 40}},
        {{400, 570}, client, {360, 560, 80, 40}},
        {{400, -50}, client, {360, 0, 80, 40}},
        {{795, 590}, client, {720, 560, 80, 40}},
        {{400, 700}, client, {360, 560, 80, 40}}, // no overlap: shifted in
        {{-200, 300}, client, {0, 320, 80, 40}},
        {{400, 450}, player, {360, 440, 80, 40}}, // never in the player's strip
        {{400, 470}, player, {360, 440, 80, 40}},
        // The picture between the caption and the panels.
        {{400, 330}, picture, {360, 300, 80, 40}},
        {{5, 36}, picture, {0, 56, 80, 40}},
        {{400, 10}, picture, {360, 35, 80, 40}},
        {{620, 200}, picture, {470, 220, 80, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor.x() << "," << c.cursor.y());
        EXPECT_EQ(CImageViewRender::FitReadoutBox(c.cursor, c.client), c.box);
    }
}

TEST(MarkerPath, ArrowHeadPointsAtTheMarker) {
    const QPainterPath path = CImageViewRender::BuildMarkerPath({100, 50});
    EXPECT_EQ(path.fillRule(), Qt::WindingFill);
    EXPECT_EQ(path.boundingRect(), QRectF(93, 50, 14, 15));
    EXPECT_TRUE(path.contains(QPointF(100, 55)));
    EXPECT_FALSE(path.contains(QPointF(100, 63))); // the notch at the back
}
