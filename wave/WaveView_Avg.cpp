#include "WaveView_Avg.h"

#include "ColorChoice.h"
#include "Conversions.h"
#include "TypedNumber.h"

#include <TitleTab.h>
#include <appdir.h>
#include <controls.h>
#include <dialog.h>
#include <progress.h>
#include <uiservices.h>
#include <usermsg.h>
#include <wnd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QTreeWidgetItem>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <new>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
namespace replay = wave::replay;
using Self = CWaveView_Avg;

namespace {

const QString kOpenFile = QStringLiteral("打开历史文件");
const QString kCloseFile = QStringLiteral("关闭历史文件");
const QString kStartReplay = QStringLiteral("开始回放");
const QString kStopReplay = QStringLiteral("停止回放");
const QString kAll = QStringLiteral("All");

// The chart's default trace colours.
constexpr const std::array<COLORREF, CWaveView_Avg::kTraces>& kDefaultColours = wave::kAvgVariant.colours;

// The chart takes the room the controls leave; the channel column beside it
// runs the dialog's height, the value list and the replay below the chart.
std::vector<platform::DlgControl> TemplateControls() {
    const QString ranges = RangeTextLines();
    const QString timeText = QStringLiteral("0000-00-00:00:00:00");
    std::vector<platform::DlgControl> c{
        C(Self::IDC_FRAME_WAVE, Ctl::Frame).at(0, 0).style(ctl::Stretch).minSize(480, 240),
        C(Self::IDC_GROUP_CHANNELS, Ctl::Group, "显示通道设置").at(0, 1, 3, 1),
        C(Self::IDC_GROUP_LIST, Ctl::Group, "数据显示").at(1, 0),
        C(Self::IDC_LIST, Ctl::ListCtrl).at(0, 0).in(Self::IDC_GROUP_LIST).style(ctl::Stretch),
        C(Self::IDC_GROUP_REPLAY, Ctl::Group, "数据回放").at(2, 0),
    };
    const int g = Self::IDC_GROUP_CHANNELS;
    c.push_back(C(Self::IDC_CHECK_AVG, Ctl::Check, "平均值").at(0, 0).in(g).style(ctl::Disabled));
    for (int i = 0; i < CWaveView_Avg::kChannels; ++i)
        c.push_back(C(Self::IDC_CHECK_FIRST + i, Ctl::Check, QStringLiteral("通道%1").arg(i))
                        .at(1 + i, 0)
                        .in(g)
                        .style(ctl::Disabled));
    for (int t = 0; t < CWaveView_Avg::kTraces; ++t) {
        c.push_back(C(Self::IDC_EDIT_RANGE_FIRST + t, Ctl::Edit).at(t, 1).in(g).style(ctl::ReadOnly).widthFor(ranges));
        c.push_back(C(Self::IDC_SWATCH_FIRST + t, Ctl::Static).at(t, 2).in(g).style(ctl::Notify).minSize(28, 16));
    }
    const int r = Self::IDC_GROUP_REPLAY;
    const std::vector<platform::DlgControl> rest{
        C(IDC_STATIC, Ctl::Static, "X轴名称").at(9, 0).in(g),
        C(Self::IDC_EDIT_XNAME, Ctl::Edit).at(9, 1, 1, 2).in(g).widthFor(CWaveView_Avg::DefaultXAxisName()),
        C(IDC_STATIC, Ctl::Static, "Y轴名称").at(10, 0).in(g),
        C(Self::IDC_EDIT_YNAME, Ctl::Edit).at(10, 1, 1, 2).in(g).style(ctl::ReadOnly),
        C(Self::IDC_BUTTON_SETNAME, Ctl::Button, "设  置").at(11, 1).in(g),
        C(IDC_STATIC, Ctl::Static, "当前Y轴显示量程 通道号").at(12, 0, 1, 3).in(g),
        C(Self::IDC_COMBO_YCHANNEL, Ctl::Combo).at(13, 1, 1, 2).in(g).style(ctl::Editable),
        C(Self::IDC_EDIT_YRANGE, Ctl::Edit).at(14, 1, 1, 2).in(g).style(ctl::ReadOnly).widthFor(ranges),
        C(IDC_STATIC, Ctl::Static, "(*各通道的波形显示请对应各自的Y轴量程)").at(15, 0, 1, 3).in(g),
        C(IDC_STATIC, Ctl::Static, "** 波形显示仅供参考，不做精细分析依据。").at(16, 0, 1, 3).in(g),

        C(Self::IDC_BUTTON_FILE, Ctl::Button, kOpenFile).at(0, 0, 1, 2).in(r),
        C(Self::IDC_BUTTON_REPLAY, Ctl::Button, kStartReplay).at(0, 2, 1, 2).in(r),
        C(IDC_STATIC, Ctl::Static, "回放速度").at(0, 4).in(r),
        C(Self::IDC_COMBO_SPEED, Ctl::Combo, "1\n2\n4\n8\n10").at(0, 5).in(r).style(ctl::Editable),
        C(IDC_STATIC, Ctl::Static, "回放类型").at(0, 6).in(r),
        C(Self::IDC_COMBO_REPLAYTYPE, Ctl::Combo, "点数\n时间").at(0, 7).in(r).style(ctl::Editable),
        C(IDC_STATIC, Ctl::Static, "回放点数:").at(1, 0).in(r),
        C(Self::IDC_EDIT_STARTPOINT, Ctl::Edit).at(1, 1).in(r),
        C(IDC_STATIC, Ctl::Static, "~").at(1, 2).in(r).style(ctl::Center),
        C(Self::IDC_EDIT_ENDPOINT, Ctl::Edit).at(1, 3).in(r),
        C(IDC_STATIC, Ctl::Static, "回放时间:").at(1, 4).in(r),
        C(Self::IDC_EDIT_STARTTIME, Ctl::Edit).at(1, 5).in(r).style(ctl::Disabled).widthFor(timeText),
        C(IDC_STATIC, Ctl::Static, "~").at(1, 6).in(r).style(ctl::Center),
        C(Self::IDC_EDIT_ENDTIME, Ctl::Edit).at(1, 7).in(r).style(ctl::Disabled).widthFor(timeText),
        C(IDC_STATIC, Ctl::Static, "注:回放时间格式请按给出的格式填写").at(2, 0, 1, 4).in(r),
        C(IDC_STATIC, Ctl::Static, "历史文件通道").at(2, 4).in(r),
        C(Self::IDC_COMBO_FILECHANNEL, Ctl::Combo).at(2, 5).in(r).style(ctl::Editable),
    };
    c.insert(c.end(), rest.begin(), rest.end());
    return c;
}

// 760 x 411 dialog units.
const bool kTemplate =
    platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, "波形窗口", TemplateControls()}.size(760, 411));

// Index of a combo box's current item, -1 when there is none.
int Selected(const QComboBox* combo) { return combo ? combo->currentIndex() : -1; }
QString ComboText(const QComboBox* combo) { return combo ? combo->currentText() : QString(); }

int RowsPerTickOf(const QString& text) { return std::clamp(decimal::Int(text), 0, replay::kBlockRows); }

}  // namespace

CWaveView_Avg::CWaveView_Avg(_DEVICE_INFO info, int nChannels, const QString* names, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, QStringLiteral("Wave"), FALSE, pParent, nullptr),
      m_nChannels(std::clamp(nChannels, 1, kChannels) + 1),
      m_fBlock(size_t(replay::kBlockRows) * kTraces, 0.0f) {
    for (int i = 0; i < m_nChannels - 1; ++i)
        m_strName[i] = names ? names[i] : QStringLiteral("通道%1").arg(i);
    m_crChannel = kDefaultColours;
    m_listRepaint.setSingleShot(true);
    m_listRepaint.setInterval(wave::kRepaintMs);
    connect(&m_listRepaint, &QTimer::timeout, this, [this] {
        if (m_list)
            m_list->viewport()->update();
    });
    OnMessage(WM_USER_UPDATEDATA, &Self::OnUpdateData);
    OnNotifyRange(BN_CLICKED, IDC_CHECK_AVG, IDC_CHECK_AVG, &Self::OnChannelCheck);
    OnNotifyRange(BN_CLICKED, IDC_CHECK_FIRST, IDC_CHECK_FIRST + kChannels - 1, &Self::OnChannelCheck);
    OnNotifyRange(STN_CLICKED, IDC_SWATCH_FIRST, IDC_SWATCH_FIRST + kTraces - 1, &Self::OnColorSwatch);
    OnBnClicked(IDC_BUTTON_SETNAME, &Self::OnSetAxisName);
    OnCbnSelChange(IDC_COMBO_YCHANNEL, &Self::OnYChannelChange);
    OnBnClicked(IDC_BUTTON_FILE, &Self::OnHistoryFileButton);
    OnBnClicked(IDC_BUTTON_REPLAY, &Self::OnReplayButton);
    OnCbnSelChange(IDC_COMBO_SPEED, &Self::OnSpeedChange);
    OnCbnSelChange(IDC_COMBO_REPLAYTYPE, &Self::OnReplayTypeChange);
    OnCbnSelChange(IDC_COMBO_FILECHANNEL, &Self::OnFileChannelChange);
}

CWaveView_Avg::~CWaveView_Avg() {
    // The chart is a child of the dialog's frame while the window exists.
    m_wndWave.setParent(nullptr);
}

QString CWaveView_Avg::DefaultXAxisName() { return QStringLiteral("数据点数(波形刷新间隔为采集间隔时间)"); }

QString CWaveView_Avg::DatabaseFailedText() { return QStringLiteral("历史数据库创建失败!"); }

QString CWaveView_Avg::NoHistoryText() { return QStringLiteral("该文件中没有历史数据,无法打开!"); }

QString CWaveView_Avg::CannotOpenText(const QString& path, const QString& reason) {
    return QStringLiteral("无法打开文件 %1：%2").arg(path, reason);
}

QString CWaveView_Avg::TimeSearchCutShortText() {
    return QStringLiteral("按时间查找回放数据超时，查找未完成，请核对回放时间或按点数回放!");
}

QString CWaveView_Avg::TimeSearchFailedText(const QString& error) {
    return QStringLiteral("按时间查找回放数据失败：%1").arg(error);
}

QString CWaveView_Avg::OpeningText(const QString& path) { return QStringLiteral("正在打开历史文件 %1").arg(path); }

QString CWaveView_Avg::SearchingText() { return QStringLiteral("正在按时间查找回放数据"); }

QString CWaveView_Avg::FailedOpeningText(const QString& reason) { return DatabaseFailedText() + u'\n' + reason; }

QString CWaveView_Avg::InternalErrorText() { return QStringLiteral("内部错误，操作未完成"); }

namespace {
std::function<void(const std::atomic<bool>&)> g_workProbe;
}  // namespace

struct CWaveView_Avg::Job {
    std::atomic<bool> cancelled{false};
    std::atomic<int> permille{0};
    std::atomic<bool> ended{false};   // the thread's last step
    // Written by the thread before it ends, read by the dialog after it
    // joined the thread: what the message says, and for the log what an
    // exception said of itself.
    QString failure;
    QString detail;
    // For the operation log: `detail` in brackets, when there is one.
    QString Detail() const { return detail.isEmpty() ? QString() : QStringLiteral("（%1）").arg(detail); }
    // What the work asks between its steps.
    bool KeepGoing(const platform::CWorkerThread& thread) const {
        if (g_workProbe)
            g_workProbe(cancelled);
        return !cancelled && thread.IsRunning();
    }
};

void CWaveView_Avg::SetWorkProbe(std::function<void(const std::atomic<bool>& cancelled)> probe) {
    g_workProbe = std::move(probe);
}

CWaveView_Avg::Waited CWaveView_Avg::RunAndWait(
    const QString& text, const std::shared_ptr<Job>& job,
    std::function<void(Job& job, const platform::CWorkerThread& thread)> work) {
    const QPointer<CWaveView_Avg> alive(this);
    // Work cancelled before may still be ending (closing and removing its
    // file): it is waited for, as the new work would be, before that begins.
    // That wait cancelled, it is still ending: the next work waits for it
    // again, never the window for the disk.
    if (const auto ending = m_ending) {
        if (!platform::WaitWithProgress(this, text, [ending] { return ending->ended.load(); }, [] { return 0; }))
            return alive ? Waited::Cancelled : Waited::Gone;
        if (!alive)
            return Waited::Gone;
        m_ending.reset();
    }
    m_worker.Join();   // ended: at once
    const bool started = m_worker.Start([job, work = std::move(work)](platform::CWorkerThread& t) {
        // The end, also by an exception: marked, and the waiting
        // user-interface thread woken at once.
        struct End {
            Job& job;
            ~End() {
                job.ended = true;
                platform::PostToUiThread([] {});
            }
        } end{*job};
        try {
            work(*job, t);
        } catch (const std::bad_alloc&) {
            job->failure = QStringLiteral("内存不足");
        } catch (const std::exception& e) {
            job->failure = InternalErrorText();
            job->detail = QString::fromLocal8Bit(e.what());
        } catch (...) {
            job->failure = InternalErrorText();
        }
    });
    if (!started)
        return Waited::Cancelled;
    m_job = job;
    // What the wait looks at is the job's own: the dialog may go while it
    // waits.
    const bool finished = platform::WaitWithProgress(
        this, text, [job] { return job->ended.load(); }, [job] { return job->permille.load(); });
    if (!alive)
        return Waited::Gone;   // its thread was stopped and joined
    m_job.reset();
    if (!finished) {
        // The work stops at its next step, within milliseconds; what it does
        // after, closing and removing its own file, may wait for the disk.
        // It ends on its own, joined before the next work or when the
        // dialog goes.
        job->cancelled = true;
        m_ending = job;
        return Waited::Cancelled;
    }
    m_worker.Join();
    return job->cancelled ? Waited::Cancelled : Waited::Done;
}

void CWaveView_Avg::OnShowWindow(BOOL bShow, UINT nStatus) {
    if (!bShow && m_job)
        m_job->cancelled = true;
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
}

void CWaveView_Avg::DoDataExchange(CDataExchange* pDX) {
    CKVLP7000S_BaseClass::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COMBO_SPEED, m_cbSpeed);
    DDX_Control(pDX, IDC_LIST, m_list);
    DDX_Control(pDX, IDC_COMBO_YCHANNEL, m_cbYChannel);
    DDX_Control(pDX, IDC_EDIT_XNAME, m_editXName);
    DDX_Control(pDX, IDC_EDIT_YNAME, m_editYName);
    DDX_Control(pDX, IDC_COMBO_REPLAYTYPE, m_cbReplayType);
    DDX_Control(pDX, IDC_COMBO_FILECHANNEL, m_cbFileChannel);
}

QCheckBox* CWaveView_Avg::TraceBox(int t) const {
    return GetDlgItemAs<QCheckBox>(t == 0 ? IDC_CHECK_AVG : IDC_CHECK_FIRST + t - 1);
}

BOOL CWaveView_Avg::OnInitDialog() {
    // The dialog library's own start only: the caption stays "波形窗口".
    CDialog::OnInitDialog();
    const int n = m_nChannels - 1;
    // A window of its own beside the panel, also when made as its child.
    if (!IsModal() && parentWidget())
        setWindowFlags(Qt::Dialog);

    for (int t = 0; t < kTraces; ++t) {
        CheckDlgButton(t == 0 ? IDC_CHECK_AVG : IDC_CHECK_FIRST + t - 1, BST_UNCHECKED);
        if (QCheckBox* box = TraceBox(t))
            box->setEnabled(false);
        m_bShow[t] = 0;
        m_bFirstSample[t] = 0;
    }
    SetDlgItemText(IDC_EDIT_STARTTIME, kAll);
    SetDlgItemText(IDC_EDIT_ENDTIME, kAll);
    SetDlgItemText(IDC_EDIT_STARTPOINT, QStringLiteral("0"));
    SetDlgItemText(IDC_EDIT_ENDPOINT, kAll);
    for (int i = 0; i < n; ++i)
        SetDlgItemText(IDC_CHECK_FIRST + i, m_strName[i]);

    if (m_list) {
        m_list->DeleteAllItems();
        while (m_list->GetColumnCount() > 0 && m_list->DeleteColumn(0)) {
        }
        m_list->InsertColumn(0, QStringLiteral("数据显示"), LVCFMT_CENTER, 100);
        m_list->InsertColumn(1, QStringLiteral("平均值通道"), LVCFMT_CENTER, 100);
        for (int i = 0; i < n; ++i)
            m_list->InsertColumn(i + 2, m_strName[i], LVCFMT_CENTER, 100);
        const QString rows[] = {QStringLiteral("实时数据"), QStringLiteral("最大值"), QStringLiteral("最小值")};
        for (int r = 0; r < 3; ++r) {
            m_list->InsertItem(r, rows[r]);
            if (QTreeWidgetItem* item = m_list->topLevelItem(r))
                for (int c = 0; c < m_list->GetColumnCount(); ++c)
                    item->setBackground(c, ToQColor(wave::kDialogListBack));
        }
        // As tall as its three rows: the chart takes the rest.
        m_list->setFixedHeight(m_list->HeightForRows(3));
    }
    FillYChannelCombo();
    if (m_cbReplayType) {
        const QSignalBlocker block(m_cbReplayType);
        m_cbReplayType->setCurrentIndex(0);
    }
    platform::EnableWindow(GetDlgItem(IDC_EDIT_STARTTIME), FALSE);
    platform::EnableWindow(GetDlgItem(IDC_EDIT_ENDTIME), FALSE);

    m_crChannel = kDefaultColours;
    if (QWidget* frame = GetDlgItem(IDC_FRAME_WAVE))
        m_wndWave.CreateInFrame(frame, frame->rect());
    if (m_cbSpeed) {
        const QSignalBlocker block(m_cbSpeed);
        m_cbSpeed->setCurrentIndex(0);
    }
    m_wndWave.SetBackColor(wave::kDialogChartBack);
    m_wndWave.SetGridColor(wave::kDialogChartGrid);
    m_wndWave.SetChannelColor(kDefaultColours[0], 0);
    for (int t = 0; t < kTraces; ++t)
        wave::PaintSwatch(GetDlgItem(IDC_SWATCH_FIRST + t), m_crChannel[t]);

    std::fill(m_fBlock.begin(), m_fBlock.end(), 0.0f);

    for (int i = 0; i < n; ++i) {
        CheckDlgButton(IDC_CHECK_FIRST + i, BST_CHECKED);
        if (QCheckBox* box = TraceBox(i + 1))
            box->setEnabled(true);
        m_bShow[i + 1] = 1;
        m_bFirstSample[i + 1] = 1;
    }
    m_wndWave.SetChannelEnable(m_bShow);

    m_strWaveIniPath = GetAppDirectory() + u'/' + ModuleFileName(m_strModel, m_strIP, QStringLiteral("_Wave.ini"));
    LoadWaveNames();

    platform::EnableWindow(GetDlgItem(IDC_BUTTON_REPLAY), FALSE);
    m_ado.CreateInstances();
    return TRUE;
}

void CWaveView_Avg::LoadWaveNames() {
    const QString unit0 = m_strUnit[0];
    std::unique_ptr<CSerializeSelfWavePara> loaded;
    QString error;
    if (QFileInfo::exists(m_strWaveIniPath))
        loaded = LoadSelfWaveFile(m_strWaveIniPath, &error);
    if (loaded) {
        m_pWavePara = std::move(loaded);
        const QString x = m_pWavePara->m_strText[0];
        SetDlgItemText(IDC_EDIT_XNAME, x);
        m_wndWave.SetXAxisName(x);
    } else {
        // No archive yet, or one that cannot be read: the default names.  A
        // damaged archive is left as it is until the next "设  置".
        const bool missing = !QFileInfo::exists(m_strWaveIniPath);
        if (!missing)
            AddLogRow(QStringLiteral("波形坐标轴名称文件无法读取，使用默认名称：") + error);
        m_wndWave.SetXAxisName(DefaultXAxisName());
        SetDlgItemText(IDC_EDIT_XNAME, DefaultXAxisName());
        if (!m_pWavePara)
            m_pWavePara = std::make_unique<CSerializeSelfWavePara>();
        for (int i = 0; i < m_nChannels - 1; ++i)
            m_pWavePara->m_strText[i] = DefaultXAxisName();
        if (missing)
            SaveWaveNames();
    }
    SetDlgItemText(IDC_EDIT_YNAME, unit0);
    m_wndWave.SetYAxisName(unit0);
}

void CWaveView_Avg::SaveWaveNames() {
    QString error;
    if (m_pWavePara && !SaveSelfWaveFile(m_pWavePara.get(), m_strWaveIniPath, &error))
        AddLogRow(QStringLiteral("波形坐标轴名称文件保存失败：") + error);
}

void CWaveView_Avg::OnDestroy() {
    // Work under way ends at its next step; it is waited for when the
    // dialog goes.
    if (m_job)
        m_job->cancelled = true;
    m_worker.Stop();
    m_listRepaint.stop();
    if (m_bReplaying)
        KillTimer(kReplayTimer);
    m_bReplaying = false;
    m_ado.Close();
    // A window made again (a second modal run) starts without a file.
    m_bFileOpen = false;
    m_file = replay::HistoryFile{};
    m_strColumn.clear();
    CKVLP7000S_BaseClass::OnDestroy();
    if (m_wndWave.IsCreated())
        m_wndWave.DestroyWindow();
    // The frame goes with the window; the chart is this object's own.
    m_wndWave.setParent(nullptr);
}

void CWaveView_Avg::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kReplayTimer)
        OnReplayTick();
    CKVLP7000S_BaseClass::OnTimer(nIDEvent);
}

// ---------------------------------------------------------------------------
// Live side

void CWaveView_Avg::SetChannelPara(const _CHANNEL_PARA& para) {
    const int n = m_nChannels - 1;
    for (int i = 0; i < n; ++i) {
        m_strName[i] = para.strName[i];
        m_strUnit[i] = para.strUnit[i];
        m_bSampleEnable[i] = para.bSampleEnable[i];
        m_nRangeCode[i] = para.nRangeCode[i];
        m_nDisplayMode[i] = para.nDisplayMode[i];
    }
    for (int t = 0; t <= n; ++t) {
        m_dUpper[t] = para.dUpper[t];
        m_dLower[t] = para.dLower[t];
    }
    for (int i = 0; i < n; ++i) {
        SetDlgItemText(IDC_CHECK_FIRST + i, m_strName[i]);
        if (m_list)
            m_list->SetColumnText(i + 2, m_strName[i]);
    }
    FillYChannelCombo();
    SetDlgItemText(IDC_EDIT_YNAME, m_strUnit[0]);
    if (m_bFileOpen) {
        // The chart shows the file; it gets these settings when it is closed.
        RefreshChannelInfo();
        return;
    }
    m_wndWave.SetYAxisName(m_strUnit[0]);
    m_wndWave.SetRange(m_dLower, m_dUpper, 1);
    m_wndWave.SetYAxisChannel(0);
    RefreshChannelInfo();
}

void CWaveView_Avg::FillYChannelCombo() {
    if (!m_cbYChannel)
        return;
    const QSignalBlocker block(m_cbYChannel);
    m_cbYChannel->clear();
    for (int i = 0; i < m_nChannels - 1; ++i)
        m_cbYChannel->addItem(m_strName[i]);
    m_cbYChannel->setCurrentIndex(0);
}

bool CWaveView_Avg::IsSameRange() const {
    const int n = m_nChannels - 1;
    for (int i = 1; i < n; ++i)
        if (m_nRangeCode[i] != m_nRangeCode[0])
            return false;
    return true;
}

void CWaveView_Avg::RefreshChannelInfo(bool ticks) {
    const int n = m_nChannels - 1;
    for (int i = 0; i < n; ++i) {
        m_strRangeText[i] = RangeCodeToText(m_nRangeCode[i]);
        SetDlgItemText(IDC_EDIT_RANGE_FIRST + 1 + i, m_strRangeText[i]);
    }
    const int s = Selected(m_cbYChannel);
    SetDlgItemText(IDC_EDIT_YRANGE, s >= 0 && s < n ? m_strRangeText[s] : QString());
    for (int i = 0; i < n; ++i) {
        // While a file is open the boxes show its channels; the live ticks
        // come back when it is closed.
        if (m_bFileOpen)
            m_liveTicks[i + 1] = m_bSampleEnable[i] == 1 ? 1 : 0;
        else if (ticks)
            CheckDlgButton(IDC_CHECK_FIRST + i, m_bSampleEnable[i] == 1 ? BST_CHECKED : BST_UNCHECKED);
    }
    const bool same = IsSameRange();
    platform::EnableWindow(GetDlgItem(IDC_CHECK_AVG), same ? TRUE : FALSE);
    SetDlgItemText(IDC_EDIT_RANGE_FIRST, same ? m_strRangeText[0] : QString());
}

void CWaveView_Avg::ClearChart() {
    m_nSampleCount = 0;
    m_wndWave.SetSampleCount(0);
    m_bFirstSample.fill(1);
    m_wndWave.RedrawAll();
    m_wndWave.ClearPlot();
}

void CWaveView_Avg::ResetWave() {
    if (m_bFileOpen) {
        // Live samples are not drawn while a file is open; they start new
        // lines once it is closed.
        m_bFirstSample.fill(1);
        return;
    }
    ClearChart();
}

void CWaveView_Avg::ReadShowFlags() {
    for (int t = 0; t < m_nChannels; ++t)
        m_bShow[t] = IsDlgButtonChecked(t == 0 ? IDC_CHECK_AVG : IDC_CHECK_FIRST + t - 1) == BST_CHECKED ? 1 : 0;
    m_wndWave.SetChannelEnable(m_bShow);
}

void CWaveView_Avg::ConvertRawCodes(std::array<float, kTraces>& out) {
    for (int t = 0; t < m_nChannels; ++t) {
        if (!m_bShow[t])
            continue;
        const int ch = t == 0 ? 0 : t - 1;   // the average converts like channel 0
        const uint16_t raw = m_rawCodes[t];
        switch (m_nDisplayMode[ch]) {
        case DISPLAY_ENGINEERING:
            CodeToValueText(m_nRangeCode[ch], raw, &out[t], nullptr);
            break;
        case DISPLAY_RAWCODE:
            out[t] = float(raw);
            break;
        case DISPLAY_CUSTOM:
            out[t] = ScaleValue(raw, 65536, m_dUpper[t], m_dLower[t]);
            break;
        default:
            break;
        }
    }
}

void CWaveView_Avg::ShowRow(int row, const std::array<float, kTraces>& values, const char* format) {
    if (!m_list)
        return;
    {
        // The texts only: the row keeps its height, so the list needs no
        // notice of each cell (which would measure the row every time).
        const QSignalBlocker quiet(m_list->model());
        for (int t = 0; t < m_nChannels; ++t)
            m_list->SetItemText(row, t + 1, m_bShow[t] ? QString::asprintf(format, double(values[t])) : QString());
    }
    RepaintListSoon();
}

void CWaveView_Avg::RepaintListSoon() {
    // Samples may come hundreds of times a second; the list repaints at
    // most once per repaint interval of the chart.  A list nobody sees is
    // painted whole when it is shown.
    if (m_list && m_list->isVisible() && !m_listRepaint.isActive())
        m_listRepaint.start();
}

LRESULT CWaveView_Avg::OnUpdateData(WPARAM wParam, LPARAM lParam) {
    ReadShowFlags();
    if (wParam == 0 && lParam) {
        const auto& sample = *reinterpret_cast<const _AI_RAW_SAMPLE*>(lParam);
        std::copy(std::begin(sample.wCode), std::end(sample.wCode), m_rawCodes.begin());
        ConvertRawCodes(m_fValue);
        if (!m_bFileOpen) {
            ++m_nSampleCount;
            m_wndWave.AddSample(m_fValue, m_nSampleCount, m_bFirstSample);
            m_bFirstSample.fill(0);
        }
        ShowRow(0, m_fValue, "%.3f");
    } else if (wParam == 1 && lParam) {
        const auto& extremes = *reinterpret_cast<const _AI_RAW_MAXMIN*>(lParam);
        std::copy(std::begin(extremes.wMax), std::end(extremes.wMax), m_rawCodes.begin());
        ConvertRawCodes(m_fMax);
        ShowRow(1, m_fMax, "%.4f");
        std::copy(std::begin(extremes.wMin), std::end(extremes.wMin), m_rawCodes.begin());
        ConvertRawCodes(m_fMin);
        ShowRow(2, m_fMin, "%.4f");
    }
    return 0;
}

void CWaveView_Avg::OnChannelCheck(UINT id) {
    const int t = int(id) == IDC_CHECK_AVG ? 0 : int(id) - IDC_CHECK_FIRST + 1;
    if (t < 0 || t >= m_nChannels)
        return;
    if (IsDlgButtonChecked(int(id)) == BST_CHECKED) {
        m_bShow[t] = 1;
        m_bFirstSample[t] = 1;
    } else {
        m_bShow[t] = 0;
    }
    m_wndWave.SetChannelEnable(m_bShow);
}

void CWaveView_Avg::OnColorSwatch(UINT id) {
    const int t = int(id) - IDC_SWATCH_FIRST;
    if (t < 0 || t >= kTraces)
        return;
    const auto colour = wave::ChooseColor(this, RGB(0, 0, 0));
    if (!colour)
        return;
    m_crChannel[t] = *colour;
    m_wndWave.SetChannelColor(*colour, t);
    wave::PaintSwatch(GetDlgItem(IDC_SWATCH_FIRST + t), *colour);
}

void CWaveView_Avg::OnYChannelChange() {
    const int s = Selected(m_cbYChannel);
    if (s < 0 || s >= m_nChannels - 1)
        return;
    if (IsDlgButtonChecked(IDC_CHECK_FIRST + s) != BST_CHECKED) {
        SetDlgItemText(IDC_EDIT_YRANGE, QString());
        return;
    }
    m_wndWave.SetYAxisChannel(s);
    m_wndWave.SetYAxisName(m_strUnit[s]);
    SetDlgItemText(IDC_EDIT_YRANGE, GetDlgItemText(IDC_EDIT_RANGE_FIRST + 1 + s));
    SetDlgItemText(IDC_EDIT_YNAME, m_strUnit[s]);
    SetDlgItemText(IDC_EDIT_XNAME, m_pWavePara ? m_pWavePara->m_strText[s] : QString());
}

void CWaveView_Avg::OnSetAxisName() {
    // The axis combo is editable: with a typed text and no item chosen
    // there is no channel to name, and nothing changes.
    const int s = Selected(m_cbYChannel);
    if (s < 0 || s >= CSerializeSelfWavePara::kSlots)
        return;
    const QString x = GetDlgItemText(IDC_EDIT_XNAME);
    m_wndWave.SetXAxisName(x);
    m_wndWave.SetYAxisName(GetDlgItemText(IDC_EDIT_YNAME));
    if (!m_pWavePara)
        m_pWavePara = std::make_unique<CSerializeSelfWavePara>();
    m_pWavePara->m_strText[s] = x;
    SaveWaveNames();
}

// ---------------------------------------------------------------------------
// History replay

void CWaveView_Avg::SetReplayButton(bool replaying) {
    SetDlgItemText(IDC_BUTTON_REPLAY, replaying ? kStopReplay : kStartReplay);
}

void CWaveView_Avg::OnHistoryFileButton() {
    if (!m_bFileOpen) {
        if (!OpenHistoryFile())
            return;
        m_wndWave.SetChannelEnable(m_bShow);
        m_nSampleCount = 0;
        m_wndWave.RedrawAll();
        platform::EnableWindow(GetDlgItem(IDC_BUTTON_REPLAY), TRUE);
        SetDlgItemText(IDC_BUTTON_FILE, kCloseFile);
        platform::EnableWindow(m_cbYChannel, FALSE);
        return;
    }
    CloseHistoryFile();
}

bool CWaveView_Avg::OpenHistoryFile() {
    // In the folder of the file opened last, else in the program's
    // directory, where the CSV bar writes.
    const QString path = platform::Ui().getOpenFileName(this, kOpenFile, platform::FileDialogFolder(m_strCsvPath),
                                                        QStringLiteral("csv文件(*.csv)"));
    if (path.isEmpty())
        return false;
    // The file is read into its database on a thread of its own, a piece at
    // a time, while this thread keeps the windows drawn.  Only a regular
    // file is read, and opening it never waits (a FIFO).  A file that cannot
    // be read, or is no history file, is not opened; the dialog stays as it
    // was, and so it does after "取消".
    struct Opened {
        replay::ImportResult result = replay::ImportResult::Cancelled;
        replay::HistoryFile file;
        QString reason;
    };
    const auto opened = std::make_shared<Opened>();
    const QString dbPath = replay::DatabasePathFor(path);
    const qint64 size = QFileInfo(path).size();
    const auto job = std::make_shared<Job>();
    const Waited waited =
        RunAndWait(OpeningText(path), job, [opened, path, dbPath, size](Job& job, const platform::CWorkerThread& t) {
            opened->result =
                replay::ImportHistoryFile(path, dbPath, opened->file, &opened->reason, [&](qint64 bytesRead) {
                    job.permille = size > 0 ? int(std::min<qint64>(bytesRead * 1000 / size, 1000)) : 0;
                    return job.KeepGoing(t);
                });
        });
    if (waited != Waited::Done)
        return false;
    if (!job->failure.isEmpty()) {
        opened->result = replay::ImportResult::DatabaseFailed;
        opened->reason = job->failure;
    }
    const QString& reason = opened->reason;
    switch (opened->result) {
    case replay::ImportResult::Ok:
        break;
    case replay::ImportResult::CannotRead:
        platform::ShowMessageBox(this, CannotOpenText(path, reason), QString(), MB_OK | MB_ICONWARNING);
        return false;
    case replay::ImportResult::NotHistory:
    case replay::ImportResult::BadChannels:
        platform::ShowMessageBox(this, NoHistoryText(), QString(), MB_OK | MB_ICONWARNING);
        return false;
    case replay::ImportResult::DatabaseFailed:
        AddLogRow(DatabaseFailedText() + u' ' + reason + job->Detail());
        platform::ShowMessageBox(this, FailedOpeningText(reason), QString(), MB_OK | MB_ICONERROR);
        return false;
    case replay::ImportResult::Cancelled:
        return false;   // the dialog was closed meanwhile
    }
    replay::HistoryFile file = std::move(opened->file);
    m_strCsvPath = path;
    m_strDbPath = dbPath;
    m_strColumn = replay::TableColumns(file);
    if (!file.firstTime.isEmpty()) {
        SetDlgItemText(IDC_EDIT_STARTTIME, file.firstTime);
        SetDlgItemText(IDC_EDIT_ENDTIME, file.lastTime);
    }
    m_file = std::move(file);   // the header alone: the database holds the rows
    m_bFileOpen = true;

    // The file's channels on the boxes, the combo and the chart; the live
    // ticks are kept for the close.
    for (int t = 0; t < kTraces; ++t) {
        const int id = t == 0 ? IDC_CHECK_AVG : IDC_CHECK_FIRST + t - 1;
        m_liveTicks[t] = IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
        CheckDlgButton(id, BST_UNCHECKED);
        m_bShow[t] = 0;
    }
    if (m_cbFileChannel) {
        const QSignalBlocker block(m_cbFileChannel);
        m_cbFileChannel->clear();
        for (int ch : m_file.channels)
            m_cbFileChannel->addItem(QString::number(ch));
        m_cbFileChannel->setCurrentIndex(m_file.channels.isEmpty() ? -1 : 0);
    }
    for (int ch : m_file.channels)
        if (ch + 1 < m_nChannels) {
            m_bShow[ch + 1] = 1;
            CheckDlgButton(IDC_CHECK_FIRST + ch, BST_CHECKED);
        }
    m_wndWave.SetRange(m_file.lower, m_file.upper, 1);
    if (!m_file.channels.isEmpty()) {
        const int first = m_file.channels.first();
        m_wndWave.SetYAxisChannel(first);
        m_wndWave.SetYAxisName(m_file.units[first]);
    }
    // The whole file: points 0 to D - 1, times of the first and last row.
    SetDlgItemText(IDC_EDIT_ENDPOINT, QString::number(std::max(m_file.dataLines - 1, 0)));
    return true;
}

void CWaveView_Avg::ApplyLiveChartSettings() {
    const int n = m_nChannels - 1;
    const int s = Selected(m_cbYChannel);
    const int y = s >= 0 && s < n ? s : 0;
    m_wndWave.SetRange(m_dLower, m_dUpper, 1);
    m_wndWave.SetYAxisChannel(y);
    m_wndWave.SetYAxisName(m_strUnit[y]);
    ReadShowFlags();
    m_bFirstSample.fill(1);
}

void CWaveView_Avg::CloseHistoryFile() {
    m_ado.CloseRecordset();
    m_ado.Close();
    StopReplay();
    m_bFileOpen = false;
    m_file = replay::HistoryFile{};
    m_strColumn.clear();
    SetDlgItemText(IDC_BUTTON_FILE, kOpenFile);
    platform::EnableWindow(GetDlgItem(IDC_BUTTON_REPLAY), FALSE);
    platform::EnableWindow(m_cbYChannel, TRUE);
    m_nSampleCount = 0;
    for (int t = 0; t < kTraces; ++t)
        CheckDlgButton(t == 0 ? IDC_CHECK_AVG : IDC_CHECK_FIRST + t - 1, m_liveTicks[t] ? BST_CHECKED : BST_UNCHECKED);
    RefreshChannelInfo(false);
    // The chart gets the live settings back; it keeps what it shows until
    // the next live samples arrive.
    ApplyLiveChartSettings();
}

void CWaveView_Avg::OnReplayButton() {
    if (!m_bFileOpen)
        return;
    if (!m_bReplaying) {
        StartReplay();
        return;
    }
    m_ado.CloseRecordset();
    m_ado.Close();
    KillTimer(kReplayTimer);
    m_nSampleCount = 0;
    m_bReplaying = false;
    SetReplayButton(false);
    platform::EnableWindow(m_cbYChannel, TRUE);
}

bool CWaveView_Avg::StartReplay() {
    m_nRowsPerTick = RowsPerTickOf(ComboText(m_cbSpeed));
    if (!QFileInfo::exists(m_strDbPath)) {
        MessageBox(QStringLiteral("数据库文件不存在，无法回放!"));
        return false;
    }
    // A refused range starts nothing.
    const bool byTime = Selected(m_cbReplayType) == 1;
    const QString first = GetDlgItemText(byTime ? IDC_EDIT_STARTTIME : IDC_EDIT_STARTPOINT);
    const QString last = GetDlgItemText(byTime ? IDC_EDIT_ENDTIME : IDC_EDIT_ENDPOINT);
    replay::PidRange range;
    if (byTime) {
        if (!replay::IsTimeText(first)) {
            MessageBox(QStringLiteral("起始时间格式填写有误"));
            return false;
        }
        if (!replay::IsTimeText(last)) {
            MessageBox(QStringLiteral("结束时间格式填写有误"));
            return false;
        }
    } else if (!replay::PointRange(first, last, range)) {
        MessageBox(QStringLiteral("起始点数应小于结束点数!"));
        return false;
    }

    m_ado.SetConnectionString(QStringLiteral("SQLite"), m_strDbPath, QString());
    // Only the table this dialog built is read (a view or another table of
    // that name put in its place reads nothing).
    bool own = m_ado.Open() && m_ado.IsOwnTable(replay::kTable, m_strColumn);
    if (own && byTime) {
        // On the worker thread, on a connection of its own: a search through
        // millions of rows takes seconds.
        struct Found {
            replay::PidRange range;
            replay::TimeSearch how = replay::TimeSearch::Cancelled;
            QString error;
        };
        const auto found = std::make_shared<Found>();
        const auto job = std::make_shared<Job>();
        const Waited waited = RunAndWait(
            SearchingText(), job,
            [found, dbPath = m_strDbPath, columns = m_strColumn, first, last](Job& job,
                                                                              const platform::CWorkerThread& t) {
                CAdoDatabase db;
                db.SetConnectionString(QStringLiteral("SQLite"), dbPath, QString());
                found->how = replay::TimeSearch::Failed;
                if (db.Open())
                    found->range = replay::TimeRange(db, columns, first, last, &found->how, [&](int permille) {
                        job.permille = permille;
                        return job.KeepGoing(t);
                    });
                found->error = db.GetLastError();
            });
        if (waited == Waited::Gone)
            return false;
        m_ado.Close();
        if (waited == Waited::Cancelled || found->how == replay::TimeSearch::Cancelled)
            return false;
        if (!job->failure.isEmpty()) {
            found->how = replay::TimeSearch::Failed;
            found->error = job->failure;
            if (!job->detail.isEmpty())
                AddLogRow(TimeSearchFailedText(job->failure) + job->Detail());
        }
        // A search stopped by its bound, or failed by the database, found
        // nothing it can tell: said so, rather than an empty replay.
        if (found->how == replay::TimeSearch::CutShort) {
            MessageBox(TimeSearchCutShortText());
            return false;
        }
        if (found->how == replay::TimeSearch::Failed) {
            MessageBox(TimeSearchFailedText(found->error));
            return false;
        }
        range = found->range;
        // Read again, as it may have changed meanwhile.
        own = m_ado.Open() && m_ado.IsOwnTable(replay::kTable, m_strColumn);
    }
    ClearChart();
    if (own) {
        m_ado.SelectRows(replay::kTable, m_strColumn, range.first, range.last);
        m_ado.MoveFirst();
        if (!m_ado.IsEOF() && replay::ReadRows(m_ado, m_file.channels, m_fBlock, m_nChannels, 1) == 1) {
            m_wndWave.SetStartValues(std::span<const float>(m_fBlock).first(size_t(m_nChannels)), m_nChannels);
            ShowBlockRow0(!byTime);
        }
    }
    SetTimer(kReplayTimer, kReplayIntervalMs);
    m_bReplaying = true;
    SetReplayButton(true);
    platform::EnableWindow(m_cbYChannel, FALSE);
    return true;
}

void CWaveView_Avg::ShowBlockRow0(bool fileChannelsOnly) {
    if (!m_list)
        return;
    {
        const QSignalBlocker quiet(m_list->model());
        for (int t = 0; t < m_nChannels; ++t) {
            const bool shown = fileChannelsOnly ? (t > 0 && m_file.channels.contains(t - 1)) : m_bShow[t] != 0;
            if (shown)
                m_list->SetItemText(0, t + 1, QString::asprintf("%.3f", double(m_fBlock[size_t(t)])));
        }
    }
    RepaintListSoon();
}

void CWaveView_Avg::OnReplayTick() {
    if (!m_bReplaying)
        return;
    const int n = replay::ReadRows(m_ado, m_file.channels, m_fBlock, m_nChannels, m_nRowsPerTick);
    if (n <= 0) {
        EndReplay();
        return;
    }
    m_nSampleCount += n;
    m_wndWave.AddBlock(m_fBlock, n, m_nSampleCount, m_nChannels);
    ShowBlockRow0(false);
}

void CWaveView_Avg::EndReplay() {
    // The end of the range: the axis combo stays as the replay left it.
    m_ado.CloseRecordset();
    m_ado.Close();
    KillTimer(kReplayTimer);
    m_bReplaying = false;
    SetReplayButton(false);
}

void CWaveView_Avg::StopReplay() {
    KillTimer(kReplayTimer);
    m_bReplaying = false;
    SetReplayButton(false);
}

void CWaveView_Avg::OnSpeedChange() {
    if (Selected(m_cbSpeed) >= 0)
        m_nRowsPerTick = RowsPerTickOf(m_cbSpeed->currentText());
}

void CWaveView_Avg::OnReplayTypeChange() {
    const int type = Selected(m_cbReplayType);
    if (type != 0 && type != 1)
        return;
    platform::EnableWindow(GetDlgItem(IDC_EDIT_STARTPOINT), type == 0 ? TRUE : FALSE);
    platform::EnableWindow(GetDlgItem(IDC_EDIT_ENDPOINT), type == 0 ? TRUE : FALSE);
    platform::EnableWindow(GetDlgItem(IDC_EDIT_STARTTIME), type == 1 ? TRUE : FALSE);
    platform::EnableWindow(GetDlgItem(IDC_EDIT_ENDTIME), type == 1 ? TRUE : FALSE);
}

void CWaveView_Avg::OnFileChannelChange() {
    if (Selected(m_cbFileChannel) < 0)
        return;
    bool digits = false;
    const int ch = decimal::Int(m_cbFileChannel->currentText(), &digits);
    if (!digits || ch < 0 || ch >= kChannels)
        return;
    m_wndWave.SetYAxisChannel(ch);
    m_wndWave.SetYAxisName(m_file.units[size_t(ch)]);
}
