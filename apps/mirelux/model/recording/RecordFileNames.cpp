/*
 * Builds, fits and reserves names for recording files. The name functions assemble a FileName from
 * fixed and cuttable pieces, and Join shortens the prefix to the room the folder leaves, adds
 * stamp and extension, and checks that the result stays inside the folder. It yields both a path
 * and a template, so RawRecorder can put a later stamp into the same name at a file split. The
 * reserving functions then claim a name on disk by creating an empty file. They report failure
 * through errno as well as their result, so nothing may disturb errno before the caller reads it.
 */
#include "model/recording/RecordFileNames.h"
#include "platform/sys/LocalTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace recording {

std::string LocalTimeStamp() {
    const platform::LocalTime t = platform::LocalNow();
    char buf[32];
    // Zero padding keeps the length at 18 characters for a four-digit year and makes text order
    // follow clock order. Join relies on the constant length when it fits a prefix for later
    // stamps.
    std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d_%.2d%.2d%.2d%.3d", t.year, t.month, t.day, t.hour, t.minute, t.second,
                  t.millisecond);
    return buf;
}

std::string SanitizeNamePart(const std::string& part) {
    std::string out;
    out.reserve(part.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(part[i]);
        // Direction marks, embeddings, overrides and isolates (U+200E/F, U+202A-E, U+2066-9, U+061C)
        // would reorder how the name is shown in every file list: they are left out.
        if (c == 0xE2 && i + 2 < part.size()) {
            const unsigned char c1 = static_cast<unsigned char>(part[i + 1]),
                                c2 = static_cast<unsigned char>(part[i + 2]);
            if ((c1 == 0x80 && (c2 == 0x8E || c2 == 0x8F || (c2 >= 0xAA && c2 <= 0xAE))) ||
                (c1 == 0x81 && c2 >= 0xA6 && c2 <= 0xA9)) {
                // Together with the loop's own step this passes over all three bytes of the mark.
                i += 2;
                continue;
            }
        }
        if (c == 0xD8 && i + 1 < part.size() && static_cast<unsigned char>(part[i + 1]) == 0x9C) {
            ++i;
            continue;
        }
        // Only a dot followed by another dot is replaced, so "a..b" becomes "a_.b" and a single
        // dot stays. No ".." can survive to act as a parent folder.
        const bool doubleDot = c == '.' && i + 1 < part.size() && part[i + 1] == '.';
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F || doubleDot)
            out += '_';
        else
            out += static_cast<char>(c);
    }
    return out;
}

bool IsInsideFolder(const fs::path& folder, const fs::path& path) {
    std::error_code ec1, ec2;
    // The weak form accepts a path whose last parts do not exist yet, as with a file about to be
    // created, and still resolves links in the part that does.
    fs::path base = fs::weakly_canonical(folder, ec1);
    fs::path full = fs::weakly_canonical(path, ec2);
    if (ec1 || ec2) {
        // Both as written, so a folder reached through a link is compared with itself.
        base = folder.lexically_normal();
        full = path.lexically_normal();
    }
    // Compares whole path components, not characters: for base "/rec", "/rec/a.tsq" gives "a.tsq"
    // and passes, while "/recs/a.tsq" gives "../recs/a.tsq" and fails. The folder itself gives "."
    // and is refused too.
    const fs::path rel = full.lexically_relative(base);
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

// ---- fitting ----------------------------------------------------------------------------------

namespace {

constexpr std::size_t kNameMaxBytes = 255;
constexpr std::size_t kPathMaxBytes = 4095;
// "~" and four hex digits end a cut piece.
constexpr std::size_t kMarkBytes = 5;

// The longest prefix of text of at most n bytes that does not split a UTF-8 sequence.
std::string_view Utf8Prefix(std::string_view text, std::size_t n) {
    if (text.size() <= n)
        return text;
    // text[n] is the first byte left out. While it is a continuation byte the cut lies within a
    // character, so it moves back: "a" plus a two-byte character, cut at 2, keeps only "a".
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

std::string Cut(const std::string& text, std::size_t room) {
    if (text.size() <= room)
        return text;
    if (room <= kMarkBytes)
        return std::string(Utf8Prefix(text, room));
    // The hash covers the whole text, so long names that differ only in the part cut off will
    // usually still end differently. Sixteen bits cannot guarantee it, so uniqueness rests on
    // reserving the file.
    std::uint32_t h = 2166136261u; // FNV-1a
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    char mark[8];
    std::snprintf(mark, sizeof mark, "~%04x", unsigned((h ^ (h >> 16)) & 0xFFFF));
    return std::string(Utf8Prefix(text, room - kMarkBytes)) + mark;
}

} // namespace

FileName& FileName::Fixed(std::string_view text) {
    // Stored unsanitised and never shortened: if the fixed pieces alone exceed the limit, Fitted
    // gives nothing.
    m_pieces.push_back({std::string(text), false});
    return *this;
}

FileName& FileName::User(std::string_view text) {
    // Cleaned before it is stored, so Fitted measures the bytes that will really be written.
    m_pieces.push_back({SanitizeNamePart(std::string(text)), true});
    return *this;
}

FileName& FileName::Cuttable(std::string_view text) {
    m_pieces.push_back({std::string(text), true});
    return *this;
}

FileName& FileName::Append(const FileName& other) {
    m_pieces.insert(m_pieces.end(), other.m_pieces.begin(), other.m_pieces.end());
    return *this;
}

std::string FileName::Text() const {
    std::string out;
    for (const Piece& p : m_pieces)
        out += p.text;
    return out;
}

std::optional<std::string> FileName::Fitted(std::size_t limit) const {
    std::size_t fixed = 0, cuttable = 0, longest = 0;
    for (const Piece& p : m_pieces) {
        (p.cuttable ? cuttable : fixed) += p.text.size();
        if (p.cuttable)
            longest = std::max(longest, p.text.size());
    }
    if (fixed > limit)
        return std::nullopt;
    if (fixed + cuttable <= limit)
        return Text();
    // The longest pieces give way first: the largest share every cut piece may keep so the whole fits.
    const std::size_t room = limit - fixed;
    const auto kept = [&](std::size_t share) {
        std::size_t n = 0;
        for (const Piece& p : m_pieces)
            if (p.cuttable)
                n += std::min(p.text.size(), share);
        return n;
    };
    // Finds the largest share by bisection; kept(lo) <= room holds throughout, as a share of 0
    // keeps nothing. With limit 20, 4 fixed bytes and cuttable pieces of 20 and 6, room is 16 and
    // the share becomes 10: the short piece stays whole and the long one keeps 5 bytes plus its
    // 5-byte mark.
    std::size_t lo = 0, hi = longest;
    while (lo < hi) {
        // Rounded up, since with hi = lo + 1 a midpoint rounded down would equal lo and the loop
        // would not end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (kept(mid) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string out;
    for (const Piece& p : m_pieces)
        out += p.cuttable ? Cut(p.text, lo) : p.text;
    return out;
}

std::size_t NameRoom(const std::string& folder) {
    std::size_t nameMax = kNameMaxBytes;
    // Cleared so that a later failure to fit a name does not leave an old error behind:
    // RawRecorder::StartLocked reads errno when no name comes back, and words its fault as "no
    // free file name" when it is 0.
    errno = 0;
    const long asked = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (asked > 0)
        nameMax = std::min(nameMax, std::size_t(asked));
    // The extra byte is the separator between folder and name.
    const std::size_t folderBytes = fs::path(folder).lexically_normal().string().size() + 1;
    if (folderBytes >= kPathMaxBytes)
        return 0;
    return std::min(nameMax, kPathMaxBytes - folderBytes);
}

std::optional<std::string> FitInside(const std::string& folder, const FileName& name, std::string* why) {
    const auto fitted = name.Fitted(NameRoom(folder));
    // An empty name is refused as well, because joining it would yield the folder and not a file
    // in it.
    if (!fitted || fitted->empty()) {
        if (why)
            *why = kNoRoomReason;
        return std::nullopt;
    }
    const fs::path dir(folder);
    const fs::path full = dir / *fitted;
    if (!IsInsideFolder(dir, full)) {
        if (why)
            *why = kOutsideReason;
        return std::nullopt;
    }
    return full.string();
}

namespace {

// The name now (with the stamp) and the template ("@@" where the stamp goes) of `prefix` + stamp +
// ext, the prefix fitted so that every later stamp of the same length fits too.
std::optional<RecordName> Join(const std::string& folder, const FileName& prefix, const std::string& stamp,
                               const std::string& ext, std::string* why) {
    const std::string cleanStamp = SanitizeNamePart(stamp);
    const std::size_t room = NameRoom(folder);
    const std::size_t tail = cleanStamp.size() + ext.size();
    // The strict comparison keeps the unsigned subtraction from wrapping and leaves the prefix at
    // least one byte. With room 255, an 18-byte stamp and ".tsq", the prefix may take 233.
    const auto fitted = room > tail ? prefix.Fitted(room - tail) : std::nullopt;
    if (!fitted) {
        if (why)
            *why = kNoRoomReason;
        return std::nullopt;
    }
    const fs::path dir(folder);
    RecordName r{(dir / (*fitted + cleanStamp + ext)).string(), (dir / (*fitted + kStampMark + ext)).string()};
    if (!IsInsideFolder(dir, r.path) || !IsInsideFolder(dir, r.nameTemplate)) {
        if (why)
            *why = kOutsideReason;
        return std::nullopt;
    }
    return r;
}

FileName CameraPrefix(const std::string& address, const std::string& cameraName) {
    FileName n;
    n.User(address);
    // Without a camera name the brackets are dropped too, so no empty "()" appears.
    if (!cameraName.empty())
        n.Fixed("(").User(cameraName).Fixed(")");
    return n;
}

} // namespace

std::optional<RecordName> ManualTsqName(const std::string& folder, const std::string& address,
                                        const std::string& cameraName, const std::string& stamp, std::string* why) {
    FileName prefix = CameraPrefix(address, cameraName);
    prefix.Fixed("_Record_");
    return Join(folder, prefix, stamp, ".tsq", why);
}

std::optional<RecordName> AlarmTsqName(const std::string& folder, const std::string& address,
                                       const std::string& cameraName, int alarmNumber, const std::string& alias,
                                       const std::string& stamp, std::string* why) {
    FileName prefix = CameraPrefix(address, cameraName);
    prefix.Fixed("_Alarm[" + std::to_string(alarmNumber) + "]RAW(").User(alias).Fixed(")_");
    return Join(folder, prefix, stamp, ".tsq", why);
}

std::optional<RecordName> PlayerManualTsqName(const std::string& folder, const std::string& stamp, std::string* why) {
    // The temporary FileName lives until the end of the full expression, so the reference Fixed
    // returns stays valid throughout Join.
    return Join(folder, FileName().Fixed("TSQPlayer_Record_"), stamp, ".tsq", why);
}

std::optional<RecordName> PlayerAlarmTsqName(const std::string& folder, int playerNumber, int alarmNumber,
                                             const std::string& alias, const std::string& stamp, std::string* why) {
    FileName prefix;
    prefix.Fixed("TSQPlayer" + std::to_string(playerNumber) + "_Alarm[" + std::to_string(alarmNumber) + "]RAW(")
        .User(alias)
        .Fixed(")_");
    return Join(folder, prefix, stamp, ".tsq", why);
}

std::optional<std::string> PlayerAviName(const std::string& folder, int playerNumber, const std::string& stamp,
                                         std::string* why) {
    auto r =
        Join(folder, FileName().Fixed("TSQPlayer" + std::to_string(playerNumber) + "_Record_"), stamp, ".avi", why);
    if (!r)
        return std::nullopt;
    // Only the finished path is handed on; the template is dropped.
    return r->path;
}

bool ReserveNewFile(const std::string& path) {
    // O_EXCL makes the test for an existing file and its creation one step, so two writers cannot
    // both claim a name. The empty file stays as the reservation, and a caller that gives up must
    // remove it.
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
    const std::size_t room = NameRoom(dir.string());
    for (int n = 1; n < 100000; ++n) {
        // The number and extension are fixed, so only the title shrinks: "/rec/a.tsq" is tried as
        // "/rec/a(1).tsq", then "/rec/a(2).tsq". The name without a number is not tried here.
        const auto name = FileName().Cuttable(title).Fixed("(" + std::to_string(n) + ")" + ext).Fitted(room);
        if (!name)
            return std::nullopt;
        const fs::path candidate = dir / *name;
        if (ReserveNewFile(candidate.string()))
            return candidate.string();
        // Only a taken name is worth another number. Other errors, such as a missing folder or no
        // permission, would meet the next number as well, and errno is left for the caller to
        // report.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// Reserves a hidden name beside the target, such as "/rec/.a.tsq.part1" for "/rec/a.tsq". Sharing
// the folder matters because RawRecorder later renames the file over the target, and a rename
// cannot cross file systems. An empty result means no name could be reserved.
std::string TemporaryNameFor(const std::string& path) {
    const fs::path target(path);
    const std::size_t room = NameRoom(target.parent_path().string());
    for (int n = 1; n < 1000; ++n) {
        const auto name =
            FileName().Fixed(".").Cuttable(target.filename().string()).Fixed(".part" + std::to_string(n)).Fitted(room);
        if (!name)
            return {};
        const fs::path candidate = target.parent_path() / *name;
        if (ReserveNewFile(candidate.string()))
            return candidate.string();
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace recording
