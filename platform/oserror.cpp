/*
 * Turns errno values into short Chinese messages for the user, falling back to Qt's system text
 * for others. Also opens a path for reading only once it proves to be a regular file, returning
 * the descriptor, or -1 with such a message.
 */
#include "oserror.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString OsErrorText(int err) {
    switch (err) {
    case ENOENT:
        return QStringLiteral("文件或文件夹不存在");
    case EACCES:
    case EPERM:
        return QStringLiteral("没有权限");
    case EISDIR:
        return QStringLiteral("这是一个文件夹");
    case ELOOP:
        return QStringLiteral("符号链接层数过多或构成循环");
    case ENAMETOOLONG:
        return QStringLiteral("文件名过长");
    case EIO:
        return QStringLiteral("输入/输出错误");
    case ENOSPC:
        return QStringLiteral("磁盘空间不足");
    case EDQUOT:
        return QStringLiteral("超出磁盘配额");
    case EROFS:
        return QStringLiteral("文件系统只读");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case EFBIG:
        return QStringLiteral("文件过大");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("打开的文件过多");
    case ENOMEM:
        return QStringLiteral("内存不足");
    case EEXIST:
        return QStringLiteral("文件已存在");
    case EAGAIN:
        return QStringLiteral("资源暂时被占用，请稍后再试");
    default:
        return qt_error_string(err);
    }
}

QString NotRegularFileText() { return QStringLiteral("不是普通文件"); }

int OpenRegularFile(const QString& path, QString* reason) {
    auto failed = [&](int err) {
        if (reason)
            *reason = OsErrorText(err);
        return -1;
    };
    auto notRegular = [&] {
        if (reason)
            *reason = NotRegularFileText();
        return -1;
    };
    // An empty path is reported as a missing file.
    if (path.isEmpty())
        return failed(ENOENT);
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(name.constData(), &st) != 0)
        return failed(errno);
    if (S_ISDIR(st.st_mode))
        return failed(EISDIR);
    if (!S_ISREG(st.st_mode))
        return notRegular();
    // O_NONBLOCK keeps the open from waiting on a FIFO put at the path after the stat; the fstat
    // below checks the file actually opened.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return failed(errno);
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return failed(err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? failed(EISDIR) : notRegular();
    }
    // Clears O_NONBLOCK again so reads on the returned descriptor, which the caller owns, block
    // normally.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0)
        ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    return fd;
}

}  // namespace platform
