/*
 * Turns the margins of the TV and HDMI outputs into a picture size the user can step, and turns
 * the chosen size back into margins to send. ShowMode looks up the mode code and writes the
 * resolution into labels; ShowSize reads those labels and subtracts the margins, so it has to run
 * after ShowMode. The spin buttons change only the width and height labels. SetOutput then reads
 * the labels back, stores the new margins and sends them, which makes the label texts working
 * state and not just display.
 */
#include "pages/RVVideoSizeDlg.h"

#include "pages/RVPageParts.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <span>

namespace {

namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdTvSize = setting::rv::kTvMargins;
constexpr std::uint16_t kCmdHdmiSize = setting::rv::kHdmiMargins;

// One video mode: its code in the camera's block, the name shown, the full resolution and the
// smallest size that can be chosen. The full resolution is also the upper limit of the spin
// buttons, where the margins are 0.
struct Mode {
    int code;
    const char* name;
    int width;
    int height;
    int minWidth;
    int minHeight;
};
constexpr Mode kTvModes[] = {{0, "NTSC", 720, 480, 600, 400}, {1, "PAL", 720, 576, 600, 400}};
// The codes are not contiguous: 8 has no row, so the table is searched by code and not indexed.
constexpr Mode kHdmiModes[] = {
    {2, "480p", 720, 480, 600, 400},          {3, "576p", 720, 576, 600, 400},
    {4, "720p 50Hz", 1280, 720, 1100, 600},   {5, "720p 60Hz", 1280, 720, 1100, 600},
    {6, "1080i 50Hz", 1920, 1080, 1700, 900}, {7, "1080i 60Hz", 1920, 1080, 1700, 900},
    {9, "1080p 50Hz", 1920, 1080, 1700, 900}, {10, "1080p 60Hz", 1920, 1080, 1700, 900},
};

// toInt gives 0 for text that is not a number, and ShowSize treats 0 as no resolution.
int Number(const QLabel* label) {
    return label->text().toInt();
}

} // namespace

CRVVideoSizeDlg::CRVVideoSizeDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVVideoSizeDlg", orderLog, false) {
    auto* layout = new QVBoxLayout(this);
    // Builds one output's group. The order of ids is fixed: mode, horizontal and vertical
    // resolution, width spin button and its read-out, height spin button and its read-out, the Set
    // button, and last the caption prefix, which is not an object name.
    auto build = [this, layout](Output& out, const QString& title, const char* const ids[9], const QString& set) {
        auto* group = new QGroupBox(title, this);
        auto* grid = new QGridLayout(group);
        auto plain = [group](const char* id) {
            auto* label = new QLabel(group);
            label->setObjectName(QString::fromLatin1(id));
            return label;
        };
        out.mode = plain(ids[0]);
        out.resH = plain(ids[1]);
        out.resV = plain(ids[2]);
        out.resH->setText(QStringLiteral("0"));
        out.resV->setText(QStringLiteral("0"));
        out.width = rvpage::ReadOut(group, ids[4]);
        out.height = rvpage::ReadOut(group, ids[6]);
        // The callbacks capture these pointers by value, so they do not depend on the reference
        // parameter out, which ends with this call.
        QLabel* width = out.width;
        QLabel* height = out.height;
        // The range stays 0 to 0 until ShowMode finds a mode and sets the real limits.
        out.spinW = rvpage::Spin(group, ids[3], 0, 0, [width](int pos) { width->setText(QString::number(pos)); });
        out.spinH = rvpage::Spin(group, ids[5], 0, 0, [height](int pos) { height->setText(QString::number(pos)); });
        for (auto* spin : {out.spinW, out.spinH})
            spin->SetAccel({{0, 4}});
        out.set = new QPushButton(set, group);
        out.set->setObjectName(QString::fromLatin1(ids[7]));
        grid->addWidget(new QLabel(QStringLiteral("Mode"), group), 0, 0);
        grid->addWidget(out.mode, 0, 1);
        grid->addWidget(new QLabel(QStringLiteral("Resolution"), group), 1, 0);
        grid->addWidget(out.resH, 1, 1);
        grid->addWidget(new QLabel(QStringLiteral("x"), group), 1, 2);
        grid->addWidget(out.resV, 1, 3);
        grid->addWidget(new QLabel(QString::fromLatin1(ids[8]) + QStringLiteral(" Width"), group), 2, 0);
        grid->addWidget(out.width, 2, 1);
        grid->addWidget(out.spinW, 2, 2);
        grid->addWidget(new QLabel(QString::fromLatin1(ids[8]) + QStringLiteral(" Height"), group), 3, 0);
        grid->addWidget(out.height, 3, 1);
        grid->addWidget(out.spinH, 3, 2);
        grid->addWidget(out.set, 4, 1);
        grid->setColumnStretch(4, 1);
        layout->addWidget(group);
    };
    const char* const tv[9] = {"1187", "1189", "1190", "1180", "1195", "1182", "1196", "1193", "TV"};
    const char* const hdmi[9] = {"1188", "1191", "1192", "1185", "1197", "1186", "1198", "1194", "HDMI"};
    build(m_tv, QStringLiteral("TV"), tv, QStringLiteral("Set TV"));
    build(m_hdmi, QStringLiteral("HDMI"), hdmi, QStringLiteral("Set HDMI"));
    layout->addStretch(1);
    connect(m_tv.set, &QPushButton::clicked, this, [this] { OnSetTv(); });
    connect(m_hdmi.set, &QPushButton::clicked, this, [this] { OnSetHdmi(); });
    Show();
}

void CRVVideoSizeDlg::ShowMode(Output& out, bool hdmi, std::uint8_t mode) {
    const Mode* found = nullptr;
    // The two tables are arrays of different lengths, so both are converted to a span to give the
    // conditional one type.
    for (const Mode& m : hdmi ? std::span<const Mode>(kHdmiModes) : std::span<const Mode>(kTvModes))
        if (m.code == mode)
            found = &m;
    out.mode->setText(found ? QString::fromLatin1(found->name) : QStringLiteral("UNKNOWN"));
    out.resH->setText(QString::number(found ? found->width : 0));
    out.resV->setText(QString::number(found ? found->height : 0));
    // An unknown code leaves the old ranges in place; the spin buttons and the Set button are
    // disabled below instead. For PAL the ranges become 600 to 720 and 400 to 576.
    if (found) {
        out.spinW->SetRange(found->minWidth, found->width);
        out.spinH->SetRange(found->minHeight, found->height);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(out.spinW), static_cast<QWidget*>(out.spinH), static_cast<QWidget*>(out.set)})
        w->setEnabled(found != nullptr);
}

void CRVVideoSizeDlg::ShowOutputModes() {
    ShowMode(m_tv, false, m_nTVMode);
    ShowMode(m_hdmi, true, m_nHDMIMode);
}

void CRVVideoSizeDlg::ShowSize(Output& out, int marginH1, int marginH2, int marginV1, int marginV2) {
    const int resH = Number(out.resH);
    const int resV = Number(out.resV);
    // An unknown mode has resolution 0 x 0, and subtracting margins from that would give negative
    // sizes, so 0 is shown. With 1280 across and margins of 40 and 40 the width is 1200.
    const bool known = resH != 0 && resV != 0;
    const int width = known ? resH - marginH1 - marginH2 : 0;
    const int height = known ? resV - marginV1 - marginV2 : 0;
    out.width->setText(QString::number(width));
    out.height->setText(QString::number(height));
    out.spinW->SetPos(width);
    out.spinH->SetPos(height);
}

void CRVVideoSizeDlg::Show() {
    ShowSize(m_tv, m_nTVMarginH1, m_nTVMarginH2, m_nTVMarginV1, m_nTVMarginV2);
    ShowSize(m_hdmi, m_nHDMIMarginH1, m_nHDMIMarginH2, m_nHDMIMarginV1, m_nHDMIMarginV2);
}

void CRVVideoSizeDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    // Recomputes the sizes from the stored margins, so a size that was stepped but not yet set is
    // replaced.
    Show();
}

void CRVVideoSizeDlg::InitDefaults() {
    CStandInPage::InitDefaults();
    const IRF_CAMERA_INFO_T info = m_host.CameraInfo();
    const bool received = info.modelCode >= 0x20;
    // 255 is in neither table, so without a usable model code both outputs show UNKNOWN and their
    // controls are disabled.
    m_nTVMode = received ? rvpage::Byte(info, rvpage::field::kTvSystem) : 255;
    m_nHDMIMode = received ? rvpage::Byte(info, rvpage::field::kHdmiMode) : 255;
    ShowOutputModes();
    m_nTVMarginH1 = m_nTVMarginH2 = m_nTVMarginV1 = m_nTVMarginV2 = 0;
    m_nHDMIMarginH1 = m_nHDMIMarginH2 = m_nHDMIMarginV1 = m_nHDMIMarginV2 = 0;
    Show();
}

void CRVVideoSizeDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    m_nTVMode = rvpage::Byte(info, rvpage::field::kTvSystem);
    m_nHDMIMode = rvpage::Byte(info, rvpage::field::kHdmiMode);
    // The modes go first: Show at the end subtracts the new margins from the resolution labels
    // written here.
    ShowOutputModes();
    auto tv = wzpage::Within(info, rvpage::field::kTvMargins);
    // Each read takes the next 16-bit value, so the order of these statements is the field order
    // in the block.
    m_nTVMarginH1 = tv.LE16();
    m_nTVMarginH2 = tv.LE16();
    m_nTVMarginV1 = tv.LE16();
    m_nTVMarginV2 = tv.LE16();
    auto hdmi = wzpage::Within(info, rvpage::field::kHdmiMargins);
    m_nHDMIMarginH1 = hdmi.LE16();
    m_nHDMIMarginH2 = hdmi.LE16();
    m_nHDMIMarginV1 = hdmi.LE16();
    m_nHDMIMarginV2 = hdmi.LE16();
    Show();
}

void CRVVideoSizeDlg::SetOutput(const Output& out, std::uint16_t code, std::uint16_t& marginH1, std::uint16_t& marginH2,
                                std::uint16_t& marginV1, std::uint16_t& marginV2) {
    // Unsigned halving as the camera takes it: what the size leaves of the resolution, split in two.
    const auto width = static_cast<std::uint32_t>(Number(out.width));
    const auto height = static_cast<std::uint32_t>(Number(out.height));
    // A width of 1200 in 1280 leaves 80, so 40 on each side. An odd remainder loses one pixel: 601
    // in 720 leaves 119, giving 59 twice, and the next Show displays 602.
    const auto h = static_cast<std::uint16_t>((static_cast<std::uint32_t>(Number(out.resH)) - width) / 2u);
    const auto v = static_cast<std::uint16_t>((static_cast<std::uint32_t>(Number(out.resV)) - height) / 2u);
    // Both sides get the same margin, so a picture that was off centre, with margins of 10 and 30
    // for example, becomes centred at 20 and 20.
    marginH1 = marginH2 = h;
    marginV1 = marginV2 = v;
    // Each pair is packed into one 32-bit argument, horizontal first: a margin of 40 is sent as
    // 0x00280028.
    m_host.SendCommand(code, 0, std::uint32_t{h} << 16 | h, std::uint32_t{v} << 16 | v, 0);
}

void CRVVideoSizeDlg::OnSetTv() {
    SetOutput(m_tv, kCmdTvSize, m_nTVMarginH1, m_nTVMarginH2, m_nTVMarginV1, m_nTVMarginV2);
}

void CRVVideoSizeDlg::OnSetHdmi() {
    SetOutput(m_hdmi, kCmdHdmiSize, m_nHDMIMarginH1, m_nHDMIMarginH2, m_nHDMIMarginV1, m_nHDMIMarginV2);
}
