// The picture's place on a screen, tried as a user meets it: with the tool panels shown the picture
// is drawn beside and between them, and a ROI drawn by mouse over what the screen shows measures
// those pixels, stays over them when the panels hide, and the cursor readout reads them.
#include "live/CameraViewDlg.h"

#include "caption/CaptionImageButtons.h"
#include "config/ScrOptionInfo.h"
#include "livekit/LiveRig.h"
#include "render/ImageViewRender.h"
#include "scene/ScreenScene.h"
#include "testkit/ExeDir.h"
#include "util/UtilManager.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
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

// The hot spot in image pixels: the disc of radius width / 16 around (width / 4, height / 4).
struct Spot {
    double cx, cy, r;
    // Its pixels' bounding box in the image (right and bottom inclusive).
    [[nodiscard]] QRect Pixels() const {
        const int l = int(std::ceil(cx - r)), t = int(std::ceil(cy - r));
        return QRect(QPoint(l, t), QPoint(int(std::floor(cx + r)), int(std::floor(cy + r))));
    }
    [[nodiscard]] bool Inside(QPoint p) const { return (p.x() - cx) * (p.x() - cx) + (p.y() - cy) * (p.y() - cy) <= r * r; }
};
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
                    if (q.x() >= 0 && q.y() >= 0 && q.x() < w && q.y() < h && at(q.x(), q.y()) < 0 && hot(q.x(), q.y())) {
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

class ImageArea : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.sim);
        rig.Open();
        ASSERT_TRUE(rig.WaitPicture(0));
        screen = rig.Screen(0);
        ASSERT_TRUE(screen);
        CCameraDataInfo& cam = screen->Camera();
        width = cam.m_pStreamData->m_nWidth;
        height = cam.m_pStreamData->m_nHeight;
        spot = SpotOf(width, height);
        // The hottest palette entry: the spot is the scene's maximum.
        const std::uint8_t* lut = cam.GetPaletteLUT();
        hot = qRgb(lut[255 * 3], lut[255 * 3 + 1], lut[255 * 3 + 2]);
    }

    // The picture's part of the window: below the caption bar, left of the colour-bar column and
    // above the bottom panel while they are shown (the colour bar holds the hot colour too).
    QRect Picture() const {
        QRect r = screen->rect();
        if (screen->PanelsShown())
            r = QRect(QPoint(0, screen->LayoutRect(CCameraViewDlg::kRcCaption).bottom() + 1),
                      QPoint(screen->LayoutRect(CCameraViewDlg::kRcColorColumn).left() - 1,
                             screen->LayoutRect(CCameraViewDlg::kRcBottomPanel).top() - 1));
        return r;
    }
    std::optional<Shown> Look(const char* name) {
        const QImage shot = qvtest::Grab(screen);
        shot.save(QString::fromStdString((ArtifactDir() / name).string()));
        last = shot;
        return FindSpot(shot, hot, Picture(), spot);
    }

    // A command chosen as a user does: the caption button whose menu holds it, then its item.
    void Choose(int command) {
        CCaptionImageButtons& buttons = screen->CaptionButtons();
        for (int i = 0; i < 9; ++i) {
            auto button = buttons.GetButton(i);
            QMenu* popup = button ? button->GetPopupMenu() : nullptr;
            if (!button || !button->m_bHasMenu || !popup)
                continue;
            for (QAction* action : popup->actions()) {
                if (CCaptionImageButtons::CommandOf(action) != command)
                    continue;
                QTest::mouseMove(screen, button->m_rect.center());
                QTest::mouseClick(screen, Qt::LeftButton, {}, button->m_rect.center());
                ASSERT_TRUE(PumpUntil([&] { return popup->isVisible(); }, 10s)) << "the menu did not open";
                QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
                ASSERT_TRUE(PumpUntil([&] { return !popup->isVisible(); }, 10s));
                return;
            }
        }
        FAIL() << "no caption menu holds " << command;
    }
    void Drag(QPoint from, QPoint to) {
        QTest::mouseMove(screen, from);
        QTest::mousePress(screen, Qt::LeftButton, {}, from);
        QTest::mouseMove(screen, (from + to) / 2);
        QTest::mouseMove(screen, to);
        QTest::mouseRelease(screen, Qt::LeftButton, {}, to);
    }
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

    // A rectangle inside the spot as the screen shows it: the middle half of the disc's box.
    Choose(40013); // Rectangle
    const QRect& box = shown->box;
    const QPoint from(box.left() + box.width() * 3 / 10, box.top() + box.height() * 3 / 10);
    const QPoint to(box.left() + box.width() * 7 / 10, box.top() + box.height() * 7 / 10);
    Drag(from, to);

    CCameraDataInfo& cam = screen->Camera();
    int slot = -1;
    for (int i = 0; i < kRoiCount; ++i)
        if (cam.m_pStreamData->m_roi[std::size_t(i)].m_bUsed && cam.m_pStreamData->m_roi[std::size_t(i)].ROI_TYPE == 2)
            slot = i;
    ASSERT_GE(slot, 0) << "no rectangle was drawn";

    // The stored rectangle holds the pixels under the drag, all of them on the spot.
    const auto row = Row(slot);
    ASSERT_EQ(row.size(), 4u);
    const QPoint a = shown->ToImage(from), b = shown->ToImage(to);
    EXPECT_NEAR(row.at("LEFT"), a.x(), 2);
    EXPECT_NEAR(row.at("TOP"), a.y(), 2);
    EXPECT_NEAR(row.at("RIGHT"), b.x(), 2);
    EXPECT_NEAR(row.at("BOTTOM"), b.y(), 2);
    for (const QPoint corner : {QPoint(row.at("LEFT"), row.at("TOP")), QPoint(row.at("RIGHT"), row.at("BOTTOM")),
                                QPoint(row.at("LEFT"), row.at("BOTTOM")), QPoint(row.at("RIGHT"), row.at("TOP"))})
        EXPECT_TRUE(spot.Inside(corner)) << corner.x() << "," << corner.y();

    // Its statistics: every pixel is the spot's.
    std::shared_ptr<const PublishedFrame> frame;
    ASSERT_TRUE(PumpUntil(
        [&] {
            frame = cam.NewestFrame();
            return frame && frame->roi[std::size_t(slot)].inUse && frame->roi[std::size_t(slot)].max > 50;
        },
        20s));
    EXPECT_EQ(QString::asprintf("%.2f", double(frame->roi[std::size_t(slot)].max)), QStringLiteral("110.00"));
    EXPECT_EQ(QString::asprintf("%.2f", double(frame->roi[std::size_t(slot)].min)), QStringLiteral("110.00"));

    // The outline lies where the screen shows those pixels, with the panels shown and hidden.
    const QRgb outline = ColorFromRef(cam.m_pStreamData->m_roi[std::size_t(slot)].ROI_COLOR).rgb();
    const auto outlineOnSpot = [&](const Shown& on) {
        const double l = row.at("LEFT"), t = row.at("TOP"), r = row.at("RIGHT"), bt = row.at("BOTTOM");
        const double xm = (l + r) / 2, ym = (t + bt) / 2;
        const QPointF edges[] = {on.ToWindow({l, ym}), on.ToWindow({r, ym}), on.ToWindow({xm, t}), on.ToWindow({xm, bt})};
        for (const QPointF& e : edges)
            EXPECT_TRUE(ColourNear(last, e, outline, 3)) << "no outline near " << e.x() << "," << e.y();
    };
    // Away from the ROI, so the hover is gone and the outline is drawn plain.
    QTest::mouseMove(screen, QPoint(box.right() + box.width(), box.bottom() + box.height()));
    ASSERT_TRUE(Look("image_area_roi_panels.png"));
    outlineOnSpot(*FindSpot(last, hot, Picture(), spot));

    QTest::mouseClick(screen, Qt::RightButton, {}, QPoint(box.right() + box.width(), box.bottom() + box.height()));
    ASSERT_EQ(screen->PanelsShown(), 0);
    const auto hidden = Look("image_area_roi_no_panels.png");
    ASSERT_TRUE(hidden);
    EXPECT_NE(hidden->box, shown->box) << "the picture did not grow";
    outlineOnSpot(*hidden);
    ExpectReadouts(*hidden);
}

TEST_F(ImageArea, IdleZoomNavigatorShowsItsThumbnailFaintly) {
    ASSERT_TRUE(ShowPanels());
    Choose(40029); // Zoom view
    _scr_option_info_* option = rig.Manager().GetOption(0);
    ASSERT_EQ(option->m_bZoomImage.load(), 1);
    const QRect navi = option->m_rcNavi;
    // The spot in the thumbnail, and a point of the thumbnail beside it (the zoomed view underneath
    // shows neither).
    const QPoint onSpot(navi.left() + int(spot.cx * navi.width() / width), navi.top() + int(spot.cy * navi.height() / height));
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
