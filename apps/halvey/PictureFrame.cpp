/*
 * Draws the frame, then has the stored callback paint inside it.
 */
#include "PictureFrame.h"

#include <QPainter>

PictureFrame::PictureFrame(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

void PictureFrame::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // Calling an empty std::function would throw.
    if (!m_paint)
        return;
    QPainter painter(this);
    m_paint(painter, contentsRect());
}
