/*
 * The "功能" page of the KVL-P7176S panel. Its dialog layout is built once and registered when this
 * file is statically initialised. The constructor wires the refresh, DO and channel-count messages
 * and the three DO button columns. OnChannelNum sets m_nChannelCount, and OnRefreshData then reads
 * only that many inputs, shows them, and, while the panel saves, sends the values back to
 * m_hPanelWnd. OnRefreshDO re-reads the output, power-on and safe columns, and a click goes
 * through WriteOutput, which keeps the new button state only when the module accepts the write.
 */
#include "KVLP7176S_AI8DO6.h"

#include "Conversions.h"
#include "KVLP7176S_Display.h"
#include "digital/DigitalCommon.h"

#include <dialog.h>
#include <images.h>
#include <usermsg.h>

#include <algorithm>
#include <vector>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7176S_AI8DO6;
using digital::Led;

namespace {

// Grid layout: the AI group has a header row 0 and rows 1 to 8, each with a label, a read-only
// range edit and a value edit. The DO group has rows 1 to 6 of three LED check buttons, and the
// legend frame sits at row kOutputs + 1 (7), under the last output row.
platform::DlgTemplate MakeTemplate() {
    std::vector<platform::DlgControl> c{
        C(Self::IDC_GROUP_AI, Ctl::Group, "AI").at(0, 0),
        C(IDC_STATIC, Ctl::Static, "量程").at(0, 1).in(Self::IDC_GROUP_AI),
        C(IDC_STATIC, Ctl::Static, "实时值").at(0, 2).in(Self::IDC_GROUP_AI),
        C(Self::IDC_GROUP_DO, Ctl::Group, "DO 控制").at(0, 1),
        C(IDC_STATIC, Ctl::Static, "输出").at(0, 1).in(Self::IDC_GROUP_DO),
        C(IDC_STATIC, Ctl::Static, "上电值").at(0, 2).in(Self::IDC_GROUP_DO),
        C(IDC_STATIC, Ctl::Static, "安全值").at(0, 3).in(Self::IDC_GROUP_DO),
    };
    for (int k = 0; k < Self::kChannels; ++k) {
        const int r = k + 1;
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("AI%1").arg(k)).at(r, 0).in(Self::IDC_GROUP_AI));
        c.push_back(C(Self::IDC_RANGE_FIRST + k, Ctl::Edit).at(r, 1).in(Self::IDC_GROUP_AI).style(ctl::ReadOnly));
        c.push_back(C(Self::IDC_VALUE_FIRST + k, Ctl::Edit).at(r, 2).in(Self::IDC_GROUP_AI));
    }
    for (int k = 0; k < Self::kOutputs; ++k) {
        const int r = k + 1;
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("DO%1").arg(k)).at(r, 0).in(Self::IDC_GROUP_DO));
        // The column order matches the header texts in columns 1 to 3, and each button's id is its
        // column's first id + k.
        const int firsts[] = {Self::IDC_OUTPUT_FIRST, Self::IDC_POWERON_FIRST, Self::IDC_SAFE_FIRST};
        for (int col = 0; col < 3; ++col)
            c.push_back(C(firsts[col] + k, Ctl::Check).at(r, col + 1).in(Self::IDC_GROUP_DO)
                            .style(ctl::PushLike | ctl::Bitmap).image(platform::IDB_LED_UNKNOWN));
    }
    const auto legend = {
        C(Self::IDC_FRAME_LEGEND, Ctl::Frame).at(Self::kOutputs + 1, 0, 1, 4).in(Self::IDC_GROUP_DO),
        C(Self::IDC_LEGEND_ON, Ctl::Button, "高").at(0, 0).in(Self::IDC_FRAME_LEGEND)
            .style(ctl::Bitmap).image(platform::IDB_LED_ON),
        C(IDC_STATIC, Ctl::Static, "高(On)").at(0, 1).in(Self::IDC_FRAME_LEGEND),
        C(Self::IDC_LEGEND_OFF, Ctl::Button, "低").at(0, 2).in(Self::IDC_FRAME_LEGEND)
            .style(ctl::Bitmap).image(platform::IDB_LED_OFF),
        C(IDC_STATIC, Ctl::Static, "低(Off)").at(0, 3).in(Self::IDC_FRAME_LEGEND),
        C(Self::IDC_LEGEND_UNKNOWN, Ctl::Button, "无效").at(0, 4).in(Self::IDC_FRAME_LEGEND)
            .style(ctl::Bitmap).image(platform::IDB_LED_UNKNOWN),
        C(IDC_STATIC, Ctl::Static, "无效").at(0, 5).in(Self::IDC_FRAME_LEGEND),
    };
    c.insert(c.end(), legend.begin(), legend.end());
    return platform::DlgTemplate(Self::IDD, QString(), std::move(c)).fill();
}

// The call runs during static initialisation of this file, so the template is registered under IDD
// before main runs.
const bool kTemplate = platform::RegisterDialogTemplate(MakeTemplate());

}  // namespace

// Each button range covers six ids, e.g. outputs 1518..1523, power-on 1526..1531 and safe
// 1544..1549, so none overlaps the range edits (1534..1541) or the value edits (1508..1515).
CKVLP7176S_AI8DO6::CKVLP7176S_AI8DO6(_DEVICE_INFO info, const QString& strName, HWND hPanelWnd, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, strName, TRUE, pParent, nullptr), m_hPanelWnd(hPanelWnd) {
    OnMessage(WM_USER_REFRESHDATA, &Self::OnRefreshData);
    OnMessage(WM_USER_REFRESHDO, &Self::OnRefreshDO);
    OnMessage(WM_USER_CHANNELNUM, &Self::OnChannelNum);
    OnNotifyRange(BN_CLICKED, IDC_OUTPUT_FIRST, IDC_OUTPUT_FIRST + kOutputs - 1, &Self::OnBnClickedOutput);
    OnNotifyRange(BN_CLICKED, IDC_POWERON_FIRST, IDC_POWERON_FIRST + kOutputs - 1, &Self::OnBnClickedPowerOn);
    OnNotifyRange(BN_CLICKED, IDC_SAFE_FIRST, IDC_SAFE_FIRST + kOutputs - 1, &Self::OnBnClickedSafe);
}

BOOL CKVLP7176S_AI8DO6::OnInitDialog() {
    CKVLP7000S_BaseClass::OnInitDialog();
    digital::SetLed(GetDlgItem(IDC_LEGEND_ON), Led::On, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    digital::SetLed(GetDlgItem(IDC_LEGEND_OFF), Led::Off, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    digital::SetLed(GetDlgItem(IDC_LEGEND_UNKNOWN), Led::Unknown, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    // All 18 column buttons start as Unknown until the first OnRefreshDO shows what the module
    // holds.
    for (int first : {IDC_OUTPUT_FIRST, IDC_POWERON_FIRST, IDC_SAFE_FIRST})
        for (int k = 0; k < kOutputs; ++k)
            digital::SetLed(GetDlgItem(first + k), Led::Unknown, m_hBmpOn, m_hBmpOff, m_hBmpUnknown);
    return TRUE;
}

void CKVLP7176S_AI8DO6::OnShowWindow(BOOL bShow, UINT nStatus) {
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
    // OnRefreshData reads this flag to skip writing the value boxes while the page is hidden.
    m_bVisible = bShow ? TRUE : FALSE;
}

LRESULT CKVLP7176S_AI8DO6::OnChannelNum(WPARAM, LPARAM lParam) {
    // The range and value columns of rows beyond the count are disabled by EnableRows.
    m_nChannelCount = p7176::ClampChannelCount(lParam);
    p7176::EnableRows(this, m_nChannelCount, {IDC_RANGE_FIRST, IDC_VALUE_FIRST});
    return 1;
}

// ---- Inputs -------------------------------------------------------------------------

LRESULT CKVLP7176S_AI8DO6::OnRefreshData(WPARAM wParam, LPARAM lParam) {
    if (DeviceHandle() == KVL_NO_DEVICE)
        return 0;
    const int count = m_nChannelCount;
    const int32_t* ranges = p7176::ShowRanges(this, lParam, count, IDC_RANGE_FIRST);
    // Without range codes nothing is read. The result is still 1, since 0 is kept for "no device".
    if (!ranges)
        return 1;

    // Entry 0 the average channel, k + 1 channel k; channels beyond the
    // active ones stay 0.
    uint16_t raw[kChannels + 1] = {};
    // Reads channels 0..count-1. The module's codes are unsigned 16-bit, so the short buffer is
    // only a view of raw.
    if (AIReadData_Ex(reinterpret_cast<short*>(raw), 0, count - 1) < 1)
        return 1;
    // Zeroed so that the average entry and inactive channels go to the log as 0.
    float values[kChannels + 1] = {};
    // Hidden, the page reads only for the panel's log.
    if (!m_bVisible && wParam == 0)
        return 1;
    // Read once, so every box and the saved line of this refresh use the same display type.
    const int type = p7176::g_nDisplayType;
    for (int k = 0; k < count; ++k) {
        QString text;
        if (type == DISPLAY_ENGINEERING) {
            // Three decimals whatever the range's own format; a range
            // without conversion gives 0.
            float value = 0.0f;
            CodeToValueText(ranges[k], raw[k + 1], &value, nullptr);
            values[k + 1] = value;
            text = QString::asprintf("%0.3f", static_cast<double>(value));
        } else if (type == DISPLAY_RAWCODE) {
            // The code is shown unsigned: 0xFFFF gives "65535". Any other display type leaves text
            // empty and blanks the box.
            text = QString::asprintf("%d", raw[k + 1]);
        }
        if (m_bVisible)
            SetDlgItemText(IDC_VALUE_FIRST + k, text);
    }
    // A non-zero wParam means the panel is saving. SendMessage waits for the panel, so the local
    // arrays stay valid while it writes its line. Both arrays have kChannels + 1 entries.
    if (wParam != 0) {
        if (type == DISPLAY_ENGINEERING)
            ::SendMessage(m_hPanelWnd, WM_USER_SAVEDATA, DISPLAY_ENGINEERING, reinterpret_cast<LPARAM>(values));
        else
            ::SendMessage(m_hPanelWnd, WM_USER_SAVEDATA, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(raw));
    }
    return 1;
}

// ---- Outputs ------------------------------------------------------------------------

void CKVLP7176S_AI8DO6::ShowColumn(int firstId, const unsigned char* values) {
    // A value of 0 checks the button and shows the Off LED; any non-zero value unchecks it and
    // shows On.
    for (int k = 0; k < kOutputs; ++k) {
        // Pressed is 0, released 1.
        CheckDlgButton(firstId + k, values[k] == 0 ? BST_CHECKED : BST_UNCHECKED);
        digital::SetLed(GetDlgItem(firstId + k), values[k] != 0 ? Led::On : Led::Off, m_hBmpOn, m_hBmpOff,
                        m_hBmpUnknown);
    }
}

LRESULT CKVLP7176S_AI8DO6::OnRefreshDO(WPARAM, LPARAM) {
    unsigned char values[kOutputs] = {};
    // Each column is read on its own. A column whose read fails keeps what it showed before.
    if (DOGetValue(values, 0, kOutputs - 1) >= 1)
        ShowColumn(IDC_OUTPUT_FIRST, values);
    std::fill(std::begin(values), std::end(values), 0);
    if (DOGetPowerOnValue(values, 0, kOutputs - 1) >= 1)
        ShowColumn(IDC_POWERON_FIRST, values);
    std::fill(std::begin(values), std::end(values), 0);
    if (DOGetSafeValue(values, 0, kOutputs - 1) >= 1)
        ShowColumn(IDC_SAFE_FIRST, values);
    return 1;
}

void CKVLP7176S_AI8DO6::WriteOutput(UINT id, int firstId, Column column) {
    // The index is the button's offset in its column, e.g. id 1528 with first id 1526 gives output
    // 2.
    const int k = static_cast<int>(id) - firstId;
    if (k < 0 || k >= kOutputs)
        return;
    // The button has changed already; the module decides whether it stays.
    const bool pressed = IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED;
    // The click has already toggled the button, so its previous state is the opposite of the
    // current one.
    const UINT before = pressed ? BST_UNCHECKED : BST_CHECKED;
    if (DeviceHandle() == KVL_NO_DEVICE) {
        CheckDlgButton(static_cast<int>(id), before);
        return;
    }
    const int value = pressed ? 0 : 1;
    int result = 0;
    if (column == Column::Output) {
        result = DOSetValue_Line(value, k);
    } else {
        unsigned char values[kOutputs] = {};
        values[k] = static_cast<unsigned char>(value);
        // Power-on and safe are written as the one-entry range k..k, so only values[k] matters.
        result = column == Column::PowerOn ? DOSetPowerOnValue(values, k, k) : DOSetSafeValue(values, k, k);
    }
    // A failed write puts the button back, so the display keeps what the module holds.
    if (result < 1) {
        CheckDlgButton(static_cast<int>(id), before);
        return;
    }
    digital::SetLed(GetDlgItem(static_cast<int>(id)), value ? Led::On : Led::Off, m_hBmpOn, m_hBmpOff,
                    m_hBmpUnknown);
}

// The three handlers differ only in their column's first id and kind.
void CKVLP7176S_AI8DO6::OnBnClickedOutput(UINT id) { WriteOutput(id, IDC_OUTPUT_FIRST, Column::Output); }

void CKVLP7176S_AI8DO6::OnBnClickedPowerOn(UINT id) { WriteOutput(id, IDC_POWERON_FIRST, Column::PowerOn); }

void CKVLP7176S_AI8DO6::OnBnClickedSafe(UINT id) { WriteOutput(id, IDC_SAFE_FIRST, Column::Safe); }
