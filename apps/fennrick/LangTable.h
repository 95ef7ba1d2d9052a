// The updater's six screen-text tables, compiled in: text id = 10000 + table offset + key.
#pragma once

#include <QString>

#include <string>

namespace fennrick {

inline constexpr int kStringBase = 10000;

// Keys of the screen texts.
enum TextKey : int {
    kTextChecking = 0,
    kTextServerBusy = 1,
    kTextLatest = 2,
    kTextLoading = 3,
    kTextNoInfo = 4,
    kTextFileName = 7,
    kTextTimeLeft = 8,
    kTextElapsed = 9,
    kTextVolume = 10,
    kTextRate = 11,
    kTextCountdown = 12, // one %d: seconds
    kTextOk = 13,
    kTextBadStart = 14,
    kTextNotInstalled = 15, // an update that was refused or could not be installed
    kTextCheckFailed = 16,  // the check itself failed; the reason is shown below it
};

// The table offset of a language code (exact match); 0 for a code in no row.
int LanguageOffset(const std::string& code);

// The text of an id; "#<id>" when the tables hold none.
QString LangText(int id);

} // namespace fennrick
