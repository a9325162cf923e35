// A private network for tests that broadcast: the test process moves into a
// network namespace of its own at start (netns_main.cpp), and a Lab joins it
// by veth pairs to further namespaces, one per link, where simulated modules
// answer.  Nothing sent inside can reach this machine's own interfaces.
#pragma once

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device.h"
#include "udp.h"

namespace netlab {

// Set up by main() before anything else runs.
void enterPrivateNamespace();
// Empty when this process runs in a namespace of its own.  Otherwise why not.
const std::string& notIsolatedReason();
bool isRoot();

// First statement of every test that sends: skips when not root (namespaces
// need root), fails when the process could not be isolated.
#define NETLAB_REQUIRE_ISOLATION()                                                              \
    do {                                                                                        \
        if (!::netlab::isRoot())                                                                \
            GTEST_SKIP() << "needs root to create network namespaces (CI runs these as root)";  \
        ASSERT_TRUE(::netlab::notIsolatedReason().empty()) << ::netlab::notIsolatedReason();    \
    } while (0)

uint32_t ipv4(const char* dotted);  // host byte order
std::string dotted(uint32_t hostOrder);

class Lab {
public:
    Lab();
    ~Lab();
    Lab(const Lab&) = delete;
    Lab& operator=(const Lab&) = delete;

    // A veth pair "kva<n>" (here, with the local addresses, e.g. "10.9.0.1/24")
    // and "kvb<n>" in a new namespace of its own (with the modules'
    // addresses).  With up = false the local end stays down.  Returns n.
    int addLink(const std::vector<std::string>& localCidrs, const std::vector<std::string>& peerCidrs,
                bool up = true);

    // Runs f with the calling thread in link n's namespace; sockets made
    // there stay there.
    void inPeer(int link, const std::function<void()>& f);

    // Asserts that this thread's namespace is not the one the process started
    // in and holds only the lab's interfaces; call before sending anything.
    testing::AssertionResult isolated() const;

private:
    int ownNs_ = -1;
    std::vector<int> peerNs_;
};

// A simulated module answering on link n (sim::UdpResponder bound to the
// wildcard address in that link's namespace, replying from its own address).
struct Module {
    std::unique_ptr<sim::Device> dev;
    std::unique_ptr<sim::UdpResponder> udp;
    std::string ip;
};
Module makeModule(Lab& lab, int link, const std::string& model, const std::string& ip, uint16_t port,
                  sim::UdpResponder::ReplyTo replyTo = sim::UdpResponder::ReplyTo::Sender);

// A peer that answers requests on link n with whatever the test likes: for
// each datagram, respond(fd, sender, request, stop) runs on the peer's thread.
class FakePeer {
public:
    using Respond = std::function<void(int fd, const sockaddr_in& from, const std::vector<uint8_t>& request,
                                       const std::atomic<bool>& stop)>;
    FakePeer(Lab& lab, int link, uint16_t port, Respond respond);
    ~FakePeer();
    int requests() const { return requests_.load(); }

private:
    void run();
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    Respond respond_;
    std::thread thread_;
};

void sendTo(int fd, const sockaddr_in& to, const std::vector<uint8_t>& bytes);

}  // namespace netlab
