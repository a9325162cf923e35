// Helpers shared by the digital module panels and their channel pages: the
// LED images of buttons, the poll period, the channel modes.
#pragma once

#include <wintypes.h>

#include <QPixmap>

class QWidget;

namespace digital {

// Image states of an LED button or picture; the state is also kept as the
// widget's "led" property ("on", "off", "unknown") so that it can be read back.
enum class Led { Unknown, Off, On };
void SetLed(QWidget* w, Led state, const QPixmap& on, const QPixmap& off, const QPixmap& unknown);
Led GetLed(const QWidget* w);

// Poll period of the digital panels' threads, in milliseconds.  One second;
// tests may shorten it (0 or less restores one second).
int PollPeriodMs();
void SetPollPeriodMs(int ms);

// Modes of a DI channel (0: not read yet).
enum DIMode { DI_MODE_INPUT = 1, DI_MODE_LATCH_RISE = 2, DI_MODE_LATCH_FALL = 3, DI_MODE_COUNTER = 4, DI_MODE_FREQUENCY = 5 };
// Modes of a DO channel (0: not read yet).
enum DOMode { DO_MODE_IMMEDIATE = 1, DO_MODE_DELAY_RISE = 2, DO_MODE_DELAY_FALL = 3, DO_MODE_PULSE = 4 };

// Kinds of the poll data a DI page receives (wParam of WM_USER_UPDATEDATA).
enum PageData { PAGE_DATA_LEVEL = 2, PAGE_DATA_LATCH = 3, PAGE_DATA_COUNT = 4, PAGE_DATA_OVERFLOW = 5, PAGE_DATA_FREQUENCY = 6 };

// Largest channel count of a digital page's tables.
constexpr int kMaxChannels = 16;

}  // namespace digital
