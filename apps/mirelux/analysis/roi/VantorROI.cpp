// CVantorROI: construction, names, adds, placing, deletion, selection and the alarm-look worker.
#include "analysis/roi/VantorROI.h"

#include "model/alarms/AlarmScheduleInfo.h"
#include "model/camdata/CameraDataInfo.h"
#include "framework/caption/CaptionImageButtons.h"
#include "framework/config/ScrOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/controls/FieldLength.h"
#include "framework/util/ShownName.h"
#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"
#include "common/ThreadSafety.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPolygonF>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

// Indexed by the ROI kind, so the order must match the kind numbers in AddROI's switch: 0 spot, 1
// line, 2 rect, 3 ellipse, 4 polygon, 5 3x3 spot.
constexpr const char* kPoolFormats[CVantorROI::kKinds] = {"Spot %d",    "Line %d",    "Rect %d",
                                                          "Ellipse %d", "Polygon %d", "3x3 Spot %d"};

// Packs the colour with red in the low byte and drops alpha: red 255, green 128, blue 0 gives
// 0x0080FF.
std::uint32_t ColorRefOf(const QColor& c) {
    return std::uint32_t(c.red()) | (std::uint32_t(c.green()) << 8) | (std::uint32_t(c.blue()) << 16);
}

} // namespace

// Without a camera this is false, so the set then follows the live rules, such as the live ROI
// limit in BeginAddMode.
bool CVantorROI::IsPlayer() const {
    return m_pCamera && m_pCamera->IsRecording();
}

CVantorROI::CVantorROI(CCameraDataInfo* camera, int screenIdx)
    : m_nScreenIdx(screenIdx), m_worker(FormatString("[ %d ] ROI AlarmLook", screenIdx)), m_pCamera(camera) {
    constexpr const char* fn = "CVantorROI::CVantorROI";
    m_menuROI = CCaptionImageButtons::LoadMenuResource(kMenuId);
    if (m_menuROI) {
        DebugTrace("[ %d ] [ %s ] Resource Menu Load Success.", m_nScreenIdx, fn);
        const QList<QAction*> subs = m_menuROI->actions();
        // Only the first two submenus get language strings; an entry without a popup is skipped,
        // and a shorter menu ends the loop early.
        for (int sub = 0; sub < 2 && sub < subs.size(); ++sub) {
            QMenu* popup = subs[sub]->menu();
            if (!popup)
                continue;
            const QList<QAction*> items = popup->actions();
            for (int i = 0; i < items.size(); ++i) {
                // The string number follows the item's position: the first popup counts from 50168
                // and the second from 50175, so the third item of the second popup loads 50177.
                // Inserting a menu item shifts the texts of those after it. An empty text or one
                // starting with '#' leaves the resource's own text.
                const QString text = CUtilManager::GetInstance().LoadLangString(unsigned((sub ? 50175 : 50168) + i));
                if (!text.isEmpty() && !text.startsWith(QLatin1Char('#')))
                    items[i]->setText(text);
            }
        }
    } else {
        DebugTrace("[ %d ] [ %s ] Resource Menu Load Fail.", m_nScreenIdx, fn);
    }
    for (int k = 0; k < kKinds; ++k)
        for (int n = 1; n <= kRoiCount; ++n)
            m_namePool[k][n - 1] = {FormatString(kPoolFormats[k], n), 0};
    // The pool and the frame lock pointer are in place before the camera learns of this set, since
    // whoever reaches the set through the camera may need both.
    if (m_pCamera) {
        m_pFrameLock = &m_pCamera->FrameLock();
        m_pCamera->SetROISet(this);
    }
    StartChartFeed();
}

CVantorROI::~CVantorROI() {
    constexpr const char* fn = "CVantorROI::~CVantorROI";
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, fn);
    // The worker reads this set and its camera, so it has to be joined before the members go and
    // before the camera drops its pointer.
    StopThread();
    StopChartFeed();
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, fn);
    if (m_pCamera)
        m_pCamera->SetROISet(nullptr);
}

// The option pointer is kept, not copied, so the object must outlive its use here. Until it is
// set, the image-to-screen conversions return image coordinates unchanged.
void CVantorROI::Initialize(QWidget* owner, _scr_option_info_* option, platform::ui::WindowHandle ownerHandle) {
    m_pWnd = owner;
    m_pScrOption = option;
    m_hWndOwner = std::move(ownerHandle);
}

// Returns true only if the call was posted, in which case fn may not have run yet. On the GUI
// thread, or when posting fails, fn has already run by the time this returns false.
bool CVantorROI::OnGuiThread(const std::function<void()>& fn) {
    if (!platform::ui::IsGuiThread()) {
        // The posted call holds a weak reference, so one that reaches the GUI loop after the set
        // is gone does nothing instead of using a dead pointer.
        const std::weak_ptr<int> alive = m_pAlive;
        if (platform::ui::PostToGui([alive, fn] {
                if (alive.lock())
                    fn();
            }))
            return true;
    }
    fn(); // on the GUI thread, or no application runs the set (rigs)
    return false;
}

void CVantorROI::ResetRecords() {
    // A live camera's connect resets from its connect thread, and set-up brings the stored ROIs back.
    const bool fromConnect = !platform::ui::IsGuiThread() && !IsPlayer();
    // fromConnect is worked out before the hop, because inside the posted call the current thread
    // is already the GUI thread and the test would give false.
    OnGuiThread([this, fromConnect] { ResetOwnState(fromConnect); });
}

void CVantorROI::AddStoredROIs(std::vector<_stored_roi_info_> rows) {
    // The rows move into the closure because the caller may have returned before the posted call
    // runs.
    OnGuiThread([this, rows = std::move(rows)] {
        m_bReloading = false;
        // The dropped slot is taken and cleared in one step, so it holds back its row for this one
        // reload and not for the next.
        const int dropped = std::exchange(m_nDroppedSlot, -1);
        for (const _stored_roi_info_& row : rows) {
            if (row.m_nSlot == dropped)
                continue;
            const int slot = AddStoredROI(row);
            if (slot < 0)
                continue;
            // The add sets the shape, name and colour; these settings follow in a second write.
            // For a spot, the stored min/max flag thereby replaces the 1 that AddROI sets.
            WriteRecord(slot, [&row](_roi_stats_info_& roi) {
                roi.ROI_SHOW_MINMAX = row.m_nShowMinMax;
                roi.ROI_SHOW_MINMAX_TEMP = row.m_nShowMinMaxTemp;
                roi.ROI_SHOW_NAME = row.m_nShowName;
                roi.ROI_LOCAL_PARAM = row.m_nLocalParam != 0 ? 1 : 0;
                roi.ROI_EMISSIVITY = row.m_fEmissivity;
                roi.ROI_ATM_TEMP = row.m_fAtmTemp;
                roi.ROI_ATM_TRANS = row.m_fAtmTrans;
                roi.ROI_ZERO_OFFSET = row.m_fZeroOffset;
            });
        }
    });
}

// Brings the set's own bookkeeping back to empty: default names are free again, and the count,
// selection, hover, edit and add state are cleared. The loop over the name pool marks names free
// without looking at the records.
void CVantorROI::ResetOwnState(bool reloading) {
    EndDrawing(); // a shape still being drawn lost its record with this reset
    ++m_nReloadCount;
    m_bReloading = reloading;
    for (auto& pool : m_namePool)
        for (auto& e : pool)
            e.m_bUsed = 0;
    m_nROICount = 0;
    m_listSelect.clear();
    SelectionChanged();
    m_nHoverIdx = m_nEditIdx = m_nHandleIdx = m_nNewROIIdx = -1;
    m_nZoomROIIdx = -1;
    // The whole-frame slot is the connect's own: set-up places it before this reset may run.
    m_bMoving = m_bResizing = m_bHandleHover = m_bAddMode = 0;
    m_rcSelect = {};
}

// ---------------------------------------------------------------- records and helpers

// The set's frame lock is the camera's (m_pFrameLock is set to it with the camera), one mutex under two
// names: the analysis checks the callers against the set's name and cannot join the two here.
const _roi_stats_info_* CVantorROI::Rec(int slot) const QV_NO_THREAD_SAFETY_ANALYSIS {
    return m_pCamera ? m_pCamera->Records().StreamROI(slot) : nullptr;
}

// The pointer is good only under the frame lock. Code here takes an EditLock before it writes
// through this, and a ReadLock is enough for Rec.
_roi_stats_info_* CVantorROI::EditRec(int slot) QV_NO_THREAD_SAFETY_ANALYSIS {
    return m_pCamera ? m_pCamera->EditableRecords().StreamROI(slot) : nullptr;
}

const _roi_stats_info_* CVantorROI::FreezeRec(int slot) const QV_NO_THREAD_SAFETY_ANALYSIS {
    return m_pCamera ? m_pCamera->Records().FreezeROI(slot) : nullptr;
}

_roi_stats_info_* CVantorROI::EditFreezeRec(int slot) QV_NO_THREAD_SAFETY_ANALYSIS {
    return m_pCamera ? m_pCamera->EditableRecords().FreezeROI(slot) : nullptr;
}

// Meant for the atomic alarm-look fields, which may be read without the frame lock. Plain fields
// such as m_bUsed still need the lock, as GetAlarmDisplay shows.
const _roi_stats_info_* CVantorROI::AlarmLookRec(int slot) const {
    return m_pCamera ? m_pCamera->StreamROISlotAddress(slot) : nullptr;
}

_roi_stats_info_* CVantorROI::AlarmLookSlot(int slot) {
    return m_pCamera ? m_pCamera->StreamROISlotAddress(slot) : nullptr;
}

// The copy stays usable after the lock is released, which lets a caller go on to methods that take
// the frame lock themselves. It returns false when there is no record, but true for a slot that is
// not in use, so callers check m_bUsed.
bool CVantorROI::CopyRec(int slot, _roi_stats_info_& copy) const {
    qv::ReadLock lock(FrameLock());
    const _roi_stats_info_* r = Rec(slot);
    if (!r)
        return false;
    copy.CopyFrom(*r, false, false);
    return true;
}

int CVantorROI::Width() const {
    return m_pCamera ? m_pCamera->ImageWidth() : 0;
}

int CVantorROI::Height() const {
    return m_pCamera ? m_pCamera->ImageHeight() : 0;
}

// Keeps a point at least inner pixels away from the borders: with a width of 640, x runs 0 to 639
// for inner 0 and 1 to 638 for inner 1. While the image size is unknown the point passes through
// unchanged.
_int_point_ CVantorROI::Clamp(_int_point_ p, int inner) const {
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0)
        return p;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow: width 2 with inner 1 would give 0 as the upper bound and is raised to 1.
    return {std::clamp(p.x, inner, std::max(inner, w - 1 - inner)),
            std::clamp(p.y, inner, std::max(inner, h - 1 - inner))};
}

// The camera's index counts whenever there is a camera; the member serves only a set without one.
// Reading and writing must follow the same choice, as GetFrameROIIdx does.
void CVantorROI::SetFrameROIIdx(int slot) {
    if (m_pCamera)
        m_pCamera->SetFrameROIIdx(slot);
    else
        m_nFrameROIIdx = slot;
}

int CVantorROI::GetFrameROIIdx() const {
    return m_pCamera ? m_pCamera->GetFrameROIIdx() : m_nFrameROIIdx.load();
}

// True for the whole-frame and the zoom slot, which CopyROI and UpdateScreenPoints leave alone.
// The zoom index is -1 when unset, so passing -1 can return true; callers pass real slots.
bool CVantorROI::IsFixedRole(int slot) const {
    return slot == GetFrameROIIdx() || slot == m_nZoomROIIdx;
}

bool CVantorROI::ZoomView() const {
    return m_pScrOption && m_pScrOption->m_bZoomImage.load() != 0;
}

// On the GUI thread the message is sent and handled within the call; from another thread it is
// posted, so that thread does not wait for the GUI.
void CVantorROI::SendOwner(unsigned wParam, int slot) {
    if (platform::ui::IsGuiThread())
        platform::ui::SendMessage(m_hWndOwner, kMsgROINotify, wParam, slot);
    else
        platform::ui::PostMessage(m_hWndOwner, kMsgROINotify, wParam, slot);
}

void CVantorROI::NotifyAdded(int slot) {
    SendOwner(1, slot);
}

void CVantorROI::Capture(bool on) {
    if (m_fnCapture)
        m_fnCapture(on);
}

// False means either that there is no camera or that the camera refused the ROI; AddROI undoes the
// add in both cases.
bool CVantorROI::SendConfig(_roi_stats_info_& roi) {
    return m_pCamera && m_pCamera->SetConfigROI(&roi);
}

void CVantorROI::ClearConfig(int slot) {
    if (m_pCamera)
        m_pCamera->ClearConfigROI(slot);
}

_float_point_ CVantorROI::ToScreen(_int_point_ p) const {
    if (!m_pScrOption)
        return {float(p.x), float(p.y)};
    const QPointF s = m_pScrOption->ImageToScreen(QPointF(p.x, p.y));
    return {float(s.x()), float(s.y())};
}

_float_point_ CVantorROI::ToZoomScreen(_int_point_ p) const {
    if (!m_pScrOption)
        return {float(p.x), float(p.y)};
    const QPointF s = m_pScrOption->ImageToZoomScreen(QPointF(p.x, p.y));
    return {float(s.x()), float(s.y())};
}

_int_point_ CVantorROI::ClientToImage(QPoint p) const {
    // A zero scale cannot be inverted, so the view point is returned as it is.
    if (!m_pScrOption || m_pScrOption->m_fSx == 0 || m_pScrOption->m_fSy == 0)
        return {p.x(), p.y()};
    const QPointF q = m_pScrOption->ViewToImage(QPointF(p), ZoomView());
    return {int(q.x()), int(q.y())}; // truncation toward zero
}

// ---------------------------------------------------------------- names

QString CVantorROI::GetROIName(int slot) const {
    qv::ReadLock lock(FrameLock());
    const _roi_stats_info_* r = Rec(slot);
    return r && r->m_bUsed ? QString::fromStdString(r->ROI_NAME) : QString();
}

// Turns a requested name into a unique one, or hands out the kind's first free default name when
// none is requested. An empty result means that the pool is used up. It reads the records, so the
// caller must hold the frame lock; AddROI calls it under its EditLock.
std::string CVantorROI::MakeROIName(int kind, const std::string& requested) {
    if (kind < 0 || kind >= kKinds)
        return requested;
    auto& pool = m_namePool[std::size_t(kind)];
    if (requested.empty()) {
        for (auto& e : pool)
            if (!e.m_bUsed) {
                e.m_bUsed = 1;
                return e.m_strName;
            }
        return {};
    }
    std::string result = requested;
    // After a clash the scan starts over, because the new name may match a slot already passed.
    // The suffix is put on the requested name, not on the last try: if "Pump" and "Pump (1)" are
    // taken, the result is "Pump (2)", not "Pump (1) (1)".
    for (int c = 0, slot = 0; slot < kRoiCount; ++slot) {
        const _roi_stats_info_* r = Rec(slot);
        if (r && r->ROI_NAME == result) {
            result = FormatString("%s (%d)", requested.c_str(), ++c);
            slot = -1;
        }
    }
    // A requested name that equals a default one claims its pool entry, so that a later unnamed
    // add does not hand out the same name.
    for (auto& e : pool)
        if (e.m_strName == result) {
            e.m_bUsed = 1;
            break;
        }
    return result;
}

// A name outside the kind's pool is ignored. Once "Spot 2" is released while "Spot 1" is still
// taken, the next unnamed spot gets "Spot 2" again, as the search takes the lowest free entry.
void CVantorROI::ReleaseROIName(int kind, const std::string& name) {
    if (kind < 0 || kind >= kKinds)
        return;
    for (auto& e : m_namePool[std::size_t(kind)])
        if (e.m_strName == name) {
            e.m_bUsed = 0;
            return;
        }
}

bool CVantorROI::IsROINameUsed(int slot, const std::string& name) const {
    qv::ReadLock lock(FrameLock());
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_* r = Rec(i);
        // The slot's own record is left out, so keeping a ROI's present name does not count as a
        // clash.
        if (i != slot && r && r->m_bUsed && r->ROI_NAME == name)
            return true;
    }
    return false;
}

bool CVantorROI::IsDefaultROIName(const std::string& name) const {
    for (const auto& pool : m_namePool)
        for (const auto& e : pool)
            if (e.m_strName == name)
                return true;
    return false;
}

// ---------------------------------------------------------------- adding

int CVantorROI::AddROI(int kind, const PointList& pts, bool nameGiven, const std::string& name, std::uint32_t color,
                       int slot, bool colorOfSlot) {
    if (!m_pCamera || pts.empty())
        return -1;
    bool ok = false;
    {
        EditLock lock(*this);
        // A slot of -1 asks for the lowest free one. If none is free, slot stays -1 and the record
        // check below ends the add.
        if (slot == -1) {
            for (int i = 0; i < kRoiCount && slot < 0; ++i)
                if (!Rec(i)->m_bUsed)
                    slot = i;
        }
        _roi_stats_info_* roi = EditRec(slot);
        // A slot named by the caller is not overwritten: if it is in use, the add fails and its
        // ROI stays as it was.
        if (!roi || roi->m_bUsed)
            return -1;
        roi->m_bUsed = 1;
        roi->ROI_TYPE = kind;
        if (kind == 0)
            roi->ROI_SHOW_MINMAX = 1;
        // Lines and polygons keep their vertices in m_pImagePoints, so points left by an earlier
        // ROI in this slot must go first.
        if (kind == 1 || kind == 4)
            roi->m_pImagePoints = {};
        // Typed, stored and file names alike are kept as they are shown.
        roi->ROI_NAME = MakeROIName(kind, nameGiven ? shownname::Stored(name, fieldlength::kROIName) : std::string());
        // The color argument counts only for a named add without colorOfSlot. Otherwise the slot's
        // palette colour is used, which is why CopyROI can pass 0.
        roi->ROI_COLOR =
            nameGiven && !colorOfSlot ? color : ColorRefOf(CUtilManager::GetInstance().RoiColor(roi->ROI_INDEX));
        // A shape given by a single point starts with both corners on it; for a rect or an
        // ellipse, EnsureMinSize then makes it one pixel wide and high.
        const _int_point_ p2 = pts.size() > 1 ? pts[1] : pts[0];
        switch (kind) {
        case 0: SetSpotPoint(*roi, pts[0]); break;
        case 1:
            roi->POINT_CNT = 2;
            SetLinePoints(*roi, pts[0], p2);
            break;
        case 2:
        case 3:
            roi->POINT_CNT = 8;
            SetROIPoints(*roi, pts[0], p2);
            break;
        case 4:
            // The count must be 0 here: that is how SetPolygonPoint knows to clear the old handles
            // and start the count at 1.
            roi->POINT_CNT = 0;
            SetPolygonPoint(*roi, pts[0], 0);
            break;
        case 5: Set3x3SpotPoint(*roi, pts[0]); break;
        default: break;
        }
        ok = SendConfig(*roi);
        if (platform::ui::IsGuiThread())
            RememberViewMap();
        if (ok) {
            // The freeze record gets the same definition under the same lock, so both records of
            // the slot agree on the new ROI.
            if (_roi_stats_info_* f = EditFreezeRec(slot))
                f->CopyFrom(*roi, false);
        } else {
            // Undoes the add. The name has to be released before Reset, while the record still
            // holds it, or its pool entry would stay taken.
            ReleaseROIName(kind, roi->ROI_NAME);
            roi->Reset();
        }
    }
    if (!ok)
        return -1;
    // Sent after the edit lock is released: on the GUI thread the owner handles the message within
    // this call and may read the records.
    SendOwner(1, slot);
    ++m_nROICount;
    return slot;
}

int CVantorROI::AddSpot(_int_point_ pt, bool nameGiven, const std::string& name, std::uint32_t color, int slot) {
    return AddROI(0, {pt}, nameGiven, name, color, slot);
}

int CVantorROI::AddLine(_int_point_ p1, _int_point_ p2, bool nameGiven, const std::string& name, std::uint32_t color,
                        int slot) {
    return AddROI(1, {p1, p2}, nameGiven, name, color, slot);
}

int CVantorROI::AddRect(_int_point_ p1, _int_point_ p2, bool nameGiven, const std::string& name, std::uint32_t color,
                        int slot) {
    return AddROI(2, {p1, p2}, nameGiven, name, color, slot);
}

int CVantorROI::AddZoomRect(_int_point_ p1, _int_point_ p2) {
    // The name counts as given, and colorOfSlot makes the rect take the slot's palette colour
    // instead of the 0 passed here. If the name is taken, MakeROIName adds a number to it.
    return AddROI(2, {p1, p2}, true, "Zoom Image", 0, -1, true);
}

int CVantorROI::AddEllipse(_int_point_ p1, _int_point_ p2, bool nameGiven, const std::string& name, std::uint32_t color,
                           int slot) {
    return AddROI(3, {p1, p2}, nameGiven, name, color, slot);
}

int CVantorROI::AddPolygon(_int_point_ first, bool nameGiven, const std::string& name, std::uint32_t color, int slot) {
    return AddROI(4, {first}, nameGiven, name, color, slot);
}

int CVantorROI::Add3x3Spot(_int_point_ pt, bool nameGiven, const std::string& name, std::uint32_t color, int slot) {
    return AddROI(5, {pt}, nameGiven, name, color, slot);
}

// Clamps the stored points to the present image. Spots are clamped again when placed, but the
// line, rect and ellipse paths of AddROI place their points as given, so for those it must happen
// here.
int CVantorROI::AddStoredROI(const _stored_roi_info_& row) {
    const std::string& name = row.m_strName;
    const std::uint32_t color = row.m_nColor;
    const int slot = row.m_nSlot;
    switch (row.m_nType) {
    case 0: return AddSpot(Clamp(row.m_pt1), true, name, color, slot);
    case 5: return Add3x3Spot(Clamp(row.m_pt1), true, name, color, slot);
    case 2: return AddRect(Clamp(row.m_pt1), Clamp(row.m_pt2), true, name, color, slot);
    case 3: return AddEllipse(Clamp(row.m_pt1), Clamp(row.m_pt2), true, name, color, slot);
    case 1: {
        // With two or more vertices in the row, the first two are the line's ends; otherwise the
        // row's corner points are used.
        const _int_point_ a = row.m_points.size() >= 2 ? row.m_points[0] : row.m_pt1;
        const _int_point_ b = row.m_points.size() >= 2 ? row.m_points[1] : row.m_pt2;
        return AddLine(Clamp(a), Clamp(b), true, name, color, slot);
    }
    case 4: return AddPolygonPoints(row.m_points, true, name, color, slot);
    default: return -1;
    }
}

int CVantorROI::AddPolygonPoints(const std::vector<_int_point_>& points, bool nameGiven, const std::string& name,
                                 std::uint32_t color, int slot) {
    // An empty list has no first vertex to open the polygon with, and a longer one than
    // kRoiMaxPoints would not fit the record. Both are refused before a slot is taken.
    if (points.empty() || points.size() > std::size_t(kRoiMaxPoints))
        return -1;
    const int added = AddPolygon(Clamp(points[0]), nameGiven, name, color, slot);
    if (added < 0)
        return -1;
    EditLock lock(*this);
    _roi_stats_info_& roi = *EditRec(added);
    // The full count goes in before the vertices. SetPolygonPoint works out the bound over
    // POINT_CNT points, so while the loop runs the bound still includes zeroed vertices; the call
    // for the last vertex leaves the right one.
    roi.POINT_CNT = int(points.size());
    for (int i = 0; i < roi.POINT_CNT; ++i)
        SetPolygonPoint(roi, Clamp(points[std::size_t(i)]), i);
    // AddPolygon sent the camera only the first vertex, so the finished shape is sent again and
    // copied to the freeze record.
    SendConfig(roi);
    if (_roi_stats_info_* f = EditFreezeRec(added))
        f->CopyFrom(roi, false);
    return added;
}

// The copy lies on the same image points but takes a free slot, a new default name and that slot's
// colour. The whole-frame and zoom ROIs cannot be copied.
int CVantorROI::CopyROI(int source) {
    // The adds take the frame lock themselves: the source is read into a copy first.
    _roi_stats_info_ copy;
    if (!CopyRec(source, copy) || !copy.m_bUsed || IsFixedRole(source))
        return -1;
    const _roi_stats_info_* src = &copy;
    const _int_point_ p1{src->LEFT, src->TOP}, p2{src->RIGHT, src->BOTTOM};
    switch (src->ROI_TYPE) {
    case 0: return AddSpot(p1, false, {}, 0);
    case 1: return AddLine(p1, p2, false, {}, 0);
    case 2: return AddRect(p1, p2, false, {}, 0);
    case 3: return AddEllipse(p1, p2, false, {}, 0);
    case 5: return Add3x3Spot(p1, false, {}, 0);
    case 4: {
        // The count is limited before it is used as an iterator offset, so the range stays inside
        // the point array.
        const int n = std::clamp(src->POINT_CNT, 0, kRoiMaxPoints);
        const std::vector<_int_point_> points(src->m_pImagePoints.begin(), src->m_pImagePoints.begin() + n);
        return AddPolygonPoints(points, false, {}, 0);
    }
    default: return -1;
    }
}

// ---------------------------------------------------------------- placing

void CVantorROI::SetPoint1(_roi_stats_info_& roi, _int_point_ p) {
    // A point is kept in image, screen and zoom coordinates. The image pair is the source; the
    // other two hold for the present view only and are renewed by UpdateScreenPoints.
    roi.LEFT = p.x;
    roi.TOP = p.y;
    roi.m_ptScreen1 = ToScreen(p);
    roi.m_ptZoom1 = ToZoomScreen(p);
}

void CVantorROI::SetPoint2(_roi_stats_info_& roi, _int_point_ p) {
    roi.RIGHT = p.x;
    roi.BOTTOM = p.y;
    roi.m_ptScreen2 = ToScreen(p);
    roi.m_ptZoom2 = ToZoomScreen(p);
}

// A line may run right to left or upwards, so LEFT can exceed RIGHT. A line from (50,10) to
// (20,40) gets the bound 20,10 to 50,40.
void CVantorROI::SetBound(_roi_stats_info_& roi) {
    roi.m_rcBound = {std::min(roi.LEFT, roi.RIGHT), std::min(roi.TOP, roi.BOTTOM), std::max(roi.LEFT, roi.RIGHT),
                     std::max(roi.TOP, roi.BOTTOM)};
}

void CVantorROI::SetSpotPoint(_roi_stats_info_& roi, _int_point_ pt) {
    const _int_point_ p = Clamp(pt);
    SetPoint1(roi, p);
    roi.m_rcBound = {p.x, p.y, p.x, p.y};
}

void CVantorROI::Set3x3SpotPoint(_roi_stats_info_& roi, _int_point_ pt) {
    // The margin of 1 keeps all nine pixels inside the image: a click at (0,0) puts the centre at
    // (1,1) and the bound at 0,0 to 2,2.
    const _int_point_ p = Clamp(pt, 1);
    SetPoint1(roi, p);
    roi.m_rcBound = {p.x - 1, p.y - 1, p.x + 1, p.y + 1};
}

// Orders the two corners so that p1 is top left, and returns 1 for an x swap, 2 for a y swap, 3
// for both. It also changes m_nHandleIdx, so that a drag across the opposite side goes on with the
// handle now under the pointer.
int CVantorROI::NormalizePoints(_int_point_& p1, _int_point_& p2) {
    int flags = 0;
    if (p1.x > p2.x) {
        std::swap(p1.x, p2.x);
        flags |= 1;
    }
    if (p1.y > p2.y) {
        std::swap(p1.y, p2.y);
        flags |= 2;
    }
    // Row is the handle, column the swap flags. Handles run clockwise from the top edge: 0 top, 1
    // top right, 3 bottom right, 5 bottom left, 7 top left. Dragging handle 3 past the left side
    // gives flag 1 and turns it into 5.
    static constexpr int kRemap[8][4] = {{0, 0, 4, 0}, {1, 7, 3, 5}, {2, 6, 2, 2}, {3, 5, 1, 7},
                                         {4, 4, 0, 4}, {5, 3, 7, 1}, {6, 2, 6, 6}, {7, 1, 5, 3}};
    if (m_nHandleIdx >= 0 && m_nHandleIdx <= 7)
        m_nHandleIdx = kRemap[m_nHandleIdx][flags];
    return flags;
}

// Acts only when both points coincide; a shape that is flat in one direction keeps its zero width
// or height.
void CVantorROI::EnsureMinSize(_roi_stats_info_& roi) {
    if (roi.LEFT == roi.RIGHT && roi.TOP == roi.BOTTOM)
        SetPoint2(roi, {roi.LEFT + 1, roi.TOP + 1});
}

void CVantorROI::SetROIPoints(_roi_stats_info_& roi, _int_point_ p1, _int_point_ p2) {
    NormalizePoints(p1, p2);
    SetPoint1(roi, p1);
    SetPoint2(roi, p2);
    // The size must be settled before the handles and the bound are worked out from the points.
    EnsureMinSize(roi);
    if (roi.ROI_TYPE == 1)
        roi.SetLineHandles();
    else if (roi.ROI_TYPE == 2 || roi.ROI_TYPE == 3)
        roi.SetRectHandles();
    SetBound(roi);
}

// The ends keep the direction they were given in, since only the copies a and b are ordered. That
// call matters for its effect on m_nHandleIdx alone.
void CVantorROI::SetLinePoints(_roi_stats_info_& roi, _int_point_ p1, _int_point_ p2) {
    _int_point_ a = p1, b = p2;
    NormalizePoints(a, b);
    SetPoint1(roi, p1);
    SetPoint2(roi, p2);
    roi.m_pImagePoints[0] = p1;
    roi.m_pImagePoints[1] = p2;
    roi.SetLineHandles();
    SetBound(roi);
}

void CVantorROI::MoveLinePoint(_roi_stats_info_& roi, _int_point_ pt, int end) {
    const _int_point_ p = Clamp(pt);
    if (end == 0)
        SetPoint1(roi, p);
    else
        SetPoint2(roi, p);
    EnsureMinSize(roi);
    // The vertices are read back from the record, not from pt, because EnsureMinSize may have
    // moved the second end.
    roi.m_pImagePoints[0] = {roi.LEFT, roi.TOP};
    roi.m_pImagePoints[1] = {roi.RIGHT, roi.BOTTOM};
    roi.SetLineHandles();
    // The handles have just been rebuilt, so the one being dragged is marked active again.
    if (m_nHandleIdx >= 0 && m_nHandleIdx < kRoiMaxPoints)
        roi.m_pHandles[std::size_t(m_nHandleIdx)].m_bActive = 1;
    SetBound(roi);
}

// Edge handles move one coordinate and corner handles two. With a rect from (10,10) to (50,40),
// dragging handle 3 to (5,60) sets b to (5,60); SetROIPoints then orders the corners to (5,10) and
// (10,60), and m_nHandleIdx goes from 3 to 5.
void CVantorROI::ResizeByHandle(_roi_stats_info_& roi, _int_point_ pt, int handle) {
    const _int_point_ p = Clamp(pt);
    _int_point_ a{roi.LEFT, roi.TOP}, b{roi.RIGHT, roi.BOTTOM};
    switch (handle) {
    case 0: a.y = p.y; break;
    case 1:
        a.y = p.y;
        b.x = p.x;
        break;
    case 2: b.x = p.x; break;
    case 3: b = p; break;
    case 4: b.y = p.y; break;
    case 5:
        a.x = p.x;
        b.y = p.y;
        break;
    case 6: a.x = p.x; break;
    case 7: a = p; break;
    default: break;
    }
    SetROIPoints(roi, a, b);
    if (m_nHandleIdx >= 0 && m_nHandleIdx < kRoiMaxPoints)
        roi.m_pHandles[std::size_t(m_nHandleIdx)].m_bActive = 1;
}

// Places one vertex in all three coordinate systems. The count rises here only from 0 to 1; a
// caller that adds more must raise POINT_CNT itself, or the new vertex stays out of the bound.
void CVantorROI::SetPolygonPoint(_roi_stats_info_& roi, _int_point_ pt, int i) {
    if (i < 0 || i >= kRoiMaxPoints)
        return;
    const _int_point_ p = Clamp(pt);
    roi.m_pImagePoints[std::size_t(i)] = p;
    roi.m_pScreenPoints[std::size_t(i)] = ToScreen(p);
    roi.m_pZoomPoints[std::size_t(i)] = ToZoomScreen(p);
    if (roi.POINT_CNT == 0) {
        roi.ClearHandles();
        roi.POINT_CNT = 1;
    }
    roi.SetHandleRect(i);
    roi.m_rcBound = GetPolygonBound(roi);
}

_rect_ CVantorROI::GetPolygonBound(const _roi_stats_info_& roi) {
    const int n = std::min(roi.POINT_CNT, kRoiMaxPoints);
    if (n < 1)
        return {roi.POINT_CNT, roi.POINT_CNT, roi.POINT_CNT, roi.POINT_CNT};
    _rect_ b{roi.m_pImagePoints[0].x, roi.m_pImagePoints[0].y, roi.m_pImagePoints[0].x, roi.m_pImagePoints[0].y};
    for (int i = 1; i < n; ++i) {
        const _int_point_ p = roi.m_pImagePoints[std::size_t(i)];
        b.left = std::min(b.left, p.x);
        b.top = std::min(b.top, p.y);
        b.right = std::max(b.right, p.x);
        b.bottom = std::max(b.bottom, p.y);
    }
    return b;
}

// Renews the screen and zoom points and the handles after a change of view. Image coordinates are
// read but not changed, so the bounds stay valid and nothing has to be sent to the camera.
void CVantorROI::UpdateScreenPoints() {
    EditLock lock(*this);
    RememberViewMap();
    for (int i = 0; i < kRoiCount; ++i) {
        _roi_stats_info_* roi = EditRec(i);
        if (!roi || !roi->m_bUsed || IsFixedRole(i))
            continue;
        if (roi->ROI_TYPE == 4) {
            for (int v = 0; v < std::min(roi->POINT_CNT, kRoiMaxPoints); ++v) {
                roi->m_pScreenPoints[std::size_t(v)] = ToScreen(roi->m_pImagePoints[std::size_t(v)]);
                roi->m_pZoomPoints[std::size_t(v)] = ToZoomScreen(roi->m_pImagePoints[std::size_t(v)]);
                roi->SetHandleRect(v);
            }
            continue;
        }
        SetPoint1(*roi, {roi->LEFT, roi->TOP});
        SetPoint2(*roi, {roi->RIGHT, roi->BOTTOM});
        if (roi->ROI_TYPE == 1)
            roi->SetLineHandles();
        else if (roi->ROI_TYPE == 2 || roi->ROI_TYPE == 3)
            roi->SetRectHandles();
    }
}

bool CVantorROI::SetROIPoints(int slot, QPoint p1, QPoint p2) {
    if (!m_pCamera || slot < 0 || slot >= kRoiCount || Width() <= 0 || Height() <= 0)
        return false;
    EditLock lock(*this);
    _roi_stats_info_* roi = EditRec(slot);
    const int handle = m_nHandleIdx;
    // The handle index is set aside during the placing, because NormalizePoints would otherwise
    // remap it for a drag that this call has nothing to do with.
    m_nHandleIdx = -1;
    SetROIPoints(*roi, Clamp({p1.x(), p1.y()}), Clamp({p2.x(), p2.y()}));
    m_nHandleIdx = handle;
    // A slot not in use still takes the points, but the camera is told only about a ROI that
    // exists.
    if (roi->m_bUsed)
        SendConfig(*roi);
    return true;
}

// ---------------------------------------------------------------- deleting and selection

void CVantorROI::DeleteROI(int slot, bool fromDatabase) {
    if (!m_pCamera || slot < 0 || slot >= kRoiCount)
        return;
    // The stored row goes only for a live camera and when the caller asks for it; with
    // fromDatabase false the ROI leaves the set, but its row stays for a later load.
    if (!IsPlayer() && fromDatabase && m_pScrOption)
        Db().ExecuteQuery({"DELETE FROM ROI_INFO WHERE GROUP_ID = ? AND CAMERA_ID = ? AND ROI_INDEX = ?",
                           {m_pScrOption->m_strGroupID.toStdString(), m_pScrOption->m_strCameraID.toStdString(), slot}},
                          false);
    {
        EditLock lock(*this);
        ClearConfig(slot);
        if (_roi_stats_info_* roi = EditRec(slot); roi->m_bUsed) {
            if (!IsFixedRole(slot))
                --m_nROICount;
            // Type and name are read for the release before Reset clears the record.
            ReleaseROIName(roi->ROI_TYPE, roi->ROI_NAME);
            roi->Reset();
        }
    }
    // Called after the lock is released, and also for a slot that held no ROI.
    NotifyChartsDeleted(slot);
}

void CVantorROI::SelectROI(int slot, bool clearFirst) {
    if (clearFirst)
        ClearMultiSelect();
    m_listSelect.push_back(slot);
    SelectionChanged();
    // The flags go with the definitions the stream thread copies under the frame lock.
    EditLock lock(*this);
    if (_roi_stats_info_* r = EditRec(slot))
        r->m_bSelected = 1;
}

void CVantorROI::UnselectROI(int slot) {
    m_listSelect.remove(slot);
    SelectionChanged();
    EditLock lock(*this);
    if (_roi_stats_info_* r = EditRec(slot))
        r->m_bSelected = 0;
}

// The flags are cleared first, because the list is what tells which records carry them. A move in
// progress ends too, as it has lost its ROIs.
void CVantorROI::ClearMultiSelect() {
    {
        EditLock lock(*this);
        for (int slot : m_listSelect)
            if (_roi_stats_info_* r = EditRec(slot))
                r->m_bSelected = 0;
    }
    m_listSelect.clear();
    SelectionChanged();
    m_bMoving = 0;
}

// Goes through all slots, so at most one stays hovered; an index of -1 clears the hover.
void CVantorROI::SetHoverROI(int index) {
    EditLock lock(*this);
    for (int i = 0; i < kRoiCount; ++i)
        if (_roi_stats_info_* r = EditRec(i))
            r->m_bHover = i == index ? 1 : 0;
    m_nHoverIdx = index;
}

QRect CVantorROI::GetSelectRect() const {
    // Both corners belong to the QRect: a single spot's bound has equal corners and gives a rect
    // of 1 by 1.
    return QRect(QPoint(m_rcSelect.left, m_rcSelect.top), QPoint(m_rcSelect.right, m_rcSelect.bottom));
}

void CVantorROI::RebuildSelectRect() {
    m_rcSelect = {};
    bool first = true;
    qv::ReadLock lock(FrameLock());
    for (int slot : m_listSelect) {
        const _roi_stats_info_* r = Rec(slot);
        if (!r)
            continue;
        const _rect_& b = r->m_rcBound;
        // The first bound is taken as it is; merging it with the empty rect would pull the left
        // and top sides to 0. With nothing selected, the rect stays empty.
        if (first)
            m_rcSelect = b;
        else
            m_rcSelect = {std::min(m_rcSelect.left, b.left), std::min(m_rcSelect.top, b.top),
                          std::max(m_rcSelect.right, b.right), std::max(m_rcSelect.bottom, b.bottom)};
        first = false;
    }
}

bool CVantorROI::BeginAddMode(int kind) {
    if (kind < 0 || kind >= kKinds)
        return false;
    // A polygon still open when the tool changes ends as it was clicked, never with the vertex that
    // followed the pointer to the menu.
    EndDrawing();
    // Recorded and live cameras have different limits. At the limit the add mode and the tool stay
    // as they were, though an open shape has already been ended.
    if (m_nROICount >= (IsPlayer() ? kPlayerROILimit : kLiveROILimit))
        return false;
    m_bAddMode = 1;
    m_nAddROIType = kind;
    m_nNewROIIdx = -1;
    if (m_pScrOption)
        m_pScrOption->m_nROITool = kind;
    return true;
}

QRectF CVantorROI::GetNameLabelRect(const QString& text, QRect bound, const QFont& format) const {
    const QFontMetricsF fm(format);
    const QRectF box = fm.boundingRect(QRectF(0, 0, 1000, 100), Qt::AlignCenter, text);
    const double w = box.width(), h = box.height();
    const int mx = (bound.left() + bound.right()) / 2;
    const int my = (bound.top() + bound.bottom()) / 2;
    // Centres the text on the bound and adds 10 on the left, 15 on the right and 3 above and
    // below. Text of 40 by 12 over a bound of 100,50 to 200,90 gives 120,61 to 185,79.
    return QRectF(QPointF(mx - w / 2 - 10, my - h / 2 - 3), QPointF(mx + w / 2 + 15, my + h / 2 + 3));
}

std::optional<_roi_alarm_display_> CVantorROI::GetAlarmDisplay(int slot) const {
    const _roi_stats_info_* r = AlarmLookRec(slot);
    // A negative index is what UpdateAlarmLooks writes when no alarm is to be drawn, so this
    // common case ends without touching the frame lock.
    if (!r || r->m_nAlarmDrawIdx.load() < 0)
        return std::nullopt;
    // Whether the slot holds a ROI is no atomic: the record says it when the lock is free, else the
    // paint's copy (GUI thread); the look itself is read fresh.
    bool used = false;
    if (FrameLock().try_lock_shared()) {
        used = Rec(slot)->m_bUsed != 0;
        FrameLock().unlock_shared();
    } else if (platform::ui::IsGuiThread()) {
        used = m_drawnROIs[std::size_t(slot)].m_bUsed != 0;
    } else {
        // A thread other than the GUI's cannot use the paint's copy, so it waits for the lock.
        qv::ReadLock lock(FrameLock());
        used = Rec(slot)->m_bUsed != 0;
    }
    if (!used)
        return std::nullopt;
    return _roi_alarm_display_{r->m_clrAlarmEmphasis.load(), r->m_bAlarmFill.load(), r->m_fAlarmFillAlpha.load(),
                               r->m_nAlarmLineWidth.load()};
}

// ---------------------------------------------------------------- alarm-look worker

bool CVantorROI::StartThread() {
    if (m_worker.IsRunning())
        return false;
    // Events left from an earlier run must be cleared before the thread starts: a stop event still
    // set would end the new loop at its first wait.
    m_hEvtStop.reset();
    m_hEvtDone.reset();
    m_hEvtIdle.reset();
    m_hEvtRun.set();
    {
        qv::MutexLock lock(m_passLock);
        m_bStopReq = false;
        m_bPaused = false;
    }
    return m_worker.Run(this, &CVantorROI::ThreadProc) != 0;
}

void CVantorROI::StopThread() {
    if (!m_worker.IsRunning())
        return;
    {
        qv::MutexLock lock(m_passLock);
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep. The worker may be waiting in two places: the notify below wakes a paused
        // one, the stop event one that waits out its period.
        m_bStopReq = true; // also ends a paused worker
    }
    m_passCv.notify_all();
    m_hEvtStop.set();
    // Without a bound: the worker reads this set. It wakes from its period on the stop event, and a
    // pass only takes the frame and alarm list locks, which no holder keeps while waiting for it.
    m_hEvtDone.wait(platform::kInfinite);
    m_worker.Wait(platform::kInfinite);
}

// Returns once no pass is running, and none starts until ResumeThread. The caller must not hold
// the frame lock exclusively or hold the alarm list lock, since a running pass may need them to
// finish, and must not be the worker itself.
void CVantorROI::PauseThread() {
    qv::MutexLock lock(m_passLock);
    m_bPaused = true;
    m_hEvtRun.reset();
    m_passCv.wait(lock, [this]() QV_REQUIRES(m_passLock) { return !m_bInPass; });
}

void CVantorROI::ResumeThread() {
    {
        qv::MutexLock lock(m_passLock);
        m_bPaused = false;
        m_hEvtRun.set();
    }
    m_passCv.notify_all();
}

int CVantorROI::ThreadProc() {
    constexpr const char* fn = "CVantorROI::ThreadProc";
    DebugTrace("[ %d ] [ %s ] Thread Start!!!", m_nScreenIdx, fn);
    // The wait serves as the timer: it times out once per period and lets a pass run, or ends the
    // loop when the stop event is set.
    while (!m_hEvtStop.wait(m_dwPeriod)) {
        {
            qv::MutexLock lock(m_passLock);
            m_hEvtIdle.reset();
            m_passCv.wait(lock, [this]() QV_REQUIRES(m_passLock) { return !m_bPaused || m_bStopReq; });
            if (m_bStopReq)
                break;
            // Set in the same locked section that tested m_bPaused, so PauseThread either holds
            // this pass back or sees it and waits for its end.
            m_bInPass = true;
        }
        // Runs without m_passLock, so that PauseThread and StopThread can set their flags during a
        // pass.
        UpdateAlarmLooks();
        {
            qv::MutexLock lock(m_passLock);
            m_bInPass = false;
            m_hEvtIdle.set();
        }
        m_passCv.notify_all();
    }
    DebugTrace("[ %d ] [ %s ] Thread Break Signal.", m_nScreenIdx, fn);
    // Reached from both ways out of the loop; StopThread waits for this event before it joins the
    // thread.
    m_hEvtDone.set();
    DebugTrace("[ %d ] [ %s ] Thread Close.", m_nScreenIdx, fn);
    return 1;
}

// For each slot, picks one alarm among those turned on and writes its look into the atomics that
// GetAlarmDisplay reads.
void CVantorROI::UpdateAlarmLooks() {
    m_nPassCount.fetch_add(1);
    // The look is atomics, which the alarm threads change without the frame lock: the pass needs the
    // lock only to read which slots hold a ROI (the GUI adds and deletes under it held exclusively),
    // so shared. The camera's publish takes the frame lock before the alarm list's; so does the pass.
    qv::ReadLock frameLock(FrameLock());
    // Held until the pass ends, because found points into the alarm list. Declared after the frame
    // lock, it is released before it.
    std::optional<qv::MutexLock<qv::Mutex>> listLock;
    if (m_pAlarmListLock)
        listLock.emplace(*m_pAlarmListLock);
    for (int i = 0; i < kRoiCount; ++i) {
        const _roi_stats_info_* rec = Rec(i);
        _roi_stats_info_* look = AlarmLookSlot(i);
        if (!rec || !look)
            continue;
        // The mask is read once and used both for the choice and for the clearing below, so the
        // two agree even if an alarm changes it meanwhile.
        const std::uint32_t mask = look->m_dwAlarmOnMask.load();
        const _alarm_schedule_info_* found = nullptr;
        if (m_pAlarmMan && rec->m_bUsed && i != m_nZoomROIIdx && mask != 0) {
            // Bit n stands for the alarm whose ALARM_IDX is n, and bits 0 to 9 are looked at. A
            // bit without an entry in the list adds no candidate.
            for (int bit = 0; bit < 10; ++bit) {
                if (!(mask & (1u << bit)))
                    continue;
                for (const auto& a : *m_pAlarmMan)
                    if (a && a->ALARM_IDX == bit) {
                        // The lowest m_nSeq wins, and on a tie the lower bit stays. With mask 5,
                        // alarm 0 at sequence 7 and alarm 2 at sequence 3, alarm 2 is drawn.
                        if (!found || a->m_nSeq < found->m_nSeq)
                            found = a.get();
                        break;
                    }
            }
        }
        if (found) {
            look->m_nAlarmDrawIdx = found->ALARM_IDX;
            look->m_bAlarmNameEmphasis = found->ROI_NAME_EMPHASIS ? 1 : 0;
            look->m_clrAlarmEmphasis = found->EMPHASIS_COLOR;
            look->m_bAlarmFill = found->FILL_ROI ? 1 : 0;
            look->m_fAlarmFillAlpha = found->FILL_ALPHA;
            look->m_nAlarmLineWidth = std::int32_t(found->LINE_WIDTH);
        } else {
            // Also reached with bits set, when the slot is empty, is the zoom slot or has no
            // matching entry in the list; those bits are then dropped.
            look->m_nAlarmDrawIdx = -1;
            look->m_bAlarmNameEmphasis = 0;
            look->m_clrAlarmEmphasis = 0;
            look->m_bAlarmFill = 0;
            look->m_fAlarmFillAlpha = 0.0f;
            look->m_nAlarmLineWidth = 0;
            // Only the bits this pass read go: an alarm that turned on since keeps its bit.
            look->m_dwAlarmOnMask.fetch_and(~mask);
            // The draw mask loses the same bits. If the mask read was 1 and bit 2 has been set
            // since, 5 becomes 4; a mask of 0 changes nothing.
            look->m_dwAlarmDrawMask.fetch_and(~mask);
        }
    }
}
