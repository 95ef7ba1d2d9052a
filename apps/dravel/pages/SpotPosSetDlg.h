// "Spot Emissivity Setting": one spot's own correction parameters, opened from the Analysis page.
#pragma once

#include "pages/CorrectionFields.h"

#include <QDialog>

class QCheckBox;

class CSpotPosSetDlg : public QDialog {
public:
    explicit CSpotPosSetDlg(QWidget* parent = nullptr);

    // Spin positions, ranges, enabled fields and label from the members; call before showing.
    void OnInitDialog();
    void OnUseLocalParameters();
    void OnOK();

    bool m_bFahrenheit = false;
    bool m_bUseLocal = false;
    CorrectionFields m_fields;

private:
    QCheckBox* m_checkUseLocal = nullptr;
};
