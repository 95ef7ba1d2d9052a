// The system's DNS-SD client library loaded by name; each function is looked up on first use.
#pragma once

#include "common/dnssd/DnsSdApi.h"

#include <cstdint>
#include <string>

class DnsSdLibrary {
public:
    static constexpr const char* kDefaultName = "libdns_sd.so.1";

    // A library that does not load leaves every call failing with "service not running".
    explicit DnsSdLibrary(const std::string& name = kDefaultName);
    ~DnsSdLibrary();
    DnsSdLibrary(const DnsSdLibrary&) = delete;
    DnsSdLibrary& operator=(const DnsSdLibrary&) = delete;

    bool IsLoaded() const { return m_handle != nullptr; }

    DNSServiceErrorType Browse(DNSServiceRef* ref, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                               const char* regtype, const char* domain, DNSServiceBrowseReply callBack, void* context);
    DNSServiceErrorType Resolve(DNSServiceRef* ref, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                                const char* name, const char* regtype, const char* domain,
                                DNSServiceResolveReply callBack, void* context);
    // -1 without a library or reference.
    int RefSockFD(DNSServiceRef ref);
    DNSServiceErrorType ProcessResult(DNSServiceRef ref);
    void RefDeallocate(DNSServiceRef ref);

private:
    struct Function {
        bool looked = false;
        void* fn = nullptr;
    };
    void* Symbol(Function& slot, const char* name);

    void* m_handle = nullptr;
    Function m_browse, m_resolve, m_sockFd, m_process, m_deallocate;
};
