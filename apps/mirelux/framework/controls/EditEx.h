// Edit that hands its notifications to one handler of the owning dialog, draws its own border,
// colours and cue text, and can show its digits grouped by thousands.
#pragma once

#include "framework/util/UtilManager.h"

#include <QFont>
#include <QLineEdit>

#include <cstdint>

class IEditHandlerEx {
public:
    virtual ~IEditHandlerEx() = default;
    virtual void OnEditKeyDown(int id, unsigned key, std::intptr_t lParam) { (void)id, (void)key, (void)lParam; }
    virtual void OnEditUpdate(int id) { (void)id; }
    virtual void OnEditChange(int id) { (void)id; }
    virtual void OnEditSetFocus(int id) { (void)id; }
    virtual void OnEditKillFocus(int id) { (void)id; }
    virtual void OnEditMouseHover() {}
    virtual void OnEditMouseLeave() {}
};

class CEditEx : public QLineEdit {
    Q_OBJECT
public:
    explicit CEditEx(QWidget* parent = nullptr);
    ~CEditEx() override;

    void SetMargins(int horizontal, int vertical);
    [[nodiscard]] QString GetText() const { return text(); }
    // Digits only (the edit's number style); number formatting works only with it.
    void SetNumberStyle(bool on) { m_bNumberStyle = on; }

    // "1234567" -> "1,234,567"; commas in the input are dropped first. Text that is not all
    // digits is returned unchanged.
    [[nodiscard]] static QString FormatNumber(const QString& text);

    COLORREF m_clrBorder;
    IEditHandlerEx* m_pHandler = nullptr;
    QFont m_font;
    COLORREF m_clrText = 0x000000;
    COLORREF m_clrReadOnlyText = 0x000000;
    COLORREF m_clrBack = 0xFFFFFF;
    COLORREF m_clrDisabledBack = 0xF0F0F0;
    COLORREF m_clrCueText = 0xBFBFBF;
    int m_bCueText = 0;
    int m_bNumberFormat = 0;
    int m_bNativeInput = 0; // input-method conversion mode; the Linux input methods keep their own
    QString m_strCueText;
    Qt::Alignment m_nCueAlign = Qt::AlignHCenter;
    int m_bTracking = 0;

protected:
    void paintEvent(QPaintEvent* ev) override;
    void keyPressEvent(QKeyEvent* ev) override;
    void focusInEvent(QFocusEvent* ev) override;
    void focusOutEvent(QFocusEvent* ev) override;
    void mouseMoveEvent(QMouseEvent* ev) override;
    void leaveEvent(QEvent* ev) override;
    void changeEvent(QEvent* ev) override;

private:
    void OnTextChanged();
    void ApplyColours();

    bool m_bNumberStyle = false;
    bool m_bReformatting = false;
    int m_nHoverTimer = 0;
    void timerEvent(QTimerEvent* ev) override;
};
