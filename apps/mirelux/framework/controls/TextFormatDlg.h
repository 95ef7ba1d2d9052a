// Font, size, angle, colour and style editor of one chart text item; every change reaches the
// chart at once, and Cancel or the close box puts back exactly what was changed.
#pragma once

#include "framework/controls/ChartTextFormat.h"

#include <QDialog>
#include <QPointer>

class ColorButton;
class QFontComboBox;
class QLineEdit;
class QPushButton;
namespace platform::ui {
class SpinButton;
}

class CTextFormatDlg : public QDialog {
    Q_OBJECT
public:
    CTextFormatDlg(_chart_text_format_* format, IChartTextTarget* chart, QWidget* chartWnd, QWidget* parent);
    ~CTextFormatDlg() override;

    // Reads (save) or refreshes the size and angle edits; a read checks size 8..1000 and angle
    // 0..359 and tells the user when a value is outside.
    bool UpdateData(bool save);

    void OnSelchangeFont();
    void OnChangeSize(bool killFocus);
    void OnChangeAngle(bool killFocus);
    bool OnDeltaposSize(int pos, int delta);
    bool OnDeltaposAngle(int pos, int delta);
    void OnColor();
    void OnStyle(int id);
    void OnOK();
    void OnCancel();

    int m_nSize = 0;
    int m_nAngle = 0;

protected:
    void keyPressEvent(QKeyEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void SendSizeToChart();
    void RestoreChanged();

    _chart_text_format_* m_pFormat;
    _chart_text_format_ m_saved;
    IChartTextTarget* m_pChart;
    QPointer<QWidget> m_pChartWnd;

    QFontComboBox* m_face;
    QLineEdit* m_size;
    platform::ui::SpinButton* m_sizeSpin = nullptr;
    QLineEdit* m_angle;
    platform::ui::SpinButton* m_angleSpin = nullptr;
    ColorButton* m_color;
    QPushButton* m_bold;
    QPushButton* m_italic;
    QPushButton* m_underline;
};
