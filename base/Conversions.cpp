/*
 * Holds one table of range codes and derives from it the range texts, units and limits, and the
 * conversions between 16-bit raw codes and engineering values. The analog outputs of kModelKey7199
 * use their own 12-bit limits from aoLimits instead. Number texts go through FormatNumberText in a
 * private "C" locale, so the decimal point never follows the process's locale. A refused value is
 * reported through report, which reads the handler set by SetConversionMessageHandler under a
 * mutex and shows a window only on the user-interface thread.
 */
#include "Conversions.h"

#include "ansi.h"
#include "uiservices.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <QtGlobal>

#include <cstdarg>
#include <cstdio>
#include <locale.h>
#include <mutex>
#include <vector>

namespace {

// One row of kRanges. lower and upper are the engineering values that raw codes 0 and 65535 map to
// in CodeToValueText.
struct RangeInfo {
    int code;
    const char16_t* text;
    const char16_t* unit;  // empty: RangeCodeToUnit leaves the limits as they are
    double lower;
    double upper;
    const char* format;    // null: CodeToValueText has no conversion
    bool toCode;           // FloatToCode converts 16-bit codes of this range
};

// The range table. Code 4 (-150~150mV) has the unit "mV" and its limits
// like every other millivolt range; codes 1 and 25 have no conversion back
// to a raw code.
constexpr RangeInfo kRanges[] = {
    {0, u"0~10mA", u"", 0, 0, nullptr, false},
    {1, u"-15~15mV", u"mV", -15, 15, "%.3f", false},
    {2, u"-50~50mV", u"mV", -50, 50, "%.3f", true},
    {3, u"-100~100mV", u"mV", -100, 100, "%.3f", true},
    {4, u"-150~150mV", u"mV", -150, 150, "%.3f", true},
    {5, u"-500~500mV", u"mV", -500, 500, "%.3f", true},
    {6, u"-1~1V", u"V", -1, 1, "%.3f", true},
    {7, u"-2.5~2.5V", u"V", -2.5, 2.5, "%.3f", true},
    {8, u"-5~5V", u"V", -5, 5, "%.3f", true},
    {9, u"-10~10V", u"V", -10, 10, "%.3f", true},
    {10, u"-20~20mA", u"mA", -20, 20, "%0.3f", true},
    {11, u"0~20mA", u"mA", 0, 20, "%0.3f", true},
    {12, u"4~20mA", u"mA", 4, 20, "%0.3f", true},
    {13, u"0~5V", u"V", 0, 5, "%0.3f", true},
    {14, u"0~10V", u"V", 0, 10, "%0.3f", true},
    {16, u"J型(0~1200℃)", u"℃", 0, 1200, "%.2f", true},
    {17, u"K型(0~1300℃)", u"℃", 0, 1300, "%.2f", true},
    {18, u"T型(-200~400℃)", u"℃", -200, 400, "%.2f", true},
    {19, u"E型(0~1000℃)", u"℃", 0, 1000, "%.2f", true},
    {20, u"R型(0~1700℃)", u"℃", 0, 1700, "%.2f", true},
    {21, u"S型(0~1768℃)", u"℃", 0, 1768, "%.2f", true},
    {22, u"B型(0~1800℃)", u"℃", 0, 1800, "%.2f", true},
    {23, u"N型(0~1300℃)", u"℃", 0, 1300, "%.2f", true},
    {24, u"C型(0~2090℃)", u"℃", 0, 2090, "%.3f", true},
    {25, u"0~2310℃", u"℃", 0, 2310, "%.3f", false},
    {32, u"Pt100(385)(-200~600℃)", u"℃", -200, 600, "%.2f", true},
    {33, u"Pt100(385)(-100~100℃)", u"℃", -100, 100, "%.2f", true},
    {34, u"Pt100(385)(0~100℃)", u"℃", 0, 100, "%.2f", true},
    {35, u"Pt100(385)(0~200℃)", u"℃", 0, 200, "%.2f", true},
    {36, u"Pt100(385)(0~600℃)", u"℃", 0, 600, "%.2f", true},
    {64, u"Cu50(-50~150℃)", u"℃", -50, 150, "%.2f", true},
    {65, u"Cu100(-50~150℃)", u"℃", -50, 150, "%.2f", true},
    {66, u"BA1(-200~650℃)", u"℃", -200, 650, "%.2f", true},
    {67, u"BA2(-200~650℃)", u"℃", -200, 650, "%.2f", true},
    {68, u"G53(-50~150℃)", u"℃", -50, 150, "%.2f", true},
    {128, u"0~22mA", u"mA", 0, 22, "%0.3f", true},
    {130, u"1~5V", u"V", 1, 5, "%0.3f", true},
};

// The order in which RangeTextToCode tries the texts.
constexpr int kTextOrder[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  13, 130, 14, 10, 11, 12, 128, 16, 17, 18,
                              19, 20, 21, 22, 23, 24, 25, 32, 33, 34, 35, 36,  64, 65, 66, 67, 68};

const RangeInfo* findRange(int code) {
    // A linear scan. The table's codes are distinct, so the first match is the only one, and a
    // code missing from the table, such as -1 or 15, gives null.
    for (const RangeInfo& r : kRanges)
        if (r.code == code)
            return &r;
    return nullptr;
}

// Limits of the 12-bit analog outputs of the KVL-P7199S.
bool aoLimits(int rangeCode, float* lower, float* upper) {
    switch (rangeCode) {
    case 11: *lower = 0.0f; *upper = 20.0f; return true;
    case 12: *lower = 4.0f; *upper = 20.0f; return true;
    case 14: *lower = 0.0f; *upper = 10.0f; return true;
    default: *lower = 0.0f; *upper = 0.0f; return false;
    }
}

std::mutex g_handlerMutex;
ConversionMessageHandler g_handler;

bool onUserInterfaceThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void report(const QString& text) {
    // The handler is copied under the lock and called after the lock is released, so a handler may
    // itself call SetConversionMessageHandler without blocking on g_handlerMutex.
    ConversionMessageHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    // This is also false when no QCoreApplication exists, so the text then goes to the Qt log.
    if (!onUserInterfaceThread()) {
        qWarning("%s", qUtf8Printable(text));
        return;
    }
    if (handler)
        handler(text);
    else
        AfxMessageBox(text, MB_OK);
}

locale_t cLocale() {
    // Created once, on first use, by a thread-safe static initialisation, and kept for the life of
    // the process. It is null when newlocale fails, and FormatNumberText then formats in the
    // thread's current locale.
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

}  // namespace

QString FloatOutOfRangeMessage() { return QStringLiteral("浮点值超出量程，请重新设置!"); }

QString FormatNumberText(const char* format, ...) {
    const locale_t c = cLocale();
    // uselocale changes only the calling thread's locale and returns the previous one, which is
    // restored before returning, so other threads never run in the "C" locale.
    const locale_t old = c != static_cast<locale_t>(nullptr) ? uselocale(c) : static_cast<locale_t>(nullptr);
    char small[128];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    QString result;
    // vsnprintf returns the full length needed. A text of up to 127 characters fits the stack
    // buffer, while one of 200 gets a 201-byte vector and is formatted again from the va_copy,
    // because the first pass consumed args. A negative return leaves the result empty.
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        result = QString::fromUtf8(small, n);
    } else if (n >= 0) {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, copy);
        result = QString::fromUtf8(big.data(), n);
    }
    va_end(copy);
    if (old != static_cast<locale_t>(nullptr))
        uselocale(old);
    return result;
}

QString RangeCodeToText(int rangeCode) {
    const RangeInfo* r = findRange(rangeCode);
    return r ? QString::fromUtf16(r->text) : QString();
}

QString RangeTextLines() {
    QStringList texts;
    // Lists the texts in table order, so the text of code 0, which RangeTextToCode does not match,
    // is among the lines.
    for (const RangeInfo& r : kRanges)
        if (r.text[0] != u'\0')
            texts << QString::fromUtf16(r.text);
    return texts.join(u'\n');
}

int RangeTextToCode(const QString& text) {
    for (int code : kTextOrder) {
        const RangeInfo* r = findRange(code);
        if (r && text == QString::fromUtf16(r->text))
            return code;
    }
    return -1;
}

QString RangeCodeToUnit(int rangeCode, double* upper, double* lower) {
    const RangeInfo* r = findRange(rangeCode);
    // Code 0 has an empty unit, so it behaves like a code missing from the table: an empty text,
    // with both limits left as they were.
    if (!r || r->unit[0] == u'\0')
        return QString();
    if (upper)
        *upper = r->upper;
    if (lower)
        *lower = r->lower;
    return QString::fromUtf16(r->unit);
}

bool CodeToValueText(int rangeCode, uint16_t raw, float* value, QString* text) {
    if (text)
        text->clear();
    const RangeInfo* r = findRange(rangeCode);
    if (!r || !r->format) {
        if (value)
            *value = 0.0f;
        // Code 0, whose format is null, and every code missing from the table end here with false.
        // Only -1 gives true.
        return rangeCode == -1;
    }
    // Product first, then the quotient, then the sum, in double precision.
    const double v = static_cast<double>(raw) * (r->upper - r->lower) / 65535.0 + r->lower;
    const float f = static_cast<float>(v);
    if (value)
        *value = f;
    // The text is formatted from the float rather than the double, so it matches the value handed
    // back.
    if (text)
        *text = FormatNumberText(r->format, static_cast<double>(f));
    return true;
}

bool FloatToCode(int modelKey, int rangeCode, float value, uint16_t* code, QString* message) {
    uint16_t result = 0;
    bool ok = false;
    if (modelKey == kModelKey7199) {
        float lower, upper;
        if (aoLimits(rangeCode, &lower, &upper) && lower <= value && value <= upper) {
            // Range 12 (4 to 20) with value 12 gives (12 − 4) / 16 × 4096 = 2048. The cast
            // truncates toward zero rather than rounding.
            const float scaled = (value - lower) / (upper - lower) * 4096.0f;
            result = static_cast<uint16_t>(static_cast<int>(scaled));
            ok = true;
        }
    } else {
        const RangeInfo* r = findRange(rangeCode);
        if (r && r->toCode && value >= static_cast<float>(r->lower) && value <= static_cast<float>(r->upper)) {
            // Range 11 (0 to 20) with value 10 gives 10 × 65535 / 20 = 32767.5, truncated to
            // 32767. The bounds check above keeps scaled between 0 and 65535.
            const double scaled = (static_cast<double>(value) - r->lower) * 65535.0 / (r->upper - r->lower);
            result = static_cast<uint16_t>(static_cast<int>(scaled));
            ok = true;
        }
    }
    // The code is written even on refusal, as 0, so callers check the return before using it.
    if (code)
        *code = result;
    if (!ok && message)
        *message = FloatOutOfRangeMessage();
    return ok;
}

bool FloatToCode(int modelKey, int rangeCode, float value, uint16_t* code) {
    QString message;
    const bool ok = FloatToCode(modelKey, rangeCode, value, code, &message);
    if (!ok)
        report(message);
    return ok;
}

void SetConversionMessageHandler(ConversionMessageHandler handler) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handler = std::move(handler);
}

bool AOCodeToValue(int rangeCode, uint16_t code, float* value, QString* text) {
    float lower, upper;
    const bool ok = aoLimits(rangeCode, &lower, &upper);
    // Range 12 with code 2048 gives 16 × 2048 / 4096 + 4 = 12, text "12.000". For a range aoLimits
    // does not know, both limits are 0, so the value is 0 whatever the code.
    const float v = (upper - lower) * static_cast<float>(code) * (1.0f / 4096.0f) + lower;
    if (value)
        *value = v;
    if (text)
        *text = FormatNumberText("%0.3f", static_cast<double>(v));
    return ok;
}

bool AOCodeToValue(int /*modelKey*/, int rangeCode, uint16_t code, float* value, QString* text) {
    return AOCodeToValue(rangeCode, code, value, text);
}

float ScaleValue(int raw, int fullScale, double upper, double lower) {
    if (fullScale == 0)
        return 0.0f;
    // For example, raw 16384, fullScale 65536, upper 100 and lower 0 give a ratio of 0.25 and a
    // value of 25.
    const float ratio = static_cast<float>(raw) / static_cast<float>(fullScale);
    return static_cast<float>(static_cast<double>(ratio) * (upper - lower) + lower);
}

QString FormatTimeStamp(const QDateTime& time) {
    const QDate d = time.date();
    const QTime t = time.time();
    // The fields are padded with spaces, not zeros, so month 3 appears as " 3" and millisecond 5
    // as "  5".
    return QString::asprintf("%4d%2d%2d%2d%2d%2d%3d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second(), t.msec());
}

void GetTimeStamp(QString& text) { text = FormatTimeStamp(QDateTime::currentDateTime()); }

QString GetTimeStamp() { return FormatTimeStamp(QDateTime::currentDateTime()); }

QString AnsiToCString(const char* text) { return platform::fromAnsi(text); }

int CStringToAnsi(const QString& text, char* buffer, int size) {
    return platform::toAnsiField(text, buffer, size);
}
