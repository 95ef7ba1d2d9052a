// Names of the tsq and AVI files the recorders write: templates, clean parts, free numbered names.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace recording {

// The stand-in of the time stamp in a name template.
inline constexpr const char* kStampMark = "@@";

// Local time as "%.4d%.2d%.2d_%.2d%.2d%.2d%.3d".
std::string LocalTimeStamp();

// A piece of a file name taken from outside (address, camera name, alarm alias): path separators,
// control characters and ".." are replaced so the piece cannot leave its folder, and direction
// controls are left out.
std::string SanitizeNamePart(const std::string& part);

// A file name made of fixed text and of pieces that come from users and cameras (addresses, aliases,
// ROI names). Fitted to a limit, only those pieces give way: each too long one is cut at a character
// boundary and ends in "~" and four hex digits of its whole text, so names that differ only past the
// cut still differ; the fixed text (kind, time stamp, extension) stays whole.
class FileName {
public:
    // Fixed text: never cut.
    FileName& Fixed(std::string_view text);
    // A piece from outside, cleaned with SanitizeNamePart.
    FileName& User(std::string_view text);
    // A piece that is already a valid name (a title the user chose in a file dialog): cut, not cleaned.
    FileName& Cuttable(std::string_view text);
    FileName& Append(const FileName& other);

    [[nodiscard]] std::string Text() const;
    [[nodiscard]] bool Empty() const { return m_pieces.empty(); }
    // The text in at most `limit` bytes; nullopt when the fixed text alone is longer.
    [[nodiscard]] std::optional<std::string> Fitted(std::size_t limit) const;

private:
    struct Piece {
        std::string text;
        bool cuttable = false;
    };
    std::vector<Piece> m_pieces;
};

// The longest name a file in `folder` may have: its file system's limit (255 bytes at most, 255 when
// it cannot be asked) and what the path limit leaves after the folder; 0 when nothing is left.
std::size_t NameRoom(const std::string& folder);

// `folder` joined with `name` fitted to NameRoom, or nullopt with the reason in *why when no name
// fits there or the result would leave the folder.
std::optional<std::string> FitInside(const std::string& folder, const FileName& name, std::string* why = nullptr);

// Why FitInside refused: the folder leaves no room for a name, or the name would leave it.
inline constexpr const char* kNoRoomReason = "the output folder's path leaves no room for a file name";
inline constexpr const char* kOutsideReason = "the file name would leave the output folder";

// A built name: the path to write now and the template ("@@" for the stamp) for later files.
struct RecordName {
    std::string path;
    std::string nameTemplate;
};

// Each is fitted to the folder (the later stamps of the template fit too) and returns nullopt, with
// the reason in *why, when no name fits or the result would not stay inside folder.
std::optional<RecordName> ManualTsqName(const std::string& folder, const std::string& address,
                                        const std::string& cameraName, const std::string& stamp,
                                        std::string* why = nullptr);
std::optional<RecordName> AlarmTsqName(const std::string& folder, const std::string& address,
                                       const std::string& cameraName, int alarmNumber, const std::string& alias,
                                       const std::string& stamp, std::string* why = nullptr);
std::optional<RecordName> PlayerManualTsqName(const std::string& folder, const std::string& stamp,
                                              std::string* why = nullptr);
std::optional<RecordName> PlayerAlarmTsqName(const std::string& folder, int playerNumber, int alarmNumber,
                                             const std::string& alias, const std::string& stamp,
                                             std::string* why = nullptr);
std::optional<std::string> PlayerAviName(const std::string& folder, int playerNumber, const std::string& stamp,
                                         std::string* why = nullptr);

// True when path lies inside folder (after normalising both). Never throws: a path the system cannot
// resolve (too long, say) is compared as written.
bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

// Creates path exclusively (it must not exist yet) as an empty file; true when this call made it.
bool ReserveNewFile(const std::string& path);

// "<folder>/<title>(n).<ext>" for n = 1, 2, ...: the first that could be reserved exclusively, so an
// existing file is never reused; the title gives way when the number would not fit. nullopt when
// none could be made.
std::optional<std::string> ReserveNumberedName(const std::string& basePath);
// Creates a new empty file beside `path` to write under until it replaces `path`; empty when none
// could be made.
std::string TemporaryNameFor(const std::string& path);

} // namespace recording
