/*
 * Paints an alarm area over the image: a frame, a text label and optional up and down markers.
 * Draw works from the stored name, temperatures and marks, while DrawWithMarks labels the area by
 * number and takes the marker tips from its caller.
 */
#include "measure/AreaObject.h"

#include "measure/MeasureDraw.h"

#include <QPainter>

void CAreaObject::Draw(QPainter& painter) const {
    const QColor red(255, 0, 0);
    measure::OrFrame(painter, m_rect, red, red);

    if (m_bShowName || m_bShowTemps) {
        QString text;
        int candidate = 0;
        if (m_bShowName && m_bShowTemps) {
            text =
                QString::asprintf("%s (%.1f, %.1f)", m_szName.toUtf8().constData(), double(m_fTemp1), double(m_fTemp2));
            candidate = m_rect.right - 85;
        } else if (m_bShowTemps) {
            text = QString::asprintf("(%.1f, %.1f)", double(m_fTemp1), double(m_fTemp2));
            candidate = m_rect.right - 60;
        } else {
            text = m_szName;
            candidate = m_rect.left - 5;
        }
        // Within 80 pixels of the image's right edge the label moves to the candidate, further
        // left for texts with temperatures.
        const int x = m_rect.left > m_rectImage.right - 80 ? candidate : m_rect.left;
        // An area starting less than 10 pixels below the image's top has its label underneath: top
        // 5, bottom 40 gives 46.
        const int y = m_rect.top < m_rectImage.top + 10 ? m_rect.bottom + 6 : m_rect.top - 15;
        measure::DrawLabel(painter, x, y, text, measure::LabelFont(m_fScale > 0.0f && m_fScale < 2.0f));
    }

    if (m_bShowMarkers && m_bMarksSet) {
        int a = 0;
        int h = 0;
        measure::MarkerSize(m_fScale, a, h);
        measure::MarkerUp(painter, m_ptMarkUp, a, h);
        measure::MarkerDown(painter, m_ptMarkDown, a, h);
    }
}

void CAreaObject::DrawWithMarks(QPainter& painter, QPoint markDown, QPoint markUp) const {
    measure::OrFrame(painter, m_rect, QColor(255, 255, 51), QColor(51, 102, 255));
    measure::DrawLabel(painter, m_rect.left, m_rect.top - 15, QStringLiteral("Ar%1").arg(m_nNumber));
    // m_bMarksSet is not consulted, as the tips come with the call.
    if (m_bShowMarkers) {
        int a = 0;
        int h = 0;
        measure::MarkerSize(m_fScale, a, h);
        measure::MarkerUp(painter, markUp, a, h);
        measure::MarkerDown(painter, markDown, a, h);
    }
}
