/*
 * Turns mouse presses on four buttons into start commands for a camera's focus and zoom motors,
 * and releases into stop commands. An event filter on the buttons notes the held axis and posts
 * each command through the camera, whose answer returns to the GUI thread. The held axis is the
 * shared state: while it is set, a stop is still owed, and deactivating, hiding or destroying the
 * dialog sends it. Texts and button states are filled in at the first show, not in the
 * constructor.
 */
#include "screens/focuszoom/FocusZoomDlg.h"

#include "framework/controls/DlgCtrlId.h"

#include "model/camdata/CameraDataInfo.h"
#include "framework/util/UtilManager.h"
#include "platform/ui/Message.h"
#include "platform/ui/TextRoom.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

namespace {

// An id's index here is also its button's index in m_buttons, and the event filter reads axis and
// direction from that index: 5013 sits at 3, so it is zoom (not below 2) with direction 2 (odd).
constexpr int kButtonIds[4] = {5010, 5011, 5012, 5013};

} // namespace

CFocusZoomDlg::CFocusZoomDlg(int cameraIdx, CCameraDataInfo* camera, QWidget* parent)
    : QDialog(parent), m_nCameraIdx(cameraIdx), m_pCamera(camera) {
    SetDlgCtrlID(this, 5125);
    setWindowModality(Qt::WindowModal);
    auto* grid = new QGridLayout(this);
    const int labelIds[3] = {364, 5023, 5024};
    for (int i = 0; i < 3; ++i) {
        m_labels[std::size_t(i)] = new QLabel(this);
        SetDlgCtrlID(m_labels[std::size_t(i)], labelIds[i]);
    }
    const char* captions[4] = {"+", "-", "+", "-"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(captions[i]), this);
        SetDlgCtrlID(b, kButtonIds[i]);
        // Push buttons in a QDialog are auto-default, so Enter on a focused one would click it;
        // with this off, the key goes on to keyPressEvent.
        b->setAutoDefault(false);
        b->installEventFilter(this);
        m_buttons[std::size_t(i)] = b;
    }
    grid->addWidget(m_labels[0], 0, 0, 1, 3);
    grid->addWidget(m_labels[1], 1, 0);
    grid->addWidget(m_buttons[1], 1, 1);
    grid->addWidget(m_buttons[0], 1, 2);
    grid->addWidget(m_labels[2], 2, 0);
    grid->addWidget(m_buttons[3], 2, 1);
    grid->addWidget(m_buttons[2], 2, 2);
}

CFocusZoomDlg::~CFocusZoomDlg() {
    // The stop posted here is answered after the dialog is gone; the QPointer in Send is null by
    // then.
    StopHeld();
}

int CFocusZoomDlg::DoModal() {
    if (!CUtilManager::GetInstance().HasResourceDLL())
        return 0;
    return exec();
}

QPushButton* CFocusZoomDlg::Button(int id) const {
    for (int i = 0; i < 4; ++i)
        if (kButtonIds[i] == id)
            return m_buttons[std::size_t(i)];
    return nullptr;
}

void CFocusZoomDlg::showEvent(QShowEvent* ev) {
    if (!m_bInitDone) {
        m_bInitDone = true;
        OnInitDialog();
    }
    QDialog::showEvent(ev);
}

void CFocusZoomDlg::OnInitDialog() {
    CUtilManager& util = CUtilManager::GetInstance();
    const QImage icon = util.GetIconImage(128);
    if (!icon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    setWindowTitle(util.LoadLangString(50320));
    // The dialog is narrower than its title bar needs: it keeps the room for its caption whole.
    setMinimumWidth(std::max(minimumWidth(), platform::ui::CaptionWidth(windowTitle())));
    // An index outside 0 to 3, such as 1000, leaves all four buttons disabled whatever the
    // camera's motor flags say. The pointers are tested before they are followed.
    const bool live = m_nCameraIdx >= 0 && m_nCameraIdx < 4 && m_pCamera && m_pCamera->m_pOption;
    const bool focus = live && m_pCamera->m_pOption->m_bFocusControl.load() != 0;
    const bool zoom = live && m_pCamera->m_pOption->m_bZoomControl.load() != 0;
    m_buttons[0]->setEnabled(focus);
    m_buttons[1]->setEnabled(focus);
    m_buttons[2]->setEnabled(zoom);
    m_buttons[3]->setEnabled(zoom);
    m_labels[0]->setText(util.LoadLangString(50320));
    m_labels[1]->setText(util.LoadLangString(50321));
    m_labels[2]->setText(util.LoadLangString(50322));
}

// Direction 0 stops the axis, 1 and 2 start it for + and -: focus + goes out as value 0 with extra
// 1, zoom - as 1 with 2.
void CFocusZoomDlg::Send(int axis, int direction) {
    if (!m_pCamera)
        return;
    // The camera's sender sends it; the dialog hears back what became of it, on its own thread.
    const QPointer<CFocusZoomDlg> self(this);
    m_pCamera->PostMessageToCamera(kCmdLens, std::uint16_t(axis), std::uint32_t(direction),
                                   [self, axis, direction](int sent) {
                                       // The dialog may be gone by now: it is looked at on its thread.
                                       platform::ui::PostToGui([self, axis, direction, sent] {
                                           if (self)
                                               self->OnSent(axis, direction, sent != 0);
                                       });
                                   });
}

// An answer for one axis leaves a hold on the other alone, and a failed stop changes nothing.
void CFocusZoomDlg::OnSent(int axis, int direction, bool sent) {
    // A start that did not go out moved no lens: its release has nothing to stop.
    if (!sent && direction != 0 && m_nHeldAxis == axis)
        m_nHeldAxis = -1;
}

void CFocusZoomDlg::StopHeld() {
    if (m_nHeldAxis < 0)
        return;
    const int axis = m_nHeldAxis;
    // Cleared before sending, so that deactivate, hide and destructor following one another on
    // closing post a single stop.
    m_nHeldAxis = -1;
    Send(axis, 0);
}

bool CFocusZoomDlg::eventFilter(QObject* watched, QEvent* ev) {
    // The press and release themselves, not the button's pressed/released signals: those fire again
    // when the pointer leaves and re-enters a held button, which would stop and restart the lens.
    for (int i = 0; i < 4; ++i) {
        if (watched != m_buttons[std::size_t(i)])
            continue;
        if (!m_buttons[std::size_t(i)]->isEnabled())
            break;
        const int axis = i < 2 ? kFocus : kZoom;
        if (ev->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton) {
            // One hold is remembered at a time, so a hold on the other axis must be stopped before
            // it is overwritten.
            if (m_nHeldAxis >= 0 && m_nHeldAxis != axis)
                StopHeld();
            m_nHeldAxis = axis;
            Send(axis, i % 2 == 0 ? 1 : 2);
        } else if (ev->type() == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent*>(ev)->button() == Qt::LeftButton) {
            m_nHeldAxis = -1;
            Send(axis, 0);
        }
        break;
    }
    // The base filter returns false, so the button still receives the event and shows itself
    // pressed.
    return QDialog::eventFilter(watched, ev);
}

bool CFocusZoomDlg::event(QEvent* ev) {
    if (ev->type() == QEvent::WindowDeactivate)
        StopHeld();
    return QDialog::event(ev);
}

void CFocusZoomDlg::hideEvent(QHideEvent* ev) {
    StopHeld();
    QDialog::hideEvent(ev);
}

void CFocusZoomDlg::keyPressEvent(QKeyEvent* ev) {
    // The dialog closes only by its close box.
    if (ev->key() == Qt::Key_Return || ev->key() == Qt::Key_Enter || ev->key() == Qt::Key_Escape) {
        // QDialog's own handler would reject the dialog on Escape.
        ev->accept();
        return;
    }
    QDialog::keyPressEvent(ev);
}
