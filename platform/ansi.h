// The system's ANSI code page on Linux: the character set of the user's
// locale (UTF-8 when the locale only names plain ASCII), converted with iconv.
//
// Conversions never transliterate: a character the code page lacks becomes
// '?' (its default character); bytes that are not valid in the code page
// decode to U+FFFD, one per byte.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Name of the ANSI character set as iconv knows it ("UTF-8", "GBK", ...).
// Order: a name given to setAnsiCharset, else the environment variable
// ZAVIX_ANSI_CHARSET, else the locale's character set.
QByteArray ansiCharset();

// Overrides the character set for the whole process (tests, settings).
// An empty name returns to the environment / locale.
void setAnsiCharset(const QByteArray& name);

// UTF-16 -> ANSI bytes (no terminator added).
QByteArray toAnsi(const QString& text);

// ANSI bytes -> UTF-16. `size` < 0 means the text is NUL-terminated.
QString fromAnsi(const char* data, qsizetype size = -1);
inline QString fromAnsi(const QByteArray& data) { return fromAnsi(data.constData(), data.size()); }

// Converts `text` into a fixed field of `capacity` bytes: the field is
// cleared, at most capacity-1 bytes of whole characters are written and a
// NUL always follows them. Returns the bytes written, the NUL included
// (0 when the field is null or has no room).
int toAnsiField(const QString& text, char* field, int capacity);

// Reads a fixed field that may lack its NUL: at most `capacity` bytes, up to
// the first NUL.
QString fromAnsiField(const char* field, int capacity);

}  // namespace platform
