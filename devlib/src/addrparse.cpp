/*
 * Parses an IPv4 or MAC text strictly. Each parser first bounds the text to its NUL within maxLen,
 * then checks the exact shape into a local array, and copies into out only on success, so a
 * refused text leaves out untouched.
 */
#include "addrparse.h"

#include <cstring>

namespace kvl {

namespace {
// Length of text up to its NUL, or maxLen when there is none within maxLen.
size_t boundedLength(const char* text, size_t maxLen) {
    // memchr reads no byte beyond maxLen, so an unterminated buffer is never overrun.
    const void* nul = std::memchr(text, 0, maxLen);
    return nul ? size_t(static_cast<const char*>(nul) - text) : maxLen;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

bool ParseIPv4Strict(const char* text, size_t maxLen, uint8_t out[4]) {
    if (!text || !out || maxLen == 0) return false;
    const size_t len = boundedLength(text, maxLen);
    if (len == maxLen) return false;  // no NUL within the buffer
    uint8_t octets[4];
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= len || text[pos] != '.') return false;
            ++pos;
        }
        unsigned value = 0;
        size_t digits = 0;
        while (pos < len && text[pos] >= '0' && text[pos] <= '9') {
            // A fourth digit fails before value grows further, so value stays below 1000 and
            // cannot overflow.
            if (++digits > 3) return false;
            value = value * 10 + unsigned(text[pos] - '0');
            ++pos;
        }
        if (digits == 0 || value > 255) return false;
        octets[part] = uint8_t(value);
    }
    if (pos != len) return false;
    std::memcpy(out, octets, 4);
    return true;
}

bool ParseMacStrict(const char* text, size_t maxLen, uint8_t out[6]) {
    if (!text || !out || maxLen == 0) return false;
    const size_t len = boundedLength(text, maxLen);
    // 17 is six pairs plus five dashes, as in "02-11-2a-3b-4c-5d".
    if (len == maxLen || len != 17) return false;
    uint8_t bytes[6];
    for (int i = 0; i < 6; ++i) {
        const char* p = text + 3 * i;
        const int hi = hexDigit(p[0]), lo = hexDigit(p[1]);
        if (hi < 0 || lo < 0) return false;
        // The last pair has no dash after it; its p[2] is the NUL.
        if (i < 5 && p[2] != '-') return false;
        bytes[i] = uint8_t(hi << 4 | lo);
    }
    std::memcpy(out, bytes, 6);
    return true;
}

}  // namespace kvl
