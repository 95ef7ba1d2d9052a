/*
 * Covers the main view with a see-through window that names the group operation in progress.
 * Update accepts the notice on whatever thread it comes and Apply makes the change on the GUI
 * thread, so the mode and the shown flag are set there and need no lock. paintEvent then draws the
 * text that ModeText picks for the mode.
 */
#include "framework/splash/ShadowDlg.h"

#include "common/DebugTrace.h"
#include "framework/config/ConfigMan.h"
#include "platform/ui/Message.h"
#include "framework/util/UtilManager.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

namespace {

// Serves the trace only; the text on the screen comes from ModeText.
const char* ModeName(int mode) {
    switch (mode) {
    case 0: return "Connect";
    case 1: return "Disconnect";
    case 2: return "Other Group Connect";
    default: return "";
    }
}

} // namespace

CShadowDlg::CShadowDlg(CConfigMan* manager)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_pManager(manager ? manager : &CConfigMan::GetInstance()) {
    setObjectName(QStringLiteral("5030"));
    // 200 / 255 is about 0.78 and applies to the whole window, so the text is slightly see-through
    // as well.
    setWindowOpacity(kAlpha / 255.0);
    m_font = QFont(QStringLiteral("Arial"));
    m_font.setPixelSize(50);
    m_font.setWeight(QFont::Bold);
    m_font.setStyleHint(QFont::SansSerif);
    DebugTrace("[ %s ] OK.", "CShadowDlg::CShadowDlg");
}

CShadowDlg::~CShadowDlg() {
    DebugTrace("[ %s ] OK.", "CShadowDlg::~CShadowDlg");
}

void CShadowDlg::Update(CSubject*, int code, WPARAM wParam, LPARAM) {
    if (code != 0 && code != 1)
        return;
    const int mode = int(wParam);
    // On the GUI thread the change is complete when Update returns; from another thread it happens
    // later, when the posted call is run.
    if (platform::ui::IsGuiThread()) {
        Apply(code, mode);
        return;
    }
    // Widgets belong to the GUI thread: the notifying thread only hands the change over.
    QPointer<CShadowDlg> self(this);
    platform::ui::PostToGui([self, code, mode] {
        if (self)
            self->Apply(code, mode);
    });
}

void CShadowDlg::Apply(int code, int mode) {
    m_nMode = mode;
    if (code == 0) {
        DebugTrace("[ %s ] %s -> SHOW", "CShadowDlg::Update", ModeName(mode));
        m_bShown = true;
        // Read at each showing, so the overlay fits a view that has moved since the last time. It
        // does not follow the view while it is up.
        setGeometry(m_pManager->m_rcView);
        show();
        raise();
        // A second show notice may bring another mode while the window is already visible, when
        // show() alone would not repaint it.
        update();
    } else {
        DebugTrace("[ %s ] %s -> HIDE", "CShadowDlg::Update", ModeName(mode));
        m_bShown = false;
        hide();
    }
}

QString CShadowDlg::ModeText() const {
    switch (m_nMode) {
    case 0: return CUtilManager::GetInstance().LoadLangString(50042);
    case 1: return CUtilManager::GetInstance().LoadLangString(50043);
    case 2: return CUtilManager::GetInstance().LoadLangString(50044);
    default: return {};
    }
}

void CShadowDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QString text = ModeText();
    const int centre = height() / 2;
    // A band of 100 pixels about the middle: at a height of 480 it runs from 190 to 290.
    QRect band(0, centre - 50, width(), 100);
    painter.setFont(m_font);
    painter.setPen(QColor(100, 100, 100));
    // The grey copy, 3 pixels to the right and down, is drawn first so that it lies under the
    // white text as its shadow.
    painter.drawText(band.translated(3, 3), Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void CShadowDlg::keyPressEvent(QKeyEvent* event) {
    // The overlay cannot be closed from the keyboard.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CShadowDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    update();
}
