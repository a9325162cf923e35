/*
 * Builds and runs the average page: a registered dialog template with one row per channel (label,
 * count-in box, read-only range edit), handlers for the panel's refresh and channel-count
 * messages, and one click handler for all the boxes. Each refresh reads the module's count-in
 * flags and shows the ranges the panel passed. It takes the range of the last counted channel as
 * the average's range and shows the average in p7176's display type. A click writes one channel's
 * flag and refuses a channel whose range text differs from the average's. A changed range goes to
 * the panel window as WM_USER_AVGRANGE, and m_nLastAvgRange keeps refreshes from repeating the
 * same value.
 */
#include "KVLP7176S_AverageData.h"

#include "Conversions.h"
#include "KVLP7176S_Display.h"
#include "PagesDeviceCall.h"

#include <dialog.h>
#include <usermsg.h>

#include <vector>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7176S_AverageData;

namespace {

// Row 0 of the group holds the column headings and row k + 1 holds channel AIk, so channel k's box
// and range ids are IDC_CHECK_FIRST + k and IDC_RANGE_FIRST + k, the same offsets the handlers
// subtract.
platform::DlgTemplate MakeTemplate() {
    std::vector<platform::DlgControl> c{
        C(Self::IDC_FRAME_TOP, Ctl::Frame).at(0, 0),
        C(IDC_STATIC, Ctl::Static, "平均值").at(0, 0).in(Self::IDC_FRAME_TOP),
        C(Self::IDC_EDIT_AVERAGE, Ctl::Edit).at(0, 1).in(Self::IDC_FRAME_TOP).style(ctl::ReadOnly),
        C(Self::IDC_GROUP_CHANNELS, Ctl::Group, "平均值通道设置").at(1, 0),
        C(IDC_STATIC, Ctl::Static, "计入平均值").at(0, 1).in(Self::IDC_GROUP_CHANNELS),
        C(IDC_STATIC, Ctl::Static, "量程").at(0, 2).in(Self::IDC_GROUP_CHANNELS),
    };
    for (int k = 0; k < Self::kChannels; ++k) {
        const int r = k + 1;
        c.push_back(C(IDC_STATIC, Ctl::Static, QStringLiteral("AI%1").arg(k)).at(r, 0).in(Self::IDC_GROUP_CHANNELS));
        c.push_back(C(Self::IDC_CHECK_FIRST + k, Ctl::Check).at(r, 1).in(Self::IDC_GROUP_CHANNELS));
        c.push_back(
            C(Self::IDC_RANGE_FIRST + k, Ctl::Edit).at(r, 2).in(Self::IDC_GROUP_CHANNELS).style(ctl::ReadOnly));
    }
    c.push_back(C(IDC_STATIC, Ctl::Static, "注：使能计入平均值的通道必须保证量程一致。").at(2, 0));
    return platform::DlgTemplate(Self::IDD, QString(), std::move(c)).fill();
}

// Registration runs during static initialisation of this file; the bool exists only so that the
// call runs.
const bool kTemplate = platform::RegisterDialogTemplate(MakeTemplate());

}  // namespace

// The panel window handle is kept so that range changes can be sent back to it; m_nChannelCount
// starts at all kChannels until WM_USER_CHANNELNUM narrows it.
CKVLP7176S_AverageData::CKVLP7176S_AverageData(_DEVICE_INFO info, const QString& strName, HWND hPanelWnd,
                                               CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, strName, FALSE, pParent, nullptr), m_hPanelWnd(hPanelWnd) {
    OnMessage(WM_USER_REFRESHDATA, &Self::OnRefreshData);
    OnMessage(WM_USER_CHANNELNUM, &Self::OnChannelNum);
    // One handler serves every box and receives the clicked id, for example IDC_CHECK_FIRST + 3
    // for AI3.
    OnNotifyRange(BN_CLICKED, IDC_CHECK_FIRST, IDC_CHECK_FIRST + kChannels - 1, &Self::OnBnClickedAvgEnable);
}

QString CKVLP7176S_AverageData::MismatchText() {
    return QStringLiteral("警告：计算平均值通道量程必须一致！使能无效。");
}

QString CKVLP7176S_AverageData::NoChannelText() { return QStringLiteral("通道使能出错：未找到匹配通道信息"); }

LRESULT CKVLP7176S_AverageData::OnChannelNum(WPARAM, LPARAM lParam) {
    // An lParam of 12 becomes 8 and one of -2 becomes 0; rows at or past the count are disabled,
    // their range edits emptied and their boxes cleared.
    m_nChannelCount = p7176::ClampChannelCount(lParam);
    p7176::EnableRows(this, m_nChannelCount, {IDC_RANGE_FIRST}, {IDC_CHECK_FIRST});
    return 1;
}

void CKVLP7176S_AverageData::ShowNoAverage() {
    // -1 is the no-average value that the panel and the history page also use; setting it here
    // lets the next refresh report -1 once through its comparison with m_nLastAvgRange.
    m_nAvgRange = -1;
    SetDlgItemText(IDC_EDIT_AVERAGE, QString::fromLatin1(kNoAverage));
}

LRESULT CKVLP7176S_AverageData::OnRefreshData(WPARAM, LPARAM lParam) {
    // Returns 0 only when there is no device, and 1 on every other path, including the early
    // returns below.
    if (DeviceHandle() == KVL_NO_DEVICE)
        return 0;
    // lParam points to the panel's range codes, one int32 per channel; only the first count
    // entries are read.
    const auto* ranges = reinterpret_cast<const int32_t*>(lParam);
    const int count = m_nChannelCount;
    if (!ranges || count <= 0)
        return 1;
    unsigned char enables[kChannels] = {};
    // Flags are read for channels 0..count-1 only; if that read fails, nothing on the page
    // changes, not even the range texts.
    if (AIGetEnableForAvg(enables, 0, count - 1) < 1)
        return 1;
    bool counted = false;
    // Example: with count 4, flags 1,0,1,0 and ranges 9,9,9,11, channels 0 and 2 are counted and
    // m_nAvgRange ends at channel 2's code 9.
    for (int k = 0; k < count; ++k) {
        SetDlgItemText(IDC_RANGE_FIRST + k, RangeCodeToText(ranges[k]));
        CheckDlgButton(IDC_CHECK_FIRST + k, enables[k] ? BST_CHECKED : BST_UNCHECKED);
        if (enables[k] != 0) {
            m_nAvgRange = ranges[k];  // the last counted channel's range stands
            counted = true;
        }
    }
    if (counted) {
        uint16_t raw = 0;
        QString text;
        // The unsigned code is read through a short pointer. If the read fails, the edit keeps its
        // previous text; for a display type other than engineering or raw code, the edit is
        // emptied.
        if (AIReadData_Avg(reinterpret_cast<short*>(&raw)) >= 1) {
            if (!p7176::CodeText(p7176::g_nDisplayType, m_nAvgRange, raw, &text))
                text.clear();
            SetDlgItemText(IDC_EDIT_AVERAGE, text);
        }
    } else {
        ShowNoAverage();
    }
    // Comparing with the last reported value means the panel hears each change once rather than on
    // every refresh.
    if (m_nAvgRange != m_nLastAvgRange) {
        ::SendMessage(m_hPanelWnd, WM_USER_AVGRANGE, 0, m_nAvgRange);
        m_nLastAvgRange = m_nAvgRange;
    }
    return 1;
}

void CKVLP7176S_AverageData::OnBnClickedAvgEnable(UINT id) {
    // By the time this runs the box already shows its new state, so nowSet is what the user asked
    // for and the opposite is what it showed before.
    const bool nowSet = IsDlgButtonChecked(static_cast<int>(id)) == BST_CHECKED;
    if (DeviceHandle() == KVL_NO_DEVICE) {
        // Nothing can be written: the box shows what it showed.
        CheckDlgButton(static_cast<int>(id), nowSet ? BST_UNCHECKED : BST_CHECKED);
        return;
    }
    const int k = static_cast<int>(id) - IDC_CHECK_FIRST;
    // A click on a row at or past m_nChannelCount only shows the no-channel message; the box is
    // left as it is.
    if (k < 0 || k >= m_nChannelCount) {
        MessageBox(NoChannelText());
        return;
    }
    if (!nowSet) {
        // The channel leaves the average.
        if (AISetEnableForAvg(k, 0) < 1) {
            // If the module refuses, the box is checked again so that it matches the module.
            CheckDlgButton(static_cast<int>(id), BST_CHECKED);
            return;
        }
        unsigned char enables[kChannels] = {};
        // All flags are read again through pages::Call with the page's device record; if any
        // channel is still counted, the average's range and the panel are left as they were.
        if (pages::Call(m_DeviceInfo, &KVLP7000S_AIGetEnableForAvg, enables, 0, m_nChannelCount - 1) < 1)
            return;
        for (int ch = 0; ch < m_nChannelCount; ++ch)
            if (enables[ch] != 0)
                return;
        // The last counted channel is gone. The page shows the placeholder, the panel gets -1
        // directly, and m_nLastAvgRange is set so that the next refresh does not send -1 again.
        ShowNoAverage();
        ::SendMessage(m_hPanelWnd, WM_USER_AVGRANGE, 0, -1);
        m_nLastAvgRange = -1;
        return;
    }
    // The channel joins the average: only with the average's range.
    if (m_nAvgRange != -1 && GetDlgItemText(IDC_RANGE_FIRST + k) != RangeCodeToText(m_nAvgRange)) {
        MessageBox(MismatchText());
        CheckDlgButton(static_cast<int>(id), BST_UNCHECKED);
        return;
    }
    if (AISetEnableForAvg(k, 1) < 1) {
        CheckDlgButton(static_cast<int>(id), BST_UNCHECKED);
        return;
    }
    int codes[kChannels] = {};
    // If this read fails, the flag stays written on the module while m_nAvgRange and the panel are
    // not updated.
    if (AIGetRange(codes, k, k) < 1)
        return;
    m_nAvgRange = codes[k];
    // m_nLastAvgRange stays: the next refresh reports this range once more.
    ::SendMessage(m_hPanelWnd, WM_USER_AVGRANGE, 0, m_nAvgRange);
}
