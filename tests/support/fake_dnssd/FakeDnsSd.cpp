// Fake DNS-SD client library for tests. Services come from a text file named by FAKE_DNSSD_SERVICES, read when a
// browse starts; one line each:
//   add <instance> <TXT record in hex> [<full name given by the resolve>]
//   remove <instance>
//   end <error>       the browse's processing fails with <error> there (its service went away)
// FAKE_DNSSD_BROWSE_ERROR=<error> makes every browse fail at once with <error>, as a library whose
// service is not running does.
// Every reply is queued on its reference and signalled by one byte on the reference's socket.
#include "common/dnssd/DnsSdApi.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Plain C names with default visibility, so the functions can be found by name even when the rest
// of the library is built with hidden symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

struct _DNSServiceRef_t {
    // Clients watch fds[0] and the processing reads from it; Queue writes to fds[1].
    int fds[2] = {-1, -1};
    // Each runs the callback it stands for and gives what the processing answers.
    std::deque<std::function<DNSServiceErrorType()>> replies;
};

namespace {

// Raised in NewRef and lowered in DNSServiceRefDeallocate, so a count above zero after a test
// means a reference was not released.
std::atomic<int> g_liveRefs{0};

// One parsed line. On an "end" line the name holds the error's digits, and add is false so that a
// resolve passes the line over.
struct Service {
    bool add = true;
    bool end = false;
    DNSServiceErrorType error = kDNSServiceErr_NoError;
    std::string name;
    std::vector<unsigned char> txt;
    std::string fullName;
};

// The file is read afresh on each call, so a resolve sees lines changed since the browse. An unset
// variable or a file that does not open gives no services.
std::vector<Service> ReadServices() {
    std::vector<Service> out;
    const char* path = std::getenv("FAKE_DNSSD_SERVICES");
    if (!path)
        return out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string verb, hex;
        Service s;
        // Words are split at white space, so an instance name cannot hold a space; words absent at
        // the end of the line stay empty.
        words >> verb >> s.name >> hex >> s.fullName;
        if (verb == "end") {
            s.end = true;
            s.add = false;
            s.error = static_cast<DNSServiceErrorType>(std::strtol(s.name.c_str(), nullptr, 10));
            out.push_back(std::move(s));
            continue;
        }
        if (verb != "add" && verb != "remove")
            continue;
        s.add = verb == "add";
        // Two digits make a byte: "0461" gives 0x04, 0x61. An odd last digit is dropped, and a
        // pair that does not start with a hex digit makes stoi throw.
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            s.txt.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        out.push_back(std::move(s));
    }
    return out;
}

DNSServiceRef NewRef() {
    auto* ref = new _DNSServiceRef_t;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ref->fds) != 0) {
        delete ref;
        return nullptr;
    }
    ++g_liveRefs;
    return ref;
}

// One byte is written for each reply, so the socket stays readable as long as replies wait. Keep
// the two in step: DNSServiceProcessResult takes one of each.
void Queue(DNSServiceRef ref, std::function<DNSServiceErrorType()> reply) {
    ref->replies.push_back(std::move(reply));
    const char byte = 1;
    [[maybe_unused]] auto n = write(ref->fds[1], &byte, 1);
}

} // namespace

FAKE_EXPORT int FakeDnsSd_LiveRefs() {
    return g_liveRefs.load();
}

FAKE_EXPORT DNSServiceErrorType DNSServiceBrowse(DNSServiceRef* sdRef, DNSServiceFlags, std::uint32_t,
                                                 const char* regtype, const char*, DNSServiceBrowseReply callBack,
                                                 void* context) {
    if (!sdRef || !regtype || !callBack)
        return kDNSServiceErr_Unknown;
    // Checked before a reference is made, so the failing browse leaves *sdRef and the live count
    // alone.
    if (const char* failure = std::getenv("FAKE_DNSSD_BROWSE_ERROR"))
        return static_cast<DNSServiceErrorType>(std::strtol(failure, nullptr, 10));
    DNSServiceRef ref = NewRef();
    if (!ref)
        return kDNSServiceErr_Unknown;
    const std::string type = regtype;
    for (const Service& s : ReadServices()) {
        if (s.end) {
            // No callback runs for this reply; the error is what DNSServiceProcessResult returns
            // once the replies before it are used up.
            Queue(ref, [error = s.error] { return error; });
            continue;
        }
        // Captured by value, since the service list and the type string are gone by the time the
        // reply runs. The type gets a closing dot: "_x._tcp" is reported as "_x._tcp.".
        Queue(ref, [=] {
            callBack(ref, s.add ? kDNSServiceFlagsAdd : 0, 2, kDNSServiceErr_NoError, s.name.c_str(),
                     (type + ".").c_str(), "local.", context);
            return kDNSServiceErr_NoError;
        });
    }
    *sdRef = ref;
    return kDNSServiceErr_NoError;
}

FAKE_EXPORT DNSServiceErrorType DNSServiceResolve(DNSServiceRef* sdRef, DNSServiceFlags, std::uint32_t interfaceIndex,
                                                  const char* name, const char* regtype, const char* domain,
                                                  DNSServiceResolveReply callBack, void* context) {
    if (!sdRef || !name || !regtype || !domain || !callBack)
        return kDNSServiceErr_Unknown;
    DNSServiceRef ref = NewRef();
    if (!ref)
        return kDNSServiceErr_Unknown;
    const Service* found = nullptr;
    const auto services = ReadServices();
    // The last "add" line with the name wins. "remove" lines are not looked at, so a service added
    // and later removed still resolves.
    for (const Service& s : services) {
        if (s.add && s.name == name)
            found = &s;
    }
    if (found) {
        const Service s = *found;
        // No dot is put between type and domain, so the type must bring its own, as the browse
        // reports it: "cam", "_x._tcp." and "local." give "cam._x._tcp.local.".
        const std::string full = s.fullName.empty() ? s.name + "." + regtype + domain : s.fullName;
        Queue(ref, [=] {
            callBack(ref, 0, interfaceIndex, kDNSServiceErr_NoError, full.c_str(), "camera.local.", htons(15001),
                     static_cast<std::uint16_t>(s.txt.size()), s.txt.data(), context);
            return kDNSServiceErr_NoError;
        });
    } else {
        // An unknown name still gets a reference and a successful call; the error reaches the
        // caller through the callback, with null names and no TXT data.
        Queue(ref, [=] {
            callBack(ref, 0, interfaceIndex, -65538, nullptr, nullptr, 0, 0, nullptr, context);
            return kDNSServiceErr_NoError;
        });
    }
    *sdRef = ref;
    return kDNSServiceErr_NoError;
}

FAKE_EXPORT int DNSServiceRefSockFD(DNSServiceRef ref) {
    return ref ? ref->fds[0] : -1;
}

// Runs one reply per call, on the caller's thread. With nothing queued the read blocks, so wait
// until the socket is readable first.
FAKE_EXPORT DNSServiceErrorType DNSServiceProcessResult(DNSServiceRef ref) {
    if (!ref)
        return kDNSServiceErr_Unknown;
    char byte = 0;
    if (read(ref->fds[0], &byte, 1) != 1 || ref->replies.empty())
        return kDNSServiceErr_Unknown;
    // Taken off the queue before it runs: the callback may deallocate the reference, and nothing
    // here touches it afterwards.
    auto reply = std::move(ref->replies.front());
    ref->replies.pop_front();
    return reply();
}

// Replies still queued are dropped without running. The descriptor is closed here, so callers must
// stop watching it first.
FAKE_EXPORT void DNSServiceRefDeallocate(DNSServiceRef ref) {
    if (!ref)
        return;
    close(ref->fds[0]);
    close(ref->fds[1]);
    delete ref;
    --g_liveRefs;
}
