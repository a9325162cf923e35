// What the KVL-P7141S pages of one module share: the last values read from
// or set on the module, indexed by channel.  The panel holds one and hands
// it to each of its DI and DO pages.  User-interface thread only.
#pragma once

#include <wintypes.h>

struct KVLP7141SWorkingSet {
    BYTE diInvert[8] = {};      // DI invert flags
    int doLowWidth[8] = {};     // DO pulse low widths, 0.1 ms (16-bit values)
    int doHighWidth[8] = {};    // DO pulse high widths, 0.1 ms (16-bit values)
    short doDelay[8] = {};      // DO change delays, 0.1 ms
    int doPulseCount[8] = {};   // pulses to go (written, then read back as pulses left)
    int doAddCount[8] = {};     // pulses to add
};
