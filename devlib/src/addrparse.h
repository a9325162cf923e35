// Strict parsing of the address and MAC texts that the library writes into a
// module.  A text that is not exactly a dotted IPv4 address or a MAC address
// is refused, so that a typing error never turns into 255.255.255.255 or a
// half-parsed MAC inside a module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvl {

// Sizes of the caller's text buffers: IP texts char[16], MAC texts char[20].
inline constexpr size_t kIpTextSize = 16;
inline constexpr size_t kMacTextSize = 20;

// "a.b.c.d": exactly four parts of 1 to 3 decimal digits, each 0 to 255
// ("010" is ten, never octal), nothing before, between or after them, and the
// terminating NUL within the first maxLen bytes (nothing beyond them is read).
// On success writes the four octets, first octet first, and returns true; on
// failure out is untouched.
bool ParseIPv4Strict(const char* text, size_t maxLen, uint8_t out[4]);

// "hh-hh-hh-hh-hh-hh": six pairs of hexadecimal digits (either case) joined by
// '-', NUL within maxLen bytes.  Writes the six bytes, first byte first.
bool ParseMacStrict(const char* text, size_t maxLen, uint8_t out[6]);

}  // namespace kvl
