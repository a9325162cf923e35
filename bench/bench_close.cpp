// How long the program takes to close: one module of each of the 16 models
// logged in, idle or busy (six acquisitions and three alarm displays
// reading), then the main window is closed as Alt+F4 closes it.  Prints how
// long after the close the window was hidden, the document closed, the
// program's main returned and the process had ended.
//
//   bench_close PORT [idle|busy] [rounds=1]
//
// The simulated modules are the simulator's (scripts/sim.sh --port PORT, or
// build/sim/kvlsim with one module per model on 127.0.0.11 to 127.0.0.26 in
// catalogue order).  Each round runs the program in a child process that
// connects every module through the connect dialog, logs in through the
// login dialog (both scripted: no user needed) and closes the window from
// its event loop, as the program's own main does; the parent takes the time
// of the child's end.  Exit status 1 when a module could not be logged in.
#include "DlgLink.h"
#include "Login.h"
#include "MainFrm.h"
#include "ModuleTree.h"
#include "Zavix.h"
#include "ZavixDoc.h"
#include "analog/KVLP7176S.h"
#include "analog/TabbedAnalogPanel.h"
#include "analog/pages/KVLP7000S_SetLimitValue.h"

#include <app_test_util.h>
#include <uiservices.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const kModels[] = {"KVL-P7132S", "KVL-P7134S", "KVL-P7136S", "KVL-P7137S", "KVL-P7138S", "KVL-P7141S",
                               "KVL-P7142S", "KVL-P7145S", "KVL-P7146S", "KVL-P7157S", "KVL-P7166S", "KVL-P7174S",
                               "KVL-P7174R", "KVL-P7176S", "KVL-P7178S", "KVL-P7199S"};
// Busy: the alarm displays of these models read.
const char* const kReadingAlarms[] = {"KVL-P7157S", "KVL-P7174S", "KVL-P7178S"};

long long NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// One line to the parent: "<what> <microseconds>".
void Tell(int fd, const char* what) {
    char line[64];
    const int n = std::snprintf(line, sizeof line, "%s %lld\n", what, NowUs());
    if (write(fd, line, static_cast<size_t>(n)) != n)
        std::perror("bench_close: pipe");
}

void Click(CWnd* w, int id) {
    if (auto* b = qobject_cast<QAbstractButton*>(w->GetDlgItem(id)))
        b->click();
}

// Tells the parent when the window is hidden.
class HideWatch : public QObject {
public:
    explicit HideWatch(int fd) : m_fd(fd) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide && !m_told) {
            m_told = true;
            Tell(m_fd, "hidden");
        }
        return QObject::eventFilter(o, e);
    }

private:
    int m_fd;
    bool m_told = false;
};

// The program, as main.cpp runs it, with every module logged in; `fd` is the
// pipe to the parent.
int RunProgram(int argc, char** argv, int port, bool busy, int fd) {
    QTemporaryDir dir;
    qputenv("ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path()));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    platform::RecordingUiServices ui;
    platform::ScopedUiServices scope(&ui);
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        return 1;
    }
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    CModuleTree* tree = theApp.m_pDoc->m_pModuleTree;

    ui.modalScripts[CLogin::IDD] = [](CDialog& d) {
        d.GetDlgItemAs<QLineEdit>(CLogin::IDC_EDIT_PASSWORD)->setText(QStringLiteral("000000"));
        d.OnCommand(CLogin::IDC_BUTTON_LOGIN, BN_CLICKED);
    };
    int loggedIn = 0, acquiring = 0, reading = 0;
    for (int k = 0; k < 16; ++k) {
        const std::string ip = "127.0.0." + std::to_string(11 + k);
        ui.modalScripts[CDlgLink::IDD] = [&](CDialog& d) {
            d.SetDlgItemText(CDlgLink::IDC_EDIT_IP, QString::fromStdString(ip));
            d.SetDlgItemText(CDlgLink::IDC_EDIT_TCPPORT, QString::number(port));
            d.OnCommand(CDlgLink::IDC_BUTTON_CONNECT, BN_CLICKED);
        };
        theApp.m_pDoc->OnConnectModule();
        _DIALOG_ITEM* e = theApp.FindDeviceByIP(ip.c_str());
        QTreeWidgetItem* node = tree->FindDeviceItem(ip.c_str());
        if (!e || !node) {
            std::fprintf(stderr, "bench_close: %s (%s) not connected\n", kModels[k], ip.c_str());
            continue;
        }
        tree->setCurrentItem(node);
        if (e->info.bLogin != 1 || !e->pFuncDlg[0]) {
            std::fprintf(stderr, "bench_close: %s not logged in\n", kModels[k]);
            continue;
        }
        ++loggedIn;
        if (!busy)
            continue;
        CKVLP7000S_BaseClass* panel = e->pFuncDlg[0];
        if (auto* p = dynamic_cast<CTabbedAnalogPanel*>(panel)) {
            p->SetDlgItemText(p->Traits().intervalEdit, QStringLiteral("1000"));
            p->OnEnKillfocusInterval();
            Click(p, p->Traits().start);
            acquiring += p->IsRunning() ? 1 : 0;
        } else if (auto* p = dynamic_cast<CKVLP7176S*>(panel)) {
            Click(p, CKVLP7176S::IDC_START);
            acquiring += p->Pacer().isActive() ? 1 : 0;
        }
        auto* alarm = dynamic_cast<CKVLP7000S_SetLimitValue*>(e->pFuncDlg[1]);
        if (alarm && std::find_if(std::begin(kReadingAlarms), std::end(kReadingAlarms), [&](const char* m) {
                         return std::strcmp(m, kModels[k]) == 0;
                     }) != std::end(kReadingAlarms)) {
            tree->setCurrentItem(node->child(1));
            Click(alarm, CKVLP7000S_SetLimitValue::IDC_BUTTON_READ);
            reading += alarm->IsReaderRunning() ? 1 : 0;
        }
    }
    std::fprintf(stderr, "bench_close: %d modules logged in, %d acquiring, %d alarm displays reading\n", loggedIn,
                 acquiring, reading);
    // Two seconds of the modules' life: every thread is in its pause or its
    // calls when the window closes.
    apptest::WaitFor([] { return false; }, 2000);

    CMainFrame* frame = theApp.MainFrame();
    HideWatch watch(fd);
    frame->installEventFilter(&watch);
    QTimer::singleShot(0, frame, [frame, fd] {
        Tell(fd, "close");
        frame->close();
        Tell(fd, "closed");
    });
    const int rc = QApplication::exec();
    theApp.ExitInstance();
    Tell(fd, "return");
    return loggedIn == 16 ? rc : 1;
}

struct Figures {
    long long close = 0, hidden = 0, closed = 0, ret = 0, end = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_close PORT [idle|busy] [rounds]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const bool busy = argc > 2 && std::strcmp(argv[2], "busy") == 0;
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    int status = 0;
    for (int r = 0; r < rounds; ++r) {
        int fds[2];
        if (pipe(fds) != 0)
            return 2;
        const pid_t child = fork();
        if (child < 0)
            return 2;
        if (child == 0) {
            close(fds[0]);
            std::exit(RunProgram(1, argv, port, busy, fds[1]) == 0 ? 0 : 1);
        }
        close(fds[1]);
        Figures f;
        std::string text;
        char buf[256];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        int ws = 0;
        waitpid(child, &ws, 0);
        f.end = NowUs();
        close(fds[0]);
        char what[16];
        long long us = 0;
        for (const char* p = text.c_str(); std::sscanf(p, "%15s %lld", what, &us) == 2;) {
            if (!std::strcmp(what, "close")) f.close = us;
            else if (!std::strcmp(what, "hidden")) f.hidden = us;
            else if (!std::strcmp(what, "closed")) f.closed = us;
            else if (!std::strcmp(what, "return")) f.ret = us;
            p = std::strchr(p, '\n');
            if (!p)
                break;
            ++p;
        }
        const bool ok = WIFEXITED(ws) && WEXITSTATUS(ws) == 0 && f.close > 0;
        auto ms = [&](long long t) { return t > 0 ? (t - f.close) / 1000.0 : -1.0; };
        std::printf("%s round %d: window hidden %.1f ms, document closed %.1f ms, main returned %.1f ms, "
                    "process ended %.1f ms after the close (steady clock %.6f s)%s\n",
                    busy ? "busy" : "idle", r + 1, ms(f.hidden), ms(f.closed), ms(f.ret), ms(f.end), f.close / 1e6,
                    ok ? "" : " (FAILED)");
        std::fflush(stdout);
        if (!ok)
            status = 1;
    }
    return status;
}
