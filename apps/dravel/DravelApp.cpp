#include "DravelApp.h"

#include "DravelDlg.h"
#include "common/IniFile.h"

#include <QTimer>

#include <cstdlib>
#include <cstring>

#ifndef DRAVEL_VERSION
#define DRAVEL_VERSION "0.0.0.0"
#endif

CDravelApp::CDravelApp() : m_strVersion(QStringLiteral(DRAVEL_VERSION)) {}

int CDravelApp::InitInstance(bool connectAtStart) {
    CDravelDlg dlg(*this);
    if (connectAtStart)
        QTimer::singleShot(0, &dlg, [&dlg] { dlg.OnConnect(); });
    dlg.exec();
    return 0;
}

void CDravelApp::SetCamData(const IRF_IR_CAM_DATA_T& record) {
    std::lock_guard lock(m_lock);
    m_camData = record;
}

IRF_IR_CAM_DATA_T CDravelApp::CamData() const {
    std::lock_guard lock(m_lock);
    return m_camData;
}

void CDravelApp::SetRangeTable(const RangeTable& table) {
    std::lock_guard lock(m_lock);
    m_ranges = table;
}

RangeTable CDravelApp::Ranges() const {
    std::lock_guard lock(m_lock);
    return m_ranges;
}

void CDravelApp::SetManualLimits(std::uint16_t maximum, std::uint16_t minimum) {
    std::lock_guard lock(m_lock);
    auto* block = reinterpret_cast<std::uint8_t*>(&m_camData.cameraInfo);
    block[88] = static_cast<std::uint8_t>(maximum & 0xFF);
    block[89] = static_cast<std::uint8_t>(maximum >> 8);
    block[90] = static_cast<std::uint8_t>(minimum & 0xFF);
    block[91] = static_cast<std::uint8_t>(minimum >> 8);
}

RangeTable CDravelApp::BuildRangeTable(const IRF_CAMERA_INFO_T& info) {
    const auto* block = reinterpret_cast<const std::uint8_t*>(&info);
    const std::uint32_t mask = block[339] | (block[340] << 8);
    RangeTable table;
    for (std::uint32_t j = 0; j < 16 && (1u << j) <= mask && table.count < 2; ++j) {
        if (!(mask & (1u << j)))
            continue;
        table.number[table.count] = j;
        std::memcpy(table.name[table.count], &block[363 + 10 * table.count], 10);
        table.name[table.count][10] = '\0';
        ++table.count;
    }
    return table;
}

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
    std::error_code ec;
    std::filesystem::create_directories(ProfilePath().parent_path(), ec);
    return ini::WriteString(ProfilePath(), section, key, value.toStdString());
}
