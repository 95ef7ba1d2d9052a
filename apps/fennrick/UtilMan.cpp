/*
 * Gives the updater its paths, folder operations, text formatting, drawing objects and program
 * start. The functions keep no state of their own, so they can be called in any order; the path
 * helpers build on one another, and the pattern delete builds on the folder listing. File system
 * errors are taken as error codes instead of exceptions and mostly show up as an empty, shorter or
 * unchanged result, while image failures are also traced.
 */
#include "UtilMan.h"

#include "common/DebugTrace.h"
#include "common/ftp/UpdateInstall.h"
#include "platform/sys/ExeDir.h"
#include "platform/sys/LocalTime.h"

#include <fnmatch.h>

#include <QImageReader>

#include <cmath>
#include <filesystem>
#include <system_error>

namespace {

constexpr char kSep = '/';

void TraceFailure(const char* step, const QString& reason) {
    // The temporary byte array lives until the call's full expression ends, so the pointer is
    // valid throughout the trace.
    DebugTrace(">> [ E ] %s Fail. [ %s ]", step, reason.toUtf8().constData());
}

} // namespace

CUtilMan& CUtilMan::GetInstance() {
    static CUtilMan instance;
    return instance;
}

std::string CUtilMan::GetModuleFolder() {
    return platform::ExecutableDir().string();
}

std::string CUtilMan::GetModuleDirectory() {
    std::string dir = GetModuleFolder();
    // The empty test has to come first, since back() needs at least one character.
    if (dir.empty() || dir.back() != kSep)
        dir += kSep;
    return dir;
}

std::string CUtilMan::GetModuleSubPath(const std::string& name) {
    return CombinePath(GetModuleDirectory(), name);
}

// Follows the kernel's link to the running program, so the name does not depend on how it was
// started. If the link cannot be read, the result is empty.
std::string CUtilMan::GetOwnFileName() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).filename().string();
}

std::string CUtilMan::GetTempFolder() {
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    // An error leaves the path empty; the fallback also guarantees a last character for the back()
    // below.
    if (dir.empty())
        dir = "/tmp";
    if (dir.back() != kSep)
        dir += kSep;
    return dir;
}

std::string CUtilMan::GetFolderOfPath(const std::string& path) {
    const auto pos = path.rfind(kSep);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

// Counterpart of GetFolderOfPath: "/opt/a.bin" splits into "/opt/" and "a.bin". A path ending in a
// separator gives an empty name.
std::string CUtilMan::GetFileNameOfPath(const std::string& path) {
    const auto pos = path.rfind(kSep);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// An empty name still gets the separator: "/opt" and "" give "/opt/".
std::string CUtilMan::CombinePath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return {};
    if (folder.back() == kSep || (!name.empty() && name.front() == kSep))
        return folder + name;
    return folder + kSep + name;
}

// Errors are dropped and nothing is returned, so a caller that depends on the folder must check
// for it.
void CUtilMan::CreateFolder(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return;
    std::vector<std::string> pieces;
    SplitString(path, kSep, pieces);
    std::string sofar;
    for (const auto& piece : pieces) {
        sofar += piece;
        // For "/a/b" the first piece is empty, which this test skips; the separator added below
        // then makes the next steps "/a" and "/a/b".
        if (!sofar.empty() && !std::filesystem::is_directory(sofar, ec))
            std::filesystem::create_directory(sofar, ec);
        sofar += kSep;
    }
}

// Appends bare names without clearing the list and does not enter subfolders. A folder that cannot
// be opened adds nothing.
void CUtilMan::GetFileList(const std::string& folder, std::vector<std::string>& list) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_directory(ec))
            list.push_back(it->path().filename().string());
}

int CUtilMan::DeleteFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    // Names are collected before anything is removed, so the folder does not change while it is
    // being iterated.
    GetFileList(folder, names);
    int deleted = 0;
    for (const auto& name : names) {
        std::error_code ec;
        // With FNM_PERIOD a leading dot must be matched explicitly, so "*" leaves ".cfg" alone. A
        // file that cannot be removed is not counted.
        if (::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0 &&
            std::filesystem::remove(CombinePath(folder, name), ec))
            ++deleted;
    }
    return deleted;
}

std::string CUtilMan::GetTodayText() {
    const auto t = platform::ToLocalTime(std::chrono::system_clock::now()).value_or(platform::LocalTime{});
    // The precisions pad with zeros, keeping the text at eight digits: 5 March 2024 gives
    // "20240305".
    return FormatString("%.4d%.2d%.2d", t.year, t.month, t.day);
}

int CUtilMan::SplitStringFiltered(const std::string& text, char separator, const std::string& filter,
                                  std::vector<std::string>& list) {
    int count = 0;
    auto add = [&](std::string piece) {
        if (piece.find(filter) != std::string::npos) {
            list.push_back(std::move(piece));
            ++count;
        }
    };
    std::string rest = text;
    for (;;) {
        const auto pos = rest.find(separator);
        if (pos == std::string::npos) {
            add(rest);
            break;
        }
        add(rest.substr(0, pos));
        rest.erase(0, pos + 1);
        // Ends the loop before a trailing separator can add a piece: "a,b," gives "a" and "b", and
        // the count is 2.
        if (rest.empty())
            break;
    }
    return count;
}

int CUtilMan::SplitString(const std::string& text, char separator, std::vector<std::string>& list) {
    // An empty filter is found at position 0 of any piece, even an empty one, so all pieces are
    // kept.
    return SplitStringFiltered(text, separator, std::string(), list);
}

std::string CUtilMan::GetSizeText(std::uint64_t bytes) {
    double value = static_cast<double>(bytes);
    int level = 0;
    // Strictly greater, so a full 1024 stays in the smaller unit: 1024 gives "1024 Bytes", 1536
    // gives "1.5 KB" and 1048576 gives "1024.0 KB".
    while (value > 1024.0) {
        value /= 1024.0;
        ++level;
    }
    switch (level) {
    case 0: return FormatString("%llu Bytes", static_cast<unsigned long long>(bytes));
    case 1: return FormatString("%.1lf KB", value);
    case 2: return FormatString("%.1lf MB", value);
    case 3: return FormatString("%.1lf GB", value);
    case 4: return FormatString("%.1lf TB", value);
    default: return "Big Size.";
    }
}

QFont CUtilMan::D2DSetTextFormat(const QString& fontName, float size) {
    QFont font(fontName);
    // Qt takes whole pixels here, so the size is rounded, halves away from zero: 12.5 becomes 13.
    font.setPixelSize(static_cast<int>(std::lround(size)));
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    font.setStretch(QFont::Unstretched);
    return font;
}

QImage CUtilMan::UseEnableD2D(const QSize& size) {
    // Raising the size to at least 1 x 1 keeps an empty window size from producing a null image.
    // The pixels start uninitialised, so the caller must fill them before blending onto them.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        TraceFailure("UseEnableD2D CreateCompatibleRenderTarget", QStringLiteral("out of memory"));
    return image;
}

QImage CUtilMan::D2DGetBitmapFromPNG(const QString& resource) {
    QImageReader reader(resource, "png");
    QImage image = reader.read();
    if (image.isNull()) {
        TraceFailure("D2DGetBitmapFromPNG CreateDecoderFromStream", reader.errorString());
        return {};
    }
    // Same pixel format as the back buffer, so drawing the image there needs no conversion.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

pid_t CUtilMan::ShellExecuteFile(const std::string& file, const std::vector<std::string>& parameters) {
    // The joined text is only for the trace; the program receives the parameters as separate
    // strings, so one containing spaces stays whole.
    std::string shown;
    for (const auto& p : parameters)
        shown += (shown.empty() ? "" : " ") + p;
    DebugTrace("[ %s ] Execute : %s", "CUtilMan::ShellExecuteFile", file.c_str());
    DebugTrace("[ %s ] Param : %s", "CUtilMan::ShellExecuteFile", shown.c_str());
    const pid_t pid = ftp::Spawn(file, parameters);
    DebugTrace("[ CUtil ] Waitfor Start");
    DebugTrace("[ CUtil ] Waitfor End");
    return pid;
}
