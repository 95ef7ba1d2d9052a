// Detached signatures of update files, with key pairs made by openssl for the test.
#include "common/ftp/UpdateSignature.h"
#include "ftpserver/TestSigningKey.h"
#include "testkit/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using ftp::SignatureCheck;

namespace {

// Each test gets a new key pair in its own temporary folder. The second pair, other, stays null
// unless a test makes it.
class UpdateSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The key is made here and not in a constructor because ASSERT_TRUE needs a function
        // returning void. If it fails, the test body is skipped, so tests can use key without
        // checking it.
        key = std::make_unique<testsupport::TestSigningKey>(dir);
        ASSERT_TRUE(key->Ok());
    }

    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        auto p = dir / name;
        // The signature covers the exact bytes, hence binary mode. The temporary stream is closed
        // at the end of this statement, so the file is complete before it is signed or read.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    qvtest::TempDir tmp{"qv-sig-"};
    std::filesystem::path dir = tmp.Path();
    std::unique_ptr<testsupport::TestSigningKey> key;
    std::unique_ptr<testsupport::TestSigningKey> other;
};

TEST_F(UpdateSignatureTest, VerifiesOnlyTheSignedBytesWithTheRightKey) {
    // The second pair gets its own folder, so its files cannot clash with those of the first.
    std::filesystem::create_directories(dir / "other");
    other = std::make_unique<testsupport::TestSigningKey>(dir / "other");
    ASSERT_TRUE(other->Ok());

    const auto installer = Write("setup.run", "#!/bin/sh\necho installing\n");
    ASSERT_TRUE(key->Sign(installer));
    // The suffix is added to the full name: setup.run becomes setup.run.sig, and the old extension
    // stays.
    const auto sig = ftp::SignaturePathFor(installer);
    EXPECT_EQ(sig.filename(), "setup.run.sig");

    // The same key is accepted as bare base64 and as PEM text. The other pair's key is well
    // formed, so it must end in BadSignature and not in BadPublicKey.
    EXPECT_EQ(ftp::VerifyDetachedSignature(installer, sig, key->PublicKeyBase64()), SignatureCheck::Valid);
    EXPECT_EQ(ftp::VerifyDetachedSignature(installer, sig, key->PublicKeyPem()), SignatureCheck::Valid);
    EXPECT_EQ(ftp::VerifyDetachedSignature(installer, sig, other->PublicKeyBase64()), SignatureCheck::BadSignature);

    // One changed byte breaks it.
    Write("setup.run", "#!/bin/sh\necho installinG\n");
    // The signature file is still the one made before the rewrite, and the length is the same;
    // just the last letter of the text differs.
    EXPECT_EQ(ftp::VerifyDetachedSignature(installer, sig, key->PublicKeyBase64()), SignatureCheck::BadSignature);
}

TEST_F(UpdateSignatureTest, RefusesWhatCannotBeChecked) {
    const auto file = Write("tool", "binary");
    ASSERT_TRUE(key->Sign(file));
    const auto sig = ftp::SignaturePathFor(file);
    const std::string pub = key->PublicKeyBase64();

    struct Case {
        const char* what;
        std::string keyText;
        std::filesystem::path signature;
        SignatureCheck expected;
    };
    // Cases about the key use the good signature, and cases about the signature use the good key,
    // so each result has one cause. The padding cases guard a length calculation: "====" is 4
    // characters, which stand for 3 bytes, less 4 for the padding, and the resulting -1 would
    // become a huge number in an unsigned type.
    const Case cases[] = {
        {"no key", "", sig, SignatureCheck::NoPublicKey},
        {"blank key", "  \n", sig, SignatureCheck::NoPublicKey},
        {"garbage key", "not base64 at all!", sig, SignatureCheck::BadPublicKey},
        {"short key", "AAAA", sig, SignatureCheck::BadPublicKey},
        {"no signature file", pub, dir / "missing.sig", SignatureCheck::MissingSignature},
        {"truncated signature", pub, Write("short.sig", "0123456789"), SignatureCheck::BadSignature},
        {"signature of zeros", pub, Write("zero.sig", std::string(64, '\0')), SignatureCheck::BadSignature},
        // Padding alone, or more of it than base64 allows, is refused rather than decoded to a wrapped length.
        {"padding only", pub, Write("pad4.sig", "===="), SignatureCheck::BadSignature},
        {"eight padding", pub, Write("pad8.sig", "========"), SignatureCheck::BadSignature},
        {"one letter and padding", pub, Write("pad7.sig", "A======="), SignatureCheck::BadSignature},
        {"spaced padding", pub, Write("pads.sig", "= = = =\n"), SignatureCheck::BadSignature},
        {"padding inside", pub, Write("padin.sig", "QQ==QQ=="), SignatureCheck::BadSignature},
        {"key of padding", "====", sig, SignatureCheck::BadPublicKey},
        {"key of eight padding", "========", sig, SignatureCheck::BadPublicKey},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ftp::VerifyDetachedSignature(file, c.signature, c.keyText), c.expected) << c.what;

    // Key and signature are good here, so the result must come from the file that is to be
    // checked.
    EXPECT_EQ(ftp::VerifyDetachedSignature(dir / "no-such-file", sig, pub), SignatureCheck::Unreadable);
    // On Linux a folder can be opened for reading, and it is the read that fails. A check of the
    // open alone would miss this case.
    EXPECT_EQ(ftp::VerifyDetachedSignature(dir, sig, pub), SignatureCheck::Unreadable);
}

} // namespace
