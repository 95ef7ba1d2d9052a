// A label that shows as much of each of its lines as its width holds, "…" where a line is cut, and
// its whole text as its tooltip once a line is cut. Its width comes from the layout, never from the
// text: a long name does not take the room of the controls beside it.
#pragma once

#include <QLabel>
#include <QString>

class CElidedLabel : public QLabel {
public:
    // `mode`: where a line is cut; Qt::ElideMiddle cuts nearer the start, keeping more of the end,
    // which tells names alike in their starts apart.
    explicit CElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    void SetWholeText(const QString& text);
    [[nodiscard]] const QString& WholeText() const { return m_whole; }

protected:
    void resizeEvent(QResizeEvent* ev) override;
    void changeEvent(QEvent* ev) override;

private:
    void Fit();

    Qt::TextElideMode m_mode;
    QString m_whole;
};
