/*
 * Runs two dialogs over the camera's live picture: one edits ten measuring regions, the other
 * drives the focus and zoom motors. The shared base class sizes the canvas, paints incoming frames
 * and switches the stream as a dialog is shown or hidden. In the region dialog, camera data fills
 * the entries, the entry at m_nSelROI is drawn as the canvas shape, and edits from the lists,
 * arrows, fields or canvas go back into that entry, from which the command is built. SetCameraInfo
 * has to come first: until it gives an image size, the geometry ranges are zero and no frame is
 * painted.
 */
#include "pages/RVSubDialogs.h"

#include "pages/RVPageParts.h"
#include "qv_link/QvLinkImage.h"
#include "platform/ui/TextRoom.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QIntValidator>
#include <QLineEdit>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>

namespace {

namespace setting = qvlink::wire::setting;
namespace roifield = qvlink::wire::info::rv_roi;
constexpr std::uint16_t kCmdRoiGeometry = setting::rv::kRoiGeometry;
constexpr std::uint16_t kCmdRoiCorrection = setting::rv::kRoiCorrection;
constexpr std::uint16_t kCmdMotor = setting::rv::kMotor;
constexpr std::uint16_t kCmdStreamMode = setting::kStreamMode;
constexpr int kTimerMs = 200;

// An up-down whose owner moves it: the handler gets old position + step held in range and sets
// the position itself (the shape may adjust it).
template <class F>
platform::ui::SpinButton* OwnedSpin(QWidget* parent, const char* id, F onPos) {
    auto* spin = new platform::ui::SpinButton(parent);
    spin->setObjectName(QString::fromLatin1(id));
    spin->m_onDeltaPos = [spin, onPos](int pos, int delta) {
        // At position 95 with a step of 10 and an upper bound of 100, the handler gets 100, so
        // handlers need no range check of their own.
        onPos(std::clamp(pos + delta, spin->Lower(), spin->Upper()));
        return true;
    };
    return spin;
}

roi::COLORREF RandomRef() {
    // The mask keeps the low 24 bits, one byte for each colour channel, and leaves the top byte
    // zero.
    return QRandomGenerator::global()->generate() & 0xFFFFFF;
}

} // namespace

void RvImageSize(std::uint8_t code, unsigned& width, unsigned& height) {
    switch (code) {
    case IRF_RES_384x288: width = 384, height = 288; break;
    case IRF_RES_640x480: width = 640, height = 480; break;
    case IRF_RES_1024x768: width = 1024, height = 768; break;
    // Zero is the mark for "size unknown" that the dialogs rely on: SetImage then refuses frames
    // and the ROI dialog's geometry ranges collapse to 0..0.
    default: width = height = 0; break;
    }
}

// ---------------------------------------------------------------- shared

CRVImageSubDlg::CRVImageSubDlg(IDravelPageHost& host, QWidget* parent, const char* id, const QString& caption)
    : QDialog(parent), m_host(host) {
    setObjectName(QString::fromLatin1(id));
    setWindowTitle(caption);
    // A click on a read-out brings the focus to the dialog, away from the field typed into last.
    setFocusPolicy(Qt::ClickFocus);
    m_canvas = new roi::CScreenWnd(this);
    m_canvas->setObjectName(QStringLiteral("1256"));
    m_canvas->setFixedSize(500, 300);
    m_canvas->m_nTool = 0;
    m_canvas->Manager().m_nEditMode = 1;
    m_canvas->Manager().m_bReadOnly = 0;
    hide();
}

// Shapes go first because their coordinates belong to the old image size. Callers set
// m_nImageWidth and m_nImageHeight before this call.
void CRVImageSubDlg::ResetCanvas() {
    m_canvas->Manager().DeleteAll();
    m_canvas->SetImageSize(m_nImageWidth, m_nImageHeight);
}

void CRVImageSubDlg::SetImage(const std::uint8_t* grey, const std::uint8_t* palette) {
    // Converted at 32 bits straight into the canvas, and only for a known image size.
    if (!grey || !palette || m_nImageWidth == 0 || m_nImageHeight == 0)
        return;
    // The byte count must match the current size exactly, for example 640 x 480 x 4 = 1228800,
    // because the conversion writes a whole frame and would run past a smaller buffer.
    std::uint8_t* bits = m_canvas->ImageBits();
    if (!bits || m_canvas->ImageBytes() != int(m_nImageWidth * m_nImageHeight * 4))
        return;
    if (GetGrayToPaletteImage(grey, bits, m_nImageWidth, m_nImageHeight, palette, 32, 0, 0) != IRF_OK)
        return;
    // Byte 3 of each 4-byte pixel is the alpha byte, so the loop starts at 3 and steps by 4.
    for (int i = 3; i < m_canvas->ImageBytes(); i += 4)
        bits[i] = 0xFF; // the canvas buffer is opaque RGB
    m_canvas->update();
}

void CRVImageSubDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The stream mode is set before the stream is switched on, each time the dialog is shown.
    // hideEvent sends the matching stop, but only while a connection exists to take it.
    m_host.SendCommand(kCmdStreamMode, 4, 0, 0, 0);
    m_host.SendMessage(_IRF_STREAM_ON, 0, 0, 0, 0, 0);
}

void CRVImageSubDlg::hideEvent(QHideEvent* e) {
    QDialog::hideEvent(e);
    if (m_host.IsConnected())
        m_host.SendMessage(_IRF_STREAM_OFF, 0, 0, 0, 0, 0);
}

// ---------------------------------------------------------------- ROI Setup

CRVRoiSetupDlg::CRVRoiSetupDlg(IDravelPageHost& host, QWidget* parent)
    : CRVImageSubDlg(host, parent, "159", QStringLiteral("ROI Setup")) {
    using rvpage::List;
    using rvpage::ReadOut;
    m_listSelect = List(
        this, "1257",
        {" ROI 01", " ROI 02", " ROI 03", " ROI 04", " ROI 05", " ROI 06", " ROI 07", " ROI 08", " ROI 09", " ROI 10"});
    m_listMode = List(this, "1258", {" Off", " Spot", " Rectangle"});
    m_listCorrection = List(this, "1267", {" Off", " On"});
    m_listAlarm = List(this, "1274", {" Average", " Maximun", " Minimum"});
    const char* geomIds[4][2] = {{"1259", "1260"}, {"1262", "1261"}, {"1264", "1263"}, {"1266", "1265"}};
    for (int i = 0; i < 4; ++i) {
        // A number typed into the field and ended with Enter (or by leaving the field) is placed as the
        // arrows place theirs.
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(geomIds[i][0]));
        field->setValidator(new QIntValidator(0, 65535, field));
        // The validator lets through 0 to 65535, which is wider than the image, so the number is
        // first clamped to the range of the matching arrows. With an X range of 0..639 a typed 900
        // becomes 639. The closing ShowGeometry is needed because OnGeometrySpin returns early
        // when there is no shape; the field would then keep the typed text and its modified mark.
        connect(field, &QLineEdit::editingFinished, this, [this, i, field] {
            // Leaving a field that was not typed into changes and sends nothing (the field is shown
            // anew after each value, which clears its mark).
            if (!field->isModified())
                return;
            const platform::ui::SpinButton* spin = m_spinGeom[std::size_t(i)];
            OnGeometrySpin(i, std::clamp(field->text().toInt(), spin->Lower(), spin->Upper()));
            ShowGeometry();
        });
        m_geom[std::size_t(i)] = field;
        m_spinGeom[std::size_t(i)] = OwnedSpin(this, geomIds[i][1], [this, i](int pos) { OnGeometrySpin(i, pos); });
        // The arrows cannot move until SetCameraInfo knows the image size and widens these ranges.
        m_spinGeom[std::size_t(i)]->SetRange(0, 0);
    }
    m_emissivity = ReadOut(this, "1269");
    m_transmission = ReadOut(this, "1271");
    m_atmosphere = ReadOut(this, "1273");
    m_atmosphereF = ReadOut(this, "1275");
    // Builds one correction up-down. The entry is looked up when the arrow is pressed, not when
    // the up-down is made, so the change lands in the ROI selected at that moment. The read-outs
    // follow at once, while the command waits for the timer.
    auto corrSpin = [this](const char* id, int lower, int upper, int field) {
        auto* spin = OwnedSpin(this, id, [this, field](int pos) {
            RV_ROI_ENTRY& e = m_rois[std::size_t(m_nSelROI)];
            if (field == 0)
                e.emissivity = std::uint8_t(pos);
            else if (field == 1)
                e.transmission = std::uint8_t(pos);
            else
                e.atmosphere = std::int16_t(pos);
            ShowCorrection();
            StartCorrectionTimer();
        });
        spin->SetRange(lower, upper);
        return spin;
    };
    // Positions are the raw stored units: emissivity 10..100 means 0.10 to 1.00, transmission
    // 1..100 means 0.01 to 1.00, and atmosphere -100..600 means -10.0 to 60.0 degrees Celsius. The
    // order fixes the indexes that ShowCorrection uses.
    m_spinCorr = {corrSpin("1268", 10, 100, 0), corrSpin("1270", 1, 100, 1), corrSpin("1272", -100, 600, 2)};
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("1276"));
    // Enter belongs to the field it is pressed in: Close is no default button.
    close->setAutoDefault(false);
    close->setDefault(false);

    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(12, 8, 12, 8);
    top->addWidget(m_canvas, 0, Qt::AlignTop);
    auto* grid = new QGridLayout;
    top->addLayout(grid);
    int row = 0;
    auto add = [&](const QString& label, QWidget* w, QWidget* spin = nullptr) {
        auto* name = new QLabel(label, this);
        grid->addWidget(name, row, 0);
        grid->addWidget(w, row, 1);
        if (spin)
            grid->addWidget(spin, row, 2);
        ++row;
        return name;
    };
    add(QStringLiteral("Select ROI"), m_listSelect);
    add(QStringLiteral("ROI Mode"), m_listMode);
    add(QStringLiteral("ROI X"), m_geom[0], m_spinGeom[0]);
    add(QStringLiteral("ROI Y"), m_geom[1], m_spinGeom[1]);
    add(QStringLiteral("ROI Width"), m_geom[2], m_spinGeom[2]);
    add(QStringLiteral("ROI Height"), m_geom[3], m_spinGeom[3]);
    add(QStringLiteral("Used Correction"), m_listCorrection);
    add(QStringLiteral("Emissivity"), m_emissivity, m_spinCorr[0]);
    add(QStringLiteral("Transmission"), m_transmission, m_spinCorr[1]);
    platform::ui::GiveTextRoom(add(QStringLiteral("Atmosphere(\u00B0C)"), m_atmosphere, m_spinCorr[2]));
    add(QStringLiteral("(\u00B0F)"), m_atmosphereF);
    add(QStringLiteral("Alarm Mode"), m_listAlarm);
    grid->addWidget(close, row++, 1);
    grid->setRowStretch(row, 1);

    // Starting a running QTimer restarts it, so a held arrow or a drag sends one command after the
    // last change instead of one per step. Each ROI has its own pair, and the handlers capture the
    // index rather than read m_nSelROI, so choosing another ROI within the 200 ms neither cancels
    // nor redirects the pending command.
    for (std::size_t i = 0; i < 10; ++i) {
        for (QTimer* t : {&m_geomTimers[i], &m_corrTimers[i]}) {
            t->setSingleShot(true);
            t->setInterval(kTimerMs);
        }
        connect(&m_geomTimers[i], &QTimer::timeout, this, [this, i] { SendRoiGeometry(int(i)); });
        connect(&m_corrTimers[i], &QTimer::timeout, this, [this, i] { SendRoiCorrection(int(i)); });
    }
    m_canvas->Manager().m_nMaxROI = 1;
    m_canvas->m_onRoiChanged = [this] { OnRoiChanged(); };
    // QComboBox emits activated only for a choice made by the user. Code that sets the current
    // index, as UpdateControls does with camera data, therefore does not come back through these
    // handlers.
    connect(m_listSelect, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        m_nSelROI = index;
        UpdateControls();
    });
    connect(m_listMode, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            OnModeChanged(index);
    });
    connect(m_listCorrection, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            OnCorrectionChanged(index);
    });
    connect(m_listAlarm, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // The alarm mode travels in the correction command, not in the geometry command, so that
        // is the one sent here, and without a delay.
        m_rois[std::size_t(m_nSelROI)].alarmMode = std::uint8_t(index);
        SendRoiCorrection(m_nSelROI);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    m_listSelect->setCurrentIndex(0);
    UpdateControls();
}

// Replaces all ten entries with the camera's values, then redraws the selected one. Order matters:
// the image size decides the up-down ranges and the canvas size, and UpdateControls sets positions
// and draws the shape on top of both.
void CRVRoiSetupDlg::SetCameraInfo(const IRF_CAMERA_INFO_T& info) {
    for (std::size_t k = 0; k < 10; ++k) {
        // Each field offset is that of the first record, moved on by whole records. With 16-byte
        // records, index 2 reads 32 bytes further on.
        const int at = rvpage::field::kSpotRecords + rvpage::field::kSpotRecordSize * int(k);
        RV_ROI_ENTRY& e = m_rois[k];
        e.mode = rvpage::Byte(info, roifield::kMode + at);
        e.alarmMode = rvpage::Byte(info, roifield::kAlarmMode + at);
        e.x = rvpage::U16(info, roifield::kX + at);
        e.y = rvpage::U16(info, roifield::kY + at);
        e.width = rvpage::U16(info, roifield::kWidth + at);
        e.height = rvpage::U16(info, roifield::kHeight + at);
        e.correction = rvpage::Byte(info, roifield::kCorrectionUsed + at);
        e.emissivity = rvpage::Byte(info, roifield::kEmissivity + at);
        e.transmission = rvpage::Byte(info, roifield::kTransmission + at);
        e.atmosphere = rvpage::I16(info, roifield::kAtmosphere + at);
    }
    RvImageSize(rvpage::Byte(info, rvpage::field::kResolutionCode), m_nImageWidth, m_nImageHeight);
    const int w = int(m_nImageWidth), h = int(m_nImageHeight);
    // For 640 x 480 this gives X 0..639, Y 0..479, width 16..640 and height 16..480. With an
    // unknown size all four become 0..0; the minimum of 16 is dropped then, so that the lower
    // bound does not exceed the upper.
    m_spinGeom[0]->SetRange(0, std::max(0, w - 1));
    m_spinGeom[1]->SetRange(0, std::max(0, h - 1));
    m_spinGeom[2]->SetRange(w ? 16 : 0, w);
    m_spinGeom[3]->SetRange(h ? 16 : 0, h);
    ResetCanvas();
    UpdateControls();
}

// The canvas is cleared before a new shape is added, so the front one belongs to the selected ROI.
// Null means that the ROI is off, and callers must check for it.
roi::CObjectROI* CRVRoiSetupDlg::Shape() const {
    const auto& shapes = m_canvas->Manager().Shapes();
    return shapes.empty() ? nullptr : shapes.front();
}

// Creates a shape labelled with the one-based ROI number, such as "Spot01" for index 0. Any mode
// other than 1 makes a rectangle, so callers come here only for modes 1 and 2. They set its
// position and then pass it to AddROI.
roi::CObjectROI* CRVRoiSetupDlg::NewShape(int mode) {
    roi::CObjectROI* s = m_canvas->Manager().CreateROI(mode == 1 ? roi::kSpot : roi::kRect);
    s->SetName(QString::asprintf(mode == 1 ? "Spot%02d" : "Rect%02d", m_nSelROI + 1));
    s->SetSpotColors(RandomRef(), RandomRef(), false);
    return s;
}

void CRVRoiSetupDlg::ShowGeometry() {
    const RV_ROI_ENTRY& e = m_rois[std::size_t(m_nSelROI)];
    // A spot has no extent, so its width and height show as 0 whatever the entry still holds.
    const int values[4] = {e.x, e.y, e.mode == 1 ? 0 : e.width, e.mode == 1 ? 0 : e.height};
    for (std::size_t i = 0; i < 4; ++i) {
        m_geom[i]->setText(QString::number(values[i]));
        m_spinGeom[i]->SetPos(values[i]);
    }
}

void CRVRoiSetupDlg::ShowCorrection() {
    const RV_ROI_ENTRY& e = m_rois[std::size_t(m_nSelROI)];
    m_emissivity->setText(QString::asprintf("%1.02f", e.emissivity / 100.0));
    m_transmission->setText(QString::asprintf("%1.02f", e.transmission / 100.0));
    m_atmosphere->setText(QString::asprintf("%3.01f", e.atmosphere / 10.0));
    m_atmosphereF->setText(QString::asprintf("%.1f", e.atmosphere / 10.0 * 1.8 + 32));
    m_spinCorr[0]->SetPos(e.emissivity);
    m_spinCorr[1]->SetPos(e.transmission);
    m_spinCorr[2]->SetPos(e.atmosphere);
}

// Rebuilds the whole right-hand side and the canvas shape from the selected entry. It runs after a
// new selection and after new camera data. EnableModeControls comes last because it must override
// the correction arrows enabled here when the ROI is off.
void CRVRoiSetupDlg::UpdateControls() {
    const RV_ROI_ENTRY& e = m_rois[std::size_t(m_nSelROI)];
    rvpage::Select(m_listMode, e.mode);
    rvpage::Select(m_listAlarm, e.alarmMode);
    rvpage::Select(m_listCorrection, e.correction);
    ShowCorrection();
    for (QWidget* w : {static_cast<QWidget*>(m_emissivity), static_cast<QWidget*>(m_transmission),
                       static_cast<QWidget*>(m_atmosphere)})
        w->setEnabled(true);
    for (auto* spin : m_spinCorr)
        spin->setEnabled(e.correction == 1);
    m_canvas->Manager().DeleteAll();
    ShowGeometry();
    if (e.mode == 1) {
        roi::CObjectROI* s = NewShape(1);
        s->SetSpotPoint(QPoint(e.x, e.y));
        m_canvas->AddROI(s);
    } else if (e.mode == 2) {
        roi::CObjectROI* s = NewShape(2);
        // RoiRect takes edges, not a size: X 100 with width 50 gives a right edge of 150.
        roi::RoiRect r{e.x, e.y, e.x + e.width, e.y + e.height};
        s->SetRoiRect(r);
        m_canvas->AddROI(s);
    }
    m_canvas->m_nTool = 0;
    m_canvas->Manager().m_nEditMode = 1;
    EnableModeControls(e.mode);
}

// Limits the controls to what the mode can use: position for a spot or rectangle, size and alarm
// mode for a rectangle only. It only switches the correction arrows off; switching them on is left
// to UpdateControls and OnCorrectionChanged.
void CRVRoiSetupDlg::EnableModeControls(int mode) {
    const bool known = mode == 1 || mode == 2;
    m_listAlarm->setEnabled(mode == 2);
    m_spinGeom[0]->setEnabled(known);
    m_spinGeom[1]->setEnabled(known);
    m_spinGeom[2]->setEnabled(mode == 2);
    m_spinGeom[3]->setEnabled(mode == 2);
    // A field takes typing where its arrows step.
    for (std::size_t i = 0; i < m_geom.size(); ++i)
        m_geom[i]->setEnabled(i < 2 ? known : mode == 2);
    m_listCorrection->setEnabled(known);
    if (!known)
        for (auto* spin : m_spinCorr)
            spin->setEnabled(false);
}

// Gives the ROI a default place for its new mode, discarding the former geometry, and sends it at
// once instead of through the timer. Shape, entry and fields are set from the same numbers, so
// they agree before the command is built.
void CRVRoiSetupDlg::OnModeChanged(int mode) {
    RV_ROI_ENTRY& e = m_rois[std::size_t(m_nSelROI)];
    e.mode = std::uint8_t(mode);
    m_canvas->Manager().DeleteAll();
    const int w = int(m_nImageWidth), h = int(m_nImageHeight);
    roi::CObjectROI* s = nullptr;
    if (mode == 1) {
        s = NewShape(1);
        s->SetSpotPoint(QPoint(w / 2, h / 2));
        e.x = std::uint16_t(w / 2), e.y = std::uint16_t(h / 2), e.width = e.height = 0;
        // The alarm list is enabled for rectangles only, so a spot goes back to average.
        e.alarmMode = 0;
        rvpage::Select(m_listAlarm, 0);
    } else if (mode == 2) {
        s = NewShape(2);
        // A third of the image, centred. For 640 x 480 the size is 213 x 160, with left 320 - 106
        // = 214 and top 240 - 80 = 160. Right is left plus width, 427, so the pixel lost in
        // halving 213 does not shrink the rectangle.
        const int rw = w / 3, rh = h / 3;
        roi::RoiRect r{w / 2 - rw / 2, h / 2 - rh / 2, w / 2 - rw / 2 + rw, h / 2 - rh / 2 + rh};
        s->SetRoiRect(r);
        e.x = std::uint16_t(w / 2 - rw / 2), e.y = std::uint16_t(h / 2 - rh / 2);
        e.width = std::uint16_t(rw), e.height = std::uint16_t(rh);
    } else {
        e.x = e.y = e.width = e.height = 0;
    }
    ShowGeometry();
    if (s)
        m_canvas->AddROI(s);
    m_canvas->m_nTool = 0;
    m_canvas->Manager().m_nEditMode = 1;
    EnableModeControls(mode);
    SendRoiGeometry(m_nSelROI);
}

void CRVRoiSetupDlg::OnCorrectionChanged(int used) {
    RV_ROI_ENTRY& e = m_rois[std::size_t(m_nSelROI)];
    e.correction = std::uint8_t(used);
    // Switching on starts from 0.95 emissivity, 1.00 transmission and 20.0 degrees. Switching off
    // zeroes all three, so earlier values are not restored when it is switched on again.
    if (used == 1)
        e.emissivity = 95, e.transmission = 100, e.atmosphere = 200;
    else
        e.emissivity = e.transmission = 0, e.atmosphere = 0;
    for (auto* spin : m_spinCorr)
        spin->setEnabled(used == 1);
    ShowCorrection();
    SendRoiCorrection(m_nSelROI);
}

void CRVRoiSetupDlg::StoreShapeGeometry() {
    roi::CObjectROI* s = Shape();
    if (!s)
        return;
    RV_ROI_ENTRY& e = m_rois[std::size_t(m_nSelROI)];
    // Clamping has to come before the cast to 16 bits without sign: a left edge of -5 is stored as
    // 0, where a bare cast would make it 65531.
    auto held = [this](std::size_t i, int v) { return std::clamp(v, m_spinGeom[i]->Lower(), m_spinGeom[i]->Upper()); };
    if (s->GetType() == roi::kSpot) {
        const QPoint p = s->GetSpotPoint();
        e.x = std::uint16_t(held(0, p.x()));
        e.y = std::uint16_t(held(1, p.y()));
    } else {
        const roi::RoiRect r = s->GetRoiRect();
        e.x = std::uint16_t(held(0, r.left));
        e.y = std::uint16_t(held(1, r.top));
        e.width = std::uint16_t(held(2, std::max(16, r.Width())));
        e.height = std::uint16_t(held(3, std::max(16, r.Height())));
    }
    ShowGeometry();
}

// Common path for arrows and typed numbers. The parameter which is 0 for X, 1 for Y, 2 for width
// and 3 for height, and pos is already inside that up-down's range. Without a shape nothing
// changes and nothing is sent.
void CRVRoiSetupDlg::OnGeometrySpin(int which, int pos) {
    roi::CObjectROI* s = Shape();
    if (!s)
        return;
    RV_ROI_ENTRY& e = m_rois[std::size_t(m_nSelROI)];
    if (s->GetType() == roi::kSpot) {
        if (which > 1)
            return;
        s->SetSpotPoint(which == 0 ? QPoint(pos, e.y) : QPoint(e.x, pos));
        // The entry takes what the shape made of it, so nothing beyond the image is sent.
        StoreShapeGeometry();
    } else {
        // The value changed gives way alone, so that the rectangle stays inside the image: a width
        // beyond the right edge stops there, and X stays where it was (and the other way round). The
        // entry keeps it exactly: the shape stops one pixel short of the image's last column and row.
        const int W = int(m_nImageWidth), H = int(m_nImageHeight);
        // On a 640-pixel-wide image, with X 400, a requested width of 300 stops at 240; with width
        // 200, a requested X of 500 stops at 440. The lower bound keeps a width from falling under
        // 16 near the edge: at X 630 the width becomes 16, and the clamp below then moves X to
        // 624.
        int x = e.x, y = e.y, w = e.width, h = e.height;
        switch (which) {
        case 0: x = std::min(pos, W - w); break;
        case 1: y = std::min(pos, H - h); break;
        case 2: w = std::min(pos, std::max(m_spinGeom[2]->Lower(), W - x)); break;
        default: h = std::min(pos, std::max(m_spinGeom[3]->Lower(), H - y)); break;
        }
        // An entry that did not fit before (the camera's own) is moved inside as a whole.
        x = std::clamp(x, 0, std::max(0, W - w));
        y = std::clamp(y, 0, std::max(0, H - h));
        e.x = std::uint16_t(x), e.y = std::uint16_t(y), e.width = std::uint16_t(w), e.height = std::uint16_t(h);
        roi::RoiRect r{x, y, x + w, y + h};
        s->SetRoiRect(r);
        ShowGeometry();
    }
    m_canvas->update();
    StartGeometryTimer();
}

// The canvas calls this when its shape changes. The entry takes the new geometry first, because
// the timer's command is built from the entry and not from the shape.
void CRVRoiSetupDlg::OnRoiChanged() {
    if (!Shape())
        return;
    StoreShapeGeometry();
    StartGeometryTimer();
}

void CRVRoiSetupDlg::StartGeometryTimer() {
    m_geomTimers[std::size_t(m_nSelROI)].start();
}

void CRVRoiSetupDlg::StartCorrectionTimer() {
    m_corrTimers[std::size_t(m_nSelROI)].start();
}

void CRVRoiSetupDlg::SendRoiGeometry(int index) {
    if (index < 0 || index > 9)
        return;
    // Stopping the timer keeps a direct send, such as the one in OnModeChanged, from being
    // followed by a second copy of the same command.
    m_geomTimers[std::size_t(index)].stop();
    const RV_ROI_ENTRY& e = m_rois[std::size_t(index)];
    // The first argument holds the ROI number plus 11 in its high byte and the mode in its low
    // byte: index 0 as a rectangle gives 0x0B02. The next two pack pairs of 16-bit values, so X
    // 214 and Y 160 become 0x00D600A0.
    m_host.SendCommand(kCmdRoiGeometry, std::int16_t((index + 11) << 8 | e.mode), std::uint32_t(e.x) << 16 | e.y,
                       std::uint32_t(e.width) << 16 | e.height, 0);
}

void CRVRoiSetupDlg::SendRoiCorrection(int index) {
    if (index < 0 || index > 9)
        return;
    m_corrTimers[std::size_t(index)].stop();
    const RV_ROI_ENTRY& e = m_rois[std::size_t(index)];
    // Emissivity 95, transmission 100 and atmosphere 200 pack into 0x5F6400C8. The cast of the
    // atmosphere to 16 bits matters below zero: -100 must go in as 0xFF9C, since its sign
    // extension would overwrite the two bytes above it.
    m_host.SendCommand(kCmdRoiCorrection, std::int16_t((index + 11) << 8 | e.correction),
                       std::uint32_t(e.emissivity) << 24 | std::uint32_t(e.transmission) << 16 |
                           std::uint16_t(e.atmosphere),
                       e.alarmMode, 0);
}

// ---------------------------------------------------------------- Motorized

namespace {
// One motor button. Axis 0 is focus and 1 is zoom; direction 1 belongs to "+" and 2 to "-", while
// Stop sends 0 for the direction.
struct MotorButton {
    const char* id;
    const char* text;
    int axis, direction;
};
// The position in this table is also the index into m_buttons and m_bHeld, and EnableButtons
// counts on the two focus entries coming first.
constexpr MotorButton kMotors[4] = {{"1277", "+", 0, 1}, {"1278", "-", 0, 2}, {"1279", "+", 1, 1}, {"1280", "-", 1, 2}};
} // namespace

CRVMotorizedDlg::CRVMotorizedDlg(IDravelPageHost& host, QWidget* parent)
    : CRVImageSubDlg(host, parent, "160", QStringLiteral("Motorized Controller")) {
    m_canvas->Manager().m_nMaxROI = 0;
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(12, 8, 12, 8);
    top->addWidget(m_canvas, 0, Qt::AlignTop);
    auto* group = new QGroupBox(QStringLiteral("Zoom and Focus Control"), this);
    auto* grid = new QGridLayout(group);
    for (std::size_t i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kMotors[i].text), group);
        b->setObjectName(QString::fromLatin1(kMotors[i].id));
        m_buttons[i] = b;
        // The motor runs from press to release. The released signal also covers a button held with
        // the keyboard, which the mouse check in eventFilter does not see.
        connect(b, &QPushButton::pressed, this, [this, i] { Start(int(i)); });
        connect(b, &QPushButton::released, this, [this, i] { Stop(int(i)); });
    }
    grid->addWidget(new QLabel(QStringLiteral("Focus"), group), 0, 0);
    grid->addWidget(m_buttons[0], 0, 1);
    grid->addWidget(m_buttons[1], 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Zoom"), group), 1, 0);
    grid->addWidget(m_buttons[2], 1, 1);
    grid->addWidget(m_buttons[3], 1, 2);
    auto* right = new QVBoxLayout;
    right->addWidget(group);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("1276"));
    right->addWidget(close);
    right->addStretch(1);
    top->addLayout(right);
    connect(close, &QPushButton::clicked, this, &QWidget::hide);
    // A release anywhere stops what a press started, as the dialog saw every button-up.
    qApp->installEventFilter(this);
    EnableButtons();
}

CRVMotorizedDlg::~CRVMotorizedDlg() {
    // Taken off while this class is still whole, so that no event reaches the filter once its
    // members are gone.
    qApp->removeEventFilter(this);
}

void CRVMotorizedDlg::SetCameraInfo(const IRF_CAMERA_INFO_T& info, bool oldSystem) {
    RvImageSize(rvpage::Byte(info, rvpage::field::kResolutionCode), m_nImageWidth, m_nImageHeight);
    // An old system gets both motors enabled whatever the two bytes say.
    m_bZoomEnabled = oldSystem || rvpage::Byte(info, rvpage::field::kZoomMotor) != 0;
    m_bFocusEnabled = oldSystem || rvpage::Byte(info, rvpage::field::kFocusMotor) != 0;
    ResetCanvas();
    EnableButtons();
}

void CRVMotorizedDlg::EnableButtons() {
    for (std::size_t i = 0; i < 4; ++i) {
        const bool enable = i < 2 ? m_bFocusEnabled : m_bZoomEnabled;
        if (!enable)
            Stop(int(i)); // a held motor stops before its button goes grey
        m_buttons[i]->setEnabled(enable);
    }
}

// Sends one start per hold: a second press signal while the flag is set is ignored. Only a started
// motor owes a stop, so Stop can be called freely for all four.
void CRVMotorizedDlg::Start(int i) {
    if (m_bHeld[std::size_t(i)])
        return;
    m_host.SendCommand(kCmdMotor, std::int16_t(kMotors[i].axis), std::uint32_t(kMotors[i].direction), 0, 0);
    m_bHeld[std::size_t(i)] = 1;
}

void CRVMotorizedDlg::Stop(int i) {
    if (!m_bHeld[std::size_t(i)])
        return;
    // One release can arrive twice, first through the application filter and then as the button's
    // own signal. The cleared flag makes the second call do nothing.
    m_bHeld[std::size_t(i)] = 0;
    m_host.SendCommand(kCmdMotor, std::int16_t(kMotors[i].axis), 0, 0, 0);
}

bool CRVMotorizedDlg::eventFilter(QObject* watched, QEvent* e) {
    // Every event of the program passes here, calls posted by other threads too; such an event is the GUI
    // thread's to read only once its receiver takes it. A button-up goes to a window or a widget.
    if ((watched->isWidgetType() || watched->isWindowType()) && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
        for (int i = 0; i < 4; ++i)
            Stop(i);
    // The release is not consumed here, so the widget under the mouse still handles it.
    return QDialog::eventFilter(watched, e);
}
