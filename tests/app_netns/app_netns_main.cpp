// Moves the whole test process into a network namespace of its own before
// any test (or thread) starts, then runs the tests with a QApplication on the
// offscreen platform.
#include <QApplication>
#include <gtest/gtest.h>

#include "netlab.h"

int main(int argc, char** argv) {
    netlab::enterPrivateNamespace();
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
