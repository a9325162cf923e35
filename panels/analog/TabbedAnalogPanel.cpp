#include "TabbedAnalogPanel.h"

#include "DeviceHandles.h"
#include "TypedNumber.h"
#include "WaveView_Avg.h"
#include "analog/pages/AnalogListPage.h"
#include "analog/pages/SaveDataDlg_csv.h"
#include "digital/KVLP7000S_DO2.h"

#include <TitleTab.h>
#include <controls.h>
#include <dialog.h>
#include <usermsg.h>

#include <QDateTime>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <chrono>
#include <span>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CTabbedAnalogPanel;

// ---- Dialog resource -----------------------------------------------------------

platform::DlgTemplate MakeTabbedPanelTemplate(const TabbedPanelTraits& s) {
    std::vector<platform::DlgControl> c;
    const QString caption = QString::fromUtf8(s.caption);
    c.push_back(C(s.groupBox, Ctl::Group, caption).at(0, 0));

    // The interval and the four buttons: in a frame of their own, one row
    // (KVL-P7157S), or in a group box of two rows with the note.
    const int controls = Self::IDC_GROUP_CONTROLS;
    int tabRow = 1;
    if (s.controlsInOneRow) {
        c.push_back(C(controls, Ctl::Frame).at(0, 0, 1, 2).in(s.groupBox));
    } else {
        c.push_back(C(controls, Ctl::Group, QString()).at(0, 0).in(s.groupBox));
    }
    c.push_back(C(IDC_STATIC, Ctl::Static, QString::fromUtf8(s.intervalLabel)).at(0, 0).in(controls));
    c.push_back(C(s.intervalEdit, Ctl::Edit, QStringLiteral("1000")).at(0, 1).in(controls).minSize(60));
    c.push_back(C(IDC_STATIC, Ctl::Static, QString::fromUtf8(s.intervalUnit)).at(0, 2).in(controls));
    c.push_back(C(s.start, Ctl::Button, QStringLiteral("开始采集")).at(0, 3).in(controls));
    c.push_back(C(s.stop, Ctl::Button, QStringLiteral("停止采集")).at(0, 4).in(controls));
    const int buttonRow = s.controlsInOneRow ? 0 : 1;
    const int buttonCol = s.controlsInOneRow ? 5 : 3;
    c.push_back(C(s.channelPara, Ctl::Button, QStringLiteral("通道参数设置")).at(buttonRow, buttonCol).in(controls));
    c.push_back(C(s.showWave, Ctl::Button, QStringLiteral("显示波形")).at(buttonRow, buttonCol + 1).in(controls));
    if (s.note)
        c.push_back(C(Self::IDC_STATIC_NOTE, Ctl::Static, QString::fromUtf8(s.note)).at(1, 0, 1, 3).in(controls));

    if (s.readTemperature) {
        // The temperature group left of the CSV bar, below the buttons.
        const int group = Self::IDC_GROUP_TEMPERATURE;
        c.push_back(C(group, Ctl::Group, QStringLiteral("读取环境温度/温度校准")).at(1, 0).in(s.groupBox));
        c.push_back(C(s.readTemperature, Ctl::Button, QStringLiteral("读取环境温度")).at(0, 0).in(group));
        c.push_back(C(s.temperatureEdit, Ctl::Edit).at(0, 1).in(group).style(ctl::ReadOnly).minSize(80));
        c.push_back(C(s.calibrate, Ctl::Button, QStringLiteral("校准温度")).at(1, 0).in(group));
        c.push_back(C(s.calibrationEdit, Ctl::Edit).at(1, 1).in(group).minSize(80));
        c.push_back(C(s.saveFrame, Ctl::Group, QString()).at(1, 1).in(s.groupBox));
        tabRow = 2;
    } else {
        c.push_back(C(s.saveFrame, Ctl::Group, QString()).at(0, 1).in(s.groupBox));
    }
    c.push_back(C(s.tab, Ctl::Tab).at(tabRow, 0, 1, 2).in(s.groupBox));
    c.push_back(C(s.titleButton, Ctl::Button, caption).style(ctl::Hidden).as<CTitleBox>());
    return platform::DlgTemplate(s.dialogId, QString(), std::move(c)).fill();
}

// ---- Construction and initialisation ---------------------------------------------

CTabbedAnalogPanel::CTabbedAnalogPanel(const TabbedPanelTraits& traits, _DEVICE_INFO info, const QString& strName,
                                       CWnd* pParent)
    : CKVLP7000S_BaseClass(traits.dialogId, info, strName, TRUE, pParent, nullptr), m_traits(traits) {
    m_settings = std::make_shared<const ChannelSettings>();
    // A history row is always both groups, empty until their reads succeed.
    const int cells = std::clamp(traits.channels, 0, analog::kRecordChannels) + 1;
    for (int k = 0; k < cells; ++k) {
        m_history.minGroup.append(QString());
        m_history.maxGroup.append(QString());
    }
    OnTcnSelChange(traits.tab, &Self::OnTcnSelchangeTab);
    OnBnClicked(traits.start, &Self::OnBnClickedStart);
    OnBnClicked(traits.stop, &Self::OnBnClickedStop);
    OnBnClicked(traits.showWave, &Self::OnBnClickedShowWave);
    OnBnClicked(traits.channelPara, &Self::OnBnClickedChannelPara);
    OnNotify(EN_KILLFOCUS, traits.intervalEdit, &Self::OnEnKillfocusInterval);
    OnMessage(WM_USER_CHANNELPARA, &Self::OnChannelPara);
    OnMessage(WM_USER_SAVEDATA, &Self::OnSaveData);
    OnMessage(WM_USER_UPDATEDATA, &Self::OnUpdateData);
}

BOOL CTabbedAnalogPanel::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    m_hSelf = GetSafeHwnd();
    auto* tab = GetDlgItemAs<CTabCtrl>(m_traits.tab);
    if (tab) {
        tab->DeleteAllItems();
        tab->InsertItem(PAGE_REALTIME, QStringLiteral("AI实时数据"));
        tab->InsertItem(PAGE_HISTORY, QStringLiteral("AI历史最大值最小值"));
        if (m_traits.doPage)
            tab->InsertItem(PAGE_DO, QStringLiteral("数字量输出状态显示"));
        tab->SetCurSel(PAGE_REALTIME);
    }

    // The pages get the module's record as it is now; entering them in the
    // page list lets a reconnection reach them.
    const _DEVICE_INFO record = zavix::DeviceHandles::Instance().Copy(m_DeviceInfo);
    m_pRealTimePage = m_traits.newRealTimePage(record);
    m_pRealTimePage->Create(tab);
    m_pHistoryPage = m_traits.newHistoryPage(record);
    m_pHistoryPage->Create(tab);
    if (m_traits.doPage) {
        m_pDOPage = new CKVLP7000S_DO2(record, nullptr);
        m_pDOPage->Create(CKVLP7000S_DO2::IDD, tab);
    }
    zavix::AddPanelPage(m_pRealTimePage, this);
    zavix::AddPanelPage(m_pHistoryPage, this);
    if (m_pDOPage)
        zavix::AddPanelPage(m_pDOPage, this);
    m_hRealTime = m_pRealTimePage->GetSafeHwnd();
    m_hHistory = m_pHistoryPage->GetSafeHwnd();
    m_hDO = m_pDOPage ? m_pDOPage->GetSafeHwnd() : nullptr;
    ShowPage(PAGE_REALTIME);

    // The CSV bar fills its frame.
    QWidget* frame = GetDlgItem(m_traits.saveFrame);
    m_pSaveBar = new CSaveDataDlg_csv(record, nullptr);
    m_pSaveBar->Create(CSaveDataDlg_csv::IDD, frame ? frame : this);
    if (frame) {
        auto* grid = qobject_cast<QGridLayout*>(frame->layout());
        if (!grid)
            grid = new QGridLayout(frame);
        grid->addWidget(m_pSaveBar, 0, 0);
    }
    m_pSaveBar->ShowWindow(SW_SHOW);

    // The channel-parameter dialog sends its first record while it is made.
    m_pChanParaDlg = m_traits.newChannelDialog(record, *m_traits.channelDialog, this);
    m_pChanParaDlg->Create(this);

    m_pWaveView = new CWaveView_Avg(record, m_traits.channels, m_strName, this);
    m_pWaveView->Create(CWaveView_Avg::IDD, this);
    m_hWave = m_pWaveView->GetSafeHwnd();

    // The interval edit keeps a width for a few digits; the note wraps
    // rather than widen the interval's columns.
    if (QWidget* edit = GetDlgItem(m_traits.intervalEdit))
        edit->setMaximumWidth(std::max(edit->minimumWidth(), 90));
    if (auto* note = GetDlgItemAs<QLabel>(IDC_STATIC_NOTE))
        note->setWordWrap(true);
    m_nCurSel = 0;
    SetDlgItemText(m_traits.intervalEdit, QStringLiteral("1000"));
    m_nReadInterval = 1000;
    return TRUE;
}

// ---- Destruction ---------------------------------------------------------------------

void CTabbedAnalogPanel::RequestStop() {
    CKVLP7000S_BaseClass::RequestStop();
    m_bStopRequested = true;
    if (m_run) {
        m_run->running = false;
        m_run->stop.Set();
        m_run->thread.Stop();
    }
}

bool CTabbedAnalogPanel::WorkerThreadsEnded() const {
    return CKVLP7000S_BaseClass::WorkerThreadsEnded() && (!m_run || m_run->thread.HasEnded());
}

CTabbedAnalogPanel::~CTabbedAnalogPanel() {
    // The thread first: its sends give up, and the join handles whatever it
    // sent meanwhile; the pages and dialogs go only after it.
    EndPreviousRun(true);
    for (CKVLP7000S_BaseClass* page : {static_cast<CKVLP7000S_BaseClass*>(m_pRealTimePage),
                                       static_cast<CKVLP7000S_BaseClass*>(m_pHistoryPage),
                                       static_cast<CKVLP7000S_BaseClass*>(m_pDOPage)})
        if (page)
            zavix::RemovePanelPage(page);
    auto destroy = [](auto*& w) {
        if (!w)
            return;
        w->DestroyWindow();
        delete w;
        w = nullptr;
    };
    destroy(m_pRealTimePage);
    destroy(m_pHistoryPage);
    destroy(m_pSaveBar);
    destroy(m_pChanParaDlg);
    destroy(m_pWaveView);
    destroy(m_pDOPage);
}

void CTabbedAnalogPanel::EndPreviousRun(bool destroying) {
    if (!m_run)
        return;
    m_run->running = false;
    m_run->stop.Set();
    if (destroying)
        m_run->thread.Stop();
    m_run->thread.Join();
    m_run.reset();
    // Reads still waiting for their message are written now: before the
    // next run's header, or before the CSV bar goes with the panel.
    WritePostedSaves();
}

// ---- State --------------------------------------------------------------------------------

bool CTabbedAnalogPanel::IsRunning() const { return m_run && m_run->running.load(); }

bool CTabbedAnalogPanel::IsThreadAlive() const { return m_run && !m_run->thread.HasEnded(); }

std::shared_ptr<const CTabbedAnalogPanel::ChannelSettings> CTabbedAnalogPanel::Settings() const {
    std::lock_guard lock(m_settingsMx);
    return m_settings;
}

// ---- Handlers ---------------------------------------------------------------------------

void CTabbedAnalogPanel::ShowPage(int page) {
    CKVLP7000S_BaseClass* pages[] = {m_pRealTimePage, m_pHistoryPage, m_pDOPage};
    for (int k = 0; k < 3; ++k)
        if (pages[k] && k != page)
            pages[k]->ShowWindow(SW_HIDE);
    if (page >= 0 && page < 3 && pages[page])
        pages[page]->ShowWindow(SW_SHOW);
}

void CTabbedAnalogPanel::OnTcnSelchangeTab() {
    auto* tab = GetDlgItemAs<CTabCtrl>(m_traits.tab);
    const int sel = tab ? tab->GetCurSel() : -1;
    if (sel < 0 || sel >= TabCount())
        return;
    m_nCurSel = sel;
    ShowPage(sel);
    m_nVisiblePage = sel;
}

void CTabbedAnalogPanel::OnEnKillfocusInterval() {
    const int typed = decimal::Int(GetDlgItemText(m_traits.intervalEdit));
    int interval = typed;
    if (typed < m_traits.intervalMin) {
        interval = 1000;
        SetDlgItemText(m_traits.intervalEdit, QString::fromUtf8(m_traits.intervalResetText));
    }
    m_nReadInterval = interval;
}

void CTabbedAnalogPanel::OnBnClickedStart() {
    // The button is disabled while a run is on.
    if (m_bStopRequested || IsRunning())
        return;
    if (m_traits.startNeedsDevice && DeviceHandle() == KVL_NO_DEVICE)
        return;
    EndPreviousRun(false);
    // A row read just before the last Stop may have come after it and been
    // counted there; this run numbers its own rows from 1 all the same.
    m_pRealTimePage->ResetReadCount();
    m_pHistoryPage->ResetReadCount();

    const std::shared_ptr<const ChannelSettings> settings = Settings();
    m_pSaveBar->WriteHeader(settings->para, Shape());
    m_ViewPara = settings->para;
    m_pWaveView->SetChannelPara(m_ViewPara);
    m_pWaveView->ResetWave();
    platform::EnableWindow(GetDlgItem(m_traits.start), FALSE);

    m_run = std::make_unique<Run>();
    Run& run = *m_run;
    run.saveBar = m_pSaveBar;
    run.thread.Start([this, &run](platform::CWorkerThread&) { AcquisitionThreadProc(run); });

    platform::EnableWindow(GetDlgItem(m_traits.intervalEdit), FALSE);
    if (m_traits.stopButtonToggles)
        platform::EnableWindow(GetDlgItem(m_traits.stop), TRUE);
    m_pChanParaDlg->EnableChannelControls(FALSE);
}

void CTabbedAnalogPanel::OnBnClickedStop() {
    const bool running = IsRunning();
    if (m_traits.stopEndsTitle)
        m_pSaveBar->EndHeader();
    if (m_run) {
        m_run->running = false;
        if (m_traits.stopSignalsEvent)
            m_run->stop.Set();
    }
    if (running || !m_traits.stopButtonToggles) {
        platform::EnableWindow(GetDlgItem(m_traits.start), TRUE);
        platform::EnableWindow(GetDlgItem(m_traits.intervalEdit), TRUE);
        if (m_traits.stopButtonToggles)
            platform::EnableWindow(GetDlgItem(m_traits.stop), FALSE);
    }
    m_pChanParaDlg->EnableChannelControls(TRUE);
    m_pRealTimePage->ResetReadCount();
    m_pHistoryPage->ResetReadCount();
}

void CTabbedAnalogPanel::OnBnClickedShowWave() {
    m_ViewPara = Settings()->para;
    m_pWaveView->SetChannelPara(m_ViewPara);
    m_pWaveView->ShowWindow(SW_SHOW);
}

void CTabbedAnalogPanel::OnBnClickedChannelPara() { m_pChanParaDlg->ShowWindow(SW_SHOW); }

void CTabbedAnalogPanel::PublishSettings(const _CHANNEL_PARA& received) {
    // The panel's own channels and limits; every other entry stays empty.
    auto s = std::make_shared<ChannelSettings>();
    const int n = std::clamp(m_traits.channels, 0, analog::kRecordChannels);
    for (int i = 0; i < n; ++i) {
        s->para.strUnit[i] = received.strUnit[i];
        s->para.strName[i] = received.strName[i];
        s->para.bSampleEnable[i] = received.bSampleEnable[i];
        s->para.bAvgEnable[i] = received.bAvgEnable[i];
        s->para.nRangeCode[i] = received.nRangeCode[i];
        s->para.nDisplayMode[i] = received.nDisplayMode[i];
        m_strName[i] = received.strName[i];
    }
    for (int i = 0; i <= n; ++i) {
        s->para.dLower[i] = received.dLower[i];
        s->para.dUpper[i] = received.dUpper[i];
    }
    s->avgSameRange = analog::AverageShown(s->para, n);
    m_bAvgSameRange = s->avgSameRange ? TRUE : FALSE;
    std::lock_guard lock(m_settingsMx);
    m_settings = std::move(s);
}

LRESULT CTabbedAnalogPanel::OnChannelPara(WPARAM, LPARAM lParam) {
    const auto* para = reinterpret_cast<const _CHANNEL_PARA*>(lParam);
    if (!para)
        return 0;
    PublishSettings(*para);
    const std::shared_ptr<const ChannelSettings> s = Settings();
    const size_t n = static_cast<size_t>(std::clamp(m_traits.channels, 0, analog::kRecordChannels));
    const std::span<const QString> names(s->para.strName, n), units(s->para.strUnit, n);
    if (m_pRealTimePage)
        m_pRealTimePage->SetColumnHeaders(names, units);
    if (m_pHistoryPage)
        m_pHistoryPage->SetColumnHeaders(names, units);
    if (m_pWaveView)
        m_pWaveView->SetChannelPara(*para);
    return 0;
}

// ---- CSV lines ------------------------------------------------------------------------------

void CTabbedAnalogPanel::WriteSaveLine(const SampleRead& read) {
    if (!m_pSaveBar)
        return;
    const std::shared_ptr<const ChannelSettings> s = read.settings ? read.settings : Settings();
    m_pSaveBar->WriteSample(QDateTime::fromMSecsSinceEpoch(read.msecs), read, s->para, Shape());
}

void CTabbedAnalogPanel::WritePostedSaves() {
    for (;;) {
        SampleRead read;
        {
            std::lock_guard lock(m_saveMx);
            if (m_postedSaves.empty())
                return;
            read = std::move(m_postedSaves.front());
            m_postedSaves.pop_front();
        }
        WriteSaveLine(read);
    }
}

LRESULT CTabbedAnalogPanel::OnSaveData(WPARAM, LPARAM lParam) {
    if (lParam) {
        WriteSaveLine(*reinterpret_cast<const SampleRead*>(lParam));
        return 1;
    }
    // One posted read per message, oldest first (a Start may have written
    // them all already).
    SampleRead read;
    {
        std::lock_guard lock(m_saveMx);
        if (m_postedSaves.empty())
            return 1;
        read = std::move(m_postedSaves.front());
        m_postedSaves.pop_front();
    }
    WriteSaveLine(read);
    return 1;
}

// ---- The acquisition thread -------------------------------------------------------------------

void CTabbedAnalogPanel::AcquisitionThreadProc(Run& run) {
    if (m_traits.pacing == TabbedPanelTraits::Pacing::Precise)
        PreciseLoop(run);
    else
        IntervalLoop(run);
}

void CTabbedAnalogPanel::IntervalLoop(Run& run) {
    // The interval is a period: the wait is what is left of it after the
    // cycle (and 1 ms); a cycle that took the whole interval or longer is
    // followed by a whole interval.  Without a device the start time stays,
    // so the wait is a whole interval as a rule.
    uint64_t cycleStart = 0;
    m_bPushed = false;
    while (run.running.load()) {
        if (DeviceHandle() != KVL_NO_DEVICE) {
            cycleStart = platform::GetTickCount64();
            ReadCycle(run);
        }
        const uint64_t elapsed = platform::GetTickCount64() - cycleStart + 1;
        const uint64_t interval = static_cast<uint64_t>(std::max(0, m_nReadInterval.load()));
        const uint64_t wait = elapsed < interval ? interval - elapsed : interval;
        run.stop.Wait(static_cast<DWORD>(std::min<uint64_t>(wait, INFINITE - 1)));
    }
}

void CTabbedAnalogPanel::PreciseLoop(Run& run) {
    // The period runs from just before one read to just before the next, on
    // the steady high-resolution clock.  The thread sleeps until 2 ms before
    // a due cycle in one wait that a Stop ends at once, nearer to it in 2 ms
    // steps, and tests without waiting in the last 2 ms.  A cycle longer
    // than the interval is followed by the next at once.  (The interval
    // cannot change during a wait: its edit is disabled while a run is on.)
    using Clock = std::chrono::steady_clock;
    constexpr long long kLongestWait = INFINITE - 1;
    Clock::time_point tStart = Clock::now();
    uint64_t n = 0;
    m_bPushed = false;
    auto wait = [&](long long ms) { run.stop.Wait(static_cast<DWORD>(ms)); };
    while (run.running.load()) {
        if (n > 0) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - tStart).count();
            const int interval = m_nReadInterval.load();
            if (elapsed < interval / 1000.0) {
                const auto remaining = static_cast<long long>(interval - elapsed * 1000.0);
                if (remaining > 2)
                    wait(std::clamp(remaining - 2, 2LL, kLongestWait));
                continue;
            }
        }
        // Due; without a device it stays due, tested every 2 ms.
        if (DeviceHandle() == KVL_NO_DEVICE) {
            wait(2);
            continue;
        }
        tStart = Clock::now();
        ReadCycle(run);
        ++n;
    }
}

const uint8_t* CTabbedAnalogPanel::ReadOpenCircuit(uint8_t (&flags)[analog::kRecordChannels]) {
    if (!m_traits.openCircuit)
        return nullptr;
    std::fill(std::begin(flags), std::end(flags), uint8_t(0));
    return AIGetBrokenLotusSts(flags, 0, m_traits.channels - 1) >= 1 ? flags : nullptr;
}

bool CTabbedAnalogPanel::PostSave(const SampleRead& read) {
    if (!m_traits.postSave)
        return false;
    // Posted: a copy of the read waits in the panel's queue for its message.
    {
        std::lock_guard lock(m_saveMx);
        m_postedSaves.push_back(read);
    }
    // When the window is gone (the panel closes) no message takes the read:
    // it stays queued, and the end of the run writes it.
    ::PostMessage(m_hSelf, WM_USER_SAVEDATA, 0, 0);
    return true;
}

void CTabbedAnalogPanel::Deliver(const Delivery& d) {
    // One call to the user-interface thread; the thread waits until every
    // receiver has taken its copy.
    ::SendMessage(m_hSelf, WM_USER_UPDATEDATA, 0, reinterpret_cast<LPARAM>(&d));
}

LRESULT CTabbedAnalogPanel::OnUpdateData(WPARAM, LPARAM lParam) {
    const auto* d = reinterpret_cast<const Delivery*>(lParam);
    if (!d)
        return 1;
    // On this thread each send runs its handler at once (nothing, when the
    // receiver is gone).
    auto pass = [](HWND to, UINT msg, WPARAM wParam, const void* payload) {
        if (payload)
            ::SendMessage(to, msg, wParam, reinterpret_cast<LPARAM>(payload));
    };
    pass(m_hRealTime, WM_USER_UPDATEDATA, 0, d->row);
    pass(m_hWave, WM_USER_UPDATEDATA, 0, d->sample);
    pass(m_hSelf, WM_USER_SAVEDATA, 0, d->save);
    pass(m_hDO, WM_USER_UPDATEDATA, 0, d->outputs);
    pass(m_hHistory, WM_USER_UPDATEDATA, 0, d->history);
    pass(m_hWave, WM_USER_UPDATEDATA, 1, d->extremes);
    return 1;
}

void CTabbedAnalogPanel::ReadCycle(Run& run) {
    m_nCycles.fetch_add(1);
    // The cycle's one copy of the channel settings.
    const std::shared_ptr<const ChannelSettings> settings = Settings();
    const analog::RowShape shape = Shape();
    const int last = m_traits.channels - 1;
    uint8_t flags[analog::kRecordChannels] = {};

    SampleRead read;
    if (AIReadData_Ex(reinterpret_cast<short*>(read.wCode), 0, last) >= 1) {
        read.msecs = QDateTime::currentMSecsSinceEpoch();
        read.settings = settings;
        const uint8_t* open = ReadOpenCircuit(flags);
        const _AI_TEXT_ROW row = analog::FormatGroup(read.wCode, settings->para, shape, open);
        Delivery d;
        const uint64_t now = platform::GetTickCount64();
        if (!m_traits.throttle || !m_bPushed || now - m_lastPush >= kPushSpacingMs) {
            d.row = &row;
            d.sample = &read;
            m_lastPush = now;
            m_bPushed = true;
        }
        // Every read is logged while saving, throttled or not.
        if (run.saveBar && run.saveBar->IsSaving() && !PostSave(read))
            d.save = &read;
        if (d.row || d.save)
            Deliver(d);
    }

    const int page = m_nVisiblePage.load();
    if (m_traits.doPage && page == PAGE_DO) {
        BYTE states[2] = {};
        if (DOGetValue(states, 0, 1) >= 1) {
            Delivery d;
            d.outputs = states;
            Deliver(d);
        }
    }
    if (page == PAGE_HISTORY) {
        // Each group is replaced only by its own successful read; a failed
        // read leaves its group and its codes as they were.
        auto readGroup = [&](int type, uint16_t (&kept)[analog::kRecordCodes], _AI_TEXT_ROW& group) {
            uint16_t codes[analog::kRecordCodes] = {};
            if (AIReadHistData_Ex(reinterpret_cast<short*>(codes), type, 0, last) < 1)
                return;
            std::copy(std::begin(codes), std::end(codes), kept);
            group = analog::FormatGroup(codes, settings->para, shape, ReadOpenCircuit(flags));
        };
        readGroup(2, m_history.codes.wMin, m_history.minGroup);
        readGroup(1, m_history.codes.wMax, m_history.maxGroup);
        const _AI_TEXT_ROW row = m_history.minGroup + m_history.maxGroup;
        const _AI_RAW_MAXMIN extremes = m_history.codes;
        Delivery d;
        d.history = &row;
        d.extremes = &extremes;
        Deliver(d);
    }
}
