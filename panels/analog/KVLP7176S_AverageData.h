// The "平均值" page of the KVL-P7176S panel: which active inputs count into
// the module's average channel, their ranges, and the average value, read
// every second.  Counted channels must share one range: a box whose range
// differs from the average's is refused.  A change of the average's range
// goes to the panel (WM_USER_AVGRANGE), which passes it on to the history
// page and the alarm display.
#pragma once

#include "KVLP7000S_BaseClass.h"

class CKVLP7176S_AverageData : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 237;
    enum : int {
        IDC_EDIT_AVERAGE = 1543, IDC_RANGE_FIRST = 1552, IDC_CHECK_FIRST = 1611,
        // Boxes of the layout.
        IDC_FRAME_TOP = 0x7180, IDC_GROUP_CHANNELS = 0x7181,
    };
    static constexpr int kChannels = 8;
    // What the average edit shows while no channel is counted.
    static constexpr const char* kNoAverage = "*****";

    // hPanelWnd: the panel, receiver of WM_USER_AVGRANGE.
    CKVLP7176S_AverageData(_DEVICE_INFO info, const QString& strName, HWND hPanelWnd, CWnd* pParent = nullptr);

    // WM_USER_REFRESHDATA: lParam -> the panel's eight range codes.
    LRESULT OnRefreshData(WPARAM wParam, LPARAM lParam);
    // WM_USER_CHANNELNUM: lParam the active channels.
    LRESULT OnChannelNum(WPARAM wParam, LPARAM lParam);
    void OnBnClickedAvgEnable(UINT id);

    static QString MismatchText();
    static QString NoChannelText();

    HWND m_hPanelWnd;
    int m_nChannelCount = kChannels;
    int m_nAvgRange = -1;
    int m_nLastAvgRange = -1;

private:
    void ShowNoAverage();
};
