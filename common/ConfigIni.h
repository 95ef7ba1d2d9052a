// Program settings read from Config.ini beside the program before anything else starts.
#pragma once

#include "common/ThreadSafety.h"

#include <filesystem>
#include <mutex>
#include <string>

class CConfigIni {
public:
    // Keys and defaults of the file.
    static constexpr const char* kGeneral = "GENERAL";
    static constexpr const char* kEnvironment = "ENVIRONMENT";
    static constexpr const char* kSdkType = "SDK_TYPE";                           // default "0"
    static constexpr const char* kReconnectTry = "RECONNECT_TRY";                 // default "1"
    static constexpr const char* kLanguage = "LANGUAGE";                          // default "eng"
    static constexpr const char* kUpdateToolBackground = "UPDATETOOL_BACKGROUND"; // default "1"
    static constexpr const char* kTestUpdateServer = "TEST_UPDATE_SERVER";        // default "0"
    static constexpr const char* kTestServerIp = "TEST_SERVER_IP";                // default ""

    static CConfigIni& GetInstance();

    // Config.ini in the program's folder.
    static std::filesystem::path DefaultPath();

    // An empty path means DefaultPath() at the time of Load.
    explicit CConfigIni(std::filesystem::path file = {});

    // Reads the GENERAL keys in order, writing each missing one back with its default.
    void Load();

    // The value of section/key; when the key is missing, writes the default into the file and
    // returns it. An existing empty value stays empty. Values are cut to 1023 bytes.
    std::string ReadOrWriteDefault(const std::string& section, const std::string& key, const std::string& def,
                                   const std::filesystem::path& file);

    std::string GetLanguage() const;
    std::filesystem::path GetFilePath() const;

    // 1 = OpenCL image-processing engine, anything else the CPU engine.
    int SDK_TYPE = 1;
    // Non-zero: a screen whose camera was lost tries to reconnect.
    int RECONNECT_TRY = 1;

private:
    mutable qv::Mutex m_lock;
    std::string m_language QV_GUARDED_BY(m_lock);
    std::filesystem::path m_file QV_GUARDED_BY(m_lock);
};
