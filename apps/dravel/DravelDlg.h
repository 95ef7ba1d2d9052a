// Dravel's main dialog: the connection controls, the WZ and RV page sets over one area, the camera
// connection with its receive thread, and the services it gives its pages (PageHost.h).
#pragma once

#include "DravelApp.h"
#include "PageHost.h"
#include "pages/RVAlarmConfigDlg.h"
#include "pages/RVAlarmOutDlg.h"
#include "pages/RVCorrectDlg.h"
#include "pages/RVDisplayDlg.h"
#include "pages/RVImageDlg.h"
#include "pages/RVImageDlg21.h"
#include "pages/RVNetworkDlg.h"
#include "pages/RVNucDlg.h"
#include "pages/RVSystemDlg.h"
#include "pages/RVVideoDlg.h"
#include "pages/RVVideoSizeDlg.h"
#include "pages/TabAlarmDlg.h"
#include "pages/TabFourDlg.h"
#include "pages/TabIsothermDlg.h"
#include "pages/TabOneDlg.h"
#include "pages/TabPaletteDlg.h"
#include "pages/TabSpotDlg.h"
#include "pages/TabThreeDlg.h"
#include "pages/TabTwoDlg.h"
#include "pages/TabUpdateDlg.h"
#include "platform/sys/Event.h"
#include "platform/ui/Message.h"
#include "platform/ui/WindowSystemWatch.h"
#include "qv_link/QvLinkImage.h"
#include "common/SerialQueue.h"
#include "common/ThreadSafety.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CIPAddressCtrl;
class QPushButton;
class QTabWidget;
class QWidget;

// One 8-bit image of the receive thread with what it takes to show it; shared, never changed.
struct CameraImage {
    std::vector<std::uint8_t> grey; // width x height
    int width = 0;
    int height = 0;
    std::array<std::uint8_t, 768> palette{};
};

class CDravelDlg : public QDialog, public IDravelPageHost {
public:
    // WM_USER+1 wParam values.
    enum Notify : std::uintptr_t {
        kNotifyError = 0,
        kNotifyBlock = 1,
        kNotifySystem = 2,
        kNotifyImage = 4,
        // The camera answered with an information block this program cannot read (box text in the notice).
        kNotifyNotUnderstood = 5,
        // The camera refused a setting no page waits for: lParam the refusal's number << 16 | its reason.
        kNotifyRefused = 6,
        // The camera answered every setting of a wait: lParam the wait's number.
        kNotifyAnswered = 7
    };
    static constexpr unsigned kWmCameraNotify = platform::ui::kWmUser + 1;
    static constexpr unsigned kWmSelectImagePage = platform::ui::kWmUser + 2;

    explicit CDravelDlg(CDravelApp& app, QWidget* parent = nullptr);
    ~CDravelDlg() override;

    // Page services (PageHost.h).
    bool SendCommand(std::uint16_t code, std::int16_t p1, std::uint32_t p2, std::uint32_t p3,
                     std::uint32_t p4) override;
    bool SendMessage(std::uint32_t type, std::uint16_t code, std::uint16_t value, std::uint32_t p1, std::int32_t p2,
                     std::int32_t p3) override;
    bool SendUserPalette(const std::uint8_t* message) override;
    bool SendFirmwareBlock(const std::uint8_t* record) override;
    IRF_CAMERA_INFO_T CameraInfo() const override { return m_cameraInfo; }
    void BeginAnswers() override;
    void AwaitAnswers(QObject* page, std::function<void(SettingAnswer)> done) override;
    bool IsConnected() const override { return m_nConnected != 0; }
    CDravelApp& App() override { return m_app; }

    // Handlers of the controls and messages.
    void OnConnect();
    bool Connect();
    void Disconnect();
    // Ends the connection and its threads, no window touched (Disconnect does that first).
    void EndConnection();
    bool StartReceiveThread();
    void OnCameraNotify(std::uintptr_t wParam, std::intptr_t lParam);
    void OnSelectImagePage(std::uint8_t model);
    void OnTimer(int id);
    void OnFindCamera();
    void OnLogo();
    void OnInitializeCamera();
    void OnAbout();
    // The window system destroyed the dialog's window: the program ends as its close button ends it.
    void OnWindowGone();
    void SetAddressText(const QString& text);
    void LoadCompanyInfo();

    // The model-0x20 table: raw count to temperature, -30.0 up to raw 2000, 130.0 from raw 14000.
    static void BuildLinearTable(float* table);
    // The web address the logo opens, or empty when the text is not an http(s) address.
    static QUrl LogoUrl(const QString& text);
    // company.txt: "<logo flag> <company> <web address>", each a word; fields read before a missing
    // one keep their values, texts are cut at 259 bytes.
    struct CompanyInfo {
        int showLogo = 0;
        QString company;
        QString webAddress;
    };
    static CompanyInfo ParseCompanyInfo(std::istream& in);
    // company.txt and logo.png beside the program are read whole up to these sizes.
    static constexpr std::uint64_t kCompanyFileLimit = 64 * 1024;
    static constexpr std::uint64_t kLogoFileLimit = 16 * 1024 * 1024;

    // A copy of the temperature table while no receive thread runs (empty without a table).
    std::vector<float> TempTableCopy() const;
    bool HasReceiveThread() const { return m_receiveThread.joinable() || m_lateThread.joinable(); }
    IRF_SOCKET SocketHandle() const { return m_hSocket.load(); }

    // Pages, held for the program's life; the order log lists every page call ("CTabOneDlg::SetCameraInfo").
    std::vector<std::string> m_pageLog;
    CTabOneDlg m_tabOne;
    CTabTwoDlg m_tabTwo;
    CTabThreeDlg m_tabThree;
    CTabFourDlg m_tabFour;
    CTabPaletteDlg m_tabPalette;
    CTabUpdateDlg m_tabUpdate;
    CTabAlarmDlg m_tabAlarm;
    CTabSpotDlg m_tabSpot;
    CTabIsothermDlg m_tabIsotherm;
    CRVDisplayDlg m_rvDisplay;
    CRVVideoSizeDlg m_rvVideoSize;
    CRVVideoDlg m_rvVideo;
    CRVImageDlg m_rvImage;
    CRVImageDlg21 m_rvImage21;
    CRVNucDlg m_rvNuc;
    CRVNetworkDlg m_rvNetwork;
    CRVAlarmOutDlg m_rvAlarmOut;
    CRVAlarmConfigDlg m_rvAlarmConfig;
    CRVCorrectDlg m_rvCorrect;
    CRVSystemDlg m_rvSystem;

    // Connection members the pages and tests read.
    QString m_strAddress;
    QString m_strPort = QStringLiteral("15001");
    std::uint32_t m_nConnected = 0;
    std::uint32_t m_nBusy = 0;
    int m_nShowLogo = 0;
    // The question about the connected camera ("initialize?") is open: it closes as Cancel with
    // the connection.
    bool m_bCameraQuestion = false;
    QString m_strCompany;
    QString m_strWebAddress;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nPixelCount = 0;

    QTabWidget* m_wzTabs = nullptr;
    QTabWidget* m_rvTabs = nullptr;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    struct Notice;
    // Everything the receive thread works with; only the thread touches it while it runs.
    struct ReceiveBuffers {
        std::vector<std::uint16_t> raw;
        std::vector<std::uint8_t> staging;
        std::vector<std::uint8_t> grey;
        std::unique_ptr<float[]> table;
        bool tableValid = false;
        std::unique_ptr<std::uint8_t[]> palette;
        IRF_AGC_SETTINGS_T agc{};
        int width = 0;
        int height = 0;
        int pixelCount = 0;
        bool streamStart = false;
        std::uint8_t imageCount = 0;
    };

    // The WZ pages that take the block and the factory values, in the order the dialog calls them
    // (the Palette page takes neither).
    std::array<CStandInPage*, 7> WzInfoPages();
    void BuildControls();
    void InitPages();
    void FillPages(const IRF_CAMERA_INFO_T& info, std::uint32_t systemWord);
    void HandOverImage(const CameraImage& image);
    void ShowIdleControls();
    void DisconnectSequence();
    void SetBusy(bool busy);
    void LoadLogo();
    void JoinLateThread();
    void ResetConversionSettings();

    void ReceiveLoop(std::uint64_t serial);
    // A send of the receive thread (the stream's start and acknowledgements, the block request):
    // handed to the relay thread, which sends it.
    void SendFromReceiveThread(std::uint64_t serial, std::uint32_t type);
    // Queues a send of the connection `serial` for the relay thread, which gives it the socket.
    void Relay(std::uint64_t serial, std::function<void(IRF_SOCKET)> send);
    void StopRelay();
    bool OnBlock(std::uint64_t serial);
    void OnImage(std::uint64_t serial);
    void Post(std::uint64_t serial, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam,
              std::unique_ptr<Notice> notice = {});
    void PostBox(std::uint64_t serial, const char* text);
    // The information block names a model or resolution code (`what`) this program has no geometry for.
    void PostNotUnderstood(std::uint64_t serial, const char* what, std::uint8_t code);
    void HandleNotice(std::unique_ptr<Notice> notice);

    CDravelApp& m_app;
    CIPAddressCtrl* m_ipCtrl = nullptr;
    QPushButton* m_btnConnect = nullptr;
    QPushButton* m_btnFind = nullptr;
    QPushButton* m_btnInit = nullptr;
    QPushButton* m_btnLogo = nullptr;
    QWidget* m_placeholder = nullptr;
    QTimer m_watchdog;
    // The boxes in front of the dialog have ended as their Cancel when this runs, from the event loop.
    platform::ui::WindowSystemWatch m_windowWatch{this,
                                                  [this](platform::ui::WindowSystemWatch::Gone) { OnWindowGone(); }};

    IRF_CAMERA_INFO_T m_cameraInfo{};
    std::uint32_t m_systemWord = 0;

    // The connection: its socket and the library's handle of it, which stays the same from connect to
    // close and is written only while nothing sends (before the relay starts, after it and the receive
    // thread were joined and the firmware worker stopped). The library orders the sends and the close.
    std::atomic<IRF_SOCKET> m_hSocket{IRF_INVALID_SOCKET};
    IRF_HANDLE m_hTimer = nullptr;
    IRF_IR_CAM_DATA_T m_camData{};
    ReceiveBuffers m_rx;
    // Level and span of the grey conversion, carried from image to image by the thread.
    float m_level = 35.0f;
    float m_span = 20.0f;

    std::thread m_receiveThread;
    // Everything the window and the receive thread send goes out through the relay thread, in order:
    // the window never waits for the camera, and the receive thread, which must go on reading (a
    // camera whose answers are not read stops reading in turn), never waits behind another send (a run
    // of settings, a firmware upload). Each message carries its connection's serial: one of an ended
    // connection sends nothing. One queue a connection, made with its receive thread and stopped
    // (joined) before its socket closes, so no send reaches a descriptor number used again.
    qv::Mutex m_relayLock;
    std::unique_ptr<CSerialQueue> m_relay QV_GUARDED_BY(m_relayLock);
    platform::Event m_threadEnded{platform::Event::Reset::Manual};
    std::atomic<bool> m_stopThread{false};
    // A thread that did not end within the wait, and the socket it may still read: joined and
    // closed before the next connection and at the end.
    std::thread m_lateThread;
    IRF_SOCKET m_lateSocket = IRF_INVALID_SOCKET;

    // The camera's answers to the settings sent. It answers them in the order they went; the receive
    // thread takes each off as its acknowledgement or refusal comes. Settings sent between
    // BeginAnswers and AwaitAnswers belong to a wait (its number; 0: none).
    struct SentSetting {
        std::uint16_t code = 0;
        std::uint64_t wait = 0;
    };
    struct AnswerWait {
        int unanswered = 0;
        std::optional<std::uint16_t> reason; // of the first refusal
        bool awaited = false;                // AwaitAnswers has been called: its end is posted
    };
    struct SettingAnswers {
        std::deque<SentSetting> sent;
        std::map<std::uint64_t, AnswerWait> waits; // open ones
        std::uint64_t opening = 0;                 // the wait that sends join now
        std::uint64_t nextWait = 1;
        std::int64_t refusals = 0; // refusals no page waited for, and those told
        std::int64_t told = 0;
    };
    // A message the camera answers (a setting by its code, the user palette by its packet id) is
    // awaited before it goes: its answer may come before the send returns. Forget takes back the
    // last one of `code` when it did not go.
    void ExpectAnswer(std::uint16_t code);
    void ForgetAnswer(std::uint16_t code);
    // The receive thread met an acknowledgement or a refusal of setting `code`; true when it was a
    // refusal of one of ours.
    bool OnAnswer(std::uint64_t serial, std::uint16_t code, std::uint16_t reason, bool refused);
    void ShowRefusal(std::int64_t number, std::uint16_t reason);
    // The wait was answered (posted) or its bound passed (`silent`): its page is told, once.
    void EndWait(std::uint64_t wait, bool silent);
    qv::Mutex m_answerLock;
    SettingAnswers m_answers QV_GUARDED_BY(m_answerLock);
    // The pages' handlers of the waits (GUI thread), by wait number.
    struct WaitHandler {
        QPointer<QObject> page;
        std::function<void(SettingAnswer)> done;
    };
    std::map<std::uint64_t, WaitHandler> m_waitHandlers;

    // Notifications carry the serial of their connection; those of an ended one are dropped.
    std::atomic<std::uint64_t> m_serial{0};
    std::shared_ptr<platform::ui::MessageInbox> m_inbox;
    qv::Mutex m_imageLock;
    std::shared_ptr<const CameraImage> m_newestImage QV_GUARDED_BY(m_imageLock);
    std::atomic<bool> m_imagePosted{false};
};
