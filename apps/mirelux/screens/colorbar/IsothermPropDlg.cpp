/*
 * Edits one isotherm in place while the dialog is open, so each change takes effect at once and is
 * stored or undone at the end. A handler reads the edits into strings with UpdateData(true),
 * changes the struct behind m_pIsoInfo, passes it on through ApplyToCamera and writes the texts
 * back with UpdateData(false). OnInitDialog keeps a copy of the struct, and the change flags tell
 * Revert which fields to take from it. OK checks the bounds and stores the slot, while Cancel and
 * closing the window revert. The isotherm and colour bar pointers have to be set before the first
 * show.
 */
#include "screens/colorbar/IsothermPropDlg.h"

#include "screens/colorbar/ColorBarCtrl.h"
#include "framework/controls/ColorButton.h"
#include "framework/controls/DlgCtrlId.h"

#include "common/DebugTrace.h"
#include "framework/msgbox/MSGBox.h"
#include "framework/util/UtilManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QStyle>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include <charconv>
#include <climits>
#include <cmath>

namespace {

QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// The decimal separator is a point whatever the system locale, which is what NumberPrefix and
// from_chars read back.
QString Fixed3(float v) {
    return QString::asprintf("%.3f", double(v));
}

// The longest leading part of `text` that reads as a number (leading blanks skipped).
std::string NumberPrefix(const QString& text) {
    // Takes one sign, then digits and points: "12.5 C" gives "12.5", "1e5" gives "1" and "abc"
    // gives an empty string. A lone sign or a second point can still come through, and from_chars
    // deals with those.
    const std::string s = text.trimmed().toStdString();
    std::size_t n = 0;
    if (n < s.size() && (s[n] == '-' || s[n] == '+'))
        ++n;
    while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.'))
        ++n;
    return s.substr(0, n);
}

} // namespace

// Text without a number gives 0, as does one too large for a double. The plus sign is removed
// because from_chars does not accept it. The clamp comes before the cast because a double outside
// the range of float must not be converted.
float IsoTextToFloat(const QString& text) {
    std::string s = NumberPrefix(text);
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    (void)end;
    if (ec != std::errc() || !std::isfinite(v))
        return 0.0f;
    return float(std::clamp(v, -3.0e38, 3.0e38));
}

// Parsing stops at the point, so "12.9" gives 12. Unlike the float version, a number too large
// even for long long saturates by its sign instead of becoming 0, so a long row of digits still
// counts as too high in OnEditChange.
int IsoTextToInt(const QString& text) {
    std::string s = NumberPrefix(text);
    if (!s.empty() && s[0] == '+')
        s.erase(0, 1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    (void)end;
    if (ec == std::errc::result_out_of_range)
        return !s.empty() && s[0] == '-' ? INT_MIN : INT_MAX;
    if (ec != std::errc())
        return 0;
    return int(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Decides by key code alone, without modifiers, so Ctrl+C counts as the letter C and is not let
// through. eventFilter drops the keys refused here before the edit sees them.
bool IsBoundEditKey(int key) {
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Period:
    case Qt::Key_Minus: return true;
    default: return key >= Qt::Key_0 && key <= Qt::Key_9;
    }
}

CIsothermPropDlg::CIsothermPropDlg(QWidget* parent) : QDialog(parent) {
    SetDlgCtrlID(this, 5027);
    setWindowModality(Qt::WindowModal);
    auto* grid = new QGridLayout(this);
    // The ids matter later: OnInitDialog finds the labels by these numbers as object names and
    // uses the result unchecked, and OnEditChange tells the bounds apart by 5018 and 5019.
    const auto label = [this](int id) {
        auto* l = new QLabel(this);
        SetDlgCtrlID(l, id);
        return l;
    };
    const auto edit = [this](int id) {
        auto* e = new CEditEx(this);
        SetDlgCtrlID(e, id);
        return e;
    };
    QLabel* title = label(364);
    QLabel* nameLabel = label(5023);
    QLabel* colourLabel = label(5024);
    QLabel* boundsLabel = label(5025);
    m_edName = edit(5017);
    m_edUpper = edit(5018);
    m_edLower = edit(5019);
    m_btnColor = new ColorButton(this);
    SetDlgCtrlID(m_btnColor, 5010);
    m_cbTrackBy = new QComboBox(this);
    SetDlgCtrlID(m_cbTrackBy, 318);
    m_chkAbove = new QCheckBox(this);
    SetDlgCtrlID(m_chkAbove, 5001);
    m_chkBelow = new QCheckBox(this);
    SetDlgCtrlID(m_chkBelow, 5002);
    m_btnOK = new QPushButton(this);
    SetDlgCtrlID(m_btnOK, 5012);
    m_btnCancel = new QPushButton(this);
    SetDlgCtrlID(m_btnCancel, 5011);
    // Enter runs OK once through the key handling; no button is the dialog's default.
    for (QPushButton* b : {static_cast<QPushButton*>(m_btnColor), m_btnOK, m_btnCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    grid->addWidget(title, 0, 0, 1, 3);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(m_edName, 1, 1, 1, 2);
    grid->addWidget(colourLabel, 2, 0);
    grid->addWidget(m_btnColor, 2, 1);
    grid->addWidget(m_cbTrackBy, 2, 2);
    grid->addWidget(boundsLabel, 3, 0);
    grid->addWidget(m_edUpper, 3, 1);
    grid->addWidget(m_chkAbove, 3, 2);
    grid->addWidget(m_edLower, 4, 1);
    grid->addWidget(m_chkBelow, 4, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    grid->addLayout(buttons, 5, 0, 1, 3);

    connect(m_btnColor, &ColorButton::colorChosen, this, &CIsothermPropDlg::OnBnClickedColor);
    // The clicked and activated signals come from user actions only, so the setChecked and
    // setCurrentIndex calls in this class do not re-enter the handlers.
    connect(m_chkAbove, &QCheckBox::clicked, this, &CIsothermPropDlg::OnBnClickedAbove);
    connect(m_chkBelow, &QCheckBox::clicked, this, &CIsothermPropDlg::OnBnClickedBelow);
    connect(m_cbTrackBy, &QComboBox::activated, this, &CIsothermPropDlg::OnCbnSelchangeTrackBy);
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, &CIsothermPropDlg::OnCancel);
    // Only the two bound edits need the key filter; OnInitDialog makes the name edit read-only.
    for (CEditEx* e : {m_edUpper, m_edLower})
        e->installEventFilter(this);
}

// The parent is told on destruction, not on accept or reject, so the notice does not depend on how
// the dialog ended.
CIsothermPropDlg::~CIsothermPropDlg() {
    const char* fn = "CIsothermPropDlg::OnDestroy";
    DebugTrace("[ %s ] Start.", fn);
    platform::ui::PostValue(m_hParent, kMsgDialogClosed, QPointer<QWidget>(this), 7);
    DebugTrace("[ %s ] End.", fn);
}

// Initialisation waits for the first show because the constructor does not set the isotherm and
// colour bar pointers. The flag keeps a second show from adding the combo items again or replacing
// the saved copy with edited values.
void CIsothermPropDlg::showEvent(QShowEvent* ev) {
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(ev);
}

void CIsothermPropDlg::OnInitDialog() {
    setWindowTitle(QStringLiteral("%1 %2").arg(Text(50347), Text(50166)));
    const QImage icon = CUtilManager::GetInstance().GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    findChild<QLabel*>(QStringLiteral("364"))->setText(QStringLiteral("%1 %2").arg(Text(50347), Text(50166)));
    findChild<QLabel*>(QStringLiteral("5023"))->setText(Text(50237));
    findChild<QLabel*>(QStringLiteral("5024"))->setText(Text(50196));
    findChild<QLabel*>(QStringLiteral("5025"))->setText(Text(50348));
    m_chkAbove->setText(Text(50349));
    m_chkBelow->setText(Text(50350));
    m_btnOK->setText(Text(50203));
    m_btnCancel->setText(Text(50201));
    m_edName->setReadOnly(true);
    // Without an isotherm only the fixed texts are filled in. The editing handlers, OnOK and
    // Revert test the same pointer and do nothing.
    if (!m_pIsoInfo)
        return;
    _isotherm_info_& iso = *m_pIsoInfo;
    m_strName = QStringLiteral("Isotherm %1").arg(iso.m_nIndex + 1);
    m_btnColor->SetColor(ColorFromRef(iso.m_color));
    m_btnColor->m_strOtherLabel = Text(50197);
    // Item texts: 50196 is the colour label's text, so the by-value item takes 50234.
    m_cbTrackBy->addItem(Text(50234));
    m_cbTrackBy->addItem(Text(50348));
    // Item 0 tracks by grey value and item 1 by temperature, so the combo index equals m_nTrackBy.
    // The selection is remembered so that choosing the same item again converts nothing.
    m_nTrackBySel = iso.m_nTrackBy ? 1 : 0;
    m_cbTrackBy->setCurrentIndex(m_nTrackBySel);
    WriteBoundTexts();
    // Type 2 is open at the top and type 3 at the bottom, so that bound is fixed to the end of the
    // range and its edit is disabled.
    if (iso.m_nType == 2) {
        m_chkAbove->setChecked(true);
        m_edUpper->setEnabled(false);
    } else if (iso.m_nType == 3) {
        m_chkBelow->setChecked(true);
        m_edLower->setEnabled(false);
    }
    // Two kinds of copy: m_saved stays as it is for Revert, while the four single values are what
    // Toggle puts back when a box is cleared, and Toggle overwrites them as boxes are ticked.
    m_saved = iso;
    m_fSavedUpperTemp = iso.m_fHighTemp;
    m_fSavedLowerTemp = iso.m_fLowTemp;
    m_nSavedUpperVal = iso.m_nHighGrey;
    m_nSavedLowerVal = iso.m_nLowGrey;
    const QPalette pal = palette();
    // COLORREF holds red in the lowest byte: red 255, green 128, blue 0 becomes 0x0080FF.
    const auto ref = [](const QColor& c) { return COLORREF(c.red() | (c.green() << 8) | (c.blue() << 16)); };
    for (CEditEx* e : {m_edName, m_edUpper, m_edLower}) {
        e->m_clrText = ref(pal.color(QPalette::Text));
        e->m_clrBack = ref(pal.color(QPalette::Base));
        e->m_clrDisabledBack = ref(pal.color(QPalette::Window));
        e->m_clrBorder = 0x828282;
        e->SetMargins(4, 4);
    }
    // The bound edits take a whole "%.3f" value of four digits before the point; the track-by combo its
    // widest item. The dialog was sized before these texts, so it grows to them now.
    for (CEditEx* e : {m_edUpper, m_edLower}) {
        const QMargins m = e->textMargins();
        const int frame = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, e);
        constexpr int kInnerMargin = 2;
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-0000.000")) + m.left() + m.right() +
                           2 * (frame + kInnerMargin));
    }
    m_cbTrackBy->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The layout is activated first so that sizeHint counts the new minimum widths; expandedTo
    // lets the dialog grow but not shrink.
    layout()->activate();
    resize(size().expandedTo(sizeHint()));
    UpdateData(false);
    // The handler is attached last, after the first texts are written, so filling the edits is not
    // reported as a user's change.
    for (CEditEx* e : {m_edName, m_edUpper, m_edLower})
        e->m_pHandler = this;
}

// Moves text only, between the edits and the strings. Parsing and range checks are left to the
// handlers.
void CIsothermPropDlg::UpdateData(bool save) {
    if (save) {
        m_strName = m_edName->text();
        m_strUpper = m_edUpper->text();
        m_strLower = m_edLower->text();
        return;
    }
    // Writing the texts raises the edits' change notices; those are not the user's edits.
    m_bRefreshing = true;
    // setText would move the cursor to the end, so an edit that already shows the right text is
    // left alone while the user types in it.
    if (m_edName->text() != m_strName)
        m_edName->setText(m_strName);
    if (m_edUpper->text() != m_strUpper)
        m_edUpper->setText(m_strUpper);
    if (m_edLower->text() != m_strLower)
        m_edLower->setText(m_strLower);
    m_bRefreshing = false;
}

// Fills only the strings, from the pair of bounds in use; the caller follows with
// UpdateData(false) to show them. The isotherm pointer must not be null here.
void CIsothermPropDlg::WriteBoundTexts() {
    const _isotherm_info_& iso = *m_pIsoInfo;
    if (ByTemp()) {
        m_strUpper = Fixed3(iso.m_fHighTemp);
        m_strLower = Fixed3(iso.m_fLowTemp);
    } else {
        m_strUpper = QString::number(iso.m_nHighGrey);
        m_strLower = QString::number(iso.m_nLowGrey);
    }
}

// The colour bar is preferred because its ApplySlot covers the database as well as the camera. It
// receives just the index, so the edits reach it through the slot that m_pIsoInfo points to.
void CIsothermPropDlg::ApplyToCamera() {
    if (m_pColorBar && m_pIsoInfo)
        m_pColorBar->ApplySlot(m_pIsoInfo->m_nIndex);
    else if (m_pCameraData && m_pIsoInfo)
        m_pCameraData->SetIsoTherm(*m_pIsoInfo);
}

void CIsothermPropDlg::OnBnClickedColor() {
    if (!m_pIsoInfo)
        return;
    const QColor c = m_btnColor->GetColor();
    m_pIsoInfo->m_color = COLORREF(c.red() | (c.green() << 8) | (c.blue() << 16));
    m_bColorChanged = 1;
    ApplyToCamera();
}

void CIsothermPropDlg::OnCbnSelchangeTrackBy() {
    if (!m_pIsoInfo || !m_pColorBar)
        return;
    const int current = m_cbTrackBy->currentIndex();
    DebugTrace("TrackByValue : %d, m_cbVal1.GetCurSel() : %d", m_nTrackBySel, current);
    UpdateData(true);
    if (current == m_nTrackBySel)
        return;
    _isotherm_info_& iso = *m_pIsoInfo;
    const int type = iso.m_nType;
    const float rangeLow = m_pColorBar->RangeLow(), rangeHigh = m_pColorBar->RangeHigh();
    if (current == 1) {
        iso.m_nTrackBy = 1;
        // A grey value becomes a temperature by way of its row on the bar, so the result is as
        // fine as the bar is tall. The ends skip that step: on a scale from 20 to 40, an upper
        // value of 255 gives exactly 40.000 and a lower value of 0 gives 20.000. An open side also
        // takes its end, whatever its text says.
        const int u = IsoTextToInt(m_strUpper), l = IsoTextToInt(m_strLower);
        const float upper = (u == 255 || type == 2)
                                ? rangeHigh
                                : m_pColorBar->TempFromY(m_pColorBar->YFromValue(std::clamp(u, 0, 255)));
        const float lower =
            (l == 0 || type == 3) ? rangeLow : m_pColorBar->TempFromY(m_pColorBar->YFromValue(std::clamp(l, 0, 255)));
        m_strUpper = Fixed3(upper);
        m_strLower = Fixed3(lower);
        iso.m_fHighTemp = upper;
        iso.m_fLowTemp = lower;
    } else {
        iso.m_nTrackBy = 0;
        // The way back also goes through the bar's rows, with 255 and 0 taken directly for the
        // ends and open sides. Switching to and fro can therefore shift a bound slightly. Only the
        // pair now in use is written; the temperatures stay in the struct.
        const float u = IsoTextToFloat(m_strUpper), l = IsoTextToFloat(m_strLower);
        const int upper = (u == rangeHigh || type == 2) ? 255 : m_pColorBar->ValueFromY(m_pColorBar->YFromTemp(u));
        const int lower = (l == rangeLow || type == 3) ? 0 : m_pColorBar->ValueFromY(m_pColorBar->YFromTemp(l));
        m_strUpper = QString::number(upper);
        m_strLower = QString::number(lower);
        iso.m_nHighGrey = upper;
        iso.m_nLowGrey = lower;
    }
    m_nTrackBySel = current;
    m_bTrackByChanged = 1;
    ApplyToCamera();
    UpdateData(false);
}

void CIsothermPropDlg::OnBnClickedAbove() {
    Toggle(true);
}

void CIsothermPropDlg::OnBnClickedBelow() {
    Toggle(false);
}

// The above box and its mirror, the below box.
void CIsothermPropDlg::Toggle(bool above) {
    if (!m_pIsoInfo || !m_pColorBar)
        return;
    _isotherm_info_& iso = *m_pIsoInfo;
    UpdateData(true);
    QCheckBox* mine = above ? m_chkAbove : m_chkBelow;
    QCheckBox* other = above ? m_chkBelow : m_chkAbove;
    CEditEx* myEdit = above ? m_edUpper : m_edLower;
    CEditEx* otherEdit = above ? m_edLower : m_edUpper;
    myEdit->setEnabled(!mine->isChecked());
    if (mine->isChecked()) {
        // The boxes exclude each other. The other side gets its remembered bound back first;
        // otherwise it would stay at the end of the range although its edit is enabled again.
        if (other->isChecked()) {
            other->setChecked(false);
            otherEdit->setEnabled(true);
            if (above) {
                iso.m_fLowTemp = m_fSavedLowerTemp;
                iso.m_nLowGrey = m_nSavedLowerVal;
            } else {
                iso.m_fHighTemp = m_fSavedUpperTemp;
                iso.m_nHighGrey = m_nSavedUpperVal;
            }
        }
        if (above) {
            // The bound is remembered before the range end replaces it. With 30 to 35 on a scale
            // from 20 to 40, ticking above keeps 35 and sets 40 and grey 255; clearing the box
            // brings 35 back and makes the type 1 again.
            m_fSavedUpperTemp = iso.m_fHighTemp;
            m_nSavedUpperVal = iso.m_nHighGrey;
            iso.m_nType = 2;
            iso.m_fHighTemp = m_pColorBar->RangeHigh();
            iso.m_nHighGrey = 255;
        } else {
            m_fSavedLowerTemp = iso.m_fLowTemp;
            m_nSavedLowerVal = iso.m_nLowGrey;
            iso.m_nType = 3;
            iso.m_fLowTemp = m_pColorBar->RangeLow();
            iso.m_nLowGrey = 0;
        }
    } else {
        iso.m_nType = other->isChecked() ? (above ? 3 : 2) : 1;
        if (above) {
            iso.m_fHighTemp = m_fSavedUpperTemp;
            iso.m_nHighGrey = m_nSavedUpperVal;
        } else {
            iso.m_fLowTemp = m_fSavedLowerTemp;
            iso.m_nLowGrey = m_nSavedLowerVal;
        }
    }
    ApplyToCamera();
    // Both texts are rewritten from the struct, since ticking one box can change the bounds on
    // both sides.
    WriteBoundTexts();
    if (above) {
        m_bAboveToggled = 1;
        m_bUpperChanged = 1;
    } else {
        m_bBelowToggled = 1;
        m_bLowerChanged = 1;
    }
    UpdateData(false);
}

void CIsothermPropDlg::OnEditChange(int id) {
    if (m_bRefreshing || !m_pIsoInfo || !m_pColorBar || (id != 5018 && id != 5019))
        return;
    UpdateData(true);
    // A reference to the member string, so a corrected text assigned below reaches the edit
    // through UpdateData(false).
    QString& text = id == 5018 ? m_strUpper : m_strLower;
    // An emptied edit leaves the bound as it was, so the user can clear it and type a new number
    // without the isotherm jumping to 0.
    if (text.isEmpty())
        return;
    (id == 5018 ? m_bUpperChanged : m_bLowerChanged) = 1;
    _isotherm_info_& iso = *m_pIsoInfo;
    bool corrected = false;
    if (ByTemp()) {
        float v = IsoTextToFloat(text);
        const float low = m_pColorBar->RangeLow(), high = m_pColorBar->RangeHigh();
        // Each bound is held to the scale on its own: 45 on a scale from 20 to 40 becomes 40.000.
        // Whether lower is below upper is checked only in OnOK, since the two may cross while
        // being edited.
        if (v > high || v < low) {
            v = v > high ? high : low;
            text = Fixed3(v);
            corrected = true;
        }
        (id == 5018 ? iso.m_fHighTemp : iso.m_fLowTemp) = v;
    } else {
        int v = IsoTextToInt(text);
        // Grey values are limited to 0 to 255 in the same way: 300 becomes 255 and -4 becomes 0.
        if (v >= 256 || v < 0) {
            v = v >= 256 ? 255 : 0;
            text = QString::number(v);
            corrected = true;
        }
        (id == 5018 ? iso.m_nHighGrey : iso.m_nLowGrey) = v;
    }
    UpdateData(false);
    // A corrected text is selected so that the next key replaces it instead of adding to it.
    if (corrected) {
        if (m_bUpperChanged)
            m_edUpper->selectAll();
        if (m_bLowerChanged)
            m_edLower->selectAll();
    }
    ApplyToCamera();
}

bool CIsothermPropDlg::OnOK() {
    if (m_bEnded || !m_pIsoInfo)
        return false;
    UpdateData(true);
    // Compares the texts as numbers in the unit in use, and equal bounds are refused too: 30.000
    // and 30.000 keeps the dialog open. An empty text counts as 0.
    const bool valid = ByTemp() ? IsoTextToFloat(m_strLower) < IsoTextToFloat(m_strUpper)
                                : IsoTextToInt(m_strLower) < IsoTextToInt(m_strUpper);
    if (!valid) {
        MSGBox(this, QStringLiteral("Minimum Out of Range."), QStringLiteral("IsothermPropDlg"), 48);
        return false;
    }
    DebugTrace("edVal2 : %s,  edVal3 : %s", m_strUpper.toUtf8().constData(), m_strLower.toUtf8().constData());
    // The struct already holds the edits, so only the database update remains. m_bEnded is set
    // before accept so that a close event that follows cannot revert what was just stored.
    if (m_pColorBar)
        m_pColorBar->StoreSlot(m_pIsoInfo->m_nIndex);
    m_bEnded = true;
    accept();
    return true;
}

// Puts back only the groups of fields whose flag is set. Each value comes from the same untouched
// copy, so overlapping flags and the order of the blocks make no difference.
void CIsothermPropDlg::Revert() {
    if (!m_pIsoInfo || m_bEnded)
        return;
    _isotherm_info_& iso = *m_pIsoInfo;
    if (m_bColorChanged)
        iso.m_color = m_saved.m_color;
    // Both pairs are restored, because switching to and fro rewrites the temperatures as well as
    // the grey values.
    if (m_bTrackByChanged) {
        iso.m_nTrackBy = m_saved.m_nTrackBy;
        iso.m_fHighTemp = m_saved.m_fHighTemp;
        iso.m_fLowTemp = m_saved.m_fLowTemp;
        iso.m_nHighGrey = m_saved.m_nHighGrey;
        iso.m_nLowGrey = m_saved.m_nLowGrey;
    }
    if (m_bAboveToggled) {
        iso.m_nType = m_saved.m_nType;
        iso.m_fHighTemp = m_saved.m_fHighTemp;
        iso.m_nHighGrey = m_saved.m_nHighGrey;
    }
    if (m_bBelowToggled) {
        iso.m_nType = m_saved.m_nType;
        iso.m_fLowTemp = m_saved.m_fLowTemp;
        iso.m_nLowGrey = m_saved.m_nLowGrey;
    }
    if (m_bUpperChanged) {
        iso.m_fHighTemp = m_saved.m_fHighTemp;
        iso.m_nHighGrey = m_saved.m_nHighGrey;
    }
    if (m_bLowerChanged) {
        iso.m_fLowTemp = m_saved.m_fLowTemp;
        iso.m_nLowGrey = m_saved.m_nLowGrey;
    }
    ApplyToCamera();
}

void CIsothermPropDlg::OnCancel() {
    // Revert must run before m_bEnded is set, since it does nothing once the dialog has ended.
    Revert();
    m_bEnded = true;
    reject();
}

// Closing the window counts as Cancel. After OK or Cancel the flag is already set and Revert
// returns at once, so stored edits survive.
void CIsothermPropDlg::closeEvent(QCloseEvent* ev) {
    Revert();
    m_bEnded = true;
    QDialog::closeEvent(ev);
}

void CIsothermPropDlg::keyPressEvent(QKeyEvent* ev) {
    switch (ev->key()) {
    // Left to QDialog, Escape would call reject directly and skip Revert, leaving the edits in
    // place.
    case Qt::Key_Escape: ev->accept(); return; // the dialog does not close on Escape
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ev->accept();
        OnOK();
        return;
    default: QDialog::keyPressEvent(ev);
    }
}

bool CIsothermPropDlg::eventFilter(QObject* watched, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress && (watched == m_edUpper || watched == m_edLower)) {
        auto* key = static_cast<QKeyEvent*>(ev);
        // Handled here and reported as consumed; otherwise the line edit would pass Enter on to
        // the dialog and OnOK would run a second time.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            keyPressEvent(key);
            return true;
        }
        // This stops typed keys only. Text pasted from the edit's context menu does not pass here,
        // so OnEditChange and the parsers still have to cope with arbitrary input.
        if (!IsBoundEditKey(key->key()))
            return true;
    }
    return QDialog::eventFilter(watched, ev);
}
