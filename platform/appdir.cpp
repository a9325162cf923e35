/*
 * Finds the directory where the program keeps its own files and resolves paths against it. The
 * order is an environment override, then the executable's directory if it is writable, then a
 * per-user data directory that is created when missing. Relative paths and file-dialog starting
 * folders both go through programDirectory.
 */
#include "appdir.h"

#include <QDir>
#include <QFileInfo>

#include <climits>
#include <unistd.h>

namespace platform {
namespace {

// Absolute and normalized, with trailing slashes removed except a lone "/", so callers can append
// "/name".
QString cleanDir(const QString& dir) {
    QString d = QDir::cleanPath(QDir(dir).absolutePath());
    while (d.size() > 1 && d.endsWith(u'/'))
        d.chop(1);
    return d;
}

// Creating files in a directory needs both write and search permission on it.
bool writableDir(const QString& dir) {
    return !dir.isEmpty() && QFileInfo(dir).isDir() && ::access(QFile::encodeName(dir).constData(), W_OK | X_OK) == 0;
}

}  // namespace

QString executableDirectory() {
    char buf[PATH_MAX + 1];
    // readlink adds no NUL and writes at most PATH_MAX bytes, so buf[n] stays inside the buffer.
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0)
        return QString();
    buf[n] = '\0';
    return cleanDir(QFileInfo(QFile::decodeName(QByteArray(buf, static_cast<int>(n)))).absolutePath());
}

QString programDirectory() {
    const QByteArray over = qgetenv("ZAVIX_PROGRAM_DIR");
    if (!over.isEmpty())
        return cleanDir(QFile::decodeName(over));

    const QString exeDir = executableDirectory();
    if (writableDir(exeDir))
        return exeDir;

    QString base = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base))  // relative values are to be ignored
        base = QDir::homePath() + QStringLiteral("/.local/share");
    const QString dir = cleanDir(base + QStringLiteral("/Zavix"));
    QDir().mkpath(dir);
    return dir;
}

QString ProgramFilePath(const QString& path) {
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return programDirectory() + u'/' + path;
}

QString FileDialogFolder(const QString& chosen) {
    if (!chosen.isEmpty()) {
        const QString file = ProgramFilePath(chosen);
        const QString folder = cleanDir(QFileInfo(file).absolutePath());
        if (QFileInfo(folder).isDir())
            return folder;
    }
    return programDirectory();
}

}  // namespace platform
