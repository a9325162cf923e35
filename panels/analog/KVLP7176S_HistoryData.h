// The "历史值" page of the KVL-P7176S panel: the module's history maximum and
// minimum of each active input and of the average channel, read every
// second while the page is shown, each with a button that resets it.
#pragma once

#include "KVLP7000S_BaseClass.h"

class CKVLP7176S_HistoryData : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 238;
    enum : int {
        IDC_MAX_AVG = 1560, IDC_MAX_FIRST = 1561, IDC_MIN_AVG = 1569, IDC_MIN_FIRST = 1570,
        IDC_RANGE_FIRST = 1578, IDC_RANGE_AVG = 1586, IDC_RESET_MAX_AVG = 1587, IDC_RESET_MAX_FIRST = 1588,
        IDC_RESET_MIN_AVG = 1602, IDC_RESET_MIN_FIRST = 1603,
        // Boxes of the layout.
        IDC_FRAME_ROWS = 0x7190,
    };
    static constexpr int kChannels = 8;

    CKVLP7176S_HistoryData(_DEVICE_INFO info, const QString& strName, CWnd* pParent = nullptr);

    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    // WM_USER_REFRESHDATA: lParam -> the panel's eight range codes.
    LRESULT OnRefreshData(WPARAM wParam, LPARAM lParam);
    // WM_USER_CHANNELNUM: lParam the active channels.
    LRESULT OnChannelNum(WPARAM wParam, LPARAM lParam);
    // WM_USER_AVGRANGE: lParam the average channel's range code, -1 none.
    LRESULT OnAvgRange(WPARAM wParam, LPARAM lParam);
    void OnBnClickedResetMax(UINT id);
    void OnBnClickedResetMin(UINT id);

    int m_nChannelCount = kChannels;
    int m_nAvgRange = -1;
    BOOL m_bVisible = FALSE;

private:
    // The buttons, history types and edits of the maxima or the minima.
    struct ResetColumn {
        int avgButton, firstButton, avgType, type, avgEdit, firstEdit;
    };
    // Resets the history value of button id and empties its edit when that
    // worked.
    void Reset(const ResetColumn& column, UINT id);
    void EmptyAverageRow();
};
