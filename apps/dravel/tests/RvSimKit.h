// The RV pages and dialogs against the camera simulator: the settings the camera logged, and the
// wait until the dialog shows the block the camera holds.
#pragma once

#include "DravelTestKit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <vector>

namespace dravel_test {

// A setting as the camera logged it: code and the four words as the camera's log names them.
struct Sent {
    std::uint16_t code;
    std::uint16_t value;
    std::uint32_t p1 = 0, p2 = 0, p3 = 0;
    bool operator==(const Sent&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << std::hex << "{0x" << s.code << ", 0x" << s.value << ", 0x" << s.p1 << ", 0x" << s.p2 << ", 0x" << s.p3
              << "}" << std::dec;
}

class RvSimTest : public DravelTest {
protected:
    // The settings logged from index `from` on; only those of `code` when it is not 0.
    static std::vector<Sent> SentSince(const camsim::Simulator& sim, std::size_t from, std::uint16_t code = 0) {
        std::vector<Sent> sent;
        for (const auto& p : SettingsSince(sim, from))
            if (!code || p.code == code)
                sent.push_back({p.code, p.value, p.p1, p.p2, p.p3});
        return sent;
    }
    // Waits until the camera has applied every setting sent so far and the dialog shows the block it
    // then holds (a block still on its way would otherwise refill the pages in the middle of a step).
    // Every block the camera sent meanwhile must have been handled too: one still on its way would
    // refill the pages later, even when it holds what they show already.
    bool Synced(camsim::Simulator& sim) {
        // One block fills the first page of its family once.
        const auto fills = [this] {
            const auto& log = Dlg().m_pageLog;
            return std::count(log.begin(), log.end(), "CTabOneDlg::SetCameraInfo") +
                   std::count(log.begin(), log.end(), "CRVDisplayDlg::SetCameraInfo");
        };
        const auto fillsBefore = fills();
        const int blocksBefore = sim.State().blocksSent;
        if (!Applied(sim))
            return false;
        const std::vector<std::uint8_t> block = sim.State().block;
        const auto due = fillsBefore + (sim.State().blocksSent - blocksBefore);
        const bool shown = Pump([&] {
            const IRF_CAMERA_INFO_T info = Dlg().CameraInfo();
            return fills() >= due && std::memcmp(&info, block.data(), block.size()) == 0;
        });
        Settle();
        return shown;
    }
};

} // namespace dravel_test
