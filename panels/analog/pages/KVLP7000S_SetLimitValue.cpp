/*
 * Runs the alarm display: a channel box (the average channel, then each channel), a read-only
 * range text and two tab pages holding CKVLP7000S_AlarmSet objects, type 1 on the upper tab and
 * type 2 on the lower. m_nChannel and m_nCurTab are shared with a worker thread that, while
 * reading is on, polls the alarm status of the shown tab's channel once per cycle. The worker
 * posts each result to the user-interface thread, which sends it to the page window as
 * WM_USER_UPDATEDATA. The pages exist from OnInitDialog until the destructor, which stops and
 * joins the reader before deleting them.
 */
#include "KVLP7000S_SetLimitValue.h"

#include "Conversions.h"
#include "DeviceHandles.h"
#include "KVLP7000S_AlarmSet.h"

#include <controls.h>
#include <dialog.h>
#include <usermsg.h>
#include <wnd.h>

#include <QComboBox>
#include <QPushButton>

#include <algorithm>
#include <optional>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7000S_SetLimitValue;

namespace {

// Registered during static initialization. The range edit is read-only and sized for the longest
// range text.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP_FRAME, Ctl::Group, "通道报警设置").at(0, 0),
    C(Self::IDC_GROUP_CHANNEL, Ctl::Group, QString()).at(0, 0).in(Self::IDC_GROUP_FRAME),
    C(IDC_STATIC, Ctl::Static, "AI 通道").at(0, 0).in(Self::IDC_GROUP_CHANNEL),
    C(Self::IDC_COMBO_CHANNEL, Ctl::Combo).at(0, 1).in(Self::IDC_GROUP_CHANNEL),
    C(Self::IDC_BUTTON_READ, Ctl::Button, "读取报警值").at(0, 2).in(Self::IDC_GROUP_CHANNEL),
    C(IDC_STATIC, Ctl::Static, "量程").at(1, 0).in(Self::IDC_GROUP_CHANNEL),
    C(Self::IDC_EDIT_RANGE, Ctl::Edit).at(1, 1).in(Self::IDC_GROUP_CHANNEL).style(ctl::ReadOnly).widthFor(RangeTextLines()),
    C(Self::IDC_BUTTON_STOP, Ctl::Button, "停止读取").at(1, 2).in(Self::IDC_GROUP_CHANNEL),
    C(Self::IDC_TAB_ALARM, Ctl::Tab).at(1, 0).in(Self::IDC_GROUP_FRAME),
}}.fill());

// The polling period in milliseconds. g_cycleMs is atomic because the reader reads it on every
// cycle, so a change applies from the next wait.
constexpr int kDefaultCycleMs = 1000;
std::atomic<int> g_cycleMs{kDefaultCycleMs};

}  // namespace

// Zero or a negative value restores the 1000 ms default instead of being stored.
void CKVLP7000S_SetLimitValue::SetReadCycleMs(int ms) {
    g_cycleMs = ms > 0 ? ms : kDefaultCycleMs;
}

CKVLP7000S_SetLimitValue::CKVLP7000S_SetLimitValue(_DEVICE_INFO info, const QString& strName, CWnd* pParent,
                                                   CKVLP7000S_BaseClass* pOwnerPanel)
    : CKVLP7000S_BaseClass(IDD, info, strName, FALSE, pParent, pOwnerPanel) {
    OnTcnSelChange(IDC_TAB_ALARM, &Self::OnTcnSelchangeTab);
    OnCbnSelChange(IDC_COMBO_CHANNEL, &Self::OnCbnSelchangeChannel);
    OnBnClicked(IDC_BUTTON_READ, &Self::OnBnClickedReadAlarm);
    OnBnClicked(IDC_BUTTON_STOP, &Self::OnBnClickedStopRead);
    OnMessage(WM_USER_CHANNELNUM, &Self::OnChannelNum);
    OnMessage(WM_USER_AVGRANGE, &Self::OnAvgRange);
}

// The reader uses this object's members and the pages' window handles, so it is stopped and joined
// before the pages are destroyed and deleted. Each page is taken out of the program's page list
// before its window is destroyed.
CKVLP7000S_SetLimitValue::~CKVLP7000S_SetLimitValue() {
    // A panel that points at this display lets go of it before anything else
    // happens here.
    emit displayClosing();
    StopReader();
    if (m_pReadThread) {
        // The reader never waits for this thread; the join still runs what
        // other threads send meanwhile.
        m_pReadThread->Join();
        m_pReadThread.reset();
    }
    for (CKVLP7000S_AlarmSet** page : {&m_pUpperPage, &m_pLowerPage}) {
        if (!*page)
            continue;
        zavix::RemovePanelPage(*page);
        (*page)->DestroyWindow();
        delete *page;
        *page = nullptr;
    }
}

void CKVLP7000S_SetLimitValue::DoDataExchange(CDataExchange* pDX) {
    CKVLP7000S_BaseClass::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TAB_ALARM, m_tabAlarm);
    DDX_Control(pDX, IDC_COMBO_CHANNEL, m_comboChannel);
    DDX_Control(pDX, IDC_BUTTON_READ, m_btnRead);
}

// The count is 8 if the ground-reference read fails; otherwise a non-zero mode gives 4 channels
// and zero gives 8.
BOOL CKVLP7000S_SetLimitValue::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    if (const std::optional<analog::AlarmModel> model = analog::FindAlarmModel(m_strModel)) {
        m_nChannelCount = model->channels;
        if (m_strModel == QLatin1String("KVL-P7176S")) {
            // Differential mode pairs the inputs: four channels.
            int mode = 0;
            if (AIGetGroundRef(&mode) >= 1)
                m_nChannelCount = mode != 0 ? 4 : 8;
        }
    }
    // Fills the channel box and selects the average channel. The pages do not exist yet, so only
    // the range text is updated.
    OnChannelNum(0, m_nChannelCount);
    m_nChannel = 0;
    if (m_comboChannel)
        m_comboChannel->setCurrentIndex(0);
    UpdateRangeText(0);

    if (m_tabAlarm) {
        m_tabAlarm->DeleteAllItems();
        m_tabAlarm->InsertItem(0, QStringLiteral("报警上限"));
        m_tabAlarm->InsertItem(1, QStringLiteral("报警下限"));
        m_tabAlarm->SetCurSel(0);
    }
    // The pages, entered in the program's page list so that a reconnection
    // hands them the new handle.
    const _DEVICE_INFO record = zavix::DeviceHandles::Instance().Copy(m_DeviceInfo);
    // Each page gets the channel count and average range before Create, since its OnInitDialog
    // uses the count. Only the upper page is refreshed now; the lower one is refreshed when its
    // tab is first shown.
    for (int type : {1, 2}) {
        auto* page = new CKVLP7000S_AlarmSet(record, m_nChannel, type, nullptr);
        page->m_nChannelCount = m_nChannelCount;
        page->m_nAvgRange = m_nAvgRange;
        (type == 1 ? m_pUpperPage : m_pLowerPage) = page;
        page->Create(m_tabAlarm);
        zavix::AddPanelPage(page, this);
    }
    m_pUpperPage->SetChannel(0);
    m_pUpperPage->ShowWindow(SW_SHOW);
    m_pLowerPage->ShowWindow(SW_HIDE);
    m_nCurTab = 0;
    return TRUE;
}

void CKVLP7000S_SetLimitValue::OnShowWindow(BOOL bShow, UINT nStatus) {
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
    if (bShow)
        UpdateRangeText(m_nChannel);
}

void CKVLP7000S_SetLimitValue::RequestStop() {
    CKVLP7000S_BaseClass::RequestStop();
    StopReader();
}

bool CKVLP7000S_SetLimitValue::WorkerThreadsEnded() const {
    return CKVLP7000S_BaseClass::WorkerThreadsEnded() && (!m_pReadThread || m_pReadThread->HasEnded());
}

void CKVLP7000S_SetLimitValue::StopReader() {
    m_bReading = FALSE;
    if (m_pReadThread)
        m_pReadThread->Stop();   // also cuts its wait short
}

// ---- Channel, range, tabs --------------------------------------------------

void CKVLP7000S_SetLimitValue::UpdateRangeText(int sel) {
    // With no device handle, the range text keeps what it showed before.
    if (DeviceHandle() == KVL_NO_DEVICE)
        return;
    AIGetRange(m_nRange, 0, m_nChannelCount - 1);   // a failure keeps the codes read before
    QString text;
    // Example: sel 3 shows the text of m_nRange[2]. Sel 0 shows the average range only if at least
    // one channel counts into the average; otherwise the edit is emptied.
    if (sel > 0 && sel <= kMaxChannels)
        text = RangeCodeToText(m_nRange[sel - 1]);
    else if (sel == 0 && ReadAvgRange())
        text = RangeCodeToText(m_nAvgRange);
    SetDlgItemText(IDC_EDIT_RANGE, text);
}

// Takes the range of the first counted channel without comparing the others, and reads m_nRange,
// so a range read must come first. A failed read leaves m_nAvgRange unchanged; no counted channel
// sets it to -1.
BOOL CKVLP7000S_SetLimitValue::ReadAvgRange() {
    unsigned char counted[kMaxChannels] = {};
    if (AIGetEnableForAvg(counted, 0, m_nChannelCount - 1) < 1)
        return FALSE;
    for (int i = 0; i < m_nChannelCount; ++i) {
        if (counted[i] == 1) {
            m_nAvgRange = m_nRange[i];
            return TRUE;
        }
    }
    m_nAvgRange = -1;
    return FALSE;
}

// Accepts 0..m_nChannelCount, so the -1 a cleared box reports is ignored. Only the shown tab's
// page is refreshed; the other page gets the channel through ShowTab when its tab is chosen.
void CKVLP7000S_SetLimitValue::SelectChannel(int sel) {
    if (sel < 0 || sel > m_nChannelCount)
        return;
    m_nChannel = sel;
    if (m_comboChannel && m_comboChannel->currentIndex() != sel)
        m_comboChannel->setCurrentIndex(sel);
    UpdateRangeText(sel);
    const int tab = m_nCurTab.load();
    if (CKVLP7000S_AlarmSet* page = tab == 0 ? m_pUpperPage : tab == 1 ? m_pLowerPage : nullptr)
        page->SetChannel(sel);
}

void CKVLP7000S_SetLimitValue::OnCbnSelchangeChannel() {
    if (m_comboChannel)
        SelectChannel(m_comboChannel->currentIndex());
}

void CKVLP7000S_SetLimitValue::OnTcnSelchangeTab() {
    if (!m_tabAlarm)
        return;
    ShowTab(m_tabAlarm->GetCurSel());
}

// m_nCurTab is stored even for a tab other than 0 or 1, and ReadOnce then reads nothing. The shown
// page is refreshed with the display's current channel, because it may still hold an older one.
void CKVLP7000S_SetLimitValue::ShowTab(int tab) {
    m_nCurTab = tab;
    CKVLP7000S_AlarmSet* shown = tab == 0 ? m_pUpperPage : tab == 1 ? m_pLowerPage : nullptr;
    CKVLP7000S_AlarmSet* hidden = tab == 0 ? m_pLowerPage : tab == 1 ? m_pUpperPage : nullptr;
    if (!shown)
        return;
    shown->ShowWindow(SW_SHOW);
    if (hidden)
        hidden->ShowWindow(SW_HIDE);
    shown->SetChannel(m_nChannel);
}

// ---- Messages of the KVL-P7176S panel ----------------------------------------

LRESULT CKVLP7000S_SetLimitValue::OnChannelNum(WPARAM, LPARAM lParam) {
    // Only a count of 1..kMaxChannels is taken. The box is rebuilt with item 0 for the average
    // channel and item k + 1 for channel k, so the box index equals the channel choice.
    if (lParam < 1 || lParam > kMaxChannels)
        return 0;
    m_nChannelCount = static_cast<int>(lParam);
    if (m_comboChannel) {
        m_comboChannel->clear();
        m_comboChannel->addItem(QString::fromUtf8(kAverageItem));
        for (int ch = 0; ch < m_nChannelCount; ++ch)
            m_comboChannel->addItem(QString::asprintf("%d", ch));
    }
    for (CKVLP7000S_AlarmSet* page : {m_pUpperPage, m_pLowerPage})
        if (page)
            page->m_nChannelCount = m_nChannelCount;
    // The box shows the average channel again, and the choice follows it: a
    // channel beyond the new count is neither polled nor written.
    SelectChannel(0);
    return 1;
}

// The pages get the same wParam and lParam through SendMessage, so each has refreshed before this
// handler returns.
LRESULT CKVLP7000S_SetLimitValue::OnAvgRange(WPARAM wParam, LPARAM lParam) {
    m_nAvgRange = static_cast<int>(lParam);
    UpdateRangeText(m_nChannel);
    for (CKVLP7000S_AlarmSet* page : {m_pUpperPage, m_pLowerPage})
        if (page)
            page->SendMessage(WM_USER_AVGRANGE, wParam, lParam);
    return 1;
}

// ---- Reading ---------------------------------------------------------------

void CKVLP7000S_SetLimitValue::OnBnClickedReadAlarm() {
    if (m_comboChannel)
        SelectChannel(m_comboChannel->currentIndex());
    if (m_btnRead)
        platform::EnableWindow(m_btnRead, FALSE);
    // One reader at a time: a run that has not ended yet is stopped and
    // waited for (its calls finish; what other threads send meanwhile runs).
    if (m_pReadThread && !m_pReadThread->HasEnded()) {
        m_pReadThread->Stop();
        m_pReadThread->Join();
    }
    // Whether the average channel has a range is decided here, once per run,
    // on this thread; the reader gets the answer.
    ReaderStart start;
    start.upperPage = m_pUpperPage ? m_pUpperPage->GetSafeHwnd() : nullptr;
    start.lowerPage = m_pLowerPage ? m_pLowerPage->GetSafeHwnd() : nullptr;
    start.avgValid = DeviceHandle() != KVL_NO_DEVICE && ReadAvgRange() ? 1 : 0;
    m_bReading = TRUE;
    if (!m_pReadThread)
        m_pReadThread = std::make_unique<platform::CWorkerThread>();
    ++m_nReaderRuns;
    m_pReadThread->Start([this, start](platform::CWorkerThread& t) { ReadThreadProc(t, start); });
}

void CKVLP7000S_SetLimitValue::OnBnClickedStopRead() {
    StopReader();
    if (m_btnRead)
        platform::EnableWindow(m_btnRead, TRUE);
}

// Each pass reads once and then waits one cycle; the wait ends early when the thread is stopped,
// so the loop ends without a full cycle's delay.
void CKVLP7000S_SetLimitValue::ReadThreadProc(platform::CWorkerThread& t, const ReaderStart& start) {
    while (t.IsRunning()) {
        ++m_nReaderCycles;
        ReadOnce(start);
        t.StopEvent().Wait(static_cast<DWORD>(g_cycleMs.load()));
    }
}

void CKVLP7000S_SetLimitValue::ReadOnce(const ReaderStart& start) {
    if (DeviceHandle() == KVL_NO_DEVICE)
        return;
    // The tab and the channel are loaded once, so one pass reads a single tab and channel pair
    // even if the user-interface thread changes them meanwhile.
    const int tab = m_nCurTab.load();
    if (tab != 0 && tab != 1)
        return;
    const HWND page = tab == 0 ? start.upperPage : start.lowerPage;
    const int type = tab == 0 ? 1 : 2;
    const int ch = m_nChannel.load();
    BYTE status[2] = {0, 0};
    int result = 0;
    // Example: tab 1 with channel choice 3 gives type 2 and reads only channel 2 (first and last
    // 2), then sends with lParam 3. Choice 0 reads the average status, with the average-valid byte
    // taken from start.
    if (ch == 0) {
        status[1] = start.avgValid;
        result = AIGetAlarmStatus_Avg(&status[0], type);
    } else if (ch >= 1 && ch <= kMaxChannels) {
        result = AIGetAlarmStatus(&status[0], type, ch - 1, ch - 1);
    } else {
        return;
    }
    if (result < 1)
        return;   // the lamp keeps its last state
    // A copy for the page, delivered on the user-interface thread; this
    // thread goes on at once.  A page gone by then gets nothing.
    const BYTE state = status[0], avgValid = status[1];
    // The lambda carries values and not this thread's array. The array it builds stays valid
    // because SendMessage does not return until the page has handled the message.
    platform::PostToUiThread([page, state, avgValid, ch] {
        BYTE copy[2] = {state, avgValid};
        ::SendMessage(page, WM_USER_UPDATEDATA, reinterpret_cast<WPARAM>(copy), ch);
    });
}
