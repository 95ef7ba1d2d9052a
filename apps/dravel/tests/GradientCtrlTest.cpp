// The gradient editor offscreen: selection, dragging with re-sorting and spring-back, the keys,
// double-clicks, deleting, tooltips and the drawing of controls too small for a bar.
#include "gradient/GradientCtrl.h"
#include "gradient/GradientCtrlImpl.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// One notification as the tests see it. Peg and create notifications share this form and go into
// one list, so their order relative to each other can be checked as well.
struct Note {
    int code;
    int index;
    float pos;
    COLORREF colour;
};

class GradientCtrlTest : public ::testing::Test {
protected:
    // Every pixel expected in these tests follows from this size. The 294 pixels of height are the
    // extent that positions 0 to 1 are spread over, so another size here changes the numbers
    // throughout.
    void SetUp() override {
        m_ctrl.resize(107, 294); // vertical: W 107, extent 294
        m_ctrl.onPegNotify = [this](const NMGRADIENTPEG& n) {
            m_notes.push_back({n.code, n.index, n.peg.m_fPos, n.peg.m_clrColour});
        };
        // The index is a filler, since this handler takes only a position and a colour from the
        // notification. Tests of GRADIENT_CREATEPEG therefore check only those two.
        m_ctrl.onCreateNotify = [this](const NMGRADIENTCREATE& n) { m_notes.push_back({n.code, 0, n.fPos, n.colour}); };
    }
    // sendEvent delivers before it returns, so m_notes is complete as soon as the call ends and no
    // event loop has to run. As Qt has it, button is the one that changed and buttons are those
    // held after the event: a move names no button but holds the left one, and a release holds
    // none.
    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), m_ctrl.mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(&m_ctrl, &e);
    }
    void Press(QPoint p) { Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void Move(QPoint p) { Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint p) { Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void DoubleClick(QPoint p) { Mouse(QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton); }
    void Key(int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&m_ctrl, &e);
    }
    // The middle of a peg's triangle on the right-hand side.
    QPoint PegPoint(int index) { return m_ctrl.Impl().GetPegRect(index, 1).center(); }
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Note& n : m_notes)
            codes.push_back(n.code);
        return codes;
    }
    // Changes made straight to the model leave m_notes empty, so tests can set up pegs through
    // this without clearing the list afterwards.
    CGradient& G() { return m_ctrl.GetGradient(); }

    CGradientCtrl m_ctrl;
    std::vector<Note> m_notes;
};

TEST_F(GradientCtrlTest, GeometryOfAVerticalControl) {
    CGradientCtrlImpl& impl = m_ctrl.Impl();
    EXPECT_TRUE(impl.IsVertical());
    EXPECT_EQ(107, impl.GetBarThickness());
    // The two directions are not exact inverses. Position 1 is drawn at 4 + 284 = 288, while a
    // pixel c is read as (c - 5) / 285, which gives 0 at 5 and 1 at 290; pixels beyond that are
    // held at 1.
    EXPECT_EQ(4, impl.PosToPixel(0.0f));
    EXPECT_EQ(288, impl.PosToPixel(1.0f));
    EXPECT_EQ(0.0f, impl.PixelToPos(5));
    EXPECT_FLOAT_EQ(1.0f, impl.PixelToPos(290));
    EXPECT_EQ(1.0f, impl.PixelToPos(400));
    // A triangle's box starts 3 pixels above its peg's pixel: position 0 is pixel 4, so the top is
    // 1.
    EXPECT_EQ(QRect(84, 1, 10, 9), impl.GetPegRect((G().AddPeg(0, 0.0f)), 1));
    EXPECT_EQ(QRect(92, 4, 7, 7), impl.GetPegRect(CGradient::PEG_START, 1));
    EXPECT_EQ(QRect(92, 283, 7, 7), impl.GetPegRect(CGradient::PEG_END, 1));
    // Pegs within 10 pixels of each other alternate their indent.
    G().AddPeg(0, 0.01f);
    G().AddPeg(0, 0.02f);
    G().AddPeg(0, 0.5f);
    // The pegs now stand at 0, 0.01, 0.02 and 0.5. The first three are 2 or 3 pixels apart and
    // take offsets 0, 1, 0; the last has no near neighbour and starts again at 0.
    EXPECT_EQ(0, impl.GetPegOffset(0));
    EXPECT_EQ(1, impl.GetPegOffset(1));
    EXPECT_EQ(0, impl.GetPegOffset(2));
    EXPECT_EQ(0, impl.GetPegOffset(3));
    // Offset 1 moves the box 11 pixels outwards, from 84 to 95. Position 0.01 is 2.84 pixels
    // along, cut to 2, hence the top at 1 + 2.
    EXPECT_EQ(QRect(95, 1 + 2, 10, 9), impl.GetPegRect(1, 1));
}

TEST_F(GradientCtrlTest, PressSelectsOrClears) {
    G().AddPeg(0x0000FF, 0.5f);
    m_ctrl.SetSelIndex(0);
    Press(QPoint(40, 150)); // on the bar, away from every marker
    Release(QPoint(40, 150));
    // Only the press notifies. SetSelIndex is silent, and the release adds nothing because no peg
    // is selected by then.
    ASSERT_EQ(std::vector<int>{GRADIENT_SELCHANGE}, Codes());
    EXPECT_EQ(CGradient::PEG_NONE, m_notes[0].index);
    EXPECT_EQ(0u, m_notes[0].colour);
    EXPECT_EQ(0.0f, m_notes[0].pos);
    EXPECT_EQ(CGradient::PEG_NONE, m_ctrl.GetSelIndex());

    // A peg at 0 overlaps the start square: the square wins.
    m_notes.clear();
    G().AddPeg(0x00FF00, 0.0f);
    // The point lies in both boxes: the peg's covers x 84 to 93 and y 1 to 9, the square's x 92 to
    // 98 and y 4 to 10.
    Press(QPoint(93, 6));
    Release(QPoint(93, 6));
    EXPECT_EQ(CGradient::PEG_START, m_ctrl.GetSelIndex());
    // Once a peg is selected, the release reports a finished move even though the mouse never
    // moved.
    EXPECT_EQ((std::vector<int>{GRADIENT_SELCHANGE, GRADIENT_PEGMOVED, GRADIENT_CHANGED}), Codes());
    EXPECT_EQ(CGradient::PEG_START, m_notes[0].index);
}

TEST_F(GradientCtrlTest, DraggingResortsAndSpringsBack) {
    G().AddPeg(0x0000FF, 0.3f);
    G().AddPeg(0xFF0000, 0.6f);
    // Taken once before the drag, because PegPoint follows the peg and the spring-back is measured
    // from where the button went down. The peg at 0.3 has its pixel at 89 and the middle of its
    // box at y 90.
    const QPoint press = PegPoint(0);
    Press(press);
    Move(QPoint(press.x(), 230));
    ASSERT_EQ((std::vector<int>{GRADIENT_SELCHANGE, GRADIENT_PEGMOVING, GRADIENT_CHANGED}), Codes());
    EXPECT_EQ(0, m_notes[0].index);
    EXPECT_EQ(1, m_notes[1].index) << "the dragged peg passed its neighbour";
    // Pixel 230 reads as (230 - 5) / 285, about 0.789. That is past the neighbour at 0.6, so the
    // dragged peg is now index 1, and the selection has to follow it there.
    EXPECT_FLOAT_EQ(225.0f / 285.0f, m_notes[1].pos);
    EXPECT_EQ(0x0000FFu, m_notes[1].colour);
    EXPECT_EQ(1, m_ctrl.GetSelIndex());
    EXPECT_EQ(0xFF0000u, G().GetPeg(0).m_clrColour);

    // Far across the bar the peg goes back to where the drag began.
    m_notes.clear();
    Move(QPoint(press.x() + 250, 260));
    ASSERT_EQ((std::vector<int>{GRADIENT_PEGMOVING, GRADIENT_CHANGED}), Codes());
    // The peg returns to the position read from the press point, 85 / 285 or about 0.298, and not
    // to its original 0.3. That is below 0.6 again, so its index goes back to 0.
    EXPECT_FLOAT_EQ(m_ctrl.Impl().PixelToPos(press.y()), m_notes[0].pos);
    EXPECT_EQ(0, m_notes[0].index);
    m_notes.clear();
    Release(QPoint(press.x() + 250, 260));
    EXPECT_EQ((std::vector<int>{GRADIENT_PEGMOVED, GRADIENT_CHANGED}), Codes());
    EXPECT_EQ(0x0000FFu, G().GetPeg(0).m_clrColour);
}

TEST_F(GradientCtrlTest, TabWalksThePegsWithoutNotifying) {
    G().AddPeg(1, 0.2f);
    G().AddPeg(2, 0.7f);
    // The walk starts with nothing selected, runs through the pegs in order of position and wraps
    // from the end peg to the start peg.
    const int expected[] = {CGradient::PEG_START, 0, 1, CGradient::PEG_END, CGradient::PEG_START};
    for (int e : expected) {
        Key(Qt::Key_Tab);
        EXPECT_EQ(e, m_ctrl.GetSelIndex());
    }
    EXPECT_TRUE(m_notes.empty());
    G().RemovePeg(1);
    G().RemovePeg(0);
    Key(Qt::Key_Tab);
    EXPECT_EQ(CGradient::PEG_END, m_ctrl.GetSelIndex()) << "no pegs: start goes to end";
}

TEST_F(GradientCtrlTest, PositionKeysStopAtTheEnds) {
    struct Case {
        int key;
        float from, to;
    };
    // The last three rows show the plain steps, 0.1 for a page key and 0.025 for an arrow. In the
    // others a step would overshoot, as 0.05 - 0.1 does, and the position is held at 0 or 1, or
    // Home and End go straight there.
    const Case cases[] = {
        {Qt::Key_PageUp, 0.05f, 0.0f}, {Qt::Key_Left, 0.01f, 0.0f},  {Qt::Key_Up, 0.01f, 0.0f},
        {Qt::Key_Right, 0.99f, 1.0f},  {Qt::Key_Down, 0.99f, 1.0f},  {Qt::Key_PageDown, 0.95f, 1.0f},
        {Qt::Key_Home, 0.7f, 0.0f},    {Qt::Key_End, 0.3f, 1.0f},    {Qt::Key_PageUp, 0.5f, 0.4f},
        {Qt::Key_Down, 0.5f, 0.525f},  {Qt::Key_Left, 0.5f, 0.475f},
    };
    for (const Case& c : cases) {
        // A fresh control for each case keeps one peg at index 0 and an empty list, so no case
        // depends on the one before.
        CGradientCtrl ctrl;
        ctrl.resize(107, 294);
        std::vector<Note> notes;
        ctrl.onPegNotify = [&](const NMGRADIENTPEG& n) { notes.push_back({n.code, n.index, n.peg.m_fPos, 0}); };
        ctrl.GetGradient().AddPeg(0x123456, c.from);
        ctrl.SetSelIndex(0);
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::NoModifier);
        QApplication::sendEvent(&ctrl, &e);
        ASSERT_EQ(2u, notes.size()) << c.key;
        EXPECT_EQ(GRADIENT_PEGMOVED, notes[0].code);
        EXPECT_EQ(GRADIENT_CHANGED, notes[1].code);
        EXPECT_FLOAT_EQ(c.to, notes[0].pos) << c.key << " from " << c.from;
        EXPECT_FLOAT_EQ(c.to, ctrl.GetGradient().GetPeg(0).m_fPos);
    }
}

TEST_F(GradientCtrlTest, InsertEnterAndDelete) {
    G().SetPeg(CGradient::PEG_START, 0x336699, 0.0f);
    G().AddPeg(0x0000FF, 0.2f);
    G().AddPeg(0x00FF00, 0.7f);
    m_ctrl.SetSelIndex(CGradient::PEG_START);
    Key(Qt::Key_Insert);
    // Insert only asks for a peg, passing the selected peg's position and colour. The control adds
    // none itself, as the count of 2 further down confirms; that is left to whoever handles the
    // notification.
    ASSERT_EQ(std::vector<int>{GRADIENT_CREATEPEG}, Codes());
    EXPECT_EQ(0.0f, m_notes[0].pos);
    EXPECT_EQ(0x336699u, m_notes[0].colour);

    m_notes.clear();
    Key(Qt::Key_Return);
    ASSERT_EQ(std::vector<int>{GRADIENT_EDITPEG}, Codes());
    EXPECT_EQ(CGradient::PEG_START, m_notes[0].index);

    // Delete does nothing on the start or the end peg.
    m_notes.clear();
    for (int sel : {CGradient::PEG_START, CGradient::PEG_END}) {
        m_ctrl.SetSelIndex(sel);
        Key(Qt::Key_Delete);
        Key(Qt::Key_Backspace);
    }
    EXPECT_TRUE(m_notes.empty());
    EXPECT_EQ(2, G().GetPegCount());

    // Backspace on peg 1 selects peg 0; deleting peg 0 selects the start peg.
    m_ctrl.SetSelIndex(1);
    Key(Qt::Key_Backspace);
    // The order matters to a handler: first the removed peg with its old index and colour, then
    // the new selection, then the general change, which carries no peg.
    ASSERT_EQ((std::vector<int>{GRADIENT_PEGREMOVED, GRADIENT_SELCHANGE, GRADIENT_CHANGED}), Codes());
    EXPECT_EQ(1, m_notes[0].index);
    EXPECT_EQ(0x00FF00u, m_notes[0].colour);
    EXPECT_EQ(0, m_notes[1].index);
    m_notes.clear();
    Key(Qt::Key_Delete);
    ASSERT_EQ((std::vector<int>{GRADIENT_PEGREMOVED, GRADIENT_SELCHANGE, GRADIENT_CHANGED}), Codes());
    EXPECT_EQ(0, m_notes[0].index);
    EXPECT_EQ(0x0000FFu, m_notes[0].colour);
    EXPECT_EQ(CGradient::PEG_START, m_notes[1].index);
    EXPECT_EQ(0x336699u, m_notes[1].colour);
    EXPECT_EQ(CGradient::PEG_NONE, m_notes[2].index);
    EXPECT_EQ(CGradient::PEG_START, m_ctrl.GetSelIndex());
    EXPECT_EQ(0, G().GetPegCount());
}

TEST_F(GradientCtrlTest, DoubleClickCreatesOrEdits) {
    G().SetInterpolationMethod(CGradient::Linear);
    G().SetPeg(CGradient::PEG_END, 0x0000FF, 1.0f);
    DoubleClick(QPoint(40, 147));
    ASSERT_EQ(std::vector<int>{GRADIENT_CREATEPEG}, Codes());
    // Pixel 147 gives (147 - 5) / 285, about 0.498. Red is then 255 * 0.498 = 127.05, cut to 0x7F.
    const float pos = 142.0f / 285.0f;
    EXPECT_FLOAT_EQ(pos, m_notes[0].pos);
    EXPECT_EQ(G().ColourAt(pos), m_notes[0].colour);
    EXPECT_EQ(0x00007Fu, m_notes[0].colour);

    m_notes.clear();
    DoubleClick(QPoint(95, 286)); // the end square
    ASSERT_EQ(std::vector<int>{GRADIENT_EDITPEG}, Codes());
    EXPECT_EQ(CGradient::PEG_END, m_notes[0].index);
    EXPECT_EQ(0x0000FFu, m_notes[0].colour);
    // The double-click also moves the selection, but the edit notification is the only one sent
    // for it.
    EXPECT_EQ(CGradient::PEG_END, m_ctrl.GetSelIndex());
}

TEST_F(GradientCtrlTest, TipsOverPegsAndWhileDragging) {
    G().AddPeg(0x0000FF, 0.5f);
    (void)m_ctrl.grab();
    // The grab before this runs a paint, so the tips are looked up on a control that has been
    // drawn. COLORREF keeps red in its low byte, so 0x0000FF reads as R 255.
    EXPECT_EQ(QStringLiteral("Position: 0.50 Colour: R 255 G 0 B 0"), m_ctrl.Impl().TipAt(PegPoint(0)));
    // The start square's tip leaves out the position, which is fixed at 0.
    EXPECT_EQ(QStringLiteral("Colour: R 0 G 0 B 0"), m_ctrl.Impl().TipAt(QPoint(95, 7)));
    EXPECT_EQ(QStringLiteral("Double Click to Add a New Peg"), m_ctrl.Impl().TipAt(QPoint(40, 100)));

    G().SetPeg(0, 0x0000FF, 0.2f);
    const QPoint press = PegPoint(0);
    Press(press);
    Move(QPoint(press.x(), 147));
    // The drag ends at 142 / 285, about 0.498, which two decimals show as 0.50. The text exists
    // only while the button is down.
    EXPECT_EQ(QStringLiteral("0.50"), m_ctrl.Impl().TrackingTipText());
    Release(QPoint(press.x(), 147));
    EXPECT_TRUE(m_ctrl.Impl().TrackingTipText().isEmpty());

    // A doubled ampersand gives a single one. The colour 0x00FF7F splits into red 7F, green FF and
    // blue 00, which the tags write as hex, as a fraction of 255 or as a plain number.
    EXPECT_EQ(QStringLiteral("& 0.50 7F FF 00 1.000 0.000 255"),
              CGradientCtrlImpl::ExpandTipTags(QStringLiteral("&& &SELPOS &HEXR &HEXG &HEXB &FLOATG &FLOATB &G"),
                                               CPeg(0x00FF7F, 0.5f)));
    EXPECT_EQ(QString(), CGradientCtrlImpl::GetTipLine(QStringLiteral("a\nb"), 2));
}

TEST_F(GradientCtrlTest, RepeatedPaintsKeepOneToolPerPegAndSide) {
    G().AddPeg(1, 0.2f);
    G().AddPeg(2, 0.7f);
    m_ctrl.ShowPegSide(0, true);
    for (int i = 0; i < 3; ++i)
        (void)m_ctrl.grab();
    std::vector<int> ids;
    for (const auto& tool : m_ctrl.Impl().Tools())
        ids.push_back(tool.id);
    std::sort(ids.begin(), ids.end());
    // Ids 1 to 5 occur once; 6 and 7 belong to the two pegs and occur twice, once for each side
    // shown. A paint that added tools without replacing the old ones would make this list grow
    // threefold.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 6, 7, 7}), ids);
    EXPECT_EQ(2, m_ctrl.Impl().m_nToolCount);
    // Switched off, no tip is shown.
    m_ctrl.EnableTips(false);
    EXPECT_TRUE(m_ctrl.Impl().TipAt(PegPoint(0)).isEmpty());
}

// Pegs stacked on the same places draw as the last two of each place (one mark per offset) and show the
// tip of the first: the editor draws and lists only what can show, so that many pegs cost no more.
TEST_F(GradientCtrlTest, PegsStackedOnOnePlaceDrawAndTipAsTheOnesThatShow) {
    const float places[] = {0.2f, 0.21f, 0.6f};
    // Each peg gets its own colour, so a wrong mark on top shows up as a different pixel. No byte
    // carries into the next: the largest is blue at place 2 with k 39, 48 + 5 * 39 = 243.
    auto colour = [](int place, int k) { return static_cast<COLORREF>(0x102030u * (place + 1) + 0x050301u * k); };
    CGradientCtrl few;
    few.resize(m_ctrl.size());
    while (G().GetPegCount() > 0)
        G().RemovePeg(0);
    for (int place = 0; place < 3; ++place)
        for (int k = 0; k < 40; ++k) {
            // With 40 pegs on a place, an even number, the last two have offsets 0 and 1, just as
            // the pair in the small control does. An odd count would swap the offsets of the
            // neighbouring place at 0.21.
            G().AddPeg(colour(place, k), places[place]);
            // The same place's last two: the marks at offsets 0 and 1 that cover the others.
            if (k >= 38)
                few.GetGradient().AddPeg(colour(place, k), places[place]);
        }
    m_ctrl.ShowPegSide(0, true);
    few.ShowPegSide(0, true);
    // The bar between the marks blends from each place's first peg, which the few do not have: the marks
    // are compared.
    auto marks = [](CGradientCtrl& ctrl) {
        QImage image = ctrl.grab().toImage();
        const QRect bar = ctrl.Impl().FrameRect();
        // The painter is a temporary that ends with this statement, so it has let go of the image
        // before the image is returned.
        QPainter(&image).fillRect(bar, Qt::white);
        return image;
    };
    EXPECT_EQ(marks(few), marks(m_ctrl));

    m_ctrl.m_strTipFormat = QStringLiteral("\n&R\n\n\n");
    m_ctrl.EnableTips(true);
    (void)m_ctrl.grab();
    // The first peg of the 0.6 place (index 80) has offset 0, as its mark's tip says.
    const QPoint mark = m_ctrl.Impl().GetPegRect(80, 1).center();
    EXPECT_EQ(QString::number(colour(2, 0) & 0xFF), m_ctrl.Impl().TipAt(mark));
}

// No bar on a control less than 11 pixels high, nor along an extent of 10 pixels or less; every
// point of such a control maps to position 0.
TEST_F(GradientCtrlTest, ControlsTooSmallForABar) {
    // The default ramp from black to white has many red values strictly between 0 and 255, so
    // counting those detects the bar. Plain black, white and a pure red peg add nothing to the
    // count.
    auto greyPixels = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += (qRed(p) != 0 && qRed(p) != 255) ? 1 : 0;
            }
        return n;
    };
    CGradientCtrl tall;
    tall.resize(107, 294);
    EXPECT_GT(greyPixels(tall.grab().toImage()), 0) << "a normal control shows its bar";

    CGradientCtrl flat;
    flat.resize(200, 10);
    EXPECT_EQ(0, greyPixels(flat.grab().toImage()));

    CGradientCtrl shortBar;
    shortBar.m_nOrientation = 0; // horizontal along 8 pixels
    shortBar.resize(8, 60);
    shortBar.GetGradient().AddPeg(0x0000FF, 0.5f);
    EXPECT_EQ(0, greyPixels(shortBar.grab().toImage()));
    // The list takes in points before, inside and beyond the 8 pixels, so neither the short extent
    // nor the clamping can give anything but 0.
    for (int c : {-5, 0, 5, 9, 20})
        EXPECT_EQ(0.0f, shortBar.Impl().PixelToPos(c));
    std::vector<float> created;
    shortBar.onCreateNotify = [&](const NMGRADIENTCREATE& n) { created.push_back(n.fPos); };
    // Built by hand because the fixture's Mouse sends only to m_ctrl. A double-click still asks
    // for a peg on a control without a bar, at position 0.
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(4, 30), shortBar.mapToGlobal(QPointF(4, 30)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&shortBar, &e);
    EXPECT_EQ(std::vector<float>{0.0f}, created);
}

} // namespace
