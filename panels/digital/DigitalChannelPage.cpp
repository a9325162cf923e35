/*
 * Implements the page base shared by the DI and DO channel pages, and what each kind has in
 * common. The base constructor copies the panel's mode table into m_nModeBuf, registers a handler
 * for each nonzero control id, and routes WM_USER_UPDATEDATA. Applying a mode runs SelectedMode,
 * then SetChannelMode, which calls the subclass's WriteModes and updates the panel's atomic table
 * only after success. CDigitalInputPage maps its buttons to DI counter and latch calls on
 * m_nChannel and shows polled values. CDigitalOutputPage writes DO modes and the output switch,
 * and shows the output level and the pulse rate of the typed widths.
 */
#include "DigitalChannelPage.h"

#include "TypedNumber.h"

#include <dialog.h>
#include <usermsg.h>

#include <QComboBox>

#include <algorithm>
#include <utility>

// The clamps keep m_nChannel and m_nChannelCount inside m_nModeBuf whatever the caller passes: a
// count of 0 becomes 1, and a channel of -1 becomes 0.
CDigitalChannelPage::CDigitalChannelPage(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName,
                                         std::atomic<int>* pModes, int nChannel, int nChannelCount,
                                         const ChannelPageIds& ids, bool refreshAfterApplyAll, CWnd* pParent)
    : CKVLP7000S_BaseClass(nIDTemplate, info, strName, FALSE, pParent, nullptr),
      m_nChannel(std::clamp(nChannel, 0, digital::kMaxChannels - 1)),
      m_nChannelCount(std::clamp(nChannelCount, 1, digital::kMaxChannels)),
      m_pModes(pModes),
      m_nModeList(ids.modeList),
      m_nListModes(ids.listModes),
      m_bRefreshAfterApplyAll(refreshAfterApplyAll) {
    // Only the first m_nChannelCount entries are loaded. Without a panel table they start at 0,
    // which means not read.
    for (int n = 0; n < m_nChannelCount; ++n)
        m_nModeBuf[n] = pModes ? pModes[n].load() : 0;
    using Self = CDigitalChannelPage;
    // An id of 0 means the page lacks that control, so no handler is registered for it.
    auto on = [this](UINT code, int id, void (Self::*handler)()) {
        if (id)
            OnNotify(code, id, handler);
    };
    on(CBN_SELCHANGE, ids.modeList, &Self::OnSelChangeMode);
    on(BN_CLICKED, ids.applyCurrent, &Self::OnApplyCurrent);
    on(BN_CLICKED, ids.applyAll, &Self::OnApplyAll);
    on(BN_CLICKED, ids.setCurrent, &Self::OnSetCurrent);
    on(BN_CLICKED, ids.setAll, &Self::OnSetAll);
    on(BN_CLICKED, ids.output, &Self::OnOutputSwitch);
    // Both an edit change and focus loss on either width call OnWidthChanged.
    for (int id : {ids.lowWidth, ids.highWidth}) {
        on(EN_CHANGE, id, &Self::OnWidthChanged);
        on(EN_KILLFOCUS, id, &Self::OnWidthChanged);
    }
    OnMessage(WM_USER_UPDATEDATA, &Self::OnUpdateData);
}

CDigitalChannelPage::~CDigitalChannelPage() = default;

void CDigitalChannelPage::SetChannel(int ch) {
    // Clamped to the page's own count, which the constructor already limited to kMaxChannels.
    m_nChannel = std::clamp(ch, 0, m_nChannelCount - 1);
}

void CDigitalChannelPage::OnShowWindow(BOOL bShow, UINT nStatus) {
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
    // Only a show reads the channel; hiding does nothing beyond the base.
    if (bShow)
        RefreshChannel();
}

int CDigitalChannelPage::SelectedMode() const {
    const auto* combo = GetDlgItemAs<QComboBox>(m_nModeList);
    const int e = combo ? combo->currentIndex() : -1;
    // The list index starts at 0 and modes start at 1, so index 2 gives mode 3. With m_nListModes
    // 5, index 5 (an entry after the modes) or no selection (-1) gives 0, which the apply handlers
    // treat as nothing to write.
    return e >= 0 && (m_nListModes == 0 || e < m_nListModes) ? e + 1 : 0;
}

void CDigitalChannelPage::ShowModeInList(int mode) {
    if (mode <= 0)
        return;
    if (auto* combo = GetDlgItemAs<QComboBox>(m_nModeList)) {
        const int known = m_nListModes != 0 ? m_nListModes : combo->count();
        // Mode 3 selects index 2. With five known modes, mode 7 sets -1 and clears the selection.
        combo->setCurrentIndex(mode <= known ? mode - 1 : -1);
    }
}

BOOL CDigitalChannelPage::SetChannelMode(int ch, int mode) {
    // The buffer changes before the write and keeps the new mode even when the module refuses it;
    // only the panel's atomic table waits for success.
    m_nModeBuf[ch] = mode;
    // The whole buffer is passed, with first and last both ch, so the call concerns this one
    // channel.
    const BOOL ok = WriteModes(m_nModeBuf, ch, ch) >= 1;
    if (ok && m_pModes)
        m_pModes[ch].store(mode);
    return ok;
}

void CDigitalChannelPage::OnApplyCurrent() {
    const int mode = SelectedMode();
    // With no module or no chosen mode, nothing is written and the page is not read again.
    if (!HasDevice() || mode == 0)
        return;
    SetChannelMode(m_nChannel, mode);
    RefreshChannel();
}

void CDigitalChannelPage::OnApplyAll() {
    // DI pages pass false for the refresh flag and DO pages pass true.
    if (ApplyModeToAll() && m_bRefreshAfterApplyAll)
        RefreshChannel();
}

bool CDigitalChannelPage::ApplyModeToAll() {
    const int mode = SelectedMode();
    if (!HasDevice() || mode == 0)
        return false;
    // Each channel is written separately. A refusal on one does not stop the rest, and the
    // returned true does not report it.
    for (int ch = 0; ch < m_nChannelCount; ++ch)
        SetChannelMode(ch, mode);
    return true;
}

void CDigitalChannelPage::ShowControls(const std::initializer_list<int>& ids, bool on) {
    for (int id : ids)
        platform::ShowWindow(GetDlgItem(id), on ? SW_SHOW : SW_HIDE);
}

CDigitalInputPage::CDigitalInputPage(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName,
                                     std::atomic<int>* pModes, int nChannel, int nChannelCount,
                                     const ChannelPageIds& ids, const InputPageIds& inputIds, CWnd* pParent)
    : CDigitalChannelPage(nIDTemplate, info, strName, pModes, nChannel, nChannelCount, ids, false, pParent),
      m_inputIds(inputIds) {
    using Self = CDigitalInputPage;
    // The same zero-id rule as the base applies: a missing button gets no handler.
    for (auto [id, handler] : {std::pair{inputIds.startStop, &Self::OnStartStop},
                               std::pair{inputIds.clearCount, &Self::OnClearCount},
                               std::pair{inputIds.clearOverflow, &Self::OnClearOverflow},
                               std::pair{inputIds.clearLatch, &Self::OnClearLatch},
                               std::pair{inputIds.setInit, &Self::OnSetInitValue}})
        if (id)
            OnBnClicked(id, handler);
}

CDigitalInputPage::~CDigitalInputPage() = default;

int CDigitalInputPage::WriteModes(const int* modes, int first, int last) {
    return DISetMode(modes, first, last);
}

void CDigitalInputPage::OnClearCount() {
    if (!HasDevice())
        return;
    DIClearCNTValue(m_nChannel);
}

void CDigitalInputPage::OnClearLatch() {
    if (!HasDevice())
        return;
    DIClearLatchStatus(m_nChannel);
}

void CDigitalInputPage::OnClearOverflow() {
    if (!HasDevice())
        return;
    // The shown overflow resets to 0 only when the module accepted the clear; otherwise the old
    // value stays until the next poll.
    if (DIClearCNTOverFlg(m_nChannel, m_nChannel) >= 1)
        SetDlgItemText(m_inputIds.overflow, QString::asprintf("%d", 0));
}

void CDigitalInputPage::OnSetInitValue() {
    if (!HasDevice())
        return;
    // Only the page channel's slot is filled, and the range passed is that channel alone.
    int values[digital::kMaxChannels] = {};
    values[m_nChannel] = decimal::LowBits<int32_t>(GetDlgItemText(m_inputIds.initValue));
    DISetCNTInitialValue(values, m_nChannel, m_nChannel);
}

QString CDigitalInputPage::StartStopText(bool running) {
    return running ? QStringLiteral("停止") : QStringLiteral("开始");
}

void CDigitalInputPage::SetStartStopText(bool running) {
    SetDlgItemText(m_inputIds.startStop, StartStopText(running));
}

LRESULT CDigitalInputPage::OnUpdateData(WPARAM wParam, LPARAM lParam) {
    using digital::Led;
    const uint32_t value = static_cast<uint32_t>(lParam);
    switch (wParam) {
    case digital::PAGE_DATA_LEVEL:
    case digital::PAGE_DATA_LATCH: {
        const int led = wParam == digital::PAGE_DATA_LEVEL ? m_inputIds.levelLed : m_inputIds.latchLed;
        // Exactly 1 lights the LED; any other value shows it off.
        digital::SetLed(GetDlgItem(led), value == 1 ? Led::On : Led::Off, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
        break;
    }
    case digital::PAGE_DATA_COUNT:
        SetDlgItemText(m_inputIds.count, QString::asprintf("%u", value));
        break;
    case digital::PAGE_DATA_OVERFLOW:
        SetDlgItemText(m_inputIds.overflow, QString::asprintf("%u", value));
        break;
    case digital::PAGE_DATA_FREQUENCY:
        // For example, value 1234 with divisor 10 shows 123.40.
        SetDlgItemText(m_inputIds.frequency, QString::asprintf("%6.2f", value / double(m_inputIds.frequencyDivisor)));
        break;
    default:
        break;
    }
    return 1;
}

CDigitalOutputPage::CDigitalOutputPage(UINT nIDTemplate, _DEVICE_INFO info, const QString& strName,
                                       std::atomic<int>* pModes, int nChannel, int nChannelCount,
                                       const ChannelPageIds& ids, CWnd* pParent)
    : CDigitalChannelPage(nIDTemplate, info, strName, pModes, nChannel, nChannelCount, ids, true, pParent),
      m_nOutput(ids.output),
      m_nLevelLed(ids.levelLed),
      m_nLowWidth(ids.lowWidth),
      m_nHighWidth(ids.highWidth) {}

CDigitalOutputPage::~CDigitalOutputPage() = default;

int CDigitalOutputPage::WriteModes(const int* modes, int first, int last) {
    return DOSetMode(modes, first, last);
}

LRESULT CDigitalOutputPage::OnUpdateData(WPARAM, LPARAM lParam) {
    // Only the low byte counts: 0x101 shows high and 0x100 shows low.
    ShowOutputLevel(static_cast<BYTE>(lParam & 0xFF) == 1);
    return 1;
}

void CDigitalOutputPage::ShowPulseRate(int idFrequency, int idDuty) {
    const float high = static_cast<float>(decimal::LowBits<int32_t>(GetDlgItemText(m_nHighWidth)));
    const float low = static_cast<float>(decimal::LowBits<int32_t>(GetDlgItemText(m_nLowWidth)));
    const float sum = low + high;
    // When both widths are 0 the sum is 0, so the fields are cleared instead of dividing.
    if (sum != 0.0f) {
        // For example, low 30 and high 70 give a sum of 100, a frequency of 100.000 and a duty of
        // 70.000.
        const float freq = 1.0f / sum * 10000.0f;
        const float duty = high / sum * 100.0f;
        SetDlgItemText(idFrequency, QString::asprintf("%6.3f", static_cast<double>(freq)));
        SetDlgItemText(idDuty, QString::asprintf("%6.3f", static_cast<double>(duty)));
    } else {
        SetDlgItemText(idFrequency, QString());
        SetDlgItemText(idDuty, QString());
    }
}

void CDigitalOutputPage::ShowOutputLevel(bool high) {
    using digital::Led;
    digital::SetLed(GetDlgItem(m_nLevelLed), high ? Led::On : Led::Off, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    SetDlgItemText(m_nOutput, high ? QStringLiteral("DO输出高") : QStringLiteral("DO输出低"));
}

int CDigitalOutputPage::WriteOutputSwitch(UINT state) {
    if (!HasDevice())
        return 0;
    // This output alone, from a local table: the others keep their levels.
    BYTE values[digital::kMaxChannels] = {};
    values[m_nChannel] = state == BST_CHECKED ? 1 : 0;
    // The count rises once before and once after DOSetValue, so it differs across any span of time
    // that overlaps the write.
    if (m_pOutputWrites)
        m_pOutputWrites->fetch_add(1);
    const int result = DOSetValue(values, m_nChannel, m_nChannel);
    if (m_pOutputWrites)
        m_pOutputWrites->fetch_add(1);
    return result;
}

void CDigitalOutputPage::RevertOutputSwitch(UINT state) {
    // The switch gets the opposite of the state that failed: a failed check becomes unchecked.
    CheckDlgButton(m_nOutput, state == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
}
