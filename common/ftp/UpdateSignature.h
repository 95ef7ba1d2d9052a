// Detached Ed25519 signatures of downloaded update files ("<file>.sig" beside the file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace ftp {

enum class SignatureCheck {
    Valid,
    NoPublicKey,      // no key configured: nothing can be trusted
    BadPublicKey,     // the configured key is not an Ed25519 public key
    MissingSignature, // no signature file
    BadSignature,     // malformed, or it does not match the file
    Unreadable,       // the file itself cannot be read
};

const char* SignatureCheckText(SignatureCheck result);

// Whether a configured public key is a usable Ed25519 key (in one of the forms below).
bool IsUsablePublicKey(const std::string& publicKey);

// The most a signature file may hold (raw or base64, with a line end); a larger one is never fetched.
inline constexpr std::uint64_t kMaxSignatureBytes = 4096;

// "<file>.sig"
std::filesystem::path SignaturePathFor(const std::filesystem::path& file);

// The public key is given as base64 of the 32-byte raw key or of its DER SubjectPublicKeyInfo, or as a
// PEM "PUBLIC KEY" block. The signature file holds the 64-byte signature, raw or base64.
SignatureCheck VerifyDetachedSignature(const std::filesystem::path& file, const std::filesystem::path& signatureFile,
                                       const std::string& publicKey);

} // namespace ftp
