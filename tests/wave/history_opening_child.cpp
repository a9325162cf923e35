// A copy of the program's history opening in a process of its own, for the
// tests of what an opening leaves behind when its process ends abruptly or
// runs as another user:
//
//   history_opening_child CSV DB [--kill-after BYTES] [--user UID]
//
// opens CSV into its database DB as the averaged waveform dialog does;
// with --kill-after it kills itself (SIGKILL, as a crash or a power loss
// would end it) once it has read that many bytes; with --user (as root) it
// runs as that user.  It prints the result's number and the reason on one
// line and exits 0.
#include "HistoryReplay.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <grp.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CSV DB [--kill-after BYTES] [--user UID]\n", argv[0]);
        return 2;
    }
    long long killAfter = -1;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--kill-after") == 0) {
            killAfter = std::atoll(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--user") == 0) {
            const uid_t uid = uid_t(std::atol(argv[i + 1]));
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) {
                std::perror("setuid");
                return 2;
            }
        }
    }
    wave::replay::HistoryFile file;
    QString reason;
    const auto result = wave::replay::ImportHistoryFile(
        QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), file, &reason, [&](qint64 bytesRead) {
            if (killAfter >= 0 && bytesRead >= killAfter)
                ::raise(SIGKILL);
            return true;
        });
    std::printf("%d %s\n", int(result), reason.toUtf8().constData());
    return 0;
}
