// UDP search and set-IP-by-MAC between the library and simulated modules,
// inside the process's private network namespace (see netlab.h).
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KVLP7000S.h"
#include "crc16.h"
#include "netlab.h"
#include "search_internal.h"
#include "settings.h"

namespace {

using namespace netlab;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using ReplyTo = sim::UdpResponder::ReplyTo;

// UDP port that every simulated module and fake peer listens on and every search or set-IP call
// targets; the argument tests also send to 65536 + kPort, which lands on this port if the library
// cuts the value to 16 bits.
constexpr uint16_t kPort = 5001;

// Formats the six bytes as lowercase hex pairs joined by hyphens, e.g.
// {0x02,0x11,0x2A,0x3B,0x4C,0x5D} gives "02-11-2a-3b-4c-5d", the form the search writes into its
// mac slots; 17 characters plus the terminator fit in 20.
std::string macText(const std::array<uint8_t, 6>& m) {
    char s[20];
    std::snprintf(s, sizeof s, "%02x-%02x-%02x-%02x-%02x-%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
    return s;
}

// The three caller arrays of a search, filled with a marker first so that
// bytes the search must not touch can be checked.
struct SearchResult {
    // 256 slots of each kind, the count the library's caller arrays are sized for; the model slots
    // get 'Z' and the others zero so untouched bytes stay recognisable.
    char ip[256][16];
    char model[256][32];
    char mac[256][20];
    // Both start at -1, so a call that never writes them fails any expected count.
    int count = -1;
    int result = -1;
    std::chrono::milliseconds took{};

    SearchResult() {
        std::memset(ip, 0, sizeof ip);
        std::memset(model, 'Z', sizeof model);
        std::memset(mac, 0, sizeof mac);
    }
    // Times the whole library call so tests can bound how long the search listens.
    void run(int port = kPort) {
        const auto t0 = Clock::now();
        result = KVLP7000S_SearchDevice(ip, model, mac, port, &count);
        took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
    }
    // Model slots carry no terminator (bytes 10 onward keep their 'Z'), so exactly the 10 model
    // characters are taken.
    std::string modelAt(int k) const { return std::string(model[k], 10); }
    // ip -> how often it was listed
    std::map<std::string, int> ips() const {
        std::map<std::string, int> m;
        // std::max keeps a count left at -1 from looping; an address listed twice maps to 2.
        for (int k = 0; k < std::max(count, 0); ++k) ++m[ip[k]];
        return m;
    }
};

// Writes the header bytes 0–2, the model text at 5–14 and the MAC at 26–31 into a buffer of at
// least 32 bytes, then resizes: sizes below 32 cut fields off, larger sizes pad with zeros, so 32
// is the shortest reply holding every field.
Bytes searchReplyBytes(size_t size, uint8_t macLast) {
    // A full reply, cut to the size asked for.
    Bytes r(std::max<size_t>(size, 32), 0);
    r[0] = 0xAA, r[1] = 0x55, r[2] = 0x61;
    std::memcpy(r.data() + 5, "KVL-P7132S", 10);
    const uint8_t mac[6] = {0x02, 0x11, 0x2A, 0x3B, 0x4C, macLast};
    std::memcpy(r.data() + 26, mac, 6);
    r.resize(size);
    return r;
}

// Two modules answer directly and two by broadcast, one of them outside the local /24, so both
// reply paths reach the search.
TEST(NetnsSearch, FindsEveryModuleWithItsModelAndMac) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24", "10.9.0.12/24", "10.9.0.13/24", "10.20.0.5/24"});
    ASSERT_GE(link, 0);
    std::vector<Module> mods;
    mods.push_back(makeModule(lab, link, "KVL-P7141S", "10.9.0.11", kPort));
    mods.push_back(makeModule(lab, link, "KVL-P7132S", "10.9.0.12", kPort));
    mods.push_back(makeModule(lab, link, "KVL-P7174R", "10.9.0.13", kPort, ReplyTo::Broadcast));
    // In another subnet than the local address: it answers by broadcast.
    mods.push_back(makeModule(lab, link, "KVL-P7199S", "10.20.0.5", kPort, ReplyTo::Broadcast));
    // Checked only after setup, so the links and modules just made are inside the private
    // namespace.
    ASSERT_TRUE(lab.isolated());

    SearchResult r;
    r.run();
    // ASSERT rather than EXPECT, so the slot loop below never reads past what was filled.
    ASSERT_EQ(r.result, 4);
    EXPECT_EQ(r.count, 4);
    std::set<std::string> seen;
    for (int k = 0; k < 4; ++k) {
        // Reply order is not fixed, so each slot is matched to its module by sender address.
        const auto it = std::find_if(mods.begin(), mods.end(), [&](const Module& m) { return m.ip == r.ip[k]; });
        ASSERT_NE(it, mods.end()) << "unknown sender " << r.ip[k];
        seen.insert(r.ip[k]);
        EXPECT_EQ(r.modelAt(k), it->dev->model());
        EXPECT_EQ(std::string(r.mac[k]), macText(sim::UdpResponder::macOf(*it->dev)));
        // Bytes 10–31 of each filled model slot must keep the marker: the search copies only the
        // 10 model characters.
        for (int i = 10; i < 32; ++i) ASSERT_EQ(r.model[k][i], 'Z') << "slot " << k << " byte " << i;
    }
    EXPECT_EQ(seen.size(), 4u);
    // Slot 4 is the first past the count of 4 and must keep both markers.
    EXPECT_EQ(r.model[4][0], 'Z');  // no slot beyond the count is touched
    EXPECT_EQ(r.ip[4][0], 0);
    // One local address: about one second of silence after the last reply.
    EXPECT_GE(r.took.count(), 900);
    EXPECT_LT(r.took.count(), 3500);
}

// Both searches run at once on the same port; each must list both modules exactly once, including
// the broadcast reply, which both sockets receive.
TEST(NetnsSearch, SearchesAtTheSameTimeEachGetEveryReply) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24", "10.20.0.5/24"});
    ASSERT_GE(link, 0);
    Module a = makeModule(lab, link, "KVL-P7145S", "10.9.0.11", kPort);
    Module b = makeModule(lab, link, "KVL-P7146S", "10.20.0.5", kPort, ReplyTo::Broadcast);
    ASSERT_TRUE(lab.isolated());
    SearchResult r1, r2;
    std::thread t([&] { r2.run(); });
    r1.run();
    t.join();
    for (const SearchResult* r : {&r1, &r2}) {
        EXPECT_EQ(r->result, 2);
        EXPECT_EQ(r->ips(), (std::map<std::string, int>{{"10.20.0.5", 1}, {"10.9.0.11", 1}}));
    }
}

TEST(NetnsSearch, EveryLocalAddressSearchesAndADownInterfaceIsSkipped) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    // Link 0 with two local addresses, link 1 down, link 2 a network of its own.
    const int l0 = lab.addLink({"10.9.0.1/24", "10.9.0.2/24"}, {"10.9.0.11/24"});
    // Created down, so its address is still listed below but nothing is sent through it.
    const int l1 = lab.addLink({"10.8.0.1/24"}, {"10.8.0.11/24"}, /*up=*/false);
    const int l2 = lab.addLink({"10.7.0.1/24"}, {"10.7.0.11/24"});
    ASSERT_TRUE(l0 >= 0 && l1 >= 0 && l2 >= 0);
    std::vector<Module> mods;
    mods.push_back(makeModule(lab, l0, "KVL-P7166S", "10.9.0.11", kPort));
    mods.push_back(makeModule(lab, l1, "KVL-P7157S", "10.8.0.11", kPort));  // behind the down interface
    mods.push_back(makeModule(lab, l2, "KVL-P7178S", "10.7.0.11", kPort));
    ASSERT_TRUE(lab.isolated());

    // The down interface's address is listed, in the middle.
    std::vector<std::string> locals;
    // localAddresses yields addresses in network byte order, hence ntohl before formatting.
    for (const auto& a : kvl::udp::localAddresses()) locals.push_back(dotted(ntohl(a.ip)));
    EXPECT_EQ(locals, (std::vector<std::string>{"10.9.0.1", "10.9.0.2", "10.8.0.1", "10.7.0.1"}));

    SearchResult r;
    r.run();
    ASSERT_EQ(r.result, 3);
    EXPECT_EQ(r.count, 3);
    // Reachable from two local addresses: listed twice, in address order.
    EXPECT_STREQ(r.ip[0], "10.9.0.11");
    EXPECT_STREQ(r.ip[1], "10.9.0.11");
    EXPECT_STREQ(r.ip[2], "10.7.0.11");
    EXPECT_EQ(r.modelAt(2), "KVL-P7178S");
    // The module behind the down interface never saw a search; the one on link 0 answered once per
    // local address.
    EXPECT_EQ(mods[1].udp->searchesAnswered(), 0);
    EXPECT_EQ(mods[0].udp->searchesAnswered(), 2);
}

// The peer answers one search with seven datagrams: the five shorter than 32 bytes must be
// dropped, and only the 32-byte and 600-byte ones listed, in that order.
TEST(NetnsSearch, DatagramsTooShortForTheReplyFieldsAreNotModules) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24"});
    ASSERT_GE(link, 0);
    FakePeer peer(lab, link, kPort, [](int fd, const sockaddr_in& from, const Bytes&, const std::atomic<bool>&) {
        for (size_t size : {0, 5, 15, 26, 31}) sendTo(fd, from, searchReplyBytes(size, 0));
        sendTo(fd, from, searchReplyBytes(32, 0x5D));  // the shortest that holds every field
        sendTo(fd, from, searchReplyBytes(600, 0x5E)); // longer than the 256 bytes read
    });
    ASSERT_TRUE(lab.isolated());
    SearchResult r;
    r.run();
    ASSERT_EQ(r.result, 2);
    EXPECT_STREQ(r.ip[0], "10.9.0.11");
    EXPECT_STREQ(r.mac[0], "02-11-2a-3b-4c-5d");
    EXPECT_EQ(r.modelAt(0), "KVL-P7132S");
    EXPECT_STREQ(r.mac[1], "02-11-2a-3b-4c-5e");
    // The peer received exactly one search request.
    EXPECT_EQ(peer.requests(), 1);
}

// Junk arriving every 5 ms keeps resetting the one-second silence, so only the overall deadline
// kMaxWait can end the search.
TEST(NetnsSearch, AFloodingPeerCannotHoldTheSearch) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24", "10.9.0.12/24"});
    ASSERT_GE(link, 0);
    Module mod = makeModule(lab, link, "KVL-P7138S", "10.9.0.12", kPort);
    // Junk every few milliseconds, for as long as the test lets it.
    FakePeer peer(lab, link, kPort, [](int fd, const sockaddr_in& from, const Bytes&, const std::atomic<bool>& stop) {
        const auto end = Clock::now() + std::chrono::seconds(15);
        while (!stop && Clock::now() < end) {
            sendTo(fd, from, Bytes{1, 2, 3});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(lab.isolated());
    SearchResult r;
    r.run();
    EXPECT_EQ(r.result, 1);
    EXPECT_STREQ(r.ip[0], "10.9.0.12");
    // The junk kept the loop going past its one second of silence, and the
    // deadline ended it long before the peer stopped (15 s).
    EXPECT_GE(r.took.count(), 1500);
    // Upper bound: kMaxWait plus margin, far below the peer's 15 seconds.
    EXPECT_LT(r.took.count(), kvl::udp::kMaxWait.count() + 1500);
}

// 320 replies whose last MAC byte is uint8_t(i), wrapping to 0x00 from i = 256; only the first 256
// may be stored.
TEST(NetnsSearch, NoMoreThan256Slots) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24"});
    ASSERT_GE(link, 0);
    FakePeer peer(lab, link, kPort, [](int fd, const sockaddr_in& from, const Bytes&, const std::atomic<bool>& stop) {
        for (int i = 0; i < 320 && !stop; ++i) {
            sendTo(fd, from, searchReplyBytes(34, uint8_t(i)));
            if (i % 8 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let the reader keep up
        }
    });
    ASSERT_TRUE(lab.isolated());
    // Exactly 256 slots: anything written beyond would be caught by the sanitizers.
    auto r = std::make_unique<SearchResult>();
    r->run();
    EXPECT_EQ(r->result, 256);
    EXPECT_EQ(r->count, 256);
    // Slot 255 holds the reply sent with i = 255.
    EXPECT_STREQ(r->mac[255], "02-11-2a-3b-4c-ff");
    // Bounded well under the silence-driven times above, since the last 64 replies must not keep
    // the search listening.
    EXPECT_LT(r->took.count(), 2500);  // full: the search stops listening
}

// Each bad port must return 0 at once and reset count to 0 without sending; the peer on kPort
// would count a request if 65536 + kPort were truncated.
TEST(NetnsSearch, InvalidArgumentsSendNothing) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24"});
    ASSERT_GE(link, 0);
    // Listens where a port cut to 16 bits would land.
    FakePeer peer(lab, link, kPort, [](int, const sockaddr_in&, const Bytes&, const std::atomic<bool>&) {});
    ASSERT_TRUE(lab.isolated());
    SearchResult r;
    for (int port : {0, -1, 65536 + kPort}) {
        // Reset before each call so a count left over from the previous call cannot pass.
        r.count = 42;
        r.run(port);
        EXPECT_EQ(r.result, 0) << port;
        EXPECT_EQ(r.count, 0) << port;
        EXPECT_LT(r.took.count(), 200) << port;
    }
    int count = 42;
    // A null ip array is refused too, with count still written as 0.
    EXPECT_EQ(KVLP7000S_SearchDevice(nullptr, r.model, r.mac, kPort, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(peer.requests(), 0);
}

// A lab with no links leaves no local address; the search returns 0 without waiting.
TEST(NetnsSearch, NoLocalAddressFindsNothing) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    ASSERT_TRUE(lab.isolated());
    SearchResult r;
    r.count = 42;
    r.run();
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.count, 0);
    EXPECT_LT(r.took.count(), 200);
}

// ---- set-IP-by-MAC ----

TEST(NetnsSetIp, OnlyTheModuleWithTheMacTakesTheAddresses) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24", "10.20.0.5/24"});
    ASSERT_GE(link, 0);
    Module a = makeModule(lab, link, "KVL-P7141S", "10.9.0.11", kPort);
    Module b = makeModule(lab, link, "KVL-P7176S", "10.20.0.5", kPort, ReplyTo::Broadcast);  // other subnet
    const auto aBefore = sim::settings::networkRecord(*a.dev);
    const std::string macB = macText(sim::UdpResponder::macOf(*b.dev));
    std::string upper = macB;
    // Upper case, so the MAC match must ignore case.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    ASSERT_TRUE(lab.isolated());

    const auto t0 = Clock::now();
    EXPECT_EQ(KVLP7000S_SetNetworkInfo(upper.c_str(), "10.9.0.77", "255.255.255.000", "010.009.000.001", kPort), 1);
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(900));  // returns on the confirmation
    b.dev->tick();
    const auto rec = b.dev->fileRecord(1, 0, 13);
    EXPECT_EQ(rec[0], 0x0A09);
    EXPECT_EQ(rec[1], 0x004D);  // 10.9.0.77
    EXPECT_EQ(rec[2], 0xFFFF);
    EXPECT_EQ(rec[3], 0xFF00);  // 255.255.255.0
    EXPECT_EQ(rec[4], 0x0A09);
    EXPECT_EQ(rec[5], 0x0001);  // 10.9.0.1, leading zeros read as decimal
    EXPECT_EQ(b.udp->setIpAccepted(), 1);
    // The module with the other MAC keeps its network record and accepted nothing.
    EXPECT_EQ(sim::settings::networkRecord(*a.dev), aBefore);
    EXPECT_EQ(a.udp->setIpAccepted(), 0);

    // Nobody has this MAC: 0 after a second of silence.
    const auto t1 = Clock::now();
    // No confirmation comes, so the call waits out about a second of silence and returns 0.
    EXPECT_EQ(KVLP7000S_SetNetworkInfo("02-00-00-00-00-01", "10.9.0.78", "255.255.255.0", "10.9.0.1", kPort), 0);
    EXPECT_GE(Clock::now() - t1, std::chrono::milliseconds(900));
}

TEST(NetnsSetIp, InvalidTextsSendNothing) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24"});
    ASSERT_GE(link, 0);
    // Confirms any request, so a bad case that was sent anyway would return 1 and raise
    // requests().
    FakePeer peer(lab, link, kPort, [](int fd, const sockaddr_in& from, const Bytes&, const std::atomic<bool>&) {
        sendTo(fd, from, Bytes{0xAA, 0x55, 0x62, 0x00, 0x08, 0x01, 0, 0});
    });
    ASSERT_TRUE(lab.isolated());
    struct Case { const char *mac, *ip, *mask, *gw; int port; };
    const Case cases[] = {
        {"02-11-2a-3b-4c-5d", "10.9.0.300", "255.255.255.0", "10.9.0.1", kPort},
        {"02-11-2a-3b-4c", "10.9.0.3", "255.255.255.0", "10.9.0.1", kPort},
        {"02:11:2a:3b:4c:5d", "10.9.0.3", "255.255.255.0", "10.9.0.1", kPort},
        {"02-11-2a-3b-4c-5d", "10.9.0.3", "255.255.255.0", "", kPort},
        {"02-11-2a-3b-4c-5d", "10.9.0.3", "255.255.255", "10.9.0.1", kPort},
        {"02-11-2a-3b-4c-5d", "10.9.0.3 ", "255.255.255.0", "10.9.0.1", kPort},
        {"02-11-2a-3b-4c-5d", "167772419", "255.255.255.0", "10.9.0.1", kPort},  // inet_addr would take it
        {nullptr, "10.9.0.3", "255.255.255.0", "10.9.0.1", kPort},
        {"02-11-2a-3b-4c-5d", "10.9.0.3", nullptr, "10.9.0.1", kPort},
        {"02-11-2a-3b-4c-5d", "10.9.0.3", "255.255.255.0", "10.9.0.1", 0},
        {"02-11-2a-3b-4c-5d", "10.9.0.3", "255.255.255.0", "10.9.0.1", 65536 + kPort},
    };
    for (const auto& c : cases) {
        const auto t0 = Clock::now();
        // Each case has one invalid field or port; all must be refused locally and quickly.
        EXPECT_EQ(KVLP7000S_SetNetworkInfo(c.mac, c.ip, c.mask, c.gw, c.port), 0) << (c.ip ? c.ip : "null");
        EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(500));  // refused at once
    }
    // A valid one goes out (so the peer could have seen the others).
    EXPECT_EQ(KVLP7000S_SetNetworkInfo("02-11-2a-3b-4c-5d", "10.9.0.3", "255.255.255.0", "10.9.0.1", kPort), 1);
    // Only the final valid call reached the peer.
    EXPECT_EQ(peer.requests(), 1);
}

TEST(NetnsSetIp, AcceptsOnlyAConfirmationWhoseTestedBytesArrived) {
    NETLAB_REQUIRE_ISOLATION();
    struct Case {
        const char* name;
        std::vector<Bytes> replies;
        int result;
    };
    const Case cases[] = {
        {"refusal", {{0xAA, 0x55, 0x62, 0x00, 0x08, 0x00, 0x12, 0x34}}, 0},
        {"other command", {{0xAA, 0x55, 0x61, 0x00, 0x08, 0x01, 0x12, 0x34}}, 0},
        {"byte 5 missing", {{0xAA, 0x55, 0x62, 0x00, 0x08}}, 0},
        // A full datagram first, then a short one: the short one's missing
        // byte 5 must not be taken from the earlier datagram.
        {"short after long", {{0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, {0xAA, 0x55, 0x62}}, 0},
        {"empty", {{}}, 0},
        {"accepted after junk", {{0xAA, 0x55, 0x62, 0x00, 0x08, 0x00}, {0xAA, 0x55, 0x62, 0xFF, 0xFF, 0x01}}, 1},
        {"six bytes suffice", {{0xAA, 0x55, 0x62, 0x00, 0x00, 0x01}}, 1},
    };
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24"});
    ASSERT_GE(link, 0);
    // Atomic because the peer's callback reads the case on its own thread while the loop swaps it.
    std::atomic<const Case*> current{nullptr};
    FakePeer peer(lab, link, kPort, [&](int fd, const sockaddr_in& from, const Bytes& req, const std::atomic<bool>&) {
        // Only 25-byte requests are answered, so nothing but the set-IP request gets the case's
        // replies.
        if (req.size() != 25) return;
        for (const Bytes& r : current.load()->replies) sendTo(fd, from, r);
    });
    ASSERT_TRUE(lab.isolated());
    for (const Case& c : cases) {
        // Stored before each call, so the replies match the case being checked.
        current.store(&c);
        EXPECT_EQ(KVLP7000S_SetNetworkInfo("02-11-2a-3b-4c-5d", "10.9.0.3", "255.255.255.0", "10.9.0.1", kPort), c.result)
            << c.name;
    }
}

TEST(NetnsSetIp, AFloodingPeerCannotHoldTheCall) {
    NETLAB_REQUIRE_ISOLATION();
    Lab lab;
    const int link = lab.addLink({"10.9.0.1/24"}, {"10.9.0.11/24"});
    ASSERT_GE(link, 0);
    // Refusals every 5 ms: none is a confirmation, and their steady arrival must not keep the call
    // waiting beyond kMaxWait.
    FakePeer peer(lab, link, kPort, [](int fd, const sockaddr_in& from, const Bytes&, const std::atomic<bool>& stop) {
        const auto end = Clock::now() + std::chrono::seconds(15);
        while (!stop && Clock::now() < end) {
            sendTo(fd, from, Bytes{0xAA, 0x55, 0x62, 0x00, 0x08, 0x00, 0x00, 0x00});
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    ASSERT_TRUE(lab.isolated());
    const auto t0 = Clock::now();
    EXPECT_EQ(KVLP7000S_SetNetworkInfo("02-11-2a-3b-4c-5d", "10.9.0.3", "255.255.255.0", "10.9.0.1", kPort), 0);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0);
    // At least 1.5 s shows the refusals kept it listening; the upper bound shows the deadline
    // still ended it.
    EXPECT_GE(took.count(), 1500);
    EXPECT_LT(took.count(), kvl::udp::kMaxWait.count() + 1500);
}

}  // namespace
