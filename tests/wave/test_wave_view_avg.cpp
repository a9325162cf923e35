// The averaged waveform dialog on the offscreen platform, fed as a tabbed
// panel feeds it: channel parameters, samples and extremes sent from a worker
// thread, the axis-name archive, the colour and file dialogs replaced (the
// folder they start in), and the history replay driven by calling its timer
// slot: files of several runs, files refused (with the reason when they
// cannot be read), a time search cut short, and databases that another tool
// left or changed.
#include "WaveView_Avg.h"
#include "ColorChoice.h"
#include "history_test_util.h"
#include "panel_host_util.h"

#include "../failing_locks.h"
#include "../file_size_limit.h"

#include <filelock.h>

#include <appdir.h>
#include <controls.h>
#include <profile.h>
#include <thread.h>
#include <uiservices.h>
#include <usermsg.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace histtest;
using V = CWaveView_Avg;

namespace {

_DEVICE_INFO ModuleInfo() {
    _DEVICE_INFO info{};
    info.hDevice = KVL_NO_DEVICE;   // never connected: nothing here needs the module
    std::strcpy(info.szIP, "127.0.0.1");
    std::strcpy(info.szVersion, "KVL-P7178S V2.06 20240815");
    return info;
}

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::Paint;
        return false;
    }
};

// Holds the worker thread at each step of its work until the work is
// cancelled (20 s at most); `held` once it was.
struct HeldWork {
    HeldWork() {
        V::SetWorkProbe([this](const std::atomic<bool>& cancelled) {
            held = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!cancelled && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    ~HeldWork() { V::SetWorkProbe({}); }
    HeldWork(const HeldWork&) = delete;
    HeldWork& operator=(const HeldWork&) = delete;
    std::atomic<bool> held{false};
};

// The progress dialog when it is shown, else null.
QProgressDialog* ShownProgress() {
    auto* progress = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    return progress && progress->isVisible() ? progress : nullptr;
}

void ClickCancel(QProgressDialog* progress) {
    for (auto* b : progress->findChildren<QPushButton*>())
        b->click();
}

class WaveViewAvgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        qputenv("ZAVIX_PROGRAM_DIR", QFile::encodeName(dir.path()));
        ui.fileNames.clear();
    }
    void TearDown() override {
        view.reset();
        qunsetenv("ZAVIX_PROGRAM_DIR");
    }

    V& Make(int n) {
        view.reset();
        view = std::make_unique<V>(ModuleInfo(), n, names, &panel);
        EXPECT_TRUE(view->Create(V::IDD, &panel));
        view->show();   // laid out: the chart gets its size
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }

    QString WaveIni() const { return dir.filePath(QStringLiteral("KVL-P7178S(127.0.0.1)_Wave.ini")); }

    template <class T> T* Item(int id) const { return view->GetDlgItemAs<T>(id); }
    QString Text(int id) const { return view->GetDlgItemText(id); }
    bool Enabled(int id) const { return view->GetDlgItem(id)->isEnabled(); }
    bool Checked(int id) const { return view->IsDlgButtonChecked(id) == BST_CHECKED; }
    QString Cell(int row, int col) const { return Item<CListCtrl>(V::IDC_LIST)->GetItemText(row, col); }
    const wave::ChartModel& Model() const { return view->Chart().Chart().Model(); }

    // What a user's choice in a combo box does.
    void Choose(int id, int index) {
        Item<QComboBox>(id)->setCurrentIndex(index);
        view->OnCommand(id, CBN_SELCHANGE);
    }
    void Type(int id, const QString& text) { Item<QLineEdit>(id)->setText(text); }
    void Click(int id) { Item<QAbstractButton>(id)->click(); }

    LRESULT Send(WPARAM kind, const void* payload) {
        return ::SendMessage(view->GetSafeHwnd(), WM_USER_UPDATEDATA, kind, LPARAM(payload));
    }

    // A history file of `rows` raw-code rows of channels 0..n-1 (or the
    // given parameters), chosen in the replaced file dialog and opened.
    QString WriteHistory(const _CHANNEL_PARA& para, int rows, const QString& name = QStringLiteral("run.csv")) {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        Append(path, RunBytes(para, rows));
        return path;
    }
    void OpenFile(const QString& path) {
        ui.fileNames.push_back(path);
        Click(V::IDC_BUTTON_FILE);
    }
    // Work cancelled ends on its own, soon: waited for (20 s at most).
    void WaitForTheWorker() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view->IsWorking() && std::chrono::steady_clock::now() < until)
            QTest::qWait(5);
        ASSERT_FALSE(view->IsWorking());
    }
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) view->OnReplayTick();
    }

    GbkCharset gbk;
    QTemporaryDir dir;
    platform::RecordingUiServices ui;
    platform::ScopedUiServices uiScope{&ui};
    QString names[8] = {"通道0", "通道1", "通道2", "通道3", "通道4", "通道5", "通道6", "通道7"};
    CWnd panel;
    std::unique_ptr<V> view;
};

TEST_F(WaveViewAvgTest, SixChannelsOpenWithTheirBoxesListAndANewAxisArchive) {
    V& v = Make(6);
    EXPECT_EQ(v.GetWindowText(), QStringLiteral("波形窗口"));
    EXPECT_TRUE(v.isWindow()) << "a window of its own beside the panel";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Checked(V::IDC_CHECK_FIRST + i), i < 6) << i;
        EXPECT_EQ(Enabled(V::IDC_CHECK_FIRST + i), i < 6) << i;
    }
    EXPECT_FALSE(Checked(V::IDC_CHECK_AVG));
    EXPECT_FALSE(Enabled(V::IDC_CHECK_AVG));
    auto* list = Item<CListCtrl>(V::IDC_LIST);
    ASSERT_EQ(list->GetColumnCount(), 8);
    EXPECT_EQ(list->GetColumnText(1), QStringLiteral("平均值通道"));
    EXPECT_EQ(list->GetColumnText(7), QStringLiteral("通道5"));
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(Cell(2, 0), QStringLiteral("最小值"));
    EXPECT_EQ(Item<QComboBox>(V::IDC_COMBO_YCHANNEL)->count(), 6);
    EXPECT_EQ(Text(V::IDC_BUTTON_FILE), QStringLiteral("打开历史文件"));
    EXPECT_FALSE(Enabled(V::IDC_BUTTON_REPLAY));
    EXPECT_EQ(Text(V::IDC_EDIT_STARTPOINT), QStringLiteral("0"));
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), QStringLiteral("All"));
    EXPECT_EQ(Text(V::IDC_EDIT_STARTTIME), QStringLiteral("All"));
    EXPECT_FALSE(Enabled(V::IDC_EDIT_ENDTIME));
    EXPECT_EQ(Item<QComboBox>(V::IDC_COMBO_SPEED)->currentText(), QStringLiteral("1"));
    EXPECT_EQ(Text(V::IDC_EDIT_XNAME), V::DefaultXAxisName());
    EXPECT_EQ(v.Chart().Chart().XAxisName(), V::DefaultXAxisName());
    EXPECT_GT(v.Chart().GetClientRect().width(), 700);

    // The archive of this module, with the default name for the six channels.
    EXPECT_EQ(v.WaveIniPath(), WaveIni());
    auto saved = LoadSelfWaveFile(WaveIni());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->m_strText[5], V::DefaultXAxisName());
    EXPECT_EQ(saved->m_strText[6], QString());

    // Traces 7 and 8 are never drawn.
    _AI_RAW_SAMPLE s;
    for (uint16_t& c : s.wCode) c = 30000;
    Send(0, &s);
    Send(0, &s);
    EXPECT_FALSE(Model().Enabled(7));
    EXPECT_FALSE(Model().Enabled(8));
    EXPECT_EQ(v.SampleCount(), 2);
}

TEST_F(WaveViewAvgTest, LiveSamplesAreConvertedListedAndDrawn) {
    V& v = Make(8);
    _CHANNEL_PARA p = RawPara(8);
    // Channel 0 scaled by its own limits; the average converts with channel
    // 0's mode and range but its own limits.
    p.nDisplayMode[0] = DISPLAY_CUSTOM;
    p.dLower[1] = 0;
    p.dUpper[1] = 100;
    p.dLower[0] = 0;
    p.dUpper[0] = 1000;
    p.nDisplayMode[1] = DISPLAY_ENGINEERING;   // range 9: -10..10 V
    p.strName[3] = QStringLiteral("压力");
    p.bSampleEnable[7] = 0;
    v.SetChannelPara(p);
    EXPECT_EQ(Text(V::IDC_CHECK_FIRST + 3), QStringLiteral("压力"));
    EXPECT_EQ(Item<CListCtrl>(V::IDC_LIST)->GetColumnText(5), QStringLiteral("压力"));
    EXPECT_FALSE(Checked(V::IDC_CHECK_FIRST + 7)) << "ticks follow the sampled flags";
    EXPECT_EQ(Text(V::IDC_EDIT_RANGE_FIRST + 1), QStringLiteral("-10~10V"));
    ASSERT_TRUE(Enabled(V::IDC_CHECK_AVG)) << "all channels share one range";
    EXPECT_EQ(Text(V::IDC_EDIT_RANGE_FIRST), QStringLiteral("-10~10V"));
    EXPECT_FALSE(Checked(V::IDC_CHECK_AVG)) << "never ticked by the dialog";
    EXPECT_EQ(Model().Upper(1), 100.0);
    Click(V::IDC_CHECK_AVG);

    _AI_RAW_SAMPLE s;
    for (uint16_t& c : s.wCode) c = 32768;
    s.wCode[2] = 65535;
    EXPECT_EQ(Send(0, &s), 0);
    EXPECT_EQ(Cell(0, 1), QStringLiteral("500.000"));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("50.000"));
    EXPECT_EQ(Cell(0, 3), QStringLiteral("10.000"));
    EXPECT_EQ(Cell(0, 4), QStringLiteral("32768.000"));
    EXPECT_EQ(Cell(0, 9), QString()) << "an unticked trace shows nothing";
    EXPECT_FLOAT_EQ(Model().Current(0), 500.0f);

    // The first sample only stores; the second draws.
    const QImage before = v.Chart().Chart().PlotLayer().copy();
    Send(0, &s);
    EXPECT_NE(v.Chart().Chart().PlotLayer(), before);
    EXPECT_EQ(v.SampleCount(), 2);

    _AI_RAW_MAXMIN m;
    for (int t = 0; t < 9; ++t) {
        m.wMax[t] = 65535;
        m.wMin[t] = 0;
    }
    Send(1, &m);
    EXPECT_EQ(Cell(1, 3), QStringLiteral("10.0000"));
    EXPECT_EQ(Cell(2, 3), QStringLiteral("-10.0000"));
    EXPECT_EQ(Cell(1, 1), QStringLiteral("999.9847")) << "the average with its own limits";
    EXPECT_EQ(Cell(1, 9), QString());
    EXPECT_EQ(v.SampleCount(), 2) << "extremes are not drawn";
    Send(5, &s);
    EXPECT_EQ(v.SampleCount(), 2);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("50.000"));

    // Unticking hides a trace; ticking it again starts a new line.
    Click(V::IDC_CHECK_FIRST + 2);
    EXPECT_EQ(v.ShowFlag(3), 0);
    Send(0, &s);
    EXPECT_EQ(Cell(0, 4), QString());
    EXPECT_FALSE(Model().Enabled(3));

    // Different ranges: no average.
    p.nRangeCode[5] = 12;
    v.SetChannelPara(p);
    EXPECT_FALSE(Enabled(V::IDC_CHECK_AVG));
    EXPECT_EQ(Text(V::IDC_EDIT_RANGE_FIRST), QString());

    // A new run clears the chart and starts counting again.
    v.ResetWave();
    EXPECT_EQ(v.SampleCount(), 0);
    EXPECT_EQ(v.Chart().GetSampleCount(), 0);
}

// The acquisition thread sends through the platform's cancellable send; the
// dialog may go while a send waits for it.
TEST_F(WaveViewAvgTest, AWorkerThreadFeedsItAndItsDestructionCancelsAWaitingSend) {
    for (bool destroyFirst : {false, true}) {
        Make(8);
        const HWND h = view->GetSafeHwnd();
        std::atomic<int> loops{0};
        platform::CWorkerThread worker;
        ASSERT_TRUE(worker.Start([&](platform::CWorkerThread& t) {
            _AI_RAW_SAMPLE s;
            _AI_RAW_MAXMIN m;
            while (t.IsRunning()) {
                for (uint16_t& c : s.wCode) c = uint16_t(loops.load() * 7);
                ::SendMessage(h, WM_USER_UPDATEDATA, 0, LPARAM(&s));
                ::SendMessage(h, WM_USER_UPDATEDATA, 1, LPARAM(&m));
                loops++;
            }
        }));
        ASSERT_TRUE(platform::WaitPumping([&] { return view->SampleCount() >= 25; }, 10000));
        // Let a send wait for the user-interface thread (nothing runs it
        // here), then destroy.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (platform::PendingSentMessages() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(platform::PendingSentMessages(), 0);
        if (destroyFirst) view->DestroyWindow();
        view.reset();
        EXPECT_FALSE(platform::IsWindow(h));
        const int after = loops.load();
        ASSERT_TRUE(platform::WaitPumping([&] { return loops.load() > after + 50; }, 10000))
            << "sends to the gone dialog return at once";
        worker.Stop();
        EXPECT_TRUE(worker.Join(10000));
    }
}

TEST_F(WaveViewAvgTest, AxisNamesAreKeptPerModuleAndAChannelWithoutSelectionChangesNothing) {
    Make(8);
    _CHANNEL_PARA p = RawPara(8);
    view->SetChannelPara(p);
    Choose(V::IDC_COMBO_YCHANNEL, 3);
    EXPECT_EQ(Model().YAxisNumber(), 3);
    EXPECT_EQ(view->Chart().Chart().YAxisName(), QStringLiteral("V3"));
    EXPECT_EQ(Text(V::IDC_EDIT_YNAME), QStringLiteral("V3"));
    EXPECT_EQ(Text(V::IDC_EDIT_YRANGE), QStringLiteral("-10~10V"));
    Type(V::IDC_EDIT_XNAME, QStringLiteral("时间(s)"));
    Click(V::IDC_BUTTON_SETNAME);
    EXPECT_EQ(view->Chart().Chart().XAxisName(), QStringLiteral("时间(s)"));
    auto saved = LoadSelfWaveFile(WaveIni());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->m_strText[3], QStringLiteral("时间(s)"));
    EXPECT_EQ(saved->m_strText[0], V::DefaultXAxisName());

    // A box that is not ticked: only the range text goes.
    Click(V::IDC_CHECK_FIRST + 5);
    Choose(V::IDC_COMBO_YCHANNEL, 5);
    EXPECT_EQ(Model().YAxisNumber(), 3);
    EXPECT_EQ(Text(V::IDC_EDIT_YRANGE), QString());

    // A name typed into the combo box selects no channel.
    const QByteArray before = ReadAll(WaveIni());
    auto* combo = Item<QComboBox>(V::IDC_COMBO_YCHANNEL);
    combo->setCurrentIndex(-1);
    combo->setEditText(QStringLiteral("通道9"));
    view->OnCommand(V::IDC_COMBO_YCHANNEL, CBN_SELCHANGE);
    Type(V::IDC_EDIT_XNAME, QStringLiteral("别的"));
    Click(V::IDC_BUTTON_SETNAME);
    EXPECT_EQ(ReadAll(WaveIni()), before);
    EXPECT_EQ(view->Chart().Chart().XAxisName(), QStringLiteral("时间(s)"));

    // The next opening for the module shows element 0, channel 3 its own.
    Make(8);
    view->SetChannelPara(p);
    EXPECT_EQ(Text(V::IDC_EDIT_XNAME), V::DefaultXAxisName());
    Choose(V::IDC_COMBO_YCHANNEL, 3);
    EXPECT_EQ(Text(V::IDC_EDIT_XNAME), QStringLiteral("时间(s)"));
    EXPECT_EQ(ReadAll(WaveIni()), before) << "an existing archive is not rewritten at opening";
}

TEST_F(WaveViewAvgTest, ADamagedOrUnwritableAxisArchiveGivesTheDefaults) {
    Append(WaveIni(), QByteArray("\xFF\xFF\x02\x00garbage", 12));
    const QByteArray damaged = ReadAll(WaveIni());
    Make(8);
    EXPECT_EQ(Text(V::IDC_EDIT_XNAME), V::DefaultXAxisName());
    EXPECT_EQ(view->Chart().Chart().XAxisName(), V::DefaultXAxisName());
    ASSERT_NE(view->WavePara(), nullptr);
    EXPECT_EQ(view->WavePara()->m_strText[7], V::DefaultXAxisName());
    EXPECT_EQ(ReadAll(WaveIni()), damaged) << "left for the next 设  置";
    Click(V::IDC_BUTTON_SETNAME);
    EXPECT_TRUE(LoadSelfWaveFile(WaveIni()));

    // A folder where the archive would be: neither read nor written.
    view.reset();
    ASSERT_TRUE(QFile::remove(WaveIni()));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(WaveIni()).fileName()));
    Make(8);
    EXPECT_EQ(Text(V::IDC_EDIT_XNAME), V::DefaultXAxisName());
    Type(V::IDC_EDIT_XNAME, QStringLiteral("x"));
    Click(V::IDC_BUTTON_SETNAME);
    EXPECT_EQ(view->Chart().Chart().XAxisName(), QStringLiteral("x"));
    EXPECT_EQ(view->WavePara()->m_strText[0], QStringLiteral("x"));
    EXPECT_TRUE(QFileInfo(WaveIni()).isDir());
}

// On a file system without advisory locks the axis archive is written as
// anywhere else, at the first opening and at "设  置", and no temporary file
// stays beside it.  An archive that cannot be read or written is logged,
// with the reason, in Chinese.
TEST_F(WaveViewAvgTest, TheAxisArchiveIsWrittenWithoutLocksAndItsFailuresAreLoggedInChinese) {
    devtest::TestPanelHost host;
    zavix::ScopedPanelHost hostScope(&host);
    for (int err : {ENOLCK, EOPNOTSUPP, EINVAL}) {
        SCOPED_TRACE(std::strerror(err));
        view.reset();
        QFile::remove(WaveIni());
        FailingLocks noLocks(err, {&platform::SetLockCall}, {&platform::SetRecordLockCall});
        Make(8);
        ASSERT_TRUE(QFile::exists(WaveIni())) << "written at the first opening";
        Type(V::IDC_EDIT_XNAME, QStringLiteral("时间(s)"));
        Click(V::IDC_BUTTON_SETNAME);
        EXPECT_GT(FailingLocks::Calls(), 0);
        auto saved = LoadSelfWaveFile(WaveIni());
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->m_strText[0], QStringLiteral("时间(s)"));
        EXPECT_EQ(saved->m_strText[1], V::DefaultXAxisName());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(WaveIni()).fileName()});
    }
    EXPECT_EQ(host.Texts(), QStringList());

    // A folder where the archive would be.
    view.reset();
    ASSERT_TRUE(QFile::remove(WaveIni()));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QFileInfo(WaveIni()).fileName()));
    Make(8);
    Click(V::IDC_BUTTON_SETNAME);
    EXPECT_EQ(host.Texts(),
              (QStringList{QStringLiteral("波形坐标轴名称文件无法读取，使用默认名称：无法打开 %1：这是一个文件夹").arg(WaveIni()),
                           QStringLiteral("波形坐标轴名称文件保存失败：无法替换 %1：这是一个文件夹").arg(WaveIni())}));
}

TEST_F(WaveViewAvgTest, ColourSwatchesAskTheReplaceableColourDialog) {
    std::deque<std::optional<COLORREF>> answers{RGB(1, 2, 3), std::nullopt};
    std::vector<COLORREF> initials;
    wave::ScopedColorChooser chooser([&](QWidget*, COLORREF initial) {
        initials.push_back(initial);
        auto a = answers.front();
        answers.pop_front();
        return a;
    });
    Make(8);
    const COLORREF old = view->TraceColor(3);
    view->OnCommand(V::IDC_SWATCH_FIRST + 3, STN_CLICKED);
    EXPECT_EQ(view->TraceColor(3), RGB(1, 2, 3));
    EXPECT_EQ(view->Chart().Chart().ChannelColor(3), RGB(1, 2, 3));
    EXPECT_EQ(Item<QWidget>(V::IDC_SWATCH_FIRST + 3)->palette().color(QPalette::Window), QColor(1, 2, 3));
    EXPECT_NE(old, RGB(1, 2, 3));
    view->OnCommand(V::IDC_SWATCH_FIRST + 8, STN_CLICKED);   // cancelled
    EXPECT_EQ(view->TraceColor(8), COLORREF(0x0000FF));
    EXPECT_EQ(view->Chart().Chart().ChannelColor(8), COLORREF(0x0000FF));
    EXPECT_EQ(initials, std::vector<COLORREF>({0, 0})) << "the dialog starts at black";
}

TEST_F(WaveViewAvgTest, ReplayByPointsStepByStep) {
    Make(8);
    view->SetChannelPara(RawPara(8));
    const QString csv = WriteHistory(RawPara(8), 20);
    OpenFile(csv);
    ASSERT_TRUE(view->IsFileOpen());
    EXPECT_EQ(ui.fileDialogs.back(), platform::RecordingUiServices::FileDialog::Open);
    EXPECT_EQ(view->DatabasePath(), dir.filePath(QStringLiteral("run.db")));
    EXPECT_TRUE(QFileInfo::exists(view->DatabasePath()));
    EXPECT_EQ(Text(V::IDC_BUTTON_FILE), QStringLiteral("关闭历史文件"));
    EXPECT_TRUE(Enabled(V::IDC_BUTTON_REPLAY));
    EXPECT_EQ(Text(V::IDC_BUTTON_REPLAY), QStringLiteral("开始回放"));
    EXPECT_FALSE(Enabled(V::IDC_COMBO_YCHANNEL));
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), QStringLiteral("19"));
    EXPECT_EQ(Text(V::IDC_EDIT_STARTTIME), TimeText(0));
    EXPECT_EQ(Text(V::IDC_EDIT_ENDTIME), TimeText(19));
    EXPECT_EQ(Model().Lower(2), -2000.0);
    EXPECT_EQ(Item<QComboBox>(V::IDC_COMBO_FILECHANNEL)->count(), 8);

    // Points 5 to 9, two rows per tick.
    Type(V::IDC_EDIT_STARTPOINT, QStringLiteral("5"));
    Type(V::IDC_EDIT_ENDPOINT, QStringLiteral("9"));
    Choose(V::IDC_COMBO_SPEED, 1);
    EXPECT_EQ(view->RowsPerTick(), 2);
    Click(V::IDC_BUTTON_REPLAY);
    ASSERT_TRUE(view->IsReplaying());
    EXPECT_EQ(Text(V::IDC_BUTTON_REPLAY), QStringLiteral("停止回放"));
    EXPECT_FALSE(Enabled(V::IDC_COMBO_YCHANNEL));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("501.000")) << "the first row at once";
    EXPECT_FLOAT_EQ(Model().Previous(8), float(Code(5, 7))) << "the start points";
    Ticks(1);
    EXPECT_EQ(view->SampleCount(), 2);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("601.000")) << "the first row of the tick";
    EXPECT_FLOAT_EQ(Model().Current(1), float(Code(7, 0)));
    Ticks(1);
    EXPECT_EQ(view->SampleCount(), 4);
    EXPECT_FLOAT_EQ(Model().Current(4), float(Code(9, 3)));
    Ticks(1);   // nothing left: the replay ends by itself
    EXPECT_FALSE(view->IsReplaying());
    EXPECT_EQ(Text(V::IDC_BUTTON_REPLAY), QStringLiteral("开始回放"));
    EXPECT_FALSE(Enabled(V::IDC_COMBO_YCHANNEL)) << "stays as the replay left it";
    EXPECT_EQ(view->SampleCount(), 4);

    // Points 0 to 0: exactly the first data line; stopped by the button.
    Type(V::IDC_EDIT_STARTPOINT, QStringLiteral("0"));
    Type(V::IDC_EDIT_ENDPOINT, QStringLiteral("0"));
    Click(V::IDC_BUTTON_REPLAY);
    ASSERT_TRUE(view->IsReplaying());
    EXPECT_EQ(view->SampleCount(), 0);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("1.000"));
    Click(V::IDC_BUTTON_REPLAY);
    EXPECT_FALSE(view->IsReplaying());
    EXPECT_TRUE(Enabled(V::IDC_COMBO_YCHANNEL)) << "enabled after a stop by the button";

    // The file channel combo moves the Y axis to that channel's unit.
    Choose(V::IDC_COMBO_FILECHANNEL, 6);
    EXPECT_EQ(Model().YAxisNumber(), 6);
    EXPECT_EQ(view->Chart().Chart().YAxisName(), QStringLiteral("V6"));

    // Closing.
    Click(V::IDC_BUTTON_FILE);
    EXPECT_FALSE(view->IsFileOpen());
    EXPECT_EQ(Text(V::IDC_BUTTON_FILE), QStringLiteral("打开历史文件"));
    EXPECT_FALSE(Enabled(V::IDC_BUTTON_REPLAY));
    EXPECT_TRUE(Enabled(V::IDC_COMBO_YCHANNEL));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("run.db")))) << "the database stays";
}

TEST_F(WaveViewAvgTest, ReplayByTimeAndRangesThatAreRefusedStartNothing) {
    Make(8);
    OpenFile(WriteHistory(RawPara(2), 180));
    ASSERT_TRUE(view->IsFileOpen());

    auto refused = [&](const QString& message) {
        const QImage plot = view->Chart().Chart().PlotLayer().copy();
        const size_t boxes = ui.boxes.size();
        Click(V::IDC_BUTTON_REPLAY);
        ASSERT_EQ(ui.boxes.size(), boxes + 1);
        EXPECT_EQ(ui.boxes.back().text, message);
        EXPECT_FALSE(view->IsReplaying());
        EXPECT_EQ(Text(V::IDC_BUTTON_REPLAY), QStringLiteral("开始回放"));
        view->OnReplayTick();
        EXPECT_EQ(view->Chart().Chart().PlotLayer(), plot) << "nothing was cleared or drawn";
    };
    Type(V::IDC_EDIT_STARTPOINT, QStringLiteral("7"));
    Type(V::IDC_EDIT_ENDPOINT, QStringLiteral("6"));
    refused(QStringLiteral("起始点数应小于结束点数!"));

    Choose(V::IDC_COMBO_REPLAYTYPE, 1);
    EXPECT_TRUE(Enabled(V::IDC_EDIT_STARTTIME));
    EXPECT_FALSE(Enabled(V::IDC_EDIT_STARTPOINT));
    Type(V::IDC_EDIT_STARTTIME, QStringLiteral("All"));
    refused(QStringLiteral("起始时间格式填写有误"));
    Type(V::IDC_EDIT_STARTTIME, QStringLiteral("2020-05-06:14:04:00"));
    Type(V::IDC_EDIT_ENDTIME, QStringLiteral("2020-05-06 14:04:00"));
    refused(QStringLiteral("结束时间格式填写有误"));

    // One minute, 14:04: rows 38 to 97, the seconds typed do not matter.
    Type(V::IDC_EDIT_ENDTIME, QStringLiteral("2020-05-06:14:04:07"));
    Choose(V::IDC_COMBO_SPEED, 4);   // 10
    Click(V::IDC_BUTTON_REPLAY);
    ASSERT_TRUE(view->IsReplaying());
    EXPECT_EQ(Cell(0, 2), QString::number(Code(38, 0)) + QStringLiteral(".000"));
    Ticks(7);
    EXPECT_FALSE(view->IsReplaying());
    EXPECT_EQ(view->SampleCount(), 59);
    EXPECT_FLOAT_EQ(Model().Current(2), float(Code(97, 1)));

    // A minute without rows: the replay starts and ends at its first tick.
    Type(V::IDC_EDIT_STARTTIME, QStringLiteral("2021-01-01:00:00:00"));
    Click(V::IDC_BUTTON_REPLAY);
    EXPECT_TRUE(view->IsReplaying());
    Ticks(1);
    EXPECT_FALSE(view->IsReplaying());

    // The database removed meanwhile.
    ASSERT_TRUE(QFile::remove(view->DatabasePath()));
    refused(QStringLiteral("数据库文件不存在，无法回放!"));
}

// Rows land on their traces whatever the dialog's channel count and speed:
// the chart reads frames of the dialog's trace count.
TEST_F(WaveViewAvgTest, EveryChannelCountAndSpeedDrawsEachRowOnItsTraces) {
    for (int n : {8, 6, 4}) {
        for (int speed : {1, 2, 4}) {
            Make(n);
            OpenFile(WriteHistory(RawPara(n), 12, QStringLiteral("n%1s%2.csv").arg(n).arg(speed)));
            ASSERT_TRUE(view->IsFileOpen());
            Item<QComboBox>(V::IDC_COMBO_SPEED)->setEditText(QString::number(speed));
            Click(V::IDC_BUTTON_REPLAY);
            ASSERT_EQ(view->RowsPerTick(), speed);
            for (int tick = 1; tick <= 2; ++tick) {
                Ticks(1);
                const int last = tick * speed;   // row 0 came at the start
                for (int ch = 0; ch < n; ++ch) {
                    ASSERT_FLOAT_EQ(Model().Current(ch + 1), float(Code(last, ch)))
                        << n << " channels, speed " << speed << ", tick " << tick << ", channel " << ch;
                    ASSERT_FLOAT_EQ(view->Block()[size_t((speed - 1) * (n + 1) + ch + 1)], float(Code(last, ch)));
                }
                EXPECT_FLOAT_EQ(Model().Current(0), 0.0f) << "the average is never replayed";
            }
            EXPECT_EQ(view->SampleCount(), 2 * speed);
        }
    }
}

TEST_F(WaveViewAvgTest, RowsPerTickAreClampedToTheBlockAndASpeedThatIsNoNumberEndsAtOnce) {
    Make(8);
    OpenFile(WriteHistory(RawPara(8), 8000));
    ASSERT_TRUE(view->IsFileOpen());
    auto* speed = Item<QComboBox>(V::IDC_COMBO_SPEED);
    speed->setEditText(QStringLiteral("99999"));
    Click(V::IDC_BUTTON_REPLAY);
    EXPECT_EQ(view->RowsPerTick(), wave::replay::kBlockRows);
    // A tick reads that many rows at most (fewer only when its time budget
    // is spent first), and draws the last of them.
    Ticks(1);
    const int first = view->SampleCount();
    EXPECT_GE(first, 1);
    EXPECT_LE(first, wave::replay::kBlockRows);
    EXPECT_FLOAT_EQ(Model().Current(1), float(Code(first, 0)));
    Ticks(1);
    EXPECT_LE(view->SampleCount(), first + wave::replay::kBlockRows);
    EXPECT_FLOAT_EQ(Model().Current(1), float(Code(view->SampleCount(), 0)));
    Click(V::IDC_BUTTON_REPLAY);

    speed->setEditText(QStringLiteral("快"));
    Click(V::IDC_BUTTON_REPLAY);
    EXPECT_EQ(view->RowsPerTick(), 0);
    Ticks(1);
    EXPECT_FALSE(view->IsReplaying());
}

TEST_F(WaveViewAvgTest, ADatabaseThatCannotBeMadeIsReportedAndTheDialogStaysWithoutAFile) {
    Make(8);
    _CHANNEL_PARA live = RawPara(8);
    view->SetChannelPara(live);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("run.db")));
    OpenFile(WriteHistory(RawPara(3), 4));
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("历史数据库创建失败!\n%1 不是普通文件").arg(dir.filePath("run.db")));
    EXPECT_FALSE(view->IsFileOpen());
    EXPECT_EQ(Text(V::IDC_BUTTON_FILE), QStringLiteral("打开历史文件"));
    EXPECT_FALSE(Enabled(V::IDC_BUTTON_REPLAY));
    EXPECT_TRUE(Checked(V::IDC_CHECK_FIRST + 7)) << "the boxes were not touched";
    EXPECT_EQ(Model().Upper(8), 8000.0);
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), QStringLiteral("All"));

    // The file dialog cancelled: nothing, no message.
    Click(V::IDC_BUTTON_FILE);   // no name queued: cancelled
    EXPECT_EQ(ui.boxes.size(), 1u);
    EXPECT_FALSE(view->IsFileOpen());
}

// A file that takes more than a moment to open: the dialog keeps being
// drawn, a modal progress dialog shows with "取消", and 取消 leaves the dialog
// as a cancelled file dialog does, the table half built rolled back.  The
// same file then opens.
TEST_F(WaveViewAvgTest, CancellingAnOpeningLeavesTheDialogAsItWas) {
    Make(8);
    view->SetChannelPara(RawPara(8));
    const QString csv = WriteHistory(RawPara(8), 3000);
    ASSERT_GT(QFileInfo(csv).size(), 2 * wave::replay::kImportPieceBytes);
    const QString endPoint = Text(V::IDC_EDIT_ENDPOINT), endTime = Text(V::IDC_EDIT_ENDTIME);

    // The opening's thread waits after its first piece until it is
    // cancelled.
    auto hold = std::make_unique<HeldWork>();
    std::atomic<bool>& held = hold->held;
    PaintCounter painted;
    view->installEventFilter(&painted);
    QString label, cancelText;
    bool modal = false;
    int paintsWhileHeld = 0;
    QTimer look;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (held && painted.count == paintsWhileHeld)
            view->update();   // asked while the file opens: painted meanwhile
        if (auto* progress = ShownProgress()) {
            look.stop();
            paintsWhileHeld = painted.count;
            label = progress->labelText();
            for (auto* b : progress->findChildren<QPushButton*>())
                cancelText += b->text();
            modal = progress->windowModality() == Qt::ApplicationModal;
            ClickCancel(progress);
        } else if (std::chrono::steady_clock::now() > deadline) {
            look.stop();
        }
    });
    look.start(5);
    const int paintsBefore = painted.count;
    OpenFile(csv);
    EXPECT_TRUE(held);
    WaitForTheWorker();
    hold.reset();
    view->removeEventFilter(&painted);
    EXPECT_EQ(label, V::OpeningText(csv));
    EXPECT_EQ(label, QStringLiteral("正在打开历史文件 %1").arg(csv));
    EXPECT_EQ(cancelText, QStringLiteral("取消"));
    EXPECT_TRUE(modal);
    EXPECT_GT(paintsWhileHeld, paintsBefore) << "the dialog was drawn while the file opened";

    EXPECT_FALSE(view->IsFileOpen());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(Text(V::IDC_BUTTON_FILE), QStringLiteral("打开历史文件"));
    EXPECT_FALSE(Enabled(V::IDC_BUTTON_REPLAY));
    EXPECT_TRUE(Enabled(V::IDC_COMBO_YCHANNEL));
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), endPoint);
    EXPECT_EQ(Text(V::IDC_EDIT_ENDTIME), endTime);
    EXPECT_EQ(Item<QComboBox>(V::IDC_COMBO_FILECHANNEL)->count(), 0);
    EXPECT_EQ(view->CsvPath(), QString()) << "the next file dialog starts where it did";
    EXPECT_FALSE(QFileInfo::exists(wave::replay::DatabasePathFor(csv))) << "no database";
    EXPECT_EQ(Leftovers(dir.path()), QStringList()) << "nothing of the one begun";

    OpenFile(csv);
    ASSERT_TRUE(view->IsFileOpen());
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), QStringLiteral("2999"));
    EXPECT_EQ(Text(V::IDC_EDIT_ENDTIME), TimeText(2999));
    EXPECT_TRUE(ui.boxes.empty());
}

// Opening a file again builds its database beside the earlier one: 取消 on
// the progress dialog, and this dialog hidden or closed by its close box,
// stop the opening at once and leave the earlier database as it was with
// nothing beside it; the dialog stays without a file.
TEST_F(WaveViewAvgTest, EveryWayOfStoppingAnOpeningAgainKeepsTheEarlierDatabase) {
    Make(8);
    const QString csv = WriteHistory(RawPara(8), 3000);
    OpenFile(csv);
    ASSERT_TRUE(view->IsFileOpen());
    Click(V::IDC_BUTTON_FILE);   // closed
    const QString dbPath = wave::replay::DatabasePathFor(csv);
    const QByteArray built = ReadAll(dbPath);
    ASSERT_FALSE(built.isEmpty());
    Append(csv, RowBytes(RawPara(8), 10, 3000));   // what a new build holds differs

    struct Way {
        const char* what;
        std::function<bool()> act;   // true once done
    };
    const Way ways[] = {
        {"取消 on the progress dialog",
         [] {
             QProgressDialog* progress = ShownProgress();
             if (progress)
                 ClickCancel(progress);
             return progress != nullptr;
         }},
        {"the dialog hidden",
         [&] {
             view->hide();
             return true;
         }},
        {"the dialog's close box",
         [&] {
             view->close();
             return true;
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        HeldWork hold;
        std::chrono::steady_clock::time_point acted{};
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (hold.held && way.act()) {
                acted = std::chrono::steady_clock::now();
                look.stop();
            }
        });
        look.start(5);
        OpenFile(csv);
        const auto answered = std::chrono::steady_clock::now();
        look.stop();
        WaitForTheWorker();
        ASSERT_TRUE(hold.held);
        ASSERT_NE(acted, std::chrono::steady_clock::time_point{});
        EXPECT_LT(answered - acted, std::chrono::seconds(5)) << "at once, not at the end of the 20 s hold";
        EXPECT_FALSE(view->IsFileOpen());
        EXPECT_TRUE(ui.boxes.empty());
        EXPECT_EQ(Text(V::IDC_BUTTON_FILE), QStringLiteral("打开历史文件"));
        EXPECT_EQ(ReadAll(dbPath), built);
        EXPECT_EQ(Leftovers(dir.path()), QStringList());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    OpenFile(csv);
    ASSERT_TRUE(view->IsFileOpen());
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), QStringLiteral("3009"));
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
}

// A disk that fills while a file opens again: the message says why, right
// after its usual text; the earlier database stays as it was and nothing of
// the new one is left, so that the disk is no fuller than before.
TEST_F(WaveViewAvgTest, AFullDiskFailsAnOpeningWithItsReasonAndLeavesNothingBehind) {
    Make(8);
    const QString csv = WriteHistory(RawPara(8), 20);
    OpenFile(csv);
    ASSERT_TRUE(view->IsFileOpen());
    Click(V::IDC_BUTTON_FILE);
    const QString dbPath = wave::replay::DatabasePathFor(csv);
    const QByteArray built = ReadAll(dbPath);
    Append(csv, RowBytes(RawPara(8), 20000, 20));
    {
        FileSizeLimit limit(64 * 1024);
        OpenFile(csv);
    }
    ASSERT_EQ(ui.boxes.size(), 1u);
    const QString text = ui.boxes[0].text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("历史数据库创建失败!\nSQLite 错误："))) << text.toStdString();
    // The engine tells a file grown past its bound as an input/output
    // error, a full disk as such.
    EXPECT_TRUE(text.endsWith(QStringLiteral("，输入/输出错误")) || text.endsWith(QStringLiteral("，磁盘空间不足")))
        << text.toStdString();
    EXPECT_FALSE(view->IsFileOpen());
    EXPECT_EQ(ReadAll(dbPath), built);
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
    OpenFile(csv);
    EXPECT_TRUE(view->IsFileOpen()) << "with room again";
}

// An exception on the worker thread is a failure with a message in
// Chinese, for an opening and for a time search, and leaves nothing behind;
// what the exception said of itself goes to the operation log.
TEST_F(WaveViewAvgTest, AnExceptionOnTheWorkerThreadIsAFailureWithAMessage) {
    devtest::TestPanelHost host;
    zavix::ScopedPanelHost hostScope(&host);
    Make(8);
    const QString csv = WriteHistory(RawPara(2), 3000);
    const auto throwing = [](const std::atomic<bool>&) { throw std::runtime_error("probe"); };
    V::SetWorkProbe(throwing);
    OpenFile(csv);
    V::SetWorkProbe({});
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, V::FailedOpeningText(V::InternalErrorText()));
    EXPECT_EQ(ui.boxes[0].text, QStringLiteral("历史数据库创建失败!\n内部错误，操作未完成"));
    EXPECT_EQ(host.Texts(), QStringList{QStringLiteral("历史数据库创建失败! 内部错误，操作未完成（probe）")});
    EXPECT_FALSE(view->IsFileOpen());
    EXPECT_FALSE(QFileInfo::exists(wave::replay::DatabasePathFor(csv)));
    EXPECT_EQ(Leftovers(dir.path()), QStringList());

    OpenFile(csv);
    ASSERT_TRUE(view->IsFileOpen());
    Choose(V::IDC_COMBO_REPLAYTYPE, 1);
    Type(V::IDC_EDIT_STARTTIME, QStringLiteral("2021-01-01:00:00:00"));   // no such row: the search goes on
    V::SetWorkProbe(throwing);
    Click(V::IDC_BUTTON_REPLAY);
    V::SetWorkProbe({});
    ASSERT_EQ(ui.boxes.size(), 2u);
    EXPECT_EQ(ui.boxes.back().text, QStringLiteral("按时间查找回放数据失败：内部错误，操作未完成"));
    EXPECT_EQ(host.Texts().value(1), QStringLiteral("按时间查找回放数据失败：内部错误，操作未完成（probe）"));
    EXPECT_FALSE(view->IsReplaying());
}

// Work cancelled is still ending (closing and removing its file, which may
// wait for the disk) when the next opening comes: that opening waits for it
// under its progress dialog while the windows stay drawn, and when that
// wait is cancelled too, the one after waits for it again, never in a bare
// wait of the user-interface thread.
TEST_F(WaveViewAvgTest, WorkStillEndingIsWaitedForUnderTheProgressEveryTime) {
    Make(8);
    const QString csv = WriteHistory(RawPara(8), 3000);
    std::atomic<bool> holdWork{true}, ending{false}, release{false}, timedOut{false};
    // Held at its first step until cancelled; then its ending is held until
    // the user-interface thread releases it (15 s at most).
    V::SetWorkProbe([&](const std::atomic<bool>& cancelled) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (holdWork && !cancelled && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!cancelled)
            return;
        ending = true;
        while (!release && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        timedOut = !release;
    });
    struct Unprobe {
        ~Unprobe() { V::SetWorkProbe({}); }
    } unprobe;
    // What the user does at each progress dialog shown.
    std::function<void(QProgressDialog*)> act;
    QStringList seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (QProgressDialog* progress = ShownProgress(); progress && act) {
            seen << progress->labelText();
            std::exchange(act, {})(progress);
        }
    });
    look.start(5);

    act = [](QProgressDialog* p) { ClickCancel(p); };
    OpenFile(csv);   // cancelled; its ending held
    ASSERT_TRUE(apptest::WaitFor([&] { return ending.load(); }));
    act = [](QProgressDialog* p) { ClickCancel(p); };
    OpenFile(csv);   // the wait for that ending cancelled
    EXPECT_TRUE(view->IsWorking());
    holdWork = false;
    act = [&](QProgressDialog*) { release = true; };   // the ending let go while its wait shows
    OpenFile(csv);
    look.stop();
    EXPECT_FALSE(timedOut) << "the window waited for the ending without its progress";
    EXPECT_EQ(seen.join(u'|').toStdString(), QStringList(3, V::OpeningText(csv)).join(u'|').toStdString())
        << "a progress dialog each time";
    EXPECT_TRUE(view->IsFileOpen());
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), QStringLiteral("2999"));
    EXPECT_EQ(Leftovers(dir.path()), QStringList());
}

// A replay by time searches the database on the worker thread: the dialog
// keeps being drawn, a progress dialog shows past its moment, and 取消
// starts nothing and says nothing.  Let run, the search finds its rows.
TEST_F(WaveViewAvgTest, AReplayByTimeSearchesOffTheWindowsThread) {
    struct Steps {
        Steps() { wave::replay::SetTimeSearchStepRows(100); }
        ~Steps() { wave::replay::SetTimeSearchStepRows(0); }
    } steps;
    Make(8);
    OpenFile(WriteHistory(RawPara(2), 4000));
    ASSERT_TRUE(view->IsFileOpen());
    Choose(V::IDC_COMBO_REPLAYTYPE, 1);
    // The minute 15:09 holds rows 3938 to 3997.
    Type(V::IDC_EDIT_STARTTIME, TimeText(3990));
    Type(V::IDC_EDIT_ENDTIME, TimeText(3990));
    {
        HeldWork hold;
        PaintCounter painted;
        view->installEventFilter(&painted);
        int paintsWhenHeld = -1;
        QString label;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!hold.held)
                return;
            if (paintsWhenHeld < 0)
                paintsWhenHeld = painted.count;
            view->update();
            if (QProgressDialog* progress = ShownProgress()) {
                look.stop();
                label = progress->labelText();
                ClickCancel(progress);
            }
        });
        look.start(5);
        Click(V::IDC_BUTTON_REPLAY);
        look.stop();
        view->removeEventFilter(&painted);
        WaitForTheWorker();
        EXPECT_TRUE(hold.held);
        EXPECT_GT(painted.count, paintsWhenHeld) << "drawn while the search ran";
        EXPECT_EQ(label, V::SearchingText());
        EXPECT_EQ(label, QStringLiteral("正在按时间查找回放数据"));
        EXPECT_FALSE(view->IsReplaying());
        EXPECT_EQ(Text(V::IDC_BUTTON_REPLAY), QStringLiteral("开始回放"));
        EXPECT_TRUE(ui.boxes.empty());
    }
    Click(V::IDC_BUTTON_REPLAY);
    ASSERT_TRUE(view->IsReplaying());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(Cell(0, 2), QString::number(Code(3938, 0)) + QStringLiteral(".000"));
    Choose(V::IDC_COMBO_SPEED, 4);   // 10
    Ticks(10);
    EXPECT_FALSE(view->IsReplaying());
    EXPECT_EQ(view->SampleCount(), 59);
}

// The default times of a replay by time are those of the first and last
// stored rows: data lines of other columns (a later run with more channels,
// a line of another run right after the header) are no rows, and their
// times are not taken.
TEST_F(WaveViewAvgTest, TheDefaultTimesAreThoseOfTheFirstAndLastStoredRows) {
    Make(8);
    const _CHANNEL_PARA three = RawPara(3), five = RawPara(5);
    QByteArray header;
    for (const QString& line : analog::csv::headerLines(three, analog::RowShape{}))
        if (!line.isEmpty())
            header += analog::csv::encodeLine(line);
    const QString path = dir.filePath(QStringLiteral("runs.csv"));
    Append(path, header + RowBytes(five, 1, 100) + RowBytes(three, 5) + RunBytes(five, 3, 5));
    OpenFile(path);
    ASSERT_TRUE(view->IsFileOpen());
    EXPECT_EQ(Text(V::IDC_EDIT_STARTTIME), TimeText(0));
    EXPECT_EQ(Text(V::IDC_EDIT_ENDTIME), TimeText(4));
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), QStringLiteral("8")) << "every data line keeps its number";
    // A replay by time with them: the stored rows, all of them.
    Choose(V::IDC_COMBO_REPLAYTYPE, 1);
    Choose(V::IDC_COMBO_SPEED, 4);   // 10
    Click(V::IDC_BUTTON_REPLAY);
    ASSERT_TRUE(view->IsReplaying());
    EXPECT_EQ(Cell(0, 2), QString::number(Code(0, 0)) + QStringLiteral(".000"));
    Ticks(2);
    EXPECT_FALSE(view->IsReplaying());
    EXPECT_EQ(view->SampleCount(), 4);
    EXPECT_FLOAT_EQ(Model().Current(3), float(Code(4, 2)));
}

// A file without a complete header block is refused with a message, and
// the dialog stays as it was: the channels, the chart and the point and time
// edits of the file replayed before.
TEST_F(WaveViewAvgTest, AFileWithoutHistoryIsRefusedWithAMessage) {
    Make(8);
    OpenFile(WriteHistory(RawPara(8), 12));
    ASSERT_TRUE(view->IsFileOpen());
    Click(V::IDC_BUTTON_FILE);
    ASSERT_FALSE(view->IsFileOpen());
    const QString endPoint = Text(V::IDC_EDIT_ENDPOINT), endTime = Text(V::IDC_EDIT_ENDTIME);
    ASSERT_EQ(endPoint, QStringLiteral("11"));

    QByteArray badChannel = RunBytes(RawPara(2), 3);
    badChannel.replace(0, badChannel.indexOf('\r'), "0, 9");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.csv")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo.csv"))).constData(), 0600), 0);
    const QString locked = dir.filePath(QStringLiteral("locked.csv"));
    Append(locked, RunBytes(RawPara(2), 3));
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // Two links that lead to each other, and a file taken for a folder.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("loop2.csv")), dir.filePath(QStringLiteral("loop.csv"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("loop.csv")), dir.filePath(QStringLiteral("loop2.csv"))));
    Append(dir.filePath(QStringLiteral("plain.txt")), "text\r\n");
    const std::string tooLong = std::string(300, 'n') + ".csv";
    // The reasons a user meets are Chinese whatever the locale; the system's
    // text is left for the rest.
    struct Case {
        const char* what;
        QByteArray bytes;   // empty: no file is written (the path exists or not)
        const char* name;
        QString reason;     // empty: a readable file without history
    };
    std::vector<Case> cases = {
        {"no history at all", "a, b\r\n1, 2\r\n", "notes.csv", {}},
        {"saving switched on after Start", TitleBytes(RawPara(2)) + RowBytes(RawPara(2), 6), "late.csv", {}},
        {"a channel number beyond 7", badChannel, "nine.csv", {}},
        {"an empty file", QByteArray(), "empty.csv", {}},
        {"a folder", QByteArray(), "folder.csv", QStringLiteral("这是一个文件夹")},
        {"a FIFO (never waited on)", QByteArray(), "fifo.csv", QStringLiteral("不是普通文件")},
        {"no such file", QByteArray(), "missing.csv", QStringLiteral("文件或文件夹不存在")},
        {"a loop of links", QByteArray(), "loop.csv", QStringLiteral("符号链接层数过多或构成循环")},
        {"a name too long", QByteArray(), tooLong.c_str(), QStringLiteral("文件名过长")},
        {"a file taken for a folder", QByteArray(), "plain.txt/x.csv", QStringLiteral("路径中有一部分不是文件夹")},
    };
    // Root reads whatever the permission bits say.
    if (::geteuid() != 0)
        cases.push_back({"no permission", QByteArray(), "locked.csv", QStringLiteral("没有权限")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        if (!c.bytes.isEmpty())
            Append(path, c.bytes);
        else if (std::strcmp(c.name, "empty.csv") == 0)
            Append(path, QByteArray());
        const QByteArray before = QFileInfo(path).isFile() ? ReadAll(path) : QByteArray();
        const size_t boxes = ui.boxes.size();
        OpenFile(path);
        ASSERT_EQ(ui.boxes.size(), boxes + 1);
        if (c.reason.isEmpty()) {
            EXPECT_EQ(ui.boxes.back().text, V::NoHistoryText());
        } else {
            EXPECT_EQ(ui.boxes.back().text, V::CannotOpenText(path, c.reason));
            EXPECT_EQ(ui.boxes.back().text, QStringLiteral("无法打开文件 %1：%2").arg(path, c.reason));
        }
        EXPECT_FALSE(view->IsFileOpen());
        EXPECT_EQ(Text(V::IDC_BUTTON_FILE), QStringLiteral("打开历史文件"));
        EXPECT_FALSE(Enabled(V::IDC_BUTTON_REPLAY));
        EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), endPoint);
        EXPECT_EQ(Text(V::IDC_EDIT_ENDTIME), endTime);
        EXPECT_TRUE(Checked(V::IDC_CHECK_FIRST + 7));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path() + u'/' + QFileInfo(path).completeBaseName() +
                                       QStringLiteral(".db")));
        if (QFileInfo(path).isFile()) {
            EXPECT_EQ(ReadAll(path), before);
        }
    }
}

// A file whose first channel is called "Times" (or measured in "Times"),
// as the CSV bar writes it, opens and replays.
TEST_F(WaveViewAvgTest, AFileWhoseChannelIsCalledTimesReplays) {
    Make(8);
    _CHANNEL_PARA p = RawPara(3);
    p.strName[0] = QStringLiteral("Times");
    p.strUnit[1] = QStringLiteral("Times");
    OpenFile(WriteHistory(p, 4));
    ASSERT_TRUE(view->IsFileOpen());
    EXPECT_TRUE(ui.boxes.empty());
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), QStringLiteral("3"));
    Choose(V::IDC_COMBO_FILECHANNEL, 1);
    EXPECT_EQ(view->Chart().Chart().YAxisName(), QStringLiteral("Times"));
    Choose(V::IDC_COMBO_SPEED, 4);   // 10
    Click(V::IDC_BUTTON_REPLAY);
    ASSERT_TRUE(view->IsReplaying());
    Ticks(1);
    EXPECT_EQ(view->SampleCount(), 3);
    EXPECT_FLOAT_EQ(Model().Current(1), float(Code(3, 0)));
}

// A replay by time whose search is stopped by its bound says so and starts
// nothing; one that searched to the end and found no row starts and ends.
TEST_F(WaveViewAvgTest, ATimeSearchCutShortIsReportedAndStartsNothing) {
    struct Budget {
        explicit Budget(int ms) { wave::replay::SetTimeSearchBudgetMs(ms); }
        ~Budget() { wave::replay::SetTimeSearchBudgetMs(-1); }
    };
    Make(8);
    OpenFile(WriteHistory(RawPara(2), 4000));
    ASSERT_TRUE(view->IsFileOpen());
    Choose(V::IDC_COMBO_REPLAYTYPE, 1);
    Type(V::IDC_EDIT_STARTTIME, QStringLiteral("2021-01-01:00:00:00"));
    const QImage plot = view->Chart().Chart().PlotLayer().copy();
    {
        Budget none(0);
        Click(V::IDC_BUTTON_REPLAY);
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes.back().text, V::TimeSearchCutShortText());
        EXPECT_EQ(ui.boxes.back().text,
                  QStringLiteral("按时间查找回放数据超时，查找未完成，请核对回放时间或按点数回放!"));
        EXPECT_FALSE(view->IsReplaying());
        EXPECT_EQ(Text(V::IDC_BUTTON_REPLAY), QStringLiteral("开始回放"));
        EXPECT_EQ(view->Chart().Chart().PlotLayer(), plot) << "nothing was cleared";
    }
    Click(V::IDC_BUTTON_REPLAY);
    EXPECT_EQ(ui.boxes.size(), 1u) << "searched to the end: no message";
    EXPECT_TRUE(view->IsReplaying());
    Ticks(1);
    EXPECT_FALSE(view->IsReplaying());
}

// A replay by time whose search the database fails (a damaged file) says
// so with the database's error and starts nothing.
TEST_F(WaveViewAvgTest, ATimeSearchTheDatabaseFailsIsReportedAndStartsNothing) {
    Make(8);
    const QString csv = WriteHistory(RawPara(2), 4000);
    OpenFile(csv);
    ASSERT_TRUE(view->IsFileOpen());
    // The table's pages after the first two (the schema's page stays
    // whole, so the dialog still knows its own table) are overwritten.
    const QString dbPath = wave::replay::DatabasePathFor(csv);
    {
        QFile db(dbPath);
        ASSERT_TRUE(db.open(QIODevice::ReadWrite));
        ASSERT_GT(db.size(), 16 * 4096);
        ASSERT_TRUE(db.seek(2 * 4096));
        ASSERT_EQ(db.write(QByteArray(int(db.size()) - 3 * 4096, '\xA5')), db.size() - 3 * 4096);
    }
    Choose(V::IDC_COMBO_REPLAYTYPE, 1);
    Type(V::IDC_EDIT_STARTTIME, QStringLiteral("2021-01-01:00:00:00"));
    Click(V::IDC_BUTTON_REPLAY);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_TRUE(ui.boxes.back().text.startsWith(QStringLiteral("按时间查找回放数据失败：SQLite 错误："))) << ui.boxes.back().text.toStdString();
    EXPECT_FALSE(view->IsReplaying());
    EXPECT_EQ(Text(V::IDC_BUTTON_REPLAY), QStringLiteral("开始回放"));
}

// "打开历史文件" starts in the program's directory, where the CSV bar writes
// (not in the directory the program was started from), then in the folder
// of the file opened last while it exists.
TEST_F(WaveViewAvgTest, TheOpenDialogStartsWhereTheHistoriesAre) {
    Make(8);
    const QString programDir = platform::programDirectory();
    ASSERT_EQ(programDir, QDir(dir.path()).absolutePath());
    ASSERT_NE(QDir::currentPath(), programDir);
    ui.fileNames.push_back(QString());   // cancelled
    Click(V::IDC_BUTTON_FILE);
    ASSERT_EQ(ui.fileDialogDirs.size(), 1u);
    EXPECT_EQ(ui.fileDialogDirs.back(), programDir);

    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("older")));
    OpenFile(WriteHistory(RawPara(2), 3, QStringLiteral("older/run.csv")));
    ASSERT_TRUE(view->IsFileOpen());
    EXPECT_EQ(ui.fileDialogDirs.back(), programDir);
    Click(V::IDC_BUTTON_FILE);   // closed
    ui.fileNames.push_back(QString());
    Click(V::IDC_BUTTON_FILE);
    EXPECT_EQ(ui.fileDialogDirs.back(), dir.filePath(QStringLiteral("older")));
    ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("older"))).removeRecursively());
    ui.fileNames.push_back(QString());
    Click(V::IDC_BUTTON_FILE);
    EXPECT_EQ(ui.fileDialogDirs.back(), programDir) << "the folder is gone";
}

// A file of two runs that began with a stray title line (a run without
// saving, Stop, "保存使能", Start): its table holds exactly its data lines,
// and a replay across the join of the runs draws data, never a title line.
// The file is not changed.
TEST_F(WaveViewAvgTest, AFileOfTwoRunsReplaysAcrossTheJoin) {
    Make(8);
    const QString path = dir.filePath(QStringLiteral("runs.csv"));
    Append(path, TitleBytes(RawPara(8)) + RunBytes(RawPara(8), 5) + TitleBytes(RawPara(8)) + RunBytes(RawPara(8), 5, 5));
    const QByteArray before = ReadAll(path);
    OpenFile(path);
    ASSERT_TRUE(view->IsFileOpen());
    EXPECT_EQ(Text(V::IDC_EDIT_ENDPOINT), QStringLiteral("9"));
    EXPECT_EQ(Text(V::IDC_EDIT_STARTTIME), TimeText(0));
    EXPECT_EQ(Text(V::IDC_EDIT_ENDTIME), TimeText(9));
    EXPECT_EQ(ReadAll(path), before);
    {
        CAdoDatabase db;
        db.SetConnectionString(QString(), view->DatabasePath(), QString());
        ASSERT_TRUE(db.Open());
        ASSERT_TRUE(db.OpenRecordset(QStringLiteral(
            "SELECT CAST(count(*) AS TEXT), CAST(min(\"P_ID\") AS TEXT), CAST(max(\"P_ID\") AS TEXT), "
            "CAST(sum(\"Times\" = 'Times') AS TEXT) FROM \"DemoTable\"")));
        QStringList got;
        for (int i = 0; i < 4; ++i) {
            QString v;
            db.GetFieldValue(i, v);
            got << v;
        }
        EXPECT_EQ(got, QStringList({"10", "1", "10", "0"})) << "rows, first and last P_ID, title rows";
    }
    // The rows by number, across the join (points 3 to 6: rows 3, 4 | 5, 6).
    Type(V::IDC_EDIT_STARTPOINT, QStringLiteral("3"));
    Type(V::IDC_EDIT_ENDPOINT, QStringLiteral("6"));
    Click(V::IDC_BUTTON_REPLAY);
    ASSERT_TRUE(view->IsReplaying());
    EXPECT_EQ(Cell(0, 2), QString::number(Code(3, 0)) + QStringLiteral(".000"));
    for (int r = 4; r <= 6; ++r) {
        Ticks(1);
        for (int ch = 0; ch < 8; ++ch)
            EXPECT_FLOAT_EQ(Model().Current(ch + 1), float(Code(r, ch))) << "row " << r << " channel " << ch;
    }
    Ticks(1);
    EXPECT_FALSE(view->IsReplaying());
    EXPECT_EQ(view->SampleCount(), 3);
}

// The database beside the file is the program's alone: one where another
// tool left something under the table's name (in other letters, or a view)
// is that tool's, kept as it is, and the message names it; a view put in
// the table's place after the opening is not read.
TEST_F(WaveViewAvgTest, AnotherToolsDatabaseInItsPlaceIsKeptAndNeverRead) {
    Make(8);
    const QString csv = WriteHistory(RawPara(2), 6);
    const QString dbPath = dir.filePath(QStringLiteral("run.db"));
    auto leave = [&](const QString& sql) {
        QFile::remove(dbPath);
        CAdoDatabase other;
        ASSERT_TRUE(other.CreateDatabase(dbPath));
        other.SetConnectionString(QString(), dbPath, QString());
        ASSERT_TRUE(other.Open());
        ASSERT_TRUE(other.ExecuteSql(sql)) << other.GetLastError().toStdString();
    };
    const char* left[] = {
        "CREATE TABLE demotable (a, b); INSERT INTO demotable VALUES (1, 2)",
        "CREATE VIEW \"DemoTable\" AS SELECT 1 AS \"P_ID\", 'Times' AS \"Times\"",
    };
    for (const char* sql : left) {
        SCOPED_TRACE(sql);
        leave(QString::fromUtf8(sql));
        const QByteArray before = ReadAll(dbPath);
        ui.boxes.clear();
        OpenFile(csv);
        EXPECT_FALSE(view->IsFileOpen());
        ASSERT_EQ(ui.boxes.size(), 1u);
        EXPECT_EQ(ui.boxes[0].text,
                  QStringLiteral("历史数据库创建失败!\n打开数据库异常：%1 是其他程序的数据库，不会被覆盖；移走它后可再打开此历史文件")
                      .arg(dbPath));
        EXPECT_EQ(ReadAll(dbPath), before);
    }
    QFile::remove(dbPath);
    ui.boxes.clear();

    // After the opening, a view of endless rows takes the table's place: the
    // replay reads nothing and ends at its first tick.
    OpenFile(csv);
    ASSERT_TRUE(view->IsFileOpen());
    {
        CAdoDatabase other;
        other.SetConnectionString(QString(), dbPath, QString());
        ASSERT_TRUE(other.Open());
        ASSERT_TRUE(other.ExecuteSql(QStringLiteral(
            "DROP TABLE \"DemoTable\"; CREATE VIEW \"DemoTable\" (\"P_ID\", \"Times\", \"通道0\", \"通道1\") AS "
            "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT x, '2020-05-06:14:03:22', '9', '9' "
            "FROM c")));
    }
    Click(V::IDC_BUTTON_REPLAY);
    EXPECT_TRUE(view->IsReplaying());
    Ticks(1);
    EXPECT_FALSE(view->IsReplaying());
    EXPECT_EQ(view->SampleCount(), 0);
}

TEST_F(WaveViewAvgTest, WhileAFileIsOpenLiveSamplesOnlyListAndClosingRestoresTheLiveChart) {
    Make(8);
    _CHANNEL_PARA live = RawPara(8);
    live.bSampleEnable[6] = 0;
    view->SetChannelPara(live);
    Choose(V::IDC_COMBO_YCHANNEL, 1);
    ASSERT_EQ(Model().YAxisNumber(), 1);

    // A file of channels 3 and 5: the Y axis follows its first column.
    _CHANNEL_PARA file = RawPara(8);
    for (int ch = 0; ch < 8; ++ch) file.bSampleEnable[ch] = ch == 3 || ch == 5;
    file.dLower[4] = -7;
    file.dUpper[4] = 7;
    OpenFile(WriteHistory(file, 6));
    ASSERT_TRUE(view->IsFileOpen());
    EXPECT_EQ(Model().YAxisNumber(), 3);
    EXPECT_EQ(view->Chart().Chart().YAxisName(), QStringLiteral("V3"));
    EXPECT_EQ(Model().Upper(4), 7.0);
    for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(Checked(V::IDC_CHECK_FIRST + ch), ch == 3 || ch == 5) << ch;

    Click(V::IDC_BUTTON_REPLAY);
    Ticks(2);
    const QImage replayed = view->Chart().Chart().PlotLayer().copy();
    const int count = view->SampleCount();
    _AI_RAW_SAMPLE s;
    for (uint16_t& c : s.wCode) c = 4242;
    Send(0, &s);
    Send(0, &s);
    EXPECT_EQ(Cell(0, 5), QStringLiteral("4242.000")) << "the list still shows live values";
    EXPECT_EQ(view->SampleCount(), count);
    EXPECT_EQ(view->Chart().Chart().PlotLayer(), replayed) << "not drawn into the replay";
    // New live settings wait for the close; a run's reset does not clear the file.
    live.dUpper[2] = 1234;
    view->SetChannelPara(live);
    view->ResetWave();
    EXPECT_EQ(Model().Upper(4), 7.0);
    EXPECT_EQ(view->Chart().Chart().PlotLayer(), replayed);

    Click(V::IDC_BUTTON_FILE);
    ASSERT_FALSE(view->IsFileOpen());
    EXPECT_EQ(Model().Upper(2), 1234.0);
    EXPECT_EQ(Model().Upper(4), 4000.0);
    EXPECT_EQ(Model().YAxisNumber(), 0) << "new parameters put the Y axis on channel 0";
    EXPECT_EQ(view->Chart().Chart().YAxisName(), QStringLiteral("V0"));
    for (int ch = 0; ch < 8; ++ch) {
        EXPECT_EQ(Checked(V::IDC_CHECK_FIRST + ch), ch != 6) << ch;
        EXPECT_EQ(Model().Enabled(ch + 1), ch != 6) << ch;
    }
    // Live samples are drawn again, from a new line.
    Send(0, &s);
    EXPECT_EQ(view->SampleCount(), 1);
    Send(0, &s);
    EXPECT_NE(view->Chart().Chart().PlotLayer(), replayed);
}

TEST_F(WaveViewAvgTest, ClosingRestoresTheYChannelAndTheBoxesTheUserChose) {
    Make(8);
    view->SetChannelPara(RawPara(8));
    Choose(V::IDC_COMBO_YCHANNEL, 2);
    Click(V::IDC_CHECK_FIRST + 4);   // unticked by the user
    OpenFile(WriteHistory(RawPara(1), 3));
    ASSERT_TRUE(view->IsFileOpen());
    Click(V::IDC_BUTTON_FILE);
    EXPECT_EQ(Model().YAxisNumber(), 2);
    EXPECT_EQ(view->Chart().Chart().YAxisName(), QStringLiteral("V2"));
    EXPECT_FALSE(Checked(V::IDC_CHECK_FIRST + 4));
    EXPECT_FALSE(Model().Enabled(5));
    EXPECT_TRUE(Model().Enabled(1));
    EXPECT_EQ(Model().Lower(3), -3000.0);
}

// The KVL-P7176S runs the dialog modally with four channels and never feeds
// it: the replay needs no module, and a second run builds it again.
TEST_F(WaveViewAvgTest, TheModalDialogReplaysWithoutAModule) {
    const QString csv = WriteHistory(RawPara(4), 10);
    int replayed = 0;
    ui.modalScripts[V::IDD] = [&](CDialog& d) {
        auto& v = static_cast<V&>(d);
        ui.fileNames.push_back(csv);
        v.OnHistoryFileButton();
        EXPECT_TRUE(v.IsFileOpen());
        v.OnReplayButton();
        EXPECT_TRUE(v.IsReplaying());
        for (int i = 0; i < 20 && v.IsReplaying(); ++i) v.OnReplayTick();
        replayed = v.SampleCount();
        EXPECT_EQ(v.Chart().Chart().Model().Current(4), float(Code(9, 3)));
        d.EndDialog(IDOK);
    };
    CWaveView_Avg dlg(ModuleInfo(), 4, names, &panel);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(replayed, 9);
    replayed = 0;
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(replayed, 9);
    EXPECT_EQ(dlg.Channels(), 5);
}

}  // namespace
