// Static text that paints itself (one or two lines, underline, frame, a background that follows
// the focus) and posts chosen messages to a chosen window when clicked or double-clicked.
#pragma once

#include "platform/ui/Message.h"
#include "framework/util/UtilManager.h"

#include <QWidget>

class CStaticEx : public QWidget {
    Q_OBJECT
public:
    explicit CStaticEx(QWidget* parent = nullptr);

    // Repaints whole only when the text is new and not empty.
    void SetText(const QString& text);
    [[nodiscard]] QString GetWindowText() const { return m_text; }
    // Text set without the SetText rule (as the dialog template does).
    void SetWindowText(const QString& text);

    // Where the two lines of a two-line text land (the upper ends, the lower starts, at the
    // vertical centre); a text without a line break is one line over the whole rectangle.
    struct Layout {
        QString upper;
        QString lower;
        bool twoLines = false;
    };
    [[nodiscard]] Layout SplitText() const;

    unsigned m_nFormat = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    int m_nID = -1;
    COLORREF m_clrText = 0;
    COLORREF m_clrUnderline = 0;
    COLORREF m_clrBack = 0;
    COLORREF m_clrFocusBack = 0xFFFFFF;
    COLORREF m_clrAltBack = 0;
    bool m_bTransparent = false;
    bool m_bUnderline = false;
    bool m_bFillBack = false;
    bool m_bFrame = false;
    bool m_bTwoLines = false;
    bool m_bAlt = false;
    platform::ui::WindowHandle m_hNotifyWnd;
    unsigned m_nClickMsg = 0;
    Qt::PenStyle m_nFramePenStyle = Qt::DotLine;
    unsigned m_nDblClickMsg = 0;

    // Times the control was hidden and shown again to repaint whole.
    int m_nRefreshes = 0;

protected:
    void paintEvent(QPaintEvent* ev) override;
    void mouseReleaseEvent(QMouseEvent* ev) override;
    void mouseDoubleClickEvent(QMouseEvent* ev) override;
    void focusInEvent(QFocusEvent* ev) override;
    void focusOutEvent(QFocusEvent* ev) override;

private:
    void Notify(unsigned msg);

    QString m_text;
};
