/*
 * Edits the font, size, angle, colour and styles of one chart text, writing each change at once to
 * the caller's format and, if there is one, to the chart. The constructor copies the format into
 * m_saved, whose values stay as they were at opening while the handlers set its change flags. OK
 * hands these flags to the format; Cancel and the close box use them to put the old values back.
 * Typing and focus loss meet in OnChangeSize and OnChangeAngle, which limit what the format and
 * the chart receive.
 */
#include "framework/controls/TextFormatDlg.h"

#include "framework/controls/ColorButton.h"
#include "framework/controls/DlgCtrlId.h"
#include "platform/ui/SpinButton.h"

#include "common/DebugTrace.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontComboBox>
#include <QGroupBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace {

// Dialog units of the layout to pixels for the dialog's 8-point font.
QRect Dlu(int x, int y, int w, int h) {
    // Multiplies before dividing, so the fraction is cut off only at the end: 249 by 148 units
    // give 373 by 240 pixels.
    return {x * 3 / 2, y * 13 / 8, w * 3 / 2, h * 13 / 8};
}

// Digits only, as a number-style edit: typed non-digits are refused.
class DigitsOnly : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (ev->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent*>(ev)->text();
            // Keys without printable text, such as Backspace and the arrows, pass. Pasted text
            // does not come as typed keys, so the code that reads the edit must still cope with
            // other characters.
            if (!text.isEmpty() && text[0].isPrint() && !text[0].isDigit())
                return true;
        }
        return QObject::eventFilter(obj, ev);
    }
};

// The edit's text read as an integer: leading digits with an optional sign, 0 without digits.
int TextToInt(const QString& text) {
    return static_cast<int>(std::strtol(text.toLatin1().constData(), nullptr, 10));
}

QColor RefToColor(COLORREF c) {
    return ColorFromRef(c);
}

COLORREF ColorToRef(const QColor& c) {
    // Red takes the lowest byte, then green, then blue: red 255, green 128 and blue 0 give
    // 0x0080FF.
    return COLORREF(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace

// The format must not be null, as it is copied here, and must outlive the dialog, which goes on
// writing to it. The chart and its window may be null.
CTextFormatDlg::CTextFormatDlg(_chart_text_format_* format, IChartTextTarget* chart, QWidget* chartWnd, QWidget* parent)
    : QDialog(parent), m_pFormat(format), m_saved(*format), m_pChart(chart), m_pChartWnd(chartWnd) {
    SetDlgCtrlID(this, 5125);
    setWindowTitle(QStringLiteral("FontFormat"));
    setFixedSize(Dlu(0, 0, 249, 148).size());
    const QImage icon = CUtilManager::GetInstance().GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QPixmap::fromImage(icon));

    auto* frame = new QGroupBox(QStringLiteral("Font Format"), this);
    frame->setGeometry(Dlu(11, 8, 226, 108));
    // A label keeps its place and grows to its text in the font used, centred on its row.
    const auto label = [this](const char* text, QRect r) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        const QFontMetrics fm(l->font());
        const int h = std::max(r.height(), fm.height());
        l->setGeometry(r.left(), r.center().y() - h / 2, std::max(r.width(), fm.horizontalAdvance(l->text())), h);
    };
    label("Font :", Dlu(26, 24, 27, 8));
    label("Size :", Dlu(26, 47, 27, 8));
    label("Color :", Dlu(26, 70, 27, 8));
    label("Angle :", Dlu(140, 47, 27, 8));

    m_face = new QFontComboBox(this);
    SetDlgCtrlID(m_face, 318);
    m_face->setGeometry(Dlu(57, 22, 167, 14));
    m_face->setFontFilters(QFontComboBox::AllFonts);
    m_face->setEditable(false);

    auto* digits = new DigitsOnly(this);
    m_size = new QLineEdit(this);
    SetDlgCtrlID(m_size, 5017);
    m_size->setGeometry(Dlu(57, 44, 53, 14));
    m_size->installEventFilter(digits);
    m_angle = new QLineEdit(this);
    SetDlgCtrlID(m_angle, 5018);
    m_angle->setGeometry(Dlu(171, 44, 53, 14));
    m_angle->installEventFilter(digits);

    m_color = new ColorButton(this);
    SetDlgCtrlID(m_color, 5010);
    m_color->setText(QStringLiteral("Button1"));
    m_color->setGeometry(Dlu(56, 67, 55, 14));

    const auto styleButton = [this](int id, const char* text, QRect r) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        SetDlgCtrlID(b, id);
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setGeometry(r);
        return b;
    };
    m_bold = styleButton(5001, "Bold", Dlu(139, 67, 85, 14));
    m_italic = styleButton(5002, "Italic", Dlu(26, 90, 85, 14));
    m_underline = styleButton(5003, "Underline", Dlu(139, 90, 85, 14));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetDlgCtrlID(ok, 5011);
    ok->setGeometry(Dlu(124, 126, 55, 14));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetDlgCtrlID(cancel, 5012);
    cancel->setGeometry(Dlu(183, 125, 55, 14));
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter could press one of
    // them.
    for (QPushButton* b : {ok, cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    m_color->setAutoDefault(false);

    // Initial values go in before any notification is connected.
    m_nSize = m_pFormat->nSize;
    m_nAngle = m_pFormat->nAngle;
    UpdateData(false);
    m_face->setCurrentFont(QFont(m_pFormat->strFaceName));
    m_color->SetColor(RefToColor(m_pFormat->clrText));
    m_bold->setChecked(m_pFormat->bBold != 0);
    m_italic->setChecked(m_pFormat->bItalic != 0);
    m_underline->setChecked(m_pFormat->bUnderline != 0);

    const CUtilManager& util = CUtilManager::GetInstance();
    // A window colour with a lightness below 128 counts as dark and selects the other pair of
    // images.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    const QImage normal = util.D2DGetBitmapFromPNG(dark ? 5121u : 5120u);
    const QImage checked = util.D2DGetBitmapFromPNG(dark ? 5119u : 5118u);
    if (!normal.isNull() || !checked.isNull()) {
        QIcon images;
        // The Off image belongs to an unchecked style button, the On image to a checked one;
        // either may be missing.
        if (!normal.isNull())
            images.addPixmap(QPixmap::fromImage(normal), QIcon::Normal, QIcon::Off);
        if (!checked.isNull())
            images.addPixmap(QPixmap::fromImage(checked), QIcon::Normal, QIcon::On);
        for (QPushButton* b : {m_bold, m_italic, m_underline})
            b->setIcon(images);
    }
    // With bStyle 0 the buttons still show the styles but cannot change them.
    if (m_pFormat->bStyle == 0) {
        for (QPushButton* b : {m_bold, m_italic, m_underline})
            b->setEnabled(false);
    }

    // Typing arrives through textChanged and leaving the edit through eventFilter; the handlers
    // tell the two apart by their argument, false or true.
    connect(m_size, &QLineEdit::textChanged, this, [this] { OnChangeSize(false); });
    connect(m_angle, &QLineEdit::textChanged, this, [this] { OnChangeAngle(false); });
    m_size->installEventFilter(this);
    m_angle->installEventFilter(this);
    // activated and clicked come from the user's action, not from setCurrentFont or setChecked, so
    // setting these controls in code does not count as a change.
    connect(m_face, &QFontComboBox::activated, this, [this] { OnSelchangeFont(); });
    connect(m_color, &ColorButton::colorChosen, this, &CTextFormatDlg::OnColor);
    connect(m_bold, &QPushButton::clicked, this, [this] { OnStyle(5001); });
    connect(m_italic, &QPushButton::clicked, this, [this] { OnStyle(5002); });
    connect(m_underline, &QPushButton::clicked, this, [this] { OnStyle(5003); });
    connect(ok, &QPushButton::clicked, this, &CTextFormatDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CTextFormatDlg::OnCancel);

    // The spins exist from here on; the edits' change handlers act only once they do.
    m_sizeSpin = new platform::ui::SpinButton(this);
    SetDlgCtrlID(m_sizeSpin, 321);
    m_sizeSpin->setGeometry(Dlu(111, 44, 10, 14));
    m_sizeSpin->SetBuddy(m_size);
    m_sizeSpin->SetRange(8, 50);
    m_sizeSpin->m_onDeltaPos = [this](int pos, int delta) { return OnDeltaposSize(pos, delta); };
    m_angleSpin = new platform::ui::SpinButton(this);
    SetDlgCtrlID(m_angleSpin, 322);
    m_angleSpin->setGeometry(Dlu(224, 44, 11, 14));
    m_angleSpin->SetBuddy(m_angle);
    m_angleSpin->SetRange(0, 359);
    m_angleSpin->m_onDeltaPos = [this](int pos, int delta) { return OnDeltaposAngle(pos, delta); };

    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

CTextFormatDlg::~CTextFormatDlg() {
    // The edits lose the focus while they are torn down; that is no user edit.
    m_size->removeEventFilter(this);
    m_angle->removeEventFilter(this);
    // The base class destroys the child edits after this class's own part is gone, and a late
    // textChanged must not run the handlers then.
    m_size->disconnect(this);
    m_angle->disconnect(this);
}

bool CTextFormatDlg::UpdateData(bool save) {
    if (!save) {
        // Writing only a differing text ends the loop in which setText fires textChanged and the
        // handler comes back here. It also leaves the cursor alone while the user types.
        if (m_size->text() != QString::number(m_nSize))
            m_size->setText(QString::number(m_nSize));
        if (m_angle->text() != QString::number(m_nAngle))
            m_angle->setText(QString::number(m_nAngle));
        return true;
    }
    const auto check = [this](QLineEdit* edit, int lower, int upper, int& out) {
        bool ok = false;
        // Stricter than TextToInt: the whole trimmed text must be a number, so "12a" fails here
        // where TextToInt gives 12. A failed check leaves the member unchanged.
        const int v = edit->text().trimmed().toInt(&ok);
        if (ok && v >= lower && v <= upper) {
            out = v;
            return true;
        }
        auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(),
                                    QStringLiteral("Please enter an integer between %1 and %2.").arg(lower).arg(upper),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("rangeMessage"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the box lives on the heap and deletes itself when closed.
        box->open();
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    // The && stops at a bad size, so one attempt shows at most one message and the focus stays on
    // the edit it is about.
    return check(m_size, 8, 1000, m_nSize) && check(m_angle, 0, 359, m_nAngle);
}

void CTextFormatDlg::SendSizeToChart() {
    if (!m_pChartWnd)
        return;
    // Old and new size are equal: the event only makes the chart window run its resize handling.
    // sendEvent delivers it before returning, so a local event is enough.
    QResizeEvent ev(m_pChartWnd->size(), m_pChartWnd->size());
    QCoreApplication::sendEvent(m_pChartWnd, &ev);
}

void CTextFormatDlg::OnChangeSize(bool killFocus) {
    if (!m_sizeSpin)
        return;
    const int n = TextToInt(m_size->text());
    const int size = std::clamp(n, 8, 50);
    // While typing, the raw number is kept so that the edit is not rewritten under the user: a "3"
    // on the way to "30" stays, while format and chart get 8. Leaving the edit at "3" puts the 8
    // into it. An emptied edit reads as 0 and shows "0".
    m_nSize = killFocus ? size : n;
    m_pFormat->nSize = size;
    if (m_pChart)
        m_pChart->SetTextSize(m_pFormat->nTextItem, size, -1);
    m_saved.bSizeChanged = 1;
    SendSizeToChart();
    UpdateData(false);
}

void CTextFormatDlg::OnChangeAngle(bool killFocus) {
    if (!m_angleSpin)
        return;
    const int a = TextToInt(m_angle->text());
    // An angle out of range goes to the opposite end, not the nearest: 400 becomes 0 and -5
    // becomes 359. As with the size, the edit takes the corrected number only on focus loss.
    const int angle = a < 0 ? 359 : (a < 360 ? a : 0);
    m_nAngle = killFocus ? angle : a;
    m_pFormat->nAngle = angle;
    if (m_pChart)
        m_pChart->SetTextAngle(m_pFormat->nTextItem, static_cast<float>(angle));
    m_saved.bAngleChanged = 1;
    SendSizeToChart();
    UpdateData(false);
}

bool CTextFormatDlg::OnDeltaposSize(int pos, int delta) {
    // At 50 a step of +1 stays at 50. The format and the chart are not written here; that happens
    // in OnChangeSize when the edit's text changes.
    m_nSize = std::clamp(pos + delta, 8, 50);
    SendSizeToChart();
    return false;
}

bool CTextFormatDlg::OnDeltaposAngle(int pos, int delta) {
    bool cancel = false;
    // A step past either end wraps: 359 and +1 give 0, 0 and -1 give 359. The spin is moved here
    // directly, so its own step is cancelled by returning true.
    if (pos == 359 && delta > 0) {
        m_nAngle = 0;
        m_angleSpin->SetPos(0);
        cancel = true;
    } else if (pos == 0 && delta < 0) {
        m_nAngle = 359;
        m_angleSpin->SetPos(359);
        cancel = true;
    } else {
        m_nAngle = pos + delta;
    }
    SendSizeToChart();
    return cancel;
}

void CTextFormatDlg::OnSelchangeFont() {
    m_pFormat->strFaceName = m_face->currentFont().family();
    if (m_pChart)
        m_pChart->SetTextFontName(m_pFormat->nTextItem, m_pFormat->strFaceName);
    m_saved.bFaceChanged = 1;
    SendSizeToChart();
}

void CTextFormatDlg::OnColor() {
    m_pFormat->clrText = ColorToRef(m_color->GetColor());
    if (m_pChart)
        m_pChart->SetTextColor(m_pFormat->nTextItem, m_pFormat->clrText, -1);
    // Colour and styles send no resize event, unlike face, size and angle; RestoreChanged keeps
    // the same split.
    m_saved.bColorChanged = 1;
}

void CTextFormatDlg::OnStyle(int id) {
    const int item = m_pFormat->nTextItem;
    if (id == 5001) {
        // A checkable button has already toggled when clicked arrives, so isChecked() gives the
        // new state.
        m_pFormat->bBold = m_bold->isChecked() ? 1 : 0;
        if (m_pChart)
            m_pChart->SetTextBold(item, m_pFormat->bBold);
        m_saved.bBoldChanged = 1;
    } else if (id == 5002) {
        m_pFormat->bItalic = m_italic->isChecked() ? 1 : 0;
        if (m_pChart)
            m_pChart->SetTextItalic(item, m_pFormat->bItalic);
        m_saved.bItalicChanged = 1;
    } else if (id == 5003) {
        m_pFormat->bUnderline = m_underline->isChecked() ? 1 : 0;
        if (m_pChart)
            m_pChart->SetTextUnderline(item, m_pFormat->bUnderline);
        m_saved.bUnderlineChanged = 1;
    }
}

void CTextFormatDlg::OnOK() {
    // The handlers mark changes only in m_saved, so the flags have to be copied for the caller to
    // see them. The values themselves are already in the format.
    m_pFormat->bStyle = m_saved.bStyle;
    m_pFormat->bFaceChanged = m_saved.bFaceChanged;
    m_pFormat->bSizeChanged = m_saved.bSizeChanged;
    m_pFormat->bAngleChanged = m_saved.bAngleChanged;
    m_pFormat->bColorChanged = m_saved.bColorChanged;
    m_pFormat->bBoldChanged = m_saved.bBoldChanged;
    m_pFormat->bItalicChanged = m_saved.bItalicChanged;
    m_pFormat->bUnderlineChanged = m_saved.bUnderlineChanged;
    // A failed check has shown its message, and the dialog stays open for a correction.
    if (!UpdateData(true))
        return;
    done(QDialog::Accepted);
}

// Works on the format and the chart alike and leaves unflagged fields alone. As m_saved keeps the
// values from opening, several edits are undone in one go: a size taken from 12 to 20 to 30
// returns to 12.
void CTextFormatDlg::RestoreChanged() {
    const int item = m_pFormat->nTextItem;
    IChartTextTarget* chart = m_pChart;
    if (m_saved.bFaceChanged) {
        m_pFormat->strFaceName = m_saved.strFaceName;
        if (chart)
            chart->SetTextFontName(item, m_saved.strFaceName);
    }
    if (m_saved.bSizeChanged) {
        m_pFormat->nSize = m_saved.nSize;
        if (chart)
            chart->SetTextSize(item, m_saved.nSize, -1);
    }
    if (m_saved.bAngleChanged) {
        m_pFormat->nAngle = m_saved.nAngle;
        if (chart)
            chart->SetTextAngle(item, static_cast<float>(m_saved.nAngle));
    }
    if (m_saved.bColorChanged) {
        m_pFormat->clrText = m_saved.clrText;
        if (chart)
            chart->SetTextColor(item, m_saved.clrText, -1);
    }
    if (m_saved.bBoldChanged) {
        m_pFormat->bBold = m_saved.bBold;
        if (chart)
            chart->SetTextBold(item, m_saved.bBold);
    }
    if (m_saved.bItalicChanged) {
        m_pFormat->bItalic = m_saved.bItalic;
        if (chart)
            chart->SetTextItalic(item, m_saved.bItalic);
    }
    if (m_saved.bUnderlineChanged) {
        m_pFormat->bUnderline = m_saved.bUnderline;
        if (chart)
            chart->SetTextUnderline(item, m_saved.bUnderline);
    }
    // Sent once, after the values are back, so the chart window does not handle a half-restored
    // text.
    if (m_saved.bFaceChanged || m_saved.bSizeChanged || m_saved.bAngleChanged)
        SendSizeToChart();
}

void CTextFormatDlg::OnCancel() {
    RestoreChanged();
    done(QDialog::Rejected);
}

void CTextFormatDlg::closeEvent(QCloseEvent* ev) {
    DebugTrace("[ %s ] Start.", "CTextFormatDlg::OnClose");
    // Closing a visible dialog undoes the edits as Cancel does. It has to come before the base
    // call, which hides the dialog.
    if (isVisible())
        RestoreChanged();
    DebugTrace("[ %s ] End.", "CTextFormatDlg::OnClose");
    QDialog::closeEvent(ev);
}

void CTextFormatDlg::keyPressEvent(QKeyEvent* ev) {
    const int key = ev->key();
    // Left to QDialog, Escape would call reject() rather than OnCancel, and Enter would look for a
    // default button.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        ev->accept(); // only the buttons and the close box end the dialog
        return;
    }
    QDialog::keyPressEvent(ev);
}

bool CTextFormatDlg::eventFilter(QObject* obj, QEvent* ev) {
    // Only watches: the event still goes on to the edit. This is the moment when a number out of
    // range is replaced in the edit itself.
    if (ev->type() == QEvent::FocusOut) {
        if (obj == m_size)
            OnChangeSize(true);
        else if (obj == m_angle)
            OnChangeAngle(true);
    }
    return QDialog::eventFilter(obj, ev);
}
