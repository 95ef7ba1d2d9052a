/*
 * Runs the main dialog and holds the camera state that threads share. The connection record and
 * the range table go in and out as whole copies under one lock, so a reader never sees a
 * half-written one. The settings functions are static and touch no such state: they work out the
 * ini file's path anew on every call.
 */
#include "DravelApp.h"

#include "DravelDlg.h"
#include "common/IniFile.h"
#include "platform/ui/EndSignals.h"
#include "qv_link/QvByteReader.h"
#include "qv_link/QvLinkProtocol.h"

#include <QTimer>

#include <algorithm>
#include <cstdlib>

#ifndef DRAVEL_VERSION
#define DRAVEL_VERSION "0.0.0.0"
#endif

namespace {
namespace field = qvlink::wire::info;
} // namespace

CDravelApp::CDravelApp() : m_strVersion(QStringLiteral(DRAVEL_VERSION)) {}

int CDravelApp::InitInstance(bool connectAtStart) {
    CDravelDlg dlg(*this);
    // Told to end, it closes as its close button does: the camera's connection ended first.
    platform::ui::CloseOnEndSignal(&dlg);
    // Told to end while a box of its start was open: the dialog closes before it is ever shown.
    if (platform::ui::EndRequested())
        return 0;
    // The zero timer fires only once exec() runs the event loop, so connecting starts with the
    // dialog already running.
    if (connectAtStart)
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.OnConnect(); });
    dlg.exec();
    return 0;
}

void CDravelApp::SetCamData(const IRF_IR_CAM_DATA_T& record) {
    qv::MutexLock lock(m_lock);
    m_camData = record;
}

IRF_IR_CAM_DATA_T CDravelApp::CamData() const {
    qv::MutexLock lock(m_lock);
    // The return value is copied before the lock is released.
    return m_camData;
}

void CDravelApp::SetRangeTable(const RangeTable& table) {
    qv::MutexLock lock(m_lock);
    m_ranges = table;
}

RangeTable CDravelApp::Ranges() const {
    qv::MutexLock lock(m_lock);
    return m_ranges;
}

// Patches only this copy, low byte first: 0x1234 is stored as 0x34, 0x12. The next SetCamData
// replaces the whole record, these bytes included.
void CDravelApp::SetManualLimits(std::uint16_t maximum, std::uint16_t minimum) {
    qv::MutexLock lock(m_lock);
    auto* block = reinterpret_cast<std::uint8_t*>(&m_camData.cameraInfo);
    const auto put = [block](qvlink::wire::Field f, std::uint16_t value) {
        block[f.offset] = static_cast<std::uint8_t>(value & 0xFF);
        block[f.offset + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(field::kManualMax, maximum);
    put(field::kManualMin, minimum);
}

// Walks the mask from bit 0 and keeps the first two set bits: mask 0x0005 gives numbers 0 and 2. A
// zero mask gives an empty table.
RangeTable CDravelApp::BuildRangeTable(const IRF_CAMERA_INFO_T& info) {
    auto block = qvlink::ByteReader::Over(info);
    const std::uint32_t mask = block.LE16At(field::kRangeMask.offset);
    RangeTable table;
    for (std::uint32_t j = 0; j < 16 && (1u << j) <= mask && table.count < 2; ++j) {
        if (!(mask & (1u << j)))
            continue;
        table.number[table.count] = j;
        // Names go by entry, not by bit number: with mask 0x0005, range 2 takes the second name.
        const auto f = field::kRangeName.at(static_cast<int>(table.count));
        const auto name = block.BytesAt(f.offset, f.width);
        std::copy(name.begin(), name.end(), table.name[table.count]);
        table.name[table.count][name.size()] = '\0';
        ++table.count;
    }
    return table;
}

// An unset, empty or relative variable is passed over; with neither usable the path is empty, and
// callers must check for that.
std::filesystem::path CDravelApp::ProfilePath() {
    // Never a shared folder such as the temporary one: another account could put its file there first.
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::filesystem::path(home) / ".config";
    else
        return {};
    return base / "dravel" / "Dravel.ini";
}

QString CDravelApp::GetProfileString(const char* section, const char* key, const QString& def) {
    if (ProfilePath().empty())
        return def;
    const auto value = ini::Read(ProfilePath(), section, key);
    return value ? QString::fromStdString(*value) : def;
}

bool CDravelApp::WriteProfileString(const char* section, const char* key, const QString& value) {
    if (ProfilePath().empty())
        return false;
    // With an error_code a failed creation does not throw; the write's result alone is returned.
    std::error_code ec;
    std::filesystem::create_directories(ProfilePath().parent_path(), ec);
    return ini::WriteString(ProfilePath(), section, key, value.toStdString());
}
