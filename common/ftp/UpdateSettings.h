// Per-user update settings (server, FTP login, TLS, signing key) and the private download folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class CFTPMan;

namespace ftp {

struct UpdateSettings {
    std::string server; // default update server host
    std::string user;   // FTP login; empty when the file is missing or others can read it
    std::string password;
    bool requireTLS = false;           // refuse servers without AUTH TLS even without a login
    std::string allowPlainFtp;         // the one server host the login may go to without TLS
    std::string caFile;                // extra trusted certificate authorities (PEM), empty: the system's
    std::string publicKey;             // Ed25519 key that signs update files
    bool found = false;                // the file exists and was read
    bool loginRefused = false;         // the file is readable by others: its login values were ignored
    std::string problem;               // why the file (or its login) was not used; never holds a value from it
    std::vector<std::string> warnings; // what is wrong or missing in the values, read once at start

    // A server, a login and a signing key: enough for an update check to be worth starting.
    bool Configured() const { return !server.empty() && !user.empty() && !password.empty() && !publicKey.empty(); }
};

// "update.ini" in the program's folder below $XDG_CONFIG_HOME (or ~/.config); empty when neither is set
// (settings are never taken from a shared folder).
std::filesystem::path UpdateSettingsFile(const std::string& program);

// Section [UPDATE]: SERVER, USER, PASSWORD, PUBLIC_KEY, REQUIRE_TLS, ALLOW_PLAIN_FTP, CA_FILE. The file
// is opened once without following a symbolic link and judged by what was opened: one owned by another
// user, or writable by group or others, is not used at all; one readable by group or others keeps
// everything but the login.
UpdateSettings LoadUpdateSettings(const std::filesystem::path& file);

// Sets up the connection to `host`: login, port, UTF-8 names, passive mode and the TLS rule. With a
// login TLS is required unless ALLOW_PLAIN_FTP names this very host; true when plain FTP is allowed.
bool ConfigureConnection(CFTPMan& ftp, const UpdateSettings& settings, const std::string& host, std::uint32_t port);

// The lines to log about a settings file: why it was not used, and each value that is wrong or missing.
std::vector<std::string> SettingsReport(const std::filesystem::path& file, const UpdateSettings& settings);
// The log texts for a connection without TLS: allowed by the settings, or refused by the server.
std::string PlainFtpNotice(const std::string& host);
std::string TlsRefusedNotice(const std::string& host);
// What is told of a server's refusal at connect, `code` its reply: a 530 is the login refused (the
// connection itself was made), any other the connection refused.
std::string ServerRefusalText(int code);

// The folder that both the main program and the updater download into: "fennrick" in the user's own
// cache folder ($XDG_CACHE_HOME, ~/.cache), else in $XDG_RUNTIME_DIR, else a fresh private folder made
// once per process in the temporary folder.
std::filesystem::path UpdateDownloadFolder();
// Removes the fresh folder UpdateDownloadFolder made for this process, with what it holds; called
// when the run ends, since no later run can find it again. Nothing else is touched.
void RemoveFallbackDownloadFolder();

// Creates the folder (mode 0700) when missing; false when it is not a real folder owned by the user,
// or others can reach into it and it cannot be made private.
bool EnsurePrivateFolder(const std::filesystem::path& folder);

} // namespace ftp
