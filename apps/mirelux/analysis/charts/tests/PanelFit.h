// The text-fit check of a chart window: its controls and the strings its option panel paints.
#pragma once

#include "analysis/charts/ChartDlgBase.h"
#include "qttestkit/TextFit.h"

#include <string>

namespace charttest {

// The texts of `dlg` (shown and painted) that do not fit, one a line; empty when all fit.
inline std::string ClippedTexts(CChartDlgBase& dlg) {
    qvtest::TextFitChecker fit;
    fit.CheckWindow(&dlg);
    for (const auto& t : dlg.PaintedPanelTexts())
        fit.CheckPaintedText(dlg.Caption(), QStringLiteral("option panel"), t.rect, t.text, t.font);
    return fit.Report();
}

} // namespace charttest
