// The ROI menu's editing commands that the live screen and the player share: the copy that follows
// the mouse, and the polygon's vertex insert and delete.
#pragma once

#include <functional>

class CVantorROI;
class QWidget;
class ScreenCommandTable;

namespace roiedit {

// The ROI the menu works on: the one it opened on (the ROI of a hovered vertex first), else the
// selected one; -1 for none.
[[nodiscard]] int MenuTarget(const CVantorROI& roi);

// Copy is offered with fewer than two ROIs selected while the screen takes one more ROI.
[[nodiscard]] bool CanCopy(const CVantorROI& roi, int limit);
// A new ROI of the target's kind at its points; it becomes the selection and follows the mouse from
// the pointer until the next left release. `placed` gets the new slot (the live screen stores its
// row there). The menu state is closed either way.
void CopyROI(CVantorROI& roi, QWidget* screen, const std::function<void(int slot)>& placed);

// The edge of the target polygon whose line passes within 7 px of where the menu opened, between its
// end points (the nearest one); -1 when none, with two or more ROIs selected, or at 20 vertices.
[[nodiscard]] int InsertEdge(const CVantorROI& roi, const QWidget* screen);
// A vertex on edge `InsertEdge` where the menu opened; false when there is no such edge.
bool AddPolygonPoint(CVantorROI& roi, const QWidget* screen);

// Delete vertex is offered on a hovered vertex of the target polygon while it keeps three.
[[nodiscard]] bool CanDeletePolygonPoint(const CVantorROI& roi);
bool DeletePolygonPoint(CVantorROI& roi);

// The rows of the polygon's Add and Delete vertex commands for a screen's table.
void SetPolygonPointCommands(ScreenCommandTable& table, CVantorROI& roi, QWidget* screen);

} // namespace roiedit
