#include "DravelDlg.h"

#include "FindCameraDlg.h"
#include "IpAddressCtrl.h"
#include "pages/PageKit.h"
#include "pages/WzPageParts.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/ExeDir.h"
#include "platform/sys/ThreadName.h"
#include "platform/sys/UserFile.h"
#include "qv_link/QvLink.h"
#include "platform/ui/TextRoom.h"
#include "common/ThreadSafety.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <sys/socket.h>

// The images are compiled into a static library: register them before the first use.
static void InitDravelResources() {
    Q_INIT_RESOURCE(dravel);
}

using wzpage::Byte;
using wzpage::U16;
using wzpage::U32;
namespace field = qvlink::wire::info;

namespace {

const QString kInitializeQuestion = QStringLiteral("Do you want to initialize the camera?");

constexpr std::size_t kRawBufferBytes = 0x180800;
constexpr std::size_t kImageBufferBytes = 0xC0400;
constexpr std::size_t kTableEntries = 65536;
constexpr int kWatchdogMs = 2500;
constexpr std::uint32_t kThreadWaitMs = 1000;
constexpr const char* kProfileSection = "VQV SDK";
constexpr const char* kProfileAddress = "CAM IP";

const QString kErrorMessage = QStringLiteral("Error Message");
const QString kErrorNotification = QStringLiteral("Error Notification");
const QString kImageAdjustments = QStringLiteral("Image Adjustments");

// The address check of the Connect button: 7 to 15 characters, digits and exactly three dots,
// no run of more than three digits.
bool IsValidAddressText(const QString& text) {
    if (text.size() < 7 || text.size() > 15)
        return false;
    int dots = 0, run = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('.')) {
            ++dots;
            run = 0;
        } else if (c.isDigit() && c.unicode() < 128) {
            if (++run > 3)
                return false;
        } else {
            return false;
        }
    }
    return dots == 3;
}

// Tab images of bitmap 133: 16-pixel cells side by side, magenta transparent.
QList<QIcon> TabIcons() {
    QList<QIcon> icons;
    QImage strip(QStringLiteral(":/dravel/images/133.png"));
    if (strip.isNull())
        return icons;
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x)
            if ((strip.pixel(x, y) & 0xFFFFFFu) == 0xFF00FFu)
                strip.setPixel(x, y, 0);
    for (int x = 0; x + 16 <= strip.width(); x += 16)
        icons.push_back(QIcon(QPixmap::fromImage(strip.copy(x, 0, 16, strip.height()))));
    return icons;
}

// The dialog that holds a camera connection now, for the end of a process that exits behind its back.
std::atomic<CDravelDlg*> g_running{nullptr};

} // namespace

// One posted notification of the receive thread: the message as the thread would have sent it,
// plus owned copies of what the handler reads.
struct CDravelDlg::Notice {
    std::uint64_t serial = 0;
    unsigned msg = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    bool hasRecord = false;
    IRF_IR_CAM_DATA_T record{};
    RangeTable ranges;
    bool hasRanges = false;
    QString boxText; // a box the thread asks for
};

CDravelDlg::CDravelDlg(CDravelApp& app, QWidget* parent)
    : QDialog(parent), m_tabOne(*this, &m_pageLog), m_tabTwo(*this, &m_pageLog), m_tabThree(*this, &m_pageLog),
      m_tabFour(*this, &m_pageLog), m_tabPalette(*this, &m_pageLog), m_tabUpdate(*this, &m_pageLog),
      m_tabAlarm(*this, &m_pageLog), m_tabSpot(*this, &m_pageLog), m_tabIsotherm(*this, &m_pageLog),
      m_rvDisplay(*this, &m_pageLog), m_rvVideoSize(*this, &m_pageLog), m_rvVideo(*this, &m_pageLog),
      m_rvImage(*this, &m_pageLog), m_rvImage21(*this, &m_pageLog), m_rvNuc(*this, &m_pageLog),
      m_rvNetwork(*this, &m_pageLog), m_rvAlarmOut(*this, &m_pageLog), m_rvAlarmConfig(*this, &m_pageLog),
      m_rvCorrect(*this, &m_pageLog), m_rvSystem(*this, &m_pageLog), m_app(app),
      m_inbox(std::make_shared<platform::ui::MessageInbox>()) {
    // The posting machinery is made here, on the GUI thread, before the receive thread posts through it.
    platform::ui::PostToGui([] {});
    InitDravelResources();
    setObjectName(QStringLiteral("102"));
    setWindowTitle(QStringLiteral("Dravel"));
    setWindowIcon(QIcon(QStringLiteral(":/dravel/images/142.png")));
    m_strAddress = CDravelApp::GetProfileString(kProfileSection, kProfileAddress);

    auto dispatch = [this](std::unique_ptr<Notice> notice) { HandleNotice(std::move(notice)); };
    m_inbox->onValue<std::unique_ptr<Notice>>(kWmCameraNotify, dispatch);
    m_inbox->onValue<std::unique_ptr<Notice>>(kWmSelectImagePage, dispatch);

    m_watchdog.setSingleShot(true);
    m_watchdog.setInterval(kWatchdogMs);
    connect(&m_watchdog, &QTimer::timeout, this, [this] { OnTimer(0); });

    // Buffers of the connection record, allocated once.
    m_rx.raw.assign(kRawBufferBytes / 2, 0);
    m_rx.grey.assign(kImageBufferBytes, 0);
    m_rx.staging.assign(IRF_STAGING_SIZE, 0);
    std::memset(&m_camData, 0, sizeof m_camData);
    m_camData.pFrame = m_rx.raw.data();
    m_camData.frameCapacity = static_cast<std::uint32_t>(kImageBufferBytes);
    m_camData.pStaging = m_rx.staging.data();
    auto* block = reinterpret_cast<std::uint8_t*>(&m_cameraInfo);
    block[14] = 1;
    block[12] = 100;
    m_camData.cameraInfo = m_cameraInfo;

    BuildControls();
    InitPages();

    m_wzTabs->setEnabled(false);
    m_wzTabs->hide();
    m_rvTabs->setEnabled(false);
    m_rvTabs->show();
    SetAddressText(m_strAddress);
    LoadCompanyInfo();
    m_btnInit->setEnabled(false);
    LoadLogo();
    setWindowTitle(QStringLiteral("Dravel (Version : %1)").arg(m_app.VersionText()));

    g_running = this;
}

CDravelDlg::~CDravelDlg() {
    CDravelDlg* self = this;
    g_running.compare_exchange_strong(self, nullptr);
    m_watchdog.stop();
    // The program ends: what the pages still await is told to no one.
    m_waitHandlers.clear();
    // The connection ends before the buffers the thread writes go.
    Disconnect();
    JoinLateThread();
}

void CDravelDlg::done(int result) {
    m_watchdog.stop();
    m_waitHandlers.clear();
    Disconnect();
    JoinLateThread();
    QDialog::done(result);
}

void CDravelDlg::BuildControls() {
    auto* root = new QVBoxLayout(this);

    auto* connection = new QGroupBox(QStringLiteral("Camera Connection"), this);
    auto* row = new QHBoxLayout(connection);
    row->addWidget(new QLabel(QStringLiteral("Camera IP"), connection));
    m_ipCtrl = new CIPAddressCtrl(connection);
    m_ipCtrl->setObjectName(QStringLiteral("1021"));
    row->addWidget(m_ipCtrl);
    m_btnConnect = new QPushButton(QStringLiteral("Connect"), connection);
    m_btnConnect->setObjectName(QStringLiteral("1022"));
    m_btnFind = new QPushButton(QStringLiteral("Find Camera"), connection);
    m_btnFind->setObjectName(QStringLiteral("1078"));
    platform::ui::GiveTextRoom(m_btnFind);
    m_btnInit = new QPushButton(QStringLiteral("Initialized"), connection);
    m_btnInit->setObjectName(QStringLiteral("1117"));
    row->addWidget(m_btnConnect);
    row->addWidget(m_btnFind);
    row->addWidget(m_btnInit);
    row->addStretch(1);
    m_btnLogo = new QPushButton(connection);
    m_btnLogo->setObjectName(QStringLiteral("1095"));
    m_btnLogo->setFixedSize(160, 40);
    m_btnLogo->setFlat(true);
    row->addWidget(m_btnLogo);
    root->addWidget(connection);

    auto* set = new QGroupBox(QStringLiteral("Camera Set"), this);
    auto* setLayout = new QVBoxLayout(set);
    m_placeholder = new QWidget(set);
    m_placeholder->setObjectName(QStringLiteral("1000"));
    m_placeholder->setMinimumSize(760, 520);
    setLayout->addWidget(m_placeholder);
    root->addWidget(set);

    // Both tab sets lie over the placeholder; one is shown at a time.
    auto* over = new QGridLayout(m_placeholder);
    over->setContentsMargins(0, 0, 0, 0);
    m_wzTabs = new QTabWidget(m_placeholder);
    m_wzTabs->setObjectName(QStringLiteral("WzTabs"));
    m_rvTabs = new QTabWidget(m_placeholder);
    m_rvTabs->setObjectName(QStringLiteral("RvTabs"));
    over->addWidget(m_wzTabs, 0, 0);
    over->addWidget(m_rvTabs, 0, 0);

    connect(m_btnConnect, &QPushButton::clicked, this, [this] { OnConnect(); });
    connect(m_btnFind, &QPushButton::clicked, this, [this] { OnFindCamera(); });
    connect(m_btnInit, &QPushButton::clicked, this, [this] { OnInitializeCamera(); });
    connect(m_btnLogo, &QPushButton::clicked, this, [this] { OnLogo(); });
}

void CDravelDlg::InitPages() {
    m_rvImage.hide();
    m_rvImage21.hide();
    m_rvTabs->addTab(&m_rvDisplay, QStringLiteral("Display"));
    m_rvTabs->addTab(&m_rvVideoSize, QStringLiteral("Video Size"));
    m_rvTabs->addTab(&m_rvVideo, QStringLiteral("Video"));
    m_rvTabs->addTab(&m_rvImage, kImageAdjustments);
    m_rvTabs->addTab(&m_rvNuc, QStringLiteral("NUC"));
    m_rvTabs->addTab(&m_rvNetwork, QStringLiteral("Network"));
    m_rvTabs->addTab(&m_rvAlarmOut, QStringLiteral("Alarm"));
    m_rvTabs->addTab(&m_rvAlarmConfig, QStringLiteral("Alarm Config"));
    m_rvTabs->addTab(&m_rvCorrect, QStringLiteral("Correction"));
    m_rvTabs->addTab(&m_rvSystem, QStringLiteral("System"));
    m_rvImage21.setParent(m_placeholder);
    m_rvImage21.hide();

    const QList<QIcon> icons = TabIcons();
    CStandInPage* wz[] = {&m_tabOne,     &m_tabTwo,   &m_tabThree, &m_tabFour,
                          &m_tabPalette, &m_tabAlarm, &m_tabSpot,  &m_tabIsotherm};
    const char* captions[] = {"Video", "Display", "Comm", "System", "Palette", "Alarm", "Analysis", "Isotherm"};
    for (int i = 0; i < 8; ++i)
        m_wzTabs->addTab(wz[i], i < icons.size() ? icons[i] : QIcon(), QString::fromLatin1(captions[i]));
    m_wzTabs->addTab(&m_tabUpdate, QStringLiteral("Update"));
    m_wzTabs->setCurrentIndex(0);
    m_rvTabs->setCurrentIndex(0);
    // Every tab of either set in view: the page area is at least as wide as the longer tab row
    // (plus the frame the row sits in), and no caption is shortened.
    int row = 0;
    for (QTabWidget* tabs : {m_wzTabs, m_rvTabs}) {
        tabs->setElideMode(Qt::ElideNone);
        row = std::max(row, tabs->tabBar()->sizeHint().width());
    }
    m_placeholder->setMinimumWidth(std::max(m_placeholder->minimumWidth(), row + 8));

    // Contract step 1.
    const IRF_CAMERA_INFO_T start = m_cameraInfo;
    for (CStandInPage* page : WzInfoPages())
        page->SetCameraInfo(start);

    m_rvDisplay.m_nDisplayIcon = 1;
    m_rvDisplay.m_nCenter = 0;
    m_rvDisplay.m_nIndicator = 1;
    m_rvDisplay.m_nColorBar = m_rvDisplay.m_nTempInfo = m_rvDisplay.m_nROI = m_rvDisplay.m_nCorrectionInfo =
        m_rvDisplay.m_nTransparency = m_rvDisplay.m_nTempUnit = 0;
    m_rvDisplay.UpdateControls();
    m_rvVideoSize.InitDefaults();
    m_rvVideo.m_nBrightness = m_rvVideo.m_nContrast = 0;
    m_rvVideo.m_nZoom = m_rvVideo.m_nRotation = m_rvVideo.m_nPalette = m_rvVideo.m_nInvert = 0;
    m_rvVideo.UpdateControls();
    m_rvImage.m_nAGCMode = 1;
    m_rvImage.m_nManualMax = m_rvImage.m_nManualMin = 0;
    m_rvImage.m_nNoiseFilter = 3;
    m_rvImage.m_nEdgeFilter = 1;
    m_rvImage.m_nNR1Strength = m_rvImage.m_nNR2Strength = m_rvImage.m_nEEStrength = 2;
    m_rvImage.UpdateControls();
    m_rvImage21.m_nAGCMode = 0;
    m_rvImage21.m_nNoiseFilter = 3;
    m_rvImage21.m_nEdgeFilter = 1;
    m_rvImage21.m_nNR1Strength = m_rvImage21.m_nNR2Strength = m_rvImage21.m_nEEStrength = 2;
    m_rvImage21.UpdateControls();
    m_rvNuc.m_nNucMode = 1;
    m_rvNuc.m_nNucTime = 0;
    m_rvNuc.m_nNucThreshold = 2;
    m_rvNuc.UpdateControls();
    m_rvNetwork.m_nDHCP = 0;
    m_rvNetwork.m_dwIPAddress = 0xC0A80064u;
    m_rvNetwork.m_dwSubnetMask = 0xFFFFFF00u;
    m_rvNetwork.m_dwGateway = 0xC0A80001u;
    m_rvNetwork.UpdateControls();
    for (int i = 0; i < 2; ++i)
        m_rvAlarmOut.m_nAlarmType[i] = m_rvAlarmOut.m_nAlarmMode[i] = m_rvAlarmOut.m_nAlarmDuration[i] =
            m_rvAlarmOut.m_nAlarmRemote[i] = 0;
    m_rvAlarmOut.UpdateControls();
    std::memset(m_rvAlarmConfig.m_alarms, 0, sizeof m_rvAlarmConfig.m_alarms);
    m_rvAlarmConfig.UpdateControls();
    m_rvCorrect.InitDefaults();
    m_rvSystem.m_nTempRange = m_rvSystem.m_nTempRangeIndex = 0;
    m_rvSystem.m_nTvMode = 0;
    m_rvSystem.m_nHdmiMode = 5;
    m_rvSystem.m_nProtocol = 0;
    m_rvSystem.m_nCameraId = 1;
    m_rvSystem.m_nBaudRate = 2;
    m_rvSystem.m_nIsoMode = m_rvSystem.m_nIsoTransparency = 0;
    m_rvSystem.m_nIsoMaxTemp = m_rvSystem.m_nIsoMinTemp = 0;
    m_rvSystem.m_clrBelow = m_rvSystem.m_clrInterval = m_rvSystem.m_clrAbove = 0;
    m_rvSystem.UpdateControls();
}

void CDravelDlg::FillPages(const IRF_CAMERA_INFO_T& info, std::uint32_t systemWord) {
    const std::uint8_t model = info.modelCode;
    if (model < 0x20) {
        m_wzTabs->setTabVisible(6, model > 10);
        m_wzTabs->setTabVisible(7, model > 10);
        for (CStandInPage* page : WzInfoPages())
            page->SetCameraInfo(info);
        return;
    }
    m_rvDisplay.SetCameraInfo(info);
    m_rvVideoSize.SetCameraInfo(info);
    m_rvVideo.SetCameraInfo(info);
    // The AGC mode and filters, on the image page of the camera's model.
    auto takeImageSettings = [&info](auto& page) {
        page.m_nAGCMode = Byte(info, field::kAgcMode);
        page.m_nNoiseFilter = Byte(info, field::kImageFilter);
        page.m_nEdgeFilter = Byte(info, field::kEdgeFilter);
        page.m_nNR1Strength = Byte(info, field::kNr1Strength);
        page.m_nNR2Strength = Byte(info, field::kNr2Strength);
        page.m_nEEStrength = Byte(info, field::kEeStrength);
        page.UpdateControls();
    };
    if (model == 0x20) {
        m_rvImage.m_nManualMax = U16(info, field::kManualMax);
        m_rvImage.m_nManualMin = U16(info, field::kManualMin);
        takeImageSettings(m_rvImage);
    } else {
        takeImageSettings(m_rvImage21);
    }
    m_rvNuc.m_nNucMode = Byte(info, field::kNucMode);
    m_rvNuc.m_nNucTime = Byte(info, field::kNucTime);
    m_rvNuc.m_nNucThreshold = Byte(info, field::kNucThreshold);
    m_rvNuc.UpdateControls();
    m_rvNetwork.m_nDHCP = Byte(info, field::kDhcp);
    m_rvNetwork.m_dwIPAddress = U32(info, field::kIpAddress);
    m_rvNetwork.m_dwSubnetMask = U32(info, field::kSubnetMask);
    m_rvNetwork.m_dwGateway = U32(info, field::kGateway);
    m_rvNetwork.UpdateControls();
    for (int i = 0; i < 2; ++i) {
        m_rvAlarmOut.m_nAlarmType[i] = Byte(info, field::kAlarmOutput.at(i));
        m_rvAlarmOut.m_nAlarmMode[i] = Byte(info, field::kAlarmOutput.at(i) + 1);
        m_rvAlarmOut.m_nAlarmDuration[i] = Byte(info, field::kAlarmOutput.at(i) + 2);
        m_rvAlarmOut.m_nAlarmRemote[i] = Byte(info, field::kAlarmOutput.at(i) + 3);
    }
    m_rvAlarmOut.UpdateControls();
    m_rvAlarmConfig.SetCameraInfo(info);
    m_rvCorrect.SetCameraInfo(info);
    m_rvSystem.SetCameraInfo(info, systemWord < 0x01000200u);
}

void CDravelDlg::HandOverImage(const CameraImage& image) {
    if (m_cameraInfo.modelCode < 0x20) {
        for (CStandInImagePage* page :
             {static_cast<CStandInImagePage*>(&m_tabSpot), static_cast<CStandInImagePage*>(&m_tabAlarm)}) {
            page->SetImageData(image.grey.data(), image.palette.data(), image.width, image.height);
            page->DrawImage();
        }
        return;
    }
    if (m_rvAlarmConfig.m_pRoiSetupDlg->IsOpen())
        m_rvAlarmConfig.m_pRoiSetupDlg->SetImage(image.grey.data(), image.palette.data());
    if (m_rvSystem.m_pMotorizedDlg->IsOpen())
        m_rvSystem.m_pMotorizedDlg->SetImage(image.grey.data(), image.palette.data());
}

std::array<CStandInPage*, 7> CDravelDlg::WzInfoPages() {
    return {&m_tabOne, &m_tabTwo, &m_tabThree, &m_tabFour, &m_tabAlarm, &m_tabSpot, &m_tabIsotherm};
}

// ---- page services

bool CDravelDlg::SendMessage(std::uint32_t type, std::uint16_t code, std::uint16_t value, std::uint32_t p1,
                             std::int32_t p2, std::int32_t p3) {
    // Without a socket the library would answer 1 and send nothing.
    if (m_hSocket.load() == IRF_INVALID_SOCKET)
        return false;
    Relay(m_serial.load(), [this, type, code, value, p1, p2, p3](IRF_SOCKET sock) {
        SendMessageToCamera(sock, &m_hTimer, type, code, value, p1, p2, p3);
    });
    return true;
}

void CDravelDlg::SendFromReceiveThread(std::uint64_t serial, std::uint32_t type) {
    Relay(serial, [this, type](IRF_SOCKET sock) { SendMessageToCamera(sock, &m_hTimer, type, 0, 0, 0, 0, 0); });
}

void CDravelDlg::Relay(std::uint64_t serial, std::function<void(IRF_SOCKET)> send) {
    qv::MutexLock lock(m_relayLock);
    if (!m_relay)
        return; // no connection
    // A send that fails, or misses the library's deadline, ends the connection: the receive thread
    // sees it lost, and the dialog tells the user so.
    m_relay->Post([this, serial, send = std::move(send)] {
        const IRF_SOCKET sock = m_hSocket.load();
        if (sock != IRF_INVALID_SOCKET && serial == m_serial.load())
            send(sock);
    });
}

void CDravelDlg::StopRelay() {
    std::unique_ptr<CSerialQueue> relay;
    {
        qv::MutexLock lock(m_relayLock);
        relay = std::move(m_relay);
    }
    // What is still queued belongs to the ended connection and sends nothing; a send under way ends
    // soon, the socket being shut down by now.
    if (relay)
        relay->Stop();
}

void CDravelDlg::ExpectAnswer(std::uint16_t code) {
    qv::MutexLock lock(m_answerLock);
    const auto wait = m_answers.waits.find(m_answers.opening);
    const std::uint64_t number = wait == m_answers.waits.end() ? 0 : m_answers.opening;
    m_answers.sent.push_back({code, number});
    if (number != 0)
        ++wait->second.unanswered;
}

void CDravelDlg::ForgetAnswer(std::uint16_t code) {
    qv::MutexLock lock(m_answerLock);
    auto& list = m_answers.sent;
    const auto it = std::find_if(list.rbegin(), list.rend(), [code](const SentSetting& s) { return s.code == code; });
    if (it == list.rend())
        return;
    if (auto wait = m_answers.waits.find(it->wait); wait != m_answers.waits.end())
        --wait->second.unanswered;
    list.erase(std::next(it).base());
}

bool CDravelDlg::SendCommand(std::uint16_t code, std::int16_t p1, std::uint32_t p2, std::uint32_t p3,
                             std::uint32_t p4) {
    ExpectAnswer(code);
    const bool sent = SendMessage(_IRF_SET_CAM_DATA, code, static_cast<std::uint16_t>(p1), p2,
                                  static_cast<std::int32_t>(p3), static_cast<std::int32_t>(p4));
    if (!sent)
        ForgetAnswer(code);
    return sent;
}

void CDravelDlg::BeginAnswers() {
    qv::MutexLock lock(m_answerLock);
    m_answers.opening = m_answers.nextWait++;
    m_answers.waits[m_answers.opening] = AnswerWait{};
}

void CDravelDlg::AwaitAnswers(QObject* page, std::function<void(SettingAnswer)> done) {
    // A camera answers each setting at once; one that has not answered within this bound is told as
    // not answering (a refusal that comes later is still told, by the dialog).
    constexpr int kAnswerBoundMs = 5000;
    std::uint64_t wait = 0;
    bool answered = false;
    {
        qv::MutexLock lock(m_answerLock);
        wait = std::exchange(m_answers.opening, 0);
        const auto it = m_answers.waits.find(wait);
        if (it == m_answers.waits.end())
            return; // its connection ended meanwhile
        it->second.awaited = true;
        answered = it->second.unanswered == 0;
    }
    m_waitHandlers[wait] = WaitHandler{page, std::move(done)};
    if (answered) {
        // Told in its turn, after the answers of earlier waits already on their way.
        Post(m_serial.load(), kWmCameraNotify, kNotifyAnswered, static_cast<std::intptr_t>(wait));
        return;
    }
    QTimer::singleShot(kAnswerBoundMs, this, [this, wait] { EndWait(wait, true); });
}

void CDravelDlg::EndWait(std::uint64_t number, bool silent) {
    SettingAnswer answer;
    {
        qv::MutexLock lock(m_answerLock);
        const auto it = m_answers.waits.find(number);
        if (it == m_answers.waits.end())
            return; // told already, or its connection ended
        if (silent) {
            answer.kind = SettingAnswer::Kind::Silent;
            // What it still awaits is no page's now: the dialog tells a refusal of it.
            for (SentSetting& s : m_answers.sent)
                if (s.wait == number)
                    s.wait = 0;
        } else if (it->second.reason) {
            answer.kind = SettingAnswer::Kind::Refused;
            answer.reason = *it->second.reason;
        }
        m_answers.waits.erase(it);
    }
    const auto handler = m_waitHandlers.find(number);
    if (handler == m_waitHandlers.end())
        return;
    const WaitHandler h = std::move(handler->second);
    m_waitHandlers.erase(handler);
    if (h.page && h.done)
        h.done(answer);
}

bool CDravelDlg::OnAnswer(std::uint64_t serial, std::uint16_t code, std::uint16_t reason, bool refused) {
    std::int64_t loose = 0;
    std::uint64_t answered = 0;
    {
        qv::MutexLock lock(m_answerLock);
        auto& list = m_answers.sent;
        const auto it = std::find_if(list.begin(), list.end(), [code](const SentSetting& s) { return s.code == code; });
        if (it == list.end())
            return false;
        const std::uint64_t number = it->wait;
        list.erase(it);
        const auto wait = m_answers.waits.find(number);
        if (wait != m_answers.waits.end()) {
            AnswerWait& w = wait->second;
            --w.unanswered;
            if (refused && !w.reason)
                w.reason = reason;
            if (w.unanswered == 0 && w.awaited)
                answered = number;
        } else if (refused) {
            loose = ++m_answers.refusals;
        }
    }
    if (answered != 0)
        Post(serial, kWmCameraNotify, kNotifyAnswered, static_cast<std::intptr_t>(answered));
    if (loose != 0)
        Post(serial, kWmCameraNotify, kNotifyRefused, static_cast<std::intptr_t>(loose << 16 | reason));
    return refused;
}

void CDravelDlg::ShowRefusal(std::int64_t number, std::uint16_t reason) {
    {
        qv::MutexLock lock(m_answerLock);
        // One box tells the refusals come so far.
        if (number <= m_answers.told)
            return;
        m_answers.told = m_answers.refusals;
    }
    pagekit::Box(this, pagekit::RefusalText(reason), QStringLiteral("Warning Message"), pagekit::BoxIcon::Warning);
}

bool CDravelDlg::SendUserPalette(const std::uint8_t* message) {
    if (!message)
        return false;
    if (m_hSocket.load() == IRF_INVALID_SOCKET)
        return false;
    // The camera answers the palette with the message's packet id: the send is told by that answer, as
    // a send that never left (the camera stopped reading, the connection lost) gets none.
    ExpectAnswer(qvlink::wire::packet::kPalette);
    Relay(m_serial.load(), [this, copy = std::vector<std::uint8_t>(message, message + IRF_PALETTE_MSG_SIZE)](
                               IRF_SOCKET sock) { SendPaletteMessage(sock, &m_hTimer, copy.data()); });
    return true;
}

bool CDravelDlg::SendFirmwareBlock(const std::uint8_t* record) {
    if (!record)
        return false;
    const IRF_SOCKET sock = m_hSocket.load();
    return sock != IRF_INVALID_SOCKET && SendFirmwareMessage(sock, &m_hTimer, IRF_PACKET_MAGIC, record) == IRF_OK;
}

// ---- connection

void CDravelDlg::OnConnect() {
    std::uint8_t f[4];
    m_ipCtrl->GetAddress(f[0], f[1], f[2], f[3]);
    m_strAddress = QString::asprintf("%d.%d.%d.%d", f[0], f[1], f[2], f[3]);
    CDravelApp::WriteProfileString(kProfileSection, kProfileAddress, m_strAddress);
    if (!IsValidAddressText(m_strAddress)) {
        pagekit::Box(this, QStringLiteral("Failed to check IP validity!"), kErrorMessage);
        return;
    }
    if (m_nConnected == 0) {
        SetBusy(true);
        m_watchdog.start();
        m_btnConnect->setEnabled(false);
        if (!Connect())
            return;
        // The address stays that of the camera the connection is for until it ends.
        m_ipCtrl->SetReadOnly(true);
        m_rvTabs->setEnabled(false);
        m_rvTabs->show();
        m_wzTabs->setEnabled(false);
        m_wzTabs->hide();
        m_btnFind->setEnabled(false);
        m_btnInit->setEnabled(true);
        SendMessage(_IRF_CMD_41, 0, 0, 0, 0, 0);
        SendMessage(_IRF_REQ_CAM_DATA, 0, 0, 0, 0, 0);
        return;
    }
    m_nConnected = 0;
    if (m_hSocket.load() != IRF_INVALID_SOCKET)
        Disconnect();
    m_wzTabs->setCurrentIndex(0);
    m_rvTabs->setCurrentIndex(0);
    ShowIdleControls();
}

bool CDravelDlg::Connect() {
    JoinLateThread();
    IRF_SOCKET sock = IRF_INVALID_SOCKET;
    IRF_RESULT_T result;
    {
        const QByteArray address = m_strAddress.toLatin1();
        const QByteArray port = m_strPort.toLatin1();
        result = OpenConnect(&sock, &m_hTimer, address.constData(), port.constData(), 2, 1);
        m_hSocket.store(result == IRF_OK ? sock : IRF_INVALID_SOCKET);
    }
    if (result == IRF_OK) {
        // A program can be ended by exit() behind its back (its window system's connection lost: Qt
        // ends the process there and then). The connection and its threads end first, before what
        // the camera library made for them is destroyed: registered once that exists, so it runs before.
        static const bool atExit = std::atexit([] {
                                       if (CDravelDlg* dlg = g_running.exchange(nullptr))
                                           dlg->EndConnection();
                                   }) == 0;
        (void)atExit;
        std::fill(m_rx.staging.begin(), m_rx.staging.end(), 0);
        m_camData.stagingPending = 0;
        m_camData.stagingOffset = 0;
        StartReceiveThread();
        return true;
    }
    if (sock != IRF_INVALID_SOCKET) {
        // Any other result left a socket open: close it with its keep-alive.
        CloseConnect(&sock, m_hTimer);
        m_hTimer = nullptr;
    }
    m_watchdog.stop();
    Disconnect();
    m_nConnected = 0;
    ShowIdleControls();
    m_btnConnect->setEnabled(true);
    SetBusy(false);
    pagekit::Box(this, QStringLiteral("No response from host!!\nCheck the camera's network status or camera IP."),
                 kErrorMessage);
    return false;
}

bool CDravelDlg::StartReceiveThread() {
    if (m_receiveThread.joinable() || m_hSocket.load() == IRF_INVALID_SOCKET)
        return false;
    m_stopThread = false;
    m_threadEnded.reset();
    {
        // An image notification of the last connection may have been dropped on its way.
        qv::MutexLock lock(m_imageLock);
        m_newestImage.reset();
        m_imagePosted = false;
    }
    const std::uint64_t serial = ++m_serial;
    {
        qv::MutexLock lock(m_relayLock);
        m_relay = std::make_unique<CSerialQueue>("DravelRelay");
    }
    m_receiveThread = std::thread([this, serial] {
        platform::SetCurrentThreadName("DravelReceive");
        ReceiveLoop(serial);
        m_threadEnded.set();
    });
    return true;
}

void CDravelDlg::Disconnect() {
    // The RV sub-dialogs show the stream of this connection: they close with it (their pages go
    // grey with the tabs, and a new connection streams only to a dialog opened for it).
    m_rvAlarmConfig.m_pRoiSetupDlg->hide();
    m_rvSystem.m_pMotorizedDlg->hide();
    // So does the question about the camera, as its Cancel.
    if (m_bCameraQuestion)
        for (QMessageBox* box : findChildren<QMessageBox*>())
            if (box->isVisible() && box->text() == kInitializeQuestion)
                box->close();
    // No answer comes now: each page still awaiting one is told so once the connection has ended,
    // and the dialog's steps of the end are done (its page may tell the user).
    for (auto& [number, handler] : std::exchange(m_waitHandlers, {})) {
        (void)number;
        if (handler.page && handler.done)
            QTimer::singleShot(0, handler.page.data(), [done = std::move(handler.done)] {
                done(SettingAnswer{SettingAnswer::Kind::Lost, 0});
            });
    }
    EndConnection();
}

void CDravelDlg::EndConnection() {
    // No answer comes on a connection that ends; the waits of its pages end untold.
    {
        qv::MutexLock lock(m_answerLock);
        m_answers.sent.clear();
        m_answers.waits.clear();
        m_answers.opening = 0;
    }
    // Everything the ending connection still has on its way to the GUI is dropped.
    ++m_serial;
    m_stopThread = true;
    const IRF_SOCKET sock = m_hSocket.load();
    // A close does not wake a blocked receive here; a shutdown does.
    if (sock != IRF_INVALID_SOCKET && sock >= 0)
        ::shutdown(static_cast<int>(sock), SHUT_RDWR);
    // A firmware transfer ends with its connection (its send fails now that the socket is shut down).
    m_tabUpdate.StopWorker();
    StopRelay();
    bool ended = true;
    if (m_receiveThread.joinable()) {
        ended = m_threadEnded.wait(kThreadWaitMs);
        if (ended)
            m_receiveThread.join();
    }
    if (!ended) {
        // The thread may still read the socket: it is closed once the thread is joined, so that no
        // read ever reaches a reused descriptor.
        platform::DebugOutput("[ Dravel ] The receive thread did not end in time; it is joined later.");
        // It may still send through m_hTimer, which stays as it is until the thread is joined.
        m_lateThread = std::move(m_receiveThread);
        m_lateSocket = sock;
        m_hSocket.store(IRF_INVALID_SOCKET);
        return;
    }
    if (sock != IRF_INVALID_SOCKET) {
        IRF_SOCKET closing = sock;
        CloseConnect(&closing, m_hTimer);
    }
    m_hTimer = nullptr;
    m_hSocket.store(IRF_INVALID_SOCKET);
}

void CDravelDlg::JoinLateThread() {
    if (!m_lateThread.joinable())
        return;
    m_lateThread.join();
    if (m_lateSocket != IRF_INVALID_SOCKET)
        CloseConnect(&m_lateSocket, m_hTimer);
    m_lateSocket = IRF_INVALID_SOCKET;
    m_hTimer = nullptr;
}

void CDravelDlg::OnTimer(int id) {
    if (id != 0 || m_nConnected != 0)
        return;
    SetBusy(false);
    m_watchdog.stop();
    Disconnect();
    m_btnConnect->setText(QStringLiteral("Connect"));
    m_ipCtrl->SetReadOnly(false);
    m_nConnected = 0;
    pagekit::Box(this,
                 QStringLiteral("The connection failed:\n  1.This is probably due to network problems.\n  2.Your "
                                "camera already connected in another software.\n\nPlease disconnect it and try it "
                                "again."),
                 kErrorNotification, pagekit::BoxIcon::Stop);
    m_btnConnect->setEnabled(true);
    m_btnFind->setEnabled(true);
    m_btnInit->setEnabled(false);
}

void CDravelDlg::ShowIdleControls() {
    m_btnConnect->setText(QStringLiteral("Connect"));
    m_ipCtrl->SetReadOnly(false);
    m_rvTabs->setEnabled(false);
    m_rvTabs->show();
    m_wzTabs->setEnabled(false);
    m_wzTabs->hide();
    m_btnFind->setEnabled(true);
    m_btnInit->setEnabled(false);
}

void CDravelDlg::DisconnectSequence() {
    Disconnect();
    m_nConnected = 0;
    ShowIdleControls();
}

void CDravelDlg::SetBusy(bool busy) {
    m_nBusy = busy ? 1 : 0;
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

// ---- notifications

void CDravelDlg::HandleNotice(std::unique_ptr<Notice> notice) {
    if (!notice || notice->serial != m_serial.load())
        return;
    if (notice->wParam == kNotifyNotUnderstood) {
        // The camera is there and answers: the watchdog's box about the network would mislead.
        SetBusy(false);
        m_watchdog.stop();
        DisconnectSequence();
        pagekit::Box(this, notice->boxText, kErrorNotification);
        m_btnConnect->setEnabled(true);
        return;
    }
    if (!notice->boxText.isEmpty()) {
        pagekit::Box(this, notice->boxText, kErrorMessage);
        return;
    }
    if (notice->msg == kWmSelectImagePage) {
        OnSelectImagePage(static_cast<std::uint8_t>(notice->wParam));
        return;
    }
    if (notice->wParam == kNotifyBlock && notice->hasRecord) {
        m_cameraInfo = notice->record.cameraInfo;
        if (notice->hasRanges)
            m_app.SetRangeTable(notice->ranges);
        m_systemWord = notice->record.systemValue;
    }
    OnCameraNotify(notice->wParam, notice->lParam);
}

void CDravelDlg::OnCameraNotify(std::uintptr_t wParam, std::intptr_t lParam) {
    switch (wParam) {
    case kNotifyImage: {
        std::shared_ptr<const CameraImage> image;
        {
            qv::MutexLock lock(m_imageLock);
            image = std::move(m_newestImage);
            m_imagePosted = false;
        }
        if (image)
            HandOverImage(*image);
        break;
    }
    case kNotifyBlock:
        if (lParam == 1) {
            FillPages(m_cameraInfo, m_systemWord);
            const bool wz = m_cameraInfo.modelCode < 0x20;
            m_wzTabs->setVisible(wz);
            m_wzTabs->setEnabled(wz);
            m_rvTabs->setVisible(!wz);
            m_rvTabs->setEnabled(!wz);
            SetBusy(false);
            m_watchdog.stop();
            m_btnConnect->setText(QStringLiteral("Disconnect"));
            m_nConnected = 1;
        } else {
            // The camera answered: the watchdog's box about the network must not follow this one.
            m_watchdog.stop();
            SetBusy(false);
            DisconnectSequence();
            m_btnConnect->setEnabled(true);
            pagekit::Box(this,
                         QStringLiteral("PC's data version is less than camera version!\nPlease, should you upgrade "
                                        "to the new pc software? "),
                         kErrorNotification);
        }
        break;
    case kNotifySystem: break;
    case kNotifyRefused: ShowRefusal(lParam >> 16, static_cast<std::uint16_t>(lParam & 0xFFFF)); return;
    case kNotifyAnswered: EndWait(static_cast<std::uint64_t>(lParam), false); return;
    case kNotifyError: {
        // What ends with the connection (the question about the camera above all) ends before the
        // box about it comes.
        QString text, caption = kErrorNotification;
        bool listed = true;
        switch (lParam) {
        case IRF_BUFFER_ALLOCATION_ERROR: text = QStringLiteral("Failed a buffer allocation!"); break;
        case IRF_SOCKET_RECV_ERROR:
            if (m_nConnected)
                text = QStringLiteral("Disconnected signal from a camera!");
            break;
        case IRF_CAMERA_DISCONNECTED:
            text = QStringLiteral("Disconnected signal from a camera!");
            caption = QStringLiteral("Notification");
            break;
        default: listed = false; break;
        }
        if (listed)
            SetBusy(false);
        DisconnectSequence();
        m_btnConnect->setEnabled(true);
        if (!text.isEmpty())
            pagekit::Box(this, text, caption);
        break;
    }
    default: break;
    }
    m_btnConnect->setEnabled(true);
}

void CDravelDlg::OnSelectImagePage(std::uint8_t model) {
    if (m_nConnected != 0 || model < 0x20)
        return;
    CStandInPage* page =
        model > 0x20 ? static_cast<CStandInPage*>(&m_rvImage21) : static_cast<CStandInPage*>(&m_rvImage);
    m_rvTabs->setCurrentIndex(0);
    if (model > 0x20)
        m_rvTabs->hide();
    int index = 0;
    while (index < m_rvTabs->count() && m_rvTabs->tabText(index) != kImageAdjustments)
        ++index;
    if (index < m_rvTabs->count()) {
        QWidget* old = m_rvTabs->widget(index);
        m_rvTabs->removeTab(index);
        if (old != page)
            old->hide();
    }
    m_rvTabs->insertTab(index, page, kImageAdjustments);
    m_rvTabs->setCurrentIndex(0);
    if (model > 0x20)
        m_rvTabs->show();
}

// ---- receive thread

void CDravelDlg::Post(std::uint64_t serial, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
                      std::unique_ptr<Notice> notice) {
    if (!notice)
        notice = std::make_unique<Notice>();
    notice->serial = serial;
    notice->msg = msg;
    notice->wParam = wParam;
    notice->lParam = lParam;
    platform::ui::PostValue(platform::ui::WindowHandle(m_inbox), msg, std::move(notice));
}

void CDravelDlg::PostBox(std::uint64_t serial, const char* text) {
    auto notice = std::make_unique<Notice>();
    notice->boxText = QString::fromLatin1(text);
    Post(serial, kWmCameraNotify, kNotifyError, 0, std::move(notice));
}

void CDravelDlg::PostNotUnderstood(std::uint64_t serial, const char* what, std::uint8_t code) {
    auto notice = std::make_unique<Notice>();
    notice->boxText =
        QStringLiteral("The camera answered, but its information is not understood: its %1 code 0x%2 is unknown.")
            .arg(QString::fromLatin1(what), QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0')));
    Post(serial, kWmCameraNotify, kNotifyNotUnderstood, 0, std::move(notice));
}

void CDravelDlg::ResetConversionSettings() {
    IRF_AGC_SETTINGS_T& a = m_rx.agc;
    a.manual = 0;
    a.autoMode = 2;
    a.mapping = 0;
    a.tailFraction = 0.01f;
    a.deviationMultiple = 5.0f;
    a.floorLevel = 0;
    a.gamma = 1.0f;
    a.plateauLimit = 100;
    a.kneeFactor = 0.5f;
    a.smoothingWeight = 0.3f;
    a.smoothedPlateau = 0.0f;
}

void CDravelDlg::BuildLinearTable(float* table) {
    for (std::size_t i = 0; i < kTableEntries; ++i) {
        if (i <= 2000)
            table[i] = -30.0f;
        else if (i >= 14000)
            table[i] = 130.0f;
        else
            table[i] = static_cast<float>(i - 2000) * 0.013333334f - 30.0f;
    }
}

bool CDravelDlg::OnBlock(std::uint64_t serial) {
    IRF_IR_CAM_DATA_T& rec = m_camData;
    const IRF_CAMERA_INFO_T& info = rec.cameraInfo;
    const std::uint8_t model = info.modelCode;
    int width, height, count;
    if (model < 0x20) {
        // The library takes a WZ frame only with the size codes its model carries (small models: resolution
        // byte 0 and TV system 0 or 1; the 640 models: resolution byte 1). Any other code would leave the
        // connection up with no picture ever coming: it is told as not understood instead.
        namespace wzmodel = qvlink::wire::model;
        const bool small = model <= wzmodel::kWzSmallLast;
        const std::uint8_t wantResolution = small ? wzmodel::kWzSmallResolution : wzmodel::kWz640Resolution;
        if (info.resolutionCode != wantResolution) {
            PostNotUnderstood(serial, "resolution", info.resolutionCode);
            return false;
        }
        if (small && info.tvSystem > 1) {
            PostNotUnderstood(serial, "TV system", info.tvSystem);
            return false;
        }
        if (model < 0x11) {
            width = info.tvSystem == 0 ? 320 : 384;
            height = info.tvSystem == 0 ? 240 : 288;
            count = width * height;
        } else {
            width = 640;
            height = 480;
            count = 640 * 481;
        }
    } else {
        switch (info.resolutionCode) {
        case IRF_RES_384x288: width = 384, height = 288; break;
        case IRF_RES_640x480: width = 640, height = 480; break;
        case IRF_RES_1024x768: width = 1024, height = 768; break;
        default: PostNotUnderstood(serial, "resolution", info.resolutionCode); return false;
        }
        count = width * (height + 1);
    }
    m_rx.width = width;
    m_rx.height = height;
    m_rx.pixelCount = count;
    rec.frameCapacity = static_cast<std::uint32_t>(count);
    // The staging buffer keeps what arrived behind the block (a system message, the first frame):
    // clearing it here would cut the stream mid-packet.

    // The table follows the camera of every block, so a second camera in one run never uses the
    // table of the first.
    if (!m_rx.table)
        m_rx.table = std::make_unique<float[]>(kTableEntries);
    if (model > 0x20) {
        m_rx.tableValid = GetTempMapTableRV(&rec, m_rx.table.get(), Byte(info, field::kDynamicRange)) == IRF_OK;
    } else if (model == 0x20) {
        BuildLinearTable(m_rx.table.get());
        m_rx.tableValid = true;
    } else {
        m_rx.tableValid = GetTempMapTable(m_rx.table.get(), 0) == IRF_OK;
        if (!m_rx.tableValid)
            PostBox(serial, "Failed to get temperature LUT!");
    }
    if (!m_rx.palette)
        m_rx.palette = std::make_unique<std::uint8_t[]>(768);
    if (GetImageLUT(m_rx.palette.get(), 11, 0) != IRF_OK)
        PostBox(serial, "Palette File Open Error!!");
    ResetConversionSettings();
    if (model < 0x20) {
        SendFromReceiveThread(serial, _IRF_STREAM_ON);
        m_rx.streamStart = true;
        m_rx.imageCount = 0;
    }
    auto notice = std::make_unique<Notice>();
    notice->hasRecord = true;
    notice->record = rec;
    if (model > 0x20) {
        notice->ranges = CDravelApp::BuildRangeTable(info);
        notice->hasRanges = true;
    }
    if (model >= 0x20)
        Post(serial, kWmSelectImagePage, model, 0);
    Post(serial, kWmCameraNotify, kNotifyBlock, model <= 0x21 ? 1 : 0, std::move(notice));
    return true;
}

void CDravelDlg::OnImage(std::uint64_t serial) {
    IRF_IR_CAM_DATA_T& rec = m_camData;
    const std::uint8_t model = rec.cameraInfo.modelCode;
    if (m_rx.width == 0 || !m_rx.palette)
        return; // no block yet: nothing tells the frame's size
    const int pixels = m_rx.width * m_rx.height;
    if (model >= 0x20) {
        GetImageRV(m_rx.grey.data(), &rec, pixels, &m_level, &m_span, &m_rx.agc);
    } else {
        if (m_rx.streamStart) {
            if (m_rx.imageCount == 2) {
                SendFromReceiveThread(serial, _IRF_STREAM_OFF);
                m_rx.streamStart = false;
            }
            ++m_rx.imageCount;
        } else {
            SendFromReceiveThread(serial, _IRF_STREAM_OFF);
        }
        // The small models convert through the table; without one there is no new image to show.
        if (model < 0x11 && !m_rx.tableValid)
            return;
        GetImage(m_rx.grey.data(), &rec, pixels, m_rx.tableValid ? m_rx.table.get() : nullptr, &m_level, &m_span,
                 &m_rx.agc);
    }
    auto image = std::make_shared<CameraImage>();
    image->grey.assign(m_rx.grey.begin(), m_rx.grey.begin() + pixels);
    image->width = m_rx.width;
    image->height = m_rx.height;
    std::memcpy(image->palette.data(), m_rx.palette.get(), 768);
    {
        qv::MutexLock lock(m_imageLock);
        m_newestImage = std::move(image);
    }
    // The newest image wins: one notification stands for all images that arrive before it is handled.
    if (!m_imagePosted.exchange(true))
        Post(serial, kWmCameraNotify, kNotifyImage, 0);
}

void CDravelDlg::ReceiveLoop(std::uint64_t serial) {
    if (m_hSocket.load() == IRF_INVALID_SOCKET)
        return;
    // The library sends its refusal of a damaged packet through this handle; CloseConnect stops
    // every keep-alive of the socket, this one included.
    IRF_HANDLE receiveTimer = nullptr;
    m_level = 35.0f;
    m_span = 20.0f;
    m_rx.streamStart = false;
    m_rx.imageCount = 0;
    m_rx.width = m_rx.height = m_rx.pixelCount = 0;
    for (;;) {
        const IRF_SOCKET sock = m_hSocket.load();
        if (sock == IRF_INVALID_SOCKET || m_stopThread)
            break;
        const IRF_RESULT_T result = GetIRImages(sock, &receiveTimer, &m_camData);
        m_app.SetCamData(m_camData);
        if (m_stopThread)
            break;
        if (result == IRF_NAK) {
            platform::DebugOutput("GetIRImages recvMsg IRF_NAK");
            // The controls of a refused setting show what the user chose: the camera's block shows
            // its values again.
            if (OnAnswer(serial, m_camData.ackValue1, m_camData.ackValue2, true))
                SendFromReceiveThread(serial, _IRF_REQ_CAM_DATA);
            continue;
        }
        if (result != IRF_OK) {
            Post(serial, kWmCameraNotify, kNotifyError, result);
            break;
        }
        switch (m_camData.packetKind) {
        case IRF_KIND_IMAGE: OnImage(serial); break;
        case IRF_KIND_CAMERA_INFO: OnBlock(serial); break;
        case IRF_KIND_SYSTEM_DATA: Post(serial, kWmCameraNotify, kNotifySystem, m_camData.systemValue); break;
        case IRF_KIND_ACK: OnAnswer(serial, m_camData.ackValue1, 0, false); break;
        default: break;
        }
    }
}

std::vector<float> CDravelDlg::TempTableCopy() const {
    if (m_receiveThread.joinable() || m_lateThread.joinable() || !m_rx.table || !m_rx.tableValid)
        return {};
    return std::vector<float>(m_rx.table.get(), m_rx.table.get() + kTableEntries);
}

// ---- other controls

void CDravelDlg::SetAddressText(const QString& text) {
    std::uint8_t f[4] = {0, 0, 0, 0};
    const QStringList tokens = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4 && i < tokens.size(); ++i) {
        const long v = std::strtol(tokens[i].toLatin1().constData(), nullptr, 10);
        f[i] = v < 1 ? 0 : (v >= 255 ? 255 : static_cast<std::uint8_t>(v));
    }
    m_ipCtrl->SetAddress(f[0], f[1], f[2], f[3]);
}

void CDravelDlg::LoadCompanyInfo() {
    // Beside the program, and still only a regular file: a pipe or a device there would hold the start.
    std::string why;
    const std::optional<std::string> text =
        platform::ReadUserFile(platform::ExecutableDir() / "company.txt", kCompanyFileLimit, &why);
    if (!text) {
        platform::DebugOutput("[ Dravel ] company.txt: " + why);
        pagekit::Box(this, QStringLiteral("Failed to load Company information!!"), pagekit::kProgramCaption);
        m_nShowLogo = 0;
        return;
    }
    std::istringstream in(*text);
    const CompanyInfo info = ParseCompanyInfo(in);
    m_nShowLogo = info.showLogo;
    m_strCompany = info.company;
    m_strWebAddress = info.webAddress;
}

CDravelDlg::CompanyInfo CDravelDlg::ParseCompanyInfo(std::istream& in) {
    int flag = 0;
    std::string company, web;
    // Fields read before a missing one keep their values.
    in >> flag >> company >> web;
    CompanyInfo info;
    info.showLogo = flag;
    info.company = QString::fromStdString(company.substr(0, 259));
    info.webAddress = QString::fromStdString(web.substr(0, 259));
    return info;
}

void CDravelDlg::LoadLogo() {
    if (m_nShowLogo != 1) {
        m_btnLogo->hide();
        return;
    }
    m_btnLogo->show();
    std::string why;
    const std::optional<std::string> bytes =
        platform::ReadUserFile(platform::ExecutableDir() / "logo.png", kLogoFileLimit, &why);
    if (!bytes)
        platform::DebugOutput("[ Dravel ] logo.png: " + why);
    const QImage logo = bytes ? QImage::fromData(QByteArray::fromStdString(*bytes), "PNG") : QImage();
    if (logo.isNull()) {
        m_btnLogo->setIcon(QIcon());
        return;
    }
    const QSize size(m_btnLogo->width(), m_btnLogo->height() - 3);
    m_btnLogo->setIconSize(size);
    m_btnLogo->setIcon(QIcon(QPixmap::fromImage(logo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
}

QUrl CDravelDlg::LogoUrl(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.contains(QRegularExpression(QStringLiteral("\\s"))))
        return {};
    QString candidate = t;
    // A bare host ("www.example.com/x") is a web address; any other scheme is refused.
    const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (!scheme.match(t).hasMatch())
        candidate = QStringLiteral("http://") + t;
    QUrl url(candidate, QUrl::StrictMode);
    const QString s = url.scheme().toLower();
    if (!url.isValid() || (s != QLatin1String("http") && s != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

void CDravelDlg::OnLogo() {
    const QUrl url = LogoUrl(m_strWebAddress);
    if (url.isEmpty()) {
        platform::DebugOutput("[ Dravel ] The logo's address is not a web address; nothing opened.");
        return;
    }
    pagekit::Ui().OpenUrl(url);
}

void CDravelDlg::OnFindCamera() {
    CFindCameraDlg finder(this);
    if (finder.DoModal() == pagekit::IDOK)
        SetAddressText(finder.AddressText());
}

void CDravelDlg::OnInitializeCamera() {
    const std::uint64_t serial = m_serial.load();
    m_bCameraQuestion = true;
    const int answer = pagekit::Box(this, kInitializeQuestion, QStringLiteral("Information"),
                                    pagekit::BoxIcon::Question, pagekit::BoxButtons::OkCancel);
    m_bCameraQuestion = false;
    // An answer about a connection that ended meanwhile is no answer about the next one.
    if (answer != pagekit::IDOK || serial != m_serial.load())
        return;
    if (m_cameraInfo.modelCode < 0x20) {
        for (CStandInPage* page : WzInfoPages())
            page->InitDefaults();
        return;
    }
    SendMessage(_IRF_SET_CAM_DATA, qvlink::wire::setting::kReset, 0, 0, 0, 0);
}

void CDravelDlg::OnAbout() {
    pagekit::Box(this, QStringLiteral("Dravel, Version %1").arg(m_app.VersionText()), QStringLiteral("About Dravel"),
                 pagekit::BoxIcon::Information);
}

void CDravelDlg::OnWindowGone() {
    platform::DebugOutput("[ Dravel ] The window system destroyed the main window; Dravel ends.");
    reject();
}

void CDravelDlg::keyPressEvent(QKeyEvent* event) {
    // Enter in a page's field ends that field's entry (it corrects itself and its handler runs);
    // it does not press the dialog's default button, Connect, which would drop the camera. Nor does
    // Enter anywhere else while a connection is made or held: only a press of the button itself ends it.
    QWidget* focus = focusWidget();
    const bool onPage = focus && (m_wzTabs->isAncestorOf(focus) || m_rvTabs->isAncestorOf(focus));
    const bool held = m_nConnected != 0 || m_nBusy != 0;
    if ((onPage || held) && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDravelDlg::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&About Dravel..."), this, [this] { OnAbout(); });
    menu.exec(event->globalPos());
}
