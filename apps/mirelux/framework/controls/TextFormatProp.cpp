/*
 * Holds a private copy of one chart text format and lets a modal editor change it through a
 * pointer. After the editor is accepted, the row's face and size are shown again and the owner is
 * notified; a cancelled editor leads only to focus and redraw.
 */
#include "framework/controls/TextFormatProp.h"

#include "framework/controls/TextFormatDlg.h"

#include <QLineEdit>

CTextFormatProp::CTextFormatProp(const QString& name, int id, const _chart_text_format_& format,
                                 IChartTextTarget* chart, QWidget* ownerWnd, QWidget* chartWnd,
                                 const QString& description)
    : Property(name, QVariant(qulonglong(0)), description, id), m_pChart(chart), m_format(format), m_ownerWnd(ownerWnd),
      m_chartWnd(chartWnd) {
    SetHasButton(true);
    AllowEdit(false);
}

QString CTextFormatProp::FormatProperty() const {
    return QStringLiteral("%1 (%2)").arg(m_format.strFaceName).arg(m_format.nSize);
}

bool CTextFormatProp::IsModified() const {
    return m_format.bFaceChanged || m_format.bSizeChanged || m_format.bAngleChanged || m_format.bColorChanged ||
           m_format.bBoldChanged || m_format.bItalicChanged || m_format.bUnderlineChanged;
}

void CTextFormatProp::OnClickButton() {
    CTextFormatDlg dlg(&m_format, m_pChart, m_chartWnd, m_ownerWnd);
    if (dlg.exec() == QDialog::Accepted) {
        // An open in-place edit gets the new text directly; without one the text is stored as the
        // row's value. Either way the format itself stays in m_format.
        if (QLineEdit* edit = GetInPlaceEdit())
            edit->setText(FormatProperty());
        else
            SetValue(QVariant(FormatProperty()));
        NotifyChanged();
    }
    if (QLineEdit* edit = GetInPlaceEdit())
        edit->setFocus();
    else if (GetList())
        GetList()->setFocus();
    Redraw();
}
