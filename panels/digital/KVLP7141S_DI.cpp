/*
 * Builds the configuration page of one digital input channel and drives it through the input page
 * base. The channel's mode, taken from the panel's mode table, picks which control groups show.
 * RefreshChannel then reads invert flags, filter, minimum widths and the counter for that mode,
 * and the set handlers write typed values for one channel or all. Invert flags are also kept in
 * the panel's shared working set, which restores the check box when a write is refused. A per-page
 * copy of the counter run flags decides the start/stop caption and whether the count is read.
 */
#include "KVLP7141S_DI.h"

#include "KVLP7141S_WorkingSet.h"
#include "TypedNumber.h"

#include <dialog.h>
#include <images.h>

#include <QComboBox>

#include <algorithm>
#include <initializer_list>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7141S_DI;

namespace {

// Controls that share a cell never show together. The level and latch rows (row 5) belong to modes
// that exclude each other, and so do the width rows and the frequency row (row 3).
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP, Ctl::Group, QString()).at(0, 0),
    C(Self::IDC_MODE_LABEL, Ctl::Static, "输入方式").at(0, 0).in(Self::IDC_GROUP),
    C(Self::IDC_MODE, Ctl::Combo).at(0, 1).in(Self::IDC_GROUP),
    C(Self::IDC_APPLY_CURRENT, Ctl::Button, "应用当前通道").at(0, 2).in(Self::IDC_GROUP),
    C(Self::IDC_APPLY_ALL, Ctl::Button, "应用所有通道").at(0, 3).in(Self::IDC_GROUP),
    C(Self::IDC_SET_LABEL, Ctl::Static, "设  置").at(1, 0).in(Self::IDC_GROUP),
    C(Self::IDC_INVERT, Ctl::Check, "反向信号").at(1, 1).in(Self::IDC_GROUP),
    C(Self::IDC_SET_CURRENT, Ctl::Button, "设置当前通道").at(1, 2).in(Self::IDC_GROUP),
    C(Self::IDC_SET_ALL, Ctl::Button, "设置所有通道").at(1, 3).in(Self::IDC_GROUP),
    C(Self::IDC_FILTER, Ctl::Check, "滤波使能").at(2, 1).in(Self::IDC_GROUP),
    C(Self::IDC_LOW_LABEL, Ctl::Static, "低信号最小宽度").at(3, 0).in(Self::IDC_GROUP),
    C(Self::IDC_LOW_WIDTH, Ctl::Edit).at(3, 1).in(Self::IDC_GROUP),
    C(Self::IDC_LOW_UNIT, Ctl::Static, "0.1 ms").at(3, 2).in(Self::IDC_GROUP),
    C(Self::IDC_HIGH_LABEL, Ctl::Static, "高信号最小宽度").at(4, 0).in(Self::IDC_GROUP),
    C(Self::IDC_HIGH_WIDTH, Ctl::Edit).at(4, 1).in(Self::IDC_GROUP),
    C(Self::IDC_HIGH_UNIT, Ctl::Static, "0.1 ms").at(4, 2).in(Self::IDC_GROUP),
    C(Self::IDC_LEVEL_LABEL, Ctl::Static, "DI 状态").at(5, 0).in(Self::IDC_GROUP),
    C(Self::IDC_LEVEL_LED, Ctl::Button).at(5, 1).in(Self::IDC_GROUP).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_LATCH_LABEL, Ctl::Static, "锁存状态").at(5, 0).in(Self::IDC_GROUP),
    C(Self::IDC_LATCH_LED, Ctl::Button).at(5, 1).in(Self::IDC_GROUP).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_CLEAR_LATCH, Ctl::Button, "清除锁存").at(5, 2).in(Self::IDC_GROUP),
    C(Self::IDC_POWEROFF_SAVE, Ctl::Check, "断电保存计数器值").at(2, 2, 1, 2).in(Self::IDC_GROUP).style(ctl::Disabled),
    C(Self::IDC_COUNT_LABEL, Ctl::Static, "计数值").at(6, 0).in(Self::IDC_GROUP),
    C(Self::IDC_COUNT, Ctl::Edit).at(6, 1).in(Self::IDC_GROUP).style(ctl::ReadOnly),
    C(Self::IDC_START_STOP, Ctl::Button, "开始").at(6, 2).in(Self::IDC_GROUP),
    C(Self::IDC_CLEAR_COUNT, Ctl::Button, "清除").at(6, 3).in(Self::IDC_GROUP),
    C(Self::IDC_CLEAR_OVERFLOW, Ctl::Button, "清除溢出标志").at(7, 0).in(Self::IDC_GROUP),
    C(Self::IDC_OVERFLOW, Ctl::Edit).at(7, 1).in(Self::IDC_GROUP).style(ctl::ReadOnly),
    C(Self::IDC_INIT_LABEL, Ctl::Static, "计数初值").at(8, 0).in(Self::IDC_GROUP),
    C(Self::IDC_INIT_VALUE, Ctl::Edit).at(8, 1).in(Self::IDC_GROUP),
    C(Self::IDC_SET_INIT, Ctl::Button, "设置").at(8, 2).in(Self::IDC_GROUP),
    C(Self::IDC_FREQ_LABEL, Ctl::Static, "频率值").at(3, 0).in(Self::IDC_GROUP),
    C(Self::IDC_FREQUENCY, Ctl::Edit).at(3, 1).in(Self::IDC_GROUP).style(ctl::ReadOnly),
    C(Self::IDC_FREQ_UNIT, Ctl::Static, "Hz").at(3, 2).in(Self::IDC_GROUP),
}}.fill());

// Each control is listed in one group only, so a single ShowControls call decides its visibility.
const std::initializer_list<int> kSetGroup = {Self::IDC_SET_LABEL, Self::IDC_INVERT, Self::IDC_SET_ALL,
                                              Self::IDC_SET_CURRENT};
const std::initializer_list<int> kWidthGroup = {Self::IDC_FILTER, Self::IDC_LOW_LABEL, Self::IDC_LOW_WIDTH,
                                                Self::IDC_LOW_UNIT, Self::IDC_HIGH_LABEL, Self::IDC_HIGH_WIDTH,
                                                Self::IDC_HIGH_UNIT};
const std::initializer_list<int> kLevelGroup = {Self::IDC_LEVEL_LABEL, Self::IDC_LEVEL_LED};
const std::initializer_list<int> kLatchGroup = {Self::IDC_LATCH_LABEL, Self::IDC_LATCH_LED, Self::IDC_CLEAR_LATCH};
const std::initializer_list<int> kCounterGroup = {
    Self::IDC_POWEROFF_SAVE, Self::IDC_COUNT_LABEL, Self::IDC_COUNT, Self::IDC_START_STOP, Self::IDC_CLEAR_COUNT,
    Self::IDC_CLEAR_OVERFLOW, Self::IDC_OVERFLOW, Self::IDC_INIT_LABEL, Self::IDC_INIT_VALUE, Self::IDC_SET_INIT};
const std::initializer_list<int> kFreqGroup = {Self::IDC_FREQ_LABEL, Self::IDC_FREQUENCY, Self::IDC_FREQ_UNIT};

constexpr ChannelPageIds kIds{.modeList = Self::IDC_MODE, .listModes = 5, .applyCurrent = Self::IDC_APPLY_CURRENT,
                              .applyAll = Self::IDC_APPLY_ALL, .setCurrent = Self::IDC_SET_CURRENT,
                              .setAll = Self::IDC_SET_ALL};
// A raw frequency of 12345 is therefore shown as 123.45 Hz.
constexpr InputPageIds kInputIds{.startStop = Self::IDC_START_STOP, .clearCount = Self::IDC_CLEAR_COUNT,
                                 .clearLatch = Self::IDC_CLEAR_LATCH, .clearOverflow = Self::IDC_CLEAR_OVERFLOW,
                                 .overflow = Self::IDC_OVERFLOW, .initValue = Self::IDC_INIT_VALUE,
                                 .setInit = Self::IDC_SET_INIT, .levelLed = Self::IDC_LEVEL_LED,
                                 .latchLed = Self::IDC_LATCH_LED, .count = Self::IDC_COUNT,
                                 .frequency = Self::IDC_FREQUENCY,
                                 .frequencyDivisor = 100};   // hundredths of a hertz on this model

// Widths travel in 16-bit registers: only the low 16 bits of a typed number.
int TypedWidth(const QString& text) {
    // The uint16_t cast makes the low 16 bits unsigned, so the result always lies in 0..65535.
    // Typing 40000 gives 40000 rather than a negative value, and typing 70000 gives 4464.
    return static_cast<uint16_t>(decimal::LowBits<int16_t>(text));
}

}  // namespace

// The page starts on channel 0 with kChannels channels. The run flags are copied once, so later
// changes in the panel's buffer do not reach this page. With no buffer, every channel counts as
// running.
CKVLP7141S_DI::CKVLP7141S_DI(_DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes,
                             const BYTE* pCounterRun, KVLP7141SWorkingSet* pWork, CWnd* pParent)
    : CDigitalInputPage(IDD, info, strName, pModes, 0, kChannels, kIds, kInputIds, pParent), m_pWork(pWork) {
    for (int n = 0; n < kChannels; ++n)
        m_byCounterRunBuf[n] = pCounterRun ? pCounterRun[n] : 1;
}

CKVLP7141S_DI::~CKVLP7141S_DI() = default;

// The list is filled only if it is empty, so items already in the dialog are kept. The count
// initial-value box starts at "0".
BOOL CKVLP7141S_DI::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    // The five modes of the list, as the dialog carries them.
    if (auto* combo = GetDlgItemAs<QComboBox>(IDC_MODE); combo && combo->count() == 0)
        for (const char* name : kModeNames)
            combo->addItem(QString::fromUtf8(name));
    SetDlgItemText(IDC_INIT_VALUE, QStringLiteral("0"));
    RefreshChannel();
    return TRUE;
}

// Any mode outside these cases hides every group. For example, DI_MODE_COUNTER shows settings,
// widths and counter but neither LED.
void CKVLP7141S_DI::ShowGroupsOfMode(int mode) {
    bool set = false, width = false, level = false, latch = false, counter = false, freq = false;
    switch (mode) {
    case digital::DI_MODE_INPUT: set = width = level = true; break;
    case digital::DI_MODE_LATCH_RISE:
    case digital::DI_MODE_LATCH_FALL: set = latch = true; break;
    case digital::DI_MODE_COUNTER: set = width = counter = true; break;
    case digital::DI_MODE_FREQUENCY: freq = true; break;
    default: break;
    }
    ShowControls(kSetGroup, set);
    ShowControls(kWidthGroup, width);
    ShowControls(kLevelGroup, level);
    ShowControls(kLatchGroup, latch);
    ShowControls(kCounterGroup, counter);
    ShowControls(kFreqGroup, freq);
}

// The mode is recorded and its groups shown for any value. Module reads happen only with a device
// and a mode from 1 to 4, so a missing mode table (mode 0) reads nothing.
void CKVLP7141S_DI::RefreshChannel() {
    const int ch = m_nChannel;
    const int m = m_pModes ? m_pModes[ch].load() : 0;
    m_nCurMode = m;
    ShowModeInList(m);
    ShowGroupsOfMode(m);
    if (!HasDevice() || m < 1 || m > 4)
        return;

    // Each read shows only what the module answered.
    BYTE invert[kChannels] = {};
    // Flags for all channels go into the shared working set. Only this channel's flag sets the
    // box, and only when it is 0 or 1; any other byte leaves the box as it was.
    if (DIGetInvert(invert, 0, kChannels - 1) >= 1) {
        std::copy(invert, invert + kChannels, m_pWork->diInvert);
        if (invert[ch] == 0 || invert[ch] == 1)
            CheckDlgButton(IDC_INVERT, invert[ch] ? BST_CHECKED : BST_UNCHECKED);
    }
    if (m == digital::DI_MODE_INPUT || m == digital::DI_MODE_COUNTER) {
        int filter = 0;
        if (DIGetEnableFilter(&filter, ch) >= 1)
            CheckDlgButton(IDC_FILTER, filter ? BST_CHECKED : BST_UNCHECKED);
        int low[kChannels] = {}, high[kChannels] = {};
        // Widths of every channel are kept, so the member arrays match the module for all
        // channels, not just the one shown.
        if (DIGetPulseWidth(low, high, 0, kChannels - 1) >= 1) {
            std::copy(low, low + kChannels, m_nLowWidth);
            std::copy(high, high + kChannels, m_nHighWidth);
            SetDlgItemText(IDC_HIGH_WIDTH, QString::asprintf("%d", m_nHighWidth[ch]));
            SetDlgItemText(IDC_LOW_WIDTH, QString::asprintf("%d", m_nLowWidth[ch]));
        }
    }
    if (m == digital::DI_MODE_COUNTER) {
        // While this page counts the channel as running, the count is not read; only the caption
        // changes.
        if (m_byCounterRunBuf[ch] == 1) {
            SetStartStopText(true);
        } else {
            SetStartStopText(false);
            int count[kChannels] = {};
            if (DIGetCNTorFreqValue(count, 0, kChannels - 1) >= 1) {
                // The signed reads are reinterpreted as unsigned, so a raw -1 becomes 4294967295.
                for (int n = 0; n < kChannels; ++n)
                    m_dwCount[n] = static_cast<uint32_t>(count[n]);
                // A 32-bit count: never shown with a sign.
                SetDlgItemText(IDC_COUNT, QString::asprintf("%u", m_dwCount[ch]));
            }
        }
    }
}

// Selection 0 is ignored, and the groups stay as they were.
void CKVLP7141S_DI::OnSelChangeMode() {
    const int mode = SelectedMode();
    if (mode != 0)
        ShowGroupsOfMode(mode);
}

// Writes this channel only. The widths are stored in the member arrays first and keep the typed
// values even if a later write is refused. The invert flag is written first; if that is refused,
// the box is reset from the working set and nothing else is sent.
void CKVLP7141S_DI::OnSetCurrent() {
    if (!HasDevice())
        return;
    const int ch = m_nChannel;
    m_nHighWidth[ch] = TypedWidth(GetDlgItemText(IDC_HIGH_WIDTH));
    m_nLowWidth[ch] = TypedWidth(GetDlgItemText(IDC_LOW_WIDTH));
    const int e = SelectedMode() - 1;
    // This channel's flag alone: the other channels' flags are left as the
    // module has them.
    BYTE invert[kChannels] = {};
    invert[ch] = IsDlgButtonChecked(IDC_INVERT) == BST_CHECKED ? 1 : 0;
    if (DISetInvert(invert, ch, ch) < 1) {
        CheckDlgButton(IDC_INVERT, m_pWork->diInvert[ch] ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    m_pWork->diInvert[ch] = invert[ch];
    // Filter and widths are sent only for list selections 1 and 4 (e of 0 and 3). The widths go
    // out only after the filter write succeeds.
    if (e == 0 || e == 3) {
        if (DISetEnableFilter(IsDlgButtonChecked(IDC_FILTER) == BST_CHECKED ? 1 : 0, ch) >= 1)
            DISetPulseWidth(m_nLowWidth, m_nHighWidth, ch, ch);
    }
}

// Applies the typed widths and invert flag to all kChannels channels. A refused invert write
// resets the box from the working set. A refused filter or width write stops at that point and
// skips the reread, so the edits keep what was typed.
void CKVLP7141S_DI::OnSetAll() {
    if (!HasDevice())
        return;
    const int high = TypedWidth(GetDlgItemText(IDC_HIGH_WIDTH));
    const int low = TypedWidth(GetDlgItemText(IDC_LOW_WIDTH));
    const BYTE inv = IsDlgButtonChecked(IDC_INVERT) == BST_CHECKED ? 1 : 0;
    BYTE invert[kChannels] = {};
    for (int n = 0; n < kChannels; ++n) {
        m_nHighWidth[n] = high;
        m_nLowWidth[n] = low;
        invert[n] = inv;
    }
    if (DISetInvert(invert, 0, kChannels - 1) < 1) {
        CheckDlgButton(IDC_INVERT, m_pWork->diInvert[m_nChannel] ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    std::copy(invert, invert + kChannels, m_pWork->diInvert);
    const int e = SelectedMode() - 1;
    if (e == 0 || e == 3) {
        const int filter = IsDlgButtonChecked(IDC_FILTER) == BST_CHECKED ? 1 : 0;
        for (int n = 0; n < kChannels; ++n)
            if (DISetEnableFilter(filter, n) < 1)
                return;
        if (DISetPulseWidth(m_nLowWidth, m_nHighWidth, 0, kChannels - 1) < 1)
            return;
    }
    RefreshChannel();
}

// The flag and caption change before the write and return to the old value if the module refuses
// it. Any stored value other than 1 counts as stopped, so pressing the button starts the counter.
void CKVLP7141S_DI::OnStartStop() {
    if (!HasDevice())
        return;
    const int ch = m_nChannel;
    const BYTE before = m_byCounterRunBuf[ch];
    const bool start = before != 1;
    m_byCounterRunBuf[ch] = start ? 1 : 0;
    SetStartStopText(start);
    if (DISetStartCNT(m_byCounterRunBuf, ch, ch) < 1) {
        // Refused: the counter still does what it did.
        m_byCounterRunBuf[ch] = before;
        SetStartStopText(before == 1);
    }
}
