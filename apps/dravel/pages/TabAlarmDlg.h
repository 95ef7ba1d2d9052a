// The WZ Alarm page: two alarm settings, each with an area drawn on the live image that the user
// moves and resizes with the mouse; "Set Alarm" sends them to the camera.
#pragma once

#include "measure/AreaObject.h"
#include "pages/ImageObjectsPage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace platform::ui {
class SpinButton;
}

class CTabAlarmDlg : public CImageObjectsPage {
public:
    explicit CTabAlarmDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    void SetCameraInfo(IRF_CAMERA_INFO_T info) override;
    void InitDefaults() override;
    // unit 0 Celsius, 1 Fahrenheit: the values follow into the new unit.
    void SetTempUnit(int unit);
    // The System page's range code (1: the 650-degree range).
    void SetRange(int code);

    void CreateArea(int left, int top, int right, int bottom);
    void RemoveAllAreas();
    void OnSetAlarm();
    void OnRoiUsed(int alarm);
    void OnDeltaposValue(int alarm, int delta);
    void OnLButtonDown(QPoint point, bool ctrl) override;
    bool UpdateData(bool save);

    std::vector<std::unique_ptr<CAreaObject>> m_listAreas;
    int m_nMaxX = 319;
    int m_nMaxY = 239;
    int m_nModel = 0;
    int m_nNextNumber = 1;
    int m_nAreaCount = 0;
    std::array<PageRect, 2> m_rcAreaImg{};
    bool m_bFahrenheit = false;
    int m_nRange = 0;
    int m_nUpper = 650;
    int m_nLower = -20;
    std::array<int, 2> m_nFunction{};
    std::array<int, 2> m_nCondition{};
    std::array<int, 2> m_nValue{};
    std::array<int, 2> m_nDuration{};
    std::array<bool, 2> m_bExclude{};
    std::array<bool, 2> m_bRoiUsed{};
    QString m_strUnit;

    std::array<std::array<QRadioButton*, 6>, 2> m_radioFunction{};
    std::array<std::array<QRadioButton*, 2>, 2> m_radioCondition{};
    std::array<QLineEdit*, 2> m_editValue{};
    std::array<platform::ui::SpinButton*, 2> m_spinValue{};
    std::array<QLabel*, 2> m_labelUnit{};
    std::array<QLineEdit*, 2> m_editDuration{};
    std::array<platform::ui::SpinButton*, 2> m_spinDuration{};
    std::array<QCheckBox*, 2> m_checkExclude{};
    std::array<QCheckBox*, 2> m_checkRoiUsed{};
    QPushButton* m_buttonSetAlarm = nullptr;

protected:
    void OnBandEnd(QPoint from, QPoint to) override;
    void ObjectsMoved() override;
    void DrawObjects(QPainter& painter) override;

private:
    void DrawAreas(float sx, float sy);
    void SetBounds();
    // "Upper bound limit!" or "Lower bound limit!".
    void BoundLimit(bool upper);
    bool Selectable(const CAreaObject& area) const;
    void EnableForRoi(int alarm);
};
