// The simulator's TCP server, seen from a plain socket client: framing,
// several modules at once, the request log, faults on the wire, restarts.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "server.h"

using Bytes = std::vector<uint8_t>;

namespace {

// Opens one TCP connection in the constructor and keeps it for the object's life, with no
// reconnect; connected() is the only record of whether connect succeeded.
class Client {
public:
    Client(const std::string& addr, uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, addr.c_str(), &sa.sin_addr);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    }
    ~Client() { close(fd_); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL makes a send to a peer that has closed fail with an error instead of raising
    // SIGPIPE, so the assertion reports it rather than the process ending.
    void send(const Bytes& b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), MSG_NOSIGNAL), ssize_t(b.size())); }
    // Reads up to n bytes within timeoutMs; stops early at end of stream.
    Bytes read(size_t n, int timeoutMs = 1000) {
        Bytes out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (out.size() < n) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            // The deadline covers the whole call, not each recv, so a slow trickle still ends
            // after timeoutMs with whatever has arrived.
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            // A poll time-out or error ends the read without setting eof_; only recv returning
            // zero or less marks the end of the stream.
            if (poll(&p, 1, int(left)) <= 0) break;
            uint8_t buf[4096];
            // The recv is capped at the bytes still wanted, so anything past n stays in the socket
            // for the next read; the split and duplicate checks rely on this when they read 4 then
            // 9, or 13 then 13.
            const ssize_t r = recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
            if (r <= 0) {
                eof_ = true;
                break;
            }
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }
    bool eof() const { return eof_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
};

// Read 2 holding registers at 0x10, transaction id 0x0102.
const Bytes kReadTwo = {0x01, 0x02, 0, 0, 0, 6, 0, 3, 0, 0x10, 0, 2};

}  // namespace

// The reply echoes transaction id 0x0102, sets the length field to 7 (unit, function code, byte
// count and four data bytes), a byte count of 4, then the registers high byte first: 0xCA 0xFE,
// 0x00 0x01.
TEST(SimServer, AnswersAndLogsEveryRequest) {
    sim::Module m("KVL-P7142S");
    ASSERT_TRUE(m.start()) << m.error();
    EXPECT_NE(m.port(), 0);
    m.device().setHolding(0x10, 0xCAFE);
    m.device().setHolding(0x11, 0x0001);
    Client c("127.0.0.1", m.port());
    ASSERT_TRUE(c.connected());
    c.send(kReadTwo);
    EXPECT_EQ(c.read(13), (Bytes{0x01, 0x02, 0, 0, 0, 7, 0, 3, 4, 0xCA, 0xFE, 0, 1}));
    // Two requests in one write are two frames.
    Bytes two = kReadTwo;
    two.insert(two.end(), kReadTwo.begin(), kReadTwo.end());
    c.send(two);
    // 26 bytes is two 13-byte replies, one for each request in the single write.
    EXPECT_EQ(c.read(26).size(), 26u);
    // Three frames: the single request first, then the two from the combined write; lastFrame is a
    // copy of kReadTwo.
    ASSERT_TRUE(m.waitForFrames(3, 1000));
    EXPECT_EQ(m.frames().size(), 3u);
    EXPECT_EQ(m.lastFrame(), kReadTwo);
    m.clearFrames();
    EXPECT_EQ(m.frameCount(), 0u);
    // With the log cleared and nothing sent, a wait for one frame must time out.
    EXPECT_FALSE(m.waitForFrames(1, 20));
}

TEST(SimServer, SeveralModulesAtOnce) {
    sim::Module a("KVL-P7141S", "127.0.0.1"), b("KVL-P7157S", "127.0.0.2"), c("KVL-P7199S", "127.0.0.2");
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start()) << b.error();
    ASSERT_TRUE(c.start());
    EXPECT_NE(b.port(), c.port());
    EXPECT_EQ(b.device().listenIp(), 0x7f000002u);
    // The reply is 39 bytes: a 6-byte header, the unit, four bytes of function code, lengths and
    // type, then 28 bytes of version text whose first 10 bytes, at offset 11, must be the model.
    const Bytes readVersion = {0, 0, 0, 0, 0, 10, 0, 0x14, 7, 6, 0, 0, 0, 0, 0, 14};
    for (sim::Module* m : {&a, &b, &c}) {
        Client cl(m->address(), m->port());
        ASSERT_TRUE(cl.connected());
        cl.send(readVersion);
        const Bytes r = cl.read(6 + 1 + 4 + 28);
        ASSERT_EQ(r.size(), 39u);
        EXPECT_EQ(std::string(r.begin() + 11, r.begin() + 21), m->device().model());
    }
    // Another module cannot take an address and port in use.
    sim::Module clash("KVL-P7142S", "127.0.0.1", a.port());
    EXPECT_FALSE(clash.start());
    sim::Module outside("KVL-P7142S", "10.0.0.1");
    EXPECT_FALSE(outside.start());
}

// Each inject changes only the replies that follow it; one connection carries every case, so each
// case must read its whole reply before the next begins.
TEST(SimServer, FaultsOnTheWire) {
    sim::Module m("KVL-P7142S");
    ASSERT_TRUE(m.start());
    Client c("127.0.0.1", m.port());
    ASSERT_TRUE(c.connected());

    m.inject(sim::Fault::exception(2));
    c.send(kReadTwo);
    // The exception reply is 9 bytes: length field 3, function code 3 with its high bit set
    // (0x83), exception code 2.
    EXPECT_EQ(c.read(9), (Bytes{1, 2, 0, 0, 0, 3, 0, 0x83, 2}));

    m.inject(sim::Fault::noReply());
    c.send(kReadTwo);
    EXPECT_TRUE(c.read(1, 100).empty());

    m.inject(sim::Fault::wrongTransactionId());
    c.send(kReadTwo);
    Bytes r = c.read(13);
    ASSERT_EQ(r.size(), 13u);
    // The reply keeps its 13-byte size; only the first two bytes, the transaction id, differ from
    // the request's.
    EXPECT_NE(Bytes(r.begin(), r.begin() + 2), (Bytes{1, 2}));

    m.inject(sim::Fault::wrongFunctionCode());
    c.send(kReadTwo);
    r = c.read(13);
    ASSERT_EQ(r.size(), 13u);
    // Byte 7 is the function code, which would be 3 in a normal reply.
    EXPECT_NE(r[7], 3);

    m.inject(sim::Fault::wrongByteCount());
    c.send(kReadTwo);
    r = c.read(14);
    ASSERT_EQ(r.size(), 14u);
    // The byte count claims 5 instead of 4, and the length field grows to match it: 1 + 1 + 1 + 5
    // = 8, making 14 bytes on the wire.
    EXPECT_EQ(r[5], 8);
    EXPECT_EQ(r[8], 5);

    m.inject(sim::Fault::oversize(1000));
    c.send(kReadTwo);
    r = c.read(1006);
    ASSERT_EQ(r.size(), 1006u);
    // The length field reads 1000, and 6 header bytes plus 1000 give the 1006 read here.
    EXPECT_EQ(r[4] << 8 | r[5], 1000);

    m.inject(sim::Fault::late(150));
    const auto t0 = std::chrono::steady_clock::now();
    c.send(kReadTwo);
    EXPECT_EQ(c.read(13).size(), 13u);
    // The lower bound of 140 ms, not 150, leaves room for timer slack on the 150 ms delay.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(140));

    m.inject(sim::Fault::split(4, 30));
    c.send(kReadTwo);
    // The first read asks for exactly 4 bytes and gets them; the remaining 9 arrive after the 30
    // ms pause.
    EXPECT_EQ(c.read(4).size(), 4u);
    EXPECT_EQ(c.read(9).size(), 9u);

    m.inject(sim::Fault::unsolicited(50, 1));
    c.send(kReadTwo);
    // 33 bytes is three 11-byte lengths; a first byte of 0xBE, not the request's 0x01, shows that
    // something other than the reply comes first.
    r = c.read(11 * 3);
    ASSERT_EQ(r.size(), 33u);
    EXPECT_EQ(r[0], 0xBE);

    // Times: a fault may last for several requests.
    c.read(100000, 200);  // the rest of the stream
    m.inject(sim::Fault::noReply(2));
    c.send(kReadTwo);
    c.send(kReadTwo);
    c.send(kReadTwo);
    // Three requests, the first two unanswered: within 300 ms only one 13-byte reply arrives.
    EXPECT_EQ(c.read(26, 300).size(), 13u);

    // A reply twice, in one write or the copy later; a backlog of frames
    // nobody asked for before the reply.
    m.inject(sim::Fault::duplicate());
    c.send(kReadTwo);
    r = c.read(26);
    ASSERT_EQ(r.size(), 26u);
    // The two 13-byte halves must be identical.
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 13), Bytes(r.begin() + 13, r.end()));
    // Given a delay, the copy arrives as a second 13-byte read.
    m.inject(sim::Fault::duplicate(30));
    c.send(kReadTwo);
    EXPECT_EQ(c.read(13).size(), 13u);
    EXPECT_EQ(c.read(13).size(), 13u);
    m.inject(sim::Fault::burst(3));
    c.send(kReadTwo);
    // Three unrequested 11-byte frames come before the 13-byte reply, 33 + 13 = 46, so the reply's
    // transaction id sits at offsets 33 and 34.
    r = c.read(3 * 11 + 13);
    ASSERT_EQ(r.size(), 46u);
    EXPECT_EQ(r[0], 0xBE);
    EXPECT_EQ(Bytes(r.begin() + 33, r.begin() + 35), (Bytes{1, 2}));

    // A stall: the replies to every request meanwhile come after it, together.
    m.inject(sim::Fault::stall(150));
    const auto s0 = std::chrono::steady_clock::now();
    c.send(kReadTwo);
    c.send(kReadTwo);
    // During the stall nothing comes back within 60 ms, although two requests are waiting.
    EXPECT_TRUE(c.read(1, 60).empty());
    c.send(kReadTwo);
    // 39 bytes is the three replies of 13 bytes, delivered together once the stall ends.
    EXPECT_EQ(c.read(39).size(), 39u);
    EXPECT_GE(std::chrono::steady_clock::now() - s0, std::chrono::milliseconds(140));
    // Waits for the server to report its requests handled before checking that a new request is
    // answered within 100 ms.
    EXPECT_TRUE(m.waitUntilHandled(1000));
    c.send(kReadTwo);  // and then it answers at once again
    EXPECT_EQ(c.read(13, 100).size(), 13u);

    m.inject(sim::Fault::headerOnlyThenClose());
    c.send(kReadTwo);
    // Only the 6-byte header arrives, and then the end of the stream.
    EXPECT_EQ(c.read(13).size(), 6u);
    EXPECT_TRUE(c.eof());
}

TEST(SimServer, CloseAcceptOnlyAndRestart) {
    sim::Module m("KVL-P7142S");
    ASSERT_TRUE(m.start());
    {
        Client c("127.0.0.1", m.port());
        // connect can return before the server has accepted, so this waits until the server counts
        // the connection before arming the fault.
        ASSERT_TRUE(m.waitForOpenConnections(1, 1000));
        m.inject(sim::Fault::closeConnection());
        c.send(kReadTwo);
        // No reply and end of stream; the server's count of open connections then drops back to
        // zero.
        EXPECT_TRUE(c.read(1).empty());
        EXPECT_TRUE(c.eof());
        EXPECT_TRUE(m.waitForOpenConnections(0, 1000));
    }
    {
        m.setAcceptOnly(true);
        m.clearFrames();
        Client c("127.0.0.1", m.port());
        ASSERT_TRUE(c.connected());
        c.send(kReadTwo);
        // Accept-only: the connection stays open, nothing is answered within 150 ms, and no frame
        // is logged.
        EXPECT_TRUE(c.read(1, 150).empty());
        EXPECT_FALSE(c.eof());
        EXPECT_EQ(m.frameCount(), 0u);
        m.setAcceptOnly(false);
    }
    // The client closed at the end of the block; the count must reach zero so that the restart
    // case can wait for exactly two.
    EXPECT_TRUE(m.waitForOpenConnections(0, 1000));
    {
        // A restart: the reply to the request that caused it goes out, then
        // every connection of the module closes.
        Client a("127.0.0.1", m.port()), b("127.0.0.1", m.port());
        ASSERT_TRUE(m.waitForOpenConnections(2, 1000));
        // The restart is only armed here; a's next request triggers it, so a gets its full 13-byte
        // reply and then end of stream, while b gets end of stream with no bytes.
        m.device().requestRestart();
        a.send(kReadTwo);
        // Asking for 14 bytes lets read reach the close after the 13-byte reply and set eof.
        EXPECT_EQ(a.read(14).size(), 13u);
        EXPECT_TRUE(a.eof());
        EXPECT_TRUE(b.read(1).empty());
        EXPECT_TRUE(b.eof());
        EXPECT_TRUE(m.waitForOpenConnections(0, 1000));
    }
    // After stop the module is no longer running, and a new connection to its former port fails.
    m.stop();
    EXPECT_FALSE(m.running());
    Client late("127.0.0.1", m.port());
    EXPECT_FALSE(late.connected());
}
