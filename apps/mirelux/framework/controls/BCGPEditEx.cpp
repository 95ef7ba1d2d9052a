/*
 * Reports text changes, focus moves and the Enter and Escape keys of a line edit to m_pHandler,
 * with the control's dialog id; without a handler it behaves as a plain QLineEdit.
 */
#include "framework/controls/BCGPEditEx.h"

#include "framework/controls/DlgCtrlId.h"

#include <QKeyEvent>

CBCGPEditEx::CBCGPEditEx(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (m_pHandler) {
            m_pHandler->OnEditUpdate(GetDlgCtrlID(this));
            m_pHandler->OnEditChange(GetDlgCtrlID(this));
        }
    });
}

bool CBCGPEditEx::event(QEvent* ev) {
    // In filter mode the handler sees raw events only through OnEditPreTranslate; OnEditKeyDown is
    // not called.
    if (m_bFilter) {
        if (m_pHandler && !m_pHandler->OnEditPreTranslate(GetDlgCtrlID(this), ev))
            return true;
    } else if (m_pHandler && ev->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(ev);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Escape) {
            const unsigned vk = key->key() == Qt::Key_Escape ? kVkEscape : kVkReturn;
            // The edit still gets the key afterwards. The last argument holds 1 in its low word
            // and the scan code from bit 16: 0x1C gives 0x1C0001.
            m_pHandler->OnEditKeyDown(GetDlgCtrlID(this), vk,
                                      std::intptr_t(1) | (std::intptr_t(key->nativeScanCode()) << 16));
        }
    }
    return QLineEdit::event(ev);
}

void CBCGPEditEx::focusInEvent(QFocusEvent* ev) {
    QLineEdit::focusInEvent(ev);
    if (m_pHandler)
        m_pHandler->OnEditSetFocus(GetDlgCtrlID(this));
}

void CBCGPEditEx::focusOutEvent(QFocusEvent* ev) {
    QLineEdit::focusOutEvent(ev);
    if (m_pHandler)
        m_pHandler->OnEditKillFocus(GetDlgCtrlID(this));
}
