// The scene a camera screen and a player screen both draw over their thermal image: renderer, ROI
// set, colour bar, level and span, markers, notices, alarm labels, zoom navigator and rubber band.
#pragma once

#include "screens/colorbar/ColorBarCtrl.h"
#include "screens/levelspan/LevelSpanTool.h"
#include "screens/render/ImageViewRender.h"
#include "analysis/roi/VantorROI.h"
#include "screens/scene/ScreenStatisticView.h"

#include "platform/ui/Message.h"
#include "framework/util/UtilManager.h"

#include <QImage>
#include <QLinearGradient>
#include <QRect>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCaptionImageButtons;
class CConfigMan;
class CDBManager;
class CNotifyList;
class CCameraDataInfo;
class QFontMetricsF;
class QWidget;
class _cam_notify_;
enum class NoticeKind;
struct PublishedFrame;
struct _scr_option_info_;
struct _chart_wnd_info_;

class CScreenScene {
public:
    static constexpr int kCaptionHeight = 35;
    static constexpr int kColorColumnWidth = 90;

    // Layout rectangles of a view (the live screen's client area, the player's area above its strip).
    enum LayoutRect { kRcCaption, kRcTitle, kRcColorColumn, kRcBottomPanel, kRcColorBar, kRcLevelSpan };
    using Layout = std::array<QRect, 6>;
    [[nodiscard]] static Layout CalcLayout(const QRect& view);
    // Where the picture goes in `view`: all of it, or, while the tool panels are shown, what the
    // caption bar, the colour-bar column and the bottom panel leave of it.
    [[nodiscard]] static QRect ImageArea(const QRect& view, const Layout& layout, bool panels);
    // The cursor of a cursor zone of the option record (border zones 1-8, ROI drawing 9, text 10).
    [[nodiscard]] static Qt::CursorShape CursorOfZone(int zone);

    CScreenScene(CCameraDataInfo& camera, int screenIdx, _scr_option_info_* option);
    CScreenScene(const CScreenScene&) = delete;
    CScreenScene& operator=(const CScreenScene&) = delete;

    // What Initialize wires the scene parts to.
    struct Setup {
        QWidget* owner = nullptr;
        platform::ui::WindowHandle ownerHandle;
        CConfigMan* manager = nullptr;
        CDBManager* db = nullptr;
        QRect navigator;
        QRect levelSpan;
        int histogramBins = 256;
        // A child window of the screen other than its charts and statistics viewer has closed.
        std::function<void(QWidget* window, platform::ui::LPARAM kind)> otherClosed;
    };
    // Zoom view on or off with its zoom-area ROI (a live screen also clears the ROI selection).
    void ToggleZoom(bool clearSelection);
    // A closed chart window leaves the ROI set's list; null when it is not one of this screen's.
    std::shared_ptr<_chart_wnd_info_> TakeChart(const QWidget* window);
    // A child window of the screen reported its close (WM_USER+7, `fn` the handler's name): a chart
    // window (kind 0) leaves the list and its host's end is awaited off the GUI thread, the statistics
    // viewer's (kind 1) host is told to quit; any other kind goes to the set-up's `otherClosed`.
    void OnDialogClosed(QWidget* window, platform::ui::LPARAM kind, const char* fn);
    // A chart window reads its screen's camera data: it goes with its close, not at a later turn of
    // the event loop, so none is left when the screen reports that it has closed.
    static void DestroyChartWindow(QWidget* window);
    // The screen's close, off the GUI thread: takes the charts out of the list (no feed reaches them),
    // closes their windows on the GUI thread, where a chart opened just now gets its window from a
    // start still queued before this close, and waits for their hosts to end.
    void CloseChartsOffGui();
    // The same on the GUI thread (program end): the windows close and their hosts end here, so no
    // step of the screen's close waits for a host the GUI thread would have to end.
    void EndChartsOnGui();
    // GUI thread: the screen's chart windows and statistics viewer come to the front.
    void RaiseChartWindows();
    // The ROIs a delete command acts on: the selection, else the hovered ROI; never the whole-frame or
    // zoom ROI. Selection and hover are cleared.
    std::vector<int> TakeDeleteTargets();
    // The picture is drawn in its area of `view` (ImageArea), and every mapping between window and
    // image goes through that area: the option record's view rectangle and scales follow it, and with
    // `points` (the ROI records are wired) the ROIs' window points too. Called whenever the view is
    // laid out or the panels show or hide.
    void PlaceImage(const QRect& view, const Layout& layout, bool panels, bool points);
    // While the zoom view is on, the navigator (with its zoom rectangle) is moved back into `view`.
    void KeepNavigatorInView(const QRect& view);
    // Dialog set-up of the parts: renderer, colour bar, ROI set (capture through the owner), level and span.
    void Initialize(const Setup& setup);

    [[nodiscard]] CVantorROI& ROI() { return m_roi; }
    [[nodiscard]] const CVantorROI& ROI() const { return m_roi; }
    [[nodiscard]] CImageViewRender& Render() { return m_render; }
    [[nodiscard]] const CImageViewRender& Render() const { return m_render; }
    [[nodiscard]] CColorBarCtrl& ColorBar() { return m_colorBar; }
    [[nodiscard]] CLevelSpanTool& LevelSpan() { return m_levelSpan; }
    [[nodiscard]] CScreenStatisticView& StatisticView() { return m_statView; }
    [[nodiscard]] const CScreenStatisticView& StatisticView() const { return m_statView; }
    [[nodiscard]] const CColorBarCtrl& ColorBar() const { return m_colorBar; }
    [[nodiscard]] const CLevelSpanTool& LevelSpan() const { return m_levelSpan; }
    // The palette changed: the colour-bar brush is rebuilt at the next paint.
    void MarkBrushDirty() { m_bBrushDirty = true; }
    [[nodiscard]] const std::uint32_t* PaletteTable() const { return m_paletteTable.data(); }

    // The coloured (or isotherm) picture of a frame as a view over its pixels; null when not drawable.
    [[nodiscard]] QImage CreateImageBitmap(const PublishedFrame* frame) const;

    // What one paint draws over the picture (drawn where PlaceImage put it).
    struct Overlay {
        QRect client; // the view: alarm labels and the zoom readout stay inside it
        bool alarmLabels = false;
        bool cursorInside = false;
        QPoint cursor;
        QRect title; // a caption title drawn over the picture: the readout and ROI labels keep clear of it
    };
    // Picture, ROIs, alarm labels, min/max markers, cursor readout and zoom navigator.
    void DrawImageLayers(QPainter& p, const Overlay& overlay, const PublishedFrame& frame, const QImage& bitmap);
    // Translucent panel backgrounds and, when given, the caption image buttons.
    static void DrawPanelBackgrounds(QPainter& p, const Layout& layout, bool dark);
    static void DrawCaptionButtons(QPainter& p, const CCaptionImageButtons& buttons);
    // Colour bar with its scale brush and the level and span tool.
    void DrawTools(QPainter& p, const Layout& layout, bool dark);
    // The rubber band between two image points; with `lastPixelToEdge` the image's last column and
    // row reach the picture's edge.
    void DrawRubberBand(QPainter& p, QPoint a, QPoint b, bool lastPixelToEdge) const;
    // Alarm labels down the left side of `client`, blinking while their alarm is on.
    void DrawAlarmLabels(QPainter& p, const QRect& client, const PublishedFrame& frame);
    // Where those labels stand (unturned), one for each enabled alarm in list order.
    [[nodiscard]] static std::vector<QRect> AlarmLabelRects(const QRect& client, const PublishedFrame& frame);

    // Notices in the top right corner of `view`, above the bottom panel while the panels are shown.
    void DrawNotices(QPainter& p, CNotifyList& notices, const QRect& view, const Layout& layout, bool panels,
                     bool dark);
    static void LayoutNotice(int i, int count, const std::shared_ptr<_cam_notify_>& notice, const QRect& view,
                             const Layout& layout, bool panels);
    // The icon a notice of this kind is drawn with.
    [[nodiscard]] const QImage& NoticeIcon(NoticeKind kind) const;
    // The lines a notice's text shows in `width` pixels, at most `maxLines` of them: the whole text
    // when it fits on one line, else wrapped at words with "…" where the last line is cut; a bracket or
    // closing mark stays on the line of the word it belongs to. A text that ends in a file's path
    // (`path`, or an absolute path after its last " - ") puts the path on a line of its own and cuts
    // it in its folders, so the file's own name shows.
    [[nodiscard]] static QStringList NoticeLines(const QString& text, const QString& path, const QFontMetrics& metrics,
                                                 int width, int maxLines);

    // A caption title in `title`, cut with "..." when it does not fit; the dots reach `dotsReach`
    // pixels past the rectangle.
    static void DrawTitle(QPainter& p, const _d2d_text_info_& format, const QRect& title, int dotsReach);
    // What of a title shows in `width` pixels: the whole title, or the characters that leave room for
    // the "..." after them.
    [[nodiscard]] static QString TitleShown(const QString& text, const QFontMetricsF& metrics, int width);
    // Where a live screen's caption title goes and what DrawTitle is given there. What identifies the
    // screen comes first: the whole "[No.n] name : address" when it fits in the caption's room left of
    // the buttons (`room`), else the number and name (cut with "..." when even they do not fit). When
    // the buttons leave too little for the number and a start of the name, the title takes a line of
    // its own over the picture (`below`).
    struct CaptionTitle {
        QRect rect;
        QString text;
    };
    [[nodiscard]] static CaptionTitle PlaceCaptionTitle(const QString& title, const QFontMetricsF& metrics,
                                                        const QRect& room, const QRect& below);

private:
    void CreateColorBarBitmap(const QRect& bar);

    CCameraDataInfo& m_camera;
    const int m_nScreenIdx;
    _scr_option_info_* m_pOption;
    CVantorROI m_roi;
    CImageViewRender m_render;
    CColorBarCtrl m_colorBar;
    CLevelSpanTool m_levelSpan;
    CScreenStatisticView m_statView{m_roi};
    std::function<void(QWidget*, platform::ui::LPARAM)> m_fnOtherClosed;

    std::atomic<bool> m_bBrushDirty{true};
    QLinearGradient m_colorBarGradient;
    std::array<std::uint32_t, 256> m_paletteTable{};
    QImage m_iconNotice;
    QImage m_iconInformation;
    std::uint32_t m_dwBlinkTick = 0;
    int m_bBlink = 0;
};
