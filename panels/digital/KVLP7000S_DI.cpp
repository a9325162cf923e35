/*
 * Configuration page of one digital input channel, shown by the digital panel on its DI tab. The
 * page's dialog template is built and registered at static initialization, and named lists of
 * control ids decide which controls each mode shows. RefreshChannel reads the channel's mode from
 * the panel's shared mode table, shows that mode's controls and, when a device is attached, reads
 * the channel's settings back from the module. The set handlers write the edits to the module for
 * the shown channel or for every channel, and the start/stop handler toggles the counter through
 * the page's own copy of the panel's run flags.
 */
#include "KVLP7000S_DI.h"

#include "DeviceHandles.h"
#include "TypedNumber.h"

#include <KVLP7000S.h>
#include <dialog.h>
#include <images.h>

#include <QComboBox>

#include <algorithm>
#include <initializer_list>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7000S_DI;

namespace {

// Some controls get the same .at() position: the level and latch labels and LEDs, and the
// frequency row and the low-width row. ShowGroupsOfMode never shows two of these groups at once.
// The combo's items listed here are replaced in OnInitDialog.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP, Ctl::Group, QString()).at(0, 0),
    C(IDC_STATIC, Ctl::Static, "DI模式").at(0, 0).in(Self::IDC_GROUP),
    C(Self::IDC_MODE, Ctl::Combo, "DI输入\n低到高锁存\n高到低锁存\n计数器\n频率").at(0, 1).in(Self::IDC_GROUP),
    C(Self::IDC_APPLY_CURRENT, Ctl::Button, "应用当前通道").at(0, 2).in(Self::IDC_GROUP),
    C(Self::IDC_APPLY_ALL, Ctl::Button, "应用所有通道").at(0, 3).in(Self::IDC_GROUP),
    C(Self::IDC_SET_LABEL, Ctl::Static, "设  置").at(1, 0).in(Self::IDC_GROUP),
    C(Self::IDC_SET_CURRENT, Ctl::Button, "设置当前通道").at(1, 2).in(Self::IDC_GROUP),
    C(Self::IDC_SET_ALL, Ctl::Button, "设置所有通道").at(1, 3).in(Self::IDC_GROUP),
    C(Self::IDC_INVERT, Ctl::Check, "反向信号").at(1, 1).in(Self::IDC_GROUP),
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
    C(Self::IDC_POWEROFF_SAVE, Ctl::Check, "断电保存计数器值").at(2, 2, 1, 2).in(Self::IDC_GROUP),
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

// Control groups that a mode shows.
const std::initializer_list<int> kSettingsGroup = {Self::IDC_SET_LABEL, Self::IDC_SET_CURRENT, Self::IDC_SET_ALL};
const std::initializer_list<int> kInvertGroup = {Self::IDC_INVERT};
const std::initializer_list<int> kFilterGroup = {Self::IDC_FILTER, Self::IDC_LOW_LABEL, Self::IDC_LOW_WIDTH,
                                                 Self::IDC_LOW_UNIT, Self::IDC_HIGH_LABEL, Self::IDC_HIGH_WIDTH,
                                                 Self::IDC_HIGH_UNIT};
const std::initializer_list<int> kLevelGroup = {Self::IDC_LEVEL_LABEL, Self::IDC_LEVEL_LED};
const std::initializer_list<int> kLatchGroup = {Self::IDC_LATCH_LABEL, Self::IDC_LATCH_LED, Self::IDC_CLEAR_LATCH};
// The counter group also holds the overflow and initial-value controls, so those show only in the
// counter mode.
const std::initializer_list<int> kCounterGroup = {Self::IDC_POWEROFF_SAVE, Self::IDC_COUNT_LABEL, Self::IDC_COUNT,
                                                  Self::IDC_START_STOP, Self::IDC_CLEAR_COUNT,
                                                  Self::IDC_CLEAR_OVERFLOW, Self::IDC_OVERFLOW,
                                                  Self::IDC_INIT_LABEL, Self::IDC_INIT_VALUE, Self::IDC_SET_INIT};
// The frequency group is the only group the frequency mode shows, so that mode has neither the set
// buttons nor the invert box.
const std::initializer_list<int> kFrequencyGroup = {Self::IDC_FREQ_LABEL, Self::IDC_FREQUENCY, Self::IDC_FREQ_UNIT};

constexpr ChannelPageIds kIds{.modeList = Self::IDC_MODE, .applyCurrent = Self::IDC_APPLY_CURRENT,
                              .applyAll = Self::IDC_APPLY_ALL, .setCurrent = Self::IDC_SET_CURRENT,
                              .setAll = Self::IDC_SET_ALL};
constexpr InputPageIds kInputIds{.startStop = Self::IDC_START_STOP, .clearCount = Self::IDC_CLEAR_COUNT,
                                 .clearLatch = Self::IDC_CLEAR_LATCH, .clearOverflow = Self::IDC_CLEAR_OVERFLOW,
                                 .overflow = Self::IDC_OVERFLOW, .initValue = Self::IDC_INIT_VALUE,
                                 .setInit = Self::IDC_SET_INIT, .levelLed = Self::IDC_LEVEL_LED,
                                 .latchLed = Self::IDC_LATCH_LED, .count = Self::IDC_COUNT,
                                 .frequency = Self::IDC_FREQUENCY};

}  // namespace

// pCounterRun may be null; every run flag then stays zero and each counter shows as stopped. The
// copy length is m_nChannelCount, so nChannelCount must not exceed digital::kMaxChannels.
CKVLP7000S_DI::CKVLP7000S_DI(_DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes,
                             const BYTE* pCounterRun, int nChannel, int nChannelCount, CWnd* pParent)
    : CDigitalInputPage(IDD, info, strName, pModes, nChannel, nChannelCount, kIds, kInputIds, pParent) {
    // Exactly the panel's channels: its table may be shorter than ours.
    if (pCounterRun)
        std::copy(pCounterRun, pCounterRun + m_nChannelCount, m_byCounterRunBuf);
}

CKVLP7000S_DI::~CKVLP7000S_DI() = default;

// Puts 0 in the initial-value edit and refreshes the channel. It then reloads the mode list from
// kModeNames and selects the first entry, so after start-up the list shows that entry whatever
// mode RefreshChannel found.
BOOL CKVLP7000S_DI::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    SetDlgItemText(IDC_INIT_VALUE, QStringLiteral("0"));
    RefreshChannel();
    if (auto* combo = GetDlgItemAs<QComboBox>(IDC_MODE)) {
        combo->clear();
        for (const char* name : kModeNames)
            combo->addItem(QString::fromUtf8(name));
        combo->setCurrentIndex(0);
    }
    return TRUE;
}

// Each mode sets its flags, then all seven groups are shown or hidden, so switching modes hides
// whatever the previous mode showed. For example, a counter channel shows the settings, invert,
// filter and counter groups. A mode outside the switch, such as 0, hides every group.
void CKVLP7000S_DI::ShowGroupsOfMode(int mode) {
    bool settings = false, invert = false, filter = false, level = false, latch = false, counter = false,
         frequency = false;
    switch (mode) {
    case digital::DI_MODE_INPUT: settings = invert = filter = level = true; break;
    case digital::DI_MODE_LATCH_RISE:
    case digital::DI_MODE_LATCH_FALL: settings = invert = latch = true; break;
    case digital::DI_MODE_COUNTER: settings = invert = filter = counter = true; break;
    case digital::DI_MODE_FREQUENCY: frequency = true; break;
    default: break;
    }
    ShowControls(kSettingsGroup, settings);
    ShowControls(kInvertGroup, invert);
    ShowControls(kFilterGroup, filter);
    ShowControls(kLevelGroup, level);
    ShowControls(kLatchGroup, latch);
    ShowControls(kCounterGroup, counter);
    ShowControls(kFrequencyGroup, frequency);
}

// A page without a mode table takes mode 0, which hides every group. With no device, only the
// controls' visibility changes. With one, the module is read for this channel alone (range ch to
// ch), and each control changes only when its read succeeds, so a failed read leaves the last
// shown value.
void CKVLP7000S_DI::RefreshChannel() {
    const int ch = m_nChannel;
    const int m = m_pModes ? m_pModes[ch].load() : 0;
    m_nCurMode = m;
    ShowModeInList(m);
    ShowGroupsOfMode(m);
    if (!HasDevice())
        return;
    auto readInvertFilterWidths = [&](bool withFilter) {
        if (DIGetInvert(m_byInvert, ch, ch))
            CheckDlgButton(IDC_INVERT, m_byInvert[ch] ? BST_CHECKED : BST_UNCHECKED);
        if (!withFilter)
            return;
        int filter = 0;
        if (DIGetEnableFilter(&filter, ch))
            CheckDlgButton(IDC_FILTER, filter ? BST_CHECKED : BST_UNCHECKED);
        if (DIGetPulseWidth(m_nLowWidth, m_nHighWidth, ch, ch)) {
            SetDlgItemText(IDC_HIGH_WIDTH, QString::asprintf("%u", static_cast<unsigned>(m_nHighWidth[ch])));
            SetDlgItemText(IDC_LOW_WIDTH, QString::asprintf("%u", static_cast<unsigned>(m_nLowWidth[ch])));
        }
    };
    switch (m) {
    case digital::DI_MODE_INPUT:
        readInvertFilterWidths(true);
        break;
    case digital::DI_MODE_LATCH_RISE:
    case digital::DI_MODE_LATCH_FALL:
        readInvertFilterWidths(false);
        break;
    case digital::DI_MODE_COUNTER: {
        readInvertFilterWidths(true);
        int keep = 0;
        if (DIGetEnablePoweroffSaveforCNT(&keep, ch))
            CheckDlgButton(IDC_POWEROFF_SAVE, keep ? BST_CHECKED : BST_UNCHECKED);
        // A running counter is not read here; only a stopped one has its count read and shown.
        if (m_byCounterRunBuf[ch] == 1) {
            SetStartStopText(true);
        } else {
            SetStartStopText(false);
            int counts[digital::kMaxChannels] = {};
            // Read by the export itself: neither logged nor held back by a
            // reconnection; the lease keeps a reconnection from releasing the
            // handle during the call.
            bool read = false;
            {
                zavix::DeviceHandles::Lease lease = zavix::DeviceHandles::Instance().Acquire(m_DeviceInfo);
                read = lease.Handle() != KVL_NO_DEVICE &&
                       zavix::DeviceApi::Current().DIGetCNTorFreqValue(lease.Handle(), counts, ch, ch) >= 1;
            }
            // The lease's block ends before the edit is written, so the handle is held only for
            // the read. A missing device or a result below 1 leaves the count and its edit as they
            // were.
            if (read) {
                m_dwCount[ch] = static_cast<uint32_t>(counts[ch]);
                SetDlgItemText(IDC_COUNT, QString::asprintf("%u", m_dwCount[ch]));
            }
        }
        break;
    }
    default:
        break;
    }
}

// Only changes which controls show; nothing reaches the module until a set handler runs.
void CKVLP7000S_DI::OnSelChangeMode() {
    ShowGroupsOfMode(SelectedMode());
}

// The width tables take the edits before any write, whether the writes succeed or not. Invert goes
// first: if the module refuses it, the box returns to the last accepted value and nothing else is
// written. List entry 0 then writes filter and widths, and entry 3 writes power-off save, filter
// and widths, each step only if the previous one succeeded. Other entries write invert alone.
void CKVLP7000S_DI::OnSetCurrent() {
    if (!HasDevice())
        return;
    const int ch = m_nChannel;
    m_nHighWidth[ch] = decimal::LowBits<int32_t>(GetDlgItemText(IDC_HIGH_WIDTH));
    m_nLowWidth[ch] = decimal::LowBits<int32_t>(GetDlgItemText(IDC_LOW_WIDTH));
    BYTE invert[digital::kMaxChannels] = {};
    invert[ch] = IsDlgButtonChecked(IDC_INVERT) == BST_CHECKED ? 1 : 0;
    const int entry = SelectedMode() - 1;
    if (!DISetInvert(invert, ch, ch)) {
        CheckDlgButton(IDC_INVERT, m_byInvert[ch] ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    m_byInvert[ch] = invert[ch];
    const int filter = IsDlgButtonChecked(IDC_FILTER) == BST_CHECKED ? 1 : 0;
    const int keep = IsDlgButtonChecked(IDC_POWEROFF_SAVE) == BST_CHECKED ? 1 : 0;
    if (entry == 0) {
        if (DISetEnableFilter(filter, ch))
            DISetPulseWidth(m_nLowWidth, m_nHighWidth, ch, ch);
    } else if (entry == 3) {
        if (DIEnablePoweroffSaveforCNT(keep, ch) && DISetEnableFilter(filter, ch))
            DISetPulseWidth(m_nLowWidth, m_nHighWidth, ch, ch);
    }
}

// Follows the order of OnSetCurrent over channels 0 to n-1, giving every channel the shown
// channel's widths and invert box. The per-channel loop stops at the first refusal, yet the widths
// are still written for the whole range. Only the shown channel's cached invert flag follows the
// write.
void CKVLP7000S_DI::OnSetAll() {
    if (!HasDevice())
        return;
    const int n = m_nChannelCount;
    const int high = decimal::LowBits<int32_t>(GetDlgItemText(IDC_HIGH_WIDTH));
    const int low = decimal::LowBits<int32_t>(GetDlgItemText(IDC_LOW_WIDTH));
    BYTE invert[digital::kMaxChannels] = {};
    const BYTE state = IsDlgButtonChecked(IDC_INVERT) == BST_CHECKED ? 1 : 0;
    for (int ch = 0; ch < n; ++ch) {
        m_nHighWidth[ch] = high;
        m_nLowWidth[ch] = low;
        invert[ch] = state;
    }
    const int entry = SelectedMode() - 1;
    if (!DISetInvert(invert, 0, n - 1)) {
        CheckDlgButton(IDC_INVERT, m_byInvert[m_nChannel] ? BST_CHECKED : BST_UNCHECKED);
        return;
    }
    m_byInvert[m_nChannel] = state;
    const int filter = IsDlgButtonChecked(IDC_FILTER) == BST_CHECKED ? 1 : 0;
    const int keep = IsDlgButtonChecked(IDC_POWEROFF_SAVE) == BST_CHECKED ? 1 : 0;
    if (entry == 0 || entry == 3) {
        for (int ch = 0; ch < n; ++ch) {
            if (entry == 3 && !DIEnablePoweroffSaveforCNT(keep, ch))
                break;
            if (!DISetEnableFilter(filter, ch))
                break;
        }
        if (DISetPulseWidth(m_nLowWidth, m_nHighWidth, 0, n - 1))
            RefreshChannel();
        return;
    }
    RefreshChannel();
}

// The caption gives the direction. Example: a stopped counter's button shows StartStopText(false),
// so start is true, the flag becomes 1 and is written for channel ch alone. The flag changes
// before the write so that the write carries it. Only the page's copy changes, not the panel's
// table.
void CKVLP7000S_DI::OnStartStop() {
    if (!HasDevice())
        return;
    const int ch = m_nChannel;
    const bool start = GetDlgItemText(IDC_START_STOP) == StartStopText(false);
    const BYTE before = m_byCounterRunBuf[ch];
    SetStartStopText(start);
    m_byCounterRunBuf[ch] = start ? 1 : 0;
    if (!DISetStartCNT(m_byCounterRunBuf, ch, ch)) {
        // The module refused: the button and the flag say what still holds.
        m_byCounterRunBuf[ch] = before;
        SetStartStopText(!start);
    }
}
