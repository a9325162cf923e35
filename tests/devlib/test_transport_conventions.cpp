// The shared register encodings and range rules that every export uses.
#include <gtest/gtest.h>

#include <cstring>

#include "conventions.h"

using namespace kvl;

TEST(Conventions, RegisterEncodings) {
    const uint8_t pair[4] = {0x00, 0x01, 0x00, 0x00};
    EXPECT_EQ(GetU32(pair), 65536u);
    const uint8_t code[2] = {0x01, 0x07};
    EXPECT_EQ(GetCode(code), 7);
    const uint8_t ones[2] = {0xFF, 0xFF};
    EXPECT_EQ(RegToShort(ones), -1);
    EXPECT_EQ(RegToInt(ones), 65535);

    uint8_t out[4] = {};
    PutU16(out, 0x12345);
    EXPECT_EQ(out[0], 0x23);
    EXPECT_EQ(out[1], 0x45);
    PutU32(out, 0x89ABCDEF);
    EXPECT_EQ(GetU32(out), 0x89ABCDEFu);
    EXPECT_EQ(out[0], 0x89);
    PutCode(out, 0x1FE);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0xFE);
}

TEST(Conventions, Ranges) {
    struct Case {
        int first, last;
        bool plain16;    // ValidRange(first, last, 16)
        bool fromZero32; // ValidBlockFromZero(first, last, 32)
        bool ex32;       // ValidExRange(first, last, 32)
    };
    const Case cases[] = {
        {3, 5, true, true, true},
        {0, 15, true, true, true},
        {0, 16, false, true, true},
        {15, 30, true, true, true},    // 16 channels; blocks of 31 and 32 registers
        {16, 31, true, true, false},   // the _Ex block would need 33 registers
        {20, 32, true, false, false},  // the block from channel 0 would need 33
        {5, 4, false, false, false},
        {-1, 3, false, false, false},
        {0, -1, false, false, true},   // _Ex: the average channel alone
        {7, -1, false, false, true},
        {0x7FFFFFF0, 0x7FFFFFF1, false, false, false},  // no overflow near the top of int
        {0, 0x7FFFFFFF, false, false, false},
        {0, 0x7FFFFFFE, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << ".." << c.last);
        EXPECT_EQ(ValidRange(c.first, c.last, 16), c.plain16);
        EXPECT_EQ(ValidBlockFromZero(c.first, c.last, 32), c.fromZero32);
        EXPECT_EQ(ValidExRange(c.first, c.last, 32), c.ex32);
    }
}

TEST(Conventions, ModelTestAndHandleStart) {
    DeviceConnection conn;
    std::memcpy(conn.szModel, "KVL-P7141S", 10);
    EXPECT_TRUE(isModel7141(conn));
    std::memcpy(conn.szModel, "KVL-P7142S", 10);
    EXPECT_FALSE(isModel7141(conn));
    auto start = [](hDevice h) -> int {
        KVL_PIN_OR_FAIL(c, h);
        return 2;
    };
    EXPECT_EQ(start(KVL_NO_DEVICE), 0);
    EXPECT_EQ(start(nullptr), 0);
}
