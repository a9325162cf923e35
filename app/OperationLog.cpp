/*
 * Table model of the operation log, held in a deque with the newest row at index 0. Each row keeps
 * four ready-made texts plus an image index that ChooseImage derives from the message when the row
 * is inserted. data serves the texts for display and tooltips and the icon on the time column
 * only. SaveToFile writes the rows to a file in batches through POSIX calls. SetImages swaps the
 * two icons and repaints the time column.
 */
#include "OperationLog.h"

#include <ansi.h>

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

COperationLog::COperationLog(QObject* parent) : QAbstractTableModel(parent) {}

// Month, day and the time parts are zero-padded to two digits. The year is printed as it is.
QString COperationLog::FormatTime(const QDateTime& t) {
    const QDate d = t.date();
    const QTime tm = t.time();
    return QString::asprintf("%d/%2.2d/%2.2d : %2.2d:%2.2d:%2.2d", d.year(), d.month(), d.day(), tm.hour(),
                             tm.minute(), tm.second());
}

// The "失败" test runs first. Otherwise any text of 60 UTF-16 units or more also gets the error
// image.
int COperationLog::ChooseImage(const QString& text) {
    if (text.contains(QStringLiteral("失败")))
        return ImageError;
    return text.size() >= 60 ? ImageError : ImageInfo;
}

void COperationLog::InsertRow(const QDateTime& time, const QString& moduleType, const QString& ip,
                              const QString& text) {
    // Framing push_front with begin/endInsertRows lets attached views shift every existing row
    // down by one instead of resetting.
    beginInsertRows(QModelIndex(), 0, 0);
    m_rows.push_front(Row{FormatTime(time), moduleType, ip, text, ChooseImage(text)});
    endInsertRows();
}

// An empty log sends no reset signals.
void COperationLog::Clear() {
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

COperationLog::SaveResult COperationLog::SaveToFile(const QString& path) const {
    const QByteArray native = QFile::encodeName(path);
    // O_TRUNC empties an existing file, and 0666 is reduced by the process umask.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return SaveResult::OpenFailed;
    bool ok = true;
    QByteArray buffer;
    // Loops until the buffer is fully written, since write may take only part of it. EINTR
    // retries; any other error sets ok and stops. The buffer is cleared in every case.
    auto flush = [&]() {
        const char* p = buffer.constData();
        qsizetype left = buffer.size();
        while (ok && left > 0) {
            const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                ok = false;
            } else {
                p += n;
                left -= n;
            }
        }
        buffer.clear();
    };
    for (const Row& row : m_rows) {
        QString line;
        // Every cell, the last one included, is followed by two blanks.
        for (const QString* cell : {&row.time, &row.moduleType, &row.ip, &row.text}) {
            line += *cell;
            line += QStringLiteral("  ");
        }
        buffer += platform::toAnsi(line);
        buffer += "\r\n";
        // Flushing at 64 KiB bounds the memory used for a long log.
        if (buffer.size() >= 64 * 1024)
            flush();
        if (!ok)
            break;
    }
    // Writes what is left below the threshold. After an earlier failure ok is false, so nothing
    // more is written.
    flush();
    // A failing close also counts as a write failure, since delayed write errors can surface
    // there.
    if (::close(fd) != 0)
        ok = false;
    return ok ? SaveResult::Ok : SaveResult::WriteFailed;
}

// A flat table: any valid parent has no rows.
int COperationLog::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int COperationLog::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant COperationLog::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count())
        return {};
    const Row& r = At(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case ColTime: return r.time;
        case ColModuleType: return r.moduleType;
        case ColIP: return r.ip;
        case ColText: return r.text;
        default: return {};
        }
    }
    // Only the time column carries the icon, and Qt::UserRole gives that column's raw image index.
    if (role == Qt::DecorationRole && index.column() == ColTime)
        return m_images[r.image];
    if (role == Qt::UserRole && index.column() == ColTime)
        return r.image;
    return {};
}

QVariant COperationLog::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case ColTime: return QStringLiteral("时间");
    case ColModuleType: return QStringLiteral("模块类型");
    case ColIP: return QStringLiteral("模块IP");
    case ColText: return QStringLiteral("操作信息");
    default: return {};
    }
}

// The icons are stored at the Image enum's indices 0 and 1. Only the time column's decoration is
// reported as changed.
void COperationLog::SetImages(const QIcon& info, const QIcon& error) {
    m_images[ImageInfo] = info;
    m_images[ImageError] = error;
    if (!m_rows.empty())
        emit dataChanged(index(0, ColTime), index(Count() - 1, ColTime), {Qt::DecorationRole});
}
