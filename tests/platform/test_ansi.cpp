// The ANSI code page layer: iconv conversions with the code page's default
// character, U+FFFD for invalid bytes and fixed fields that never overrun.
#include "ansi.h"

#include <gtest/gtest.h>

#include <cstring>

using platform::ansiCharset;
using platform::fromAnsi;
using platform::setAnsiCharset;
using platform::toAnsi;
using platform::toAnsiField;

namespace {

// Each test in this fixture runs with GBK as the chosen charset, and the choice is cleared again
// afterwards.
class AnsiGbk : public ::testing::Test {
protected:
    void SetUp() override { setAnsiCharset("GBK"); }
    // Passing an empty array drops the setter's choice, so ansiCharset() falls back to the
    // environment. Without it, later tests would still see GBK.
    void TearDown() override { setAnsiCharset(QByteArray()); }
};

// Each code point GBK cannot map becomes exactly one '?'. That holds for a surrogate pair, which
// is one code point, and for each lone surrogate, even one at the end.
TEST_F(AnsiGbk, EncodesWithDefaultCharacterForUnmappable) {
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("失败"), QByteArray("\xCA\xA7\xB0\xDC")},
        {QStringLiteral("℃"), QByteArray("\xA1\xE6")},
        {QStringLiteral("aกb"), QByteArray("a?b")},                      // Thai letter: not in GBK
        {QString::fromUtf8("a\xF0\x9F\x98\x80" "b"), QByteArray("a?b")},  // surrogate pair: one '?'
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), QByteArray("a?b")},       // lone surrogate
        {QStringLiteral("x") + QChar(0xD800), QByteArray("x?")},               // lone surrogate at the end
        {QString(), QByteArray()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toAnsi(c.text), c.bytes) << qPrintable(c.text);
}

// Each byte that starts no valid GBK sequence decodes to its own U+FFFD. So does a lead byte with
// no trail byte left.
TEST_F(AnsiGbk, DecodesInvalidBytesAsReplacementOnePerByte) {
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray("\xCA\xA7\xB0\xDC"), QStringLiteral("失败")},
        {QByteArray("\xA1\xE6"), QStringLiteral("℃")},
        {QByteArray("a\xFF" "b"), QStringLiteral("a\uFFFDb")},
        {QByteArray("a\xCA"), QStringLiteral("a\uFFFD")},  // lead byte cut off at the end
        {QByteArray("plain"), QStringLiteral("plain")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromAnsi(c.bytes), c.text) << c.bytes.toHex().constData();
    // The const char* overload reads up to the terminating NUL.
    EXPECT_EQ(fromAnsi("\xCA\xA7\xB0\xDC"), QStringLiteral("失败"));  // NUL-terminated form
    // A null pointer decodes to an empty string instead of being dereferenced.
    EXPECT_TRUE(fromAnsi(nullptr).isEmpty());
}

// The capacity counts the NUL, and the result is the bytes written plus that NUL. For "失败" with
// capacity 4, all four bytes plus a NUL would need 5, so only 失 fits and 3 is returned. With
// capacity 2, even 失 plus a NUL needs 3, so only the NUL is written and 1 is returned.
TEST_F(AnsiGbk, FixedFieldTakesCapacityAndKeepsWholeCharacters) {
    struct Case {
        QString text;
        int capacity;
        QByteArray written;  // without the NUL
    } cases[] = {
        {QStringLiteral("失败"), 5, QByteArray("\xCA\xA7\xB0\xDC")},
        {QStringLiteral("失败"), 4, QByteArray("\xCA\xA7")},  // no half character
        {QStringLiteral("失败"), 2, QByteArray()},
        {QStringLiteral("aกb"), 3, QByteArray("a?")},
        {QStringLiteral("abc"), 1, QByteArray()},
        {QStringLiteral("192.168.100.200"), 16, QByteArray("192.168.100.200")},
        {QStringLiteral("192.168.100.2000"), 16, QByteArray("192.168.100.200")},
    };
    for (const Case& c : cases) {
        char buf[32];
        // A 0x55 fill shows both the bytes that were zeroed inside the field and any write past
        // it.
        std::memset(buf, 0x55, sizeof buf);
        const int n = toAnsiField(c.text, buf, c.capacity);
        EXPECT_EQ(n, c.written.size() + 1) << qPrintable(c.text) << " cap " << c.capacity;
        EXPECT_EQ(QByteArray(buf, static_cast<int>(c.written.size())), c.written);
        // Every byte from the text's end up to the capacity is zeroed, not just a single NUL.
        for (int i = static_cast<int>(c.written.size()); i < c.capacity; ++i)
            EXPECT_EQ(buf[i], 0) << "byte " << i << " of the field is cleared";
        for (int i = c.capacity; i < static_cast<int>(sizeof buf); ++i)
            ASSERT_EQ(buf[i], 0x55) << "byte " << i << " past the field was written";
    }
    char one = 'x';
    EXPECT_EQ(toAnsiField(QStringLiteral("a"), nullptr, 10), 0);
    EXPECT_EQ(toAnsiField(QStringLiteral("a"), &one, 0), 0);
    EXPECT_EQ(one, 'x');
    // Only the first 2 bytes are read, which is exactly 失.
    EXPECT_EQ(platform::fromAnsiField("\xCA\xA7\xB0\xDC", 2), QStringLiteral("失"));
}

TEST(Ansi, CharsetChoice) {
    // Clearing the setter lets the environment variable decide.
    setAnsiCharset(QByteArray());
    // An ASCII-only charset name is taken as UTF-8.
    qputenv("ZAVIX_ANSI_CHARSET", "ANSI_X3.4-1968");  // what the C and POSIX locales name
    EXPECT_EQ(ansiCharset(), QByteArray("UTF-8"));
    qputenv("ZAVIX_ANSI_CHARSET", "GBK");
    EXPECT_EQ(ansiCharset(), QByteArray("GBK"));
    setAnsiCharset("UTF-8");  // the setter wins over the environment
    EXPECT_EQ(ansiCharset(), QByteArray("UTF-8"));
    setAnsiCharset(QByteArray());
    qunsetenv("ZAVIX_ANSI_CHARSET");
    // With neither the setter nor the environment set, some non-empty default is still reported.
    EXPECT_FALSE(ansiCharset().isEmpty());
}

TEST(Ansi, Utf8AndUnknownCharsets) {
    setAnsiCharset("UTF-8");
    const QString text = QString::fromUtf8("失败℃ \xF0\x9F\x98\x80");
    EXPECT_EQ(toAnsi(text), text.toUtf8());
    EXPECT_EQ(fromAnsi(text.toUtf8()), text);
    // A UTF-8 lead byte cut off at the end gives one U+FFFD.
    EXPECT_EQ(fromAnsi(QByteArray("a\xC3")), QStringLiteral("a\uFFFD"));
    setAnsiCharset("NO-SUCH-CHARSET-42");  // falls back to UTF-8 rather than losing text
    EXPECT_EQ(toAnsi(text), text.toUtf8());
    EXPECT_EQ(fromAnsi(text.toUtf8()), text);
    setAnsiCharset(QByteArray());
}

}  // namespace
