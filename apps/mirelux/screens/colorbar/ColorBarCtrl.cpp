#include "colorbar/ColorBarCtrl.h"

#include <QPainter>

#include <algorithm>

void CColorBarCtrl::Initialize(CCameraDataInfo* camera, void*, QWidget* screen) {
    m_pCamera = camera;
    m_pScreen = screen;
}

void CColorBarCtrl::SetScaleTable(const float* table) {
    if (table)
        std::copy(table, table + m_scale.size(), m_scale.begin());
}

void CColorBarCtrl::AddIsotherm(const _isotherm_info_& iso) {
    // One record per isotherm index: a reload replaces what was there.
    for (auto& it : m_isotherms) {
        if (it.m_nIndex == iso.m_nIndex) {
            it = iso;
            return;
        }
    }
    m_isotherms.push_back(iso);
}

void CColorBarCtrl::Draw(int, QPainter& target, const QBrush& brush, int, const QRect&) {
    if (m_rect.isEmpty())
        return;
    target.fillRect(m_rect, brush);
}
