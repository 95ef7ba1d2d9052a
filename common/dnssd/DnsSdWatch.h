// Browsing one DNS-SD service type and resolving each service announced: one reference per browse and
// per resolve, each socket watched on the GUI thread; what the library answers goes to the owner's
// handlers, called from inside the library's processing of a result.
#pragma once

#include "common/dnssd/DnsSdLibrary.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DnsSdWatch {
public:
    struct Handlers {
        // A browse reply with an error (`added`: it was an add); the reply is not used.
        std::function<void(DNSServiceErrorType error, bool added)> browseError;
        // A socket that cannot be watched, told before its reference is released.
        std::function<void()> watchFailed;
        // A resolve could not be started for an announced service.
        std::function<void(DNSServiceErrorType error)> resolveFailed;
        // A service's resolve answered; its reference is released after the processing.
        std::function<void(DNSServiceErrorType error, const char* fullName, std::uint16_t txtLen,
                           const unsigned char* txt)>
            resolved;
        // The library has returned from one result and its ended references are released.
        std::function<void()> processed;
    };

    DnsSdWatch(const std::string& library, Handlers handlers);
    ~DnsSdWatch();
    DnsSdWatch(const DnsSdWatch&) = delete;
    DnsSdWatch& operator=(const DnsSdWatch&) = delete;

    // Browses the type on every interface in the default domain; false, with the library's answer in
    // `error`, when the library gave no reference. A reference whose socket cannot be watched is
    // released (nothing is found) and still counts as started.
    bool Start(const char* regtype, DNSServiceErrorType& error);
    // Releases every reference: browsing and the resolves under way end.
    void Stop();
    bool IsBrowsing() const { return m_browse != nullptr; }
    // What the library answered when it ended the last browse by itself (a failed result); no error
    // while it browses or after Stop.
    DNSServiceErrorType BrowseEndError() const { return m_browseEnd; }
    // The references held: the browse and the resolves under way.
    int OperationCount() const { return static_cast<int>(m_operations.size()); }
    DnsSdLibrary& Library() { return m_dnssd; }
    const DnsSdLibrary& Library() const { return m_dnssd; }

private:
    struct Operation;

    bool Watch(DNSServiceRef ref);
    void OnSocketReady(DNSServiceRef ref);
    void OnBrowseReply(DNSServiceFlags flags, std::uint32_t interfaceIndex, DNSServiceErrorType error,
                       const char* serviceName, const char* regtype, const char* replyDomain);
    void OnResolveReply(DNSServiceRef ref, DNSServiceErrorType error, const char* fullName, std::uint16_t txtLen,
                        const unsigned char* txt);

    static void BrowseReply(DNSServiceRef ref, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                            DNSServiceErrorType error, const char* serviceName, const char* regtype,
                            const char* replyDomain, void* context);
    static void ResolveReply(DNSServiceRef ref, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                             DNSServiceErrorType error, const char* fullName, const char* hostTarget,
                             std::uint16_t port, std::uint16_t txtLen, const unsigned char* txt, void* context);

    DnsSdLibrary m_dnssd;
    Handlers m_handlers;
    DNSServiceRef m_browse = nullptr;
    DNSServiceErrorType m_browseEnd = kDNSServiceErr_NoError;
    std::vector<std::unique_ptr<Operation>> m_operations;
};
