// Main of the Qt test binaries: GoogleTest with a QApplication on the
// offscreen platform, so that Qt Test's helpers drive real widgets.
//
// The offscreen platform's screen: `--screen=WIDTHxHEIGHT` on the command
// line (taken out before Qt and GoogleTest see it), else the binary's own
// (ZAVIX_TEST_SCREEN, a compile definition), else Qt's.  Another platform
// named in QT_QPA_PLATFORM keeps its own screens.
#include <QApplication>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The offscreen platform configured with one screen of that size (its
// windows framed as before); the file must live as long as the application.
bool ConfigureOffscreenScreen(const QByteArray& size, QTemporaryFile& file, QByteArray& platform) {
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d{3,5})x(\\d{3,5})$")).match(QString::fromLatin1(size));
    if (!m.hasMatch()) {
        std::fprintf(stderr, "qt_main: bad screen size \"%s\" (WIDTHxHEIGHT)\n", size.constData());
        return false;
    }
    const QJsonObject screen{{"name", "Screen"}, {"x", 0}, {"y", 0}, {"width", m.captured(1).toInt()},
                             {"height", m.captured(2).toInt()}, {"logicalDpi", 96}, {"logicalBaseDpi", 96}, {"dpr", 1}};
    const QJsonObject config{{"synchronousWindowSystemEvents", false}, {"windowFrameMargins", true},
                             {"screens", QJsonArray{screen}}};
    if (!file.open() || file.write(QJsonDocument(config).toJson()) < 0 || !file.flush()) {
        std::fprintf(stderr, "qt_main: cannot write the screen's configuration\n");
        return false;
    }
    platform += ":configfile=" + QFile::encodeName(file.fileName());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QByteArray screen;
#ifdef ZAVIX_TEST_SCREEN
    screen = ZAVIX_TEST_SCREEN;
#endif
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--screen=", 9) == 0)
            screen = argv[i] + 9;
        else
            args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    argc = static_cast<int>(args.size()) - 1;
    argv = args.data();

    QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        platform = "offscreen";
    QTemporaryFile screenConfig;
    if (platform == "offscreen" && !screen.isEmpty() && !ConfigureOffscreenScreen(screen, screenConfig, platform))
        return 2;
    qputenv("QT_QPA_PLATFORM", platform);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
