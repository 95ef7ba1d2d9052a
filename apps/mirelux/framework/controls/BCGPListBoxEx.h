// List box whose items each carry a colour: every item is drawn on its colour with haloed text,
// the open group is marked in bold with a frame, descriptions split at "@" into lines, and an
// empty list shows a hint. Items may be added from worker threads.
#pragma once

#include "common/Section.h"
#include "framework/util/UtilManager.h"

#include <QFont>
#include <QListWidget>

#include <atomic>
#include <optional>
#include <vector>

class CBCGPListBoxEx : public QListWidget {
    Q_OBJECT
public:
    explicit CBCGPListBoxEx(QWidget* parent = nullptr);

    struct ItemColour {
        COLORREF clr;
    };

    // Any thread. The row itself is inserted on the GUI thread, in call order; the index is the
    // one the row gets.
    int AddItem(const QString& text, COLORREF colour);
    // Any thread.
    void ResetContent();

    // Item descriptions: n lines under the caption line, taken from the description split at "@".
    void EnableItemDescription(bool enable, int lines);
    void SetItemDescription(int index, const QString& description);
    [[nodiscard]] QString GetItemDescription(int index) const;
    [[nodiscard]] int DescriptionLines() const { return m_bDescriptions ? m_nDescLines : 0; }

    // Height of one row (the measure step).
    [[nodiscard]] int MeasureItemHeight() const;
    // The colour entry of a row, if the row has one.
    [[nodiscard]] std::optional<COLORREF> ItemColourOf(int index);
    [[nodiscard]] QString EmptyText() const;
    // What the empty list says in place of the invitation to add a group; empty: the invitation.
    void SetEmptyText(const QString& text);
    // Where an empty list draws that text, and how.
    [[nodiscard]] QRect EmptyTextRect() const;
    static constexpr int kEmptyTextFlags = Qt::AlignCenter | Qt::TextWordWrap;

    int m_nTopPadding = 0;
    int m_nLineSpacing = 2;
    int m_nDescPadding = 0;
    int m_nLastClicked = -1;
    int m_nMarkedItem = -1;
    int m_nCaptionHeight = 0;
    int m_nDescHeight = 0;
    std::optional<QFont> m_pDescFont;
    std::optional<QFont> m_pEmptyFont;
    COLORREF m_clrEmptyText = 0xFFFFFFFF;
    COLORREF m_clrBackground = 0xFFFFFF;
    bool m_bLightPin = false;
    bool m_bFocused = false;
    std::vector<ItemColour> m_listItems QV_GUARDED_BY(m_lock);
    CSection m_lock{2000};

protected:
    void paintEvent(QPaintEvent* ev) override;
    void mousePressEvent(QMouseEvent* ev) override;
    // Only the left button double-clicks an item; a second press of another button is a press.
    void mouseDoubleClickEvent(QMouseEvent* ev) override;

private:
    void Measure();
    void AddRow(const QString& text);

    QString m_strEmptyText;
    bool m_bDescriptions = false;
    int m_nDescLines = 0;
    std::atomic<int> m_nPending{0}; // row changes queued for the GUI thread
};
