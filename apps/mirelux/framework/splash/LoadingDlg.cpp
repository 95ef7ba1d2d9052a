/*
 * Shows the start-up splash and ends it with a code that tells the caller whether to go on: IDOK
 * to continue, IDCANCEL once an installer has taken over. The constructor completes the updater
 * functions, starts the animation and then either registers for the check's result or sets a close
 * timer. A result leads to the close timer directly, or through the question and the installer run
 * to OnInstallerEnded. Callbacks from other threads are posted to the GUI thread and hold a
 * QPointer, so one that comes after the dialog is gone does nothing.
 */
#include "framework/splash/LoadingDlg.h"

#include "framework/update/UpdaterHelper.h"
#include "common/ftp/UpdateInstall.h"
#include "common/DebugTrace.h"
#include "framework/msgbox/MSGBox.h"
#include "platform/ui/Message.h"
#include "framework/util/UtilManager.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimerEvent>

namespace {

constexpr int kSplashWidth = 500;
constexpr int kSplashHeight = 300;

} // namespace

// The functions hold the helper by reference, so it must outlive the returned struct. The ask and
// tell members stay empty for the constructor to fill.
CLoadingDlg::Updater CLoadingDlg::FromHelper(CUpdaterHelper& helper) {
    Updater u;
    u.isCheckRunning = [&helper] { return helper.IsCheckRunning(); };
    u.setNotifyWindow = [&helper](const std::function<void(std::uintptr_t)>& post) { helper.SetNotifyWindow(post); };
    u.setReadyEvent = [&helper] { helper.SetReadyEvent(); };
    u.getNewVersion = [&helper] { return helper.GetNewVersion(); };
    u.startInstaller = [&helper](std::function<void(const ftp::InstallerOutcome&)> done) {
        helper.StartInstaller(std::move(done));
    };
    u.checkBound = helper.StartupCheckBound();
    u.continueInBackground = [&helper] { helper.ContinueInBackground(); };
    return u;
}

CLoadingDlg::CLoadingDlg(Updater updater, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_updater(std::move(updater)) {
    setObjectName(QStringLiteral("101"));
    // An empty isCheckRunning stands for "no updater given". The assignment below replaces the
    // whole struct, so ask and tell are taken out first and put back; a caller may thus supply
    // just those two.
    if (!m_updater.isCheckRunning) {
        auto ask = std::move(m_updater.ask);
        auto tell = std::move(m_updater.tell);
        m_updater = FromHelper(CUpdaterHelper::GetInstance());
        m_updater.ask = std::move(ask);
        m_updater.tell = std::move(tell);
    }
    if (!m_updater.ask) {
        m_updater.ask = [](QWidget* parent, const QString& text, const QString& caption) {
            return MSGBox(parent, text, caption, MB_YESNO) == IDYES;
        };
    }
    if (!m_updater.tell) {
        m_updater.tell = [](QWidget* parent, const QString& text, const QString& caption) {
            MSGBox(parent, text, caption, MB_OK | MB_ICONWARNING);
        };
    }
    setWindowTitle(QStringLiteral("Mirelux"));
    setFixedSize(kSplashWidth, kSplashHeight);
    // paintEvent fills the whole rectangle, so Qt need not clear the background before each of the
    // frequent repaints.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Comes after the updater is complete, since it asks whether the check runs and may register
    // for its result.
    OnInitDialog();
}

CLoadingDlg::~CLoadingDlg() {
    DebugTrace("[ %s ] ", "CLoadingDlg::~CLoadingDlg");
}

void CLoadingDlg::OnInitDialog() {
    m_pTextFormat = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 13.0f, 400);
    m_pBigTextFormat = CUtilManager::D2DSetTextFormat(QStringLiteral("Arial"), 80.0f, 400);
    m_nTimer100 = startTimer(16, Qt::PreciseTimer);
    m_nTimer200 = startTimer(500);

    CUtilManager& util = CUtilManager::GetInstance();
    m_pIndicator = util.D2DGetBitmapFromPNG(102);
    // A relative path, so the file is looked for in the current working folder. If it is missing
    // or gives a null image, the built-in logo is used.
    const QFileInfo logoFile(QStringLiteral("logo.png"));
    if (logoFile.exists() && !logoFile.isDir())
        m_pLogo = CUtilManager::D2DGetBitmapFromPNG(logoFile.filePath());
    if (m_pLogo.isNull())
        m_pLogo = util.D2DGetBitmapFromPNG(5126);

    if (m_updater.isCheckRunning && m_updater.isCheckRunning()) {
        // The result comes from the check's thread; it is handled here on the GUI thread.
        QPointer<CLoadingDlg> self(this);
        m_updater.setNotifyWindow([self](std::uintptr_t wParam) {
            platform::ui::PostToGui([self, wParam] {
                // Tested on the GUI thread, where the dialog also lives and dies, so it cannot
                // vanish between this test and the call.
                if (self)
                    self->OnUpdateResult(wParam);
            });
        });
        // Must follow setNotifyWindow: a check that answers as soon as it hears that the splash is
        // ready needs the callback in place.
        m_updater.setReadyEvent();
        // A slow or silent server never holds the start longer than this.
        if (m_updater.checkBound.count() > 0)
            m_nTimerBound = startTimer(static_cast<int>(m_updater.checkBound.count()), Qt::PreciseTimer);
    } else {
        SetCloseTimer(2000);
    }
}

// Replaces a close timer that is already running, so the latest delay counts. Qt gives no timer
// the id 0, which lets 0 stand for "not running" in these members.
void CLoadingDlg::SetCloseTimer(int ms) {
    if (m_nTimer300)
        killTimer(m_nTimer300);
    m_nTimer300 = startTimer(ms, Qt::PreciseTimer);
}

// Clearing the ids makes a second call harmless and keeps it from killing a later timer that was
// given the same id.
void CLoadingDlg::KillTimers() {
    for (int* id : {&m_nTimer100, &m_nTimer200, &m_nTimer300, &m_nTimerBound}) {
        if (*id)
            killTimer(*id);
        *id = 0;
    }
}

void CLoadingDlg::OnUpdateResult(std::uintptr_t wParam) {
    // Stopped before the question is asked: timers go on firing while the message box is open, and
    // the bound would otherwise close the splash while the user is still deciding.
    if (m_nTimerBound) {
        killTimer(m_nTimerBound);
        m_nTimerBound = 0;
    }
    if (wParam != 0) {
        CUtilManager& util = CUtilManager::GetInstance();
        const QString version = QString::fromStdString(m_updater.getNewVersion ? m_updater.getNewVersion() : "");
        QString text = util.LoadLangString(50353);
        text = text.contains(QLatin1String("%s")) ? text.replace(QLatin1String("%s"), version) : text + version;
        if (m_updater.ask(this, text, util.LoadLangString(50352)) && m_updater.startInstaller) {
            // The splash stays until the installer has ended; only then is it known whether the program goes on.
            QPointer<CLoadingDlg> self(this);
            m_updater.startInstaller([self](const ftp::InstallerOutcome& outcome) {
                platform::ui::PostToGui([self, outcome] {
                    if (self)
                        self->OnInstallerEnded(outcome);
                });
            });
            return;
        }
    }
    // Reached when there is nothing to install, when the user says no, and when the updater has no
    // startInstaller.
    SetCloseTimer(100);
}

// Busy has a text of its own and the other kinds share one. The reason appears only where the text
// has a %s.
QString CLoadingDlg::NotInstalledText(const ftp::InstallerOutcome& outcome) {
    using Kind = ftp::InstallerOutcome::Kind;
    CUtilManager& util = CUtilManager::GetInstance();
    QString text = util.LoadLangString(outcome.kind == Kind::Busy ? 50386 : 50385);
    return text.replace(QLatin1String("%s"), QString::fromStdString(outcome.reason));
}

void CLoadingDlg::OnInstallerEnded(const ftp::InstallerOutcome& outcome) {
    if (outcome.kind == ftp::InstallerOutcome::Kind::Finished) {
        // The installer has taken over.
        KillTimers();
        // The timed exits end with IDOK; this code tells the caller not to go on with the start.
        done(IDCANCEL);
        return;
    }
    DebugTrace("[ %s ] The installer did not install the update: %s", "CLoadingDlg::OnInstallerEnded",
               outcome.reason.c_str());
    // The default box returns only when the user has closed it, so the closing delay begins after
    // the message has been read.
    m_updater.tell(this, NotInstalledText(outcome), CUtilManager::GetInstance().LoadLangString(50352));
    SetCloseTimer(100);
}

void CLoadingDlg::timerEvent(QTimerEvent* event) {
    const int id = event->timerId();
    if (id == m_nTimer100 && id != 0) {
        // 36 steps make a full turn, at 16 ms each about 0.58 seconds. The reset keeps the angle
        // from 0 up to but not including 360.
        m_fAngle += 10.0f;
        if (m_fAngle >= 360.0f)
            m_fAngle = 0.0f;
        update();
    } else if (id == m_nTimer200 && id != 0) {
        // The text runs through nothing, one, two and three dots, and the fourth tick clears it
        // again, so a round takes 4 * 500 ms = 2 seconds.
        if (++m_nDots == 4) {
            m_strDots.clear();
            m_nDots = 0;
        }
        if (m_nDots > 0)
            m_strDots += QLatin1Char('.');
        update();
    } else if (id == m_nTimer300 && id != 0) {
        // The timers are stopped before done(), so that none can fire on the closed dialog and end
        // it a second time.
        KillTimers();
        done(IDOK);
    } else if (id == m_nTimerBound && id != 0) {
        // No result in time: the check goes on without the splash, and so does the program.
        if (m_updater.continueInBackground)
            m_updater.continueInBackground();
        KillTimers();
        done(IDOK);
    }
}

void CLoadingDlg::keyPressEvent(QKeyEvent* event) {
    // QDialog would take Escape as a rejection and close the splash before the check has answered.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CLoadingDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(30, 30, 30));
    if (!m_pLogo.isNull())
        painter.drawImage(rect(), m_pLogo);

    // At 500 x 300 the indicator's centre lies at (125, 270); the text begins 60 pixels to its
    // right, centred on the same height.
    const int x = width() * 25 / 100;
    const int y = height() * 90 / 100;
    if (!m_pIndicator.isNull()) {
        painter.save();
        // With the origin moved to the centre first, the rotation turns the image about its own
        // middle, as its rectangle runs from -20 to 20. Without restore() the text would be moved
        // and turned as well.
        painter.translate(x, y);
        painter.rotate(m_fAngle);
        painter.drawImage(QRect(-20, -20, 40, 40), m_pIndicator);
        painter.restore();
    }
    painter.setPen(Qt::white);
    painter.setFont(m_pTextFormat);
    painter.drawText(QRect(x + 60, y - 10, 90, 20), Qt::AlignCenter, QStringLiteral("Loading %1").arg(m_strDots));
}

void CLoadingDlg::mousePressEvent(QMouseEvent* event) {
    // The splash moves when dragged anywhere on it.
    if (event->button() == Qt::LeftButton && !isMinimized() && !isMaximized()) {
        m_bDragging = true;
        // The distance from the window's corner to the grabbed point. Keeping it constant while
        // dragging stops the window from jumping to the pointer.
        m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void CLoadingDlg::mouseMoveEvent(QMouseEvent* event) {
    // The button state is tested too, so a release that never reached this window does not leave
    // it following the pointer.
    if (m_bDragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void CLoadingDlg::mouseReleaseEvent(QMouseEvent* event) {
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}
