// Names of the tsq and AVI files the recorders write: templates, clean parts, free numbered names.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace recording {

// The stand-in of the time stamp in a name template.
inline constexpr const char* kStampMark = "@@";

// Local time as "%.4d%.2d%.2d_%.2d%.2d%.2d%.3d".
std::string LocalTimeStamp();

// A piece of a file name taken from outside (address, camera name, alarm alias): path separators,
// control characters and ".." are replaced so the piece cannot leave its folder.
std::string SanitizeNamePart(const std::string& part);

// A built name: the path to write now and the template ("@@" for the stamp) for later files.
struct RecordName {
    std::string path;
    std::string nameTemplate;
};

// Each returns nullopt when the result would not stay inside folder.
std::optional<RecordName> ManualTsqName(const std::string& folder, const std::string& address,
                                        const std::string& cameraName, const std::string& stamp);
std::optional<RecordName> AlarmTsqName(const std::string& folder, const std::string& address,
                                       const std::string& cameraName, int alarmNumber, const std::string& alias,
                                       const std::string& stamp);
std::optional<RecordName> PlayerManualTsqName(const std::string& folder, const std::string& stamp);
std::optional<RecordName> PlayerAlarmTsqName(const std::string& folder, int playerNumber, int alarmNumber,
                                             const std::string& alias, const std::string& stamp);
std::optional<std::string> PlayerAviName(const std::string& folder, int playerNumber, const std::string& stamp);

// True when path lies inside folder (after normalising both).
bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// Creates path exclusively (it must not exist yet) as an empty file; true when this call made it.
bool ReserveNewFile(const std::string& path);

// "<folder>/<title>(n).<ext>" for n = 1, 2, ...: the first that could be reserved exclusively, so an
// existing file is never reused; nullopt when none could be made.
std::optional<std::string> ReserveNumberedName(const std::string& basePath);
// Creates a new empty file beside `path` to write under until it replaces `path`; empty when none
// could be made.
std::string TemporaryNameFor(const std::string& path);

} // namespace recording
