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
#include <QProcess>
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

#ifdef LOCALE_PROBE
// What Qt's file dialog shows of a date and a folder is Chinese whatever the
// user's locale; the C library's locale and the files' character set stay
// what the user's environment gives.
TEST(ProgramLocale, QtDialogsDatesAndTypesChineseUnderAnyLocaleTheFilesCharacterSetTheUsers) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> env;
        const char* ctype;
    } cases[] = {
        {"LANG=C.UTF-8", {{"LANG", "C.UTF-8"}}, "C.UTF-8"},
        {"LC_ALL=C.UTF-8 over LANG=C", {{"LANG", "C"}, {"LC_ALL", "C.UTF-8"}}, "C.UTF-8"},
        {"LC_ALL=C", {{"LC_ALL", "C"}}, "C"},
        {"LC_CTYPE=C.UTF-8, LC_TIME=C", {{"LC_CTYPE", "C.UTF-8"}, {"LC_TIME", "C"}}, "C.UTF-8"},
    };
    for (const Case& c : cases) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& name : env.keys())
            if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANG") ||
                name == QLatin1String("LANGUAGE") || name == QLatin1String("ZAVIX_ANSI_CHARSET"))
                env.remove(name);
        for (const auto& [name, value] : c.env)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString::fromUtf8(LOCALE_PROBE), {});
        ASSERT_TRUE(p.waitForFinished(60000)) << c.what;
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
        auto value = [&](const char* key) {
            const QString prefix = QString::fromLatin1(key) + QLatin1Char('=');
            for (const QString& l : lines)
                if (l.startsWith(prefix))
                    return l.mid(prefix.size());
            return QStringLiteral("<missing>");
        };
        EXPECT_EQ(value("date"), QStringLiteral("2026/12/15 02:29")) << c.what;
        EXPECT_EQ(value("folder"), QStringLiteral("文件夹")) << c.what;
        EXPECT_EQ(value("ctype"), QString::fromLatin1(c.ctype)) << c.what;
        EXPECT_EQ(value("charset"), QStringLiteral("UTF-8")) << c.what;
    }
}
#endif

}  // namespace
