// UDP search and set-IP-by-MAC.
//
// Both requests go to the limited broadcast address 255.255.255.255.  The
// search sends from each local IPv4 address in turn, on a socket of its own
// for each, and lists every datagram that answers as a module; set-IP-by-MAC
// sends its request through every local address on one socket and waits for
// the module's confirmation.  Each socket is bound to the wildcard address on
// a free port, so that a module that answers by broadcast (as it must when its
// own address lies in another subnet) reaches it as well as one that answers
// the sender; the source address and interface of each request are chosen
// per packet (IP_PKTINFO).  Neither export keeps state or takes a lock.
#include "KVLP7000S.h"

#include "addrparse.h"
#include "crc16.h"
#include "search_internal.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kvl::udp {

namespace {

using Clock = std::chrono::steady_clock;

class Socket {
public:
    Socket() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

    // Broadcast allowed, bound to the wildcard address on a free port.
    bool prepare() {
        if (fd_ < 0) return false;
        int on = 1;
        if (::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) return false;
        // Room for a burst of replies from many modules at once (the system
        // may grant less; that is no reason to give up).
        int room = 1 << 20;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_ANY);
        any.sin_port = 0;
        return ::bind(fd_, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0;
    }

    // Sends the packet to 255.255.255.255:port from the local address, out of
    // its interface.  False when it did not go out whole (interface down, ...).
    bool broadcastFrom(const LocalAddress& from, const std::vector<uint8_t>& packet, uint16_t port) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        to.sin_port = htons(port);
        iovec iov{const_cast<uint8_t*>(packet.data()), packet.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr msg{};
        msg.msg_name = &to;
        msg.msg_namelen = sizeof to;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = int(from.ifindex);
        info.ipi_spec_dst.s_addr = from.ip;
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
        ssize_t n;
        do {
            n = ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n == ssize_t(packet.size());
    }

    // Waits for the next datagram until `end`.  Its length (at most `cap`
    // bytes are kept), or -1 when the time is up or the socket fails.
    ssize_t receive(uint8_t* buf, size_t cap, sockaddr_in& from, Clock::time_point end) {
        for (;;) {
            const auto now = Clock::now();
            if (now >= end) return -1;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
            pollfd p{fd_, POLLIN, 0};
            const int r = ::poll(&p, 1, int(left));
            if (r < 0 && errno != EINTR) return -1;
            if (r <= 0) continue;
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(fd_, buf, cap, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
            if (n >= 0) return n;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        }
    }

private:
    int fd_;
};

void putCrc(std::vector<uint8_t>& packet) {
    const uint16_t crc = Crc16Modbus(packet.data(), packet.size());
    packet.push_back(uint8_t(crc));
    packet.push_back(uint8_t(crc >> 8));
}

bool validPort(int port) { return port >= 1 && port <= 65535; }

void printIpv4(char* out, size_t size, uint32_t netOrder) {
    const uint32_t h = ntohl(netOrder);
    std::snprintf(out, size, "%d.%d.%d.%d", int(h >> 24), int(h >> 16 & 0xFF), int(h >> 8 & 0xFF), int(h & 0xFF));
}

}  // namespace

std::vector<LocalAddress> localAddresses() {
    std::vector<LocalAddress> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* p = list; p && out.size() < size_t(kMaxLocalAddresses); p = p->ifa_next) {
        if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
        if (p->ifa_flags & IFF_LOOPBACK) continue;
        LocalAddress a;
        a.ip = reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr;
        a.ifname = p->ifa_name ? p->ifa_name : "";
        // An alias label ("eth0:1") names the interface before the colon.
        const std::string dev = a.ifname.substr(0, a.ifname.find(':'));
        a.ifindex = ::if_nametoindex(dev.c_str());
        out.push_back(std::move(a));
    }
    ::freeifaddrs(list);
    return out;
}

std::vector<uint8_t> searchRequest() {
    std::vector<uint8_t> p{kMagic0, kMagic1, kSearchCommand, 0, uint8_t(kSearchRequestSize)};
    putCrc(p);
    return p;
}

bool setIpRequest(const char* mac, const char* ip, const char* mask, const char* gateway, std::vector<uint8_t>& out) {
    uint8_t m[6], a[4], k[4], g[4];
    if (!ParseMacStrict(mac, kMacTextSize, m) || !ParseIPv4Strict(ip, kIpTextSize, a) ||
        !ParseIPv4Strict(mask, kIpTextSize, k) || !ParseIPv4Strict(gateway, kIpTextSize, g))
        return false;
    std::vector<uint8_t> p{kMagic0, kMagic1, kSetIpCommand, 0, uint8_t(kSetIpRequestSize)};
    p.insert(p.end(), a, a + 4);
    p.insert(p.end(), k, k + 4);
    p.insert(p.end(), g, g + 4);
    p.insert(p.end(), m, m + 6);
    putCrc(p);
    out = std::move(p);
    return true;
}

}  // namespace kvl::udp

using namespace kvl::udp;

extern "C" {

static int SearchDevice(char ipList[][16], char modelList[][32], char macList[][20], int udpPort, int* count) {
    if (count) *count = 0;
    if (!ipList || !modelList || !macList || !validPort(udpPort)) return 0;
    const std::vector<uint8_t> request = searchRequest();
    int k = 0;
    for (const LocalAddress& local : localAddresses()) {
        if (k >= kMaxModules) break;
        // An address whose socket cannot be set up or cannot send (its
        // interface is down, ...) is skipped; the others are still searched.
        Socket s;
        if (!s.prepare() || !s.broadcastFrom(local, request, uint16_t(udpPort))) continue;
        const auto hardEnd = Clock::now() + kMaxWait;
        auto silenceEnd = Clock::now() + kSilence;
        while (k < kMaxModules) {
            uint8_t buf[kMaxDatagram];
            sockaddr_in from{};
            const ssize_t n = s.receive(buf, sizeof buf, from, std::min(silenceEnd, hardEnd));
            if (n < 0) break;
            silenceEnd = Clock::now() + kSilence;
            if (size_t(n) < kSearchReplyMinSize || from.sin_family != AF_INET) continue;  // not a module
            printIpv4(ipList[k], 16, from.sin_addr.s_addr);
            std::memcpy(modelList[k], buf + kModelOffset, kModelLength);
            const uint8_t* mac = buf + kMacOffset;
            std::snprintf(macList[k], 20, "%02x-%02x-%02x-%02x-%02x-%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                          mac[5]);
            ++k;
        }
    }
    if (count) *count = k;
    return k;
}

static int SetNetworkInfo(const char* mac, const char* ip, const char* mask, const char* gateway, int udpPort) {
    std::vector<uint8_t> request;
    if (!validPort(udpPort) || !setIpRequest(mac, ip, mask, gateway, request)) return 0;
    Socket s;
    if (!s.prepare()) return 0;
    int sent = 0;
    for (const LocalAddress& local : localAddresses())
        if (s.broadcastFrom(local, request, uint16_t(udpPort))) ++sent;
    if (sent == 0) return 0;
    const auto hardEnd = Clock::now() + kMaxWait;
    auto silenceEnd = Clock::now() + kSilence;
    for (;;) {
        uint8_t buf[kMaxDatagram];
        sockaddr_in from{};
        const ssize_t n = s.receive(buf, sizeof buf, from, std::min(silenceEnd, hardEnd));
        if (n < 0) return 0;
        silenceEnd = Clock::now() + kSilence;
        // Only bytes that arrived are tested.
        if (size_t(n) >= kSetIpReplyMinSize && buf[0] == kMagic0 && buf[1] == kMagic1 && buf[2] == kSetIpCommand &&
            buf[5] == 1)
            return 1;
    }
}

// Nothing is thrown across the library's interface: running out of memory
// on the way is a plain failure.
KVL_API int KVLP7000S_SearchDevice(char ipList[][16], char modelList[][32], char macList[][20], int udpPort,
                                   int* count) {
    try {
        return SearchDevice(ipList, modelList, macList, udpPort, count);
    } catch (...) {
        if (count) *count = 0;
        return 0;
    }
}

KVL_API int KVLP7000S_SetNetworkInfo(const char* mac, const char* ip, const char* mask, const char* gateway,
                                     int udpPort) {
    try {
        return SetNetworkInfo(mac, ip, mask, gateway, udpPort);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
