// Property-grid group row whose name is drawn in a colour of its own.
#pragma once

#include "platform/propgrid/PropertyGrid.h"
#include "framework/util/UtilManager.h"

class CPropEx : public platform::propgrid::Property {
public:
    explicit CPropEx(const QString& groupName);

    void OnDrawName(QPainter& painter, const QRect& rect, const QColor& textColor) override;

    COLORREF m_clrName = 0xBC7B3E;
};
