// The two sub-dialogs of the RV pages that show the live image: "ROI Setup" (the camera's ten ROIs,
// one edited at a time on the canvas) and "Motorized Controller" (focus and zoom motors).
#pragma once

#include "PageHost.h"
#include "qv_link/QvLinkTypes.h"
#include "roi/ScreenWnd.h"

#include <QDialog>
#include <QTimer>

class QLineEdit;

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;
namespace platform::ui {
class SpinButton;
}

#pragma pack(push, 1)
// One ROI, as the information block holds it (bytes 135 + 16 x index).
struct RV_ROI_ENTRY {
    std::uint8_t mode;      // 0 off, 1 spot, 2 rectangle
    std::uint8_t alarmMode; // 0 average, 1 maximum, 2 minimum
    std::uint16_t x, y;     // image pixels
    std::uint16_t width, height;
    std::uint8_t correction; // 0 off, 1 on
    std::uint8_t emissivity; // hundredths
    std::uint8_t transmission;
    std::int16_t atmosphere; // tenths of a degree Celsius
    std::uint8_t unused;
};
#pragma pack(pop)
static_assert(sizeof(RV_ROI_ENTRY) == 16);

// Image size of a resolution code (byte 5); 0 x 0 for an unknown code.
void RvImageSize(std::uint8_t code, unsigned& width, unsigned& height);

// What both dialogs share: the canvas, the live image, the stream start and stop.
class CRVImageSubDlg : public QDialog {
public:
    CRVImageSubDlg(IDravelPageHost& host, QWidget* parent, const char* id, const QString& caption);
    bool IsOpen() const { return isVisible(); }
    // The live 8-bit image and its 768-byte palette (valid for the call only).
    void SetImage(const std::uint8_t* grey, const std::uint8_t* palette);

    roi::CScreenWnd* m_canvas = nullptr; // 1256
    unsigned m_nImageWidth = 0, m_nImageHeight = 0;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void ResetCanvas(); // after a new image size
    IDravelPageHost& m_host;
};

class CRVRoiSetupDlg : public CRVImageSubDlg {
public:
    CRVRoiSetupDlg(IDravelPageHost& host, QWidget* parent);
    void SetCameraInfo(const IRF_CAMERA_INFO_T& info);
    void UpdateControls();
    void EnableModeControls(int mode);
    void SendRoiGeometry(int index);
    void SendRoiCorrection(int index);

    std::array<RV_ROI_ENTRY, 10> m_rois{};
    int m_nSelROI = 0;

private:
    roi::CObjectROI* Shape() const;
    roi::CObjectROI* NewShape(int mode);
    void ShowGeometry();
    void ShowCorrection();
    void OnModeChanged(int mode);
    void OnCorrectionChanged(int used);
    void OnRoiChanged();
    void OnGeometrySpin(int which, int pos);
    // Takes the shape's (adjusted) geometry into the entry, held in the up-downs' ranges.
    void StoreShapeGeometry();
    void StartGeometryTimer();
    void StartCorrectionTimer();

    QComboBox* m_listSelect = nullptr;                     // 1257
    QComboBox* m_listMode = nullptr;                       // 1258
    QComboBox* m_listCorrection = nullptr;                 // 1267
    QComboBox* m_listAlarm = nullptr;                      // 1274
    std::array<platform::ui::SpinButton*, 4> m_spinGeom{}; // 1260, 1261, 1263, 1265
    std::array<QLineEdit*, 4> m_geom{};                    // 1259, 1262, 1264, 1266: typed, ended by Enter or Tab
    std::array<platform::ui::SpinButton*, 3> m_spinCorr{}; // 1268, 1270, 1272
    QLabel* m_emissivity = nullptr;                        // 1269
    QLabel* m_transmission = nullptr;                      // 1271
    QLabel* m_atmosphere = nullptr;                        // 1273
    QLabel* m_atmosphereF = nullptr;                       // 1275
    // Timers 101 + i and 201 + i: each sends its own ROI 200 ms after its last change.
    std::array<QTimer, 10> m_geomTimers;
    std::array<QTimer, 10> m_corrTimers;
};

class CRVMotorizedDlg : public CRVImageSubDlg {
public:
    CRVMotorizedDlg(IDravelPageHost& host, QWidget* parent);
    ~CRVMotorizedDlg() override;
    void SetCameraInfo(const IRF_CAMERA_INFO_T& info, bool oldSystem);
    void EnableButtons();

    int m_bFocusEnabled = 0, m_bZoomEnabled = 0;
    // A start was sent for Focus "+", Focus "-", Zoom "+", Zoom "-" and its stop is still due.
    std::array<int, 4> m_bHeld{};
    std::array<QPushButton*, 4> m_buttons{}; // 1277, 1278, 1279, 1280

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Start(int i);
    void Stop(int i);
};
