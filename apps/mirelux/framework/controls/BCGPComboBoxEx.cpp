#include "framework/controls/BCGPComboBoxEx.h"

#include "framework/controls/DlgCtrlId.h"

CBCGPComboBoxEx::CBCGPComboBoxEx(QWidget* parent) : QComboBox(parent) {
    // Only the user's choice counts, as the selection-change notification does.
    connect(this, &QComboBox::activated, this, [this](int) {
        if (m_pHandler)
            m_pHandler->OnComboSelChange(GetDlgCtrlID(this), currentIndex());
    });
}
