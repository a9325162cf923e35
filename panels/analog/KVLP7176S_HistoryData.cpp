/*
 * Builds the history page: a registered template of nine rows (AI0..AI7, then the average), each
 * with a range edit, a maximum and a minimum edit and two reset buttons. It handles the panel's
 * refresh, channel-count and average-range messages. While the page is visible, each refresh shows
 * the passed channel ranges, reads the history maxima and minima of the active channels plus the
 * average channel, and writes them as text in p7176's display type. The average row uses the range
 * last received through WM_USER_AVGRANGE and stays empty while that range is -1. Reset clicks map
 * a button id to a channel or to the average, and empty its edit after a successful reset.
 */
#include "KVLP7176S_HistoryData.h"

#include "Conversions.h"
#include "KVLP7176S_Display.h"

#include <dialog.h>
#include <usermsg.h>

#include <vector>

using platform::C;
using platform::Ctl;
namespace ctl = platform::ctl;
using Self = CKVLP7176S_HistoryData;

namespace {

// History types of AIResetHistValue_Ex.
constexpr int kResetMax = 1, kResetMin = 2, kResetAvgMax = 3, kResetAvgMin = 4;

platform::DlgTemplate MakeTemplate() {
    std::vector<platform::DlgControl> c{
        C(Self::IDC_FRAME_ROWS, Ctl::Frame).at(0, 0),
        C(IDC_STATIC, Ctl::Static, "量程").at(0, 1).in(Self::IDC_FRAME_ROWS),
        C(IDC_STATIC, Ctl::Static, "最大值").at(0, 2).in(Self::IDC_FRAME_ROWS),
        C(IDC_STATIC, Ctl::Static, "最大值复位").at(0, 3).in(Self::IDC_FRAME_ROWS),
        C(IDC_STATIC, Ctl::Static, "最小值").at(0, 4).in(Self::IDC_FRAME_ROWS),
        C(IDC_STATIC, Ctl::Static, "最小值复位").at(0, 5).in(Self::IDC_FRAME_ROWS),
    };
    // Each call appends one grid row of six controls, in the same column order as the headings of
    // row 0.
    auto row = [&c](int r, const QString& label, int range, int max, int resetMax, int min, int resetMin) {
        c.push_back(C(IDC_STATIC, Ctl::Static, label).at(r, 0).in(Self::IDC_FRAME_ROWS));
        c.push_back(C(range, Ctl::Edit).at(r, 1).in(Self::IDC_FRAME_ROWS).style(ctl::ReadOnly));
        c.push_back(C(max, Ctl::Edit).at(r, 2).in(Self::IDC_FRAME_ROWS));
        c.push_back(C(resetMax, Ctl::Button, "复位").at(r, 3).in(Self::IDC_FRAME_ROWS));
        c.push_back(C(min, Ctl::Edit).at(r, 4).in(Self::IDC_FRAME_ROWS));
        c.push_back(C(resetMin, Ctl::Button, "复位").at(r, 5).in(Self::IDC_FRAME_ROWS));
    };
    for (int k = 0; k < Self::kChannels; ++k)
        row(k + 1, QStringLiteral("AI%1").arg(k), Self::IDC_RANGE_FIRST + k, Self::IDC_MAX_FIRST + k,
            Self::IDC_RESET_MAX_FIRST + k, Self::IDC_MIN_FIRST + k, Self::IDC_RESET_MIN_FIRST + k);
    // The average row is drawn last on screen (row 9), although its ids sit just before each
    // channel block.
    row(Self::kChannels + 1, QStringLiteral("平均值"), Self::IDC_RANGE_AVG, Self::IDC_MAX_AVG, Self::IDC_RESET_MAX_AVG,
        Self::IDC_MIN_AVG, Self::IDC_RESET_MIN_AVG);
    return platform::DlgTemplate(Self::IDD, QString(), std::move(c)).fill();
}

const bool kTemplate = platform::RegisterDialogTemplate(MakeTemplate());

}  // namespace

CKVLP7176S_HistoryData::CKVLP7176S_HistoryData(_DEVICE_INFO info, const QString& strName, CWnd* pParent)
    : CKVLP7000S_BaseClass(IDD, info, strName, FALSE, pParent, nullptr) {
    OnMessage(WM_USER_REFRESHDATA, &Self::OnRefreshData);
    OnMessage(WM_USER_CHANNELNUM, &Self::OnChannelNum);
    OnMessage(WM_USER_AVGRANGE, &Self::OnAvgRange);
    // The average's button first, then the channels' (ids consecutive).
    OnNotifyRange(BN_CLICKED, IDC_RESET_MAX_AVG, IDC_RESET_MAX_FIRST + kChannels - 1, &Self::OnBnClickedResetMax);
    // Minima use the same layout: IDC_RESET_MIN_AVG is 1602 and channel k is 1603 + k, so the
    // range covers 1602..1610.
    OnNotifyRange(BN_CLICKED, IDC_RESET_MIN_AVG, IDC_RESET_MIN_FIRST + kChannels - 1, &Self::OnBnClickedResetMin);
}

void CKVLP7176S_HistoryData::OnShowWindow(BOOL bShow, UINT nStatus) {
    CKVLP7000S_BaseClass::OnShowWindow(bShow, nStatus);
    // m_bVisible gates OnRefreshData; it starts FALSE, so nothing is read until the page is first
    // shown.
    m_bVisible = bShow ? TRUE : FALSE;
}

LRESULT CKVLP7176S_HistoryData::OnChannelNum(WPARAM, LPARAM lParam) {
    m_nChannelCount = p7176::ClampChannelCount(lParam);
    // The range, maximum and minimum edits of inactive rows are emptied, and both reset columns
    // follow the same enabled state.
    p7176::EnableRows(this, m_nChannelCount, {IDC_RANGE_FIRST, IDC_MAX_FIRST, IDC_MIN_FIRST},
                      {IDC_RESET_MAX_FIRST, IDC_RESET_MIN_FIRST});
    return 1;
}

void CKVLP7176S_HistoryData::EmptyAverageRow() {
    for (int id : {IDC_MAX_AVG, IDC_MIN_AVG, IDC_RANGE_AVG})
        SetDlgItemText(id, QString());
}

LRESULT CKVLP7176S_HistoryData::OnAvgRange(WPARAM, LPARAM lParam) {
    // The range is stored before the row is redrawn so that later refreshes use it too; -1 empties
    // the whole average row.
    m_nAvgRange = static_cast<int>(lParam);
    if (m_nAvgRange == -1)
        EmptyAverageRow();
    else
        SetDlgItemText(IDC_RANGE_AVG, RangeCodeToText(m_nAvgRange));
    return 1;
}

LRESULT CKVLP7176S_HistoryData::OnRefreshData(WPARAM, LPARAM lParam) {
    if (DeviceHandle() == KVL_NO_DEVICE)
        return 0;
    // A hidden page returns 1 without calling the module.
    if (!m_bVisible)
        return 1;
    const int count = m_nChannelCount;
    // The channel range texts are shown first; null means no ranges were passed or count is 0, and
    // then nothing else on the page is updated.
    const int32_t* ranges = p7176::ShowRanges(this, lParam, count, IDC_RANGE_FIRST);
    if (!ranges)
        return 1;
    // Entry 0 the average channel, k + 1 channel k.
    uint16_t maxima[kChannels + 1] = {};
    uint16_t minima[kChannels + 1] = {};
    // Channels 0..count-1 are requested, so with count 3 the code then uses entries 0..3. If
    // either read fails, 0 is returned and every edit keeps its previous text.
    if (AIReadHistData_Ex(reinterpret_cast<short*>(maxima), 1, 0, count - 1) < 1 ||
        AIReadHistData_Ex(reinterpret_cast<short*>(minima), 2, 0, count - 1) < 1)
        return 0;
    const int type = p7176::g_nDisplayType;
    if (m_nAvgRange == -1) {
        EmptyAverageRow();
    } else {
        SetDlgItemText(IDC_RANGE_AVG, RangeCodeToText(m_nAvgRange));
        QString max, min;
        // Both texts must convert before either average edit is written; for another display type,
        // the average edits keep their old text.
        if (p7176::CodeText(type, m_nAvgRange, maxima[0], &max) &&
            p7176::CodeText(type, m_nAvgRange, minima[0], &min)) {
            SetDlgItemText(IDC_MAX_AVG, max);
            SetDlgItemText(IDC_MIN_AVG, min);
        }
    }
    for (int k = 0; k < count; ++k) {
        QString max, min;
        // Channel results are not checked: for another display type, max and min stay empty and
        // the channel edits are cleared.
        p7176::CodeText(type, ranges[k], maxima[k + 1], &max);
        p7176::CodeText(type, ranges[k], minima[k + 1], &min);
        SetDlgItemText(IDC_MAX_FIRST + k, max);
        SetDlgItemText(IDC_MIN_FIRST + k, min);
    }
    return 1;
}

void CKVLP7176S_HistoryData::Reset(const ResetColumn& column, UINT id) {
    if (DeviceHandle() == KVL_NO_DEVICE)
        return;
    // Example: a click on IDC_RESET_MAX_FIRST + 2 (1590) gives k = 2; a click on IDC_RESET_MAX_AVG
    // (1587) gives k = -1 but sets average, so the reset uses the average's type at index 0.
    const int k = static_cast<int>(id) - column.firstButton;
    const bool average = static_cast<int>(id) == column.avgButton;
    // Channel buttons are bounded by kChannels here, not by m_nChannelCount.
    if (!average && (k < 0 || k >= kChannels))
        return;
    // The edit is emptied only when the module reports 1 or more; the next visible refresh fills
    // it again.
    if (AIResetHistValue_Ex(average ? column.avgType : column.type, average ? 0 : k) >= 1)
        SetDlgItemText(average ? column.avgEdit : column.firstEdit + k, QString());
}

void CKVLP7176S_HistoryData::OnBnClickedResetMax(UINT id) {
    // The arguments follow ResetColumn's field order: average button, first channel button,
    // average type, channel type, average edit, first channel edit.
    Reset({IDC_RESET_MAX_AVG, IDC_RESET_MAX_FIRST, kResetAvgMax, kResetMax, IDC_MAX_AVG, IDC_MAX_FIRST}, id);
}

void CKVLP7176S_HistoryData::OnBnClickedResetMin(UINT id) {
    Reset({IDC_RESET_MIN_AVG, IDC_RESET_MIN_FIRST, kResetAvgMin, kResetMin, IDC_MIN_AVG, IDC_MIN_FIRST}, id);
}
