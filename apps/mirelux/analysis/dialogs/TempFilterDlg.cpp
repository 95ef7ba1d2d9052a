/*
 * Edits the box-blur level and sharpen flag of one screen and writes each change to the
 * configuration at once. Typing and spinning both work through the edit's text, whose change
 * handler stores the level, while the checkbox stores its flag directly. The values shown at
 * opening are kept, and Cancel or the close box writes them back; OK marks them as settled so
 * nothing is undone. On destruction the dialog posts a value to its notify target.
 */
#include "analysis/dialogs/TempFilterDlg.h"

#include "framework/config/ConfigMan.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/controls/DlgCtrlId.h"
#include "platform/ui/SpinButton.h"
#include "platform/ui/TextRoom.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

QString Lang(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

} // namespace

CTempFilterDlg::CTempFilterDlg(int screenIdx, CCameraDataInfo* camera, QWidget* parent,
                               platform::ui::WindowHandle notify, CConfigMan* config)
    : CMeasureDialog(parent), m_nScreenIdx(screenIdx), m_pCamera(camera),
      m_pConfig(config ? config : &CConfigMan::GetInstance()), m_notify(std::move(notify)) {
    setObjectName(QString::number(kTemplateId));
    platform::ui::KeepCaptionFitted(this, Lang(50138), m_pConfig->GetScreenTitle(m_nScreenIdx));
    const QImage icon = CUtilManager::GetInstance().GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QPixmap::fromImage(icon));

    auto* grid = new QGridLayout;
    auto* label = new QLabel(Lang(50250), this);
    SetDlgCtrlID(label, 5023);
    platform::ui::GiveTextRoom(label);
    m_editBoxBlur = new CEditEx(this);
    SetDlgCtrlID(m_editBoxBlur, 5017);
    m_editBoxBlur->m_clrBorder = 0x828282;
    m_editBoxBlur->SetMargins(4, 4);
    m_editBoxBlur->SetNumberStyle(true); // digits only: no negative level
    m_spinBoxBlur = new platform::ui::SpinButton(this);
    SetDlgCtrlID(m_spinBoxBlur, 321);
    m_chkSharpen = new QCheckBox(Lang(50251), this);
    SetDlgCtrlID(m_chkSharpen, 5001);
    m_btnOK = new QPushButton(Lang(50203), this);
    SetDlgCtrlID(m_btnOK, 5010);
    m_btnCancel = new QPushButton(Lang(50201), this);
    SetDlgCtrlID(m_btnCancel, 5011);
    // Qt makes push buttons in a dialog auto-default, so without this Enter in the edit could
    // click one of them.
    for (QPushButton* b : {m_btnOK, m_btnCancel})
        b->setAutoDefault(false);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_editBoxBlur, 0, 1);
    grid->addWidget(m_spinBoxBlur, 0, 2);
    grid->addWidget(m_chkSharpen, 1, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOK);
    buttons->addWidget(m_btnCancel);
    grid->addLayout(buttons, 2, 0, 1, 3);
    setLayout(grid);

    const _scr_option_info_* o = m_pConfig->GetOption(m_nScreenIdx);
    m_spinBoxBlur->SetRange(0, 15);
    m_chkSharpen->setChecked(o && o->m_nSharpenFilter.load() != 0);
    // Attached before the text is set, so the opening text passes through OnEditChange too and a
    // level above 15 is cut before the original is read below.
    m_editBoxBlur->m_pHandler = this;
    m_editBoxBlur->setText(QString::asprintf("%d", o ? o->m_nBoxBlur.load() : 0));
    m_nOrgBoxBlur = m_editBoxBlur->text().toInt();
    m_bOrgSharpen = m_chkSharpen->isChecked() ? 1 : 0;
    m_spinBoxBlur->m_onDeltaPos = [this](int, int delta) {
        OnSpinDelta(delta);
        return true; // the spin's own position never moves
    };
    // Uses clicked, not toggled, so setChecked from code does not store anything.
    connect(m_chkSharpen, &QCheckBox::clicked, this, [this] { OnSharpen(); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CTempFilterDlg::~CTempFilterDlg() {
    constexpr const char* fn = "CTempFilterDlg::~CTempFilterDlg";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    // The child edit outlives this body and is deleted by the base destructor, so it must not call
    // back into a dialog that is already partly destroyed.
    m_editBoxBlur->m_pHandler = nullptr;
    // The QPointer is null once the widget is gone, so a receiver that runs later has to go by the
    // 5.
    platform::ui::PostValue(m_notify, platform::ui::kWmUser + 7, QPointer<QWidget>(this), 5);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
}

void CTempFilterDlg::OnEditChange(int id) {
    if (id != 5017)
        return;
    // Text that is not a number, such as an emptied edit, reads as 0 and stores level 0.
    int v = m_editBoxBlur->text().toInt();
    if (v > 15) {
        v = 15;
        m_editBoxBlur->setText(QString::asprintf("%d", v));
        return; // the text change above sets the level
    }
    m_pConfig->SetBoxBlur(m_nScreenIdx, v);
}

void CTempFilterDlg::OnSpinDelta(int delta) {
    // Only the sign of delta counts, and 0 steps up. An empty edit counts as 0, so a step up gives
    // 1.
    const int v = std::clamp(m_editBoxBlur->text().toInt() + (delta >= 0 ? 1 : -1), 0, 15);
    const QString text = QString::asprintf("%d", v);
    // Qt reports no change when the same text is set: at 15 a step up gives 15 again, so the level
    // is stored directly.
    if (text != m_editBoxBlur->text())
        m_editBoxBlur->setText(text); // its change handler sets the level
    else
        m_pConfig->SetBoxBlur(m_nScreenIdx, v);
}

void CTempFilterDlg::OnSharpen() {
    m_pConfig->SetSharpenFilter(m_nScreenIdx, m_chkSharpen->isChecked() ? 1 : 0);
}

void CTempFilterDlg::Restore() {
    if (m_bRestored)
        return;
    m_bRestored = true;
    m_pConfig->SetBoxBlur(m_nScreenIdx, m_nOrgBoxBlur);
    m_pConfig->SetSharpenFilter(m_nScreenIdx, m_bOrgSharpen);
}

void CTempFilterDlg::OnOK() {
    // Set before accept, so a close event that follows finds nothing to put back.
    m_bRestored = true;
    accept();
}

void CTempFilterDlg::OnCancel() {
    Restore();
    reject();
}

void CTempFilterDlg::closeEvent(QCloseEvent* ev) {
    constexpr const char* fn = "CTempFilterDlg::OnClose";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    Restore();
    QDialog::closeEvent(ev);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
}
