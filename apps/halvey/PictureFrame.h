// A framed area whose picture its owner draws (the dialog's photo and logo frames).
#pragma once

#include <QFrame>

#include <functional>

class PictureFrame : public QFrame {
    Q_OBJECT
public:
    using PaintFn = std::function<void(QPainter& painter, const QRect& area)>;

    explicit PictureFrame(QWidget* parent = nullptr);
    void SetPainter(PaintFn paint) { m_paint = std::move(paint); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaintFn m_paint;
};
