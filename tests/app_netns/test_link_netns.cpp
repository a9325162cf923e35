// The connect dialog's search, the document's silent search and the
// set-IP-by-MAC road of the network panel, against simulated modules behind a
// veth pair in the process's private network namespace (see netlab.h).
#include "DlgLink.h"
#include "MainView.h"
#include "ModuleTree.h"
#include "NetWorkSetting.h"
#include "Zavix.h"
#include "ZavixDoc.h"

#include <controls.h>
#include <server.h>
#include <settings.h>

#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app_test_util.h"
#include "netlab.h"

namespace {

using namespace netlab;
using Clock = std::chrono::steady_clock;

// UDP port the simulated modules answer searches on; the dialog and the document are given the
// same number, so the search reaches the modules' UdpResponder.
constexpr uint16_t kUdpPort = 5001;
// Modbus TCP port of every LabTcp listener and of the listen address each sim::Device reports.
constexpr uint16_t kTcpPort = 502;

// The Modbus TCP side of a module at a lab address: every request frame is
// answered by the simulator's register model (sim::Device::handle).  One
// thread serves the listening socket and every connection.
class LabTcp {
public:
    // The socket is created, bound and put to listening inside lab.inPeer for the link, like the
    // module's UDP socket, so it serves the link's peer addresses. The member `ok_` carries the
    // result out of the lambda.
    LabTcp(Lab& lab, int link, sim::Device& dev, const std::string& ip) : dev_(dev) {
        lab.inPeer(link, [&] {
            listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const int one = 1;
            ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(kTcpPort);
            a.sin_addr.s_addr = htonl(ipv4(ip.c_str()));
            // Short-circuit keeps the order socket, bind, listen: `ok_` is true only when all
            // three succeed, and a failed socket is never bound.
            ok_ = listen_ >= 0 && ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::listen(listen_, 8) == 0;
        });
        EXPECT_TRUE(ok_) << "TCP side of " << ip << ": " << std::strerror(errno);
        // The serving thread starts only for a listening socket; the destructor's joinable() check
        // covers the case where it never started.
        if (ok_)
            thread_ = std::thread([this] { Run(); });
    }
    // `stop_` is set before the join so Run leaves its loop within one 20 ms poll. The sockets are
    // closed only after the join, so Run never polls or reads a closed descriptor.
    ~LabTcp() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (const Conn& c : conns_)
            ::close(c.fd);
        if (listen_ >= 0)
            ::close(listen_);
    }
    // Read from the test thread while Run increments it, hence the atomic.
    int Accepted() const { return accepted_.load(); }

private:
    // One accepted connection with the bytes received but not yet parsed into whole frames.
    struct Conn {
        int fd;
        std::vector<uint8_t> in;
    };
    void Run() {
        while (!stop_) {
            // Entry 0 is always the listener and entry i (from 1) is conns_[i - 1]. The vector is
            // rebuilt each round because connections come and go.
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (const Conn& c : conns_)
                fds.push_back({c.fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    // A connection accepted here is appended after `fds` was built, so it is
                    // polled from the next round. Appending at the end keeps the i - 1 mapping
                    // valid for this round.
                    conns_.push_back({fd, {}});
                    ++accepted_;
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                Conn& c = conns_[i - 1];
                uint8_t buf[512];
                const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
                // End of stream or an error: the descriptor is closed and marked -1, and the entry
                // is removed only after the loop, so the indices of later entries still match
                // `fds`.
                if (n <= 0) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                c.in.insert(c.in.end(), buf, buf + n);
                // Seven bytes are the Modbus TCP header: transaction id, protocol id, a two-byte
                // length and the unit id. The length counts the unit id plus the PDU, so a whole
                // frame is 6 + len bytes.
                while (c.in.size() >= 7) {
                    const size_t len = size_t(c.in[4] << 8 | c.in[5]);
                    if (c.in.size() < 6 + len)
                        break;
                    // The PDU starts after the unit id and is len - 1 bytes long. For example a
                    // 12-byte frame with length 6 hands a 5-byte PDU to the register model.
                    const std::vector<uint8_t> reply = dev_.handle(c.in.data() + 7, len - 1);
                    if (!reply.empty()) {
                        // The reply reuses the request's header, so transaction id and unit id are
                        // echoed. Only the length is rewritten to the reply size plus the unit id.
                        std::vector<uint8_t> out(c.in.begin(), c.in.begin() + 7);
                        out[4] = uint8_t((reply.size() + 1) >> 8);
                        out[5] = uint8_t(reply.size() + 1);
                        out.insert(out.end(), reply.begin(), reply.end());
                        ::send(c.fd, out.data(), out.size(), MSG_NOSIGNAL);
                    }
                    // The frame is consumed even when the model gives no reply; such a request
                    // simply goes unanswered.
                    c.in.erase(c.in.begin(), c.in.begin() + std::ptrdiff_t(6 + len));
                }
            }
            // Closed connections are dropped here, after the index-based loop above has finished.
            std::erase_if(conns_, [](const Conn& c) { return c.fd < 0; });
        }
    }

    sim::Device& dev_;
    int listen_ = -1;
    bool ok_ = false;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<Conn> conns_;
    std::thread thread_;
};

// A module on a link: its register model, its UDP side and, when it takes
// connections, its Modbus TCP side, all in the link's namespace.
struct LabModule {
    std::shared_ptr<sim::Device> dev;
    std::unique_ptr<sim::UdpResponder> udp;
    // A vector, because Listen can add a second listener at a new address while the first keeps
    // running.
    std::vector<std::unique_ptr<LabTcp>> tcp;
    std::string ip;

    // Starts taking connections at `at`; the module answers searches from
    // there too.
    void Listen(Lab& lab, int link, const std::string& at) {
        // Besides opening the TCP side, this changes the address the device reports, so a later
        // search finds the module at `at`.
        dev->setListenAddress(ipv4(at.c_str()), kTcpPort);
        tcp.push_back(std::make_unique<LabTcp>(lab, link, *dev, at));
    }
};

LabModule MakeModule(Lab& lab, int link, const std::string& model, const std::string& ip, bool tcp) {
    LabModule m;
    m.dev = std::make_shared<sim::Device>(model);
    m.dev->setListenAddress(ipv4(ip.c_str()), kTcpPort);
    // The record holds the module's addresses and MAC from now on.
    const uint32_t a = ipv4(ip.c_str());
    const uint8_t addr[4] = {uint8_t(a >> 24), uint8_t(a >> 16), uint8_t(a >> 8), uint8_t(a)};
    const uint8_t mask[4] = {255, 255, 255, 0}, gw[4] = {addr[0], addr[1], addr[2], 1};
    sim::settings::setAddresses(*m.dev, addr, mask, gw);
    const auto mac = sim::UdpResponder::macOf(*m.dev);
    m.dev->tick();
    // Registers 0 to 12 of file record 1 are read and written back whole, so only registers 6 to 8
    // change.
    auto regs = m.dev->fileRecord(1, 0, 13);
    for (int i = 0; i < 3; ++i)
        regs[size_t(6 + i)] = uint16_t(mac[size_t(2 * i)] << 8 | mac[size_t(2 * i + 1)]);
    m.dev->setFileRecord(1, 0, regs);
    m.ip = ip;
    // The responder is bound to INADDR_ANY on the link's peer side, so it hears searches at every
    // peer address of the link.
    lab.inPeer(link, [&] { m.udp = std::make_unique<sim::UdpResponder>(*m.dev, INADDR_ANY, kUdpPort); });
    EXPECT_TRUE(m.udp && m.udp->ok()) << "module " << ip;
    if (tcp)
        m.Listen(lab, link, ip);
    return m;
}

class LinkNetns : public ::testing::Test {
protected:
    // The members `dir`, `programDir` and `configDir` are initialised in declaration order before
    // SetUp runs. Both variables therefore already point into the temporary directory when
    // InitInstance reads them.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(theApp.InitInstance());
        doc = theApp.m_pDoc;
        tree = doc->m_pModuleTree;
        ASSERT_NE(tree, nullptr);
        ASSERT_NE(doc->m_pMainView, nullptr);
    }
    // Each test starts from a fresh InitInstance and ends with ExitInstance, so found devices do
    // not carry over between tests.
    void TearDown() override { theApp.ExitInstance(); }

    // The dialog in dynamic mode with the two ports typed, searching once.
    void SearchInDialog() {
        CDlgLink dlg(nullptr);
        ASSERT_TRUE(dlg.Create(CDlgLink::IDD, nullptr));
        // Checking the radio is not enough: the BN_CLICKED command is sent as well so the dialog
        // switches to dynamic mode as it would on a click.
        dlg.CheckRadioButton(CDlgLink::IDC_RADIO_STATIC, CDlgLink::IDC_RADIO_DYNAMIC, CDlgLink::IDC_RADIO_DYNAMIC);
        dlg.OnCommand(CDlgLink::IDC_RADIO_DYNAMIC, BN_CLICKED);
        dlg.SetDlgItemText(CDlgLink::IDC_EDIT_UDPPORT, QString::number(kUdpPort));
        dlg.SetDlgItemText(CDlgLink::IDC_EDIT_TCPPORT, QString::number(kTcpPort));
        dlg.OnCommand(CDlgLink::IDC_BUTTON_SEARCH, BN_CLICKED);
        // The status text is read while the dialog still exists; it is destroyed when this
        // function returns.
        lastStatus = dlg.GetDlgItemText(CDlgLink::IDC_STATIC_STATUS);
        EXPECT_FALSE(dlg.IsEnded());
    }

    static _DIALOG_ITEM* Listed(const std::string& ip) { return theApp.FindDeviceByIP(ip.c_str()); }
    static bool Connected(const std::string& ip) {
        const _DIALOG_ITEM* item = Listed(ip);
        // Listed but not connected is what a module that refuses TCP gives: its entry stays at
        // KVL_NO_DEVICE.
        return item && LoadDeviceHandle(item->info) != KVL_NO_DEVICE;
    }

    QTemporaryDir dir;
    apptest::ScopedEnv programDir{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    apptest::ScopedEnv configDir{"XDG_CONFIG_HOME", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    CZavixDoc* doc = nullptr;
    CModuleTree* tree = nullptr;
    QString lastStatus;
};

TEST_F(LinkNetns, TheSearchListsEveryModuleThatAnswers) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    // One host address and three peer addresses on the same /24; each module takes one of the peer
    // addresses.
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24", "10.9.0.12/24", "10.9.0.13/24"});
    ASSERT_GE(link, 0);
    LabModule a = MakeModule(lab, link, "KVL-P7141S", "10.9.0.11", true);
    LabModule b = MakeModule(lab, link, "KVL-P7178S", "10.9.0.12", false);  // refuses connections
    LabModule c = MakeModule(lab, link, "KVL-P7132S", "10.9.0.13", true);
    // c takes its address by DHCP and reports another one in its record.
    {
        const uint8_t ip[4] = {10, 9, 0, 99}, mask[4] = {255, 255, 255, 0}, gw[4] = {10, 9, 0, 1};
        sim::settings::setAddresses(*c.dev, ip, mask, gw);
        auto regs = c.dev->fileRecord(1, 0, 13);
        regs[12] = 1;
        c.dev->setFileRecord(1, 0, regs);
    }
    ASSERT_TRUE(lab.isolated());

    SearchInDialog();
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(doc->m_nUdpPort, kUdpPort);
    EXPECT_EQ(doc->m_nTcpPort, kTcpPort);
    // Two of the three listed modules connect; the count expected here is 2 while m_nDeviceCount
    // is 3.
    EXPECT_EQ(theApp.m_nSearchAdded, 2);
    ASSERT_EQ(theApp.m_nDeviceCount, 3);
    EXPECT_TRUE(Connected("10.9.0.11"));
    EXPECT_TRUE(Connected("10.9.0.13"));  // the address that answered
    ASSERT_NE(Listed("10.9.0.12"), nullptr);
    EXPECT_EQ(Listed("10.9.0.12")->info.hDevice, KVL_NO_DEVICE);
    // Only the first 10 characters are compared, the length of the model name, without relying on
    // a terminator in szName.
    EXPECT_EQ(std::string(Listed("10.9.0.12")->info.szName, 10), "KVL-P7178S");
    EXPECT_EQ(tree->RootItem()->childCount(), 3);
    // The lists of the last search.
    std::vector<std::string> ips;
    for (int i = 0; i < 3; ++i)
        ips.push_back(theApp.m_szSearchIP[i]);
    // Sorted because the order in which modules answer the search is not fixed.
    std::sort(ips.begin(), ips.end());
    EXPECT_EQ(ips, (std::vector<std::string>{"10.9.0.11", "10.9.0.12", "10.9.0.13"}));
    EXPECT_TRUE(lastStatus == QStringLiteral("连接正常") || lastStatus == QStringLiteral("已搜索到"));

    // Searching again changes nothing: the connected modules stay, the one
    // that refuses is listed again as found.
    const hDevice before = Listed("10.9.0.11")->info.hDevice;
    SearchInDialog();
    EXPECT_EQ(theApp.m_nSearchAdded, 2);
    EXPECT_EQ(theApp.m_nDeviceCount, 3);
    // The same handle after a second search shows the existing connection is kept, not reopened.
    EXPECT_EQ(Listed("10.9.0.11")->info.hDevice, before);
    EXPECT_EQ(tree->RootItem()->childCount(), 3);
    EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(LinkNetns, ASilentSearchThatFindsNothingChangesNothing) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    // The link has a peer address but no module on it, so the search gets no answer.
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24"});
    ASSERT_GE(link, 0);
    ASSERT_TRUE(lab.isolated());
    doc->m_nUdpPort = kUdpPort;
    doc->m_nTcpPort = kTcpPort;
    // Preset to a non-zero value so the check below shows AutoSearch resets the count to 0 even
    // when it finds nothing.
    theApp.m_nSearchAdded = 7;
    doc->AutoSearch();
    EXPECT_EQ(doc->m_bAutoSearch, 0);
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(theApp.m_nDeviceCount, 0);
    EXPECT_EQ(theApp.m_nSearchAdded, 0);
}

// A module found but unreachable over TCP gets a new address by its MAC; its
// own entry goes, the panel area shows its progress and searches again, and
// the module is listed under the new address.
TEST_F(LinkNetns, SetIPByMACRemovesTheModuleAndFindsItAgainAtItsNewAddress) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24", "10.9.0.12/24", "10.9.0.77/24"});
    ASSERT_GE(link, 0);
    LabModule a = MakeModule(lab, link, "KVL-P7145S", "10.9.0.11", true);
    LabModule b = MakeModule(lab, link, "KVL-P7166S", "10.9.0.12", false);
    ASSERT_TRUE(lab.isolated());

    SearchInDialog();
    ASSERT_EQ(theApp.m_nDeviceCount, 2);
    _DIALOG_ITEM* found = Listed("10.9.0.12");
    ASSERT_NE(found, nullptr);
    auto* panel = dynamic_cast<CNetWorkSetting*>(found->pMainDlg);
    ASSERT_NE(panel, nullptr);
    panel->ShowWindow(SW_SHOW);
    // Another node is selected: the panel removes its own module all the same.
    tree->setCurrentItem(tree->RootItem());

    // Once it took the new address (and was powered off and on), the module
    // answers there.
    std::thread moves([&] {
        // Polls every 5 ms for up to 10 s until b's responder has accepted a set-IP request, then
        // gives b a TCP side at 10.9.0.77. Listen also changes the reported address, so the
        // following search finds b there.
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (b.udp->setIpAccepted() == 0 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (b.udp->setIpAccepted() > 0)
            b.Listen(lab, link, "10.9.0.77");
    });
    panel->GetDlgItemAs<CIPAddressCtrl>(CNetWorkSetting::IDC_IP_ADDRESS)->setText(QStringLiteral("10.9.0.77"));
    // QPointer turns null when the panel is deleted, which shows when the panel went away without
    // touching a freed pointer.
    QPointer<CNetWorkSetting> alive(panel);
    const auto t0 = Clock::now();
    panel->OnCommand(CNetWorkSetting::IDC_BUTTON_SET, BN_CLICKED);
    moves.join();
    EXPECT_EQ(b.udp->setIpAccepted(), 1);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("设置成功,即将重新搜索模块!"));
    // The handler has returned and the panel is still there.
    EXPECT_FALSE(alive.isNull());

    ASSERT_TRUE(apptest::WaitFor([&] { return Connected("10.9.0.77"); }, 30000));
    // The search at the new address comes only after the 5-second progress display, so the module
    // cannot be connected sooner.
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(5000)) << "the progress display runs 5 seconds";
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(Listed("10.9.0.12"), nullptr);
    EXPECT_TRUE(Connected("10.9.0.11"));
    EXPECT_EQ(theApp.m_nDeviceCount, 2);
    EXPECT_EQ(tree->RootItem()->childCount(), 2);
    EXPECT_EQ(doc->m_pMainView->m_Progress, nullptr);
    EXPECT_EQ(ui.boxes.size(), 1u);
    const auto rec = b.dev->fileRecord(1, 0, 2);
    // File record 1 now holds the new address, two octets per register: 0x0A09 is 10.9 and 0x004D
    // is 0.77.
    EXPECT_EQ(rec[0], 0x0A09);
    EXPECT_EQ(rec[1], 0x004D);
}

TEST_F(LinkNetns, ASetThatNobodyConfirmsFailsAndBadSettingsAreNeverSent) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24"});
    ASSERT_GE(link, 0);
    // The peer never replies; it only counts the requests that reach the UDP port.
    FakePeer peer(lab, link, kUdpPort, [](int, const sockaddr_in&, const std::vector<uint8_t>&,
                                          const std::atomic<bool>&) {});
    ASSERT_TRUE(lab.isolated());

    _DEVICE_INFO info{};
    const char ip[16] = "10.9.0.11", model[32] = "KVL-P7142S", mac[20] = "02-4b-00-00-00-11";  // search slots
    BuildFoundRecord(info, ip, model, mac, kUdpPort);
    CNetWorkSetting panel(&info, nullptr);
    ASSERT_TRUE(panel.Create(CNetWorkSetting::IDD, nullptr));
    panel.ShowWindow(SW_SHOW);
    auto* mask = panel.GetDlgItemAs<CIPAddressCtrl>(CNetWorkSetting::IDC_IP_MASK);

    // An emptied last field makes the mask incomplete, which is refused before anything is sent.
    mask->Field(3)->clear();
    panel.OnSet();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("IP地址、子网掩码和网关须为完整的地址，请重新输入!"));

    // Five groups instead of six: a malformed MAC, refused while the mask is whole again.
    panel.SetDlgItemText(CNetWorkSetting::IDC_EDIT_MAC, QStringLiteral("02-4b-00-00-11"));
    mask->setText(QStringLiteral("255.255.255.0"));
    panel.OnSet();
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes[1].text, QStringLiteral("MAC地址格式错误，无法设置!"));
    // Both refusals happened before sending: the peer has still seen no request.
    EXPECT_EQ(peer.requests(), 0);

    // A sound request that nobody confirms.
    panel.SetDlgItemText(CNetWorkSetting::IDC_EDIT_MAC, QStringLiteral("02-4b-00-00-00-11"));
    panel.OnSet();
    ASSERT_EQ(ui.boxes.size(), 3u);
    EXPECT_EQ(ui.boxes[2].text, QStringLiteral("设置失败!"));
    EXPECT_EQ(peer.requests(), 1);
    // After the unconfirmed set the panel's address, gateway and MAC stay at the values checked
    // here.
    EXPECT_STREQ(panel.m_szIP, "10.9.0.11");
    EXPECT_STREQ(panel.m_szGateway, "10.9.0.1");
    EXPECT_STREQ(panel.m_szMAC, "02-4b-00-00-00-11");
}

}  // namespace
