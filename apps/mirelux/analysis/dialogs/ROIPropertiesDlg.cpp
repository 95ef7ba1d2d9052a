/*
 * Edits one ROI's record live while the dialog is open. The constructor copies the record into
 * m_roiOrg; after that an editing handler first raises its group's change flag and then sends a
 * small change through Write, which asks StillThere before touching the record. The flags drive
 * the rest: Reapply repeats the flagged groups after a camera reload, and RestoreOriginal puts the
 * same groups back from m_roiOrg. OnBtnOK checks a changed name, raises factors that are too small
 * and stores a fresh copy of the record. m_bDone tells closeEvent that the dialog has already been
 * settled.
 */
#include "analysis/dialogs/ROIPropertiesDlg.h"

#include "analysis/dialogs/TempCorrectionDlg.h"
#include "framework/controls/FieldLength.h"
#include "analysis/roi/VantorROI.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/controls/ColorButton.h"
#include "framework/controls/DlgCtrlId.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"
#include "platform/ui/TextRoom.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include <cmath>

namespace {

// The image processor refuses a factor of 0, which would leave the ROI uncorrected.
constexpr float kLeastFactor = 0.01f;

QString Lang(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// QString::asprintf ignores the locale, so the decimal mark is a point, the one CleanDecimal
// keeps.
QString Fixed2(double v) {
    return QString::asprintf("%.2f", v);
}

// Packs red into the low byte, green above it and blue above that; alpha is dropped. QColor(255,
// 128, 0) gives 255 + 128 * 256 = 33023, which is 0x0080FF.
std::uint32_t ColorRefOf(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

} // namespace

// All controls are built before the ROI is looked up, because the destructor walks the five edits
// even when no ROI was found. From there the order matters: take the snapshot, fill the controls,
// then attach the handlers.
CROIPropertiesDlg::CROIPropertiesDlg(int screenIdx, CVantorROI* roiSet, QWidget* parent)
    : CMeasureDialog(parent), m_nScreenIdx(screenIdx), m_pROISet(roiSet) {
    setObjectName(QString::number(kTemplateId));
    setWindowTitle(Lang(50235));
    const QImage icon = CUtilManager::GetInstance().GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QPixmap::fromImage(icon));

    auto* grid = new QGridLayout;
    const auto label = [&](int id, const QString& text, int row, int column) {
        auto* l = new QLabel(text, this);
        SetDlgCtrlID(l, id);
        grid->addWidget(l, row, column);
    };
    const auto edit = [&](int id, int row) {
        auto* e = new CEditEx(this);
        SetDlgCtrlID(e, id);
        e->m_clrBorder = 0x828282;
        e->SetMargins(5, 5);
        // The column span of 2 matches the three columns that the min/max radio buttons take in
        // row 6.
        grid->addWidget(e, row, 1, 1, 2);
        return e;
    };
    const auto check = [&](int id, unsigned text, int row, int column) {
        auto* c = new QCheckBox(Lang(text), this);
        SetDlgCtrlID(c, id);
        grid->addWidget(c, row, column);
        return c;
    };
    const QString celsius(QChar(0x2103));
    label(5023, Lang(50236), 0, 0);
    label(5024, Lang(50237), 1, 0);
    m_editName = edit(5017, 1);
    label(5025, Lang(50196), 2, 0);
    m_btnColor = new ColorButton(this);
    SetDlgCtrlID(m_btnColor, 5010);
    m_btnColor->m_strOtherLabel = Lang(50197);
    grid->addWidget(m_btnColor, 2, 1);
    label(338, Lang(50244), 3, 0);
    m_chkShowName = check(5001, 50238, 4, 0);
    m_chkMinMax = check(5002, 50119, 5, 0);
    m_chkMinMaxTemp = check(5003, 50240, 5, 1);
    auto* modes = new QButtonGroup(this);
    // Button i stands for the value i + 1 in ROI_SHOW_MINMAX, where 0 means off.
    for (int i = 0; i < 3; ++i) {
        m_rdoMinMax[i] = new QRadioButton(Lang(unsigned(50241 + i)), this);
        SetDlgCtrlID(m_rdoMinMax[i], 322 + i);
        modes->addButton(m_rdoMinMax[i]);
        grid->addWidget(m_rdoMinMax[i], 6, i);
    }
    label(337, Lang(50239), 7, 0);
    m_chkLocal = check(5004, 50249, 8, 0);
    label(339, QStringLiteral("%1 [0~1]").arg(Lang(50245)), 9, 0);
    m_editEmissivity = edit(5018, 9);
    label(340, QStringLiteral("%1 (%2)").arg(Lang(50246), celsius), 10, 0);
    m_editAtmTemp = edit(5019, 10);
    label(341, QStringLiteral("%1 [0~1]").arg(Lang(50247)), 11, 0);
    m_editAtmTrans = edit(5020, 11);
    label(344, QStringLiteral("%1 (%2)").arg(Lang(50248), celsius), 12, 0);
    m_editZeroOffset = edit(5021, 12);
    m_btnCancel = new QPushButton(Lang(50201), this);
    SetDlgCtrlID(m_btnCancel, 5011);
    m_btnOK = new QPushButton(Lang(50203), this);
    SetDlgCtrlID(m_btnOK, 5012);
    // While autoDefault is on, a focused QPushButton handles Enter itself as a click. Turned off,
    // the key reaches CMeasureDialog, which swallows it.
    for (QPushButton* b : {m_btnCancel, m_btnOK})
        b->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    grid->addLayout(buttons, 13, 0, 1, 3);
    setLayout(grid);
    // A few pixels beyond each label's text: a slightly wider face must not cut it.
    for (QLabel* l : findChildren<QLabel*>())
        platform::ui::GiveTextRoom(l);

    // The ROI under the mouse becomes the only selection.
    m_nSlot = m_pROISet ? m_pROISet->GetHoverROI() : -1;
    CCameraDataInfo* camera = m_pROISet ? m_pROISet->GetCamera() : nullptr;
    if (camera)
        m_pROI = camera->StreamROISlotAddress(m_nSlot);
    // Without an ROI the dialog stays disabled and no handler is connected. The methods that can
    // still be reached, such as OnBtnOK and RestoreOriginal, test m_pROI for null themselves.
    if (!m_pROI) {
        setEnabled(false);
        return;
    }
    m_pROISet->SelectROI(m_nSlot, true);
    // Baseline for StillThere: a different count later means the ROIs were reloaded after the
    // dialog opened.
    m_nReloadSeen = m_pROISet->GetReloadCount();
    {
        // The stream thread writes the record's statistics under the frame lock while it plays.
        qv::ReadLock lock(camera->FrameLock());
        // The copy serves twice: Cancel restores from it, and StillThere compares its type and
        // name with the record after a reload.
        m_roiOrg.CopyFrom(*m_pROI, false, false);
    }
    const _roi_stats_info_& r = m_roiOrg;
    m_btnColor->SetColor(ColorFromRef(r.ROI_COLOR));
    m_chkShowName->setChecked(r.ROI_SHOW_NAME != 0);
    m_chkMinMax->setChecked(r.ROI_SHOW_MINMAX != 0);
    m_chkMinMaxTemp->setChecked(r.ROI_SHOW_MINMAX_TEMP != 0);
    m_chkLocal->setChecked(r.ROI_LOCAL_PARAM != 0);
    EnableMinMax(r.ROI_SHOW_MINMAX != 0);
    // The range test keeps the index inside the array (3 maps to m_rdoMinMax[2]); with any other
    // value no button is checked here.
    if (r.ROI_SHOW_MINMAX >= 1 && r.ROI_SHOW_MINMAX <= 3)
        m_rdoMinMax[r.ROI_SHOW_MINMAX - 1]->setChecked(true);
    for (CEditEx* e : {m_editEmissivity, m_editAtmTemp, m_editAtmTrans, m_editZeroOffset})
        e->setEnabled(r.ROI_LOCAL_PARAM != 0);
    fieldlength::SetBoundedText(m_editName, QString::fromStdString(r.ROI_NAME), fieldlength::kROIName);
    m_editEmissivity->setText(Fixed2(double(r.ROI_EMISSIVITY)));
    m_editAtmTemp->setText(Fixed2(double(r.ROI_ATM_TEMP)));
    m_editAtmTrans->setText(Fixed2(double(r.ROI_ATM_TRANS)));
    m_editZeroOffset->setText(QString::asprintf("%d", int(r.ROI_ZERO_OFFSET)));
    // Must come after the general EnableMinMax call above, which would otherwise leave these
    // controls enabled for a record whose ROI_SHOW_MINMAX is set.
    if (r.ROI_TYPE == 0 || r.ROI_TYPE == 5) {
        // Spots have no min/max markers.
        m_chkMinMax->setEnabled(false);
        EnableMinMax(false);
    }
    // Attached only after the texts are in place, so filling the fields cannot raise a change flag
    // or write to the record.
    for (CEditEx* e : {m_editName, m_editEmissivity, m_editAtmTemp, m_editAtmTrans, m_editZeroOffset})
        e->m_pHandler = this;

    // Qt emits clicked for a user's click but not for setChecked, so code that sets a check box
    // does not write back to the record.
    connect(m_chkShowName, &QCheckBox::clicked, this, [this](bool on) {
        m_bShowNameChg = 1;
        Write([on](_roi_stats_info_& roi) { roi.ROI_SHOW_NAME = on ? 1 : 0; });
    });
    connect(m_chkMinMax, &QCheckBox::clicked, this, [this] { OnMinMax(); });
    connect(m_chkMinMaxTemp, &QCheckBox::clicked, this, [this](bool on) {
        m_bMinMaxChg = 1;
        Write([on](_roi_stats_info_& roi) { roi.ROI_SHOW_MINMAX_TEMP = on ? 1 : 0; });
    });
    for (int i = 0; i < 3; ++i)
        connect(m_rdoMinMax[i], &QRadioButton::clicked, this, [this, i] { OnMinMaxMode(i + 1); });
    connect(m_chkLocal, &QCheckBox::clicked, this, [this] { OnLocal(); });
    connect(m_btnColor, &ColorButton::colorChosen, this, [this] {
        m_bColorChg = 1;
        const std::uint32_t color = ColorRefOf(m_btnColor->GetColor());
        Write([color](_roi_stats_info_& roi) { roi.ROI_COLOR = color; });
    });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnBtnOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnBtnCancel(); });
}

// The edits are child widgets, which QWidget's destructor deletes after this class's own part is
// gone. Clearing the handler first keeps a late update from calling into a half-destroyed dialog.
CROIPropertiesDlg::~CROIPropertiesDlg() {
    constexpr const char* fn = "CROIPropertiesDlg::~CROIPropertiesDlg";
    DebugTrace("[ %s ] Start.", fn);
    for (CEditEx* e : {m_editName, m_editEmissivity, m_editAtmTemp, m_editAtmTrans, m_editZeroOffset})
        e->m_pHandler = nullptr;
    DebugTrace("[ %s ] End.", fn);
}

// Gate for the live changes. A change that arrives during a reload is dropped here, but its flag
// and the control's state remain, so Reapply can deliver it once the ROIs are back.
void CROIPropertiesDlg::Write(const std::function<void(_roi_stats_info_&)>& change, bool resend) {
    if (StillThere())
        m_pROISet->WriteRecord(m_nSlot, change, resend);
}

// Answers false in two cases: for good once m_bGone is set, and for the moment while a reload
// runs. It is more than a query, since the first call after a finished reload also selects the ROI
// and reapplies the dialog's changes.
bool CROIPropertiesDlg::StillThere() {
    if (!m_pROI || m_bGone)
        return false;
    if (m_pROISet->IsReloading())
        return false; // the stored ROIs are on their way back; asked again at the next change
    if (m_pROISet->GetReloadCount() == m_nReloadSeen)
        return true;
    // Recorded before the comparison, so one reload is examined once and later calls take the
    // quick path above.
    m_nReloadSeen = m_pROISet->GetReloadCount();
    bool same = false;
    {
        qv::ReadLock lock(m_pROISet->GetCamera()->FrameLock());
        // The name is compared with the one from opening, not with the edit's text: a newly typed
        // name is stored only by OK, so a rebuilt ROI still carries the old one.
        same = m_pROI->m_bUsed && m_pROI->ROI_TYPE == m_roiOrg.ROI_TYPE && m_pROI->ROI_NAME == m_roiOrg.ROI_NAME;
    }
    if (!same) {
        m_bGone = true;
        return false;
    }
    // The rebuilt ROI holds its stored values: what the dialog had changed goes to it again.
    m_pROISet->SelectROI(m_nSlot, true);
    Reapply();
    return true;
}

// Reads the controls into plain values first, then writes the flagged groups in one change. It
// calls WriteRecord directly because it runs inside StillThere, which Write would enter again.
void CROIPropertiesDlg::Reapply() {
    const std::string name = shownname::Stored(m_editName->text(), fieldlength::kROIName).toStdString();
    const std::uint32_t color = ColorRefOf(m_btnColor->GetColor());
    const bool showName = m_chkShowName->isChecked(), minMaxTemp = m_chkMinMaxTemp->isChecked();
    int minMax = 0;
    // An unchecked box ends the loop at once and leaves 0, meaning off; with the box on and the
    // second button checked the result is 2.
    for (int i = 0; i < 3 && m_chkMinMax->isChecked(); ++i)
        if (m_rdoMinMax[i]->isChecked())
            minMax = i + 1;
    const bool local = m_chkLocal->isChecked();
    float values[4] = {};
    const CEditEx* edits[4] = {m_editEmissivity, m_editAtmTemp, m_editAtmTrans, m_editZeroOffset};
    // The edits array follows the order of CTempCorrectionDlg::Field, so i picks both the edit and
    // its cleaning rule. Reordering one without the other would apply the wrong range.
    for (int i = 0; i < 4; ++i)
        values[i] = CTempCorrectionDlg::CleanField(CTempCorrectionDlg::Field(i), edits[i]->text()).value;
    const int nameChg = m_bNameChg, colorChg = m_bColorChg, showChg = m_bShowNameChg, minMaxChg = m_bMinMaxChg,
              localChg = m_bLocalChg;
    m_pROISet->WriteRecord(
        m_nSlot,
        [&](_roi_stats_info_& roi) {
            if (nameChg)
                roi.ROI_NAME = name;
            if (colorChg)
                roi.ROI_COLOR = color;
            if (showChg)
                roi.ROI_SHOW_NAME = showName ? 1 : 0;
            if (minMaxChg) {
                roi.ROI_SHOW_MINMAX = minMax;
                roi.ROI_SHOW_MINMAX_TEMP = minMaxTemp ? 1 : 0;
            }
            // The switch and its four values form one group: touching one of them rewrites all
            // five.
            if (localChg) {
                roi.ROI_LOCAL_PARAM = local ? 1 : 0;
                roi.ROI_EMISSIVITY = values[0];
                roi.ROI_ATM_TEMP = values[1];
                roi.ROI_ATM_TRANS = values[2];
                roi.ROI_ZERO_OFFSET = values[3];
            }
        },
        localChg != 0);
}

// Call it after StillThere has returned false; m_bGone then decides between a final message and a
// request to try again.
void CROIPropertiesDlg::TellReloaded() {
    QMessageBox::warning(this, QStringLiteral("ROI Properties"),
                         m_bGone ? QStringLiteral("The camera's ROIs were reloaded while this dialog was open, and "
                                                  "this ROI is no longer among them. Nothing was stored.")
                                 : QStringLiteral("The camera's ROIs are being reloaded. Press OK again once the "
                                                  "camera is back, or Cancel."));
}

void CROIPropertiesDlg::EnableMinMax(bool on) {
    m_chkMinMaxTemp->setEnabled(on);
    for (QRadioButton* r : m_rdoMinMax)
        r->setEnabled(on);
}

// The constructor connects this handler only when it found an ROI, so m_pROI is not null here.
void CROIPropertiesDlg::OnMinMax() {
    m_bMinMaxChg = 1;
    const bool on = m_chkMinMax->isChecked();
    EnableMinMax(on);
    if (!on) {
        Write([](_roi_stats_info_& roi) { roi.ROI_SHOW_MINMAX = 0; });
        return;
    }
    bool minMaxTemp = false;
    {
        // The block ends the read lock before Write, since StillThere may take the same lock
        // again.
        qv::ReadLock lock(m_pROISet->GetCamera()->FrameLock());
        minMaxTemp = m_pROI->ROI_SHOW_MINMAX_TEMP != 0;
    }
    m_chkMinMaxTemp->setChecked(minMaxTemp);
    // Switching on returns to the mode from opening, not the last one picked. Opened with 3,
    // changed to 1, then switched off and on, the mode is 3 again; if it was off at opening, it
    // starts at 1.
    const int mode = m_roiOrg.ROI_SHOW_MINMAX != 0 ? m_roiOrg.ROI_SHOW_MINMAX : 1;
    Write([mode](_roi_stats_info_& roi) { roi.ROI_SHOW_MINMAX = mode; });
    if (mode >= 1 && mode <= 3)
        m_rdoMinMax[mode - 1]->setChecked(true);
}

void CROIPropertiesDlg::OnMinMaxMode(int mode) {
    m_bMinMaxChg = 1;
    Write([mode](_roi_stats_info_& roi) { roi.ROI_SHOW_MINMAX = mode; });
}

// Changes only the switch. The four values stay in the record, so turning it off and on again
// brings them back.
void CROIPropertiesDlg::OnLocal() {
    m_bLocalChg = 1;
    const bool on = m_chkLocal->isChecked();
    for (CEditEx* e : {m_editEmissivity, m_editAtmTemp, m_editAtmTrans, m_editZeroOffset})
        e->setEnabled(on);
    Write([on](_roi_stats_info_& roi) { roi.ROI_LOCAL_PARAM = on ? 1 : 0; });
}

// Called by the edits through m_pHandler. The name goes to the record as typed so far and is
// judged only in OnBtnOK; a correction value is cleaned and limited first.
void CROIPropertiesDlg::OnEditUpdate(int id) {
    if (!m_pROI)
        return;
    if (id == 5017) {
        m_bNameChg = 1;
        const std::string name = shownname::Stored(m_editName->text(), fieldlength::kROIName).toStdString();
        Write([&name](_roi_stats_info_& roi) { roi.ROI_NAME = name; });
        return;
    }
    CEditEx* e = id == 5018   ? m_editEmissivity
                 : id == 5019 ? m_editAtmTemp
                 : id == 5020 ? m_editAtmTrans
                 : id == 5021 ? m_editZeroOffset
                              : nullptr;
    if (!e)
        return;
    const QString typed = e->text();
    // Ids 5018 to 5021 map to Field 0 to 3, so 5020 gives 2, AtmTrans. CTempCorrectionDlg numbers
    // its own edits from 5017, so the two offsets are not interchangeable.
    const auto clean = CTempCorrectionDlg::CleanField(CTempCorrectionDlg::Field(id - 5018), typed);
    const float value = clean.value;
    if (clean.text != typed) {
        // Detached so that replacing the text does not come back into this method.
        e->m_pHandler = nullptr;
        e->setText(clean.text);
        e->m_pHandler = this;
    }
    // Typing 1.5 as emissivity shows 1.00 and writes 1; with the text selected, the next key
    // replaces the limit instead of adding to it.
    if (clean.bound)
        e->selectAll();
    m_bLocalChg = 1;
    // The default branch is 5021, because other ids have already returned above.
    Write([id, value](_roi_stats_info_& roi) {
        switch (id) {
        case 5018: roi.ROI_EMISSIVITY = value; break;
        case 5019: roi.ROI_ATM_TEMP = value; break;
        case 5020: roi.ROI_ATM_TRANS = value; break;
        default: roi.ROI_ZERO_OFFSET = value; break;
        }
    });
}

// Leaves the dialog open. OnBtnOK calls it before releasing the old name or storing anything, so
// the user can correct the name and press OK again.
bool CROIPropertiesDlg::Refuse(unsigned textId) {
    QMessageBox::warning(this, QStringLiteral("ROI Properties"), Lang(textId));
    return false;
}

// The steps depend on their order: confirm the ROI, check the name, raise the factors, then copy
// the record and store that copy. An early return with the dialog still open leaves m_bDone false,
// so closing it later still restores the original.
void CROIPropertiesDlg::OnBtnOK() {
    if (!m_pROI) {
        reject();
        return;
    }
    if (!StillThere()) {
        TellReloaded();
        if (m_bGone) {
            m_bDone = true;
            reject();
        }
        return;
    }
    // An untouched name skips these checks, so an ROI can keep the name it already had.
    if (m_bNameChg) {
        // Spaces or invisible marks alone would stand over the ROI as an empty label.
        if (shownname::ShowsNothing(m_editName->text()))
            return (void)Refuse(shownname::kShowsNothingText);
        // Compared as the record holds it.
        const std::string name = shownname::Stored(m_editName->text(), fieldlength::kROIName).toStdString();
        if (m_pROISet->IsDefaultROIName(name))
            return (void)Refuse(50018);
        if (m_pROISet->IsROINameUsed(m_nSlot, name))
            return (void)Refuse(50017);
        if (m_editName->text().contains(QRegularExpression(QStringLiteral("[\\\\|/<>?\"':;*]"))))
            return (void)Refuse(50084);
        // Released only after the last check has passed. The name comes from the snapshot because
        // the live record already holds the typed one.
        m_pROISet->ReleaseROIName(m_roiOrg.ROI_TYPE, m_roiOrg.ROI_NAME);
        Write([](_roi_stats_info_& roi) { roi.m_bNameChanged = 1; });
    }
    // A committed factor below what the image processor accepts would leave the ROI uncorrected.
    _roi_stats_info_ now;
    {
        qv::ReadLock lock(m_pROISet->GetCamera()->FrameLock());
        now.CopyFrom(*m_pROI, false, false);
    }
    // Typing may pass through 0.00, and that value is already in the record, so the record is
    // tested, not the text. 0.00 becomes 0.01, while a typed 0.01 is the same float as the limit
    // and stays.
    if (now.ROI_EMISSIVITY < kLeastFactor) {
        Write([](_roi_stats_info_& roi) { roi.ROI_EMISSIVITY = kLeastFactor; });
        m_editEmissivity->m_pHandler = nullptr;
        m_editEmissivity->setText(Fixed2(double(kLeastFactor)));
        m_editEmissivity->m_pHandler = this;
    }
    if (now.ROI_ATM_TRANS < kLeastFactor) {
        Write([](_roi_stats_info_& roi) { roi.ROI_ATM_TRANS = kLeastFactor; });
        m_editAtmTrans->m_pHandler = nullptr;
        m_editAtmTrans->setText(Fixed2(double(kLeastFactor)));
        m_editAtmTrans->m_pHandler = this;
    }
    // The edit handlers leave resend at false. This empty change passes true once, after the
    // factors have been raised.
    if (m_bLocalChg)
        Write([](_roi_stats_info_&) {}, true);
    {
        qv::ReadLock lock(m_pROISet->GetCamera()->FrameLock());
        // Copied again because the first copy was taken before the factors were raised. Storing
        // from a copy also means the frame lock is not held during the database update.
        now.CopyFrom(*m_pROI, false, false);
    }
    // A reconnect between the check and here leaves an emptied slot: nothing is stored from it.
    if (!now.m_bUsed || now.ROI_TYPE != m_roiOrg.ROI_TYPE) {
        // Set before TellReloaded, which picks its text by this flag.
        m_bGone = true;
        TellReloaded();
        m_bDone = true;
        reject();
        return;
    }
    m_pROISet->DBUpdateROIProperties(now);
    m_bNameStored = m_bNameChg != 0;
    // Set before accept so that a close event cannot undo what was just stored.
    m_bDone = true;
    accept();
}

// Puts back only the flagged groups, leaving values the dialog never touched as they are now.
// After a reload, Write first lets Reapply repeat the dialog's changes and then applies this one,
// so the originals win.
void CROIPropertiesDlg::RestoreOriginal() {
    if (!m_pROI)
        return;
    const _roi_stats_info_& o = m_roiOrg;
    const int name = m_bNameChg, color = m_bColorChg, show = m_bShowNameChg, minMax = m_bMinMaxChg, local = m_bLocalChg;
    Write([&o, name, color, show, minMax, local](_roi_stats_info_& roi) {
        if (name)
            roi.ROI_NAME = o.ROI_NAME;
        if (color)
            roi.ROI_COLOR = o.ROI_COLOR;
        if (show)
            roi.ROI_SHOW_NAME = o.ROI_SHOW_NAME;
        if (minMax) {
            roi.ROI_SHOW_MINMAX = o.ROI_SHOW_MINMAX;
            roi.ROI_SHOW_MINMAX_TEMP = o.ROI_SHOW_MINMAX_TEMP;
        }
        if (local) {
            roi.ROI_LOCAL_PARAM = o.ROI_LOCAL_PARAM;
            roi.ROI_EMISSIVITY = o.ROI_EMISSIVITY;
            roi.ROI_ATM_TEMP = o.ROI_ATM_TEMP;
            roi.ROI_ATM_TRANS = o.ROI_ATM_TRANS;
            roi.ROI_ZERO_OFFSET = o.ROI_ZERO_OFFSET;
        }
    });
}

// m_bDone keeps a following close event from restoring a second time.
void CROIPropertiesDlg::OnBtnCancel() {
    RestoreOriginal();
    m_bDone = true;
    reject();
}

// The close box counts as Cancel: unless OK or Cancel has already settled the dialog, the changed
// groups are put back.
void CROIPropertiesDlg::closeEvent(QCloseEvent* ev) {
    constexpr const char* fn = "CROIPropertiesDlg::OnClose";
    DebugTrace("[ %s ] Start.", fn);
    if (!m_bDone)
        RestoreOriginal();
    m_bDone = true;
    QDialog::closeEvent(ev);
    DebugTrace("[ %s ] End.", fn);
}
