/*
 * Opens sockets for the camera connection and moves bytes over them. ConnectTo or Bind produces
 * the descriptor, Send writes under a deadline, and ReadExact turns the arbitrary chunks from
 * Receive into exact lengths by keeping surplus bytes in a staging buffer. The caller owns that
 * buffer and its two counters and must pass the same set with the same socket each time, or bytes
 * already taken from the stream are lost. The state shared here is a pair of atomics with a
 * substitute byte source; while it is set, Receive and Send bypass the socket.
 */
#include "SocketComm.h"

#include "NetLog.h"

#include "platform/sys/DebugOutput.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qvlink {
namespace {

constexpr const char* kConnectTo = "CSocketComm::ConnectTo";
constexpr int kConnectTimeoutMs = 2000;
constexpr int kSocketBufferSize = 0x20000;

// Receive loads the source first and the context second, so the setter has to store them in the
// reverse order.
std::atomic<ReceiveSource> g_receiveSource{nullptr};
std::atomic<void*> g_receiveContext{nullptr};

// Gives the address in network byte order, ready for sin_addr; null means this host's own name.
// Dotted text is converted directly, other text goes through the resolver and may block. Failure
// is INADDR_NONE.
in_addr_t ResolveIPv4(const char* address) {
    char host[256];
    if (!address) {
        if (gethostname(host, sizeof host) != 0)
            return INADDR_NONE;
        // gethostname need not terminate a name it had to cut.
        host[sizeof host - 1] = '\0';
        address = host;
    }
    in_addr addr{};
    if (inet_pton(AF_INET, address, &addr) == 1)
        return addr.s_addr;
    if (std::strcmp(address, "255.255.255.255") == 0)
        return INADDR_NONE;
    addrinfo hints{};
    // Restricting the lookup to IPv4 is what makes the sockaddr_in cast of the first result valid.
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(address, nullptr, &hints, &result) != 0 || !result)
        return INADDR_NONE;
    in_addr_t found = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return found;
}

// Gives the port in host byte order, 0 for null, empty or unknown text. A leading digit selects
// number parsing, which stops at the first non-digit, so "8080/tcp" gives 8080; other text is
// looked up as a TCP service name.
std::uint16_t ResolvePort(const char* port) {
    if (!port || !*port)
        return 0;
    if (*port >= '0' && *port <= '9')
        return static_cast<std::uint16_t>(std::strtoul(port, nullptr, 10));
    servent entry{};
    servent* found = nullptr;
    char buf[1024];
    if (getservbyname_r(port, "tcp", &entry, buf, sizeof buf, &found) != 0 || !found)
        return 0;
    // s_port is in network order; converting it gives both branches the same order, and ConnectTo
    // applies htons itself.
    return ntohs(static_cast<std::uint16_t>(found->s_port));
}

// F_SETFL replaces the whole set of status flags, so the current ones are read first and just the
// one bit changes.
bool SetBlocking(int fd, bool blocking) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

} // namespace

// The socket is non-blocking during the handshake so that poll can bound it, then goes back to
// blocking. The handle must hold IRF_INVALID_SOCKET on entry and is written last, so a failure
// leaves nothing for the caller to close.
bool CSocketComm::ConnectTo(IRF_SOCKET* handle, const char* address, const char* port, int family, int type,
                            int* error) {
    int ignored = 0;
    int& why = error ? *error : ignored;
    // Covers the argument check below. Success does not clear it, so the value has meaning only
    // after a false return.
    why = EINVAL;
    if (!handle || *handle != IRF_INVALID_SOCKET)
        return false;
    NetLogStep("02. [ %s ] Start.\n", kConnectTo);
    int fd = ::socket(family, type == 1 ? SOCK_STREAM : type, 0);
    if (fd < 0) {
        int err = errno;
        why = err;
        NetLogStep(">>> [E] [ %s ] Create Socket fail.\n", kConnectTo);
        NetLogError("socket", err);
        return false;
    }
    // Common exit once the descriptor exists; steps that pass no code report EIO.
    auto fail = [fd, &why](int err = EIO) {
        why = err;
        ::close(fd);
        return false;
    };
    NetLogStep("03. [ %s ] socket() is OK.\n", kConnectTo);
    // The local host's own address; it only has to exist, the bind below takes any address.
    in_addr_t local = ResolveIPv4(nullptr);
    if (local == INADDR_NONE || local == 0)
        local = htonl(INADDR_LOOPBACK);

    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        // Saved before logging, because the log calls may change errno.
        int err = errno;
        NetLogStep(">>> [E] [ %s ] Socket bind is fail.\n", kConnectTo);
        NetLogError("bind", err);
        return fail(err);
    }

    sockaddr_in camera{};
    camera.sin_family = AF_INET;
    camera.sin_addr.s_addr = ResolveIPv4(address);
    camera.sin_port = htons(ResolvePort(port));

    int one = 1;
    if (::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) {
        int err = errno;
        NetLogStep(">>> [E] [ %s ] setsocket option TCP_NODELAY is fail\n", kConnectTo);
        NetLogError("TCP_NODELAY", err);
        return fail();
    }
    // Set before connect, because TCP settles its window scale during the handshake.
    int size = kSocketBufferSize;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
        int err = errno;
        NetLogStep(">>> [E] [ %s ] setsocket option SO_RCVBUF is fail\n", kConnectTo);
        NetLogError("SO_RCVBUF", err);
        return fail();
    }
    if (!SetBlocking(fd, false)) {
        NetLogStep(">>> [E] [ %s ]ioctlsocket FIONBIO is Error\n", kConnectTo);
        return fail();
    }
    // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is collected below.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&camera), sizeof camera) != 0 && errno != EINPROGRESS) {
        const int err = errno;
        NetLogStep(">>> [E] [ %s ] connect() is Error\n", kConnectTo);
        NetLogError("connect", err);
        return fail(err);
    }
    pollfd p{fd, POLLOUT, 0};
    int ready;
    // A signal restarts the wait with the full limit.
    do {
        ready = ::poll(&p, 1, kConnectTimeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) {
        NetLogStep(">>> [E] [ %s ] select() is Error\n", kConnectTo);
        return fail();
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    // Being writable does not prove a connection, since a refused attempt wakes poll too; SO_ERROR
    // holds the real outcome. Reading it also clears it, so the value is kept for the reason
    // chosen below.
    if (ready == 0 || !(p.revents & POLLOUT) || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 ||
        soError != 0) {
        const int err = ready == 0 ? ETIMEDOUT : (soError ? soError : ECONNREFUSED);
        NetLogStep(">>> [E] [ %s ] FD_ISSET is fail\n", kConnectTo);
        NetLogError("connect", err);
        return fail(err);
    }
    if (!SetBlocking(fd, true)) {
        NetLogStep(">>> [E] [ %s ] ioctlsocket FIONBIO is Error\n", kConnectTo);
        return fail();
    }
    *handle = fd;
    NetLogStep("04. [ %s ] Create Socket success.\n", kConnectTo);
    return true;
}

// Type 1 gives a listening stream socket, type 2 a datagram socket allowed to broadcast. As in
// ConnectTo, the handle must be invalid on entry and is set only on success.
bool CSocketComm::Bind(IRF_SOCKET* handle, std::uint16_t port, int type) {
    if (!handle || *handle != IRF_INVALID_SOCKET)
        return false;
    int fd = ::socket(AF_INET, type == 1 ? SOCK_STREAM : (type == 2 ? SOCK_DGRAM : type), 0);
    if (fd < 0)
        return false;
    int one = 1;
    if (type == 2)
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        NetLogError("bind", errno);
        ::close(fd);
        return false;
    }
    if (type == 1 && ::listen(fd, SOMAXCONN) != 0) {
        NetLogError("listen", errno);
        ::close(fd);
        return false;
    }
    *handle = fd;
    return true;
}

// Waits with poll and then makes one successful recv, so the count may be anything from 1 to
// capacity; callers that need a fixed length go through ReadExact.
int CSocketComm::Receive(IRF_SOCKET sock, std::uint8_t* buffer, int timeoutMs, std::uint32_t capacity) {
    if (const ReceiveSource source = g_receiveSource.load())
        return source(g_receiveContext.load(), buffer, static_cast<int>(capacity));
    int fd = static_cast<int>(sock);
    // The handle type is wider than a descriptor; values that the cast to int would change are
    // refused.
    if (sock < 0 || sock > INT32_MAX)
        return -1;
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0)
        return kReceiveTimedOut;
    if (ready < 0) {
        const int err = errno;
        platform::DebugOutput("SELECT EVENT else\r\n");
        NetLogError("select:r", err);
        return -1;
    }
    ssize_t n;
    // Socket errors and hang-ups also end the poll, and recv is what reports them.
    do {
        n = ::recv(fd, buffer, capacity, 0);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
        NetLogError("recv", ECONNRESET);
        return 0;
    }
    if (n < 0)
        return -1;
    return static_cast<int>(n);
}

int CSocketComm::Send(IRF_SOCKET sock, const std::uint8_t* data, int length,
                      std::chrono::steady_clock::time_point deadline) {
    if (!data)
        return 0;
    // With a substitute source the data is dropped and reported as fully written.
    if (g_receiveSource.load())
        return length;
    if (sock < 0 || sock > INT32_MAX)
        return -1;
    const int fd = static_cast<int>(sock);
    int sent = 0;
    // Tries to write first and waits only when the socket has no room, so even a past deadline
    // gets one attempt. A partial write moves the start of the next one: 1000 bytes with 600 taken
    // leaves 400 from offset 600.
    while (sent < length) {
        // Non-blocking on any socket: a send of more than the room takes what fits and returns.
        const ssize_t n = ::send(fd, data + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            NetLogError("send", errno);
            return -1;
        }
        // Rounded up so that a remainder such as 0.3 ms still becomes a 1 ms wait instead of
        // counting as expired.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return sent;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT32_MAX)));
        // An interrupted wait goes round again, and the remaining time is computed afresh from the
        // deadline.
        if (ready < 0 && errno != EINTR) {
            NetLogError("select:w", errno);
            return -1;
        }
        if (ready > 0 && (p.revents & (POLLNVAL | POLLERR))) {
            NetLogError("send", p.revents & POLLNVAL ? EBADF : EPIPE);
            return -1;
        }
    }
    return sent;
}

void SetReceiveSourceForTesting(ReceiveSource source, void* context) {
    // Context before source: a receiver that sees the new source then also sees its context.
    g_receiveContext = context;
    g_receiveSource = source;
}

// Serves leftovers from staging first, then reads the socket. The limit applies to each wait, not
// to the whole read. On an error or timeout, bytes already copied to dest are not put back, so the
// stream no longer stands at the start of the packet.
int ReadExact(IRF_SOCKET sock, std::uint8_t* dest, std::uint32_t length, std::uint8_t* staging, std::uint32_t* pending,
              std::uint32_t* offset, int timeoutMs) {
    if (!dest || !staging || !pending || !offset)
        return IRF_BUFFER_ALLOCATION_ERROR;
    // Written as a subtraction so that offset plus pending cannot wrap around.
    if (*pending > IRF_STAGING_SIZE || *offset > IRF_STAGING_SIZE - *pending)
        return IRF_BUFFER_ALLOCATION_ERROR;
    std::uint32_t delivered = 0;
    if (*pending != 0) {
        // With 50 bytes pending at offset 100, a request for 30 leaves 20 at offset 130. A request
        // for exactly 50 takes the path below, which resets the offset, and then skips the loop.
        if (length < *pending) {
            std::memcpy(dest, staging + *offset, length);
            *offset += length;
            *pending -= length;
            return IRF_OK;
        }
        std::memcpy(dest, staging + *offset, *pending);
        delivered = *pending;
        *pending = 0;
        *offset = 0;
    }
    int emptyReads = 0;
    while (delivered < length) {
        const std::uint32_t missing = length - delivered;
        // A staging buffer's worth or more goes straight to its place: as much per call as the socket
        // holds, nothing past the packet, no copy.
        const bool direct = missing >= IRF_STAGING_SIZE;
        const int n = direct ? CSocketComm::Receive(sock, dest + delivered, timeoutMs, missing)
                             : CSocketComm::Receive(sock, staging, timeoutMs);
        if (n == kReceiveTimedOut)
            return kReceiveTimedOut;
        if (n < 0)
            return IRF_SOCKET_RECV_ERROR;
        if (n == 0) {
            NetLogStep("[receiveCameraMessage] size 0\n");
            // Ten empty reads in one call are tolerated and the eleventh ends it; data in between
            // does not reset the count.
            if (++emptyReads > 10)
                return IRF_CAMERA_DISCONNECTED;
            continue;
        }
        const auto got = static_cast<std::uint32_t>(n);
        if (direct) {
            delivered += got;
            continue;
        }
        // The chunk may run into the next packet. If 100 bytes are missing and 150 arrive, 100 are
        // delivered and 50 stay pending at offset 100 for the next call.
        if (got >= missing) {
            std::memcpy(dest + delivered, staging, missing);
            *offset = missing;
            *pending = got - missing;
            if (*pending == 0)
                *offset = 0;
            return IRF_OK;
        }
        std::memcpy(dest + delivered, staging, got);
        delivered += got;
    }
    return IRF_OK;
}

} // namespace qvlink
