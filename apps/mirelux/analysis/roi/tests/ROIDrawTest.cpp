// The ROI drawing at scale 1 over a black 640 x 480 view: shapes, alarm looks, markers, labels and
// the drawing of a snapshot into an exported picture.
#include "mireluxkit/ROIFixture.h"

#include "model/camdata/PublishedFrame.h"
#include "framework/util/UtilManager.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using roitest::RoiRig;

constexpr std::uint32_t kRed = 0x0000FF;   // COLORREF
constexpr std::uint32_t kGreen = 0x00FF00; // COLORREF
const QRgb kRoiRgb = qRgb(255, 0, 0);

struct DrawRig : RoiRig {
    explicit DrawRig(int w = 640, int h = 480) : RoiRig(0, w, h), size(w, h) {
        roi.CreateStrokeStyle();
        roi.CreateTextFormats();
        PlaceFrameROI();
    }
    QImage Paint(bool zoom = false, const PublishedFrame* frame = nullptr) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        roi.Draw(p, zoom, frame ? frame : &this->frame);
        return image;
    }
    // A shape without label or markers, so only its own pixels change.
    void Bare(int slot) {
        Rec(slot).ROI_SHOW_NAME = 0;
        Rec(slot).ROI_SHOW_MINMAX = 0;
    }
    void Alarm(int slot, bool visiblePhase, int fill, float alpha, int lineWidth) {
        _roi_stats_info_& r = Rec(slot);
        r.m_dwAlarmOnMask = 1;
        r.m_dwAlarmDrawMask = visiblePhase ? 1 : 0;
        r.m_clrAlarmEmphasis = kGreen;
        r.m_bAlarmFill = fill;
        r.m_fAlarmFillAlpha = alpha;
        r.m_nAlarmLineWidth = lineWidth;
    }
    PublishedFrame frame;
    QSize size; // of the view the rig paints
};

void SaveArtifact(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("QV_ARTIFACT_DIR")) {
        std::filesystem::create_directories(dir);
        image.save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name));
    }
}

int CountRows(const QImage& image, int x, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

TEST(RoiDraw, OnlyTheWholeFrameROIDrawsNothing) {
    DrawRig rig;
    const QImage image = rig.Paint();
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(image.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}

TEST(RoiDraw, RectangleAtTheLastColumnReachesTheViewEdgeWithHardEdges) {
    DrawRig rig;
    const int rect = rig.roi.AddRect({500, 100}, {639, 200}, true, "Edge", kRed);
    const int ellipse = rig.roi.AddEllipse({50, 250}, {200, 400}, true, "Round", kRed);
    const int line = rig.roi.AddLine({300, 300}, {450, 420}, true, "Slope", kRed);
    for (int slot : {rect, ellipse, line})
        rig.Bare(slot);
    const QImage image = rig.Paint();
    EXPECT_EQ(image.pixel(639, 150), kRoiRgb); // the right edge on the view's last column
    EXPECT_EQ(image.pixel(500, 150), kRoiRgb);
    EXPECT_EQ(image.pixel(570, 100), kRoiRgb);
    // Aliased: every pixel is either the background or the ROI colour.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            ASSERT_TRUE(p == qRgb(0, 0, 0) || p == kRoiRgb) << x << "," << y << " " << std::hex << p;
        }
}

TEST(RoiDraw, FilledAlarmLookBlinksOverTheRoiOutline) {
    DrawRig rig;
    const int rect = rig.roi.AddRect({100, 100}, {300, 200}, true, "Kiln", kRed);
    rig.Bare(rect);
    rig.Alarm(rect, true, 1, 0.5f, 3);
    const QImage on = rig.Paint();
    SaveArtifact(on, "roi_alarm_fill_on.png");
    const QRgb inside = on.pixel(200, 150);
    EXPECT_EQ(qRed(inside), 0);
    EXPECT_NEAR(qGreen(inside), 128, 1); // green at half opacity over black
    EXPECT_EQ(qBlue(inside), 0);
    EXPECT_EQ(on.pixel(100, 150), kRoiRgb); // the ROI-colour outline is drawn last

    rig.Alarm(rect, false, 1, 0.5f, 3);
    const QImage off = rig.Paint();
    SaveArtifact(off, "roi_alarm_fill_off.png");
    EXPECT_EQ(off.pixel(200, 150), qRgb(0, 0, 0));
    EXPECT_EQ(off.pixel(100, 150), kRoiRgb);

    // Without fill the emphasis outline takes the alarm's line width, under the ROI outline.
    rig.Alarm(rect, true, 0, 0.0f, 7);
    const QImage wide = rig.Paint();
    EXPECT_EQ(CountRows(wide, 200, qRgb(0, 255, 0)), 2 * 7 - 2);
    EXPECT_EQ(wide.pixel(200, 100), kRoiRgb);
}

// An alarm's name emphasis draws the label on a band of the alarm's colour: its text is dark on a light
// band (the alarm look's yellow) and stays white on a dark one, so it reads on both.
TEST(RoiDraw, EmphasisedLabelReadsOnItsBand) {
    struct Case {
        const char* name;
        std::uint32_t band; // COLORREF
        bool darkText;
    } cases[] = {{"yellow", 0x0000FFFF, true}, {"navy", 0x00800000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawRig rig;
        const int rect = rig.roi.AddRect({100, 200}, {300, 300}, true, "Kiln", kRed);
        rig.Rec(rect).ROI_SHOW_MINMAX = 0;
        rig.Alarm(rect, true, 0, 0.0f, 1);
        rig.Rec(rect).m_clrAlarmEmphasis = c.band;
        rig.Rec(rect).m_bAlarmNameEmphasis = 1;
        const QImage shot = rig.Paint();
        SaveArtifact(shot, (std::string("roi_label_band_") + c.name + ".png").c_str());
        const QColor band = ColorFromRef(c.band);
        // The band: the pixels of its colour; the text: what differs from it inside the band's box.
        QRect box;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (shot.pixel(x, y) == band.rgb())
                    box = box.united(QRect(x, y, 1, 1));
        ASSERT_FALSE(box.isEmpty()) << "no band";
        double light = 0;
        int text = 0;
        for (int y = box.top() + 1; y < box.bottom(); ++y)
            for (int x = box.left() + 1; x < box.right(); ++x) {
                const QColor p = QColor::fromRgb(shot.pixel(x, y));
                if (std::abs(p.red() - band.red()) + std::abs(p.green() - band.green()) +
                        std::abs(p.blue() - band.blue()) >
                    200) {
                    light += 0.299 * p.red() + 0.587 * p.green() + 0.114 * p.blue();
                    ++text;
                }
            }
        ASSERT_GT(text, 20) << "no text on the band";
        if (c.darkText) {
            EXPECT_LT(light / text, 90);
        } else {
            EXPECT_GT(light / text, 170);
        }
    }
}

TEST(RoiDraw, AlarmedLineIsFivePixelsWideWhateverItsLineWidth) {
    DrawRig rig;
    const int line = rig.roi.AddLine({100, 300}, {500, 300}, true, "Belt", kRed);
    rig.Bare(line);
    rig.Alarm(line, true, 0, 0.0f, 10);
    const QImage image = rig.Paint();
    EXPECT_EQ(CountRows(image, 300, qRgb(0, 255, 0)), 5);
    rig.Alarm(line, false, 0, 0.0f, 10);
    EXPECT_EQ(CountRows(rig.Paint(), 300, kRoiRgb), 1);
}

TEST(RoiDraw, MarkersShowTheFramesColdAndHotPixels) {
    DrawRig rig;
    const int rect = rig.roi.AddRect({20, 20}, {600, 460}, true, "Wall", kRed);
    rig.Rec(rect).ROI_SHOW_NAME = 0;
    rig.frame.roi[std::size_t(rect)] = {true, 12.0f, 48.0f, 30.0f, 50, 60, 400, 300};
    const QImage image = rig.Paint();
    SaveArtifact(image, "roi_markers.png");
    EXPECT_EQ(image.pixel(50 + 5, 60), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(50, 60 - 5), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(400 + 5, 300), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(400, 300 + 5), qRgb(255, 0, 0));
    // Mode 0 shows the temperatures in the label but draws no markers.
    rig.Rec(rect).ROI_SHOW_MINMAX = 0;
    EXPECT_NE(rig.Paint().pixel(405, 300), qRgb(255, 0, 0));
}

TEST(RoiDraw, SelectionOfThreeGetsTheFrameWithNineSquares) {
    DrawRig rig;
    for (int i = 0; i < 3; ++i)
        rig.Bare(rig.roi.AddSpot({100 + 100 * i, 100 + 50 * i}, true, "S" + std::to_string(i), kRed));
    rig.roi.SelectROIsInRect({50, 50}, {400, 300});
    ASSERT_EQ(rig.roi.GetSelectedCount(), 3);
    const QImage three = rig.Paint();
    SaveArtifact(three, "roi_selected_three.png");
    // Squares of 10 x 10 at the corners of the selection box (100, 100)-(300, 200) and its centre.
    for (QPoint c : {QPoint(100, 100), QPoint(300, 100), QPoint(300, 200), QPoint(100, 200), QPoint(200, 150)})
        EXPECT_EQ(three.pixel(c + QPoint(5, 0)), qRgb(255, 255, 255)) << c.x() << "," << c.y();
    rig.roi.ClearMultiSelect();
    rig.roi.SelectROIsInRect({50, 50}, {150, 120});
    ASSERT_EQ(rig.roi.GetSelectedCount(), 1);
    const QImage one = rig.Paint();
    EXPECT_NE(one.pixel(105, 100), qRgb(255, 255, 255)); // one selected: no frame
}

// A snapshot's labels and markers belong to its image, not to the frame the screen shows now.
TEST(RoiDraw, ExportDrawsTheSnapshotsOwnStatisticsAtRealSize) {
    DrawRig rig;
    const int rect = rig.roi.AddRect({100, 100}, {500, 400}, true, "Oven", kRed);
    rig.frame.roi[std::size_t(rect)] = {true, 1.0f, 2.0f, 1.5f, 10, 10, 20, 20}; // the live frame moved on
    _roi_stats_info_ snapshot;
    snapshot.CopyFrom(rig.Rec(rect), true);
    snapshot.m_ptMin = {150, 120};
    snapshot.m_ptMax = {300, 250};
    snapshot.m_fMin = 21.5f;
    snapshot.m_fMax = 64.25f;
    snapshot.ROI_SHOW_NAME = 1;

    _roi_export_info_ job;
    job.m_bRealSize = true;
    job.m_rcImage = QRectF(0, 40, 640, 480);
    job.m_map = _roi_view_map_::Of(rig.option, 640, 480);
    QImage picture(640, 520, QImage::Format_RGB32);
    picture.fill(Qt::black);
    {
        QPainter p(&picture);
        rig.roi.DrawROIList(p, false, job, &snapshot, 1);
    }
    SaveArtifact(picture, "roi_export_realsize_top40.png");
    EXPECT_EQ(picture.pixel(100, 200 + 40), kRoiRgb); // image coordinates shifted by the image-area top
    EXPECT_EQ(picture.pixel(300 + 5, 250 + 40), qRgb(255, 0, 0));
    EXPECT_EQ(picture.pixel(150 + 5, 120 + 40), qRgb(0, 0, 255));
    EXPECT_NE(picture.pixel(20 + 5, 20 + 40), qRgb(255, 0, 0));
}

// With the tool panels shown the picture is drawn in part of the window: the ROIs are drawn on the
// screen where the picture shows their pixels, and in an exported picture where its image does.
TEST(RoiDraw, APictureBesideThePanelsPlacesROIsOnScreenAndInExportsAlike) {
    DrawRig rig;
    rig.option.m_rcView = QRect(0, 35, 320, 240); // scale 0.5 below a 35 px caption bar
    rig.option.CalcScale();
    rig.roi.UpdateScreenPoints();
    const int inner = rig.roi.AddRect({100, 100}, {300, 200}, true, "Inner", kRed);
    const int corner = rig.roi.AddRect({500, 300}, {639, 479}, true, "Corner", kRed);
    rig.Bare(inner);
    rig.Bare(corner);

    const QImage screen = rig.Paint();
    SaveArtifact(screen, "roi_view_below_caption.png");
    EXPECT_EQ(screen.pixel(50, 110), kRoiRgb);  // left edge: x 100 * 0.5
    EXPECT_EQ(screen.pixel(100, 85), kRoiRgb);  // top edge: 35 + 100 * 0.5
    EXPECT_EQ(screen.pixel(150, 135), kRoiRgb); // right and bottom edges
    EXPECT_NE(screen.pixel(100, 100), kRoiRgb); // where scale 1 from the corner would put it
    EXPECT_EQ(screen.pixel(319, 250), kRoiRgb); // the last column at the picture's last column
    EXPECT_EQ(screen.pixel(290, 274), kRoiRgb); // the last row at the picture's last row

    // An export of the window's size (800 x 600, the image 2.5 times the view) below a 40 px title.
    _roi_stats_info_ snapshots[2];
    snapshots[0].CopyFrom(rig.Rec(inner), true);
    snapshots[1].CopyFrom(rig.Rec(corner), true);
    _roi_export_info_ job;
    job.m_rcImage = QRectF(0, 40, 800, 600);
    job.m_map = _roi_view_map_::Of(rig.option, 640, 480);
    QImage picture(800, 640, QImage::Format_RGB32);
    picture.fill(Qt::black);
    {
        QPainter p(&picture);
        rig.roi.DrawROIList(p, false, job, snapshots, 2);
    }
    SaveArtifact(picture, "roi_export_view_below_caption.png");
    EXPECT_EQ(picture.pixel(125, 200), kRoiRgb); // left edge: 100 / 640 of 800
    EXPECT_EQ(picture.pixel(250, 40 + 125), kRoiRgb);
    EXPECT_EQ(picture.pixel(799, 500), kRoiRgb); // the last column at the image area's last column
    EXPECT_EQ(picture.pixel(700, 639), kRoiRgb);
}

// Zoomed into the middle of the image, a ROI reaching beyond the part shown is drawn only within the
// picture: nothing of it over the caption bar above or the colour-bar column beside.
TEST(RoiDraw, ZoomedROIsAreDrawnOnlyWithinThePicture) {
    DrawRig rig;
    const QRect picture(0, 35, 320, 240); // below a 35 px caption bar, the colour bar to the right
    rig.option.m_rcView = picture;
    // The zoom view shows (160, 120)-(480, 360) of the image over the whole view, one to one.
    rig.option.m_rcNavi = QRect(0, 0, 160, 120);
    rig.option.m_rcZoom = QRect(40, 30, 80, 60);
    rig.option.m_ptZoomOrigin = QPoint(40, 30);
    rig.option.CalcScale();
    rig.option.m_bZoomImage = 1;
    rig.roi.UpdateScreenPoints();
    // Its top edge lies above the part shown and its right edge right of it.
    const int slot = rig.roi.AddRect({200, 100}, {500, 300}, true, "Wide", kRed);
    rig.Bare(slot);
    const QImage shot = rig.Paint(true);
    SaveArtifact(shot, "roi_zoom_clipped.png");
    int inside = 0, outside = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) != qRgb(0, 0, 0))
                ++(picture.contains(x, y) ? inside : outside);
    EXPECT_GT(inside, 100) << "the left and bottom edges within the picture";
    EXPECT_EQ(outside, 0);
    rig.option.m_bZoomImage = 0;
}

TEST(RoiLabel, TextsByKindModeAndState) {
    struct Case {
        int kind;
        const char* name;
        int mode;
        int showTemp;
        bool highlighted, creating;
        const char* text;
    } cases[] = {
        {0, "Spot 1", 1, 1, false, false, "Spot 1 [25.50\u2103]"},
        {0, "Spot 1", 1, 1, true, false, "[ Spot 1 ] [7, 8]"},
        {5, "3x3 Spot 1", 3, 1, false, false, "3x3 Spot 1 [ \u25B2 31.23\u2103] [ \u25BC 10.00\u2103]"},
        {2, "Rect 1", 2, 1, false, false, "Rect 1 [ \u25B2 31.23\u2103]"},
        {2, "Rect 1", 0, 1, false, false, "Rect 1 [ \u25B2 31.23\u2103] [ \u25BC 10.00\u2103]"},
        {3, "Ellipse 1", 1, 1, false, false, "Ellipse 1 [ \u25B2 31.23\u2103] [ \u25BC 10.00\u2103]"},
        {1, "Line 1", 3, 1, false, false, "Line 1 [ \u25BC 10.00\u2103]"},
        {1, "Line 1", 3, 0, false, false, "Line 1 "}, // ROI_SHOW_MINMAX_TEMP off: name and a blank
        {1, "Line 1", 1, 1, true, false, "[ Line 1 ] [7, 8] [90, 95]"},
        {2, "Rect 1", 7, 1, false, false, ""},
        {4, "Polygon 1", 1, 1, true, false, "[ Polygon 1 ] [Count : 5]"},
        {4, "Polygon 1", 1, 1, true, true, "[ Polygon 1 ] [60, 70]"},
        {2, "Fifteen chars!!", 2, 1, true, false, "[ Fifteen chars!! ] [7, 8] [90, 95]"},
        {2, "Nineteen characters", 2, 1, true, false, "[ Nineteen c ... ] [7, 8] [90, 95]"},
        {2, "%2 %1 literal", 2, 1, true, false, "[ %2 %1 literal ] [7, 8] [90, 95]"},
    };
    const _roi_label_stats_ stats{10.0f, 31.234f, 25.5f, {1, 2}, {3, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        _roi_stats_info_ r;
        r.ROI_TYPE = c.kind;
        r.ROI_NAME = c.name;
        r.ROI_SHOW_MINMAX = c.mode;
        r.ROI_SHOW_MINMAX_TEMP = c.showTemp;
        r.LEFT = 7;
        r.TOP = 8;
        r.RIGHT = 90;
        r.BOTTOM = 95;
        r.POINT_CNT = 5;
        r.m_pImagePoints[4] = {60, 70};
        EXPECT_EQ(CVantorROI::LabelText(r, c.highlighted, c.creating, stats), QString::fromUtf8(c.text));
    }
}

TEST(RoiLabel, NamesAreCutByCharactersNotBytes) {
    EXPECT_EQ(CVantorROI::ShownName("\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF\u00E9\u00E8\u00EA\u00EB\u00EF"),
              QString::fromUtf8("\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF\u00E9\u00E8\u00EA\u00EB\u00EF"));
    EXPECT_EQ(CVantorROI::ShownName("\u6E29\u5EA6\u6E29\u5EA6\u6E29\u5EA6\u6E29\u5EA6\u6E29\u5EA6\u6E29\u5EA6\u6E29"
                                    "\u5EA6\u6E29\u5EA6"),
              QString::fromUtf8("\u6E29\u5EA6\u6E29\u5EA6\u6E29\u5EA6\u6E29\u5EA6\u6E29\u5EA6 ..."));
    // A flag and a letter with its accent are one character each: kept whole at the cut.
    const std::string flag = "\U0001F1E9\U0001F1EA", accented = "e\u0301";
    EXPECT_EQ(CVantorROI::ShownName("abcdefghi" + flag + "klmnop"),
              QString::fromStdString("abcdefghi" + flag + " ..."));
    EXPECT_EQ(CVantorROI::ShownName("abcdefghi" + accented + "klmnop"),
              QString::fromStdString("abcdefghi" + accented + " ..."));
    EXPECT_EQ(CVantorROI::ShownName("abcdefghijklmn" + flag), QString::fromStdString("abcdefghijklmn" + flag));
}

// A name with direction marks is shown apart from the selected rectangle's coordinates: its label
// reads "[113, 56] [305, 269]" as the label of the same name without the marks does, pixel for
// pixel, also when the name closes the isolate around it before its override; and a plain name's
// text is what it always was.
TEST(RoiLabel, DirectionMarksInANameLeaveTheCoordinatesInOrder) {
    const auto paint = [](const std::string& name) {
        DrawRig rig;
        const int rect = rig.roi.AddRect({113, 56}, {305, 269}, true, name, kRed);
        rig.Rec(rect).ROI_SHOW_MINMAX = 0;
        rig.roi.SelectROI(rect, true);
        EXPECT_EQ(rig.roi.GetSelectedCount(), 1);
        return rig.Paint();
    };
    const QImage plain = paint("Kiln");
    SaveArtifact(plain, "roi_label_plain.png");
    int labelInk = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            labelInk += plain.pixel(x, y) == qRgb(255, 255, 255) ? 1 : 0;
    EXPECT_GT(labelInk, 100); // the label is drawn
    struct Case {
        const char* name;
        const char* artifact;
    };
    const Case cases[] = {
        {"Kiln\u202E", "roi_label_rlo.png"},
        {"Kiln\u2069\u202E", "roi_label_pdi_rlo.png"},
        {"Kiln\u202C\u2069\u2069\u202E\u202E", "roi_label_closings.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.artifact);
        const QImage marked = paint(c.name);
        SaveArtifact(marked, c.artifact);
        EXPECT_TRUE(marked == plain);
    }
    _roi_stats_info_ r;
    r.ROI_TYPE = 2;
    r.ROI_NAME = "Kiln";
    EXPECT_EQ(CVantorROI::LabelText(r, true, false, {}), QStringLiteral("[ Kiln ] [0, 0] [0, 0]"));
    r.ROI_NAME = "Kiln\u2069\u202E";
    EXPECT_EQ(CVantorROI::LabelText(r, true, false, {}),
              QStringLiteral("[ \u2068Kiln\u202E\u202C\u2069 ] [0, 0] [0, 0]"));
}

TEST(RoiLabel, ASpotAtColumnZeroKeepsItsLabelInsideTheImage) {
    DrawRig rig;
    const int spot = rig.roi.AddSpot({0, 200}, true, "Left", kRed);
    _roi_view_map_ map = _roi_view_map_::Of(rig.option, 640, 480);
    _roi_draw_state_ st;
    st.m_pMap = &map;
    const QString text = CVantorROI::LabelText(rig.Rec(spot), false, false, {});
    const QRectF box =
        rig.roi.GetNameLabelRect(text, QRect(QPoint(-300, 165), QPoint(300, 185)), rig.roi.GetLabelFormat());
    ASSERT_LT(box.left(), 0);
    const QRect kept = rig.roi.KeepLabelBox(st, box);
    EXPECT_EQ(kept.left(), 0);
    EXPECT_EQ(kept.width(), int(box.right()) - int(box.left()));
    // An export keeps it inside the picture's image area instead (rule: left of the area).
    st.m_bExport = true;
    st.m_rcImage = QRectF(0, 40, 640, 480);
    EXPECT_EQ(rig.roi.KeepLabelBox(st, box).left(), 0);
    EXPECT_EQ(rig.roi.KeepLabelBox(st, box.translated(0, -200)).top(), 40); // above and left: both moved
}

// A crowded screen: where each ROI lies and what it is.
struct CrowdROI {
    int kind; // 0 spot, 1 line, 2 rectangle, 3 ellipse, 5 3x3 spot
    _int_point_ p1, p2;
};

struct CrowdCase {
    const char* name;
    int width, height;
    std::vector<CrowdROI> rois;
    QRect title;                   // a caption title drawn over the picture, or none
    bool everyOneClear;            // room enough for every label to stand clear of the others and the marks
    std::vector<QRect> marks = {}; // alarm tags drawn over the picture after the labels
};

std::vector<CrowdCase> CrowdCases() {
    std::vector<CrowdCase> cases;
    // 16 spots in two rows near the bottom of a 2x2 group's tile.
    CrowdCase rows{"sixteen_spots_two_rows", 640, 480, {}, {}, false};
    for (int i = 0; i < 16; ++i)
        rows.rois.push_back({0, {40 + (i % 8) * 80, i < 8 ? 410 : 450}, {}});
    cases.push_back(rows);
    // The same with the screen's title over the picture's bottom left.
    CrowdCase titled = rows;
    titled.name = "sixteen_spots_under_a_title";
    titled.title = QRect(10, 428, 400, 20);
    cases.push_back(titled);
    // Nine ROIs of every kind on a 1024 x 768 tile, two of them under the caption bar.
    cases.push_back({"nine_rois_1024",
                     1024,
                     768,
                     {{2, {20, 8}, {180, 120}},
                      {0, {230, 20}, {}},
                      {3, {300, 200}, {520, 330}},
                      {2, {330, 240}, {480, 300}},
                      {0, {560, 210}, {}},
                      {0, {600, 230}, {}},
                      {1, {650, 400}, {900, 420}},
                      {5, {700, 380}, {}},
                      {2, {80, 600}, {400, 740}}},
                     {},
                     true});
    // ROIs under the caption bar beside the alarm tags down the picture's left side.
    cases.push_back({"beside_the_alarm_tags",
                     640,
                     480,
                     {{2, {40, 0}, {120, 25}}, {0, {10, 150}, {}}, {0, {260, 40}, {}}},
                     {},
                     true,
                     {QRect(10, 35, 40, 30), QRect(10, 60, 40, 30), QRect(10, 85, 40, 30)}});
    // Spots in the corners and ROIs on each other in the top left.
    cases.push_back({"corners",
                     640,
                     480,
                     {{0, {2, 2}, {}},
                      {0, {637, 2}, {}},
                      {0, {2, 477}, {}},
                      {0, {637, 477}, {}},
                      {2, {0, 0}, {40, 30}},
                      {2, {0, 0}, {40, 30}},
                      {5, {30, 30}, {}}},
                     {},
                     false});
    return cases;
}

// Where a ROI's shape lies in the view (scale 1).
QRect ShapeOf(const CrowdROI& r) {
    switch (r.kind) {
    case 0:
    case 5: return QRect(QPoint(r.p1.x - 12, r.p1.y - 12), QPoint(r.p1.x + 12, r.p1.y + 12));
    default: return QRect(QPoint(r.p1.x, r.p1.y), QPoint(r.p2.x, r.p2.y)).normalized();
    }
}

// The gap between two rectangles, 0 where they meet.
int Gap(const QRect& a, const QRect& b) {
    const int dx = std::max({0, a.left() - b.right(), b.left() - a.right()});
    const int dy = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
    return std::max(dx, dy);
}

// On crowded screens each label stands by its ROI (above, below or inside it, moved at most a label's
// height further), none under the caption bar or a title over the picture, and the labels keep off
// each other's text where there is room; a label that finds no readable place stands at its ROI's own
// place (over another where it must), never somewhere else.
TEST(RoiLabel, CrowdedLabelsStayByTheirROIsOffTheCaptionAndOffEachOther) {
    for (const CrowdCase& c : CrowdCases()) {
        SCOPED_TRACE(c.name);
        DrawRig rig(c.width, c.height);
        rig.roi.SetLabelKeepClear(c.title, c.marks);
        std::map<std::string, const CrowdROI*> byName;
        int n = 0;
        for (const CrowdROI& r : c.rois) {
            const std::string name = (r.kind == 0 ? "Spot " : r.kind == 5 ? "3x3 Spot " : "ROI ") + std::to_string(++n);
            int slot = -1;
            switch (r.kind) {
            case 0: slot = rig.roi.AddSpot(r.p1, true, name, kRed); break;
            case 1: slot = rig.roi.AddLine(r.p1, r.p2, true, name, kRed); break;
            case 2: slot = rig.roi.AddRect(r.p1, r.p2, true, name, kRed); break;
            case 3: slot = rig.roi.AddEllipse(r.p1, r.p2, true, name, kRed); break;
            default: slot = rig.roi.Add3x3Spot(r.p1, true, name, kRed); break;
            }
            ASSERT_GE(slot, 0) << name;
            rig.Rec(slot).ROI_SHOW_MINMAX = 2;
            rig.frame.roi[std::size_t(slot)] = {true, 18.25f, 29.99f, 25.5f, 0, 0, 1, 1};
            byName[name] = &r;
        }
        const QImage shot = rig.Paint();
        SaveArtifact(shot, (std::string("roi_labels_") + c.name + ".png").c_str());
        const auto& labels = rig.roi.PlacedLabels();
        ASSERT_EQ(labels.size(), c.rois.size());
        const QRect picture(0, 0, c.width, c.height);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const _roi_placed_label_& l = labels[i];
            ASSERT_TRUE(byName.count(l.m_pROI->ROI_NAME));
            const CrowdROI& r = *byName[l.m_pROI->ROI_NAME];
            SCOPED_TRACE(l.m_pROI->ROI_NAME);
            EXPECT_TRUE(picture.contains(l.m_rcBox));
            EXPECT_GE(l.m_rcBox.top(), CVantorROI::kCaptionBand) << "under the caption bar";
            EXPECT_FALSE(l.m_rcBox.intersects(c.title)) << "over the title";
            for (const QRect& mark : c.marks)
                EXPECT_FALSE(c.everyOneClear && l.m_rcBox.intersects(mark)) << "under an alarm tag";
            EXPECT_LE(Gap(l.m_rcBox, ShapeOf(r)), 2 * l.m_rcBox.height())
                << "far from its ROI: " << l.m_rcBox.x() << "," << l.m_rcBox.y() << " " << l.m_rcBox.width() << "x"
                << l.m_rcBox.height();
            // Sideways it still reaches over its ROI.
            EXPECT_TRUE(l.m_rcBox.left() <= ShapeOf(r).right() && l.m_rcBox.right() >= ShapeOf(r).left());
            for (std::size_t j = 0; j < i; ++j) {
                if (!l.m_rcText.intersects(labels[j].m_rcText))
                    continue;
                EXPECT_FALSE(c.everyOneClear) << "over " << labels[j].m_pROI->ROI_NAME;
                // Only a label with no readable place lies over another: at its own place, moved
                // off the caption bar at most.
                EXPECT_LE(Gap(l.m_rcBox, ShapeOf(r)), CVantorROI::kCaptionBand);
            }
        }
    }
}

// Pictures of every kind in each state for a person to look at (no assertions beyond drawing).
TEST(RoiDraw, ScreenshotsOfEveryKindAndState) {
    DrawRig rig;
    const int spot = rig.roi.AddSpot({60, 60}, true, "Spot 1", 0x00FFFF);
    const int line = rig.roi.AddLine({150, 40}, {300, 120}, true, "Line 1", 0xFFFF00);
    const int rect = rig.roi.AddRect({360, 40}, {560, 140}, true, "Rect 1", kRed);
    const int ellipse = rig.roi.AddEllipse({40, 200}, {200, 320}, true, "Ellipse 1", 0xFF00FF);
    const int poly = rig.roi.AddPolygon({300, 220}, true, "Polygon with a long name", kGreen);
    const int spot3 = rig.roi.Add3x3Spot({560, 300}, true, "3x3 Spot 1", 0x0080FF);
    ASSERT_GE(poly, 0);
    {
        _roi_stats_info_& p = rig.Rec(poly);
        const _int_point_ pts[] = {{300, 220}, {420, 240}, {440, 360}, {330, 400}, {260, 320}};
        p.POINT_CNT = 5;
        for (int i = 0; i < 5; ++i)
            rig.roi.SetPolygonPoint(p, pts[i], i);
    }
    for (int slot : {spot, line, rect, ellipse, poly, spot3})
        rig.frame.roi[std::size_t(slot)] = {true, 18.25f, 36.5f, 25.5f, 100, 380, 520, 90};
    SaveArtifact(rig.Paint(), "roi_kinds_normal.png");
    rig.roi.SetHoverROI(rect);
    SaveArtifact(rig.Paint(), "roi_rect_hovered.png");
    rig.roi.SetHoverROI(-1);
    rig.roi.SelectROIsInRect({0, 0}, {639, 479});
    SaveArtifact(rig.Paint(), "roi_kinds_selected.png");
    rig.roi.ClearMultiSelect();
    for (int slot : {spot, line, rect, ellipse, poly, spot3})
        rig.Alarm(slot, true, slot == rect ? 1 : 0, 0.5f, 3);
    SaveArtifact(rig.Paint(), "roi_kinds_alarm_on.png");
    // The zoom view shows the quarter (160, 120)-(480, 360) of the image over the whole view.
    rig.option.m_rcNavi = QRect(0, 0, 160, 120);
    rig.option.m_rcZoom = QRect(40, 30, 80, 60);
    rig.option.m_ptZoomOrigin = QPoint(40, 30);
    rig.option.CalcScale();
    rig.option.m_bZoomImage = 1;
    rig.roi.UpdateScreenPoints();
    SaveArtifact(rig.Paint(true), "roi_kinds_zoom.png");
    rig.option.m_bZoomImage = 0;
    ASSERT_TRUE(rig.roi.BeginAddMode(2));
    rig.roi.OnLButtonDown({100, 420}, false);
    rig.roi.OnMouseMove({250, 470}, false, false, false);
    SaveArtifact(rig.Paint(), "roi_rect_creating.png");
}

} // namespace
