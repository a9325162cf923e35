#include "crc16.h"

#include <array>

namespace kvl {

namespace {

// The two classic 256-entry tables: the high and the low byte of the
// table-driven CRC-16/MODBUS update, built at compile time from the polynomial.
struct CrcTables {
    std::array<uint8_t, 256> hi{};
    std::array<uint8_t, 256> lo{};
};

constexpr CrcTables makeTables() {
    CrcTables t;
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = uint16_t(i);
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        t.hi[i] = uint8_t(crc >> 8);
        t.lo[i] = uint8_t(crc);
    }
    return t;
}

constexpr CrcTables kTables = makeTables();

}  // namespace

uint16_t Crc16Modbus(const uint8_t* bytes, size_t length) {
    uint8_t lo = 0xFF, hi = 0xFF;  // low- and high-order byte of the running CRC
    for (size_t i = 0; i < length; ++i) {
        const uint8_t idx = uint8_t(lo ^ bytes[i]);
        lo = uint8_t(hi ^ kTables.lo[idx]);
        hi = kTables.hi[idx];
    }
    return uint16_t(hi << 8 | lo);
}

}  // namespace kvl
