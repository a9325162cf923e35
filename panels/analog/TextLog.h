// The text logs of the analog panels (the KVL-P7199S AI timestamp log and DI
// timestamp log, the KVL-P7176S AI text log): a file created empty when
// logging starts, one line appended per call in the ANSI code page with CR LF
// line ends, and the time stamp of the log's own clock.
//
// A line is written whole or not at all: a write that fails part-way is cut
// back to the end of the previous line, and the log closes itself.  The page
// then resets its log controls and tells the user (WriteFailedText()).
//
// User-interface thread only (the pages write from their timers).
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

#include <functional>

class QWidget;

namespace analog {

// Asks for a log file with the file dialog in its open form (a new name may
// be typed, no overwrite question: a log empties its file when it starts),
// text files offered; ".txt" is added to a name without an extension.
// Empty when the user cancels.  The dialog starts in the folder of
// `current` (the log's file so far), else in the program's directory.
QString ChooseTextLogPath(QWidget* parent, const QString& current);

class CTextLog {
public:
    // The time the stamps are taken from; empty: the local time now.
    using Clock = std::function<QDateTime()>;

    CTextLog() = default;
    ~CTextLog();
    CTextLog(const CTextLog&) = delete;
    CTextLog& operator=(const CTextLog&) = delete;

    // Creates the file or empties an existing one (a log always starts
    // empty); a relative path is taken against the program's directory.
    // False when it cannot be opened: the log stays closed and
    // ErrorString() says why.
    bool Open(const QString& path);
    bool IsOpen() const { return m_file.isOpen(); }
    QString Path() const { return m_file.fileName(); }
    void Close();

    // Appends the text and CR LF (a "\n" inside the text also becomes CR LF,
    // as a text-mode file writes it).  False when the log is not open or the
    // line could not be written whole; the log is then closed and the file
    // keeps the lines before it.
    bool WriteLine(const QString& text);
    // The time stamp, a tab, then the text: "%s\t%s" as one line.
    bool WriteStampedLine(const QString& text);

    // "%4d%2d%2d%2d%2d%2d%3d" of the clock's year, month, day, hour, minute,
    // second and millisecond, blank-padded (17 characters).
    QString TimeStamp() const;
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Why the last Open or WriteLine failed.
    QString ErrorString() const { return m_error; }

    // The message a page shows when its log could not be written.
    static QString WriteFailedText();

private:
    QFile m_file;
    Clock m_clock;
    QString m_error;
};

}  // namespace analog
