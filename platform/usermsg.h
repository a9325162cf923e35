// The program's private window messages.  Numbers and parameters are fixed
// for the whole program; the handlers belong to the receiving classes.
//
// Every one is sent synchronously (SendMessage): the sender waits until the
// receiver has run its handler, so a pointer payload only has to live until
// the send returns.  A send from a worker thread returns 0 at once when the
// target window is gone or the sending thread is being stopped; in that case
// the handler never runs.  The one posted message (WM_USER_SAVEDATA of the
// KVL-P7166S panel) must own its payload: use PostMessageOwned.
#pragma once

#include "wintypes.h"

// To CMainView, from the network panel of a found module after its network
// settings were changed by MAC.  wParam 0, lParam 0: search again.
constexpr UINT WM_USER_RESEARCH = WM_USER + 103;      // 0x467

// Worker thread -> panel/page/view: show freshly read data.
//  digital panel itself: wParam 2 input states read, 0 output states read; lParam 0
//  shown DI page: wParam kind (2 level, 3 latch, 4 counter, 5 counter overflow, 6 frequency), lParam value
//  shown DO page: wParam 0, lParam output level
//  CKVLP7000S_DO2: lParam -> two output-state bytes
//  list pages: lParam -> _AI_TEXT_ROW
//  CWaveView_Avg: wParam 0 lParam -> _AI_RAW_SAMPLE, wParam 1 lParam -> _AI_RAW_MAXMIN
//  CKVLP7000S_AlarmSet: wParam -> alarm-state bytes, lParam entry (0 average, k channel k-1)
//  watchdog page: 0, 0
constexpr UINT WM_USER_UPDATEDATA = WM_USER + 104;    // 0x468

// Append one line to the panel's save file.
//  digital panels: 0, 0;  analog panels: lParam -> _AI_RAW_SAMPLE (posted by KVL-P7166S)
//  CKVLP7176S_AI8DO6 -> CKVLP7176S: wParam display mode (0/1), lParam -> nine values
constexpr UINT WM_USER_SAVEDATA = WM_USER + 105;      // 0x469

// WM_USER + 106 is not used.

// KVL-P7176S panel -> its pages: wParam saving flag, lParam -> eight 32-bit range codes.
constexpr UINT WM_USER_REFRESHDATA = WM_USER + 107;   // 0x46B

// KVL-P7176S panel -> pages and alarm display: wParam 0, lParam active input channels (8 or 4).
constexpr UINT WM_USER_CHANNELNUM = WM_USER + 108;    // 0x46C

// Any panel: forget the device handle (set to -1, not released); returns 1.
// Neither parameter is read.
constexpr UINT WM_USER_RELEASEDEVICE = WM_USER + 109; // 0x46D

// Average channel's range changed: wParam 0, lParam range code (-1 none).
constexpr UINT WM_USER_AVGRANGE = WM_USER + 110;      // 0x46E

// KVL-P7176S panel timer -> AI/DO page: wParam 0, lParam 0: re-read the outputs.
constexpr UINT WM_USER_REFRESHDO = WM_USER + 111;     // 0x46F

// Channel-parameter dialog -> analog panel: wParam 0, lParam -> _CHANNEL_PARA.
constexpr UINT WM_USER_CHANNELPARA = WM_USER + 112;   // 0x470
