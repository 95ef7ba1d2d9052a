// Item showing one chart text item's format as "face (size)"; its button opens the format editor.
#pragma once

#include "framework/controls/ChartTextFormat.h"

#include "platform/propgrid/PropertyGrid.h"

#include <QPointer>

class CTextFormatProp : public platform::propgrid::Property {
public:
    CTextFormatProp(const QString& name, int id, const _chart_text_format_& format, IChartTextTarget* chart,
                    QWidget* ownerWnd, QWidget* chartWnd, const QString& description);

    [[nodiscard]] QString FormatProperty() const override;
    void OnClickButton() override;
    // The grid's "Edit Value" command.
    void OnEditValueCommand() override { OnClickButton(); }
    // Any of the seven change flags set.
    [[nodiscard]] bool IsModified() const;
    [[nodiscard]] const _chart_text_format_& GetFormat() const { return m_format; }

private:
    IChartTextTarget* m_pChart;
    _chart_text_format_ m_format;
    QPointer<QWidget> m_ownerWnd;
    QPointer<QWidget> m_chartWnd;
};
