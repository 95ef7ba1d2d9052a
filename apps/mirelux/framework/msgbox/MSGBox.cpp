/*
 * Shows a modal message box described by a style word and returns the id of the chosen button.
 * MSGBox fills a parameter block for MSGBoxIndirect, which runs the box on the GUI thread or,
 * called from another thread, queues it through PostMSGBox. The constructor settles icon, texts
 * and default index; the first setVisible(true) then makes fonts, buttons and layout. Clicks,
 * Enter, Escape and the close box meet in OnCommand, which decides whether the dialog ends and
 * with which id. Layout stores the rectangles that paintEvent later draws into.
 */
#include "framework/msgbox/MSGBox.h"

#include "framework/msgbox/ButtonMBEx.h"

#include "platform/ui/Message.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QThread>

#include <algorithm>
#include <optional>

namespace {

struct ButtonText {
    int id;
    const char* text;
};

// Standard captions of the box's buttons.
constexpr ButtonText kButtonTexts[] = {
    {IDOK, "OK"},    {IDCANCEL, "Cancel"}, {IDABORT, "&Abort"}, {IDRETRY, "&Retry"},        {IDIGNORE, "&Ignore"},
    {IDYES, "&Yes"}, {IDNO, "&No"},        {IDHELP, "&Help"},   {IDTRYAGAIN, "&Try Again"}, {IDCONTINUE, "&Continue"},
};

QString ButtonCaption(int id) {
    for (const ButtonText& b : kButtonTexts)
        if (b.id == id)
            return QString::fromLatin1(b.text);
    // An id outside the table gets an empty caption.
    return {};
}

// The order is the order on screen and the one the default index counts in. Help goes last so that
// it shifts no other button: MB_YESNO with MB_HELP gives Yes 0, No 1, Help 2. An unknown type
// falls back to a single OK.
std::vector<int> ButtonsOfType(unsigned style) {
    std::vector<int> ids;
    switch (style & MB_TYPEMASK) {
    case MB_OK: ids = {IDOK}; break;
    case MB_OKCANCEL: ids = {IDOK, IDCANCEL}; break;
    case MB_ABORTRETRYIGNORE: ids = {IDABORT, IDRETRY, IDIGNORE}; break;
    case MB_YESNOCANCEL: ids = {IDYES, IDNO, IDCANCEL}; break;
    case MB_YESNO: ids = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: ids = {IDRETRY, IDCANCEL}; break;
    case MB_CANCELTRYCONTINUE: ids = {IDCANCEL, IDTRYAGAIN, IDCONTINUE}; break;
    default: ids = {IDOK}; break;
    }
    if (style & MB_HELP)
        ids.push_back(IDHELP);
    return ids;
}

// "&&" stays as "&", a single "&" (mnemonic mark) goes.
QString WithoutMnemonics(const QString& text) {
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            // "Save && E&xit" becomes "Save & Exit": the pair yields one "&" and skips its second
            // half, the lone mark is dropped. The length check lets a trailing "&" count as a lone
            // mark.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += text[i];
    }
    return out;
}

// Layout measures and paintEvent draws with the flags made here. With different flags the text
// would break at other places than its rectangle was sized for.
int TextFlags(bool wordBreak, bool expandTabs) {
    int flags = 0;
    if (wordBreak)
        flags |= Qt::TextWordWrap;
    if (expandTabs)
        flags |= Qt::TextExpandTabs;
    return flags;
}

// The height of 1 << 20 is only room to grow, so that the width alone decides where lines break.
QSize MeasureText(const QFont& font, const QString& text, int width, int flags) {
    const QRect r = QFontMetrics(font).boundingRect(QRect(0, 0, width, 1 << 20), flags, text);
    return r.size();
}

QStyle::StandardPixmap PixmapOfIcon(int iconId) {
    switch (iconId) {
    case IDI_HAND: return QStyle::SP_MessageBoxCritical;
    case IDI_QUESTION: return QStyle::SP_MessageBoxQuestion;
    case IDI_EXCLAMATION: return QStyle::SP_MessageBoxWarning;
    default: return QStyle::SP_MessageBoxInformation;
    }
}

} // namespace

int MSGBox(QWidget* owner, const QString& text, const QString& caption, unsigned style) {
    _msgbox_params_ params;
    params.hwndOwner = owner;
    params.lpszText = text;
    params.lpszCaption = caption;
    params.dwStyle = style;
    params.pParent = owner;
    return MSGBoxIndirect(params);
}

int MSGBoxIndirect(const _msgbox_params_& params) {
    if (!qApp)
        return -1;
    // Three kinds of result: -1 without an application, 0 when the box was only queued from
    // another thread, otherwise the button id. In the queued case the choice is not reported and
    // pCheckBoxResult is not written; a caller that needs the answer passes a callback to
    // PostMSGBox.
    if (QThread::currentThread() != qApp->thread()) {
        PostMSGBox(params);
        return 0;
    }
    CMSGBox box(params);
    return box.exec();
}

// Returns before the box is shown. Once it has closed, done gets the button id and the check box
// state; without an application nothing is queued and done is not called.
void PostMSGBox(_msgbox_params_ params, MSGBoxDone done) {
    if (!qApp)
        return;
    // The caller's fonts and result variable may be gone by the time the box shows.
    std::optional<QFont> textFont, buttonFont;
    if (params.pTextFont)
        textFont = *params.pTextFont;
    if (params.pButtonFont)
        buttonFont = *params.pButtonFont;
    // The queued copy must not carry pointers into the caller's memory; the fonts travel by value
    // beside it.
    params.pTextFont = params.pButtonFont = nullptr;
    params.pCheckBoxResult = nullptr;
    const QPointer<QWidget> owner(params.hwndOwner), parent(params.pParent);
    platform::ui::PostToGui([params = std::move(params), done = std::move(done), textFont = std::move(textFont),
                             buttonFont = std::move(buttonFont), owner, parent]() mutable {
        // A widget deleted while the call was queued reads as null here, and the constructor then
        // looks for an active window instead.
        params.hwndOwner = owner.data();
        params.pParent = parent.data();
        if (textFont)
            params.pTextFont = &*textFont;
        if (buttonFont)
            params.pButtonFont = &*buttonFont;
        // Starts from bChecked because OnCommand writes the result only when the box has a check
        // box; without one, done gets this initial state.
        int checked = params.bChecked ? 1 : 0;
        params.pCheckBoxResult = &checked;
        const int id = MSGBoxIndirect(params);
        if (done)
            done(id, checked != 0);
    });
}

CMSGBox::CMSGBox(const _msgbox_params_& params) : QDialog(nullptr), m_params(params) {
    setObjectName(QStringLiteral("17302"));
    // Owner: the given window, or the active window.
    QWidget* owner = m_params.hwndOwner;
    if (!owner)
        owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    m_params.hwndOwner = owner;
    // The dialog hangs on the owner's top-level window, while m_params.hwndOwner keeps the owner
    // itself for centring and for help.
    if (owner)
        setParent(owner->window(), Qt::Dialog);
    setModal(true);

    m_nStyle = m_params.dwStyle;
    if (QApplication::layoutDirection() == Qt::RightToLeft)
        m_nStyle |= MB_RTLREADING;
    // A style without an icon gets one from its button type: a warning for OK and OK/Cancel, a
    // question for the Yes/No types. The remaining types stay without.
    if ((m_nStyle & MB_ICONMASK) == 0) {
        const unsigned type = m_nStyle & MB_TYPEMASK;
        if (type == MB_OK || type == MB_OKCANCEL)
            m_nStyle |= MB_ICONEXCLAMATION;
        else if (type == MB_YESNOCANCEL || type == MB_YESNO)
            m_nStyle |= MB_ICONQUESTION;
    }

    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    if (m_nStyle & MB_USERICON) {
        m_icon = m_params.lpszIcon;
    } else {
        switch (m_nStyle & MB_ICONMASK) {
        case 0x10: m_nIconId = IDI_HAND; break;
        case 0x20: m_nIconId = IDI_QUESTION; break;
        case 0x30: m_nIconId = IDI_EXCLAMATION; break;
        case 0x40: m_nIconId = IDI_ASTERISK; break;
        default: break;
        }
        if (m_nIconId)
            m_icon = style()->standardIcon(PixmapOfIcon(m_nIconId), nullptr, this);
    }
    // Only the size counts here; Layout moves the rectangle into place. Left null, it tells Layout
    // to reserve no icon column.
    if (!m_icon.isNull())
        m_rcIcon = QRect(0, 0, iconSize, iconSize);

    m_strCaption = m_params.lpszCaption.isEmpty() ? QApplication::applicationName() : m_params.lpszCaption;
    m_strInstruction = m_params.strInstruction.left(4095);
    m_strText = m_params.lpszText.left(4095);
    m_strCheckBox = m_params.strCheckBoxText.left(4095);

    // The index counts buttons from the left: 0x100 with MB_YESNOCANCEL is 1, the No button. An
    // index past the row, such as 3 with two buttons, marks no default.
    switch (m_nStyle & MB_DEFMASK) {
    case 0x000: m_nDefButton = 0; break;
    case 0x100: m_nDefButton = 1; break;
    case 0x200: m_nDefButton = 2; break;
    case 0x300: m_nDefButton = 3; break;
    default: m_nDefButton = -1; break;
    }
    setWindowTitle(m_strCaption);
}

CMSGBox::~CMSGBox() = default;

void CMSGBox::setVisible(bool visible) {
    // Window flags change before the window first appears (changing them later hides it).
    if (visible && !m_bInitialised) {
        // Set before the call, so that a nested setVisible(true) could not create the buttons a
        // second time.
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::setVisible(visible);
}

void CMSGBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focusing a button runs its focusInEvent, which calls SetDefID, so focus and default look
    // agree from the start. Without a valid index the box itself takes the focus, and Enter then
    // finds no default to press.
    if (m_nDefButton >= 0 && m_nDefButton < int(m_buttons.size()))
        m_buttons[std::size_t(m_nDefButton)]->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void CMSGBox::CreateButtons() {
    const std::vector<int> ids = ButtonsOfType(m_nStyle);
    const int buttonWidth = HorzUnits(50);
    const int buttonHeight = VertUnits(14);
    const QFontMetrics fm(m_fontButton);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto* button = new CButtonMBEx(ids[i], ButtonCaption(ids[i]), this);
        button->setFont(m_fontButton);
        int width = buttonWidth;
        const int textWidth = fm.horizontalAdvance(WithoutMnemonics(button->text()));
        // A caption needs 10 px of slack. With a standard width of 75, a caption of 60 px keeps 75
        // and one of 70 px gives 80. The cap on the text part limits a button to 522 px.
        if (textWidth > buttonWidth - 10)
            width = std::min(textWidth, 512) + 10;
        button->resize(width, buttonHeight);
        if (int(i) == m_nDefButton)
            button->SetDefault(true);
        m_buttons.push_back(button);
    }
    const unsigned type = m_nStyle & MB_TYPEMASK;
    const bool hasCancel = std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end();
    // A lone OK counts as cancellable since there is nothing else to choose. MB_OK with MB_HELP
    // has two buttons and no Cancel, so Escape and the close box do nothing there, as with Yes/No.
    m_bCanCancel = hasCancel || (type == MB_OK && ids.size() == 1);
    // Without a check box m_pCheckBox is not created, and the other methods test the pointer
    // before using it.
    if (m_params.bShowCheckBox) {
        m_pCheckBox = new QCheckBox(m_strCheckBox, this);
        m_pCheckBox->setObjectName(QString::number(kCheckBoxId));
        m_pCheckBox->setChecked(m_params.bChecked);
        m_pCheckBox->setFont(m_fontText);
    }
}

// The order matters: the fonts come before CreateButtons, which measures captions with them; the
// buttons before Layout, which adds up their widths; and the final size before centring, which
// halves it.
void CMSGBox::OnInitDialog() {
    // Window styles.
    if (m_nStyle & MB_RTLREADING)
        setLayoutDirection(Qt::RightToLeft);
    if (m_nStyle & MB_TOPMOST)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowTitle(m_strCaption);

    // Fonts and base units.
    m_fontText = m_params.pTextFont ? *m_params.pTextFont : QApplication::font("QMessageBox");
    m_fontButton = m_params.pButtonFont ? *m_params.pButtonFont : QApplication::font("QMessageBox");
    m_fontInstruction = m_fontText;
    // A QFont is sized either in pixels or in points, and pixelSize() is -1 for the latter, so the
    // size that is set gets doubled.
    if (m_fontInstruction.pixelSize() > 0)
        m_fontInstruction.setPixelSize(m_fontInstruction.pixelSize() * 2);
    else
        m_fontInstruction.setPointSizeF(m_fontInstruction.pointSizeF() * 2);
    const QFontMetrics fm(m_fontText);
    // Average letter width over 52 letters, rounded to the nearest pixel: dividing by 26 gives
    // twice the average, and adding 1 before halving rounds. A width of 390 px gives 15, then 16 /
    // 2 = 8 for a true 7.5.
    m_baseWidth =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 + 1) / 2;
    m_baseHeight = fm.height();

    CreateButtons();
    Layout();

    // CreateButtons has settled m_bCanCancel by now. Taking the close button away matches
    // OnCommand, which would ignore it.
    if (!m_bCanCancel)
        setWindowFlag(Qt::WindowCloseButtonHint, false);

    // Centring.
    QWidget* owner = m_params.hwndOwner;
    if (owner && m_params.nCentre != 0) {
        // 1 centres on the owner's whole window, any other nonzero value on the owner widget
        // itself. With 0 the position is left to the window system.
        const QWidget* on = m_params.nCentre == 1 ? owner->window() : owner;
        const QRect area(on->mapToGlobal(QPoint(0, 0)), on->size());
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    // Only the standard icons set m_nIconId, so a box with the caller's own icon opens silently.
    if (m_nIconId)
        QApplication::beep();
}

// Works from top to bottom: icon column with instruction and text beside it, check box, button
// row; then fixes the window to the size that results. The buttons and the check box must exist
// already, since their sizes go into the sums.
void CMSGBox::Layout() {
    const int marginLeft = HorzUnits(7), marginRight = HorzUnits(7);
    const int marginTop = 7 * m_baseHeight / 4, marginBottom = 7 * m_baseHeight / 4;
    const int bandRight = HorzUnits(4), bandTop = VertUnits(7), bandBottom = VertUnits(4);
    const int iconGap = HorzUnits(7);
    const int buttonGap = HorzUnits(4);
    const int checkHeight = VertUnits(10);

    // Work area of the monitor nearest to the box.
    QScreen* screen = m_params.hwndOwner ? m_params.hwndOwner->screen() : QApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int iconPart = m_rcIcon.isNull() ? 0 : m_rcIcon.width() + iconGap;
    // At least 1, so that the wrap width stays positive even on a very small work area.
    const int maxWidth = std::max(1, work.width() - marginLeft - marginRight - iconPart);

    int buttonsWidth = 0;
    for (const CButtonMBEx* b : m_buttons)
        buttonsWidth += b->width();
    if (!m_buttons.empty())
        buttonsWidth += buttonGap * int(m_buttons.size() - 1);
    // The content is at least as wide as the button row and the box about a tenth of the screen:
    // with a work width of 1920, margins of 10 and buttons of 240 px, 192 - 20 = 172 loses to 240.
    const int minWidth = std::max(work.width() / 10 - marginLeft - marginRight, buttonsWidth);

    // Wrap width: from the caption's width in 10 px steps until the block is about five times wider
    // than high, or the widest allowed.
    const int flags = TextFlags(m_params.bWordBreak, m_params.bExpandTabs);
    // A check box adds height below the text, so the text block is allowed to get wider.
    const int ratio = m_pCheckBox ? 6 : 5;
    const int captionWidth = std::min(maxWidth, QFontMetrics(m_fontText).horizontalAdvance(m_strCaption));
    int wrap = std::max(1, captionWidth);
    QSize text = MeasureText(m_fontText, m_strText, wrap, flags);
    // At ratio 5, a block of 250 x 60 is not above 300 and is widened, while 400 x 60 stops the
    // loop. Text that stays narrow, or is empty, runs on until wrap reaches maxWidth; clamping the
    // step to it makes sure the loop ends.
    while (text.width() <= ratio * text.height() && wrap < maxWidth) {
        wrap = std::min(wrap + 10, maxWidth);
        text = MeasureText(m_fontText, m_strText, wrap, flags);
    }
    // A line shorter than the caption still gets the caption's width.
    text.setWidth(std::min(std::max(text.width(), captionWidth), maxWidth));
    QSize instruction;
    if (!m_strInstruction.isEmpty())
        instruction = MeasureText(m_fontInstruction, m_strInstruction, wrap, flags).boundedTo(QSize(maxWidth, 1 << 20));

    const int blockWidth = std::max(text.width(), instruction.width());
    // The extra half line is the gap between instruction and text, and the same amount is added to
    // y below.
    int blockHeight = text.height() + (instruction.isEmpty() ? 0 : instruction.height() + m_baseHeight / 2);
    int x = marginLeft + iconPart;
    int y = marginTop;
    if (!m_rcIcon.isNull()) {
        m_rcIcon.moveTopLeft(QPoint(marginLeft, marginTop));
        // A block shorter than the icon is centred against it: a 48 px icon beside 20 px of text
        // moves the text down by 14.
        if (m_rcIcon.height() > blockHeight)
            y += (m_rcIcon.height() - blockHeight) / 2;
    }
    const int contentWidth = std::max(blockWidth, minWidth);
    if (!instruction.isEmpty()) {
        m_rcInstruction = QRect(x, y, instruction.width(), instruction.height());
        y += instruction.height() + m_baseHeight / 2;
    }
    m_rcText = QRect(x, y, text.width(), text.height());
    // QRect's right edge is the last pixel inside, hence the - 1: content of 300 px starting at 10
    // ends at 309.
    if (m_nStyle & MB_RIGHT)
        m_rcText.moveRight(marginLeft + iconPart + contentWidth - 1);
    // An icon taller than the text decides where the check box and the buttons begin.
    blockHeight = std::max(blockHeight, m_rcIcon.height());
    int bottom = marginTop + blockHeight;

    if (m_pCheckBox) {
        bottom += VertUnits(9);
        m_pCheckBox->setGeometry(x, bottom, std::max(contentWidth, m_pCheckBox->sizeHint().width()), checkHeight);
        bottom += checkHeight;
    }

    // Button row, right-aligned to the content.
    const bool band = m_params.bNativeControls || m_params.bButtonBand;
    const int rowTop = bottom + marginBottom + (band ? bandTop : 0);
    const int buttonHeight = m_buttons.empty() ? 0 : m_buttons.front()->height();
    const int totalWidth = marginLeft + iconPart + contentWidth + marginRight;
    // With a total width of 400, bandRight 8 and two 75 px buttons with a gap of 8, the row is 158
    // wide: the buttons start at 234 and 317 and end 8 px before the edge.
    int bx = totalWidth - bandRight - buttonsWidth;
    for (CButtonMBEx* b : m_buttons) {
        b->move(bx, rowTop);
        bx += b->width() + buttonGap;
    }
    const int totalHeight = rowTop + buttonHeight + (band ? bandBottom : marginBottom);
    // The band spans the full width from below the content margin to the bottom edge. A null
    // rectangle tells paintEvent that there is none.
    m_rcBand = band ? QRect(0, bottom + marginBottom, totalWidth, totalHeight - bottom - marginBottom) : QRect();
    setFixedSize(totalWidth, totalHeight);
}

// The low word holds the id and the high word the DC_HASDEFID mark, so a found default is told
// apart from 0, which means none. Hidden buttons do not count.
unsigned CMSGBox::GetDefID() const {
    for (const CButtonMBEx* b : m_buttons)
        if (b->IsDefault() && !b->isHidden())
            return unsigned(b->Id()) | (DC_HASDEFID << 16);
    return 0;
}

// Goes through the whole row, so the previous default loses its look in the same pass. An id that
// is not in the row leaves no default at all.
void CMSGBox::SetDefID(int id) {
    for (CButtonMBEx* b : m_buttons)
        b->SetDefault(b->Id() == id);
}

void CMSGBox::OnCommand(int id) {
    // Help leaves the box open: the callback gets the context id, or else the owner gets a
    // WhatsThis event at the cursor position.
    if (id == IDHELP) {
        if (m_params.lpfnMsgBoxCallback) {
            m_params.lpfnMsgBoxCallback(m_params.dwContextHelpId);
        } else if (m_params.hwndOwner) {
            QHelpEvent help(QEvent::WhatsThis, QPoint(), QCursor::pos());
            QCoreApplication::sendEvent(m_params.hwndOwner, &help);
        }
        return;
    }
    if (id == kCheckBoxId)
        return;
    // Escape and the close box arrive here as IDCANCEL even when the box has no such button.
    if (id == IDCANCEL && !m_bCanCancel)
        return;
    // Written before done, because the caller reads its variable as soon as exec returns.
    if (m_params.pCheckBoxResult && m_pCheckBox)
        *m_params.pCheckBoxResult = m_pCheckBox->isChecked() ? 1 : 0;
    // Escape on a lone OK box comes in as IDCANCEL, passes the check above and is reported as
    // IDOK, so the caller sees no id that the box did not offer.
    if ((m_nStyle & MB_TYPEMASK) == MB_OK && m_buttons.size() == 1)
        id = IDOK;
    done(id);
}

// Builds the box as plain text with CR LF line ends and rules between the parts. The button line
// of a Yes/No box reads "[ Yes ] [ No ] ", with the mnemonic marks removed.
QString CMSGBox::ContentsAsText() const {
    static const QString kLine = QStringLiteral("---------------------------\r\n");
    QString out = kLine + m_strCaption + QStringLiteral("\r\n") + kLine;
    if (!m_strInstruction.isEmpty())
        out += m_strInstruction + QStringLiteral("\r\n\r\n");
    out += m_strText + QStringLiteral("\r\n") + kLine;
    if (m_pCheckBox) {
        out += (m_pCheckBox->isChecked() ? QStringLiteral("[X] ") : QStringLiteral("[ ] ")) +
               WithoutMnemonics(m_strCheckBox) + QStringLiteral("\r\n") + kLine;
    }
    for (const CButtonMBEx* b : m_buttons)
        out += QStringLiteral("[ ") + WithoutMnemonics(b->text()) + QStringLiteral(" ] ");
    out += QStringLiteral("\r\n") + kLine;
    return out;
}

void CMSGBox::CopyToClipboard() const {
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setText(ContentsAsText());
}

void CMSGBox::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::ControlModifier) && (event->key() == Qt::Key_C || event->key() == Qt::Key_Insert))
        CopyToClipboard();
    switch (event->key()) {
    case Qt::Key_Escape: OnCommand(IDCANCEL); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // The focused button wins over the default one. Enter with neither of them is used up
        // without effect.
        if (auto* focused = qobject_cast<CButtonMBEx*>(focusWidget())) {
            OnCommand(focused->Id());
            return;
        }
        const unsigned def = GetDefID();
        // Masks off the DC_HASDEFID mark in the high word; OnCommand expects the bare id.
        if (def != 0)
            OnCommand(int(def & 0xFFFF));
        return;
    }
    default: break;
    }
    // Escape and Enter are handled above: QDialog's own handling of them must not run as well.
    QWidget::keyPressEvent(event); // NOLINT(bugprone-parent-virtual-call): skips QDialog on purpose
}

void CMSGBox::closeEvent(QCloseEvent* event) {
    // The close box is a Cancel; a box that cannot be cancelled stays.
    event->ignore();
    // When the cancel goes through, done hides the box by itself, so the event can stay ignored in
    // both cases.
    OnCommand(IDCANCEL);
}

void CMSGBox::mousePressEvent(QMouseEvent* event) {
    // A press on the client area outside the controls moves the box like its caption.
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        // Measured from the frame's corner because move() places the frame. Pressed at (520, 410)
        // with the frame at (500, 400), the offset is (20, 10); a pointer at (620, 460) then puts
        // the frame at (600, 450).
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void CMSGBox::mouseMoveEvent(QMouseEvent* event) {
    // Asking for the held button as well ends the drag even if the release never reached the box.
    if (m_bDragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void CMSGBox::mouseReleaseEvent(QMouseEvent* event) {
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

// Draws only what has no widget of its own; buttons and check box paint themselves. The background
// goes first, since the band, icon and texts lie on it.
void CMSGBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!m_rcBand.isNull())
        painter.fillRect(m_rcBand, palette().color(QPalette::AlternateBase));
    if (!m_icon.isNull())
        m_icon.paint(&painter, m_rcIcon);
    const int flags = TextFlags(m_params.bWordBreak, m_params.bExpandTabs);
    if (!m_strInstruction.isEmpty()) {
        painter.setFont(m_fontInstruction);
        painter.setPen(palette().color(QPalette::Link));
        painter.drawText(m_rcInstruction, flags, m_strInstruction);
    }
    painter.setFont(m_fontText);
    painter.setPen(palette().color(QPalette::WindowText));
    // Layout has already moved the rectangle for MB_RIGHT; the alignment flag also sets each
    // shorter line against its right edge.
    painter.drawText(m_rcText, flags | ((m_nStyle & MB_RIGHT) ? Qt::AlignRight : Qt::AlignLeft), m_strText);
}
