/*
 * Edits the correction values of one screen. Typing and the spins change only the texts:
 * OnEditUpdate passes each entry through CleanField, which the ROI properties dialog also uses for
 * its own fields. OnDefault and OnApply copy values into the screen's option record, and OnApply
 * also writes them to the database unless the camera is recording. OnOK is OnApply followed by
 * accept. On destruction the dialog posts a message to the notify window.
 */
#include "analysis/dialogs/TempCorrectionDlg.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/controls/DlgCtrlId.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/TextRoom.h"
#include "framework/db/DBManager.h"
#include "framework/db/SqlStatement.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

constexpr COLORREF kBorder = 0x828282; // RGB(130, 130, 130)
// The image processor refuses emissivity or transmission 0, which would leave the screen uncorrected.
constexpr float kLeastFactor = 0.01f;

// QString::asprintf ignores the locale, so the text has a decimal point, which CleanDecimal keeps
// and toFloat can read back.
QString Fixed2(double v) {
    return QString::asprintf("%.2f", v);
}

QString Lang(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

} // namespace

CTempCorrectionDlg::CTempCorrectionDlg(int screenIdx, CCameraDataInfo* camera, QWidget* parent,
                                       platform::ui::WindowHandle notify, CConfigMan* config, CDBManager* db)
    : CMeasureDialog(parent), m_nScreenIdx(screenIdx), m_pCamera(camera),
      m_pConfig(config ? config : &CConfigMan::GetInstance()), m_pDB(db), m_notify(std::move(notify)) {
    setObjectName(QString::number(kTemplateId));
    platform::ui::KeepCaptionFitted(this, Lang(50149), m_pConfig->GetScreenTitle(m_nScreenIdx));
    const QImage icon = CUtilManager::GetInstance().GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QPixmap::fromImage(icon));

    auto* grid = new QGridLayout;
    const auto makeEdit = [&](int id) {
        auto* edit = new CEditEx(this);
        SetDlgCtrlID(edit, id);
        edit->m_clrBorder = kBorder;
        edit->SetMargins(4, 4);
        return edit;
    };
    const auto makeLabel = [&](int id, const QString& text) {
        auto* label = new QLabel(text, this);
        SetDlgCtrlID(label, id);
        return label;
    };
    const QString celsius(QChar(0x2103));
    m_editEmissivity = makeEdit(5017);
    m_editAtmTemp = makeEdit(5018);
    m_editAtmTrans = makeEdit(5019);
    m_editZeroOffset = makeEdit(5020);
    m_spinEmissivity = new platform::ui::SpinButton(this);
    m_spinAtmTrans = new platform::ui::SpinButton(this);
    SetDlgCtrlID(m_spinEmissivity, 321);
    SetDlgCtrlID(m_spinAtmTrans, 322);
    grid->addWidget(makeLabel(5023, QStringLiteral("%1 ( 0 ~ 1 )").arg(Lang(50245))), 0, 0);
    grid->addWidget(m_editEmissivity, 0, 1);
    grid->addWidget(m_spinEmissivity, 0, 2);
    grid->addWidget(makeLabel(5024, QStringLiteral("%1 (%2)").arg(Lang(50246), celsius)), 1, 0);
    grid->addWidget(m_editAtmTemp, 1, 1);
    grid->addWidget(makeLabel(5025, QStringLiteral("%1 ( 0 ~ 1 )").arg(Lang(50247))), 2, 0);
    grid->addWidget(m_editAtmTrans, 2, 1);
    grid->addWidget(m_spinAtmTrans, 2, 2);
    grid->addWidget(makeLabel(337, QStringLiteral("%1 (%2)").arg(Lang(50248), celsius)), 3, 0);
    grid->addWidget(m_editZeroOffset, 3, 1);

    const auto makeButton = [&](int id, unsigned text) {
        auto* button = new QPushButton(Lang(text), this);
        SetDlgCtrlID(button, id);
        // With autoDefault on, a focused button would take Enter as a click before CMeasureDialog
        // could swallow it.
        button->setAutoDefault(false);
        return button;
    };
    m_btnDefault = makeButton(5010, 50252);
    m_btnApply = makeButton(5011, 50202);
    m_btnOK = makeButton(5012, 50203);
    connect(m_btnDefault, &QPushButton::clicked, this, [this] { OnDefault(); });
    connect(m_btnApply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_btnDefault);
    buttons->addStretch();
    buttons->addWidget(m_btnApply);
    buttons->addWidget(m_btnOK);
    grid->addLayout(buttons, 4, 0, 1, 3);
    setLayout(grid);
    // A few pixels beyond each label's text: a slightly wider face must not cut it.
    for (QLabel* l : findChildren<QLabel*>())
        platform::ui::GiveTextRoom(l);

    // Without an option record the fields stay empty, and OnApply later returns without doing
    // anything.
    if (_scr_option_info_* o = m_pConfig->GetOption(m_nScreenIdx)) {
        SetTexts(o->m_fEmissivity.load(), o->m_fAtmTemp.load(), o->m_fAtmTrans.load(),
                 QString::asprintf("%.0f", double(o->m_fZeroOffset.load())));
        m_spinEmissivity->SetRange(0, 100);
        m_spinAtmTrans->SetRange(0, 100);
    }
    // The spins step the edits' texts themselves; their own position never moves.
    m_spinEmissivity->m_onDeltaPos = [this](int, int delta) {
        OnSpinDelta(321, delta);
        return true;
    };
    m_spinAtmTrans->m_onDeltaPos = [this](int, int delta) {
        OnSpinDelta(322, delta);
        return true;
    };
    // Attached after SetTexts, so the opening values are shown as stored and do not pass through
    // the cleaning.
    for (CEditEx* edit : {m_editEmissivity, m_editAtmTemp, m_editAtmTrans, m_editZeroOffset})
        edit->m_pHandler = this;
}

// The edits outlive this class's part of the object, since QWidget's destructor deletes them
// later; without the reset they could call a handler that no longer exists.
CTempCorrectionDlg::~CTempCorrectionDlg() {
    constexpr const char* fn = "CTempCorrectionDlg::~CTempCorrectionDlg";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    for (CEditEx* edit : {m_editEmissivity, m_editAtmTemp, m_editAtmTrans, m_editZeroOffset})
        edit->m_pHandler = nullptr;
    // The QPointer becomes null once the widget is destroyed, so a receiver that handles the
    // message afterwards finds null instead of a dangling address.
    platform::ui::PostValue(m_notify, platform::ui::kWmUser + 7, QPointer<QWidget>(this), 6);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
}

// An unknown id gives null, which OnEditUpdate takes as a reason to ignore the call.
CEditEx* CTempCorrectionDlg::Edit(int id) const {
    switch (id) {
    case 5017: return m_editEmissivity;
    case 5018: return m_editAtmTemp;
    case 5019: return m_editAtmTrans;
    case 5020: return m_editZeroOffset;
    default: return nullptr;
    }
}

void CTempCorrectionDlg::SetTexts(float emissivity, float atmTemp, float atmTrans, const QString& zeroOffset) {
    m_editEmissivity->setText(Fixed2(double(emissivity)));
    m_editAtmTemp->setText(Fixed2(double(atmTemp)));
    m_editAtmTrans->setText(Fixed2(double(atmTrans)));
    m_editZeroOffset->setText(zeroOffset);
}

// Keeps ASCII digits, the first point and, if allowed, a minus in first place; other characters
// are dropped. "1.239" has its point at index 1, so the loop stops at index 4 and gives "1.23".
QString CTempCorrectionDlg::CleanDecimal(const QString& text, bool minus) {
    QString out;
    int point = -1;
    for (int i = 0; i < int(text.size()); ++i) {
        // The distance counts typed characters, including dropped ones: "1.a23" stops before the 3
        // and gives "1.2".
        if (point >= 0 && i - point > 2)
            break; // two decimals at most
        const QChar c = text[i];
        if (c == QLatin1Char('.') && point < 0) {
            point = i;
            out += c;
        } else if ((c.isDigit() && c.unicode() < 128) || (c == QLatin1Char('-') && minus && i == 0)) {
            out += c;
        }
    }
    return out;
}

// Drops a point like any other foreign character, so "1.5" becomes "15". The limit to ASCII
// matters because QChar::isDigit also accepts the digits of other scripts.
QString CTempCorrectionDlg::CleanInteger(const QString& text) {
    QString out;
    for (int i = 0; i < int(text.size()); ++i) {
        const QChar c = text[i];
        if ((c.isDigit() && c.unicode() < 128) || (c == QLatin1Char('-') && i == 0))
            out += c;
    }
    return out;
}

// Text within the range is returned as cleaned, not reformatted, so half-typed entries such as
// "0." or "-" survive while their value counts as 0. Only a value outside the range has its text
// replaced by the limit, with bound set.
CTempCorrectionDlg::Cleaned CTempCorrectionDlg::CleanField(Field field, const QString& typed) {
    Cleaned out;
    if (field == Field::ZeroOffset) {
        out.text = CleanInteger(typed);
        int v = out.text.toInt();
        // "-25" becomes -20 with the text "-20"; both -20 and 20 themselves are accepted.
        if (v < -20 || v > 20) {
            v = v < -20 ? -20 : 20;
            out.text = QString::asprintf("%d", v);
            out.bound = true;
        }
        out.value = float(v);
        return out;
    }
    out.text = CleanDecimal(typed, field == Field::AtmTemp);
    double v = out.text.toDouble();
    // Atmospheric temperature runs from -10 to 60, the two factors from 0 to 1: 75 degrees becomes
    // "60.00". The minus sign is kept only for the temperature, the one decimal field whose range
    // goes below zero.
    const double low = field == Field::AtmTemp ? -10.0 : 0.0, high = field == Field::AtmTemp ? 60.0 : 1.0;
    if (v < low || v > high) {
        v = v < low ? low : high;
        out.text = Fixed2(v);
        out.bound = true;
    }
    out.value = float(v);
    return out;
}

// Corrects the text only; the option record is untouched until OnDefault or OnApply. m_bCleaning
// blocks the nested call that setText can cause.
void CTempCorrectionDlg::OnEditUpdate(int id) {
    CEditEx* edit = Edit(id);
    if (!edit || m_bCleaning)
        return;
    const QString typed = edit->text();
    // Ids 5017 to 5020 map to Field 0 to 3 in declaration order, so neither the ids nor the enum
    // can be reordered alone.
    const Cleaned clean = CleanField(Field(id - 5017), typed);
    if (clean.text != typed) {
        m_bCleaning = true;
        edit->setText(clean.text);
        m_bCleaning = false;
    }
    if (clean.bound)
        edit->selectAll();
}

void CTempCorrectionDlg::OnSpinDelta(int id, int delta) {
    CEditEx* edit = id == 321 ? m_editEmissivity : m_editAtmTrans;
    float v = edit->text().toFloat() + (delta >= 0 ? 0.01f : -0.01f);
    v = std::clamp(v, kLeastFactor, 1.0f);
    edit->setText(Fixed2(double(v)));
}

// Takes effect on the option record at once, without waiting for Apply. This method runs no
// database statement; the values are written there by OnApply.
void CTempCorrectionDlg::OnDefault() {
    SetTexts(0.95f, 20.0f, 1.0f, QString::asprintf("%d", 0));
    if (_scr_option_info_* o = m_pConfig->GetOption(m_nScreenIdx)) {
        o->m_fEmissivity = 0.95f;
        o->m_fAtmTemp = 20.0f;
        o->m_fAtmTrans = 1.0f;
        o->m_fZeroOffset = 0.0f;
    }
}

// Commits in two stages: the option record is updated first, even during a recording, and then the
// database if no recording is running.
void CTempCorrectionDlg::OnApply() {
    _scr_option_info_* o = m_pConfig->GetOption(m_nScreenIdx);
    if (!o)
        return;
    // toFloat gives 0 for an empty or unreadable text, so a cleared factor ends up as 0.01 and a
    // cleared temperature or offset as 0.
    float emissivity = m_editEmissivity->text().toFloat();
    const float atmTemp = m_editAtmTemp->text().toFloat();
    float atmTrans = m_editAtmTrans->text().toFloat();
    const float zeroOffset = m_editZeroOffset->text().toFloat();
    // Typing stays free; the committed factor is never below what the image processor accepts.
    if (emissivity < kLeastFactor) {
        emissivity = kLeastFactor;
        m_editEmissivity->setText(Fixed2(double(emissivity)));
    }
    if (atmTrans < kLeastFactor) {
        atmTrans = kLeastFactor;
        m_editAtmTrans->setText(Fixed2(double(atmTrans)));
    }
    o->m_fEmissivity = emissivity;
    o->m_fAtmTemp = atmTemp;
    o->m_fAtmTrans = atmTrans;
    o->m_fZeroOffset = zeroOffset;
    // A missing camera counts as not recording, so the values are stored.
    if (!(m_pCamera && m_pCamera->IsRecording())) {
        // The program's database is fetched only here, when a statement is about to run and the
        // constructor was given none.
        CDBManager& db = m_pDB ? *m_pDB : CDBManager::GetInstance();
        db.ExecuteQuery(
            SqlStatement("UPDATE CONFIG_INFO SET EMISSIVITY = ?, ATM_TEMP = ?, ATM_TRANS = ?, "
                         "ZERO_OFFSET = ? WHERE GROUP_ID = ? AND CAMERA_ID = ?",
                         {SqlRealText(emissivity, 2), SqlRealText(atmTemp, 2), SqlRealText(atmTrans, 2),
                          std::int64_t(zeroOffset), o->m_strGroupID.toStdString(), o->m_strCameraID.toStdString()}),
            false);
    }
}

// Closes the dialog even when OnApply found no option record.
void CTempCorrectionDlg::OnOK() {
    OnApply();
    accept();
}

// Applies nothing: texts not yet applied are lost, while values set by Default or Apply remain.
void CTempCorrectionDlg::closeEvent(QCloseEvent* ev) {
    constexpr const char* fn = "CTempCorrectionDlg::OnClose";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    QDialog::closeEvent(ev);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
}
