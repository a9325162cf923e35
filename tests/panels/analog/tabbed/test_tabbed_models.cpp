// What is a model's own: the KVL-P7157S's temperature group and open-circuit
// display, the KVL-P7166S's posted CSV lines, the four-channel models'
// precisely timed cycle, the KVL-P7178S's throttle, and which Stop cuts the
// wait short.
#include "tabbed_test_util.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <set>

using namespace tabbedtest;

namespace {

// The acquisition thread seen from outside.  Its read of the inputs notes
// the kernel's id of the calling thread; the kernel counts the times that
// thread went to sleep (its voluntary context switches): each wait between
// cycles, and within a cycle each exchange waiting for its reply and each
// hand-over to the user-interface thread.
std::atomic<pid_t> g_readerTid{0};

int NotingReadData_Ex(hDevice h, short out[], int first, int last) {
    g_readerTid = static_cast<pid_t>(syscall(SYS_gettid));
    return KVLP7000S_AIReadData_Ex(h, out, first, last);
}

const zavix::DeviceApi kNotingApi = [] {
    zavix::DeviceApi api;
    api.AIReadData_Ex = &NotingReadData_Ex;
    return api;
}();

// The voluntary context switches of that thread so far; -1 when it is gone.
long long Sleeps(pid_t tid) {
    QFile f(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (tid <= 0 || !f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:"))
            return line.mid(int(sizeof "voluntary_ctxt_switches:") - 1).trimmed().toLongLong();
    return -1;
}

class TabbedModels : public TabbedTest {
protected:
    void TypeCalibration(const QString& text) {
        panel->GetDlgItemAs<QLineEdit>(T().calibrationEdit)->setText(text);
    }
    // Writes of the calibration register, as the low bytes written.
    std::vector<int> TrimWrites() const {
        std::vector<int> v;
        for (const auto& f : Frames(6, kHoldTrim))
            v.push_back(f.size() > 11 ? f[11] : -1);
        return v;
    }
    QStringList BoxTexts() const { return ui.BoxTexts(); }
    // Waits without handling anything: the user-interface thread is busy.
    static void Busy(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Handles events for a while.
    static void Pump(int ms) { apptest::WaitFor([] { return false; }, ms); }
    static double ProcessCpuMs() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
    }
};

// "读取环境温度" shows the board temperature; a failed read changes nothing
// and shows no message; without a device neither button does anything.
TEST_F(TabbedModels, KVLP7157STemperatureRead) {
    Open(ModelOf("KVL-P7157S"), 100);
    sim::analog::setBoardTemperature(Dev(), 253);
    Click(T().readTemperature);
    EXPECT_EQ(panel->GetDlgItemText(T().temperatureEdit), "25.30");
    EXPECT_TRUE(panel->GetDlgItemAs<QLineEdit>(T().temperatureEdit)->isReadOnly());

    sim::analog::setBoardTemperature(Dev(), -41);
    sim::analog::refuse(Dev(), 4, kInTemp, 1);
    Click(T().readTemperature);
    EXPECT_EQ(panel->GetDlgItemText(T().temperatureEdit), "25.30");
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_GE(CountRows("获取环境温度失败"), 1);
    sim::analog::refuse(Dev(), 0, 0, 0);
    Click(T().readTemperature);
    EXPECT_EQ(panel->GetDlgItemText(T().temperatureEdit), "-4.10");

    // No device: no request at all.
    StoreDeviceHandle(panel->m_DeviceInfo, KVL_NO_DEVICE);
    Module().clearFrames();
    sim::analog::setBoardTemperature(Dev(), 100);
    Click(T().readTemperature);
    TypeCalibration(QStringLiteral("99"));
    Click(T().calibrate);
    EXPECT_EQ(Module().frameCount(), 0u);
    EXPECT_EQ(panel->GetDlgItemText(T().temperatureEdit), "-4.10");
    EXPECT_TRUE(ui.boxes.empty());
    StoreDeviceHandle(panel->m_DeviceInfo, info.hDevice);
}

// "校准温度": the typed degrees in tenths, truncated toward zero, within
// -12.8..12.7; outside, or not a finite number, the message and nothing
// written; a text without a number writes 0.
TEST_F(TabbedModels, KVLP7157SCalibration) {
    Open(ModelOf("KVL-P7157S"), 101);
    struct Case {
        const char* typed;
        int written;  // low byte, -1: refused
    } cases[] = {
        {"12.7", 127},   {"-12.8", 0x80}, {"1.25", 12},     {"-1.25", 0xF4}, {"0.09", 0},
        {"abc", 0},      {"", 0},         {"3.5℃", 35},    {"12.75", -1},   {"-12.81", -1},
        {"13", -1},      {"nan", -1},     {"-inf", -1},     {"1e999", -1},   {"1e-400", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Module().clearFrames();
        ui.boxes.clear();
        TypeCalibration(QString::fromUtf8(c.typed));
        Click(T().calibrate);
        if (c.written < 0) {
            EXPECT_TRUE(TrimWrites().empty());
            EXPECT_EQ(BoxTexts(), QStringList{CKVLP7157S::kCalibrationRangeText});
        } else {
            EXPECT_EQ(TrimWrites(), std::vector<int>{c.written});
            EXPECT_TRUE(ui.boxes.empty());
        }
    }
    // The module reads 0.5 degrees more after a calibration of 0.5.
    sim::analog::setBoardTemperature(Dev(), 200);
    TypeCalibration(QStringLiteral("0.5"));
    Click(T().calibrate);
    Click(T().readTemperature);
    EXPECT_EQ(panel->GetDlgItemText(T().temperatureEdit), "20.50");
    EXPECT_GE(CountRows("设置温度校准成功"), 1);
}

// An open thermocouple shows "8888.8" in engineering and custom mode (also
// as the average when it is channel 0), its raw code in raw mode, in the
// real-time and the history lists; the CSV file gets the converted code. A
// failed flag read substitutes nothing. With the history page shown every
// cycle reads the flags three times.
TEST_F(TabbedModels, KVLP7157SOpenCircuit) {
    Open(ModelOf("KVL-P7157S"), 102, [](sim::Device& d) {
        sim::analog::setInputCode(d, 2, 1000);
        sim::analog::setOpenCircuit(d, 2, true);
    });
    const QString open = analog::kOpenCircuitText;
    SetInterval(QStringLiteral("50"));
    SaveOn();
    Start();
    ASSERT_TRUE(WaitRows(panel->RealTimePage(), 2));
    QStringList row = LastRealTimeRow();
    EXPECT_EQ(row.value(2), open);
    EXPECT_EQ(row.value(1), Eng(17, 0));
    EXPECT_EQ(row.value(8), Eng(17, 1000 / 8));  // the average: channel 0 is not open

    // Channel 2 in raw mode, channel 3 in custom mode and open too.
    _CHANNEL_PARA para = CurrentSettings();
    para.nDisplayMode[2] = DISPLAY_RAWCODE;
    para.nDisplayMode[3] = DISPLAY_CUSTOM;
    para.dLower[4] = 0;
    para.dUpper[4] = 100;
    SendSettings(para);
    sim::analog::setOpenCircuit(Dev(), 3, true);
    ASSERT_TRUE(apptest::WaitFor([&] { return LastRealTimeRow().value(3) == open; }));
    EXPECT_EQ(LastRealTimeRow().value(2), "1000");

    // Channel 0 open: the average too.
    sim::analog::setOpenCircuit(Dev(), 0, true);
    ASSERT_TRUE(apptest::WaitFor([&] { return LastRealTimeRow().value(8) == open; }));
    EXPECT_EQ(LastRealTimeRow().value(0), open);

    // The history lists substitute the same way.
    SelectTab(CTabbedAnalogPanel::PAGE_HISTORY);
    CAnalogListPage* hist = panel->HistoryPage();
    ASSERT_TRUE(WaitRows(hist, 1));
    for (CListCtrl* list : {hist->m_listMin, hist->m_listMax}) {
        const QStringList h = LastRow(hist, list);
        EXPECT_EQ(h.value(0), open);
        EXPECT_EQ(h.value(3), open);
        EXPECT_EQ(h.value(2), list == hist->m_listMax ? "1000" : "0");
    }

    // A refused flag read: the values as converted.
    sim::analog::refuse(Dev(), 1, kCoilOpen, 8);
    SelectTab(CTabbedAnalogPanel::PAGE_REALTIME);
    ASSERT_TRUE(apptest::WaitFor([&] { return LastRealTimeRow().value(0) == Eng(17, 0); }));
    EXPECT_EQ(LastRealTimeRow().value(3), "0.000");  // custom 0..100 of code 0
    sim::analog::refuse(Dev(), 0, 0, 0);
    Stop();
    ASSERT_TRUE(WaitThreadEnd());
    for (const QString& line : DataLines())
        EXPECT_FALSE(line.contains(open)) << line.toStdString();

    // Three flag reads per cycle with the history page shown.
    SelectTab(CTabbedAnalogPanel::PAGE_HISTORY);
    Module().clearFrames();
    Start();
    ASSERT_TRUE(apptest::WaitFor([&] { return AiReads() >= 3; }));
    Stop();
    ASSERT_TRUE(WaitThreadEnd());
    EXPECT_EQ(Frames(1, kCoilOpen).size(), 3 * AiReads());
    EXPECT_EQ(Frames(4, kInMinAvg).size(), AiReads());
    EXPECT_EQ(Frames(4, kInMaxAvg).size(), AiReads());
}

// The KVL-P7166S: no Start without a device; its CSV lines are posted with a
// copy of their read, so a busy user-interface thread loses, repeats and
// reorders none, and each line carries the time of its read (the read made
// as the user-interface thread became busy is written seconds later); its
// Stop ends the pending title line; lines still queued when the panel closes
// are written before its CSV bar goes.
TEST_F(TabbedModels, KVLP7166SPostedSave) {
    Open(ModelOf("KVL-P7166S"), 103);
    SaveOn();
    StoreDeviceHandle(panel->m_DeviceInfo, KVL_NO_DEVICE);
    Start();
    EXPECT_FALSE(panel->IsRunning());
    EXPECT_FALSE(panel->IsThreadAlive());
    EXPECT_TRUE(Enabled(T().start));
    EXPECT_TRUE(Enabled(T().intervalEdit));
    EXPECT_TRUE(CsvLines().isEmpty());
    StoreDeviceHandle(panel->m_DeviceInfo, info.hDevice);

    // Channel 0 in raw mode follows a ramp: one step per sample of the module.
    _CHANNEL_PARA para = CurrentSettings();
    para.nDisplayMode[0] = DISPLAY_RAWCODE;
    SendSettings(para);
    sim::analog::playRamp(Dev(), 1000, 1);
    SetInterval(QStringLiteral("50"));
    Module().clearFrames();
    Start();
    ASSERT_TRUE(apptest::WaitFor([&] { return DataLines().size() >= 2; }));
    const int before = DataLines().size();
    Busy(2000);
    const QDateTime unblocked = QDateTime::currentDateTime();
    // A few more reads after the block (bounded wait, not a fixed time).
    ASSERT_TRUE(apptest::WaitFor([&] { return DataLines().size() > before + 2; }));
    Stop();
    ASSERT_TRUE(WaitThreadEnd());
    // The lines of the last reads are still on their way.
    apptest::WaitFor([&] { return DataLines().size() >= int(AiReads()); });
    const QStringList data = DataLines();
    ASSERT_GT(data.size(), before + 2);
    EXPECT_EQ(data.size(), int(AiReads()));  // one line per read, none lost or repeated
    int previous = -1;
    QDateTime last;
    int readBeforeUnblocked = 0;
    for (const QString& line : data) {
        const int code = Fields(line).value(0).toInt();
        EXPECT_GT(code, previous) << line.toStdString();  // the codes of its own read, in order
        previous = code;
        const QDateTime t = QDateTime::fromString(line.left(19), QStringLiteral("yyyy-MM-dd:hh:mm:ss"));
        ASSERT_TRUE(t.isValid());
        if (last.isValid()) {
            EXPECT_GE(t, last);
        }
        last = t;
        if (t.addSecs(1) <= unblocked)
            ++readBeforeUnblocked;
    }
    // The line of the read made as the block began carries that time.
    EXPECT_GT(readBeforeUnblocked, before);

    // Stop ended the title line: switching saving on again writes nothing.
    SaveOff();
    const int lines = CsvLines().size();
    SaveOn();
    EXPECT_EQ(CsvLines().size(), lines);

    // Lines still queued when the panel closes are written, not dropped.
    Reopen();
    SaveOn();
    SetInterval(QStringLiteral("50"));
    const QString path = CsvPath();
    const int earlier = DataLines().size();
    Module().clearFrames();
    Start();
    ASSERT_TRUE(apptest::WaitFor([&] { return DataLines().size() > earlier; }));
    Busy(500);  // reads go on; their lines wait for the user-interface thread
    Close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int written = 0;
    for (const QByteArray& l : analog::csv::splitLines(f.readAll()))
        written += IsDataLine(QString::fromLocal8Bit(l));
    EXPECT_GE(written - earlier, 1);
    EXPECT_EQ(written - earlier, int(AiReads()));
}

// The four-channel models: cycles at the interval down to 4 ms (counted
// over a bounded window), the first read at once, a Stop that ends a long
// wait, and no spinning while there is no device.
TEST_F(TabbedModels, FourChannelPacing) {
    int ip = 104;
    for (const char* name : {"KVL-P7174S", "KVL-P7174R"}) {
        SCOPED_TRACE(name);
        Open(ModelOf(name), ip++);
        SetInterval(QStringLiteral("4"));
        ASSERT_EQ(panel->m_nReadInterval.load(), 4);
        Start();
        ASSERT_TRUE(apptest::WaitFor([&] { return panel->Cycles() >= 1; }));
        const unsigned c0 = panel->Cycles();
        QElapsedTimer window;
        window.start();
        Pump(1000);
        const unsigned cycles = panel->Cycles() - c0;
        const qint64 ms = window.elapsed();
        EXPECT_LE(cycles, unsigned(ms / 4 + 2)) << ms << " ms";  // never two cycles within an interval
        // Forty cycles come within a bounded wait (a loaded machine may hold
        // the user-interface thread, whose sends the cycles wait for; an
        // interval of a second would take forty seconds).
        EXPECT_TRUE(apptest::WaitFor([&] { return panel->Cycles() - c0 >= 40u; }, 10000))
            << panel->Cycles() - c0 << " cycles, " << ms << " ms window";
        Stop();
        ASSERT_TRUE(WaitThreadEnd());

        // A minute's interval: the first read at once; Stop ends the wait.
        SetInterval(QStringLiteral("60000"));
        const size_t reads = AiReads();
        Start();
        ASSERT_TRUE(apptest::WaitFor([&] { return AiReads() > reads; }, 2000));
        Pump(50);
        QElapsedTimer stop;
        stop.start();
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
        EXPECT_LT(stop.elapsed(), 10000);  // far from the minute, whatever holds the machine
        EXPECT_EQ(AiReads(), reads + 1);

        // No device: the due cycle is tested in 2 ms steps, not spun.
        SetInterval(QStringLiteral("4"));
        StoreDeviceHandle(panel->m_DeviceInfo, KVL_NO_DEVICE);
        Start();
        Pump(20);
        const double cpu0 = ProcessCpuMs();
        Busy(400);
        const double cpu = ProcessCpuMs() - cpu0;
        EXPECT_LT(cpu, 200) << "process CPU over 400 ms";
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
        StoreDeviceHandle(panel->m_DeviceInfo, info.hDevice);
        Close();
    }
}

// The four-channel models between cycles: one wait until 2 ms before the
// next cycle, not one every 2 ms across the interval, and the cycles keep
// their period; a Stop, and closing the panel, end a minute's wait at once.
// The thread's sleeps are the kernel's count (see Sleeps).
TEST_F(TabbedModels, FourChannelSleepsOutTheIntervalInOneWait) {
    zavix::DeviceApi::Install(&kNotingApi);  // the fixture puts the library back
    int ip = 120;
    for (const char* name : {"KVL-P7174S", "KVL-P7174R"}) {
        SCOPED_TRACE(name);
        Open(ModelOf(name), ip++);
        SetInterval(QStringLiteral("200"));
        g_readerTid = 0;
        Start();
        ASSERT_TRUE(apptest::WaitFor([&] { return panel->Cycles() >= 1 && g_readerTid.load() != 0; }));
        const pid_t tid = g_readerTid.load();
        const unsigned c0 = panel->Cycles();
        const size_t r0 = Module().frameCount();
        const long long s0 = Sleeps(tid);
        ASSERT_GE(s0, 0);
        QElapsedTimer window;
        window.start();
        ASSERT_TRUE(apptest::WaitFor([&] { return panel->Cycles() >= c0 + 5; }));
        const unsigned cycles = panel->Cycles() - c0;
        const long long sleeps = Sleeps(tid) - s0;
        const size_t requests = Module().frameCount() - r0;
        const qint64 ms = window.elapsed();
        // Each cycle sleeps for its exchange, for its hand-overs to the
        // user-interface thread (a sender waiting for it wakes every 50 ms,
        // and a held machine makes it wait long), and once between cycles;
        // in 2 ms steps each would sleep about 100 times.
        EXPECT_LE(sleeps, 3 * static_cast<long long>(requests) + 6 * cycles + ms / 50 + 10)
            << cycles << " cycles, " << requests << " requests, " << ms << " ms";
        EXPECT_LE(cycles, unsigned(ms / 200 + 1)) << ms << " ms";  // never two cycles within an interval
        Stop();
        ASSERT_TRUE(WaitThreadEnd());

        // A minute's interval: after the first read the thread goes to
        // sleep and stays asleep; Stop ends it at once.
        SetInterval(QStringLiteral("60000"));
        for (bool close : {false, true}) {
            SCOPED_TRACE(close ? "closed" : "stopped");
            const size_t reads = AiReads();
            g_readerTid = 0;
            Start();
            ASSERT_TRUE(apptest::WaitFor([&] { return AiReads() > reads && g_readerTid.load() != 0; }));
            const pid_t reader = g_readerTid.load();
            // Asleep: no sleep begins for a while (bounded; in 2 ms steps it
            // never settles).
            long long asleep = Sleeps(reader);
            ASSERT_TRUE(apptest::WaitFor(
                [&] {
                    const long long before = asleep;
                    Pump(100);
                    asleep = Sleeps(reader);
                    return asleep >= 0 && asleep == before;
                },
                5000));
            Pump(300);
            EXPECT_EQ(Sleeps(reader), asleep);
            QElapsedTimer end;
            end.start();
            if (close) {
                Close();  // the destructor waits for the thread
            } else {
                Stop();
                ASSERT_TRUE(WaitThreadEnd());
            }
            // Far from the minute, whatever holds the machine (closing also
            // destroys the windows).
            EXPECT_LT(end.elapsed(), 10000);
            EXPECT_EQ(AiReads(), reads + 1);
        }
    }
}

// Only the KVL-P7178S pushes at most one read per 100 ms to its list and
// waveform; every model logs every read while saving.
TEST_F(TabbedModels, ThrottleOnTheKVLP7178SOnly) {
    int ip = 110;
    for (const Model& m : Models()) {
        SCOPED_TRACE(m.name);
        Open(m, ip++);
        SetInterval(QStringLiteral("50"));
        SaveOn();
        QElapsedTimer run;
        run.start();
        Start();
        ASSERT_TRUE(apptest::WaitFor([&] { return AiReads() >= 10; }));
        Stop();
        ASSERT_TRUE(WaitThreadEnd());
        const qint64 ms = run.elapsed();
        apptest::WaitFor([&] { return DataLines().size() >= int(AiReads()); });  // posted lines
        const int samples = panel->WaveView()->SampleCount();
        EXPECT_EQ(DataLines().size(), int(AiReads()));
        if (T().throttle) {
            EXPECT_LT(samples, int(AiReads()));
            EXPECT_LE(samples, ms / 100 + 2);
            EXPECT_GE(samples, 2);
        } else {
            EXPECT_EQ(samples, int(AiReads()));
        }
        QFile::remove(CsvPath());
        Close();
    }
}

// Stop cuts the wait of a long interval short on the KVL-P7178S (as on the
// four-channel models, above); on the KVL-P7157S and KVL-P7166S the thread
// sits out its wait, makes no further read, and a Start meanwhile ends it at
// once (one thread, a new run).
TEST_F(TabbedModels, StopCutsTheWaitOnlyWhereTheModelSaysAndStartEndsTheOldRun) {
    int ip = 115;
    for (const char* name : {"KVL-P7178S", "KVL-P7157S", "KVL-P7166S"}) {
        SCOPED_TRACE(name);
        Open(ModelOf(name), ip++);
        // Half a minute: a Start that let the old run sit out its wait stays
        // far above the bound below, which a held machine does not reach.
        SetInterval(QStringLiteral("30000"));
        Start();
        ASSERT_TRUE(apptest::WaitFor([&] { return AiReads() >= 1; }));
        Pump(50);
        Stop();
        EXPECT_TRUE(Enabled(T().start));
        Pump(300);
        if (T().stopSignalsEvent)
            EXPECT_TRUE(WaitThreadEnd());
        else
            EXPECT_TRUE(panel->IsThreadAlive());
        EXPECT_EQ(AiReads(), 1u);
        QElapsedTimer t;
        t.start();
        Start();  // ends the old run first
        EXPECT_LT(t.elapsed(), 10000);
        ASSERT_TRUE(apptest::WaitFor([&] { return AiReads() >= 2; }));
        Pump(100);
        EXPECT_EQ(AiReads(), 2u);
        Close();
    }
}

}  // namespace
