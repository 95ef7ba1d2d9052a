/*
 * Lists folders on an FTP server and downloads files from it through one libcurl handle, with TLS
 * where it is set or offered. Connecting, listing and downloading run inside an OperationScope,
 * which holds m_opLock and signals the done event; each run goes from BuildUrl through Perform,
 * whose callbacks store the data, watch for a stop and collect server replies. Settings, replies
 * and events have locks of their own, held briefly, so other threads can change a setting or ask
 * for a stop during a transfer. A lost connection leads through StatusCallback to FTPLogout, which
 * frees the handle and drops the events and the progress function. Downloads reach their final
 * names after their sizes have been checked.
 */
#include "common/ftp/FTPMan.h"

#include "common/DebugTrace.h"
#include "common/ftp/FtpListing.h"
#include "common/ftp/FtpReplies.h"
#include "platform/sys/Event.h"
#include "common/ThreadSafety.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Milliseconds cut to 32 bits, so the value wraps after about 49.7 days. Differences must be taken
// in unsigned 32-bit arithmetic, as UpdateProgress does, to stay right across a wrap.
std::uint32_t Tick() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Runs curl's process-wide setup a single time, whichever thread comes first. The constructor
// calls it, so it is done before Connect makes a handle.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Errors after which the control connection is still usable.
bool KeepsConnection(CURLcode code) {
    switch (code) {
    case CURLE_OK:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    // This code and the next come from the callbacks here, which end a run on a stop, a passed
    // bound or a failed local write. They say nothing against the server's control connection, so
    // the session stays.
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_PARTIAL_FILE:
    case CURLE_FTP_COULDNT_USE_REST: return true;
    default: return false;
    }
}

bool IsTlsError(int code) {
    switch (code) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return true;
    default: return false;
    }
}

// Errors of making the data connection once the control connection stands.
bool IsDataConnectionError(int code) {
    switch (code) {
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PRET_FAILED:
    case CURLE_COULDNT_CONNECT: return true;
    // By the time of a transfer the login is done, so a TLS error there is counted as one of the
    // data connection. Connect asks IsTlsError directly instead.
    default: return IsTlsError(code);
    }
}

// Answers of a server that has no such file or folder: the path is simply not there.
bool IsNotThere(int code) {
    // ListInto records no failure for these codes, which lets the download methods report "not a
    // file on the server" themselves.
    return code == CURLE_REMOTE_ACCESS_DENIED || code == CURLE_REMOTE_FILE_NOT_FOUND ||
           code == CURLE_FTP_COULDNT_RETR_FILE;
}

std::string Bytes(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " byte" : " bytes");
}

// A host with a colon must be a plain IPv6 address such as "::1". In other names the characters
// that would change how the URL is split are refused, so "a/b" or "user@host" does not pass. The
// test for c <= 0x20 comes first and also keeps a zero byte away from strchr, which would match it
// against the end of its list.
bool ValidHost(const std::string& host) {
    if (host.empty())
        return false;
    if (host.find(':') != std::string::npos) {
        in6_addr a{};
        return inet_pton(AF_INET6, host.c_str(), &a) == 1;
    }
    for (unsigned char c : host)
        if (c <= 0x20 || c == 0x7F || std::strchr("/?#@[]\\%", c))
            return false;
    return true;
}

// Works byte by byte on one path segment: a space, 0x20, becomes "%20", and a "/" inside the
// segment would become "%2F" instead of starting a new one.
std::string PercentEncode(const std::string& segment) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : segment) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string ConvertText(const std::string& text, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    // Room for four output bytes per input byte and four more. iconv lowers outLeft by what it
    // writes: for 3 bytes in, the buffer has 16, and 3 bytes out leave 13, so the text is cut to
    // 3.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        return text; // not representable: the bytes go as they are
    out.resize(out.size() - outLeft);
    return out;
}

// A download's temporary file beside its final name; removed unless committed.
class PartFile {
public:
    // The temporary file lies in the folder of the final one, because rename replaces a file in
    // one step just within a file system. "a/fw.bin" gives "a/.fw.bin." and six characters that
    // mkostemp writes into the template; m_temp therefore takes the name after the call.
    explicit PartFile(const std::filesystem::path& final) : m_final(final) {
        std::filesystem::path dir = final.parent_path();
        if (dir.empty())
            dir = ".";
        std::string tmpl = (dir / ("." + final.filename().string() + ".XXXXXX")).string();
        m_fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
        if (m_fd >= 0)
            m_temp = tmpl;
    }
    // Commit empties m_temp once the rename has worked. Until then the temporary file is deleted
    // here, which is how an early return from a download leaves nothing behind.
    ~PartFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_temp.empty())
            ::unlink(m_temp.c_str());
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    int Fd() const { return m_fd; }
    bool Ok() const { return m_fd >= 0; }

    // Makes the data durable, then replaces the final file in one step.
    bool Commit() {
        if (m_fd < 0)
            return false;
        // The file is closed even when the sync failed, and m_fd is cleared before the results are
        // judged, so the destructor does not close the same number a second time.
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        if (!synced || !closed)
            return false;
        if (::rename(m_temp.c_str(), m_final.c_str()) != 0)
            return false;
        m_temp.clear();
        return true;
    }

private:
    std::filesystem::path m_final;
    std::string m_temp;
    int m_fd = -1;
};

} // namespace

// A handle alone does not mean a session: Connect makes the handle first and sets `connected`
// after the login. Both fields and the listing choice are reset together in CloseHandles, so a new
// connection tries the machine listing again.
struct CFTPMan::Impl {
    CURL* curl = nullptr;       // the session
    bool connected = false;     // logged in on the server
    bool plainListOnly = false; // the server refused the machine listing
};

// What one curl run writes into and how it is watched.
struct FtpTransfer {
    CFTPMan* owner = nullptr;
    // Chooses the target: when set, blocks are appended here and `fd` is not used.
    std::string* text = nullptr;      // listing text
    int fd = -1;                      // download target
    std::uint64_t limit = UINT64_MAX; // bytes this run may bring; one more ends it
    // Does not pass `limit`, so the subtraction in the write callback cannot wrap. With a limit of
    // 100 and 90 taken, a block of 11 is refused whole and `taken` stays 90.
    std::uint64_t taken = 0;
    bool overLimit = false;
    bool writeFailed = false;
    int writeError = 0;
    bool stopped = false;
    std::function<void(std::size_t)> onBlock;
    std::function<bool()> stopRequested;
};

// Runs one operation: holds the connection, marks the done event and remembers the running thread.
// An operation inside another (a connect for a listing) takes the lock once more.
class QV_SCOPED_CAPABILITY CFTPMan::OperationScope {
public:
    explicit OperationScope(CFTPMan& ftp) QV_ACQUIRE(ftp.m_opLock) : m_ftp(ftp) {
        m_ftp.m_opLock.lock();
        // Read under the lock, so the id can equal this thread's only when an enclosing scope set
        // it. Just the outermost scope clears the failure and resets the event; a nested Connect
        // thus leaves its failure in place for the caller of the outer operation.
        m_outer = ftp.m_opThread.load() != std::this_thread::get_id();
        if (m_outer) {
            ftp.m_opThread = std::this_thread::get_id();
            ftp.SetFailure(Failure::None, {});
            qv::MutexLock lock(ftp.m_eventLock);
            // The scope keeps its own share of the event. FTPLogout may drop m_doneEvent while the
            // operation runs, and the destructor must still set the same event that was reset
            // here, or a waiter would hang.
            m_done = ftp.m_doneEvent;
            if (m_done)
                m_done->reset();
        }
    }
    ~OperationScope() QV_RELEASE() {
        // The event is set before the lock is released. A thread woken by it in FTPLogout then
        // still waits at m_opLock until this operation has let go of the handle.
        if (m_outer) {
            m_ftp.m_opThread = std::thread::id{};
            if (m_done)
                m_done->set();
        }
        m_ftp.m_opLock.unlock();
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

private:
    CFTPMan& m_ftp;
    std::shared_ptr<platform::Event> m_done;
    bool m_outer = false;
};

namespace {

extern "C" int FtpDebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user);
extern "C" size_t FtpWriteCallback(char* data, size_t size, size_t count, void* user);
extern "C" int FtpXferCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

} // namespace

namespace {

// Server replies reach the client through this; lines it sent (the password among them) are never kept.
struct DebugContext {
    // The strings and the port belong to the CFTPMan and are guarded by this lock, since other
    // threads may ask for the last reply during a run.
    qv::Mutex* lock;
    std::string* pending;
    std::string* last;
    int* dataPort; // the port of the last passive reply (229 or 227) of this run, 0 for none
};

void OnReplyLine(DebugContext& ctx, std::string_view line) {
    qv::MutexLock guard(*ctx.lock);
    // Lines of a reply gather in `pending` and move to `last` when the closing line arrives, so
    // GetLastResponseCode does not see half of a multi-line reply.
    ctx.pending->append(line);
    if (ftp::EndsReply(line)) {
        *ctx.last = std::move(*ctx.pending);
        // A moved-from string has no promised content; it must be emptied before the next reply is
        // gathered.
        ctx.pending->clear();
        // Replies without a port leave the stored one alone. It stays until Perform sets it to
        // zero for the next run, and so is still known when the data connection fails.
        if (const int port = ftp::PassivePort(line))
            *ctx.dataPort = port;
    }
}

extern "C" int FtpDebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    if (type != CURLINFO_HEADER_IN || !user)
        return 0;
    auto* ctx = static_cast<DebugContext*>(user);
    ftp::ForEachReplyLine(std::string_view(data, size), [ctx](std::string_view line) { OnReplyLine(*ctx, line); });
    return 0;
}

// Returning fewer bytes than were offered makes curl end the run with CURLE_WRITE_ERROR. The flags
// set before each such return tell the caller which reason it was: a stop, the bound or the local
// disk.
extern "C" size_t FtpWriteCallback(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<FtpTransfer*>(user);
    const std::size_t n = size * count;
    if (t->stopRequested && t->stopRequested()) {
        t->stopped = true;
        return 0;
    }
    // Past its bound nothing more is taken: the run ends here, and what it wrote is discarded.
    if (n > t->limit - t->taken) {
        t->overLimit = true;
        return 0;
    }
    t->taken += n;
    if (t->text) {
        t->text->append(data, n);
    } else {
        std::size_t done = 0;
        while (done < n) {
            // write may take just part of the block, so the loop goes on from `done`. An
            // interrupted call is repeated; a result of 0 sets no errno, and ENOSPC stands in for
            // it.
            const ssize_t w = ::write(t->fd, data + done, n - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                t->writeError = w < 0 ? errno : ENOSPC;
                t->writeFailed = true;
                return 0;
            }
            done += static_cast<std::size_t>(w);
        }
    }
    if (t->onBlock)
        t->onBlock(n);
    // Asked again because writing and the progress function take time, and a stop may have come in
    // meanwhile.
    if (t->stopRequested && t->stopRequested()) {
        t->stopped = true;
        return 0;
    }
    return n;
}

// curl also calls this while no data arrives, so a stop takes effect on a silent server too. A
// non-zero return ends the run with CURLE_ABORTED_BY_CALLBACK.
extern "C" int FtpXferCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<FtpTransfer*>(user);
    if (t->stopRequested && t->stopRequested()) {
        t->stopped = true;
        return 1;
    }
    return 0;
}

} // namespace

CFTPMan& CFTPMan::GetInstance() {
    static CFTPMan instance;
    return instance;
}

CFTPMan::CFTPMan() : m_impl(std::make_unique<Impl>()) {
    GlobalInit();
}

CFTPMan::~CFTPMan() {
    // An operation still running on another thread ends before the handle it uses goes.
    SetStopEvent();
    qv::MutexLock lock(m_opLock);
    CloseHandles();
}

void CFTPMan::SetHost(const std::string& host) {
    qv::MutexLock l(m_settingsLock);
    m_strHost = host;
}
void CFTPMan::SetUser(const std::string& user) {
    qv::MutexLock l(m_settingsLock);
    m_strUser = user;
}
void CFTPMan::SetPassword(const std::string& password) {
    qv::MutexLock l(m_settingsLock);
    m_strPassword = password;
}
void CFTPMan::SetPort(std::uint32_t port) {
    qv::MutexLock l(m_settingsLock);
    m_nPort = port;
}
void CFTPMan::SetUTF8Names(int on) {
    qv::MutexLock l(m_settingsLock);
    m_nUTF8 = on;
}
void CFTPMan::SetPassive(int on) {
    qv::MutexLock l(m_settingsLock);
    m_nPassive = on;
}
void CFTPMan::SetRequireTLS(bool on) {
    qv::MutexLock l(m_settingsLock);
    m_bRequireTLS = on;
}
void CFTPMan::SetCAFile(const std::filesystem::path& file) {
    qv::MutexLock l(m_settingsLock);
    m_caFile = file;
}

void CFTPMan::SetTimeouts(std::chrono::seconds connect, std::chrono::seconds response, std::chrono::seconds stall) {
    qv::MutexLock l(m_settingsLock);
    // curl takes a zero as its own default or as no limit, so each time is raised to at least one
    // second.
    m_connectTimeout = std::max(connect, 1s);
    m_responseTimeout = std::max(response, 1s);
    m_stallTimeout = std::max(stall, 1s);
}

void CFTPMan::SetProgressWindow(ProgressFn fn) {
    qv::MutexLock l(m_settingsLock);
    m_progressFn = std::move(fn);
}

void CFTPMan::CreateTransferEvents() {
    qv::MutexLock lock(m_eventLock);
    // The done event starts set because no operation is running yet; WaitTransferDone would
    // otherwise block before the first one. Both reset by hand, so a stop stays visible to the
    // repeated checks during a run.
    m_stopEvent = std::make_shared<platform::Event>(platform::Event::Reset::Manual, false);
    m_doneEvent = std::make_shared<platform::Event>(platform::Event::Reset::Manual, true);
}

void CFTPMan::SetTransferEvents(std::shared_ptr<platform::Event> stop, std::shared_ptr<platform::Event> done) {
    qv::MutexLock lock(m_eventLock);
    m_stopEvent = std::move(stop);
    m_doneEvent = std::move(done);
}

bool CFTPMan::HasTransferEvents() const {
    qv::MutexLock lock(m_eventLock);
    return m_stopEvent && m_doneEvent;
}

// No operation here clears the event again. Until it is cleared by its holder, replaced or dropped
// by FTPLogout, later runs stop as well.
void CFTPMan::SetStopEvent() {
    qv::MutexLock lock(m_eventLock);
    if (m_stopEvent)
        m_stopEvent->set();
}

bool CFTPMan::WaitTransferDone(std::chrono::milliseconds timeout) {
    // The wait runs on a copy, outside m_eventLock, because a running operation takes that lock
    // whenever it checks for a stop.
    std::shared_ptr<platform::Event> done;
    {
        qv::MutexLock lock(m_eventLock);
        done = m_doneEvent;
    }
    if (!done)
        return true;
    // Held one below the endless value, so a very long time-out still ends; a negative one becomes
    // a plain look at the event. Without an event the answer above is true, as there is nothing to
    // wait for.
    const auto ms = std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, platform::kInfinite - 1);
    return done->wait(static_cast<std::uint32_t>(ms));
}

bool CFTPMan::StopRequested() const {
    qv::MutexLock lock(m_eventLock);
    return m_stopEvent && m_stopEvent->isSet();
}

// Returns at once when a session is marked as connected. Otherwise it checks the settings, makes
// the handle if needed and logs in with a run that brings no listing.
int CFTPMan::Connect() {
    OperationScope op(*this);
    if (m_impl->curl && m_impl->connected)
        return CONNECT_OK;

    std::string host, user, password;
    std::uint32_t port = 0;
    {
        qv::MutexLock l(m_settingsLock);
        host = m_strHost;
        user = m_strUser;
        password = m_strPassword;
        port = m_nPort;
    }
    // Checked before any network use: port 0, port 70000 or an empty password gives
    // CONNECT_INCOMPLETE and leaves the handle as it is.
    if (!ValidHost(host) || user.empty() || password.empty() || port == 0 || port > 65535)
        return CONNECT_INCOMPLETE;

    if (!m_impl->curl) {
        m_impl->curl = curl_easy_init();
        if (!m_impl->curl) {
            DebugTrace(">>> [ E ] Session Open Fail.");
            return CONNECT_SESSION_FAIL;
        }
    }

    {
        qv::MutexLock lock(m_replyLock);
        // The previous session's replies are cleared, because the check for a silent server below
        // and the code kept on a loss must come from this attempt.
        m_replyPending.clear();
        m_lastReply.clear();
        m_nServerCode = -1;
        m_strServerMessage.clear();
    }

    StatusCallback(20);
    FtpTransfer t;
    t.owner = this;
    std::string discard;
    t.text = &discard;
    t.stopRequested = [this] { return StopRequested(); };
    t.limit = kMaxListingBytes;
    m_bTlsRefused = false;
    // A run without a body on the root folder makes curl connect, log in and change folder.
    // `connected` is still false here, so Perform leaves the handle alone on an error and it can
    // be questioned below.
    const int code = Perform(BuildUrl("/", true), t, true, false);
    if (code != CURLE_OK) {
        m_bTlsRefused = code == CURLE_USE_SSL_FAILED;
        const std::string detail = LastCurlError();
        // A server that took the connection and then left it without an answer is no unreachable one
        // (curl gives its time-out for a 421 refusal too: that server did answer).
        curl_off_t connected = 0;
        bool silent = curl_easy_getinfo(m_impl->curl, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK && connected > 0;
        {
            qv::MutexLock lock(m_replyLock);
            // A last reply of the 4xx or 5xx kind counts as an answer. After a 220 greeting and
            // then silence the server is still "not answering"; after a 421 it is not, and the
            // failure becomes Failure::Other.
            silent = silent && (m_lastReply.empty() || (m_lastReply[0] != '4' && m_lastReply[0] != '5'));
        }
        if (code == CURLE_PEER_FAILED_VERIFICATION)
            SetFailure(Failure::Tls, "The server's certificate was refused: " + detail + ".");
        else if (IsTlsError(code))
            SetFailure(Failure::Tls, "The TLS connection to the server failed: " + detail + ".");
        else if (code == CURLE_OPERATION_TIMEDOUT && silent && !t.stopped)
            SetFailure(Failure::NoAnswer, "The server is not answering: " + detail + ".");
        else if (!t.stopped)
            SetFailure(Failure::Other, "The connection to the server failed: " + detail + ".");
        DebugTrace(">>> [ E ] Ftp Connect is Fail.");
        // Has to follow the lines above: it frees the handle they read the connect time from.
        OnConnectionLost();
        return CONNECT_SERVER_FAIL;
    }
    m_impl->connected = true;
    StatusCallback(21);
    return CONNECT_OK;
}

// Waits for an operation on another thread to end, since m_opLock is held for its whole length;
// inside an operation the lock is simply taken again. The answer is the stored state, without
// asking the server.
bool CFTPMan::IsConnected() const {
    qv::MutexLock lock(m_opLock);
    return m_impl->curl && m_impl->connected;
}

void CFTPMan::FTPLogout() {
    DebugTrace("[ %s ] Start.", "CFTPMan::FTPLogout");
    // Called from inside a running operation (the connection broke under it): close without waiting for it.
    const bool inOperation = m_opThread.load() == std::this_thread::get_id();
    std::shared_ptr<platform::Event> stop, done;
    {
        qv::MutexLock lock(m_eventLock);
        stop = m_stopEvent;
        done = m_doneEvent;
    }
    if (stop) {
        // Asks the running operation to end and waits until its scope sets the done event. Inside
        // an operation that wait would not end, because the event is set when that same operation
        // finishes.
        stop->set();
        if (!inOperation && done)
            done->wait(platform::kInfinite);
        qv::MutexLock lock(m_eventLock);
        // Both events are dropped, so later operations run without a stop signal until new events
        // are made or set. The progress function goes further down for the same reason and must be
        // set again too.
        m_stopEvent.reset();
        m_doneEvent.reset();
    }
    {
        qv::MutexLock lock(m_opLock);
        CloseHandles();
    }
    {
        qv::MutexLock l(m_settingsLock);
        m_progressFn = nullptr;
    }
    DebugTrace("[ %s ] End.", "CFTPMan::FTPLogout");
}

// The caller must hold m_opLock, or the handle could go while a run is using it.
void CFTPMan::CloseHandles() {
    if (m_impl->curl) {
        curl_easy_cleanup(m_impl->curl);
        m_impl->curl = nullptr;
    }
    m_impl->connected = false;
    m_impl->plainListOnly = false;
}

void CFTPMan::OnConnectionLost() {
    StatusCallback(51);
}

void CFTPMan::StatusCallback(int status) {
    const char* text = nullptr;
    switch (status) {
    case 10: text = "[ FTP ] Internet Status : Resolving Name."; break;
    case 11: text = "[ FTP ] Internet Status : Name resolved."; break;
    case 20: text = "[ FTP ] Internet Status : Connecting to Server."; break;
    case 21: text = "[ FTP ] Internet Status : Connected to Server."; break;
    case 30: text = "[ FTP ] Internet Status : Sending Request."; break;
    case 31: text = "[ FTP ] Internet Status : Request Send."; break;
    case 40: text = "[ FTP ] Internet Status : Receiving Response."; break;
    case 41: text = "[ FTP ] Internet Status : Response Received."; break;
    case 50: text = "[ FTP ] Internet Status : Closing Connection."; break;
    case 51: text = "[ FTP ] Internet Status : Connection Closed."; break;
    case 60: text = "[ FTP ] Internet Status : Handle Created."; break;
    case 70: text = "[ FTP ] Internet Status : Handle Closing."; break;
    case 100: text = "[ FTP ] Internet Status : Request Complete."; break;
    case 110: text = "[ FTP ] Internet Status : Redirect."; break;
    case 120: text = "[ FTP ] Internet Status : Intermediate response."; break;
    case 200: text = "[ FTP ] Internet Status : State Change."; break;
    default: break;
    }
    if (text)
        DebugTrace("%s", text);
    else
        DebugTrace("[ FTP ] Status : %d.", status);

    // The one status that acts: it saves the server's last code and text and then logs out.
    // Without a complete reply the code is -1, and the saved values stay as they were.
    if (status == 51) {
        // Both getters take m_replyLock themselves, so they are called before it is taken below.
        const int code = GetLastResponseCode();
        if (code != -1) {
            const std::string reply = GetLastResponseText();
            DebugTrace("[ ERROR ][%d] %s", code, OneLine(reply).c_str());
            qv::MutexLock lock(m_replyLock);
            m_nServerCode = code;
            m_strServerMessage = reply;
        }
        FTPLogout();
    }
}

int CFTPMan::EnsureConnected() {
    if (IsConnected())
        return CONNECT_OK;
    return Connect();
}

std::string CFTPMan::BuildUrl(const std::string& remotePath, bool folder) const {
    std::string host;
    std::uint32_t port = 0;
    {
        qv::MutexLock l(m_settingsLock);
        host = m_strHost;
        port = m_nPort;
    }
    std::string url = "ftp://";
    url += host.find(':') != std::string::npos ? "[" + host + "]" : host;
    url += ":" + std::to_string(port) + "/%2F";
    // Converted before the encoding, so that the escapes carry the bytes the server uses for the
    // name.
    const std::string server = ToServerText(NormalizePath(remotePath));
    std::size_t pos = 1;
    bool first = true;
    while (pos < server.size()) {
        const auto next = server.find('/', pos);
        const std::string seg = server.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (!first)
            url += '/';
        url += PercentEncode(seg);
        first = false;
        if (next == std::string::npos)
            break;
        pos = next + 1;
    }
    // The closing slash makes curl list the folder instead of fetching a file. The root has no
    // segment and needs none, since its "%2F" already ends the path with a slash.
    if (folder && !first)
        url += '/';
    return url;
}

// The caller must hold the operation lock. Returns the CURLcode as an int. An error outside
// KeepsConnection closes the session before returning, so m_impl->curl may be null afterwards.
int CFTPMan::Perform(const std::string& url, FtpTransfer& t, bool noBody, bool machineList) {
    CURL* c = m_impl->curl;
    if (!c)
        return CURLE_FAILED_INIT;

    std::string user, password;
    bool passive, requireTLS;
    std::filesystem::path ca;
    std::chrono::seconds connectTo, responseTo, stallTo;
    {
        // Copied so that the lock is not held during the transfer; a setting changed meanwhile
        // counts from the next run.
        qv::MutexLock l(m_settingsLock);
        user = m_strUser;
        password = m_strPassword;
        passive = m_nPassive != 0;
        requireTLS = m_bRequireTLS;
        ca = m_caFile;
        connectTo = m_connectTimeout;
        responseTo = m_responseTimeout;
        stallTo = m_stallTimeout;
    }

    // A reset keeps the live connection; every option is set again for this run.
    curl_easy_reset(c);
    {
        qv::MutexLock lock(m_replyLock);
        // Zeroed so that a failure in this run is not blamed on the data port of an earlier one.
        m_nDataPort = 0;
    }
    DebugContext dbg{&m_replyLock, &m_replyPending, &m_lastReply, &m_nDataPort};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    // Keeps curl from using signals for its time-outs, which does not go well with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connectTo.count()));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(responseTo.count()));
    // Together with the next option this ends a run that stays below 1 byte per second for the
    // stall time.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stallTo.count()));
    // Sends one CWD with the whole folder path instead of one per path segment.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // Active mode: the server connects back, and "-" lets curl use the address of the control
    // connection.
    if (!passive)
        curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
    // With requireTLS a run fails unless both the control and the data connection are encrypted.
    // Otherwise curl asks for TLS and goes on without it when the server declines.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(requireTLS ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // The debug callback, which collects the server's replies, is called just when verbose output
    // is on. In the same way the progress callback needs CURLOPT_NOPROGRESS at 0.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, FtpDebugCallback);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &dbg);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, FtpXferCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, static_cast<long>(kReadBlock));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, FtpWriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    if (noBody)
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    // Replaces curl's own LIST command; the reply text then has to be read by the machine list
    // parser.
    if (machineList)
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "MLSD");

    const CURLcode code = curl_easy_perform(c);
    // The login values do not stay in the handle between runs.
    curl_easy_setopt(c, CURLOPT_USERNAME, "");
    curl_easy_setopt(c, CURLOPT_PASSWORD, "");
    // The context, the error buffer and the caller's transfer live on the stack, while the handle
    // outlives this call, so their addresses are taken out again.
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    if (code != CURLE_OK) {
        std::string text = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(code));
        // Callers put this text into sentences and add the full stop themselves, hence no closing
        // dot or line break.
        while (!text.empty() &&
               (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' '))
            text.pop_back();
        // curl names the control connection's port when the data connection fails: the transfer's
        // failure traces the port that failed instead.
        bool dataPortFailed = false;
        {
            qv::MutexLock lock(m_replyLock);
            dataPortFailed = code == CURLE_COULDNT_CONNECT && m_nDataPort > 0;
        }
        if (!t.stopped && !dataPortFailed)
            DebugTrace(">>> [ E ] [ FTP ] %s", OneLine(text).c_str());
        qv::MutexLock lock(m_replyLock);
        m_curlError = std::move(text);
    }
    // During Connect the flag is still false, and Connect handles the loss itself after it has
    // read the handle. The handle in `c` must not be used after this point.
    if (!KeepsConnection(code) && m_impl->connected)
        OnConnectionLost();
    return static_cast<int>(code);
}

int CFTPMan::ListDirectory(const std::string& folder, FtpFileMap& map) {
    OperationScope op(*this);
    return ListInto(folder, map);
}

// Does the listing for callers that already hold an operation scope. Entries are added to `map`
// without clearing it, and the result is 1 for a listing read to its end, 0 otherwise.
int CFTPMan::ListInto(const std::string& folder, FtpFileMap& map) {
    if (EnsureConnected() != CONNECT_OK) {
        DebugTrace(">>> [ E ] FTP server에 연결할 수 없습니다.");
        return 0;
    }
    if (folder.empty())
        return 0;
    std::string norm = NormalizePath(folder);
    if (norm.front() != '/')
        norm = "/" + norm;
    const std::string url = BuildUrl(norm, true);

    std::string text;
    FtpTransfer t;
    t.owner = this;
    t.text = &text;
    t.limit = kMaxListingBytes;
    t.stopRequested = [this] { return StopRequested(); };
    bool machine = !m_impl->plainListOnly;
    int code = Perform(url, t, false, machine);
    if (machine && code == CURLE_FTP_COULDNT_RETR_FILE) {
        const int reply = GetLastResponseCode();
        // These replies say that the server does not know or support the command. Another refusal,
        // such as 550, concerns the folder, and asking again with LIST would not help.
        if (reply == 500 || reply == 501 || reply == 502 || reply == 504) {
            m_impl->plainListOnly = true;
            machine = false;
            // The second run starts empty, so its text does not mix with the first and the size
            // bound counts from zero.
            text.clear();
            t.taken = 0;
            code = Perform(url, t, false, false);
        }
    }
    if (code != CURLE_OK || t.stopped || t.writeFailed) {
        if (t.overLimit)
            SetFailure(Failure::TooLarge, "The server's listing of '" + norm + "' is larger than " +
                                              Bytes(kMaxListingBytes) + "; it was not read.");
        else if (!IsNotThere(code))
            SetTransferFailure(code, t, "the listing of '" + norm + "'");
        return 0;
    }
    DebugTrace("[ FTP ] SetCurrentDir = %s", folder.c_str());

    // Plain listings usually show recent files with a time instead of a year, so the parser is
    // given the current year, in UTC.
    std::time_t now = std::time(nullptr);
    std::tm tmNow{};
    gmtime_r(&now, &tmNow);
    return AddListing(text, machine, norm, tmNow.tm_year + 1900, map) ? 1 : 0;
}

// Walks the text as views without copying it; a last line without a line break is read too. False
// means that a stop was requested, and entries added before it stay in the map.
bool CFTPMan::AddListing(std::string_view all, bool machine, const std::string& folder, int currentYear,
                         FtpFileMap& map) const {
    while (!all.empty()) {
        if (StopRequested())
            return false;
        const auto nl = all.find('\n');
        std::string_view line = nl == std::string_view::npos ? all : all.substr(0, nl);
        all.remove_prefix(nl == std::string_view::npos ? all.size() : nl + 1);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        auto entry = machine ? ftp::ParseMachineListLine(line) : ftp::ParsePlainListLine(line, currentYear);
        if (!entry || entry->skip)
            continue;

        _ftp_file_info_ info;
        info.name = FromServerText(entry->name);
        info.folder = entry->folder ? 1 : 0;
        if (info.folder) {
            // "logs\" turns into "logs". "a\b" turns into "a/b", keeps its slash and is refused by
            // the check below.
            for (char& ch : info.name)
                if (ch == '\\')
                    ch = '/';
            while (info.name.size() > 1 && info.name.back() == '/')
                info.name.pop_back();
        }
        // A backslash left in a name would become a "/" of the key: the entry would be filed below
        // another folder than the one listed.
        if (info.name.empty() || info.name == "." || info.name == ".." ||
            info.name.find_first_of(std::string("/\\\r\n\0", 5)) != std::string::npos)
            continue;
        info.size = entry->size;
        info.written = entry->written;
        info.created = entry->created;
        info.raw = std::string(line);
        // Joining to the root gives "//name", which NormalizePath folds into "/name". This form is
        // the key that LookUpFile searches for.
        info.path = NormalizePath(folder + "/" + info.name);
        if (info.path.size() >= kMaxPath)
            continue;
        // std::move is just a cast, so the key is still read from an intact path. When a name is
        // listed twice, the later line replaces the earlier one.
        map[info.path] = std::move(info);
    }
    return true;
}

// Finds a file by listing its parent folder and looking for the exact path: "/fw/a.bin" lists
// "/fw". A folder, an absent path and a failed listing all give false and leave `info` untouched.
// The root has no parent and gives false without a listing.
bool CFTPMan::LookUpFile(const std::string& path, _ftp_file_info_& info) {
    if (path.empty())
        return false;
    std::string norm = NormalizePath(path);
    if (norm.front() != '/')
        norm = "/" + norm;
    const std::string parent = GetParentPath(norm);
    if (parent.empty())
        return false;
    FtpFileMap map;
    if (ListInto(parent, map) != 1)
        return false;
    const auto it = map.find(norm);
    if (it == map.end() || it->second.folder)
        return false;
    info = it->second;
    return true;
}

int CFTPMan::ListFiles(const std::vector<std::string>& paths, FtpFileMap& map) {
    OperationScope op(*this);
    if (paths.empty())
        return 0;
    if (EnsureConnected() != CONNECT_OK)
        return 0;
    for (const auto& p : paths) {
        _ftp_file_info_ info;
        LookUpFile(p, info);
        map[info.path] = info;
    }
    return 1;
}

bool CFTPMan::GetFileInfo(const std::string& path, _ftp_file_info_& info) {
    OperationScope op(*this);
    return LookUpFile(path, info);
}

bool CFTPMan::FileExists(const std::string& path) {
    _ftp_file_info_ info;
    return GetFileInfo(path, info);
}

bool CFTPMan::GetRemoteFileSize(const std::string& path, std::uint64_t& size) {
    // Set first, so a caller that ignores the result reads 0 instead of an old value.
    size = 0;
    _ftp_file_info_ info;
    if (!GetFileInfo(path, info))
        return false;
    size = info.size;
    return true;
}

int CFTPMan::GetFileSize(const std::string& path, std::uint64_t& size) {
    return GetRemoteFileSize(path, size) ? 1 : 0;
}

// Brings one file into an open descriptor and takes no more than `limit` bytes. It neither checks
// for a short file nor removes anything; the callers compare the sizes and own the temporary file.
bool CFTPMan::Fetch(const std::string& remoteKey, int fd, std::uint64_t limit) {
    FtpTransfer t;
    t.owner = this;
    t.fd = fd;
    t.limit = limit;
    t.stopRequested = [this] { return StopRequested(); };
    ProgressFn progress;
    {
        qv::MutexLock l(m_settingsLock);
        // A copy, so the function stays alive for this run even if another thread sets a new one.
        progress = m_progressFn;
    }
    t.onBlock = [this, &progress](std::size_t n) {
        // Counts on across the files of a list download, so that the progress covers the whole
        // list.
        m_counters.received += n;
        m_counters.currentTick = Tick();
        if (progress) {
            UpdateProgress(m_counters, m_progress);
            progress(m_progress);
        }
    };
    const int code = Perform(BuildUrl(remoteKey, false), t, false, false);
    if (t.stopped)
        DebugTrace("[ FTP ] Transfer stopped.");
    if (code == CURLE_OK && !t.stopped && !t.writeFailed)
        return true;
    // Cut off by the client at the size the server answered: a server with nothing more to send would have
    // ended with its OK, so its complaint about the closed data connection means it was still sending.
    const bool cutAtSize = code == CURLE_PARTIAL_FILE && t.taken == limit && !t.writeFailed;
    // The flags are judged before curl's code, because a passed bound and a failed write both
    // arrive as CURLE_WRITE_ERROR.
    if (t.overLimit || cutAtSize)
        SetFailure(Failure::TooLarge, "'" + remoteKey + "' sent more than the " + Bytes(limit) +
                                          " it is listed with; the download was stopped and removed.");
    else if (t.writeFailed)
        SetFailure(Failure::Other,
                   "The download of '" + remoteKey + "' could not be written (" + std::strerror(t.writeError) + ").");
    else
        SetTransferFailure(code, t, "the download of '" + remoteKey + "'");
    return false;
}

// Failure::None clears the record without a trace line. The last failure set wins, so callers with
// a general reason check GetFailure first.
void CFTPMan::SetFailure(Failure failure, std::string text) {
    if (failure != Failure::None)
        DebugTrace(">>> [ E ] [ FTP ] %s", OneLine(text).c_str());
    qv::MutexLock lock(m_replyLock);
    m_failure = failure;
    m_failureText = std::move(text);
}

void CFTPMan::SetTransferFailure(int code, const FtpTransfer& t, const std::string& what) {
    // Both are needed: the event may be set without a callback having seen it, and after a lost
    // connection the event is gone while the flag remains.
    if (t.stopped || StopRequested()) {
        SetFailure(Failure::Other, "The update was stopped during " + what + ".");
        return;
    }
    const std::string detail = LastCurlError();
    int dataPort = 0;
    {
        qv::MutexLock lock(m_replyLock);
        dataPort = m_nDataPort;
    }
    // curl names the control connection's port when the data connection fails; the port that failed is
    // the one the server gave for the data.
    if (code == CURLE_COULDNT_CONNECT && dataPort > 0) {
        std::string host;
        {
            qv::MutexLock l(m_settingsLock);
            host = m_strHost;
        }
        SetFailure(Failure::DataConnection,
                   "No data connection to the server could be made for " + what + ": port " + std::to_string(dataPort) +
                       ", which the server gave for it, could not be reached at " + host + ".");
    } else if (IsDataConnectionError(code))
        SetFailure(Failure::DataConnection,
                   "No data connection to the server could be made for " + what + ": " + detail + ".");
    else
        SetFailure(Failure::Other, "The server broke off " + what + ": " + detail + ".");
}

std::string CFTPMan::LastCurlError() const {
    qv::MutexLock lock(m_replyLock);
    return m_curlError;
}

CFTPMan::Failure CFTPMan::GetFailure() const {
    qv::MutexLock lock(m_replyLock);
    return m_failure;
}

std::string CFTPMan::GetFailureText() const {
    qv::MutexLock lock(m_replyLock);
    return m_failureText;
}

// Looks up the listed size, fetches into a temporary file, compares the sizes and then renames. On
// a result of 0 the file at `localPath` is as it was before.
int CFTPMan::DownloadFile(const std::string& remotePath, const std::filesystem::path& localPath,
                          std::uint64_t maxBytes) {
    DebugTrace("[ %s ] Start.", "CFTPMan::DownloadFile");
    OperationScope op(*this);
    if (EnsureConnected() != CONNECT_OK)
        return 0;
    m_counters = {};
    m_progress = {};
    m_counters.startTick = Tick();
    m_counters.localPath = localPath.string();

    _ftp_file_info_ info;
    if (!LookUpFile(remotePath, info)) {
        DebugTrace(">>> [ E ] [ FTP ] Not a file on the server: %s", remotePath.c_str());
        // The scope cleared the failure at the start, so one that is set now came from the listing
        // and says more than "not a file".
        if (GetFailure() == Failure::None)
            SetFailure(Failure::NotFound, "'" + remotePath + "' is not a file on the server.");
        return 0;
    }
    // A file larger than its bound is not fetched at all: nothing of it reaches the disk.
    if (info.size > maxBytes) {
        SetFailure(Failure::TooLarge, "'" + info.path + "' is " + Bytes(info.size) + ", more than the " +
                                          Bytes(maxBytes) + " allowed; it was not downloaded.");
        return 0;
    }
    m_counters.total = info.size;

    PartFile part(localPath);
    if (!part.Ok()) {
        // Saved at once, because the trace call below may change errno.
        const int error = errno;
        DebugTrace("[ FTP ] File Open Fail.");
        SetFailure(Failure::Other,
                   "The file " + localPath.string() + " could not be made (" + std::strerror(error) + ").");
        return 0;
    }
    if (!Fetch(info.path, part.Fd(), info.size))
        return 0;
    // A server may close its side early and still report success, so the received bytes must match
    // the listed size exactly.
    if (m_counters.received != info.size) {
        DebugTrace(">>> [ E ] [ FTP ] Size mismatch: %llu of %llu bytes.",
                   static_cast<unsigned long long>(m_counters.received), static_cast<unsigned long long>(info.size));
        SetFailure(Failure::Other, "'" + info.path + "' arrived with " + std::to_string(m_counters.received) +
                                       " of its " + Bytes(info.size) + ".");
        return 0;
    }
    if (!part.Commit()) {
        const int error = errno;
        DebugTrace("[ FTP ] File Open Fail.");
        SetFailure(Failure::Other,
                   "The file " + localPath.string() + " could not be written (" + std::strerror(error) + ").");
        return 0;
    }
    DebugTrace("[ %s ] End.", "CFTPMan::DownloadFile");
    return 1;
}

// Works in three passes: look up and check all paths, fetch them into temporary files, then
// rename. A failure in the first two passes leaves the final files untouched.
int CFTPMan::DownloadFiles(const std::vector<std::string>& remotePaths, const std::filesystem::path& localFolder,
                           const std::vector<std::uint64_t>& maxBytes) {
    DebugTrace("[ %s ] Start.", "CFTPMan::DownloadFiles");
    OperationScope op(*this);
    if (maxBytes.size() != remotePaths.size()) {
        SetFailure(Failure::Other, "Every file of a list download needs its bound.");
        return 0;
    }
    if (remotePaths.empty() || EnsureConnected() != CONNECT_OK)
        return 0; // an empty list downloads nothing: not a success
    // Each path is checked against its own bound; a file named twice keeps one record.
    FtpFileMap map;
    for (std::size_t i = 0; i < remotePaths.size(); ++i) {
        _ftp_file_info_ info;
        if (!LookUpFile(remotePaths[i], info)) {
            DebugTrace(">>> [ E ] [ FTP ] A listed path is no file on the server.");
            if (GetFailure() == Failure::None)
                SetFailure(Failure::NotFound, "'" + remotePaths[i] + "' is not a file on the server.");
            return 0;
        }
        // Checked per entry of the list: a file of 80 bytes named twice with bounds 100 and 50
        // passes the first time and ends the download the second time.
        if (info.size > maxBytes[i]) {
            SetFailure(Failure::TooLarge, "'" + info.path + "' is " + Bytes(info.size) + ", more than the " +
                                              Bytes(maxBytes[i]) + " allowed; it was not downloaded.");
            return 0;
        }
        map[info.path] = std::move(info);
    }
    // Started after the lookups, so the time spent on listings does not lower the shown rate. The
    // total counts a file named twice once.
    m_counters = {};
    m_progress = {};
    m_counters.startTick = Tick();
    for (const auto& entry : map)
        m_counters.total += entry.second.size;

    std::vector<std::unique_ptr<PartFile>> parts;
    std::set<std::string> names;
    for (const auto& [key, info] : map) {
        if (!IsConnected()) {
            SetFailure(Failure::Other, "The connection to the server was lost.");
            return 0;
        }
        const std::string name = SafeLocalName(GetFileNamePart(key));
        // Remote folders are not kept locally: "/a/fw.bin" and "/b/fw.bin" would both be written
        // as "fw.bin". The second insert fails and the whole download ends instead of one file
        // replacing the other.
        if (name.empty() || !names.insert(name).second) {
            DebugTrace(">>> [ E ] [ FTP ] Unusable local name for %s", key.c_str());
            SetFailure(Failure::Other, "'" + key + "' has no usable local name.");
            return 0;
        }
        const std::filesystem::path local = localFolder / name;
        m_counters.fileName = name;
        m_counters.localPath = local.string();
        m_counters.fileNumber += 1;
        auto part = std::make_unique<PartFile>(local);
        if (!part->Ok()) {
            const int error = errno;
            DebugTrace("[ FTP ] File Open Fail.");
            SetFailure(Failure::Other,
                       "The file " + local.string() + " could not be made (" + std::strerror(error) + ").");
            return 0;
        }
        // The counter runs over the whole list, so a file's share is the difference: from 300 to
        // 500 means 200 bytes arrived for it.
        const std::uint64_t before = m_counters.received;
        if (!Fetch(key, part->Fd(), info.size))
            return 0;
        if (m_counters.received - before != info.size) {
            DebugTrace(">>> [ E ] [ FTP ] Size mismatch for %s.", key.c_str());
            SetFailure(Failure::Other, "'" + key + "' arrived with " + std::to_string(m_counters.received - before) +
                                           " of its " + Bytes(info.size) + ".");
            return 0;
        }
        // Kept open and uncommitted until the last file has arrived; a return before that removes
        // them.
        parts.push_back(std::move(part));
    }
    // The files are replaced one after another. When one fails, those before it stay replaced and
    // the rest are removed.
    for (auto& part : parts)
        if (!part->Commit()) {
            const int error = errno;
            DebugTrace("[ FTP ] File Open Fail.");
            SetFailure(Failure::Other,
                       std::string("A downloaded file could not be written (") + std::strerror(error) + ").");
            return 0;
        }
    DebugTrace("[ %s ] End.", "CFTPMan::DownloadFiles");
    return 1;
}

// Reads the first three characters as digits: "550 No such file" goes 5, 55, 550. A shorter reply
// or another character there gives -1.
int CFTPMan::GetLastResponseCode() const {
    qv::MutexLock lock(m_replyLock);
    if (m_lastReply.size() < 3)
        return -1;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const char ch = m_lastReply[static_cast<std::size_t>(i)];
        if (!std::isdigit(static_cast<unsigned char>(ch)))
            return -1;
        code = code * 10 + (ch - '0');
    }
    return code;
}

std::string CFTPMan::GetLastResponseText() const {
    qv::MutexLock lock(m_replyLock);
    return m_lastReply.substr(0, 1023);
}

// The code saved when the connection was last lost, whereas GetLastResponseCode follows each
// complete reply. Connect sets it back to -1.
int CFTPMan::GetServerCode() const {
    qv::MutexLock lock(m_replyLock);
    return m_nServerCode;
}

std::string CFTPMan::GetServerMessage() const {
    qv::MutexLock lock(m_replyLock);
    return m_strServerMessage;
}

// "\fw\\a.bin/" becomes "/fw/a.bin": backslashes turn into slashes, runs shrink to one and a
// closing slash goes, except for the root itself. No leading slash is added, and ".." is left as
// it is.
std::string CFTPMan::NormalizePath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        if (ch == '\\')
            ch = '/';
        if (ch == '/' && !out.empty() && out.back() == '/')
            continue;
        out += ch;
    }
    if (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

namespace {

// The path without one trailing separator, and that separator: a backslash when the path holds one.
std::pair<std::string, char> WithoutTrailingSeparator(const std::string& path) {
    // The path must not be empty, because its last character is read below; both callers check
    // that. Once a backslash occurs, slashes count as ordinary characters.
    const char sep = path.find('\\') != std::string::npos ? '\\' : '/';
    std::string p = path;
    if (p.back() == sep)
        p.pop_back();
    return {p, sep};
}

} // namespace

// "/fw/a.bin" gives "/fw" and "/a.bin" gives "/". A name without a separator gives an empty text,
// and so does the root, which is how LookUpFile notices that there is no folder to list.
std::string CFTPMan::GetParentPath(const std::string& path) {
    if (path.empty())
        return {};
    const auto [p, sep] = WithoutTrailingSeparator(path);
    const auto pos = p.rfind(sep);
    if (pos == std::string::npos)
        return {};
    std::string parent = p.substr(0, pos);
    if (parent.empty() && sep == '/')
        return "/";
    return parent;
}

// A closing separator is ignored, so "/fw/" gives "fw"; the root gives an empty text.
std::string CFTPMan::GetFileName(const std::string& path) {
    if (path.empty())
        return {};
    const auto [p, sep] = WithoutTrailingSeparator(path);
    const auto pos = p.rfind(sep);
    return pos == std::string::npos ? p : p.substr(pos + 1);
}

// Cuts at the last separator of either kind, so "..\x" gives "x". An empty result means the name
// cannot be used: "." and "..", control characters, or more than 255 bytes, the usual Linux limit
// for one name.
std::string CFTPMan::SafeLocalName(const std::string& remoteName) {
    const auto pos = remoteName.find_last_of("/\\");
    std::string name = pos == std::string::npos ? remoteName : remoteName.substr(pos + 1);
    if (name.empty() || name == "." || name == ".." || name.size() > 255)
        return {};
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return {};
    return name;
}

// Null means that names pass unchanged, either because UTF-8 names are switched on or because the
// locale uses UTF-8 anyway. Otherwise the locale's character set is taken for the server's.
const char* CFTPMan::ServerCodeset() const {
    {
        qv::MutexLock l(m_settingsLock);
        if (m_nUTF8)
            return nullptr;
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") != 0 ? codeset : nullptr;
}

std::string CFTPMan::ToServerText(const std::string& text) const {
    const char* codeset = ServerCodeset();
    return codeset ? ConvertText(text, codeset, "UTF-8") : text;
}

// The reverse of ToServerText with the same character set; the two must stay in step, or a listed
// name could not be requested again.
std::string CFTPMan::FromServerText(const std::string& text) const {
    const char* codeset = ServerCodeset();
    return codeset ? ConvertText(text, "UTF-8", codeset) : text;
}

void CFTPMan::UpdateProgress(const _ftp_progress_counters_& c, _ftp_progress_info_& p) {
    p.percent =
        c.total != 0 ? static_cast<int>(static_cast<double>(c.received) / static_cast<double>(c.total) * 100.0) : 0;
    const std::uint64_t unit = c.received <= 1024 ? 1 : (c.received <= 1048576 ? 1024 : 1048576);
    // The unsigned difference survives a wrap of the tick: from 4294967000 to 704 it is 1000 ms.
    const double elapsed = static_cast<std::uint32_t>(c.currentTick - c.startTick) / 1000.0;
    double rate = 0.0;
    std::uint64_t remaining = 0;
    // Below a tenth of a second the rate would jump about, so both the rate and the time left stay
    // zero.
    if (elapsed >= 0.1) {
        rate = static_cast<double>(c.received) / static_cast<double>(unit) / elapsed;
        // The sizes are unsigned: without the last test, more bytes than the total would wrap into
        // a huge remainder.
        if (rate > 0.0 && c.total != 0 && c.total > c.received)
            // Whole units left, as the display counts them. NOLINTNEXTLINE(bugprone-integer-division)
            remaining = static_cast<std::uint64_t>(static_cast<double>((c.total - c.received) / unit) / rate);
    }
    const std::uint64_t hours = remaining / 3600;
    // From one hour on the seconds are left at zero: 5000 seconds show as 1 hour and 23 minutes.
    if (hours < 1) {
        p.hours = 0;
        p.minutes = static_cast<int>(remaining / 60);
        p.seconds = static_cast<int>(remaining % 60);
    } else {
        p.hours = static_cast<int>(std::min<std::uint64_t>(hours, INT32_MAX));
        p.minutes = static_cast<int>((remaining % 3600) / 60);
        p.seconds = 0;
    }
    p.fileName = c.fileName.substr(0, kMaxPath - 1);
    p.localPath = c.localPath.substr(0, kMaxPath - 1);
    p.total = c.total;
    p.received = c.received;
    p.elapsedMs = static_cast<std::uint32_t>(c.currentTick - c.startTick);
    const double bytesPerSecond = static_cast<double>(unit) * rate;
    // Limited before the cast, because converting a double that does not fit into an int is
    // undefined.
    p.rate = bytesPerSecond >= static_cast<double>(INT32_MAX) ? INT32_MAX : static_cast<int>(bytesPerSecond);
    p.fileNumber = c.fileNumber;
}
