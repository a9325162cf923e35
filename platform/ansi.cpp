/*
 * Converts between Qt's UTF-16 strings and the byte encoding of the user's locale through iconv,
 * both for plain buffers and for fixed NUL-padded fields. ansiCharset picks the charset name on
 * every conversion: first a mutex-guarded process-wide override, then an environment variable,
 * then the locale's codeset, which is read once. encode and decode each open their own Converter
 * and loop over iconv, growing the output or stopping at a byte limit. They put '?' or U+FFFD in
 * place of what cannot be converted, and fall back to UTF-8 when iconv does not know the charset.
 */
#include "ansi.h"

#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <vector>

namespace platform {
namespace {

// Guards only g_charsetOverride; the environment and locale lookups run without it.
std::mutex g_charsetMutex;
QByteArray g_charsetOverride;

// An empty name and the usual spellings of 7-bit ASCII count as plain ASCII, in any case, and
// callers then use UTF-8.
bool namesPlainAscii(const QByteArray& name) {
    const QByteArray n = name.toUpper();
    return n.isEmpty() || n == "ANSI_X3.4-1968" || n == "ASCII" || n == "US-ASCII" || n == "646";
}

// The character set of the user's locale (LC_ALL / LC_CTYPE / LANG), read
// without touching the process's current locale.
QByteArray localeCharset() {
    // Worked out once, on the first call; later changes to the locale variables are not seen.
    static const QByteArray charset = [] {
        QByteArray name;
        // The locale is built from the environment without setlocale, so the process-wide locale
        // stays as it is.
        locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (loc != static_cast<locale_t>(nullptr)) {
            if (const char* cs = nl_langinfo_l(CODESET, loc))
                name = cs;
            freelocale(loc);
        }
        return namesPlainAscii(name) ? QByteArray("UTF-8") : name;
    }();
    return charset;
}

// An explicit byte order matches QString's in-memory units, so iconv neither expects nor writes a
// byte-order mark.
const char* utf16Name() {
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";
}

// One conversion descriptor per call: iconv_t is not safe to share.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    // iconv_open reports failure as (iconv_t)-1, so the destructor closes only a descriptor that
    // was opened.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Cuts UTF-8 bytes to at most `limit` bytes without splitting a character.
QByteArray cutUtf8(QByteArray bytes, qsizetype limit) {
    if (bytes.size() <= limit)
        return bytes;
    qsizetype end = limit;
    // Steps back over continuation bytes (10xxxxxx) to a lead byte, which is then dropped too. For
    // "aé" (61 C3 A9) with limit 2, byte 2 is A9, so end becomes 1 and the result is "a".
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    bytes.truncate(end);
    return bytes;
}

// UTF-16 -> ANSI. With limit >= 0 the result holds at most `limit` bytes
// of whole characters.
QByteArray encode(const QString& text, qsizetype limit) {
    const QByteArray charset = ansiCharset();
    Converter cv(charset.constData(), utf16Name());
    if (!cv.ok()) {
        // A character set iconv does not know: UTF-8 rather than nothing.
        QByteArray utf8 = text.toUtf8();
        return limit >= 0 ? cutUtf8(utf8, limit) : utf8;
    }

    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype count = text.size();
    // `cap` bytes may be written; the vector keeps one more so that its data
    // pointer is never null.
    size_t cap = limit >= 0 ? static_cast<size_t>(limit) : static_cast<size_t>(count) * 2 + 16;
    // Without a limit the first size is two bytes per unit plus 16, e.g. 36 for 10 units; grow
    // doubles it plus 16 on each E2BIG.
    std::vector<char> out(cap + 1);
    auto grow = [&] {
        cap = cap * 2 + 16;
        out.resize(cap + 1);
    };
    size_t used = 0;
    qsizetype pos = 0;
    bool full = false;

    // Under a limit it refuses when no byte is left instead of growing.
    auto putDefault = [&]() -> bool {
        if (used + 1 > cap) {
            if (limit >= 0)
                return false;
            grow();
        }
        out[used++] = '?';
        return true;
    };

    while (pos < count) {
        char* in = const_cast<char*>(reinterpret_cast<const char*>(units + pos));
        size_t inLeft = static_cast<size_t>(count - pos) * sizeof(char16_t);
        char* o = out.data() + used;
        size_t oLeft = cap - used;
        const size_t r = iconv(cv.get(), &in, &inLeft, &o, &oLeft);
        // Saved at once, before another call can change errno.
        const int err = errno;
        used = static_cast<size_t>(o - out.data());
        // iconv moved `in` past what it converted; bytes consumed divided by two is the new unit
        // position.
        pos = static_cast<qsizetype>((in - reinterpret_cast<const char*>(units)) / static_cast<ptrdiff_t>(sizeof(char16_t)));
        if (r != static_cast<size_t>(-1))
            break;
        if (err == E2BIG) {
            // Under a limit, no room for the next whole character ends the conversion with what
            // already fits.
            if (limit >= 0) {
                full = true;
                break;
            }
            grow();
            continue;
        }
        if (err == EILSEQ || err == EINVAL) {
            // No exact form in the code page (or a lone surrogate): the
            // default character, for a whole surrogate pair where there is one.
            if (!putDefault()) {
                full = true;
                break;
            }
            // A high surrogate followed by a low one is skipped as a pair, so a character outside
            // the BMP costs one '?'.
            pos += (isHigh(units[pos]) && pos + 1 < count && isLow(units[pos + 1])) ? 2 : 1;
            continue;
        }
        // Any other error ends the loop with the bytes converted so far.
        break;
    }
    if (!full) {
        // Return a stateful code page to its initial shift state.
        char* o = out.data() + used;
        size_t oLeft = cap - used;
        if (iconv(cv.get(), nullptr, nullptr, &o, &oLeft) != static_cast<size_t>(-1))
            used = static_cast<size_t>(o - out.data());
    }
    return QByteArray(out.data(), static_cast<qsizetype>(used));
}

QString decode(const char* data, qsizetype size) {
    if (!data || size <= 0)
        return QString();
    const QByteArray charset = ansiCharset();
    Converter cv(utf16Name(), charset.constData());
    if (!cv.ok())
        return QString::fromUtf8(data, size);

    // Starts at one UTF-16 unit per input byte plus 8; E2BIG doubles it.
    std::vector<char16_t> out(static_cast<size_t>(size) + 8);
    size_t used = 0;  // in UTF-16 units
    qsizetype pos = 0;
    while (pos < size) {
        char* in = const_cast<char*>(data + pos);
        size_t inLeft = static_cast<size_t>(size - pos);
        char* o = reinterpret_cast<char*>(out.data() + used);
        size_t oLeft = (out.size() - used) * sizeof(char16_t);
        const size_t r = iconv(cv.get(), &in, &inLeft, &o, &oLeft);
        const int err = errno;
        used = static_cast<size_t>(reinterpret_cast<char16_t*>(o) - out.data());
        pos = in - data;
        if (r != static_cast<size_t>(-1))
            break;
        if (err == E2BIG) {
            out.resize(out.size() * 2 + 8);
            continue;
        }
        if (err == EILSEQ || err == EINVAL) {
            // iconv may have filled the buffer, so room for the one replacement unit is made
            // first.
            if (used + 1 > out.size())
                out.resize(out.size() * 2 + 8);
            out[used++] = u'\uFFFD';
            ++pos;  // skip one byte and go on
            continue;
        }
        break;
    }
    return QString(reinterpret_cast<const QChar*>(out.data()), static_cast<qsizetype>(used));
}

}  // namespace

// Checked on every call, so setAnsiCharset applies to the next conversion; the lock is dropped
// before the environment and locale lookups.
QByteArray ansiCharset() {
    {
        std::lock_guard<std::mutex> lock(g_charsetMutex);
        if (!g_charsetOverride.isEmpty())
            return g_charsetOverride;
    }
    const QByteArray env = qgetenv("ZAVIX_ANSI_CHARSET");
    if (!env.isEmpty())
        return namesPlainAscii(env) ? QByteArray("UTF-8") : env;
    return localeCharset();
}

void setAnsiCharset(const QByteArray& name) {
    std::lock_guard<std::mutex> lock(g_charsetMutex);
    g_charsetOverride = name;
}

QByteArray toAnsi(const QString& text) { return encode(text, -1); }

QString fromAnsi(const char* data, qsizetype size) {
    if (!data)
        return QString();
    if (size < 0)
        size = static_cast<qsizetype>(std::strlen(data));
    return decode(data, size);
}

int toAnsiField(const QString& text, char* field, int capacity) {
    if (!field || capacity <= 0)
        return 0;
    // Cleared first so every byte after the text is NUL, including the one encode leaves free.
    std::memset(field, 0, static_cast<size_t>(capacity));
    // Example: capacity 8 and "hello world" under UTF-8 give limit 7, bytes "hello w", and a
    // return of 8.
    const QByteArray bytes = encode(text, capacity - 1);
    std::memcpy(field, bytes.constData(), static_cast<size_t>(bytes.size()));
    return static_cast<int>(bytes.size()) + 1;
}

QString fromAnsiField(const char* field, int capacity) {
    if (!field || capacity <= 0)
        return QString();
    // A field filled to capacity with no NUL is read whole.
    const void* nul = std::memchr(field, 0, static_cast<size_t>(capacity));
    const qsizetype len = nul ? static_cast<const char*>(nul) - field : capacity;
    return decode(field, len);
}

}  // namespace platform
