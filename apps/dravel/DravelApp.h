// Dravel's application object: version text, the application's copy of the connection record and
// the range table of the connected camera, and where the program keeps its settings.
#pragma once

#include "qv_link/QvLinkTypes.h"
#include "common/ThreadSafety.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <mutex>

// Ranges of the connected camera (models above 0x20), built from its information block.
struct RangeTable {
    std::uint32_t count = 0;
    std::uint32_t number[2] = {0xFFFFFFFFu, 0xFFFFFFFFu}; // -1: none
    char name[2][12] = {};
};

class CDravelApp {
public:
    CDravelApp();

    // Runs the main dialog modally; the program ends when it closes. connectAtStart (developer
    // switch "--qv-connect", `make run-dravel`) clicks Connect once the dialog runs.
    int InitInstance(bool connectAtStart = false);

    const QString& VersionText() const { return m_strVersion; }

    // The application's copy of the connection record, refreshed by the receive thread after every
    // receive. Readers get a copy; the record's pointers are not for them.
    void SetCamData(const IRF_IR_CAM_DATA_T& record);
    IRF_IR_CAM_DATA_T CamData() const;

    // Range table of the connected camera (set by the dialog when it accepts a block).
    void SetRangeTable(const RangeTable& table);
    RangeTable Ranges() const;
    // The table the block's range mask (bytes 339..340) gives, names from bytes 363 + 10 x entry.
    static RangeTable BuildRangeTable(const IRF_CAMERA_INFO_T& info);

    // Temperature unit of the RV pages (0 Celsius, 1 Fahrenheit), set by the Display page.
    void SetTempUnit(int unit) { m_nTempUnit = unit; }
    int TempUnit() const { return m_nTempUnit; }
    // Stores the manual limits (raw counts, bytes 88..89 and 90..91) into the record's block.
    void SetManualLimits(std::uint16_t maximum, std::uint16_t minimum);

    // The settings file standing in for the per-user registry profile: $XDG_CONFIG_HOME/dravel/Dravel.ini.
    static std::filesystem::path ProfilePath();
    static QString GetProfileString(const char* section, const char* key, const QString& def = {});
    static bool WriteProfileString(const char* section, const char* key, const QString& value);

private:
    QString m_strVersion;
    mutable qv::Mutex m_lock;
    IRF_IR_CAM_DATA_T m_camData QV_GUARDED_BY(m_lock){};
    RangeTable m_ranges QV_GUARDED_BY(m_lock);
    int m_nTempUnit = 0; // GUI thread
};
