/*
 * Edits whether one spot uses its own correction parameters, and the parameters themselves. The
 * caller fills the public members and calls OnInitDialog, which copies them to the controls; OnOK
 * copies them back and closes the dialog only if the fields are accepted.
 */
#include "pages/SpotPosSetDlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

CSpotPosSetDlg::CSpotPosSetDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("CSpotPosSetDlg"));
    setWindowTitle(QStringLiteral("Spot Emissivity Setting"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Object Parameters"), this);
    auto* grid = new QGridLayout(group);
    m_checkUseLocal = new QCheckBox(QStringLiteral("Use local parameters"), group);
    m_checkUseLocal->setObjectName(QStringLiteral("1112"));
    grid->addWidget(m_checkUseLocal, 0, 0, 1, 2);
    m_fields.Build(this, grid, 1);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("1"));
    cancel->setObjectName(QStringLiteral("2"));
    layout->addWidget(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_checkUseLocal, &QCheckBox::clicked, this, [this] { OnUseLocalParameters(); });
}

void CSpotPosSetDlg::OnInitDialog() {
    m_fields.PositionsFromValues();
    m_fields.SetUnitLabel(m_bFahrenheit);
    m_checkUseLocal->setChecked(m_bUseLocal);
    // setChecked does not emit clicked, so OnUseLocalParameters does not run here and the fields
    // have to be enabled or disabled explicitly.
    m_fields.SetEnabled(m_bUseLocal);
    m_fields.Exchange(false);
}

void CSpotPosSetDlg::OnUseLocalParameters() {
    m_bUseLocal = m_checkUseLocal->isChecked();
    m_fields.SetEnabled(m_bUseLocal);
}

void CSpotPosSetDlg::OnOK() {
    m_bUseLocal = m_checkUseLocal->isChecked();
    // Exchange(true) reads the controls into m_fields. If it refuses, the dialog stays open so the
    // entry can be corrected; accept() must therefore come last.
    if (!m_fields.Exchange(true))
        return;
    accept();
}
