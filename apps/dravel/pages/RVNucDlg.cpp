/*
 * Holds three correction settings as list indexes and sends them together whenever the user picks
 * one. UpdateControls selects the lists from the members, and OnSelChange writes a choice back
 * before sending. The members should hold the camera's values before the first choice, since the
 * two settings the user did not touch are sent along with it. The NUC button sends its own
 * command, with no settings in it.
 */
#include "pages/RVNucDlg.h"

#include "pages/RVPageParts.h"

#include <QFormLayout>
#include <QPushButton>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdNuc = setting::rv::kNucMode;
constexpr std::uint16_t kCmdNucNow = setting::rv::kNucNow;
} // namespace

CRVNucDlg::CRVNucDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVNucDlg", orderLog, false) {
    using rvpage::List;
    auto* form = new QFormLayout(this);
    m_listMode = List(this, "1209", {" Off", " Time", " Auto", " Time + Auto"});
    m_listTime = List(this, "1211", {"  1 min", "  5 min", " 10 min", " 30 min", " 60 min"});
    m_listThreshold = List(this, "1210", {"  Lowest", "  Low", " Middle", " High", " Highest"});
    auto* once = new QPushButton(QStringLiteral("NUC"), this);
    once->setObjectName(QStringLiteral("1208"));
    form->addRow(QStringLiteral("NUC Mode"), m_listMode);
    form->addRow(QStringLiteral("NUC Time"), m_listTime);
    form->addRow(QStringLiteral("NUC Threshold"), m_listThreshold);
    form->addRow(QStringLiteral("NUC OneTime"), once);
    connect(m_listMode, &QComboBox::activated, this, [this] { OnSelChange(m_listMode, m_nNucMode); });
    connect(m_listTime, &QComboBox::activated, this, [this] { OnSelChange(m_listTime, m_nNucTime); });
    connect(m_listThreshold, &QComboBox::activated, this, [this] { OnSelChange(m_listThreshold, m_nNucThreshold); });
    connect(once, &QPushButton::clicked, this, [this] { m_host.SendCommand(kCmdNucNow, 0, 0, 0, 0); });
    // setCurrentIndex does not fire activated, so building the page sends nothing.
    for (QComboBox* list : {m_listMode, m_listTime, m_listThreshold})
        list->setCurrentIndex(0);
}

void CRVNucDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    rvpage::Select(m_listMode, m_nNucMode);
    rvpage::Select(m_listTime, m_nNucTime);
    rvpage::Select(m_listThreshold, m_nNucThreshold);
}

// The member is stored before the send because the message is built from the members. It carries
// indexes, not minutes: 10 min is 2 and High is 3, which pack as 0x00020003 with the time in the
// upper half.
void CRVNucDlg::OnSelChange(QComboBox* list, std::uint8_t& member) {
    const int selection = list->currentIndex();
    if (selection < 0)
        return;
    member = static_cast<std::uint8_t>(selection);
    // One message carries all three.
    m_host.SendCommand(kCmdNuc, m_nNucMode, std::uint32_t{m_nNucTime} << 16 | m_nNucThreshold, 0, 0);
}
