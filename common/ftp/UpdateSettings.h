// Per-user update settings (server, FTP login, TLS, signing key) and the private download folder.
#pragma once

#include <filesystem>
#include <string>

namespace ftp {

struct UpdateSettings {
    std::string server; // default update server host
    std::string user;   // FTP login; empty when the file is missing or others can read it
    std::string password;
    bool requireTLS = false;   // refuse servers without AUTH TLS
    std::string caFile;        // extra trusted certificate authorities (PEM), empty: the system's
    std::string publicKey;     // Ed25519 key that signs update files
    bool found = false;        // the file exists and was read
    bool loginRefused = false; // the file is readable by others: its login values were ignored
    std::string problem;       // why the file (or its login) was not used; never holds a value from it
};

// "update.ini" in the program's folder below $XDG_CONFIG_HOME (or ~/.config).
std::filesystem::path UpdateSettingsFile(const std::string& program);

// Section [UPDATE]: SERVER, USER, PASSWORD, REQUIRE_TLS, CA_FILE, PUBLIC_KEY. A file owned by another
// user, or writable by group or others, is not used at all; one readable by group or others keeps
// everything but the login.
UpdateSettings LoadUpdateSettings(const std::filesystem::path& file);

// The folder that both the main program and the updater download into: "Fennrick-<uid>" in the
// temporary folder, private to the user.
std::filesystem::path UpdateDownloadFolder();

// Creates the folder (mode 0700) when missing; false when it is not a real folder owned by the user,
// or others can reach into it and it cannot be made private.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

} // namespace ftp
