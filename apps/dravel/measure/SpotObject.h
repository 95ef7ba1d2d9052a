// One measurement spot drawn over the live image: a yellow cross and its label.
#pragma once

#include "measure/MRTObject.h"

#include <QString>

class QPainter;

class CSpotObject : public CMRTObject {
public:
    explicit CSpotObject(const PageRect& rect) { m_rect = rect; }

    void Draw(QPainter& painter) const;

    bool m_bShowName = true;
    bool m_bShowTemp = false;
    int m_nNumber = 0;
    float m_fTemp = 0.0f;
    QString m_szName;
    PageRect m_rectImage;
    float m_fScale = 0.0f;
};
