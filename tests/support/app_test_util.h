// Helpers of the program's tests.
#pragma once

#include <uiservices.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <thread>

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << " x " << s.height(); }
inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << " x " << r.height() << " at " << r.x() << ", " << r.y();
}

namespace apptest {

// Processes events until pred() holds or timeoutMs passed; returns pred().
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A scripted user-interface service installed for the life of the object:
// no message box, file dialog or modal dialog ever waits for a user.
struct ScriptedUi : platform::RecordingUiServices {
    platform::ScopedUiServices scope{this};
    // The texts of the message boxes shown so far, in order.
    QStringList BoxTexts() const {
        QStringList t;
        for (const auto& b : boxes)
            t << b.text;
        return t;
    }
};

// The whole content of a file; empty when it cannot be read.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The user picks entry `entry` of a drop-down list (as a click does: the
// selection, then the notification).
inline void ChooseEntry(QComboBox* combo, int entry) {
    if (!combo)
        return;
    combo->setCurrentIndex(entry);
    emit combo->activated(entry);
}

// Sets an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
                                                          m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

// Makes `dir` the process's working directory for a scope.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const QString& dir) : m_old(QDir::currentPath()) { m_ok = QDir::setCurrent(dir); }
    ~ScopedCurrentDir() { QDir::setCurrent(m_old); }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;
    bool ok() const { return m_ok; }

private:
    QString m_old;
    bool m_ok = false;
};

}  // namespace apptest
