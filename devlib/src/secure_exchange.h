// Exchanges that carry secrets (the module password): the same frames and
// checks as MB_WriteRegFile, but every buffer that held the secret is wiped
// before the call returns.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transport.h"

namespace kvl {

// Overwrites n bytes with zeros in a way the compiler does not drop.
inline void WipeBytes(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--) *v++ = 0;
}

// Function 21 (write file record, reference type 6) of n registers from
// data[2n]; on success the module's echo replaces data.  Runs under
// TransactionLock like every transaction; the request and reply frames are
// wiped afterwards (it lives beside the other transactions, in
// transport.cpp).  1 on success, 0 on failure (no request for bad arguments).
int WriteRegFileWiped(DeviceConnection& conn, int file, int record, int n, uint8_t* data);

}  // namespace kvl
