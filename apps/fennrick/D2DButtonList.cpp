/*
 * Hit-tests and paints a set of self-drawn buttons for a window that feeds it mouse positions. The
 * hovered and the pressed button are held as indices, with -1 for none, beside hover and pressed
 * flags in each button; the mouse methods change both, and Draw picks its colours from the flags.
 * The owner calls UpdateHover with a point before ButtonDown, since a press is taken by the button
 * already hovered, and ButtonUp ends the press.
 */
#include "D2DButtonList.h"

#include "UtilMan.h"

#include <QPainter>

// A COLORREF holds red in its low byte: 0xBC7B3E gives red 0x3E, green 0x7B and blue 0xBC.
QColor ColorFromColorref(std::uint32_t c) {
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

int CD2DButtonList::AddButton(const QRectF& rect, const QString& text, const QString& fontName, float size,
                              std::uint32_t normalFill, const QString&) {
    auto b = std::make_shared<_d2d_button_info_>();
    // The index equals the position in m_buttons. Buttons are only appended or all removed
    // together, so GetButton can use it as a subscript.
    b->index = static_cast<int>(m_buttons.size());
    b->kind = 2;
    b->visible = 1;
    b->text = text;
    b->fontName = fontName;
    b->size = size;
    b->textFormat = CUtilMan::D2DSetTextFormat(fontName, size);
    b->fillRect = rect;
    b->textRect = rect;
    b->imageRect = rect.adjusted(3, 3, -3, -3);
    b->normalFill = normalFill;
    m_buttons.push_back(b);
    return b->index;
}

_d2d_button_info_* CD2DButtonList::GetButton(int index) {
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return nullptr;
    return m_buttons[static_cast<std::size_t>(index)].get();
}

bool CD2DButtonList::UpdateHover(const QPointF& point) {
    bool repaint = false;
    for (auto& b : m_buttons) {
        if (!b->visible)
            continue;
        const int i = b->index;
        if (b->fillRect.contains(point)) {
            // While a button is pressed m_nHover stays on it wherever the pointer goes, which is
            // why ButtonUp can test the release point against the hovered button. The branches for
            // a held button change flags without asking for a repaint.
            if (i == m_nPressed) {
                b->hover = 0;
                b->pressed = 1;
            } else if (m_nPressed == -1) {
                repaint = repaint || m_nHover != i;
                m_nHover = i;
                b->hover = 1;
            } else if (auto* pressed = GetButton(m_nPressed)) {
                pressed->hover = 1;
            }
        } else {
            if (i != m_nPressed && i == m_nHover) {
                m_nHover = -1;
                b->hover = 0;
                repaint = true;
            } else if (i == m_nPressed) {
                b->hover = 1;
            }
        }
    }
    return repaint;
}

bool CD2DButtonList::ButtonDown(const QPointF& point) {
    _d2d_button_info_* b = GetButton(m_nHover);
    if (!b || !b->visible || !b->fillRect.contains(point))
        return false;
    b->hover = 0;
    b->pressed = 1;
    m_nPressed = m_nHover;
    return true;
}

bool CD2DButtonList::ButtonUp(const QPointF& point) {
    _d2d_button_info_* hover = GetButton(m_nHover);
    bool click = false;
    if (hover) {
        if (hover->fillRect.contains(point)) {
            hover->hover = 1;
            click = true;
        } else if (m_nPressed != -1) {
            hover->hover = 0;
        }
    }
    if (auto* pressed = GetButton(m_nPressed))
        pressed->pressed = 0;
    m_nPressed = -1;
    return click;
}

void CD2DButtonList::Draw(QPainter& painter) const {
    for (const auto& b : m_buttons) {
        if (!b->visible)
            continue;
        const bool pressed = b->pressed != 0;
        // Pressed wins over hover: dragging off a held button sets its hover flag while it still
        // draws as pressed.
        const bool hover = !pressed && b->hover != 0;
        if (b->kind == 2) {
            painter.fillRect(b->fillRect, ColorFromColorref(pressed ? b->pressedFill
                                                            : hover ? b->hoverFill
                                                                    : b->normalFill));
            painter.setPen(ColorFromColorref(pressed ? b->pressedText : hover ? b->hoverText : b->normalText));
            painter.setFont(b->textFormat);
            painter.drawText(b->textRect, Qt::AlignCenter | Qt::TextDontClip, b->text);
        } else {
            if (!pressed && !hover) {
                painter.setOpacity(0.5);
                painter.drawImage(b->imageRect, b->normalImage);
                painter.setOpacity(1.0);
            } else {
                painter.fillRect(b->fillRect, ColorFromColorref(pressed ? b->pressedFill : b->hoverFill));
                painter.drawImage(b->imageRect, b->hoverImage.isNull() ? b->normalImage : b->hoverImage);
            }
        }
    }
}

void CD2DButtonList::RemoveAll() {
    m_buttons.clear();
    // Both indices go with the buttons, or they would point at whatever is added next.
    m_nHover = -1;
    m_nPressed = -1;
}
