/*
 * Pairs two auto-repeating arrow buttons with a clamped position and tells a callback about each
 * step before the position changes.
 */
#include "pages/UpDownCtrl.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

UpDownCtrl::UpDownCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        b->setFixedSize(16, 11);
        layout->addWidget(b);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownCtrl::SetRange(int lower, int upper) {
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
    m_pos = std::clamp(m_pos, m_lower, m_upper);
}

void UpDownCtrl::SetPos(int pos) {
    m_pos = std::clamp(pos, m_lower, m_upper);
}

// The target is fixed before the callback runs, so a SetPos made inside it is overwritten. At the
// top of 0..100, Step(1) still reports (1, 100) and the position stays 100.
void UpDownCtrl::Step(int delta) {
    const int target = std::clamp(m_pos + delta, m_lower, m_upper);
    if (onDeltaPos)
        onDeltaPos(delta, m_pos);
    m_pos = target;
}
