// The picture's place on a screen, tried as a user meets it: with the tool panels shown the picture
// is drawn beside and between them, and a ROI drawn by mouse over what the screen shows measures
// those pixels, stays over them when the panels hide, and the cursor readout reads them.
#include "screens/live/CameraViewDlg.h"
#include "screens/player/TSQPlayerDlg.h"
#include "livekit/PlayerRig.h"

#include "framework/caption/CaptionImageButtons.h"
#include "framework/config/ScrOptionInfo.h"
#include "livekit/LiveRig.h"
#include "screens/render/ImageViewRender.h"
#include "screens/scene/ScreenScene.h"
#include "framework/uithreads/UICameraThread.h"
#include "testkit/ExeDir.h"
#include "framework/util/UtilManager.h"
#include "resources/abi/CommandIds.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <atomic>
#include <thread>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using qvtest::PumpUntil;

constexpr float kSpotPeak = 110.0f;

std::filesystem::path ArtifactDir() {
    auto dir = qvtest::ExeDir().parent_path() / "artifacts";
    std::filesystem::create_directories(dir);
    return dir;
}

// The simulated camera's scene with its still hot spot (a flat disc) and nothing moving.
camsim::Options HotSpotScene() {
    camsim::Options o;
    o.movingSpot = false;
    o.stillSpotPeak = kSpotPeak;
    return o;
}

// A hot patch of the picture in image pixels: a disc of radius r, or a square of half side r.
struct Spot {
    double cx, cy, r;
    bool square = false;
    // Its pixels' bounding box in the image (right and bottom inclusive).
    [[nodiscard]] QRect Pixels() const {
        const int l = int(std::ceil(cx - r)), t = int(std::ceil(cy - r));
        return QRect(QPoint(l, t), QPoint(int(std::floor(cx + r)), int(std::floor(cy + r))));
    }
    [[nodiscard]] bool Inside(QPoint p) const {
        if (square)
            return Pixels().contains(p);
        return (p.x() - cx) * (p.x() - cx) + (p.y() - cy) * (p.y() - cy) <= r * r;
    }
};
// The simulated camera's hot spot: the disc of radius width / 16 around (width / 4, height / 4).
Spot SpotOf(int width, int height) {
    return {width / 4.0, height / 4.0, width / 16.0};
}

bool Near(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// What the screen shows of the spot: the bounding box of the pixels in the spot's colour within
// `where` of a grab, and the mapping between window and image that box gives, found from the
// pixels alone.
struct Shown {
    QRect box; // window pixels, right and bottom inclusive
    QRect image;
    [[nodiscard]] QPointF ToWindow(QPointF p) const {
        return {box.left() + (p.x() - image.left() + 0.5) * (box.width() / double(image.width())),
                box.top() + (p.y() - image.top() + 0.5) * (box.height() / double(image.height()))};
    }
    [[nodiscard]] QPoint ToImage(QPoint w) const {
        return QPoint(int(std::floor(image.left() + (w.x() - box.left() + 0.5) * image.width() / double(box.width()))),
                      int(std::floor(image.top() + (w.y() - box.top() + 0.5) * image.height() / double(box.height()))));
    }
};
// The spot is the largest patch of its colour: text drawn in white (labels, the readout) is not.
std::optional<Shown> FindSpot(const QImage& shot, QRgb colour, const QRect& where, const Spot& spot) {
    const int w = where.width(), h = where.height();
    std::vector<int> patch(std::size_t(w) * std::size_t(h), -1);
    const auto at = [&](int x, int y) -> int& { return patch[std::size_t(y) * std::size_t(w) + std::size_t(x)]; };
    const auto hot = [&](int x, int y) { return Near(shot.pixel(where.left() + x, where.top() + y), colour, 8); };
    QRect best;
    long bestSize = 0;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (at(x0, y0) >= 0 || !hot(x0, y0))
                continue;
            QRect box;
            long size = 0;
            std::vector<QPoint> todo{{x0, y0}};
            at(x0, y0) = 1;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                ++size;
                box = box.united(QRect(p.x() + where.left(), p.y() + where.top(), 1, 1));
                for (const QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
                    const QPoint q = p + d;
                    if (q.x() >= 0 && q.y() >= 0 && q.x() < w && q.y() < h && at(q.x(), q.y()) < 0 &&
                        hot(q.x(), q.y())) {
                        at(q.x(), q.y()) = 1;
                        todo.push_back(q);
                    }
                }
            }
            if (size > bestSize) {
                bestSize = size;
                best = box;
            }
        }
    if (best.width() < 20 || best.height() < 20)
        return std::nullopt;
    return Shown{best, spot.Pixels()};
}

// Whether a pixel of `colour` lies within `slack` pixels of `at`.
bool ColourNear(const QImage& shot, QPointF at, QRgb colour, int slack) {
    for (int dy = -slack; dy <= slack; ++dy)
        for (int dx = -slack; dx <= slack; ++dx) {
            const QPoint p(int(at.x()) + dx, int(at.y()) + dy);
            if (shot.rect().contains(p) && Near(shot.pixel(p), colour, 0))
                return true;
        }
    return false;
}

// One live screen on a simulated camera that shows the hot spot.
struct HotSpotRig : qvtest::OwnCamera, qvtest::LiveRig {
    HotSpotRig() : OwnCamera(HotSpotScene()), LiveRig({sim ? sim->Port() : std::uint16_t(0)}) {}
};

// The picture's part of a view: below the caption bar, left of the colour-bar column and above the
// bottom panel while they are shown (the colour bar holds the hot colour too).
QRect PictureOf(const QRect& view, bool panels) {
    if (!panels)
        return view;
    const CScreenScene::Layout layout = CScreenScene::CalcLayout(view);
    return QRect(
        QPoint(view.left(), layout[CScreenScene::kRcCaption].bottom() + 1),
        QPoint(layout[CScreenScene::kRcColorColumn].left() - 1, layout[CScreenScene::kRcBottomPanel].top() - 1));
}

QImage SaveShot(const QImage& shot, const char* name) {
    shot.save(QString::fromStdString((ArtifactDir() / name).string()));
    return shot;
}

// The item of `command` in `menu` or one of its sub-menus, with the sub-menu's item that leads to it.
std::pair<QAction*, QAction*> FindItem(QMenu* menu, int command) {
    for (QAction* action : menu->actions()) {
        if (CCaptionImageButtons::CommandOf(action) == command)
            return {nullptr, action};
        if (action->menu())
            if (auto [via, item] = FindItem(action->menu(), command); item && !via)
                return {action, item};
    }
    return {nullptr, nullptr};
}

// A command chosen as a user does: the caption button whose menu holds it, the sub-menu on the
// way, then its item.
void Choose(QWidget* screen, CCaptionImageButtons& buttons, int command) {
    for (const auto& button : buttons.Buttons()) {
        QMenu* popup = button->GetPopupMenu();
        const auto [via, item] = popup && button->m_bHasMenu ? FindItem(popup, command) : std::pair{nullptr, nullptr};
        if (!item)
            continue;
        QTest::mouseMove(screen, button->m_rect.center());
        QTest::mouseClick(screen, Qt::LeftButton, {}, button->m_rect.center());
        ASSERT_TRUE(PumpUntil([&] { return popup->isVisible(); }, 10s)) << "the menu did not open";
        QMenu* shown = popup;
        if (via) {
            QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(via).center());
            shown = via->menu();
            ASSERT_TRUE(PumpUntil([&] { return shown->isVisible(); }, 10s)) << "the sub-menu did not open";
        }
        QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(item).center());
        ASSERT_TRUE(PumpUntil([&] { return !popup->isVisible(); }, 10s));
        return;
    }
    FAIL() << "no caption menu holds " << command;
}

void Drag(QWidget* screen, QPoint from, QPoint to) {
    QTest::mouseMove(screen, from);
    QTest::mousePress(screen, Qt::LeftButton, {}, from);
    QTest::mouseMove(screen, (from + to) / 2);
    QTest::mouseMove(screen, to);
    QTest::mouseRelease(screen, Qt::LeftButton, {}, to);
}

// The middle part of what the screen shows of a patch: where a user drags a rectangle on it.
std::pair<QPoint, QPoint> MiddleOf(const QRect& box) {
    return {QPoint(box.left() + box.width() * 3 / 10, box.top() + box.height() * 3 / 10),
            QPoint(box.left() + box.width() * 7 / 10, box.top() + box.height() * 7 / 10)};
}

// A rectangle ROI's outline lies where the screen shows its image rectangle (the midpoints of its
// four edges).
void ExpectOutline(const QImage& shot, const Shown& on, const QRect& image, QRgb colour) {
    const double l = image.left(), t = image.top(), r = image.right(), b = image.bottom();
    const double xm = (l + r) / 2, ym = (t + b) / 2;
    for (const QPointF e : {on.ToWindow({l, ym}), on.ToWindow({r, ym}), on.ToWindow({xm, t}), on.ToWindow({xm, b})})
        EXPECT_TRUE(ColourNear(shot, e, colour, 3)) << "no outline near " << e.x() << "," << e.y();
}

// The rectangle a drag from `from` to `to` over what the screen shows should store.
void ExpectDragged(const QRect& stored, const Shown& on, QPoint from, QPoint to) {
    const QPoint a = on.ToImage(from), b = on.ToImage(to);
    EXPECT_NEAR(stored.left(), a.x(), 2);
    EXPECT_NEAR(stored.top(), a.y(), 2);
    EXPECT_NEAR(stored.right(), b.x(), 2);
    EXPECT_NEAR(stored.bottom(), b.y(), 2);
}

// The newest frame once it holds statistics of the ROI in `slot` with a maximum above `above`.
std::shared_ptr<const PublishedFrame> MeasuredFrame(CCameraDataInfo& cam, int slot, float above) {
    std::shared_ptr<const PublishedFrame> frame;
    const bool measured = PumpUntil(
        [&] {
            frame = cam.NewestFrame();
            return frame && frame->roi[std::size_t(slot)].inUse && frame->roi[std::size_t(slot)].max > above;
        },
        20s);
    return measured ? frame : nullptr;
}

// The only used rectangle ROI of a table, or -1.
int RectangleSlot(const _image_data_info_& data) {
    int slot = -1;
    for (int i = 0; i < kRoiCount; ++i)
        if (data.m_roi[std::size_t(i)].m_bUsed && data.m_roi[std::size_t(i)].ROI_TYPE == 2)
            slot = i;
    return slot;
}

class ImageArea : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.sim);
        rig.Open();
        ASSERT_TRUE(rig.WaitPicture(0));
        screen = rig.Screen(0);
        ASSERT_TRUE(screen);
        CCameraDataInfo& cam = screen->Camera();
        width = cam.ImageWidth();
        height = cam.ImageHeight();
        spot = SpotOf(width, height);
        // The hottest palette entry: the spot is the scene's maximum.
        const std::uint8_t* lut = cam.GetPaletteLUT();
        hot = qRgb(lut[255 * 3], lut[255 * 3 + 1], lut[255 * 3 + 2]);
    }

    std::optional<Shown> Look(const char* name) {
        last = SaveShot(qvtest::Grab(screen), name);
        return FindSpot(last, hot, PictureOf(screen->rect(), screen->PanelsShown() != 0), spot);
    }
    void Choose(int command) { ::Choose(screen, screen->CaptionButtons(), command); }

    // The cursor readout over `at` (window) comes to a temperature that `wanted` accepts; it
    // samples at most every 100 ms, so the screen paints until it does.
    template <typename Wanted>
    bool ReadoutAt(QPoint at, Wanted wanted) {
        QCursor::setPos(screen->mapToGlobal(at));
        QTest::mouseMove(screen, at);
        CImageViewRender& render = screen->Scene().Render();
        return PumpUntil(
            [&] {
                (void)qvtest::Grab(screen);
                return wanted(render.GetSampledTemp());
            },
            10s);
    }
    void ExpectReadouts(const Shown& on) {
        // Just inside the spot's left edge and just outside its right edge, on its middle row.
        const QPoint inside = on.ToWindow({spot.cx - spot.r + 5, spot.cy}).toPoint();
        const QPoint outside = on.ToWindow({spot.cx + spot.r + 5, spot.cy}).toPoint();
        EXPECT_TRUE(ReadoutAt(inside, [](float t) { return QString::asprintf("%.2f", double(t)) == "110.00"; }))
            << "readout " << screen->Scene().Render().GetSampledTemp() << " at " << inside.x() << "," << inside.y();
        EXPECT_TRUE(ReadoutAt(outside, [](float t) { return t < 50; }))
            << "readout " << screen->Scene().Render().GetSampledTemp() << " at " << outside.x() << "," << outside.y();
    }
    std::map<std::string, int> Row(int slot) {
        rig.Db().Flush();
        auto q = rig.Db().SelectQuery(
            {"SELECT LEFT, TOP, RIGHT, BOTTOM FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX = ?",
             {std::string("GR0000000001"), std::string("CA1"), slot}});
        std::map<std::string, int> row;
        if (q && q->HasRow())
            for (const char* c : {"LEFT", "TOP", "RIGHT", "BOTTOM"})
                row[c] = std::stoi(q->GetField(c));
        return row;
    }

    // Paints once and shows the panels by a right click on the picture (a screen drawn before its
    // first picture hid them).
    bool ShowPanels() {
        (void)qvtest::Grab(screen);
        if (!screen->PanelsShown())
            QTest::mouseClick(screen, Qt::RightButton, {}, QPoint(screen->width() / 3, screen->height() / 2));
        return screen->PanelsShown() == 1;
    }

    HotSpotRig rig;
    CCameraViewDlg* screen = nullptr;
    int width = 0, height = 0;
    Spot spot{};
    QRgb hot = 0;
    QImage last;
};

} // namespace

TEST_F(ImageArea, RectangleDrawnOverTheHotSpotWithPanelsShownMeasuresItAndStaysOnIt) {
    ASSERT_TRUE(ShowPanels());
    const auto shown = Look("image_area_panels.png");
    ASSERT_TRUE(shown) << "no hot spot in the picture";
    ExpectReadouts(*shown);

    // A rectangle inside the spot as the screen shows it.
    Choose(cmd::RoiRectangle); // Rectangle
    const QRect& box = shown->box;
    const auto [from, to] = MiddleOf(box);
    Drag(screen, from, to);
    CCameraDataInfo& cam = screen->Camera();
    const int slot = [&] {
        const CCameraDataInfo::ReadRecords records(cam);
        return RectangleSlot(records.Stream());
    }();
    ASSERT_GE(slot, 0) << "no rectangle was drawn";

    // The stored rectangle holds the pixels under the drag, all of them on the spot.
    const auto row = Row(slot);
    ASSERT_EQ(row.size(), 4u);
    const QRect stored(QPoint(row.at("LEFT"), row.at("TOP")), QPoint(row.at("RIGHT"), row.at("BOTTOM")));
    ExpectDragged(stored, *shown, from, to);
    for (const QPoint corner : {stored.topLeft(), stored.topRight(), stored.bottomLeft(), stored.bottomRight()})
        EXPECT_TRUE(spot.Inside(corner)) << corner.x() << "," << corner.y();

    // Its statistics: every pixel is the spot's.
    const auto frame = MeasuredFrame(cam, slot, 50);
    ASSERT_TRUE(frame);
    EXPECT_EQ(QString::asprintf("%.2f", double(frame->roi[std::size_t(slot)].max)), QStringLiteral("110.00"));
    EXPECT_EQ(QString::asprintf("%.2f", double(frame->roi[std::size_t(slot)].min)), QStringLiteral("110.00"));

    // The outline lies where the screen shows those pixels, with the panels shown and hidden.
    const QRgb outline = ColorFromRef((*cam.Records().StreamROI(slot)).ROI_COLOR).rgb();
    // Away from the ROI, so the hover is gone and the outline is drawn plain.
    QTest::mouseMove(screen, QPoint(box.right() + box.width(), box.bottom() + box.height()));
    const auto again = Look("image_area_roi_panels.png");
    ASSERT_TRUE(again);
    ExpectOutline(last, *again, stored, outline);

    QTest::mouseClick(screen, Qt::RightButton, {}, QPoint(box.right() + box.width(), box.bottom() + box.height()));
    ASSERT_EQ(screen->PanelsShown(), 0);
    const auto hidden = Look("image_area_roi_no_panels.png");
    ASSERT_TRUE(hidden);
    EXPECT_NE(hidden->box, shown->box) << "the picture did not grow";
    ExpectOutline(last, *hidden, stored, outline);
    ExpectReadouts(*hidden);
}

// The maximum marker of the picture points at the hottest pixel as the screen shows it.
TEST_F(ImageArea, MaximumMarkerPointsAtTheHotSpotWithPanelsShown) {
    ASSERT_TRUE(ShowPanels());
    Choose(cmd::ShowMinMaxMarkers); // Show minimum and maximum markers
    ASSERT_EQ(rig.Manager().GetOption(0)->m_bShowMinMax.load(), 1);
    QTest::mouseMove(screen, QPoint(screen->width() / 2, screen->height() / 2));
    const auto shown = Look("image_area_minmax.png");
    ASSERT_TRUE(shown);
    const auto frame = screen->Camera().NewestFrame();
    const int whole = screen->ROISet().GetFrameROIIdx();
    ASSERT_TRUE(frame && whole >= 0 && frame->roi[std::size_t(whole)].inUse);
    const PublishedFrame::Roi& r = frame->roi[std::size_t(whole)];
    ASSERT_TRUE(spot.Inside({r.maxX, r.maxY}));
    // The red arrow head hangs below its tip (14 px wide, 15 px high, a black outline round it).
    const QPointF tip = shown->ToWindow({double(r.maxX), double(r.maxY)});
    int red = 0;
    for (int dy = 0; dy <= 15; ++dy)
        for (int dx = -7; dx <= 7; ++dx)
            red += Near(last.pixel(int(tip.x()) + dx, int(tip.y()) + dy), qRgb(255, 0, 0), 40) ? 1 : 0;
    EXPECT_GT(red, 8) << "no maximum marker below " << tip.x() << "," << tip.y();
}

TEST_F(ImageArea, IdleZoomNavigatorShowsItsThumbnailFaintly) {
    ASSERT_TRUE(ShowPanels());
    Choose(cmd::ZoomView); // Zoom view
    _scr_option_info_* option = rig.Manager().GetOption(0);
    ASSERT_EQ(option->m_bZoomImage.load(), 1);
    const QRect navi = option->m_rcNavi;
    // The spot in the thumbnail, and a point of the thumbnail beside it (the zoomed view underneath
    // shows neither).
    const QPoint onSpot(navi.left() + int(spot.cx * navi.width() / width),
                        navi.top() + int(spot.cy * navi.height() / height));
    const QPoint beside = onSpot + QPoint(int(3 * spot.r * navi.width() / width), 0);
    const auto contrast = [&](const QImage& shot) {
        const QRgb a = shot.pixel(onSpot), b = shot.pixel(beside);
        return (qRed(a) + qGreen(a) + qBlue(a)) - (qRed(b) + qGreen(b) + qBlue(b));
    };

    QTest::mouseMove(screen, navi.center());
    const QImage hover = qvtest::Grab(screen);
    hover.save(QString::fromStdString((ArtifactDir() / "navigator_hover.png").string()));
    QTest::mouseMove(screen, QPoint(screen->width() / 2, screen->height() / 2));
    const QImage idle = qvtest::Grab(screen);
    idle.save(QString::fromStdString((ArtifactDir() / "navigator_idle.png").string()));

    // Hovered, the thumbnail is opaque; idle it shows at a fifth of that.
    const int opaque = contrast(hover), faint = contrast(idle);
    EXPECT_TRUE(Near(hover.pixel(onSpot), hot, 8)) << std::hex << hover.pixel(onSpot);
    ASSERT_GT(opaque, 300);
    EXPECT_GT(faint, opaque / 10) << "no thumbnail in the idle navigator";
    EXPECT_LT(faint, opaque * 3 / 10);
}

// The player draws the same scene: over a recording with a hot square, a rectangle drawn with the
// panels shown measures the square and stays on it when they hide.
// A caption title too long for its rectangle is cut before the "..." drawn after it, with no
// ellipsis of its own (the player's long file names showed two).
TEST(ScreenTitle, ALongTitleIsCutWithOneEllipsis) {
    const QFontMetricsF metrics(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 13, 400));
    const QString title = QStringLiteral("[ TSQ Player 1 ] a recording with a long name.tsq");
    const int whole = int(std::ceil(metrics.horizontalAdvance(title)));
    const struct {
        int width;
        bool shownWhole;
    } cases[] = {{whole, true}, {whole - 1, false}, {200, false}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const QString shown = CScreenScene::TitleShown(title, metrics, c.width);
        EXPECT_EQ(shown == title, c.shownWhole);
        EXPECT_TRUE(title.startsWith(shown));
        EXPECT_FALSE(shown.contains(QChar(0x2026)));
        if (!c.shownWhole) {
            EXPECT_LE(metrics.horizontalAdvance(shown), c.width - 12);
        }
    }
}

// A notice that ends in a file's path shows the file's own name: the path takes a line of its own and
// is cut in its folders, or, for a name longer than the line, in the name's middle so its start and
// its time stamp and extension show.
TEST(ScreenNotice, APathShowsTheFilesOwnName) {
    const QFontMetrics fm(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 10, 400));
    const int width = 202; // the text of a 250 px notice
    const QString folder = QStringLiteral("/home/operator/thermal/exports/line 2/east wall/");
    const QString shortName = QStringLiteral("shot.png");
    const QString longName =
        QStringLiteral("127.0.0.1(Furnace line 2 east wall overview)_Export_20261218_104757123.png");
    const QChar dots(0x2026);
    struct Case {
        const char* name;
        QString text, path;
        int lines;
        QString first;      // the first line shown
        QString lastEnds;   // how the last line ends
        QString lastStarts; // how the last line starts
    } cases[] = {
        {"short name, path given", "Export PNG Finish - " + folder + shortName, folder + shortName, 2,
         "Export PNG Finish -", "/" + shortName, "/home"},
        {"long name", "Export PNG Finish - " + folder + longName, folder + longName, 2, "Export PNG Finish -",
         "104757123.png", "127.0.0.1(Fur"},
        {"cannot create", "Record RAW Fail - Cannot create " + folder + shortName, folder + shortName, 2,
         "Record RAW Fail - Cannot create", "/" + shortName, "/home"},
        {"one line only",
         "Export PNG Finish - " + folder + shortName,
         folder + shortName,
         1,
         {},
         "/" + shortName,
         "Export"},
        {"fits whole",
         "Export PNG Finish - /tmp/a.png",
         {},
         2,
         "Export PNG Finish - /tmp/a.png",
         "/tmp/a.png",
         "Export"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList lines = CScreenScene::NoticeLines(c.text, c.path, fm, width, c.lines);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), c.lines);
        for (const QString& line : lines)
            EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
        if (!c.first.isEmpty()) {
            EXPECT_EQ(lines.front(), c.first);
        }
        EXPECT_TRUE(lines.back().endsWith(c.lastEnds)) << lines.back().toStdString();
        EXPECT_TRUE(lines.back().startsWith(c.lastStarts)) << lines.back().toStdString();
        EXPECT_EQ(lines.back().contains(dots), c.text.size() > 40) << lines.back().toStdString();
    }
    // Without a path the words wrap, and the last line shown ends in "…" when words are left over.
    const QStringList wrapped = CScreenScene::NoticeLines(
        QStringLiteral("TSQ Frame 12 Read Fail. Play Stopped. The file ends inside a frame header here."), {}, fm, 120,
        2);
    ASSERT_EQ(wrapped.size(), 2);
    EXPECT_TRUE(wrapped[0].startsWith(QStringLiteral("TSQ Frame 12")));
    EXPECT_TRUE(wrapped[1].endsWith(dots));
}

// A free-space notice cut for want of room keeps its closing "!" on the line it ends, after the
// dots, whatever the drive's name: the mark never stands alone on a line nor is lost.
TEST(ScreenNotice, AClosingMarkStaysOnItsLine) {
    const QFontMetrics fm(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 10, 700));
    const int width = 202; // the text of a 250 px notice
    const QString dots(QChar(0x2026));
    const QString drives[] = {QStringLiteral("/"),
                              QStringLiteral("/data"),
                              QStringLiteral("/mnt/rec"),
                              QStringLiteral("/media/operator/recordings"),
                              QStringLiteral("/media/operator/Seagate Expansion Drive"),
                              QStringLiteral("/media/operator/camera-archive-north-plant-line-2")};
    int cut = 0, alone = 0;
    for (const QString& drive : drives) {
        for (int maxLines : {1, 2}) {
            const QString text = QStringLiteral("[ %1 ] Insufficient hard disk space !").arg(drive);
            SCOPED_TRACE(text.toStdString() + " in " + std::to_string(maxLines));
            const QStringList lines = CScreenScene::NoticeLines(text, {}, fm, width, maxLines);
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_LE(lines.size(), maxLines);
            for (const QString& line : lines) {
                EXPECT_LE(fm.horizontalAdvance(line), width) << line.toStdString();
                EXPECT_NE(line.trimmed(), QStringLiteral("!"));
            }
            EXPECT_TRUE(lines.back().endsWith(QStringLiteral(" !"))) << lines.back().toStdString();
            cut += lines.join(QLatin1Char(' ')).contains(dots) ? 1 : 0;
        }
        // Wrapped wide enough for "space" on the first line, the mark follows it there.
        const QString text = QStringLiteral("[ %1 ] Insufficient hard disk space !").arg(drive);
        const int firstLine = fm.horizontalAdvance(text.left(text.size() - 2));
        const QStringList lines = CScreenScene::NoticeLines(text, {}, fm, firstLine, 2);
        alone += lines.size() > 1 && lines.back().trimmed() == QStringLiteral("!") ? 1 : 0;
    }
    EXPECT_GT(cut, 0) << "no case was cut";
    EXPECT_EQ(alone, 0);
}

// A drive named by one long word: the "[" before it starts the line the drive's name starts, and the
// "]" after it ends a line, on whatever line the wrap puts them; neither stands alone.
TEST(ScreenNotice, ABracketStaysWithTheWordItOpensOrCloses) {
    const QFontMetrics fm(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 10, 700));
    const int notice = 202; // the text of a 250 px notice
    const QString longWord = QStringLiteral("/media/operator/camera-archive-north-plant-line-2");
    const auto lead = [&](const QString& drive) { return fm.horizontalAdvance(QStringLiteral("[ ") + drive); };
    const struct {
        const char* name;
        QString drive;
        int width;
        int maxLines;
    } cases[] = {
        {"one long word, one line", longWord, notice, 1},
        {"one long word, two lines", longWord, notice, 2},
        {"one word just wider than the line", QStringLiteral("/media/operator/recordings-north"),
         fm.horizontalAdvance(QStringLiteral("[ /media/operator/recordings-north")) - 1, 2},
        {"no room for the closing bracket", QStringLiteral("/mnt/archive-2"), lead(QStringLiteral("/mnt/archive-2")),
         3},
        {"words after the bracket", QStringLiteral("/media/operator/Seagate Expansion Drive"), notice, 2},
    };
    for (const auto& c : cases) {
        const QString text = QStringLiteral("[ %1 ] Insufficient hard disk space !").arg(c.drive);
        const QStringList lines = CScreenScene::NoticeLines(text, {}, fm, c.width, c.maxLines);
        SCOPED_TRACE(std::string(c.name) + ": " + lines.join(QLatin1Char('|')).toStdString());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size(), c.maxLines);
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("[ ") + c.drive.left(2)));
        for (const QString& line : lines) {
            EXPECT_LE(fm.horizontalAdvance(line), c.width);
            EXPECT_FALSE(line.endsWith(QLatin1Char('['))) << "a bracket ends a line";
            EXPECT_FALSE(line.startsWith(QLatin1Char(']'))) << "a bracket starts a line";
        }
        // With a line for the drive's name, its "]" shows after the name, cut or whole.
        if (c.maxLines > 1 && !c.drive.contains(QLatin1Char(' '))) {
            EXPECT_TRUE(lines.front().endsWith(QStringLiteral(" ]")));
        }
        EXPECT_TRUE(lines.back().endsWith(QStringLiteral(" !")));
    }
}

// The caption title keeps what identifies the screen: the number and name first, the address while
// there is room; a caption the buttons leave too narrow puts it on a line of its own.
TEST(ScreenTitle, NumberAndNameComeFirstAndTheAddressWhenThereIsRoom) {
    const QFontMetricsF fm(CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 13, 800));
    const QString title = QStringLiteral("[No.2] Furnace line 2 east wall overview : 127.0.0.12");
    const QString named = QStringLiteral("[No.2] Furnace line 2 east wall overview");
    const int whole = int(std::ceil(fm.horizontalAdvance(title)));
    const int name = int(std::ceil(fm.horizontalAdvance(named)));
    const QRect below(60, 37, 250, 20);
    const struct {
        const char* name;
        int room;
        QRect below;
        QString text;
        bool onItsOwnLine;
    } cases[] = {
        {"room for all", whole, below, title, false},
        {"no room for the address", whole - 1, below, named, false},
        {"room for a start of the name", name / 2, below, named, false},
        {"no room beside the buttons", 10, below, named, true},
        {"no room anywhere wider", 10, QRect(), named, false},
        {"none at all", -5, below, named, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect room(35, 0, c.room, 30);
        const auto placed = CScreenScene::PlaceCaptionTitle(title, fm, room, c.below);
        EXPECT_EQ(placed.text, c.text);
        EXPECT_EQ(placed.rect, c.onItsOwnLine ? c.below : room);
    }
}

TEST(PlayerImageArea, RectangleDrawnOverAHotSquareWithPanelsShownMeasuresIt) {
    ASSERT_TRUE(qvtest::player::EnsureProgramFiles());
    qvtest::TempDir dir{"scene_player_"};
    constexpr int kW = qvtest::player::kW;
    const Spot square{139.5, 99.5, 39.5, true}; // pixels (100, 60)-(179, 139)
    qvtest::TsqContent content;
    content.frames = 2;
    content.fill = [&](int, std::uint16_t* px) {
        for (int y = 0; y < qvtest::player::kH; ++y)
            for (int x = 0; x < kW; ++x)
                px[y * kW + x] = std::uint16_t(square.Inside({x, y}) ? 9000 : 3000 + x);
    };
    content.interval = [](int) { return 50u; };
    content.intervalOffset = kTrailerInterval;
    ASSERT_TRUE(qvtest::WriteTsq(dir.Path() / "square.tsq", content));

    // Opened as the program opens a recording, so that the renderer draws it.
    qvtest::player::ProgramPlayer program(dir.Path() / "square.tsq");
    ASSERT_TRUE(program.dlg);
    CTSQPlayerDlg* player = program.dlg;
    CCameraDataInfo& cam = player->Camera();
    ASSERT_TRUE(PumpUntil([&] { return cam.FramesProcessed() > 0 && cam.IsStartComplete(); }, 20s));
    ASSERT_TRUE(player->PanelsShown());
    const std::uint8_t* lut = cam.GetPaletteLUT();
    const QRgb hot = qRgb(lut[255 * 3], lut[255 * 3 + 1], lut[255 * 3 + 2]);
    const auto look = [&](const char* name, QImage& shot) {
        shot = SaveShot(qvtest::GrabAny(player), name);
        return FindSpot(shot, hot, PictureOf(player->ViewRect(), player->PanelsShown()), square);
    };
    QImage shot;
    // The first frame's paint can come after the frame is processed: grab until it shows.
    std::optional<Shown> shown;
    PumpUntil([&] { return (shown = look("player_area_panels.png", shot)).has_value(); }, 20s);
    ASSERT_TRUE(shown) << "no hot square in the picture";

    Choose(player, player->CaptionButtons(), cmd::RoiRectangle); // Rectangle
    const auto [from, to] = MiddleOf(shown->box);
    Drag(player, from, to);
    const int slot = [&] {
        const CCameraDataInfo::ReadRecords records(cam);
        return RectangleSlot(records.Stream());
    }();
    ASSERT_GE(slot, 0) << "no rectangle was drawn";
    QRect stored;
    {
        const CCameraDataInfo::ReadRecords records(cam);
        const _roi_stats_info_& r = (*records.StreamROI(slot));
        stored = QRect(QPoint(r.LEFT, r.TOP), QPoint(r.RIGHT, r.BOTTOM));
    }
    ExpectDragged(stored, *shown, from, to);
    EXPECT_TRUE(square.Pixels().contains(stored));

    // Every pixel it measures is the square's.
    const auto frame = MeasuredFrame(cam, slot, 0);
    ASSERT_TRUE(frame);
    const float squareTemp = frame->temp[std::size_t(100) * kW + 140];
    EXPECT_GT(squareTemp, frame->temp[std::size_t(300) * kW + 600]);
    EXPECT_FLOAT_EQ(frame->roi[std::size_t(slot)].max, squareTemp);
    EXPECT_FLOAT_EQ(frame->roi[std::size_t(slot)].min, squareTemp);

    const QRgb outline = ColorFromRef((*cam.Records().StreamROI(slot)).ROI_COLOR).rgb();
    const QPoint away(shown->box.right() + shown->box.width(), shown->box.bottom() + shown->box.height());
    QTest::mouseMove(player, away);
    const auto again = look("player_area_roi_panels.png", shot);
    ASSERT_TRUE(again);
    ExpectOutline(shot, *again, stored, outline);

    QTest::mouseClick(player, Qt::RightButton, {}, away);
    ASSERT_FALSE(player->PanelsShown());
    const auto hidden = look("player_area_roi_no_panels.png", shot);
    ASSERT_TRUE(hidden);
    EXPECT_NE(hidden->box, shown->box) << "the picture did not grow";
    ExpectOutline(shot, *hidden, stored, outline);
}
