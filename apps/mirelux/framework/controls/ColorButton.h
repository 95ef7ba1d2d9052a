// Colour button: shows its colour and lets the user pick another one.
#pragma once

#include <QColor>
#include <QPushButton>

class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);

    void SetColor(const QColor& color);
    [[nodiscard]] QColor GetColor() const { return m_color; }
    // The user's pick: stores the colour and tells the owner.
    void ChooseColor(const QColor& color);

    QString m_strOtherLabel = QStringLiteral("Other");

signals:
    void colorChosen();

protected:
    void paintEvent(QPaintEvent* ev) override;

private:
    QColor m_color = Qt::black;
};
