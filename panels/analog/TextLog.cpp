#include "TextLog.h"

#include "Conversions.h"

#include <ansi.h>
#include <appdir.h>
#include <uiservices.h>

#include <QFileInfo>

namespace analog {

QString ChooseTextLogPath(QWidget* parent, const QString& current) {
    QString path = platform::Ui().getFileNameToWrite(parent, QString(), platform::FileDialogFolder(current),
                                                     QStringLiteral("文本文件(*.txt)"));
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".txt");
    return path;
}

CTextLog::~CTextLog() { Close(); }

bool CTextLog::Open(const QString& path) {
    Close();
    m_error.clear();
    // A relative path lies in the program's directory, as the file dialog
    // shows it, not in the directory the program was started from.
    m_file.setFileName(platform::ProgramFilePath(path));
    if (path.isEmpty() || !m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = path.isEmpty() ? QStringLiteral("no file name") : m_file.errorString();
        m_file.setFileName(QString());
        return false;
    }
    return true;
}

void CTextLog::Close() {
    if (m_file.isOpen())
        m_file.close();
}

bool CTextLog::WriteLine(const QString& text) {
    if (!m_file.isOpen()) {
        m_error = QStringLiteral("log not open");
        return false;
    }
    QByteArray bytes = platform::toAnsi(text);
    bytes.replace("\n", "\r\n");
    bytes += "\r\n";
    const qint64 start = m_file.pos();
    // Written and handed to the system now, so that a full disk or a size
    // limit shows at this line and not at some later one.
    if (m_file.write(bytes) == bytes.size() && m_file.flush())
        return true;
    m_error = m_file.errorString();
    // Cut back to the last whole line; what the buffer still holds goes too.
    m_file.close();
    QFile::resize(m_file.fileName(), start);
    return false;
}

bool CTextLog::WriteStampedLine(const QString& text) {
    return WriteLine(TimeStamp() + QLatin1Char('\t') + text);
}

QString CTextLog::TimeStamp() const {
    return FormatTimeStamp(m_clock ? m_clock() : QDateTime::currentDateTime());
}

QString CTextLog::WriteFailedText() { return QStringLiteral("日志文件写入失败!"); }

}  // namespace analog
