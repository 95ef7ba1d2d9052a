#include "recording/RecordFileNames.h"
#include "platform/sys/LocalTime.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace recording {

std::string LocalTimeStamp() {
    const platform::LocalTime t = platform::LocalNow();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d_%.2d%.2d%.2d%.3d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.millisecond);
    return buf;
}

std::string SanitizeNamePart(const std::string& part) {
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        const bool doubleDot = c == '.' && i + 1 < part.size() && part[i + 1] == '.';
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F || doubleDot)
            out += '_';
        else
            out += static_cast<char>(c);
    }
    return out;
}

bool IsInsideFolder(const fs::path& folder, const fs::path& path) {
    const fs::path base = fs::weakly_canonical(folder);
    const fs::path full = fs::weakly_canonical(path);
    const fs::path rel = full.lexically_relative(base);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

namespace {

std::optional<RecordName> Join(const std::string& folder, const std::string& nameNow, const std::string& nameLater) {
    const fs::path dir(folder);
    RecordName r{(dir / nameNow).string(), (dir / nameLater).string()};
    if (!IsInsideFolder(dir, r.path) || !IsInsideFolder(dir, r.nameTemplate))
        return std::nullopt;
    return r;
}

std::string CameraPrefix(const std::string& address, const std::string& cameraName) {
    std::string s = SanitizeNamePart(address);
    if (!cameraName.empty())
        s += "(" + SanitizeNamePart(cameraName) + ")";
    return s;
}

} // namespace

std::optional<RecordName> ManualTsqName(const std::string& folder, const std::string& address,
                                        const std::string& cameraName, const std::string& stamp) {
    const std::string prefix = CameraPrefix(address, cameraName) + "_Record_";
    return Join(folder, prefix + SanitizeNamePart(stamp) + ".tsq", prefix + kStampMark + ".tsq");
}

std::optional<RecordName> AlarmTsqName(const std::string& folder, const std::string& address,
                                       const std::string& cameraName, int alarmNumber, const std::string& alias,
                                       const std::string& stamp) {
    const std::string prefix = CameraPrefix(address, cameraName) + "_Alarm[" + std::to_string(alarmNumber) + "]RAW(" +
                               SanitizeNamePart(alias) + ")_";
    return Join(folder, prefix + SanitizeNamePart(stamp) + ".tsq", prefix + kStampMark + ".tsq");
}

std::optional<RecordName> PlayerManualTsqName(const std::string& folder, const std::string& stamp) {
    return Join(folder, "TSQPlayer_Record_" + SanitizeNamePart(stamp) + ".tsq",
                std::string("TSQPlayer_Record_") + kStampMark + ".tsq");
}

std::optional<RecordName> PlayerAlarmTsqName(const std::string& folder, int playerNumber, int alarmNumber,
                                             const std::string& alias, const std::string& stamp) {
    const std::string prefix = "TSQPlayer" + std::to_string(playerNumber) + "_Alarm[" + std::to_string(alarmNumber) +
                               "]RAW(" + SanitizeNamePart(alias) + ")_";
    return Join(folder, prefix + SanitizeNamePart(stamp) + ".tsq", prefix + kStampMark + ".tsq");
}

std::optional<std::string> PlayerAviName(const std::string& folder, int playerNumber, const std::string& stamp) {
    const std::string name = "TSQPlayer" + std::to_string(playerNumber) + "_Record_" + SanitizeNamePart(stamp) + ".avi";
    auto r = Join(folder, name, name);
    if (!r)
        return std::nullopt;
    return r->path;
}

bool ReserveNewFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::optional<std::string> ReserveNumberedName(const std::string& basePath) {
    const fs::path base(basePath);
    const fs::path dir = base.parent_path();
    const std::string title = base.stem().string();
    const std::string ext = base.extension().string(); // with its dot, or empty
    for (int n = 1; n < 100000; ++n) {
        std::string name = title;
        name += '(';
        name += std::to_string(n);
        name += ')';
        name += ext;
        const fs::path candidate = dir / name;
        if (ReserveNewFile(candidate.string()))
            return candidate.string();
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

std::string TemporaryNameFor(const std::string& path) {
    const fs::path target(path);
    for (int n = 1; n < 1000; ++n) {
        const fs::path candidate =
            target.parent_path() / ("." + target.filename().string() + ".part" + std::to_string(n));
        if (ReserveNewFile(candidate.string()))
            return candidate.string();
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace recording
