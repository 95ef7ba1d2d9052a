// The ROI shapes and the canvas that edits them: geometry rules, names and colours, labels, pixel
// tests, and the mouse and keys on an offscreen canvas.
#include "PageControls.h"
#include "qttestkit/TextFit.h"
#include "roi/ObjectROI.h"
#include "roi/ScreenWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cstring>

#include <gtest/gtest.h>

#include <memory>

namespace dravel_test {
namespace {

using roi::RoiRect;

// Builds a shape through the class entry for its kind and hands ownership to the caller. The view
// rectangle is set equal to the image, so view and image coordinates are the same numbers in the
// shape tests.
std::unique_ptr<roi::CObjectROI> Make(int kind, int w = 320, int h = 240) {
    std::unique_ptr<roi::CObjectROI> s(roi::RoiClassOfKind(kind)->create());
    s->SetImageSize(QSize(w, h));
    s->m_rcView = {0, 0, w, h};
    s->Initialize();
    return s;
}

class RoiShapes : public ::testing::Test {
protected:
    // The name and colour counters outlive a single shape, so each test starts them afresh;
    // without this "Rect 1" would depend on which tests ran before.
    void SetUp() override { roi::ResetRoiCounters(); }
};

// Edges are inclusive, so 319 and 239 are the last valid ones. Right minus left is at least 12,
// and an overhanging rectangle is shifted rather than cut: 300..330 overhangs by 11 and becomes
// 289..319. Growth comes before the shift: 315 grows to 315..327 and then moves back by 8 to
// 307..319.
TEST_F(RoiShapes, SetRoiRectAdjustsSizeAndKeepsInsideTheImage) {
    struct Case {
        RoiRect in, out;
    } cases[] = {
        {{5, 5, 10, 8}, {5, 5, 17, 17}},          // minimum size
        {{300, 10, 330, 40}, {289, 10, 319, 40}}, // right edge, size kept
        {{40, 30, 20, 10}, {20, 10, 40, 30}},     // normalised
        {{315, 235, 315, 235}, {307, 227, 319, 239}},
        {{0, 0, 320, 240}, {0, 0, 319, 239}}, // full-size drag stays at 0, not -1
        {{300, 0, 400, 100}, {219, 0, 319, 100}},
    };
    auto s = Make(roi::kRect);
    for (const Case& c : cases) {
        RoiRect r = c.in;
        // SetRoiRect writes the adjusted rectangle back into its argument, which is why r is a
        // copy of the case and is compared along with the stored shape.
        s->SetRoiRect(r);
        EXPECT_EQ(c.out, r) << c.in.left << "," << c.in.top << "," << c.in.right << "," << c.in.bottom;
        EXPECT_EQ(c.out, s->GetRoiRect());
        EXPECT_EQ(c.out, s->GetBoundRect());
    }
}

// A horizontal, vertical or zero-length line is stretched to 5 pixels in its own direction. Where
// the end would leave the image it stops at the border and the start gives way: 50,3 to 50,1 runs
// upwards, so the end is held at 0 and the start becomes 5. A single point grows down and right at
// 10,10 but up and left at 300,200.
TEST_F(RoiShapes, SetLinePointsKeepsTheMinimumLength) {
    struct Case {
        QPoint s, e, os, oe;
    } cases[] = {
        {{10, 10}, {10, 10}, {10, 10}, {15, 15}},     {{300, 200}, {300, 200}, {300, 200}, {295, 195}},
        {{100, 50}, {102, 50}, {100, 50}, {105, 50}}, {{318, 50}, {319, 50}, {314, 50}, {319, 50}},
        {{100, 50}, {102, 52}, {100, 50}, {102, 52}}, // short slanting lines stay
        {{50, 3}, {50, 1}, {50, 5}, {50, 0}},         {{50, 236}, {50, 238}, {50, 234}, {50, 239}},
    };
    auto s = Make(roi::kLine);
    for (const Case& c : cases) {
        s->SetLinePoints(c.s, c.e, true);
        QPoint a, b;
        s->GetLinePoints(a, b);
        EXPECT_EQ(c.os, a) << c.s.x() << "," << c.s.y();
        EXPECT_EQ(c.oe, b) << c.s.x() << "," << c.s.y();
    }
}

TEST_F(RoiShapes, HandleRectsAndRubberBandTest) {
    RoiRect out;
    // Handles lie inside the rectangle, flush with its edges. Number 4 is centred on the top edge,
    // at x 23..29 for a rectangle spanning 10..41, and number 5 is centred on the right edge, at y
    // 17..23.
    EXPECT_TRUE(roi::CObjectROI::GetHandleRect({10, 10, 41, 30}, out, 4, 6, 6));
    EXPECT_EQ((RoiRect{23, 10, 29, 16}), out);
    EXPECT_TRUE(roi::CObjectROI::GetHandleRect({10, 10, 41, 30}, out, 5, 6, 6));
    EXPECT_EQ((RoiRect{35, 17, 41, 23}), out);
    // Valid handle numbers end at 7. A number past them returns false and also empties the output,
    // so a caller cannot go on with the previous handle's rectangle.
    EXPECT_FALSE(roi::CObjectROI::GetHandleRect({10, 10, 41, 30}, out, 8, 6, 6));
    EXPECT_TRUE(out.IsEmpty());

    auto s = Make(roi::kRect);
    RoiRect r{50, 50, 100, 100};
    s->SetRoiRect(r);
    // The second argument chooses the rule: false asks for a real overlap, true asks for the shape
    // to lie wholly inside. The shape ends at 100, so a band starting at 100 misses it and one
    // starting at 99 catches it; with true, an identical rectangle still counts as inside.
    EXPECT_FALSE(s->IsInRect({100, 0, 150, 150}, false)) << "touching is no intersection";
    EXPECT_TRUE(s->IsInRect({99, 0, 150, 150}, false));
    EXPECT_FALSE(s->IsInRect({60, 0, 150, 150}, true));
    EXPECT_TRUE(s->IsInRect({50, 50, 100, 100}, true));
}

TEST_F(RoiShapes, NamesAndColoursFollowCompletedCreations) {
    // Creations run through the list so completion is what advances the counters.
    QWidget host;
    // Declared after its parent so that it is destroyed first and leaves the parent's child list;
    // in the other order the host would try to delete an object on the stack.
    roi::CScreenWnd canvas(&host);
    canvas.resize(320, 240);
    canvas.SetImageSize(320, 240);
    auto& list = canvas.Manager();
    std::vector<std::unique_ptr<roi::CObjectROI>> made;
    // Nine rounds, one more than the eight colour entries, so the last shape shows the wrap: it is
    // named "Rect 9" but takes entry 0 again.
    for (int i = 0; i < 9; ++i) {
        std::unique_ptr<roi::CObjectROI> s(list.CreateROI(roi::kRect));
        EXPECT_EQ(QStringLiteral("Rect %1").arg(i + 1), s->GetName());
        EXPECT_EQ(roi::RoiColourEntry(i % 8).line, s->GetLineColor()) << i;
        // The name and colours are already set when the shape is created, yet the counters move on
        // only when the release below completes the gesture.
        ASSERT_TRUE(s->OnCreateButtonDown({}, QPoint(10, 10)));
        if (i == 3) {
            // Abandoned: the next shape gets the same number and colours.
            s->EndTrack();
            std::unique_ptr<roi::CObjectROI> again(list.CreateROI(roi::kRect));
            EXPECT_EQ(s->GetName(), again->GetName());
            ASSERT_TRUE(again->OnCreateButtonDown({}, QPoint(10, 10)));
            // Moving the replacement in deletes the abandoned shape, so the release below
            // completes the replacement and the numbering goes on from 4 without a gap.
            s = std::move(again);
        }
        s->TrackEvent(roi::TrackInput::Release, QPoint(30, 30), {});
        made.push_back(std::move(s));
    }
    EXPECT_EQ(0x000000u, made[0]->GetLineColor());
    EXPECT_EQ(0xE0E0E0u, made[0]->GetHandleColor());
    EXPECT_EQ(0xFF8000u, made[0]->GetSelectColor());
    EXPECT_EQ(made[0]->GetLineColor(), made[8]->GetLineColor());
    EXPECT_NE(made[0]->GetID(), made[1]->GetID());
    // The completed shapes joined the list; it must not delete them a second time.
    while (!list.Shapes().empty())
        const_cast<std::list<roi::CObjectROI*>&>(list.Shapes()).pop_back();
}

TEST_F(RoiShapes, LabelTexts) {
    auto s = Make(roi::kRect);
    EXPECT_EQ(QStringLiteral("Rect 1"), s->LabelText());
    s->SetShowTemp(1);
    s->SetMinPoint({1, 1}, 20.5f, 4);
    s->SetMaxPoint({2, 2}, 35.5f, 4);
    EXPECT_EQ(QStringLiteral("Rect 1 [20.5\u00B0C 35.5\u00B0C]"), s->LabelText());
    // Hiding one mark drops its temperature from the label, but hiding both, as the next step
    // does, brings both values back instead of leaving empty brackets.
    s->SetShowMinMark(0);
    EXPECT_EQ(QStringLiteral("Rect 1 [35.5\u00B0C]"), s->LabelText());
    s->SetShowMaxMark(0);
    EXPECT_EQ(QStringLiteral("Rect 1 [20.5\u00B0C 35.5\u00B0C]"), s->LabelText());
    // The unit only changes the suffix: 20.5 and 35.5 stay as they were given and are not
    // converted.
    s->SetTempUnit(1);
    s->SetShowName(0);
    EXPECT_EQ(QStringLiteral("[20.5\u00B0F 35.5\u00B0F]"), s->LabelText());
    s->SetShowTemp(0);
    EXPECT_EQ(QString(), s->LabelText());
    s->SetShowName(1);
    // A selected shape adds its rectangle to the name, each number padded to three places. The
    // rectangle used here is large enough and inside the image, so SetRoiRect leaves it unchanged
    // and the label shows the same four numbers.
    s->Select();
    RoiRect r{5, 6, 30, 40};
    s->SetRoiRect(r);
    EXPECT_EQ(QStringLiteral("Rect 1 [  5,  6, 30, 40]"), s->LabelText());
}

// Displayed coordinates: the pixel (x, y) of the stored shape shows at (W-1-x, H-1-y) mirrored/flipped.
TEST_F(RoiShapes, PixelTestsFollowMirrorAndFlip) {
    const int W = 320, H = 240;
    auto circle = Make(roi::kCircle);
    RoiRect c{40, 40, 80, 80};
    circle->SetCircleRect(c, true);
    auto line = Make(roi::kLine);
    line->SetLinePoints({100, 100}, {160, 100}, true);
    auto poly = Make(roi::kPolygon);
    // The slanting side runs where x + y = 360. The probe 205,105 sums to 310 and is inside;
    // 255,155 sums to 410 and is outside, though still within the bounding box.
    poly->SetPolygonPoints({{200, 100}, {260, 100}, {200, 160}}, true);

    // PtInShape answers only between BeginPixelTest and EndPixelTest; before that even the
    // circle's centre is reported as outside.
    EXPECT_FALSE(circle->PtInShape({60, 60})) << "before BeginPixelTest";
    struct Probe {
        roi::CObjectROI* shape;
        QPoint inside, outside;
    } probes[] = {
        {circle.get(), {60, 60}, {41, 41}},  // centre, corner of the enclosing box
        {line.get(), {130, 100}, {130, 98}}, // the band is 7 pixels but the box is 1 high
        {poly.get(), {205, 105}, {255, 155}},
    };
    for (int mirror = 0; mirror < 2; ++mirror)
        for (int flip = 0; flip < 2; ++flip)
            for (const Probe& pr : probes) {
                // Mirror and flip are set before BeginPixelTest, and each test is ended before the
                // next setting, so every combination is probed with a freshly started test.
                pr.shape->SetMirror(mirror);
                pr.shape->SetFlip(flip);
                ASSERT_TRUE(pr.shape->BeginPixelTest());
                // Turns a stored position into the displayed one. With mirror on, the circle's
                // centre at x = 60 is probed at 319 - 60 = 259.
                auto shown = [&](QPoint p) {
                    return QPoint(mirror ? W - 1 - p.x() : p.x(), flip ? H - 1 - p.y() : p.y());
                };
                EXPECT_TRUE(pr.shape->PtInShape(shown(pr.inside))) << pr.shape->GetType() << mirror << flip;
                EXPECT_FALSE(pr.shape->PtInShape(shown(pr.outside))) << pr.shape->GetType() << mirror << flip;
                pr.shape->EndPixelTest();
            }
    // The one-sided triangle tells a mirrored mask from an unmirrored one.
    poly->SetMirror(1);
    ASSERT_TRUE(poly->BeginPixelTest());
    // The loop has left flip on as well, so displayed 255,105 stands for stored 64,134, far to the
    // left of the triangle, whose smallest x is 200.
    EXPECT_FALSE(poly->PtInShape({255, 105})) << "unmirrored position of an inside pixel";
    // Selection alone makes BeginPixelTest refuse, whatever the geometry, so callers have to check
    // its result before asking about pixels.
    circle->Select();
    EXPECT_FALSE(circle->BeginPixelTest());
}

TEST_F(RoiShapes, SpotMarkerAndLimits) {
    auto s = Make(roi::kSpot);
    const QImage& m = static_cast<roi::CSpotROI*>(s.get())->Marker();
    ASSERT_EQ(QSize(21, 21), m.size());
    EXPECT_EQ(QColor(0, 0, 0), m.pixelColor(10, 10));     // centre, first colour black
    EXPECT_EQ(QColor(0, 0, 0), m.pixelColor(0, 10));      // horizontal hair
    EXPECT_EQ(QColor(224, 224, 224), m.pixelColor(3, 7)); // top-left bracket
    EXPECT_EQ(QColor(224, 224, 224), m.pixelColor(7, 3));
    EXPECT_EQ(QColor(224, 224, 224), m.pixelColor(17, 13));
    // White is the marker's background. The canvas paint test checks that it lets the image show
    // through.
    EXPECT_EQ(QColor(255, 255, 255), m.pixelColor(1, 1));
    // Creation accepts 11 up to size - 13 on each axis. For 320 by 240 that makes x = 10 and y =
    // 228 too far out, while 11,227 is the extreme corner that still works.
    EXPECT_FALSE(s->OnCreateButtonDown({}, {10, 50}));
    EXPECT_FALSE(s->OnCreateButtonDown({}, {50, 228}));
    EXPECT_TRUE(s->OnCreateButtonDown({}, {11, 227}));
    s->EndTrack();
    s->SetSpotPoint({100, 100});
    // MoveBy clamps an overlong step and still returns true. Its upper limit is size - 12, so x
    // ends at 308, one past the 307 that CanMoveBy accepts; hence even a zero move is refused
    // afterwards.
    EXPECT_TRUE(s->MoveBy({500, -500}));
    EXPECT_EQ(QPoint(308, 11), s->GetSpotPoint()) << "clamped to width - 12";
    EXPECT_FALSE(s->CanMoveBy({0, 0})) << "though creation stops one pixel before";
}

TEST_F(RoiShapes, PolygonVerticesBeyondTheEighthAreVertices) {
    auto s = Make(roi::kPolygon);
    std::vector<QPoint> pts;
    // A zigzag: x rises by 20 per vertex while y alternates between 200 and 40, which keeps
    // neighbouring vertices far enough apart for a hit to be unambiguous.
    for (int i = 0; i < 12; ++i)
        pts.push_back({40 + 20 * i, i % 2 ? 40 : 200});
    s->SetPolygonPoints(pts, true);
    for (int i : {8, 9, 10}) {
        EXPECT_EQ(roi::kPolygonVertexBase + i, s->HitTestHandle(pts[std::size_t(i)] + QPoint(1, -1))) << i;
        EXPECT_EQ(roi::kCodeVertexKind, s->HitTestHandleKind(pts[std::size_t(i)] + QPoint(1, -1)));
    }
    // The grab is one pixel off the vertex, at 241,199. The vertex must land on the release point
    // itself; adding the pointer's travel of 9,-79 to 240,200 would give 249,121 instead.
    ASSERT_TRUE(s->OnEditButtonDown({}, pts[10] + QPoint(1, -1)));
    s->TrackEvent(roi::TrackInput::Release, QPoint(250, 120), {});
    s->EndTrack();
    EXPECT_EQ(QPoint(250, 120), s->GetPolygonPoints()[10]);
    EXPECT_EQ(pts[0], s->GetPolygonPoints()[0]) << "the polygon did not move";
}

// ---------------------------------------------------------------- canvas

class RoiCanvas : public ::testing::Test {
protected:
    // Canvas and image have the same size, so mouse positions can be compared directly with shape
    // coordinates. The change callback is connected last, so nothing done during setup is counted.
    void SetUp() override {
        roi::ResetRoiCounters();
        canvas = std::make_unique<roi::CScreenWnd>();
        canvas->resize(320, 240);
        canvas->show();
        canvas->SetImageSize(320, 240);
        canvas->m_onRoiChanged = [this] { ++changed; };
    }
    // Follows Qt's convention: button is the one that caused the event, buttons are those held
    // after it. The event is delivered synchronously, and posted events are then flushed so that
    // queued work is done before a test looks at the result.
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = {}) {
        QMouseEvent e(type, QPointF(p), QPointF(canvas->mapToGlobal(p)), button, buttons, mods);
        QApplication::sendEvent(canvas.get(), &e);
        QCoreApplication::sendPostedEvents();
    }
    void Press(QPoint p, Qt::KeyboardModifiers mods = {}) {
        Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    // A move is caused by no button, so only the held state tells the canvas that this is a drag.
    void Drag(QPoint p, Qt::KeyboardModifiers mods = {}) {
        Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods);
    }
    void Release(QPoint p, Qt::KeyboardModifiers mods = {}) {
        Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = {}) { Press(p, mods), Release(p, mods); }
    // Goes straight to the canvas, so keyboard focus is not needed. It carries no modifier flags,
    // even for Shift: the canvas has to remember Shift from its own press and release events.
    void Key(int key, QEvent::Type type = QEvent::KeyPress) {
        QKeyEvent e(type, key, Qt::NoModifier);
        QApplication::sendEvent(canvas.get(), &e);
    }
    // The list keeps ownership of the returned shape. The index is not checked, so it must be
    // below Count(); tests assert the count first where a failed creation would otherwise lead
    // past the end.
    roi::CObjectROI* Shape(std::size_t i) {
        auto it = canvas->Manager().Shapes().begin();
        std::advance(it, i);
        return *it;
    }
    std::size_t Count() { return canvas->Manager().Shapes().size(); }
    void Shot(const QString& name) { SaveShot(*canvas, name); }
    RoiRect Rect(std::size_t i) { return Shape(i)->GetRoiRect(); }

    std::unique_ptr<roi::CScreenWnd> canvas;
    int changed = 0;
};

TEST_F(RoiCanvas, ClickCreatesRectanglesAndOneChangePerRelease) {
    canvas->m_nTool = roi::kRect;
    // A click without a drag still creates a rectangle, enlarged to the minimum size: 100..112
    // here, and shifted back to 307..319 for the click near the corner.
    Click({100, 100});
    Click({315, 235});
    ASSERT_EQ(2u, Count());
    EXPECT_EQ((RoiRect{100, 100, 112, 112}), Rect(0));
    EXPECT_EQ((RoiRect{307, 227, 319, 239}), Rect(1));
    EXPECT_EQ(2, changed);
    EXPECT_EQ(QStringLiteral("Rect 2"), Shape(1)->GetName());

    // Drag creation, then move and resize in edit mode.
    Press({20, 20});
    Drag({40, 30});
    Drag({60, 50});
    // While the third rectangle is being dragged out, the first must remain idle, with state 0.
    EXPECT_EQ(1, Shape(0)->GetState() == 0 ? 1 : 0);
    Release({60, 50});
    ASSERT_EQ(3u, Count());
    EXPECT_EQ((RoiRect{20, 20, 60, 50}), Rect(2));
    EXPECT_EQ(3, changed);

    // Tool 0 is edit mode: a press now picks up an existing shape. Grabbing the body moves it by
    // the pointer's travel, here 10,5.
    canvas->m_nTool = 0;
    Press({40, 35});
    Drag({50, 40});
    Release({50, 40});
    EXPECT_EQ((RoiRect{30, 25, 70, 55}), Rect(2));
    EXPECT_TRUE(Shape(2)->IsSelected());
    EXPECT_EQ(4, changed);
    Press({69, 54}); // bottom-right handle
    // The corner goes to the pointer, not by its travel: the travel of 21,26 would have put it at
    // 91,81 rather than 90,80.
    Drag({90, 80});
    Release({90, 80});
    EXPECT_EQ((RoiRect{30, 25, 90, 80}), Rect(2));
    EXPECT_EQ(5, changed);

    // Dragging to the last column puts the right edge there whatever the step.
    Press({60, 60});
    // A single step of 259 pixels would carry the right edge from 90 to 349, so the move has to be
    // held at the border instead of being refused.
    Drag({319, 60});
    Release({319, 60});
    EXPECT_EQ(319, Rect(2).right);
}

TEST_F(RoiCanvas, EachKindIsCreatedMovedAndEdited) {
    canvas->m_nTool = roi::kCircle;
    Press({20, 20}), Drag({60, 60}), Release({60, 60});
    canvas->m_nTool = roi::kLine;
    Press({100, 20}), Drag({130, 30}, Qt::ShiftModifier), Release({130, 30}, Qt::ShiftModifier);
    canvas->m_nTool = roi::kSpot;
    Click({200, 100});
    canvas->m_nTool = roi::kPolygon;
    // Qt reports a double-click as press, release, double-click, release. The third click here is
    // therefore its first half and places the last vertex; the double-click event only closes the
    // polygon.
    Click({100, 150}), Click({160, 150}), Click({100, 210});
    Mouse(QEvent::MouseButtonDblClick, {100, 210}, Qt::LeftButton, Qt::LeftButton);
    Release({100, 210});
    ASSERT_EQ(4u, Count());
    EXPECT_EQ((RoiRect{20, 20, 60, 60}), Shape(0)->GetCircleRect());
    QPoint a, b;
    Shape(1)->GetLinePoints(a, b);
    EXPECT_EQ(QPoint(100, 20), a);
    EXPECT_EQ(QPoint(130, 30), b) << "the release point is kept without the Shift rule";
    EXPECT_EQ(QPoint(200, 100), Shape(2)->GetSpotPoint());
    EXPECT_EQ(3u, Shape(3)->GetPolygonPoints().size()) << "the double-click's first click added the last vertex";
    EXPECT_EQ(QStringLiteral("Poly 1"), Shape(3)->GetName());
    Shot(QStringLiteral("roi_kinds_normal"));

    canvas->m_nTool = 0;
    Press({40, 40}), Drag({50, 45}), Release({50, 45}); // circle body
    EXPECT_EQ((RoiRect{30, 25, 70, 65}), Shape(0)->GetCircleRect());
    Press({100, 20}), Drag({90, 60}), Release({90, 60}); // line start point
    Shape(1)->GetLinePoints(a, b);
    EXPECT_EQ(QPoint(130, 30), a) << "the old end point becomes the start";
    EXPECT_EQ(QPoint(90, 60), b);
    // Unlike the circle's body, a spot takes the pointer's position: keeping the grab offset of
    // 5,4 would have left it at 215,116.
    Press({205, 104}), Drag({220, 120}), Release({220, 120}); // spot jumps and follows
    EXPECT_EQ(QPoint(220, 120), Shape(2)->GetSpotPoint());
    Press({110, 165}), Drag({120, 170}), Release({120, 170}); // polygon body
    EXPECT_EQ(QPoint(110, 155), Shape(3)->GetPolygonPoints()[0]);
    // Vertex 1 now stands at 170,155 after the body move, so this press is one pixel off and the
    // vertex jumps to the release point.
    Press({169, 156}), Drag({180, 156}), Release({180, 156}); // polygon vertex
    EXPECT_EQ(QPoint(180, 156), Shape(3)->GetPolygonPoints()[1]);
    Shot(QStringLiteral("roi_kinds_selected"));

    // A tracked shape mid-drag.
    Press({120, 165});
    Drag({125, 168});
    // Taken before the release, so that the picture shows the shape as it is drawn during
    // tracking.
    Shot(QStringLiteral("roi_kinds_tracked"));
    Release({125, 168});
}

TEST_F(RoiCanvas, UncompletedCreationsLeaveNothing) {
    canvas->m_nTool = roi::kPolygon;
    Click({50, 50}), Click({100, 50});
    Mouse(QEvent::MouseButtonDblClick, {100, 50}, Qt::LeftButton, Qt::LeftButton);
    Release({100, 50});
    // Two vertices are not enough for a polygon, so the double-click drops it. Both checks matter:
    // an unfinished shape is held as Pending and would not show up in the count.
    EXPECT_EQ(0u, Count());
    EXPECT_EQ(nullptr, canvas->Manager().Pending());
    canvas->m_nTool = roi::kSpot;
    Press({100, 100});
    Drag({120, 120});
    // A right press while the left button is held cancels the gesture, and the left release that
    // follows must not complete it after all.
    Mouse(QEvent::MouseButtonPress, {120, 120}, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    Release({120, 120});
    EXPECT_EQ(0u, Count());
    const int before = changed;
    canvas->m_nTool = roi::kRect;
    Press({100, 100});
    Drag({150, 150});
    canvas->hide(); // the gesture ends uncompleted
    EXPECT_EQ(0u, Count());
    EXPECT_EQ(nullptr, canvas->Manager().Pending());
    EXPECT_EQ(before + 0, changed) << "two vertex-releases of the polygon only";
    canvas->show();
    canvas->m_nTool = roi::kPolygon;
    Click({50, 50});
    // Emptying the list must also end the tracking and drop the pending shape, which is not yet
    // among the listed ones.
    canvas->Manager().DeleteAll(); // a block arriving mid-gesture
    EXPECT_FALSE(canvas->Manager().IsTracking());
    EXPECT_EQ(nullptr, canvas->Manager().Pending());
    canvas->m_nTool = roi::kRect;
    Click({10, 10});
    EXPECT_EQ(QStringLiteral("Rect 1"), Shape(0)->GetName()) << "abandoned creations keep the number";
    // The list already holds one shape, so with the limit at 1 the next click creates nothing.
    canvas->Manager().m_nMaxROI = 1;
    Click({100, 100});
    EXPECT_EQ(1u, Count());
}

TEST_F(RoiCanvas, SelectionByRubberBandCtrlAndArrows) {
    canvas->m_nTool = roi::kRect;
    Press({10, 10}), Drag({40, 40}), Release({40, 40});
    Press({100, 10}), Drag({130, 40}), Release({130, 40});
    canvas->m_nTool = roi::kSpot;
    Click({307, 100}); // the last place a spot may take: it cannot move right
    canvas->m_nTool = 0;
    ASSERT_EQ(3u, Count());

    // A press on empty canvas starts a rubber band. It ends at x = 110, which holds the first
    // rectangle, 10..40, entirely but only cuts into the second, 100..130.
    Press({5, 5}), Drag({110, 50}), Release({110, 50});
    EXPECT_TRUE(Shape(0)->IsSelected());
    EXPECT_TRUE(Shape(1)->IsSelected()) << "touching is enough";
    Press({5, 5}), Drag({110, 50}, Qt::ShiftModifier), Release({110, 50}, Qt::ShiftModifier);
    EXPECT_TRUE(Shape(0)->IsSelected());
    EXPECT_FALSE(Shape(1)->IsSelected()) << "Shift wants it wholly inside";
    Click({200, 200});
    EXPECT_FALSE(Shape(0)->IsSelected());

    // Ctrl adds to the selection without clearing it, so all three shapes end up selected for the
    // key tests below.
    for (std::size_t i = 0; i < 3; ++i) {
        Click(QPoint(Shape(i)->GetBoundRect().left + 15, Shape(i)->GetBoundRect().top + 15), Qt::ControlModifier);
        EXPECT_TRUE(Shape(i)->IsSelected()) << i;
    }
    // The Ctrl toggle happens at the release, not at the press, and needs the release to be over a
    // shape.
    Press(QPoint(25, 25), Qt::ControlModifier), Release({200, 200}, Qt::ControlModifier);
    EXPECT_TRUE(Shape(0)->IsSelected()) << "released over empty canvas: nothing";
    Click({25, 25}, Qt::ControlModifier);
    EXPECT_FALSE(Shape(0)->IsSelected());
    Click({25, 25}, Qt::ControlModifier);
    EXPECT_TRUE(Shape(1)->IsSelected());

    const RoiRect r0 = Rect(0), r1 = Rect(1);
    // With Shift held the arrows move the selection only if every shape can go. The spot at 307 is
    // at its limit, so it holds back both rectangles too.
    Key(Qt::Key_Shift);
    Key(Qt::Key_Right);
    EXPECT_EQ(r0, Rect(0)) << "all or nothing";
    EXPECT_EQ(r1, Rect(1));
    EXPECT_EQ(QPoint(307, 100), Shape(2)->GetSpotPoint());
    Key(Qt::Key_Shift, QEvent::KeyRelease);
    // Without Shift each shape moves by itself. The spot gains one pixel because its own clamp
    // allows 308, while the check used for the group stops at 307.
    Key(Qt::Key_Right);
    EXPECT_EQ(r0.Moved({1, 0}), Rect(0));
    EXPECT_EQ(r1.Moved({1, 0}), Rect(1));
    EXPECT_EQ(QPoint(308, 100), Shape(2)->GetSpotPoint()) << "where its own move keeps it";

    Click({25, 25}, Qt::ControlModifier); // deselect the first
    // Removes the second rectangle and the spot, which are still selected. The second press of the
    // key finds nothing selected and must leave the remaining shape alone.
    Key(Qt::Key_Delete);
    ASSERT_EQ(1u, Count());
    EXPECT_FALSE(Shape(0)->IsSelected());
    Key(Qt::Key_Delete);
    EXPECT_EQ(1u, Count());
}

TEST_F(RoiCanvas, PaintsImageShapesAndBackground) {
    roi::CScreenWnd bare;
    bare.resize(100, 80);
    const QImage empty = bare.grab().toImage();
    EXPECT_EQ(QColor(0, 164, 242), empty.pixelColor(50, 40));

    // The same byte everywhere gives an even grey whatever the order of the colour channels.
    std::memset(canvas->ImageBits(), 0x40, std::size_t(canvas->ImageBytes()));
    canvas->m_nTool = roi::kSpot;
    Click({100, 100});
    const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The 21-pixel marker is centred on the spot, so its top-left corner is at 90,90. Canvas pixel
    // 95,97 is marker pixel 5,7 on a bracket, and 91,91 is marker pixel 1,1, which is white in the
    // marker.
    EXPECT_EQ(QColor(0, 0, 0), shot.pixelColor(100, 100)) << "the crosshair's centre";
    EXPECT_EQ(QColor(224, 224, 224), shot.pixelColor(95, 97)) << "a bracket";
    EXPECT_EQ(QColor(0x40, 0x40, 0x40), shot.pixelColor(91, 91)) << "white is transparent";
}

// Labels are painted in view pixels: the font's size at any image-to-view scale, standing where the
// shape shows, and whole inside the view at its edges.
TEST_F(RoiCanvas, LabelsKeepTheFontSizeAtEveryScale) {
    // The canvas stays at 320 by 240, so these images are shown at a half, at full size, at double
    // size and at an uneven five sixths.
    struct Case {
        int imageWidth, imageHeight;
    } cases[] = {{640, 480}, {320, 240}, {160, 120}, {384, 288}};
    const QFont font = roi::LabelFont(QStringLiteral("Arial"), canvas->Manager().m_nFontSize);
    const QRect tight = QFontMetrics(font).tightBoundingRect(QStringLiteral("Rect 1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.imageWidth << " x " << c.imageHeight);
        // Both resets are needed in each round: the painted text is compared with the measured
        // width of "Rect 1", and the count must start from an empty list.
        roi::ResetRoiCounters();
        canvas->Manager().RemoveAll();
        canvas->SetImageSize(unsigned(c.imageWidth), unsigned(c.imageHeight));
        std::memset(canvas->ImageBits(), 0x40, std::size_t(canvas->ImageBytes()));
        canvas->m_nTool = roi::kRect;
        Press({100, 100}), Drag({160, 160}), Release({160, 160}); // the label stands above, in the middle
        canvas->m_nTool = roi::kLine;
        Press({250, 5}), Drag({310, 20}), Release({310, 20}); // at the top right: below its lower end
        canvas->m_nTool = roi::kSpot;
        Click({280, 210}); // near the bottom right corner
        ASSERT_EQ(3u, Count());

        // The label's fill is the only white on the grey image: its extent is the painted text.
        const QImage shot = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect painted;
        // The scan stops above y = 100, where the rectangle begins, and left of x = 200, so
        // neither the line's nor the spot's label can widen the result. The grey of 64 is far
        // below the threshold of 200.
        for (int y = 0; y < 100; ++y)
            for (int x = 90; x < 200; ++x)
                if (qRed(shot.pixel(x, y)) > 200 && qGreen(shot.pixel(x, y)) > 200 && qBlue(shot.pixel(x, y)) > 200)
                    painted |= QRect(x, y, 1, 1);
        EXPECT_NEAR(tight.height(), painted.height(), 2) << "the font's height, not scaled with the image";
        EXPECT_NEAR(tight.width(), painted.width(), 2);
        // The 101 is where the text starts; tight.left() adds the gap that the font leaves before
        // the first letter's ink.
        EXPECT_NEAR(101 + tight.left(), painted.left(), 2) << "one pixel right of the shape's left edge";
        EXPECT_LT(painted.bottom(), 100) << "above the shape";
        EXPECT_GT(painted.bottom(), 90);

        qvtest::TextFitChecker fit;
        for (roi::CObjectROI* s : canvas->Manager().Shapes()) {
            const QRect label = s->LabelRect();
            // The font size is written out here but read from m_nFontSize above, so a change of
            // that default has to be followed in this line.
            EXPECT_EQ(roi::MeasureLabelText(s->LabelText(), QStringLiteral("Arial"), 11), label.size());
            // The label is cut to the canvas first, so one that hangs over an edge is passed on
            // smaller than its text needs.
            fit.CheckPaintedText(QStringLiteral("ROI canvas"), s->GetName(), label & canvas->rect(), s->LabelText(),
                                 font);
        }
        EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
        Shot(QStringLiteral("roi_labels_%1x%2").arg(c.imageWidth).arg(c.imageHeight));
    }
}

} // namespace
} // namespace dravel_test
