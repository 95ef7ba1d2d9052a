/*
 * Makes a signing key pair through the openssl program, keeps the public half in two text forms
 * and signs files with the private half, which stays on disk and must remain there as long as Sign
 * is used.
 */
#include "ftpserver/TestSigningKey.h"

#include "ftpserver/FtpTestServer.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace testsupport {

// If either command fails, m_ok stays false and both texts stay empty.
TestSigningKey::TestSigningKey(const std::filesystem::path& dir) : m_private(dir / "signing-key.pem") {
    const std::filesystem::path pub = dir / "signing-key.pub.pem";
    if (RunProgram({"/usr/bin/openssl", "genpkey", "-algorithm", "ed25519", "-out", m_private.string()}) != 0 ||
        RunProgram({"/usr/bin/openssl", "pkey", "-in", m_private.string(), "-pubout", "-out", pub.string()}) != 0)
        return;
    std::ifstream f(pub);
    m_pem.assign(std::istreambuf_iterator<char>(f), {});
    std::istringstream lines(m_pem);
    // Leaves out the "-----" marker lines and joins the rest.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0)
            m_base64 += line;
    m_ok = !m_base64.empty();
}

bool TestSigningKey::Sign(const std::filesystem::path& file) const {
    std::filesystem::path sig = file;
    // Appended, not swapped for the extension: "a.zip" gives "a.zip.sig".
    sig += ".sig";
    return Sign(file, sig);
}

bool TestSigningKey::Sign(const std::filesystem::path& file, const std::filesystem::path& signatureFile) const {
    return RunProgram({"/usr/bin/openssl", "pkeyutl", "-sign", "-rawin", "-inkey", m_private.string(), "-in",
                       file.string(), "-out", signatureFile.string()}) == 0;
}

} // namespace testsupport
