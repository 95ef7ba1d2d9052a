// Double-buffered header of the program's list control: flat item tiles with centred captions.
#pragma once

#include <QColor>
#include <QFont>
#include <QHeaderView>

#include <optional>

class CHeaderCtrlEx : public QHeaderView {
    Q_OBJECT
public:
    explicit CHeaderCtrlEx(QWidget* parent = nullptr);

    // The tile of one section: its rectangle shrunk by the inset; the last shown section ends
    // 3 px earlier so the tile does not touch the frame.
    [[nodiscard]] QRect ItemFillRect(int section, const QRect& sectionRect) const;
    // The section width a title needs to show whole in the header's font, within its tile.
    [[nodiscard]] int TitleWidth(const QString& title) const;

    std::optional<QFont> m_font;
    QColor m_clrBack;
    QColor m_clrItem;
    QColor m_clrLine1;
    QColor m_clrLine2;
    QColor m_clrText;
    int m_nItemInset = 2;

protected:
    void paintEvent(QPaintEvent* ev) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};
