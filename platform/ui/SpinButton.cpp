/*
 * Steps an integer with two stacked arrow buttons, beside an optional line edit whose text counts
 * as the value whenever it reads as a number. An arrow press, the timer's repeats while it is
 * held, and the Up and Down keys in the edit all lead to Step, which asks the m_onDeltaPos
 * callback first and then stores the clamped result through SetPos. The size of an arrow's step
 * comes from m_accel and the time since the press.
 */
#include "platform/ui/SpinButton.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui {

namespace {
// The system's arrow repeat: a pause before the first repeat, then a steady rate.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 100;
} // namespace

SpinButton::SpinButton(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)), m_repeat(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    for (QToolButton* arrow : {m_up, m_down}) {
        arrow->setFocusPolicy(Qt::NoFocus);
        arrow->setFixedSize(16, 11); // the system's up-down: two small arrows beside a value
    }
    layout->addWidget(m_up);
    layout->addWidget(m_down);
    connect(m_up, &QToolButton::pressed, this, [this] { Press(1); });
    connect(m_down, &QToolButton::pressed, this, [this] { Press(-1); });
    connect(m_up, &QToolButton::released, this, [this] { Release(); });
    connect(m_down, &QToolButton::released, this, [this] { Release(); });
    connect(m_repeat, &QTimer::timeout, this, [this] {
        // The first timeout switches to the steady rate: an arrow pressed at 0 ms steps at once,
        // then at about 400, 500 and 600 ms.
        m_repeat->setInterval(kRepeatMs);
        RepeatHeld();
    });
}

void SpinButton::SetBuddy(QLineEdit* buddy) {
    m_buddy = buddy;
    m_buddyObject = buddy;
    buddy->installEventFilter(this);
}

// lower must not exceed upper, as std::clamp requires. The stored position is not touched here;
// GetPos clamps it when read.
void SpinButton::SetRange(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
}

int SpinButton::GetPos() const {
    int pos = m_pos;
    if (m_buddy) {
        bool ok = false;
        const int typed = m_buddy->text().toInt(&ok);
        if (ok)
            pos = typed;
    }
    return std::clamp(pos, m_lower, m_upper);
}

void SpinButton::SetPos(int pos) {
    m_pos = std::clamp(pos, m_lower, m_upper);
    if (m_buddy && m_buddy->text() != QString::number(m_pos))
        m_buddy->setText(QString::number(m_pos));
}

void SpinButton::Step(int delta) {
    const int pos = GetPos();
    // A callback that returns true has dealt with the step itself, so the position stays as it is.
    if (m_onDeltaPos && m_onDeltaPos(pos, delta))
        return;
    const int next = std::clamp(pos + delta, m_lower, m_upper);
    if (next != pos)
        SetPos(next);
}

void SpinButton::SetAccel(std::vector<Accel> table) {
    // An empty table is ignored, since HeldStep reads the first entry unconditionally.
    if (!table.empty())
        m_accel = std::move(table);
}

void SpinButton::SetClock(Clock clock) {
    m_clock = std::move(clock);
}

int SpinButton::HeldStep() const {
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_pressedAt);
    int step = m_accel.front().step;
    // The last entry whose time has passed wins, so entries belong in rising order of seconds:
    // with step 1 at 0 s, 5 at 2 s and 20 at 5 s, a hold of 3 s gives 5.
    for (const Accel& a : m_accel)
        if (held >= std::chrono::seconds(a.seconds))
            step = a.step;
    return step;
}

void SpinButton::Press(int direction) {
    m_held = direction;
    m_pressedAt = m_clock();
    Step(direction * HeldStep());
    m_repeat->start(kFirstRepeatMs);
}

void SpinButton::Release() {
    m_held = 0;
    m_repeat->stop();
}

void SpinButton::RepeatHeld() {
    if (m_held != 0)
        Step(m_held * HeldStep());
}

bool SpinButton::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == m_buddyObject && ev->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(ev)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(obj, ev);
}

} // namespace platform::ui
