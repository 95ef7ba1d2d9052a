// Busy overlay: a translucent black window over the main view while a group connects or disconnects.
#pragma once

#include "common/Observer.h"

#include <QFont>
#include <QWidget>

#include <atomic>

class CConfigMan;

class CShadowDlg : public QWidget, public IObserver {
    Q_OBJECT
public:
    static constexpr int kAlpha = 200;

    // The manager gives the main view's rectangle; null uses the program's.
    explicit CShadowDlg(CConfigMan* manager = nullptr);
    ~CShadowDlg() override;

    // From the group pane's subject on any thread: code 0 shows (w = mode), code 1 hides.
    void Update(CSubject* from, int code, WPARAM wParam, LPARAM lParam) override;

    [[nodiscard]] int Mode() const { return m_nMode; }
    [[nodiscard]] bool IsShown() const { return m_bShown; }
    [[nodiscard]] QString ModeText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Apply(int code, int mode);

    CConfigMan* m_pManager;
    int m_nMode = -1;
    QFont m_font;
    bool m_bShown = false;
};
