// C interface of the system's DNS-SD client library, as far as the camera finders use it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Opaque handle: the struct has no definition here, so code can only hold the pointer and pass it
// back to the library.
typedef struct _DNSServiceRef_t* DNSServiceRef;
typedef std::uint32_t DNSServiceFlags;
typedef std::int32_t DNSServiceErrorType;

typedef void (*DNSServiceBrowseReply)(DNSServiceRef sdRef, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                                      DNSServiceErrorType errorCode, const char* serviceName, const char* regtype,
                                      const char* replyDomain, void* context);

// port is in network byte order.
typedef void (*DNSServiceResolveReply)(DNSServiceRef sdRef, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                                       DNSServiceErrorType errorCode, const char* fullname, const char* hosttarget,
                                       std::uint16_t port, std::uint16_t txtLen, const unsigned char* txtRecord,
                                       void* context);

// A pointer type, not a declaration, so nothing links against the library; DnsSdLibrary casts what
// dlsym returns to it. The compiler cannot check that cast, so the signature must match the
// library's exactly.
typedef DNSServiceErrorType (*DNSServiceBrowseFn)(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                                  std::uint32_t interfaceIndex, const char* regtype, const char* domain,
                                                  DNSServiceBrowseReply callBack, void* context);
typedef DNSServiceErrorType (*DNSServiceResolveFn)(DNSServiceRef* sdRef, DNSServiceFlags flags,
                                                   std::uint32_t interfaceIndex, const char* name, const char* regtype,
                                                   const char* domain, DNSServiceResolveReply callBack, void* context);
typedef int (*DNSServiceRefSockFDFn)(DNSServiceRef sdRef);
// Reply callbacks run inside this call, on the calling thread. It blocks while no reply is
// waiting, which polling the descriptor from DNSServiceRefSockFD first avoids.
typedef DNSServiceErrorType (*DNSServiceProcessResultFn)(DNSServiceRef sdRef);
typedef void (*DNSServiceRefDeallocateFn)(DNSServiceRef sdRef);

} // extern "C"

inline constexpr DNSServiceErrorType kDNSServiceErr_NoError = 0;
inline constexpr DNSServiceErrorType kDNSServiceErr_Unknown = -65537;
// DnsSdLibrary also returns this itself when the library or the wanted function is missing.
inline constexpr DNSServiceErrorType kDNSServiceErr_ServiceNotRunning = -65563;
// Flags are single bits to be tested with &: 0x3 in a browse reply means a service was added and
// more replies follow at once, while 0x1 means one was removed, with more to follow.
inline constexpr DNSServiceFlags kDNSServiceFlagsMoreComing = 0x1;
inline constexpr DNSServiceFlags kDNSServiceFlagsAdd = 0x2;
inline constexpr std::size_t kDNSServiceMaxDomainName = 1009;
