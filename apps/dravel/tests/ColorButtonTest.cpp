// The colour picker button and its popup offscreen: the picked cell on opening, choices by mouse
// and keys, the colour dialog behind "More Colors...", the order of the parent's messages, the
// ways to cancel, and the popup's place near the bottom of the screen.
#include "PageControls.h"
#include "pages/ColorButton.h"
#include "pages/ColourPopup.h"
#include "pages/PageKit.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

using Msg = std::pair<unsigned, COLORREF>;
// Short names for the button's messages, so that each expected sequence below can be read at a
// glance.
constexpr unsigned kHot = CColorButton::kMsgHotChanged, kOpened = CColorButton::kMsgOpened,
                   kClosed = CColorButton::kMsgClosed, kChosen = CColorButton::kMsgChosen,
                   kCancelled = CColorButton::kMsgCancelled;

// Answers the colour dialog with a chosen colour, or as a Cancel.
class DialogUi : public pagekit::UiService {
public:
    // Returns at once, so no modal dialog holds up the test, and records the colour the picker was
    // opened with.
    std::optional<QColor> PickColour(QWidget*, const QColor& initial) override {
        asked.push_back(initial);
        return answer;
    }
    // Empty stands for Cancel, which is the answer until a test sets a colour.
    std::optional<QColor> answer;
    std::vector<QColor> asked;
};

// Drives a button without a parent and keeps its messages in the order they arrive, so that tests
// compare whole sequences, not just the final state.
class ColorButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        pagekit::SetUi(&m_ui);
        // The handler below expects id 1007 with each message, the same number as this object
        // name.
        m_button.setObjectName(QStringLiteral("1007"));
        m_button.resize(90, 24);
        m_button.onMessage = [this](unsigned msg, COLORREF colour, int id) {
            EXPECT_EQ(1007, id);
            m_msgs.emplace_back(msg, colour);
        };
    }
    // m_ui is a member of the fixture, so the page kit's pointer to it is withdrawn before the
    // fixture is destroyed.
    void TearDown() override { pagekit::SetUi(nullptr); }

    // Sets the colour directly, which sends no message, then opens the popup by a click. A popup
    // still open from an earlier round has to be closed first.
    CColourPopup* Open(COLORREF colour) {
        m_button.m_clrCurrent = colour;
        m_button.click();
        EXPECT_TRUE(m_button.m_bPopupOpen);
        return m_button.Popup();
    }
    // Sends the key straight to the widget, with no need of focus; it has been handled when the
    // call returns.
    static void Key(QWidget* w, int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    // A move over a cell or box, as the hit test reads the point.
    static void Hover(CColourPopup* popup, int cell) {
        // Grid cells count from 0. For a box, which has a negative number, the centre is shifted
        // right and down by m_nEdge.
        const QPoint p =
            popup->CellRect(cell).center() + QPoint(cell < 0 ? popup->m_nEdge : 0, cell < 0 ? popup->m_nEdge : 0);
        QMouseEvent e(QEvent::MouseMove, QPointF(p), popup->mapToGlobal(QPointF(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(popup, &e);
    }

    DialogUi m_ui;
    CColorButton m_button;
    std::vector<Msg> m_msgs;
};

TEST_F(ColorButtonTest, PickedCellOnOpening) {
    // A COLORREF holds red in its lowest byte, so 0x0000FF is red. 0x030201 is in no grid cell and
    // so picks the More Colors box.
    const std::pair<COLORREF, int> cases[] = {{CLR_DEFAULT, CColourPopup::kAutomaticBox},
                                              {0x030201, CColourPopup::kMoreColoursBox},
                                              {0x0000FF, 16},
                                              {0xFFFFFF, 39}};
    for (const auto& [colour, cell] : cases) {
        CColourPopup* popup = Open(colour);
        ASSERT_NE(nullptr, popup);
        EXPECT_EQ(cell, popup->PickedCell()) << std::hex << colour;
        // The picked cell is only marked: nothing is hot until the mouse or a key moves there.
        EXPECT_EQ(CColourPopup::kNoCell, popup->HotCell());
        Key(popup, Qt::Key_Escape);
        EXPECT_FALSE(m_button.m_bPopupOpen);
    }
}

TEST_F(ColorButtonTest, ChoosingAutomaticPaintsTheAutomaticColour) {
    CColourPopup* popup = Open(0x0000FF);
    Hover(popup, CColourPopup::kAutomaticBox);
    EXPECT_EQ(CColourPopup::kAutomaticBox, popup->HotCell());
    Key(popup, Qt::Key_Return);
    // The hot message comes twice: once for the hover, and once more after the choice because the
    // colour is no longer the red it opened with.
    const std::vector<Msg> expected = {
        {kOpened, 0x0000FF}, {kHot, CLR_DEFAULT}, {kClosed, CLR_DEFAULT}, {kChosen, CLR_DEFAULT}, {kHot, CLR_DEFAULT}};
    EXPECT_EQ(expected, m_msgs);
    EXPECT_EQ(CLR_DEFAULT, m_button.m_clrCurrent);
    EXPECT_FALSE(m_button.m_bPopupOpen);
    const QImage shot = m_button.grab().toImage();
    // CLR_DEFAULT is stored as it is and turned into m_clrAutomatic only for painting. The alpha
    // bits are forced on because QColor::rgb() gives an opaque value.
    EXPECT_EQ(ColorRefToQColor(m_button.m_clrAutomatic).rgb(), shot.pixel(20, shot.height() / 2) | 0xFF000000u);
}

TEST_F(ColorButtonTest, MoreColoursOpensTheDialog) {
    // Cancelled: a close without a choice, the old colour back.
    CColourPopup* popup = Open(0x00FF00);
    Hover(popup, CColourPopup::kMoreColoursBox);
    Key(popup, Qt::Key_Space);
    // Hovering over the box reports the current colour, and cancelling the dialog also ends the
    // popup.
    std::vector<Msg> expected = {{kOpened, 0x00FF00}, {kHot, 0x00FF00}, {kClosed, 0x00FF00}, {kCancelled, 0x00FF00}};
    EXPECT_EQ(expected, m_msgs);
    ASSERT_EQ(1u, m_ui.asked.size());
    EXPECT_EQ(QColor(0, 255, 0), m_ui.asked[0]);
    EXPECT_EQ(0x00FF00u, m_button.m_clrCurrent);

    // Answered: the dialog's colour is chosen.
    m_msgs.clear();
    // Red 1, green 2, blue 3 become 0x030201, with blue in the high byte.
    m_ui.answer = QColor(1, 2, 3);
    popup = Open(0x00FF00);
    Hover(popup, CColourPopup::kMoreColoursBox);
    Key(popup, Qt::Key_Return);
    expected = {{kOpened, 0x00FF00}, {kHot, 0x00FF00}, {kClosed, 0x030201}, {kChosen, 0x030201}, {kHot, 0x030201}};
    EXPECT_EQ(expected, m_msgs);
    EXPECT_EQ(0x030201u, m_button.m_clrCurrent);
}

TEST_F(ColorButtonTest, ChoosingTheShownColourSendsNoChange) {
    CColourPopup* popup = Open(0xFFFFFF);
    Hover(popup, 39);
    const QPoint at = popup->CellRect(39).center();
    // The choice is made on the release alone; no press is sent. The left button is the one that
    // changed, and none is held afterwards.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), popup->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &release);
    // Unlike a choice that changes the colour, this sequence has no hot message after kChosen.
    const std::vector<Msg> expected = {{kOpened, 0xFFFFFF}, {kHot, 0xFFFFFF}, {kClosed, 0xFFFFFF}, {kChosen, 0xFFFFFF}};
    EXPECT_EQ(expected, m_msgs);
}

TEST_F(ColorButtonTest, KeysWalkTheGridAndTheBoxes) {
    struct Case {
        int from;
        int key;
        int to;
    };
    // The grid has 40 cells, 8 to a row, so Down from 3 gives 3 + 8 = 11, while Right from 7 goes
    // on to 8 in the next row. The two boxes close the ring: Automatic lies before cell 0 and More
    // Colors after cell 39.
    const Case cases[] = {
        {39, Qt::Key_Down, CColourPopup::kMoreColoursBox},
        {CColourPopup::kMoreColoursBox, Qt::Key_Down, CColourPopup::kAutomaticBox},
        {CColourPopup::kAutomaticBox, Qt::Key_Down, 0},
        {3, Qt::Key_Down, 11},
        {3, Qt::Key_Up, CColourPopup::kAutomaticBox},
        {CColourPopup::kAutomaticBox, Qt::Key_Up, CColourPopup::kMoreColoursBox},
        {CColourPopup::kMoreColoursBox, Qt::Key_Up, 39},
        {7, Qt::Key_Right, 8},
        {39, Qt::Key_Right, CColourPopup::kMoreColoursBox},
        {8, Qt::Key_Left, 7},
        {0, Qt::Key_Left, CColourPopup::kAutomaticBox},
        {CColourPopup::kMoreColoursBox, Qt::Key_Left, 39},
    };
    for (const Case& c : cases) {
        CColourPopup* popup = Open(0x000000);
        Hover(popup, c.from);
        // Checks the starting point first, so that a missed hover is not taken for a wrong key
        // step.
        ASSERT_EQ(c.from, popup->HotCell());
        Key(popup, c.key);
        EXPECT_EQ(c.to, popup->HotCell()) << "from " << c.from << " key " << c.key;
        Key(popup, Qt::Key_Escape);
    }
    // Down from the last cell runs round to the first.
    CColourPopup* popup = Open(0x000000);
    Hover(popup, 39);
    // The three steps are 39 to More Colors, to Automatic, to 0.
    for (int i = 0; i < 3; ++i)
        Key(popup, Qt::Key_Down);
    EXPECT_EQ(0, popup->HotCell());
    Key(popup, Qt::Key_Escape);
}

TEST_F(ColorButtonTest, EveryCancelSendsClosedThenCancelled) {
    auto escape = [](CColourPopup* p) { Key(p, Qt::Key_Escape); };
    auto releaseOutside = [](CColourPopup* p) {
        // m_rcWindow is in screen coordinates, hence the mapping back for the event's local
        // position.
        const QPoint outside = p->m_rcWindow.bottomRight() + QPoint(30, 30);
        QMouseEvent e(QEvent::MouseButtonRelease, QPointF(p->mapFromGlobal(outside)), QPointF(outside), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(p, &e);
    };
    // Emits the application's own signal, as no other program is there to take the focus.
    auto deactivate = [](CColourPopup*) { emit qApp->applicationStateChanged(Qt::ApplicationInactive); };
    auto closed = [](CColourPopup* p) { p->close(); };
    const std::pair<const char*, std::function<void(CColourPopup*)>> ways[] = {
        {"escape", escape}, {"release outside", releaseOutside}, {"deactivation", deactivate}, {"click away", closed}};
    for (const auto& [name, cancel] : ways) {
        m_msgs.clear();
        CColourPopup* popup = Open(0x0000FF);
        Hover(popup, 13);
        cancel(popup);
        // Cell 13 is blue, 0xFF0000, and is reported while hovered. Closed and cancelled both
        // carry the red from the opening, so the preview leaves no trace.
        const std::vector<Msg> expected = {
            {kOpened, 0x0000FF}, {kHot, 0xFF0000}, {kClosed, 0x0000FF}, {kCancelled, 0x0000FF}};
        EXPECT_EQ(expected, m_msgs) << name;
        EXPECT_EQ(0x0000FFu, m_button.m_clrCurrent) << name;
        EXPECT_FALSE(m_button.m_bPopupOpen) << name;
    }
}

TEST_F(ColorButtonTest, OpensAboveItsButtonNearTheScreenBottom) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget host;
    // The button's lower edge is 16 pixels above the screen's bottom (40 - 24), too little for the
    // popup below it. The host also touches the right edge, which tests the sideways limit.
    host.setGeometry(screen.width() - 150, screen.height() - 40, 150, 40);
    auto* button = new CColorButton(&host);
    button->setGeometry(0, 0, 100, 24);
    button->m_clrCurrent = 0x00FF00;
    host.show();
    button->click();
    CColourPopup* popup = button->Popup();
    ASSERT_NE(nullptr, popup);
    const QPoint buttonTop = button->mapToGlobal(QPoint(0, 0));
    // The popup's lower edge meets the button's top, so its own top is higher by its full height.
    EXPECT_EQ(buttonTop.y() - popup->height(), popup->geometry().top());
    // QRect::right() is the last column inside, one less than left + width, hence the + 1.
    EXPECT_LE(popup->geometry().right() + 1, screen.width()) << "kept on the screen";
    // The blank at the end belongs to the name and is compared too.
    EXPECT_EQ(QStringLiteral("Pale green "), popup->ToolTipAt(popup->CellRect(35).center()));
    EXPECT_EQ(QStringLiteral("Black"), popup->ToolTipAt(popup->CellRect(0).center()));
    // Gives the screenshot a hot cell to show.
    Hover(popup, 27);
    dravel_test::SaveShot(*popup, QStringLiteral("dravel_colour_popup"));
    Key(popup, Qt::Key_Escape);
}

} // namespace
