// Base of the page stand-ins: a page that records every operation the main dialog calls on it
// (into its own list and the dialog's shared order log) until the real page replaces it.
#pragma once

#include "PageHost.h"

#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CStandInPage : public QWidget {
public:
    CStandInPage(IDravelPageHost& host, const char* className, std::vector<std::string>* orderLog)
        : CStandInPage(host, className, orderLog, true) {}

    virtual void SetCameraInfo(IRF_CAMERA_INFO_T info) {
        m_info = info;
        Record("SetCameraInfo");
    }
    virtual void UpdateControls() { Record("UpdateControls"); }
    virtual void InitDefaults() { Record("InitDefaults"); }

    // What the dialog called, in order ("SetCameraInfo", ...).
    const std::vector<std::string>& Calls() const { return m_calls; }
    const IRF_CAMERA_INFO_T& LastInfo() const { return m_info; }
    const char* ClassName() const { return m_className; }

protected:
    // A page that replaces its stand-in keeps the recording and builds its own controls.
    CStandInPage(IDravelPageHost& host, const char* className, std::vector<std::string>* orderLog, bool placeholder)
        : m_host(host), m_className(className), m_orderLog(orderLog) {
        setObjectName(QString::fromLatin1(className));
        // A click on what takes no keys (a read-out, a label, the page itself) brings the focus here:
        // keys typed next go nowhere, rather than on into the field that had the focus before.
        setFocusPolicy(Qt::ClickFocus);
        if (!placeholder)
            return;
        auto* layout = new QVBoxLayout(this);
        m_label = new QLabel(QStringLiteral("%1: settings follow in a later version.").arg(className), this);
        layout->addWidget(m_label);
        layout->addStretch(1);
    }

    // A call from another page: kept in the page's own list, not in the dialog's order log.
    void Note(const char* operation) { m_calls.emplace_back(operation); }

    void Record(const char* operation) {
        m_calls.emplace_back(operation);
        if (m_orderLog)
            m_orderLog->push_back(std::string(m_className) + "::" + operation);
    }

    IDravelPageHost& m_host;

private:
    const char* m_className;
    std::vector<std::string>* m_orderLog;
    std::vector<std::string> m_calls;
    IRF_CAMERA_INFO_T m_info{};
    QLabel* m_label = nullptr;
};

// A WZ page that shows the live image (Alarm, Analysis): the dialog hands it every image.
class CStandInImagePage : public CStandInPage {
public:
    using CStandInPage::CStandInPage;

    void SetImageData(const std::uint8_t* grey, const std::uint8_t* palette, int width, int height) {
        m_pGrey.assign(grey, grey + static_cast<std::size_t>(width) * height);
        std::copy(palette, palette + 768, m_palette.begin());
        m_pPalette = m_palette.data();
        m_nWidth = width;
        m_nHeight = height;
    }
    virtual void DrawImage() {
        ++m_nImages;
        Record("DrawImage");
    }

    std::vector<std::uint8_t> m_pGrey;
    const std::uint8_t* m_pPalette = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nImages = 0;

private:
    std::array<std::uint8_t, 768> m_palette{};
};

// An RV sub-dialog that takes the live image while it is open (ROI Setup, Motorized).
class CStandInImageDialog {
public:
    bool IsOpen() const { return m_bOpen; }
    void SetOpen(bool open) { m_bOpen = open; }
    // The image and palette are valid for the call only.
    void SetImage(const std::uint8_t* grey, const std::uint8_t* palette) {
        if (grey && palette)
            ++m_nImages;
    }
    int m_nImages = 0;

private:
    bool m_bOpen = false;
};
