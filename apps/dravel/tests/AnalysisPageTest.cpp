// The WZ Analysis page and its spot dialog: spots placed from the block, dragged, drawn and sent;
// correction fields, units and the factory reset, against the camera simulator.
#include "ImagePageKit.h"
#include "measure/MeasureDraw.h"
#include "pages/SpotPosSetDlg.h"
#include "platform/ui/SpinButton.h"

#include <QCheckBox>
#include <QLineEdit>

namespace dravel_test {
namespace {

class AnalysisPageTest : public ImagePageTest {
protected:
    CTabSpotDlg& Page() { return Dlg().m_tabSpot; }

    void Click(QPoint at, Qt::KeyboardModifiers modifiers = {}) { dravel_test::Click(&Page(), at, modifiers); }
    void Drag(QPoint from, QPoint to) { dravel_test::Drag(&Page(), from, to); }
    static QPoint Centre(const CSpotObject& spot) { return {spot.m_rect.left + 5, spot.m_rect.top + 5}; }

    camsim::Simulator& ShowAnalysis(const BlockPatches& patches) {
        return ShowPage(Page(), 0x11, patches, [this] { return Page().m_nImages; });
    }
    static std::size_t Spot(int n) { return 135 + 16 * static_cast<std::size_t>(n - 1); }
    // The Display page enables the Analysis page's spot controls only while this byte is set.
    static constexpr std::size_t kSpotIndicator = 57;
};

TEST_F(AnalysisPageTest, UntouchedSpotsGoBackWhereTheBlockHadThemAndADraggedSpotMoves) {
    // Spot 4 on at (300, 200), spot 5 off at (3, 4), every other spot off at (0, 0); the Display
    // page's spot indicator on, so the spot controls can be used.
    auto& sim = ShowAnalysis({{kSpotIndicator, {1}}, {Spot(4), {1, 44, 1, 200, 0}}, {Spot(5), {0, 3, 0, 4, 0}}});
    CTabSpotDlg& page = Page();
    ASSERT_EQ(10u, page.m_listSpots.size());
    EXPECT_TRUE(page.m_checkSpot[3]->isChecked());
    EXPECT_FALSE(page.m_checkSpot[4]->isChecked());
    const PageRect ctrl = page.ImageCtrlRect();
    // 640 x 480 on a 320 x 240 client: (3, 4) lands at (1, 2), the 5-pixel nudge puts it in view.
    EXPECT_EQ(ctrl.left + 1 + 5, Centre(*page.m_listSpots[4]).x());
    EXPECT_EQ(ctrl.top + 2 + 5, Centre(*page.m_listSpots[4]).y());
    EXPECT_EQ(ctrl.left + 150, Centre(*page.m_listSpots[3]).x());

    // A spot that is off is not selectable; one that is on is, and Ctrl adds a second.
    Click(Centre(*page.m_listSpots[0]));
    EXPECT_TRUE(page.m_tracker.Selection().empty());
    page.m_checkSpot[2]->click();
    EXPECT_EQ(1, page.m_spots[2].on);
    CSpotObject& spot3 = *page.m_listSpots[2];
    const PageRect before = spot3.m_rect;
    Click(Centre(spot3));
    ASSERT_EQ(1u, page.m_tracker.Selection().size());
    Click(Centre(*page.m_listSpots[3]), Qt::ControlModifier);
    EXPECT_EQ(2u, page.m_tracker.Selection().size());
    Click(Centre(spot3));
    EXPECT_EQ(2u, page.m_tracker.Selection().size()) << "a click on a selected spot keeps the selection";
    Click({ctrl.right + 200, ctrl.top + 5});
    EXPECT_TRUE(page.m_tracker.Selection().empty());

    Click(Centre(spot3));
    Drag(Centre(spot3), Centre(spot3) + QPoint(40, 20));
    EXPECT_EQ(before.Offset(40, 20), spot3.m_rect);
    // Placed at (2 + 5, 2 + 5) in the client, now (47, 27): image column 94, row 54.
    EXPECT_EQ(94, page.m_spots[2].x);
    EXPECT_EQ(54, page.m_spots[2].y);

    // Drawn: the red square and the yellow cross of spot 4; nothing where spot 1 (off) stands.
    Pump([] { return false; }, 100ms);
    const QImage shot = page.grab().toImage();
    const QPoint c4 = Centre(*page.m_listSpots[3]);
    EXPECT_EQ(qRgb(255, 0, 0), shot.pixel(c4 + QPoint(-4, -4)));
    EXPECT_EQ(qRgb(255, 255, 0), shot.pixel(c4 + QPoint(-6, 0)));
    const QPoint c3 = Centre(spot3);
    EXPECT_EQ(qRgb(255, 0, 0), shot.pixel(c3 + QPoint(4, 4)));
    const QPoint c1 = Centre(*page.m_listSpots[0]);
    EXPECT_NE(qRgb(255, 0, 0), shot.pixel(c1 + QPoint(-4, -4)));
    Shot(QStringLiteral("dravel_analysis"));

    page.m_buttonSendSpots->click();
    ASSERT_TRUE(sim.WaitFor(
        [](const auto& r) {
            int n = 0;
            for (const auto& p : r)
                n += p.code == setting::wz::kSpot ? 1 : 0;
            return n >= 10;
        },
        5s));
    ASSERT_TRUE(Pump([&] { return Block(sim)[Spot(3)] == 1; }));
    const auto block = Block(sim);
    EXPECT_EQ(0, block[Spot(1)]);
    EXPECT_EQ(5, U16At(block, Spot(1) + 1));
    EXPECT_EQ(5, U16At(block, Spot(1) + 3));
    EXPECT_EQ(1, block[Spot(4)]);
    EXPECT_EQ(300, U16At(block, Spot(4) + 1));
    EXPECT_EQ(200, U16At(block, Spot(4) + 3));
    EXPECT_EQ(0, block[Spot(5)]);
    EXPECT_EQ(3, U16At(block, Spot(5) + 1));
    EXPECT_EQ(4, U16At(block, Spot(5) + 3));
    EXPECT_EQ(94, U16At(block, Spot(3) + 1));
    EXPECT_EQ(54, U16At(block, Spot(3) + 3));
    Button("1022")->click();
}

// Spots in the image's four corners: every label stays on the image, turned inwards at its edges, and
// nothing of them is drawn on the page's frame or around it.
TEST_F(AnalysisPageTest, SpotLabelsStayOnTheImageAtItsEdges) {
    ShowAnalysis({{kSpotIndicator, {1}},
                  {Spot(1), {1, 0, 0, 0, 0}},
                  {Spot(2), {1, 0x7F, 0x02, 0, 0}},
                  {Spot(3), {1, 0, 0, 0xDF, 0x01}},
                  {Spot(4), {1, 0x7F, 0x02, 0xDF, 0x01}}});
    CTabSpotDlg& page = Page();
    Pump([] { return false; }, 100ms);
    const QImage shot = page.grab().toImage();
    Shot(QStringLiteral("dravel_analysis_corners"));
    const PageRect ctrl = page.ImageCtrlRect();
    const QRect client = page.m_imageCtrl->contentsRect().translated(ctrl.left, ctrl.top);
    const QRgb label = measure::kLabelColour.rgb();
    int inside = 0, outside = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (shot.pixel(x, y) == label)
                ++(client.contains(x, y) ? inside : outside);
    EXPECT_EQ(0, outside) << "label pixels off the image";
    // Each corner's label is drawn, towards the image's middle.
    const QRect corners[] = {{client.left(), client.top(), 60, 40},
                             {client.right() - 80, client.top(), 81, 40},
                             {client.left(), client.bottom() - 40, 60, 41},
                             {client.right() - 80, client.bottom() - 40, 81, 41}};
    for (const QRect& corner : corners) {
        int n = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x)
                n += shot.pixel(x, y) == label ? 1 : 0;
        EXPECT_GT(n, 0) << corner.x() << "," << corner.y();
    }
    Button("1022")->click();
}

TEST_F(AnalysisPageTest, CorrectionUnitsSpotDialogAndInitialized) {
    auto& sim = ShowAnalysis({{kSpotIndicator, {1}}, {Spot(2), {0, 0, 0, 0, 0, 1, 90, 80, 200, 0}}});
    CTabSpotDlg& page = Page();
    EXPECT_EQ(QStringLiteral("20"), page.m_fields.m_editAtmTemp->text());

    // Switched twice to Fahrenheit: converted once; back to Celsius once.
    page.SetTempUnit(1, false);
    page.SetTempUnit(1, false);
    EXPECT_EQ(QStringLiteral("68"), page.m_fields.m_editAtmTemp->text());
    EXPECT_EQ(680, page.m_fields.m_nAtmTemp);
    EXPECT_EQ(QStringLiteral("Atmospheric Temp. (\u00B0F)"), page.m_fields.m_labelAtm->text());

    // The spot dialog shows 200 tenths as 68 in Fahrenheit and stores it back unchanged.
    float shown = 0;
    bool useLocal = false;
    page.m_runSpotDialog = [&](CSpotPosSetDlg& dlg) {
        shown = dlg.m_fields.m_fAtmTemp;
        useLocal = dlg.m_fields.m_editEmissivity->isEnabled();
        dlg.m_fields.m_editEmissivity->setText(QStringLiteral("0.5"));
        dlg.OnOK();
        return dlg.result();
    };
    page.m_buttonSetup[1]->click();
    EXPECT_FLOAT_EQ(68.0f, shown);
    EXPECT_TRUE(useLocal);
    EXPECT_EQ(200, page.m_spots[1].atmTemp);
    EXPECT_EQ(50, page.m_spots[1].emissivity);
    EXPECT_EQ(80, page.m_spots[1].transmission);
    page.m_runSpotDialog = [](CSpotPosSetDlg& dlg) {
        dlg.m_fields.m_editAtmTemp->setText(QStringLiteral("212"));
        return static_cast<int>(QDialog::Rejected);
    };
    page.m_buttonSetup[1]->click();
    EXPECT_EQ(200, page.m_spots[1].atmTemp) << "Cancel changes nothing";

    // "Send Correction Data" in Fahrenheit: 77 F goes out as 25.0 C.
    page.m_fields.m_editEmissivity->setText(QStringLiteral("0.9"));
    page.m_fields.m_editAtmTemp->setText(QStringLiteral("77"));
    page.m_fields.m_editTransmission->setText(QStringLiteral("0.8"));
    page.m_buttonSendCorrection->click();
    ASSERT_TRUE(Pump([&] { return Block(sim)[131] == 90; }));
    auto block = Block(sim);
    EXPECT_EQ(80, block[132]);
    EXPECT_EQ(250, U16At(block, 133));

    // "Initialized": the factory 20 C, ten zero spot records. The Display page resets first and puts
    // every page back to Celsius, so 20 is shown.
    page.m_buttonSendSpots->click();
    ASSERT_TRUE(Pump([&] { return Block(sim)[Spot(2) + 6] == 50; }));
    Button("1117")->click();
    auto reset = [&](const std::vector<std::uint8_t>& b) {
        for (int n = 1; n <= 10; ++n)
            for (std::size_t i = 0; i < 10; ++i)
                if (b[Spot(n) + i] != 0)
                    return false;
        return b[131] == 95;
    };
    ASSERT_TRUE(Pump([&] { return reset(Block(sim)); })) << "ten zero spot records";
    block = Block(sim);
    EXPECT_EQ(100, block[132]);
    EXPECT_EQ(200, U16At(block, 133));
    EXPECT_FALSE(page.m_bFahrenheit);
    EXPECT_EQ(QStringLiteral("20"), page.m_fields.m_editAtmTemp->text());
    EXPECT_EQ(QStringLiteral("Atmospheric Temp. (\u00B0C)"), page.m_fields.m_labelAtm->text());
    EXPECT_FALSE(page.m_buttonSendSpots->isEnabled());
    Button("1022")->click();
}

TEST_F(AnalysisPageTest, FieldAndSpinBounds) {
    CTabSpotDlg& page = Page();
    CorrectionFields& f = page.m_fields;
    f.m_fEmissivity = 0.5f;
    f.m_nEmissivity = 50;
    f.m_fAtmTemp = 20.0f;
    f.m_nAtmTemp = 200;
    page.UpdateData(false);
    const struct {
        QLineEdit* edit;
        const char* text;
        const char* box; // nullptr: accepted
        const char* after;
    } cases[] = {
        {f.m_editEmissivity, "0.004", "Lower bound limit!", "0.5"},
        {f.m_editEmissivity, "0.005", "Lower bound limit!", "0.5"},
        {f.m_editEmissivity, "1.01", "Upper bound limit!", "0.5"},
        {f.m_editEmissivity, "0.006", nullptr, "0.006"},
        {f.m_editAtmTemp, "-50.5", "Lower bound limit!", "20"},
        {f.m_editAtmTemp, "150.5", "Upper bound limit!", "20"},
        {f.m_editAtmTemp, "-50", nullptr, "-50"},
        {f.m_editTransmission, "0.009", nullptr, "0.009"},
    };
    for (const auto& c : cases) {
        m_ui.boxes.clear();
        c.edit->setText(QString::fromLatin1(c.text));
        if (c.edit == f.m_editEmissivity)
            f.OnKillFocusEmissivity();
        else if (c.edit == f.m_editAtmTemp)
            f.OnKillFocusAtmTemp();
        else
            f.OnKillFocusTransmission();
        if (c.box) {
            ASSERT_EQ(1u, m_ui.boxes.size()) << c.text;
            EXPECT_EQ(QString::fromLatin1(c.box), m_ui.boxes[0].text);
            EXPECT_EQ(QStringLiteral("Status Message"), m_ui.boxes[0].caption);
        } else {
            EXPECT_TRUE(m_ui.boxes.empty()) << c.text;
        }
        EXPECT_EQ(QString::fromLatin1(c.after), c.edit->text()) << c.text;
    }
    EXPECT_EQ(0, f.m_nEmissivity) << "0.006 sets the spin position to 0";
    EXPECT_EQ(-500, f.m_nAtmTemp);

    // Spins: the up arrow raises; past the bounds the step is taken back with the box.
    m_ui.boxes.clear();
    f.m_nEmissivity = 100;
    f.m_spinEmissivity->Step(1);
    EXPECT_EQ(100, f.m_nEmissivity);
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Upper bound limit!"), m_ui.boxes[0].text);
    f.m_spinEmissivity->Step(-1);
    EXPECT_EQ(99, f.m_nEmissivity);
    EXPECT_EQ(QStringLiteral("0.99"), f.m_editEmissivity->text());
    f.m_nAtmTemp = -500;
    f.m_spinAtmTemp->Step(-1);
    EXPECT_EQ(-500, f.m_nAtmTemp);
    EXPECT_EQ(2u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Lower bound limit!"), m_ui.boxes[1].text);
}

} // namespace
} // namespace dravel_test
