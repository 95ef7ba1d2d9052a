// Rules of the main dialog and the application as tables: address text, company.txt, the logo's
// address, the range table and the linear temperature table.
#include "DravelTestKit.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace dravel_test {
namespace {

TEST_F(DravelTest, AddressTextIsClampedIntoTheControl) {
    struct Case {
        const char* text;
        std::uint32_t expected;
    };
    // The first field lands in the highest byte. "300.1.2" becomes FF 01 02 00: 300 is held at 255
    // and the missing fourth field counts as 0. A negative or non-numeric field gives 0, and a
    // fifth field is dropped.
    const Case cases[] = {
        {"300.1.2", 0xFF010200u},       {"", 0u},
        {"192.168.0.100", 0xC0A80064u}, {"-5.0.255.254", 0x0000FFFEu},
        {"1.2.3.4.5", 0x01020304u},     {"abc.7", 0x00070000u},
    };
    auto* control = Dlg().findChild<CIPAddressCtrl*>(QStringLiteral("1021"));
    ASSERT_NE(nullptr, control);
    for (const Case& c : cases) {
        Dlg().SetAddressText(QString::fromLatin1(c.text));
        EXPECT_EQ(c.expected, control->Address()) << c.text;
    }
}

TEST_F(DravelTest, StoredAddressIsShownAtStart) {
    // Stored before the first Dlg() call, because that call builds the dialog and the address is
    // expected to be there from its start.
    ASSERT_TRUE(CDravelApp::WriteProfileString("VQV SDK", "CAM IP", QStringLiteral("300.1.2")));
    auto* control = Dlg().findChild<CIPAddressCtrl*>(QStringLiteral("1021"));
    EXPECT_EQ(0xFF010200u, control->Address());
    EXPECT_TRUE(std::filesystem::exists(m_dir / "config" / "dravel" / "Dravel.ini"));
}

// Without a home or config folder the settings are neither read from nor written to the shared
// temporary folder, where another account could have put its own file.
TEST_F(DravelTest, NoSettingsFromTheSharedTemporaryFolder) {
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    for (const char* name : {"TMPDIR", "HOME", "XDG_CONFIG_HOME"}) {
        const char* v = std::getenv(name);
        // Copied, since later setenv calls may invalidate the pointer from getenv. The optional
        // keeps an unset variable apart from an empty one.
        saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    // Same layout below TMPDIR as the real profile has below XDG_CONFIG_HOME, so a fallback to the
    // temporary folder would find this file.
    const std::filesystem::path planted = m_dir / "tmp" / "dravel" / "Dravel.ini";
    std::filesystem::create_directories(planted.parent_path());
    std::ofstream(planted) << "[VQV SDK]\nCAM IP=9.9.9.9\n";
    ::setenv("TMPDIR", (m_dir / "tmp").c_str(), 1);
    ::unsetenv("HOME");
    ::unsetenv("XDG_CONFIG_HOME");

    // EXPECT, not ASSERT, from here on: an early return would skip the loop that restores the
    // environment, and TearDown puts back only XDG_CONFIG_HOME.
    EXPECT_EQ(CDravelApp::GetProfileString("VQV SDK", "CAM IP", QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_FALSE(CDravelApp::WriteProfileString("VQV SDK", "CAM IP", QStringLiteral("1.2.3.4")));
    std::ifstream in(planted);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[VQV SDK]\nCAM IP=9.9.9.9\n");

    for (const auto& [name, value] : saved)
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
}

TEST_F(DravelTest, CompanyFileDecidesTheLogoButton) {
    struct Case {
        const char* content; // nullptr: no file
        bool box;
        bool shown;
        const char* web;
    };
    // The leading digit decides whether the button shows, and the third word is the address. "1"
    // alone shows the button with an empty address; only a missing file raises the box.
    const Case cases[] = {
        {nullptr, true, false, ""},
        {"0 Maker http://maker.example\n", false, false, "http://maker.example"},
        {"1 Maker https://maker.example/x\n", false, true, "https://maker.example/x"},
        {"1\n", false, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "(none)");
        // SetUp has already written a company.txt, so the case without a file needs it removed.
        std::filesystem::remove(m_dir / "company.txt");
        if (c.content)
            qvtest::TempDir::Write(m_dir / "company.txt", c.content);
        m_ui.boxes.clear();
        // Dlg() returns an existing dialog, so the old one must go first for the file to be read
        // again.
        m_dlg.reset();
        Dlg();
        ASSERT_EQ(c.box ? 1u : 0u, m_ui.boxes.size());
        if (c.box) {
            EXPECT_EQ(QStringLiteral("Failed to load Company information!!"), m_ui.boxes[0].text);
        }
        // isHidden reports the button's own state even while the dialog is not on screen, where
        // isVisible would be false for every case.
        EXPECT_EQ(!c.shown, Button("1095")->isHidden());
        EXPECT_EQ(QString::fromLatin1(c.web), Dlg().m_strWebAddress);
    }
}

TEST_F(DravelTest, LogoOpensOnlyWebAddresses) {
    struct Case {
        const char* address;
        const char* opened; // nullptr: refused
    };
    const Case cases[] = {
        {"https://x", "https://x"},
        {"http://maker.example/page", "http://maker.example/page"},
        {"www.maker.example", "http://www.maker.example"},
        {"file:///etc/passwd", nullptr},
        {"cmd /c x", nullptr},
        {"javascript:alert(1)", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        m_ui.urls.clear();
        // Set directly, so OnLogo is tested apart from the parsing of company.txt.
        Dlg().m_strWebAddress = QString::fromLatin1(c.address);
        Dlg().OnLogo();
        if (c.opened) {
            ASSERT_EQ(1u, m_ui.urls.size()) << c.address;
            EXPECT_EQ(QString::fromLatin1(c.opened), m_ui.urls[0].toString()) << c.address;
        } else {
            EXPECT_TRUE(m_ui.urls.empty()) << c.address;
        }
    }
}

TEST(DravelRangeTable, MaskTakesTheSetBitsUpToTwo) {
    IRF_CAMERA_INFO_T info{};
    auto* b = reinterpret_cast<std::uint8_t*>(&info);
    b[339] = 0b101;
    // Fills its ten bytes with no terminator and SECOND follows at once, so the table has to bound
    // the name and end it itself; otherwise the comparison would see FIRST_NAMESECOND.
    std::memcpy(&b[363], "FIRST_NAME", 10);
    std::memcpy(&b[373], "SECOND", 6);
    RangeTable t = CDravelApp::BuildRangeTable(info);
    ASSERT_EQ(2u, t.count);
    EXPECT_EQ(0u, t.number[0]);
    // Mask 101 has bits 0 and 2 set. Names go by slot, not by bit: the second name belongs to
    // range 2.
    EXPECT_EQ(2u, t.number[1]);
    EXPECT_STREQ("FIRST_NAME", t.name[0]);
    EXPECT_STREQ("SECOND", t.name[1]);

    b[339] = 0b1110; // a third set bit is not taken
    t = CDravelApp::BuildRangeTable(info);
    ASSERT_EQ(2u, t.count);
    EXPECT_EQ(1u, t.number[0]);
    EXPECT_EQ(2u, t.number[1]);

    b[339] = 0;
    t = CDravelApp::BuildRangeTable(info);
    EXPECT_EQ(0u, t.count);
    // An empty slot cannot hold 0, which is a valid range number.
    EXPECT_EQ(0xFFFFFFFFu, t.number[0]);
}

// Raw values 2000 to 14000 span -30 to 130 degrees, so one step is 160 / 12000 = 0.01333; 2001
// gives -29.98667. Values outside are held at the ends.
TEST(DravelLinearTable, EndsAndSteps) {
    std::vector<float> table(65536);
    CDravelDlg::BuildLinearTable(table.data());
    EXPECT_FLOAT_EQ(-30.0f, table[0]);
    EXPECT_FLOAT_EQ(-30.0f, table[2000]);
    EXPECT_NEAR(-29.986666, table[2001], 1e-5);
    // The tolerance is wider than at the low end because floats near 130 lie about 0.000015 apart.
    EXPECT_NEAR(129.98666, table[13999], 1e-4);
    EXPECT_FLOAT_EQ(130.0f, table[14000]);
    EXPECT_FLOAT_EQ(130.0f, table[65535]);
}

} // namespace
} // namespace dravel_test
