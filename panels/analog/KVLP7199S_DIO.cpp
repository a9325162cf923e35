/*
 * Builds and registers the DIO page's layout and shows each DO line's live, power-on and safe
 * states and each DI line's state as LED buttons. Every refresh goes through RefreshLines, which
 * reads the lines into the shared m_byValue and shows them. Every switch goes through WriteSwitch,
 * which fills that same buffer with a single line's state before writing it. While Auto is
 * checked, a timer polls DO and DI at the chosen interval, and each DI read can be appended to a
 * timestamped text log that the Save box opens and closes.
 */
#include "KVLP7199S_DIO.h"

#include "TypedNumber.h"
#include "digital/DigitalCommon.h"

#include <dialog.h>
#include <images.h>


#include <algorithm>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7199S_DIO;
using digital::Led;

namespace {

// Registered during static initialization; the bool only exists to make that call happen.
const bool kTemplate = platform::RegisterDialogTemplate(platform::DlgTemplate{Self::IDD, QString(), {
    C(Self::IDC_GROUP_DO, Ctl::Group, "DO(可控)").at(0, 0),
    C(IDC_STATIC, Ctl::Static, "实时状态").at(0, 1).in(Self::IDC_GROUP_DO),
    C(IDC_STATIC, Ctl::Static, "上电值").at(0, 2).in(Self::IDC_GROUP_DO),
    C(IDC_STATIC, Ctl::Static, "安全状态").at(0, 3).in(Self::IDC_GROUP_DO),
    C(IDC_STATIC, Ctl::Static, "DO0").at(1, 0).in(Self::IDC_GROUP_DO),
    C(IDC_STATIC, Ctl::Static, "DO1").at(2, 0).in(Self::IDC_GROUP_DO),
    C(Self::IDC_DO_FIRST, Ctl::Check).at(1, 1).in(Self::IDC_GROUP_DO)
        .style(ctl::PushLike | ctl::Bitmap).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_DO_FIRST + 1, Ctl::Check).at(2, 1).in(Self::IDC_GROUP_DO)
        .style(ctl::PushLike | ctl::Bitmap).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_POWERON_FIRST, Ctl::Check).at(1, 2).in(Self::IDC_GROUP_DO)
        .style(ctl::PushLike | ctl::Bitmap).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_POWERON_FIRST + 1, Ctl::Check).at(2, 2).in(Self::IDC_GROUP_DO)
        .style(ctl::PushLike | ctl::Bitmap).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_SAFE_FIRST, Ctl::Check).at(1, 3).in(Self::IDC_GROUP_DO)
        .style(ctl::PushLike | ctl::Bitmap).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_SAFE_FIRST + 1, Ctl::Check).at(2, 3).in(Self::IDC_GROUP_DO)
        .style(ctl::PushLike | ctl::Bitmap).image(platform::IDB_LED_UNKNOWN),

    C(Self::IDC_FRAME_POLL, Ctl::Frame).at(0, 1),
    C(Self::IDC_AUTO, Ctl::Check, "自动获取状态").at(0, 0, 1, 3).in(Self::IDC_FRAME_POLL),
    C(IDC_STATIC, Ctl::Static, "时间间隔").at(1, 0).in(Self::IDC_FRAME_POLL),
    C(Self::IDC_INTERVAL, Ctl::Edit, "1000").at(1, 1).in(Self::IDC_FRAME_POLL).style(ctl::Number),
    C(IDC_STATIC, Ctl::Static, "(ms)").at(1, 2).in(Self::IDC_FRAME_POLL),
    C(IDC_STATIC, Ctl::Static, "(10~65535)").at(2, 1, 1, 2).in(Self::IDC_FRAME_POLL),
    C(Self::IDC_MANUAL, Ctl::Button, "手动获取").at(3, 0, 1, 2).in(Self::IDC_FRAME_POLL),

    C(Self::IDC_GROUP_DI, Ctl::Group, "DI(只读)").at(1, 0),
    C(IDC_STATIC, Ctl::Static, "实时状态").at(0, 1).in(Self::IDC_GROUP_DI),
    C(IDC_STATIC, Ctl::Static, "DI0").at(1, 0).in(Self::IDC_GROUP_DI),
    C(IDC_STATIC, Ctl::Static, "DI1").at(2, 0).in(Self::IDC_GROUP_DI),
    C(Self::IDC_DI_FIRST, Ctl::Button).at(1, 1).in(Self::IDC_GROUP_DI).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_DI_FIRST + 1, Ctl::Button).at(2, 1).in(Self::IDC_GROUP_DI).image(platform::IDB_LED_UNKNOWN),
    C(Self::IDC_FRAME_SAVE, Ctl::Frame).at(0, 2, 3, 1).in(Self::IDC_GROUP_DI),
    C(Self::IDC_SAVE, Ctl::Check, "保存DI状态").at(0, 0).in(Self::IDC_FRAME_SAVE),
    C(Self::IDC_BROWSE, Ctl::Button, "浏览").at(0, 1).in(Self::IDC_FRAME_SAVE),
    C(Self::IDC_PATH, Ctl::Edit).at(1, 0, 1, 2).in(Self::IDC_FRAME_SAVE).minSize(240),

    C(Self::IDC_FRAME_LEGEND, Ctl::Frame).at(2, 0, 1, 2),
    C(Self::IDC_LEGEND_OFF, Ctl::Button).at(0, 0).in(Self::IDC_FRAME_LEGEND).image(platform::IDB_LED_OFF),
    C(IDC_STATIC, Ctl::Static, "-低(关)").at(0, 1).in(Self::IDC_FRAME_LEGEND),
    C(Self::IDC_LEGEND_ON, Ctl::Button).at(0, 2).in(Self::IDC_FRAME_LEGEND).image(platform::IDB_LED_ON),
    C(IDC_STATIC, Ctl::Static, "-高(开)").at(0, 3).in(Self::IDC_FRAME_LEGEND),
    C(Self::IDC_LEGEND_UNKNOWN, Ctl::Button).at(0, 4).in(Self::IDC_FRAME_LEGEND).image(platform::IDB_LED_UNKNOWN),
    C(IDC_STATIC, Ctl::Static, "-无效").at(0, 5).in(Self::IDC_FRAME_LEGEND),
}}.fill());

// Every line LED on the page, all set to unknown at start before the first read.
constexpr int kLineIds[] = {Self::IDC_DO_FIRST,     Self::IDC_DO_FIRST + 1,   Self::IDC_POWERON_FIRST,
                            Self::IDC_POWERON_FIRST + 1, Self::IDC_SAFE_FIRST, Self::IDC_SAFE_FIRST + 1,
                            Self::IDC_DI_FIRST,     Self::IDC_DI_FIRST + 1};

}  // namespace

CKVLP7199S_DIO::CKVLP7199S_DIO(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, strName, FALSE, pParent, nullptr) {
    OnNotifyRange(BN_CLICKED, IDC_DO_FIRST, IDC_DO_FIRST + kLines - 1, &Self::OnBnClickedDO);
    OnNotifyRange(BN_CLICKED, IDC_POWERON_FIRST, IDC_POWERON_FIRST + kLines - 1, &Self::OnBnClickedPowerOn);
    OnNotifyRange(BN_CLICKED, IDC_SAFE_FIRST, IDC_SAFE_FIRST + kLines - 1, &Self::OnBnClickedSafe);
    OnBnClicked(IDC_AUTO, &Self::OnBnClickedAuto);
    // The Manual button refreshes every group at once, with no handler of its own.
    OnBnClicked(IDC_MANUAL, &Self::RefreshAll);
    OnBnClicked(IDC_SAVE, &Self::OnBnClickedSave);
    OnBnClicked(IDC_BROWSE, &Self::OnBnClickedBrowse);
}

CKVLP7199S_DIO::~CKVLP7199S_DIO() {
    // Closes any open DI log when the page goes away.
    m_log.Close();
    m_bSaving = FALSE;
}

BOOL CKVLP7199S_DIO::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    std::fill(std::begin(m_byValue), std::end(m_byValue), BYTE(0));
    // The legend LEDs keep fixed states that show what each image means.
    ShowLine(IDC_LEGEND_UNKNOWN, -1);
    ShowLine(IDC_LEGEND_OFF, 0);
    ShowLine(IDC_LEGEND_ON, 1);
    for (int id : kLineIds)
        ShowLine(id, -1);
    // Read once at start, before polling begins.
    RefreshAll();
    CheckDlgButton(IDC_AUTO, BST_CHECKED);
    SetDlgItemText(IDC_INTERVAL, QStringLiteral("1000"));
    // The interval edit stays disabled while Auto is checked, because the interval is only read
    // when Auto is checked.
    platform::EnableWindow(GetDlgItem(IDC_INTERVAL), FALSE);
    // Matches the interval text set above.
    StartPoll(1000);
    return TRUE;
}

// ---- Showing line states ---------------------------------------------------------------

void CKVLP7199S_DIO::ShowLine(int id, int state) {
    QWidget* w = GetDlgItem(id);
    // 1 shows on and 0 shows off; any other value, e.g. -1 for a failed read or 2 from the module,
    // shows unknown.
    const Led led = state == 1 ? Led::On : state == 0 ? Led::Off : Led::Unknown;
    digital::SetLed(w, led, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    // The unknown state leaves the check state as it was.
    if (state == 0 || state == 1)
        CheckDlgButton(id, state == 1 ? BST_CHECKED : BST_UNCHECKED);
}

bool CKVLP7199S_DIO::RefreshLines(int (CKVLP7000S_BaseClass::*read)(unsigned char*, int, int), int firstId) {
    // Reads every line from 0 to kLines-1 into m_byValue; on failure all of the group's LEDs show
    // unknown.
    if ((this->*read)(m_byValue, 0, kLines - 1) < 1) {
        for (int i = 0; i < kLines; ++i)
            ShowLine(firstId + i, -1);
        return false;
    }
    for (int i = 0; i < kLines; ++i)
        ShowLine(firstId + i, m_byValue[i]);
    return true;
}

void CKVLP7199S_DIO::RefreshDO() { RefreshLines(&CKVLP7000S_BaseClass::DOGetValue, IDC_DO_FIRST); }

void CKVLP7199S_DIO::RefreshPowerOn() { RefreshLines(&CKVLP7000S_BaseClass::DOGetPowerOnValue, IDC_POWERON_FIRST); }

void CKVLP7199S_DIO::RefreshSafe() { RefreshLines(&CKVLP7000S_BaseClass::DOGetSafeValue, IDC_SAFE_FIRST); }

void CKVLP7199S_DIO::RefreshDI() {
    if (!RefreshLines(&CKVLP7000S_BaseClass::DIGetValue, IDC_DI_FIRST))
        return;
    // Logging happens only after a successful DI read; e.g. DI0 = 1 and DI1 = 0 give "1\t0" after
    // the stamp.
    if (m_bSaving && !m_log.WriteStampedLine(QString::asprintf("%01d\t%01d", m_byValue[0], m_byValue[1])))
        StopLogOnError();
}

void CKVLP7199S_DIO::RefreshAll() {
    // Each refresh overwrites m_byValue; DI comes last, so the buffer ends up holding the DI
    // states.
    RefreshPowerOn();
    RefreshSafe();
    RefreshDO();
    RefreshDI();
}

// ---- Switches -------------------------------------------------------------------------

bool CKVLP7199S_DIO::WriteSwitch(UINT id, int first,
                                 int (CKVLP7000S_BaseClass::*write)(const unsigned char*, int, int)) {
    const int i = static_cast<int>(id) - first;
    // The id is mapped back to its line index; ids outside the run write nothing.
    if (i < 0 || i >= kLines)
        return false;
    // The box has changed already; the module decides whether it stays.
    const int state = IsDlgButtonChecked(id) == BST_CHECKED ? 1 : 0;
    std::fill(std::begin(m_byValue), std::end(m_byValue), BYTE(0));
    m_byValue[i] = static_cast<BYTE>(state);
    if ((this->*write)(m_byValue, i, i) < 1) {
        // On failure the box goes back to the state it had before the click.
        CheckDlgButton(id, state ? BST_UNCHECKED : BST_CHECKED);
        return false;
    }
    ShowLine(static_cast<int>(id), state);
    return true;
}

void CKVLP7199S_DIO::OnBnClickedDO(UINT id) {
    WriteSwitch(id, IDC_DO_FIRST, &CKVLP7000S_BaseClass::DOSetValue);
}

void CKVLP7199S_DIO::OnBnClickedPowerOn(UINT id) {
    // A successful power-on write is read back so the page shows what the module holds; live DO is
    // left to the next poll.
    if (WriteSwitch(id, IDC_POWERON_FIRST, &CKVLP7000S_BaseClass::DOSetPowerOnValue))
        RefreshPowerOn();
}

void CKVLP7199S_DIO::OnBnClickedSafe(UINT id) {
    if (WriteSwitch(id, IDC_SAFE_FIRST, &CKVLP7000S_BaseClass::DOSetSafeValue))
        RefreshSafe();
}

// ---- Polling ----------------------------------------------------------------------------

int CKVLP7199S_DIO::IntervalOfText(const QString& text) {
    // The value is clamped into kMinIntervalMs..kMaxIntervalMs whatever decimal::Int makes of the
    // text.
    return std::clamp(decimal::Int(text), kMinIntervalMs, kMaxIntervalMs);
}

void CKVLP7199S_DIO::StartPoll(int intervalMs) {
    m_nPollIntervalMs = intervalMs;
    SetTimer(TIMER_POLL, static_cast<UINT>(intervalMs));
}

void CKVLP7199S_DIO::StopPoll() {
    KillTimer(TIMER_POLL);
    // 0 marks polling as stopped.
    m_nPollIntervalMs = 0;
}

void CKVLP7199S_DIO::OnBnClickedAuto() {
    if (IsDlgButtonChecked(IDC_AUTO) == BST_CHECKED) {
        // The interval is taken from the edit when Auto is checked, and the edit is then locked.
        StartPoll(IntervalOfText(GetDlgItemText(IDC_INTERVAL)));
        platform::EnableWindow(GetDlgItem(IDC_INTERVAL), FALSE);
    } else {
        StopPoll();
        platform::EnableWindow(GetDlgItem(IDC_INTERVAL), TRUE);
    }
}

void CKVLP7199S_DIO::OnTimer(UINT_PTR nIDEvent) {
    // A tick that arrives after Auto was unchecked stops the timer, even while there is no device.
    if (IsDlgButtonChecked(IDC_AUTO) != BST_CHECKED) {
        StopPoll();
        return;
    }
    // Nothing is read without a device or while reconnection runs; the base OnTimer is skipped
    // then as well.
    if (DeviceHandle() == KVL_NO_DEVICE || m_bAutoReconnect)
        return;
    // Only live DO and DI are polled; power-on and safe values are read at start, by Manual and
    // after their own writes.
    if (nIDEvent == TIMER_POLL) {
        RefreshDO();
        RefreshDI();
    }
    CKVLP7000S_BaseClass::OnTimer(nIDEvent);
}

// ---- DI timestamp log ---------------------------------------------------------------------

void CKVLP7199S_DIO::OnBnClickedBrowse() {
    const QString path = analog::ChooseTextLogPath(this, GetDlgItemText(IDC_PATH));
    // An empty path means the choice was cancelled, and the previous path stays.
    if (path.isEmpty())
        return;
    m_strSavePath = path;
    SetDlgItemText(IDC_PATH, path);
}

void CKVLP7199S_DIO::OnBnClickedSave() {
    if (IsDlgButtonChecked(IDC_SAVE) == BST_CHECKED) {
        // A second check while the log is already open does nothing.
        if (m_bSaving)
            return;
        // The path is taken from the edit, so a typed path works as well as one chosen with
        // Browse.
        m_strSavePath = GetDlgItemText(IDC_PATH);
        if (m_strSavePath.isEmpty()) {
            MessageBox(QStringLiteral("保存失败：请选择保存文件路径"));
            CheckDlgButton(IDC_SAVE, BST_UNCHECKED);
            return;
        }
        if (!m_log.Open(m_strSavePath)) {
            MessageBox(QStringLiteral("保存失败：打开文件对象出错"));
            CheckDlgButton(IDC_SAVE, BST_UNCHECKED);
            return;
        }
        m_bSaving = TRUE;
        // Browse stays disabled while logging, so the path cannot change under an open log.
        platform::EnableWindow(GetDlgItem(IDC_BROWSE), FALSE);
        return;
    }
    // Unchecking closes the log and frees Browse again.
    m_log.Close();
    m_bSaving = FALSE;
    platform::EnableWindow(GetDlgItem(IDC_BROWSE), TRUE);
}

void CKVLP7199S_DIO::StopLogOnError() {
    // Closed and reset before the message, so that no tick meanwhile writes
    // again or shows a second one.
    m_log.Close();
    m_bSaving = FALSE;
    // The box and Browse end up as they would after unchecking Save by hand.
    CheckDlgButton(IDC_SAVE, BST_UNCHECKED);
    platform::EnableWindow(GetDlgItem(IDC_BROWSE), TRUE);
    MessageBox(analog::CTextLog::WriteFailedText());
}
