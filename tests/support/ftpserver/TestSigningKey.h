// Test fixture: an Ed25519 key pair made with openssl at test time, to sign update files.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TestSigningKey {
public:
    // Makes the key pair in `dir`; Ok() tells whether openssl managed it.
    explicit TestSigningKey(const std::filesystem::path& dir);

    bool Ok() const { return m_ok; }
    // The public key as a PEM block, and as base64 of its DER form (one line, as a setting holds it).
    const std::string& PublicKeyPem() const { return m_pem; }
    const std::string& PublicKeyBase64() const { return m_base64; }

    // Writes "<file>.sig" (raw 64-byte signature); false when openssl failed.
    bool Sign(const std::filesystem::path& file) const;
    bool Sign(const std::filesystem::path& file, const std::filesystem::path& signatureFile) const;

private:
    std::filesystem::path m_private;
    std::string m_pem;
    std::string m_base64;
    bool m_ok = false;
};

} // namespace testsupport
