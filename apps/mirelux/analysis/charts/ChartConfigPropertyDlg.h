// Appearance editor of one chart window: every change shows at once; 5010 keeps the changes, 5011
// and closing the window put back what was changed.
#pragma once

#include "framework/controls/FloatSliderProp.h"
#include "framework/util/UtilManager.h"

#include "platform/propgrid/PropertyGrid.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class CChartHelper;
class QCloseEvent;
struct _chart_text_info_;

// One chart text item at opening, with what the dialog changed of it.
struct _chart_text_backup_ {
    int bVisibleChanged = 0, bTextChanged = 0, bFaceChanged = 0, bSizeChanged = 0, bAngleChanged = 0, bColorChanged = 0,
        bBoldChanged = 0, bItalicChanged = 0, bUnderlineChanged = 0;
    QString strFace;
    int nSize = 0;
    float fAngle = 0;
    int bRotated = 0, bBold = 0, bItalic = 0, bUnderline = 0, bVisible = 0;
    COLORREF crColor = 0;
    QString strText;
    int bEllipsis = 0;

    void Save(const _chart_text_info_& item);
};

// One chart series at opening.
struct _chart_series_backup_ {
    int bColorChanged = 0, bStyleChanged = 0, bWidthChanged = 0;
    QString strName;
    COLORREF crColor = 0;
    int nStyle = 0;
    float fWidth = 1.0f;
};

// A value chosen from a fixed list (booleans are the list "On", "Off"); the value is the position.
class CChartOptionProp : public platform::propgrid::Property {
public:
    CChartOptionProp(const QString& name, int id, QStringList options, int position);
    [[nodiscard]] QString FormatProperty() const override;
    QWidget* OnCreateInPlaceControl(QWidget* parent) override;
    bool OnUpdateValue() override;
    [[nodiscard]] int Position() const { return GetValue().toInt(); }
    [[nodiscard]] const QStringList& Options() const { return m_options; }
    // Chooses a position as the user does: the value changes and the owner is told.
    void Choose(int position);

private:
    QStringList m_options;
};

// A colour with a button for any other colour.
class CChartColorProp : public platform::propgrid::Property {
public:
    CChartColorProp(const QString& name, int id, COLORREF colour);
    [[nodiscard]] QString FormatProperty() const override;
    void OnClickButton() override;
    [[nodiscard]] COLORREF Colour() const { return COLORREF(GetValue().toUInt()); }
    void Choose(COLORREF colour);
};

class CChartConfigPropertyDlg : public QDialog {
public:
    CChartConfigPropertyDlg(CChartHelper* chart, QWidget* chartWnd, const QString& chartTitle);
    ~CChartConfigPropertyDlg() override;

    // Ids of the grid's groups and items, in display order: they find an item and dispatch its changes.
    enum PropertyId : int {
        kPropGroupBackground = 0,
        kPropBackground = 5,
        kPropGroupSubtitle = 6,
        kPropSubtitleVisible = 7,
        kPropSubtitleText = 8,
        kPropSubtitleFormat = 9,
        kPropGroupPlot = 1,
        kPropPlotBack = 10,
        kPropPlotBorder = 11,
        kPropVertGrid = 12,
        kPropHorzGrid = 13,
        kPropVertGridColour = 14,
        kPropHorzGridColour = 15,
        kPropGroupSeries = 16,
        kPropSeriesName = 17,
        kPropSeriesColour = 18,
        kPropSeriesStyle = 19,
        kPropSeriesWidth = CFloatSliderProp::kId,
        kPropGroupXAxis = 2,
        kPropGroupXTitle = 21,
        kPropXTitleVisible = 22,
        kPropXTitleText = 23,
        kPropXTitleFormat = 24,
        kPropGroupXLabels = 25,
        kPropXLabelsVisible = 26,
        kPropXLabelsFormat = 27,
        kPropGroupYAxis = 3,
        kPropGroupYTitle = 28,
        kPropYTitleVisible = 29,
        kPropYTitleText = 30,
        kPropYTitleFormat = 31,
        kPropGroupYLabels = 38,
        kPropYLabelsVisible = 39,
        kPropYLabelsFormat = 40,
        kPropGroupLegend = 4,
        kPropGroupLegendEntries = 47,
        kPropLegendVisible = 48,
        kPropLegendFill = 50,
        kPropLegendLine = 51,
        kPropLegendFormat = 49,
        kPropGroupLegendTitle = 52,
        kPropLegendTitleVisible = 53,
        kPropLegendTitleText = 54,
        kPropLegendTitleFill = 56,
        kPropLegendTitleLine = 57,
        kPropLegendTitleFormat = 55,
    };

    [[nodiscard]] platform::propgrid::PropertyGrid& Grid() { return *m_wndPropList; }
    [[nodiscard]] platform::propgrid::Property* Item(int id) const { return m_wndPropList->FindItemByID(id); }
    // The series that the series colour, style and width items show and change.
    [[nodiscard]] int ShownSeries() const { return m_nSeries; }

    // Live application of a changed item.
    void OnPropertyChanged(platform::propgrid::Property* prop);
    // 5011 and the close box: everything changed goes back, then the dialog ends.
    void Revert();
    // 5010: the changes stay.
    void Keep();

protected:
    void closeEvent(QCloseEvent* ev) override;

private:
    void BuildGroups();
    void SizeChart();
    void RevertText(int item, const _chart_text_backup_& b, int series);
    void ShowSeries(int series);
    [[nodiscard]] bool BoolOf(int id) const;
    void EnableItem(int id, bool on);

    CChartHelper* m_pChart;
    platform::propgrid::PropertyGrid* m_wndPropList = nullptr;
    COLORREF m_clrBack = 0;
    _chart_text_backup_ m_stSubtitle;
    int m_bBackChanged = 0;
    COLORREF m_crBackSaved = 0;
    int m_bPlotBackChanged = 0, m_bPlotBorderChanged = 0, m_bVertGridChanged = 0, m_bHorzGridChanged = 0,
        m_bVertGridColorChanged = 0, m_bHorzGridColorChanged = 0;
    int m_bVertGridSaved = 0, m_bHorzGridSaved = 0;
    COLORREF m_crVertGridSaved = 0, m_crHorzGridSaved = 0, m_crPlotBackSaved = 0, m_crPlotBorderSaved = 0;
    std::vector<std::shared_ptr<_chart_series_backup_>> m_vecSeries;
    _chart_text_backup_ m_stXTitle, m_stXLabels, m_stYTitle, m_stYLabels;
    _chart_text_backup_ m_stLegend;
    int m_bLegendFillChanged = 0, m_bLegendLineChanged = 0;
    COLORREF m_crLegendFillSaved = 0, m_crLegendLineSaved = 0;
    _chart_text_backup_ m_stLegendTitle;
    int m_bLegendTitleFillChanged = 0, m_bLegendTitleLineChanged = 0;
    COLORREF m_crLegendTitleFillSaved = 0, m_crLegendTitleLineSaved = 0;
    QPointer<QWidget> m_hWndChart;
    QString m_strChartTitle;
    int m_nSeries = 0;
    bool m_bEnding = false;
};
