// Focus and zoom dialog of a live screen: the camera's motorised focus and zoom.
#pragma once

#include <QDialog>

class CCameraDataInfo;

// Holds the place of the dialog for the screen's Focus Zoom command; its controls come with the
// focus and zoom module.
class CFocusZoomDlg : public QDialog {
    Q_OBJECT
public:
    CFocusZoomDlg(int screenIdx, CCameraDataInfo* camera, QWidget* parent);

    [[nodiscard]] int ScreenIndex() const { return m_nScreenIdx; }
    [[nodiscard]] CCameraDataInfo* Camera() const { return m_pCamera; }

private:
    int m_nScreenIdx;
    CCameraDataInfo* m_pCamera;
};
