#include "config/ScrOptionInfo.h"

namespace {

float Ratio(int num, int den)
{
    return den != 0 ? float(num) / float(den) : 0.0f;
}

} // namespace

void _scr_option_info_::CalcScale()
{
    m_fSx = Ratio(m_rcView.width(), m_nImageWidth);
    m_fSy = Ratio(m_rcView.height(), m_nImageHeight);
    m_fNx = Ratio(m_rcView.width(), m_rcNavi.width());
    m_fNy = Ratio(m_rcView.height(), m_rcNavi.height());
    m_fZx = Ratio(m_rcView.width(), m_rcZoom.width());
    m_fZy = Ratio(m_rcView.height(), m_rcZoom.height());
}

QPoint _scr_option_info_::NextChartPosition()
{
    if (m_nChartCascade < 1 || m_nChartCascade > 9)
        m_nChartCascade = 1;
    const QPoint at(m_ptScreen.x() + 15 * m_nChartCascade, m_ptScreen.y() + 15 * m_nChartCascade);
    m_nChartCascade = m_nChartCascade + 1 >= 10 ? 1 : m_nChartCascade + 1;
    return at;
}
