// Analog records the tests of several layers share.
#pragma once

#include "AnalogRecords.h"

namespace analogtest {

// The history CSV file's example: channels 0 ("-10~10V", code 9) and 3
// ("4~20mA", code 12) sampled in engineering mode, names "通道0".."通道7".
inline _CHANNEL_PARA TwoChannelExample() {
    _CHANNEL_PARA p;
    for (int ch = 0; ch < 8; ++ch)
        p.strName[ch] = QStringLiteral("通道%1").arg(ch);
    p.bSampleEnable[0] = p.bSampleEnable[3] = 1;
    p.nRangeCode[0] = 9;
    p.nRangeCode[3] = 12;
    p.strUnit[0] = QStringLiteral("V");
    p.strUnit[3] = QStringLiteral("mA");
    p.dLower[1] = -10;
    p.dUpper[1] = 10;
    p.dLower[4] = 4;
    p.dUpper[4] = 20;
    return p;
}

}  // namespace analogtest
