// Start-up splash: logo, turning indicator and "Loading" while the update check runs.
#pragma once

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

class CUpdaterHelper;
namespace ftp {
struct InstallerOutcome;
}

class CLoadingDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;
    static constexpr unsigned kMsgUpdateResult = 0x0400 + 4096;

    // What the splash uses of the update check.
    struct Updater {
        std::function<bool()> isCheckRunning;
        // Registers where the check's result goes; it is called on the check's thread.
        std::function<void(std::function<void(std::uintptr_t)> post)> setNotifyWindow;
        std::function<void()> setReadyEvent;
        std::function<std::string()> getNewVersion;
        // Runs the verified installer and reports how it ended, from another thread.
        std::function<void(std::function<void(const ftp::InstallerOutcome&)> done)> startInstaller;
        // The splash waits this long for the check's result, then tells the check and goes on.
        std::chrono::milliseconds checkBound{0};
        std::function<void()> continueInBackground;
        // Asks whether to install (Yes = true); the default is the program's message box.
        std::function<bool(QWidget* parent, const QString& text, const QString& caption)> ask;
        // Says why an update was not installed; the default is the program's message box.
        std::function<void(QWidget* parent, const QString& text, const QString& caption)> tell;
    };
    [[nodiscard]] static Updater FromHelper(CUpdaterHelper& helper);

    // Without an updater the program's update check is used.
    explicit CLoadingDlg(Updater updater, QWidget* parent = nullptr);
    CLoadingDlg() : CLoadingDlg(Updater{}) {}
    ~CLoadingDlg() override;

    // WM_USER+4096: 1 = an installer is ready, 0 = nothing to install.
    void OnUpdateResult(std::uintptr_t wParam);
    // The installer run the user agreed to has ended.
    void OnInstallerEnded(const ftp::InstallerOutcome& outcome);
    // The text that says why an installer run did not install the update.
    [[nodiscard]] static QString NotInstalledText(const ftp::InstallerOutcome& outcome);

    [[nodiscard]] float Angle() const { return m_fAngle; }
    [[nodiscard]] const QString& Dots() const { return m_strDots; }
    [[nodiscard]] const QImage& Logo() const { return m_pLogo; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnInitDialog();
    void SetCloseTimer(int ms);
    void KillTimers();

    Updater m_updater;
    QFont m_pTextFormat;
    QFont m_pBigTextFormat;
    QImage m_pIndicator;
    QImage m_pLogo;
    float m_fAngle = 0.0f;
    QString m_strDots;
    int m_nDots = 0;
    int m_nTimer100 = 0;
    int m_nTimer200 = 0;
    int m_nTimer300 = 0;
    int m_nTimerBound = 0; // the wait for the check's result
    bool m_bDragging = false;
    QPoint m_dragOffset;
};
