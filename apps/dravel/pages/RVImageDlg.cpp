/*
 * Builds the AGC and filter lists that two pages share, and the manual-limit page that combines
 * them with step buttons. RVFilterLists::Build wires each list so that a user's choice is sent to
 * the camera; a filter's choice is also written through a pointer into the page's member, and the
 * AGC mode is handed to the page's callback. CRVImageDlg enables its manual controls only in mode
 * 0. Its arrows send relative steps, while UpdateControls copies the page's members into the
 * lists, hidden edits and spins.
 */
#include "pages/RVImageDlg.h"

#include "pages/RVPageParts.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLineEdit>

namespace {
namespace setting = qvlink::wire::setting;
constexpr std::uint16_t kCmdAgc = setting::kAgcMode;
constexpr std::uint16_t kFilterCodes[5] = {setting::kImageFilter, setting::rv::kEdgeFilter, setting::rv::kNr1Strength,
                                           setting::rv::kNr2Strength, setting::rv::kEeStrength};
constexpr std::uint16_t kCmdMaxStep = setting::rv::kManualMaxStep;
constexpr std::uint16_t kCmdMinStep = setting::rv::kManualMinStep;
constexpr int kRawMax = 16383;
} // namespace

// The connections keep the member pointers and a reference to the host, so both must stay valid as
// long as the page can signal. They capture the list pointers rather than this, and so do not
// depend on where the struct lives. The members, kFilterCodes and the labels share one order:
// noise, edge, NR1, NR2, EE.
void RVFilterLists::Build(QWidget* page, IDravelPageHost& host, const std::array<const char*, 6>& ids,
                          const std::array<std::uint8_t*, 5>& members, QGridLayout* grid, int firstFilterRow,
                          std::function<void(int)> onAgc) {
    using rvpage::List;
    const std::initializer_list<const char*> levels = {" Level0", " Level1", " Level2", " Level3",
                                                       " Level4", " Level5", " Level6"};
    agc = List(page, ids[0], {" Manual", " Auto"});
    filters = {List(page, ids[1], {" Off", " NR1", " NR2", " NR1 + NR2"}), List(page, ids[2], {" Off", " On"}),
               List(page, ids[3], levels), List(page, ids[4], levels), List(page, ids[5], levels)};
    const char* labels[5] = {"Noise Filter", "Edge Filter", "NR1 Strength", "NR2 Strength", "EE Strength"};
    grid->addWidget(new QLabel(QStringLiteral("AGC Mode"), page), 0, 0);
    grid->addWidget(agc, 0, 1);
    QComboBox* agcList = agc;
    QObject::connect(agc, &QComboBox::activated, page, [agcList, &host, onAgc = std::move(onAgc)] {
        const int selection = agcList->currentIndex();
        if (selection < 0)
            return;
        // The mode goes out before the callback runs, so whatever the callback sends, such as the
        // manual limits in CRVImageDlg21, reaches the host after it.
        host.SendCommand(kCmdAgc, static_cast<std::int16_t>(selection), 0, 0, 0);
        onAgc(selection);
    });
    for (std::size_t i = 0; i < 5; ++i) {
        QComboBox* list = filters[i];
        // With firstFilterRow at 3 the filters take rows 3 to 7, which leaves rows 1 and 2 for the
        // page's manual limits.
        const int row = firstFilterRow + static_cast<int>(i);
        grid->addWidget(new QLabel(QString::fromLatin1(labels[i]), page), row, 0);
        grid->addWidget(list, row, 1);
        std::uint8_t* member = members[i];
        const std::uint16_t code = kFilterCodes[i];
        QObject::connect(list, &QComboBox::activated, page, [list, member, code, &host] {
            const int selection = list->currentIndex();
            if (selection < 0)
                return;
            *member = static_cast<std::uint8_t>(selection);
            host.SendCommand(code, static_cast<std::int16_t>(selection), 0, 0, 0);
        });
    }
}

void RVFilterLists::Show(int agcMode, const std::array<std::uint8_t, 5>& values) {
    // Select leaves a list blank for a value beyond its items: an AGC mode of 2 matches neither
    // Manual nor Auto.
    rvpage::Select(agc, agcMode);
    for (std::size_t i = 0; i < 5; ++i)
        rvpage::Select(filters[i], values[i]);
}

CRVImageDlg::CRVImageDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CRVImageDlg", orderLog, false) {
    auto* grid = new QGridLayout(this);
    m_lists.Build(this, m_host, {"1206", "1204", "1205", "1209", "1210", "1211"},
                  {&m_nNoiseFilter, &m_nEdgeFilter, &m_nNR1Strength, &m_nNR2Strength, &m_nEEStrength}, grid, 3,
                  [this](int mode) {
                      m_nAGCMode = static_cast<std::uint8_t>(mode);
                      EnableManual(mode == 0);
                  });
    // The spins send their step, not a position: the camera moves its limit by it.
    auto stepSpin = [this](const char* id, std::uint16_t code) {
        auto* spin = new platform::ui::SpinButton(this);
        spin->setObjectName(QString::fromLatin1(id));
        spin->SetRange(0, kRawMax);
        spin->SetAccel({{0, 1}, {4, 5}, {8, 20}, {12, 50}});
        spin->m_onDeltaPos = [this, code](int, int delta) {
            // Word keeps the sign of the step, so a step of -20 goes out as 0xFFEC.
            m_host.SendCommand(code, rvpage::Word(delta), 0, 0, 0);
            return false;
        };
        return spin;
    };
    m_spinMax = stepSpin("1203", kCmdMaxStep);
    m_spinMin = stepSpin("1200", kCmdMinStep);
    auto edit = [this](const char* id) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(id));
        e->setMaxLength(5);
        e->setStyleSheet(QStringLiteral("QLineEdit { color: white; background-color: rgb(51, 51, 51); }"));
        e->hide(); // not shown on the page: the camera holds the limits
        return e;
    };
    m_editMax = edit("1207");
    m_editMin = edit("1208");
    grid->addWidget(new QLabel(QStringLiteral("Manual MAX"), this), 1, 0);
    grid->addWidget(m_spinMax, 1, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Manual MIN"), this), 2, 0);
    grid->addWidget(m_spinMin, 2, 1, Qt::AlignLeft);
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(2, 1);

    connect(m_editMax, &QLineEdit::textChanged, this, [this] { OnEditChange(m_editMax, m_nManualMax); });
    connect(m_editMin, &QLineEdit::textChanged, this, [this] { OnEditChange(m_editMin, m_nManualMin); });
}

void CRVImageDlg::EnableManual(bool enable) {
    for (QWidget* w : {static_cast<QWidget*>(m_editMax), static_cast<QWidget*>(m_editMin),
                       static_cast<QWidget*>(m_spinMax), static_cast<QWidget*>(m_spinMin)})
        w->setEnabled(enable);
}

// Runs on each textChanged and keeps the member within 0 to 16383. A text of 20000 stores 16383,
// and the setText call then enters this handler once more with a value that passes. Empty or
// non-numeric text stores 0.
void CRVImageDlg::OnEditChange(QLineEdit* edit, std::uint16_t& member) {
    bool ok = false;
    const unsigned value = edit->text().toUInt(&ok);
    if (ok && value > kRawMax) {
        member = kRawMax;
        edit->setText(QString::number(kRawMax));
        return;
    }
    member = static_cast<std::uint16_t>(ok ? value : 0);
}

void CRVImageDlg::UpdateControls() {
    CStandInPage::UpdateControls();
    m_lists.Show(m_nAGCMode, {m_nNoiseFilter, m_nEdgeFilter, m_nNR1Strength, m_nNR2Strength, m_nEEStrength});
    EnableManual(m_nAGCMode == 0);
    // The copies matter because setText fires textChanged, through which OnEditChange rewrites the
    // member; SetPos still gets the value the page held on entry.
    const std::uint16_t maximum = m_nManualMax, minimum = m_nManualMin;
    m_editMax->setText(QString::number(maximum));
    m_spinMax->SetPos(maximum);
    m_editMin->setText(QString::number(minimum));
    m_spinMin->SetPos(minimum);
}
