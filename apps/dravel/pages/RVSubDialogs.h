// The ROI Setup and Motorized dialogs of the RV Alarm Config and System pages: stand-ins until the
// ROI editor is built. Each is a hidden dialog that keeps what the page and the main dialog give it
// and, when shown, says that it is not built yet.
#pragma once

#include "qv_link/QvLinkTypes.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

class CRVSubDialogStandIn : public QDialog {
public:
    CRVSubDialogStandIn(QWidget* parent, const char* className, const QString& title) : QDialog(parent) {
        setObjectName(QString::fromLatin1(className));
        setWindowTitle(title);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(title + QStringLiteral(": not built yet."), this));
        hide();
    }
    bool IsOpen() const { return isVisible(); }
    // The live image and palette (valid for the call only): kept as copies, the image in the size
    // of the resolution code of the last block.
    void SetImage(const std::uint8_t* grey, const std::uint8_t* palette) {
        if (!grey || !palette)
            return;
        const std::size_t pixels = m_info.resolutionCode == IRF_RES_384x288    ? 384u * 288u
                                   : m_info.resolutionCode == IRF_RES_640x480  ? 640u * 480u
                                   : m_info.resolutionCode == IRF_RES_1024x768 ? 1024u * 768u
                                                                               : 0u;
        m_grey.assign(grey, grey + pixels);
        std::copy(palette, palette + 768, m_palette.begin());
        ++m_nImages;
    }
    IRF_CAMERA_INFO_T m_info{};
    std::vector<std::uint8_t> m_grey;
    std::array<std::uint8_t, 768> m_palette{};
    int m_nImages = 0;
};

class CRVRoiSetupDlg : public CRVSubDialogStandIn {
public:
    explicit CRVRoiSetupDlg(QWidget* parent) : CRVSubDialogStandIn(parent, "159", QStringLiteral("ROI Setup")) {}
    void SetCameraInfo(const IRF_CAMERA_INFO_T& info) { m_info = info; }
};

class CRVMotorizedDlg : public CRVSubDialogStandIn {
public:
    explicit CRVMotorizedDlg(QWidget* parent) : CRVSubDialogStandIn(parent, "160", QStringLiteral("Motorized")) {}
    void SetCameraInfo(const IRF_CAMERA_INFO_T& info, bool olderSystem) {
        m_info = info;
        m_bOlderSystem = olderSystem;
    }
    bool m_bOlderSystem = false;
};
