/*
 * Draws a spot as a cross at the centre of its rectangle, with a label of name, temperature or
 * both beside it. The label's place depends on how near the centre lies to the right and top
 * borders of m_rectImage.
 */
#include "measure/SpotObject.h"

#include "measure/MeasureDraw.h"

#include <QPainter>

void CSpotObject::Draw(QPainter& painter) const {
    const int xc = m_rect.left + (m_rect.right - m_rect.left) / 2;
    const int yc = m_rect.top + (m_rect.bottom - m_rect.top) / 2;

    // Lines without their end points: (xc - 7 .. xc + 6) and (yc - 7 .. yc + 6).
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::NoBrush);
    painter.fillRect(QRect(xc - 7, yc, 14, 1), QColor(255, 255, 0));
    painter.fillRect(QRect(xc, yc - 7, 1, 14), QColor(255, 255, 0));
    painter.restore();

    if (!m_bShowName && !m_bShowTemp)
        return;
    // A scale of 0 does not count as small and gets the larger font.
    const bool small = m_fScale > 0.0f && m_fScale < 2.0f;
    QString text;
    int d = 0;
    if (m_bShowName && m_bShowTemp) {
        text = QString::asprintf("%s (%.1f)", m_szName.toUtf8().constData(), double(m_fTemp));
        d = small ? 45 : 55;
    } else if (m_bShowTemp) {
        text = QString::asprintf("(%.1f)", double(m_fTemp));
        d = 30;
    } else {
        text = m_szName;
        d = 20;
    }
    // Near the right border the label moves left of the cross, by more for longer kinds of text.
    // With right = 320, small type and both parts, xc = 290 exceeds 280 and gives x = 245, while
    // xc = 200 gives 205.
    const int x = xc > m_rectImage.right - (small ? 40 : 60) ? xc - d : xc + 5;
    const int y = yc < m_rectImage.top + 10 ? yc + 10 : yc - 20;
    measure::DrawLabel(painter, x, y, text, measure::LabelFont(small));
}
