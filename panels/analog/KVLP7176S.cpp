/*
 * Panel for a module with analog inputs and digital outputs: a dialog template registered at
 * start-up, three pages in a tab control, and handlers for the module's ground mode, range, paced
 * reads and a text log. OnInitDialog creates the pages, enters them in the panel page list and
 * reads ground mode and ranges from the module. A refresh timer and the pacer (m_pacer, started by
 * Start) then send refresh messages to the pages, passing the address of m_nRangeCode. Values to
 * log come back as WM_USER_SAVEDATA and are written as one tab-separated line each. EndActivity is
 * the teardown shared by OnDestroy and the destructor.
 */
#include "KVLP7176S.h"

#include "DeviceHandles.h"
#include "KVLP7176S_AI8DO6.h"
#include "KVLP7176S_AverageData.h"
#include "KVLP7176S_HistoryData.h"
#include "RangeTables.h"
#include "TypedNumber.h"
#include "WaveView_Avg.h"
#include "pages/KVLP7000S_SetLimitValue.h"

#include <TitleTab.h>
#include <controls.h>
#include <dialog.h>
#include <thread.h>
#include <uiservices.h>
#include <usermsg.h>

#include <QComboBox>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7176S;

// The range combo lists these entries in this order, so a combo index picks the entry whose nCode
// Apply writes to every channel.
const _RANGE_ITEM g_rangeTable7176S[7] = {
    {u"-5~5V", 8}, {u"-10~10V", 9}, {u"0~5V", 13}, {u"0~10V", 14}, {u"4~20mA", 12}, {u"0~20mA", 11}, {u"-20~20mA", 10},
};

namespace {

const char* const kCaption = "KVL-P7176S(8路模拟量输入 8路数字量输出)";

platform::DlgTemplate MakeTemplate() {
    // Joined with "\n" between names and none before the first, the separator the combo text also
    // uses for "单端\n差分".
    QString ranges;
    for (const _RANGE_ITEM& item : g_rangeTable7176S)
        ranges += (ranges.isEmpty() ? QString() : QStringLiteral("\n")) + analog::RangeItemName(item);
    std::vector<platform::DlgControl> c{
        C(Self::IDC_GROUP, Ctl::Group, kCaption).at(0, 0),
        C(Self::IDC_FRAME_TOP, Ctl::Frame).at(0, 0).in(Self::IDC_GROUP),

        C(Self::IDC_GROUP_SETTINGS, Ctl::Group, "参数设置").at(0, 0).in(Self::IDC_FRAME_TOP),
        C(IDC_STATIC, Ctl::Static, "接地方式").at(0, 0).in(Self::IDC_GROUP_SETTINGS),
        C(Self::IDC_COMBO_GROUND, Ctl::Combo, "单端\n差分").at(0, 1).in(Self::IDC_GROUP_SETTINGS),
        C(Self::IDC_APPLY, Ctl::Button, "应用").at(0, 2, 2, 1).in(Self::IDC_GROUP_SETTINGS),
        C(IDC_STATIC, Ctl::Static, "采样量程").at(1, 0).in(Self::IDC_GROUP_SETTINGS),
        C(Self::IDC_COMBO_RANGE, Ctl::Combo, ranges).at(1, 1).in(Self::IDC_GROUP_SETTINGS),
        C(Self::IDC_GROUP_SAVE, Ctl::Group, "AI 数据保存").at(2, 0, 1, 3).in(Self::IDC_GROUP_SETTINGS),
        C(Self::IDC_CHECK_SAVE, Ctl::Check, "保存").at(0, 0).in(Self::IDC_GROUP_SAVE),
        C(Self::IDC_EDIT_PATH, Ctl::Edit).at(0, 1).in(Self::IDC_GROUP_SAVE).minSize(220),
        C(Self::IDC_BROWSE, Ctl::Button, "浏览...").at(0, 2).in(Self::IDC_GROUP_SAVE),

        C(Self::IDC_FRAME_ACQUIRE, Ctl::Frame).at(0, 1).in(Self::IDC_FRAME_TOP),
        C(IDC_STATIC, Ctl::Static, "AI读数频率").at(0, 0).in(Self::IDC_FRAME_ACQUIRE),
        C(Self::IDC_EDIT_FREQUENCY, Ctl::Edit).at(0, 1).in(Self::IDC_FRAME_ACQUIRE),
        C(IDC_STATIC, Ctl::Static, "(Hz)").at(0, 2).in(Self::IDC_FRAME_ACQUIRE),
        C(Self::IDC_START, Ctl::Button, "开始采集").at(0, 3).in(Self::IDC_FRAME_ACQUIRE),
        C(Self::IDC_WAVE, Ctl::Button, "显示波形").at(1, 1).in(Self::IDC_FRAME_ACQUIRE),
        C(Self::IDC_STOP, Ctl::Button, "停止采集").at(1, 3).in(Self::IDC_FRAME_ACQUIRE),
        C(IDC_STATIC, Ctl::Static, "*总通道采样频率不超过500Hz。").at(2, 0, 1, 4).in(Self::IDC_FRAME_ACQUIRE),
        C(IDC_STATIC, Ctl::Static, "数据显示类型").at(3, 0).in(Self::IDC_FRAME_ACQUIRE),
        C(Self::IDC_COMBO_DISPLAY, Ctl::Combo, "工程单位\n原码显示").at(3, 1).in(Self::IDC_FRAME_ACQUIRE),
        C(Self::IDC_UNIT, Ctl::Static, "(mV)").at(3, 2).in(Self::IDC_FRAME_ACQUIRE),

        C(Self::IDC_TAB, Ctl::Tab).at(1, 0).in(Self::IDC_GROUP),
        C(Self::IDC_TITLE, Ctl::Button, kCaption).style(ctl::Hidden).as<CTitleBox>(),
    };
    return platform::DlgTemplate(Self::IDD, QString(), std::move(c)).fill();
}

// The template is registered during static initialisation, before any panel is constructed.
const bool kTemplate = platform::RegisterDialogTemplate(MakeTemplate());

const char* const kSaveCaption = "数据保存提示:";

}  // namespace

// Returns a panel made with new and without a parent window.
CKVLP7000S_BaseClass* MakeKVLP7176S(const _DEVICE_INFO& info, const QString& name) {
    return new CKVLP7176S(info, name, nullptr);
}

CKVLP7176S::CKVLP7176S(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, strName, FALSE, pParent, nullptr) {
    // A precise timer keeps each tick close to the period chosen at Start rather than rounding it
    // to a coarser step.
    m_pacer.setTimerType(Qt::PreciseTimer);
    connect(&m_pacer, &QTimer::timeout, this, &Self::OnPaceTick);
    OnTcnSelChange(IDC_TAB, &Self::OnTcnSelchangeTab);
    OnBnClicked(IDC_APPLY, &Self::OnBnClickedApply);
    OnBnClicked(IDC_BROWSE, &Self::OnBnClickedBrowse);
    OnBnClicked(IDC_CHECK_SAVE, &Self::OnBnClickedSave);
    OnCbnSelChange(IDC_COMBO_DISPLAY, &Self::OnCbnSelchangeDisplayType);
    OnBnClicked(IDC_START, &Self::OnBnClickedStart);
    OnBnClicked(IDC_STOP, &Self::OnBnClickedStop);
    OnBnClicked(IDC_WAVE, &Self::OnBnClickedShowWave);
    OnMessage(WM_USER_SAVEDATA, &Self::OnSaveData);
    OnMessage(WM_USER_AVGRANGE, &Self::OnAvgRange);
}

// Stops the pacer and the log before the pages go; each page's window is destroyed before its
// object is deleted.
CKVLP7176S::~CKVLP7176S() {
    EndActivity();
    CKVLP7000S_BaseClass* pages[] = {m_pAI8DO6Page, m_pAveragePage, m_pHistoryPage};
    for (CKVLP7000S_BaseClass* page : pages) {
        if (!page)
            continue;
        page->DestroyWindow();
        delete page;
    }
    m_pAI8DO6Page = nullptr;
    m_pAveragePage = nullptr;
    m_pHistoryPage = nullptr;
}

// ---- Rules -------------------------------------------------------------------------

CKVLP7176S::Frequency CKVLP7176S::CheckFrequency(const QString& text, int channels) {
    // The leading number of the text, as typed; no number at all (also "nan",
    // "inf" or a number beyond a double) counts as 0 and is replaced.
    const double hz = decimal::LeadingNumber(text).value_or(0.0);
    // Rejects NaN, infinities, zero or negative rates and a total over all channels above
    // kMaxChannelHz; for example "-3" or "abc" gives hz 0 and is replaced by kDefaultHz with reset
    // set.
    if (!std::isfinite(hz) || hz <= 0.0 || channels * hz > kMaxChannelHz)
        return {kDefaultHz, true};
    return {hz, false};
}

// Gets the timer period in whole milliseconds; !(hz > 0.0) also catches NaN, which yields the
// largest period.
int64_t CKVLP7176S::PeriodMsOfFrequency(double hz) {
    if (!(hz > 0.0))
        return std::numeric_limits<int64_t>::max();
    const double ms = 1000.0 / hz;
    // 2^63 as a double: anything at or beyond it saturates.
    if (!(ms < 9223372036854775808.0))
        return std::numeric_limits<int64_t>::max();
    // Truncated and at least 1 ms: 3 Hz gives 333.33, so 333; 2000 Hz gives 0.5, so 1.
    return std::max<int64_t>(1, static_cast<int64_t>(ms));
}

QString CKVLP7176S::LogTitleLine() {
    // Builds "AI0  \tAI1  \t..." for kChannels channels, with no tab after the last title.
    QStringList titles;
    for (int ch = 0; ch < kChannels; ++ch)
        titles << QString::asprintf("AI%d  ", ch);
    return titles.join(QLatin1Char('\t'));
}

QString CKVLP7176S::FrequencyResetText() { return QStringLiteral("采样频率超范围，已被重置为默认值(10Hz)"); }

// ---- Initialisation ----------------------------------------------------------------

BOOL CKVLP7176S::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    EnableStart(TRUE);
    // Shows the rate from the period in ms with two decimals; a period of 100 shows "10.00".
    SetDlgItemText(IDC_EDIT_FREQUENCY, QString::asprintf("%.2f", 1000.0 / m_fPeriod));

    auto* tab = GetDlgItemAs<CTabCtrl>(IDC_TAB);
    if (tab) {
        tab->DeleteAllItems();
        tab->InsertItem(TAB_AIDO, QStringLiteral("功能"));
        tab->InsertItem(TAB_AVERAGE, QStringLiteral("平均值"));
        tab->InsertItem(TAB_HISTORY, QStringLiteral("历史值"));
        tab->SetCurSel(TAB_AIDO);
    }
    // The pages get the module's record as it is now (never a half-written
    // handle); entering them in the page list refreshes it under the lock.
    const _DEVICE_INFO record = zavix::DeviceHandles::Instance().Copy(m_DeviceInfo);
    m_pAI8DO6Page = new CKVLP7176S_AI8DO6(record, QStringLiteral("AI/DO"), GetSafeHwnd(), nullptr);
    m_pAveragePage = new CKVLP7176S_AverageData(record, QStringLiteral("Average"), GetSafeHwnd(), nullptr);
    m_pHistoryPage = new CKVLP7176S_HistoryData(record, QStringLiteral("History"), nullptr);
    // Each page is created inside the tab control before it is entered in the page list.
    m_pAI8DO6Page->Create(tab);
    m_pAveragePage->Create(tab);
    m_pHistoryPage->Create(tab);
    zavix::AddPanelPage(m_pAI8DO6Page, this);
    zavix::AddPanelPage(m_pAveragePage, this);
    zavix::AddPanelPage(m_pHistoryPage, this);
    m_nCurSel = TAB_AIDO;
    ShowTab(TAB_AIDO);

    // The combos' signals are blocked while they are set to index 0, so the reset reaches no
    // handler connected to them.
    for (int id : {IDC_COMBO_GROUND, IDC_COMBO_RANGE, IDC_COMBO_DISPLAY})
        if (auto* combo = GetDlgItemAs<QComboBox>(id)) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(0);
        }
    SetDlgItemText(IDC_UNIT, QStringLiteral("mV"));
    // Overwrites the ground combo and channel count with what the module reports, when it answers.
    RefreshGroundAndRanges();
    SetTimer(TIMER_REFRESH, kRefreshMs);
    return TRUE;
}

// Records the tab's rectangle, hides every page but the chosen one, then shows that one. pages[]
// is indexed by the tab constant, and an index that is neither average nor history, such as -1
// from a tab with no selection, shows the AI/DO page.
void CKVLP7176S::ShowTab(int index) {
    if (auto* tab = GetDlgItemAs<CTabCtrl>(IDC_TAB))
        m_rcTab = tab->rect();
    CKVLP7000S_BaseClass* pages[] = {m_pAI8DO6Page, m_pAveragePage, m_pHistoryPage};
    const int shown = index == TAB_AVERAGE || index == TAB_HISTORY ? index : TAB_AIDO;
    for (int k = 0; k < 3; ++k)
        if (pages[k] && k != shown)
            pages[k]->ShowWindow(SW_HIDE);
    if (pages[shown])
        pages[shown]->ShowWindow(SW_SHOW);
}

void CKVLP7176S::OnTcnSelchangeTab() {
    auto* tab = GetDlgItemAs<CTabCtrl>(IDC_TAB);
    m_nCurSel = tab ? tab->GetCurSel() : TAB_AIDO;
    ShowTab(m_nCurSel);
}

// ---- Teardown ------------------------------------------------------------------------

void CKVLP7176S::TakePagesOutOfList() {
    CKVLP7000S_BaseClass* pages[] = {m_pAI8DO6Page, m_pAveragePage, m_pHistoryPage};
    for (CKVLP7000S_BaseClass* page : pages)
        if (page)
            zavix::RemovePanelPage(page);
}

CWaveView_Avg* CKVLP7176S::WaveDialog() const { return static_cast<CWaveView_Avg*>(m_pWaveDlg.data()); }

// m_pWaveDlg is cleared before EndDialog so nothing of this panel refers to the dialog afterwards.
// Dropping the parent keeps the panel's destruction from deleting the dialog that
// OnBnClickedShowWave's unique_ptr still owns.
void CKVLP7176S::ReleaseWaveDialog() {
    if (!m_pWaveDlg)
        return;
    CDialog* dlg = m_pWaveDlg;
    m_pWaveDlg = nullptr;
    dlg->EndDialog(IDCANCEL);
    // Not a child of any window of this panel any more: its handler owns it.
    dlg->setParent(nullptr);
}

void CKVLP7176S::EndActivity() {
    // The pacer stops first, so no tick can ask for a log line after the log is closed.
    StopPacing();
    m_fileLog.Close();
    m_bSaving = FALSE;
    ReleaseWaveDialog();
    TakePagesOutOfList();
}

void CKVLP7176S::OnDestroy() {
    CKVLP7000S_BaseClass::OnDestroy();
    // Nothing reads or writes for this panel from now on; the pages go with
    // the object, after their windows.
    EndActivity();
}

void CKVLP7176S::RequestStop() {
    // Besides the base stop, halts the pacer and asks the AI/DO page to stop; WorkerThreadsEnded
    // is true only once both the base and that page report their threads ended.
    CKVLP7000S_BaseClass::RequestStop();
    StopPacing();
    if (m_pAI8DO6Page)
        m_pAI8DO6Page->RequestStop();
}

bool CKVLP7176S::WorkerThreadsEnded() const {
    return CKVLP7000S_BaseClass::WorkerThreadsEnded() && (!m_pAI8DO6Page || m_pAI8DO6Page->WorkerThreadsEnded());
}

// ---- Ground mode and range ------------------------------------------------------------

void CKVLP7176S::SendChannelCount() {
    // Every page and the limit-value dialog get the same count in lParam.
    const LPARAM count = m_nChannelCount;
    CKVLP7000S_BaseClass* pages[] = {m_pAI8DO6Page, m_pAveragePage, m_pHistoryPage};
    for (CKVLP7000S_BaseClass* page : pages)
        if (page)
            page->SendMessage(WM_USER_CHANNELNUM, 0, count);
    if (m_pLimitValueDlg)
        ::SendMessage(m_pLimitValueDlg->GetSafeHwnd(), WM_USER_CHANNELNUM, 0, count);
}

// Returns whether the ground mode was read. Mode 0 selects combo index 0 and kChannels channels,
// any other value index 1 and kDifferentialChannels. When the read fails, m_nChannelCount keeps
// its previous value and the ranges are still read for it.
bool CKVLP7176S::RefreshGroundAndRanges() {
    if (DeviceHandle() == KVL_NO_DEVICE)
        return false;
    int mode = 0;
    const bool groundRead = AIGetGroundRef(&mode) >= 1;
    if (groundRead) {
        auto* combo = GetDlgItemAs<QComboBox>(IDC_COMBO_GROUND);
        if (combo) {
            const QSignalBlocker block(combo);
            combo->setCurrentIndex(mode == 0 ? 0 : 1);
        }
        m_nChannelCount = mode == 0 ? kChannels : kDifferentialChannels;
        SendChannelCount();
    }

    // The pages get the address of m_nRangeCode, not a copy, so they read the codes AIGetRange has
    // just stored into it.
    const LPARAM ranges = reinterpret_cast<LPARAM>(m_nRangeCode);
    if (AIGetRange(m_nRangeCode, 0, m_nChannelCount - 1) >= 1) {
        // A short pause after each page's reads, as between the module's
        // own settings requests.
        if (m_pAI8DO6Page)
            m_pAI8DO6Page->SendMessage(WM_USER_REFRESHDATA, static_cast<WPARAM>(m_bSaving), ranges);
        platform::Sleep(5);
        if (m_pAveragePage)
            m_pAveragePage->SendMessage(WM_USER_REFRESHDATA, 0, ranges);
        platform::Sleep(5);
        if (m_pHistoryPage)
            m_pHistoryPage->SendMessage(WM_USER_REFRESHDATA, 0, ranges);
        platform::Sleep(5);
    }

    // Only the first m_nChannelCount flags are read; the loop takes the first channel whose flag
    // is exactly 1. With flags {0, 0, 1, ...}, channel 2's range code goes to the average and
    // history pages and the limit-value dialog. When no flag is 1 nothing is sent.
    unsigned char enables[kChannels] = {};
    if (AIGetEnableForAvg(enables, 0, m_nChannelCount - 1) >= 1) {
        for (int ch = 0; ch < m_nChannelCount; ++ch) {
            if (enables[ch] != 1)
                continue;
            const int code = m_nRangeCode[ch];
            if (m_pAveragePage)
                m_pAveragePage->m_nAvgRange = code;
            if (m_pHistoryPage) {
                m_pHistoryPage->m_nAvgRange = code;
                m_pHistoryPage->SendMessage(WM_USER_AVGRANGE, 0, code);
            }
            if (m_pLimitValueDlg)
                ::SendMessage(m_pLimitValueDlg->GetSafeHwnd(), WM_USER_AVGRANGE, 0, code);
            break;
        }
    }
    return groundRead;
}

void CKVLP7176S::RefreshAfterFailedApply(int knownCount) {
    // A write may have reached the module although its answer did not come
    // back, and a ground mode written before a failed range write holds:
    // what the pages and the alarm display show comes from the module again.
    if (RefreshGroundAndRanges() || knownCount <= 0)
        return;
    m_nChannelCount = knownCount;
    SendChannelCount();
}

void CKVLP7176S::OnBnClickedApply() {
    if (DeviceHandle() == KVL_NO_DEVICE)
        return;
    const auto* ground = GetDlgItemAs<QComboBox>(IDC_COMBO_GROUND);
    const auto* range = GetDlgItemAs<QComboBox>(IDC_COMBO_RANGE);
    const int mode = ground && ground->currentIndex() == 1 ? 1 : 0;
    // A combo without a selection gives -1 and the apply does nothing.
    const int index = range ? range->currentIndex() : -1;
    if (index < 0 || index >= static_cast<int>(std::size(g_rangeTable7176S)))
        return;
    // Ground mode goes first because it decides how many channels the range write covers.
    if (AISetGroundRef(mode) < 1) {
        RefreshAfterFailedApply(0);
        return;
    }
    m_nChannelCount = mode == 0 ? kChannels : kDifferentialChannels;
    int codes[kChannels] = {};
    // The whole array takes the code, but only channels 0 to m_nChannelCount - 1 are written.
    std::fill(std::begin(codes), std::end(codes), g_rangeTable7176S[index].nCode);
    if (AISetRange(codes, 0, m_nChannelCount - 1) < 1) {
        RefreshAfterFailedApply(m_nChannelCount);
        return;
    }
    // Reads back what the module now holds, so the display shows the module's values rather than
    // the combos'.
    RefreshGroundAndRanges();
}

// ---- Refreshes ----------------------------------------------------------------------

void CKVLP7176S::OnTimer(UINT_PTR nIDEvent) {
    // Other timers go straight to the base class; the refresh timer also reaches it at the end.
    if (nIDEvent != TIMER_REFRESH) {
        CKVLP7000S_BaseClass::OnTimer(nIDEvent);
        return;
    }
    if (DeviceHandle() == KVL_NO_DEVICE)
        return;
    // While the module reconnects the refreshes rest.
    if (m_pAI8DO6Page && m_pAI8DO6Page->m_bAutoReconnect)
        return;
    const LPARAM ranges = reinterpret_cast<LPARAM>(m_nRangeCode);
    // On each refresh the AI/DO page refreshes only its outputs; its inputs are read on the
    // pacer's ticks.
    if (m_pAI8DO6Page)
        m_pAI8DO6Page->SendMessage(WM_USER_REFRESHDO, 0, 0);
    if (m_pAveragePage)
        m_pAveragePage->SendMessage(WM_USER_REFRESHDATA, 0, ranges);
    if (m_pHistoryPage)
        m_pHistoryPage->SendMessage(WM_USER_REFRESHDATA, 0, ranges);
    CKVLP7000S_BaseClass::OnTimer(nIDEvent);
}

void CKVLP7176S::OnPaceTick() {
    // A tick that comes while the last one still runs (a message box of the
    // log inside it) is left out.
    if (!m_bRunning || m_bInTick || !m_pAI8DO6Page)
        return;
    m_bInTick = true;
    // wParam tells the page whether a log is open; lParam is the address of the range codes.
    m_pAI8DO6Page->SendMessage(WM_USER_REFRESHDATA, static_cast<WPARAM>(m_bSaving),
                               reinterpret_cast<LPARAM>(m_nRangeCode));
    m_bInTick = false;
}

void CKVLP7176S::OnCbnSelchangeDisplayType() {
    const auto* combo = GetDlgItemAs<QComboBox>(IDC_COMBO_DISPLAY);
    const int sel = combo ? combo->currentIndex() : -1;
    // Only the two known display types are accepted; any other selection leaves s_nDisplayType and
    // the unit unchanged.
    if (sel != DISPLAY_ENGINEERING && sel != DISPLAY_RAWCODE)
        return;
    s_nDisplayType = sel;
    // Engineering values carry the "mV" unit; raw codes show none.
    SetDlgItemText(IDC_UNIT, sel == DISPLAY_ENGINEERING ? QStringLiteral("mV") : QString());
}

// Passes the average range on unchanged to the limit-value dialog and the history page.
LRESULT CKVLP7176S::OnAvgRange(WPARAM wParam, LPARAM lParam) {
    if (m_pLimitValueDlg)
        ::SendMessage(m_pLimitValueDlg->GetSafeHwnd(), WM_USER_AVGRANGE, wParam, lParam);
    if (m_pHistoryPage)
        m_pHistoryPage->SendMessage(WM_USER_AVGRANGE, wParam, lParam);
    return 1;
}

// ---- Acquisition -----------------------------------------------------------------------

void CKVLP7176S::EnableStart(BOOL enable) {
    platform::EnableWindow(GetDlgItem(IDC_START), enable);
}

void CKVLP7176S::StopPacing() {
    // m_bRunning is cleared first, so a tick already queued returns at once in OnPaceTick.
    m_bRunning = FALSE;
    m_pacer.stop();
}

void CKVLP7176S::OnBnClickedStart() {
    if (m_bRunning)
        return;
    // No second Start while this one runs (its message box included).
    EnableStart(FALSE);
    // The rate limit is checked against the current channel count, so the same rate can be
    // accepted single-ended and refused differential, or the reverse.
    const Frequency f = CheckFrequency(GetDlgItemText(IDC_EDIT_FREQUENCY), m_nChannelCount);
    if (f.reset) {
        MessageBox(FrequencyResetText());
        // The edit shows "10.0", the rate the reset message names.
        SetDlgItemText(IDC_EDIT_FREQUENCY, QStringLiteral("10.0"));
    }
    const int64_t periodMs = PeriodMsOfFrequency(f.hz);
    // m_fPeriod keeps the exact period for the edit; a rate as small as 1e-40 Hz gives 1e43 ms and
    // is clamped to the largest float.
    m_fPeriod = static_cast<float>(std::min<double>(1000.0 / f.hz, std::numeric_limits<float>::max()));
    platform::EnableWindow(GetDlgItem(IDC_EDIT_FREQUENCY), FALSE);
    m_bRunning = TRUE;
    // QTimer takes an int; 1e-7 Hz gives 1e10 ms, which is clamped to INT_MAX.
    m_pacer.start(static_cast<int>(std::min<int64_t>(periodMs, std::numeric_limits<int>::max())));
    // The first read at once, the next one a period later.
    OnPaceTick();
}

void CKVLP7176S::OnBnClickedStop() {
    StopPacing();
    EnableStart(TRUE);
    platform::EnableWindow(GetDlgItem(IDC_EDIT_FREQUENCY), TRUE);
    // Unchecking the box and running the save handler closes the log the same way a click on the
    // box would.
    if (m_bSaving) {
        CheckDlgButton(IDC_CHECK_SAVE, BST_UNCHECKED);
        OnBnClickedSave();
    }
}

void CKVLP7176S::OnBnClickedShowWave() {
    // Acquisition ends; the log stays open.
    StopPacing();
    EnableStart(TRUE);
    platform::EnableWindow(GetDlgItem(IDC_EDIT_FREQUENCY), TRUE);
    // Only one wave dialog at a time: a second click while it is open only stops acquisition.
    if (m_pWaveDlg)
        return;
    // The dialog is this handler's: should the panel go while it is open,
    // the panel ends it and lets it go (ReleaseWaveDialog), and nothing of
    // the panel is touched after it closed.
    QPointer<CKVLP7176S> self(this);
    auto dlg = std::make_unique<CWaveView_Avg>(zavix::DeviceHandles::Instance().Copy(m_DeviceInfo), m_nChannelCount,
                                               m_strChannelName, this);
    m_pWaveDlg = dlg.get();
    // The modal loop runs here; the panel may be destroyed meanwhile. The QPointer tells whether
    // the panel still exists before m_pWaveDlg is touched, and the unique_ptr deletes the dialog
    // when the handler returns.
    dlg->DoModal();
    if (self)
        m_pWaveDlg = nullptr;
}

// ---- AI text log ---------------------------------------------------------------------------

void CKVLP7176S::OnBnClickedBrowse() {
    // The path cannot change while a log is being written to it.
    if (IsDlgButtonChecked(IDC_CHECK_SAVE) == BST_CHECKED && m_bSaving) {
        MessageBox(QStringLiteral("请先停止数据保存，再选择新的保存文件路径！"), QString::fromUtf8(kSaveCaption));
        return;
    }
    const QString path = analog::ChooseTextLogPath(this, GetDlgItemText(IDC_EDIT_PATH));
    // An empty result, a cancelled choice, keeps the old path.
    if (path.isEmpty())
        return;
    m_strLogPath = path;
    SetDlgItemText(IDC_EDIT_PATH, path);
}

void CKVLP7176S::SetSaving(bool on) {
    // The path edit is locked while saving so that the file on screen matches the one open.
    m_bSaving = on ? TRUE : FALSE;
    platform::EnableWindow(GetDlgItem(IDC_EDIT_PATH), on ? FALSE : TRUE);
}

void CKVLP7176S::OnBnClickedSave() {
    if (IsDlgButtonChecked(IDC_CHECK_SAVE) != BST_CHECKED) {
        m_fileLog.Close();
        SetSaving(false);
        return;
    }
    // Loops until the log is open or saving is given up. With an empty path the user either
    // chooses one or cancels; a browse that leaves the path empty asks again.
    for (;;) {
        const QString path = GetDlgItemText(IDC_EDIT_PATH);
        if (!path.isEmpty()) {
            if (!m_fileLog.Open(path)) {
                MessageBox(QStringLiteral("打开数据保存文件失败!"));
                CheckDlgButton(IDC_CHECK_SAVE, BST_UNCHECKED);
                return;
            }
            m_strLogPath = path;
            SetSaving(true);
            // The title line heads the file; if it cannot be written the log is closed and saving
            // stops.
            if (!m_fileLog.WriteLine(LogTitleLine()))
                StopLogOnError();
            return;
        }
        const int answer = MessageBox(
            QStringLiteral("保存数据文件路径为空！\r\n确定(Yes):选择保存文件路径\r\n取消(No):退出保存"),
            QString::fromUtf8(kSaveCaption), MB_OKCANCEL);
        if (answer != IDOK) {
            SetSaving(false);
            CheckDlgButton(IDC_CHECK_SAVE, BST_UNCHECKED);
            return;
        }
        OnBnClickedBrowse();
        // The box may have been unchecked while the file chooser was open; then saving ends
        // without a file.
        if (IsDlgButtonChecked(IDC_CHECK_SAVE) != BST_CHECKED) {
            m_fileLog.Close();
            SetSaving(false);
            return;
        }
    }
}

void CKVLP7176S::StopLogOnError() {
    // Closed and reset before the message, so that no refresh meanwhile
    // writes again or shows a second one.
    m_fileLog.Close();
    SetSaving(false);
    CheckDlgButton(IDC_CHECK_SAVE, BST_UNCHECKED);
    MessageBox(analog::CTextLog::WriteFailedText());
}

LRESULT CKVLP7176S::OnSaveData(WPARAM wParam, LPARAM lParam) {
    // Nothing is written while no log is open or when no data comes; both return 1.
    if (!m_bSaving || lParam == 0)
        return 1;
    QString line;
    // The low 16 bits of wParam give the display type; an unknown type returns 0 and writes
    // nothing.
    switch (static_cast<int>(wParam & 0xFFFF)) {
    case DISPLAY_ENGINEERING: {
        const auto* values = reinterpret_cast<const float*>(lParam);
        // Values are read from index 1 to kChannels, so the array behind lParam holds kChannels +
        // 1 entries, and index 0 is not logged. Each value is written with three decimals and a
        // tab, so 1.5 becomes "1.500\t".
        for (int ch = 1; ch <= kChannels; ++ch)
            line += QString::asprintf("%0.3f\t", static_cast<double>(values[ch]));
        break;
    }
    case DISPLAY_RAWCODE: {
        const auto* codes = reinterpret_cast<const uint16_t*>(lParam);
        // Raw codes are written as decimal unsigned 16-bit integers, each followed by a tab.
        for (int ch = 1; ch <= kChannels; ++ch)
            line += QString::asprintf("%d\t", codes[ch]);
        break;
    }
    default:
        return 0;
    }
    if (!m_fileLog.WriteLine(line))
        StopLogOnError();
    return 1;
}
