// Starts as the program does (the interface's locale before the
// application, Qt's translations after it) and prints what Qt's file dialog
// would show for a date and a folder, and the C library's locale and the
// character set of the program's files.
#include <ansi.h>
#include <uilocale.h>
#include <uiservices.h>

#include <QApplication>
#include <QDateTime>
#include <QFileIconProvider>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv) {
    platform::UseInterfaceLocale();
    QApplication app(argc, argv);
    platform::InstallQtTranslations();
    platform::InstallInterfaceTexts();
    QTemporaryDir dir;
    const QDateTime when(QDate(2026, 12, 15), QTime(2, 29));
    std::printf("date=%s\n", qPrintable(QLocale::system().toString(when, QLocale::ShortFormat)));
    std::printf("folder=%s\n", qPrintable(QFileIconProvider().type(QFileInfo(dir.path()))));
    std::printf("ctype=%s\n", std::setlocale(LC_CTYPE, nullptr));
    std::printf("charset=%s\n", platform::ansiCharset().constData());
    std::fflush(stdout);
    return 0;
}
