// CRC-16/MODBUS (polynomial 0xA001 reflected, initial value 0xFFFF), the
// check that closes the UDP search and set-IP packets.  Packets carry the
// low-order byte of the result first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvl {

uint16_t Crc16Modbus(const uint8_t* bytes, size_t length);

}  // namespace kvl
