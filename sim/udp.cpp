/*
 * Answers a module's UDP discovery protocol. A background thread waits on the socket and a stop
 * eventfd and passes each datagram to answer(), which checks header, length and CRC. A search gets
 * back the model, IP, mask and MAC; a set-IP that names this module's MAC stores the new addresses
 * and is confirmed. answer() holds the device mutex while it reads or changes settings. The
 * constructor leaves fd_ at -1 and starts no thread if any setup step fails.
 */
#include "udp.h"

#include "settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace sim {

namespace {

constexpr uint8_t kHdr0 = 0xAA, kHdr1 = 0x55, kSearch = 0x61, kSetIp = 0x62;
constexpr size_t kSearchLen = 7, kSetIpLen = 25, kSearchReplyLen = 34;

// Writes the final size, including the two CRC bytes still to come, big-endian into bytes 3-4,
// then appends the CRC low byte first. For example, the 32-byte search body gets 00 22 (34), and
// the 6-byte set-IP body gets 00 08.
void closeCrc(std::vector<uint8_t>& p) {
    p[3] = uint8_t((p.size() + 2) >> 8);
    p[4] = uint8_t(p.size() + 2);
    const uint16_t crc = udpCrc16(p.data(), p.size());
    p.push_back(uint8_t(crc));
    p.push_back(uint8_t(crc >> 8));
}

// A request as a module takes it: header, length field equal to the size,
// CRC over everything before it, low-order byte first.
bool wellFormed(const uint8_t* d, size_t len) {
    if (len < 7 || d[0] != kHdr0 || d[1] != kHdr1) return false;
    // A search must therefore also carry 00 07 here, since answer() requires exactly 7 bytes.
    if (size_t(d[3] << 8 | d[4]) != len) return false;
    const uint16_t crc = udpCrc16(d, len - 2);
    return d[len - 2] == uint8_t(crc) && d[len - 1] == uint8_t(crc >> 8);
}

}  // namespace

// Reflected polynomial 0xA001, start value 0xFFFF, no final xor; zero bytes give 0xFFFF.
uint16_t udpCrc16(const uint8_t* bytes, size_t length) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

std::array<uint8_t, 6> UdpResponder::macOf(Device& dev) {
    auto mac = settings::mac(dev);  // bytes 12-17 of file 1 record 0
    // An all-zero record counts as no stored MAC.
    if (mac == std::array<uint8_t, 6>{}) mac = macForAddress(dev.listenIp(), dev.listenPort());
    return mac;
}

std::optional<std::vector<uint8_t>> UdpResponder::answer(Device& dev, const uint8_t* d, size_t len) {
    if (!wellFormed(d, len)) return std::nullopt;
    // Locked only after the cheap format check, so malformed traffic never waits on the device.
    std::lock_guard g(dev.mutex());
    const auto mac = macOf(dev);
    if (d[2] == kSearch && len == kSearchLen) {
        const auto rec = settings::networkRecord(dev);
        // Bytes 23-25 stay zero; the CRC is added by closeCrc.
        std::vector<uint8_t> r(kSearchReplyLen - 2, 0);
        r[0] = kHdr0, r[1] = kHdr1, r[2] = kSearch;
        std::string model = dev.model();
        model.resize(10, ' ');
        std::memcpy(r.data() + 5, model.data(), 10);
        // The record's first 8 bytes fill bytes 15-22.
        std::memcpy(r.data() + 15, rec.data(), 8);  // IP and mask
        std::memcpy(r.data() + 26, mac.data(), 6);
        closeCrc(r);
        return r;
    }
    if (d[2] == kSetIp && len == kSetIpLen) {
        // Bytes 17-22 name the target MAC; a mismatch gets no reply, so only the addressed module
        // answers a broadcast.
        if (std::memcmp(d + 17, mac.data(), 6) != 0) return std::nullopt;  // for another module
        // New IP at bytes 5-8, mask at 9-12, gateway at 13-16.
        settings::setAddresses(dev, d + 5, d + 9, d + 13);  // IP, mask, gateway; MAC and ports stay
        std::vector<uint8_t> r{kHdr0, kHdr1, kSetIp, 0, 0, 1};
        closeCrc(r);
        return r;
    }
    return std::nullopt;
}

UdpResponder::UdpResponder(Device& dev, uint32_t bindIp, uint16_t port, ReplyTo replyTo)
    : dev_(dev), replyTo_(replyTo), wildcard_(bindIp == INADDR_ANY) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // Only the wildcard socket shares its port.
    if (wildcard_) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(bindIp);
    a.sin_port = htons(port);
    socklen_t alen = sizeof a;
    // getsockname reads back the port the system chose when 0 was asked.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &alen) != 0) {
        ::close(fd);
        return;
    }
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        ::close(fd);
        return;
    }
    // fd_ is set only after every step succeeds, and the thread starts last so run() sees both
    // descriptors.
    fd_ = fd;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { run(); });
}

UdpResponder::~UdpResponder() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        // Makes stopFd_ readable, which ends run()'s poll.
        [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    if (stopFd_ >= 0) ::close(stopFd_);
}

void UdpResponder::run() {
    for (;;) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // Waits without time-out; an interrupted poll retries, while any other error ends the
        // thread.
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // A stop request wins over a pending datagram.
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        uint8_t buf[512];
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        // Datagrams longer than 512 bytes arrive cut and then fail the length check.
        const ssize_t n = ::recvfrom(fd_, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &flen);
        if (n <= 0) continue;
        auto reply = answer(dev_, buf, size_t(n));
        if (!reply) continue;
        // Counts answered requests only; answer() replies only to searches and set-IPs, so byte 2
        // tells them apart.
        if (buf[2] == kSearch) ++searches_;
        else ++setIps_;

        sockaddr_in to = from;
        if (replyTo_ == ReplyTo::Broadcast) to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        iovec iov{reply->data(), reply->size()};
        msghdr msg{};
        msg.msg_name = &to;
        msg.msg_namelen = sizeof to;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        const uint32_t source = dev_.listenIp();
        // IP_PKTINFO's ipi_spec_dst sets the reply's source address on a wildcard socket.
        if (wildcard_ && source != 0) {
            // Answer from the module's own address, as a module would.
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            cmsghdr* c = CMSG_FIRSTHDR(&msg);
            c->cmsg_level = IPPROTO_IP;
            c->cmsg_type = IP_PKTINFO;
            c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
            in_pktinfo info{};
            info.ipi_spec_dst.s_addr = htonl(source);
            std::memcpy(CMSG_DATA(c), &info, sizeof info);
        }
        // If sending with a chosen source fails, the reply is sent once more and the system picks
        // the source.
        if (::sendmsg(fd_, &msg, MSG_NOSIGNAL) < 0 && msg.msg_control) {
            msg.msg_control = nullptr;
            msg.msg_controllen = 0;
            ::sendmsg(fd_, &msg, MSG_NOSIGNAL);
        }
    }
}

}  // namespace sim
