// Colour bar of a screen: the palette column beside the image with its temperature ticks and up to four
// isotherms, which the user inserts, drags and deletes with the mouse. Not a window: the screen calls
// Draw from its paint and hands over its mouse points.
#pragma once

#include "model/camdata/CameraDataInfo.h"
#include "framework/db/SqlStatement.h"
#include "platform/ui/Message.h"
#include "common/ThreadSafety.h"

#include <QBrush>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include <array>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <vector>

class CDBManager;
class QPainter;
class QWidget;

class CColorBarCtrl {
public:
    static constexpr int kSlots = 4;
    static constexpr std::uint32_t kDefaultColours[kSlots] = {0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF};

    CColorBarCtrl();
    ~CColorBarCtrl();
    CColorBarCtrl(const CColorBarCtrl&) = delete;
    CColorBarCtrl& operator=(const CColorBarCtrl&) = delete;

    void Initialize(CCameraDataInfo* camera, void* writeFactory, QWidget* owner);
    // The screen's window, told when the properties dialog closes.
    void SetOwnerHandle(platform::ui::WindowHandle owner) { m_hOwner = std::move(owner); }
    // Where the ISOTHERM_INFO statements go; null is the program's database.
    void SetDatabase(CDBManager* db) { m_pDB = db; }
    // The 257 temperatures of the grey scale shown (entry 0 at the bottom). With a camera the bar takes
    // them from the camera's newest published frame (the picture the screen shows) at every paint and
    // mouse call; a table given here stands until the camera has published a frame.
    void SetScaleTable(const float* table);
    [[nodiscard]] bool HasScaleTable() const { return m_bHasScale; }

    // One stored isotherm (its index, track by, bounds, colour and type).
    void AddIsotherm(const _isotherm_info_& row);

    void SetRect(const QRect& rect) { m_rect = rect; }
    [[nodiscard]] QRect Rect() const { return m_rect; }

    // Mouse of the screen (client coordinates). Results as the screen's handlers expect them.
    int OnMouseMove(QPoint pt);
    int OnLButtonDown(QPoint pt);
    int OnLButtonUp(QPoint pt);
    int OnRButtonDown(QPoint pt);

    // Context menu commands on the hovered isotherm.
    void DeleteIsotherm();
    void ShowIsothermProperties();
    // Delete or properties of the bar's context menu: runs it and clears the menu flag.
    void OnContextCommand(int command);
    // Where the context menu's choice goes (the screen's command route); unset runs it here.
    std::function<void(int command)> m_fnMenuCommand;

    // The next press on the bar inserts an isotherm of this type (1 interval, 2 above, 3 below; 0 none).
    void SetAddType(int type) { m_nAddType = type; }
    [[nodiscard]] int AddType() const { return m_nAddType; }

    void Draw(int dark, QPainter& target, const QBrush* scaleBrush, int exportMode, const QRectF& area);
    // Draw in export mode by a bar that holds these isotherms (oldest first) over this scale, on any
    // thread: an exported picture's bar, from a copy of the screen's isotherms taken with its frame.
    static void DrawExport(int dark, QPainter& target, const QBrush* scaleBrush, const QRectF& area,
                           const std::array<float, 257>& scale, const std::vector<_isotherm_info_>& isotherms);

    // Positions and values; `range` all zero means the bar.
    [[nodiscard]] float TempFromY(float y, const QRectF& range = QRectF()) const;
    [[nodiscard]] int YFromTemp(float t) const;
    [[nodiscard]] int ValueFromY(int y) const;
    [[nodiscard]] float YFromValue(int v) const;
    [[nodiscard]] float RangeLow() const;
    [[nodiscard]] float RangeHigh() const;

    // The screen's isotherm count (the z-order list); any thread.
    [[nodiscard]] int IsothermCount() const { return m_nCount.load(); }
    // Existing isotherms in z-order, oldest first; any thread.
    [[nodiscard]] std::vector<_isotherm_info_> Isotherms() const;
    [[nodiscard]] const std::list<int>& ZOrder() const { return m_zOrder; }
    [[nodiscard]] _isotherm_info_& Slot(int index) { return m_slots[std::size_t(index)]; }
    [[nodiscard]] CCameraDataInfo* Camera() const { return m_pCamera; }
    [[nodiscard]] const std::array<float, 257>& ScaleTable() const { return m_scale; }
    [[nodiscard]] bool IsMenuShown() const { return m_bMenuShown != 0; }
    // Camera and database step after a slot changed (dialog edits come through here too).
    int ApplySlot(int index);
    // ISOTHERM_INFO update of every stored aspect of a slot (the properties dialog's OK).
    void StoreSlot(int index);

    // An isotherm being moved, inserted or resized, hovered (-1: none).
    int m_nMoveIdx = -1;
    int m_nNewIdx = -1;
    int m_nHoverIdx = -1;
    int m_nEdgeIdx = -1;
    [[nodiscard]] bool IsBusy() const { return m_nMoveIdx != -1 || m_nNewIdx != -1 || m_nEdgeIdx != -1; }

private:
    struct Edges {
        int upper = 0, lower = 0;
    };
    [[nodiscard]] bool IsLive() const;
    [[nodiscard]] float T(int y) const { return TempFromY(float(y)); }
    [[nodiscard]] Edges EdgesOf(const _isotherm_info_& iso) const;
    [[nodiscard]] int YFromTempIn(float t, int top, int bottom) const;
    void RefreshScale();
    void UpdateHover(QPoint pt);
    void DragStep(_isotherm_info_& iso, int y);
    void Insert(QPoint pt);
    void ResetSlot(_isotherm_info_& iso) const;
    void RemoveFromZOrder(int index);
    void PublishList();
    void Capture(bool on);
    void Queue(const char* sql, std::vector<SqlValue> values) const;
    void DrawMarkers(QPainter& p, int exportMode, const QRectF& area);

    CCameraDataInfo* m_pCamera = nullptr;
    QPointer<QWidget> m_pOwner;
    platform::ui::WindowHandle m_hOwner;
    CDBManager* m_pDB = nullptr;
    bool m_bHasScale = false;
    std::array<float, 257> m_scale{};
    int m_bMenuShown = 0;
    int m_nAddType = 0;
    QFont m_textFormat;
    QRect m_rect;
    std::array<_isotherm_info_, kSlots> m_slots{};
    std::list<int> m_zOrder;

    std::atomic<int> m_nCount{0};
    mutable qv::Mutex m_listLock;
    std::vector<_isotherm_info_> m_published QV_GUARDED_BY(m_listLock);
};
