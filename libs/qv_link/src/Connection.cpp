// Opening and closing camera connections.
#include "CamDataRegistry.h"
#include "CameraConnection.h"
#include "NetLog.h"
#include "Parsers.h"
#include "SocketComm.h"

#include "qv_link/QvLink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace qvlink {
namespace {

// A camera that accepts the connection but never answers must not hold the caller for ever.
constexpr int kFirstReplyTimeoutMs = 5000;

// The pointer carries the socket's number itself: nothing is allocated and it must never be
// dereferenced. PointerAsSocket turns it back.
void* SocketAsPointer(IRF_SOCKET sock) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(sock));
}

IRF_SOCKET PointerAsSocket(void* p) {
    return static_cast<IRF_SOCKET>(reinterpret_cast<std::intptr_t>(p));
}

// Releases whatever of a connection is valid: its keep-alive, its slot and its socket.
void CloseConnection(IRF_SOCKET* handle, IRF_HANDLE timer) {
    // Null for null, -1 or the handle of a connection already closed, so a stale handle does no
    // harm here.
    const auto named = CameraConnection::Named(timer);
    if (*handle == IRF_INVALID_SOCKET) {
        // Without a socket only the keep-alive and the registration can end; no slot or descriptor
        // is touched.
        if (named)
            named->Close(false);
        return;
    }
    const IRF_SOCKET sock = *handle;
    // The handle belongs to a connection on another socket: its keep-alive stops, but its socket
    // stays open, as the caller did not name it.
    if (named && named->Socket() != sock)
        named->Close(false);
    // Looked up by number, so the connection closes fully even when the caller passed no handle.
    // Close waits for a send under way.
    if (const auto connection = CameraConnection::On(sock)) {
        connection->Close(true);
    } else {
        // A socket the library made no connection for (a bound one, or one nothing was sent on).
        ReleaseSlot(SocketKey(sock));
        // The slot went first: once the descriptor is closed its number can be given out again,
        // and the slot's key is made from that number. The range check comes before the narrowing
        // to int.
        if (sock >= 0 && sock <= INT32_MAX) {
            ::shutdown(static_cast<int>(sock), SHUT_RDWR);
            ::close(static_cast<int>(sock));
        }
    }
    *handle = IRF_INVALID_SOCKET;
}

// Judged on the information block the camera sent, so it can only run after the first reply. Model
// code and image size must both fit.
bool IsSupportModel(const IRF_CAMERA_INFO_T& info) {
    return info.modelCode >= IRF_MODEL_RV_BUILTIN &&
           (info.resolutionCode == IRF_RES_384x288 || info.resolutionCode == IRF_RES_640x480 ||
            info.resolutionCode == IRF_RES_1024x768);
}

// Opens the socket, asks for the camera's data and waits for the information block. The outputs
// get the socket and handle only when the model is supported; a failure after opening closes the
// socket here.
IRF_RESULT_T Connect(void** socketOut, void** timerOut, const char* address, unsigned short port,
                     IRF_IR_CAM_DATA_T* data, bool logSteps) {
    const char* name = "QVSDK_Connect2";
    auto step = [&](const char* format) {
        if (logSteps)
            NetLogStep(format, name);
    };
    // Checked before anything is written, so on this return the caller's outputs are unchanged.
    // After it they are set to the invalid values, which a later disconnect finds nothing to close
    // for.
    if (!socketOut || !timerOut || !data)
        return IRF_INVALID_ARGUMENT;
    step("===== [ %s ] Start. =====\n");
    *socketOut = SocketAsPointer(IRF_INVALID_SOCKET);
    *timerOut = reinterpret_cast<void*>(-1);
    char portText[16];
    std::snprintf(portText, sizeof portText, "%u", static_cast<unsigned>(port));

    IRF_SOCKET sock = IRF_INVALID_SOCKET;
    IRF_HANDLE timer = reinterpret_cast<IRF_HANDLE>(-1);
    // Passing the timer makes OpenConnect start the keep-alive, so it already runs while the first
    // reply is awaited.
    IRF_RESULT_T result = OpenConnect(&sock, &timer, address, portText, 2, 1);
    if (result != IRF_OK) {
        step(">>> [E] [ %s ] Fail.\n");
        return result;
    }
    step("06. [ %s ] OpenConnect OK\n");
    // Bytes left from an earlier connection mean nothing on this one.
    data->stagingPending = 0;
    data->stagingOffset = 0;
    SendCameraMessage(sock, &timer, _IRF_REQ_CAM_DATA, 0, 0);
    step("07. [ %s ] _IRF_REQ_CAM_DATA -> SendCameraMessage OK\n");

    // The timeout is a result of its own inside the library; callers see it as IRF_HANDLE_ERROR.
    result = GetIRImages2(sock, &timer, data, kFirstReplyTimeoutMs);
    if (result == kReceiveTimedOut)
        result = IRF_HANDLE_ERROR;
    if (result != IRF_OK || data->packetKind != IRF_KIND_CAMERA_INFO) {
        // A good packet of another kind also fails the connect, and must not return IRF_OK with a
        // closed socket.
        if (result == IRF_OK)
            result = IRF_HANDLE_ERROR;
        step(">>> [E] [ %s ] GetIRImages2() Fail.\n");
        CloseConnection(&sock, timer);
        // Closing released the slot of this socket, so the record must drop its index and pointers
        // into it.
        AttachSlot(data, -1);
        step(">>> [E] [ %s ] Connect Fail...\n");
        step("===== [ %s ] End. =====\n");
        return result;
    }
    step("08. [ %s ] GetIRImages2() OK\n");
    if (!IsSupportModel(data->cameraInfo)) {
        step(">>> [E] [ %s ] IsSupportModel() Fail.\n");
        CloseConnection(&sock, timer);
        // The same clean-up as above, but with a result that tells an unsupported camera from a
        // failed link.
        AttachSlot(data, -1);
        step(">>> [E] [ %s ] Connect Fail...\n");
        result = IRF_INVALID_MODEL;
    } else {
        step("09. [ %s ] IsSupportModel OK\n");
        step("10. [ %s ] Connect success. -> Finish.\n");
        *socketOut = SocketAsPointer(sock);
        *timerOut = timer;
        result = IRF_OK;
    }
    step("===== [ %s ] End. =====\n");
    return result;
}

} // namespace
} // namespace qvlink

using namespace qvlink;

// Type 1 connects to a camera and registers a connection; other types bind a local socket, which
// gets no connection object and leaves the timer unset.
QVLINK_API IRF_RESULT_T OpenConnect(IRF_SOCKET* handle, IRF_HANDLE* timer, const char* address, const char* port,
                                    int family, int type) {
    if (!handle)
        return IRF_INVALID_ARGUMENT;
    // The log reads *handle before it is reset, so the caller must have initialised it, and *timer
    // too when given.
    NetLogStep("01. [ %s ] Start - pHandle[%d], pTimerID[%d], Dest[%s], Port[%s], Protocol[%d], Type[%d]\n",
               "OpenConnect", static_cast<int>(*handle),
               timer ? static_cast<int>(reinterpret_cast<std::intptr_t>(*timer)) : 0, address ? address : "",
               port ? port : "", family, type);
    *handle = IRF_INVALID_SOCKET;
    if (type == 1) {
        int error = 0;
        if (!CSocketComm::ConnectTo(handle, address, port, family, type, &error)) {
            // A refusal means the camera is there but does not take connections on this port: say so,
            // so it is not read as a broken handle.
            if (error == ECONNREFUSED)
                NetLogStep(">>> [E] [ %s ] Connection refused by %s port %s.\n", "OpenConnect", address ? address : "",
                           port ? port : "");
            NetLogStep(">>> [E] [ %s ] [ QVDLL ] - nType[%d], ConnectTo() Fail.  ==> IRF_HANDLE_ERROR\n", "OpenConnect",
                       type);
            return IRF_HANDLE_ERROR;
        }
        // Without a timer pointer the connection is still registered by its socket number, but has
        // no keep-alive. With one, the first keep-alive is due at once.
        const auto connection = CameraConnection::Open(*handle, timer != nullptr);
        if (timer)
            *timer = connection->Handle();
        NetLogStep("05. [ %s ] End - ConnectTo OK. Start Alive Packet.\n", "OpenConnect");
        return IRF_OK;
    }
    // A null port or one without digits becomes 0. The address and family play no part in binding.
    const unsigned long portNumber = port ? std::strtoul(port, nullptr, 10) : 0;
    return CSocketComm::Bind(handle, static_cast<std::uint16_t>(portNumber), type) ? IRF_OK : IRF_HANDLE_ERROR;
}

// The result is IRF_OK in all cases. *handle becomes invalid, so a second call with the same
// variable closes nothing twice.
QVLINK_API IRF_RESULT_T CloseConnect(IRF_SOCKET* handle, IRF_HANDLE timer) {
    if (handle) {
        CloseConnection(handle, timer);
    } else if (const auto named = CameraConnection::Named(timer)) {
        named->Close(false); // the caller closes the socket itself
    }
    return IRF_OK;
}

// Uses the fixed camera port and leaves out the numbered steps of Connect; OpenConnect still logs
// its own.
QVLINK_API IRF_RESULT_T QVSDK_Connect(void** socket, void** timer, const char* address, IRF_IR_CAM_DATA_T* data) {
    return Connect(socket, timer, address, qvlink::wire::kCameraPort, data, false);
}

QVLINK_API IRF_RESULT_T QVSDK_Connect2(void** socket, void** timer, const char* address, unsigned short port,
                                       IRF_IR_CAM_DATA_T* data) {
    return Connect(socket, timer, address, port, data, true);
}

QVLINK_API IRF_RESULT_T QVSDK_Disconnect(void** socket, void** timer) {
    if (socket) {
        // CloseConnection works on a local copy, so the caller's pointer is reset separately
        // below.
        IRF_SOCKET sock = PointerAsSocket(*socket);
        // A null timer is enough to close: the connection is then found by its socket number.
        CloseConnection(&sock, timer ? *timer : nullptr);
        *socket = SocketAsPointer(IRF_INVALID_SOCKET);
    }
    if (timer)
        *timer = reinterpret_cast<void*>(-1);
    return IRF_OK;
}
