// Up-down buttons bound to a digits edit: they step the number in the edit, follow the edit's
// arrow keys, and let the owner change or cancel each step before it happens.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QLineEdit;
class QToolButton;

class SpinButton : public QWidget {
    Q_OBJECT
public:
    explicit SpinButton(QWidget* parent = nullptr);

    void SetBuddy(QLineEdit* buddy);
    void SetRange(int lower, int upper);
    // Position from the buddy's number, kept inside the range.
    [[nodiscard]] int GetPos() const;
    // Moves to the position and writes it into the buddy.
    void SetPos(int pos);
    // One step by delta, as the arrows and keys do.
    void Step(int delta);

    [[nodiscard]] QToolButton* UpButton() const { return m_up; }
    [[nodiscard]] QToolButton* DownButton() const { return m_down; }

    // Called before a step with the current position and the delta; true cancels the step.
    std::function<bool(int pos, int delta)> m_onDeltaPos;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    QPointer<QLineEdit> m_buddy;
    QObject* m_buddyObject = nullptr; // compared only: the buddy may be half torn down
    QToolButton* m_up;
    QToolButton* m_down;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
