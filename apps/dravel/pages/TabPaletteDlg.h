// The WZ Palette page: a gradient edited with the gradient editor, loaded and saved as a colour
// scheme (.cip) and sent to the camera as one of its two user palettes.
#pragma once

#include "gradient/GradientCtrl.h"
#include "pages/StandInPage.h"

#include <QByteArray>
#include <QImage>

#include <array>
#include <cstdint>
#include <type_traits>

class CColorButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The user-palette message: slot, 256 palette entries (bytes Cb, Y, 0, Cr), the PNG of the palette.
#pragma pack(push, 1)
struct IRF_USER_PALETTE_MSG_T {
    std::uint8_t reserved[7];
    std::uint8_t slot;
    std::uint8_t entries[1024];
    std::uint8_t pngSize[4]; // u32, little-endian, 0..1000
    std::uint8_t png[8192];
};
#pragma pack(pop)
static_assert(sizeof(IRF_USER_PALETTE_MSG_T) == 9228);
static_assert(std::is_trivially_copyable_v<IRF_USER_PALETTE_MSG_T>);

class CTabPaletteDlg : public CStandInPage {
public:
    static constexpr int kPngLimit = 1000;

    explicit CTabPaletteDlg(IDravelPageHost& host, std::vector<std::string>* orderLog = nullptr);

    // The gradient the page starts with: white through yellows, orange and reds to black, black background.
    static void SetStartGradient(CGradient& g);
    // One palette entry of a table colour: (Cr << 24) | (Y << 8) | Cb.
    static std::uint32_t PaletteEntry(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // The message for a 256-entry table (blue, green, red each): palette index k holds table entry
    // 255 - k; the PNG goes along when it fits, else its count is 0.
    static IRF_USER_PALETTE_MSG_T BuildMessage(const std::uint8_t* table, int slot, const QByteArray& png);
    // The table as a 1 x 256 image, row y = entry y, and as PNG bytes at the encoder's best compression.
    static QImage PaletteImage(const std::uint8_t* table);
    static QByteArray EncodePng(const QImage& image);

    void OnAddPegClicked();
    void OnSelPegPosChanged();
    void OnDeletePegClicked();
    void OnMethodChanged();
    void OnQuantizeClicked();
    void OnShowTipsClicked();
    void OnPegSideRightTop();
    void OnPegSideLeftBottom();
    void OnColourChosen();
    void OnGradientSelChange(const NMGRADIENTPEG& record);
    void OnGradientPegMove(const NMGRADIENTPEG& record);
    void OnGradientCreatePeg(const NMGRADIENTCREATE& record);
    void OnGradientEditPeg(const NMGRADIENTPEG& record);
    void OnSave();
    void OnLoad();
    void OnSend();
    void UpdatePegControls();
    // The quantization box and entry count from the gradient (after a load).
    void ShowQuantization();
    // Reads (true) or writes (false) the bound controls; false when a read failed its check.
    bool UpdateData(bool save);

    IRF_USER_PALETTE_MSG_T m_msgUserPalette{};
    CGradientCtrl* m_ctrlGradient = nullptr;
    float m_fNewPegPos = 0.0f;
    CColorButton* m_btnNewPegColour = nullptr;
    float m_fSelPegPos = 0.0f;
    CColorButton* m_btnSelPegColour = nullptr;
    QComboBox* m_cmbMethod = nullptr;
    int m_bQuantizeOn = 0;
    int m_nQuantizeEntries = 1;
    int m_bShowTips = 1;
    int m_nUserPaletteSlot = 0;

private:
    void BuildControls();
    void OnInitDialog();

    QLineEdit* m_editNewPos = nullptr;
    QLineEdit* m_editSelPos = nullptr;
    QLineEdit* m_editEntries = nullptr;
    QGroupBox* m_grpSelected = nullptr;
    QPushButton* m_btnDelete = nullptr;
    QCheckBox* m_chkQuantize = nullptr;
    QCheckBox* m_chkTips = nullptr;
    QCheckBox* m_chkRightTop = nullptr;
    QCheckBox* m_chkLeftBottom = nullptr;
    std::array<QRadioButton*, 2> m_radSlot{};
};
