/*
 * Builds one group of controls for each of the two alarm outputs and sends a group's settings when
 * its button is pressed. UpdateControls() copies the member arrays into the controls; OnSetAlarm()
 * goes the other way, storing the selections in the arrays and packing them into one command.
 * Index 0 stands for Alarm01 and 1 for Alarm02 throughout. A changed duration is held by its label
 * until it is sent.
 */
#include "pages/RVAlarmOutDlg.h"

#include "pages/RVPageParts.h"
#include "platform/ui/TextRoom.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdAlarmOut = setting::rv::kAlarmOutput;
} // namespace

CRVAlarmOutDlg::CRVAlarmOutDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVAlarmOutDlg", orderLog, false) {
    auto* row = new QHBoxLayout(this);
    // type, mode, spin, duration static, remote control, set button
    const char* const ids[2][6] = {{"1217", "1218", "1220", "1219", "1221", "1222"},
                                   {"1223", "1224", "1225", "1226", "1227", "1228"}};
    for (int a = 0; a < 2; ++a) {
        Controls& c = m_alarm[static_cast<std::size_t>(a)];
        const QString name = QStringLiteral("Alarm0%1").arg(a + 1);
        auto* group = new QGroupBox(name, this);
        auto* grid = new QGridLayout(group);
        c.type = rvpage::List(group, ids[a][0], {" NO", " NC"});
        c.mode = rvpage::List(
            group, ids[a][1],
            {" OFF", " READY FOR USE", " ALIVE PWM", " TEMPERATURE", " REMOTE CONTROL", " TEST ON", " TEST OFF"});
        c.duration = rvpage::ReadOut(group, ids[a][3]);
        // A local copy of the pointer lets the callback hold just the label, which has to exist
        // before the spin button that writes to it.
        QLabel* duration = c.duration;
        c.spin =
            rvpage::Spin(group, ids[a][2], 0, 99, [duration](int pos) { duration->setText(QString::number(pos)); });
        c.remote = new QComboBox(group);
        c.remote->setObjectName(QString::fromLatin1(ids[a][4]));
        auto* set = new QPushButton(QStringLiteral("Set ") + name, group);
        set->setObjectName(QString::fromLatin1(ids[a][5]));
        grid->addWidget(new QLabel(name + QStringLiteral(" Type"), group), 0, 0);
        grid->addWidget(c.type, 0, 1, 1, 2);
        grid->addWidget(new QLabel(name + QStringLiteral(" Mode"), group), 1, 0);
        grid->addWidget(c.mode, 1, 1, 1, 2);
        grid->addWidget(new QLabel(name + QStringLiteral(" Duration (sec)"), group), 2, 0);
        grid->addWidget(c.duration, 2, 1);
        grid->addWidget(c.spin, 2, 2);
        grid->addWidget(platform::ui::GiveTextRoom(new QLabel(name + QStringLiteral(" Remote Control"), group)), 3, 0);
        grid->addWidget(c.remote, 3, 1, 1, 2);
        grid->addWidget(set, 4, 1, 1, 2);
        grid->setRowStretch(5, 1);
        row->addWidget(group);
        // a is captured by value: each button keeps its own alarm number after the loop variable
        // is gone.
        connect(set, &QPushButton::clicked, this, [this, a] { OnSetAlarm(a); });
    }
}

void CRVAlarmOutDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    for (std::size_t a = 0; a < 2; ++a) {
        rvpage::Select(m_alarm[a].type, m_nAlarmType[a]);
        rvpage::Select(m_alarm[a].mode, m_nAlarmMode[a]);
        m_alarm[a].duration->setText(QString::number(m_nAlarmDuration[a]));
        // The spin button gets the same value as the label, so that the next step continues from
        // the number shown.
        m_alarm[a].spin->SetPos(m_nAlarmDuration[a]);
    }
}

void CRVAlarmOutDlg::OnSetAlarm(int alarm) {
    if (alarm < 0 || alarm > 1)
        return;
    const auto a = static_cast<std::size_t>(alarm);
    const int type = m_alarm[a].type->currentIndex();
    const int mode = m_alarm[a].mode->currentIndex();
    // Both lists are checked before a member is written, so a list without a selection (-1) leaves
    // the stored settings as they were and sends nothing.
    if (type < 0 || mode < 0)
        return;
    const unsigned duration = m_alarm[a].duration->text().toUInt();
    m_nAlarmType[a] = static_cast<std::uint8_t>(type);
    m_nAlarmMode[a] = static_cast<std::uint8_t>(mode);
    m_nAlarmDuration[a] = static_cast<std::uint8_t>(duration);
    m_nAlarmRemote[a] = 0;
    // From the top byte: type, mode, duration, remote. NC (1), TEMPERATURE (3) and 10 seconds give
    // 0x01030A00. The mask keeps a larger duration out of the mode byte.
    const std::uint32_t p2 = static_cast<std::uint32_t>(type) << 24 | static_cast<std::uint32_t>(mode) << 16 |
                             (duration & 0xFFu) << 8 | m_nAlarmRemote[a];
    m_host.SendCommand(kCmdAlarmOut, static_cast<std::int16_t>(alarm), p2, 0, 0);
}
