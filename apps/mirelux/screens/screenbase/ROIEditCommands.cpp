/*
 * Carries out the ROI menu's copy and polygon edits, and tells the command table when the polygon
 * ones are enabled. A polygon edit takes its slot from MenuTarget and works on a copied record:
 * insert finds the nearest edge in window pixels and turns its foot into an image point, delete
 * drops the hovered vertex. Both pass the changed vertex list to SetVertices, which rewrites the
 * record and then the database row. Target, edge and vertex are read before CloseMenu, so the edit
 * doesn't depend on menu state afterwards.
 */
#include "screens/screenbase/ROIEditCommands.h"

#include "screens/screenbase/ScreenCommandTable.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/config/ScrOptionInfo.h"
#include "analysis/roi/VantorROI.h"
#include "framework/util/UtilManager.h"
#include "resources/abi/CommandIds.h"

#include <QCursor>
#include <QLineF>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

namespace roiedit {

namespace {

constexpr int kPolygon = 4;
constexpr double kEdgeReach = 7.0;

// A connect resets the records on its own thread: the commands read a copy taken under the frame lock.
bool Record(const CVantorROI& roi, int slot, _roi_stats_info_& copy) {
    return roi.CopyRec(slot, copy) && copy.m_bUsed;
}

// The target when it is a polygon.
bool TargetPolygon(const CVantorROI& roi, int& slot, _roi_stats_info_& copy) {
    slot = MenuTarget(roi);
    return Record(roi, slot, copy) && copy.ROI_TYPE == kPolygon;
}

bool ZoomView(const CVantorROI& roi) {
    const _scr_option_info_* option = roi.GetOption();
    return option && option->m_bZoomImage.load() != 0;
}

// Sets the polygon's vertices, every array rebuilt from the image points; the places beyond the
// count are cleared.
void SetVertices(CVantorROI& roi, int slot, const std::vector<_int_point_>& points) {
    roi.WriteRecord(
        slot,
        [&roi, &points](_roi_stats_info_& r) {
            r.POINT_CNT = int(points.size());
            for (std::size_t i = 0; i < points.size(); ++i)
                roi.SetPolygonPoint(r, points[i], int(i));
            for (std::size_t i = points.size(); i < std::size_t(kRoiMaxPoints); ++i) {
                r.m_pImagePoints[i] = {};
                r.m_pScreenPoints[i] = {};
                r.m_pZoomPoints[i] = {};
                r.m_pHandles[i] = {};
            }
        },
        true);
    // Read back after the write, so the database gets the rebuilt arrays; a record no longer in
    // use is not stored.
    _roi_stats_info_ r;
    if (Record(roi, slot, r))
        roi.DBUpdateROIGeometry(CVantorROI::PointText(r), r);
}

std::vector<_int_point_> Vertices(const _roi_stats_info_& r) {
    // The clamp keeps the range inside the fixed arrays whatever count the record holds.
    const int n = std::clamp(r.POINT_CNT, 0, kRoiMaxPoints);
    return {r.m_pImagePoints.begin(), r.m_pImagePoints.begin() + n};
}

struct Edge {
    int index = -1;
    QPointF foot;
};

// Projects the menu point onto each edge and keeps the closest foot lying strictly between the end
// points. For an edge from (0,0) to (100,0), a menu point at (30,5) gives foot (30,0), t = 0.3 and
// distance 5, so it qualifies; one at (110,5) gives t = 1.1 and is dropped. An index of -1 means
// no edge.
Edge NearestEdge(const CVantorROI& roi, const QWidget* screen) {
    int slot = -1;
    _roi_stats_info_ r;
    if (!TargetPolygon(roi, slot, r) || !screen || roi.GetSelectedCount() >= 2 || r.POINT_CNT < 1 ||
        r.POINT_CNT >= kRoiMaxPoints)
        return {};
    const QPoint menu = screen->mapFromGlobal(roi.GetMenuPoint());
    const auto& window = ZoomView(roi) ? r.m_pZoomPoints : r.m_pScreenPoints;
    const auto at = [&window](int i) { return QPoint(int(window[std::size_t(i)].x), int(window[std::size_t(i)].y)); };
    Edge best;
    double bestDistance = 0;
    for (int i = 0; i < r.POINT_CNT; ++i) {
        // The modulo adds the closing edge: with 4 vertices, i = 3 joins vertex 3 to vertex 0.
        const QPoint a = at(i), b = at((i + 1) % r.POINT_CNT);
        // Two vertices on the same pixel have no direction, and t below would divide by zero.
        if (a == b)
            continue;
        const QPointF foot = CUtilManager::ProjectPointOnLine(a, b, menu);
        // Position along the edge, 0 at a and 1 at b; y is used for a vertical edge, where the x
        // difference is zero.
        const double t = a.x() != b.x() ? (foot.x() - a.x()) / (b.x() - a.x()) : (foot.y() - a.y()) / (b.y() - a.y());
        // Truncated as in AddPolygonPoint, so the distance is measured to the pixel where the
        // vertex would go.
        const QPoint f(int(foot.x()), int(foot.y()));
        const double distance = QLineF(QPointF(menu), QPointF(f)).length();
        if (t <= 0 || t >= 1 || distance > kEdgeReach)
            continue;
        if (best.index < 0 || distance < bestDistance) {
            best = {i, foot};
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace

int MenuTarget(const CVantorROI& roi) {
    if (roi.IsVertexHit() && roi.GetEditIdx() >= 0)
        return roi.GetEditIdx();
    return roi.GetHoverROI() >= 0 ? roi.GetHoverROI() : roi.GetSelectedROI();
}

bool CanCopy(const CVantorROI& roi, int limit) {
    return roi.GetSelectedCount() < 2 && roi.GetROICount() < limit;
}

void CopyROI(CVantorROI& roi, QWidget* screen, const std::function<void(int slot)>& placed) {
    // The selection comes first here, the reverse of MenuTarget's order.
    const int source = roi.GetSelectedROI() >= 0 ? roi.GetSelectedROI() : roi.GetHoverROI();
    const int copy = source >= 0 ? roi.CopyROI(source) : -1;
    if (copy >= 0) {
        roi.BeginPlacing(copy, screen ? screen->mapFromGlobal(QCursor::pos()) : QPoint());
        if (placed)
            placed(copy);
    }
    roi.CloseMenu();
}

int InsertEdge(const CVantorROI& roi, const QWidget* screen) {
    return NearestEdge(roi, screen).index;
}

bool AddPolygonPoint(CVantorROI& roi, const QWidget* screen) {
    const Edge edge = NearestEdge(roi, screen);
    int slot = -1;
    _roi_stats_info_ r;
    const bool polygon = TargetPolygon(roi, slot, r);
    roi.CloseMenu();
    if (edge.index < 0 || !polygon)
        return false;
    std::vector<_int_point_> points = Vertices(r);
    const QPoint foot(int(edge.foot.x()), int(edge.foot.y()));
    // Edge i runs from vertex i to the next, so the new vertex goes at i + 1: edge 1 inserts at
    // index 2, and the closing edge appends at the end.
    points.insert(points.begin() + edge.index + 1, roi.ClientToImage(foot));
    SetVertices(roi, slot, points);
    return true;
}

bool CanDeletePolygonPoint(const CVantorROI& roi) {
    int slot = -1;
    _roi_stats_info_ r;
    // More than 3 vertices, so that a triangle is left; the hovered handle must belong to the
    // target and lie within its count.
    return TargetPolygon(roi, slot, r) && roi.GetSelectedCount() < 2 && r.POINT_CNT > 3 && roi.IsVertexHit() &&
           roi.GetEditIdx() == slot && roi.GetHandleIdx() >= 0 && roi.GetHandleIdx() < r.POINT_CNT;
}

bool DeletePolygonPoint(CVantorROI& roi) {
    const bool can = CanDeletePolygonPoint(roi);
    int slot = -1;
    _roi_stats_info_ r;
    const bool polygon = TargetPolygon(roi, slot, r);
    const int vertex = roi.GetHandleIdx();
    roi.CloseMenu();
    if (!can || !polygon)
        return false;
    std::vector<_int_point_> points = Vertices(r);
    points.erase(points.begin() + vertex);
    // The hovered index named the erased vertex; it would now mean the following one, or lie past
    // the end.
    roi.ClearHandleHover();
    SetVertices(roi, slot, points);
    return true;
}

// The callbacks keep a reference to roi and the screen pointer, so both must outlive their use by
// the table, and screen must not be null.
void SetPolygonPointCommands(ScreenCommandTable& table, CVantorROI& roi, QWidget* screen) {
    table.Set(
        cmd::PolygonAddPoint,
        [&roi, screen](int) {
            AddPolygonPoint(roi, screen);
            screen->update();
        },
        [&roi, screen](int) { return CommandState::Enable(InsertEdge(roi, screen) >= 0); });
    table.Set(
        cmd::PolygonDeletePoint,
        [&roi, screen](int) {
            DeletePolygonPoint(roi);
            screen->update();
        },
        [&roi](int) { return CommandState::Enable(CanDeletePolygonPoint(roi)); });
}

} // namespace roiedit
