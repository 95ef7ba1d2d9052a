/*
 * Edits one of fourteen temperature alarms at a time and sends it to the camera. SetCameraInfo()
 * fills m_alarms from the information block; Show() copies the entry picked by m_nAlarmTarget into
 * the controls, and OnSetAlarm() reads the controls back into that entry and sends it as one
 * command. Until then a changed delay lives in its label and a changed temperature in
 * m_nAlarmTemp, so a Show() in between discards them.
 */
#include "pages/RVAlarmConfigDlg.h"

#include "pages/RVPageParts.h"

#include <QGridLayout>
#include <QPushButton>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdAlarmConfig = setting::rv::kTempAlarm;
} // namespace

CRVAlarmConfigDlg::CRVAlarmConfigDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVAlarmConfigDlg", orderLog, false) {
    using rvpage::List;
    auto* grid = new QGridLayout(this);
    m_listMode = List(this, "1233",
                      {" Maximum", " Minimum", " Average", " Center", " ROI 01", " ROI 02", " ROI 03", " ROI 04",
                       " ROI 05", " ROI 06", " ROI 07", " ROI 08", " ROI 09", " ROI 10"});
    m_listEnable = List(this, "1234", {" Off", " On"});
    m_listOutput = List(this, "1242", {" Off", " Alarm01", " Alarm02", " A01 + A02"});
    m_listCondition = List(this, "1237", {" Above", " Below"});
    m_delay = rvpage::ReadOut(this, "1238");
    m_tempC = rvpage::ReadOut(this, "1241");
    m_tempF = rvpage::ReadOut(this, "1245");
    m_spinDelay =
        rvpage::Spin(this, "1239", 0, 99, [this](int pos) { m_delay->setText(QString::number(unsigned(pos))); });
    // Positions are tenths of a degree, so the range is -20.0 to 650.0 °C.
    m_spinTemp = rvpage::Spin(this, "1240", -200, 6500, [this](int pos) {
        m_nAlarmTemp = pos;
        ShowTemperature();
    });
    auto* set = new QPushButton(QStringLiteral("Set Alarm"), this);
    set->setObjectName(QStringLiteral("1243"));
    auto* setup = new QPushButton(QStringLiteral("ROI Setup"), this);
    setup->setObjectName(QStringLiteral("1244"));
    int row = 0;
    auto add = [&](const char* label, QWidget* w, QWidget* spin = nullptr) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(w, row, 1);
        if (spin)
            grid->addWidget(spin, row, 2);
        ++row;
    };
    add("Mode", m_listMode);
    add("Alarm Enable", m_listEnable);
    add("Alarm-Output", m_listOutput);
    add("Alarm Condition", m_listCondition);
    add("Alarm Delay (sec)", m_delay, m_spinDelay);
    add("Alarm Temperature(\u00B0C)", m_tempC, m_spinTemp);
    add("(\u00B0F)", m_tempF);
    grid->addWidget(set, row, 1);
    grid->addWidget(setup, row++, 2);
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(3, 1);

    m_pRoiSetupDlg = new CRVRoiSetupDlg(m_host, this);
    // activated fires for the user's choice and not when code changes the index, so the selections
    // made inside Show() do not come back here.
    connect(m_listMode, &QComboBox::activated, this, [this] {
        const int selection = m_listMode->currentIndex();
        if (selection < 0)
            return;
        m_nAlarmTarget = selection;
        Show();
    });
    // Changes what can be edited at once; the entry itself follows in OnSetAlarm().
    connect(m_listEnable, &QComboBox::activated, this, [this] {
        const int selection = m_listEnable->currentIndex();
        if (selection >= 0)
            EnableEntry(selection != 0);
    });
    connect(set, &QPushButton::clicked, this, [this] { OnSetAlarm(); });
    connect(setup, &QPushButton::clicked, this, [this] { m_pRoiSetupDlg->show(); });
    Show();
}

void CRVAlarmConfigDlg::SetCameraInfo(IRF_CAMERA_INFO_T info) {
    CStandInPage::SetCameraInfo(info);
    namespace field = qvlink::wire::info;
    namespace entry = qvlink::wire::info::rv_temp_alarm;
    // Each offset is the field's place within a record plus the start of the record: with records
    // of 8 bytes from 384, ROI 01 at index 4 starts at 416. m_alarms has 14 elements, which
    // kTempAlarmCount must not exceed.
    for (int i = 0; i < field::kTempAlarmCount; ++i) {
        const int at = field::kTempAlarmRecords + field::kTempAlarmRecordSize * i;
        RV_ALARM_ENTRY& e = m_alarms[i];
        e.enable = rvpage::Byte(info, entry::kEnable + at);
        e.output = rvpage::Byte(info, entry::kOutput + at);
        e.condition = rvpage::Byte(info, entry::kCondition + at);
        e.temperature = rvpage::I16(info, entry::kTemperature + at);
        e.delay = rvpage::U16(info, entry::kDelay + at);
    }
    Show();
    if (m_pRoiSetupDlg)
        m_pRoiSetupDlg->SetCameraInfo(info);
}

void CRVAlarmConfigDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    Show();
}

// Returns a copy, and the clamp keeps an index outside 0 to 13 from reading past the array.
RV_ALARM_ENTRY CRVAlarmConfigDlg::GetCurrentAlarm() const {
    return m_alarms[std::clamp(m_nAlarmTarget, 0, 13)];
}

void CRVAlarmConfigDlg::ShowTemperature() {
    m_tempC->setText(rvpage::Tenths(m_nAlarmTemp));
    m_tempF->setText(rvpage::TenthsF(m_nAlarmTemp));
}

// The mode and enable lists stay usable, since otherwise an alarm that is off could not be turned
// on again.
void CRVAlarmConfigDlg::EnableEntry(bool enable) {
    for (QWidget* w : {static_cast<QWidget*>(m_listOutput), static_cast<QWidget*>(m_listCondition),
                       static_cast<QWidget*>(m_spinDelay), static_cast<QWidget*>(m_spinTemp)})
        w->setEnabled(enable);
}

void CRVAlarmConfigDlg::Show() {
    rvpage::Select(m_listMode, m_nAlarmTarget);
    const RV_ALARM_ENTRY e = GetCurrentAlarm();
    rvpage::Select(m_listEnable, e.enable);
    rvpage::Select(m_listOutput, e.output);
    rvpage::Select(m_listCondition, e.condition);
    m_delay->setText(QString::number(e.delay));
    m_spinDelay->SetPos(e.delay);
    // ShowTemperature() reads m_nAlarmTemp, so it has to be set first.
    m_nAlarmTemp = e.temperature;
    ShowTemperature();
    m_spinTemp->SetPos(m_nAlarmTemp);
    EnableEntry(e.enable != 0);
}

void CRVAlarmConfigDlg::OnSetAlarm() {
    RV_ALARM_ENTRY& e = m_alarms[std::clamp(m_nAlarmTarget, 0, 13)];
    // currentIndex() is -1 when nothing is selected; that ends the call before anything is sent.
    const int enable = m_listEnable->currentIndex();
    if (enable < 0)
        return;
    e.enable = static_cast<std::uint8_t>(enable);
    const int output = m_listOutput->currentIndex();
    if (output < 0)
        return;
    e.output = static_cast<std::uint8_t>(output);
    const int condition = m_listCondition->currentIndex();
    if (condition < 0)
        return;
    e.condition = static_cast<std::uint8_t>(condition);
    e.delay = static_cast<std::uint16_t>(m_delay->text().toUInt());
    e.temperature = static_cast<std::int16_t>(m_nAlarmTemp);
    // One byte each from the top, the lowest left 0: on (1), Alarm02 (2) and Below (1) give
    // 0x01020100.
    const std::uint32_t p2 =
        std::uint32_t{e.enable} << 24 | std::uint32_t{e.output} << 16 | std::uint32_t{e.condition} << 8;
    // The cast to 16 bits keeps a negative temperature from spreading its sign over the delay: 5
    // seconds and -5.0 °C (-50) give 0x0005FFCE.
    const std::uint32_t p3 = std::uint32_t{e.delay} << 16 | static_cast<std::uint16_t>(e.temperature);
    // The command carries the alarm code rather than the list index; ROI 01, index 4, goes out as
    // 11.
    m_host.SendCommand(kCmdAlarmConfig, static_cast<std::int16_t>(AlarmCode(m_nAlarmTarget)), p2, p3, 0);
}
