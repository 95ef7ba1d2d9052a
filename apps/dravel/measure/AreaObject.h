// One alarm area drawn over the live image: red frame combined with the image, label and markers.
#pragma once

#include "measure/MRTObject.h"

#include <QPoint>
#include <QString>

class QPainter;

class CAreaObject : public CMRTObject {
public:
    explicit CAreaObject(const PageRect& rect) { m_rect = rect; }

    void Draw(QPainter& painter) const;
    void DrawWithMarks(QPainter& painter, QPoint markDown, QPoint markUp) const;
    // Gives the markers their tips; until then no marker is drawn (the Alarm page gives none).
    void SetMarks(QPoint markDown, QPoint markUp) {
        m_ptMarkDown = markDown;
        m_ptMarkUp = markUp;
        m_bMarksSet = true;
    }

    bool m_bShowMarkers = false;
    bool m_bShowName = true;
    bool m_bShowTemps = false;
    QPoint m_ptMarkDown;
    QPoint m_ptMarkUp;
    float m_fTemp1 = 0.0f;
    float m_fTemp2 = 0.0f;
    int m_nNumber = 0;
    QString m_szName;
    PageRect m_rectImage;
    float m_fScale = 0.0f;
    bool m_bMarksSet = false;
};
