// The WZ Alarm page against the camera simulator: areas from the block, moved and sent, functions,
// conditions, values in either unit, durations, ROI Used, and the result box.
#include "ImagePageKit.h"
#include "pages/PageRounding.h"
#include "platform/ui/SpinButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace dravel_test {
namespace {

class AlarmPageTest : public ImagePageTest {
protected:
    CTabAlarmDlg& Page() { return Dlg().m_tabAlarm; }

    camsim::Simulator& ShowAlarm(std::uint8_t model, const BlockPatches& patches) {
        return ShowPage(Page(), model, patches, [this] { return Page().m_nImages; });
    }
    static int S16At(const std::vector<std::uint8_t>& b, std::size_t at) {
        return static_cast<std::int16_t>(U16At(b, at));
    }
    bool SetAlarmAndWait(camsim::Simulator& sim) {
        const std::size_t before = m_ui.boxes.size();
        const int applied = sim.State().settingsApplied;
        Page().m_buttonSetAlarm->click();
        const int expected = applied + (Page().m_nModel >= 12 ? 10 : 8);
        // The box comes once the camera's answers are in, the window answering meanwhile.
        if (!Pump([&] { return sim.State().settingsApplied >= expected && m_ui.boxes.size() > before; }))
            return false;
        Settle();
        return m_ui.boxes.size() == before + 1;
    }
    // Where an image rectangle lands on the page (the page's own placing of the areas).
    PageRect Placed(int l, int t, int r, int b, int width, int height) {
        const PageRect w = Page().ImageCtrlRect();
        const float sx = float(w.Width()) / float(width);
        const float sy = float(w.Height()) / float(height);
        return {wzpage::RoundHalfUp(l * sx) + w.left, wzpage::RoundHalfUp(t * sy) + w.top,
                wzpage::RoundHalfUp(r * sx) + w.left, wzpage::RoundHalfUp(b * sy) + w.top};
    }
};

TEST_F(AlarmPageTest, AreasFromTheBlockMovedAndSentWithTheSettings) {
    // Alarm 1: On, Below, 100.0 C, 7 s, ROI used, area (40, 40)-(120, 100); alarm 2: Max., Above,
    // 20.0 C, 9 s, ROI used and exclude, area (600, 200)-(620, 220).
    auto& sim = ShowAlarm(0x11, {{47, {5, 1, 0xE8, 0x03, 3, 0, 200, 0}},
                                 {60, {7, 9, 1, 20, 0, 20, 0, 60, 0, 50, 0, 3, 44, 1, 100, 0, 54, 1, 110, 0}}});
    CTabAlarmDlg& page = Page();
    EXPECT_EQ(5, page.m_nFunction[0]) << "5 reads as On";
    EXPECT_TRUE(page.m_radioFunction[0][5]->isChecked());
    EXPECT_EQ(1, page.m_nCondition[0]);
    EXPECT_EQ(QStringLiteral("100"), page.m_editValue[0]->text());
    EXPECT_EQ(QStringLiteral("20"), page.m_editValue[1]->text());
    EXPECT_EQ(QStringLiteral("7"), page.m_editDuration[0]->text());
    EXPECT_TRUE(page.m_checkRoiUsed[1]->isChecked());
    EXPECT_TRUE(page.m_checkExclude[1]->isChecked());
    EXPECT_FALSE(page.m_radioFunction[0][1]->isEnabled()) << "Center is off while ROI Used";
    ASSERT_EQ(2u, page.m_listAreas.size());
    EXPECT_EQ(Placed(40, 40, 120, 100, 640, 480), page.m_listAreas[0]->m_rect);
    EXPECT_EQ(Placed(600, 200, 620, 220, 640, 480), page.m_listAreas[1]->m_rect);
    Pump([] { return false; }, 100ms);
    const QImage shot = page.grab().toImage();
    const PageRect a1 = page.m_listAreas[0]->m_rect;
    EXPECT_EQ(255, QColor(shot.pixel(a1.left + 20, a1.top)).red()) << "the frame";
    EXPECT_NE(qRgb(255, 0, 0), shot.pixel(a1.left + 20, a1.top + 20)) << "the image inside";
    Shot(QStringLiteral("dravel_alarm"));

    // Drag area 1 by (50, 30); both values sent in tenths of a degree Celsius.
    Click(&page, {a1.left + 10, a1.top + 10});
    ASSERT_EQ(1u, page.m_tracker.Selection().size());
    Drag(&page, {a1.left + 10, a1.top + 10}, {a1.left + 60, a1.top + 40});
    EXPECT_EQ(a1.Offset(50, 30), page.m_listAreas[0]->m_rect);
    const PageRect img1 = page.m_rcAreaImg[0];
    const PageRect w = page.ImageCtrlRect();
    EXPECT_EQ(wzpage::RoundHalfUp((a1.left + 50 - w.left) * 2.0), img1.left);
    m_ui.boxes.clear();
    ASSERT_TRUE(SetAlarmAndWait(sim));
    EXPECT_EQ(QStringLiteral("Completed Alarm setting."), m_ui.boxes.back().text);
    auto block = Block(sim);
    EXPECT_EQ((std::vector<std::uint8_t>{5, 1}), std::vector<std::uint8_t>(block.begin() + 47, block.begin() + 49));
    EXPECT_EQ(1000, S16At(block, 49));
    EXPECT_EQ(3, block[51]);
    EXPECT_EQ(200, S16At(block, 53));
    EXPECT_EQ(7, block[60]);
    EXPECT_EQ(9, block[61]);
    EXPECT_EQ(1, block[62]);
    EXPECT_EQ(img1.left / 2, U16At(block, 63));
    EXPECT_EQ(img1.top / 2, U16At(block, 65));
    EXPECT_EQ(img1.right / 2, U16At(block, 67));
    EXPECT_EQ(img1.bottom / 2, U16At(block, 69));
    EXPECT_EQ(3, block[71]);
    EXPECT_EQ(255, U16At(block, 72)) << "column 600 does not fit the byte";
    EXPECT_EQ(255, U16At(block, 76));

    // Fahrenheit: 0, 20 and 100 C come back unchanged; only the shown numbers change.
    for (const int celsius : {0, 20, 100}) {
        page.SetTempUnit(0);
        page.m_editValue[0]->setText(QString::number(celsius));
        page.UpdateData(true);
        page.SetTempUnit(1);
        EXPECT_EQ(QString::number(static_cast<int>(celsius * 1.8 + 32)), page.m_editValue[0]->text());
        ASSERT_TRUE(SetAlarmAndWait(sim));
        EXPECT_EQ(celsius * 10, S16At(Block(sim), 49)) << celsius;
    }
    EXPECT_EQ(QStringLiteral("(\u00B0F)"), page.m_labelUnit[0]->text());

    // ROI Used off: area 1 is neither drawn nor selectable, and still sent with its flag clear.
    page.m_checkRoiUsed[0]->click();
    EXPECT_TRUE(page.m_radioFunction[0][1]->isEnabled());
    const PageRect moved = page.m_listAreas[0]->m_rect;
    Click(&page, {moved.left + 10, moved.top + 10});
    EXPECT_TRUE(page.m_tracker.Selection().empty());
    ASSERT_TRUE(SetAlarmAndWait(sim));
    EXPECT_EQ(0, Block(sim)[62]);
    EXPECT_EQ(img1.left / 2, U16At(Block(sim), 63));

    // A camera that is gone: the failure box.
    sim.Stop();
    ASSERT_TRUE(Pump([&] { return Dlg().m_nConnected == 0; }));
    m_ui.boxes.clear();
    page.OnSetAlarm(); // the tabs are disabled once disconnected
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Failed to send the setting to the camera!"), m_ui.boxes[0].text);
}

TEST_F(AlarmPageTest, SmallModelAreasBoundsAndRoiRules) {
    // Model 12, 320 x 240: area 1 (10, 20)-(10, 60): equal edges get 30 pixels.
    auto& sim = ShowAlarm(12, {{62, {1, 5, 0, 10, 0, 5, 0, 30, 0}}});
    CTabAlarmDlg& page = Page();
    ASSERT_EQ(2u, page.m_listAreas.size());
    PageRect expected = Placed(10, 20, 10, 60, 320, 240);
    expected.right += 30;
    EXPECT_EQ(expected, page.m_listAreas[0]->m_rect);
    EXPECT_TRUE(page.m_checkRoiUsed[0]->isEnabled());

    // Range 0 (120 degrees) in Celsius: the up arrow stops at 120, the down arrow at -20.
    page.SetRange(0);
    page.m_editValue[0]->setText(QStringLiteral("120"));
    m_ui.boxes.clear();
    page.m_spinValue[0]->Step(1);
    EXPECT_EQ(QStringLiteral("120"), page.m_editValue[0]->text());
    ASSERT_EQ(1u, m_ui.boxes.size());
    EXPECT_EQ(QStringLiteral("Upper bound limit!"), m_ui.boxes[0].text);
    EXPECT_EQ(QStringLiteral("Status Message"), m_ui.boxes[0].caption);
    page.SetRange(1);
    page.m_spinValue[0]->Step(1);
    EXPECT_EQ(QStringLiteral("121"), page.m_editValue[0]->text()) << "range 1 is the 650-degree range";
    page.m_editValue[0]->setText(QStringLiteral("-20"));
    page.m_spinValue[0]->Step(-1);
    EXPECT_EQ(QStringLiteral("-20"), page.m_editValue[0]->text());
    EXPECT_EQ(QStringLiteral("Lower bound limit!"), m_ui.boxes.back().text);

    // ROI Used on turns Center into Max.
    page.m_radioFunction[1][1]->click();
    page.m_checkRoiUsed[1]->click();
    EXPECT_TRUE(page.m_radioFunction[1][3]->isChecked());
    EXPECT_FALSE(page.m_radioFunction[1][1]->isEnabled());

    // A band selects every selectable area wholly inside it; Initialized sends the reset area.
    const PageRect w = page.ImageCtrlRect();
    Drag(&page, {w.left - 2, w.top - 2}, {w.right + 2, w.bottom + 2});
    EXPECT_EQ(2u, page.m_tracker.Selection().size());
    Button("1117")->click();
    ASSERT_TRUE(Pump([&] { return Block(sim)[62] == 0 && U16At(Block(sim), 67) == 10; }));
    const auto block = Block(sim);
    EXPECT_EQ(10, U16At(block, 69));
    EXPECT_EQ(0, block[47]);
    EXPECT_FALSE(page.m_checkRoiUsed[0]->isChecked());
    Button("1022")->click();
}

TEST_F(AlarmPageTest, BlockWordZeroMakesNoAreas) {
    ShowAlarm(0x11, {{0, {0, 0, 0, 0}}});
    EXPECT_TRUE(Page().m_listAreas.empty());
    Button("1022")->click();
}

} // namespace
} // namespace dravel_test
