// Range codes of the analog modules and the conversions between raw codes
// and engineering values, range texts, units and limits; the program's ANSI
// text functions and its compact time stamp.
//
// All functions are free functions without state and may be called from any
// thread. The one message (FloatToCode refusing a value) is a message box
// on the user-interface thread and never a window on any other thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

// Numeric input and output range code of a module channel; -1 = no range.
using RANGE_CODE = int;

// One selectable range as the analog panels hand it to their dialogs.
struct _RANGE_ITEM {
    char16_t szName[26];  // UTF-16, NUL-terminated range text
    int32_t nCode;        // range code, -1 in a slot that holds no range
};
static_assert(sizeof(_RANGE_ITEM) == 56, "_RANGE_ITEM is 56 bytes");

// Model key of the KVL-P7199S, whose analog outputs take 12-bit codes.
inline constexpr int kModelKey7199 = 0x7199;

// The message of FloatToCode when it refuses a value.
QString FloatOutOfRangeMessage();

// Range code -> its text; empty for -1 and every code without one.
QString RangeCodeToText(int rangeCode);
// Every range text, one to a line: what an edit that shows a channel's range
// is sized for.
QString RangeTextLines();

// Exact range text -> its code, -1 when no range has that text ("0~10mA",
// the text of code 0, is not recognised).
int RangeTextToCode(const QString& text);

// Unit of the range, its upper and lower limits written through the
// pointers (either may be null). Codes without a unit leave both untouched.
QString RangeCodeToUnit(int rangeCode, double* upper, double* lower);

// Raw 16-bit code -> engineering value and its display text. TRUE for every
// range of the table (code -1: value 0, empty text), FALSE otherwise (value 0,
// empty text).
bool CodeToValueText(int rangeCode, uint16_t raw, float* value, QString* text);

// Engineering value -> raw code to write to the module. Key 0x7199: 12-bit
// output codes of ranges 11, 12 and 14 (the top of the range gives 4096);
// any other key: 16-bit codes. Returns false, sets the code to 0 and reports
// FloatOutOfRangeMessage() when the value lies outside the range or the
// range has no conversion; the caller then writes nothing.
bool FloatToCode(int modelKey, int rangeCode, float value, uint16_t* code);

// The same without showing anything: on refusal `message` (when not null)
// receives the text to show.
bool FloatToCode(int modelKey, int rangeCode, float value, uint16_t* code, QString* message);

// Shows FloatToCode's message instead of the program's message box (the
// default). On any other thread than the user-interface thread the message
// only goes to the Qt log: no window from a worker thread.
using ConversionMessageHandler = std::function<void(const QString& text)>;
void SetConversionMessageHandler(ConversionMessageHandler handler);

// 12-bit analog-output code of the KVL-P7199S -> value and text "%0.3f".
// TRUE for ranges 11, 12 and 14; otherwise value 0, text "0.000", FALSE.
bool AOCodeToValue(int rangeCode, uint16_t code, float* value, QString* text);
// The same; the model key is not used.
bool AOCodeToValue(int modelKey, int rangeCode, uint16_t code, float* value, QString* text);

// raw / fullScale (single precision) * (upper - lower) + lower; 0 when
// fullScale is 0.
float ScaleValue(int raw, int fullScale, double upper, double lower);

// Local time as "%4d%2d%2d%2d%2d%2d%3d" (year ... millisecond, blank-padded).
void GetTimeStamp(QString& text);
QString GetTimeStamp();
QString FormatTimeStamp(const QDateTime& time);

// NUL-terminated ANSI text -> UTF-16 (null gives an empty text).
QString AnsiToCString(const char* text);

// Text -> ANSI into the caller's buffer of `size` bytes: the buffer is
// cleared, at most size-1 bytes of whole characters are written and a NUL
// always follows. Returns the bytes written, the NUL included; 0 for a null
// buffer or no room.
int CStringToAnsi(const QString& text, char* buffer, int size);

// printf-style formatting of numbers with the C library in the "C" locale
// (decimal point, the C library's rounding of exact ties), whatever the
// process's locale.
QString FormatNumberText(const char* format, ...) __attribute__((format(printf, 1, 2)));
