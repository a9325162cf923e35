// Network, settings and raw access exports against the simulated module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "addrparse.h"

namespace {

// ---------------------------------------------------------------------------
// Strict address and MAC parsing (shared by every export that writes them).

TEST(AddrParse, IPv4Table) {
    struct Case { const char* text; bool ok; uint8_t b[4]; };
    const Case cases[] = {
        {"192.168.1.10", true, {192, 168, 1, 10}},
        {"0.0.0.0", true, {0, 0, 0, 0}},
        {"255.255.255.255", true, {255, 255, 255, 255}},
        {"010.001.000.099", true, {10, 1, 0, 99}},  // leading zeros: decimal, not octal
        {"08.09.1.1", true, {8, 9, 1, 1}},
        {"", false, {}},
        {"1.2.3", false, {}},
        {"1.2.3.4.5", false, {}},
        {"1.2.3.256", false, {}},
        {"1.2.3.4 ", false, {}},
        {" 1.2.3.4", false, {}},
        {"1..3.4", false, {}},
        {"1.2.3.", false, {}},
        {"0x1.2.3.4", false, {}},
        {"1.2.3.0004", false, {}},
        {"+1.2.3.4", false, {}},
        {"1.2.3.-4", false, {}},
        {"a.b.c.d", false, {}},
        {"localhost", false, {}},
        {"16777217", false, {}},  // inet_addr would take this as 1.0.0.1
    };
    for (const auto& c : cases) {
        uint8_t out[4] = {7, 7, 7, 7};
        char buf[kvl::kIpTextSize] = {};
        std::strncpy(buf, c.text, sizeof buf - 1);
        EXPECT_EQ(kvl::ParseIPv4Strict(buf, sizeof buf, out), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(0, std::memcmp(out, c.b, 4)) << c.text;
        else EXPECT_EQ(out[0], 7) << c.text;  // untouched on failure
    }
}

TEST(AddrParse, IPv4NeedsNulWithinBuffer) {
    char full[16];
    std::memset(full, '1', sizeof full);  // no NUL anywhere
    uint8_t out[4];
    EXPECT_FALSE(kvl::ParseIPv4Strict(full, sizeof full, out));
    EXPECT_FALSE(kvl::ParseIPv4Strict("1.2.3.4", 7, out));  // NUL just outside
    EXPECT_TRUE(kvl::ParseIPv4Strict("1.2.3.4", 8, out));
    EXPECT_FALSE(kvl::ParseIPv4Strict(nullptr, 16, out));
}

TEST(AddrParse, MacTable) {
    struct Case { const char* text; bool ok; uint8_t b[6]; };
    const Case cases[] = {
        {"02-11-2a-3b-4c-5d", true, {0x02, 0x11, 0x2a, 0x3b, 0x4c, 0x5d}},
        {"FF-EE-DD-CC-BB-AA", true, {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa}},
        {"02:11:2a:3b:4c:5d", false, {}},
        {"02-11-2a-3b-4c", false, {}},
        {"02-11-2a-3b-4c-5d-", false, {}},
        {"02-11-2a-3b-4c-5", false, {}},
        {"2-11-2a-3b-4c-5d", false, {}},
        {"02-11-2g-3b-4c-5d", false, {}},
        {"021-1-2a-3b-4c-5d", false, {}},
        {" 02-11-2a-3b-4c-5d", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        uint8_t out[6] = {7, 7, 7, 7, 7, 7};
        char buf[kvl::kMacTextSize] = {};
        std::strncpy(buf, c.text, sizeof buf - 1);
        EXPECT_EQ(kvl::ParseMacStrict(buf, sizeof buf, out), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(0, std::memcmp(out, c.b, 6)) << c.text;
        else EXPECT_EQ(out[0], 7) << c.text;
    }
    uint8_t out[6];
    EXPECT_FALSE(kvl::ParseMacStrict("02-11-2a-3b-4c-5d", 17, out));  // no NUL within 17
}

}  // namespace
