/*
 * Runs an update behind a frameless, self-drawn window: a worker thread fetches and checks the
 * release over FTP, and the window thread draws, counts down and installs. The two meet in
 * m_state, guarded by m_stateLock; the worker publishes each outcome there or posts to the window,
 * and never touches the buttons. A 10 ms timer repaints, and when an outcome's delay has passed,
 * or on a click, FinishUpdate starts the main program, replaces files or runs the installer on a
 * third thread. An early end goes through EndOnRequest, which stops the worker before any of its
 * files are removed.
 */
#include "FennrickDlg.h"

#include "LangTable.h"
#include "UtilMan.h"
#include "common/DebugTrace.h"
#include "common/IniFile.h"
#include "common/LoggerEx.h"
#include "common/ftp/UpdateInstall.h"
#include "common/ftp/UpdateRelease.h"
#include "common/ftp/UpdateSettings.h"
#include "common/ftp/UpdateSignature.h"
#include "platform/ui/Message.h"

#include <sys/stat.h>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>

using namespace std::chrono_literals;
using ftp::IsRegularFile;
using ftp::RemoveQuietly;

namespace {

// Passed as the default when a key of the version file is read, so a key whose value is this very
// text counts as missing too.
constexpr const char* kNotExist = "NOT_EXIST";
constexpr const char* kFontName = "Microsoft Sans Serif";
// Compared with the server's whole reply, line end included. A 421 reply in other words is shown
// as an ordinary refusal instead.
constexpr const char* kTooManyUsers = "421 There are too many connected users, please try later.\r\n";
constexpr std::uint32_t kTextColour = 0xE6E6E6;
// Copied from the installation folder for a type-1 installer's restore step.
constexpr const char* kKeptForInstaller[] = {"Config.ini", "groupdb.db"};

CLoggerEx& Log() {
    return CLoggerEx::GetInstance();
}

// A language code goes into file-name filters and the installer's argument.
bool ValidLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 16)
        return false;
    // The unsigned type matters: isalnum is undefined for the negative values a plain char can
    // hold.
    for (unsigned char c : code)
        if (!std::isalnum(c) && c != '_')
            return false;
    return true;
}

QColor TextColour(double opacity) {
    QColor c = ColorFromColorref(kTextColour);
    c.setAlphaF(static_cast<float>(opacity));
    return c;
}

// The font at most as large as `font`, down to `floorPx`, that `fits` accepts: a font with wider letters
// than the one the screen was laid out for must not run a text out of its room.
template <typename Fits>
QFont FitFont(QFont font, int floorPx, const Fits& fits) {
    // Goes down one pixel at a time, so a 15 px font with a floor of 9 is tried at 15, 14 and so
    // on to 10. The floor size is returned without being tried, so a caller that must know whether
    // it fits has to ask again. A font sized in points reports a pixel size of -1 and comes back
    // unchanged.
    while (font.pixelSize() > floorPx && !fits(font))
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

QString FillNumber(QString text, int n) {
    return text.replace(QStringLiteral("%d"), QString::number(n));
}

} // namespace

// The images live in this static library; nothing else would pull them into the program.
static void InitFennrickResources() {
    // The macro declares a function and cannot be expanded inside a namespace, so this one stands
    // outside the unnamed namespace above.
    Q_INIT_RESOURCE(fennrick);
}

CFennrickDlg::CFennrickDlg(std::vector<std::string> arguments, CFTPMan& ftp, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), m_arguments(std::move(arguments)), m_ftp(ftp),
      m_settingsFile(ftp::UpdateSettingsFile("mirelux")) {
    InitFennrickResources();
    setFixedSize(kWidth, kHeight);
    // paintEvent covers the whole face itself, so Qt need not erase it first; erasing before each
    // of the frequent repaints would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Without tracking, move events arrive only while a mouse button is held, and the OK button
    // would not light up under the pointer.
    setMouseTracking(true);
    setWindowTitle(QString());
}

CFennrickDlg::~CFennrickDlg() {
    DebugTrace("[ %s ] Start.", "CFennrickDlg::~CFennrickDlg");
    // The filters go first, so that events of the native window no longer reach an object that is
    // being taken apart.
    if (QWindow* w = windowHandle()) {
        w->removeEventFilter(this);
        w->removeEventFilter(&m_windowWatch);
    }
    // StopWorker comes before the join because it sets m_bQuit, which the installer thread asks
    // for through Quitting(). The join itself cannot be left out: destroying a std::thread that is
    // still joinable terminates the program.
    StopWorker();
    if (m_installerThread.joinable())
        m_installerThread.join();
    m_buttons.RemoveAll();
    // A private folder of this run alone is found by no later one; an installer still running keeps it.
    if (!m_bInstallerRunning)
        ftp::RemoveFallbackDownloadFolder();
    DebugTrace("[ %s ] End.", "CFennrickDlg::~CFennrickDlg");
}

// Ends the worker and returns only when it has ended. The flag and the notify cut short a Pause,
// and the stop event is meant for a transfer in progress. Do not call it with m_stateLock held:
// the worker may need that lock to publish a state before it can finish. A second call is
// expected, since the destructor calls it again after EndOnRequest has.
void CFennrickDlg::StopWorker() {
    {
        qv::MutexLock lock(m_pauseLock);
        m_bQuit = true;
    }
    m_pauseCv.notify_all();
    m_ftp.SetStopEvent();
    m_worker.Stop(platform::kInfinite);
    m_worker.Wait(platform::kInfinite);
}

void CFennrickDlg::RemoveKeptCopies() {
    // The copies of the settings and groups serve an installer's run alone; the user's own files stay.
    if (!m_downloadFolder.empty())
        for (const char* name : kKeptForInstaller)
            RemoveQuietly(m_downloadFolder / name);
}

// Deletes what this run downloaded, each file with its signature. The names in keep are bare file
// names, and a kept file keeps its signature as well. m_localFileList and m_versionFile have no
// lock, so this runs after the worker has published its last state or has been stopped.
void CFennrickDlg::CleanDownloads(const std::vector<std::string>& keep) {
    RemoveKeptCopies();
    std::vector<std::filesystem::path> files = m_localFileList;
    if (!m_versionFile.empty())
        files.push_back(m_versionFile);
    for (const auto& file : files) {
        if (std::find(keep.begin(), keep.end(), file.filename().string()) != keep.end())
            continue;
        RemoveQuietly(file);
        RemoveQuietly(ftp::SignaturePathFor(file));
    }
}

void CFennrickDlg::SetPauseForTesting(std::function<void(std::chrono::milliseconds)> pause) {
    m_pauseForTesting = std::move(pause);
}
void CFennrickDlg::SetStarterForTesting(StarterFn starter) {
    m_starter = std::move(starter);
}
void CFennrickDlg::SetSettingsFileForTesting(const std::filesystem::path& file) {
    m_settingsFile = file;
}
void CFennrickDlg::SetPortForTesting(std::uint32_t port) {
    m_nPort = port;
}
void CFennrickDlg::SetClockForTesting(std::function<FennrickClocks()> clock) {
    m_clockForTesting = std::move(clock);
}

// Two clocks for two uses: the steady one decides when the window closes, so setting the system
// time cannot shift that, and the system one feeds the seconds shown in the countdown.
FennrickClocks CFennrickDlg::Now() const {
    if (m_clockForTesting)
        return m_clockForTesting();
    return {std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
}

void CFennrickDlg::SetMessageBoxForTesting(std::function<void(const QString&)> box) {
    m_messageBox = std::move(box);
}

// Fills out from the command line and leaves it untouched when it returns false. Entry 0 is the
// program itself, so a full start has at least seven entries; those after the seventh are traced
// but not used. A single argument "test" selects the preview, which runs no update.
bool CFennrickDlg::ReadArguments(const std::vector<std::string>& arguments, FennrickArguments& out) {
    const std::size_t n = arguments.size();
    if (n == 2) {
        if (arguments[1] == "test") {
            out.preview = true;
            out.background = kPreviewBackground;
        }
        return true;
    }
    if (n < 7) {
        for (std::size_t i = 0; i < n; ++i)
            Log().WriteFormat(">> [ E ] [ Fennrick ] %zu: %s", i + 1, arguments[i].c_str());
        return false;
    }
    for (std::size_t i = 0; i < n; ++i)
        DebugTrace("[%zu] Parameter : %s", i, arguments[i].c_str());
    // Checked before anything is stored, because the code later becomes part of a file-name
    // filter, of target names and of the installer's arguments.
    if (!ValidLanguageCode(arguments[3])) {
        Log().WriteFormat(">> [ E ] [ Fennrick ] Unusable language code: %s", arguments[3].c_str());
        return false;
    }
    out.productKey = arguments[1];
    out.background = static_cast<std::uint32_t>(ini::ToInt(arguments[2]));
    out.language = arguments[3];
    out.stringOffset = fennrick::LanguageOffset(arguments[3]);
    out.currentVersion = arguments[4];
    out.mainProgramPath = arguments[5];
    out.ftpHost = arguments[6];
    return true;
}

// Each language has its own block of text numbers, and the offset picks the block: with an offset
// of 2000, key k is looked up at kStringBase + 2000 + k.
QString CFennrickDlg::LoadLangString(int key) const {
    return fennrick::LangText(fennrick::kStringBase + m_args.stringOffset + key);
}

// Prepares the run and returns false when there is nothing to show. m_args has to be complete
// before InitScreen, which takes the button's colour and language from it, and before the worker
// starts, which reads it without a lock.
bool CFennrickDlg::OnInitDialog() {
    FennrickArguments args;
    if (!ReadArguments(m_arguments, args)) {
        Log().WriteFormat("[ Fennrick ] Init read argument fail.");
        // No language has been accepted at this point, so the text is taken from the block at
        // offset 0.
        const QString text = fennrick::LangText(fennrick::kStringBase + fennrick::kTextBadStart);
        if (m_messageBox)
            m_messageBox(text);
        else
            QMessageBox(QMessageBox::Warning, QStringLiteral("Fennrick"), text, QMessageBox::Ok).exec();
        return false;
    }
    m_args = args;
    m_bArgumentsRead = true;
    // Must come before the worker starts: it sets the state to Checking and would overwrite a
    // state the worker had already published.
    InitScreen();
    if (!m_worker.IsRunning() && GetUpdateState().state == UpdateState::Checking && !m_args.preview)
        m_worker.Run(this, &CFennrickDlg::FTPThread);
    return true;
}

// Runs a loop of its own that ends when done() emits finished. Hiding the window alone would not
// end it, so the routes that end the run, OnClose, closeEvent and OnWindowGone, all call done().
int CFennrickDlg::exec() {
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    return result();
}

// Builds fonts, images and the OK button, then starts the timer that drives the animation and the
// closing. Runs on the window thread, before there is a worker.
void CFennrickDlg::InitScreen() {
    m_backBuffer = CUtilMan::UseEnableD2D(size());
    m_font13 = CUtilMan::D2DSetTextFormat(kFontName, 13);
    m_font15 = CUtilMan::D2DSetTextFormat(kFontName, 15);
    m_font20 = CUtilMan::D2DSetTextFormat(kFontName, 20);
    m_font25 = CUtilMan::D2DSetTextFormat(kFontName, 25);
    m_font30 = CUtilMan::D2DSetTextFormat(kFontName, 30);
    m_titleImage = CUtilMan::D2DGetBitmapFromPNG(QStringLiteral(":/fennrick/title.png"));

    const QRectF client(0, 0, kWidth, kHeight);
    // The button spans from 80 to 20 pixels above the window's bottom edge, with 30 pixels free at
    // each side.
    const QRectF button(QPointF(client.left() + 30, client.bottom() - 80),
                        QPointF(client.right() - 30, client.bottom() - 20));
    // The first button added gets index 0, and the rest of the class looks it up by that number.
    // Another button has to be added after it.
    const int ok = m_buttons.AddButton(button, LoadLangString(fennrick::kTextOk), kFontName, 25, m_args.background, {});
    if (_d2d_button_info_* b = m_buttons.GetButton(ok)) {
        b->hoverFill = 0xBC7B3E;
        b->hoverText = kTextColour;
        b->pressedFill = 0x9E5C20;
        b->pressedText = kTextColour;
        // Hidden until timerEvent copies buttonVisible from the state.
        b->visible = 0;
        // Raises the caption to make room for the countdown, which is drawn inside the same
        // button: the caption's middle ends up 60 pixels above the window's bottom, the
        // countdown's 33.
        b->textRect.translate(0, -10);
    }
    {
        qv::MutexLock lock(m_stateLock);
        m_state.state = UpdateState::Checking;
    }
    m_nTimer = startTimer(10);
}

// Returns a copy, so a caller works with one consistent set of values even if the worker publishes
// a new state meanwhile. Callers must not hold m_stateLock.
UpdateStateSnapshot CFennrickDlg::GetUpdateState() const {
    qv::MutexLock lock(m_stateLock);
    return m_state;
}

QRectF CFennrickDlg::OkButtonRect() const {
    auto& list = const_cast<CD2DButtonList&>(m_buttons);
    const _d2d_button_info_* b = list.GetButton(0);
    return b ? b->fillRect : QRectF();
}

bool CFennrickDlg::IsOkButtonVisible() const {
    const _d2d_button_info_* b = const_cast<CD2DButtonList&>(m_buttons).GetButton(0);
    return b && b->visible;
}

// ---------------------------------------------------------------- procedure (worker thread)

void CFennrickDlg::Pause(std::chrono::milliseconds ms) {
    // Waits for the given time or until the run is told to end, whichever comes first; with
    // m_bQuit already set it returns at once. It does not say which of the two happened, so
    // FTPThread asks Quitting() between its steps.
    if (m_pauseForTesting) {
        m_pauseForTesting(ms);
        return;
    }
    qv::MutexLock lock(m_pauseLock);
    m_pauseCv.wait_for(lock, ms, [this]() QV_REQUIRES(m_pauseLock) { return m_bQuit; });
}

bool CFennrickDlg::Quitting() {
    qv::MutexLock lock(m_pauseLock);
    return m_bQuit;
}

// Publishes an outcome together with its countdown: the state, both start times, the delay and the
// button's visibility change under one lock, so the timer cannot pair a new state with an old
// deadline. Used by the worker and, through ShowNotInstalled, by the window thread.
void CFennrickDlg::SetUpdateState(UpdateState state, std::chrono::milliseconds delay, bool notInstalled,
                                  const std::string& reason) {
    qv::MutexLock lock(m_stateLock);
    const FennrickClocks now = Now();
    m_state.tick = now.tick;
    m_state.state = state;
    m_state.time = now.time;
    m_state.closePending = true;
    m_state.closeDelay = delay;
    m_state.buttonVisible = true;
    m_state.notInstalled = notInstalled;
    m_state.reason = reason;
}

// For the steps on the way, Loading and Downloading, which have no countdown; the closing fields
// stay as they are.
void CFennrickDlg::SetStateOnly(UpdateState state) {
    qv::MutexLock lock(m_stateLock);
    m_state.state = state;
}

void CFennrickDlg::ShowCheckFailed(const std::string& reason) {
    SetUpdateState(UpdateState::CheckFailed, 5000ms, false, reason);
}

// Publishes the failure after a pause, so the waiting screen is seen for a moment. The result is
// false each time, which lets a step end with a plain return of this call.
bool CFennrickDlg::CheckFailedAfterPause(const std::string& reason) {
    Pause(2000ms);
    ShowCheckFailed(reason);
    return false;
}

// Like CheckFailedAfterPause, for the other outcomes. With NoUpdate, notInstalled decides the
// message: false says the version is the latest, true says the update was not installed.
bool CFennrickDlg::FailAfterPause(UpdateState state, bool notInstalled, const std::string& reason) {
    if (notInstalled)
        Log().WriteFormat(">>> [ E ][ FTPThread ] The update was not installed.");
    Pause(2000ms);
    SetUpdateState(state, 5000ms, notInstalled, reason);
    return false;
}

std::string CFennrickDlg::LogFtpFailure() {
    std::string why = m_ftp.GetFailureText();
    if (!why.empty())
        Log().WriteFormat(">>> [ E ][ FTPThread ] %s", why.c_str());
    return why;
}

// The worker's whole procedure. A step that fails has already published its state and returns
// false, which ends the chain, so nothing needs to be reported here.
int CFennrickDlg::FTPThread() {
    Log().WriteFormat("***** [ FTPThread ] FTPThread Start.");
    Pause(2000ms);
    bool downloaded = false;
    // A window closing during a pause wants no further step.
    if (!Quitting() && ConnectServer() && !Quitting() && ReadVersionFile() && !Quitting() &&
        CompareVersion(m_args.currentVersion, m_strNewVersion) && !Quitting())
        downloaded = DownloadUpdateFiles();
    // After a successful download the connection has been closed already; after a failed step it
    // may still be open.
    if (!downloaded && m_ftp.IsConnected())
        m_ftp.FTPLogout();
    Log().WriteFormat("***** [ FTPThread ] FTPThread Close.");
    return 1;
}

// Reads the settings, opens the connection and turns each kind of failure into a state for the
// screen. An open connection is closed first, so the new settings apply to a fresh one.
bool CFennrickDlg::ConnectServer() {
    if (m_ftp.IsConnected())
        m_ftp.FTPLogout();
    const ftp::UpdateSettings settings = ftp::LoadUpdateSettings(m_settingsFile);
    for (const std::string& line : ftp::SettingsReport(m_settingsFile, settings))
        Log().WriteFormat(">>> [ E ][ FTPThread ] %s", line.c_str());
    // Kept for the signature checks of the version file and of the downloads. It comes from the
    // local settings, not from the server.
    m_strPublicKey = settings.publicKey;
    if (ftp::ConfigureConnection(m_ftp, settings, m_args.ftpHost, m_nPort))
        Log().WriteFormat("[ FTPThread ] %s", ftp::PlainFtpNotice(m_args.ftpHost).c_str());
    // The latest figures are kept for the summary the worker makes after the download, while a
    // copy goes to the window thread, which owns the fields the screen is drawn from.
    m_ftp.SetProgressWindow([this](const _ftp_progress_info_& progress) {
        m_lastProgress = progress;
        platform::ui::PostToGui(this, [this, progress] { OnDownloadProgress(progress); });
    });
    m_ftp.CreateTransferEvents();
    switch (m_ftp.Connect()) {
    case CFTPMan::CONNECT_INCOMPLETE:
        Log().WriteFormat(">>> [ E ][ FTPThread ] FTP Connection Information incorrect.");
        ShowCheckFailed("No usable server name or FTP login in update.ini.");
        return false;
    case CFTPMan::CONNECT_SESSION_FAIL:
        Log().WriteFormat(">>> [ E ][ FTPThread ] FTP Session open fail.");
        ShowCheckFailed("The FTP session could not be opened.");
        return false;
    case CFTPMan::CONNECT_SERVER_FAIL:
        Log().WriteFormat(">>> [ E ][ FTPThread ] FTP Server connect fail.");
        // The order of these tests matters. The TLS and no-answer cases come first, because a
        // reply code can be left over from before the failure and would be shown as a refusal. A
        // code of -1 means there is no reply to show, and just the last branch passes on the
        // server's own words.
        if (m_ftp.TlsRefused()) {
            Log().WriteFormat(">>> [ E ][ FTPThread ] %s", ftp::TlsRefusedNotice(m_args.ftpHost).c_str());
            ShowCheckFailed("The server did not take up TLS; the login was not sent.");
        } else if (m_ftp.GetFailure() == CFTPMan::Failure::Tls) {
            // The reply kept then is the server's yes to AUTH TLS: the handshake after it is what failed.
            ShowCheckFailed(LogFtpFailure());
        } else if (m_ftp.GetFailure() == CFTPMan::Failure::NoAnswer) {
            LogFtpFailure();
            ShowCheckFailed("The update server is not answering.");
        } else if (m_ftp.GetServerCode() == -1)
            ShowCheckFailed("The update server could not be reached.");
        else
            CheckServerMessage(m_ftp.GetServerCode(), m_ftp.GetServerMessage());
        return false;
    default: Log().WriteFormat("[ FTPThread ] FTP Connect OK."); return true;
    }
}

// A full server is worth its own screen, with 10 seconds before closing instead of 5; other
// replies are reported as a failed check.
void CFennrickDlg::CheckServerMessage(int code, const std::string& text) {
    if (code == 421 && text == kTooManyUsers) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] FTPServer too many connected users.");
        SetUpdateState(UpdateState::ServerBusy, 10000ms);
    } else {
        Log().WriteFormat(">>> [ E ][ FTPThread ] FTPServer ErrMsg : %s", text.c_str());
        ShowCheckFailed(ftp::ServerRefusalText(code));
    }
}

// Fetches the version file with its signature, verifies it and only then parses it. The order is
// what protects the run: file names, sizes and the version used later all come from this file.
// True means the members for CompareVersion and DownloadUpdateFiles are filled.
bool CFennrickDlg::ReadVersionFile() {
    SetStateOnly(UpdateState::Loading);
    m_downloadFolder = ftp::UpdateDownloadFolder();
    if (!ftp::EnsurePrivateFolder(m_downloadFolder)) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] The download folder %s is not private to this user.",
                          m_downloadFolder.c_str());
        return CheckFailedAfterPause("No private download folder could be made.");
    }
    const std::string remote = "/" + m_args.productKey;
    const std::string localName = CFTPMan::SafeLocalName(m_args.productKey);
    // The product key names the file on the server and the one on disk. A key that SafeLocalName
    // would empty or change is refused, and the server is then not asked at all.
    const bool named = !localName.empty() && localName == m_args.productKey;
    if (!named || !m_ftp.FileExists(remote)) {
        // A listing that could not be read says nothing about the file: its own failure is the reason.
        if (named && m_ftp.GetFailure() != CFTPMan::Failure::None)
            return CheckFailedAfterPause(LogFtpFailure());
        Log().WriteFormat(">>> [ E ][ FTPThread ] '%s' file is not exist.", remote.c_str());
        return CheckFailedAfterPause("The server has no version file.");
    }
    const std::filesystem::path local = m_downloadFolder / localName;
    const std::filesystem::path localSig = ftp::SignaturePathFor(local);
    // Set before the transfer, so CleanDownloads also removes a file that arrived in part.
    m_versionFile = local;
    RemoveQuietly(localSig);
    if (m_ftp.DownloadFile(remote, local, ftp::kMaxVersionFileBytes) != 1) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] '%s' file download fail.", remote.c_str());
        const std::string why = LogFtpFailure();
        return CheckFailedAfterPause(why.empty() ? "The version file could not be downloaded." : why);
    }
    // The version file names what is installed and for which version: unsigned, it is not read at all.
    const bool signatureListed = m_ftp.FileExists(remote + ".sig");
    // Not listed and no failure means the signature is really absent, which is a refusal further
    // down. Not listed with a failure means the listing itself broke, and that is reported as a
    // failed check.
    if (!signatureListed && m_ftp.GetFailure() != CFTPMan::Failure::None)
        return CheckFailedAfterPause(LogFtpFailure());
    if (!signatureListed || m_ftp.DownloadFile(remote + ".sig", localSig, ftp::kMaxSignatureBytes) != 1) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] '%s.sig' file download fail.", remote.c_str());
        // The client's failure text is used just when a download was tried; without a listed
        // signature there was none, and the reason is built below.
        std::string why = signatureListed ? m_ftp.GetFailureText() : std::string();
        if (why.empty())
            why = "'" + remote + "' refused: " + ftp::SignatureCheckText(ftp::SignatureCheck::MissingSignature) + ".";
        Log().WriteFormat(">>> [ E ][ FTPThread ] %s Nothing is installed.", why.c_str());
        return FailAfterPause(UpdateState::NoUpdate, true, why);
    }
    if (const auto check = ftp::VerifyDetachedSignature(local, localSig, m_strPublicKey);
        check != ftp::SignatureCheck::Valid) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] '%s' refused: %s. Nothing is installed.", remote.c_str(),
                          ftp::SignatureCheckText(check));
        return FailAfterPause(UpdateState::NoUpdate, true,
                              "'" + remote + "' refused: " + ftp::SignatureCheckText(check) + ".");
    }

    VersionList list;
    std::string missing;
    const ini::IniFile content = ini::IniFile::Load(local);
    if (!ParseVersionFile(content, m_args.language, list, missing)) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] Can`t read %sinformation in '%s' file .", missing.c_str(),
                          local.c_str());
        return FailAfterPause(UpdateState::NoInformation);
    }
    std::string problem;
    if (!ftp::ParseReleaseList(content, m_release, problem)) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] '%s': %s.", remote.c_str(), problem.c_str());
        return FailAfterPause(UpdateState::NoInformation);
    }
    // The version, folder, type and file list reach the members only after both parsers have
    // accepted the file, so a rejected one leaves no half-filled set behind.
    m_strNewVersion = list.version;
    m_strRemoteFolder = list.remoteFolder;
    m_nInstallType = list.installType;
    m_fileList = std::move(list.files);
    m_nFileCount = static_cast<int>(m_fileList.size());
    return true;
}

// Reads the keys in a fixed order and stops at the first one missing, whose name goes into
// missingKey. Type 2 needs LANGUAGE_FILE_NAME as well and passes the language on as a filter: for
// "en" the filter is "_en_". Values are cut to 1023 characters.
bool CFennrickDlg::ParseVersionFile(const ini::IniFile& file, const std::string& language, VersionList& out,
                                    std::string& missingKey) {
    auto read = [&](const char* key, std::string& into) {
        into = file.GetString("VERSION", key, kNotExist).substr(0, 1023);
        if (into != kNotExist)
            return true;
        missingKey = key;
        return false;
    };
    std::string type, names, languageNames;
    if (!read("VER", out.version) || !read("PATH", out.remoteFolder) || !read("INSTALL_TYPE", type) ||
        !read("FILE_NAME", names))
        return false;
    out.installType = ini::ToInt(type);
    out.files.clear();
    CUtilMan::SplitString(names, ',', out.files);
    if (out.installType == 2) {
        if (!read("LANGUAGE_FILE_NAME", languageNames))
            return false;
        CUtilMan::SplitStringFiltered(languageNames, ',', "_" + language + "_", out.files);
    }
    return true;
}

// True lets the download begin. For a version that is not newer, or one that cannot be compared,
// the state has already been set when this returns false: NoUpdate for the first and NoInformation
// for the second.
bool CFennrickDlg::CompareVersion(const std::string& current, const std::string& newVersion) {
    Log().WriteFormat("[ FTPThread ] CompareVersion, Curr[%s], Update[%s]", current.c_str(), newVersion.c_str());
    switch (ftp::CompareVersion(current, newVersion)) {
    case ftp::VersionOrder::Newer: return true;
    case ftp::VersionOrder::BadFormat:
        Log().WriteFormat(">>> [ E ][ FTPThread ] Version splitcount is incorrect.Curr[%s], New[%s]", current.c_str(),
                          newVersion.c_str());
        return FailAfterPause(UpdateState::NoInformation);
    case ftp::VersionOrder::NotNewer: break;
    }
    Log().WriteFormat("[ FTPThread ] It's already the latest version.");
    return FailAfterPause(UpdateState::NoUpdate);
}

// Downloads the listed files, then their signatures, and checks both before it publishes
// Downloaded. Names and release entries are checked for the whole list first, so one bad name
// stops the update before a single file is fetched. remotes, signatures and bounds are filled
// together, one entry per file, and must stay in step.
bool CFennrickDlg::DownloadUpdateFiles() {
    SetStateOnly(UpdateState::Downloading);
    if (!ftp::EnsurePrivateFolder(m_downloadFolder)) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] The download folder %s is not private to this user.",
                          m_downloadFolder.c_str());
        return FailAfterPause(UpdateState::NoUpdate, true);
    }
    std::vector<std::string> remotes, signatures;
    std::vector<std::uint64_t> bounds;
    m_localFileList.clear();
    for (const auto& item : m_fileList) {
        // The two parts are joined without a separator, so the PATH value has to end in one if the
        // files lie in a folder.
        const std::string remote = m_strRemoteFolder + item;
        const std::string name = CFTPMan::SafeLocalName(remote);
        if (name.empty()) {
            Log().WriteFormat(">>> [ E ][ FTPThread ] Unusable file name '%s'.", remote.c_str());
            Log().WriteFormat(">>> [ E ][ FTPThread ] Download fail.");
            return FailAfterPause(UpdateState::NoUpdate, true, "Unusable file name '" + remote + "'.");
        }
        // Looked up by the local name, the same one VerifyDownloads takes from the stored file
        // later.
        const auto listed = m_release.files.find(name);
        if (listed == m_release.files.end()) {
            Log().WriteFormat(">>> [ E ][ FTPThread ] '%s' is not in the signed release list. Nothing is installed.",
                              name.c_str());
            return FailAfterPause(UpdateState::NoUpdate, true, "'" + name + "' is not in the signed release list.");
        }
        // Nothing beyond the size the signed list gives a file is fetched before it can be checked.
        bounds.push_back(listed->second.size);
        const std::filesystem::path local = m_downloadFolder / name;
        m_localFileList.push_back(local);
        // A signature left from an earlier run must never vouch for this one's file.
        RemoveQuietly(ftp::SignaturePathFor(local));
        remotes.push_back(remote);
        signatures.push_back(remote + ".sig");
        Log().WriteFormat("[ FTPThread ] Download filename : %s", name.c_str());
    }
    m_downloadStart =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    m_lastProgress = {};
    if (m_ftp.DownloadFiles(remotes, m_downloadFolder, bounds) != 1) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] Download fail.");
        return FailAfterPause(UpdateState::NoUpdate, true, LogFtpFailure());
    }
    // The average is taken over the whole transfer: 500000 bytes in 250 ms give 500000 * 1000 /
    // 250 = 2000000 bytes a second. A time of 0 counts as 1 ms to avoid a division by zero, and
    // the result is capped because rate is an int.
    _ftp_progress_info_ shown = m_lastProgress;
    // The running estimate gives no rate in its first tenth of a second; the figure a download ends with is
    // what it moved in the time it took, however short.
    shown.rate = static_cast<int>(std::min<std::uint64_t>(
        shown.received * 1000 / std::max<std::uint32_t>(shown.elapsedMs, 1), std::numeric_limits<int>::max()));
    // Progress handled once the state has moved on is ignored: the finished screen gets its figures as one unit.
    platform::ui::PostToGui(this, [this, shown] { ShowDownloadFigures(shown); });
    // The signatures are not part of what the screen counts.
    m_ftp.SetProgressWindow(nullptr);
    // One bound per signature, all the same, since the signed list gives sizes for the files
    // themselves.
    if (m_ftp.DownloadFiles(signatures, m_downloadFolder,
                            std::vector<std::uint64_t>(signatures.size(), ftp::kMaxSignatureBytes)) != 1) {
        Log().WriteFormat(">>> [ E ][ FTPThread ] Signature download fail.");
        Log().WriteFormat(">>> [ E ][ FTPThread ] Download fail.");
        return FailAfterPause(UpdateState::NoUpdate, true, LogFtpFailure());
    }
    // Held at 0 in case the system clock was set back during the download. The text splits the
    // seconds: 3725 becomes 1:02:05.
    const std::int64_t elapsed = std::max<std::int64_t>(
        0,
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
            m_downloadStart.load());
    const std::string elapsedText =
        FormatString("%lld:%02lld:%02lld", static_cast<long long>(elapsed / 3600),
                     static_cast<long long>(elapsed / 60 % 60), static_cast<long long>(elapsed % 60));
    Log().WriteFormat("[ FTPThread ] Download finish. Totalsize[%s], ElapsedTime[%s], Speed[%s/s]",
                      CUtilMan::GetSizeText(shown.total).c_str(), elapsedText.c_str(),
                      CUtilMan::GetSizeText(static_cast<std::uint64_t>(std::max(shown.rate, 0))).c_str());
    // Nothing more is fetched, so the connection closes before the checks. If they fail, FTPThread
    // finds it closed and does not log out again.
    m_ftp.FTPLogout();
    // A refused file is a failed update, shown as such before anything claims the download done.
    if (std::string why; (m_nInstallType == 1 || m_nInstallType == 2) && !VerifyDownloads(&why))
        return FailAfterPause(UpdateState::NoUpdate, true, why);
    SetUpdateState(UpdateState::Downloaded, 5000ms);
    return true;
}

// ---------------------------------------------------------------- finish (window thread)

pid_t CFennrickDlg::Start(const std::string& file, const std::vector<std::string>& args) {
    // Tests can put their own starter in place of the real one; the process id is remembered
    // either way.
    m_lastStarted = m_starter ? m_starter(file, args) : CUtilMan::ShellExecuteFile(file, args);
    return m_lastStarted;
}

void CFennrickDlg::StartMainProgram(const char* argument) {
    DebugTrace("ExecutePath : %s", m_args.mainProgramPath.c_str());
    Start(m_args.mainProgramPath, {argument});
}

void CFennrickDlg::FinishUpdate() {
    // The close timer and a click can meet; the run finishes once.
    if (m_bFinished)
        return;
    // Set before the work begins. ShowNotInstalled clears it again, so that the failure screen can
    // be finished in its turn.
    m_bFinished = true;
    switch (GetUpdateState().state) {
    case UpdateState::Preview1:
    case UpdateState::Preview2:
    case UpdateState::ServerBusy:
    case UpdateState::NoUpdate:
    case UpdateState::NoInformation:
    case UpdateState::CheckFailed:
        // The files go before the main program starts, which happens in each of these states: a
        // failed or needless update still brings the user back to it.
        CleanDownloads();
        StartMainProgram("updater_pass");
        break;
    case UpdateState::Downloaded:
        // Type 1 runs an installer and type 2 replaces files one by one. The conditions below stop
        // at the first failure, so why describes that one.
        if (m_nInstallType != 1 && m_nInstallType != 2)
            break;
        // Checked again right before use: the files are what is run or copied now.
        if (std::string why;
            !VerifyDownloads(&why) || !(m_nInstallType == 1 ? RunInstaller(&why) : ReplaceFiles(&why))) {
            ShowNotInstalled(why);
            return;
        }
        if (m_nInstallType == 1)
            return; // the window closes once the installer has ended
        break;
    default: break;
    }
    // Queued, because this runs inside a timer or mouse handler; the window closes after that
    // handler has returned.
    QMetaObject::invokeMethod(
        this, [this] { OnClose(); }, Qt::QueuedConnection);
}

void CFennrickDlg::ShowNotInstalled(const std::string& reason) {
    // The failure gets its own message screen and countdown; its finish starts the main program unchanged.
    Log().WriteFormat(">>> [ E ][ Fennrick ] The update was not installed.");
    // NoUpdate as the new state keeps the installation from being tried a second time: the next
    // FinishUpdate takes the branch that deletes the downloads and starts the main program.
    SetUpdateState(UpdateState::NoUpdate, 5000ms, true, reason);
    m_bFinished = false;
    // Both ways into FinishUpdate have stopped the timer by now, and without it the new countdown
    // would neither be drawn nor end.
    if (!m_nTimer)
        m_nTimer = startTimer(10);
}

// Checks each downloaded file's signature, then its entry in the signed release list, and stops at
// the first refusal. The worker calls it after the download and FinishUpdate again before use. An
// empty list returns false, since nothing was checked, and leaves reason as it was.
bool CFennrickDlg::VerifyDownloads(std::string* reason) {
    for (const auto& file : m_localFileList) {
        std::string why;
        if (const auto check = ftp::VerifyDetachedSignature(file, ftp::SignaturePathFor(file), m_strPublicKey);
            check != ftp::SignatureCheck::Valid)
            why = ftp::SignatureCheckText(check);
        else
            // A genuinely signed file of another release, or served under another name, is refused here.
            why = ftp::CheckReleaseFile(m_release, file.filename().string(), file);
        if (!why.empty()) {
            Log().WriteFormat(">>> [ E ][ Fennrick ] %s refused: %s. Nothing is installed.", file.c_str(), why.c_str());
            if (reason)
                *reason = file.filename().string() + " refused: " + why + ".";
            return false;
        }
    }
    return !m_localFileList.empty();
}

// Starts the downloaded installer and returns without waiting; false means it was not started. A
// successful return leaves the window open, and OnInstallerEnded closes it or shows the failure.
bool CFennrickDlg::RunInstaller(std::string* reason) {
    const std::filesystem::path installFolder = CUtilMan::GetFolderOfPath(m_args.mainProgramPath);
    // The installer's restore step finds the user's settings and groups beside it.
    for (const char* name : kKeptForInstaller) {
        // An earlier copy goes first, or the installer could find old settings when the user's
        // folder no longer has the file. A copy that fails is just logged and does not stop the
        // installation.
        RemoveQuietly(m_downloadFolder / name);
        if (IsRegularFile(installFolder / name) &&
            !ftp::InstallCopy(installFolder / name, m_downloadFolder / name, 0600))
            Log().WriteFormat(">>> [ E ][ Fennrick ] %s could not be kept for the installer.", name);
    }
    // The installer is the first name in the list. VerifyDownloads has just returned true, so the
    // list is not empty.
    const std::filesystem::path installer = m_localFileList.front();
    const std::string type = "-install_type=RESTORE";
    const std::string language = "-language=" + m_args.language;
    DebugTrace("[ Fennrick ] Execute : %s, Param : \"%s\", Language : %s", installer.c_str(), type.c_str(),
               language.c_str());
    // A downloaded file need not be executable. These rights let its owner, this user, run it and
    // give others no access.
    if (::chmod(installer.c_str(), 0700) != 0) {
        // Built before the log and the clean-up calls, which may change errno.
        const std::string why = installer.filename().string() + " could not be started: " + std::strerror(errno) + ".";
        Log().WriteFormat(">>> [ E ][ Fennrick ] %s could not be started.", installer.c_str());
        RemoveKeptCopies();
        if (reason)
            *reason = why;
        return false;
    }
    // The window stays on the finished download, without its button, until the installer has ended.
    {
        // With closePending off, neither a countdown nor a click on the button can finish the run
        // while the installer works, and DrawProgress leaves out both.
        qv::MutexLock lock(m_stateLock);
        m_state.closePending = false;
        m_state.buttonVisible = false;
    }
    // The timer would copy the flag to the button, but it has been stopped by now, so the button
    // is hidden here and the repaint is asked for below.
    if (auto* b = m_buttons.GetButton(0))
        b->visible = 0;
    update();
    // From here on EndOnRequest and the destructor leave the download folder alone, because the
    // installer is using it.
    m_bInstallerRunning = true;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (m_installerThread.joinable())
        m_installerThread.join();
    // The path and the arguments are captured by value, as the thread goes on after this method
    // has returned.
    m_installerThread = std::thread([this, installer, args = std::vector<std::string>{type, language}] {
        // Passes on the process id, with a negative one for a failed start. The replaceable
        // starter reports its cause through errno, so that is copied out right after the call.
        const auto spawn = [this](const std::filesystem::path& file, const std::vector<std::string>& a, int* error) {
            if (!m_starter) {
                m_lastStarted = ftp::Spawn(file, a, error);
            } else if ((m_lastStarted = m_starter(file.string(), a)) < 0 && error) {
                *error = errno;
            }
            return m_lastStarted.load();
        };
        // Waits on this thread, so the window stays responsive. The Quitting() callback lets it
        // give up the wait when the window ends; an abandoned run posts nothing back.
        const ftp::InstallerOutcome out = ftp::RunInstallerProcess(
            installer, args, m_installerBound, [this] { return Quitting(); }, spawn);
        if (out.kind == ftp::InstallerOutcome::Kind::Abandoned)
            return;
        // The window outlives this thread (it joins it as it goes); a post still queued then is dropped.
        platform::ui::PostToGui(this, [this, out] { OnInstallerEnded(out); });
    });
    DebugTrace("[ Fennrick ] Excute OK-----------------");
    return true;
}

// Runs on the window thread once the installer has ended. After success the downloads are removed
// and the window closes without starting the main program; after a failure the reason is shown and
// the usual countdown follows.
void CFennrickDlg::OnInstallerEnded(const ftp::InstallerOutcome& outcome) {
    m_bInstallerRunning = false;
    const std::filesystem::path installer = m_localFileList.front();
    RemoveKeptCopies();
    if (outcome.kind == ftp::InstallerOutcome::Kind::Finished) {
        Log().WriteFormat("[ Fennrick ] %s ended with exit status 0.", installer.c_str());
        CleanDownloads();
        OnClose(); // the installer has taken over
        return;
    }
    Log().WriteFormat(">>> [ E ][ Fennrick ] %s: %s.", installer.c_str(), outcome.reason.c_str());
    // The log uses the reason after a colon, the screen as a sentence of its own, so its first
    // letter is raised: "exit status 3" would become "Exit status 3".
    std::string reason = outcome.reason;
    if (!reason.empty())
        reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
    ShowNotInstalled(reason + ".");
}

// Replaces the installed files one at a time, each backed up first, and undoes the replacements if
// one fails. On success it removes the downloads and starts the main program; on false the
// installation has been rolled back as far as the log says and reason tells what stopped it.
bool CFennrickDlg::ReplaceFiles(std::string* reason) {
    const std::filesystem::path installFolder = CUtilMan::GetFolderOfPath(m_args.mainProgramPath);
    const std::filesystem::path backupFolder = CUtilMan::CombinePath(installFolder.string(), "backup");
    CUtilMan::CreateFolder(backupFolder.string());

    // What the rollback needs for one replaced file: where it is, whether a backup exists, and the
    // rights to restore it with.
    struct Replaced {
        std::filesystem::path target;
        bool hadOld;
        mode_t mode;
    };
    std::vector<Replaced> done;
    bool selfUpdate = false;
    std::string failed; // why the replacement stopped, for the screen
    for (const auto& local : m_localFileList) {
        const std::string name = local.filename().string();
        if (name == ftp::kUpdaterFileName) {
            // A running program's file is replaced by the main program once this one has ended.
            selfUpdate = true;
            continue;
        }
        std::string target = name;
        // The installed resource file carries no language: for "en", "ResourceDLL_en_1.dll"
        // becomes "ResourceDLL_1.dll". The loop ends because each round shortens the name; the
        // underscore in front keeps the searched text from being empty.
        if (target.rfind("ResourceDLL_", 0) == 0) {
            const std::string code = "_" + m_args.language;
            for (auto pos = target.find(code); pos != std::string::npos; pos = target.find(code))
                target.erase(pos, code.size());
        }
        // Checked here because the name may just have been changed, and it is about to be joined
        // to the installation folder.
        if (CFTPMan::SafeLocalName(target) != target) {
            Log().WriteFormat(">>> [ E ][ Fennrick ] Unusable target name '%s'.", target.c_str());
            failed = "'" + target + "' is no usable file name in the installation folder.";
            break;
        }
        const std::filesystem::path dst = installFolder / target;
        struct stat st {};
        const bool hadOld = ::stat(dst.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        // A replaced file keeps the rights of the old one; a new one gets 0644.
        const mode_t mode = hadOld ? (st.st_mode & 07777) : 0644;
        std::string why;
        // Without a backup the old file could not be brought back, so a failed backup stops the
        // update before this file is touched.
        if (hadOld && !ftp::InstallCopy(dst, backupFolder / target, mode, &why)) {
            Log().WriteFormat(">>> [ E ][ Fennrick ] Backup of %s failed: %s", dst.c_str(), why.c_str());
            failed = dst.string() + " could not be backed up to " + (backupFolder / target).string() + ". " + why;
            break;
        }
        if (!ftp::InstallCopy(local, dst, mode, &why)) {
            Log().WriteFormat(">>> [ E ][ Fennrick ] Copy of %s to %s failed: %s", local.c_str(), dst.c_str(),
                              why.c_str());
            failed = name;
            failed += " could not be copied to ";
            failed += dst.string();
            failed += ". ";
            failed += why;
            break;
        }
        // Recorded after the copy has succeeded: the rollback handles just the files in this list.
        done.push_back({dst, hadOld, mode});
    }
    if (!failed.empty()) {
        // A half-replaced installation must not start as if updated.
        std::error_code ec;
        // Undone in reverse order. A file that had an older version gets it back from the backup,
        // and one that is new is removed. A restore that fails is logged and the others still run.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            const bool restored = it->hadOld
                                      ? ftp::InstallCopy(backupFolder / it->target.filename(), it->target, it->mode)
                                      : std::filesystem::remove(it->target, ec);
            Log().WriteFormat("%s[ Fennrick ] Restore %s %s.", restored ? "" : ">>> [ E ]", it->target.c_str(),
                              restored ? "OK" : "failed");
        }
        if (reason)
            *reason = failed;
        return false;
    }
    // The main program installs the updater's own file from the downloads, checked against the version file.
    if (selfUpdate)
        CleanDownloads({ftp::kUpdaterFileName, m_versionFile.filename().string()});
    else
        CleanDownloads();
    // The argument tells the main program whether a new updater file is waiting among the
    // downloads.
    StartMainProgram(selfUpdate ? "updatertool_update" : "updater_pass");
    return true;
}

// The ordinary end of the window. It tells the worker and the installer thread to stop but does
// not wait for them; the destructor does. m_bClosing is set before done(), so what the closing
// window sets off is not taken for an early end.
void CFennrickDlg::OnClose() {
    if (m_nTimer) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
    m_bClosing = true;
    {
        qv::MutexLock lock(m_pauseLock);
        m_bQuit = true;
    }
    m_pauseCv.notify_all();
    done(QDialog::Accepted);
}

// A posted report can arrive after the worker has moved on. Dropping it keeps the final figures
// from being overwritten by older ones.
void CFennrickDlg::OnDownloadProgress(const _ftp_progress_info_& progress) {
    if (GetUpdateState().state == UpdateState::Downloading)
        ShowDownloadFigures(progress);
}

// Copies one report into the fields DrawProgress reads. Called on the window thread, directly or
// through a post, so these fields need no lock.
void CFennrickDlg::ShowDownloadFigures(const _ftp_progress_info_& progress) {
    m_nPercent = progress.percent;
    m_nRate = progress.rate;
    m_nReceived = progress.received;
    m_nTotal = progress.total;
    m_strTimeLeft =
        QString::fromStdString(FormatString("%d:%02d:%02d", progress.hours, progress.minutes, progress.seconds));
    const std::int64_t elapsed = std::max<std::int64_t>(
        0,
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
            m_downloadStart.load());
    m_strElapsed = QString::fromStdString(FormatString("%lld:%02lld:%02lld", static_cast<long long>(elapsed / 3600),
                                                       static_cast<long long>(elapsed / 60 % 60),
                                                       static_cast<long long>(elapsed % 60)));
    m_strCurFile = QString::fromStdString(progress.fileName);
    m_nFileNumber = progress.fileNumber;
}

// ---------------------------------------------------------------- window events

void CFennrickDlg::timerEvent(QTimerEvent* event) {
    // Other timers of the dialog belong to the base class.
    if (event->timerId() != m_nTimer) {
        QDialog::timerEvent(event);
        return;
    }
    update();
    // Qt ends the program once it finds its X connection broken; the run ends first if the timer does.
    if (m_windowWatch.CheckConnection())
        return;
    if (m_args.preview)
        return;
    bool finish = false;
    {
        qv::MutexLock lock(m_stateLock);
        // The buttons belong to the window thread. The worker sets buttonVisible in the state and
        // this tick carries it over.
        if (auto* b = m_buttons.GetButton(0))
            b->visible = m_state.buttonVisible ? 1 : 0;
        const auto now = Now().tick;
        // The decision and the clearing of closePending happen under one lock, so a countdown
        // fires once. With a delay of 5000 ms it fires at the first tick more than 5 seconds after
        // the state was set.
        if (m_state.closePending && now - m_state.tick > m_state.closeDelay) {
            m_state.tick = now;
            m_state.closePending = false;
            finish = true;
        }
    }
    // Outside the lock, because FinishUpdate reads the state through GetUpdateState, which takes
    // m_stateLock itself.
    if (finish) {
        killTimer(m_nTimer);
        m_nTimer = 0;
        FinishUpdate();
    }
}

// In the preview a left click shows the next state and a right click the next language; otherwise
// the right button does nothing. A left press goes to the button if it is hit and starts moving
// the window if not.
void CFennrickDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (m_args.preview)
            PreviewNextTable();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    if (m_args.preview) {
        PreviewNextState();
        return;
    }
    // ButtonDown takes the hovered button, and a press can come without a move before it, so the
    // hover is brought up to date first.
    m_buttons.UpdateHover(event->position());
    if (!m_buttons.ButtonDown(event->position())) {
        // The whole face drags the window.
        if (QWindow* w = windowHandle())
            w->startSystemMove();
    }
    update();
}

void CFennrickDlg::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // ButtonUp is asked first for its side effect: it releases the pressed button even when the
    // release is no click.
    if (!m_buttons.ButtonUp(event->position()) || m_buttons.GetHoverIndex() != 0)
        return;
    {
        qv::MutexLock lock(m_stateLock);
        // The state may have lost its button since the press. If it still has one, clearing
        // closePending under the same lock keeps the countdown from finishing the run as well.
        if (!m_state.buttonVisible)
            return;
        m_state.closePending = false;
    }
    if (m_nTimer) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
    FinishUpdate();
}

void CFennrickDlg::mouseMoveEvent(QMouseEvent* event) {
    if (m_buttons.UpdateHover(event->position()))
        update();
}

// QDialog would let Return press a default button and Escape reject the dialog. These keys are
// swallowed so that no stray key press ends the run.
void CFennrickDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape: event->accept(); return;
    default: QDialog::keyPressEvent(event);
    }
}

// Left empty so that a rejection cannot hide the window past EndOnRequest; closing goes through
// closeEvent.
void CFennrickDlg::reject() {}

void CFennrickDlg::closeEvent(QCloseEvent* event) {
    // Before done(), so the worker has stopped and the leftovers are gone when the event loop
    // ends.
    EndOnRequest();
    event->accept();
    done(QDialog::Accepted); // ends exec()
}

// The native window exists by the time of the first show, hence the filter is set here and not in
// the constructor. Showing again does no harm: Qt moves a filter that is already installed instead
// of adding it twice.
void CFennrickDlg::showEvent(QShowEvent* event) {
    // The window system may take the window away without a close request: its surface destroyed, the
    // window destroyed by another client, the connection lost.
    if (QWindow* w = windowHandle())
        w->installEventFilter(this);
    QDialog::showEvent(event);
}

// Only watches: the event goes on to the base class whatever it was.
bool CFennrickDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PlatformSurface && watched == windowHandle() &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
        OnWindowGone("The window was destroyed");
    return QDialog::eventFilter(watched, event);
}

void CFennrickDlg::OnWindowGone(const char* why) {
    // The surface is also destroyed in an ordinary close, and the flag tells the two apart.
    if (m_bClosing)
        return;
    // No window is left to show what the run does: it ends as on a close request.
    Log().WriteFormat("[ Fennrick ] %s; the run ends as on a close request.", why);
    EndOnRequest();
    // Queued, so the window is not hidden from inside the event that announces its destruction.
    QMetaObject::invokeMethod(
        this, [this] { done(QDialog::Accepted); }, Qt::QueuedConnection);
}

// Ends the run from an exit handler. exit() does not destroy local objects, so a dialog living on
// the stack gets no destructor call, and the join and the removal of the fallback folder have to
// happen here.
void CFennrickDlg::EndAtExit() {
    // No event loop runs again: there is no timer left to stop.
    m_nTimer = 0;
    if (!m_bClosing)
        Log().WriteFormat("[ Fennrick ] %s; the run ends as on a close request.",
                          platform::ui::WindowSystemWatch::ConnectionBroken()
                              ? "The connection to the window system broke"
                              : "The program is made to end before its window closed");
    // StopWorker, reached through this call or preceded by OnClose's flag, makes Quitting() true,
    // so the join below does not wait for an installer that is meant to go on.
    EndOnRequest();
    if (m_installerThread.joinable())
        m_installerThread.join();
    if (!m_bInstallerRunning)
        ftp::RemoveFallbackDownloadFolder();
}

void CFennrickDlg::EndOnSignal(int signal) {
    // The first signal is kept for the log and as the mark, being nonzero, that the main program
    // must not be started. Later ones still ask for the close.
    if (m_nEndSignal == 0)
        m_nEndSignal = signal;
    platform::ui::WindowSystemWatch::CloseOnceDialogsEnded(this);
}

// The common path for an end that FinishUpdate did not bring about. Once m_bClosing is set, a
// further call just stops a timer still running, so several routes may lead here one after
// another. A preview or a failed start has nothing to undo and skips to the last lines.
void CFennrickDlg::EndOnRequest() {
    if (!m_bClosing && m_bInstallerRunning) {
        // The installer has taken over: it goes on, and so do the files it was given.
        Log().WriteFormat("[ Fennrick ] Closed while the installer runs; it goes on.");
        m_bFinished = true;
        StopWorker();
    } else if (!m_bClosing && m_bArgumentsRead && !m_args.preview) {
        // Closed by the user or the desktop before the run finished: the procedure stops, what it
        // downloaded goes, and the main program comes back unchanged; not when a signal (a logout, a
        // shutdown) ended the run.
        if (m_nEndSignal != 0)
            Log().WriteFormat("[ Fennrick ] Ended by signal %d before the update finished; nothing is installed "
                              "and nothing is started.",
                              m_nEndSignal);
        else
            Log().WriteFormat("[ Fennrick ] Closed before the update finished; nothing is installed.");
        if (m_nTimer) {
            killTimer(m_nTimer);
            m_nTimer = 0;
        }
        // Stopped before the clean-up: a worker still running could write new files or change the
        // list that CleanDownloads goes through.
        StopWorker();
        // The old value is needed after the flag is set. If FinishUpdate has already run, it has
        // dealt with the files and the main program, and doing so again could start that program
        // twice.
        const bool finished = m_bFinished;
        m_bFinished = true;
        m_bClosing = true;
        if (!finished) {
            CleanDownloads();
            if (m_nEndSignal == 0)
                StartMainProgram("updater_pass");
        }
    }
    if (m_nTimer) {
        killTimer(m_nTimer);
        m_nTimer = 0;
    }
    m_bClosing = true;
}

void CFennrickDlg::PreviewNextState() {
    qv::MutexLock lock(m_stateLock);
    // Wraps to the first state after CheckFailed, which therefore has to stay the last value of
    // the enumeration for the preview to reach the others.
    const int next = static_cast<int>(m_state.state) + 1;
    m_state.state = static_cast<UpdateState>(next > static_cast<int>(UpdateState::CheckFailed) ? 0 : next);
    update();
}

void CFennrickDlg::PreviewNextTable() {
    // Goes through the offsets 0, 1000, 2000, 3000 and 4000; the next step gives 5000 and returns
    // to 0.
    m_args.stringOffset += 1000;
    if (m_args.stringOffset > 4000)
        m_args.stringOffset = 0;
    update();
}

// ---------------------------------------------------------------- drawing (window thread)

QRectF CFennrickDlg::Body() const {
    // The area below the 40-pixel title band; the state screens lay themselves out from it.
    return QRectF(0, 40, kWidth, kHeight - 40);
}

// Draws one complete frame off screen and returns it, or a null image when no buffer could be
// made. Each call also moves the waiting animation on, so drawing more often makes it run faster.
QImage CFennrickDlg::RenderFrame() {
    if (m_backBuffer.size() != size())
        m_backBuffer = CUtilMan::UseEnableD2D(size());
    if (m_backBuffer.isNull())
        return {};
    QPainter p(&m_backBuffer);
    DrawScreen(p);
    // The painter has to let go of the buffer before the image is returned, since copying an image
    // that is being painted on forces a full copy.
    p.end();
    return m_backBuffer;
}

void CFennrickDlg::paintEvent(QPaintEvent*) {
    QPainter window(this);
    // The colours and texts come from the arguments, so before they are read there is just a black
    // face to show.
    if (!m_bArgumentsRead) {
        window.fillRect(rect(), Qt::black);
        return;
    }
    const QImage frame = RenderFrame();
    if (frame.isNull())
        return;
    window.setRenderHint(QPainter::SmoothPixmapTransform);
    window.drawImage(rect(), frame);
}

// Draws from a single snapshot of the state, so title, message and countdown of a frame belong
// together. m_painted is emptied first and then lists the texts of this frame alone.
void CFennrickDlg::DrawScreen(QPainter& p) {
    m_painted.clear();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.resetTransform();
    p.fillRect(QRectF(0, 0, kWidth, kHeight), ColorFromColorref(m_args.background));
    DrawTitle(p);
    DrawStateBody(p, GetUpdateState());
}

// Text is drawn through here so that m_painted records it with the font and the flags in use; set
// the painter's font before the call.
void CFennrickDlg::DrawText(QPainter& p, const QRectF& rect, int flags, const QString& text) {
    p.drawText(rect, flags, text);
    m_painted.push_back({rect, text, p.font(), flags});
}

void CFennrickDlg::DrawButtons(QPainter& p) {
    m_buttons.Draw(p);
    // The list paints its own captions, so they are recorded here afterwards. The conditions and
    // flags repeat those of CD2DButtonList::Draw and must change with them. The loop ends when
    // GetButton returns null past the last index.
    for (int i = 0; const _d2d_button_info_* b = m_buttons.GetButton(i); ++i)
        if (b->visible && b->kind == 2)
            m_painted.push_back({b->textRect, b->text, b->textFormat, Qt::AlignCenter | Qt::TextDontClip});
}

void CFennrickDlg::DrawTitle(QPainter& p) {
    const QRectF band(0, 0, kWidth, 40);
    if (!m_titleImage.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(band.left() + 10, band.top() + 10, 20, 20), m_titleImage);
    }
    p.setPen(TextColour(1.0));
    p.setFont(m_font20);
    DrawText(p, band.adjusted(40, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
             QStringLiteral("Fennrick"));
}

QString CFennrickDlg::MessageText(const UpdateStateSnapshot& s) const {
    switch (s.state) {
    case UpdateState::Preview1:
    case UpdateState::Preview2: return LoadLangString(fennrick::kTextLatest);
    case UpdateState::NoUpdate:
        return LoadLangString(s.notInstalled ? fennrick::kTextNotInstalled : fennrick::kTextLatest);
    case UpdateState::ServerBusy: return LoadLangString(fennrick::kTextServerBusy);
    case UpdateState::NoInformation: return LoadLangString(fennrick::kTextNoInfo);
    case UpdateState::CheckFailed: return LoadLangString(fennrick::kTextCheckFailed);
    default: return {};
    }
}

void CFennrickDlg::DrawStateBody(QPainter& p, const UpdateStateSnapshot& s) {
    switch (s.state) {
    case UpdateState::Checking: DrawWaiting(p, fennrick::kTextChecking); break;
    case UpdateState::Loading: DrawWaiting(p, fennrick::kTextLoading); break;
    case UpdateState::Preview1:
    case UpdateState::Preview2:
    case UpdateState::NoUpdate:
    case UpdateState::ServerBusy:
    case UpdateState::NoInformation:
    case UpdateState::CheckFailed: DrawMessage(p, MessageText(s), s); break;
    case UpdateState::Downloading:
    case UpdateState::Downloaded: DrawProgress(p, s); break;
    default: break;
    }
}

// Draws a tail of 35 dots turning round a pivot, with a pulsing text below. The dots lie 50 pixels
// from the pivot and 5 degrees apart, so the tail covers 170 degrees, from a large, faint dot to a
// small, opaque one.
void CFennrickDlg::DrawWaiting(QPainter& p, int key) {
    const QRectF b = Body();
    const QPointF c = b.center();
    const QPointF pivot(c.x(), c.y() - 30);
    QRectF box(c.x() - 10, c.y() - 90, 20, 20);
    const float angle = m_fSpinnerAngle;
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 35; ++i) {
        QColor colour = ColorFromColorref(kAccent);
        colour.setAlphaF(static_cast<float>(i + 1) / 35.0f);
        p.setBrush(colour);
        QTransform t;
        // Read from the bottom up: the dot is moved so the pivot is the origin, turned there, and
        // moved back. Without the two moves it would turn round the window's corner.
        t.translate(pivot.x(), pivot.y());
        t.rotate(angle + 5.0 * i);
        t.translate(-pivot.x(), -pivot.y());
        p.setTransform(t);
        p.drawEllipse(box);
        // Moved on once per frame by one dot's distance, so each dot next appears where its
        // neighbour was.
        if (i == 0)
            m_fSpinnerAngle = angle + 5.0f;
        // Shrinks the dot about its own centre by 0.571428 a step: from 20 pixels the last of the
        // 35 is about 0.57 wide.
        box.adjust(0.285714, 0.285714, -0.285714, -0.285714);
    }
    p.resetTransform();
    p.setBrush(Qt::NoBrush);
    // The text fades out over about 100 frames and comes back in about 34. The limits below turn
    // the direction and keep the opacity within 0 to 1, the range setAlphaF accepts.
    if (m_bTextRising)
        m_fTextAlpha += 0.03f;
    else
        m_fTextAlpha -= 0.01f;
    if (m_fTextAlpha < 0.0f) {
        m_fTextAlpha = 0.0f;
        m_bTextRising = true;
    } else if (m_fTextAlpha > 1.0f) {
        m_fTextAlpha = 1.0f;
        m_bTextRising = false;
    }
    p.setPen(TextColour(m_fTextAlpha));
    p.setFont(m_font25);
    DrawText(p, b.adjusted(0, 200, 0, 0), Qt::AlignCenter | Qt::TextDontClip, LoadLangString(key));
}

int CFennrickDlg::CountdownSeconds(const UpdateStateSnapshot& s) const {
    if (m_args.preview)
        return 10;
    const auto passed = std::chrono::duration_cast<std::chrono::seconds>(Now().time - s.time).count();
    // For a delay of 5000 ms and 2 seconds passed it shows 5 - 2 = 3, and never less than 0. This
    // is display only: the window closes by the steady clock in timerEvent.
    return static_cast<int>(std::max<long long>(0, s.closeDelay.count() / 1000 - passed % 60));
}

void CFennrickDlg::DrawCountdown(QPainter& p, const UpdateStateSnapshot& s) {
    const QRectF b = Body();
    const int seconds = CountdownSeconds(s);
    p.setPen(TextColour(0.7));
    p.setFont(m_font13);
    DrawText(p, QRectF(b.left(), b.bottom() - 43, b.width(), 20), Qt::AlignCenter | Qt::TextDontClip,
             FillNumber(LoadLangString(fennrick::kTextCountdown), seconds));
}

// Draws an outcome: the message, its reason if there is one, the button and the countdown. The
// body ends 100 pixels above the window's bottom, or 140 with a reason, which then takes the 40
// pixels in between and stays above the button.
void CFennrickDlg::DrawMessage(QPainter& p, const QString& text, const UpdateStateSnapshot& s) {
    const QRectF b = Body();
    p.setPen(TextColour(1.0));
    // Long lines wrap inside the window's margins and the font shrinks until the text fits above the reason.
    const QRectF area = b.adjusted(20, 0, -20, s.reason.empty() ? -100 : -140);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QString reason = QString::fromStdString(s.reason);
    const QRectF reasonArea(b.left() + 20, area.bottom(), b.width() - 40, 40);
    // Fitting lays the text out many times over; the frames between changes reuse the result.
    if (text != m_fit.text || reason != m_fit.reason || area != m_fit.area) {
        const auto fits = [](const QRectF& room, int layout, const QString& what) {
            // The returned test holds references to room and what, so use it while both still
            // exist. Text that is too big sticks out of the room on some side, and contains() then
            // fails.
            return [&room, layout, &what](const QFont& f) {
                return room.contains(QFontMetricsF(f).boundingRect(room, layout, what));
            };
        };
        // The text's own lines stay whole while the font may shrink to two thirds: a wrap breaks a line at
        // the first break it finds, a hyphen among them, and can leave a short word on a line of its own.
        m_fit.font = FitFont(m_font30, m_font30.pixelSize() * 2 / 3, fits(area, Qt::AlignCenter, text));
        // FitFont returns its floor without trying it, so the result is tested here. If the
        // unwrapped text still does not fit, the search starts over at full size with wrapping
        // allowed, down to 12 pixels.
        if (!fits(area, Qt::AlignCenter, text)(m_fit.font))
            m_fit.font = FitFont(m_font30, 12, fits(area, flags, text));
        // A long reason (a server's own words, a file name) gets a smaller font rather than lose a line.
        m_fit.reasonFont = FitFont(m_font15, 9, fits(reasonArea, flags, reason));
        // The three keys of the cache are stored with the fonts; leaving one out would bring back
        // the costly fitting on each frame.
        m_fit.text = text;
        m_fit.reason = reason;
        m_fit.area = area;
    }
    p.setFont(m_fit.font);
    DrawText(p, area, flags, text);
    if (!reason.isEmpty()) {
        p.setPen(TextColour(0.8));
        p.setFont(m_fit.reasonFont);
        DrawText(p, reasonArea, flags, reason);
    }
    DrawButtons(p);
    DrawCountdown(p, s);
}

// Draws the running and the finished download alike: file name and count, the bar, and four
// figures. The preview puts fixed sample values in place of the live ones.
void CFennrickDlg::DrawProgress(QPainter& p, const UpdateStateSnapshot& s) {
    const QRectF b = Body();
    const bool preview = m_args.preview;
    p.setPen(TextColour(1.0));
    p.setFont(m_font15);
    const QString label = LoadLangString(fennrick::kTextFileName);
    const QRectF nameRow(QPointF(b.left() + 30, b.top() + 10), QPointF(b.right() - 100, b.top() + 50));
    // A long file name gives up its middle, not its end, to the row's width.
    DrawText(p, nameRow, Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(p.font()).elidedText(
                 QStringLiteral("- %1: %2").arg(label, preview ? QStringLiteral("Fennrick.exe") : m_strCurFile),
                 Qt::ElideMiddle, nameRow.width()));
    DrawText(p, QRectF(QPointF(b.right() - 110, b.top() + 20), QPointF(b.right() - 40, b.top() + 60)),
             Qt::AlignRight | Qt::AlignVCenter,
             preview ? QStringLiteral("1/3") : QStringLiteral("%1/%2").arg(m_nFileNumber).arg(m_nFileCount.load()));

    const int percent = preview ? 33 : std::clamp(m_nPercent, 0, 100);
    const QRectF r(QPointF(b.left() + 30, b.top() + 60), QPointF(b.right() - 30, b.top() + 120));
    // Multiplied before it is divided, as this is integer arithmetic: a bar 500 wide at 33 percent
    // is filled for 500 * 33 / 100 = 165 pixels, while 33 / 100 alone would be 0.
    const int fill = static_cast<int>(r.width()) * percent / 100;
    p.fillRect(QRectF(r.left(), r.top(), fill, r.height()), ColorFromColorref(0x9E5C20));
    // Smoothing is off for the one-pixel frame, which would blur otherwise. The rectangle is one
    // pixel smaller because the pen draws on its right and bottom edges.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(TextColour(1.0));
    p.setFont(m_font20);
    DrawText(p, r, Qt::AlignCenter | Qt::TextDontClip, QStringLiteral("%1 %").arg(percent));

    const QString size =
        preview ? QStringLiteral("486 Bytes") : QString::fromStdString(CUtilMan::GetSizeText(m_nReceived));
    const QString rate =
        preview ? QStringLiteral("1.0 MB/s")
                : QString::fromStdString(CUtilMan::GetSizeText(static_cast<std::uint64_t>(std::max(m_nRate, 0)))) +
                      QStringLiteral("/s");
    struct Figure {
        QString label;
        QString value;
        QString widest; // the widest the value gets while it runs, so the layout does not jump
    };
    const Figure figures[] = {
        {QStringLiteral("- %1:").arg(LoadLangString(fennrick::kTextTimeLeft)),
         preview ? QStringLiteral("00:00:02") : m_strTimeLeft, QStringLiteral("00:00:00")},
        {QStringLiteral("- %1:").arg(LoadLangString(fennrick::kTextElapsed)),
         preview ? QStringLiteral("00:00:02") : m_strElapsed, QStringLiteral("00:00:00")},
        {QStringLiteral("- %1:").arg(LoadLangString(fennrick::kTextVolume)), size, QStringLiteral("1023.9 MB")},
        {QStringLiteral("- %1:").arg(LoadLangString(fennrick::kTextRate)), rate, QStringLiteral("1023.9 MB/s")},
    };
    // Two figures a row, the label at the left of its half and the value at the right, when every label
    // fits beside its value in the figures' font; otherwise one figure a row across the window, so that
    // no label is drawn smaller than the texts around it.
    constexpr double kGap = 10;
    // Measured with the font the labels are drawn in below; the two have to stay the same for the
    // layout to hold.
    const QFontMetricsF metrics(m_font15);
    const auto needs = [&](const Figure& f) {
        return metrics.horizontalAdvance(f.label) + kGap +
               std::max(metrics.horizontalAdvance(f.value), metrics.horizontalAdvance(f.widest));
    };
    // The halves are 220 and 250 pixels wide. A label of 90 with a value of 100 needs 90 + 10 +
    // 100 = 200 and fits either. A single figure that does not fit puts all four on rows of their
    // own.
    const double halves[2][2] = {{30, 250}, {280, 530}};
    bool twoARow = true;
    for (int i = 0; i < 4; ++i)
        twoARow = twoARow && needs(figures[i]) <= halves[i % 2][1] - halves[i % 2][0];
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    for (int i = 0; i < 4; ++i) {
        const Figure& f = figures[i];
        const double x0 = twoARow ? halves[i % 2][0] : 30;
        const double x1 = twoARow ? halves[i % 2][1] : 530;
        // Two a row, the rows start 140 and 180 below the body's top. One a row, they start at
        // 130, 160, 190 and 220.
        const double top = b.top() + (twoARow ? (i < 2 ? 140 : 180) : 130 + 30 * i);
        const double labelEnd = x0 + metrics.horizontalAdvance(f.label);
        p.setFont(m_font15);
        DrawText(p, QRectF(QPointF(x0, top), QPointF(labelEnd, top + 30)), int(left | Qt::TextDontClip), f.label);
        // A value wider than ever expected gives way in size, not into its label.
        const QRectF value(QPointF(labelEnd + kGap, top), QPointF(x1, top + 30));
        p.setFont(FitFont(m_font15, 8, [&](const QFont& font) {
            return QFontMetricsF(font).horizontalAdvance(f.value) <= value.width();
        }));
        DrawText(p, value, int(right | Qt::TextDontClip), f.value);
    }
    // The button and the countdown belong to a finished download that still waits to be used. They
    // are absent during the transfer and again once the installer runs.
    if (s.closePending) {
        DrawButtons(p);
        DrawCountdown(p, s);
    }
}
