/*
 * Builds and drives the DO page of one KVL-P7141S module. The dialog template and the control
 * groups are fixed at load, and each selected mode shows only the groups it uses. RefreshChannel
 * reads every channel's delay, widths, counts and status from the module into the shared working
 * set, then shows the page channel's values. The set handlers copy typed values into the working
 * set and write only the chosen channel range. Start/stop and the status timer keep the button
 * text in step with the module's pulse status, and the page records the timer period so it can
 * pause, resume or stop the timer.
 */
#include "KVLP7141S_DO.h"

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
using Self = CKVLP7141S_DO;
using digital::Led;

namespace {

// Registered during static initialisation, so the template exists before any page of this IDD is
// created; the bool exists only to make the call run once.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP, Ctl::Group, QString()).at(0, 0),
    C(Self::IDC_MODE_LABEL, Ctl::Static, "输入方式").at(0, 0).in(Self::IDC_GROUP),
    C(Self::IDC_MODE, Ctl::Combo).at(0, 1).in(Self::IDC_GROUP),
    C(Self::IDC_APPLY_CURRENT, Ctl::Button, "应用当前通道").at(0, 2).in(Self::IDC_GROUP),
    C(Self::IDC_APPLY_ALL, Ctl::Button, "应用所有通道").at(0, 3).in(Self::IDC_GROUP),
    C(Self::IDC_SET_LABEL, Ctl::Static, "设  置").at(1, 0).in(Self::IDC_GROUP),
    C(Self::IDC_SET_CURRENT, Ctl::Button, "设置当前通道").at(1, 2).in(Self::IDC_GROUP),
    C(Self::IDC_SET_ALL, Ctl::Button, "设置所有通道").at(1, 3).in(Self::IDC_GROUP),
    C(Self::IDC_DELAY_LABEL, Ctl::Static, "延迟时间").at(2, 0).in(Self::IDC_GROUP),
    C(Self::IDC_DELAY, Ctl::Edit).at(2, 1).in(Self::IDC_GROUP),
    C(Self::IDC_DELAY_UNIT, Ctl::Static, "0.1 ms").at(2, 2).in(Self::IDC_GROUP),
    C(Self::IDC_LEVEL_LABEL, Ctl::Static, "DO 状态").at(3, 0).in(Self::IDC_GROUP),
    C(Self::IDC_LEVEL_LED, Ctl::Button).at(3, 1).in(Self::IDC_GROUP).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_OUTPUT, Ctl::Check, "DO输出低").at(3, 2).in(Self::IDC_GROUP).style(ctl::PushLike),
    C(Self::IDC_LOW_LABEL, Ctl::Static, "低信号宽度").at(2, 0).in(Self::IDC_GROUP),
    C(Self::IDC_LOW_WIDTH, Ctl::Edit).at(2, 1).in(Self::IDC_GROUP),
    C(Self::IDC_LOW_UNIT, Ctl::Static, "0.1 ms").at(2, 2).in(Self::IDC_GROUP),
    C(Self::IDC_HIGH_LABEL, Ctl::Static, "高信号宽度").at(4, 0).in(Self::IDC_GROUP),
    C(Self::IDC_HIGH_WIDTH, Ctl::Edit).at(4, 1).in(Self::IDC_GROUP),
    C(Self::IDC_HIGH_UNIT, Ctl::Static, "0.1 ms").at(4, 2).in(Self::IDC_GROUP),
    C(Self::IDC_FREQ_LABEL, Ctl::Static, "输出频率").at(5, 0).in(Self::IDC_GROUP),
    C(Self::IDC_FREQUENCY, Ctl::Edit).at(5, 1).in(Self::IDC_GROUP).style(ctl::ReadOnly),
    C(Self::IDC_FREQ_UNIT, Ctl::Static, "Hz").at(5, 2).in(Self::IDC_GROUP),
    C(Self::IDC_DUTY_LABEL, Ctl::Static, "占空比").at(6, 0).in(Self::IDC_GROUP),
    C(Self::IDC_DUTY, Ctl::Edit).at(6, 1).in(Self::IDC_GROUP).style(ctl::ReadOnly),
    C(Self::IDC_DUTY_UNIT, Ctl::Static, "%").at(6, 2).in(Self::IDC_GROUP),
    C(Self::IDC_START_STOP, Ctl::Button, "开始").at(7, 1).in(Self::IDC_GROUP),
    C(Self::IDC_PULSE_LABEL, Ctl::Static, "脉冲输出").at(7, 0).in(Self::IDC_GROUP),
    C(Self::IDC_APPEND_COUNT, Ctl::Edit).at(8, 1).in(Self::IDC_GROUP),
    C(Self::IDC_APPEND, Ctl::Button, "续加脉冲个数").at(8, 2).in(Self::IDC_GROUP),
    C(Self::IDC_PULSE_COUNT, Ctl::Edit).at(9, 1).in(Self::IDC_GROUP),
    C(Self::IDC_SET_COUNT, Ctl::Button, "脉冲个数").at(9, 2).in(Self::IDC_GROUP),
}}.fill());

// Each list holds the controls that ShowGroupsOfMode shows or hides together; a control belongs to
// exactly one group.
const std::initializer_list<int> kSettingsGroup = {Self::IDC_SET_LABEL, Self::IDC_SET_CURRENT, Self::IDC_SET_ALL};
const std::initializer_list<int> kDelayGroup = {Self::IDC_DELAY_LABEL, Self::IDC_DELAY, Self::IDC_DELAY_UNIT};
const std::initializer_list<int> kOutputGroup = {Self::IDC_LEVEL_LABEL, Self::IDC_LEVEL_LED, Self::IDC_OUTPUT};
const std::initializer_list<int> kWidthGroup = {Self::IDC_LOW_LABEL, Self::IDC_LOW_WIDTH, Self::IDC_LOW_UNIT,
                                                Self::IDC_HIGH_LABEL, Self::IDC_HIGH_WIDTH, Self::IDC_HIGH_UNIT,
                                                Self::IDC_FREQ_LABEL, Self::IDC_FREQUENCY, Self::IDC_FREQ_UNIT,
                                                Self::IDC_DUTY_LABEL, Self::IDC_DUTY, Self::IDC_DUTY_UNIT};
const std::initializer_list<int> kStartGroup = {Self::IDC_START_STOP};
const std::initializer_list<int> kCountGroup = {Self::IDC_PULSE_LABEL, Self::IDC_APPEND_COUNT, Self::IDC_APPEND,
                                                Self::IDC_PULSE_COUNT, Self::IDC_SET_COUNT};

// Five names, matching kIds.listModes; OnInitDialog adds them to the mode list in this order.
const char* const kModeNames[] = {"立即输出", "低到高延时输出", "高到低延时输出", "连续脉冲输出", "有限脉冲输出"};

// Hands the base page the ids it drives itself (mode list, apply and set buttons, output switch,
// LED and width edits).
constexpr ChannelPageIds kIds{.modeList = Self::IDC_MODE, .listModes = 5, .applyCurrent = Self::IDC_APPLY_CURRENT,
                              .applyAll = Self::IDC_APPLY_ALL, .setCurrent = Self::IDC_SET_CURRENT,
                              .setAll = Self::IDC_SET_ALL, .output = Self::IDC_OUTPUT, .levelLed = Self::IDC_LEVEL_LED,
                              .lowWidth = Self::IDC_LOW_WIDTH, .highWidth = Self::IDC_HIGH_WIDTH};

}  // namespace

CKVLP7141S_DO::CKVLP7141S_DO(_DEVICE_INFO info, const QString& strName, std::atomic<int>* pModes,
                             KVLP7141SWorkingSet* pWork, CWnd* pParent)
    : CDigitalOutputPage(IDD, info, strName, pModes, 0, kChannels, kIds, pParent), m_pWork(pWork) {
    // The pulse-count, append and start/stop buttons have no base handler, so they are bound here.
    OnBnClicked(IDC_SET_COUNT, &Self::OnSetPulseCount);
    OnBnClicked(IDC_APPEND, &Self::OnSetAddCount);
    OnBnClicked(IDC_START_STOP, &Self::OnStartStop);
}

CKVLP7141S_DO::~CKVLP7141S_DO() = default;

BOOL CKVLP7141S_DO::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    // The five modes of the list, as the dialog carries them.
    if (auto* combo = GetDlgItemAs<QComboBox>(IDC_MODE); combo && combo->count() == 0)
        for (const char* name : kModeNames)
            combo->addItem(QString::fromUtf8(name));
    // Fills the list, the visible groups and, with a device, the values and start/stop state of
    // the current channel.
    RefreshChannel();
    return TRUE;
}

// Stopping also clears any paused period, so a hidden page never resumes a timer; the next
// RefreshChannel starts it again if the output is running.
void CKVLP7141S_DO::OnShowWindow(BOOL bShow, UINT nStatus) {
    CDigitalOutputPage::OnShowWindow(bShow, nStatus);
    if (!bShow)
        StopStatusTimer();   // nothing polls the module for a page nobody sees; showing reads the status again
}

// The new channel is compared after clamping to 0..7; for example, asking for 9 while on channel 7
// keeps the running timer.
void CKVLP7141S_DO::SetChannel(int ch) {
    if (std::clamp(ch, 0, kChannels - 1) != m_nChannel)
        StopStatusTimer();
    CDigitalOutputPage::SetChannel(ch);
}

// The recorded period is what IsStatusTimerRunning, StatusTimerPeriod and PauseStatusTimer read.
void CKVLP7141S_DO::StartStatusTimer(UINT period) {
    SetTimer(kStatusTimer, period);
    m_nStatusPeriod = period;
}

// Clears the paused period as well, so stopping while paused cancels the later resume.
void CKVLP7141S_DO::StopStatusTimer() {
    if (m_nStatusPeriod != 0)
        KillTimer(kStatusTimer);
    m_nStatusPeriod = 0;
    m_nPausedPeriod = 0;
}

// The period is taken before StopStatusTimer, which zeroes both fields; it is stored afterwards.
// For example, a 500 ms timer leaves m_nStatusPeriod 0 and m_nPausedPeriod 500.
void CKVLP7141S_DO::PauseStatusTimer() {
    const UINT period = m_nStatusPeriod;
    StopStatusTimer();
    m_nPausedPeriod = period;
}

// The paused period is consumed even when no timer restarts. Without a device, or when nothing was
// paused, the timer stays off.
void CKVLP7141S_DO::ResumeStatusTimer() {
    const UINT period = m_nPausedPeriod;
    m_nPausedPeriod = 0;
    if (period != 0 && HasDevice())
        StartStatusTimer(period);
}

// m_bPulseRunning decides whether the next OnStartStop click starts or stops the output.
void CKVLP7141S_DO::SetStartStopText(bool running) {
    m_bPulseRunning = running;
    SetDlgItemText(IDC_START_STOP, running ? QStringLiteral("停止") : QStringLiteral("开始"));
}

// Modes: 1 shows only the output switch; 2 and 3 add the settings and delay rows; 4 shows
// settings, widths and start/stop; 5 also shows the pulse counts. Any other value hides every
// group.
void CKVLP7141S_DO::ShowGroupsOfMode(int mode) {
    bool settings = false, delay = false, output = false, widths = false, start = false, counts = false;
    switch (mode) {
    case MODE_IMMEDIATE: output = true; break;
    case MODE_DELAY_RISE:
    case MODE_DELAY_FALL: settings = delay = output = true; break;
    case MODE_CONTINUOUS: settings = widths = start = true; break;
    case MODE_FINITE: settings = widths = start = counts = true; break;
    default: break;
    }
    ShowControls(kSettingsGroup, settings);
    ShowControls(kDelayGroup, delay);
    ShowControls(kOutputGroup, output);
    ShowControls(kWidthGroup, widths);
    ShowControls(kStartGroup, start);
    ShowControls(kCountGroup, counts);
}

// The mode comes from the panel's table, or 0 without one, which hides all groups.
void CKVLP7141S_DO::RefreshChannel() {
    const int ch = m_nChannel;
    const int m = m_pModes ? m_pModes[ch].load() : 0;
    ShowModeInList(m);
    ShowGroupsOfMode(m);
    // Without a device, only the list and groups change and the edits keep their text.
    if (!HasDevice())
        return;
    KVLP7141SWorkingSet& w = *m_pWork;
    switch (m) {
    case MODE_DELAY_RISE:
    case MODE_DELAY_FALL: {
        short delay[kChannels] = {};
        // All eight channels are read at once. A failed read (result below 1) leaves the working
        // set and the edit untouched. The delay shows as unsigned, so a stored -1 shows as 65535.
        if (DOGetDelayTime_7141S(delay, 0, kChannels - 1) >= 1) {
            std::copy(delay, delay + kChannels, w.doDelay);
            SetDlgItemText(IDC_DELAY, QString::asprintf("%d", static_cast<uint16_t>(w.doDelay[ch])));
        }
        break;
    }
    case MODE_CONTINUOUS:
    case MODE_FINITE: {
        int low[kChannels] = {}, high[kChannels] = {};
        // The low and high widths are only copied and shown when the single read of both succeeds.
        if (DOGetPulseWidth(low, high, 0, kChannels - 1) >= 1) {
            std::copy(low, low + kChannels, w.doLowWidth);
            std::copy(high, high + kChannels, w.doHighWidth);
            SetDlgItemText(IDC_LOW_WIDTH, QString::asprintf("%d", w.doLowWidth[ch]));
            SetDlgItemText(IDC_HIGH_WIDTH, QString::asprintf("%d", w.doHighWidth[ch]));
        }
        // Only finite output has an append count and a count of pulses left; each read is kept or
        // dropped on its own.
        if (m == MODE_FINITE) {
            int add[kChannels] = {}, left[kChannels] = {};
            if (GetDOPulseAddCount_7141S(add, 0, kChannels - 1) >= 1) {
                std::copy(add, add + kChannels, w.doAddCount);
                SetDlgItemText(IDC_APPEND_COUNT, QString::asprintf("%d", w.doAddCount[ch]));
            }
            if (DOGetPulseOutputCountLeft(left, 0, kChannels - 1) >= 1) {
                std::copy(left, left + kChannels, w.doPulseCount);
                SetDlgItemText(IDC_PULSE_COUNT, QString::asprintf("%d", w.doPulseCount[ch]));
            }
        }
        BYTE status[kChannels] = {};
        // Status 1 starts the faster refresh timer, 0 sets the button to idle, and other values
        // leave the button as it was.
        if (DOGetPulseOutputStatus_7141S(status, ch, ch) >= 1) {
            if (status[ch] == 1) {
                SetStartStopText(true);
                StartStatusTimer(kStatusPeriodRefresh);
            } else if (status[ch] == 0) {
                // A running timer notices the end at its next tick.
                SetStartStopText(false);
            }
        }
        break;
    }
    default:
        break;
    }
}

// A selection of 0 leaves the groups as they were.
void CKVLP7141S_DO::OnSelChangeMode() {
    const int mode = SelectedMode();
    if (mode != 0)
        ShowGroupsOfMode(mode);
}

// The delay and both widths are taken from the edits and stored for the channel range whatever the
// mode; only the mode's own kind is then sent to the module.
void CKVLP7141S_DO::WriteSettings(bool allChannels) {
    const int mode = SelectedMode();
    // Widths as unsigned 16-bit values, the delay as a signed one.
    const int low = static_cast<uint16_t>(decimal::LowBits<int16_t>(GetDlgItemText(IDC_LOW_WIDTH)));
    const int high = static_cast<uint16_t>(decimal::LowBits<int16_t>(GetDlgItemText(IDC_HIGH_WIDTH)));
    const short delay = decimal::LowBits<int16_t>(GetDlgItemText(IDC_DELAY));
    // One channel gives first == last == m_nChannel; all channels gives 0..7.
    const int first = allChannels ? 0 : m_nChannel;
    const int last = allChannels ? kChannels - 1 : m_nChannel;
    KVLP7141SWorkingSet& w = *m_pWork;
    for (int ch = first; ch <= last; ++ch) {
        w.doLowWidth[ch] = low;
        w.doHighWidth[ch] = high;
        w.doDelay[ch] = delay;
    }
    // Only the channels set here are written: the others keep what the
    // module has.
    switch (mode) {
    case MODE_DELAY_RISE:
    case MODE_DELAY_FALL: DOSetDelayTime_7141S(w.doDelay, first, last); break;
    case MODE_CONTINUOUS:
    case MODE_FINITE: DOSetPulseWidth(w.doLowWidth, w.doHighWidth, first, last); break;
    default: break;
    }
}

// Writes the current channel only and does not read the module back.
void CKVLP7141S_DO::OnSetCurrent() {
    if (!HasDevice())
        return;
    WriteSettings(false);
}

// Re-reads afterwards, so the page shows what the module reports for its channel.
void CKVLP7141S_DO::OnSetAll() {
    if (!HasDevice())
        return;
    WriteSettings(true);
    RefreshChannel();
}

void CKVLP7141S_DO::OnSetPulseCount() {
    if (!HasDevice())
        return;
    const int ch = m_nChannel;
    // The count register of a channel holds the pulses still to go: only
    // this channel's is written, so a running channel keeps its count.
    m_pWork->doPulseCount[ch] = decimal::LowBits<int32_t>(GetDlgItemText(IDC_PULSE_COUNT));
    // The first and last channel are both ch, so the other entries of the array are not sent.
    DOSetPulseOutputCount(m_pWork->doPulseCount, ch, ch);
}

// Like the pulse count, only this channel's entry is set and written.
void CKVLP7141S_DO::OnSetAddCount() {
    if (!HasDevice())
        return;
    const int ch = m_nChannel;
    m_pWork->doAddCount[ch] = decimal::LowBits<int32_t>(GetDlgItemText(IDC_APPEND_COUNT));
    DOSetPulseAddCount_7141S(m_pWork->doAddCount, ch, ch);
}

// The button flips before the call and flips back when the module refuses. A successful start
// polls every 1000 ms; a successful stop ends polling.
void CKVLP7141S_DO::OnStartStop() {
    if (!HasDevice())
        return;
    const int ch = m_nChannel;
    if (!m_bPulseRunning) {
        SetStartStopText(true);
        if (DOStartPulseOutput_7141S(ch) >= 1)
            StartStatusTimer(kStatusPeriodStart);
        else
            SetStartStopText(false);   // refused: the output is still idle
    } else {
        SetStartStopText(false);
        if (DOStopPulseOutput_7141S(ch) >= 1)
            StopStatusTimer();
        else
            SetStartStopText(true);    // refused: the output still pulses
    }
}

// Other timer ids go straight to the base. The status timer reads only the current channel's
// status.
void CKVLP7141S_DO::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent != kStatusTimer) {
        CKVLP7000S_BaseClass::OnTimer(nIDEvent);
        return;
    }
    const int ch = m_nChannel;
    BYTE status[kChannels] = {};
    if (DOGetPulseOutputStatus_7141S(status, ch, ch) < 1)
        return;   // asked again at the next tick
    // Status 0 means the output ended, so the button resets and polling stops. Status 1 keeps the
    // button at running. Other values change nothing.
    if (status[ch] == 0) {
        SetStartStopText(false);
        StopStatusTimer();
    } else if (status[ch] == 1) {
        SetStartStopText(true);
    }
    CKVLP7000S_BaseClass::OnTimer(nIDEvent);
}

// A refused write puts the check box back, and the LED then keeps its previous level.
void CKVLP7141S_DO::OnOutputSwitch() {
    const UINT state = IsDlgButtonChecked(IDC_OUTPUT);
    if (WriteOutputSwitch(state) < 1) {
        RevertOutputSwitch(state);
        return;
    }
    ShowOutputLevel(state == BST_CHECKED);
}

// Any width edit recomputes the read-only frequency and duty fields from the two widths.
void CKVLP7141S_DO::OnWidthChanged() {
    ShowPulseRate(IDC_FREQUENCY, IDC_DUTY);
}
