/*
 * Checks a file against a detached Ed25519 signature using OpenSSL. VerifyDetachedSignature loads
 * the key, then the signature, then maps the file, and returns at the first step that fails, so
 * its result names the earliest cause. Keys may be PEM or base64, signatures raw bytes or base64,
 * and both base64 forms go through Base64Decode. OpenSSL objects and the mapping are held by
 * owners that release them on every return path.
 */
#include "common/ftp/UpdateSignature.h"

#include "platform/sys/UserFile.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace ftp {
namespace {

// Ed25519 sizes in bytes; the length of the decoded data is what tells a raw key from a DER one.
constexpr std::size_t kRawKey = 32;
constexpr std::size_t kSignature = 64;

struct PKeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using PKey = std::unique_ptr<EVP_PKEY, PKeyFree>;

// Whitespace is dropped first, so wrapped lines and a final newline do no harm. No value means the
// text is not base64.
std::optional<std::vector<unsigned char>> Base64Decode(const std::string& text) {
    std::string clean;
    for (unsigned char c : text)
        if (!std::isspace(c))
            clean += static_cast<char>(c);
    // EVP_DecodeBlock works on whole groups of four and takes the length as an int.
    if (clean.empty() || clean.size() % 4 != 0 || clean.size() > INT_MAX)
        return std::nullopt;
    // Padding is at most two '=' and only at the very end; anything else is not base64 (and more
    // padding than decoded bytes would make the length wrap).
    const std::size_t firstPad = std::min(clean.find('='), clean.size());
    const std::size_t padding = clean.size() - firstPad;
    if (padding > 2 || clean.find_first_not_of('=', firstPad) != std::string::npos)
        return std::nullopt;
    std::vector<unsigned char> out(clean.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(clean.data()),
                                  static_cast<int>(clean.size()));
    if (n < 0 || static_cast<std::size_t>(n) < padding)
        return std::nullopt;
    // Padding decodes to zero bytes that are not part of the data.
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// Null for text that cannot be decoded and for a key of another type: PEM and DER can carry RSA or
// EC keys, so their type is checked after parsing.
PKey LoadPublicKey(const std::string& text) {
    if (text.find("-----BEGIN") != std::string::npos) {
        std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
        if (!bio)
            return nullptr;
        PKey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        return key && EVP_PKEY_id(key.get()) == EVP_PKEY_ED25519 ? std::move(key) : nullptr;
    }
    const auto bytes = Base64Decode(text);
    if (!bytes)
        return nullptr;
    if (bytes->size() == kRawKey)
        return PKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes->data(), bytes->size()));
    // d2i_PUBKEY moves the pointer it is given, so it gets a separate one.
    const unsigned char* p = bytes->data();
    PKey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(bytes->size())));
    return key && EVP_PKEY_id(key.get()) == EVP_PKEY_ED25519 ? std::move(key) : nullptr;
}

// `missing` is set when the path is not a regular file; no value with `missing` false means the
// file is there but unreadable or of the wrong form.
std::optional<std::vector<unsigned char>> ReadSignature(const std::filesystem::path& path, bool& missing) {
    std::error_code ec;
    missing = !std::filesystem::is_regular_file(path, ec);
    if (missing)
        return std::nullopt;
    // Read only as a regular file of its bound, whatever the name stands for by the time it opens.
    const std::optional<std::string> bytes = platform::ReadUserFile(path, kMaxSignatureBytes);
    if (!bytes)
        return std::nullopt;
    const std::string& data = *bytes;
    // Raw form first. This cannot hide a base64 signature, since 64 characters decode to at most
    // 48 bytes.
    if (data.size() == kSignature)
        return std::vector<unsigned char>(data.begin(), data.end());
    auto decoded = Base64Decode(data);
    if (decoded && decoded->size() == kSignature)
        return decoded;
    return std::nullopt;
}

// The file's bytes, mapped read-only for the one-shot verification Ed25519 needs.
class MappedFile {
public:
    // Does not throw on failure: m_ok stays false, and the destructor still closes whatever was
    // opened. Callers must ask Ok() before using the data.
    explicit MappedFile(const std::filesystem::path& path) {
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st {};
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
            return;
        m_size = static_cast<std::size_t>(st.st_size);
        // mmap refuses a length of 0, so an empty file counts as readable without a mapping.
        if (m_size == 0) {
            m_ok = true;
            return;
        }
        void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, m_fd, 0);
        if (p == MAP_FAILED)
            return;
        m_data = static_cast<const unsigned char*>(p);
        m_ok = true;
    }
    ~MappedFile() {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_size);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // A copy would unmap the memory and close the descriptor twice.
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Ok() const { return m_ok; }
    const unsigned char* Data() const {
        // Gives an empty file a valid pointer to go with its size of 0.
        static const unsigned char empty = 0;
        return m_data ? m_data : &empty;
    }
    std::size_t Size() const { return m_size; }

private:
    int m_fd = -1;
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_ok = false;
};

} // namespace

const char* SignatureCheckText(SignatureCheck result) {
    switch (result) {
    case SignatureCheck::Valid: return "signature valid";
    case SignatureCheck::NoPublicKey: return "no update public key configured";
    case SignatureCheck::BadPublicKey: return "the update public key is not a valid Ed25519 key";
    case SignatureCheck::MissingSignature: return "signature file missing";
    case SignatureCheck::BadSignature: return "signature does not verify";
    case SignatureCheck::Unreadable: return "file cannot be read";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

bool IsUsablePublicKey(const std::string& publicKey) {
    return LoadPublicKey(publicKey) != nullptr;
}

// Appends to the whole name instead of replacing the extension: "a.ini" gives "a.ini.sig".
std::filesystem::path SignaturePathFor(const std::filesystem::path& file) {
    std::filesystem::path sig = file;
    sig += ".sig";
    return sig;
}

SignatureCheck VerifyDetachedSignature(const std::filesystem::path& file, const std::filesystem::path& signatureFile,
                                       const std::string& publicKey) {
    // An empty or all-whitespace key is reported as not configured, apart from one that is present
    // but does not parse.
    bool blank = true;
    for (unsigned char c : publicKey)
        if (!std::isspace(c))
            blank = false;
    if (blank)
        return SignatureCheck::NoPublicKey;
    const PKey key = LoadPublicKey(publicKey);
    if (!key)
        return SignatureCheck::BadPublicKey;

    bool missing = false;
    const auto signature = ReadSignature(signatureFile, missing);
    if (missing)
        return SignatureCheck::MissingSignature;
    if (!signature)
        return SignatureCheck::BadSignature;

    const MappedFile data(file);
    if (!data.Ok())
        return SignatureCheck::Unreadable;

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // The digest argument is null because Ed25519 does its own hashing; OpenSSL then accepts only
    // the one-shot EVP_DigestVerify, with the whole file in one buffer.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return SignatureCheck::BadSignature;
    const int ok = EVP_DigestVerify(ctx.get(), signature->data(), signature->size(), data.Data(), data.Size());
    // Only 1 means verified; OpenSSL returns 0 for a mismatch and may return a negative value for
    // other errors, so testing for non-zero would accept those.
    return ok == 1 ? SignatureCheck::Valid : SignatureCheck::BadSignature;
}

} // namespace ftp
