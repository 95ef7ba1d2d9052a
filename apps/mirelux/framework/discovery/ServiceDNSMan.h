// Camera discovery over DNS-SD: browses the camera service type, resolves each service and keeps one record per address.
#pragma once

#include "common/dnssd/DnsSdWatch.h"

#include "common/Subject.h"
#include "framework/db/GroupInfo.h"
#include "platform/ui/Message.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;

// A new camera, sent to the notice window: wParam is the record in the discovery list.
inline constexpr unsigned WM_DISCOVERY_CAMERA = platform::ui::kWmUser + 1;
// Discovery ended by itself (the system's service went away): sent to the notice window, which asks
// UnavailableText why.
inline constexpr unsigned WM_DISCOVERY_ENDED = platform::ui::kWmUser + 2;

class CServiceDNSMan : public CSubject {
public:
    static CServiceDNSMan& GetInstance();

    // Loads the DNS-SD library by name or path; a missing library leaves discovery empty.
    explicit CServiceDNSMan(const std::string& library = "libdns_sd.so.1");
    ~CServiceDNSMan() override;

    // GUI thread. Stores the frame and starts browsing unless discovery already runs.
    void CreateServiceDNS(QObject* frame);
    // Searching again: the notice window becomes `notice`, the list empties, discovery restarts.
    void RefreshDiscovery(const platform::ui::WindowHandle& notice);

    void SetNoticeWindow(const platform::ui::WindowHandle& notice) { m_notice = notice; }
    // Clears the notice window only when it is still `notice`.
    void ClearNoticeWindow(const platform::ui::WindowHandle& notice);

    const CameraInfoList& GetCameras() const { return m_cameras; }
    void ClearCameras();
    _camera_info_* FindCameraByIP(const std::string& ip) const;

    // Appends a copy unless the address is listed; true when it was new.
    bool AddResolveCamera(const _camera_info_& camera);

    bool IsLibraryLoaded() const { return m_watch.Library().IsLoaded(); }
    bool IsRunning() const { return m_watch.IsBrowsing(); }
    // Why discovery finds no camera, as the user is told it where the list is: the library is
    // missing, the system's service refused the search or ended it. Empty while discovery runs or
    // before it was first started.
    QString UnavailableText() const;
    // The library's functions; each answers "service not running" when it is missing.
    DnsSdLibrary& Library() { return m_watch.Library(); }

    // Fills the record from a TXT record; items running past the end are not read. False for a malformed
    // record (text that UTF-8 forbids, a port outside 1..65535), which names no camera.
    [[nodiscard]] static bool ParseTxtRecord(const unsigned char* txt, std::size_t length, _camera_info_& camera);
    // The full name is an instance label, a two-label service type and a domain, each fitting the DNS-SD limit.
    static bool IsValidFullName(const char* fullName);

private:
    enum class Fault { None, Refused, NotWatched, Ended };

    void StopDiscovery();
    void OnProcessed();
    void OnResolved(DNSServiceErrorType error, const char* fullName, std::uint16_t txtLen, const unsigned char* txt);

    DnsSdWatch m_watch;
    std::string m_strLibrary;
    Fault m_fault = Fault::None;
    DNSServiceErrorType m_nFaultError = kDNSServiceErr_NoError;

    platform::ui::WindowHandle m_notice;
    QPointer<QObject> m_frame;
    CameraInfoList m_cameras;
};
