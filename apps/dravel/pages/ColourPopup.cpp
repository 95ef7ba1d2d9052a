/*
 * Lets the user pick from a grid of named colours, with optional boxes for the automatic colour
 * and for the colour dialog. Mouse and keys move one hot cell through ChangeHotCell, which tells
 * the owning button each time; EndWithChoice or EndWithoutChoice then ends the popup through
 * Finish. A close from outside arrives in closeEvent and counts as a cancel. m_bEnded makes sure
 * the end is reported once, and m_bDialogOpen holds the popup alive while the colour dialog runs.
 */
#include "pages/ColourPopup.h"

#include "pages/ColorButton.h"
#include "pages/PageKit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

namespace {

constexpr COLORREF Rgb(int r, int g, int b) {
    // Red goes in the low byte: Rgb(165, 42, 0) is 0x00002AA5.
    return static_cast<COLORREF>(r) | static_cast<COLORREF>(g) << 8 | static_cast<COLORREF>(b) << 16;
}

// Takes right and bottom as lying outside the rectangle, unlike QRect's own corner constructor,
// which counts them as inside.
QRect Edges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// A raised (hot) or sunken (picked) frame around a cell.
void DrawEdge(QPainter& dc, const QRect& r, bool raised, const QPalette& pal) {
    // Light on the top and left with dark opposite looks raised; swapping the two looks sunken.
    dc.setPen(raised ? pal.color(QPalette::Light) : pal.color(QPalette::Dark));
    dc.drawLine(r.topLeft(), r.topRight());
    dc.drawLine(r.topLeft(), r.bottomLeft());
    dc.setPen(raised ? pal.color(QPalette::Dark) : pal.color(QPalette::Light));
    dc.drawLine(r.bottomLeft(), r.bottomRight());
    dc.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

// The cell number is the index here, so this order is the order on the grid, row by row. The names
// serve as tool tips.
const CColourPopup::NamedColour CColourPopup::kColours[40] = {
    {Rgb(0, 0, 0), "Black"},
    {Rgb(165, 42, 0), "Brown"},
    {Rgb(0, 64, 64), "Dark Olive Green"},
    {Rgb(0, 85, 0), "Dark Green"},
    {Rgb(0, 0, 94), "Dark Teal"},
    {Rgb(0, 0, 139), "Dark blue"},
    {Rgb(75, 0, 130), "Indigo"},
    {Rgb(40, 40, 40), "Dark grey"},
    {Rgb(139, 0, 0), "Dark red"},
    {Rgb(255, 104, 32), "Orange"},
    {Rgb(139, 139, 0), "Dark yellow"},
    {Rgb(0, 147, 0), "Green"},
    {Rgb(56, 142, 142), "Teal"},
    {Rgb(0, 0, 255), "Blue"},
    {Rgb(123, 123, 192), "Blue-grey"},
    {Rgb(102, 102, 102), "Grey - 40"},
    {Rgb(255, 0, 0), "Red"},
    {Rgb(255, 173, 91), "Light orange"},
    {Rgb(50, 205, 50), "Lime"},
    {Rgb(60, 179, 113), "Sea green"},
    {Rgb(127, 255, 212), "Aqua"},
    {Rgb(125, 158, 192), "Light blue"},
    {Rgb(128, 0, 128), "Violet"},
    {Rgb(127, 127, 127), "Grey - 50"},
    {Rgb(255, 192, 203), "Pink"},
    {Rgb(255, 215, 0), "Gold"},
    {Rgb(255, 255, 0), "Yellow"},
    {Rgb(0, 255, 0), "Bright green"},
    {Rgb(64, 224, 208), "Turquoise"},
    {Rgb(192, 255, 255), "Skyblue"},
    {Rgb(72, 0, 72), "Plum"},
    {Rgb(192, 192, 192), "Light grey"},
    {Rgb(255, 228, 225), "Rose"},
    {Rgb(210, 180, 140), "Tan"},
    {Rgb(255, 255, 224), "Light yellow"},
    {Rgb(152, 251, 152), "Pale green "},
    {Rgb(175, 238, 238), "Pale turquoise"},
    {Rgb(104, 131, 139), "Pale blue"},
    {Rgb(230, 230, 250), "Lavender"},
    {Rgb(255, 255, 255), "White"},
};

CColourPopup::CColourPopup(QPoint topLeft, COLORREF colour, CColorButton* owner, const QString& automaticText,
                           const QString& moreColoursText)
    : QWidget(owner, Qt::Popup), m_clrStart(colour), m_clrResult(colour), m_strAutomaticText(automaticText),
      m_strMoreColorsText(moreColoursText), m_pOwner(owner) {
    setObjectName(QStringLiteral("ColourPopup"));
    // The popup frees itself after closing, so the button must not keep its pointer beyond the
    // closing message.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // DrawCell insets the swatch by the edge plus one on each side, and this keeps at least 5
    // pixels for it. With an edge of 2, a cell of 10 would leave 4, so it becomes 11.
    if (m_nCellSize - 2 * m_nEdge - 2 < 5)
        m_nCellSize = 2 * m_nEdge + 7;
    // Rounds up, so a partly filled last row counts: 41 colours in 8 columns would need 48 / 8 = 6
    // rows.
    m_nRows = (m_nColourCount + m_nColumns - 1) / m_nColumns;
    SizeAndPlace(topLeft);
    // Marks the cell of the starting colour. A colour not in the table is taken as one from the
    // dialog and marks that box, if there is one; CLR_DEFAULT without an automatic box goes the
    // same way.
    if (colour == CLR_DEFAULT && !m_strAutomaticText.isEmpty()) {
        m_nPickedCell = kAutomaticBox;
    } else {
        const auto* found = std::find_if(std::begin(kColours), std::end(kColours),
                                         [colour](const NamedColour& c) { return c.colour == colour; });
        if (found != std::end(kColours))
            m_nPickedCell = static_cast<int>(found - std::begin(kColours));
        else
            m_nPickedCell = m_strMoreColorsText.isEmpty() ? kNoCell : kMoreColoursBox;
    }
    // Losing the application's activation cancels, as a click elsewhere does.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            EndWithoutChoice();
    });
}

CColourPopup::~CColourPopup() = default;

// Lays out the automatic box, the grid and the dialog box from top to bottom and then fits the
// window on the screen. A box with an empty text takes no space and keeps its rectangle unset.
void CColourPopup::SizeAndPlace(QPoint topLeft) {
    const QFontMetrics fm(font());
    const int textW = std::max(fm.horizontalAdvance(m_strAutomaticText), fm.horizontalAdvance(m_strMoreColorsText));
    const QSize textBox(textW + 2 * m_nEdge, fm.height() + 2 * m_nEdge + 2 * m_nEdge + 2);
    int width = m_nColumns * m_nCellSize + 2 * m_nEdge;
    int height = m_nRows * m_nCellSize + 2 * m_nEdge;
    if (!m_strAutomaticText.isEmpty()) {
        width = std::max(width, textBox.width());
        const int w = width - 2 * m_nEdge;
        m_rcAutomatic = Edges(m_nEdge, m_nEdge, m_nEdge + w, 2 * m_nEdge + textBox.height());
        height += m_rcAutomatic.height() + 2 * m_nEdge;
    }
    if (!m_strMoreColorsText.isEmpty()) {
        width = std::max(width, textBox.width());
        const int w = width - 2 * m_nEdge;
        // height is a running total, so at this point it is the top of the box below the grid.
        m_rcMoreColors = Edges(m_nEdge, height, m_nEdge + w, height + m_nEdge + textBox.height());
        height += m_rcMoreColors.height() + 2 * m_nEdge;
    }
    QRect window(topLeft, QSize(width, height));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize screenSize = screen ? screen->geometry().size() : QSize(width, height);
    // QRect's right() is the last column inside, hence the + 1. A popup 160 wide at x = 1800 on a
    // screen of 1920 moves to 1760. The left border is checked afterwards, so a popup wider than
    // the screen still shows its left side.
    if (window.right() + 1 > screenSize.width())
        window.moveLeft(screenSize.width() - width);
    if (window.left() < 0)
        window.moveLeft(0);
    // Near the bottom it opens above its button.
    if (window.bottom() + 1 > screenSize.height())
        window.translate(0, -(height + (m_pOwner ? m_pOwner->height() : 0)));
    // Kept in screen coordinates for mouseReleaseEvent, which uses it to tell a release outside
    // the popup.
    m_rcWindow = window;
    setGeometry(window);
}

QRect CColourPopup::CellRect(int cell) const {
    if (cell == kAutomaticBox)
        return m_rcAutomatic;
    if (cell == kMoreColoursBox)
        return m_rcMoreColors;
    // An invalid number gives an empty rectangle, which contains no point.
    if (cell < 0 || cell >= m_nColourCount)
        return {};
    int top = Row(cell) * m_nCellSize + m_nEdge;
    if (!m_strAutomaticText.isEmpty())
        top += m_rcAutomatic.height() + m_nEdge;
    return QRect(Column(cell) * m_nCellSize + m_nEdge, top, m_nCellSize, m_nCellSize);
}

int CColourPopup::HitTest(QPoint point) const {
    const QPoint p = point - QPoint(m_nEdge, m_nEdge);
    if (!m_strMoreColorsText.isEmpty() && m_rcMoreColors.contains(p))
        return kMoreColoursBox;
    if (!m_strAutomaticText.isEmpty() && m_rcAutomatic.contains(p))
        return kAutomaticBox;
    const int y = p.y() - (m_strAutomaticText.isEmpty() ? 0 : m_rcAutomatic.height());
    // Must come before the division: integer division rounds towards zero, so a slightly negative
    // position would otherwise count as row or column 0.
    if (y < 0 || p.x() < 0)
        return kNoCell;
    const int row = y / m_nCellSize, column = p.x() / m_nCellSize;
    if (row >= m_nRows || column >= m_nColumns)
        return kNoCell;
    const int cell = row * m_nColumns + column;
    // The unused places at the end of a partly filled last row are no cells.
    return cell < m_nColourCount ? cell : kNoCell;
}

QString CColourPopup::ToolTipAt(QPoint point) const {
    // Only grid cells are searched, so the two text boxes give no tip.
    for (int cell = 0; cell < m_nColourCount; ++cell)
        if (CellRect(cell).contains(point))
            return QString::fromLatin1(kColours[cell].name);
    return {};
}

void CColourPopup::ChangeHotCell(int cell) {
    if (cell > m_nColourCount)
        cell = kMoreColoursBox;
    m_nHotCell = cell;
    update();
    if (cell == kAutomaticBox)
        m_clrResult = CLR_DEFAULT;
    else if (cell >= 0 && cell < m_nColourCount)
        m_clrResult = kColours[cell].colour;
    // The dialog box has no colour of its own yet, so the button is sent the starting colour while
    // that box is hot. m_clrResult keeps its last value until the dialog returns one.
    if (m_pOwner)
        m_pOwner->OnPopupMessage(CColorButton::kMsgHotChanged, cell == kMoreColoursBox ? m_clrStart : m_clrResult);
}

void CColourPopup::Finish(unsigned msg) {
    // Set before close(), because closeEvent would otherwise report a cancel after the choice. The
    // owner is told first, while the popup still exists.
    m_bEnded = true;
    releaseMouse();
    if (m_pOwner)
        m_pOwner->OnPopupMessage(msg, m_clrResult);
    close();
}

// If no cell has become hot, m_clrResult is still the starting colour, and that is what is
// reported as chosen.
void CColourPopup::EndWithChoice() {
    if (m_bEnded || m_bDialogOpen)
        return;
    if (m_nHotCell == kMoreColoursBox) {
        // Set before hiding and before the dialog takes the activation: the cancel on lost
        // activation and closeEvent both look at this flag, and without it they would end the
        // popup under the dialog.
        m_bDialogOpen = true;
        hide();
        const std::optional<QColor> picked = pagekit::Ui().PickColour(m_pOwner, ColorRefToQColor(m_clrStart));
        // Cleared before the result is handled, since EndWithoutChoice returns at once while it is
        // set.
        m_bDialogOpen = false;
        if (!picked || !picked->isValid()) {
            EndWithoutChoice();
            return;
        }
        m_clrResult = QColorToColorRef(*picked);
    }
    Finish(CColorButton::kMsgChosen);
}

void CColourPopup::EndWithoutChoice() {
    if (m_bEnded || m_bDialogOpen)
        return;
    // Puts the starting colour back, so the button drops whatever hovering had shown.
    m_clrResult = m_clrStart;
    Finish(CColorButton::kMsgCancelled);
}

bool CColourPopup::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = ToolTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(event);
}

void CColourPopup::mouseMoveEvent(QMouseEvent* event) {
    const int cell = HitTest(event->position().toPoint());
    // Leaving the cells does not clear the hot one; the last cell stays hot until another is
    // reached.
    if (cell != kNoCell && cell != m_nHotCell)
        ChangeHotCell(cell);
}

void CColourPopup::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Compared in screen coordinates, because a popup also receives releases that happen outside
    // it.
    if (!m_rcWindow.contains(event->globalPosition().toPoint())) {
        EndWithoutChoice();
        return;
    }
    const int cell = HitTest(event->position().toPoint());
    // The cell under the release is made hot first, since EndWithChoice takes the hot cell. A
    // release between cells therefore chooses the one that was hot before.
    if (cell != kNoCell && cell != m_nHotCell)
        ChangeHotCell(cell);
    EndWithChoice();
}

void CColourPopup::keyPressEvent(QKeyEvent* event) {
    const bool hasAuto = !m_strAutomaticText.isEmpty(), hasMore = !m_strMoreColorsText.isEmpty();
    const int last = m_nColourCount - 1;
    // Where the walk goes past an end: the boxes in turn, else round the grid.
    const int afterLast = hasMore ? kMoreColoursBox : (hasAuto ? kAutomaticBox : 0);
    const int beforeFirst = hasAuto ? kAutomaticBox : (hasMore ? kMoreColoursBox : last);
    const int hot = m_nHotCell;
    int next = hot;
    // With both boxes present, going forward runs through the grid, the dialog box, the automatic
    // box and back to cell 0; going backward runs the other way. With 40 colours in 8 columns,
    // Down from cell 35 reaches 43, past the last cell 39, and so goes to the dialog box.
    switch (event->key()) {
    case Qt::Key_Down:
        if (hot == kAutomaticBox || hot == kNoCell)
            next = 0;
        else if (hot == kMoreColoursBox)
            next = hasAuto ? kAutomaticBox : 0;
        else
            next = hot + m_nColumns > last ? afterLast : hot + m_nColumns;
        break;
    case Qt::Key_Up:
        if (hot == kAutomaticBox)
            next = hasMore ? kMoreColoursBox : last;
        else if (hot == kMoreColoursBox || hot == kNoCell)
            next = last;
        else
            next = hot - m_nColumns < 0 ? beforeFirst : hot - m_nColumns;
        break;
    case Qt::Key_Right:
        if (hot == kAutomaticBox || hot == kNoCell)
            next = 0;
        else if (hot == kMoreColoursBox)
            next = hasAuto ? kAutomaticBox : 0;
        else
            next = hot + 1 > last ? afterLast : hot + 1;
        break;
    case Qt::Key_Left:
        if (hot == kAutomaticBox)
            next = hasMore ? kMoreColoursBox : last;
        else if (hot == kMoreColoursBox || hot == kNoCell)
            next = last;
        else
            next = hot == 0 ? beforeFirst : hot - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: EndWithChoice(); return;
    case Qt::Key_Escape: EndWithoutChoice(); return;
    default: QWidget::keyPressEvent(event); return;
    }
    // A key that leads back to the same cell sends no message to the button.
    if (next != hot)
        ChangeHotCell(next);
}

void CColourPopup::closeEvent(QCloseEvent* event) {
    // Closed by a click elsewhere: a cancel. The colour dialog keeps the popup.
    if (m_bDialogOpen) {
        event->ignore();
        return;
    }
    // After Finish the end has already been reported and this is skipped. The cancel is sent from
    // here directly, since the window is already closing and Finish would call close() again.
    if (!m_bEnded) {
        m_clrResult = m_clrStart;
        m_bEnded = true;
        if (m_pOwner)
            m_pOwner->OnPopupMessage(CColorButton::kMsgCancelled, m_clrResult);
    }
    event->accept();
}

void CColourPopup::DrawCell(QPainter& dc, int cell) {
    const QPalette& pal = palette();
    const QRect r = CellRect(cell);
    // Being hot outranks being picked: the picked cell looks raised while hot and sunken again
    // afterwards.
    const bool hot = cell == m_nHotCell, picked = cell == m_nPickedCell;
    dc.fillRect(r, picked && !hot ? pal.color(QPalette::Light) : pal.color(QPalette::Button));
    if (hot)
        DrawEdge(dc, r.adjusted(0, 0, -1, -1), true, pal);
    else if (picked)
        DrawEdge(dc, r.adjusted(0, 0, -1, -1), false, pal);
    const QRect swatch = r.adjusted(m_nEdge + 1, m_nEdge + 1, -(m_nEdge + 1), -(m_nEdge + 1));
    dc.fillRect(swatch, ColorRefToQColor(kColours[cell].colour));
    dc.setPen(pal.color(QPalette::Dark));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(swatch.adjusted(0, 0, -1, -1));
}

void CColourPopup::DrawBox(QPainter& dc, int cell) {
    const QPalette& pal = palette();
    const bool hot = cell == m_nHotCell, picked = cell == m_nPickedCell;
    QRect r = CellRect(cell);
    dc.fillRect(r, pal.color(QPalette::Button));
    if (cell == kMoreColoursBox) {
        // A separator along the top, then the button area below it.
        dc.setPen(pal.color(QPalette::Dark));
        dc.drawLine(r.left() + 2 * m_nEdge, r.top(), r.right() - 2 * m_nEdge, r.top());
        dc.setPen(pal.color(QPalette::Light));
        dc.drawLine(r.left() + 2 * m_nEdge, r.top() + 1, r.right() - 2 * m_nEdge, r.top() + 1);
        // Moves the top below the two separator lines, so the fill, the frame and the centred text
        // that follow leave them alone.
        r.setTop(r.top() + 2 * m_nEdge);
    }
    dc.fillRect(r.adjusted(1, 1, -1, -1), picked && !hot ? pal.color(QPalette::Midlight) : pal.color(QPalette::Button));
    dc.setPen(pal.color(QPalette::Dark));
    dc.setBrush(Qt::NoBrush);
    dc.drawRect(r.adjusted(2 * m_nEdge, 2 * m_nEdge, -2 * m_nEdge - 1, -2 * m_nEdge - 1));
    if (hot)
        DrawEdge(dc, r.adjusted(0, 0, -1, -1), true, pal);
    else if (picked)
        DrawEdge(dc, r.adjusted(0, 0, -1, -1), false, pal);
    dc.setPen(pal.color(QPalette::ButtonText));
    dc.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
                cell == kAutomaticBox ? m_strAutomaticText : m_strMoreColorsText);
}

void CColourPopup::paintEvent(QPaintEvent*) {
    QPainter dc(this);
    // The background goes first, and the window's raised edge is drawn last so that no cell or box
    // paints over it.
    dc.fillRect(rect(), palette().color(QPalette::Button));
    if (!m_strAutomaticText.isEmpty())
        DrawBox(dc, kAutomaticBox);
    for (int cell = 0; cell < m_nColourCount; ++cell)
        DrawCell(dc, cell);
    if (!m_strMoreColorsText.isEmpty())
        DrawBox(dc, kMoreColoursBox);
    DrawEdge(dc, rect().adjusted(0, 0, -1, -1), true, palette());
}
