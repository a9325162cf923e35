/*
 * Builds and drives the configuration page for one digital output channel. A registered grid
 * template lays out the controls, and groups of them are shown or hidden as the mode changes.
 * RefreshChannel reads the current channel's mode from the shared mode table and, when a device is
 * present, reads that mode's delay, pulse widths and pulse counters from the module. The set
 * handlers write the typed values back for one channel or for all channels. Pulse and append runs
 * are followed by two timers that poll the module until its counts reach zero, and the matching
 * button stays disabled in the meantime.
 */
#include "KVLP7000S_DO.h"

#include "TypedNumber.h"

#include <dialog.h>
#include <images.h>

#include <QComboBox>

#include <initializer_list>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7000S_DO;

namespace {

// Registered once during static initialisation, with .at(row, col) placing each control on the
// group's grid. The delay row and the low-width row both use row 3. This works because
// ShowGroupsOfMode never shows the delay group and the width group together.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP, Ctl::Group, QString()).at(0, 0),
    C(IDC_STATIC, Ctl::Static, "DO模式").at(0, 0).in(Self::IDC_GROUP),
    C(Self::IDC_MODE, Ctl::Combo).at(0, 1).in(Self::IDC_GROUP),
    C(Self::IDC_APPLY_CURRENT, Ctl::Button, "应用当前通道").at(0, 2).in(Self::IDC_GROUP),
    C(Self::IDC_APPLY_ALL, Ctl::Button, "应用所有通道").at(0, 3).in(Self::IDC_GROUP),
    C(Self::IDC_LEVEL_LABEL, Ctl::Static, "DO 状态").at(1, 0).in(Self::IDC_GROUP),
    C(Self::IDC_LEVEL_LED, Ctl::Button).at(1, 1).in(Self::IDC_GROUP).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_OUTPUT, Ctl::Check, "DO输出低").at(1, 2).in(Self::IDC_GROUP).style(ctl::PushLike),
    C(Self::IDC_SET_LABEL, Ctl::Static, "设置").at(2, 0).in(Self::IDC_GROUP),
    C(Self::IDC_SET_CURRENT, Ctl::Button, "设置当前通道").at(2, 2).in(Self::IDC_GROUP),
    C(Self::IDC_SET_ALL, Ctl::Button, "设置所有通道").at(2, 3).in(Self::IDC_GROUP),
    C(Self::IDC_DELAY_LABEL, Ctl::Static, "延迟时间").at(3, 0).in(Self::IDC_GROUP),
    C(Self::IDC_DELAY, Ctl::Edit).at(3, 1).in(Self::IDC_GROUP),
    C(Self::IDC_DELAY_UNIT, Ctl::Static, "0.1 ms").at(3, 2).in(Self::IDC_GROUP),
    C(Self::IDC_LOW_LABEL, Ctl::Static, "低信号宽度").at(3, 0).in(Self::IDC_GROUP),
    C(Self::IDC_LOW_WIDTH, Ctl::Edit).at(3, 1).in(Self::IDC_GROUP),
    C(Self::IDC_LOW_UNIT, Ctl::Static, "0.1 ms").at(3, 2).in(Self::IDC_GROUP),
    C(Self::IDC_HIGH_LABEL, Ctl::Static, "高信号宽度").at(4, 0).in(Self::IDC_GROUP),
    C(Self::IDC_HIGH_WIDTH, Ctl::Edit).at(4, 1).in(Self::IDC_GROUP),
    C(Self::IDC_HIGH_UNIT, Ctl::Static, "0.1 ms").at(4, 2).in(Self::IDC_GROUP),
    C(Self::IDC_FREQ_LABEL, Ctl::Static, "输出频率").at(5, 0).in(Self::IDC_GROUP),
    C(Self::IDC_FREQUENCY, Ctl::Edit).at(5, 1).in(Self::IDC_GROUP).style(ctl::ReadOnly),
    C(Self::IDC_FREQ_UNIT, Ctl::Static, "Hz").at(5, 2).in(Self::IDC_GROUP),
    C(Self::IDC_DUTY_LABEL, Ctl::Static, "占空比").at(6, 0).in(Self::IDC_GROUP),
    C(Self::IDC_DUTY, Ctl::Edit).at(6, 1).in(Self::IDC_GROUP).style(ctl::ReadOnly),
    C(Self::IDC_DUTY_UNIT, Ctl::Static, "%").at(6, 2).in(Self::IDC_GROUP),
    C(Self::IDC_PULSE_LABEL, Ctl::Static, "脉冲输出").at(7, 0).in(Self::IDC_GROUP),
    C(Self::IDC_COUNT_LABEL, Ctl::Static, "脉冲个数").at(8, 0).in(Self::IDC_GROUP),
    C(Self::IDC_PULSE_COUNT, Ctl::Edit).at(8, 1).in(Self::IDC_GROUP),
    C(Self::IDC_PULSE_START, Ctl::Button, "开始").at(8, 2).in(Self::IDC_GROUP),
    C(Self::IDC_PULSE_STOP, Ctl::Button, "停止").at(8, 3).in(Self::IDC_GROUP),
    C(Self::IDC_COUNT_NOTE, Ctl::Static, "( 0:连续输出;  >0有限输出 )").at(7, 1, 1, 3).in(Self::IDC_GROUP),
    C(Self::IDC_APPEND_LABEL, Ctl::Static, "追加个数").at(9, 0).in(Self::IDC_GROUP),
    C(Self::IDC_APPEND_COUNT, Ctl::Edit).at(9, 1).in(Self::IDC_GROUP),
    C(Self::IDC_APPEND, Ctl::Button, "追加").at(9, 2).in(Self::IDC_GROUP),
    C(Self::IDC_APPEND_STOP, Ctl::Button, "停止").at(9, 3).in(Self::IDC_GROUP),
    C(Self::IDC_APPEND_NOTE, Ctl::Static, "( 0:无追加/停止 )").at(10, 1, 1, 3).in(Self::IDC_GROUP),
}}.fill());

// Each group is shown or hidden as one by ShowGroupsOfMode. A control listed in two groups would
// take the visibility of the later ShowControls call, so each control belongs to one group.
const std::initializer_list<int> kOutputGroup = {Self::IDC_LEVEL_LABEL, Self::IDC_LEVEL_LED, Self::IDC_OUTPUT};
const std::initializer_list<int> kSettingsGroup = {Self::IDC_SET_LABEL, Self::IDC_SET_CURRENT, Self::IDC_SET_ALL};
const std::initializer_list<int> kDelayGroup = {Self::IDC_DELAY_LABEL, Self::IDC_DELAY, Self::IDC_DELAY_UNIT};
// Frequency and duty are read-only results, so they are shown and hidden together with the widths
// they are computed from.
const std::initializer_list<int> kWidthGroup = {Self::IDC_LOW_LABEL, Self::IDC_LOW_WIDTH, Self::IDC_LOW_UNIT,
                                                Self::IDC_HIGH_LABEL, Self::IDC_HIGH_WIDTH, Self::IDC_HIGH_UNIT,
                                                Self::IDC_FREQ_LABEL, Self::IDC_FREQUENCY, Self::IDC_FREQ_UNIT,
                                                Self::IDC_DUTY_LABEL, Self::IDC_DUTY, Self::IDC_DUTY_UNIT};
const std::initializer_list<int> kPulseGroup = {Self::IDC_PULSE_LABEL, Self::IDC_COUNT_LABEL, Self::IDC_PULSE_COUNT,
                                                Self::IDC_PULSE_START, Self::IDC_PULSE_STOP, Self::IDC_COUNT_NOTE,
                                                Self::IDC_APPEND_LABEL, Self::IDC_APPEND_COUNT, Self::IDC_APPEND,
                                                Self::IDC_APPEND_STOP, Self::IDC_APPEND_NOTE};

// Mode captions in list order; OnInitDialog adds them in exactly this order.
const char* const kModeNames[] = {"立即输出", "低到高延时输出", "高到低延时输出", "脉冲输出"};

// Control ids that the page base needs to drive the shared handlers: mode list, apply and set
// buttons, output switch, level LED and the two width edits.
constexpr ChannelPageIds kIds{.modeList = Self::IDC_MODE, .applyCurrent = Self::IDC_APPLY_CURRENT,
                              .applyAll = Self::IDC_APPLY_ALL, .setCurrent = Self::IDC_SET_CURRENT,
                              .setAll = Self::IDC_SET_ALL, .output = Self::IDC_OUTPUT, .levelLed = Self::IDC_LEVEL_LED,
                              .lowWidth = Self::IDC_LOW_WIDTH, .highWidth = Self::IDC_HIGH_WIDTH};

}  // namespace

// nChannel is the channel shown first, and nChannelCount bounds OnSetAll's range
// 0..nChannelCount-1. The four pulse and append buttons are bound here; the other handlers are
// overrides.
CKVLP7000S_DO::CKVLP7000S_DO(_DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes, int nChannel,
                             int nChannelCount, CWnd* pParent)
    : CDigitalOutputPage(IDD, info, strName, pModes, nChannel, nChannelCount, kIds, pParent) {
    OnBnClicked(IDC_PULSE_START, &Self::OnPulseStart);
    OnBnClicked(IDC_PULSE_STOP, &Self::OnPulseStop);
    OnBnClicked(IDC_APPEND, &Self::OnAppend);
    OnBnClicked(IDC_APPEND_STOP, &Self::OnAppendStop);
}

CKVLP7000S_DO::~CKVLP7000S_DO() = default;

// The base initialisation runs first, so the controls exist before the list is filled. The list is
// cleared first, so the four captions appear exactly once. RefreshChannel then replaces the
// provisional index 0 with the channel's stored mode.
BOOL CKVLP7000S_DO::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    if (auto* combo = GetDlgItemAs<QComboBox>(IDC_MODE)) {
        combo->clear();
        for (const char* name : kModeNames)
            combo->addItem(QString::fromUtf8(name));
        combo->setCurrentIndex(0);
    }
    RefreshChannel();
    return TRUE;
}

// fromList separates a mode just picked in the list from one read back from the table. For an
// unknown mode, a picked one still shows the output group, while a read one hides every group. For
// example, DO_MODE_PULSE shows settings, widths and pulse but hides the output switch and LED.
void CKVLP7000S_DO::ShowGroupsOfMode(int mode, bool fromList) {
    bool output = false, settings = false, delay = false, widths = false, pulse = false;
    switch (mode) {
    case digital::DO_MODE_IMMEDIATE: output = true; break;
    case digital::DO_MODE_DELAY_RISE:
    case digital::DO_MODE_DELAY_FALL: output = settings = delay = true; break;
    case digital::DO_MODE_PULSE: settings = widths = pulse = true; break;
    default: output = fromList; break;
    }
    ShowControls(kOutputGroup, output);
    ShowControls(kSettingsGroup, settings);
    ShowControls(kDelayGroup, delay);
    ShowControls(kWidthGroup, widths);
    ShowControls(kPulseGroup, pulse);
}

// Only this channel's values are read (range ch..ch) into the per-channel arrays and edits. A
// missing mode table counts as mode 0. Each edit changes only when its read succeeds, so a refused
// read leaves the old text.
void CKVLP7000S_DO::RefreshChannel() {
    const int ch = m_nChannel;
    const int m = m_pModes ? m_pModes[ch].load() : 0;
    ShowModeInList(m);
    ShowGroupsOfMode(m, false);
    if (!HasDevice())
        return;
    switch (m) {
    case digital::DO_MODE_DELAY_RISE:
        if (DOGetLowToHighTime(m_nDelay, ch, ch))
            SetDlgItemText(IDC_DELAY, QString::asprintf("%u", static_cast<unsigned>(m_nDelay[ch])));
        break;
    case digital::DO_MODE_DELAY_FALL:
        if (DOGetHighToLowTime(m_nDelay, ch, ch))
            SetDlgItemText(IDC_DELAY, QString::asprintf("%u", static_cast<unsigned>(m_nDelay[ch])));
        break;
    case digital::DO_MODE_PULSE: {
        if (DOGetPulseWidth(m_nLowWidth, m_nHighWidth, ch, ch)) {
            SetDlgItemText(IDC_LOW_WIDTH, QString::asprintf("%u", static_cast<unsigned>(m_nLowWidth[ch])));
            SetDlgItemText(IDC_HIGH_WIDTH, QString::asprintf("%u", static_cast<unsigned>(m_nHighWidth[ch])));
        }
        if (DOGetPulseOutputCountLeft(m_nPulsesLeft, ch, ch)) {
            SetDlgItemText(IDC_PULSE_COUNT, QString::asprintf("%u", static_cast<unsigned>(m_nPulsesLeft[ch])));
            // A pulse run still in progress restarts polling and keeps Start disabled, so
            // returning to a busy channel shows its countdown again.
            if (m_nPulsesLeft[ch] != 0) {
                SetTimer(TIMER_PULSES_LEFT, 1000);
                platform::EnableWindow(GetDlgItem(IDC_PULSE_START), FALSE);
            }
        }
        // The append count is kept only in this local buffer, never in a member. The ch..ch read
        // fills just add[ch].
        int add[digital::kMaxChannels] = {};
        if (DOGetPulseOutputAddCount(add, ch, ch)) {
            SetDlgItemText(IDC_APPEND_COUNT, QString::asprintf("%u", static_cast<unsigned>(add[ch])));
            if (add[ch] > 0) {
                SetTimer(TIMER_APPEND, 1000);
                platform::EnableWindow(GetDlgItem(IDC_APPEND), FALSE);
            }
        } else {
            // A refused append read blanks the edit instead of keeping the old value.
            SetDlgItemText(IDC_APPEND_COUNT, QString());
        }
        break;
    }
    default:
        break;
    }
}

// Picking a mode only changes which groups show; nothing is sent to the module here.
void CKVLP7000S_DO::OnSelChangeMode() {
    ShowGroupsOfMode(SelectedMode(), true);
}

// The typed low width, high width and delay are copied into every channel first..last (inclusive)
// whatever the mode. Then only the selected mode's registers are written for that range, so
// immediate mode sends nothing. Each edit is parsed with LowBits<int32_t>.
void CKVLP7000S_DO::WriteSettings(int first, int last) {
    const int mode = SelectedMode();
    const int low = decimal::LowBits<int32_t>(GetDlgItemText(IDC_LOW_WIDTH));
    const int high = decimal::LowBits<int32_t>(GetDlgItemText(IDC_HIGH_WIDTH));
    const int delay = decimal::LowBits<int32_t>(GetDlgItemText(IDC_DELAY));
    for (int ch = first; ch <= last; ++ch) {
        m_nLowWidth[ch] = low;
        m_nHighWidth[ch] = high;
        m_nDelay[ch] = delay;
    }
    switch (mode) {
    case digital::DO_MODE_DELAY_RISE: DOSetLowToHighTime(m_nDelay, first, last); break;
    case digital::DO_MODE_DELAY_FALL: DOSetHighToLowTime(m_nDelay, first, last); break;
    case digital::DO_MODE_PULSE: DOSetPulseWidth(m_nLowWidth, m_nHighWidth, first, last); break;
    default: break;
    }
}

void CKVLP7000S_DO::OnSetCurrent() {
    if (!HasDevice())
        return;
    WriteSettings(m_nChannel, m_nChannel);
}

// Writes channels 0..m_nChannelCount-1 and then rereads the current channel, so the edits show
// what the module holds. OnSetCurrent writes without rereading.
void CKVLP7000S_DO::OnSetAll() {
    if (!HasDevice())
        return;
    WriteSettings(0, m_nChannelCount - 1);
    RefreshChannel();
}

// Without a device, the frequency and duty edits are not recomputed. ShowPulseRate is given those
// two edits to fill.
void CKVLP7000S_DO::OnWidthChanged() {
    if (!HasDevice())
        return;
    ShowPulseRate(IDC_FREQUENCY, IDC_DUTY);
}

// The check state is the requested level. If WriteOutputSwitch refuses it, RevertOutputSwitch
// receives the failed state and the caption and LED stay as they were. On success, checked shows
// the high caption with the on LED, and unchecked shows the low caption with the off LED.
void CKVLP7000S_DO::OnOutputSwitch() {
    const UINT state = IsDlgButtonChecked(IDC_OUTPUT);
    if (!WriteOutputSwitch(state)) {
        RevertOutputSwitch(state);
        return;
    }
    using digital::Led;
    if (state == BST_CHECKED) {
        SetDlgItemText(IDC_OUTPUT, QStringLiteral("DO状态高"));
        digital::SetLed(GetDlgItem(IDC_LEVEL_LED), Led::On, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    } else {
        SetDlgItemText(IDC_OUTPUT, QStringLiteral("DO状态低"));
        digital::SetLed(GetDlgItem(IDC_LEVEL_LED), Led::Off, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    }
}

// counts is zeroed and only this channel's slot is filled, with range ch..ch sent. A count of 0
// leaves Start enabled with no polling. Any other count disables Start and polls the pulses left
// until they reach 0.
void CKVLP7000S_DO::OnPulseStart() {
    if (!HasDevice())
        return;
    const int n = decimal::LowBits<int32_t>(GetDlgItemText(IDC_PULSE_COUNT));
    int counts[digital::kMaxChannels] = {};
    counts[m_nChannel] = n;
    // A refused write leaves m_nPulsesLeft, the buttons and the timer as they were.
    if (!DOSetPulseOutputCount(counts, m_nChannel, m_nChannel))
        return;
    m_nPulsesLeft[m_nChannel] = n;
    if (n != 0) {
        platform::EnableWindow(GetDlgItem(IDC_PULSE_START), FALSE);
        SetTimer(TIMER_PULSES_LEFT, 1000);
    } else {
        platform::EnableWindow(GetDlgItem(IDC_PULSE_START), TRUE);
    }
}

void CKVLP7000S_DO::OnPulseStop() {
    if (!HasDevice())
        return;
    // The count edit is set to 1 and read back, so the module is given a count of one pulse for
    // this channel. Start and the count edit are then enabled and polling restarts; OnTimer ends
    // it once none are left.
    SetDlgItemText(IDC_PULSE_COUNT, QStringLiteral("1"));
    const int n = decimal::LowBits<int32_t>(GetDlgItemText(IDC_PULSE_COUNT));
    int counts[digital::kMaxChannels] = {};
    counts[m_nChannel] = n;
    if (!DOSetPulseOutputCount(counts, m_nChannel, m_nChannel))
        return;
    m_nPulsesLeft[m_nChannel] = n;
    platform::EnableWindow(GetDlgItem(IDC_PULSE_START), TRUE);
    platform::EnableWindow(GetDlgItem(IDC_PULSE_COUNT), TRUE);
    SetTimer(TIMER_PULSES_LEFT, 1000);
}

// Sends n as this channel's append count. With n equal to 0 the write still goes out, but Append
// stays enabled and no polling starts.
void CKVLP7000S_DO::OnAppend() {
    int counts[digital::kMaxChannels] = {};
    const int n = decimal::LowBits<int32_t>(GetDlgItemText(IDC_APPEND_COUNT));
    counts[m_nChannel] = n;
    if (DOSetPulseOutputAddCount(counts, m_nChannel, m_nChannel) && n != 0) {
        platform::EnableWindow(GetDlgItem(IDC_APPEND), FALSE);
        SetTimer(TIMER_APPEND, 1000);
    }
}

// Writes an all-zero append count for this channel. Append is re-enabled and its polling stopped
// only when the write succeeds.
void CKVLP7000S_DO::OnAppendStop() {
    int counts[digital::kMaxChannels] = {};
    if (DOSetPulseOutputAddCount(counts, m_nChannel, m_nChannel)) {
        platform::EnableWindow(GetDlgItem(IDC_APPEND), TRUE);
        KillTimer(TIMER_APPEND);
    }
}

// Both timers poll the current channel only. Each timer stops itself and re-enables its button
// when its count reads 0. A failed read blanks the edit but keeps the timer, so the next tick
// retries. Every event, whatever its id, is also passed to the base handler.
void CKVLP7000S_DO::OnTimer(UINT_PTR nIDEvent) {
    const int ch = m_nChannel;
    if (nIDEvent == TIMER_PULSES_LEFT) {
        if (!DOGetPulseOutputCountLeft(m_nPulsesLeft, ch, ch)) {
            SetDlgItemText(IDC_PULSE_COUNT, QString());
        } else {
            SetDlgItemText(IDC_PULSE_COUNT, QString::asprintf("%u", static_cast<unsigned>(m_nPulsesLeft[ch])));
            if (m_nPulsesLeft[ch] == 0) {
                platform::EnableWindow(GetDlgItem(IDC_PULSE_START), TRUE);
                KillTimer(TIMER_PULSES_LEFT);
            }
        }
    } else if (nIDEvent == TIMER_APPEND) {
        int add[digital::kMaxChannels] = {};
        if (DOGetPulseOutputAddCount(add, ch, ch)) {
            SetDlgItemText(IDC_APPEND_COUNT, QString::asprintf("%u", static_cast<unsigned>(add[ch])));
            if (add[ch] == 0) {
                platform::EnableWindow(GetDlgItem(IDC_APPEND), TRUE);
                KillTimer(TIMER_APPEND);
            }
        } else {
            SetDlgItemText(IDC_APPEND_COUNT, QString());
        }
    }
    CKVLP7000S_BaseClass::OnTimer(nIDEvent);
}
