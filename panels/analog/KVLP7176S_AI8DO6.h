// The "功能" page of the KVL-P7176S panel: the range and value of each active
// input, read when the panel asks (every acquisition period), and the six
// digital outputs with their power-on and safe values as bitmap buttons
// (a pressed button is 0, a released one 1), re-read every second.
//
// It is the module's marked panel: its failed device calls count towards the
// automatic reconnection, which runs from it.  It reads the inputs also
// while hidden, for the panel's log; what it read goes back to the panel as
// WM_USER_SAVEDATA while the panel saves.
#pragma once

#include "KVLP7000S_BaseClass.h"

class CKVLP7176S_AI8DO6 : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 240;
    enum : int {
        IDC_VALUE_FIRST = 1508, IDC_OUTPUT_FIRST = 1518, IDC_POWERON_FIRST = 1526, IDC_RANGE_FIRST = 1534,
        IDC_SAFE_FIRST = 1544, IDC_LEGEND_ON = 1619, IDC_LEGEND_OFF = 1620, IDC_LEGEND_UNKNOWN = 1621,
        // Boxes of the layout.
        IDC_GROUP_AI = 0x7170, IDC_GROUP_DO = 0x7171, IDC_FRAME_LEGEND = 0x7172,
    };
    static constexpr int kChannels = 8;
    static constexpr int kOutputs = 6;

    // hPanelWnd: the panel, receiver of WM_USER_SAVEDATA.
    CKVLP7176S_AI8DO6(_DEVICE_INFO info, const QString& strName, HWND hPanelWnd, CWnd* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    // WM_USER_REFRESHDATA: wParam the panel's saving flag, lParam -> the
    // panel's eight range codes.  0 without a device, else 1.
    LRESULT OnRefreshData(WPARAM wParam, LPARAM lParam);
    // WM_USER_REFRESHDO: the outputs, power-on and safe values again.
    LRESULT OnRefreshDO(WPARAM wParam, LPARAM lParam);
    // WM_USER_CHANNELNUM: lParam the active channels.
    LRESULT OnChannelNum(WPARAM wParam, LPARAM lParam);

    void OnBnClickedOutput(UINT id);
    void OnBnClickedPowerOn(UINT id);
    void OnBnClickedSafe(UINT id);

    BOOL m_bVisible = TRUE;
    HWND m_hPanelWnd;
    int m_nChannelCount = kChannels;

private:
    enum class Column { Output, PowerOn, Safe };
    // A click on button id of a column: writes the value the button shows
    // now, or puts the button back when it cannot.
    void WriteOutput(UINT id, int firstId, Column column);
    // Shows a column read from the module.
    void ShowColumn(int firstId, const unsigned char* values);
};
