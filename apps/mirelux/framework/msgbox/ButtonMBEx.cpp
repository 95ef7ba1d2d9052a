/*
 * Forwards a click to the box's OnCommand with the button's id, and on gaining focus has the box
 * make it the only default button, which comes back through SetDefault.
 */
#include "framework/msgbox/ButtonMBEx.h"

#include "framework/msgbox/MSGBox.h"

CButtonMBEx::CButtonMBEx(int id, const QString& text, CMSGBox* box) : QPushButton(text, box), m_pBox(box), m_nId(id) {
    setObjectName(QString::number(id));
    // Keeps QDialog from choosing a default button by itself; the box does that through SetDefID.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [this] { m_pBox->OnCommand(m_nId); });
}

void CButtonMBEx::SetDefault(bool on) {
    if (m_bDefault == on)
        return;
    m_bDefault = on;
    setDefault(on);
    update();
}

void CButtonMBEx::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    m_pBox->SetDefID(m_nId);
}
