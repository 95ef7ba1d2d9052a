#include "colorbar/ColorBarCtrl.h"

#include "common/DebugTrace.h"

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

const _isotherm_info_* CColorBarCtrl::FindIsotherm(int index) const {
    for (const auto& iso : m_isotherms)
        if (iso.m_nIndex == index)
            return &iso;
    return nullptr;
}

void CColorBarCtrl::DeleteIsotherm() {
    const auto it = std::find_if(m_isotherms.begin(), m_isotherms.end(),
                                 [this](const _isotherm_info_& iso) { return iso.m_nIndex == m_nHoverIdx; });
    if (it == m_isotherms.end())
        return;
    _isotherm_info_ off = *it;
    m_isotherms.erase(it);
    off.m_bEnable = 0;
    if (m_pCamera)
        m_pCamera->SetIsoTherm(off);
    m_nHoverIdx = -1;
}

void CColorBarCtrl::ShowIsothermProperties() {
    DebugTrace("[ %s ] Isotherm %d: no properties dialog yet.", "CColorBarCtrl::ShowIsothermProperties", m_nHoverIdx);
}

void CColorBarCtrl::Draw(int, QPainter& target, const QBrush& brush, int, const QRect&) {
    if (m_rect.isEmpty())
        return;
    target.fillRect(m_rect, brush);
}
