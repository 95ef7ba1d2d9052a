// Camera discovery against the fake DNS-SD library: browse, resolve, TXT records, duplicates, refresh, no library.
#include "framework/discovery/ServiceDNSMan.h"
#include "fake_dnssd/FakeDnsSdServices.h"
#include "qttestkit/PumpUntil.h"
#include "testkit/TempDir.h"

#include <QCoreApplication>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// FakeLiveRefs opens this same path, so it asks the copy of the fake that the discovery object
// under test has loaded.
const std::string kFakeLibrary = std::string(QV_FAKE_DNSSD_DIR) + "/libdns_sd.so.1";

// Makes the one Qt application the event loop needs, or uses one that already exists. The
// application keeps a reference to argc and reads argv for as long as it lives, so both are
// static. It is never deleted, so it outlives every test in the run.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "discovery_tests";
    static char* argv[] = {name, nullptr};
    [[maybe_unused]] static QCoreApplication* app =
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// Runs the event loop until `done` holds; the bound is generous and only ends a broken run.
bool PumpUntil(const std::function<bool()>& done) {
    App();
    return qvtest::PumpUntil(done, std::chrono::seconds(10));
}

// For checks that nothing more happens, where there is no condition to wait for: it hands out
// whatever is pending over a few short rounds. PumpUntil is the one to use when something is
// expected.
void Pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

using fakedns::Add;
using fakedns::Hex;
using fakedns::Txt;

// Asks the fake how many service references are open. RTLD_NOLOAD only finds a library that is
// already loaded, so asking never loads it; the result is -1 when it is not loaded or lacks the
// counter. The dlclose gives back the reference dlopen took, so the question does not keep the
// library in memory.
int FakeLiveRefs() {
    void* lib = dlopen(kFakeLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib)
        return -1;
    auto fn = reinterpret_cast<int (*)()>(dlsym(lib, "FakeDnsSd_LiveRefs"));
    const int n = fn ? fn() : -1;
    dlclose(lib);
    return n;
}

// Gives each test its own services file and an inbox standing in for the page that is notified. A
// test writes the file first, then creates CServiceDNSMan and starts the browse.
class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        setenv("FAKE_DNSSD_SERVICES", m_file.c_str(), 1);
        // Keeps the pointer itself and not a copy, so a test can check that the notice and the
        // list name the same record. Once the list has been emptied these pointers may only be
        // counted, not followed.
        m_inbox->onValue<const _camera_info_*>(WM_DISCOVERY_CAMERA,
                                               [this](const _camera_info_* camera) { m_notices.push_back(camera); });
    }
    void TearDown() override { unsetenv("FAKE_DNSSD_SERVICES"); }

    // Replaces the whole script, one command a line, so a second call announces only its own
    // services. The stream closes on return, which puts the text on disk before a browse can read
    // it.
    void WriteServices(const std::vector<std::string>& lines) {
        std::ofstream out(m_file, std::ios::trunc);
        for (const auto& l : lines)
            out << l << "\n";
    }

    // Must stay ahead of m_file, whose initializer builds its path from this directory.
    qvtest::TempDir m_dir{"fake_dnssd_"};
    std::filesystem::path m_file = m_dir / "services.txt";
    std::shared_ptr<platform::ui::MessageInbox> m_inbox = std::make_shared<platform::ui::MessageInbox>();
    std::vector<const _camera_info_*> m_notices;
};

TEST_F(DiscoveryTest, FindsResolvesAndReadsEveryKey) {
    // The first camera sends a different value for each key, so a value stored in the wrong field
    // shows up. Its "color" item belongs to none of the fields checked below and must do no harm.
    WriteServices({Add("cam-a", {"model=RV640", "name=Door", "oem=3", "type=7", "rtemp=11", "stemp=12", "ctemp=2",
                                 "dhcp=1", "ip=127.0.0.2", "port=15001", "netmask=255.0.0.0", "gw=127.0.0.1",
                                 "mac=00:11:22:33:44:55", "fwver=1.2.3", "build_date=2026-01-02", "build_time=10:11:12",
                                 "fpgaver=0x21", "sn=SN42", "color=blue"}),
                   Add("cam-b", {"ip=127.0.0.3", "model=WZ320", "port=15002"})});
    CServiceDNSMan dns(kFakeLibrary);
    ASSERT_TRUE(dns.IsLibraryLoaded());
    dns.SetNoticeWindow(m_inbox);
    dns.CreateServiceDNS(nullptr);
    ASSERT_TRUE(dns.IsRunning());
    // Browsing and resolving both finish through the event loop, so the list fills only while it
    // is pumped.
    ASSERT_TRUE(PumpUntil([&] { return dns.GetCameras().size() == 2; }));

    const _camera_info_& a = *dns.GetCameras()[0];
    EXPECT_EQ(a.strModel, "RV640");
    EXPECT_EQ(a.strName, "Door");
    EXPECT_EQ(a.nOEM, 3);
    EXPECT_EQ(a.nType, 7);
    EXPECT_EQ(a.nRomMask, 11);
    EXPECT_EQ(a.nEngMask, 12);
    EXPECT_EQ(a.nTempMode, 2);
    EXPECT_EQ(a.nDHCP, 1);
    EXPECT_EQ(a.strIP, "127.0.0.2");
    EXPECT_EQ(a.nPort, 15001);
    EXPECT_EQ(a.strNetmask, "255.0.0.0");
    EXPECT_EQ(a.strGateway, "127.0.0.1");
    EXPECT_EQ(a.strMAC, "00:11:22:33:44:55");
    EXPECT_EQ(a.strFWVer, "1.2.3");
    EXPECT_EQ(a.strBuildDate, "2026-01-02");
    EXPECT_EQ(a.strBuildTime, "10:11:12");
    EXPECT_EQ(a.strFPGAVer, "0x21");
    EXPECT_EQ(a.strSerial, "SN42");
    // No item set the alias, so it keeps its empty default.
    EXPECT_TRUE(a.strAlias.empty());
    EXPECT_EQ(dns.GetCameras()[1]->strIP, "127.0.0.3");

    // Each new camera reaches the window as the record the list keeps.
    ASSERT_EQ(m_notices.size(), 2u);
    EXPECT_EQ(m_notices[0], dns.GetCameras()[0].get());
    EXPECT_EQ(m_notices[1], dns.GetCameras()[1].get());
    EXPECT_EQ(dns.FindCameraByIP("127.0.0.3"), dns.GetCameras()[1].get());
    // The text is a prefix of both addresses, so a lookup that matched only the beginning would
    // find a camera here.
    EXPECT_EQ(dns.FindCameraByIP("127.0.0."), nullptr);

    // Answered resolves are released; only the browse stays open.
    Pump();
    EXPECT_EQ(FakeLiveRefs(), 1);
}

TEST_F(DiscoveryTest, OneRecordPerAddressAndRemovedServicesStayUntilRefresh) {
    WriteServices({Add("cam-a", {"ip=127.0.0.2", "model=first"}), Add("cam-a-again", {"ip=127.0.0.2", "model=second"}),
                   "remove cam-a", Add("cam-c", {"ip=127.0.0.4", "model=third"})});
    CServiceDNSMan dns(kFakeLibrary);
    dns.SetNoticeWindow(m_inbox);
    dns.CreateServiceDNS(nullptr);
    // The size alone could be right while a resolve is still open, and that one might yet add a
    // record. One live reference means that only the browse is left.
    ASSERT_TRUE(PumpUntil([&] { return dns.GetCameras().size() == 2 && FakeLiveRefs() == 1; }));
    Pump();
    ASSERT_EQ(dns.GetCameras().size(), 2u);
    EXPECT_EQ(dns.GetCameras()[0]->strModel, "first");
    EXPECT_EQ(dns.GetCameras()[1]->strIP, "127.0.0.4");
    EXPECT_EQ(m_notices.size(), 2u);

    // Searching again starts from an empty list, and the services come back to the new window.
    WriteServices({Add("cam-c", {"ip=127.0.0.4", "model=third"})});
    auto other = std::make_shared<platform::ui::MessageInbox>();
    int otherNotices = 0;
    other->onValue<const _camera_info_*>(WM_DISCOVERY_CAMERA, [&](const _camera_info_*) { ++otherNotices; });
    dns.RefreshDiscovery(other);
    // Checked before the loop runs again, so the list has to be emptied by the call itself and not
    // by a later event.
    EXPECT_TRUE(dns.GetCameras().empty());
    ASSERT_TRUE(PumpUntil([&] { return dns.GetCameras().size() == 1; }));
    EXPECT_EQ(otherNotices, 1);
    // Still the two notices from the first search: the refresh moved the registration to the new
    // inbox.
    EXPECT_EQ(m_notices.size(), 2u);
}

// Four announcements are unusable in different ways: an item length past the end, no address, a
// full name without a service type, and no TXT data. The good one comes last, so a bad one that
// stopped the search would keep it from being found.
TEST_F(DiscoveryTest, MalformedAnnouncementsAreSkipped) {
    std::vector<unsigned char> runsPast = Txt({"ip=127.0.0.9"});
    runsPast[0] = 200; // the only item claims more bytes than the record holds
    WriteServices({"add cam-cut " + Hex(runsPast), Add("cam-noip", {"model=RV640", "mac=aa"}),
                   Add("cam-badname", {"ip=127.0.0.7"}, "no-type-here"), "add cam-empty",
                   Add("cam-ok", {"ip=127.0.0.5"})});
    CServiceDNSMan dns(kFakeLibrary);
    dns.SetNoticeWindow(m_inbox);
    dns.CreateServiceDNS(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return dns.GetCameras().size() == 1 && FakeLiveRefs() == 1; }));
    Pump();
    ASSERT_EQ(dns.GetCameras().size(), 1u);
    EXPECT_EQ(dns.GetCameras()[0]->strIP, "127.0.0.5");
}

TEST_F(DiscoveryTest, NoticeWindowThatIsGoneGetsNothing) {
    WriteServices({Add("cam-a", {"ip=127.0.0.2"}), Add("cam-b", {"ip=127.0.0.3"})});
    CServiceDNSMan dns(kFakeLibrary);
    {
        // The block holds the only shared pointer the test has to this inbox, and it ends before
        // the browse starts. If the manager kept the inbox alive, its handler would run and fail
        // the test.
        auto page = std::make_shared<platform::ui::MessageInbox>();
        page->onValue<const _camera_info_*>(
            WM_DISCOVERY_CAMERA, [](const _camera_info_*) { ADD_FAILURE() << "a closed window was notified"; });
        dns.SetNoticeWindow(page);
    }
    dns.CreateServiceDNS(nullptr);
    ASSERT_TRUE(PumpUntil([&] { return dns.GetCameras().size() == 2; }));

    // A window clears the registration only when it is its own.
    dns.SetNoticeWindow(m_inbox);
    auto stranger = std::make_shared<platform::ui::MessageInbox>();
    dns.ClearNoticeWindow(stranger);
    _camera_info_ c;
    c.strIP = "127.0.0.9";
    EXPECT_TRUE(dns.AddResolveCamera(c));
    EXPECT_EQ(m_notices.size(), 1u);
    dns.ClearNoticeWindow(m_inbox);
    // With its own registration cleared, a new address is still listed, hence true, but the notice
    // count stays at 1. Adding the same address again returns false.
    c.strIP = "127.0.0.10";
    EXPECT_TRUE(dns.AddResolveCamera(c));
    EXPECT_FALSE(dns.AddResolveCamera(c));
    EXPECT_EQ(m_notices.size(), 1u);
}

// A machine without the DNS-SD library must end up with an idle object, not a crash. Starting and
// refreshing do nothing, and the list still takes cameras added directly.
TEST(DiscoveryWithoutLibrary, FindsNothingAndEverythingElseWorks) {
    App();
    CServiceDNSMan dns("libdns_sd_that_is_not_installed.so.1");
    EXPECT_FALSE(dns.IsLibraryLoaded());
    auto inbox = std::make_shared<platform::ui::MessageInbox>();
    int notices = 0;
    inbox->onValue<const _camera_info_*>(WM_DISCOVERY_CAMERA, [&](const _camera_info_*) { ++notices; });
    dns.CreateServiceDNS(nullptr);
    EXPECT_FALSE(dns.IsRunning());
    dns.RefreshDiscovery(inbox);
    Pump();
    EXPECT_TRUE(dns.GetCameras().empty());
    EXPECT_EQ(notices, 0);

    // Without a library there is no function to forward to, so the wrappers must answer by
    // themselves: an error code from the calls, -1 for the socket, and a plain return from the
    // release of a null reference.
    DNSServiceRef ref = nullptr;
    EXPECT_EQ(dns.Library().Browse(&ref, 0, 0, "_vantor-cam._tcp", nullptr, nullptr, nullptr),
              kDNSServiceErr_ServiceNotRunning);
    EXPECT_EQ(dns.Library().Resolve(&ref, 0, 0, "a", "b", "c", nullptr, nullptr), kDNSServiceErr_ServiceNotRunning);
    EXPECT_EQ(dns.Library().ProcessResult(ref), kDNSServiceErr_ServiceNotRunning);
    EXPECT_EQ(dns.Library().RefSockFD(ref), -1);
    dns.Library().RefDeallocate(ref);

    // Cameras can still be listed by hand.
    _camera_info_ c;
    c.strIP = "127.0.0.2";
    dns.SetNoticeWindow(inbox);
    EXPECT_TRUE(dns.AddResolveCamera(c));
    EXPECT_EQ(notices, 1);
}

// One TXT record and the fields expected from it; `what` names the case in a failure message. In
// the table a port of 0 means that no port item was sent, so the field kept its default.
struct TxtCase {
    const char* what;
    std::vector<unsigned char> txt;
    std::string name;
    std::string ip;
    std::int32_t port;
};

// Joins raw bytes so that a case can place zero-length items in front of the ones Txt builds.
std::vector<unsigned char> Concat(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TxtRecord, ItemsAreBoundedCleanedAndSplitOnce) {
    // "name=" and 70 letters make 75 characters; the cut at 63 leaves 63 - 5 = 58 letters of
    // value.
    const std::string longName = "name=" + std::string(70, 'x');
    std::vector<unsigned char> pastEnd = Txt({"ip=1.2.3.4", "name=abc"});
    pastEnd[11] = 50; // the second item's length runs past the end
    // Cleaning before the cut shows in the numbers: 5 + 10 quotes + 60 letters lose the quotes,
    // leaving 65, and the cut at 63 keeps 58 letters; cutting first would keep only 48. The NUL
    // case passes its length of 10, since the literal alone would stop at the NUL. The broken
    // UTF-8 literal is split so that the "b" is not read as part of the hex escape.
    const TxtCase cases[] = {
        {"plain", Txt({"name=Door", "ip=127.0.0.2", "port=15001"}), "Door", "127.0.0.2", 15001},
        {"value holding '=' is empty", Txt({"name=a=b", "ip=1"}), "", "1", 0},
        {"empty value", Txt({"name=", "ip="}), "", "", 0},
        {"item cut at 63 characters", Txt({longName}), std::string(58, 'x'), "", 0},
        {"backslashes and quotes dropped", Txt({"name=\"Do\\or\"", "ip=\\1.2.3.4"}), "Door", "1.2.3.4", 0},
        {"cleaning happens before the cut", Txt({"name=" + std::string(10, '"') + std::string(60, 'y')}),
         std::string(58, 'y'), "", 0},
        {"keys match whole", Txt({"names=x", "ipx=9", "ip", "IP=3", "name=ok"}), "ok", "", 0},
        {"integers read leading digits", Txt({"port= 42x"}), "", "", 42},
        {"highest port", Txt({"port=65535"}), "", "", 65535},
        {"zero-length items skipped", Concat({0, 0}, Txt({"ip=5"})), "", "5", 0},
        {"item past the end not read", pastEnd, "", "1.2.3.4", 0},
        {"NUL ends an item", Txt({std::string("name=ab\0cd", 10)}), "ab", "", 0},
        {"broken UTF-8 dropped",
         Txt({"name=a\xff\xc3"
              "b\xc3\xa9"}),
         "ab\xc3\xa9", "", 0},
        {"later value wins", Txt({"ip=1", "ip=2"}), "", "2", 0},
    };
    for (const TxtCase& c : cases) {
        // A fresh record for each case, so a value left by one cannot satisfy the next.
        _camera_info_ cam;
        EXPECT_TRUE(CServiceDNSMan::ParseTxtRecord(c.txt.data(), c.txt.size(), cam)) << c.what;
        EXPECT_EQ(cam.strName, c.name) << c.what;
        EXPECT_EQ(cam.strIP, c.ip) << c.what;
        EXPECT_EQ(cam.nPort, c.port) << c.what;
    }
    _camera_info_ none;
    // A null pointer counts as an empty record even when a length comes with it; the 10 bytes must
    // not be read.
    EXPECT_TRUE(CServiceDNSMan::ParseTxtRecord(nullptr, 10, none));
    EXPECT_TRUE(none.strIP.empty());
}

// Stray bytes are merely dropped in the test above, but here the whole record is refused. These
// sequences have the shape of UTF-8 yet encode a character in too many bytes, a surrogate, or a
// value above U+10FFFF. A port that is present must lie in 1 to 65535.
TEST(TxtRecord, ForgedTextAndImpossiblePortsMakeTheRecordMalformed) {
    // C0 80 would decode to U+0000 and E0 80 AF to "/", both in more bytes than needed. ED A0 80
    // is U+D800, the first surrogate, and F4 90 80 80 is U+110000, one past the last code point.
    const struct {
        const char* what;
        std::string item;
    } cases[] = {
        {"overlong NUL", "name=a\xC0\x80"},
        {"overlong slash", "name=\xE0\x80\xAF"},
        {"overlong four bytes", "name=\xF0\x80\x80\x80"},
        {"surrogate", "name=\xED\xA0\x80"},
        {"low surrogate", "sn=\xED\xBF\xBF"},
        {"above U+10FFFF", "name=\xF4\x90\x80\x80"},
        {"far above U+10FFFF", "model=\xF7\xBF\xBF\xBF"},
        {"port 0", "port=0"},
        {"empty port", "port="},
        {"port not a number", "port=abc"},
        {"negative port", "port=-5"},
        {"port 65536", "port=65536"},
        {"port 99999999999", "port=99999999999"},
    };
    for (const auto& c : cases) {
        _camera_info_ cam;
        // The address in front is good, so a false result can only come from the item under test.
        const auto txt = Txt({"ip=127.0.0.2", c.item});
        EXPECT_FALSE(CServiceDNSMan::ParseTxtRecord(txt.data(), txt.size(), cam)) << c.what;
    }
    // The largest code point and the ones next to the surrogates are fine.
    _camera_info_ cam;
    // U+10FFFF, U+D7FF and U+E000 are the nearest valid neighbours of the refused values, and 1 is
    // the lowest port.
    const auto edge = Txt({"name=\xF4\x8F\xBF\xBF\xED\x9F\xBF\xEE\x80\x80", "port=1"});
    EXPECT_TRUE(CServiceDNSMan::ParseTxtRecord(edge.data(), edge.size(), cam));
    EXPECT_EQ(cam.strName, "\xF4\x8F\xBF\xBF\xED\x9F\xBF\xEE\x80\x80");
    EXPECT_EQ(cam.nPort, 1);
}

TEST(TxtRecord, FullNameNeedsInstanceTypeAndDomain) {
    const std::string tooLong(1100, 'a');
    // The doubled backslash is one backslash in the name, so "my\.cam" is a single instance label
    // with an escaped dot. The refused names lack the domain, the instance, or the type.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"cam._vantor-cam._tcp.local.", true},
        {"my\\.cam._vantor-cam._tcp.local.", true},
        {"cam._vantor-cam._tcp.sub.example.", true},
        {"cam._vantor-cam._tcp.", false},
        {"._vantor-cam._tcp.local.", false},
        {"no-type-here", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CServiceDNSMan::IsValidFullName(c.name), c.valid) << c.name;
    EXPECT_FALSE(CServiceDNSMan::IsValidFullName(nullptr));
    // The overlong part is tried once as the instance and once as the domain, so the length must
    // be checked for either.
    EXPECT_FALSE(CServiceDNSMan::IsValidFullName((tooLong + "._vantor-cam._tcp.local.").c_str()));
    EXPECT_FALSE(CServiceDNSMan::IsValidFullName(("cam._vantor-cam._tcp." + tooLong + ".").c_str()));
}

} // namespace
