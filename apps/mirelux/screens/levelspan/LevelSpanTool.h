// Level and span tool of a screen: the strip below the image with the frame's histogram over a temperature
// axis, the display range as a bar with a handle at each end, the two limits in value boxes that turn into
// edits, and the range-mode, AGC-scale and TDE-level combos with the plateau slider. It writes the AGC
// fields of the screen's option record, which the stream thread reads every frame. Not a window: the screen
// calls Draw from its paint and hands over its mouse points; only the edits and combos are child windows.
#pragma once

#include "framework/controls/BCGPComboBoxEx.h"
#include "framework/controls/EditEx.h"

#include <QFont>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <memory>

class CCameraDataInfo;
class CColorBarCtrl;
class CDBManager;
class CVantorROI;
class QKeyEvent;
class QObject;
class QPainter;
class QWidget;
struct PublishedFrame;
struct _camera_option_info_;

class CLevelSpanTool : public IEditHandlerEx, public IComboHandlerEx {
public:
    static constexpr int kLowEdit = 10001, kHighEdit = 10002, kModeCombo = 10003, kScaleCombo = 10004,
                         kTDECombo = 10005;
    static constexpr int kPlateauScale = 4000;
    // "%1 is outside ...": the typed text, the camera's range low and high.
    static constexpr unsigned kTextOutsideRange = 50440;

    CLevelSpanTool();
    ~CLevelSpanTool() override;
    CLevelSpanTool(const CLevelSpanTool&) = delete;
    CLevelSpanTool& operator=(const CLevelSpanTool&) = delete;

    void Initialize(QWidget* owner, int cameraIdx, int histogramBins, const QRect& area, CCameraDataInfo* camera,
                    CVantorROI* roiSet, CColorBarCtrl* colorBar, void* writeFactory);
    // Where the CONFIG_INFO statement goes; null is the program's database.
    void SetDatabase(CDBManager* db) { m_pDB = db; }
    void Resize(const QRect& area);
    void Show(int on);
    [[nodiscard]] int IsShown() const { return m_bShow; }
    [[nodiscard]] QRect Rect() const { return m_area; }
    void Draw(QPainter& target, const std::uint32_t* palette);

    int OnMouseMove(QPoint p);
    int OnLButtonDown(QPoint p);
    int OnLButtonUp(QPoint p);
    // 0: the key is swallowed.
    int PreTranslateKey(const QKeyEvent* ev);
    [[nodiscard]] bool IsDragging() const { return m_bRangeDrag || m_bKnobDrag; }

    // Edits and combos.
    void OnEditKeyDown(int id, unsigned key, std::intptr_t lParam) override;
    void OnEditChange(int id) override;
    void OnEditMouseHover() override;
    void OnEditMouseLeave() override;
    void OnComboSelChange(int id, int index) override;

    // CONFIG_INFO row of a live screen gets the AGC fields.
    void SaveAGC();
    [[nodiscard]] float TempAtX(float x) const;
    void UpdateSpanRect(float low, float high);

    // State, for the screen and tests.
    [[nodiscard]] float AxisLow() const { return m_fAxisLow; }
    [[nodiscard]] float AxisHigh() const { return m_fAxisHigh; }
    void SetAxis(float low, float high) {
        m_fAxisLow = low;
        m_fAxisHigh = high;
    }
    [[nodiscard]] int EdgeCounter() const { return m_nEdgeCount; }
    [[nodiscard]] QRectF SpanRect() const { return m_rcSpan; }
    [[nodiscard]] QRectF LowHandle() const { return m_rcLowHandle; }
    [[nodiscard]] QRectF HighHandle() const { return m_rcHighHandle; }
    [[nodiscard]] QRectF LowBox() const { return m_rcLowBox; }
    [[nodiscard]] QRectF HighBox() const { return m_rcHighBox; }
    [[nodiscard]] QRectF Slider() const { return m_rcSlider; }
    [[nodiscard]] QPointF Knob() const { return m_ptKnob; }
    [[nodiscard]] CEditEx* Edit(bool high) const { return high ? m_edHigh.data() : m_edLow.data(); }
    [[nodiscard]] CBCGPComboBoxEx* Combo(int id) const;

private:
    enum class Target { None, Bar, Low, High };
    [[nodiscard]] _camera_option_info_* Option() const;
    [[nodiscard]] std::shared_ptr<const PublishedFrame> Frame() const;
    [[nodiscard]] int SelectedROI() const;
    bool RoiMinMax(int roi, float& lo, float& hi) const;
    void LimitsInForce(float& lo, float& hi) const;
    [[nodiscard]] float RangeLow() const;
    [[nodiscard]] float RangeHigh() const;
    [[nodiscard]] float XOfTemp(float t) const;
    void CreateControls();
    void DragStep(QPoint p);
    [[nodiscard]] float Step();
    void WriteRange(float lo, float hi, int mode);
    void PlaceEdit(CEditEx* edit, const QRectF& box);
    // Says beside the edit that its limit lies outside the camera's range.
    void TellOutsideRange(CEditEx* edit, float rangeLow, float rangeHigh);
    void SetEditText(CEditEx* edit, const QString& text);
    void DrawHistogram(QPainter& p, const PublishedFrame& frame, const std::uint32_t* palette);

    int m_bDark = 0;
    QPointer<QWidget> m_pOwner;
    int m_nBins = 256;
    int m_nCameraIdx = -1;
    int m_nFrameIdx = 0;
    QRect m_area;
    CCameraDataInfo* m_pCamera = nullptr;
    CVantorROI* m_pROI = nullptr;
    CColorBarCtrl* m_pColorBar = nullptr;
    CDBManager* m_pDB = nullptr;
    QFont m_textFormat;

    int m_bHoverSpan = 0, m_bHoverLow = 0, m_bHoverHigh = 0, m_bHoverKnob = 0;
    int m_bKnobDrag = 0, m_bRangeDrag = 0;
    Target m_dragTarget = Target::None;
    int m_bShow = 1;
    int m_bHoverLowBox = 0, m_bHoverHighBox = 0;
    int m_bLowEditShown = 0, m_bHighEditShown = 0;

    // Children of the owner; the tool deletes those still there when it goes.
    QPointer<CEditEx> m_edLow, m_edHigh;
    QPointer<CBCGPComboBoxEx> m_cbMode, m_cbScale, m_cbTDE;
    std::unique_ptr<QObject> m_keyFilter;
    QFont m_font;
    bool m_bSettingText = false;

    QRectF m_rcLowBox, m_rcHighBox, m_rcBand, m_rcSpan, m_rcLowHandle, m_rcHighHandle, m_rcSlider;
    QPointF m_ptKnob;
    float m_fGrab = 0;
    std::uint32_t m_clrText = 0, m_clrBack = 0xFFFFFF;

    float m_fSavedLow = 0, m_fSavedHigh = 0;
    int m_bLowChanged = 0, m_bHighChanged = 0;
    float m_fAxisLow = 0, m_fAxisHigh = 0;
    int m_nEdgeCount = 0;
};
