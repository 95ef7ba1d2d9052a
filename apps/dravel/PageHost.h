// The contract between Dravel's main dialog and its pages: the services the dialog offers every
// page, and the page operations the dialog calls, when, and in which order.
//
// Services (IDravelPageHost, implemented by CDravelDlg; every page holds a reference to it):
// - SendCommand(code, p1, p2, p3, p4): one camera setting (message type 10). p1 is the 16-bit
//   value, p2..p4 the three 32-bit words (qv_link names them value, p1, p2, p3).
// - SendMessage(type, code, value, p1, p2, p3): any SendMessageToCamera message, for pages that
//   send other types (the WZ pages, the RV sub-dialogs' stream start and stop).
// - SendUserPalette(message): the 9228-byte user-palette message (packet 40).
// - SendFirmwareBlock(record): one 1036-byte firmware block record (packet 49); the only service
//   for any thread (the firmware page's worker).
// Every send fails (false) without a connection. The GUI's sends return at once: the dialog's relay
// thread sends them in order, and one that fails or misses the library's send deadline ends the
// connection, which the dialog tells as lost. The firmware worker's send waits for its packet.
// - BeginAnswers() and AwaitAnswers(page, done): the settings sent between the two are one wait;
//   `done` runs on the GUI thread, while the window goes on answering, once the camera has answered
//   them all (taken, or the first refusal's reason), or when it has not answered within the bound
//   (silent; a refusal that comes later is told by the dialog). A wait whose connection ends first
//   is told as lost, after the dialog has gone idle; one whose page goes, or that is open when the
//   program ends, ends without a call. A refused setting makes the dialog ask the camera for its
//   information block, so every page shows the camera's values again. The user palette is awaited
//   as the settings are: the camera answers its message as it answers a setting.
// - CameraInfo(): the dialog's copy of the last accepted information block (GUI thread).
// - App(): the application object: its copy of the connection record and its range table,
//   both handed out as copies.
// All services are for the GUI thread.
//
// Page operations the dialog calls (all on the GUI thread, each block by value):
// 1. Start, with a block all zero except byte 12 = 100 and byte 14 = 1:
//    WZ SetCameraInfo on Video, Display, Comm, System, Alarm, Analysis, Isotherm (not Palette);
//    RV: the dialog sets each page's start values, then UpdateControls (Display, Video, Image
//    Adjustments, Image Adjustments 21, NUC, Network, Alarm, Alarm Config, System) or
//    InitDefaults (Video Size, Correction), in the order of the RV tabs.
// 2. Every accepted block: WZ SetCameraInfo in the order of step 1 (Analysis and Isotherm tabs
//    shown from model 11); RV SetCameraInfo on Display, Video Size, Video; the dialog fills the
//    members of Image Adjustments (or 21 above model 0x20), NUC, Network and Alarm and calls their
//    UpdateControls; then SetCameraInfo on Alarm Config, Correction and System (with the flag
//    "system word below 0x01000200").
// 3. Every image: WZ SetImageData + DrawImage on Analysis, then Alarm (whichever tab is shown);
//    RV SetImage on the open ROI Setup and Motorized dialogs only.
// 4. "Initialized": WZ InitDefaults in the order of step 1; RV no page call (the reset setting).
// 5. Disconnect: no page call; the pages keep their values. The RV sub-dialogs close with the
//    connection whose stream they show.
#pragma once

#include "qv_link/QvLinkTypes.h"

#include <cstdint>
#include <functional>
#include <utility>

class CDravelApp;
class QObject;

// What became of the settings of one wait (IDravelPageHost::AwaitAnswers).
struct SettingAnswer {
    // Lost: the connection ended before the camera answered; NotSent: a send failed at once.
    enum class Kind { Taken, Refused, Silent, Lost, NotSent };
    Kind kind = Kind::Taken;
    std::uint16_t reason = 0; // of the first refusal
};

class IDravelPageHost {
public:
    virtual bool SendCommand(std::uint16_t code, std::int16_t p1, std::uint32_t p2, std::uint32_t p3,
                             std::uint32_t p4) = 0;
    virtual bool SendMessage(std::uint32_t type, std::uint16_t code, std::uint16_t value, std::uint32_t p1,
                             std::int32_t p2, std::int32_t p3) = 0;
    virtual bool SendUserPalette(const std::uint8_t* message) = 0;
    virtual bool SendFirmwareBlock(const std::uint8_t* record) = 0;
    virtual void BeginAnswers() {}
    // Without a camera to answer (a host that only records), every setting counts as taken at once.
    virtual void AwaitAnswers(QObject* page, std::function<void(SettingAnswer)> done) {
        (void)page;
        const std::function<void(SettingAnswer)> tell = std::move(done);
        tell(SettingAnswer{});
    }
    virtual IRF_CAMERA_INFO_T CameraInfo() const = 0;
    virtual bool IsConnected() const = 0;
    virtual CDravelApp& App() = 0;

protected:
    ~IDravelPageHost() = default;
};
