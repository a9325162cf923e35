// Addresses (as on the wire) of the registers and coils of a simulated
// analog module, shared by the behaviour (analog.cpp) and the test access
// around it; analog.h describes what each one holds.
#pragma once

namespace sim {
namespace analog {
namespace regs {

// Input registers.
inline constexpr int kInAvg = 256, kInCh = 257, kInTemp = 399;
inline constexpr int kInMaxAvg = 400, kInMinAvg = 417;  // + index
// Holding registers.
inline constexpr int kHoldRange = 256, kHoldTrim = 287;
inline constexpr int kHoldUpper = 288, kHoldLower = 305;     // + index
inline constexpr int kHoldModeUp = 352, kHoldModeLow = 369;  // + index
inline constexpr int kHoldBindUp = 386, kHoldBindLow = 403;  // + index
inline constexpr int kHoldWatchdog = 512, kHoldRestart = 518, kHoldDefaults = 519, kHoldGroundRef = 521;
inline constexpr int kHoldAoRange = 529, kHoldAoValue = 535, kHoldAoPowerOn = 541, kHoldAoSafe = 547,
                     kHoldAoSlope = 553;
// Coils.
inline constexpr int kCoilResetMax = 256, kCoilResetMaxAvg = 272, kCoilResetMinAvg = 273, kCoilResetMin = 288;
inline constexpr int kCoilOpen = 304, kCoilUpper = 320, kCoilUpperAvg = 336, kCoilLowerAvg = 337, kCoilLower = 352;
inline constexpr int kCoilAvgEnable = 368, kCoilSampleEnable = 384;

}  // namespace regs
}  // namespace analog
}  // namespace sim
