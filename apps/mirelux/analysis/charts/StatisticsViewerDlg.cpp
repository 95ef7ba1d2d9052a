/*
 * Shows a table of ROI statistics, with the titles in the first column and a column for each used
 * ROI except the zoom ROI. Update takes the subject's notices: frame notices are thinned out and
 * lead to Refresh, which copies the camera's figures into m_values, and CellText turns these into
 * text. ROI notices are posted to OnROINotice, which adds, drops or renames columns. Entry k of
 * m_vecColumns belongs to list column k + 1, so the two must change together, on the window's
 * thread. OpenStatisticsViewer starts the window on its own thread and EndStatisticsViewer stops
 * it.
 */
#include "analysis/charts/StatisticsViewerDlg.h"

#include "platform/ui/TextRoom.h"

#include "model/camdata/CameraDataInfo.h"
#include "analysis/charts/ChartDlgBase.h"
#include "analysis/charts/CheckBoxListHandler.h"
#include "framework/config/ConfigMan.h"
#include "framework/controls/DlgCtrlId.h"
#include "framework/controls/ListCtrlEx.h"
#include "analysis/roi/VantorROI.h"
#include "framework/uithreads/UIChartThread.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"
#include "common/Subject.h"
#include "platform/sys/Event.h"
#include "platform/ui/UiThreadHost.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace {

constexpr const char* kClass = "CStatisticsViewerDlg";

QString Lang(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// Puts the degree Celsius sign in brackets after the title.
QString WithUnit(unsigned id) {
    return QStringLiteral("%1 (\u2103)").arg(Lang(id));
}

} // namespace

CStatisticsViewerDlg::CStatisticsViewerDlg(CCameraDataInfo* camera, CVantorROI* roiSet,
                                           platform::ui::WindowHandle owner, CSubject* subject)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_pCamera(camera), m_pROISet(roiSet),
      m_hOwner(std::move(owner)), m_pSubject(subject), m_clock(&TickCount) {
    setObjectName(QStringLiteral("5033"));
    setMouseTracking(true);
    setMinimumSize(384, 380);
    // The low 32 bits hold the time of the last refresh and the high 32 the number of refreshes.
    // Starting at the present time with count 0 makes the first refresh wait a full interval.
    m_refresh = m_clock.load()();
    const QPalette pal = palette();
    m_bDarkTheme = pal.color(QPalette::Window).lightness() < 128;
    m_clrBack = pal.color(QPalette::Window);
    m_strTitleName = Lang(50323);
    m_strTitleScreen = CConfigMan::GetInstance().GetScreenTitle(ScreenIndex());
    m_strTitle = QStringLiteral("%1 - %2").arg(m_strTitleName, m_strTitleScreen);
}

CStatisticsViewerDlg::~CStatisticsViewerDlg() {
    const char* fn = "CStatisticsViewerDlg::~CStatisticsViewerDlg";
    DebugTrace("[ %d ] [ %s ] Start.", ScreenIndex(), fn);
    // OnBtnClose clears m_bAttached after its own Detach, so the window does not detach twice.
    if (m_bAttached && m_pSubject)
        m_pSubject->Detach(this);
    if (m_list)
        m_list->m_pHandler = nullptr; // the list goes with the window, after the handler
    DebugTrace("[ %d ] [ %s ] End.", ScreenIndex(), fn);
}

int CStatisticsViewerDlg::ScreenIndex() const {
    return m_pCamera ? m_pCamera->m_nScreenIdx : -1;
}

namespace {

// The widest texts an ROI column shows: its name, a corner's position with its temperature, a
// pixel count, and the record row's words.
QStringList ValueTemplates(const QString& name) {
    // The three trailing spaces are the ones CellText adds to its texts; without them here the
    // columns would come out too narrow.
    return {name + QStringLiteral("   "), QStringLiteral("[ 0000, 0000 ] -000.00   "), QStringLiteral("00000000   "),
            Lang(50330) + QStringLiteral("   "), Lang(50331) + QStringLiteral("   ")};
}

} // namespace

int CStatisticsViewerDlg::ColumnWidth(const QStringList& texts, int swatchName) const {
    constexpr int kInset = 10; // the cell's own margins around its text
    const QFontMetrics fm(CCheckBoxListHandler::CellFont(true));
    int need = 0;
    for (int i = 0; i < texts.size(); ++i) {
        // Only the text at swatchName shares its cell with the colour swatch, so only that one
        // needs the extra room.
        const int swatch = i == swatchName ? kRowHeight - 10 + 5 : 0;
        need = std::max(need, fm.horizontalAdvance(texts[i]) + swatch + kInset);
    }
    // kColumnWidth is meant for 96 dpi and is half as wide again at 144 dpi. A longer text still
    // wins over it.
    return std::max(int(std::lround(kColumnWidth * logicalDpiX() / 96.0)), need);
}

bool CStatisticsViewerDlg::OnInitDialog() {
    CUtilManager& util = CUtilManager::GetInstance();
    m_iconBitmap = util.GetIconImage(128);
    if (!m_iconBitmap.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(m_iconBitmap)));
    // Attached before the ROIs are read, so a ROI added in the meantime is not lost: it is in the
    // copy below or its notice follows, and OnROINotice ignores a ROI that already has a column.
    if (m_pSubject) {
        m_pSubject->Attach(this, kClass);
        m_bAttached = true;
    }
    const QPalette pal = palette();
    m_clrListBack = pal.color(QPalette::Base);
    m_clrHighlight = pal.color(QPalette::Highlight).lighter(m_bDarkTheme ? 80 : 160);
    m_clrTitleFill = pal.color(QPalette::Button);
    m_clrTitleFrame = pal.color(QPalette::Mid);
    m_clrText = pal.color(QPalette::WindowText);

    // The place in this list is the row number that CellText switches on, so a new title in the
    // middle needs its cases moved as well.
    m_rowTitles = {Lang(50237), WithUnit(50278), Lang(50325), WithUnit(50243), WithUnit(50242), WithUnit(50326),
                   Lang(50245), WithUnit(50327), Lang(50328), Lang(50248),     Lang(50329)};

    m_list = new CListCtrlEx(this);
    m_list->m_nItemHeight = kRowHeight;
    m_list->SetRowFont(QStringLiteral("Arial"), 15);
    m_list->Create(this, 20, 40, std::max(width() - 40, 0), std::max(height() - 60, 0));
    SetDlgCtrlID(m_list, kListId);
    m_list->AddColumn(ColumnWidth(QStringList(m_rowTitles.begin(), m_rowTitles.end())), QStringLiteral("Statistics"));
    // Waits for the frame, because the loop below needs the used flags and names to choose the
    // columns.
    CopyStatistics(true);
    const int zoom = m_pROISet ? m_pROISet->GetZoomROIIdx() : -1;
    for (int i = 0; i < kRoiCount; ++i) {
        const _stat_values_& v = m_values[std::size_t(i)];
        if (v.bUsed && i != zoom)
            AddColumn(i, QString::fromStdString(v.strName));
    }
    QPalette listPal = m_list->palette();
    listPal.setColor(QPalette::Base, m_clrListBack);
    m_list->setPalette(listPal);
    m_pHandler = std::make_unique<CCheckBoxListHandler>(m_list, this);
    m_list->m_pHandler = m_pHandler.get();
    m_list->SetItemCount(kRows);

    m_captionButtons.Create(1, width(), 0, QSize(36, 28), 5);
    m_captionButtons.LoadImages(0, m_bDarkTheme ? 4020u : 3020u);
    if (auto button = m_captionButtons.GetButton(0))
        button->m_bHasMenu = 0;
    if (m_iconBitmap.isNull() || !util.HasResourceDLL())
        DebugTrace("CStatisticsViewerDlg Initailize Fail.");
    setWindowTitle(m_strTitle);
    return true;
}

// The only place that adds a ROI column: the entry and the list column are appended together,
// which keeps list column k + 1 on entry k.
void CStatisticsViewerDlg::AddColumn(int roiIndex, const QString& name) {
    m_vecColumns.push_back({roiIndex, false});
    m_list->AddColumn(ColumnWidth(ValueTemplates(name), 0), name);
}

// Gives the index in m_vecColumns, not the list column, which is one higher; -1 when the ROI has
// no column.
int CStatisticsViewerDlg::FindColumn(int roiIndex) const {
    for (std::size_t k = 0; k < m_vecColumns.size(); ++k)
        if (m_vecColumns[k].nROIIndex == roiIndex)
            return int(k);
    return -1;
}

// The pointer holds only until a column is added or removed.
_stat_column_info_* CStatisticsViewerDlg::Column(int k) {
    return k >= 0 && k < int(m_vecColumns.size()) ? &m_vecColumns[std::size_t(k)] : nullptr;
}

const _stat_values_* CStatisticsViewerDlg::ColumnValues(int column) const {
    const int k = column - 1;
    if (k < 0 || k >= int(m_vecColumns.size()))
        return nullptr;
    const int roi = m_vecColumns[std::size_t(k)].nROIIndex;
    // A ROI that is no longer used gives null, so its cells go blank even before its delete notice
    // has removed the column.
    if (roi < 0 || roi >= kRoiCount || !m_values[std::size_t(roi)].bUsed)
        return nullptr;
    return &m_values[std::size_t(roi)];
}

// With wait it blocks until the frame can be read. Without, it gives up when the lock is taken and
// returns false, leaving m_values as they were.
bool CStatisticsViewerDlg::CopyStatistics(bool wait) {
    if (!m_pCamera)
        return false;
    if (wait) {
        qv::ReadLock lock(m_pCamera->FrameLock());
        return CopyStatisticsLocked();
    }
    if (!m_pCamera->FrameLock().try_lock_shared())
        return false;
    // The result is kept in a variable because the lock was taken by hand and must be released
    // before the return.
    const bool copied = CopyStatisticsLocked();
    m_pCamera->FrameLock().unlock_shared();
    return copied;
}

bool CStatisticsViewerDlg::CopyStatisticsLocked() QV_REQUIRES_SHARED(m_pCamera->FrameLock()) {
    const _image_data_info_& records = m_pCamera->Records().Shown();
    const int frameROI = m_pCamera->GetFrameROIIdx();
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_& r = records.m_roi[std::size_t(i)];
        _stat_values_& v = m_values[std::size_t(i)];
        // An unused ROI keeps its old figures; bUsed alone hides them, so readers must test it
        // first.
        v.bUsed = r.m_bUsed != 0;
        if (!v.bUsed)
            continue;
        v.strName = r.ROI_NAME;
        v.clrROI = r.ROI_COLOR;
        v.fAvg = r.m_fAvg;
        v.fMin = r.m_fMin;
        v.fMax = r.m_fMax;
        v.fStdDev = r.m_fStdDev;
        v.nPixelCount = r.m_nPixelCount;
        v.ptMin = r.m_ptMin;
        v.ptMax = r.m_ptMax;
        v.bFrame = i == frameROI;
        // The frame ROI counts as having correction values whether or not its local flag is set;
        // another ROI needs the flag for CellText to fill rows 6 to 9.
        v.bCorrection = v.bFrame || r.ROI_LOCAL_PARAM != 0;
        v.fEmissivity = r.ROI_EMISSIVITY;
        v.fAtmTemp = r.ROI_ATM_TEMP;
        v.fAtmTrans = r.ROI_ATM_TRANS;
        v.fZeroOffset = r.ROI_ZERO_OFFSET;
    }
    ++m_nCopies;
    return true;
}

QString CStatisticsViewerDlg::CellText(int row, int column) const {
    if (row < 0 || row >= kRows)
        return {};
    if (column == 0)
        return m_rowTitles[std::size_t(row)];
    const int k = column - 1;
    // Comes before the values are looked up, since this row shows the state of the column and not
    // a figure of the ROI.
    if (row == kRecordRow) {
        // The column the handler has its check box in gets no text here.
        if (k < 0 || k >= int(m_vecColumns.size()) || (m_pHandler && m_pHandler->CheckColumn() == k))
            return {};
        return QStringLiteral("%1   ").arg(Lang(m_vecColumns[std::size_t(k)].bRecordCSV ? 50331 : 50330));
    }
    const _stat_values_* v = ColumnValues(column);
    if (!v)
        return {};
    // Rows 0 to 5 are filled for every used ROI. A minimum of 21.456 at 12, 7 reads "[ 12, 7 ]
    // 21.46" with the spaces after it.
    switch (row) {
    case 0: return v->strName.empty() ? QString() : QStringLiteral("%1   ").arg(QString::fromStdString(v->strName));
    case 1: return QString::asprintf("%.2f   ", double(v->fAvg));
    case 2: return QString::asprintf("%d   ", v->nPixelCount);
    case 3: return QString::asprintf("[ %d, %d ] %.2f   ", v->ptMin.x, v->ptMin.y, double(v->fMin));
    case 4: return QString::asprintf("[ %d, %d ] %.2f   ", v->ptMax.x, v->ptMax.y, double(v->fMax));
    case 5: return QString::asprintf("%.2f   ", double(v->fStdDev));
    default: break;
    }
    // From here on the rows hold correction values, which stay blank for a ROI without its own.
    if (!v->bCorrection)
        return {};
    switch (row) {
    case 6: return QString::asprintf("%.2f   ", double(v->fEmissivity));
    case 7: return QString::asprintf("%.2f   ", double(v->fAtmTemp));
    case 8: return QString::asprintf("%.2f   ", double(v->fAtmTrans));
    case 9: return QString::asprintf("%.0f   ", double(v->fZeroOffset));
    default: return {};
    }
}

void CStatisticsViewerDlg::Update(CSubject*, int code, WPARAM wParam, LPARAM) {
    const char* fn = "CStatisticsViewerDlg::Update";
    // Codes 1, 2 and 3 are a ROI added, deleted and renamed, with its index in wParam. Any other
    // code counts as a frame notice and falls under the refresh rule below.
    if (code >= 1 && code <= 3) {
        const int roi = int(wParam);
        if (code == 1)
            DebugTrace("[ %d ] %s ROI Add Signal [ IDX : %d ]", ScreenIndex(), fn, roi);
        else if (code == 2)
            DebugTrace("[ %d ] %s ROI Del Signal [ IDX : %d ]", ScreenIndex(), fn, roi);
        else
            DebugTrace("[ %d ] %s ROI Name Change.", ScreenIndex(), fn);
        // The columns belong to the window's thread: the change is made there, in notice order.
        platform::ui::PostToGui(this, [this, code, roi] { OnROINotice(code, roi); });
        return;
    }
    // Notices come one at a time under the subject's lock, so the rule needs no lock of its own.
    const std::uint32_t now = m_clock.load()();
    const std::uint64_t state = m_refresh.load();
    const auto last = std::uint32_t(state);
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is
    // 32 ms.
    if (std::uint32_t(now - last) > kRefreshMs) {
        // Count and time go into one atomic store, so RefreshState on another thread cannot read a
        // new count with an old time.
        m_refresh = (((state >> 32) + 1) << 32) | now;
        PostRefresh();
    } else if (m_bRetry.exchange(false)) {
        PostRefresh();
    }
}

// The last refresh time is set anew from the new clock, as a time from the old one could not be
// compared with it.
void CStatisticsViewerDlg::SetClock(Clock clock) {
    m_clock = clock;
    m_refresh = clock();
}

// Returns the number of refreshes first and the time of the last one second, both from a single
// load.
std::pair<std::uint32_t, std::uint32_t> CStatisticsViewerDlg::RefreshState() const {
    const std::uint64_t state = m_refresh.load();
    return {std::uint32_t(state >> 32), std::uint32_t(state)};
}

void CStatisticsViewerDlg::PostRefresh() {
    m_refreshCall.Request();
}

void CStatisticsViewerDlg::Refresh() {
    if (!m_list)
        return;
    // Does not wait, so a busy frame lock cannot stall the window; the old figures stay on view
    // until a retry succeeds.
    if (!CopyStatistics(false)) {
        m_bRetry = true; // the stream thread holds the frame: the next notice tries again
        return;
    }
    // Only the ROI columns change.
    QWidget* view = m_list->viewport();
    // The right edge of the title column, scrolling included. If that column starts at 0 and is
    // 150 wide, painting begins at 150.
    const int left = m_list->columnViewportPosition(0) + m_list->columnWidth(0);
    view->update(QRect(left, 0, std::max(view->width() - left, 0), view->height()));
}

void CStatisticsViewerDlg::OnROINotice(int code, int roiIndex) {
    // A posted notice can run after the window was closed, and its index is checked before it is
    // used on m_values.
    if (!m_list || m_bClosed || roiIndex < 0 || roiIndex >= kRoiCount)
        return;
    const int k = FindColumn(roiIndex);
    if (code == 2) {
        if (k < 0)
            return; // a ROI without a column leaves the table as it is
        // k is the same entry in both: the vector counts from the first ROI column, the list from
        // the title column.
        m_vecColumns.erase(m_vecColumns.begin() + k);
        m_list->DeleteColumn(k + 1);
        // Runs from the event queue, after the list has dealt with the removed column. The handler
        // is a plain pointer, so it is used only while the list still names it; the destructor
        // clears that link before the handler goes.
        QMetaObject::invokeMethod(
            m_list,
            [handler = m_pHandler.get(), list = QPointer<CListCtrlEx>(m_list)] {
                if (list && list->m_pHandler == handler)
                    handler->OnListNotify();
            },
            Qt::QueuedConnection);
        m_list->viewport()->update();
        return;
    }
    // Waits this time, because a ROI notice comes once and, unlike a refresh, has no retry.
    CopyStatistics(true);
    const _stat_values_& v = m_values[std::size_t(roiIndex)];
    const QString name = QString::fromStdString(v.strName);
    if (code == 1) {
        // Nothing to add if the column is there from OnInitDialog, the ROI has gone again since
        // the notice, or it is the zoom ROI.
        if (k >= 0 || !v.bUsed || (m_pROISet && roiIndex == m_pROISet->GetZoomROIIdx()))
            return;
        AddColumn(roiIndex, name);
    } else if (k >= 0 && m_list->GetColumnText(k + 1) != name) {
        m_list->SetColumnText(k + 1, name);
        // The name is one of the texts the width is made from, so a new name needs a new width.
        m_list->setColumnWidth(k + 1, ColumnWidth(ValueTemplates(name), 0));
    }
    m_list->viewport()->update();
}

// Only tells the owner; the column's own bRecordCSV is left to the caller.
void CStatisticsViewerDlg::SendRecordCSV(int k, bool on) {
    const _stat_column_info_* column = Column(k);
    if (!column)
        return;
    platform::ui::SendMessage(m_hOwner, kMsgRecordCSV, platform::ui::WPARAM(column->nROIIndex), on ? 1 : 0);
}

void CStatisticsViewerDlg::OnBtnClose() {
    const char* fn = "CStatisticsViewerDlg::OnBtnClose";
    DebugTrace("[ %d ] [ %s ] Start.", ScreenIndex(), fn);
    // Closing twice does nothing the second time, so the owner gets a single close message. The
    // flag also stops notices that were posted before the Detach.
    if (!m_bClosed) {
        m_bClosed = true;
        setUpdatesEnabled(false);
        if (m_bAttached && m_pSubject)
            m_pSubject->Detach(this);
        m_bAttached = false;
        if (m_pCamera && m_pROISet) {
            // Recordings still running are ended one by one before the close message is posted,
            // while the owner still has the window.
            for (_stat_column_info_& column : m_vecColumns) {
                if (!column.bRecordCSV)
                    continue;
                column.bRecordCSV = false;
                platform::ui::SendMessage(m_hOwner, kMsgRecordCSV, platform::ui::WPARAM(column.nROIIndex), 0);
            }
            // The window does not destroy itself but asks the owner to. The QPointer turns null if
            // the window has gone by the time the message is read.
            platform::ui::PostValue(m_hOwner, kMsgDialogClose, QPointer<QWidget>(this), kCloseKind);
        }
    }
    DebugTrace("[ %d ] [ %s ] End.", ScreenIndex(), fn);
}

void CStatisticsViewerDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), m_clrBack);
    if (!m_iconBitmap.isNull())
        p.drawImage(QRectF(5, 7, 18, 18), m_iconBitmap);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(m_clrText);
    // The title starts at 30 and ends 50 before the right edge, which keeps it off the close
    // button: 304 wide in a window of 384.
    const qreal titleWidth = std::max(width() - 80, 0);
    const QString title = platform::ui::NameAndTitle(m_strTitleName, m_strTitleScreen, QFontMetricsF(font), titleWidth);
    p.drawText(QRectF(30, 0, titleWidth, 30), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine), title);
    for (const auto& b : m_captionButtons.Buttons())
        if (!b->CurrentImage().isNull())
            p.drawImage(b->m_rect, b->CurrentImage());
}

void CStatisticsViewerDlg::resizeEvent(QResizeEvent* ev) {
    QWidget::resizeEvent(ev);
    m_captionButtons.Layout(width());
    // The first resize can come before the list exists. The margins repeat those given to Create,
    // so both places must change together.
    if (m_list)
        m_list->resize(std::max(width() - 40, 0), std::max(height() - 60, 0));
    update();
}

void CStatisticsViewerDlg::mouseMoveEvent(QMouseEvent* ev) {
    // While the window is being dragged or resized, the caption buttons and the cursor are left
    // alone.
    if (m_drag.Follow(*this, ev->globalPosition(), ev->buttons())) {
        QWidget::mouseMoveEvent(ev);
        return;
    }
    const QPoint pt = ev->position().toPoint();
    if (m_captionButtons.OnMouseMove(pt))
        update();
    setCursor(BorderCursor(HitTestWindowBorder(rect(), pt)));
    QWidget::mouseMoveEvent(ev);
}

void CStatisticsViewerDlg::mousePressEvent(QMouseEvent* ev) {
    if (ev->button() == Qt::LeftButton) {
        const QPoint pt = ev->position().toPoint();
        // The buttons come first; only a press they do not take can begin a move or resize,
        // depending on the border part it hit.
        if (m_captionButtons.OnLButtonDown(pt))
            update();
        else
            m_drag.Begin(*this, HitTestWindowBorder(rect(), pt), ev->globalPosition());
    }
    QWidget::mousePressEvent(ev);
}

void CStatisticsViewerDlg::mouseReleaseEvent(QMouseEvent* ev) {
    // Ended before the button test, so the drag is over even when the release closes the window.
    if (ev->button() == Qt::LeftButton)
        m_drag.End();
    if (ev->button() == Qt::LeftButton && m_captionButtons.OnLButtonUp(ev->position().toPoint())) {
        OnBtnClose(); // the close button is the only one
        update();
    }
    QWidget::mouseReleaseEvent(ev);
}

void CStatisticsViewerDlg::closeEvent(QCloseEvent* ev) {
    // A close() called by the program is not spontaneous and goes through; one from the window
    // system is turned into a close request.
    if (!ev->spontaneous()) {
        QWidget::closeEvent(ev);
        return;
    }
    // Closing from the desktop takes the close button's way; the screen ends the window.
    const char* fn = "CStatisticsViewerDlg::OnClose";
    DebugTrace("[ %d ] [ %s ] Start.", ScreenIndex(), fn);
    ev->ignore();
    OnBtnClose();
    DebugTrace("[ %d ] [ %s ] End.", ScreenIndex(), fn);
}

std::shared_ptr<_chart_wnd_info_> OpenStatisticsViewer(CCameraDataInfo* camera, CVantorROI* roiSet,
                                                       platform::ui::WindowHandle owner, CSubject* subject,
                                                       std::function<QPoint()> position) {
    auto* thread = new CUIChartThread;
    thread->m_nChartKind = CUIChartThread::kStatistics;
    thread->m_nScreenIdx = camera ? camera->m_nScreenIdx : -1;
    thread->m_pCameraData = camera;
    thread->m_pROI = roiSet;
    thread->m_hOwner = std::move(owner);
    thread->m_pSubject = subject;
    thread->m_nextChartPosition = std::move(position);
    // The caller's record of the window. The thread and its end event are filled in before the
    // thread runs, but m_pDlg only when the window is made, so it can still be null on return.
    auto viewer = std::make_shared<_chart_wnd_info_>();
    viewer->m_nChartKind = CUIChartThread::kStatistics;
    viewer->m_hThread = thread->Handle();
    viewer->m_hEnded = thread->EndedEvent();
    // The weak pointer keeps the callback from holding the record alive; if the caller has dropped
    // it by then, nothing is written.
    thread->m_onWindow = [weak = std::weak_ptr<_chart_wnd_info_>(viewer)](QWidget* window) {
        if (auto v = weak.lock())
            v->m_pDlg = window;
    };
    // Comes last, as the new thread reads the fields set above.
    thread->Resume();
    return viewer;
}

// The wait is bounded. On false the window's thread may still be running and using the camera and
// the ROI set, so the caller must not take them as free.
bool EndStatisticsViewer(const _chart_wnd_info_& viewer, int screenIdx) {
    const char* fn = "CStatisticsViewerDlg::EndStatisticsViewer";
    viewer.m_hThread.PostQuit(); // dropped when the host has ended already
    // A record without an end event has nothing to wait for and counts as ended.
    const bool ended =
        !viewer.m_hEnded || platform::ui::UiThreadHost::WaitEnded(viewer.m_hEnded, CVantorROI::kChartEndBoundMs);
    DebugTrace(ended ? "[ %d ] [ %s ] - StatisticView Close OK." : "[ %d ] [ %s ] - StatisticView Close Failed.",
               screenIdx, fn);
    return ended;
}
