// Entry points of the interface libraries (images library, language tables) loaded by name at start.
#pragma once

#define QV_RESOURCE_EXPORT extern "C" __attribute__((visibility("default")))

// Language library "Language_<code>_x64.so": text of a string id (50000 and up), UTF-8,
// or null when the table has no text for it.
using QvLanguageTextFn = const char* (*)(unsigned id);
inline constexpr const char* kQvLanguageTextSymbol = "QvLanguageText";

// Resource library "ResourceDLL_x64.so": its compiled images register themselves under this
// root while the library is loaded; the function returns the root (":/mirelux").
using QvResourceRootFn = const char* (*)();
inline constexpr const char* kQvResourceRootSymbol = "QvResourceRoot";

// Menu descriptions of the resource library: "<root>/MENU/<id>.txt", UTF-8, one item a line.
// Two spaces of indent per level; "popup <text>" opens a sub-menu, "<command id> <text>" is an
// item; blank lines and lines starting with '#' are ignored. The top level is the menu bar whose
// first popup the program shows.
inline constexpr const char* kQvResourceDefaultRoot = ":/mirelux";
