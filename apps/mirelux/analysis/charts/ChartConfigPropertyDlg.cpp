/*
 * Shows a chart's settings as rows of a property grid and applies each edit to the live chart at
 * once. BuildGroups fills the rows from the chart's options and saves the starting values beside
 * them; OnPropertyChanged then writes an edit into the same options, marks what was touched and
 * repaints. Keep therefore just closes the dialog, while Revert writes the saved value back for
 * each marked setting. Closing the window counts as Revert. The rows are found by id, which ties
 * the building, the enabling and the handling of a row together.
 */
#include "analysis/charts/ChartConfigPropertyDlg.h"

#include "analysis/charts/ChartHelper.h"
#include "framework/controls/FloatSliderProp.h"
#include "framework/controls/PropEx.h"
#include "framework/controls/TextFormatProp.h"
#include "framework/controls/TextProp.h"
#include "framework/controls/VariantToFloat.h"

#include "common/DebugTrace.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>

using platform::propgrid::Property;

namespace {

QString Lang(unsigned id) {
    return CUtilManager::GetInstance().LoadLangString(id);
}

// The order matters: position 0 is On, which PositionOf, BoolOf and OnPropertyChanged all rely on.
QStringList OnOff() {
    return {Lang(50228), Lang(50229)};
}

int PositionOf(bool on) {
    return on ? 0 : 1;
}

_chart_text_format_ FormatOf(int item, const _chart_text_info_& t, int styleEnable) {
    _chart_text_format_ f;
    f.nTextItem = item;
    f.strFaceName = t.strFace;
    f.nSize = t.nSize;
    f.nAngle = int(t.fAngle);
    f.clrText = t.crColor;
    f.bBold = t.bBold;
    f.bItalic = t.bItalic;
    f.bUnderline = t.bUnderline;
    f.bStyle = styleEnable;
    return f;
}

// Adds flags and clears none, so the marks of several edits pile up: bold in one edit and size in
// a later one leave both set, and Revert restores both.
void CopyFlags(_chart_text_backup_& b, const _chart_text_format_& f) {
    b.bFaceChanged |= f.bFaceChanged;
    b.bSizeChanged |= f.bSizeChanged;
    b.bAngleChanged |= f.bAngleChanged;
    b.bColorChanged |= f.bColorChanged;
    b.bBoldChanged |= f.bBoldChanged;
    b.bItalicChanged |= f.bItalicChanged;
    b.bUnderlineChanged |= f.bUnderlineChanged;
}

} // namespace

// Copies the values alone. The Changed flags are left as they are, since they record later edits
// and not the state being saved.
void _chart_text_backup_::Save(const _chart_text_info_& item) {
    strFace = item.strFace;
    nSize = item.nSize;
    fAngle = item.fAngle;
    bRotated = item.bRotated;
    bBold = item.bBold;
    bItalic = item.bItalic;
    bUnderline = item.bUnderline;
    bVisible = item.bVisible;
    crColor = item.crColor;
    strText = item.strText;
    bEllipsis = item.bEllipsis;
}

// ---------------------------------------------------------------- items

CChartOptionProp::CChartOptionProp(const QString& name, int id, QStringList options, int position)
    : Property(name, QVariant(position), name, id), m_options(std::move(options)) {
    // No free text: the value is an index into m_options and is set through the combo box.
    AllowEdit(false);
}

// A position outside the list gives an empty text. With three options, position 3 would otherwise
// read past the end.
QString CChartOptionProp::FormatProperty() const {
    const int at = Position();
    return at >= 0 && at < m_options.size() ? m_options[at] : QString();
}

QWidget* CChartOptionProp::OnCreateInPlaceControl(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->addItems(m_options);
    combo->setCurrentIndex(Position());
    // activated is emitted for a choice by the user and not for setCurrentIndex, so opening the
    // editor changes nothing.
    QObject::connect(combo, &QComboBox::activated, combo, [this](int index) { Choose(index); });
    return combo;
}

bool CChartOptionProp::OnUpdateValue() {
    return true; // a choice is applied when it is made
}

// Drops an index outside the list and a repeat of the current choice, so neither marks a setting
// as changed. The value is set before the notification because OnPropertyChanged reads it back
// from the row.
void CChartOptionProp::Choose(int position) {
    if (position < 0 || position >= m_options.size() || position == Position())
        return;
    SetValue(QVariant(position));
    NotifyChanged();
}

CChartColorProp::CChartColorProp(const QString& name, int id, COLORREF colour)
    : Property(name, QVariant(uint(colour)), name, id) {
    SetHasButton(true);
    AllowEdit(false);
}

QString CChartColorProp::FormatProperty() const {
    const QColor c = ColorFromRef(Colour());
    return QStringLiteral("RGB(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue());
}

// A cancelled colour dialog returns an invalid colour, and the row then keeps its value.
void CChartColorProp::OnClickButton() {
    const QColor c = QColorDialog::getColor(ColorFromRef(Colour()), GetList(), Lang(50197));
    if (c.isValid())
        Choose(CChartHelper::RefOf(c));
}

// Picking the colour already shown is no change; otherwise the value is set first and announced
// second, as for the options. It is stored as an unsigned number, the form OnPropertyChanged
// reads.
void CChartColorProp::Choose(COLORREF colour) {
    if (colour == Colour())
        return;
    SetValue(QVariant(uint(colour)));
    NotifyChanged();
}

// ---------------------------------------------------------------- dialog

CChartConfigPropertyDlg::CChartConfigPropertyDlg(CChartHelper* chart, QWidget* chartWnd, const QString& chartTitle)
    : QDialog(chartWnd), m_pChart(chart), m_hWndChart(chartWnd), m_strChartTitle(chartTitle) {
    setObjectName(QStringLiteral("5123"));
    const QImage icon = CUtilManager::GetInstance().GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    setWindowTitle(QStringLiteral("Chart Env Property - %1").arg(m_strChartTitle));
    // The background the chart has now; a revert returns to it.
    m_clrBack = m_pChart->m_stOption.crBack;
    // The positions below are computed once from this size, so it has to be set first. At 420 by
    // 560 the grid is 400 by 490 and ends at y 500, and the buttons stand at x 220 and 320, y 515.
    resize(420, 560);
    m_wndPropList = new platform::propgrid::PropertyGrid(this);
    m_wndPropList->setObjectName(QStringLiteral("353"));
    m_wndPropList->setGeometry(10, 10, width() - 20, height() - 70);
    m_wndPropList->setHeaderLabels({Lang(50233), Lang(50234)});
    m_wndPropList->header()->setVisible(true);
    auto* keep = new QPushButton(Lang(50203), this);
    keep->setObjectName(QStringLiteral("5010"));
    keep->setGeometry(width() - 200, height() - 45, 90, 30);
    auto* revert = new QPushButton(Lang(50201), this);
    revert->setObjectName(QStringLiteral("5011"));
    revert->setGeometry(width() - 100, height() - 45, 90, 30);
    connect(keep, &QPushButton::clicked, this, [this] { Keep(); });
    connect(revert, &QPushButton::clicked, this, [this] { Revert(); });
    // Needs the grid and m_clrBack, which are set above. The change signal is connected
    // afterwards, so filling the rows cannot reach OnPropertyChanged and mark settings as edited.
    BuildGroups();
    connect(m_wndPropList, &platform::propgrid::PropertyGrid::propertyChanged, this,
            [this](Property* prop) { OnPropertyChanged(prop); });
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

CChartConfigPropertyDlg::~CChartConfigPropertyDlg() {
    const char* fn = "CChartConfigPropertyDlg::~CChartConfigPropertyDlg";
    DebugTrace("[ %s ] Start.", fn);
    DebugTrace("[ %s ] End.", fn);
}

// Does three things for each group: creates the rows from the chart's present options, saves those
// options for Revert, and disables the rows that have no effect in the present state. It has to
// run before the first edit, or edited values would be saved as the originals.
void CChartConfigPropertyDlg::BuildGroups() {
    CChartHelper& c = *m_pChart;
    _chart_option_info_& o = c.m_stOption;
    auto group = [](unsigned text, int id) {
        auto* g = new CPropEx(Lang(text));
        g->SetID(id);
        return g;
    };
    auto boolean = [](int id, unsigned text, bool on) {
        return new CChartOptionProp(Lang(text), id, OnOff(), PositionOf(on));
    };
    auto colour = [](int id, unsigned text, COLORREF v) { return new CChartColorProp(Lang(text), id, v); };
    auto text = [](int id, const QString& v) { return new CTextProp(Lang(50222), id, v, Lang(50222)); };
    // Item 4 can be missing, in which case the row starts from a default format.
    auto format = [&](int id, int item, int styleEnable, int series = 0) {
        const _chart_text_info_* t = c.GetTextItem(item, series);
        const _chart_text_format_ f = t ? FormatOf(item, *t, styleEnable) : _chart_text_format_{};
        return new CTextFormatProp(Lang(50356), id, f, &c, this, m_hWndChart, Lang(50356));
    };
    // A reference to the chart's own item and not a copy. Items 2, 3 and 5 to 8 are dereferenced
    // without a test here and must exist; item 4 is the one that may be null.
    _chart_text_info_& t2 = *c.GetTextItem(2);

    // Group 0: background and subtitle.
    auto* g0 = group(50207, kPropGroupBackground);
    g0->AddSubItem(colour(kPropBackground, 50354, m_clrBack));
    auto* g6 = group(50221, kPropGroupSubtitle);
    g6->AddSubItem(boolean(kPropSubtitleVisible, 50355, t2.bVisible));
    g6->AddSubItem(text(kPropSubtitleText, t2.strText));
    g6->AddSubItem(format(kPropSubtitleFormat, 2, 1));
    g0->AddSubItem(g6);
    m_wndPropList->AddProperty(g0);
    m_stSubtitle.Save(t2);
    m_crBackSaved = m_clrBack;

    // Group 1: plot, grid and series.
    auto* g1 = group(50357, kPropGroupPlot);
    g1->AddSubItem(colour(kPropPlotBack, 50354, o.crPlotBack));
    g1->AddSubItem(colour(kPropPlotBorder, 50358, o.crPlotBorder));
    g1->AddSubItem(boolean(kPropVertGrid, 50359, o.bVertGrid));
    g1->AddSubItem(boolean(kPropHorzGrid, 50360, o.bHorzGrid));
    g1->AddSubItem(colour(kPropVertGridColour, 50361, o.crVertGrid));
    g1->AddSubItem(colour(kPropHorzGridColour, 50362, o.crHorzGrid));
    m_bVertGridSaved = o.bVertGrid;
    m_bHorzGridSaved = o.bHorzGrid;
    m_crVertGridSaved = o.crVertGrid;
    m_crHorzGridSaved = o.crHorzGrid;
    m_crPlotBackSaved = o.crPlotBack;
    m_crPlotBorderSaved = o.crPlotBorder;
    QStringList names;
    m_nSeries = -1;
    // A backup is made for hidden series too, so that an index into m_vecSeries is also an index
    // into stSeries. The names list takes shown series alone and each name once. With a hidden A
    // and a shown B there are two backups, names holds just B, and m_nSeries becomes 1.
    for (int i = 0; i < c.m_nChartSeriesCount && i < int(o.stSeries.size()); ++i) {
        const _chart_series_style_& s = o.stSeries[std::size_t(i)];
        auto b = std::make_shared<_chart_series_backup_>();
        b->strName = s.strName;
        b->crColor = s.crColor;
        b->nStyle = s.nStyle;
        b->fWidth = s.fWidth;
        m_vecSeries.push_back(b);
        if (s.bShow && !names.contains(s.strName))
            names << s.strName;
        if (s.bShow && m_nSeries < 0)
            m_nSeries = i;
    }
    // With no series shown the rows describe the first one. The names list is then empty, and the
    // max() below turns the -1 from indexOf into position 0.
    if (m_nSeries < 0)
        m_nSeries = 0;
    const _chart_series_style_& shown = o.stSeries[std::size_t(m_nSeries)];
    auto* g16 = group(50363, kPropGroupSeries);
    g16->AddSubItem(
        new CChartOptionProp(Lang(50237), kPropSeriesName, names, std::max(0, int(names.indexOf(shown.strName)))));
    g16->AddSubItem(colour(kPropSeriesColour, 50196, shown.crColor));
    // The style of the first series decides for the whole chart. Style 3 gets its entry in the
    // list in this case alone, and the style and width rows are then disabled.
    const bool oscillogram = o.stSeries[0].nStyle == 3;
    QStringList styles{Lang(50367), Lang(50363), Lang(50368)};
    if (oscillogram)
        styles << Lang(50155);
    // nStyle is used directly as the position, so the order of the entries has to follow the style
    // numbers.
    g16->AddSubItem(new CChartOptionProp(Lang(50269), kPropSeriesStyle, styles, shown.nStyle));
    g16->AddSubItem(new CFloatSliderProp(Lang(50303), shown.fWidth, QStringLiteral("%.1f"), Lang(50303)));
    g1->AddSubItem(g16);
    m_wndPropList->AddProperty(g1);
    if (oscillogram) {
        EnableItem(kPropSeriesStyle, false);
        EnableItem(kPropSeriesWidth, false);
    } else {
        // The width row is enabled for styles 1 and 2; ShowSeries and the style case of
        // OnPropertyChanged repeat this rule and have to change with it.
        EnableItem(kPropSeriesWidth, shown.nStyle == 1 || shown.nStyle == 2);
    }
    EnableItem(kPropVertGridColour, o.bVertGrid);
    EnableItem(kPropHorzGridColour, o.bHorzGrid);

    // Groups 2 and 3: the axes' titles and labels.
    auto axis = [&](unsigned name, int gid, int tgid, int vis, int txt, int fmt, int titleItem, int lgid, int lvis,
                    int lfmt, int labelItem, _chart_text_backup_& title, _chart_text_backup_& labels) {
        // Builds one axis: a title group with visibility, text and format, and a labels group with
        // visibility and format. title and labels are references to the dialog's backup members,
        // so Save below fills what Revert reads.
        auto* g = group(name, gid);
        auto* gt = group(50221, tgid);
        const _chart_text_info_& tt = *c.GetTextItem(titleItem);
        gt->AddSubItem(boolean(vis, 50355, tt.bVisible));
        gt->AddSubItem(text(txt, tt.strText));
        gt->AddSubItem(format(fmt, titleItem, 1));
        g->AddSubItem(gt);
        auto* gl = group(50236, lgid);
        const _chart_text_info_& tl = *c.GetTextItem(labelItem);
        gl->AddSubItem(boolean(lvis, 50355, tl.bVisible));
        gl->AddSubItem(format(lfmt, labelItem, 0));
        g->AddSubItem(gl);
        m_wndPropList->AddProperty(g);
        title.Save(tt);
        labels.Save(tl);
        // Done after AddProperty, since EnableItem looks the row up by its id. Text and format are
        // of no use while their title or labels are hidden.
        EnableItem(txt, tt.bVisible);
        EnableItem(fmt, tt.bVisible);
        EnableItem(lfmt, tl.bVisible);
    };
    // The X axis uses text items 5 (title) and 6 (labels), the Y axis 7 and 8; OnPropertyChanged
    // and Revert use the same numbers.
    axis(50364, kPropGroupXAxis, kPropGroupXTitle, kPropXTitleVisible, kPropXTitleText, kPropXTitleFormat, 5,
         kPropGroupXLabels, kPropXLabelsVisible, kPropXLabelsFormat, 6, m_stXTitle, m_stXLabels);
    axis(50365, kPropGroupYAxis, kPropGroupYTitle, kPropYTitleVisible, kPropYTitleText, kPropYTitleFormat, 7,
         kPropGroupYLabels, kPropYLabelsVisible, kPropYLabelsFormat, 8, m_stYTitle, m_stYLabels);

    // Group 4: legend and legend title.
    const _chart_text_info_* first = c.GetTextItem(4, 0);
    const _chart_text_info_& t3 = *c.GetTextItem(3);
    // The first legend label decides if there is one, otherwise the chart's legend flag does.
    const bool legend = first ? first->bVisible != 0 : o.bShowLegend != 0;
    auto* g4 = group(50339, kPropGroupLegend);
    auto* g47 = group(50237, kPropGroupLegendEntries);
    g47->AddSubItem(boolean(kPropLegendVisible, 50355, legend));
    g47->AddSubItem(colour(kPropLegendFill, 50354, o.crLegendFill));
    g47->AddSubItem(colour(kPropLegendLine, 50358, o.crLegendLine));
    g47->AddSubItem(format(kPropLegendFormat, 4, 1, 0));
    g4->AddSubItem(g47);
    auto* g52 = group(50221, kPropGroupLegendTitle);
    g52->AddSubItem(boolean(kPropLegendTitleVisible, 50355, t3.bVisible));
    g52->AddSubItem(text(kPropLegendTitleText, t3.strText));
    g52->AddSubItem(colour(kPropLegendTitleFill, 50354, o.crLegendTitleFill));
    g52->AddSubItem(colour(kPropLegendTitleLine, 50358, o.crLegendTitleLine));
    g52->AddSubItem(format(kPropLegendTitleFormat, 3, 1));
    g4->AddSubItem(g52);
    m_wndPropList->AddProperty(g4);
    // Without a label there is just the visibility to save. It comes from the same flag as the
    // row's starting value.
    if (first)
        m_stLegend.Save(*first);
    else
        m_stLegend.bVisible = o.bShowLegend;
    m_stLegendTitle.Save(t3);
    m_crLegendFillSaved = o.crLegendFill;
    m_crLegendLineSaved = o.crLegendLine;
    m_crLegendTitleFillSaved = o.crLegendTitleFill;
    m_crLegendTitleLineSaved = o.crLegendTitleLine;
    for (int id : {kPropLegendFill, kPropLegendLine, kPropLegendFormat, kPropLegendTitleVisible})
        EnableItem(id, legend);
    // These rows depend on two switches. With the legend on and its title off, the four rows above
    // are enabled and these four are not.
    for (int id : {kPropLegendTitleText, kPropLegendTitleFill, kPropLegendTitleLine, kPropLegendTitleFormat})
        EnableItem(id, legend && t3.bVisible);
}

// Gives false as well when the row is missing or is not an option row.
bool CChartConfigPropertyDlg::BoolOf(int id) const {
    auto* p = dynamic_cast<CChartOptionProp*>(Item(id));
    return p && p->Position() == 0;
}

void CChartConfigPropertyDlg::EnableItem(int id, bool on) {
    if (Property* p = Item(id))
        p->Enable(on);
}

// Sends the chart a resize event with equal old and new sizes, so its resize handling runs
// although the size is the same. sendEvent returns after the event is handled and takes no
// ownership, so the event can live on the stack.
void CChartConfigPropertyDlg::SizeChart() {
    if (!m_hWndChart)
        return;
    QResizeEvent ev(m_hWndChart->size(), m_hWndChart->size());
    QCoreApplication::sendEvent(m_hWndChart, &ev);
}

// Points the colour, style and width rows at another series. It uses SetValue without
// NotifyChanged, because this shows existing values and is no edit that Revert should undo.
void CChartConfigPropertyDlg::ShowSeries(int series) {
    _chart_option_info_& o = m_pChart->m_stOption;
    m_nSeries = series;
    const _chart_series_style_& s = o.stSeries[std::size_t(series)];
    if (auto* p = dynamic_cast<CChartColorProp*>(Item(kPropSeriesColour)))
        p->SetValue(QVariant(uint(s.crColor)));
    if (auto* p = dynamic_cast<CChartOptionProp*>(Item(kPropSeriesStyle)))
        p->SetValue(QVariant(s.nStyle));
    if (Property* p = Item(kPropSeriesWidth))
        p->SetValue(QVariant(s.fWidth));
    // On a chart whose first series has style 3 the width row stays disabled, as BuildGroups left
    // it.
    if (o.stSeries[0].nStyle != 3)
        EnableItem(kPropSeriesWidth, s.nStyle == 1 || s.nStyle == 2);
}

// Applies one edited row to the chart, picked by the row's id. A Changed flag stays set even if
// the user puts the old value back by hand; Revert then writes the value that is already there.
// Rows whose setting takes part in the layout also recalculate it, the others rely on the repaint
// at the end.
void CChartConfigPropertyDlg::OnPropertyChanged(Property* prop) {
    if (!prop)
        return;
    CChartHelper& c = *m_pChart;
    _chart_option_info_& o = c.m_stOption;
    auto colourOf = [&] { return COLORREF(prop->GetValue().toUInt()); };
    // Computed for whichever row arrived, but it has a meaning for On/Off rows alone: the value of
    // another row can convert to 0 as well.
    const bool on = prop->GetValue().toInt() == 0; // booleans: position 0 is "On"
    // Writes no format to the chart itself; it just adds the row's flags to the backup, so that
    // Revert knows which parts to restore.
    auto formatChanged = [&](_chart_text_backup_& b) {
        if (auto* f = dynamic_cast<CTextFormatProp*>(prop); f && f->IsModified())
            CopyFlags(b, f->GetFormat());
    };
    // Shared by the four axis switches: the item's visibility, the layout, the dependent rows and
    // the mark for Revert.
    auto axisVisible = [&](int item, _chart_text_backup_& b, std::initializer_list<int> ids) {
        c.GetTextItem(item)->bVisible = on ? 1 : 0;
        c.RecalcLayout();
        for (int id : ids)
            EnableItem(id, on);
        b.bVisibleChanged = 1;
    };
    switch (prop->GetID()) {
    case kPropBackground:
        o.crBack = colourOf();
        m_bBackChanged = 1;
        break;
    case kPropSubtitleVisible:
        EnableItem(kPropSubtitleText, on);
        EnableItem(kPropSubtitleFormat, on);
        c.GetTextItem(2)->bVisible = on ? 1 : 0;
        c.RecalcLayout();
        SizeChart();
        m_stSubtitle.bVisibleChanged = 1;
        break;
    case kPropSubtitleText:
        c.SetText(2, prop->GetValue().toString());
        m_stSubtitle.bTextChanged = 1;
        break;
    case kPropSubtitleFormat:
        formatChanged(m_stSubtitle);
        SizeChart();
        break;
    case kPropPlotBack:
        o.crPlotBack = colourOf();
        m_bPlotBackChanged = 1;
        break;
    case kPropPlotBorder:
        o.crPlotBorder = colourOf();
        m_bPlotBorderChanged = 1;
        break;
    case kPropVertGrid:
        o.bVertGrid = on ? 1 : 0;
        EnableItem(kPropVertGridColour, on);
        m_bVertGridChanged = 1;
        break;
    case kPropHorzGrid:
        o.bHorzGrid = on ? 1 : 0;
        EnableItem(kPropHorzGridColour, on);
        m_bHorzGridChanged = 1;
        break;
    case kPropVertGridColour:
        o.crVertGrid = colourOf();
        m_bVertGridColorChanged = 1;
        break;
    case kPropHorzGridColour:
        o.crHorzGrid = colourOf();
        m_bHorzGridColorChanged = 1;
        break;
    // A position in the names list is not a series index, because hidden series and repeated names
    // are left out. With a hidden A and a shown B, position 0 is series 1. So the position is
    // turned into its name and the name is looked up in stSeries.
    case kPropSeriesName: {
        const QString name =
            prop->GetValue().isValid() ? static_cast<CChartOptionProp*>(prop)->FormatProperty() : QString();
        int series = 0;
        for (int i = 0; i < c.m_nChartSeriesCount && i < int(o.stSeries.size()); ++i)
            if (o.stSeries[std::size_t(i)].strName == name)
                series = i;
        ShowSeries(series);
        break;
    }
    case kPropSeriesColour: {
        _chart_series_style_& s = o.stSeries[std::size_t(m_nSeries)];
        s.crColor = colourOf();
        // The colour is held a second time for a series that has an ROI entry, and both copies
        // must agree. An index that is negative or past the end means there is no second copy to
        // set. Revert follows the same rule.
        if (s.nROIIndex >= 0 && s.nROIIndex < int(o.stROISeries.size()))
            o.stROISeries[std::size_t(s.nROIIndex)].crColor = s.crColor;
        // The backup list can be empty while m_nSeries is 0, as happens when the chart counts no
        // series.
        if (m_nSeries < int(m_vecSeries.size()))
            m_vecSeries[std::size_t(m_nSeries)]->bColorChanged = 1;
        break;
    }
    case kPropSeriesStyle: {
        const int style = prop->GetValue().toInt();
        o.stSeries[std::size_t(m_nSeries)].nStyle = style;
        EnableItem(kPropSeriesWidth, style == 1 || style == 2);
        if (m_nSeries < int(m_vecSeries.size()))
            m_vecSeries[std::size_t(m_nSeries)]->bStyleChanged = 1;
        break;
    }
    case kPropSeriesWidth:
        o.stSeries[std::size_t(m_nSeries)].fWidth = VariantToFloat(prop->GetValue());
        if (m_nSeries < int(m_vecSeries.size()))
            m_vecSeries[std::size_t(m_nSeries)]->bWidthChanged = 1;
        break;
    case kPropXTitleVisible: axisVisible(5, m_stXTitle, {kPropXTitleText, kPropXTitleFormat}); break;
    case kPropXLabelsVisible: axisVisible(6, m_stXLabels, {kPropXLabelsFormat}); break;
    case kPropYTitleVisible: axisVisible(7, m_stYTitle, {kPropYTitleText, kPropYTitleFormat}); break;
    case kPropYLabelsVisible: axisVisible(8, m_stYLabels, {kPropYLabelsFormat}); break;
    case kPropXTitleText:
        c.SetText(5, prop->GetValue().toString());
        m_stXTitle.bTextChanged = 1;
        break;
    case kPropYTitleText:
        c.SetText(7, prop->GetValue().toString());
        m_stYTitle.bTextChanged = 1;
        break;
    case kPropLegendTitleText:
        c.SetText(3, prop->GetValue().toString());
        m_stLegendTitle.bTextChanged = 1;
        break;
    case kPropXTitleFormat: formatChanged(m_stXTitle); break;
    case kPropXLabelsFormat: formatChanged(m_stXLabels); break;
    case kPropYTitleFormat: formatChanged(m_stYTitle); break;
    case kPropYLabelsFormat: formatChanged(m_stYLabels); break;
    case kPropLegendFormat: formatChanged(m_stLegend); break;
    case kPropLegendTitleFormat: formatChanged(m_stLegendTitle); break;
    case kPropLegendVisible: {
        // Taken from the row and not from item 3, because hiding the legend clears item 3 below.
        // The row keeps the user's own setting: with it On, legend Off makes item 3 hidden and
        // legend On shows it again; with it Off, the title stays hidden throughout.
        const bool title = BoolOf(kPropLegendTitleVisible);
        for (int id : {kPropLegendFill, kPropLegendLine, kPropLegendFormat, kPropLegendTitleVisible})
            EnableItem(id, on);
        for (int id : {kPropLegendTitleText, kPropLegendTitleFill, kPropLegendTitleLine, kPropLegendTitleFormat})
            EnableItem(id, on && title);
        c.SetTextVisible(4, on);
        c.GetTextItem(3)->bVisible = on && title ? 1 : 0;
        c.RecalcLayout();
        // One switch has changed two items, so both are marked and Revert restores the title along
        // with the legend.
        m_stLegend.bVisibleChanged = 1;
        m_stLegendTitle.bVisibleChanged = 1;
        break;
    }
    case kPropLegendTitleVisible:
        for (int id : {kPropLegendTitleText, kPropLegendTitleFill, kPropLegendTitleLine, kPropLegendTitleFormat})
            EnableItem(id, on);
        c.GetTextItem(3)->bVisible = on ? 1 : 0;
        c.RecalcLayout();
        m_stLegendTitle.bVisibleChanged = 1;
        break;
    case kPropLegendFill:
        o.crLegendFill = colourOf();
        m_bLegendFillChanged = 1;
        break;
    case kPropLegendLine:
        o.crLegendLine = colourOf();
        m_bLegendLineChanged = 1;
        break;
    case kPropLegendTitleFill:
        o.crLegendTitleFill = colourOf();
        m_bLegendTitleFillChanged = 1;
        break;
    case kPropLegendTitleLine:
        o.crLegendTitleLine = colourOf();
        m_bLegendTitleLineChanged = 1;
        break;
    default: break;
    }
    // Schedules a repaint, which is how a changed colour or grid line becomes visible.
    if (m_hWndChart)
        m_hWndChart->update();
}

// Restores the marked parts of one text item through the chart's setters and leaves unmarked ones
// alone, so a value changed elsewhere while the dialog was open is not overwritten. The series
// argument reaches just the size and colour setters; the calls in Revert all pass -1. The text of
// item 4 is not restored here.
void CChartConfigPropertyDlg::RevertText(int item, const _chart_text_backup_& b, int series) {
    CChartHelper& c = *m_pChart;
    if (b.bVisibleChanged)
        c.SetTextVisible(item, b.bVisible != 0);
    if (b.bTextChanged && item != 4)
        c.SetText(item, b.strText);
    if (b.bFaceChanged)
        c.SetTextFontName(item, b.strFace);
    if (b.bSizeChanged)
        c.SetTextSize(item, b.nSize, series);
    if (b.bAngleChanged)
        c.SetTextAngle(item, b.fAngle);
    if (b.bColorChanged)
        c.SetTextColor(item, b.crColor, series);
    if (b.bBoldChanged)
        c.SetTextBold(item, b.bBold);
    if (b.bItalicChanged)
        c.SetTextItalic(item, b.bItalic);
    if (b.bUnderlineChanged)
        c.SetTextUnderline(item, b.bUnderline);
}

namespace {
bool AnyFlag(const _chart_text_backup_& b) {
    return b.bVisibleChanged || b.bTextChanged || b.bFaceChanged || b.bSizeChanged || b.bAngleChanged ||
           b.bColorChanged || b.bBoldChanged || b.bItalicChanged || b.bUnderlineChanged;
}
} // namespace

// Undoes the edits in the order of the groups, then repaints and closes with a rejected result.
// The saved values are those from the opening of the dialog, so it goes back past all edits and
// not just the last one.
void CChartConfigPropertyDlg::Revert() {
    CChartHelper& c = *m_pChart;
    _chart_option_info_& o = c.m_stOption;
    if (m_bBackChanged || AnyFlag(m_stSubtitle)) {
        if (m_bBackChanged)
            o.crBack = m_crBackSaved;
        RevertText(2, m_stSubtitle, -1);
        SizeChart();
    }
    if (m_bPlotBackChanged)
        o.crPlotBack = m_crPlotBackSaved;
    if (m_bPlotBorderChanged)
        o.crPlotBorder = m_crPlotBorderSaved;
    if (m_bVertGridChanged)
        o.bVertGrid = m_bVertGridSaved;
    if (m_bHorzGridChanged)
        o.bHorzGrid = m_bHorzGridSaved;
    if (m_bVertGridColorChanged)
        o.crVertGrid = m_crVertGridSaved;
    if (m_bHorzGridColorChanged)
        o.crHorzGrid = m_crHorzGridSaved;
    // Index i means the same series in both lists. The second bound covers a chart that now has
    // fewer series than when the dialog opened.
    for (std::size_t i = 0; i < m_vecSeries.size() && i < o.stSeries.size(); ++i) {
        const _chart_series_backup_& b = *m_vecSeries[i];
        _chart_series_style_& s = o.stSeries[i];
        if (b.bColorChanged) {
            s.crColor = b.crColor;
            if (s.nROIIndex >= 0 && s.nROIIndex < int(o.stROISeries.size()))
                o.stROISeries[std::size_t(s.nROIIndex)].crColor = b.crColor;
        }
        if (b.bStyleChanged)
            s.nStyle = b.nStyle;
        if (b.bWidthChanged)
            s.fWidth = b.fWidth;
    }
    // Pairs each axis text item with its backup; the numbers are those given to the axis calls in
    // BuildGroups.
    const std::pair<int, _chart_text_backup_*> axes[] = {
        {5, &m_stXTitle}, {6, &m_stXLabels}, {7, &m_stYTitle}, {8, &m_stYLabels}};
    for (const auto& [item, b] : axes) {
        if (b->bVisibleChanged) {
            c.GetTextItem(item)->bVisible = b->bVisible;
            c.RecalcLayout();
        }
        if (b->bTextChanged && (item == 5 || item == 7))
            c.SetText(item, b->strText);
        RevertText(item, *b, -1);
    }
    if (m_stLegend.bVisibleChanged)
        c.SetTextVisible(4, m_stLegend.bVisible != 0);
    if (m_bLegendFillChanged)
        o.crLegendFill = m_crLegendFillSaved;
    if (m_bLegendLineChanged)
        o.crLegendLine = m_crLegendLineSaved;
    // A copy, so that clearing the flag for the RevertText call leaves m_stLegend itself
    // unchanged.
    _chart_text_backup_ legend = m_stLegend;
    legend.bVisibleChanged = 0; // done above, for every label and the legend flag
    RevertText(4, legend, -1);
    // Comes after the legend so that the title ends with its own saved visibility. If both were on
    // and the user hid the legend, both marks are set, and first item 4 and then item 3 become
    // visible again.
    if (AnyFlag(m_stLegendTitle) || m_bLegendTitleFillChanged || m_bLegendTitleLineChanged) {
        if (m_stLegendTitle.bVisibleChanged) {
            c.GetTextItem(3)->bVisible = m_stLegendTitle.bVisible;
            c.RecalcLayout();
        }
        if (m_stLegendTitle.bTextChanged)
            c.SetText(3, m_stLegendTitle.strText);
        if (m_bLegendTitleFillChanged)
            o.crLegendTitleFill = m_crLegendTitleFillSaved;
        if (m_bLegendTitleLineChanged)
            o.crLegendTitleLine = m_crLegendTitleLineSaved;
        RevertText(3, m_stLegendTitle, -1);
    }
    if (m_hWndChart)
        m_hWndChart->update();
    // Set before the dialog ends: a close event that arrives from now on goes to QDialog and does
    // not start a second revert.
    m_bEnding = true;
    reject();
}

// There is nothing left to write, since each edit went into the chart when it was made.
void CChartConfigPropertyDlg::Keep() {
    m_bEnding = true;
    accept();
}

// Closing the window by its frame discards the edits. The event is ignored because Revert ends the
// dialog itself through reject().
void CChartConfigPropertyDlg::closeEvent(QCloseEvent* ev) {
    if (m_bEnding) {
        QDialog::closeEvent(ev);
        return;
    }
    ev->ignore();
    Revert();
}
