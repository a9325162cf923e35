#include "oserror.h"

#include <cerrno>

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

}  // namespace platform
