// The alarm wizard's second page: the ROI conditions and their combination.
#include "alarms/ui/AlarmSchedulePropertyPage2.h"

#include "model/camdata/CameraDataInfo.h"
#include "model/camdata/ImageDataInfo.h"
#include "framework/controls/BCGPGroupEx.h"
#include "framework/controls/DlgCtrlId.h"
#include "analysis/roi/VantorROI.h"
#include "framework/util/UtilManager.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <shared_mutex>

namespace {

QString Text(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// QString::number writes a dot whatever the system's locale, and LeadingNumber and OnEditUpdate
// look for a dot, so a value shown here can be read back from the edit.
QString Fixed2(float v) {
    return QString::number(double(v), 'f', 2);
}

const QColor kHintBlue(62, 123, 188);
const QColor kRefusalRed(255, 0, 0);

// QColor lightness runs from 0 to 255, so the threshold splits the scale in half.
bool IsDark(const QPalette& pal) {
    return pal.color(QPalette::Window).lightness() < 128;
}

// COLORREF keeps red in the lowest byte, the reverse of the usual RRGGBB order: the colour 62,
// 123, 188 becomes 0x00BC7B3E.
COLORREF RefOf(const QColor& c) {
    return COLORREF(c.red()) | COLORREF(c.green()) << 8 | COLORREF(c.blue()) << 16;
}

// Group fill: the dialog background with every channel lowered, wrapping below zero.
COLORREF LoweredFill(const QPalette& pal) {
    // A light theme lowers by 15, a dark one by 5: 240 becomes 225, while 3 in a dark theme
    // becomes 254. Adding 256 before the remainder keeps the operand positive, since % on a
    // negative int gives a negative result.
    const int by = IsDark(pal) ? 5 : 15;
    const QColor bg = pal.color(QPalette::Window);
    return RefOf(QColor((bg.red() - by + 256) % 256, (bg.green() - by + 256) % 256, (bg.blue() - by + 256) % 256));
}

// The decimal number the text begins with, 0 when it begins with none; kept within float's range.
float LeadingNumber(const QString& text) {
    // No exponent is accepted, so "1e5" reads as 1; "12.5abc" reads as 12.5 and "-" alone does not
    // match. Being static, the pattern is built once.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0.0f;
    // The C locale matches the dot of the pattern. The capture includes leading blanks, hence the
    // trim. A run of digits too long for a double comes back as infinity, which the next check
    // turns into the float limit of the same sign.
    const double v = QLocale::c().toDouble(m.captured(0).trimmed());
    if (!std::isfinite(v))
        return v < 0 ? -FLT_MAX : FLT_MAX;
    return float(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}

// Types 0 and 1 compare against the single TEMPERATURE and need no further check. Types 2 and 3
// span TEMP_START to TEMP_END, and the end must be strictly greater: 30 to 30 is invalid.
bool IsConditionTypeValid(const _alarm_roi_condition_& c) {
    switch (c.TYPE) {
    case 0:
    case 1: return true;
    case 2:
    case 3: return c.TEMP_END > c.TEMP_START;
    default: return false;
    }
}

bool IsEnterKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// ---- list handler -----------------------------------------------------------------------------

MyListHandler::MyListHandler(CListCtrlEx* list, CAlarmSchedulePropertyPage2* page, CCameraDataInfo* camera,
                             CVantorROI* roi)
    : m_pListCtrl(list), m_pCamera(camera), m_pROI(roi), m_nReloadSeen(roi ? roi->GetReloadCount() : 0), m_pPage(page) {
    SetList(list);
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(14);
    m_font.setWeight(QFont::Normal);
    m_font.setFixedPitch(true);

    // The cell editors are children of the viewport because CellRect returns viewport coordinates,
    // which can then be passed to setGeometry unchanged.
    QWidget* host = list->viewport();
    const auto makeCombo = [&](int id) {
        auto* combo = new CBCGPComboBoxEx(host);
        SetDlgCtrlID(combo, id);
        // A raw pointer back to this handler; the destructor clears it, as the control can live
        // longer.
        combo->m_pHandler = this;
        combo->setFont(m_font);
        combo->setFocusPolicy(Qt::StrongFocus);
        // Each control stays empty and hidden until a double-click places it over a cell.
        combo->setGeometry(0, 0, 0, 0);
        combo->hide();
        return combo;
    };
    m_spComboROI = makeCombo(kComboROI);
    m_spComboTarget = makeCombo(kComboTarget);
    m_spComboType = makeCombo(kComboType);
    m_spEditTemp = new CBCGPEditEx(host);
    SetDlgCtrlID(m_spEditTemp, kEditTemp);
    m_spEditTemp->m_pHandler = this;
    m_spEditTemp->m_bFilter = true;
    m_spEditTemp->setFont(m_font);
    m_spEditTemp->setAlignment(Qt::AlignCenter);
    m_spEditTemp->setGeometry(0, 0, 0, 0);
    m_spEditTemp->hide();

    // The ROIs as the camera's table is now, in slot order.
    if (m_pCamera) {
        // SlotName requires the frame lock to be held, so one lock covers the whole walk.
        qv::ReadLock lock(m_pCamera->FrameLock());
        // Unused slots are skipped, so an item's index is not its slot: with slots 0 and 3 in use,
        // slot 3 is item 1. OnComboSelChange therefore finds the slot again by name.
        for (int slot = 0; slot < kRoiCount; ++slot) {
            const std::string name = SlotName(slot);
            if (!name.empty())
                m_spComboROI->addItem(QString::fromStdString(name));
        }
    }
    // The order is part of the data: OnComboSelChange stores the item index as TARGET, and the
    // next list's index as TYPE. Reordering either list would change the meaning of stored
    // conditions.
    for (const unsigned id : {50278u, 50243u, 50242u})
        m_spComboTarget->addItem(Text(id));
    for (const unsigned id : {50279u, 50280u, 50281u, 50282u})
        m_spComboType->addItem(Text(id));
}

MyListHandler::~MyListHandler() {
    // The controls outlive the handler by a moment (the page's children go after its members).
    for (CBCGPComboBoxEx* combo : {m_spComboROI.data(), m_spComboTarget.data(), m_spComboType.data()})
        if (combo)
            combo->m_pHandler = nullptr;
    // The QPointer is null if Qt has already deleted the control, so the check covers both orders
    // of destruction.
    if (m_spEditTemp)
        m_spEditTemp->m_pHandler = nullptr;
    // The list is detached only while it still points here, so another handler set in the meantime
    // stays attached.
    if (m_pListCtrl && m_pListCtrl->m_pHandler == this)
        m_pListCtrl->m_pHandler = nullptr;
}

// An empty result stands for "no ROI" throughout the handler. Index -1, which marks a condition
// without a ROI, takes this path too.
std::string MyListHandler::SlotName(int slot) const {
    if (!m_pCamera || slot < 0 || slot >= kRoiCount)
        return {};
    // The zoom view's ROI comes and goes with the view, and another ROI takes its slot later.
    if (m_pROI && slot == m_pROI->GetZoomROIIdx())
        return {};
    return m_pCamera->GetROIName(slot);
}

_roi_stats_info_* MyListHandler::SlotRecord(int slot) const {
    return m_pCamera ? m_pCamera->StreamROISlotAddress(slot) : nullptr;
}

// Leaves the condition as it was while the ROIs reload, or when wait is false and the lock is not
// free at once. Callers must then live with the previous name and validity.
void MyListHandler::RefreshCondition(_alarm_roi_condition_& cond, bool wait) const {
    if (m_pROI && m_pROI->IsReloading())
        return;
    if (!m_pCamera) {
        // No ROI to watch: what an empty slot name leads to.
        cond.ROI_INDEX = -1;
        cond.m_pROIInfo = nullptr;
        cond.ROI_NAME.clear();
        cond.m_bValid = 0;
        return;
    }
    // validatePage waits, because it decides on the answer; CellText does not, so drawing is not
    // held up by a frame.
    if (wait) {
        qv::ReadLock lock(m_pCamera->FrameLock());
        RefreshConditionLocked(cond);
    } else if (m_pCamera->FrameLock().try_lock_shared()) {
        RefreshConditionLocked(cond);
        // The try-lock has no guard object, so this release is its only counterpart; an early
        // return placed between the two would leave the lock held.
        m_pCamera->FrameLock().unlock_shared();
    }
}

void MyListHandler::RefreshConditionLocked(_alarm_roi_condition_& cond) const {
    // The first refresh after a reload checks all rows, not just its own, and must do so before
    // any name is updated below. ROI_NAME still holds the name from before the reload; once
    // overwritten, a different ROI in the same slot would be taken over unnoticed. A condition on
    // slot 2 named "Pump" is dropped if slot 2 now holds "Door".
    if (m_pROI && m_pROI->GetReloadCount() != m_nReloadSeen) {
        // Noted once per reload, so later refreshes skip the sweep.
        m_nReloadSeen = m_pROI->GetReloadCount();
        for (int row = 0; _alarm_roi_condition_* c = m_pPage->GetCondition(row); ++row)
            if (c->ROI_INDEX >= 0 && SlotName(c->ROI_INDEX) != c->ROI_NAME) {
                c->ROI_INDEX = -1;
                c->m_pROIInfo = nullptr;
            }
    }
    // Without a reload in between, a new name in the slot counts as a rename: the condition keeps
    // its slot and takes the name over.
    const std::string name = SlotName(cond.ROI_INDEX);
    if (name.empty()) {
        // Its ROI is gone: the condition watches nothing until a ROI is chosen again, so a ROI
        // that later takes the slot is not watched unasked.
        cond.ROI_INDEX = -1;
        cond.m_pROIInfo = nullptr;
    } else {
        cond.m_pROIInfo = SlotRecord(cond.ROI_INDEX);
    }
    // An empty name also clears the one shown in the list.
    cond.ROI_NAME = name;
    // Valid needs both a sound temperature setting and a ROI; -1, set above, fails the second
    // test.
    cond.m_bValid = IsConditionTypeValid(cond) && cond.ROI_INDEX >= 0 ? 1 : 0;
}

// Serves drawing, display requests and the width measuring of FitColumns alike. Because columns 1
// and 7 refresh the condition first, asking for the text can change the condition.
QString MyListHandler::CellText(int row, int column) {
    _alarm_roi_condition_* c = m_pPage->GetCondition(row);
    if (!c)
        return {};
    switch (column) {
    // Counted from 1, as in the tokens AppendCondition writes: row 0 shows 1 and becomes [C1].
    case 0: return QString::number(row + 1);
    case 1: RefreshCondition(*c, false); return QString::fromStdString(c->ROI_NAME);
    case 2: return c->GetTargetText();
    case 3: return c->GetTypeText();
    // This column holds the single temperature of types 0 and 1 or the start of types 2 and 3;
    // OpenTempEdit and StoreTemp make the same choice and must stay in step with it.
    case 4:
        if (c->TYPE <= 1)
            return Fixed2(c->TEMPERATURE);
        return c->TYPE <= 3 ? Fixed2(c->TEMP_START) : QString();
    case 5: return c->TYPE == 2 || c->TYPE == 3 ? Fixed2(c->TEMP_END) : QStringLiteral("-");
    case 6: return c->GetRangeText();
    // Refreshed on its own, since this cell may be drawn without column 1 having been asked for.
    case 7: RefreshCondition(*c, false); return c->m_bValid ? QStringLiteral("O") : QStringLiteral("X");
    default: return {};
    }
}

void MyListHandler::OnGetDispInfo(LVDISPINFO_EX* info, std::intptr_t* result) {
    info->text = CellText(info->iItem, info->iSubItem);
    if (result)
        *result = 0;
}

void MyListHandler::OnDrawCellBack(QPainter* dc, int, int, bool selected, bool focused, const QRect& rc) {
    const QPalette pal = m_pListCtrl->palette();
    if (selected)
        dc->fillRect(rc, pal.brush(focused ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
    else
        dc->fillRect(rc, pal.brush(QPalette::Base));
}

void MyListHandler::OnDrawCellText(QPainter* dc, int row, int column, bool, bool, const QRect& rc) {
    const QString text = CellText(row, column);
    dc->setPen(m_pListCtrl->palette().color(QPalette::Text));
    // Cut in the middle, whole in the cell's tooltip: ROI names often differ only at their ends.
    dc->drawText(rc, Qt::AlignCenter | Qt::TextSingleLine,
                 dc->fontMetrics().elidedText(text, Qt::ElideMiddle, rc.width()));
}

QRect MyListHandler::CellRect(int row, int column) const {
    return m_pListCtrl->visualRect(m_pListCtrl->model()->index(row, column));
}

// The full width is repainted because one edit can alter other cells of the row, such as the range
// text and the validity mark. Row -1 means that no cell has been clicked yet.
void MyListHandler::InvalidateRow(int row) {
    if (row < 0)
        return;
    const QRect cell = CellRect(row, 0);
    m_pListCtrl->viewport()->update(QRect(0, cell.top(), m_pListCtrl->viewport()->width(), cell.height()));
}

void MyListHandler::HideCombos() {
    for (CBCGPComboBoxEx* combo : {m_spComboROI.data(), m_spComboTarget.data(), m_spComboType.data()})
        if (combo)
            combo->hide();
    m_bComboShown = 0;
}

// Clicking the recorded cell again leaves its drop-down list open; a click on any other cell
// closes it. The cell recorded here is the one the later combo and edit callbacks write to.
void MyListHandler::OnClick(int row, int column) {
    if (row != m_nItem || column != m_nSubItem)
        HideCombos();
    m_nItem = row;
    m_nSubItem = column;
    InvalidateRow(row);
}

void MyListHandler::OnDblClick(int row, int column) {
    m_nItem = row;
    m_nSubItem = column;
    HideCombos();
    _alarm_roi_condition_* c = m_pPage->GetCondition(row);
    if (!c)
        return;
    CBCGPComboBoxEx* combo = nullptr;
    switch (column) {
    // A double-click on the row number edits nothing but adds the row to the combination, as
    // dropping the row on the edit does.
    case 0: m_pPage->AppendCondition(row); return;
    case 1:
        combo = m_spComboROI;
        // findText gives -1 for a name not in the list, for example an empty one, and the box then
        // shows no selection.
        combo->setCurrentIndex(combo->findText(QString::fromStdString(c->ROI_NAME), Qt::MatchExactly));
        break;
    case 2:
        combo = m_spComboTarget;
        // A stored value beyond the list selects nothing instead of a wrong item.
        combo->setCurrentIndex(c->TARGET < 3 ? int(c->TARGET) : -1);
        break;
    case 3:
        combo = m_spComboType;
        combo->setCurrentIndex(c->TYPE < 4 ? int(c->TYPE) : -1);
        break;
    case 4: OpenTempEdit(*c, 4); return;
    case 5:
        // Types 0 and 1 have no end temperature; their cell shows "-" and does not open.
        if (c->TYPE == 2 || c->TYPE == 3)
            OpenTempEdit(*c, 5);
        return;
    default: return;
    }
    // Reached by the three drop-down columns only; the other cases have returned.
    combo->setGeometry(CellRect(row, column));
    combo->show();
    combo->raise();
    combo->setFocus();
    m_bComboShown = 1;
}

// Writes the choice into the recorded cell's condition. A negative index or a missing condition
// stores nothing, yet the boxes are still hidden.
void MyListHandler::OnComboSelChange(int id, int index) {
    if (_alarm_roi_condition_* c = m_pPage->GetCondition(m_nItem); c && index >= 0) {
        if (id == kComboROI) {
            const std::string name = m_spComboROI->itemText(index).toStdString();
            c->ROI_NAME = name;
            // Stays -1 if the chosen ROI has disappeared since the list was filled, which makes
            // the condition invalid at its next refresh.
            int slot = -1;
            if (m_pCamera) {
                qv::ReadLock lock(m_pCamera->FrameLock());
                // The search stops at the first match, so of two slots with the same name the
                // lower one is taken.
                for (int i = 0; i < kRoiCount && slot < 0; ++i)
                    if (SlotName(i) == name)
                        slot = i;
            }
            // The alarm no longer marks the ROI it watched until now.
            if (_roi_stats_info_* previous = SlotRecord(c->ROI_INDEX))
                previous->m_dwAlarmOnMask.fetch_and(~AlarmIdxToMask(m_pPage->Sheet().Record()->ALARM_IDX));
            // Replaced only after the alarm's bit was cleared through the old index; the other way
            // round, the newly chosen slot would lose the bit and the old one would keep it. The
            // atomic and-operation leaves the bits of other alarms alone.
            c->ROI_INDEX = slot;
            c->m_pROIInfo = SlotRecord(slot);
        } else if (id == kComboTarget) {
            c->TARGET = std::uint32_t(index);
        } else if (id == kComboType) {
            c->TYPE = std::uint32_t(index);
        }
    }
    HideCombos();
    // A longer ROI name may need a wider column.
    m_pPage->FitColumns();
    InvalidateRow(m_nItem);
}

void MyListHandler::OpenTempEdit(_alarm_roi_condition_& cond, int column) {
    QString text;
    if (column == 5)
        text = Fixed2(cond.TEMP_END);
    else if (cond.TYPE <= 1)
        text = Fixed2(cond.TEMPERATURE);
    else if (cond.TYPE <= 3)
        text = Fixed2(cond.TEMP_START);
    m_spEditTemp->setText(text);
    m_spEditTemp->setGeometry(CellRect(m_nItem, column));
    // Set before the edit gains focus, so a focus loss from here on stores the value.
    m_bEditOpen = true;
    m_spEditTemp->show();
    m_spEditTemp->raise();
    // With the old value selected, typing replaces it.
    m_spEditTemp->selectAll();
    m_spEditTemp->setFocus();
}

void MyListHandler::HideTempEdit() {
    // The flag must fall before hide(): hiding a focused widget takes its focus away, and
    // OnEditKillFocus would otherwise store the text. Esc would then save what it should discard,
    // and Enter would store twice.
    m_bEditOpen = false;
    m_spEditTemp->hide();
    m_pPage->FitColumns();
    InvalidateRow(m_nItem);
}

// Runs on Enter and on loss of focus. The recorded column and the condition's type select the
// field; a combination with no field stores nothing, but the edit closes all the same.
void MyListHandler::StoreTemp() {
    if (_alarm_roi_condition_* c = m_pPage->GetCondition(m_nItem)) {
        // Text that does not begin with a number counts as 0 and is then limited like any other
        // value.
        float v = LeadingNumber(m_spEditTemp->text());
        // The camera's measurement range limits the value; while it is unknown the value stays as typed.
        if (m_pCamera && m_pCamera->IsConnected()) {
            // With a range of 20 to 120, 500 is stored as 120 and an empty edit as 20.
            const float lo = m_pCamera->GetRangeMinTemp();
            const float hi = m_pCamera->GetRangeMaxTemp();
            if (v < lo)
                v = lo;
            if (v > hi)
                v = hi;
        }
        if (m_nSubItem == 5)
            c->TEMP_END = v;
        else if (m_nSubItem == 4 && c->TYPE <= 1)
            c->TEMPERATURE = v;
        else if (m_nSubItem == 4 && c->TYPE <= 3)
            c->TEMP_START = v;
    }
    // Last, because it also refits the columns and repaints the row, which must show the new
    // value.
    HideTempEdit();
}

void MyListHandler::OnEditUpdate(int id) {
    if (id != kEditTemp)
        return;
    const QString text = m_spEditTemp->text();
    const int dot = int(text.indexOf(QLatin1Char('.')));
    // Cuts, does not round, to two decimals: in "12.345" the dot is at 2 and three digits follow,
    // so the first five characters, "12.34", remain. The shortened text no longer meets the
    // condition, so a repeated notification changes nothing.
    if (dot >= 0 && text.size() - dot - 1 > 2) {
        m_spEditTemp->setText(text.left(dot + 3));
        // setText is followed by moving the cursor to the end, without selecting, so typing can go
        // on.
        m_spEditTemp->end(false);
    }
}

void MyListHandler::OnEditKillFocus(int id) {
    if (id == kEditTemp && m_bEditOpen)
        StoreTemp();
}

bool MyListHandler::OnEditPreTranslate(int id, QEvent* ev) {
    if (id != kEditTemp || ev->type() != QEvent::KeyPress)
        return true;
    const int key = static_cast<QKeyEvent*>(ev)->key();
    // Enter and Esc are looked at only after this test, so the set of keys it accepts also decides
    // whether they can end the edit.
    if (!CUtilManager::IsNumericKey(CUtilManager::VirtualKeyOf(key), 3))
        return false;
    if (!m_pPage->GetCondition(m_nItem))
        return false;
    if (IsEnterKey(key))
        StoreTemp();
    else if (key == Qt::Key_Escape)
        HideTempEdit();
    return true;
}

void MyListHandler::OnDragOverEdit() {
    m_pPage->SetDropTarget(true);
}

void MyListHandler::OnDragElsewhere() {
    m_pPage->SetDropTarget(false);
}

// AppendCondition makes the checks: a row outside the list, or a drop while an operator is due,
// changes nothing.
void MyListHandler::OnDropOnEdit(int draggedRow) {
    m_pPage->AppendCondition(draggedRow);
}

// ---- page -------------------------------------------------------------------------------------

CAlarmSchedulePropertyPage2::CAlarmSchedulePropertyPage2(CAlarmSchedulePropertySheet& sheet)
    : CAlarmWizardPage(sheet, 2, 50063), m_pCamera(sheet.Camera()), m_pROI(sheet.ROI()) {
    // Groups first: the controls inside them lie above them.
    m_grpCond = new CBCGPGroupEx(this);
    m_grpCond->setObjectName("352");
    m_grpCond->setTitle(Text(50267));
    m_grpComb = new CBCGPGroupEx(this);
    m_grpComb->setObjectName("354");
    m_grpComb->setTitle(Text(50274));
    const auto button = [this](const char* id, unsigned text, const char* format) {
        auto* b = new QPushButton(QString::fromLatin1(format).arg(Text(text)), this);
        b->setObjectName(id);
        return b;
    };
    // The letter in each caption is the key that OnKey handles for the same action; change both
    // together.
    m_btnAdd = button("5010", 50255, "%1(A)");
    m_btnDelete = button("5011", 50256, "%1(D)");
    m_btnAnd = button("5012", 50275, "%1(E)");
    m_btnOr = button("5013", 50276, "%1(R)");
    m_btnClear = button("5014", 50277, "%1(C)");
    // The same text is shown as a message when OnAdd refuses a condition beyond the limit.
    m_lblHint = new QLabel(QStringLiteral("* %1").arg(Text(50073)), this);
    m_lblHint->setObjectName("5023");
    QPalette hint = m_lblHint->palette();
    hint.setColor(QPalette::WindowText, kHintBlue);
    m_lblHint->setPalette(hint);
    // The combination is built only through the tokens and operators, never typed.
    m_editComb = new QLineEdit(this);
    m_editComb->setObjectName("5017");
    m_editComb->setReadOnly(true);
    m_listCond = new CListCtrlEx(this);
    // The columns exist before the wizard first shows, so it can open as wide as they need.
    CreateConditionList();

    connect(m_btnAdd, &QPushButton::clicked, this, &CAlarmSchedulePropertyPage2::OnAdd);
    connect(m_btnDelete, &QPushButton::clicked, this, &CAlarmSchedulePropertyPage2::OnDelete);
    connect(m_btnAnd, &QPushButton::clicked, this, &CAlarmSchedulePropertyPage2::OnAnd);
    connect(m_btnOr, &QPushButton::clicked, this, &CAlarmSchedulePropertyPage2::OnOr);
    connect(m_btnClear, &QPushButton::clicked, this, &CAlarmSchedulePropertyPage2::OnClear);
}

CAlarmSchedulePropertyPage2::~CAlarmSchedulePropertyPage2() = default;

double CAlarmSchedulePropertyPage2::DpiScale() const {
    // 96 dpi counts as 100 %, so 120 dpi gives 1.25. A device that reports no resolution is
    // treated as unscaled.
    return logicalDpiX() > 0 ? logicalDpiX() / 96.0 : 1.0;
}

void CAlarmSchedulePropertyPage2::CreateConditionList() {
    m_listCond->m_bDragEnable = true;
    m_listCond->SetRowFont(QStringLiteral("Arial"), 14);
    m_listCond->m_nItemHeight = 25;
    m_listCond->m_strEmptyText = Text(50082);
    // Created without a size; resizeEvent gives the list its place.
    m_listCond->Create(this, 0, 0, 0, 0);
    const double scale = DpiScale();
    // The range column is titled as the summary names a condition's range: the schedule's date range
    // is another matter.
    const struct {
        // Width at 96 dpi; at 120 dpi, 80 becomes 100.
        int width;
        QString title;
    } columns[] = {{20, QStringLiteral("#")}, {80, Text(50230)}, {55, Text(50268)},  {95, Text(50269)},
                   {60, Text(50270)},         {60, Text(50271)}, {100, Text(50317)}, {40, Text(50273)}};
    // The width is read back after the column is added because it may have been widened to its
    // title; FitColumns never goes below this value. The table must not have more entries than
    // kColumnCount, the size of m_columnBase.
    for (std::size_t c = 0; c < std::size(columns); ++c)
        m_columnBase[c] = m_listCond->columnWidth(
            m_listCond->AddColumn(int(std::lround(columns[c].width * scale)), columns[c].title));
    FitColumns();
}

int CAlarmSchedulePropertyPage2::WidthWanted() const {
    // The two insets are those resizeEvent takes off the page width for the list.
    return m_listCond->WidthForColumns() + 2 * kListInset;
}

void CAlarmSchedulePropertyPage2::initializePage() {
    // A new handler each time, so the ROI drop-down list is filled from the camera's present
    // table. The new one is built before the old one is destroyed, and the old one's destructor
    // may detach the list, so the list's pointer has to be set afterwards.
    m_spListHandler = std::make_unique<MyListHandler>(m_listCond, this, m_pCamera, m_pROI);
    m_listCond->m_pHandler = m_spListHandler.get();

    // The theme's colours: the page's own window brush is its background picture.
    const QPalette pal = m_sheet.palette();
    // Given in the field order of the struct: background, text, prompt, border, focused border.
    m_clrComb = {pal.color(QPalette::Window), pal.color(QPalette::Text), pal.color(QPalette::PlaceholderText),
                 pal.color(QPalette::Dark), pal.color(QPalette::Highlight)};
    ApplyCombColors(m_clrComb);
    for (CBCGPGroupEx* group : {m_grpCond, m_grpComb}) {
        group->m_clrBox = LoweredFill(pal);
        group->m_clrBorder = RefOf(pal.color(QPalette::Mid));
        QPalette caption = group->palette();
        caption.setColor(QPalette::Window, pal.color(QPalette::Window));
        group->setPalette(caption);
    }

    // Needs the handler in place, since the columns are fitted to the texts it supplies.
    FillFromRecord();
    // Lays the page out without a real event; null makes it skip the base class.
    resizeEvent(nullptr);
}

void CAlarmSchedulePropertyPage2::showEvent(QShowEvent* ev) {
    CAlarmWizardPage::showEvent(ev);
    // Columns widened to their titles may not fit the list any more: the wizard widens until all
    // eight show.
    const int listWidth = m_listCond->WidthForColumns();
    // If the columns need 620 and the list has 590, the wizard grows by 30, and the list follows
    // through resizeEvent.
    if (const int extra = listWidth - m_listCond->width(); extra > 0)
        m_sheet.resize(m_sheet.width() + extra, m_sheet.height());
}

void CAlarmSchedulePropertyPage2::FillFromRecord() {
    SetItemCount();
    // Modify: the stored combination ends with a condition token.
    if (!m_pRecord->ALARM_ROI_COMBAINATION.empty()) {
        m_editComb->setText(QString::fromStdString(m_pRecord->ALARM_ROI_COMBAINATION));
        // With a condition token last, an operator is due next.
        m_bExpectCond = 0;
    }
    UpdateOperatorButtons();
}

void CAlarmSchedulePropertyPage2::StoreToRecord() {
    auto& conds = m_pRecord->m_vecCondition;
    if (conds.size() == 1) {
        // One condition needs no combination, whatever the edit shows.
        m_pRecord->ALARM_ROI_COMBAINATION = "[C1]";
        // The flag is set to match the text, as if the token had been added by hand.
        conds.front()->m_bInCombination = 1;
    } else {
        m_pRecord->ALARM_ROI_COMBAINATION = m_editComb->text().toStdString();
    }
}

_alarm_roi_condition_* CAlarmSchedulePropertyPage2::GetCondition(int row) const {
    const auto& conds = m_pRecord->m_vecCondition;
    if (row < 0 || row >= int(conds.size()))
        return nullptr;
    // The vector holds smart pointers, so the returned pointer survives additions to the list; it
    // ends when OnDelete erases its condition.
    return conds[std::size_t(row)].get();
}

QString CAlarmSchedulePropertyPage2::CombinationText() const {
    return m_editComb->text();
}

void CAlarmSchedulePropertyPage2::SetItemCount() {
    m_listCond->SetItemCount(int(m_pRecord->m_vecCondition.size()));
    FitColumns();
}

void CAlarmSchedulePropertyPage2::FitColumns() {
    constexpr int kCellRoom = 12; // the cell's margins around its text
    const QFontMetrics fm(m_listCond->m_font);
    const int rows = int(m_pRecord->m_vecCondition.size());
    // The widest of the column's original width, the given choices and the texts of all rows.
    // Before initializePage there is no handler, and the rows are left out.
    const auto need = [&](int column, std::initializer_list<unsigned> choices) {
        int width = m_columnBase[std::size_t(column)];
        for (unsigned id : choices)
            width = std::max(width, fm.horizontalAdvance(Text(id)) + kCellRoom);
        for (int row = 0; m_spListHandler && row < rows; ++row)
            width = std::max(width, fm.horizontalAdvance(m_spListHandler->CellText(row, column)) + kCellRoom);
        return width;
    };
    // A choice made later never comes out cut: the target and type columns fit all of theirs.
    for (int column = 0; column < kColumnCount; ++column) {
        // The ROI column gets what the others leave, so it must come after them.
        if (column == 1)
            continue;
        if (column == 2)
            m_listCond->setColumnWidth(column, need(column, {50278, 50243, 50242}));
        else if (column == 3)
            m_listCond->setColumnWidth(column, need(column, {50279, 50280, 50281, 50282}));
        else
            m_listCond->setColumnWidth(column, need(column, {}));
    }
    // The ROI names take the room the list has beyond its columns, as far as they need it.
    const int base = m_columnBase[1];
    m_listCond->setColumnWidth(1, base);
    const int names = need(1, {});
    const int spare = std::max(m_listCond->width() - m_listCond->WidthForColumns(), 0);
    // need() starts from the base, so the difference cannot be negative and the column does not
    // shrink below its title.
    m_listCond->setColumnWidth(1, base + std::min(names - base, spare));
    if (!isVisible())
        return; // the wizard fits its width to the list when it first shows
    if (const int extra = m_listCond->WidthForColumns() - m_listCond->width(); extra > 0) {
        const QScreen* on = m_sheet.screen();
        // The frame's own width is taken off the screen's: 1920 available and 16 of frame leave
        // 1904.
        const int room = on ? on->availableGeometry().width() - (m_sheet.frameGeometry().width() - m_sheet.width())
                            : m_sheet.width() + extra;
        // Resizing leads back here through resizeEvent. The wizard only ever grows here, and not
        // beyond the room on its screen, which ends the cycle.
        if (const int wider = std::min(m_sheet.width() + extra, room); wider > m_sheet.width())
            m_sheet.resize(wider, m_sheet.height());
    }
}

void CAlarmSchedulePropertyPage2::UpdateOperatorButtons() {
    // An operator may only follow a condition, never open the text or follow another operator.
    m_btnAnd->setEnabled(m_bExpectCond == 0);
    m_btnOr->setEnabled(m_bExpectCond == 0);
}

void CAlarmSchedulePropertyPage2::ApplyCombColors(const _comb_edit_colors_& c) {
    // Remembers what is on show, so SetCombBorderRed can alter the border and keep the rest.
    m_clrShown = c;
    m_editComb->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; } "
                                             "QLineEdit:focus { border: 1px solid %4; }")
                                  .arg(c.background.name(), c.text.name(), c.border.name(), c.focusedBorder.name()));
    // The prompt colour goes through the palette, as the style sheet above does not set it.
    QPalette pal = m_editComb->palette();
    pal.setColor(QPalette::PlaceholderText, c.prompt);
    m_editComb->setPalette(pal);
}

void CAlarmSchedulePropertyPage2::SetCombBorderRed() {
    _comb_edit_colors_ red = m_clrShown;
    // Both borders turn red, so the refusal shows with or without focus.
    red.border = kRefusalRed;
    red.focusedBorder = kRefusalRed;
    ApplyCombColors(red);
}

void CAlarmSchedulePropertyPage2::SetDropTarget(bool on) {
    // Repeated calls during a drag stop here and do not rebuild the style sheet.
    if (on == (m_bDropTarget != 0))
        return;
    m_bDropTarget = on ? 1 : 0;
    if (on) {
        // Starts from the normal colours, not those on show, so a red border from a refusal is
        // gone once a drag reaches the edit.
        _comb_edit_colors_ highlight = m_clrComb;
        highlight.background = kHintBlue;
        highlight.border = m_clrComb.focusedBorder;
        ApplyCombColors(highlight);
    } else {
        ApplyCombColors(m_clrComb);
    }
}

// Tokens and operators alternate, with m_bExpectCond telling which is due; a token is ignored
// unless one is expected. Row 0, And, row 2 gives "[C1] & [C3]".
void CAlarmSchedulePropertyPage2::AppendCondition(int row) {
    _alarm_roi_condition_* c = GetCondition(row);
    if (!c || !m_bExpectCond)
        return;
    m_editComb->setText(m_editComb->text() + QStringLiteral("[C%1]").arg(row + 1));
    c->m_bInCombination = 1;
    m_bExpectCond = 0;
    UpdateOperatorButtons();
    m_btnAdd->setFocus();
}

void CAlarmSchedulePropertyPage2::OnAnd() {
    AppendOperator(QStringLiteral(" & "));
}

void CAlarmSchedulePropertyPage2::OnOr() {
    AppendOperator(QStringLiteral(" | "));
}

void CAlarmSchedulePropertyPage2::AppendOperator(const QString& op) {
    // Guards calls that do not come from the disabled buttons.
    if (m_bExpectCond)
        return;
    m_editComb->setText(m_editComb->text() + op);
    m_bExpectCond = 1;
    UpdateOperatorButtons();
}

void CAlarmSchedulePropertyPage2::OnClear() {
    m_editComb->clear();
    m_bExpectCond = 1;
    UpdateOperatorButtons();
    // validatePage relies on these flags to tell whether each condition is used, so they have to
    // be cleared with the text.
    for (const auto& c : m_pRecord->m_vecCondition)
        c->m_bInCombination = 0;
}

void CAlarmSchedulePropertyPage2::OnAdd() {
    auto& conds = m_pRecord->m_vecCondition;
    // Checked before anything is created, so a refusal leaves both list and combination untouched.
    if (int(conds.size()) >= kAlarmMaxConditions) {
        m_sheet.ShowMessage(50073);
        return;
    }
    auto c = NewAlarmROICondition();
    if (m_pCamera)
        c->m_pROIInfo = m_pCamera->StreamROISlotAddress(c->ROI_INDEX);
    conds.push_back(std::move(c));
    SetItemCount();
    // QWizard asks isComplete again on this signal; without it the Next button would keep its old
    // state after the first condition is added.
    emit completeChanged();
    // The tokens name positions, so any combination built so far no longer holds.
    OnClear();
}

void CAlarmSchedulePropertyPage2::OnDelete() {
    const int row = m_listCond->GetSelectedItem();
    auto& conds = m_pRecord->m_vecCondition;
    // Covers an empty selection, as the D key calls this whether or not a row is selected.
    if (row < 0 || row >= int(conds.size()))
        return;
    conds.erase(conds.begin() + row);
    SetItemCount();
    emit completeChanged();
    m_listCond->viewport()->update();
    // Rows below the erased one move up, so after deleting row 0 an old [C2] would name what used
    // to be the third condition.
    OnClear();
}

bool CAlarmSchedulePropertyPage2::isComplete() const {
    return !m_pRecord->m_vecCondition.empty();
}

void CAlarmSchedulePropertyPage2::OnSetActive() {
    CAlarmWizardPage::OnSetActive();
    emit completeChanged();
}

// Stops at the first problem: each condition must be valid and, if there are several, used in the
// combination; only then is the end of the combination checked. The record's combination is
// written only on success.
bool CAlarmSchedulePropertyPage2::validatePage() {
    const auto& conds = m_pRecord->m_vecCondition;
    for (std::size_t i = 0; i < conds.size(); ++i) {
        _alarm_roi_condition_& c = *conds[i];
        // Validity as the list would show it now, whether or not the row was drawn since.
        if (m_spListHandler)
            m_spListHandler->RefreshCondition(c);
        if (!c.m_bValid) {
            m_sheet.ShowMessage(50074);
            // Selecting and scrolling to the row shows which condition was refused.
            m_listCond->SelectItem(int(i));
            m_listCond->setFocus();
            m_listCond->scrollTo(m_listCond->model()->index(int(i), 0));
            return false;
        }
        if (conds.size() > 1 && !c.m_bInCombination) {
            m_sheet.ShowMessage(50076);
            SetCombBorderRed();
            return false;
        }
    }
    // Several conditions also need a text that does not end in an operator: "[C1] & [C2] & " is
    // refused even though both conditions are used.
    if (conds.size() == 1 || !m_bExpectCond) {
        StoreToRecord();
        return true;
    }
    m_sheet.ShowMessage(50075);
    SetCombBorderRed();
    return false;
}

// True means the key is used up. The letters act as shortcuts only outside the temperature edit,
// which is why that edit is tested first.
bool CAlarmSchedulePropertyPage2::OnKey(QKeyEvent* ev, QObject* target) {
    const int k = ev->key();
    if (m_spListHandler && target == m_spListHandler->EditTemp()) {
        // The temperature edit's own filter decides; Enter and Esc end the edit and go no further.
        if (IsEnterKey(k) || k == Qt::Key_Escape) {
            m_spListHandler->OnEditPreTranslate(MyListHandler::kEditTemp, ev);
            return true;
        }
        return false;
    }
    switch (k) {
    case Qt::Key_N: m_sheet.PressButton(QWizard::NextButton); return true;
    case Qt::Key_B: m_sheet.PressButton(QWizard::BackButton); return true;
    case Qt::Key_A: OnAdd(); return true;
    case Qt::Key_D: OnDelete(); return true;
    case Qt::Key_C: OnClear(); return true;
    case Qt::Key_E:
        // The key is used up even when no operator is due.
        if (!m_bExpectCond)
            OnAnd();
        return true;
    case Qt::Key_R:
        if (!m_bExpectCond)
            OnOr();
        return true;
    default: return false;
    }
}

void CAlarmSchedulePropertyPage2::resizeEvent(QResizeEvent* ev) {
    if (ev)
        CAlarmWizardPage::resizeEvent(ev);
    const int w = width();
    const int h = height();
    const int band = 110;
    const int row = h * 5 / 100;
    // The 30 are the gap between the groups and the margin below, 15 each. At a height of 600 this
    // gives 460: 299 for the upper group and 161 for the lower, which ends at 585.
    const int avail = std::max(h - band - 30, 0);
    const QRect cond(0, band, w, avail * 65 / 100);
    m_grpCond->setGeometry(cond);
    const int top = cond.top() + row + 15;
    // The 60 are four gaps of 15. At a width of 660 the hint gets 360 and each button 120, ending
    // 15 short of the right edge.
    const int hintW = (w - 60) * 60 / 100;
    const int btnW = (w - 60) * 20 / 100;
    m_lblHint->setGeometry(15, top, hintW, row);
    m_btnAdd->setGeometry(15 + hintW + 15, top, btnW, row);
    m_btnDelete->setGeometry(15 + hintW + 15 + btnW + 15, top, btnW, row);
    const int listTop = top + row + 15;
    m_listCond->setGeometry(kListInset, listTop, std::max(w - 2 * kListInset, 0),
                            std::max(cond.bottom() - 15 - listTop, 0));
    // Must follow the list's new geometry, whose width decides the ROI column's share.
    FitColumns();

    // QRect's bottom() is the last row inside the rectangle, hence the extra 1 before the gap.
    const QRect comb(0, cond.bottom() + 1 + 15, w, avail * 35 / 100);
    m_grpComb->setGeometry(comb);
    const int half = comb.height() / 2;
    // Centred in the upper half of the group, then moved down by half a row.
    m_editComb->setGeometry(15, comb.top() + (half - row) / 2 + row / 2, std::max(w - 30, 0), row);
    const int opW = comb.width() * 20 / 100;
    const int opTop = comb.top() + half + (half - row) / 2;
    m_btnAnd->setGeometry(15, opTop, opW, row);
    m_btnOr->setGeometry(15 + opW + 15, opTop, opW, row);
    m_btnClear->setGeometry(comb.right() - 15 - opW, opTop, opW, row);
    // The groups are siblings of these controls, not their parents, so the stacking order alone
    // keeps the controls visible and clickable.
    for (QWidget* inner :
         {static_cast<QWidget*>(m_lblHint), static_cast<QWidget*>(m_btnAdd), static_cast<QWidget*>(m_btnDelete),
          static_cast<QWidget*>(m_listCond), static_cast<QWidget*>(m_editComb), static_cast<QWidget*>(m_btnAnd),
          static_cast<QWidget*>(m_btnOr), static_cast<QWidget*>(m_btnClear)})
        inner->raise();
}
