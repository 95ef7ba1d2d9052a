// The updater's utilities: program and temporary paths, folders, string splitting, size and date
// texts, the drawing set-up of the screen, and starting other programs.
#pragma once

#include <sys/types.h>

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class CUtilMan {
public:
    static CUtilMan& GetInstance();

    // Folder of the program file, without a trailing separator.
    static std::string GetModuleFolder();
    // The same with a trailing separator.
    static std::string GetModuleDirectory();
    static std::string GetModuleSubPath(const std::string& name);
    static std::string GetOwnFileName();
    // The user's temporary folder with a trailing separator.
    static std::string GetTempFolder();
    // The path up to and including its last separator; empty when it has none.
    static std::string GetFolderOfPath(const std::string& path);
    static std::string GetFileNameOfPath(const std::string& path);
    // Joined with one separator unless the folder ends in one or the name begins with one; an empty
    // folder gives an empty path.
    static std::string CombinePath(const std::string& folder, const std::string& name);
    // Creates every missing level.
    static void CreateFolder(const std::string& path);
    static void GetFileList(const std::string& folder, std::vector<std::string>& list);
    // Files of the folder whose names match the shell pattern; the number deleted.
    static int DeleteFiles(const std::string& folder, const std::string& pattern);
    // Today's local date as "YYYYMMDD".
    static std::string GetTodayText();

    // Pieces between separators appended to the list; the number appended. A trailing separator adds
    // no piece, two in a row an empty one, an empty text one empty piece.
    static int SplitString(const std::string& text, char separator, std::vector<std::string>& list);
    // The same, keeping only pieces that contain `filter`.
    static int SplitStringFiltered(const std::string& text, char separator, const std::string& filter,
                                   std::vector<std::string>& list);
    static std::string GetSizeText(std::uint64_t bytes);

    // Drawing set-up: the screen's font at a pixel size, its back buffer, and the title image from the
    // program's resources; a failure is traced and gives a null image.
    static QFont D2DSetTextFormat(const QString& fontName, float size);
    static QImage UseEnableD2D(const QSize& size);
    static QImage D2DGetBitmapFromPNG(const QString& resource);

    // Starts the program with an argument vector and does not wait for it; its process id or -1.
    static pid_t ShellExecuteFile(const std::string& file, const std::vector<std::string>& parameters);

private:
    CUtilMan() = default;
};
