#include "player/TSQPlayerDlg.h"

#include "player/PlayerTimeline.h"

#include "common/DebugTrace.h"
#include "config/ConfigMan.h"
#include "config/ScrOptionInfo.h"
#include "msgbox/MSGBox.h"
#include "util/UtilManager.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

using platform::ui::LPARAM;
using platform::ui::WPARAM;

namespace {

constexpr const char* kCtor = "CTSQPlayerDlg::CTSQPlayerDlg";
constexpr int kPlayPeriodMs = 33;
const QColor kHover(62, 122, 188);

// Play buttons in control order with the mode each sets and its symbol.
struct PlayButtonInfo {
    int control;
    int mode;
    const char* symbol;
};
constexpr std::array<PlayButtonInfo, 7> kPlayButtons{{{CTSQPlayerDlg::kBtnFirst, 0, "|<"},
                                                      {CTSQPlayerDlg::kBtnBackward, 1, "<"},
                                                      {CTSQPlayerDlg::kBtnHold, 2, "||"},
                                                      {CTSQPlayerDlg::kBtnForward, 3, ">"},
                                                      {CTSQPlayerDlg::kBtnLast, 4, ">|"},
                                                      {CTSQPlayerDlg::kBtnStepBack, 6, "<|"},
                                                      {CTSQPlayerDlg::kBtnStepForward, 5, "|>"}}};

QString ControlName(int control) {
    return QString::number(control);
}

} // namespace

CTSQPlayerDlg::CTSQPlayerDlg(int screenIdx, QString filePath, platform::ui::WindowHandle owner,
                             _scr_option_info_* option, PlayerScreenServices services)
    : QWidget(nullptr), m_services(std::move(services)), m_nScreenIdx(screenIdx), m_strFilePath(std::move(filePath)),
      m_hOwner(std::move(owner)), m_pOption(option), m_camera(screenIdx, option),
      m_strand(FormatString("[ %d ] Lifecycle", screenIdx)) {
    setObjectName(QStringLiteral("CTSQPlayerDlg%1").arg(screenIdx));
    setWindowFlag(Qt::FramelessWindowHint, true);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(kMinWidth, kMinHeight);
    setFont(QFont(QStringLiteral("Arial"), 9));
    m_camera.m_bLoop = 1;
    m_camera.SetErrorTexts([](int code) { return CUtilManager::GetSDKErrorText(code).toStdString(); });

    m_inbox = std::make_shared<platform::ui::MessageInbox>();
    m_inbox->on(kMsgUpdateSeekEdit, [this](WPARAM w, LPARAM) {
        if (w == 1 && m_pSeek && !m_pSeek->hasFocus())
            m_pSeek->setText(QString::number(m_camera.m_nCurrFrame.load()));
        return LPARAM(0);
    });
    m_inbox->on(kMsgRestoreFocus, [this](WPARAM, LPARAM) {
        setFocus(Qt::OtherFocusReason);
        return LPARAM(0);
    });
    m_inbox->on(kMsgScreenNotify, [this](WPARAM w, LPARAM l) {
        if (w == 0 && m_pOption)
            m_pOption->m_nCursorZone = 0;
        else if (w == 1 || w == 2)
            Notify(int(w), 0, l);
        return LPARAM(0);
    });
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, kCtor);
}

CTSQPlayerDlg::~CTSQPlayerDlg() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::~CTSQPlayerDlg");
    m_inbox.reset();
    if (!m_bDestroyStepsDone) {
        // Deleted without closing (program end): the close steps run here.
        m_bDestroying = true;
        if (m_pOption && m_pOption->m_pScreenWnd == this)
            m_pOption->m_pScreenWnd = nullptr;
        m_strand.Post([this] { OnDestroyOnStrand(); });
    }
    m_strand.Finish();
    m_strand.Join();
    m_camera.Detach(this);
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::~CTSQPlayerDlg");
}

int CTSQPlayerDlg::PlayMode() const {
    return m_pOption ? m_pOption->m_nPlayMode.load() : 2;
}

QAbstractButton* CTSQPlayerDlg::Button(int control) const {
    if (control == kChkLoop)
        return m_pLoop;
    for (std::size_t i = 0; i < kPlayButtons.size(); ++i)
        if (kPlayButtons[i].control == control)
            return m_playButtons[i];
    return nullptr;
}

QLineEdit* CTSQPlayerDlg::Edit(int control) const {
    switch (control) {
    case kEditSeek: return m_pSeek;
    case kEditRangeFirst: return m_pRangeFirstEdit;
    case kEditRangeLast: return m_pRangeLastEdit;
    default: return nullptr;
    }
}

QRect CTSQPlayerDlg::ViewRect() const {
    QRect v = rect();
    v.setBottom(v.bottom() - player::kStripHeight);
    return v;
}

QRect CTSQPlayerDlg::TrackRect() const {
    const QRect v = ViewRect();
    // Window-system rectangles: right edge exclusive.
    return QRect(QPoint(v.left() + player::kTrackInset, v.bottom() + 1 + 30),
                 QPoint(v.right() + 1 - player::kTrackInset - 1, v.bottom() + 1 + 30));
}

QRect CTSQPlayerDlg::CloseButtonRect() const {
    return QRect(width() - 32, 4, 26, 24);
}

QRect CTSQPlayerDlg::MenuButtonRect() const {
    return QRect(width() - 62, 4, 26, 24);
}

void CTSQPlayerDlg::BuildCommandTable() {
    ScreenCommandTable& t = m_commands;
    _scr_option_info_* o = m_pOption;
    // Every command needs an open file; the player's settings stay in its own record.
    auto open = [this](CommandState state) { return IsOpen() ? state : CommandState::Disabled(); };
    auto toggle = [this](std::atomic<int> _camera_option_info_::*flag) {
        return [this, flag](int) {
            if (!m_pOption)
                return;
            m_pOption->*flag = (m_pOption->*flag).load() ? 0 : 1;
            if (flag == &_camera_option_info_::m_bInvert)
                m_camera.SetInvert(m_pOption->m_bInvert.load());
            update();
        };
    };
    auto checked = [o, open](std::atomic<int> _camera_option_info_::*flag) {
        return [o, open, flag](int) { return open(CommandState::Check(o && (o->*flag).load() != 0)); };
    };
    t.Set(40026, toggle(&_camera_option_info_::m_bInvert), checked(&_camera_option_info_::m_bInvert));
    t.Set(40027, toggle(&_camera_option_info_::m_bMirror), checked(&_camera_option_info_::m_bMirror));
    t.Set(40028, toggle(&_camera_option_info_::m_bFlip), checked(&_camera_option_info_::m_bFlip));
    t.SetRange(
        40044, 40056,
        [this](int id) {
            m_camera.SetChangePalette(id - 40044);
            update();
        },
        [this, open](int id) { return open(CommandState::Check(m_camera.GetPaletteType() == id - 40044)); });
    // A recording has no camera to ask: the rate is the player's setting only.
    t.SetRange(
        40100, 40108,
        [o](int id) {
            if (o)
                o->m_nFrameRate = id - 40100;
        },
        [o, open](int id) { return open(CommandState::Check(o && o->m_nFrameRate.load() == id - 40100)); });
    // Commands the player never runs.
    for (int id : {40020, 40021, 40034})
        t.Set(id, {}, [](int) { return CommandState::Disabled(); });
}

void CTSQPlayerDlg::BuildCaptionMenu() {
    m_pMenu = new QMenu(this);
    m_pMenu->setObjectName(QStringLiteral("PlayerMenu"));
    auto add = [this](QMenu* menu, int id, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        a->setCheckable(true);
        connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
    };
    QMenu* palette = m_pMenu->addMenu(QStringLiteral("Palette"));
    for (int i = 0; i <= 12; ++i)
        add(palette, 40044 + i, QStringLiteral("Palette %1").arg(i + 1));
    add(m_pMenu, 40026, QStringLiteral("Invert"));
    add(m_pMenu, 40027, QStringLiteral("Mirror"));
    add(m_pMenu, 40028, QStringLiteral("Flip"));
    QMenu* rate = m_pMenu->addMenu(QStringLiteral("Frame Rate"));
    for (int i = 0; i <= 8; ++i)
        add(rate, 40100 + i, QStringLiteral("Level %1").arg(i));
    m_commands.Attach(m_pMenu);
}

bool CTSQPlayerDlg::OnCommand(int id) {
    return m_commands.Run(id);
}

bool CTSQPlayerDlg::OnInitDialog() {
    m_strFileName = m_strFilePath.mid(m_strFilePath.lastIndexOf(QLatin1Char('/')) + 1);
    m_strTitle = QString::asprintf("[ TSQ Player %d ] %s", m_nScreenIdx - 999, m_strFileName.toUtf8().constData());
    setWindowTitle(m_strTitle);
    if (m_pOption) {
        m_pOption->m_strTitle = m_strFileName;
        m_pOption->m_pScreenWnd = this;
        m_pOption->m_rcNavi = QRect(QPoint(50, 50), QPoint(199, 149));
        m_pOption->m_rcZoom = QRect(QPoint(100, 80), QSize(50, 40));
    }
    m_camera.Attach(this, "TSQPlayViewDlg");
    InitControls();
    BuildCommandTable();
    BuildCaptionMenu();

    bool open = m_camera.Connect(256, m_strFilePath) == 1;
    if (open && m_camera.m_nTotalFrames < 1) {
        // Headers without one whole frame: nothing to show.
        m_camera.StreamStopThread();
        m_camera.Close();
        open = false;
    }
    if (open) {
        m_nFrameCount = m_camera.m_nTotalFrames;
        m_nRangeFirst = 1;
        m_nRangeLast = m_nFrameCount;
        m_camera.m_nRangeFirst = 1;
        m_camera.m_nRangeLast = m_nFrameCount;
        Wake(3, kPlayPeriodMs);
        UpdateModeButtons(3);
    } else {
        m_nFrameCount = -1;
        DebugTrace("[ %d ] %s TSQ Image Open Fail.", m_nScreenIdx, "CTSQPlayerDlg::OnInitDialog");
        EnablePlayButtons(false);
        _msgbox_params_ box;
        box.hwndOwner = this;
        box.lpszText = QStringLiteral("TSQ Open Fail.");
        box.lpszCaption = QStringLiteral("TSQ Player");
        box.dwStyle = MB_OK | MB_ICONWARNING;
        PostMSGBox(box);
    }
    UpdateLayout();
    if (m_pOption) {
        _environment_info_ env = m_pOption->GetEnvInfo();
        env.m_strOutputPath = CUtilManager::GetExeFolder();
        m_pOption->SetEnvInfo(env);
        CConfigMan& manager = CConfigMan::GetInstance();
        const QString root = CConfigMan::DriveRootOf(env.m_strOutputPath);
        if (!manager.FindWatchDrive(root))
            manager.InsertWatchDrive(root);
    }
    return true;
}

void CTSQPlayerDlg::InitControls() {
    for (std::size_t i = 0; i < kPlayButtons.size(); ++i) {
        auto* b = new QPushButton(QString::fromLatin1(kPlayButtons[i].symbol), this);
        b->setObjectName(ControlName(kPlayButtons[i].control));
        b->setFixedSize(36, 26);
        b->setFocusPolicy(Qt::NoFocus);
        const int control = kPlayButtons[i].control;
        connect(b, &QPushButton::clicked, this, [this, control] { SetPlayMode(control); });
        m_playButtons[i] = b;
    }
    m_pLoop = new QCheckBox(QStringLiteral("Loop"), this);
    m_pLoop->setObjectName(ControlName(kChkLoop));
    m_pLoop->setChecked(true);
    m_pLoop->setFocusPolicy(Qt::NoFocus);
    connect(m_pLoop, &QCheckBox::clicked, this, [this] { SetPlayMode(kChkLoop); });
    for (int id : {int(kEditSeek), int(kEditRangeFirst), int(kEditRangeLast)}) {
        auto* e = new QLineEdit(this);
        e->setObjectName(ControlName(id));
        e->hide();
        e->installEventFilter(this);
        (id == kEditSeek ? m_pSeek : id == kEditRangeFirst ? m_pRangeFirstEdit : m_pRangeLastEdit) = e;
    }
    connect(m_pSeek, &QLineEdit::textChanged, this, [this] { OnChangeSeekEdit(); });
}

void CTSQPlayerDlg::PlaceControls() {
    const QRect v = ViewRect();
    const int trackY = v.bottom() + 1 + 30;
    const QRect t = TrackRect();
    const int w = m_playButtons[2]->width();
    const int xc = (t.left() + t.right() + 1) / 2 - w / 2;
    const int y = trackY + 40;
    const int xs[5] = {xc - 2 * w, xc - w, xc, xc + w, xc + 2 * w};
    for (int i = 0; i < 5; ++i)
        m_playButtons[std::size_t(i)]->move(xs[i], y);
    m_playButtons[5]->move(v.left() + 10, trackY - 15);
    m_playButtons[6]->move(v.right() + 1 - m_playButtons[6]->width() - 10, trackY - 15);
    m_pLoop->adjustSize();
    m_pLoop->move(15, height() - 30);
    for (auto* b : m_playButtons)
        b->show();
    m_pLoop->show();
}

void CTSQPlayerDlg::UpdateLayout() {
    PlaceControls();
    if (m_pOption)
        m_pOption->m_rcView = ViewRect();
    CalcTimelineRects();
    update();
}

void CTSQPlayerDlg::Wake(int mode, int period) {
    m_camera.m_nStreamPeriod = period;
    if (m_pOption)
        m_pOption->m_nPlayMode = mode;
    m_camera.m_wakeEvent.set();
}

void CTSQPlayerDlg::UpdateModeButtons(int mode) {
    m_playButtons[3]->setEnabled(mode != 3);
    m_playButtons[1]->setEnabled(mode != 1);
    m_playButtons[2]->setEnabled(mode == 1 || mode == 3 || mode == 8);
}

void CTSQPlayerDlg::EnablePlayButtons(bool enable) {
    if (!enable) {
        for (auto* b : m_playButtons)
            b->setEnabled(false);
        return;
    }
    for (auto* b : m_playButtons)
        b->setEnabled(true);
    UpdateModeButtons(PlayMode());
}

void CTSQPlayerDlg::HideEditBoxes() {
    for (QLineEdit* e : {m_pSeek, m_pRangeFirstEdit, m_pRangeLastEdit})
        if (e && e->isVisible())
            e->hide();
    m_bSeekTyping = false;
}

void CTSQPlayerDlg::SetPlayMode(int control) {
    HideEditBoxes();
    if (!IsOpen() && control != kChkLoop)
        return;
    const bool loop = m_pLoop->isChecked();
    switch (control) {
    case kBtnFirst: Wake(0, kPlayPeriodMs); break;
    case kBtnBackward:
        if (m_camera.m_nCurrFrame.load() == 1 && !loop)
            break;
        Wake(1, m_camera.m_nStreamPeriod.load() < 0 ? kPlayPeriodMs : m_camera.m_nStreamPeriod.load());
        break;
    case kBtnHold:
        m_camera.m_nStreamPeriod = kPlayPeriodMs;
        if (m_pOption)
            m_pOption->m_nPlayMode = 2;
        break;
    case kBtnForward:
        if (m_camera.m_nCurrFrame.load() == m_nFrameCount && !loop)
            break;
        Wake(3, m_camera.m_nStreamPeriod.load() < 0 ? kPlayPeriodMs : m_camera.m_nStreamPeriod.load());
        break;
    case kBtnLast: Wake(4, kPlayPeriodMs); break;
    case kBtnStepBack: Wake(6, kPlayPeriodMs); break;
    case kBtnStepForward: Wake(5, kPlayPeriodMs); break;
    case kChkLoop: m_camera.m_bLoop = loop ? 1 : 0; break;
    default: break;
    }
    if (control != kChkLoop && m_nFrameCount != 1)
        UpdateModeButtons(PlayMode());
    platform::ui::PostMessage(m_inbox, kMsgRestoreFocus);
}

void CTSQPlayerDlg::StepIfMany(int control) {
    if (m_nFrameCount > 1)
        SetPlayMode(control);
}

void CTSQPlayerDlg::OnChangeSeekEdit() {
    if (!m_bSeekTyping || !IsOpen())
        return;
    Wake(8, -1);
    m_camera.m_nCurrFrame = player::ClampSeek(player::ParseTyped(m_pSeek->text()), m_nFrameCount);
    Wake(7, kPlayPeriodMs);
    EnablePlayButtons(m_nFrameCount != 1);
}

void CTSQPlayerDlg::ApplyRangeEdit(int control) {
    QLineEdit* e = Edit(control);
    const int n = player::ParseTyped(e->text());
    e->hide();
    if (!IsOpen())
        return;
    if (control == kEditRangeFirst) {
        m_nRangeFirst = player::ClampRangeFirst(n, m_nRangeLast);
        m_camera.m_nRangeFirst = m_nRangeFirst;
    } else {
        m_nRangeLast = player::ClampRangeLast(n, m_nRangeFirst, m_nFrameCount);
        m_camera.m_nRangeLast = m_nRangeLast;
    }
    CalcTimelineRects();
    update();
    setFocus(Qt::OtherFocusReason);
}

bool CTSQPlayerDlg::eventFilter(QObject* watched, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(ev);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (watched == m_pSeek) {
            if (enter || key->key() == Qt::Key_Escape) {
                HideEditBoxes();
                setFocus(Qt::OtherFocusReason);
                return true;
            }
            if (!m_bSeekTyping && IsOpen()) {
                // The first key holds playback while the user types.
                m_bSeekTyping = true;
                m_camera.m_nStreamPeriod = kPlayPeriodMs;
                if (m_pOption)
                    m_pOption->m_nPlayMode = 2;
                EnablePlayButtons(m_nFrameCount != 1);
            }
        } else if (watched == m_pRangeFirstEdit || watched == m_pRangeLastEdit) {
            if (enter) {
                ApplyRangeEdit(watched == m_pRangeFirstEdit ? kEditRangeFirst : kEditRangeLast);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                static_cast<QWidget*>(watched)->hide();
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, ev);
}

void CTSQPlayerDlg::keyPressEvent(QKeyEvent* ev) {
    switch (ev->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: ev->accept(); return; // never close the player
    case Qt::Key_F: StepIfMany(kBtnStepForward); break;
    case Qt::Key_B: StepIfMany(kBtnStepBack); break;
    default: break;
    }
    QWidget::keyPressEvent(ev);
}

// ---------------------------------------------------------------- stream notifications

void CTSQPlayerDlg::Update(CSubject*, int code, WPARAM wParam, LPARAM lParam) {
    // Stream thread: nothing of the frame is kept here; the GUI thread reads the published frame.
    switch (code) {
    case CCameraDataInfo::kFrame: {
        if (!m_bSeekTyping)
            platform::ui::PostMessage(m_inbox, kMsgUpdateSeekEdit, 1);
        Notify(0, 0, 0);
        break;
    }
    case CCameraDataInfo::kPlayEnd: {
        platform::ui::WindowHandle h = m_inbox;
        platform::ui::PostToGui([h, this] {
            if (h.lock())
                EnablePlayButtons(m_nFrameCount != 1);
        });
        break;
    }
    case CCameraDataInfo::kStartDone: {
        // The image size travels with the notice; the option record is the GUI thread's to write.
        platform::ui::WindowHandle h = m_inbox;
        const QSize image{int(wParam), int(lParam)};
        platform::ui::PostToGui([h, this, image] {
            if (!h.lock())
                return;
            if (m_pOption) {
                m_pOption->m_nImageWidth = image.width();
                m_pOption->m_nImageHeight = image.height();
            }
            UpdateLayout();
        });
        break;
    }
    default: break;
    }
    RequestRepaint();
}

void CTSQPlayerDlg::RequestRepaint() {
    if (!m_bRepaintPosted.exchange(true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bRepaintPosted = false;
                update();
            },
            Qt::QueuedConnection);
}

// ---------------------------------------------------------------- painting

void CTSQPlayerDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    std::shared_ptr<const PublishedFrame> frame;
    {
        // The stream thread holds the frame lock while it makes a frame: a busy lock keeps the
        // last picture instead of waiting.
        std::shared_lock lock(m_camera.FrameLock(), std::try_to_lock);
        if (lock.owns_lock() && IsOpen())
            frame = m_camera.NewestFrame();
    }
    if (frame && frame->HasImage()) {
        const int w = frame->width, h = frame->height;
        if (frame->paletted.size() >= std::size_t(w) * std::size_t(h) * 4)
            m_lastPicture = QImage(frame->paletted.data(), w, h, w * 4, QImage::Format_RGB32).copy();
        m_nShownFrame = frame->frameIndex;
        m_strFrameTime =
            QString::asprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", frame->time.wYear, frame->time.wMonth, frame->time.wDay,
                              frame->time.wHour, frame->time.wMinute, frame->time.wSecond);
        m_dwFrameRequesters = frame->recordMask;
    }
    DrawView(p, frame.get());
    CalcTimelineRects();
    DrawTimeline(p);
}

void CTSQPlayerDlg::DrawView(QPainter& p, const PublishedFrame*) {
    const QRect v = ViewRect();
    p.fillRect(v, Qt::black);
    QRect area = v;
    if (m_bPanelsShown)
        area.adjust(0, kCaptionHeight, -90, -std::max(100, v.height() - v.height() * 85 / 100));
    if (!m_lastPicture.isNull() && IsOpen()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(area, m_lastPicture);
        // Frame time and requesters, left of the right panel and above the bottom panel.
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(Qt::white);
        const int dx = m_bPanelsShown ? 90 : 0;
        const int dy = m_bPanelsShown ? v.bottom() + 1 - area.bottom() - 1 : 0;
        p.drawText(QRect(QPoint(v.right() + 1 - 160 - dx, v.bottom() + 1 - 30 - dy), QSize(150, 20)),
                   Qt::AlignLeft | Qt::AlignVCenter, m_strFrameTime);
        p.drawText(
            QRect(QPoint(v.left() + 10, v.bottom() + 1 - 30 - dy), QPoint(v.right() - 160 - dx, v.bottom() - 10 - dy)),
            Qt::AlignLeft | Qt::AlignVCenter, player::FormatRecordMask(m_dwFrameRequesters));
    } else {
        QFont f(QStringLiteral("Arial"));
        f.setPixelSize(30);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        QRect box(0, 0, 400, 100);
        box.moveCenter(v.center());
        p.setPen(QColor(100, 100, 100));
        p.drawText(box.translated(2, 2), Qt::AlignCenter, QStringLiteral("Not Open TSQ File."));
        p.setPen(QColor(230, 230, 230));
        p.drawText(box, Qt::AlignCenter, QStringLiteral("Not Open TSQ File."));
    }
    if (m_bPanelsShown) {
        p.fillRect(QRect(v.left(), v.top(), v.width(), kCaptionHeight), QColor(45, 45, 48));
        p.fillRect(QRect(QPoint(v.right() + 1 - 90, v.top() + kCaptionHeight), QPoint(v.right(), v.bottom())),
                   QColor(45, 45, 48));
        p.fillRect(QRect(QPoint(v.left(), area.bottom() + 1), QPoint(v.right() - 90, v.bottom())), QColor(45, 45, 48));
        // Menu and close buttons of the caption.
        const QRect m = MenuButtonRect();
        p.setPen(QPen(Qt::white, 2));
        for (int i = 0; i < 3; ++i)
            p.drawLine(m.left() + 6, m.top() + 7 + 5 * i, m.right() - 6, m.top() + 7 + 5 * i);
        const QRect c = CloseButtonRect();
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(c.topLeft() + QPoint(7, 6), c.bottomRight() - QPoint(7, 6));
        p.drawLine(QPoint(c.right() - 7, c.top() + 6), QPoint(c.left() + 7, c.bottom() - 6));
    }
    DrawCaption(p);
}

void CTSQPlayerDlg::DrawCaption(QPainter& p) {
    const QRect icon = CaptionIconRect();
    p.setPen(Qt::NoPen);
    p.setBrush(IsOpen() ? kHover : QColor(120, 120, 120));
    p.drawEllipse(icon.adjusted(6, 4, -6, -4));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    QRect title(QPoint(35, 0), QPoint(width() - 1 - (m_bPanelsShown ? 330 : 0), 29));
    const QFontMetrics fm(f);
    p.setPen(Qt::white);
    const bool tooLong = fm.horizontalAdvance(m_strTitle) > title.width();
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               tooLong ? fm.elidedText(m_strTitle, Qt::ElideNone, title.width() - 12) : m_strTitle);
    if (tooLong)
        p.drawText(QRect(QPoint(title.right() - 12, title.top()), QPoint(title.right() + 10, title.bottom())),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("..."));
}

void CTSQPlayerDlg::CalcTimelineRects() {
    const QRect t = TrackRect();
    const int left = t.left(), right = t.right() + 1;
    const int y0 = ViewRect().bottom() + 1;
    const int n = m_nFrameCount;
    const int cur = std::clamp(m_camera.m_nCurrFrame.load(), 1, std::max(n, 1));
    auto X = [&](int frame) { return player::FrameX(left, right, frame, n); };
    const int xf = X(m_nRangeFirst), xl = X(m_nRangeLast) - 1, xc = X(cur);
    m_rcBand = QRect(QPoint(X(m_nRangeFirst), y0 + 27), QPoint(X(m_nRangeLast) - 1, y0 + 32));
    m_rcFirstHandle = QRect(QPoint(xf - 5, y0 + 42), QPoint(xf + 4, y0 + 49));
    m_rcLastHandle = QRect(QPoint(xl - 5, y0 + 42), QPoint(xl + 4, y0 + 49));
    m_rcThumb = QRect(QPoint(xc - 5, y0 + 21), QPoint(xc + 4, y0 + 39));
    m_rcFirstLabel = QRect(QPoint(xf - 15, y0 + 54), QPoint(xf + 14, y0 + 67));
    m_rcLastLabel = QRect(QPoint(xl - 15, y0 + 54), QPoint(xl + 14, y0 + 67));
    player::SeparateLabels(m_rcFirstLabel, m_rcLastLabel);
    const QFontMetrics fm(font());
    const QString total = QStringLiteral(" / %1").arg(std::max(n, 0));
    const int totalW = fm.horizontalAdvance(total);
    const int boxW = fm.horizontalAdvance(QStringLiteral("9999"));
    const int totalRight = width() - 10;
    m_rcCounter = QRect(QPoint(totalRight - totalW - boxW, y0 + 90), QPoint(totalRight - totalW - 1, y0 + 109));
}

void CTSQPlayerDlg::DrawTimeline(QPainter& p) {
    const QRect strip(QPoint(0, ViewRect().bottom() + 1), QPoint(width() - 1, height() - 1));
    p.fillRect(strip, palette().window());
    const QColor text = palette().windowText().color();
    const QRect t = TrackRect();
    p.setPen(QPen(QColor(80, 80, 80), 1));
    p.drawLine(t.left(), t.top(), t.right(), t.top());
    p.setFont(font());
    const int cur = m_camera.m_nCurrFrame.load();
    if (m_nFrameCount > 1) {
        const bool drag = m_bDragThumb || m_bDragBand || m_bDragFirst || m_bDragLast;
        p.setPen(text);
        p.drawText(m_rcFirstLabel, Qt::AlignCenter, QString::number(m_nRangeFirst));
        p.drawText(m_rcLastLabel, Qt::AlignCenter, QString::number(m_nRangeLast));
        const QColor band(140, 140, 140);
        p.setPen(m_bHoverBand ? text : QColor(Qt::black));
        p.setBrush(m_bHoverBand ? kHover : band);
        p.drawRect(m_rcBand.adjusted(0, 0, -1, -1));
        p.setPen(m_bHoverThumb ? text : QColor(Qt::black));
        p.setBrush(m_bHoverThumb ? kHover : QColor(230, 230, 230));
        p.drawRect(m_rcThumb.adjusted(0, 0, -1, -1));
        auto handle = [&](const QRect& r, bool hover) {
            const int x = r.left() + 5, top = r.top();
            QPainterPath path;
            path.moveTo(x, top);
            path.lineTo(x - 5, top + 8);
            path.lineTo(x + 5, top + 8);
            path.closeSubpath();
            p.setPen(hover ? QPen(text) : QPen(Qt::NoPen));
            p.setBrush(hover ? kHover : band);
            p.drawPath(path);
            if (hover)
                p.drawLine(x, top, x, top - 10);
        };
        const bool overlap = m_rcFirstHandle.intersects(m_rcLastHandle) && m_nRangeLast == m_nFrameCount;
        handle(m_rcFirstHandle, m_bHoverFirst);
        if (!overlap || m_bHoverFirst)
            handle(m_rcLastHandle, m_bHoverLast);
        if (!drag) {
            p.setBrush(Qt::NoBrush);
            p.setPen(kHover);
            for (const QRect& r : {m_rcFirstLabel, m_rcLastLabel})
                if (r.contains(m_ptMouse))
                    p.drawRect(r.adjusted(-2, -2, 1, 1));
        }
        p.setPen(text);
        p.drawText(QRect(QPoint(m_rcThumb.center().x() - 15, strip.top() + 1),
                         QPoint(m_rcThumb.center().x() + 14, strip.top() + 19)),
                   Qt::AlignCenter, QString::number(cur));
    }
    p.setPen(text);
    p.setBrush(Qt::NoBrush);
    p.drawText(m_rcCounter, Qt::AlignRight | Qt::AlignVCenter, QString::number(IsOpen() ? cur : 0));
    p.drawText(QRect(QPoint(m_rcCounter.right() + 1, m_rcCounter.top()), QPoint(width() - 11, m_rcCounter.bottom())),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" / %1").arg(std::max(m_nFrameCount, 0)));
    const bool drag = m_bDragThumb || m_bDragBand || m_bDragFirst || m_bDragLast;
    if (!drag && m_rcCounter.contains(m_ptMouse)) {
        p.setPen(kHover);
        p.drawRect(m_rcCounter.adjusted(-10, 0, -1, -1));
    }
}

// ---------------------------------------------------------------- window

void CTSQPlayerDlg::resizeEvent(QResizeEvent* ev) {
    QWidget::resizeEvent(ev);
    UpdateLayout();
}

void CTSQPlayerDlg::moveEvent(QMoveEvent* ev) {
    QWidget::moveEvent(ev);
    if (m_pOption)
        m_pOption->m_ptScreen = pos();
}

void CTSQPlayerDlg::MenuBtnClose() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::MenuBtnClose");
    platform::ui::PostMessage(m_hOwner, kMsgUIThreadNotify, WPARAM(m_nScreenIdx));
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::MenuBtnClose");
}

void CTSQPlayerDlg::MenuBtnFullScreen() {
    m_bFullScreen = !m_bFullScreen;
    if (m_pOption)
        m_pOption->m_bEnlarged = m_bFullScreen ? 1 : 0;
    if (m_bFullScreen) {
        m_rcSaved = geometry();
        QScreen* s = screen();
        if (s)
            setGeometry(s->geometry());
    } else {
        setGeometry(m_rcSaved);
    }
    show();
    update();
}

void CTSQPlayerDlg::closeEvent(QCloseEvent* ev) {
    // The widget stays (hidden) until its strand has stopped the stream; then it deletes itself.
    ev->ignore();
    if (m_bDestroying.exchange(true))
        return;
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::OnClose");
    if (m_pOption && m_pOption->m_pScreenWnd == this)
        m_pOption->m_pScreenWnd = nullptr;
    hide();
    m_strand.Post([this] { OnDestroyOnStrand(); });
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::OnClose");
}

void CTSQPlayerDlg::OnDestroyOnStrand() {
    DebugTrace("[ %d ] [ %s ] Start.", m_nScreenIdx, "CTSQPlayerDlg::OnDestroy");
    if (!m_camera.m_endedEvent.isSet())
        m_camera.m_stopEvent.set();
    m_camera.StreamStopThread();
    m_camera.Detach(this);
    m_camera.Close();
    m_bDestroyStepsDone = true;
    DebugTrace("[ %d ] [ %s ] End.", m_nScreenIdx, "CTSQPlayerDlg::OnDestroy");
    m_strand.Finish();
    if (m_inbox) {
        platform::ui::WindowHandle h = m_inbox;
        CTSQPlayerDlg* self = this;
        platform::ui::PostToGui([h, self] {
            if (h.lock())
                delete self;
        });
    }
}

// ---------------------------------------------------------------- mouse

void CTSQPlayerDlg::enterEvent(QEnterEvent* ev) {
    m_bMouseInside = true;
    QWidget::enterEvent(ev);
}

void CTSQPlayerDlg::leaveEvent(QEvent* ev) {
    m_bMouseInside = false;
    if (m_pOption)
        m_pOption->m_nCursorZone = 0;
    m_ptMouse = QPoint(-1, -1);
    update();
    QWidget::leaveEvent(ev);
}

void CTSQPlayerDlg::SetBorderCursorZone(QPoint p) {
    if (!m_pOption)
        return;
    const int b = kBorderWidth, r = width() - 1, btm = height() - 1;
    int zone = 0;
    if (m_bMouseInside) {
        const bool left = p.x()<b, top = p.y() < b, right = p.x()> r - b, bottom = p.y() > btm - b;
        zone = left && top       ? 5
               : right && top    ? 6
               : left && bottom  ? 7
               : right && bottom ? 8
               : left            ? 1
               : top             ? 2
               : right           ? 3
               : bottom          ? 4
                                 : 0;
    }
    m_pOption->m_nCursorZone = zone;
    static const Qt::CursorShape shapes[9] = {Qt::ArrowCursor,     Qt::SizeHorCursor,   Qt::SizeVerCursor,
                                              Qt::SizeHorCursor,   Qt::SizeVerCursor,   Qt::SizeFDiagCursor,
                                              Qt::SizeBDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor};
    setCursor(shapes[zone]);
}

bool CTSQPlayerDlg::HitTestFrameBorder(QPoint p) {
    if (m_bFullScreen)
        return false;
    const int b = kBorderWidth, r = width() - 1, btm = height() - 1;
    const bool left = p.x()<b, top = p.y() < b, right = p.x()> r - b, bottom = p.y() > btm - b;
    Qt::Edges edges;
    if (left)
        edges |= Qt::LeftEdge;
    if (right)
        edges |= Qt::RightEdge;
    if (top)
        edges |= Qt::TopEdge;
    if (bottom)
        edges |= Qt::BottomEdge;
    if (!edges)
        return false;
    if (m_services.startSystemDrag)
        return m_services.startSystemDrag(this, edges);
    return windowHandle() && windowHandle()->startSystemResize(edges);
}

bool CTSQPlayerDlg::DragByTimeline(QPoint p) {
    if (m_bFullScreen || p.y() < height() - player::kStripHeight)
        return false;
    if (m_services.startSystemDrag)
        return m_services.startSystemDrag(this, {});
    return windowHandle() && windowHandle()->startSystemMove();
}

void CTSQPlayerDlg::mouseMoveEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    m_ptMouse = p;
    if (!m_bFullScreen)
        SetBorderCursorZone(p);
    if (IsOpen() && m_nFrameCount > 1) {
        m_bHoverThumb = m_rcThumb.contains(p) || m_bDragThumb;
        m_bHoverBand =
            m_rcBand.contains(p) ? !(m_bHoverThumb || m_bDragThumb || m_bDragFirst || m_bDragLast) : m_bDragBand;
        m_bHoverLast =
            m_rcLastHandle.contains(p) ? (!m_rcFirstHandle.contains(p) || m_nRangeLast != m_nFrameCount) : m_bDragLast;
        m_bHoverFirst = m_rcFirstHandle.contains(p) ? !m_bHoverLast : m_bDragFirst;
        const QRect t = TrackRect();
        const int at = player::FrameAt(t.left(), t.right() + 1, p.x(), m_nFrameCount);
        if (m_bDragThumb) {
            m_camera.m_nCurrFrame = std::clamp(at, 1, m_nFrameCount);
            Wake(7, kPlayPeriodMs);
            EnablePlayButtons(m_nFrameCount != 1);
        }
        if (m_bDragFirst) {
            m_nRangeFirst = at < 1 ? 1 : at + 1 > m_nRangeLast ? m_nRangeLast - 1 : at;
            m_camera.m_nRangeFirst = m_nRangeFirst;
        }
        if (m_bDragLast) {
            m_nRangeLast = at > m_nFrameCount ? m_nFrameCount : at - 1 < m_nRangeFirst ? m_nRangeFirst + 1 : at;
            m_camera.m_nRangeLast = m_nRangeLast;
        }
        if (m_bDragBand) {
            const player::Range r = player::DragBand(at, m_nBandA, m_nBandB, m_nFrameCount);
            m_nRangeFirst = r.first;
            m_nRangeLast = r.last;
            m_camera.m_nRangeFirst = r.first;
            m_camera.m_nRangeLast = r.last;
        }
        CalcTimelineRects();
    }
    update();
}

void CTSQPlayerDlg::mousePressEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    m_ptMouse = p;
    if (ev->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        HideEditBoxes();
        if (!IsOpen() || ViewRect().contains(p))
            m_bPanelsShown = !m_bPanelsShown;
        update();
        return;
    }
    if (ev->button() != Qt::LeftButton)
        return;
    if (IsOpen() && CaptionIconRect().contains(p)) {
        // The release toggles the tool panels, also when the cursor has left the icon.
        m_bIconPressed = true;
        return;
    }
    if (m_rcCounter.contains(p) && IsOpen()) {
        m_pSeek->setGeometry(m_rcCounter);
        m_pSeek->setText(QString::number(m_camera.m_nCurrFrame.load()));
        m_pSeek->show();
        m_pSeek->setFocus(Qt::MouseFocusReason);
    } else if (m_pSeek->isVisible()) {
        m_pSeek->hide();
        m_bSeekTyping = false;
    }
    if (m_nFrameCount > 1 && m_rcFirstLabel.contains(p)) {
        m_pRangeFirstEdit->setGeometry(m_rcFirstLabel);
        m_pRangeFirstEdit->setText(QString::number(m_nRangeFirst));
        m_pRangeFirstEdit->show();
        m_pRangeFirstEdit->setFocus(Qt::MouseFocusReason);
    } else if (m_pRangeFirstEdit->isVisible()) {
        m_pRangeFirstEdit->hide();
    }
    if (m_nFrameCount > 1 && m_rcLastLabel.contains(p)) {
        m_pRangeLastEdit->setGeometry(m_rcLastLabel);
        m_pRangeLastEdit->setText(QString::number(m_nRangeLast));
        m_pRangeLastEdit->show();
        m_pRangeLastEdit->setFocus(Qt::MouseFocusReason);
    } else if (m_pRangeLastEdit->isVisible()) {
        m_pRangeLastEdit->hide();
    }
    if (HitTestFrameBorder(p))
        return;
    if (!AnyTimelineHover() && DragByTimeline(p))
        return;
    if (m_bPanelsShown && CloseButtonRect().contains(p)) {
        MenuBtnClose();
        return;
    }
    if (m_bPanelsShown && MenuButtonRect().contains(p)) {
        m_pMenu->popup(mapToGlobal(MenuButtonRect().bottomLeft()));
        return;
    }
    if (m_bHoverThumb)
        m_bDragThumb = true;
    else if (m_bHoverFirst)
        m_bDragFirst = true;
    else if (m_bHoverLast)
        m_bDragLast = true;
    else if (m_bHoverBand) {
        const QRect t = TrackRect();
        const int at = player::FrameAt(t.left(), t.right() + 1, p.x(), m_nFrameCount);
        m_bDragBand = true;
        m_nBandA = at - m_nRangeFirst;
        m_nBandB = m_nRangeLast - at;
    }
}

void CTSQPlayerDlg::mouseReleaseEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    if (ev->button() != Qt::LeftButton)
        return;
    if (!m_pSeek->isVisible() && !m_pRangeFirstEdit->isVisible() && !m_pRangeLastEdit->isVisible())
        setFocus(Qt::MouseFocusReason);
    if (m_bIconPressed) {
        m_bIconPressed = false;
        m_bPanelsShown = !m_bPanelsShown;
        update();
        return;
    }
    if (m_bDragThumb || m_bDragFirst || m_bDragLast || m_bDragBand) {
        m_bDragThumb = m_bDragFirst = m_bDragLast = m_bDragBand = false;
        CalcTimelineRects();
        m_bHoverThumb = m_rcThumb.contains(p);
        m_bHoverFirst = m_rcFirstHandle.contains(p);
        m_bHoverLast = m_rcLastHandle.contains(p);
        m_bHoverBand = m_rcBand.contains(p) && !m_bHoverThumb;
        m_nBandA = m_nBandB = 0;
    }
    update();
}

void CTSQPlayerDlg::mouseDoubleClickEvent(QMouseEvent* ev) {
    const QPoint p = ev->position().toPoint();
    const int mode = PlayMode();
    QAbstractButton* disabled = mode == 1                               ? Button(kBtnBackward)
                                : mode == 3                             ? Button(kBtnForward)
                                : (mode == 0 || mode == 2 || mode == 4) ? Button(kBtnHold)
                                                                        : nullptr;
    if (disabled && disabled->geometry().contains(p))
        return;
    if (ViewRect().contains(p) && !AnyTimelineHover())
        MenuBtnFullScreen();
}

QWidget* MakeTSQPlayerScreen(int index, const QString& path, const platform::ui::WindowHandle& owner,
                             _scr_option_info_* option) {
    auto* dlg = new CTSQPlayerDlg(index, path, owner, option);
    dlg->resize(640, 600);
    dlg->OnInitDialog();
    return dlg;
}
