// The updater screen's drawn buttons: hit testing, hover and pressed looks, and their drawing.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;

// One button; colours are COLORREF values (0x00BBGGRR).
struct _d2d_button_info_ {
    int index = 0;
    int kind = 2; // 0 image button, 2 text button
    int visible = 1;
    QImage normalImage;
    QImage hoverImage;
    QFont textFormat;
    QRectF imageRect;
    QRectF fillRect; // also the hit area
    QRectF textRect;
    std::uint32_t normalFill = 0;
    std::uint32_t hoverFill = 0x969696;
    std::uint32_t pressedFill = 0xBC7B3E;
    std::uint32_t normalText = 0xE6E6E6;
    std::uint32_t hoverText = 0xE6E6E6;
    std::uint32_t pressedText = 0xE6E6E6;
    QString fontName = QStringLiteral("Microsoft Sans Serif");
    float size = 15.0f;
    QString text;
    int hover = 0;
    int pressed = 0;
};

QColor ColorFromColorref(std::uint32_t colorref);

class CD2DButtonList {
public:
    // A visible text button; its index (the count before it was added).
    int AddButton(const QRectF& rect, const QString& text, const QString& fontName, float size,
                  std::uint32_t normalFill, const QString& secondText);
    _d2d_button_info_* GetButton(int index);
    // True when a repaint is due.
    bool UpdateHover(const QPointF& point);
    // True when a button took the press.
    bool ButtonDown(const QPointF& point);
    // True for a click: released inside the button it was pressed on.
    bool ButtonUp(const QPointF& point);
    void Draw(QPainter& painter) const;
    void RemoveAll();

    int GetHoverIndex() const { return m_nHover; }
    int GetPressedIndex() const { return m_nPressed; }

private:
    std::vector<std::shared_ptr<_d2d_button_info_>> m_buttons;
    int m_nHover = -1;
    int m_nPressed = -1;
};
