/*
 * Keeps one DNS-SD browse and the resolves it leads to running on the Qt event loop. Start opens
 * the browse and gives its reference to Watch, which pairs it with a socket notifier in
 * m_operations. When that socket has data, OnSocketReady lets the library process it, and the
 * library calls BrowseReply or ResolveReply from inside that call; an added service opens a
 * resolve that goes through Watch in turn. A resolve reply just marks its entry done, and
 * OnSocketReady releases marked references once the library has returned.
 */
#include "common/dnssd/DnsSdWatch.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>

struct DnsSdWatch::Operation {
    DNSServiceRef ref = nullptr;
    QSocketNotifier* notifier = nullptr; // no parent; deleted here
    bool done = false;
};

DnsSdWatch::DnsSdWatch(const std::string& library, Handlers handlers)
    : m_dnssd(library), m_handlers(std::move(handlers)) {}

DnsSdWatch::~DnsSdWatch() {
    Stop();
}

bool DnsSdWatch::Start(const char* regtype, DNSServiceErrorType& error) {
    DNSServiceRef ref = nullptr;
    // One reference for the browse and one per resolve: the system's library has no shared connection.
    m_browseEnd = kDNSServiceErr_NoError;
    error = m_dnssd.Browse(&ref, 0, 0, regtype, nullptr, &DnsSdWatch::BrowseReply, this);
    if (error != kDNSServiceErr_NoError || !ref)
        return false;
    if (Watch(ref))
        m_browse = ref;
    return true;
}

void DnsSdWatch::Stop() {
    for (auto& op : m_operations) {
        // The notifier goes before the reference, because releasing the reference closes the
        // socket the notifier listens on.
        delete op->notifier;
        m_dnssd.RefDeallocate(op->ref);
    }
    m_operations.clear();
    m_browse = nullptr;
    m_browseEnd = kDNSServiceErr_NoError;
}

// Takes over the reference in both outcomes: it ends up in m_operations, or it is released here
// and the caller must not use it again.
bool DnsSdWatch::Watch(DNSServiceRef ref) {
    const int fd = m_dnssd.RefSockFD(ref);
    if (fd < 0) {
        if (m_handlers.watchFailed)
            m_handlers.watchFailed();
        m_dnssd.RefDeallocate(ref);
        return false;
    }
    auto op = std::make_unique<Operation>();
    op->ref = ref;
    op->notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    // The notifier is also the context object, so the connection ends with it. The lambda holds
    // the reference and looks the entry up again on activation instead of keeping a pointer to it.
    QObject::connect(op->notifier, &QSocketNotifier::activated, op->notifier, [this, ref] { OnSocketReady(ref); });
    m_operations.push_back(std::move(op));
    return true;
}

void DnsSdWatch::OnSocketReady(DNSServiceRef ref) {
    auto find = [this, ref] {
        return std::find_if(m_operations.begin(), m_operations.end(), [ref](const auto& op) { return op->ref == ref; });
    };
    if (find() == m_operations.end())
        return;
    // Replies that run inside this call may push new resolves into m_operations, which invalidates
    // iterators; hence the second search afterwards.
    if (const DNSServiceErrorType error = m_dnssd.ProcessResult(ref); error != kDNSServiceErr_NoError) {
        // A failed browse ends browsing (the owner reads why); a failed resolve ends that resolve.
        if (auto it = find(); it != m_operations.end()) {
            (*it)->done = true;
            if (ref == m_browse)
                m_browseEnd = error;
        }
    }
    // A reference must not be released while the library is still working on it, so replies set
    // `done` and the release waits for this sweep.
    for (auto i = m_operations.begin(); i != m_operations.end();) {
        if (!(*i)->done) {
            ++i;
            continue;
        }
        // The notifier whose signal runs now goes through the event loop.
        (*i)->notifier->setEnabled(false);
        (*i)->notifier->deleteLater();
        if ((*i)->ref == m_browse)
            m_browse = nullptr;
        m_dnssd.RefDeallocate((*i)->ref);
        i = m_operations.erase(i);
    }
    // Comes last: no member is touched after the handler returns.
    if (m_handlers.processed)
        m_handlers.processed();
}

void DnsSdWatch::BrowseReply(DNSServiceRef, DNSServiceFlags flags, std::uint32_t interfaceIndex,
                             DNSServiceErrorType error, const char* serviceName, const char* regtype,
                             const char* replyDomain, void* context) {
    static_cast<DnsSdWatch*>(context)->OnBrowseReply(flags, interfaceIndex, error, serviceName, regtype, replyDomain);
}

void DnsSdWatch::OnBrowseReply(DNSServiceFlags flags, std::uint32_t interfaceIndex, DNSServiceErrorType error,
                               const char* serviceName, const char* regtype, const char* replyDomain) {
    const bool added = (flags & kDNSServiceFlagsAdd) != 0;
    if (error != kDNSServiceErr_NoError) {
        if (m_handlers.browseError)
            m_handlers.browseError(error, added);
        return;
    }
    // A service that went away keeps what it gave until the next search; resolving it would wait forever.
    if (!added || !serviceName || !regtype || !replyDomain)
        return;
    DNSServiceRef ref = nullptr;
    // The resolve uses the interface index of the reply, so it asks on the interface where the
    // service was seen.
    const DNSServiceErrorType err =
        m_dnssd.Resolve(&ref, 0, interfaceIndex, serviceName, regtype, replyDomain, &DnsSdWatch::ResolveReply, this);
    if (err != kDNSServiceErr_NoError || !ref) {
        if (m_handlers.resolveFailed)
            m_handlers.resolveFailed(err);
        return;
    }
    Watch(ref);
}

void DnsSdWatch::ResolveReply(DNSServiceRef ref, DNSServiceFlags, std::uint32_t, DNSServiceErrorType error,
                              const char* fullName, const char*, std::uint16_t, std::uint16_t txtLen,
                              const unsigned char* txt, void* context) {
    static_cast<DnsSdWatch*>(context)->OnResolveReply(ref, error, fullName, txtLen, txt);
}

void DnsSdWatch::OnResolveReply(DNSServiceRef ref, DNSServiceErrorType error, const char* fullName,
                                std::uint16_t txtLen, const unsigned char* txt) {
    // One answer ends a resolve.
    for (auto& op : m_operations)
        if (op->ref == ref)
            op->done = true;
    if (m_handlers.resolved)
        m_handlers.resolved(error, fullName, txtLen, txt);
}
