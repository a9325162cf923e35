// The program's Qt locale: Chinese (China) from start-up, as its interface,
// so that Qt's own dialogs format what they show (a file's type among it) in
// Chinese; the numbers the program shows, writes and reads stay as they are
// under the C locale.
#include "Conversions.h"
#include "TypedNumber.h"
#include "Zavix.h"

#include <controls.h>

#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app_test_util.h"

namespace {

// Number texts as the program makes and reads them, and as the address
// fields take typed digits (their validator is the one locale-aware piece).
QStringList NumberTexts() {
    QStringList texts;
    for (const auto& [range, code] : {std::pair{9, 0}, {9, 0xFFFF}, {9, 0x8000}, {12, 0x1234}}) {
        QString text;
        CodeToValueText(range, static_cast<uint16_t>(code), nullptr, &text);
        texts << text;
    }
    texts << FormatNumberText("%.1f|%d|%0.2f", 12345.6, 1234567, -0.5);
    texts << QString::number(decimal::LeadingDouble(QStringLiteral("1234.5V")), 'f', 3)
          << QString::number(decimal::Int(QStringLiteral("1,000")))
          << QString::number(decimal::WholeDouble(QStringLiteral("1,5")).has_value());
    for (const char* typed : {"255", "256", "1,2", "-1", "1.5", "12a"}) {
        CIPAddressCtrl ip;
        QTest::keyClicks(ip.Field(0), QString::fromLatin1(typed));
        texts << ip.text();
    }
    return texts;
}

QString CsvTypeName() { return QMimeDatabase().mimeTypeForName(QStringLiteral("text/csv")).comment(); }

TEST(ProgramLocale, ChineseFromStartUpWhileNumbersStayAsUnderTheCLocale) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    apptest::ScopedEnv programDir{"ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path())};
    apptest::ScriptedUi ui;
    QLocale::setDefault(QLocale::c());
    const QStringList before = NumberTexts();
    const QString csvBefore = CsvTypeName();

    ASSERT_TRUE(theApp.InitInstance());
    const QLocale locale;
    EXPECT_EQ(locale.language(), QLocale::Chinese);
    EXPECT_EQ(locale.script(), QLocale::SimplifiedChineseScript);
    EXPECT_EQ(locale.territory(), QLocale::China);
    EXPECT_EQ(locale.name(), QStringLiteral("zh_CN"));
    // What Qt's file dialog shows as a CSV file's type follows it.
    EXPECT_NE(CsvTypeName(), csvBefore);
    EXPECT_EQ(NumberTexts(), before);
    EXPECT_EQ(before.first(), QStringLiteral("-10.000"));
    theApp.ExitInstance();
}

}  // namespace
