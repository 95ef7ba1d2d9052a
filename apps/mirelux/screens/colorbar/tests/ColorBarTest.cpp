// The colour bar against a simulated camera: positions on the real grey scale, ticks, the mouse rules
// for inserting, dragging and deleting isotherms, the rows they leave in the database and the isotherm
// image that follows them; and the isotherm properties dialog by control id.
#include "screens/colorbar/ColorBarCtrl.h"
#include "screens/colorbar/IsothermPropDlg.h"

#include "framework/controls/ColorButton.h"
#include "livekit/CameraToolRig.h"
#include "framework/msgbox/MSGBox.h"
#include "platform/ui/Message.h"
#include "testkit/ExeDir.h"
#include "framework/util/UtilManager.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/TextFit.h"
#include "resources/abi/CommandIds.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using namespace std::chrono_literals;
using qvtest::CameraToolRig;

constexpr QRect kBar(20, 20, 30, 300); // top 20, bottom 320
constexpr int kTop = 20, kBottom = 320, kX = 25;

// A camera in manual range 20..40: its grey scale stays put from frame to frame.
struct BarRig : CameraToolRig {
    explicit BarRig(int agcMode = 0) {
        option.m_nAGCMode = agcMode;
        option.m_fAGCMinTemp = 20.0f;
        option.m_fAGCMaxTemp = 40.0f;
        connected = Connect();
        bar.Initialize(&cam, nullptr, &owner);
        bar.SetDatabase(&db);
        bar.SetRect(kBar);
        bar.OnMouseMove(QPoint(-100, -100)); // takes the frame's scale
    }
    // Inserts an isotherm of `type` by a press at y0 and a drag to y1.
    int Insert(int type, int y0, int y1) {
        bar.SetAddType(type);
        EXPECT_EQ(bar.OnLButtonDown(QPoint(kX, y0)), 1);
        const int idx = bar.m_nNewIdx;
        bar.OnMouseMove(QPoint(kX, y1));
        EXPECT_EQ(bar.OnLButtonUp(QPoint(kX, y1)), 1);
        return idx;
    }
    // Hover at p, then press, move to `to` and release.
    void Drag(QPoint p, QPoint to) {
        bar.OnMouseMove(p);
        EXPECT_EQ(bar.OnLButtonDown(p), 1);
        bar.OnMouseMove(to);
        bar.OnLButtonUp(to);
    }
    std::vector<Row> IsoRows() { return Rows("SELECT * FROM ISOTHERM_INFO ORDER BY ISO_INDEX"); }

    CColorBarCtrl bar;
    bool connected = false;
};

std::array<float, 257> LinearScale(float low, float high) {
    std::array<float, 257> s{};
    for (int k = 0; k <= 256; ++k)
        s[std::size_t(k)] = low + (high - low) * float(k) / 256.0f;
    return s;
}

TEST(ColorBar, PositionsRoundTripOnTheCameraGreyScale) {
    BarRig rig;
    ASSERT_TRUE(rig.connected);
    const auto& scale = rig.bar.ScaleTable();
    ASSERT_LT(scale[0], scale[256]);
    EXPECT_NEAR(scale[0], 20.0f, 0.5f);
    EXPECT_NEAR(scale[256], 40.0f, 0.5f);
    // One step of the bar is 300 / 256 px: a temperature read at y comes back within it.
    for (int y = kTop; y <= kBottom; ++y) {
        const float t = rig.bar.TempFromY(float(y));
        EXPECT_LE(std::abs(rig.bar.YFromTemp(t) - y), 2) << y;
    }
    EXPECT_EQ(rig.bar.TempFromY(float(kTop)), scale[256]);
    EXPECT_EQ(rig.bar.TempFromY(float(kBottom)), scale[0]);
    EXPECT_EQ(rig.bar.YFromTemp(scale[256] + 1), kTop);
    EXPECT_EQ(rig.bar.YFromTemp(scale[0] - 1), kBottom);
    EXPECT_EQ(rig.bar.ValueFromY(kTop), 255);
    EXPECT_EQ(rig.bar.ValueFromY(kBottom - 1), 0);
    EXPECT_FLOAT_EQ(rig.bar.YFromValue(255), float(kTop));
    EXPECT_FLOAT_EQ(rig.bar.YFromValue(0), float(kBottom));
}

TEST(ColorBar, DegenerateRangesGiveTheRangeEnds) {
    CColorBarCtrl bar;
    const auto scale = LinearScale(10, 50);
    bar.SetScaleTable(scale.data());
    // A zero-height range and bars of one and no pixel: no division by zero, the ends of the scale.
    EXPECT_EQ(bar.TempFromY(40, QRectF(0, 40, 10, 0)), 50.0f);
    EXPECT_EQ(bar.TempFromY(41, QRectF(0, 40, 10, 0)), 10.0f);
    for (int h : {0, 1}) {
        bar.SetRect(QRect(0, 40, 10, h));
        EXPECT_EQ(bar.ValueFromY(40), 255) << h;
        EXPECT_EQ(bar.ValueFromY(41), 0) << h;
        EXPECT_EQ(bar.TempFromY(40), 50.0f) << h;
        (void)bar.YFromTemp(30);
        (void)bar.YFromValue(128);
    }
    EXPECT_EQ(bar.YFromTemp(std::nanf("")), 40);
}

// Rows of the column beside the bar where tick lines were drawn (one per run of dark pixels).
std::vector<int> TickRows(const QImage& img, int x) {
    std::vector<int> rows;
    bool inRun = false;
    for (int y = 0; y < img.height(); ++y) {
        const bool dark = qGray(img.pixel(x, y)) < 100;
        if (dark && !inRun)
            rows.push_back(y);
        inRun = dark;
    }
    return rows;
}

TEST(ColorBar, OneTickPerThirtyPixelsAndOneAtTheBottomOfAShortBar) {
    struct Case {
        int height;
        std::size_t ticks;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {29, 1}, {30, 2}, {300, 11}};
    const auto scale = LinearScale(10, 50);
    for (const Case& c : cases) {
        CColorBarCtrl bar;
        bar.SetScaleTable(scale.data());
        bar.SetRect(QRect(20, 20, 30, c.height));
        QImage img(200, 400, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            bar.Draw(0, p, nullptr, 0, QRectF());
        }
        const std::vector<int> rows = TickRows(img, 53);
        ASSERT_EQ(rows.size(), c.ticks) << c.height;
        EXPECT_NEAR(rows.back(), 20 + c.height, 1) << c.height; // the first tick is the bottom one
        if (c.ticks > 1) {
            EXPECT_NEAR(rows.front(), 20, 1) << c.height;
        }
    }
}

TEST(ColorBar, ExportDrawsTheMarkersAgainstTheGivenAreaAndLeavesTheSlotsAlone) {
    CColorBarCtrl bar;
    const auto scale = LinearScale(10, 50);
    bar.SetScaleTable(scale.data());
    bar.SetRect(kBar);
    _isotherm_info_ above;
    above.m_nIndex = 0;
    above.m_nType = 2;
    above.m_fLowTemp = 30.0f; // the middle of the scale
    above.m_fHighTemp = 45.0f;
    above.m_color = 0x00FF00;
    bar.AddIsotherm(above);
    QImage img(300, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        bar.Draw(0, p, nullptr, 1, QRectF(100, 50, 20, 200));
    }
    // An above isotherm reaches from the area's top to its lower bound, halfway down the area.
    EXPECT_EQ(img.pixelColor(105, 52), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(105, 145), QColor(0, 255, 0));
    EXPECT_EQ(img.pixelColor(105, 160), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(25, 100), QColor(Qt::white)); // nothing on the screen's bar
    EXPECT_EQ(bar.Slot(0).m_fHighTemp, 45.0f);
}

TEST(ColorBar, EdgeDragsCrossAndSwapExactly) {
    BarRig rig;
    ASSERT_TRUE(rig.connected);
    CColorBarCtrl& bar = rig.bar;
    const int idx = rig.Insert(1, 100, 200);
    ASSERT_EQ(idx, 0);
    _isotherm_info_& iso = bar.Slot(idx);
    EXPECT_FLOAT_EQ(iso.m_fHighTemp, bar.TempFromY(100));
    EXPECT_FLOAT_EQ(iso.m_fLowTemp, bar.TempFromY(200));
    EXPECT_EQ(iso.m_nHighGrey, bar.ValueFromY(100));
    EXPECT_EQ(iso.m_nLowGrey, bar.ValueFromY(200));

    // The upper edge dragged below the lower one: both bounds meet at the pointer, the drag goes on
    // as a drag of the lower edge.
    const int upperY = bar.YFromTemp(iso.m_fHighTemp);
    bar.OnMouseMove(QPoint(kX, upperY + 1));
    ASSERT_EQ(iso.m_bHoverUpper, 1);
    bar.OnLButtonDown(QPoint(kX, upperY + 1));
    bar.OnMouseMove(QPoint(kX, 250));
    EXPECT_FLOAT_EQ(iso.m_fHighTemp, bar.TempFromY(250));
    EXPECT_FLOAT_EQ(iso.m_fLowTemp, bar.TempFromY(250));
    EXPECT_EQ(iso.m_bDragLower, 1);
    EXPECT_EQ(iso.m_bDragUpper, 0);
    bar.OnLButtonUp(QPoint(kX, 250));

    // Reset the band, then drag its lower edge above the upper one: the bounds swap exactly.
    iso.m_fHighTemp = bar.TempFromY(100);
    iso.m_fLowTemp = bar.TempFromY(200);
    const float oldHigh = iso.m_fHighTemp;
    const int lowerY = bar.YFromTemp(iso.m_fLowTemp);
    bar.OnMouseMove(QPoint(kX, lowerY - 2));
    ASSERT_EQ(iso.m_bHoverLower, 1);
    bar.OnLButtonDown(QPoint(kX, lowerY - 2));
    bar.OnMouseMove(QPoint(kX, 60));
    EXPECT_EQ(iso.m_fLowTemp, oldHigh);
    EXPECT_FLOAT_EQ(iso.m_fHighTemp, bar.TempFromY(60));
    EXPECT_EQ(iso.m_bDragUpper, 1);
    bar.OnLButtonUp(QPoint(kX, 60));
    EXPECT_EQ(bar.m_nEdgeIdx, -1);
}

TEST(ColorBar, BandMovedPastEitherEndKeepsItsHeight) {
    BarRig rig;
    ASSERT_TRUE(rig.connected);
    CColorBarCtrl& bar = rig.bar;
    const int idx = rig.Insert(1, 150, 200);
    _isotherm_info_& iso = bar.Slot(idx);
    const auto height = [&] { return bar.YFromTemp(iso.m_fLowTemp) - bar.YFromTemp(iso.m_fHighTemp); };
    const int before = height();
    for (const int to : {kBottom + 80, kTop - 80}) {
        const int mid = (bar.YFromTemp(iso.m_fLowTemp) + bar.YFromTemp(iso.m_fHighTemp)) / 2;
        rig.Drag(QPoint(kX, mid), QPoint(kX, to));
        EXPECT_NEAR(height(), before, 2) << to;
        if (to > kBottom)
            EXPECT_EQ(iso.m_fLowTemp, bar.TempFromY(float(kBottom)));
        else
            EXPECT_EQ(iso.m_fHighTemp, bar.TempFromY(float(kTop)));
    }
}

TEST(ColorBar, AboveAndBelowStayPinnedToTheRangeEnds) {
    BarRig rig;
    ASSERT_TRUE(rig.connected);
    CColorBarCtrl& bar = rig.bar;
    const float rangeLow = rig.cam.GetRangeMinTemp(), rangeHigh = rig.cam.GetRangeMaxTemp();
    ASSERT_LT(rangeLow, rangeHigh);
    const int above = rig.Insert(2, 150, 180);
    EXPECT_EQ(bar.Slot(above).m_fHighTemp, rangeHigh);
    EXPECT_EQ(bar.Slot(above).m_nHighGrey, 255);
    EXPECT_FLOAT_EQ(bar.Slot(above).m_fLowTemp, bar.TempFromY(180));
    const int below = rig.Insert(3, 250, 230);
    EXPECT_EQ(bar.Slot(below).m_fLowTemp, rangeLow);
    EXPECT_EQ(bar.Slot(below).m_nLowGrey, 0);
    EXPECT_FLOAT_EQ(bar.Slot(below).m_fHighTemp, bar.TempFromY(230));
    // A band move of an above or below isotherm changes nothing.
    const _isotherm_info_ was = bar.Slot(above);
    rig.Drag(QPoint(kX, 100), QPoint(kX, 60));
    EXPECT_EQ(bar.Slot(above).m_fLowTemp, was.m_fLowTemp);
    EXPECT_EQ(bar.Slot(above).m_fHighTemp, rangeHigh);
}

TEST(ColorBar, RowsFollowInsertDragDeleteOnALiveScreen) {
    BarRig rig;
    ASSERT_TRUE(rig.connected);
    CColorBarCtrl& bar = rig.bar;
    const int idx = rig.Insert(1, 100, 160);
    auto rows = rig.IsoRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["GROUP_ID"], CameraToolRig::kGroup);
    EXPECT_EQ(rows[0]["CAMERA_ID"], CameraToolRig::kCamera);
    EXPECT_EQ(rows[0]["ISO_INDEX"], "0");
    EXPECT_EQ(rows[0]["ISO_COLOR"], std::to_string(CColorBarCtrl::kDefaultColours[0]));
    EXPECT_EQ(rows[0]["ISO_TRACKBY"], "1");
    EXPECT_EQ(rows[0]["ISO_TYPE"], "1");
    // The release stores the dragged bounds, temperatures as text with two decimals.
    const _isotherm_info_& iso = bar.Slot(idx);
    EXPECT_EQ(rows[0]["ISO_MIN_TEMP"], SqlRealText(iso.m_fLowTemp, 2));
    EXPECT_EQ(rows[0]["ISO_MAX_TEMP"], SqlRealText(iso.m_fHighTemp, 2));
    EXPECT_EQ(rows[0]["ISO_MIN_VAL"], std::to_string(iso.m_nLowGrey));
    EXPECT_EQ(rows[0]["ISO_MAX_VAL"], std::to_string(iso.m_nHighGrey));

    const int mid = (bar.YFromTemp(iso.m_fLowTemp) + bar.YFromTemp(iso.m_fHighTemp)) / 2;
    rig.Drag(QPoint(kX, mid), QPoint(kX, mid + 40));
    rows = rig.IsoRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["ISO_MAX_TEMP"], SqlRealText(iso.m_fHighTemp, 2));

    // Delete through the context menu command on the hovered marker.
    bar.OnMouseMove(QPoint(kX, (bar.YFromTemp(iso.m_fLowTemp) + bar.YFromTemp(iso.m_fHighTemp)) / 2));
    ASSERT_EQ(bar.m_nHoverIdx, idx);
    bar.OnContextCommand(cmd::IsothermDelete);
    EXPECT_TRUE(rig.IsoRows().empty());
    EXPECT_EQ(bar.IsothermCount(), 0);
    EXPECT_EQ(bar.Slot(idx).m_color, CColorBarCtrl::kDefaultColours[0]); // the slot keeps its colour
}

QMenu* OpenMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible() && m->objectName() == "5028")
            return m;
    return nullptr;
}

TEST(ColorBar, ContextMenuOfTheHoveredMarkerDeletesOrOpensItsProperties) {
    BarRig rig;
    ASSERT_TRUE(rig.connected);
    CUtilManager::GetInstance().LoadResourceDLL(qvtest::ExeDir() / "ResourceDLL_x64.so");
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
    CColorBarCtrl& bar = rig.bar;
    const int idx = rig.Insert(1, 100, 200);
    rig.owner.show();
    const QPoint mid(kX, 150);
    bar.OnMouseMove(mid);
    EXPECT_EQ(bar.OnRButtonDown(mid), 1);
    EXPECT_TRUE(bar.IsMenuShown());
    QMenu* menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), CUtilManager::GetInstance().LoadLangString(50165));
    EXPECT_EQ(menu->actions()[1]->text(), CUtilManager::GetInstance().LoadLangString(50166));
    EXPECT_EQ(menu->actions()[2]->text(), CUtilManager::GetInstance().LoadLangString(50167));
    // Properties: the dialog runs modally on the marker's slot; Cancel ends it.
    bool shown = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<CIsothermPropDlg*>(w); dlg && dlg->isVisible()) {
                shown = dlg->m_pIsoInfo == &bar.Slot(idx);
                dlg->OnCancel();
            }
    });
    menu->actions()[1]->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(bar.IsMenuShown());
    menu->close();

    // The left press that dismisses a menu opened on an edge starts no drag.
    const int upperY = bar.YFromTemp(bar.Slot(idx).m_fHighTemp);
    bar.OnMouseMove(QPoint(kX, upperY + 1));
    ASSERT_EQ(bar.OnRButtonDown(QPoint(kX, upperY + 1)), 1);
    if (QMenu* m = OpenMenu())
        m->close();
    EXPECT_EQ(bar.OnLButtonDown(QPoint(kX, upperY + 1)), 0);
    EXPECT_FALSE(bar.IsBusy());

    // Delete.
    bar.OnMouseMove(mid);
    ASSERT_EQ(bar.OnRButtonDown(mid), 1);
    menu = OpenMenu();
    ASSERT_NE(menu, nullptr);
    menu->actions()[0]->trigger();
    EXPECT_EQ(bar.IsothermCount(), 0);
    EXPECT_TRUE(rig.IsoRows().empty());
}

// The properties dialog shows its texts whole, the bounds as "%.3f" temperatures of three digits
// before the point.
TEST(ColorBar, IsothermDialogShowsItsTextsWhole) {
    CUtilManager::GetInstance().LoadResourceDLL(qvtest::ExeDir() / "ResourceDLL_x64.so");
    CUtilManager::GetInstance().LoadLanguageDLL(qvtest::ExeDir() / "Language_eng_x64.so");
    _isotherm_info_ iso;
    iso.m_nIndex = 0;
    iso.m_nTrackBy = 1;
    iso.m_fLowTemp = -123.456f;
    iso.m_fHighTemp = 1234.567f;
    iso.m_nType = 1;
    CIsothermPropDlg dlg(nullptr);
    dlg.m_pIsoInfo = &iso;
    dlg.show();
    ASSERT_TRUE(qvtest::PumpUntil([&] { return dlg.isVisible(); }, std::chrono::seconds(5)));
    QCoreApplication::processEvents();
    qvtest::TextFitChecker fit;
    fit.CheckWindow(&dlg);
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
    EXPECT_EQ(dlg.findChild<QComboBox*>("318")->currentText(), CUtilManager::GetInstance().LoadLangString(50348));
    dlg.grab().save("/tmp/textfit-isotherm.png");
    dlg.OnCancel();
}

TEST(ColorBar, PlayerScreenChangesIsothermsInMemoryOnly) {
    CameraToolRig rig({}, 1000);
    CColorBarCtrl bar;
    bar.Initialize(&rig.cam, nullptr, &rig.owner);
    bar.SetDatabase(&rig.db);
    const auto scale = LinearScale(10, 50);
    bar.SetScaleTable(scale.data());
    bar.SetRect(kBar);
    bar.SetAddType(1);
    bar.OnLButtonDown(QPoint(kX, 100));
    bar.OnMouseMove(QPoint(kX, 150));
    bar.OnLButtonUp(QPoint(kX, 150));
    EXPECT_EQ(bar.IsothermCount(), 1);
    bar.OnMouseMove(QPoint(kX, 120));
    bar.DeleteIsotherm();
    EXPECT_EQ(bar.IsothermCount(), 0);
    EXPECT_TRUE(rig.Rows("SELECT * FROM ISOTHERM_INFO").empty());
}

TEST(ColorBar, SlotsAndListStayTrueWhateverTheInput) {
    CameraToolRig rig; // never connected: the camera refuses every record
    CColorBarCtrl bar;
    bar.Initialize(&rig.cam, nullptr, &rig.owner);
    bar.SetDatabase(&rig.db);
    const auto scale = LinearScale(10, 50);
    bar.SetScaleTable(scale.data());
    bar.SetRect(kBar);

    // Stored rows outside 0..3 or repeating a slot are skipped.
    for (int index : {5, -1, 1, 1, 2}) {
        _isotherm_info_ row;
        row.m_nIndex = index;
        row.m_nTrackBy = 0;
        row.m_nLowGrey = 100;
        row.m_nHighGrey = 150;
        row.m_nType = 1;
        row.m_color = 0x123456;
        bar.AddIsotherm(row);
    }
    EXPECT_EQ(std::vector<int>(bar.ZOrder().begin(), bar.ZOrder().end()), (std::vector<int>{1, 2}));
    EXPECT_EQ(bar.Slot(1).m_color, 0x123456u);

    // Without a hovered marker the menu commands do nothing.
    bar.m_nHoverIdx = -1;
    bar.OnContextCommand(cmd::IsothermDelete);
    bar.OnContextCommand(cmd::IsothermProperties);
    EXPECT_EQ(bar.IsothermCount(), 2);

    // A delete the camera refuses still frees the slot and its list entry.
    bar.m_nHoverIdx = 1;
    bar.DeleteIsotherm();
    EXPECT_EQ(bar.IsothermCount(), 1);
    EXPECT_EQ(bar.Slot(1).m_bEnable, 0);

    // Three inserts fill the free slots, each listed once; a fourth press inserts nothing.
    for (int i = 0; i < 4; ++i) {
        bar.SetAddType(1);
        bar.OnLButtonDown(QPoint(kX, 60 + 20 * i));
        bar.OnLButtonUp(QPoint(kX, 60 + 20 * i));
    }
    const std::vector<int> order(bar.ZOrder().begin(), bar.ZOrder().end());
    EXPECT_EQ(order, (std::vector<int>{2, 0, 1, 3}));
    EXPECT_EQ(std::set<int>(order.begin(), order.end()).size(), 4u);

    // A right press during an insertion takes the new isotherm out and leaves add mode.
    bar.m_nHoverIdx = 3;
    bar.DeleteIsotherm();
    bar.SetAddType(2);
    bar.OnLButtonDown(QPoint(kX, 100));
    EXPECT_EQ(bar.m_nNewIdx, 3);
    EXPECT_EQ(bar.OnRButtonDown(QPoint(kX, 100)), 0);
    EXPECT_EQ(bar.IsothermCount(), 3);
    EXPECT_EQ(bar.AddType(), 0);
    EXPECT_FALSE(bar.IsBusy());
}

TEST(ColorBar, IntervalPlacedOnTheBarColoursExactlyItsBand) {
    BarRig rig(2); // automatic range: the bar spans the scene
    ASSERT_TRUE(rig.connected);
    const int idx = rig.Insert(1, 120, 200);
    const _isotherm_info_ iso = rig.bar.Slot(idx);
    ASSERT_LT(iso.m_fLowTemp, iso.m_fHighTemp);
    ASSERT_TRUE(rig.WaitFrames(2));
    const auto frame = rig.cam.NewestFrame();
    ASSERT_TRUE(frame && frame->HasImage());
    const std::size_t n = std::size_t(frame->width) * std::size_t(frame->height);
    std::size_t inBand = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const std::uint8_t* px = &frame->iso[4 * p];
        const bool band = iso.m_fLowTemp <= frame->temp[p] && frame->temp[p] < iso.m_fHighTemp;
        if (band) {
            ++inBand;
            ASSERT_TRUE(px[0] == 0 && px[1] == 0 && px[2] == 255) << p; // red, blue-green-red in memory
        } else {
            ASSERT_EQ(std::memcmp(px, &frame->paletted[4 * p], 3), 0) << p;
        }
    }
    EXPECT_GT(inBand, 0u);
    EXPECT_LT(inBand, n);
}

// ---------------------------------------------------------------- properties dialog

template <class T>
T* Ctrl(QWidget& dlg, int id) {
    T* w = dlg.findChild<T*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
}

// Closes the next message box once it shows and hands back its text.
void AnswerNextMessageBox(QString* text) {
    QTimer::singleShot(0, [text] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<CMSGBox*>(w); box && box->isVisible()) {
                *text = box->ContentsAsText();
                box->OnCommand(IDOK);
                return;
            }
    });
}

struct DialogRig : BarRig {
    DialogRig() {
        slot = Insert(1, 100, 200);
        dlg = std::make_unique<CIsothermPropDlg>(&owner);
        dlg->m_pColorBar = &bar;
        dlg->m_pIsoInfo = &bar.Slot(slot);
        dlg->m_pCameraData = &cam;
        dlg->show();
    }
    int slot = -1;
    std::unique_ptr<CIsothermPropDlg> dlg;
};

TEST(IsothermPropDlg, ValueModeCorrectsOutOfRangeTextAndSelectsIt) {
    DialogRig rig;
    ASSERT_TRUE(rig.connected);
    auto* combo = Ctrl<QComboBox>(*rig.dlg, 318);
    combo->setCurrentIndex(0);
    rig.dlg->OnCbnSelchangeTrackBy();
    EXPECT_EQ(rig.bar.Slot(rig.slot).m_nTrackBy, 0);
    auto* upper = Ctrl<CEditEx>(*rig.dlg, 5018);
    upper->setFocus();
    upper->selectAll();
    QTest::keyClicks(upper, "300x");
    EXPECT_EQ(upper->text(), "255");
    EXPECT_EQ(upper->selectedText(), "255");
    EXPECT_EQ(rig.bar.Slot(rig.slot).m_nHighGrey, 255);
}

TEST(IsothermPropDlg, EqualBoundsAreRefusedAndTheDialogStaysOpen) {
    DialogRig rig;
    ASSERT_TRUE(rig.connected);
    auto* upper = Ctrl<CEditEx>(*rig.dlg, 5018);
    auto* lower = Ctrl<CEditEx>(*rig.dlg, 5019);
    upper->setText("30.000");
    lower->setText("30.000");
    QString text;
    AnswerNextMessageBox(&text);
    Ctrl<QPushButton>(*rig.dlg, 5012)->click();
    EXPECT_TRUE(text.contains("Minimum Out of Range.")) << text.toStdString();
    EXPECT_TRUE(text.contains("IsothermPropDlg")) << text.toStdString();
    EXPECT_TRUE(rig.dlg->isVisible());
    EXPECT_EQ(rig.dlg->result(), 0);

    // Enter with good bounds runs OK once and stores the isotherm.
    lower->setText("25.000");
    lower->setFocus();
    QTest::keyClick(lower, Qt::Key_Return);
    EXPECT_FALSE(rig.dlg->isVisible());
    EXPECT_EQ(rig.dlg->result(), int(QDialog::Accepted));
    auto rows = rig.IsoRows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["ISO_MIN_TEMP"], "25.00");
    EXPECT_EQ(rows[0]["ISO_MAX_TEMP"], "30.00");
}

TEST(IsothermPropDlg, CancelRestoresColourAndTypeAndKeepsUntouchedBounds) {
    DialogRig rig;
    ASSERT_TRUE(rig.connected);
    const _isotherm_info_ before = rig.bar.Slot(rig.slot);
    Ctrl<ColorButton>(*rig.dlg, 5010)->ChooseColor(QColor(10, 20, 30));
    EXPECT_EQ(rig.bar.Slot(rig.slot).m_color, 0x1E140Au);
    Ctrl<QCheckBox>(*rig.dlg, 5001)->click();
    EXPECT_EQ(rig.bar.Slot(rig.slot).m_nType, 2);
    EXPECT_EQ(rig.bar.Slot(rig.slot).m_fHighTemp, rig.cam.GetRangeMaxTemp());
    EXPECT_FALSE(Ctrl<CEditEx>(*rig.dlg, 5018)->isEnabled());
    // Below on switches above off and gives the upper bound back.
    Ctrl<QCheckBox>(*rig.dlg, 5002)->click();
    EXPECT_FALSE(Ctrl<QCheckBox>(*rig.dlg, 5001)->isChecked());
    EXPECT_EQ(rig.bar.Slot(rig.slot).m_nType, 3);
    EXPECT_EQ(rig.bar.Slot(rig.slot).m_fHighTemp, before.m_fHighTemp);

    Ctrl<QPushButton>(*rig.dlg, 5011)->click();
    const _isotherm_info_& after = rig.bar.Slot(rig.slot);
    EXPECT_EQ(after.m_color, before.m_color);
    EXPECT_EQ(after.m_nType, before.m_nType);
    EXPECT_EQ(after.m_fLowTemp, before.m_fLowTemp);
    EXPECT_EQ(after.m_fHighTemp, before.m_fHighTemp);
    // Cancel stores nothing beyond what the bar stored.
    EXPECT_EQ(rig.IsoRows()[0]["ISO_COLOR"], std::to_string(before.m_color));
}

TEST(IsothermPropDlg, TrackBySwitchMapsRangeLimitsToTheValueEndsAndBack) {
    DialogRig rig;
    ASSERT_TRUE(rig.connected);
    _isotherm_info_& iso = rig.bar.Slot(rig.slot);
    auto* upper = Ctrl<CEditEx>(*rig.dlg, 5018);
    auto* lower = Ctrl<CEditEx>(*rig.dlg, 5019);
    const float low = rig.cam.GetRangeMinTemp(), high = rig.cam.GetRangeMaxTemp();
    upper->setText(QString::asprintf("%.3f", double(high)));
    lower->setText(QString::asprintf("%.3f", double(low)));
    auto* combo = Ctrl<QComboBox>(*rig.dlg, 318);
    combo->setCurrentIndex(0);
    rig.dlg->OnCbnSelchangeTrackBy();
    EXPECT_EQ(upper->text(), "255");
    EXPECT_EQ(lower->text(), "0");
    combo->setCurrentIndex(1);
    rig.dlg->OnCbnSelchangeTrackBy();
    EXPECT_EQ(iso.m_fHighTemp, high);
    EXPECT_EQ(iso.m_fLowTemp, low);
    // Escape does not close the dialog.
    QTest::keyClick(rig.dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(rig.dlg->isVisible());
}

TEST(IsothermPropDlg, ClosingTellsTheScreen) {
    DialogRig rig;
    auto inbox = std::make_shared<platform::ui::MessageInbox>();
    platform::ui::LPARAM got = 0;
    inbox->onValue<QPointer<QWidget>>(CIsothermPropDlg::kMsgDialogClosed,
                                      [&](const QPointer<QWidget>&, platform::ui::LPARAM l) { got = l; });
    rig.dlg->m_hParent = inbox;
    rig.dlg->close();
    rig.dlg.reset();
    platform::ui::DrainPosted();
    EXPECT_EQ(got, 7);
}

} // namespace
