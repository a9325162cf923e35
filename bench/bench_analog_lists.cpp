// The CSV logging bar and the list pages under the four-channel models'
// fastest acquisition (a 4 ms interval: 250 lines and rows per second).
//
//  1. back to back: 8-channel data lines through the bar (format, encode,
//     open, append, close each): time per line;
//  2. back to back: real-time rows sent from a worker thread to a shown
//     page while the user-interface thread waits for the worker: time per row;
//  3. paced at 250 per second for `seconds` each, with the user-interface
//     thread running its normal event loop (painting included): its CPU share
//     for the CSV bar (a worker sends WM_USER_SAVEDATA to a panel that writes
//     the line), the real-time page, and the history page.
//
//   build-bench/bench/bench_analog_lists [seconds=10] [lines=20000]
#include "analog/pages/AnalogListPages.h"
#include "analog/pages/SaveDataDlg_csv.h"

#include <controls.h>
#include <thread.h>
#include <usermsg.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>

namespace {

constexpr auto kInterval = std::chrono::microseconds(4000);

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

_DEVICE_INFO Info() {
    _DEVICE_INFO info{};
    info.hDevice = KVL_NO_DEVICE;
    std::snprintf(info.szIP, sizeof info.szIP, "127.0.0.90");
    std::snprintf(info.szVersion, sizeof info.szVersion, "KVL-P7174S V2.06 20240815");
    return info;
}

// Eight channels sampled on -10~10V, the first four counted into the average.
_CHANNEL_PARA Para() {
    _CHANNEL_PARA p;
    for (int ch = 0; ch < 8; ++ch) {
        p.bSampleEnable[ch] = 1;
        p.bAvgEnable[ch] = ch < 4;
        p.nRangeCode[ch] = 9;
        p.dLower[ch + 1] = -10;
        p.dUpper[ch + 1] = 10;
        p.strUnit[ch] = QStringLiteral("V");
        p.strName[ch] = QStringLiteral("通道%1").arg(ch);
    }
    return p;
}

_AI_RAW_SAMPLE SampleAt(unsigned n) {
    _AI_RAW_SAMPLE s;
    for (int i = 0; i < 9; ++i)
        s.wCode[i] = static_cast<uint16_t>(n * 37 + i * 4099);
    return s;
}

// Runs the event loop for `seconds` while `feed` runs on a worker thread at
// 250 calls per second; returns the user-interface thread's CPU share.
double PacedShare(double seconds, const std::function<void(unsigned)>& feed, unsigned* calls) {
    std::atomic<unsigned> n{0};
    platform::CWorkerThread worker;
    const double cpu0 = ThreadCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    worker.Start([&](platform::CWorkerThread& t) {
        auto next = std::chrono::steady_clock::now();
        while (t.IsRunning()) {
            feed(n++);
            next += kInterval;
            std::this_thread::sleep_until(next);
        }
    });
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    worker.Stop();
    worker.Join();
    const double cpu = ThreadCpuSeconds() - cpu0;
    *calls = n;
    return cpu / (wall.nsecsElapsed() / 1e9);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const int lines = argc > 2 ? std::atoi(argv[2]) : 20000;

    QTemporaryDir dir;
    qputenv("ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path()));
    const _DEVICE_INFO info = Info();
    const _CHANNEL_PARA para = Para();
    const analog::RowShape shape{};
    std::printf("platform %s, file in %s\n", qPrintable(QGuiApplication::platformName()), qPrintable(dir.path()));

    // The bar, switched on, header written.
    auto* bar = new CSaveDataDlg_csv(info);
    bar->Create(CSaveDataDlg_csv::IDD, nullptr);
    bar->GetDlgItemAs<QAbstractButton>(CSaveDataDlg_csv::IDC_CHECK_SAVE)->click();
    if (!bar->IsSaving()) {
        std::printf("the bar could not open %s\n", qPrintable(bar->m_strFilePath));
        return 1;
    }
    bar->WriteHeader(para, shape);

    // 1. Lines back to back.
    {
        const double cpu0 = ThreadCpuSeconds();
        QElapsedTimer t;
        t.start();
        int written = 0;
        for (int i = 0; i < lines; ++i)
            written += bar->WriteSample(QDateTime::currentDateTime(), SampleAt(i), para, shape);
        const double us = t.nsecsElapsed() / 1e3 / lines;
        std::printf("CSV bar, %d 8-channel lines back to back: %.1f us per line (%.1f us CPU), %d written\n", lines,
                    us, (ThreadCpuSeconds() - cpu0) * 1e6 / lines, written);
    }

    // 3. Paced at 250 per second: the bar, before any page exists.
    CWnd panel;
    panel.OnMessage(WM_USER_SAVEDATA, [&](WPARAM, LPARAM l) -> LRESULT {
        bar->WriteSample(QDateTime::currentDateTime(), *reinterpret_cast<const _AI_RAW_SAMPLE*>(l), para, shape);
        return 1;
    });
    const HWND panelWnd = panel.GetSafeHwnd();
    unsigned calls = 0;
    const double csvShare = PacedShare(
        seconds,
        [&](unsigned i) {
            const _AI_RAW_SAMPLE s = SampleAt(i);
            if (bar->IsSaving())
                ::SendMessage(panelWnd, WM_USER_SAVEDATA, 0, reinterpret_cast<LPARAM>(&s));
        },
        &calls);
    std::printf("CSV bar at 250 lines/s for %.0f s: %u lines, user-interface thread %.2f%% of one core\n", seconds,
                calls, csvShare * 100);

    // The pages, shown on a tab control as in a panel.
    CTabCtrl tabs;
    tabs.resize(900, 560);
    tabs.InsertItem(0, QStringLiteral("AI实时数据"));
    tabs.InsertItem(1, QStringLiteral("AI历史最大值最小值"));
    auto* realTime = new CKVLP7000S_AI8Set(info);
    realTime->Create(CKVLP7000S_AI8Set::IDD, &tabs);
    auto* history = new CKVLP7000S_HistData(info);
    history->Create(CKVLP7000S_HistData::IDD, &tabs);
    realTime->ShowWindow(SW_SHOW);
    tabs.show();
    QApplication::processEvents();
    const HWND rtWnd = realTime->GetSafeHwnd();
    const HWND histWnd = history->GetSafeHwnd();

    // 2. Rows back to back from a worker; the user-interface thread waits in
    // the join, which runs the sends.
    {
        platform::CWorkerThread worker;
        const double cpu0 = ThreadCpuSeconds();
        QElapsedTimer t;
        t.start();
        worker.Start([&] {
            for (int i = 0; i < lines; ++i) {
                const _AI_TEXT_ROW row = analog::RealTimeRow(SampleAt(i), para, shape);
                ::SendMessage(rtWnd, WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&row));
            }
        });
        worker.Join();
        std::printf("real-time page, %d rows back to back from a worker: %.1f us per row (%.1f us CPU of the "
                    "user-interface thread)\n",
                    lines, t.nsecsElapsed() / 1e3 / lines, (ThreadCpuSeconds() - cpu0) * 1e6 / lines);
    }

    // 3. Paced at 250 per second: the pages.
    double share = PacedShare(
        seconds,
        [&](unsigned i) {
            const _AI_TEXT_ROW row = analog::RealTimeRow(SampleAt(i), para, shape);
            ::SendMessage(rtWnd, WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&row));
        },
        &calls);
    std::printf("real-time page shown at 250 rows/s for %.0f s: %u rows, user-interface thread %.2f%% of one core\n",
                seconds, calls, share * 100);

    realTime->ShowWindow(SW_HIDE);
    history->ShowWindow(SW_SHOW);
    tabs.SetCurSel(1);
    share = PacedShare(
        seconds,
        [&](unsigned i) {
            _AI_RAW_MAXMIN mm;
            for (int k = 0; k < 9; ++k) {
                mm.wMin[k] = static_cast<uint16_t>(i + k);
                mm.wMax[k] = static_cast<uint16_t>(60000 + i + k);
            }
            const _AI_TEXT_ROW row = analog::HistoryRow(mm, para, shape);
            ::SendMessage(histWnd, WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&row));
        },
        &calls);
    std::printf("history page shown at 250 rows/s for %.0f s: %u rows, user-interface thread %.2f%% of one core\n",
                seconds, calls, share * 100);

    history->DestroyWindow();
    delete history;
    realTime->DestroyWindow();
    delete realTime;
    bar->DestroyWindow();
    delete bar;
    return 0;
}
