// The waveform dialog of the KVL-P7199S against a simulated module: what it
// reads on the wire, recording and playing back the same file, recordings
// without frames, a second recorder on the same file, a file system without
// locks, the folders its file dialogs start in, a reconnection while it is
// open (also while it acquires without a module), the playback controls, and
// its end with timers running.  The dialog runs modally
// through the scripted service.
#include "WaveView.h"

#include "ColorChoice.h"
#include "Conversions.h"
#include "device_test_util.h"
#include "../failing_locks.h"

#include <filelock.h>

#include "../file_size_limit.h"

#include <analog.h>
#include <appdir.h>
#include <server.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;
using devtest::MakeInfo;
using devtest::TestPanel;

namespace {

// One request as the module saw it: function code, first address, count.
struct Read {
    int fc, addr, count;
    bool operator==(const Read&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Read& r) {
    return os << "{fc " << r.fc << ", " << r.addr << ", " << r.count << "}";
}

std::vector<Read> Reads(const sim::Module& mod) {
    std::vector<Read> out;
    for (const auto& f : mod.frames())
        if (f.size() >= 12) out.push_back({f[7], f[8] << 8 | f[9], f[10] << 8 | f[11]});
    return out;
}

QString Utf8(const char* s) { return QString::fromUtf8(s); }

class WaveViewTest : public devtest::DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        std::string tmpl = (fs::temp_directory_path() / "waveview-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        ReleaseModule();
        wave::SetColorChooser({});
        std::error_code ec;
        fs::remove_all(dir, ec);
        DeviceTest::TearDown();
    }
    // Takes the page out of the list and releases its handle; stops the module.
    void ReleaseModule() {
        if (page) {
            zavix::RemovePanelPage(page.get());
            const hDevice h = page->DeviceHandle();
            zavix::DeviceHandles::Instance().Store(page->m_DeviceInfo, KVL_NO_DEVICE);
            if (h != KVL_NO_DEVICE && !entry) zavix::DeviceHandles::Instance().Retire(h);
        }
        if (entry) {
            zavix::ReleaseDeviceEntry(entry);
            RemoveEntry(entry);
            delete entry;
            entry = nullptr;
        }
        page.reset();
        mainPanel.reset();
        if (mod) mod->stop();
        mod.reset();
    }

    // A module of the model on loopback and the AI page that holds its
    // handle, entered in the page list.
    void StartModule(const char* model) {
        mod = std::make_unique<sim::Module>(model, kIP);
        ASSERT_TRUE(mod->start()) << mod->error();
        host.port = mod->port();
        host.sendTimeoutMs = devtest::kRoomMs;  // the reconnection's attempt
        host.recvTimeoutMs = devtest::kRoomMs;
        const hDevice h = devtest::ConnectHandle(kIP, mod->port(), devtest::kRoomMs, devtest::kRoomMs);
        ASSERT_NE(h, KVL_NO_DEVICE);
        page = std::make_unique<TestPanel>(MakeInfo(kIP, model, h), TRUE, nullptr, "AI");
        zavix::AddPanelPage(page.get());
    }
    // Runs the dialog modally with the script; the script ends it.
    void Run(CWaveView& dlg, std::function<void(CWaveView&)> script) {
        ui.modalScripts[CWaveView::IDD] = [script](CDialog& d) {
            script(static_cast<CWaveView&>(d));
            if (!d.IsEnded()) d.EndDialog(IDCANCEL);
        };
        dlg.DoModal();
    }
    void SetCodes(std::initializer_list<int> codes) {
        int ch = 0;
        for (int c : codes) sim::analog::setInputCode(mod->device(), ch++, uint16_t(c));
    }
    static QString Cell(CWaveView& dlg, int row, int ch) { return dlg.m_list->GetItemText(row, ch + 1); }
    static QString Text(CWaveView& dlg, int id) { return dlg.GetDlgItemText(id); }
    static bool Enabled(CWaveView& dlg, int id) { return platform::IsWindowEnabled(dlg.GetDlgItem(id)); }
    static void Click(CWaveView& dlg, int id) { dlg.OnCommand(id, BN_CLICKED); }
    int CountBoxes(const char* text) const {
        return int(std::count_if(ui.boxes.begin(), ui.boxes.end(), [&](const auto& b) { return b.text == Utf8(text); }));
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

    static constexpr const char* kIP = "127.0.0.61";
    apptest::ScriptedUi ui;
    std::unique_ptr<sim::Module> mod;
    std::unique_ptr<TestPanel> page;
    std::unique_ptr<TestPanel> mainPanel;
    _DIALOG_ITEM* entry = nullptr;
    fs::path dir;
};

float Engineering(int code, int range = 9) {
    float v = 0;
    CodeToValueText(range, uint16_t(code), &v, nullptr);
    return v;
}

// Per model: what the dialog reads when it opens and at each live tick.
// The KVL-P7199S reads its history extremes, every other model the
// broken-sensor flags, each over all n channels (the last one included).
TEST_F(WaveViewTest, ReadsOnTheWirePerModel) {
    struct Case {
        const char* model;
        int n;
        std::vector<Read> open, tick;
    };
    const Case cases[] = {
        {"KVL-P7199S", 6, {{3, 256, 6}, {1, 384, 6}}, {{4, 257, 6}, {4, 401, 6}, {4, 418, 6}}},
        {"KVL-P7178S", 8, {{3, 256, 8}, {1, 384, 8}}, {{4, 257, 8}, {1, 304, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        StartModule(c.model);
        mod->clearFrames();
        CWaveView dlg(page->m_DeviceInfo, page.get());
        Run(dlg, [&](CWaveView& d) {
            EXPECT_EQ(d.m_nChannels, c.n);
            EXPECT_EQ(Reads(*mod), c.open);
            EXPECT_EQ(d.GetDlgItem(CWaveView::IDC_CHECK_CHANNEL_FIRST + 7)->isHidden(), c.n == 6);
            for (int i = 0; i < c.n; ++i) EXPECT_EQ(d.IsDlgButtonChecked(CWaveView::IDC_CHECK_CHANNEL_FIRST + i), BST_CHECKED);
            EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_RANGE_FIRST), Utf8("-10~10V"));
            ASSERT_EQ(d.m_list->GetColumnCount(), c.n + 1);
            EXPECT_EQ(d.m_list->GetColumnText(1), Utf8("通道0"));
            EXPECT_EQ(d.m_list->GetItemText(2, 0), Utf8("最小值"));

            // The last channel: high first, then low; its maximum stays the
            // module's history, not the live code.  Channel n-1 open on the
            // models that report it: drawn at its lower limit.
            SetCodes({1000, 2000, 3000, 4000, 5000, 6000, 7000, 30000});
            sim::analog::setInputCode(mod->device(), c.n - 1, 30000);
            Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
            ASSERT_TRUE(d.m_bAcquiring);
            EXPECT_EQ(d.m_btnAcquire->text(), Utf8("停 止"));
            d.OnTimer(CWaveView::kLiveTimer);
            sim::analog::setInputCode(mod->device(), c.n - 1, 100);
            sim::analog::setOpenCircuit(mod->device(), c.n - 1, true);
            mod->clearFrames();
            d.OnTimer(CWaveView::kLiveTimer);
            EXPECT_EQ(Reads(*mod), c.tick);
            EXPECT_EQ(d.m_nSampleCount, 2);
            EXPECT_EQ(Cell(d, 0, 0), FormatNumberText("%.4f", double(Engineering(1000))));
            if (c.n == 6) {
                EXPECT_EQ(Cell(d, 0, 5), FormatNumberText("%.4f", double(Engineering(100))));
                EXPECT_EQ(Cell(d, 1, 5), FormatNumberText("%.4f", double(Engineering(30000))));
                QString minText;   // the module's minimum (0 before the codes were set)
                CodeToValueText(9, mod->device().input(418 + 5), nullptr, &minText);
                EXPECT_EQ(Cell(d, 2, 5), minText);   // the range's own text (3 decimals)
                EXPECT_EQ(d.m_fMax[5], Engineering(30000));
            } else {
                EXPECT_EQ(d.m_fValue[7], float(d.m_dLower[7]));
                EXPECT_EQ(Cell(d, 0, 7), FormatNumberText("%.4f", d.m_dLower[7]));
                EXPECT_EQ(Cell(d, 1, 0), QString());   // no history reads
            }
            // An unticked channel keeps its value and shows nothing.
            d.CheckDlgButton(CWaveView::IDC_CHECK_CHANNEL_FIRST + 1, BST_UNCHECKED);
            Click(d, CWaveView::IDC_CHECK_CHANNEL_FIRST + 1);
            sim::analog::setInputCode(mod->device(), 1, 9000);
            d.OnTimer(CWaveView::kLiveTimer);
            EXPECT_EQ(Cell(d, 0, 1), QString());
            EXPECT_EQ(d.m_fValue[1], Engineering(2000));
            Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
            EXPECT_EQ(d.m_btnAcquire->text(), Utf8("开 始"));
        });
        ReleaseModule();
    }
}

// Ten ticks recorded and played back: the file holds what was drawn, and
// playing it back draws exactly the same traces, at any speed.  The player
// does not need the module.
TEST_F(WaveViewTest, RecordThenPlayBackTheSameFile) {
    StartModule("KVL-P7199S");
    const std::string path = Path("run.dat");
    constexpr int kTicks = 25;
    QImage live, played10, played2048;
    std::vector<float> drawn;
    CWaveView dlg(page->m_DeviceInfo, page.get());
    Run(dlg, [&](CWaveView& d) {
        ui.fileNames.push_back(QString::fromStdString(path));
        Click(d, CWaveView::IDC_BUTTON_BROWSE_RECORD);
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_RECORD_PATH), QString::fromStdString(path));
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        ASSERT_TRUE(d.m_bRecording);
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_CHECK_SAVE));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_BUTTON_OPEN_HISTORY));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_SLIDER_POSITION));
        for (int k = 0; k < kTicks; ++k) {
            for (int ch = 0; ch < 6; ++ch)
                sim::analog::setInputCode(mod->device(), ch, uint16_t(2000 + 1100 * ch + 977 * ((k * (ch + 3)) % 11)));
            d.OnTimer(CWaveView::kLiveTimer);
            drawn.insert(drawn.end(), d.m_fValue.begin(), d.m_fValue.begin() + 6);
        }
        live = d.m_wndWave.Chart().PlotLayer().copy();
        const std::array<float, 8> max = d.m_fMax, min = d.m_fMin;
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_FALSE(d.m_bRecording);
        EXPECT_TRUE(ui.boxes.empty());

        // The file: 120 + 48 + 25 x 24 bytes, the final header, the extremes.
        ASSERT_EQ(fs::file_size(path), 120u + 48 + kTicks * 24);
        wave::WaveFileReader rd;
        ASSERT_EQ(rd.Open(path, 6), wave::WaveFileReader::OpenResult::Ok);
        EXPECT_EQ(rd.Header(), wave::FinalWaveHeader(std::array<int, 6>{9, 9, 9, 9, 9, 9}, kTicks));
        EXPECT_TRUE(std::equal(rd.Max().begin(), rd.Max().end(), max.begin()));
        EXPECT_TRUE(std::equal(rd.Min().begin(), rd.Min().end(), min.begin()));
        std::vector<float> frames(kTicks * 6);
        ASSERT_EQ(rd.ReadFrames(0, kTicks, frames), kTicks);
        EXPECT_EQ(frames, drawn);
        rd.Close();

        // Playback without a module: 10 frames a tick draw 10, 10 and 5.
        zavix::DeviceHandles::Instance().Store(page->m_DeviceInfo, KVL_NO_DEVICE);
        ui.fileNames.push_back(QString::fromStdString(path));
        Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        ASSERT_TRUE(d.m_playFile.IsOpen());
        EXPECT_EQ(d.m_slider->maximum(), kTicks);
        EXPECT_EQ(Cell(d, 1, 0), FormatNumberText("%.4f", double(max[0])));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_BUTTON_ACQUIRE));
        EXPECT_TRUE(Enabled(d, CWaveView::IDC_SLIDER_POSITION));
        d.m_cbSpeed->setEditText(QStringLiteral("10"));
        Click(d, CWaveView::IDC_BUTTON_REPLAY);
        ASSERT_TRUE(d.m_bReplaying);
        EXPECT_EQ(d.m_btnReplay->text(), Utf8("停止回放"));
        std::vector<QString> positions;
        for (int t = 0; t < 10 && d.m_bReplaying; ++t) {
            d.OnTimer(CWaveView::kReplayTimer);
            positions.push_back(Text(d, CWaveView::IDC_EDIT_POSITION));
        }
        EXPECT_EQ(positions, (std::vector<QString>{"10", "20", "20"}));
        EXPECT_FALSE(d.m_bReplaying);
        EXPECT_EQ(d.m_btnReplay->text(), Utf8("开始回放"));
        played10 = d.m_wndWave.Chart().PlotLayer().copy();

        // Again from a fresh chart, all 25 frames in one tick.
        Click(d, CWaveView::IDC_BUTTON_CLOSE_HISTORY);
        ui.fileNames.push_back(QString::fromStdString(path));
        Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        d.m_cbSpeed->setEditText(QStringLiteral("2048"));
        Click(d, CWaveView::IDC_BUTTON_REPLAY);
        d.OnTimer(CWaveView::kReplayTimer);
        EXPECT_FALSE(d.m_bReplaying);
        played2048 = d.m_wndWave.Chart().PlotLayer().copy();
    });
    ASSERT_FALSE(live.isNull());
    // Traces were drawn: the plot holds more than its background.
    QImage blank(live.size(), live.format());
    blank.fill(live.pixel(0, 0));
    EXPECT_FALSE(live == blank);
    EXPECT_TRUE(live == played10);
    EXPECT_TRUE(live == played2048);
}

// A reconnection while the dialog is open: the page gets a new handle (to
// a module that came back elsewhere), and the dialog's next calls use it;
// the released handle is never used again.
TEST_F(WaveViewTest, ReconnectionHandsTheDialogTheNewHandle) {
    StartModule("KVL-P7199S");
    mainPanel = std::make_unique<TestPanel>(page->m_DeviceInfo, FALSE, nullptr, "数据采集");
    entry = AddEntry(page->m_DeviceInfo, mainPanel.get());
    sim::Module other("KVL-P7199S", kIP);
    ASSERT_TRUE(other.start()) << other.error();
    const hDevice before = page->DeviceHandle();
    CWaveView dlg(page->m_DeviceInfo, page.get());
    Run(dlg, [&](CWaveView& d) {
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        d.OnTimer(CWaveView::kLiveTimer);
        ASSERT_GE(mod->frameCount(), 1u);

        host.port = other.port();
        const hDevice after = zavix::ReconnectDeviceEntry(entry);
        ASSERT_NE(after, KVL_NO_DEVICE);
        ASSERT_EQ(page->DeviceHandle(), after);
        ASSERT_NE(after, before);
        mod->clearFrames();
        other.clearFrames();
        d.OnTimer(CWaveView::kLiveTimer);
        Click(d, CWaveView::IDC_BUTTON_CHANNEL_INFO);
        EXPECT_EQ(mod->frameCount(), 0u);
        EXPECT_EQ(Reads(other), (std::vector<Read>{{4, 257, 6}, {4, 401, 6}, {4, 418, 6}, {3, 256, 6}, {1, 384, 6}}));

        // The module gone from the page: the live tick does nothing.
        zavix::DeviceHandles::Instance().Store(page->m_DeviceInfo, KVL_NO_DEVICE);
        const int count = d.m_nSampleCount;
        d.OnTimer(CWaveView::kLiveTimer);
        EXPECT_EQ(d.m_nSampleCount, count);
        zavix::DeviceHandles::Instance().Store(page->m_DeviceInfo, after);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
    });
    other.stop();
}

// Controls and rules: what is enabled when, the refusals, the intervals
// and speeds typed, the recording path, a cancelled file dialog, a file
// too short, a colour, the trackbar moved by the user.
TEST_F(WaveViewTest, ControlsAndRefusals) {
    struct Interval {
        const char* typed;
        int used;
        const char* shown;
    };
    for (const Interval& c : {Interval{"50", 1000, "1000"}, Interval{"-5", 1000, "1000"}, Interval{"abc", 1000, "1000"},
                              Interval{"99999999999", 3600000, "3600000"}, Interval{"250", 250, "250"},
                              Interval{"100", 100, "100"}}) {
        EXPECT_EQ(CWaveView::IntervalFromText(Utf8(c.typed)), c.used) << c.typed;
    }
    EXPECT_EQ(CWaveView::FramesPerTickFromText("0", 6), 1);
    EXPECT_EQ(CWaveView::FramesPerTickFromText("-3", 6), 1);
    EXPECT_EQ(CWaveView::FramesPerTickFromText("x", 6), 1);
    EXPECT_EQ(CWaveView::FramesPerTickFromText("2048", 6), 2048);
    EXPECT_EQ(CWaveView::FramesPerTickFromText("99999", 6), 65535 / 6);
    EXPECT_EQ(CWaveView::FramesPerTickFromText("99999999999", 8), 65535 / 8);

    StartModule("KVL-P7199S");
    const std::string shortFile = Path("short.dat");   // one byte short of its extremes
    std::ofstream(shortFile, std::ios::binary) << std::string(120 + 48 - 1, '\0');
    const std::string goodFile = Path("good.dat");
    {
        wave::WaveFileWriter w;
        const std::array<float, 6> z{};
        ASSERT_TRUE(w.Create(goodFile, 6, z, z));
        for (int k = 0; k < 40; ++k) {
            const std::array<float, 6> f{float(k) / 10, 0, 0, 0, 0, 0};
            w.AppendFrame(f);
        }
        w.Finish(wave::FinalWaveHeader(std::array<int, 6>{12, 9, 9, 9, 9, 9}, 999), z, z);
    }
    wave::SetColorChooser([](QWidget*, COLORREF) { return std::optional<COLORREF>(0x123456); });

    CWaveView dlg(page->m_DeviceInfo, page.get());
    Run(dlg, [&](CWaveView& d) {
        // At first: nothing to play.
        EXPECT_TRUE(Enabled(d, CWaveView::IDC_BUTTON_ACQUIRE));
        EXPECT_TRUE(Enabled(d, CWaveView::IDC_BUTTON_OPEN_HISTORY));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_BUTTON_REPLAY));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_BUTTON_CLOSE_HISTORY));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_SLIDER_POSITION));
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_INTERVAL), "1000");
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_X_POINTS), "2048");
        Click(d, CWaveView::IDC_BUTTON_REPLAY);
        EXPECT_FALSE(d.m_bReplaying);

        // A colour.
        d.OnCommand(CWaveView::IDC_STATIC_SWATCH_FIRST + 2, STN_CLICKED);
        EXPECT_EQ(d.m_crChannel[2], 0x123456u);
        EXPECT_EQ(d.m_wndWave.Chart().ChannelColor(2), 0x123456u);

        // Intervals: a replaced one is shown as used.
        d.SetDlgItemText(CWaveView::IDC_EDIT_INTERVAL, "50");
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_TRUE(d.m_bAcquiring);
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_INTERVAL), "1000");
        // Opening a file while acquiring only says so.
        const size_t dialogs = ui.fileDialogs.size();
        Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        EXPECT_EQ(CountBoxes("请先停止实时采集再进行数据回放操作。"), 1);
        EXPECT_EQ(ui.fileDialogs.size(), dialogs);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        d.SetDlgItemText(CWaveView::IDC_EDIT_INTERVAL, "99999999999");
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_INTERVAL), "3600000");
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_TRUE(Enabled(d, CWaveView::IDC_BUTTON_OPEN_HISTORY));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_BUTTON_REPLAY));

        // Recording paths: ".dat" exactly, anywhere in the path.
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        d.m_strRecordPath = QString::fromStdString(Path("upper.DAT"));
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_EQ(CountBoxes("未选择路径,无法创建文件!"), 1);
        EXPECT_TRUE(d.m_bAcquiring);
        EXPECT_FALSE(d.m_bRecording);
        EXPECT_FALSE(fs::exists(Path("upper.DAT")));
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        fs::create_directory(dir / "runs.dat");
        d.m_strRecordPath = QString::fromStdString(Path("runs.dat/one.bin"));
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_TRUE(d.m_bRecording);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_EQ(fs::file_size(Path("runs.dat/one.bin")), 168u);
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_UNCHECKED);

        // A cancelled file dialog changes nothing; a file too short is refused.
        Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        EXPECT_FALSE(d.m_playFile.IsOpen());
        EXPECT_TRUE(Enabled(d, CWaveView::IDC_BUTTON_ACQUIRE));
        ui.fileNames.push_back(QString::fromStdString(shortFile));
        Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        EXPECT_FALSE(d.m_playFile.IsOpen());
        EXPECT_EQ(CountBoxes("历史文件数据不完整,无法回放!"), 1);
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_PLAY_PATH), QString());
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_BUTTON_REPLAY));

        // A file: its ranges, the trackbar over its 40 frames (not the 999
        // ticks of its header), moved by the user only.
        ui.fileNames.push_back(QString::fromStdString(goodFile));
        Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        ASSERT_TRUE(d.m_playFile.IsOpen());
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_RANGE_FIRST), Utf8("4~20mA"));
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_Y_RANGE), Utf8("4~20mA"));
        EXPECT_DOUBLE_EQ(d.m_wndWave.Chart().Model().Lower(0), 3.9);
        EXPECT_EQ(d.m_slider->maximum(), 40);
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_BUTTON_OPEN_HISTORY));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_BUTTON_ACQUIRE));
        d.m_slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(d.m_nSampleCount, 8);
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_POSITION), "8");
        EXPECT_EQ(d.m_wndWave.GetSampleCount(), 8);
        d.m_slider->setValue(30);   // by code: nothing follows
        EXPECT_EQ(d.m_nSampleCount, 8);
        d.m_cbSpeed->setEditText(QStringLiteral("10"));
        Click(d, CWaveView::IDC_BUTTON_REPLAY);
        d.OnTimer(CWaveView::kReplayTimer);
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_POSITION), "18");
        EXPECT_EQ(d.m_slider->value(), 18);
        EXPECT_EQ(Cell(d, 0, 0), "0.8000");
        Click(d, CWaveView::IDC_BUTTON_REPLAY);   // pause
        EXPECT_FALSE(d.m_bReplaying);
        EXPECT_EQ(d.m_nSampleCount, 18);
        Click(d, CWaveView::IDC_BUTTON_CLOSE_HISTORY);
        EXPECT_FALSE(d.m_playFile.IsOpen());
        EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_RANGE_FIRST), Utf8("-10~10V"));
        EXPECT_DOUBLE_EQ(d.m_wndWave.Chart().Model().Lower(0), -10.1);
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_SLIDER_POSITION));

        // Frames that cannot be written: one message at the end, the header
        // still whole and new (nothing of the file played before).
        const std::string full = Path("full.dat");
        d.m_strRecordPath = QString::fromStdString(full);
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        {
            FileSizeLimit limit(168 + 2 * 24 + 5);
            Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
            ASSERT_TRUE(d.m_bRecording);
            for (int t = 0; t < 5; ++t) d.OnTimer(CWaveView::kLiveTimer);
            Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        }
        EXPECT_EQ(CountBoxes("写入数据失败!"), 1);
        EXPECT_EQ(CountBoxes("写入文件头失败!"), 0);
        wave::WaveFileReader rd;
        ASSERT_EQ(rd.Open(full, 6), wave::WaveFileReader::OpenResult::Ok);
        EXPECT_EQ(rd.TotalFrames(), 2);
        EXPECT_EQ(rd.Header(), wave::FinalWaveHeader(std::array<int, 6>{9, 9, 9, 9, 9, 9}, 5));

        // A Y-axis combo without a selection is ignored.
        d.m_cbYChannel->setCurrentIndex(-1);
        d.OnYChannelChange();
    });
}

// Recordings without frames, as the dialog itself writes them: stopped
// before the first tick, or every read failing (the module gone, its handle
// kept).  Each opens with its extremes, ranges and no frame to play; the
// playback of it stops at its first tick.
TEST_F(WaveViewTest, RecordingsWithoutFramesOpen) {
    StartModule("KVL-P7199S");
    const std::string quick = Path("quick.dat"), failing = Path("failing.dat");
    CWaveView dlg(page->m_DeviceInfo, page.get());
    Run(dlg, [&](CWaveView& d) {
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        d.m_strRecordPath = QString::fromStdString(quick);
        d.m_fMax[2] = 7.5f;
        d.m_fMin[2] = -2.25f;
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        ASSERT_TRUE(d.m_bRecording);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);

        d.m_strRecordPath = QString::fromStdString(failing);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        ASSERT_TRUE(d.m_bRecording);
        mod->stop();   // every read fails; the ticks still count
        for (int t = 0; t < 3; ++t) d.OnTimer(CWaveView::kLiveTimer);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_TRUE(ui.boxes.empty());
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_UNCHECKED);

        struct Case {
            const std::string& path;
            uint32_t ticks;
        };
        for (const Case& c : {Case{quick, 0}, Case{failing, 3}}) {
            SCOPED_TRACE(c.path);
            ASSERT_EQ(fs::file_size(c.path), 168u);
            ui.fileNames.push_back(QString::fromStdString(c.path));
            Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
            ASSERT_TRUE(d.m_playFile.IsOpen());
            EXPECT_TRUE(ui.boxes.empty());
            EXPECT_EQ(d.m_playFile.Header().frameCount, c.ticks);
            EXPECT_EQ(d.m_nTotalFrames, 0);
            EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_PLAY_PATH), QString::fromStdString(c.path));
            EXPECT_EQ(Cell(d, 1, 2), "7.5000");
            EXPECT_EQ(Cell(d, 2, 2), "-2.2500");
            EXPECT_EQ(Text(d, CWaveView::IDC_EDIT_RANGE_FIRST), Utf8("-10~10V"));
            EXPECT_DOUBLE_EQ(d.m_wndWave.Chart().Model().Upper(0), 10.1);
            EXPECT_EQ(d.m_slider->maximum(), 0);
            EXPECT_TRUE(Enabled(d, CWaveView::IDC_BUTTON_REPLAY));
            EXPECT_TRUE(Enabled(d, CWaveView::IDC_BUTTON_CLOSE_HISTORY));
            Click(d, CWaveView::IDC_BUTTON_REPLAY);
            d.OnTimer(CWaveView::kReplayTimer);
            EXPECT_FALSE(d.m_bReplaying);
            EXPECT_EQ(d.m_wndWave.GetSampleCount(), 0) << "nothing drawn";
            Click(d, CWaveView::IDC_BUTTON_CLOSE_HISTORY);
            EXPECT_FALSE(d.m_playFile.IsOpen());
        }
    });
}

// A second recorder on the file another records to (another dialog here;
// another copy of the program alike): the message, acquisition without a
// recording, and the first recording whole.  A file being played back is
// not replaced either, and a file being recorded is not played back.
TEST_F(WaveViewTest, ASecondRecorderIsRefusedAndAcquiresWithoutRecording) {
    StartModule("KVL-P7199S");
    const std::string path = Path("shared.dat");
    CWaveView dlg(page->m_DeviceInfo, page.get());
    Run(dlg, [&](CWaveView& d) {
        d.m_strRecordPath = QString::fromStdString(path);
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        ASSERT_TRUE(d.m_bRecording);
        for (int t = 0; t < 4; ++t) d.OnTimer(CWaveView::kLiveTimer);

        CWaveView second(page->m_DeviceInfo, page.get());
        ASSERT_TRUE(second.Create(CWaveView::IDD, page.get()));
        second.m_strRecordPath = QString::fromStdString(path);
        second.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        Click(second, CWaveView::IDC_BUTTON_ACQUIRE);
        ASSERT_EQ(ui.BoxTexts(), QStringList{Utf8("初始化文件对象失败...")});
        EXPECT_EQ(ui.boxes[0].type & MB_ICONMASK, UINT(MB_ICONERROR));
        EXPECT_TRUE(second.m_bAcquiring);
        EXPECT_FALSE(second.m_bRecording);
        second.OnTimer(CWaveView::kLiveTimer);
        EXPECT_EQ(second.m_nSampleCount, 1) << "acquisition goes on";
        EXPECT_EQ(fs::file_size(path), 168u + 4 * 24) << "the first recording is untouched";
        // Nor is it played back while recorded (silently, like any file that
        // cannot be opened).
        Click(second, CWaveView::IDC_BUTTON_ACQUIRE);
        second.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_UNCHECKED);
        ui.fileNames.push_back(QString::fromStdString(path));
        Click(second, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        EXPECT_FALSE(second.m_playFile.IsOpen());
        EXPECT_EQ(ui.boxes.size(), 1u);

        for (int t = 0; t < 2; ++t) d.OnTimer(CWaveView::kLiveTimer);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_EQ(ui.boxes.size(), 1u);
        wave::WaveFileReader rd;
        ASSERT_EQ(rd.Open(path, 6), wave::WaveFileReader::OpenResult::Ok);
        EXPECT_EQ(rd.Header().frameCount, 6u);
        EXPECT_EQ(rd.TotalFrames(), 6);
        rd.Close();

        // Played back in one dialog, the file is not recorded to by another.
        ui.fileNames.push_back(QString::fromStdString(path));
        Click(second, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        ASSERT_TRUE(second.m_playFile.IsOpen());
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_EQ(ui.BoxTexts().count(Utf8("初始化文件对象失败...")), 2);
        EXPECT_TRUE(d.m_bAcquiring);
        EXPECT_FALSE(d.m_bRecording);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_EQ(fs::file_size(path), 168u + 6 * 24);
        // Closed, it may be recorded anew.
        Click(second, CWaveView::IDC_BUTTON_CLOSE_HISTORY);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_TRUE(d.m_bRecording);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_EQ(fs::file_size(path), 168u);
        second.DestroyWindow();
    });
}

// On a file system without advisory locks the dialog records and plays
// back as anywhere else, without a message.  Its file dialogs start in the
// program's directory, later in the folder of the file chosen or shown.
TEST_F(WaveViewTest, WithoutFileLocksItRecordsAndPlaysBack) {
    StartModule("KVL-P7199S");
    const std::string path = Path("nolocks.dat");
    const QString folder = QString::fromStdString(dir.string());
    const QString programDir = platform::programDirectory();
    ASSERT_NE(programDir, folder);
    FailingLocks noLocks(ENOLCK, {&platform::SetLockCall});
    CWaveView dlg(page->m_DeviceInfo, page.get());
    Run(dlg, [&](CWaveView& d) {
        ui.fileNames.push_back(QString::fromStdString(path));
        Click(d, CWaveView::IDC_BUTTON_BROWSE_RECORD);
        EXPECT_EQ(ui.fileDialogDirs.back(), programDir);
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        ASSERT_TRUE(d.m_bRecording);
        EXPECT_FALSE(d.m_recordFile.HoldsLock());
        for (int t = 0; t < 3; ++t) d.OnTimer(CWaveView::kLiveTimer);
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_FALSE(d.m_bRecording);
        EXPECT_EQ(fs::file_size(path), 168u + 3 * 24);

        ui.fileNames.push_back(QString::fromStdString(path));
        Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        EXPECT_EQ(ui.fileDialogDirs.back(), programDir);
        ASSERT_TRUE(d.m_playFile.IsOpen());
        EXPECT_FALSE(d.m_playFile.HoldsLock());
        EXPECT_EQ(d.m_slider->maximum(), 3);
        d.m_cbSpeed->setEditText(QStringLiteral("2048"));
        Click(d, CWaveView::IDC_BUTTON_REPLAY);
        d.OnTimer(CWaveView::kReplayTimer);
        EXPECT_FALSE(d.m_bReplaying);
        EXPECT_TRUE(ui.boxes.empty());

        // The next dialogs start where the files are.
        ui.fileNames.push_back(QString());
        Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        EXPECT_EQ(ui.fileDialogDirs.back(), folder);
        EXPECT_TRUE(d.m_playFile.IsOpen()) << "cancelled: nothing changes";
        Click(d, CWaveView::IDC_BUTTON_CLOSE_HISTORY);
        ui.fileNames.push_back(QString());
        Click(d, CWaveView::IDC_BUTTON_BROWSE_RECORD);
        EXPECT_EQ(ui.fileDialogDirs.back(), folder);
    });
}

// Acquisition started while the module is away (its handle taken by a
// reconnection under way): the button starts it anyway, the ticks do
// nothing, and once the reconnection hands the page a new handle the running
// timer reads the module, into the recording too.
TEST_F(WaveViewTest, AcquisitionWithoutAModuleGoesOnAfterTheReconnection) {
    StartModule("KVL-P7199S");
    mainPanel = std::make_unique<TestPanel>(page->m_DeviceInfo, FALSE, nullptr, "数据采集");
    entry = AddEntry(page->m_DeviceInfo, mainPanel.get());
    const std::string path = Path("away.dat");
    CWaveView dlg(page->m_DeviceInfo, page.get());
    Run(dlg, [&](CWaveView& d) {
        auto& handles = zavix::DeviceHandles::Instance();
        handles.Retire(handles.TakeAway(entry));
        ASSERT_EQ(page->DeviceHandle(), KVL_NO_DEVICE);
        d.m_strRecordPath = QString::fromStdString(path);
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        d.SetDlgItemText(CWaveView::IDC_EDIT_INTERVAL, "100");
        mod->clearFrames();
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        ASSERT_TRUE(d.m_bAcquiring);
        EXPECT_EQ(d.m_btnAcquire->text(), Utf8("停 止"));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_CHECK_SAVE));
        EXPECT_FALSE(Enabled(d, CWaveView::IDC_BUTTON_OPEN_HISTORY));
        EXPECT_TRUE(d.m_bRecording);
        d.OnTimer(CWaveView::kLiveTimer);
        EXPECT_EQ(d.m_nSampleCount, 0) << "a tick without a handle does nothing";
        EXPECT_EQ(mod->frameCount(), 0u);

        ASSERT_NE(zavix::ReconnectDeviceEntry(entry), KVL_NO_DEVICE);
        ASSERT_NE(page->DeviceHandle(), KVL_NO_DEVICE);
        ASSERT_TRUE(apptest::WaitFor([&] { return d.m_nSampleCount >= 2; }, 10000));
        EXPECT_GE(mod->frameCount(), 1u);
        EXPECT_NE(Cell(d, 0, 0), QString());
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        EXPECT_FALSE(d.m_bAcquiring);
        EXPECT_EQ(d.m_btnAcquire->text(), Utf8("开 始"));
        EXPECT_TRUE(Enabled(d, CWaveView::IDC_CHECK_SAVE));
    });
    EXPECT_TRUE(ui.boxes.empty());
    wave::WaveFileReader rd;
    ASSERT_EQ(rd.Open(path, 6), wave::WaveFileReader::OpenResult::Ok);
    EXPECT_GE(rd.Header().frameCount, 2u);
    EXPECT_GE(rd.TotalFrames(), 1);
}

// The dialog closed while its timers run, for real: the recording is
// finished, nothing ticks afterwards, and a second modal run of the same
// object works.
TEST_F(WaveViewTest, ClosedWithTimersRunning) {
    StartModule("KVL-P7199S");
    const std::string path = Path("closing.dat");
    auto dlg = std::make_unique<CWaveView>(page->m_DeviceInfo, page.get());
    int ticks = 0;
    Run(*dlg, [&](CWaveView& d) {
        d.m_strRecordPath = QString::fromStdString(path);
        d.CheckDlgButton(CWaveView::IDC_CHECK_SAVE, BST_CHECKED);
        d.SetDlgItemText(CWaveView::IDC_EDIT_INTERVAL, "100");
        Click(d, CWaveView::IDC_BUTTON_ACQUIRE);
        ASSERT_TRUE(apptest::WaitFor([&] { return d.m_nSampleCount >= 3; }, 10000));
        ticks = d.m_nSampleCount;
    });
    EXPECT_FALSE(dlg->m_bAcquiring);
    EXPECT_FALSE(dlg->m_bRecording);
    const int after = dlg->m_nSampleCount;
    EXPECT_GE(after, ticks);
    EXPECT_FALSE(apptest::WaitFor([&] { return dlg->m_nSampleCount != after; }, 300));
    wave::WaveFileReader rd;
    ASSERT_EQ(rd.Open(path, 6), wave::WaveFileReader::OpenResult::Ok);
    EXPECT_TRUE(wave::IsFinishedWaveHeader(rd.Header()));
    EXPECT_EQ(int(rd.Header().frameCount), after);
    EXPECT_EQ(rd.TotalFrames(), after);

    // Second run: playback on its real timer, closed while it runs.
    Run(*dlg, [&](CWaveView& d) {
        ui.fileNames.push_back(QString::fromStdString(path));
        Click(d, CWaveView::IDC_BUTTON_OPEN_HISTORY);
        ASSERT_TRUE(d.m_playFile.IsOpen());
        Click(d, CWaveView::IDC_BUTTON_REPLAY);
        ASSERT_TRUE(apptest::WaitFor([&] { return d.m_wndWave.GetSampleCount() >= 1; }, 10000));
        EXPECT_TRUE(d.m_bReplaying);
    });
    EXPECT_FALSE(dlg->m_bReplaying);
    EXPECT_FALSE(dlg->m_playFile.IsOpen());
    dlg.reset();
}

}  // namespace
