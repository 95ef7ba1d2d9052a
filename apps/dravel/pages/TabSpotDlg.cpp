/*
 * Keeps ten measurement spots and a page-wide set of correction values, and sends both to the
 * camera. SetCameraInfo unpacks the information block into m_spots, m_bSpotOn and the correction
 * fields, then rebuilds the spot objects over the live image. ObjectsMoved has DrawSpots turn the
 * spots' rectangles back into image positions in m_spots. The check boxes and the Setup dialog
 * change only this state; the commands go out from OnSendCorrection and OnSendSpotInfo. Records
 * hold Celsius tenths, while the edit fields hold the display unit.
 */
#include "pages/TabSpotDlg.h"

#include "measure/MeasureDraw.h"
#include "pages/PageKit.h"
#include "pages/PageRounding.h"
#include "pages/SpotPosSetDlg.h"
#include "platform/ui/SpinButton.h"
#include "pages/WzPageParts.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRubberBand>
#include <QVBoxLayout>

#include <cstring>

namespace {

namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kSendCorrection = setting::kCorrection;
constexpr std::uint16_t kSendSpot = setting::wz::kSpot;
namespace field = qvlink::wire::info;

// Spot n's record of the information block, field by field in its order.
CTabSpotDlg::SpotInfo ReadSpot(const IRF_CAMERA_INFO_T& info, int n) {
    auto block = qvlink::ByteReader::Over(info);
    block.Seek(field::kSpotRecords + std::size_t{field::kSpotRecordSize} * static_cast<std::size_t>(n));
    auto record = block.Sub(field::kSpotRecordSize);
    CTabSpotDlg::SpotInfo s;
    // Each read moves on through the record, so the order of these lines is the layout: 1 + 2 + 2
    // + 1 + 1 + 1 + 2 + 6 bytes make up the 16.
    s.on = record.U8();
    s.x = record.LE16();
    s.y = record.LE16();
    s.use = record.U8();
    s.emissivity = record.U8();
    s.transmission = record.U8();
    s.atmTemp = static_cast<std::int16_t>(record.LE16());
    for (std::uint8_t& b : s.rest)
        b = record.U8();
    return s;
}

// Tenths of a degree Celsius from a value in the display unit.
int CelsiusTenths(float value, bool fahrenheit) {
    // 68 Fahrenheit gives (68 - 32) * 5 / 9 = 20 and the result 200. The cast drops further digits
    // instead of rounding, so 20.19 Celsius gives 201.
    const double celsius = fahrenheit ? (double(value) - 32.0) * 5.0 / 9.0 : double(value);
    return static_cast<int>(celsius * 10);
}

} // namespace

CTabSpotDlg::CTabSpotDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CImageObjectsPage(host, "CTabSpotDlg", orderLog) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kControlsLeft, 10, 10, 10);

    auto* right = new QVBoxLayout;
    auto* spotGroup = new QGroupBox(QStringLiteral("Spots"), this);
    auto* spotGrid = new QGridLayout(spotGroup);
    for (int n = 0; n < kSpots; ++n) {
        m_checkSpot[n] = new QCheckBox(QStringLiteral("Spot %1").arg(n + 1), spotGroup);
        m_checkSpot[n]->setObjectName(QString::number(1084 + n));
        m_buttonSetup[n] = new QPushButton(QStringLiteral("Setup"), spotGroup);
        m_buttonSetup[n]->setObjectName(QString::number(1094 + n));
        // Five rows, with a box and a button column for each half: spot 8 (n = 7) gets row 2,
        // columns 2 and 3.
        spotGrid->addWidget(m_checkSpot[n], n % 5, (n / 5) * 2);
        spotGrid->addWidget(m_buttonSetup[n], n % 5, (n / 5) * 2 + 1);
        // clicked is not emitted by setChecked, so UpdateData(false) can refill the boxes without
        // running OnSpotCheck.
        connect(m_checkSpot[n], &QCheckBox::clicked, this, [this, n] { OnSpotCheck(n + 1); });
        connect(m_buttonSetup[n], &QPushButton::clicked, this, [this, n] { OnSetupSpot(n + 1); });
    }
    m_buttonSendSpots = new QPushButton(QStringLiteral("Send Spot Info."), spotGroup);
    m_buttonSendSpots->setObjectName(QStringLiteral("1106"));
    spotGrid->addWidget(m_buttonSendSpots, 5, 0, 1, 4);
    right->addWidget(spotGroup);

    auto* correction = new QGroupBox(QStringLiteral("Correction"), this);
    auto* grid = new QGridLayout(correction);
    m_fields.Build(this, grid, 0);
    m_buttonSendCorrection = new QPushButton(QStringLiteral("Send Correction Data"), correction);
    m_buttonSendCorrection->setObjectName(QStringLiteral("1105"));
    grid->addWidget(m_buttonSendCorrection, 3, 0, 1, 2);
    right->addWidget(correction);
    right->addStretch(1);
    layout->addLayout(right, 1);

    connect(m_buttonSendCorrection, &QPushButton::clicked, this, [this] { OnSendCorrection(); });
    connect(m_buttonSendSpots, &QPushButton::clicked, this, [this] { OnSendSpotInfo(); });

    m_fields.PositionsFromValues();
    m_fields.SetUnitLabel(false);
    UpdateData(false);
}

// Moves the check marks and the correction fields into the members when save is true, and back to
// the controls otherwise. The marks are copied whatever Exchange returns; the result speaks for
// the correction fields alone.
bool CTabSpotDlg::UpdateData(bool save) {
    for (int n = 0; n < kSpots; ++n) {
        if (save)
            m_bSpotOn[n] = m_checkSpot[n]->isChecked();
        else
            m_checkSpot[n]->setChecked(m_bSpotOn[n]);
    }
    return m_fields.Exchange(save);
}

// The records are read first because the spot objects are built from their positions.
// RemoveAllSpots must come before CreateSpot, so that numbering restarts at 1 and spot n + 1
// belongs to m_spots[n].
void CTabSpotDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    const QSize size = BlockImageSize(info);
    m_nInfoWidth = size.width();
    m_nInfoHeight = size.height();
    for (int n = 0; n < kSpots; ++n) {
        m_spots[n] = ReadSpot(info, n);
        m_bSpotOn[n] = m_spots[n].on != 0;
    }
    // Both flags take the camera's unit, so a later SetTempUnit(unit, false) converts only when
    // the unit really changes.
    m_bFahrenheit = m_bPrevFahrenheit = wzpage::Byte(info, field::kTempUnit) == 1;
    m_fields.m_fEmissivity = static_cast<float>(wzpage::Byte(info, field::kEmissivity) * 0.01);
    m_fields.m_fTransmission = static_cast<float>(wzpage::Byte(info, field::kTransmission) * 0.01);
    m_fields.m_fAtmTemp = static_cast<float>(wzpage::I16(info, field::kAtmosphere) * 0.1);
    m_fields.m_nEmissivity = static_cast<int>(m_fields.m_fEmissivity * 100);
    m_fields.m_nTransmission = static_cast<int>(m_fields.m_fTransmission * 100);
    m_fields.m_spinEmissivity->SetPos(m_fields.m_nEmissivity);
    m_fields.m_spinTransmission->SetPos(m_fields.m_nTransmission);
    SetTempUnit(m_bFahrenheit, true);

    RemoveAllSpots();
    for (int n = 0; n < kSpots; ++n) {
        // A zero coordinate is placed at 5, and CreateSpot keeps that 5 as the position the spot
        // stands for.
        const int x = m_spots[n].x != 0 ? m_spots[n].x : 5;
        const int y = m_spots[n].y != 0 ? m_spots[n].y : 5;
        CreateSpot(x, y, m_nInfoWidth, m_nInfoHeight);
    }
    UpdateData(false);
    update();
}

// Switches the display unit and converts the page-wide atmospheric temperature with it. A value
// fresh from the camera is Celsius, so only Fahrenheit needs a conversion. Otherwise
// m_bPrevFahrenheit tells which unit the value is in, and repeating a call changes nothing: 20
// becomes 68 once, not 154.4 the second time.
void CTabSpotDlg::SetTempUnit(int unit, bool fromCamera) {
    m_bFahrenheit = unit != 0;
    float& atm = m_fields.m_fAtmTemp;
    if (m_bFahrenheit) {
        if (fromCamera || m_bPrevFahrenheit != m_bFahrenheit) {
            atm = static_cast<float>(double(atm) * 1.8 + 32);
            if (!fromCamera)
                m_bPrevFahrenheit = m_bFahrenheit;
        }
    } else if (!fromCamera && m_bPrevFahrenheit != m_bFahrenheit) {
        atm = static_cast<float>((double(atm) - 32) * 5 / 9);
        m_bPrevFahrenheit = m_bFahrenheit;
    }
    m_fields.m_nAtmTemp = static_cast<int>(atm * 10);
    m_fields.m_spinAtmTemp->SetPos(m_fields.m_nAtmTemp);
    m_fields.SetUnitLabel(m_bFahrenheit);
    UpdateData(false);
}

void CTabSpotDlg::EnableSpotControls(bool enable) {
    for (int n = 0; n < kSpots; ++n) {
        m_checkSpot[n]->setEnabled(enable);
        m_buttonSetup[n]->setEnabled(enable);
    }
    m_buttonSendSpots->setEnabled(enable);
    UpdateData(false);
}

// Adds a spot at position (x, y) of an image of the given size. With a control 640 wide inside and
// an image 320 wide, x = 160 lands 320 pixels from the left edge. A size of zero or less skips the
// scaling and its division.
void CTabSpotDlg::CreateSpot(int x, int y, int width, int height) {
    const QRect client = m_imageCtrl->contentsRect();
    const PageRect r = ImageCtrlRect();
    int xc = r.left;
    int yc = r.top;
    if (width > 0 && height > 0) {
        xc += static_cast<int>(float(client.width()) * float(x) / float(width));
        yc += static_cast<int>(float(client.height()) * float(y) / float(height));
    }
    // A spot at the very edge is shown a little inside so its marker can be seen and grabbed.
    if (x <= 5)
        xc += 5;
    if (y <= 5)
        yc += 5;
    // Numbers restart only with an empty list. They are the link to the records, which are indexed
    // by number - 1.
    if (m_listSpots.empty())
        m_nNextNumber = 1;
    auto spot = std::make_unique<CSpotObject>(PageRect{xc - 5, yc - 5, xc + 5, yc + 5});
    spot->m_bResizable = false;
    spot->m_nNumber = m_nNextNumber++;
    spot->m_szName = QStringLiteral("Sp%1").arg(spot->m_nNumber);
    const int index = spot->m_nNumber - 1;
    if (index >= 0 && index < kSpots) {
        // The position is kept as given, because the scaling drops fractions and could not be
        // undone exactly from the rectangle.
        m_placedRect[index] = spot->m_rect;
        m_placedPos[index] = QPoint(x, y);
    }
    m_listSpots.push_back(std::move(spot));
    ++m_nSpotCount;
}

void CTabSpotDlg::RemoveAllSpots() {
    // The tracker is given raw pointers to these spots, so the selection is cleared before the
    // list destroys them.
    m_tracker.ClearSelection();
    m_nSpotCount -= static_cast<int>(m_listSpots.size());
    m_listSpots.clear();
}

// Paints nothing: it stores each spot's image position in m_spots. sx and sy scale the rectangle
// about m_ptOffset first; both callers pass 1, which leaves the edges where they are.
void CTabSpotDlg::DrawSpots(float sx, float sy) {
    // No image or no control yet: nothing to measure against, so the records keep the block's values.
    if (!TakeGeometry())
        return;
    const QRect client = m_imageCtrl->contentsRect();
    for (auto it = m_listSpots.rbegin(); it != m_listSpots.rend(); ++it) {
        const CSpotObject& spot = **it;
        const int index = spot.m_nNumber - 1;
        if (index < 0 || index >= kSpots)
            continue;
        auto scale = [](int e, int offset, float s) { return wzpage::RoundHalfUp((e - offset) * s) + offset; };
        const int left = scale(spot.m_rect.left, m_ptOffset.x(), sx);
        const int right = scale(spot.m_rect.right, m_ptOffset.x(), sx);
        const int top = scale(spot.m_rect.top, m_ptOffset.y(), sy);
        const int bottom = scale(spot.m_rect.bottom, m_ptOffset.y(), sy);
        const int xc = left + (right - left) / 2;
        const int yc = top + (bottom - top) / 2;
        SpotInfo& record = m_spots[index];
        // An unmoved spot gets its exact position back. Going through pixels could shift it: with
        // an image 320 wide in a control 200 wide, x = 102 is drawn at pixel 63 and would read
        // back as 101.
        if (spot.m_rect == m_placedRect[index]) {
            record.x = static_cast<std::uint16_t>(m_placedPos[index].x());
            record.y = static_cast<std::uint16_t>(m_placedPos[index].y());
        } else {
            // A moved spot is measured at its centre: 100 pixels into a control 640 wide, with
            // m_nWidth at 320, gives 50.
            record.x = static_cast<std::uint16_t>(
                wzpage::RoundHalfUp(double(m_nWidth) * (xc - m_rectImageCtrl.left) / client.width()));
            record.y = static_cast<std::uint16_t>(
                wzpage::RoundHalfUp(double(m_nHeight) * (yc - m_rectImageCtrl.top) / client.height()));
        }
    }
}

void CTabSpotDlg::DrawObjects(QPainter& painter) {
    // Going backwards paints the front of the list last, so it lies on top where spots overlap.
    // OnLButtonDown searches from the front and so prefers the same spot.
    for (auto it = m_listSpots.rbegin(); it != m_listSpots.rend(); ++it) {
        CSpotObject& spot = **it;
        // A label near the image's top or right edge turns inwards, as on the Alarm page.
        spot.m_rectImage = m_rectImageCtrl;
        const int index = spot.m_nNumber - 1;
        if (index < 0 || index >= kSpots || !m_bSpotOn[index])
            continue;
        const int xc = spot.m_rect.left + spot.m_rect.Width() / 2;
        const int yc = spot.m_rect.top + spot.m_rect.Height() / 2;
        painter.fillRect(QRect(xc - 5, yc - 5, 10, 10), QColor(255, 0, 0));
        spot.Draw(painter);
    }
}

void CTabSpotDlg::ObjectsMoved() {
    DrawSpots(1.0f, 1.0f);
}

void CTabSpotDlg::OnSendCorrection() {
    UpdateData(true);
    // Emissivity and transmission in percent fill the top two bytes and the temperature the low 16
    // bits. With 0.95, 1.00 and 20.0 Celsius that is 0x5F, 0x64 and 0x00C8, sent as 0x5F6400C8.
    const auto e = static_cast<std::uint32_t>(wzpage::RoundHalfUp(double(m_fields.m_fEmissivity * 100)) & 0xFF);
    const auto t = static_cast<std::uint32_t>(wzpage::RoundHalfUp(double(m_fields.m_fTransmission * 100)) & 0xFF);
    const auto a = static_cast<std::uint32_t>(CelsiusTenths(m_fields.m_fAtmTemp, m_bFahrenheit) & 0xFFFF);
    m_host.SendCommand(kSendCorrection, 1, e << 24 | t << 16 | a, 0, 0);
}

void CTabSpotDlg::OnSendSpotInfo() {
    UpdateData(true);
    for (int n = 0; n < kSpots; ++n) {
        const SpotInfo& s = m_spots[n];
        // The spot number sits above two flag bits: spot 3, switched on and using its local
        // values, gives 0x0303. Spots that are off are sent too.
        const int p1 = (n + 1) << 8 | (s.use ? 2 : 0) | (s.on ? 1 : 0);
        // The 16-bit cast keeps a negative temperature from spreading ones over the two upper
        // bytes: -50 goes out as 0xFFCE.
        const std::uint32_t p2 = std::uint32_t{s.emissivity} << 24 | std::uint32_t{s.transmission} << 16 |
                                 static_cast<std::uint16_t>(s.atmTemp);
        const std::uint32_t p3 = std::uint32_t{s.y} << 16 | s.x;
        m_host.SendCommand(kSendSpot, static_cast<std::int16_t>(p1), p2, p3, 0);
    }
}

// Edits spot n, counted from 1, in a dialog that works in fractions and the display unit. The
// record changes only on acceptance, and the camera gets it with the next OnSendSpotInfo.
void CTabSpotDlg::OnSetupSpot(int n) {
    if (n < 1 || n > kSpots)
        return;
    SpotInfo& record = m_spots[n - 1];
    CSpotPosSetDlg dlg(pagekit::ModalOwner(this));
    dlg.m_fields.m_fEmissivity = static_cast<float>(record.emissivity * 0.01);
    dlg.m_fields.m_fTransmission = static_cast<float>(record.transmission * 0.01);
    dlg.m_fields.m_fAtmTemp = static_cast<float>(record.atmTemp * 0.1);
    if (m_bFahrenheit)
        dlg.m_fields.m_fAtmTemp = static_cast<float>(double(dlg.m_fields.m_fAtmTemp) * 1.8 + 32);
    dlg.m_bFahrenheit = m_bFahrenheit;
    dlg.m_bUseLocal = record.use != 0;
    dlg.OnInitDialog();
    const int result = m_runSpotDialog ? m_runSpotDialog(dlg) : dlg.exec();
    if (result != QDialog::Accepted)
        return;
    // A fraction times 100 can fall just below the whole number, where a plain cast would lose
    // one; hence the rounding.
    record.emissivity = static_cast<std::uint8_t>(wzpage::RoundHalfUp(double(dlg.m_fields.m_fEmissivity * 100)));
    record.transmission = static_cast<std::uint8_t>(wzpage::RoundHalfUp(double(dlg.m_fields.m_fTransmission * 100)));
    if (m_bFahrenheit) {
        const float difference = dlg.m_fields.m_fAtmTemp - 32.0f;
        const auto celsius = static_cast<float>(difference * 5.0 / 9.0);
        record.atmTemp = static_cast<std::int16_t>(static_cast<int>(celsius * 10.0f));
    } else {
        record.atmTemp = static_cast<std::int16_t>(static_cast<int>(dlg.m_fields.m_fAtmTemp * 10));
    }
    record.use = dlg.m_bUseLocal ? 1 : 0;
}

void CTabSpotDlg::OnSpotCheck(int n) {
    if (n < 1 || n > kSpots)
        return;
    UpdateData(true);
    // OnSendSpotInfo takes the flag from the record, not from m_bSpotOn, so the two must be kept
    // in step here.
    m_spots[n - 1].on = m_bSpotOn[n - 1] ? 1 : 0;
    UpdateData(false);
    m_tracker.ClearSelection();
    update();
}

// Resets the page and sends the defaults. UpdateData(false) has to run before OnSendCorrection,
// which reads the controls back first and would otherwise replace the defaults with their old
// contents.
void CTabSpotDlg::InitDefaults() {
    CStandInPage::InitDefaults();
    m_bSpotOn.fill(false);
    m_fields.m_fEmissivity = 0.95f;
    // The factory value is 20 degrees Celsius, held in the display unit.
    m_fields.m_fAtmTemp = m_bFahrenheit ? 68.0f : 20.0f;
    m_bPrevFahrenheit = m_bFahrenheit;
    m_fields.m_fTransmission = 1.0f;
    m_fields.m_nEmissivity = 95;
    m_fields.m_nAtmTemp = static_cast<int>(m_fields.m_fAtmTemp * 10);
    m_fields.m_nTransmission = 100;
    m_fields.m_spinEmissivity->SetPos(m_fields.m_nEmissivity);
    m_fields.m_spinAtmTemp->SetPos(m_fields.m_nAtmTemp);
    m_fields.m_spinTransmission->SetPos(m_fields.m_nTransmission);
    for (SpotInfo& s : m_spots) {
        // The six trailing bytes are carried over the reset; all other parts of the record become
        // zero.
        const auto rest = s.rest;
        s = SpotInfo{};
        s.rest = rest;
    }
    UpdateData(false);
    OnSendCorrection();
    EnableSpotControls(false);
    OnSendSpotInfo();
    RemoveAllSpots();
    for (int n = 0; n < kSpots; ++n)
        CreateSpot(5, 5, m_nInfoWidth, m_nInfoHeight);
    m_tracker.ClearSelection();
    DrawSpots(1.0f, 1.0f);
    update();
}

// PressObjects gets the press first. If it returns false, the first spot that is switched on and
// contains the point is selected.
void CTabSpotDlg::OnLButtonDown(QPoint point, bool ctrl) {
    UpdateData(true);
    if (!PressObjects(point, ctrl)) {
        // Whatever the band covers, only the spot under the press point is selected.
        for (const auto& spot : m_listSpots) {
            const int index = spot->m_nNumber - 1;
            if (index >= 0 && index < kSpots && m_bSpotOn[index] && spot->m_rect.Contains(point.x(), point.y())) {
                m_tracker.AddToSelection(spot.get(), m_rectImageCtrl, CMultiRectTracker::solidLine);
                break;
            }
        }
    }
    update();
}
