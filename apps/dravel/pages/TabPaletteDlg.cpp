/*
 * Runs the page on which a colour gradient is edited, kept as a .cip scheme and sent to the camera
 * as a user palette. The gradient inside m_ctrlGradient is the state that counts; members and
 * controls mirror parts of it, and UpdateData carries values between those two in either
 * direction. Signals of the controls and notifications of the editor lead to handlers that change
 * the gradient or refresh the fields. Writing the selected position from code sets off its handler
 * too, so the order of writes matters. Sending turns the gradient into a 256-colour table, then
 * into YCbCr entries and a PNG inside one fixed-size message.
 */
#include "pages/TabPaletteDlg.h"

#include "DravelDlg.h"
#include "gradient/GradientCtrlImpl.h"
#include "pages/ColorButton.h"
#include "pages/PageKit.h"
#include "pages/WzPageParts.h"

#include "qv_link/QvByteWriter.h"
#include "platform/sys/UserFile.h"
#include "platform/ui/TextRoom.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

const QString kFilter = QStringLiteral("Colour Scheme (*.cip)");
// No colour scheme comes near this; a larger file is not read into memory.
constexpr std::uint64_t kLargestScheme = 1 << 20;
// What the entry count field takes.
constexpr int kFewestEntries = 1;
// Used both for the typed count in UpdateData and for a loaded scheme in OnLoad. Keep the two on
// the same limit: a loaded count above what the field check takes would be refused the next time
// the page is read.
constexpr int kMostEntries = 1000;

QString SelectedText(int index) {
    const char* suffix =
        index == CGradient::PEG_START ? " [Start Peg]" : (index == CGradient::PEG_END ? " [End Peg]" : "");
    return QString::asprintf("Selected Peg - ID %d%s", index, suffix);
}

QCheckBox* Check(QWidget* parent, const char* id, const char* text) {
    auto* box = new QCheckBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(id));
    return box;
}

QPushButton* Button(QWidget* parent, const char* id, const char* text) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(id));
    // In a dialog, Enter presses an auto-default button. With this off, Enter in one of the edit
    // fields does not add, delete, load, save or send anything.
    button->setAutoDefault(false);
    return button;
}

QLineEdit* Edit(QWidget* parent, const char* id) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(id));
    edit->setMaximumWidth(90);
    return edit;
}

// Truncated toward zero as a 64-bit integer, kept modulo 256.
std::uint32_t Byte(double value) {
    // The step through a signed 64-bit integer is needed because converting a negative double
    // straight to an unsigned type is undefined. For example -1.5 becomes -1 and then 255, and
    // 300.9 becomes 300 and then 44.
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(value)) & 0xFF;
}

} // namespace

CTabPaletteDlg::CTabPaletteDlg(IDravelPageHost& host, std::vector<std::string>* orderLog)
    : CStandInPage(host, "CTabPaletteDlg", orderLog, false) {
    // The controls must exist first: OnInitDialog writes to them and to the gradient of the editor
    // without checking any pointer.
    BuildControls();
    OnInitDialog();
}

void CTabPaletteDlg::BuildControls() {
    auto* page = new QHBoxLayout(this);
    m_ctrlGradient = new CGradientCtrl(this);
    m_ctrlGradient->setObjectName(QStringLiteral("1020"));
    m_ctrlGradient->setFixedSize(107, 294);
    page->addWidget(m_ctrlGradient, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    auto* add = new QGroupBox(QStringLiteral("Add New Peg"), this);
    auto* addRow = new QHBoxLayout(add);
    addRow->addWidget(new QLabel(QStringLiteral("Position"), add));
    m_editNewPos = Edit(add, "1004");
    addRow->addWidget(m_editNewPos);
    auto* btnAdd = Button(add, "1002", "<= Add");
    addRow->addWidget(btnAdd);
    m_btnNewPegColour = new CColorButton(add);
    m_btnNewPegColour->setObjectName(QStringLiteral("1005"));
    m_btnNewPegColour->setText(QStringLiteral("Colour..."));
    addRow->addWidget(m_btnNewPegColour);
    addRow->addStretch(1);
    column->addWidget(add);

    m_grpSelected = new QGroupBox(QStringLiteral("Selected Peg"), this);
    m_grpSelected->setObjectName(QStringLiteral("1008"));
    auto* selRow = new QHBoxLayout(m_grpSelected);
    selRow->addWidget(new QLabel(QStringLiteral("Position"), m_grpSelected));
    m_editSelPos = Edit(m_grpSelected, "1006");
    selRow->addWidget(m_editSelPos);
    m_btnSelPegColour = new CColorButton(m_grpSelected);
    m_btnSelPegColour->setObjectName(QStringLiteral("1007"));
    m_btnSelPegColour->setText(QStringLiteral("Colour..."));
    selRow->addWidget(m_btnSelPegColour);
    m_btnDelete = Button(m_grpSelected, "1012", "Delete");
    selRow->addWidget(m_btnDelete);
    selRow->addStretch(1);
    column->addWidget(m_grpSelected);

    auto* property = new QGroupBox(QStringLiteral("Gradient Property"), this);
    auto* propGrid = new QGridLayout(property);
    propGrid->addWidget(platform::ui::GiveTextRoom(new QLabel(QStringLiteral("Interpolation\nMethod"), property)), 0,
                        0);
    m_cmbMethod = new QComboBox(property);
    m_cmbMethod->setObjectName(QStringLiteral("1023"));
    // The position in this list is the interpolation method number itself: OnMethodChanged passes
    // the index to the gradient and UpdatePegControls selects the item by the gradient's number.
    // Reordering or inserting items would change which method a choice sets.
    for (const char* item : {"Linear", "Flat Start", "Flat Middle", "Flat End", "Cosine", "HSL Clockwise",
                             "HSL Anti-Clockwise", "HSL Shortest", "HSL Longest", "Reverse"})
        m_cmbMethod->addItem(QString::fromLatin1(item));
    propGrid->addWidget(m_cmbMethod, 0, 1);
    auto* quantize = new QGroupBox(QStringLiteral("Quantization"), property);
    auto* quantRow = new QHBoxLayout(quantize);
    m_chkQuantize = Check(quantize, "1030", "Enable Quantization");
    quantRow->addWidget(m_chkQuantize);
    quantRow->addWidget(new QLabel(QStringLiteral("Entry Count"), quantize));
    m_editEntries = Edit(quantize, "1029");
    quantRow->addWidget(m_editEntries);
    quantRow->addStretch(1);
    propGrid->addWidget(quantize, 1, 0, 1, 3);
    m_chkTips = Check(property, "1031", "Show Tooltips");
    propGrid->addWidget(m_chkTips, 2, 0, 1, 2);
    auto* side = new QGroupBox(QStringLiteral("Peg Side"), property);
    auto* sideRow = new QHBoxLayout(side);
    m_chkRightTop = Check(side, "1038", "On Right/Top");
    m_chkLeftBottom = Check(side, "1039", "On Left/Bottom");
    sideRow->addWidget(m_chkRightTop);
    sideRow->addWidget(m_chkLeftBottom);
    sideRow->addStretch(1);
    propGrid->addWidget(side, 3, 0, 1, 3);
    propGrid->setColumnStretch(2, 1);
    column->addWidget(property);

    auto* slotBox = new QGroupBox(QStringLiteral("User Palette Selection"), this);
    auto* slotRow = new QHBoxLayout(slotBox);
    const char* slotIds[] = {"1073", "1074"};
    const char* slotTexts[] = {"User palette 1", "User palette 2"};
    for (int i = 0; i < 2; ++i) {
        m_radSlot[static_cast<std::size_t>(i)] = new QRadioButton(QString::fromLatin1(slotTexts[i]), slotBox);
        m_radSlot[static_cast<std::size_t>(i)]->setObjectName(QString::fromLatin1(slotIds[i]));
        slotRow->addWidget(m_radSlot[static_cast<std::size_t>(i)]);
    }
    slotRow->addStretch(1);
    auto* btnLoad = Button(slotBox, "1049", "Load");
    auto* btnSave = Button(slotBox, "1051", "Save");
    auto* btnSend = Button(slotBox, "1050", "Send");
    slotRow->addWidget(btnLoad);
    slotRow->addWidget(btnSave);
    slotRow->addWidget(btnSend);
    column->addWidget(slotBox);
    column->addStretch(1);
    page->addLayout(column, 1);

    connect(btnAdd, &QPushButton::clicked, this, [this] { OnAddPegClicked(); });
    // Unlike clicked and activated, which fire on user action and not on setChecked or
    // setCurrentIndex, textChanged also fires when the page writes the field itself. Each write of
    // a different text therefore runs OnSelPegPosChanged at once, in the middle of the writing
    // function, unless the signals are blocked.
    connect(m_editSelPos, &QLineEdit::textChanged, this, [this] { OnSelPegPosChanged(); });
    connect(m_btnDelete, &QPushButton::clicked, this, [this] { OnDeletePegClicked(); });
    connect(m_cmbMethod, &QComboBox::activated, this, [this] { OnMethodChanged(); });
    connect(m_chkQuantize, &QCheckBox::clicked, this, [this] { OnQuantizeClicked(); });
    connect(m_chkTips, &QCheckBox::clicked, this, [this] { OnShowTipsClicked(); });
    connect(m_chkRightTop, &QCheckBox::clicked, this, [this] { OnPegSideRightTop(); });
    connect(m_chkLeftBottom, &QCheckBox::clicked, this, [this] { OnPegSideLeftBottom(); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { OnLoad(); });
    connect(btnSave, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(btnSend, &QPushButton::clicked, this, [this] { OnSend(); });
    // Both buttons share one handler, which acts on the selected peg alone. The colour of the
    // new-peg button is simply kept in the button until OnAddPegClicked reads it.
    for (CColorButton* button : {m_btnNewPegColour, m_btnSelPegColour})
        button->onMessage = [this](unsigned msg, COLORREF, int) {
            if (msg == CColorButton::kMsgChosen)
                OnColourChosen();
        };
    // A drag in progress and its end are handled alike, so the position field follows the peg
    // while it moves.
    m_ctrlGradient->onPegNotify = [this](const NMGRADIENTPEG& record) {
        switch (record.code) {
        case GRADIENT_SELCHANGE: OnGradientSelChange(record); break;
        case GRADIENT_PEGMOVING:
        case GRADIENT_PEGMOVED: OnGradientPegMove(record); break;
        case GRADIENT_EDITPEG: OnGradientEditPeg(record); break;
        default: break;
        }
    };
    m_ctrlGradient->onCreateNotify = [this](const NMGRADIENTCREATE& record) { OnGradientCreatePeg(record); };
}

// Colours are COLORREF values with red in the low byte: 0x0000FF is red, 0x007FFF (red 255, green
// 127) orange and 0x00FFFF yellow. Nothing here removes pegs already present, so the function
// expects a newly made gradient.
void CTabPaletteDlg::SetStartGradient(CGradient& g) {
    g.SetPeg(CGradient::PEG_END, 0x000000, 1.0f);
    g.AddPeg(0x00007F, 0.765f);
    g.AddPeg(0x0000FF, 0.585f);
    g.AddPeg(0x007FFF, 0.4f);
    g.AddPeg(0x00FFFF, 0.3f);
    g.AddPeg(0x7FFFFF, 0.113f);
    g.SetPeg(CGradient::PEG_START, 0xFFFFFF, 0.0f);
    g.SetUseBackground(true);
}

void CTabPaletteDlg::OnInitDialog() {
    SetStartGradient(m_ctrlGradient->GetGradient());
    m_fNewPegPos = 0.5f;
    m_btnNewPegColour->m_clrCurrent = 0x0000FF;
    m_btnNewPegColour->update();
    // The count used when the box is first ticked. Quantization itself starts off, since
    // m_bQuantizeOn is still 0.
    m_nQuantizeEntries = 8;
    UpdateData(false);
    // Must follow UpdateData, which also writes a position into the selected-peg field and thereby
    // runs its handler. With no peg selected yet, this call clears and disables that field again
    // and sets the title to none.
    UpdatePegControls();
}

// Reading stops at the first field that fails, so the members further down keep their earlier
// values. Writing always returns true.
bool CTabPaletteDlg::UpdateData(bool save) {
    if (!save) {
        // The other controls must hold their new values before the selected position is written.
        // That write can start a full read through OnSelPegPosChanged, and a control still showing
        // old content would then overwrite the member that was about to be shown.
        pagekit::DdxFloat(false, m_editNewPos, m_fNewPegPos);
        m_chkQuantize->setChecked(m_bQuantizeOn != 0);
        pagekit::DdxInt(false, m_editEntries, m_nQuantizeEntries);
        m_chkTips->setChecked(m_bShowTips != 0);
        pagekit::DdxRadio(false, m_radSlot, m_nUserPaletteSlot);
        // Last: its change handler reads the controls back.
        pagekit::DdxFloat(false, m_editSelPos, m_fSelPegPos);
        return true;
    }
    if (!pagekit::DdxFloat(true, m_editNewPos, m_fNewPegPos))
        return false;
    // A disabled field is not the user's to correct: it is neither read nor checked.
    if (m_editSelPos->isEnabled() && (!pagekit::DdxFloat(true, m_editSelPos, m_fSelPegPos) ||
                                      !pagekit::DdvMinMaxFloat(m_editSelPos, m_fSelPegPos, 0.0f, 1.0f)))
        return false;
    m_bQuantizeOn = m_chkQuantize->isChecked() ? 1 : 0;
    // The count field is enabled only while quantization is on. When it is disabled the member
    // keeps the last count, ready for the next time the box is ticked. When a count is refused, a
    // member holding 5000 becomes 1000 and one holding 0 becomes 1.
    if (m_editEntries->isEnabled() &&
        (!pagekit::DdxInt(true, m_editEntries, m_nQuantizeEntries) ||
         !pagekit::DdvMinMaxInt(m_editEntries, m_nQuantizeEntries, kFewestEntries, kMostEntries))) {
        // A refused count is not kept for the gradient: the nearest one the field takes is, and shown.
        m_nQuantizeEntries = std::clamp(m_nQuantizeEntries, kFewestEntries, kMostEntries);
        pagekit::DdxInt(false, m_editEntries, m_nQuantizeEntries);
        return false;
    }
    m_bShowTips = m_chkTips->isChecked() ? 1 : 0;
    pagekit::DdxRadio(true, m_radSlot, m_nUserPaletteSlot);
    return true;
}

void CTabPaletteDlg::UpdatePegControls() {
    m_cmbMethod->setCurrentIndex(m_ctrlGradient->GetGradient().GetInterpolationMethod());
    // Disabled whatever the gradient's quantization is. OnLoad therefore calls ShowQuantization
    // after this function, which enables the field again for a quantized scheme; in the other
    // order the field would stay locked.
    m_editEntries->setEnabled(false);
    // A made-up notification for no peg, so that clearing and disabling the selected-peg controls
    // is done in one place, the PEG_NONE branch of OnGradientSelChange.
    NMGRADIENTPEG none;
    none.code = GRADIENT_SELCHANGE;
    none.peg = m_ctrlGradient->Impl().m_pegNull;
    none.index = CGradient::PEG_NONE;
    OnGradientSelChange(none);
    m_ctrlGradient->ShowPegSide(1, true);
    m_chkRightTop->setChecked(true);
    m_ctrlGradient->ShowPegSide(0, false);
    m_chkLeftBottom->setChecked(false);
}

void CTabPaletteDlg::OnAddPegClicked() {
    UpdateData(true);
    // The mask keeps the three colour bytes of the COLORREF and drops the unused top byte.
    m_ctrlGradient->GetGradient().AddPeg(m_btnNewPegColour->m_clrCurrent & 0x00FFFFFFu, m_fNewPegPos);
    m_ctrlGradient->update();
}

// Runs on each keystroke as well as on writes from code. The value returned by MoveSelected is
// taken as the index of the peg after the move, and the title is rebuilt from it.
void CTabPaletteDlg::OnSelPegPosChanged() {
    UpdateData(true);
    const int index = m_ctrlGradient->MoveSelected(m_fSelPegPos);
    m_grpSelected->setTitle(SelectedText(index));
}

void CTabPaletteDlg::OnDeletePegClicked() {
    // Regular pegs have indexes from 0 up; a negative index, as when nothing is selected, deletes
    // nothing.
    if (m_ctrlGradient->GetSelIndex() >= 0)
        m_ctrlGradient->DeleteSelected();
}

void CTabPaletteDlg::OnMethodChanged() {
    const int index = m_cmbMethod->currentIndex();
    if (index >= 0)
        m_ctrlGradient->GetGradient().SetInterpolationMethod(index);
    m_ctrlGradient->update();
}

void CTabPaletteDlg::OnQuantizeClicked() {
    // Read before the field changes its enabled state. On unticking, the field is still enabled,
    // so a count typed into it, say 20, is stored while -1 turns quantization off. On ticking
    // again the field is still disabled, so the stored 20 is what the gradient gets.
    UpdateData(true);
    m_editEntries->setEnabled(m_chkQuantize->isChecked());
    m_ctrlGradient->GetGradient().SetQuantization(m_chkQuantize->isChecked() ? m_nQuantizeEntries : -1);
    m_ctrlGradient->update();
}

void CTabPaletteDlg::ShowQuantization() {
    // The box and the count say what the editor draws: a scheme read with quantization on shows its bands,
    // and a box left off beside them would turn them into 8 bands at the next click.
    const int entries = m_ctrlGradient->GetGradient().GetQuantization();
    // Any value below 1 means no quantization. The count member is then left alone, so the field
    // goes on showing the last usable count. Setting the box here does not emit clicked, so
    // OnQuantizeClicked does not run and change the gradient in turn.
    m_bQuantizeOn = entries >= 1 ? 1 : 0;
    if (entries >= 1)
        m_nQuantizeEntries = entries;
    m_chkQuantize->setChecked(m_bQuantizeOn != 0);
    pagekit::DdxInt(false, m_editEntries, m_nQuantizeEntries);
    m_editEntries->setEnabled(m_bQuantizeOn != 0);
}

void CTabPaletteDlg::OnShowTipsClicked() {
    UpdateData(true);
    m_ctrlGradient->EnableTips(m_chkTips->isChecked());
}

void CTabPaletteDlg::OnPegSideRightTop() {
    // Side 1 is right or top, side 0 is left or bottom; UpdatePegControls uses the same numbers
    // when it resets the page to side 1 only.
    m_ctrlGradient->ShowPegSide(1, m_chkRightTop->isChecked());
    m_ctrlGradient->update();
}

void CTabPaletteDlg::OnPegSideLeftBottom() {
    m_ctrlGradient->ShowPegSide(0, m_chkLeftBottom->isChecked());
    m_ctrlGradient->update();
}

void CTabPaletteDlg::OnColourChosen() {
    CGradient& g = m_ctrlGradient->GetGradient();
    const int sel = m_ctrlGradient->GetSelIndex();
    // The two end pegs are recognised by their own constants, the others by the range 0 to
    // GetPegCount() - 1. Any other selection changes nothing. The position is passed back
    // unchanged because SetPeg takes colour and position together.
    if (sel == CGradient::PEG_START || sel == CGradient::PEG_END || (sel >= 0 && sel < g.GetPegCount())) {
        g.SetPeg(sel, m_btnSelPegColour->m_clrCurrent & 0x00FFFFFFu, g.GetPeg(sel).m_fPos);
        m_ctrlGradient->update();
    }
}

void CTabPaletteDlg::OnGradientSelChange(const NMGRADIENTPEG& record) {
    if (record.index == CGradient::PEG_NONE) {
        m_btnSelPegColour->setEnabled(false);
        m_editSelPos->setEnabled(false);
        m_btnDelete->setEnabled(false);
        // No peg, no position: the field keeps nothing of a peg of an earlier scheme.
        const QSignalBlocker quiet(m_editSelPos);
        m_editSelPos->clear();
        m_grpSelected->setTitle(QStringLiteral("Selected Peg - ID -1 [None]"));
        return;
    }
    m_btnSelPegColour->setEnabled(true);
    m_btnDelete->setEnabled(true);
    m_btnSelPegColour->m_clrCurrent = record.peg.m_clrColour;
    m_btnSelPegColour->repaint();
    // The field accepts 0 to 1, so a peg with a negative position is shown at 0. The original
    // position in the record still decides below whether the peg can be moved or deleted.
    m_fSelPegPos = record.peg.m_fPos < 0.0f ? 0.0f : record.peg.m_fPos;
    // Enabled while it is written, so its change handler reads back the position as shown.
    m_editSelPos->setEnabled(true);
    UpdateData(false);
    // A position of exactly -1 marks a peg without a place on the scale: its colour can be
    // changed, but its position field and the Delete button are locked.
    const bool movable = record.peg.m_fPos != -1.0f;
    m_editSelPos->setEnabled(movable);
    m_btnDelete->setEnabled(movable);
    m_grpSelected->setTitle(SelectedText(record.index));
}

void CTabPaletteDlg::OnGradientPegMove(const NMGRADIENTPEG& record) {
    // The title needs no update here: when the text changes, writing the field runs
    // OnSelPegPosChanged, which moves the peg to the position as shown and sets the title.
    m_fSelPegPos = record.peg.m_fPos;
    UpdateData(false);
}

void CTabPaletteDlg::OnGradientCreatePeg(const NMGRADIENTCREATE& record) {
    UpdateData(true);
    // Position and colour come from the editor's record, not from the Add New Peg fields.
    m_ctrlGradient->GetGradient().AddPeg(record.colour, record.fPos);
    m_ctrlGradient->update();
}

void CTabPaletteDlg::OnGradientEditPeg(const NMGRADIENTPEG& record) {
    // Red is the low byte, so 0x007FFF is shown as RGB(255, 127, 0). The box only informs; the peg
    // is not changed.
    const COLORREF c = record.peg.m_clrColour;
    pagekit::Box(this,
                 QString::asprintf("Position: %.2f\nColour: RGB(%u, %u, %u)", static_cast<double>(record.peg.m_fPos),
                                   c & 0xFF, c >> 8 & 0xFF, c >> 16 & 0xFF),
                 QStringLiteral("You just double clicked on a peg!"));
}

void CTabPaletteDlg::OnSave() {
    QString path =
        pagekit::Ui().SaveFileName(this, QStringLiteral("Save Colour Scheme"), QStringLiteral("Untitled.cip"), kFilter);
    if (path.isEmpty())
        return;
    // Only a name without any extension gets .cip; one typed with another extension is kept as it
    // is.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".cip");
    const std::vector<std::uint8_t> bytes = m_ctrlGradient->GetGradient().Serialize();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // short write leaves an existing scheme as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        pagekit::Box(this, QStringLiteral("%1 could not be written:\n%2").arg(path, file.errorString()),
                     pagekit::kProgramCaption, pagekit::BoxIcon::Warning);
    }
}

void CTabPaletteDlg::OnLoad() {
    const QString path = pagekit::Ui().OpenFileName(this, QStringLiteral("Open Colour Scheme"), kFilter);
    if (path.isEmpty())
        return;
    std::string error;
    if (const std::optional<std::string> bytes = platform::ReadUserFile(path.toStdString(), kLargestScheme, &error)) {
        const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        // The file is read into a copy. A scheme that cannot be read, or has too many entries,
        // leaves the gradient being edited untouched, and error holds the reason for the box at
        // the end.
        CGradient read = m_ctrlGradient->GetGradient();
        const bool readable = read.Deserialize(data, error);
        if (readable && read.GetQuantization() > kMostEntries) {
            // The page shows and edits 1 to 1000 entries: a count beyond could be neither shown nor kept.
            error = QStringLiteral("Its quantization of %1 entries is more than the %2 the page takes.")
                        .arg(read.GetQuantization())
                        .arg(kMostEntries)
                        .toStdString();
        } else if (readable) {
            m_ctrlGradient->GetGradient() = std::move(read);
            // The old selection index belongs to the pegs of the previous scheme, so it is dropped
            // before the controls are refreshed from the new one.
            m_ctrlGradient->SetSelIndex(CGradient::PEG_NONE);
            m_ctrlGradient->update();
            UpdatePegControls();
            ShowQuantization();
            return;
        }
    }
    pagekit::Box(this, QStringLiteral("%1 could not be loaded:\n%2").arg(path, QString::fromStdString(error)),
                 pagekit::kProgramCaption, pagekit::BoxIcon::Warning);
}

std::uint32_t CTabPaletteDlg::PaletteEntry(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    const double R = r, G = g, B = b;
    // Scaled RGB to YCbCr with offsets 16 and 128. Adding 0.5 and truncating comes before the
    // offset, which matters for negative sums: for pure red Cb is -37.74 + 0.5 = -37.24, cut to
    // -37, giving 91. Y is 66 + 16 = 82 and Cr 112 + 128 = 240, so the entry is 0xF000525B. For
    // byte inputs all three results stay within 0 to 255, so the masking in Byte alters nothing.
    const std::uint32_t y = Byte(std::trunc(((0.257 * R + 0.504 * G) + 0.098 * B) + 0.5) + 16);
    const std::uint32_t cb = Byte(std::trunc((0.439 * B - (0.148 * R + 0.291 * G)) + 0.5) + 128);
    const std::uint32_t cr = Byte(std::trunc(((0.439 * R - 0.368 * G) - 0.071 * B) + 0.5) + 128);
    return cr << 24 | y << 8 | cb;
}

IRF_USER_PALETTE_MSG_T CTabPaletteDlg::BuildMessage(const std::uint8_t* table, int slot, const QByteArray& png) {
    // Zeroed as a whole, so the reserved bytes and the part of the PNG field after the image are
    // sent as zeros.
    IRF_USER_PALETTE_MSG_T msg{};
    msg.slot = static_cast<std::uint8_t>(slot);
    qvlink::ByteWriter entries(msg.entries);
    // Index 255 - i holds entry i for i = 1..255; index 255 carries entry 1 again, as index 254
    // does: entry 0 is the background when the gradient uses one, never a colour of the scale.
    for (int i = 1; i < 256; ++i) {
        const std::uint8_t* e = table + 3 * i;
        const std::uint32_t entry = PaletteEntry(e[2], e[1], e[0]);
        // Four bytes per entry in reversed order: table entry 255 goes to offset 0, entry 2 to
        // offset 1012 and entry 1 to offset 1016, with its repeat at 1020.
        entries.LE32At(4 * static_cast<std::size_t>(255 - i), entry);
        if (i == 1)
            entries.LE32At(4 * 255, entry);
    }
    // A PNG cut short would be corrupt: one that does not fit goes without its image.
    const auto count = png.size() <= kPngLimit ? static_cast<std::uint32_t>(png.size()) : 0u;
    qvlink::ByteWriter(msg.pngSize).LE32(count);
    // The count is at most 1000 and the field holds 8192 bytes, so the copy stays inside it.
    // Raising kPngLimit above the field size would break this.
    if (count > 0)
        std::memcpy(msg.png, png.constData(), count);
    return msg;
}

QImage CTabPaletteDlg::PaletteImage(const std::uint8_t* table) {
    // A new QImage is uninitialised, so each of the 256 rows has to be set. Unlike the message
    // entries, the rows keep the table order and include entry 0.
    QImage image(1, 256, QImage::Format_RGB888);
    for (int y = 0; y < 256; ++y) {
        const std::uint8_t* e = table + 3 * y;
        image.setPixel(0, y, qRgb(e[2], e[1], e[0]));
    }
    return image;
}

QByteArray CTabPaletteDlg::EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0); // the encoder's strongest compression
    // An empty result is no special case for the caller: BuildMessage then sends a PNG size of 0
    // and the palette entries alone.
    if (!writer.write(image))
        return {};
    return bytes;
}

void CTabPaletteDlg::OnSend() {
    UpdateData(true);
    std::array<std::uint8_t, 3 * 256> table{};
    m_ctrlGradient->GetGradient().BuildColourTable(table.data(), 256);
    const QImage image = PaletteImage(table.data());
    const QByteArray png = EncodePng(image);
    // The image is also left as user_pal.png in a private folder of this run, never in the current folder
    // (a link planted there would turn the write onto another file); what is sent is the copy in memory.
    {
        // Shared by later sends and made anew if the folder has vanished meanwhile. As a static it
        // is destroyed at normal program exit, when QTemporaryDir removes the folder with the
        // image. Failing to write the copy does not stop the send.
        static std::unique_ptr<QTemporaryDir> folder;
        if (!folder || !folder->isValid() || !QFileInfo::exists(folder->path()))
            folder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("dravel-XXXXXX")));
        QFile copy(folder->filePath(QStringLiteral("user_pal.png")));
        if (folder->isValid() && copy.open(QIODevice::WriteOnly | QIODevice::Truncate))
            copy.write(png);
    }
    m_msgUserPalette = BuildMessage(table.data(), m_nUserPaletteSlot, png);
    IRF_USER_PALETTE_MSG_T copy = m_msgUserPalette;
    // Sent is what the camera took: a message refused, never answered or lost with its connection
    // (a camera that stopped reading) did not reach it.
    m_host.BeginAnswers();
    // Only a pointer is passed, without a length, so the packed layout and the size asserted in
    // the header are what both sides depend on.
    const bool sent = m_host.SendUserPalette(reinterpret_cast<const std::uint8_t*>(&copy));
    pagekit::AwaitAnswers(this, m_host, sent, [this](SettingAnswer answer) {
        if (answer.kind == SettingAnswer::Kind::Taken)
            pagekit::Box(this, QStringLiteral("Sended user palette!!!"), QStringLiteral("Message"));
        else
            pagekit::Box(this, QStringLiteral("Failed to send user palette!!!"), QStringLiteral("Warning Message"));
    });
    // A connected WZ camera now shows that user palette: the Video page follows without a command.
    const IRF_CAMERA_INFO_T info = m_host.CameraInfo();
    // Slot 0 selects item 8 of the Video page's palette list and slot 1 item 9. With a host that
    // is not the main dialog the cast gives null and there is no Video page to update.
    if (m_host.IsConnected() && wzpage::Byte(info, wzpage::field::kModelCode) < qvlink::wire::model::kRvBuiltin)
        if (auto* dlg = dynamic_cast<CDravelDlg*>(&m_host))
            dlg->m_tabOne.ShowPaletteItem(m_nUserPaletteSlot + 8);
}
