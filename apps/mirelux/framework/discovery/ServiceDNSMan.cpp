// Camera discovery over DNS-SD, one service reference per browse and resolve, each watched on the GUI thread.
#include "framework/discovery/ServiceDNSMan.h"

#include "common/DebugTrace.h"
#include "common/dnssd/TxtRecord.h"
#include "framework/util/UtilManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kServiceType = "_vantor-cam._tcp";
constexpr std::size_t kMaxItemText = 63;

// Integer value as the program always read it: leading blanks, a sign, digits; anything else ends it.
std::int32_t ToInt(const std::string& text) {
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    // strtoll stops at the limits of long long, and the clamp then narrows to 32 bits without
    // wrapping: 99999999999 becomes 2147483647. Text without leading digits gives 0.
    return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

} // namespace

CServiceDNSMan& CServiceDNSMan::GetInstance() {
    static CServiceDNSMan instance;
    return instance;
}

// The handlers capture this while m_watch, the first member, is being built, so they must not run
// before the constructor ends. No browse starts here; that waits for CreateServiceDNS.
CServiceDNSMan::CServiceDNSMan(const std::string& library)
    : m_watch(library,
              DnsSdWatch::Handlers{
                  .browseError =
                      [](DNSServiceErrorType error, bool) {
                          DebugTrace("[ %s ] [E] Browse reply (%d)", "CServiceDNSMan::BrowseReply", error);
                      },
                  .watchFailed =
                      [] { DebugTrace("[ %s ] [E] DNSServiceRefSockFD\r\n", "CServiceDNSMan::CreateServiceDNS"); },
                  .resolveFailed =
                      [](DNSServiceErrorType error) { DebugTrace("[ERROR] : DNSServiceResolve (%d) \r\n", error); },
                  .resolved = [this](DNSServiceErrorType error, const char* fullName, std::uint16_t txtLen,
                                     const unsigned char* txt) { OnResolved(error, fullName, txtLen, txt); },
                  .processed = [this] { OnProcessed(); },
              }),
      m_strLibrary(library) {}

CServiceDNSMan::~CServiceDNSMan() {
    // The notice goes first, so nothing is sent to a window during shutdown. The watch must stop
    // before the list is emptied, since its resolved handler appends to m_cameras, which would
    // otherwise be destroyed before m_watch.
    m_notice.reset();
    m_watch.Stop();
    m_cameras.clear();
}

void CServiceDNSMan::ClearNoticeWindow(const platform::ui::WindowHandle& notice) {
    // When neither handle orders before the other, both share one owner. A window that leaves late
    // thus cannot clear the notice of the one that replaced it.
    if (!m_notice.owner_before(notice) && !notice.owner_before(m_notice))
        m_notice.reset();
}

void CServiceDNSMan::CreateServiceDNS(QObject* frame) {
    m_frame = frame;
    // A running browse is kept, along with its fault state; only the frame has been replaced.
    if (m_watch.IsBrowsing())
        return;
    DNSServiceErrorType err = kDNSServiceErr_NoError;
    m_fault = Fault::None;
    m_nFaultError = kDNSServiceErr_NoError;
    if (!m_watch.Start(kServiceType, err)) {
        DebugTrace("[ %s ] [E] DNSServiceBrowse (%d)\r\n", "CServiceDNSMan::CreateServiceDNS", err);
        m_fault = Fault::Refused;
        m_nFaultError = err;
        return;
    }
    // Start can succeed and still leave no browse running. That case gets its own fault, without
    // an error number.
    if (!m_watch.IsBrowsing())
        m_fault = Fault::NotWatched;
    DebugTrace("[ %s ] DNSServiceBrowse Succes. (%d)", "CServiceDNSMan::CreateServiceDNS", err);
}

void CServiceDNSMan::OnProcessed() {
    // A browse the library ended (its service stopped) finds nothing more: the list says so.
    if (m_fault != Fault::None || m_watch.IsBrowsing() || m_watch.BrowseEndError() == kDNSServiceErr_NoError)
        return;
    // The fault is stored before the message is posted, because the receiver asks UnavailableText
    // for the reason. It also makes the check above return on later calls, so one ended browse is
    // announced once.
    m_fault = Fault::Ended;
    m_nFaultError = m_watch.BrowseEndError();
    DebugTrace("[ %s ] [E] Browse ended (%d)", "CServiceDNSMan::ProcessResult", m_nFaultError);
    platform::ui::PostMessage(m_notice, WM_DISCOVERY_ENDED, 0, 0);
}

QString CServiceDNSMan::UnavailableText() const {
    CUtilManager& util = CUtilManager::GetInstance();
    // Checked before the fault, since a start attempted without the library can leave a fault too,
    // and its text would hide the real cause.
    if (!IsLibraryLoaded())
        return util.LoadLangString(50422).arg(QString::fromStdString(m_strLibrary));
    switch (m_fault) {
    case Fault::Refused: return util.LoadLangString(50423).arg(m_nFaultError);
    case Fault::NotWatched: return util.LoadLangString(50424);
    case Fault::Ended: return util.LoadLangString(50425).arg(m_nFaultError);
    case Fault::None: break;
    }
    return {};
}

void CServiceDNSMan::StopDiscovery() {
    m_watch.Stop();
}

// The order matters. The new window must be set before cameras are found again, the list must be
// empty or AddResolveCamera would drop known addresses without announcing them, and the old browse
// must stop because CreateServiceDNS returns early while one runs.
void CServiceDNSMan::RefreshDiscovery(const platform::ui::WindowHandle& notice) {
    m_notice = notice;
    ClearCameras();
    StopDiscovery();
    CreateServiceDNS(m_frame);
}

void CServiceDNSMan::ClearCameras() {
    m_cameras.clear();
}

// Compares the address as exact text. The result points into the list, which keeps ownership, so
// it must not be held across ClearCameras; null means the address is not listed.
_camera_info_* CServiceDNSMan::FindCameraByIP(const std::string& ip) const {
    for (const auto& c : m_cameras) {
        if (c && c->strIP == ip)
            return c.get();
    }
    return nullptr;
}

void CServiceDNSMan::OnResolved(DNSServiceErrorType error, const char* fullName, std::uint16_t txtLen,
                                const unsigned char* txt) {
    if (error != kDNSServiceErr_NoError || !IsValidFullName(fullName))
        return;
    // Parsed into a local record, so one that turns out malformed halfway never reaches the list.
    _camera_info_ camera;
    if (!ParseTxtRecord(txt, txt ? txtLen : 0, camera)) {
        DebugTrace("[ %s ] [E] Malformed TXT record skipped: %s", "CServiceDNSMan::ResolveReply", fullName);
        return;
    }
    // A record without an address names no camera that could be reached.
    if (camera.strIP.empty()) {
        DebugTrace("[ %s ] [E] TXT record without ip skipped: %s", "CServiceDNSMan::ResolveReply", fullName);
        return;
    }
    AddResolveCamera(camera);
}

bool CServiceDNSMan::IsValidFullName(const char* fullName) {
    if (!fullName)
        return false;
    // Labels split at unescaped dots: instance, two labels of type, then the domain.
    std::vector<std::string> labels(1);
    for (const char* p = fullName; *p; ++p) {
        // An escaped character is taken literally, so a dot inside an instance name does not split
        // it: Cam\.1._vantor-cam._tcp.local. gives Cam.1, _vantor-cam, _tcp and local. A lone
        // backslash at the end is kept as text, which avoids stepping over the terminator.
        if (*p == '\\' && p[1]) {
            labels.back() += *++p;
            continue;
        }
        if (*p == '.') {
            labels.emplace_back();
            continue;
        }
        labels.back() += *p;
    }
    // The closing dot of a fully qualified name leaves one empty label, which is not part of the
    // domain.
    if (!labels.empty() && labels.back().empty())
        labels.pop_back();
    if (labels.size() < 4 || labels[0].empty() || labels[1].empty() || labels[2].empty())
        return false;
    // The 2 counts a dot for each type label, so _vantor-cam._tcp takes 11 + 4 + 2 = 17. A length
    // equal to the limit is refused as well.
    if (labels[0].size() >= kDNSServiceMaxDomainName ||
        labels[1].size() + labels[2].size() + 2 >= kDNSServiceMaxDomainName)
        return false;
    std::size_t domain = 0;
    for (std::size_t i = 3; i < labels.size(); ++i)
        domain += labels[i].size() + 1;
    return domain < kDNSServiceMaxDomainName;
}

// Writes into the camera while reading, so after a false result the record may be partly filled
// and has to be discarded.
bool CServiceDNSMan::ParseTxtRecord(const unsigned char* txt, std::size_t length, _camera_info_& camera) {
    // Ties a TXT key to the field it fills. Exactly one of the two member pointers is set, and
    // that choice decides between text and number.
    struct Key {
        const char* key;
        std::string _camera_info_::*text;
        std::int32_t _camera_info_::*number;
    };
    static const Key kKeys[] = {
        {"model", &_camera_info_::strModel, nullptr},
        {"name", &_camera_info_::strName, nullptr},
        {"oem", nullptr, &_camera_info_::nOEM},
        {"type", nullptr, &_camera_info_::nType},
        {"rtemp", nullptr, &_camera_info_::nRomMask},
        {"stemp", nullptr, &_camera_info_::nEngMask},
        {"ctemp", nullptr, &_camera_info_::nTempMode},
        {"dhcp", nullptr, &_camera_info_::nDHCP},
        {"ip", &_camera_info_::strIP, nullptr},
        {"port", nullptr, &_camera_info_::nPort},
        {"netmask", &_camera_info_::strNetmask, nullptr},
        {"gw", &_camera_info_::strGateway, nullptr},
        {"mac", &_camera_info_::strMAC, nullptr},
        {"fwver", &_camera_info_::strFWVer, nullptr},
        {"build_date", &_camera_info_::strBuildDate, nullptr},
        {"build_time", &_camera_info_::strBuildTime, nullptr},
        {"fpgaver", &_camera_info_::strFPGAVer, nullptr},
        {"sn", &_camera_info_::strSerial, nullptr},
    };
    const dnssd::TxtRecord record = dnssd::ReadTxtRecord(txt, length, kMaxItemText);
    bool malformed = record.forbidden;
    for (const dnssd::TxtItem& item : record.items) {
        // A bare key leaves its field at the default. A key followed by = and nothing does have a
        // value: text becomes empty and a number 0, which for the port makes the record malformed.
        if (!item.hasValue)
            continue;
        for (const Key& k : kKeys) {
            if (item.key != k.key)
                continue;
            // Exactly one "=" gives a value; a value holding "=" itself is read as empty.
            const std::string value = item.valueHoldsEquals ? std::string() : item.value;
            if (k.text)
                camera.*k.text = value;
            else
                camera.*k.number = ToInt(value);
            // A port the camera cannot listen on would be stored and dialled later.
            if (k.number == &_camera_info_::nPort && (camera.nPort < 1 || camera.nPort > 65535))
                malformed = true;
            break;
        }
    }
    // A record that has no port item at all passes, with nPort left at its default.
    return !malformed;
}

bool CServiceDNSMan::AddResolveCamera(const _camera_info_& camera) {
    // The first record for an address wins; a later one is dropped even if its other fields
    // differ.
    if (FindCameraByIP(camera.strIP)) {
        DebugTrace("[ %s ] %s : %s", "CServiceDNSMan::AddResolveCamera",
                   CUtilManager::GetInstance().LoadLangString(50039).toUtf8().constData(), camera.strIP.c_str());
        return false;
    }
    m_cameras.push_back(CameraInfoPtr(camera.Clone().release()));
    // Sent after the append, so the pointer names the list's own copy and not the caller's record.
    // It holds only as long as the list keeps that entry.
    platform::ui::SendValue(m_notice, WM_DISCOVERY_CAMERA, static_cast<const _camera_info_*>(m_cameras.back().get()));
    return true;
}
