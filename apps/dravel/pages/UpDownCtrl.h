// An up-down control without a buddy: two arrows that report a step (the up arrow raises the
// value) before the control moves its own position (WZ Isotherm, Alarm and Analysis pages).
#pragma once

#include <QWidget>

#include <functional>

class QToolButton;

class UpDownCtrl : public QWidget {
public:
    explicit UpDownCtrl(QWidget* parent = nullptr);

    void SetRange(int lower, int upper);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    void SetPos(int pos);
    int Pos() const { return m_pos; }
    // Called with the step (+1 up, -1 down) and the position before it; the position then moves
    // by the step, kept in the range.
    std::function<void(int delta, int pos)> onDeltaPos;
    // Steps as a click on an arrow does.
    void Step(int delta);

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

private:
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    int m_lower = 0;
    int m_upper = 100;
    int m_pos = 0;
};
