// A copy of the program's history opening in a process of its own, for the
// tests of what an opening leaves behind when its process ends abruptly or
// runs as another user:
//
//   history_opening_child CSV DB [--kill-after BYTES] [--user UID] [--nfs-flock]
//
// opens CSV into its database DB as the averaged waveform dialog does;
// with --kill-after it kills itself (SIGKILL, as a crash or a power loss
// would end it) once it has read that many bytes; with --user (as root) it
// runs as that user; with --nfs-flock its flock is a whole-file record
// lock, as on NFS (nfs_flock.h).  It prints the result's number and the
// reason on one line and exits 0.
#include "HistoryReplay.h"

#include "../nfs_flock.h"

#include <filelock.h>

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
        std::fprintf(stderr, "usage: %s CSV DB [--kill-after BYTES] [--user UID] [--nfs-flock]\n", argv[0]);
        return 2;
    }
    long long killAfter = -1;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--nfs-flock") == 0) {
            platform::SetLockCall(&NfsLikeFlock);
        } else if (i + 1 >= argc) {
            break;
        } else if (std::strcmp(argv[i], "--kill-after") == 0) {
            killAfter = std::atoll(argv[++i]);
        } else if (std::strcmp(argv[i], "--user") == 0) {
            const uid_t uid = uid_t(std::atol(argv[++i]));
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
