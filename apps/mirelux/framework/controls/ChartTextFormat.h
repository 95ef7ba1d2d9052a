// Text format of one chart text item and the chart's text setters the format editors call.
#pragma once

#include "framework/util/UtilManager.h"

#include <QString>

struct _chart_text_format_ {
    int nTextItem = 0;
    QString strFaceName;
    int nSize = 10;
    int nAngle = 0; // degrees, 0 to 359
    COLORREF clrText = 0;
    int bBold = 0;
    int bItalic = 0;
    int bUnderline = 0;
    int bStyle = 1; // 0: the text item has no bold, italic or underline choice
    int bFaceChanged = 0;
    int bSizeChanged = 0;
    int bAngleChanged = 0;
    int bColorChanged = 0;
    int bBoldChanged = 0;
    int bItalicChanged = 0;
    int bUnderlineChanged = 0;
};

// The chart helper's text setters (text item 1 to 8 first; series -1 means every series).
class IChartTextTarget {
public:
    virtual ~IChartTextTarget() = default;
    virtual void SetTextColor(int item, COLORREF colour, int series) = 0;
    virtual void SetTextBold(int item, int bold) = 0;
    virtual void SetTextItalic(int item, int italic) = 0;
    virtual void SetTextUnderline(int item, int underline) = 0;
    virtual void SetTextSize(int item, int size, int series) = 0;
    virtual void SetTextFontName(int item, const QString& face) = 0;
    // 360 and above are reduced by 360.
    virtual void SetTextAngle(int item, float angle) = 0;
};
