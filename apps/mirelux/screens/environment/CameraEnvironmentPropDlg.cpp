/*
 * Shows the environment settings of one camera screen in a property grid and writes them back when
 * OK is pressed. The constructor builds the whole dialog: it copies the option's record into
 * m_envInfo, BuildGrid turns that copy into rows, and the signals are connected afterwards. While
 * the user edits, values live only in the grid, and OnPropertyChanged merely enables or disables
 * dependent rows. OnOK reads the rows back by item id, checks the title text and the output
 * folder, and only then hands the record to the option. Cancel leaves the option's record as it
 * was.
 */
#include "screens/environment/CameraEnvironmentPropDlg.h"

#include "platform/ui/TextRoom.h"

#include "screens/environment/EnvOptionProp.h"

#include "common/DebugTrace.h"
#include "framework/controls/PropEx.h"
#include "framework/controls/RangeValidationProp.h"
#include "framework/controls/ThreadFileProp.h"
#include "framework/msgbox/MSGBox.h"
#include "platform/propgrid/PropertyGrid.h"
#include "platform/sys/UserFile.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>

using platform::propgrid::Property;
using platform::propgrid::PropertyGrid;

namespace {

QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// Group rows get no item id here, so nothing looks them up later; only the rows inside them are
// found by id.
CPropEx* Group(unsigned id) {
    auto* group = new CPropEx(Text(id));
    group->m_clrName = 0xBC7B3E; // RGB (62, 123, 188)
    return group;
}

// Yes/no rows are two-choice CEnvOptionProp items, which is the type BoolOf casts to. A row of
// another type under the same id would read as false.
CEnvOptionProp* Bool(unsigned label, int id, bool value, unsigned description) {
    return CEnvOptionProp::MakeBool(Text(label), id, value, Text(50228), Text(50229), Text(description));
}

} // namespace

// The option is kept as a bare pointer and is not deleted here. OnOK writes through it, so it must
// outlive the dialog.
CCameraEnvironmentPropDlg::CCameraEnvironmentPropDlg(int screenIdx, QWidget* owner, _scr_option_info_* option)
    : QDialog(owner), m_nScreenIdx(screenIdx), m_pOwner(owner), m_pOption(option) {
    setObjectName(QStringLiteral("CCameraEnvironmentPropDlg"));
    OnInitDialog();
}

CCameraEnvironmentPropDlg::~CCameraEnvironmentPropDlg() {
    const char* fn = "CCameraEnvironmentPropDlg::~CCameraEnvironmentPropDlg";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
}

// A null option is allowed: the caption gets an empty title, m_envInfo keeps its initial values,
// and OnOK later accepts without storing anything.
bool CCameraEnvironmentPropDlg::OnInitDialog() {
    const QString title = m_pOption ? m_pOption->m_strTitle : QString();
    platform::ui::KeepCaptionFitted(this, Text(50104), shownname::WithoutControls(title));
    if (m_pOption)
        m_envInfo = m_pOption->GetEnvInfo();

    auto* layout = new QVBoxLayout(this);
    m_pGrid = new PropertyGrid(this);
    m_pGrid->setObjectName(QString::number(kIdGrid));
    m_pGrid->setHeaderLabels({Text(50233), Text(50234)});
    m_pGrid->header()->setVisible(true);
    m_pGrid->setMinimumSize(480, 400);
    m_pGrid->setColumnWidth(0, 240);
    layout->addWidget(m_pGrid, 1);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setWordWrap(true);
    m_description->setMinimumHeight(40);
    layout->addWidget(m_description);
    // The rows are built before propertyChanged is connected, so the starting enabled states come
    // from the end of BuildGrid and not from OnPropertyChanged.
    BuildGrid();
    // An interval out of its range is refused with its item's message in a box; the old value stays.
    m_pGrid->SetRefusalBox([this](QWidget*, const QString& message) {
        MSGBox(this, message, QApplication::applicationName(), MB_ICONWARNING);
    });
    connect(m_pGrid, &PropertyGrid::propertyChanged, this, &CCameraEnvironmentPropDlg::OnPropertyChanged);
    // A row with no property behind it, or no current row at all, clears the description.
    connect(m_pGrid, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
        const Property* prop = m_pGrid->ItemOf(row);
        m_description->setText(prop ? prop->GetDescription() : QString());
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_btnOK = new QPushButton(Text(50203), this);
    m_btnOK->setObjectName(QString::number(kIdOK));
    m_btnCancel = new QPushButton(Text(50201), this);
    m_btnCancel->setObjectName(QString::number(kIdCancel));
    for (QPushButton* b : {m_btnOK, m_btnCancel}) {
        // Buttons in a QDialog are auto-default unless told otherwise, and such a button clicks on
        // Enter when it has the focus. Switching this off lets Enter reach keyPressEvent, which
        // swallows it.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(m_btnOK, &QPushButton::clicked, this, &CCameraEnvironmentPropDlg::OnOK);
    connect(m_btnCancel, &QPushButton::clicked, this, &CCameraEnvironmentPropDlg::OnCancel);
    return true;
}

void CCameraEnvironmentPropDlg::BuildGrid() {
    const _environment_info_& e = m_envInfo;

    CPropEx* general = Group(50207);
    auto* folder = new CThreadFileProp(Text(50208), e.m_strOutputPath, Text(50045));
    folder->SetID(kItemOutputPath);
    general->AddSubItem(folder);
    // The first choice stands for automatic naming, so true maps to index 0 and false to index 1.
    // OnOK reverses this with a comparison to 0; both places must change together.
    general->AddSubItem(new CEnvOptionProp(Text(50209), kItemAutomaticName, {Text(50210), Text(50211)},
                                           e.m_bAutomaticFileName ? 0 : 1, Text(50046)));
    m_pGrid->AddProperty(general);

    CPropEx* image = Group(50212);
    image->AddSubItem(Bool(50213, kItemRealSize, e.m_bRealSize, 50047));
    image->AddSubItem(Bool(50214, kItemIncColorBar, e.m_bIncColorBar, 50048));
    image->AddSubItem(Bool(50119, kItemShowMinMax, e.m_bShowMinMax, 50049));
    CPropEx* roi = Group(50230);
    roi->AddSubItem(Bool(50215, kItemShowROI, e.m_bShowROI, 50050));
    roi->AddSubItem(Bool(50216, kItemShowROIName, e.m_bShowROIName, 50051));
    image->AddSubItem(roi);
    CPropEx* stamp = Group(50217);
    stamp->AddSubItem(Bool(50218, kItemTimeStamp, e.m_bTimeStamp, 50052));
    // The stored date type is the position in this list, so "mm / dd / yyyy" is saved as 1.
    // Reordering the entries would change the meaning of records already stored.
    stamp->AddSubItem(new CEnvOptionProp(
        Text(50219), kItemDateType,
        {QStringLiteral("yyyy / mm / dd"), QStringLiteral("mm / dd / yyyy"), QStringLiteral("dd / mm / yyyy")},
        e.m_nTimeStampDateType, Text(50053)));
    stamp->AddSubItem(
        new CEnvOptionProp(Text(50220), kItemTimeStampLoc, {Text(50231), Text(50232)}, e.m_nTimeStampLoc, Text(50054)));
    image->AddSubItem(stamp);
    CPropEx* title = Group(50221);
    title->AddSubItem(Bool(50218, kItemTitle, e.m_bTitle, 50055));
    title->AddSubItem(new Property(Text(50222), QVariant(e.m_strTitleText), Text(50056), kItemTitleText));
    image->AddSubItem(title);
    image->AddSubItem(new CRangeValidationProp(Text(50223), kItemImgInterval, e.m_nImgInterval, 3600000, Text(50057)));
    m_pGrid->AddProperty(image);

    CPropEx* csv = Group(50224);
    csv->AddSubItem(new CRangeValidationProp(Text(50225), kItemCSVInterval, e.m_nCSVInterval, 600000, Text(50058)));
    csv->AddSubItem(
        new CRangeValidationProp(Text(50226), kItemROICSVInterval, e.m_nROICSVInterval, 600000, Text(50059)));
    csv->AddSubItem(
        new CRangeValidationProp(Text(50227), kItemROIStatCSVInterval, e.m_nROIStatCSVInterval, 600000, Text(50060)));
    m_pGrid->AddProperty(csv);
    m_pGrid->expandAll();

    // These calls find their rows through the grid, so they must come after the groups have been
    // added. They repeat the pairs in OnPropertyChanged, and a new dependent row needs an entry in
    // both.
    EnableItem(kItemShowROIName, BoolOf(kItemShowROI));
    EnableItem(kItemDateType, BoolOf(kItemTimeStamp));
    EnableItem(kItemTimeStampLoc, BoolOf(kItemTimeStamp));
    EnableItem(kItemTitleText, BoolOf(kItemTitle));
}

void CCameraEnvironmentPropDlg::EnableItem(int id, bool enable) {
    if (Property* prop = m_pGrid->FindItemByID(id))
        prop->Enable(enable);
}

// An id that is missing from the grid, or that belongs to another kind of item, gives false.
bool CCameraEnvironmentPropDlg::BoolOf(int id) const {
    const auto* prop = dynamic_cast<const CEnvOptionProp*>(m_pGrid->FindItemByID(id));
    return prop && prop->GetBool();
}

// Falls back to 0, the first choice, when the id is missing or is not a choice row. For automatic
// naming that fallback means true.
int CCameraEnvironmentPropDlg::IndexOf(int id) const {
    const auto* prop = dynamic_cast<const CEnvOptionProp*>(m_pGrid->FindItemByID(id));
    return prop ? prop->GetIndex() : 0;
}

// Disabling a row does not clear it. With the ROI switch off, the ROI name row is disabled, yet
// OnOK still reads and stores its value, so the choice is there when the switch goes on again.
void CCameraEnvironmentPropDlg::OnPropertyChanged(Property* prop) {
    if (!prop)
        return;
    switch (prop->GetID()) {
    case kItemShowROI: EnableItem(kItemShowROIName, BoolOf(kItemShowROI)); break;
    case kItemTimeStamp:
        EnableItem(kItemDateType, BoolOf(kItemTimeStamp));
        EnableItem(kItemTimeStampLoc, BoolOf(kItemTimeStamp));
        break;
    case kItemTitle: EnableItem(kItemTitleText, BoolOf(kItemTitle)); break;
    default: break;
    }
}

bool CCameraEnvironmentPropDlg::IsTitleTextAllowed(const QString& text) {
    static const QString kForbidden = QStringLiteral("\\|/<>?\"':;*");
    for (const QChar c : text)
        if (kForbidden.contains(c))
            return false;
    return true;
}

// Only ENOTDIR refuses a path, the error for a path that runs through something that is not a
// folder. Any other fault, such as a folder that does not exist, passes. The path is cleaned for
// this test only; OnOK stores it as entered.
bool CCameraEnvironmentPropDlg::CanBeFolder(const QString& path) {
    // The program's own folder when empty; a folder not made yet below a folder may still be made.
    return path.isEmpty() || platform::FolderFault(QDir::cleanPath(path).toStdString()) != ENOTDIR;
}

void CCameraEnvironmentPropDlg::OnOK() {
    // An open edit is committed first; a value its item refuses is told and keeps the dialog open.
    if (m_pGrid->GetEditedItem() && !m_pGrid->EndEditItem(true))
        return;
    // Starting from the earlier record keeps fields that have no row in the grid.
    _environment_info_ e = m_envInfo;
    if (const Property* folder = m_pGrid->FindItemByID(kItemOutputPath))
        e.m_strOutputPath = folder->GetValue().toString(); // names a real folder: kept byte for byte
    e.m_bAutomaticFileName = IndexOf(kItemAutomaticName) == 0;
    e.m_bRealSize = BoolOf(kItemRealSize);
    e.m_bIncColorBar = BoolOf(kItemIncColorBar);
    e.m_bShowMinMax = BoolOf(kItemShowMinMax);
    e.m_bShowROI = BoolOf(kItemShowROI);
    e.m_bShowROIName = BoolOf(kItemShowROIName);
    e.m_bTimeStamp = BoolOf(kItemTimeStamp);
    e.m_nTimeStampDateType = IndexOf(kItemDateType);
    e.m_nTimeStampLoc = IndexOf(kItemTimeStampLoc);
    e.m_bTitle = BoolOf(kItemTitle);
    if (const Property* text = m_pGrid->FindItemByID(kItemTitleText))
        e.m_strTitleText = text->GetValue().toString();
    // The fallback applies only when the row is missing, and leaves the earlier interval in place.
    const auto interval = [this](int id, int fallback) {
        const Property* prop = m_pGrid->FindItemByID(id);
        return prop ? prop->GetValue().toInt() : fallback;
    };
    e.m_nImgInterval = interval(kItemImgInterval, e.m_nImgInterval);
    e.m_nCSVInterval = interval(kItemCSVInterval, e.m_nCSVInterval);
    e.m_nROICSVInterval = interval(kItemROICSVInterval, e.m_nROICSVInterval);
    e.m_nROIStatCSVInterval = interval(kItemROIStatCSVInterval, e.m_nROIStatCSVInterval);
    // The working copy takes the new values before the checks below. After a refusal it holds them
    // while the option does not; the next OK reads every row again.
    m_envInfo = e;

    // Runs even when the title is switched off, because the text is stored either way.
    if (!IsTitleTextAllowed(e.m_strTitleText)) {
        QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
        MSGBox(owner, Text(50087), QApplication::applicationName(), MB_ICONWARNING);
        return;
    }
    if (!CanBeFolder(e.m_strOutputPath)) {
        // Every export and recording would fail there; the user hears of it here, not from each of them.
        QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
        MSGBox(owner, Text(50391), QApplication::applicationName(), MB_ICONWARNING);
        return;
    }
    // Output threads read the record while the dialog replaces it: one assignment under its lock.
    if (m_pOption)
        m_pOption->SetEnvInfo(m_envInfo);
    // Comes after the store, so a caller that sees Accepted finds the new record in the option.
    accept();
}

// An open edit is ended without committing it before the dialog closes. Nothing needs undoing,
// since only OnOK writes to the option.
void CCameraEnvironmentPropDlg::OnCancel() {
    if (m_pGrid->GetEditedItem())
        m_pGrid->EndEditItem(false);
    reject();
}

void CCameraEnvironmentPropDlg::showEvent(QShowEvent* ev) {
    QDialog::showEvent(ev);
    // The grid has fitted its names column to the longest name; a few pixels more keep that name
    // ("ROI statistics CSV interval (ms)") whole in a slightly wider face.
    constexpr int kNameRoom = 8;
    QHeaderView* header = m_pGrid->header();
    const QAbstractItemView* view = m_pGrid; // the tree view's own measure, public on the base
    // The column can only grow: with a width of 240, a hint of 250 gives 258, while a hint of 200
    // leaves 240. Showing the dialog again adds nothing more, because the room is added to the
    // hint and not to the current width.
    header->resizeSection(0, std::max(header->sectionSize(0), view->sizeHintForColumn(0) + kNameRoom));
}

// QDialog would reject on Escape and could press a default button on Enter. Accepting the event
// here stops both and keeps it from travelling on to the parent.
void CCameraEnvironmentPropDlg::keyPressEvent(QKeyEvent* ev) {
    // Only the two buttons close the dialog.
    const int key = ev->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        ev->accept();
        return;
    }
    QDialog::keyPressEvent(ev);
}

// QDialog's own handler rejects a visible dialog, so closing the window stores nothing, just like
// Cancel, but without passing through OnCancel.
void CCameraEnvironmentPropDlg::closeEvent(QCloseEvent* ev) {
    const char* fn = "CCameraEnvironmentPropDlg::OnClose";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    QDialog::closeEvent(ev);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
}
