// Focus and zoom of a live camera's motorised lens: four press-and-hold buttons; a press starts the motor
// in one direction, the release (wherever the pointer is then) stops it.
#pragma once

#include "qv_link/QvLinkProtocol.h"

#include <QDialog>

#include <array>
#include <cstdint>

class CCameraDataInfo;
class QLabel;
class QPushButton;

class CFocusZoomDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr std::uint16_t kCmdLens = qvlink::wire::setting::rv::kMotor;
    enum Axis { kFocus = 0, kZoom = 1 };

    CFocusZoomDlg(int cameraIdx, CCameraDataInfo* camera, QWidget* parent);
    ~CFocusZoomDlg() override;

    // Runs the dialog modally; without the resource library nothing is shown (0).
    int DoModal();
    [[nodiscard]] QPushButton* Button(int id) const;

protected:
    void showEvent(QShowEvent* ev) override;
    void hideEvent(QHideEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;
    bool event(QEvent* ev) override;
    bool eventFilter(QObject* watched, QEvent* ev) override;

private:
    void OnInitDialog();
    // Posts the lens command to the camera's sender: the dialog never waits for the camera.
    void Send(int axis, int direction);
    // What became of a posted lens command, on the dialog's thread.
    void OnSent(int axis, int direction, bool sent);
    // A held button whose release will not come (the dialog goes or loses the mouse) stops its axis.
    void StopHeld();

    int m_nCameraIdx;
    CCameraDataInfo* m_pCamera;
    std::array<QPushButton*, 4> m_buttons{}; // 5010 focus +, 5011 focus -, 5012 zoom +, 5013 zoom -
    std::array<QLabel*, 3> m_labels{};       // 364, 5023, 5024
    int m_nHeldAxis = -1;
    bool m_bInitDone = false;
};
