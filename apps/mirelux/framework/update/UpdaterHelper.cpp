/*
 * Decides at program start whether to look for a newer release, fetches it over FTP and later runs
 * its installer. UpdateStart loads the settings and picks one of four ways: do nothing, copy in a
 * downloaded updater, start the updater, or run FTPThread in the background. That thread verifies
 * the signed version file, compares versions, then offers an installer kept from before or
 * downloads one. Results go to the notify window or wait for it. m_lock guards the state shared
 * between threads, and m_cv ends their waits when the program is ready or quits.
 */
#include "framework/update/UpdaterHelper.h"

#include "common/ftp/FTPMan.h"
#include "common/ConfigIni.h"
#include "common/DebugTrace.h"
#include "common/IniFile.h"
#include "common/LoggerEx.h"
#include "common/ftp/UpdateInstall.h"
#include "common/ftp/UpdateRelease.h"
#include "common/ftp/UpdateSettings.h"
#include "common/ftp/UpdateSignature.h"
#include "platform/sys/ThreadName.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <optional>

using namespace std::chrono_literals;
using ftp::IsRegularFile;
using ftp::RemoveQuietly;

namespace {

constexpr const char* kNotExist = "NOT_EXIST";

// The first pass only measures and uses up ap, so the second needs the copy. Its size is one more
// than the string's for the terminating zero, for which std::string keeps room. A format error
// gives an empty string.
std::string Format(const char* format, va_list ap) {
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, format, ap);
    std::string s(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(s.data(), s.size() + 1, format, ap2);
    va_end(ap2);
    return s;
}

// A line of the program's log file.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    const std::string line = Format(format, ap);
    va_end(ap);
    CLoggerEx::GetInstance().Write(line, 1);
}

// Names are not resolved: apart from the two literals, only a dotted IPv4 address whose first byte
// is 127 counts. For example, 0x7F000001 shifted right by 24 leaves 127.
bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1")
        return true;
    in_addr a{};
    return inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

} // namespace

CUpdaterHelper& CUpdaterHelper::GetInstance() {
    static CUpdaterHelper instance;
    return instance;
}

CUpdaterHelper::CUpdaterHelper() : CUpdaterHelper(CFTPMan::GetInstance()) {}

CUpdaterHelper::CUpdaterHelper(CFTPMan& ftp) : m_ftp(ftp), m_settingsFile(ftp::UpdateSettingsFile("mirelux")) {}

// The order matters. Both flags are set before the wake-up so that a thread in Pause or WaitReady
// leaves at once, and the transfer is stopped before the joins, which would otherwise wait for it.
// The connection is closed only after both threads have ended, because FTPThread uses it up to its
// last step.
CUpdaterHelper::~CUpdaterHelper() {
    {
        qv::MutexLock lock(m_lock);
        m_bReady = true;
        m_bQuit = true;
    }
    m_cv.notify_all();
    // A download in progress ends at its next block instead of holding the program's end.
    m_ftp.SetStopEvent();
    if (m_thread.joinable())
        m_thread.join();
    if (m_installerThread.joinable())
        m_installerThread.join();
    if (m_ftp.IsConnected())
        m_ftp.FTPLogout();
    // A private folder of this run alone is found by no later one; an installer still running keeps it.
    if (!m_bInstallerLeftRunning)
        ftp::RemoveFallbackDownloadFolder();
}

// The testing setters write without the lock, so they have to be called before UpdateStart, which
// reads these values itself and starts the thread that reads them too.
void CUpdaterHelper::SetPauseForTesting(std::function<void(std::chrono::milliseconds)> pause) {
    m_pauseForTesting = std::move(pause);
}

void CUpdaterHelper::SetConnectivityForTesting(std::function<bool()> connected) {
    m_connectivityForTesting = std::move(connected);
}

void CUpdaterHelper::SetSettingsFileForTesting(const std::filesystem::path& file) {
    m_settingsFile = file;
}
void CUpdaterHelper::SetPortForTesting(std::uint32_t port) {
    m_nPort = port;
}

// Sleeps for the given time but returns early once m_bQuit is set, so the destructor's join is not
// held up by the pauses after log messages. A testing function replaces the wait entirely.
void CUpdaterHelper::Pause(std::chrono::milliseconds ms) {
    if (m_pauseForTesting) {
        m_pauseForTesting(ms);
        return;
    }
    qv::MutexLock lock(m_lock);
    m_cv.wait_for(lock, ms, [this]() QV_REQUIRES(m_lock) { return m_bQuit; });
}

// True only when the ready event came in time and the program is not ending. The flag stays set,
// so an event that came before the wait counts as well.
bool CUpdaterHelper::WaitReady(std::chrono::milliseconds ms) {
    qv::MutexLock lock(m_lock);
    // At exit the ready event is set only to end the wait: nothing is fetched then.
    return m_cv.wait_for(lock, ms, [this]() QV_REQUIRES(m_lock) { return m_bReady; }) && !m_bQuit;
}

// Registering takes over a result that was kept for want of a window. Passing null unregisters and
// drops such a result, which is how UpdateStart clears what an earlier check left. The call is
// made after the lock is released, so the receiver may call back into this class.
void CUpdaterHelper::SetNotifyWindow(const PostFn& post) {
    std::optional<std::uintptr_t> missed;
    {
        qv::MutexLock lock(m_lock);
        m_notify = post;
        if (m_notify)
            missed.swap(m_pendingResult);
        else
            m_pendingResult.reset();
    }
    // A check that ended before the window registered still reaches it, so it never waits in vain.
    if (missed && post)
        post(*missed);
}

void CUpdaterHelper::SetReadyEvent() {
    {
        qv::MutexLock lock(m_lock);
        m_bReady = true;
    }
    m_cv.notify_all();
}

void CUpdaterHelper::SetMainWindow(std::function<void()> post) {
    qv::MutexLock lock(m_lock);
    m_mainWindow = std::move(post);
}

// Without a window the result is kept for SetNotifyWindow. There is room for one, so a later
// result replaces an earlier one.
void CUpdaterHelper::PostResult(std::uintptr_t wParam) {
    PostFn post;
    {
        qv::MutexLock lock(m_lock);
        post = m_notify;
        if (!post)
            m_pendingResult = wParam;
    }
    if (post)
        post(wParam);
}

std::string CUpdaterHelper::GetNewVersion() const {
    qv::MutexLock lock(m_lock);
    return m_strNewVersion;
}

std::filesystem::path CUpdaterHelper::GetInstallerPath() const {
    qv::MutexLock lock(m_lock);
    return m_localInstaller;
}

std::filesystem::path CUpdaterHelper::ProgramFolder() const {
    return m_programPath.parent_path();
}

// With the test server switched on, only the server's address comes from the program's
// configuration. The login and the public key still come from the update settings file, so a test
// server needs files signed for that key.
void CUpdaterHelper::LoadINI() {
    DebugTrace("[ %s ] Start.", "CUpdaterHelper::LoadINI");
    const std::filesystem::path config = CConfigIni::DefaultPath();
    m_nBackground = ini::ReadInt(config, CConfigIni::kGeneral, CConfigIni::kUpdateToolBackground, 0);
    const int testServer = ini::ReadInt(config, CConfigIni::kEnvironment, CConfigIni::kTestUpdateServer, 0);

    m_settings = ftp::LoadUpdateSettings(m_settingsFile);
    for (const std::string& line : ftp::SettingsReport(m_settingsFile, m_settings))
        Log(">>> [ E ][ UPDATER_HELPER ] %s", line.c_str());
    m_strServer = testServer != 0
                      ? ini::ReadString(config, CConfigIni::kEnvironment, CConfigIni::kTestServerIp).substr(0, 1023)
                      : m_settings.server;
    m_strPublicKey = m_settings.publicKey;
    DebugTrace("[ %s ] End.", "CUpdaterHelper::LoadINI");
}

// Chooses the mode: 0 does nothing, 1 copies the updater in, 2 starts the updater and 3 checks in
// the background. The background setting counts only without arguments. Anything unknown gives 2,
// and so do two arguments even if the first is "updater_pass".
int CUpdaterHelper::ModeFromArguments(const std::vector<std::string>& arguments, int background) {
    if (arguments.empty())
        return background != 0 ? 3 : 2;
    if (arguments.size() == 1 && arguments[0] == "updater_pass")
        return 0;
    if (arguments.size() == 1 && arguments[0] == "updatertool_update")
        return 1;
    return 2;
}

int CUpdaterHelper::UpdateStart(const std::string& language, const std::string& currentVersion,
                                const std::filesystem::path& programPath, const std::vector<std::string>& arguments) {
    DebugTrace("[ %s ] Start.", "CUpdaterHelper::UpdateStart");
    LoadINI();
    SetNotifyWindow(nullptr);
    m_strLanguage = language;
    m_strCurrentVersion = currentVersion;
    m_programPath = programPath;

    int result = UPDATE_GO_ON;
    int mode = ModeFromArguments(arguments, m_nBackground);
    // Without a server, a login and a key there is nothing to ask: the start is not held up for it.
    if ((mode == 2 || mode == 3) &&
        (m_strServer.empty() || m_settings.user.empty() || m_settings.password.empty() || m_strPublicKey.empty())) {
        Log("[ UPDATER_HELPER ] No update server, login or key in %s: the update check is skipped.",
            m_settingsFile.c_str());
        m_nCheckRunning = 0;
        mode = 0;
    }
    switch (mode) {
    case 0:
        // Mode 0 is also reached through the skip above, which has logged its own reason. The
        // arguments are looked at again so that this line appears only when they asked for no
        // update.
        if (ModeFromArguments(arguments, m_nBackground) == 0)
            Log("[ UPDATER_HELPER ] No update mode.");
        break;
    case 1: {
        Pause(2000ms);
        Log("[ UPDATER_HELPER ] %s Update.", kUpdaterFileName);
        const int copied = CopyUpdaterFromDownloads();
        Log("[ UPDATER_HELPER ] Copy Result : %d", copied);
        break;
    }
    case 2:
        Log("[ UPDATER_HELPER ] Update mode.");
        Log(" UPDATER_HELPER ] Internet connected state check.");
        if (IsInternetConnected()) {
            Log("[ UPDATER_HELPER ] Internet connected state [ OK ]");
            Log("[ UPDATER_HELPER ] %s Run!", "Fennrick");
            // If the updater cannot be started, or there is no network, the result stays
            // UPDATE_GO_ON and the program starts as usual.
            if (StartUpdater())
                result = UPDATE_UPDATER_STARTED;
        } else {
            Log("[ UPDATER_HELPER ] Internet connected state [ NO ]");
        }
        break;
    default:
        Log("[ UPDATER_HELPER ] UpdateTool Backround Run.");
        if (IsInternetConnected()) {
            {
                qv::MutexLock lock(m_lock);
                m_bReady = false;
                m_bQuit = false;
            }
            // Assigning to a std::thread that is still joinable ends the program, so an earlier
            // check is joined before the new one takes its place.
            if (m_thread.joinable())
                m_thread.join();
            m_nCheckRunning = 1;
            m_bOffered = false;
            m_bBackgroundOnly = false;
            m_thread = std::thread([this] { FTPThread(); });
            result = UPDATE_CHECK_RUNNING;
        } else {
            m_nCheckRunning = 0;
        }
        break;
    }
    DebugTrace("[ %s ] End.", "CUpdaterHelper::UpdateStart");
    return result;
}

// Puts a downloaded updater into the program folder, returning 1 only if it was copied. Nothing
// happens when none is waiting.
int CUpdaterHelper::CopyUpdaterFromDownloads() {
    const std::filesystem::path src = ftp::UpdateDownloadFolder() / kUpdaterFileName;
    const std::filesystem::path dst = ProgramFolder() / kUpdaterFileName;
    Log("[ UPDATER_HELPER ] [%d] src: %s", IsRegularFile(src) ? 1 : 0, src.c_str());
    Log("[ UPDATER_HELPER ] [%d] dst: %s", IsRegularFile(dst) ? 1 : 0, dst.c_str());
    if (!IsRegularFile(src))
        return 0;
    // The updater's file is trusted as the release list of the verified version file beside it names it.
    const std::filesystem::path versionFile = ftp::UpdateDownloadFolder() / m_strProductKey;
    // An empty reason means that every check passed. The release list has to be loaded first,
    // because it fills m_release, against which the last check holds the file. The signature is
    // checked in between.
    std::string why;
    if (!LoadVerifiedRelease(versionFile))
        why = "no verified release list";
    else if (const auto check = ftp::VerifyDetachedSignature(src, ftp::SignaturePathFor(src), m_strPublicKey);
             check != ftp::SignatureCheck::Valid)
        why = ftp::SignatureCheckText(check);
    else
        why = ftp::CheckReleaseFile(m_release, kUpdaterFileName, src);
    if (!why.empty())
        Log(">>> [ E ][ UPDATER_HELPER ] %s refused: %s. It is deleted.", src.c_str(), why.c_str());
    const int copied = why.empty() && ftp::InstallCopy(src, dst, 0755) ? 1 : 0;
    // The finished update leaves nothing behind in the download folder.
    for (const auto& file : {src, versionFile}) {
        RemoveQuietly(file);
        RemoveQuietly(ftp::SignaturePathFor(file));
    }
    return copied;
}

// The arguments are positional: product key, background colour, language, current version, program
// path and server. The quoted string is only for the trace. The updater gets the vector's elements
// one by one, so spaces in a path need no quoting.
bool CUpdaterHelper::StartUpdater() {
    const std::filesystem::path updater = ProgramFolder() / kUpdaterFileName;
    const std::vector<std::string> args = {m_strProductKey,        std::to_string(kBackgroundColour),
                                           m_strLanguage,          m_strCurrentVersion,
                                           m_programPath.string(), m_strServer};
    std::string shown;
    for (const auto& a : args)
        shown += " \"" + a + "\"";
    DebugTrace("[ UPDATER_HELPER ] Execute: %s%s", kUpdaterFileName, shown.c_str());
    m_lastStarted = ftp::Spawn(updater, args);
    if (m_lastStarted < 0) {
        Log(">>> [ E ][ UPDATER_HELPER ] %s could not be started; the program goes on.", updater.c_str());
        return false;
    }
    return true;
}

// Looks only at this machine's network interfaces and contacts nobody, so true means that a
// connection is possible, not that the server answers. The first interface that is up, running and
// not loopback decides.
bool CUpdaterHelper::IsInternetConnected() {
    bool connected = false;
    std::string name;
    int flags = 0;
    if (m_connectivityForTesting) {
        connected = m_connectivityForTesting();
        name = "test";
    } else {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs* i = list; i; i = i->ifa_next) {
                // An interface may come without an address, so the pointer is tested before the
                // family is read.
                if (!i->ifa_addr || (i->ifa_addr->sa_family != AF_INET && i->ifa_addr->sa_family != AF_INET6))
                    continue;
                if ((i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING) && !(i->ifa_flags & IFF_LOOPBACK)) {
                    connected = true;
                    name = i->ifa_name;
                    break;
                }
            }
            freeifaddrs(list);
        }
        // A test server on this machine is reachable without any network.
        if (!connected && IsLoopbackHost(m_strServer)) {
            connected = true;
            name = "lo";
        }
    }
    // These values only feed the trace line; callers get the plain yes or no.
    flags = connected ? 0x02 : 0x20;
    DebugTrace("%s", connected ? "[ UPDATE_HELPER ] INTERNET_CONNECTION_LAN"
                               : "[ UPDATE_HELPER ] INTERNET_CONNECTION_OFFLINE");
    DebugTrace("[ UPDATE_HELPER ] Check internet... [%s][%d : %d(0x%04x)]", name.c_str(), connected ? 1 : 0, flags,
               flags);
    return connected;
}

// Closes a connection left open, configures the new one, makes fresh transfer events and connects.
// True means the session is ready for downloads; each failure is logged here, so the caller only
// has to finish.
bool CUpdaterHelper::ConnectServer() {
    if (m_ftp.IsConnected())
        m_ftp.FTPLogout();
    if (ftp::ConfigureConnection(m_ftp, m_settings, m_strServer, m_nPort))
        Log("[ FTPThread ] %s", ftp::PlainFtpNotice(m_strServer).c_str());
    m_ftp.SetProgressWindow(nullptr);
    m_ftp.CreateTransferEvents();
    {
        // The program may have begun to end before the fresh events existed.
        qv::MutexLock lock(m_lock);
        // If the quit flag is set only after this test, the destructor's own SetStopEvent reaches
        // the events just created. Either way the stop is not lost.
        if (m_bQuit)
            m_ftp.SetStopEvent();
    }
    switch (m_ftp.Connect()) {
    case CFTPMan::CONNECT_INCOMPLETE: Log(">>> [ E ][ FTPThread ] FTP Connection Information incorrect."); return false;
    case CFTPMan::CONNECT_SESSION_FAIL: Log(">>> [ E ][ FTPThread ] FTP Session open fail."); return false;
    case CFTPMan::CONNECT_SERVER_FAIL:
        Log(">>> [ E ][ FTPThread ] FTP Server connect fail.");
        // The most specific cause is logged first: a refusal of TLS, then a failed handshake, and
        // last the server's reply. A code of -1 means that there is no reply to explain.
        if (m_ftp.TlsRefused())
            Log(">>> [ E ][ FTPThread ] %s", ftp::TlsRefusedNotice(m_strServer).c_str());
        else if (m_ftp.GetFailure() == CFTPMan::Failure::Tls)
            // The reply kept then is the server's yes to AUTH TLS: the handshake after it is what failed.
            Log(">>> [ E ][ FTPThread ] %s", m_ftp.GetFailureText().c_str());
        else if (m_ftp.GetServerCode() != -1)
            CheckServerMessage(m_ftp.GetServerCode(), m_ftp.GetServerMessage());
        return false;
    default: Log("[ FTPThread ] FTP Connect OK."); return true;
    }
}

// Code 421 gets its own message, and only if the text matches exactly, including the line end.
// Other codes log the server's text and an explanation of the code.
void CUpdaterHelper::CheckServerMessage(int code, const std::string& text) {
    if (code != 421) {
        Log(">>> [ E ][ FTPThread ] FTPServer ErrMsg : %s", text.c_str());
        Log(">>> [ E ][ FTPThread ] %s", ftp::ServerRefusalText(code).c_str());
    } else if (text == "421 There are too many connected users, please try later.\r\n")
        Log(">>> [ E ][ FTPThread ] FTPServer too many connected users.");
}

// True only for a strictly newer version. An equal or an older one on the server counts as already
// up to date, and a version that cannot be compared is logged and treated as no update.
bool CUpdaterHelper::CompareVersion(const std::string& current, const std::string& newVersion) {
    Log("[ FTPThread ] CompareVersion, Curr[%s], Update[%s]", current.c_str(), newVersion.c_str());
    const ftp::VersionOrder order = ftp::CompareVersion(current, newVersion);
    if (order == ftp::VersionOrder::BadFormat) {
        Log(">>> [ E ][ FTPThread ] Version splitcount is incorrect.Curr[%s], New[%s]", current.c_str(),
            newVersion.c_str());
        Pause(2000ms);
        return false;
    }
    if (order == ftp::VersionOrder::Newer)
        return true;
    Log("[ FTPThread ] It's already the latest version.");
    Pause(2000ms);
    return false;
}

// An empty folder gives an empty result whatever the name is. "a" and "b" give "a/b", "a/" and "b"
// give the same, and "a/" with "/b" keeps both slashes.
std::string CUpdaterHelper::JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return {};
    if (folder.back() == '/' || (!name.empty() && name.front() == '/'))
        return folder + name;
    return folder + "/" + name;
}

// Needs all three keys, with NOT_EXIST standing for a missing one. The values are collected in
// locals and stored together under the lock at the end, so a file lacking a key changes no member.
bool CUpdaterHelper::ReadVersionFile(const std::filesystem::path& localFile) {
    struct Key {
        const char* key;
        std::string* into;
    };
    std::string ver, path, name;
    const Key keys[] = {{"VER", &ver}, {"PATH", &path}, {"FILE_NAME", &name}};
    for (const auto& k : keys) {
        *k.into = ini::ReadString(localFile, "VERSION", k.key, kNotExist).substr(0, 1023);
        if (*k.into == kNotExist) {
            Log(">>> [ E ][ FTPThread ] Can`t read %sinformation in '%s' file .", k.key, localFile.c_str());
            Pause(2000ms);
            return false;
        }
    }
    qv::MutexLock lock(m_lock);
    m_strNewVersion = ver;
    m_strRemoteFolder = path;
    m_strInstallerName = name;
    // Folder and name are joined without a separator, so PATH has to end in a slash: "/rel/" and
    // "a.run" give "/rel/a.run".
    m_strRemoteInstaller = path + name;
    return true;
}

// Fetches one file of at most maxBytes and logs why if it fails. Callers chain it with &&, so a
// signature is not requested once its file has failed.
bool CUpdaterHelper::DownloadRemoteFile(const std::string& remote, const std::filesystem::path& local,
                                        std::uint64_t maxBytes) {
    if (!m_ftp.FileExists(remote)) {
        // A listing that could not be read says nothing about the file: its own failure is logged.
        if (m_ftp.GetFailure() != CFTPMan::Failure::None)
            Log(">>> [ E ][ FTPThread ] %s", m_ftp.GetFailureText().c_str());
        else
            Log(">>> [ E ][ FTPThread ] '%s' file is not exist.", remote.c_str());
        Pause(2000ms);
        return false;
    }
    if (m_ftp.DownloadFile(remote, local, maxBytes) != 1) {
        Log(">>> [ E ][ FTPThread ] '%s' file download fail.", remote.c_str());
        if (const std::string why = m_ftp.GetFailureText(); !why.empty())
            Log(">>> [ E ][ FTPThread ] %s", why.c_str());
        Pause(2000ms);
        return false;
    }
    return true;
}

// The signature is checked before the file is parsed, so contents that do not match it never reach
// the parser. m_release is replaced only at the end, and a failure leaves the earlier list in
// place.
bool CUpdaterHelper::LoadVerifiedRelease(const std::filesystem::path& versionFile) {
    const auto check = ftp::VerifyDetachedSignature(versionFile, ftp::SignaturePathFor(versionFile), m_strPublicKey);
    if (check != ftp::SignatureCheck::Valid) {
        Log(">>> [ E ][ FTPThread ] %s refused: %s. Nothing is installed.", versionFile.c_str(),
            ftp::SignatureCheckText(check));
        return false;
    }
    std::string problem;
    ftp::ReleaseList release;
    if (!ftp::ParseReleaseList(ini::IniFile::Load(versionFile), release, problem)) {
        Log(">>> [ E ][ FTPThread ] %s: %s.", versionFile.c_str(), problem.c_str());
        return false;
    }
    qv::MutexLock lock(m_lock);
    m_release = std::move(release);
    return true;
}

// Two checks are needed. The signature shows that the file belongs to the key, and the release
// list that it belongs to this release, so a properly signed installer of another release is
// refused. m_release and m_localInstaller must be set before the call.
bool CUpdaterHelper::InstallerVerifies(const std::filesystem::path& installer) {
    const auto check = ftp::VerifyDetachedSignature(installer, ftp::SignaturePathFor(installer), m_strPublicKey);
    if (check != ftp::SignatureCheck::Valid) {
        Log(">>> [ E ][ FTPThread ] %s refused: %s.", installer.c_str(), ftp::SignatureCheckText(check));
        return false;
    }
    // Checked under the name the installer is offered as (a staged download has another one).
    std::string why;
    {
        qv::MutexLock lock(m_lock);
        why = ftp::CheckReleaseFile(m_release, m_localInstaller.filename().string(), installer);
    }
    if (!why.empty()) {
        Log(">>> [ E ][ FTPThread ] %s refused: %s.", installer.c_str(), why.c_str());
        return false;
    }
    return true;
}

// The installer and its signature arrive under staging names; only a pair that verifies replaces the
// files in the download folder, and one that does not is deleted.
bool CUpdaterHelper::FetchVerifiedInstaller(const std::filesystem::path& installer) {
    std::filesystem::path staged = installer;
    staged += ".new";
    const std::filesystem::path stagedSig = ftp::SignaturePathFor(staged);
    const std::string remote = m_strRemoteInstaller;
    std::optional<std::uint64_t> listedSize;
    {
        qv::MutexLock lock(m_lock);
        if (const auto it = m_release.files.find(m_localInstaller.filename().string()); it != m_release.files.end())
            listedSize = it->second.size;
    }
    // Nothing beyond the size the signed list gives the installer is fetched before it can be checked.
    if (!listedSize) {
        Log(">>> [ E ][ FTPThread ] %s refused: not in the signed release list.", installer.c_str());
        return false;
    }
    bool ok = DownloadRemoteFile(remote, staged, *listedSize) &&
              DownloadRemoteFile(remote + ".sig", stagedSig, ftp::kMaxSignatureBytes);
    if (ok && !InstallerVerifies(staged)) {
        Log(">>> [ E ][ FTPThread ] The downloaded installer is deleted.");
        ok = false;
    }
    if (ok) {
        // The mode is set before the renames, so the installer never appears under its final name
        // without it. The signature moves first. If the installer's rename then fails, an old
        // installer is left beside a new signature, does not verify next time and is fetched
        // again.
        ok = ::chmod(staged.c_str(), 0700) == 0 &&
             ::rename(stagedSig.c_str(), ftp::SignaturePathFor(installer).c_str()) == 0 &&
             ::rename(staged.c_str(), installer.c_str()) == 0;
    }
    // After a failure these delete whatever had arrived; after success the staging names are
    // already gone.
    RemoveQuietly(staged);
    RemoveQuietly(stagedSig);
    return ok;
}

// Runs one whole check and posts exactly one result on every path: 1 when a kept installer is
// offered to a registered window, 0 in all other cases, including a successful download. A window
// waiting for the check can therefore rely on an answer.
void CUpdaterHelper::FTPThread() {
    platform::SetCurrentThreadName("FTPThread");
    Log("[ UPDATER_HELPER ] Internet connected state [ OK ]");
    Log("[ UPDATER_HELPER ] %s Run!", "Fennrick");
    Pause(2000ms);

    auto finish = [this] {
        if (m_ftp.IsConnected())
            m_ftp.FTPLogout();
        Log("***** [ FTPThread ] FTPThread Close.");
        PostResult(0);
    };

    if (!ConnectServer()) {
        if (m_ftp.IsConnected())
            m_ftp.FTPLogout();
        PostResult(0);
        return;
    }
    const std::filesystem::path folder = ftp::UpdateDownloadFolder();
    if (!ftp::EnsurePrivateFolder(folder)) {
        Log(">>> [ E ][ FTPThread ] The download folder %s is not private to this user.", folder.c_str());
        finish();
        return;
    }

    bool versionRead = false;
    const std::string remoteVersion = "/" + m_strProductKey;
    const std::filesystem::path localVersion = folder / m_strProductKey;
    // The old signature goes first, so a new version file is not left beside one from an earlier
    // check if the download stops halfway.
    RemoveQuietly(ftp::SignaturePathFor(localVersion));
    if (DownloadRemoteFile(remoteVersion, localVersion, ftp::kMaxVersionFileBytes) &&
        DownloadRemoteFile(remoteVersion + ".sig", ftp::SignaturePathFor(localVersion), ftp::kMaxSignatureBytes) &&
        LoadVerifiedRelease(localVersion))
        versionRead = ReadVersionFile(localVersion);

    const bool newer = versionRead && CompareVersion(m_strCurrentVersion, GetNewVersion());
    // The wait of up to five seconds takes place whatever the comparison said. If the ready event
    // does not come, nothing is offered or downloaded in this run.
    const bool ready = WaitReady(5000ms);

    std::filesystem::path installer;
    std::string remoteInstaller;
    {
        qv::MutexLock lock(m_lock);
        remoteInstaller = m_strRemoteInstaller;
        // The name comes from the server's file. One that cannot be used locally is refused, and
        // so is one equal to the product key, which would overwrite the version file in the same
        // folder. The path then stays empty and the installer steps are skipped.
        const std::string name = CFTPMan::SafeLocalName(m_strInstallerName);
        if (!name.empty() && name != m_strProductKey)
            installer = folder / name;
        // Set before the steps below, because InstallerVerifies and FetchVerifiedInstaller look up
        // this file name in the release list.
        m_localInstaller = installer;
    }
    if (versionRead && installer.empty())
        Log(">>> [ E ][ FTPThread ] Unusable installer name '%s'.", m_strInstallerName.c_str());

    if (versionRead && newer && ready && !installer.empty()) {
        bool notifyRegistered = false;
        {
            qv::MutexLock lock(m_lock);
            notifyRegistered = static_cast<bool>(m_notify);
        }
        // The release list decides whether a kept installer is this version's.
        const bool kept = IsRegularFile(installer) && InstallerVerifies(installer);
        if (kept && notifyRegistered) {
            if (m_ftp.IsConnected())
                m_ftp.FTPLogout();
            // Set before the result is posted, since the receiver may run the installer at once
            // and RunInstaller refuses one that was not offered.
            m_bOffered = true;
            PostResult(1);
            return;
        }
        if (kept) {
            // The splash has gone on: the installer stays for the next start.
            Log("***** [ FTPThread ] %s is ready for the next start.", installer.c_str());
        } else if (FetchVerifiedInstaller(installer)) {
            Log("***** [ FTPThread ] %s download success.", remoteInstaller.c_str());
            // A new download is announced to the main window but not marked as offered, so
            // RunInstaller does not take it in this run. The next start finds it as a kept
            // installer.
            m_bDownloadFinished = true;
            std::function<void()> mainWindow;
            {
                qv::MutexLock lock(m_lock);
                mainWindow = m_mainWindow;
            }
            if (mainWindow)
                mainWindow();
        } else {
            Log("***** [ FTPThread ] %s download fail.", remoteInstaller.c_str());
        }
    } else {
        Log("***** [ FTPThread ] %s download fail.", remoteInstaller.c_str());
    }
    finish();
}

void CUpdaterHelper::WaitForCheck() {
    if (m_thread.joinable())
        m_thread.join();
}

// Starts the offered installer and waits for its outcome, so it blocks the calling thread. The
// file is verified again because it has lain on disk since the check, and a refusal here leaves
// the files where they are.
ftp::InstallerOutcome CUpdaterHelper::RunInstaller() {
    using Kind = ftp::InstallerOutcome::Kind;
    const std::filesystem::path installer = GetInstallerPath();
    if (!m_bOffered || installer.empty() || !IsRegularFile(installer) || !InstallerVerifies(installer)) {
        Log(">>> [ E ][ UPDATER_HELPER ] No verified installer to start.");
        return {Kind::NotStarted, -1, 0, "no verified installer is ready"};
    }
    Log("[ UPDATER_HELPER ] Execute: %s %s", installer.c_str(), kInstallerArgument);
    // The callback tells the wait that the program is ending; the destructor sets that flag before
    // it joins the installer thread.
    ftp::InstallerOutcome out = ftp::RunInstallerProcess(installer, {kInstallerArgument}, m_installerBound, [this] {
        qv::MutexLock lock(m_lock);
        return m_bQuit;
    });
    m_lastStarted = out.pid;
    // Tells the destructor to leave the download folder alone, because the installer may still be
    // reading from it.
    if (out.kind == Kind::Abandoned)
        m_bInstallerLeftRunning = true;
    if (out.kind == Kind::Finished)
        Log("[ UPDATER_HELPER ] %s ended with exit status 0.", installer.c_str());
    else
        Log(">>> [ E ][ UPDATER_HELPER ] %s: %s; the program goes on.", installer.c_str(), out.reason.c_str());
    // A run that ended, well or not, leaves no installer of the past behind; another run's, or one
    // still running, stays.
    if (out.kind != Kind::Busy && out.kind != Kind::Abandoned) {
        const std::filesystem::path versionFile = installer.parent_path() / m_strProductKey;
        for (const auto& file : {installer, versionFile}) {
            RemoveQuietly(file);
            RemoveQuietly(ftp::SignaturePathFor(file));
        }
        // After this another RunInstaller is refused until a new check has offered an installer
        // again.
        m_bOffered = false;
    }
    return out;
}

// Waits for an earlier installer run before starting a new one, so the caller may block here. The
// callback runs on the waiting thread, not the caller's, and is not called for an abandoned run.
void CUpdaterHelper::StartInstaller(InstallerDoneFn done) {
    if (m_installerThread.joinable())
        m_installerThread.join();
    m_installerThread = std::thread([this, done = std::move(done)] {
        platform::SetCurrentThreadName("InstallerWait");
        const ftp::InstallerOutcome out = RunInstaller();
        if (out.kind != ftp::InstallerOutcome::Kind::Abandoned && done)
            done(out);
    });
}

// With the window gone, FTPThread leaves a kept installer for the next start instead of offering
// it. A result not yet delivered is dropped. The exchange lets the message appear once per check
// however often this is called, until UpdateStart resets the flag.
void CUpdaterHelper::ContinueInBackground() {
    {
        qv::MutexLock lock(m_lock);
        m_notify = nullptr;
        m_pendingResult.reset();
    }
    if (!m_bBackgroundOnly.exchange(true))
        Log("[ UPDATER_HELPER ] The update check goes on in the background; a download is offered at the next "
            "start.");
}
