// The program Zavix.
#include "Zavix.h"

#include <uilocale.h>

#include <QApplication>

#include <clocale>

int main(int argc, char** argv) {
    // Registration mode: register the control file and end, without a window
    // (and without needing a display).
    if (CZavixApp::IsRegisterCommandLine(argc, argv)) {
        theApp.Register();
        return 0;
    }
    // Qt's dialogs format dates in the interface's language; the C library
    // keeps the user's locale.
    platform::UseInterfaceLocale();
    QApplication app(argc, argv);
    // Numbers are printed with '.' whatever the user's locale says.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Zavix"));
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        return 1;
    }
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    const int rc = QApplication::exec();
    theApp.ExitInstance();
    return rc;
}
