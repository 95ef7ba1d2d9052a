/*
 * Loads the program's settings from an ini file and adds a missing key with its default. Load
 * settles the path under m_lock, does its file work with the lock released, then stores the
 * language under it. The two int fields are set without the lock, so Load has to finish before
 * other threads read them.
 */
#include "common/ConfigIni.h"

#include "common/IniFile.h"

#include "platform/sys/ExeDir.h"

namespace {
// The longest value the settings keep, in bytes.
constexpr std::size_t kMaxValue = 1023;

std::string CutValue(std::string v) {
    if (v.size() <= kMaxValue)
        return v;
    // v[n] is the first byte cut off. With a three-byte character at 1022 to 1024, v[1023] is a
    // continuation byte, so n steps back to 1022 and the whole character goes.
    std::size_t n = kMaxValue;
    while (n > 0 && (static_cast<unsigned char>(v[n]) & 0xC0) == 0x80)
        --n; // never inside a UTF-8 character
    v.resize(n);
    return v;
}
} // namespace

CConfigIni& CConfigIni::GetInstance() {
    static CConfigIni instance;
    return instance;
}

std::filesystem::path CConfigIni::DefaultPath() {
    return platform::ExecutableDir() / "Config.ini";
}

CConfigIni::CConfigIni(std::filesystem::path file) : m_file(std::move(file)) {}

std::string CConfigIni::ReadOrWriteDefault(const std::string& section, const std::string& key, const std::string& def,
                                           const std::filesystem::path& file) {
    if (auto value = ini::Read(file, section, key))
        return CutValue(*value);
    // A file that cannot be written leaves the defaults in use for this run.
    (void)ini::WriteString(file, section, key, def);
    return def;
}

void CConfigIni::Load() {
    std::filesystem::path file;
    {
        qv::MutexLock lock(m_lock);
        if (m_file.empty())
            m_file = DefaultPath();
        file = m_file;
    }
    SDK_TYPE = ini::ToInt(ReadOrWriteDefault(kGeneral, kSdkType, "0", file));
    RECONNECT_TRY = ini::ToInt(ReadOrWriteDefault(kGeneral, kReconnectTry, "1", file));
    std::string language = ReadOrWriteDefault(kGeneral, kLanguage, "eng", file);
    ReadOrWriteDefault(kGeneral, kUpdateToolBackground, "1", file);
    qv::MutexLock lock(m_lock);
    m_language = std::move(language);
}

std::string CConfigIni::GetLanguage() const {
    qv::MutexLock lock(m_lock);
    return m_language;
}

std::filesystem::path CConfigIni::GetFilePath() const {
    qv::MutexLock lock(m_lock);
    // Before Load this gives the default path without storing it.
    return m_file.empty() ? DefaultPath() : m_file;
}
