/*
 * Reports user clicks, with the button's dialog id, to m_pHandler if one is set; setChecked from
 * code reports nothing.
 */
#include "framework/controls/CheckBoxBtn.h"

#include "framework/controls/DlgCtrlId.h"

CCheckBoxBtn::CCheckBoxBtn(QWidget* parent) : QPushButton(parent) {
    setCheckable(true);
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_pHandler)
            m_pHandler->OnCheckBoxClicked(GetDlgCtrlID(this));
    });
}
