// Group box with the program's own caption look: an optional coloured box under a caption tab.
#pragma once

#include "framework/util/UtilManager.h"

#include <QFont>
#include <QGroupBox>

#include <optional>

class CBCGPGroupEx : public QGroupBox {
    Q_OBJECT
public:
    explicit CBCGPGroupEx(QWidget* parent = nullptr);

    // Height of the caption tab: a sample text in the caption font, grown by 5 px above and below.
    [[nodiscard]] int CalcCaptionHeight() const;

    static constexpr COLORREF kNone = 0xFFFFFFFF;

    bool m_bDoubleBuffered = true;
    bool m_bOwnLook = true;
    std::optional<QFont> m_fontCaption;
    COLORREF m_clrText = kNone;
    bool m_bNoDraw = false;
    COLORREF m_clrBox = kNone;
    COLORREF m_clrBorder = 0x808080;
    COLORREF m_clrDisabledText = kNone;
    int m_nCaptionWidth = 0;
    int m_nCaptionHeight = 0;

protected:
    void paintEvent(QPaintEvent* ev) override;

private:
    [[nodiscard]] QFont CaptionFont() const;
};
