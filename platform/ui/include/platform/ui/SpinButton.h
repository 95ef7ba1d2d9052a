// Up-down buttons, optionally bound to a digits edit: they step the number in the edit, follow the
// edit's arrow keys, and let the owner change or cancel each step before it happens. A held arrow
// repeats, and its step grows with the time held (the acceleration table).
#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <vector>

class QLineEdit;
class QTimer;
class QToolButton;

namespace platform::ui {

class SpinButton : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // From `seconds` of holding on, a step is `step` positions.
    struct Accel {
        int seconds;
        int step;
    };

    explicit SpinButton(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    void SetRange(int lower, int upper);
    [[nodiscard]] int Lower() const { return m_lower; }
    [[nodiscard]] int Upper() const { return m_upper; }
    // Position from the buddy's number, kept inside the range.
    [[nodiscard]] int GetPos() const;
    // Moves to the position and writes it into the buddy.
    void SetPos(int pos);
    // One step by delta, as the arrows and keys do.
    void Step(int delta);

    // The step sizes of a held arrow (entries in rising seconds; the default is one step of 1).
    void SetAccel(std::vector<Accel> table);
    // Time source of the acceleration (tests inject their own).
    void SetClock(Clock clock);
    // One repeat of the arrow now held, as the repeat timer does; nothing when none is held.
    void RepeatHeld();

    [[nodiscard]] QToolButton* UpButton() const { return m_up; }
    [[nodiscard]] QToolButton* DownButton() const { return m_down; }

    // Called before a step with the current position and the delta; true cancels the step.
    std::function<bool(int pos, int delta)> m_onDeltaPos;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void Press(int direction);
    void Release();
    [[nodiscard]] int HeldStep() const;

    QPointer<QLineEdit> m_buddy;
    QObject* m_buddyObject = nullptr; // compared only: the buddy may be half torn down
    QToolButton* m_up;
    QToolButton* m_down;
    QTimer* m_repeat;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
    std::vector<Accel> m_accel{{0, 1}};
    Clock m_clock = [] { return std::chrono::steady_clock::now(); };
    std::chrono::steady_clock::time_point m_pressedAt{};
    int m_held = 0; // +1 up, -1 down, 0 none
};

} // namespace platform::ui
