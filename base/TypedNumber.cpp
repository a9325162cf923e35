#include "TypedNumber.h"

long long ReadTypedDecimal(const QString& text, bool* hasDigits) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool neg = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        neg = text[i++] == u'-';
    long long v = 0;
    bool any = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        any = true;
        if (v < 10'000'000'000LL)
            v = v * 10 + (text[i].unicode() - u'0');
    }
    if (hasDigits)
        *hasDigits = any;
    return neg ? -v : v;
}
