// Colour bar of a screen: the gradient column beside the image with the screen's isotherms.
// Today it fills its rectangle with the screen's gradient brush and keeps the scale table and
// isotherms; the isotherm editing by mouse is not built yet, so every mouse call reports
// "not handled".
#pragma once

#include "camdata/CameraDataInfo.h"

#include <QBrush>
#include <QRect>

#include <array>
#include <vector>

class QPainter;
class QWidget;

class CColorBarCtrl {
public:
    void Initialize(CCameraDataInfo* camera, void* writeFactory, QWidget* screen);
    // The 257 temperatures of the grey scale in use.
    void SetScaleTable(const float* table);
    void AddIsotherm(const _isotherm_info_& iso);
    [[nodiscard]] int IsothermCount() const { return int(m_isotherms.size()); }
    [[nodiscard]] const std::vector<_isotherm_info_>& Isotherms() const { return m_isotherms; }
    void SetRect(const QRect& rect) { m_rect = rect; }
    [[nodiscard]] QRect Rect() const { return m_rect; }
    [[nodiscard]] const std::array<float, 257>& ScaleTable() const { return m_scale; }

    void Draw(int dark, QPainter& target, const QBrush& brush, int exportMode, const QRect& area);

    bool OnMouseMove(QPoint) { return false; }
    bool OnLButtonDown(QPoint) { return false; }
    bool OnLButtonUp(QPoint) { return false; }
    bool OnRButtonDown(QPoint) { return false; }

    // An isotherm being moved, inserted or resized (-1: none).
    int m_nMoveIdx = -1;
    int m_nNewIdx = -1;
    int m_nEdgeIdx = -1;
    [[nodiscard]] bool IsBusy() const { return m_nMoveIdx != -1 || m_nNewIdx != -1 || m_nEdgeIdx != -1; }

private:
    CCameraDataInfo* m_pCamera = nullptr;
    QWidget* m_pScreen = nullptr;
    QRect m_rect;
    std::array<float, 257> m_scale{};
    std::vector<_isotherm_info_> m_isotherms;
};
