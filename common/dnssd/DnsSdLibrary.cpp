/*
 * Forwards DNS-SD calls to a library opened at run time, so the program can start where it is not
 * installed. The constructor opens it by name, and each wrapper gets its function through Symbol,
 * which looks it up on first use and keeps it in a slot. If the library or function is missing,
 * wrappers report an error value or, for RefDeallocate, do nothing.
 */
#include "common/dnssd/DnsSdLibrary.h"

#include "common/DebugTrace.h"

#include <dlfcn.h>

DnsSdLibrary::DnsSdLibrary(const std::string& name) {
    // RTLD_NOW makes unresolved functions fail here instead of at a later call.
    m_handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        DebugTrace("[ %s ] [E] DNS-SD library not loaded: %s", "DnsSdLibrary", name.c_str());
}

DnsSdLibrary::~DnsSdLibrary() {
    if (m_handle)
        dlclose(m_handle);
}

// The looked flag is separate from fn so that a failed lookup is remembered too, and dlsym is
// asked once per slot.
void* DnsSdLibrary::Symbol(Function& slot, const char* name) {
    if (!slot.looked) {
        slot.looked = true;
        slot.fn = m_handle ? dlsym(m_handle, name) : nullptr;
    }
    return slot.fn;
}

// Without the function *ref is left unwritten, so use it only after a NoError result.
DNSServiceErrorType DnsSdLibrary::Browse(DNSServiceRef* ref, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                                         const char* regtype, const char* domain, DNSServiceBrowseReply callBack,
                                         void* context) {
    auto fn = reinterpret_cast<DNSServiceBrowseFn>(Symbol(m_browse, "DNSServiceBrowse"));
    return fn ? fn(ref, flags, interfaceIndex, regtype, domain, callBack, context) : kDNSServiceErr_ServiceNotRunning;
}

DNSServiceErrorType DnsSdLibrary::Resolve(DNSServiceRef* ref, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                                          const char* name, const char* regtype, const char* domain,
                                          DNSServiceResolveReply callBack, void* context) {
    auto fn = reinterpret_cast<DNSServiceResolveFn>(Symbol(m_resolve, "DNSServiceResolve"));
    return fn ? fn(ref, flags, interfaceIndex, name, regtype, domain, callBack, context)
              : kDNSServiceErr_ServiceNotRunning;
}

int DnsSdLibrary::RefSockFD(DNSServiceRef ref) {
    auto fn = reinterpret_cast<DNSServiceRefSockFDFn>(Symbol(m_sockFd, "DNSServiceRefSockFD"));
    // A null ref gives -1 as well, which is never a valid descriptor.
    return fn && ref ? fn(ref) : -1;
}

DNSServiceErrorType DnsSdLibrary::ProcessResult(DNSServiceRef ref) {
    auto fn = reinterpret_cast<DNSServiceProcessResultFn>(Symbol(m_process, "DNSServiceProcessResult"));
    return fn && ref ? fn(ref) : kDNSServiceErr_ServiceNotRunning;
}

void DnsSdLibrary::RefDeallocate(DNSServiceRef ref) {
    auto fn = reinterpret_cast<DNSServiceRefDeallocateFn>(Symbol(m_deallocate, "DNSServiceRefDeallocate"));
    if (fn && ref)
        fn(ref);
}
