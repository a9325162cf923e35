// Tab "IP/MAC过滤" of the device-information panel: the module's access
// filter (mode, eight IP and eight MAC entries with their enable masks), read
// each time the page is shown and written by "设 置".
#pragma once

#include "KVLP7000S_BaseClass.h"

#include <cstdint>

class CIPMACFilter : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 209;
    enum : int {
        IDC_GROUP = 2091,
        IDC_RADIO_NONE = 1290,
        IDC_RADIO_IP = 1065,
        IDC_RADIO_MAC = 1066,
        IDC_CHECK_FIRST = 1172,   // row 0's enable box; rows 1 to 7 follow
        IDC_IP_FIRST = 1067,      // row 0's IP address; rows 1 to 7 follow
        IDC_EDIT_MAC_FIRST = 1075,   // row 0's MAC address; rows 1 to 7 follow
        IDC_BUTTON_SET = 1129,
    };

    CIPMACFilter(_DEVICE_INFO info, CWnd* pParent = nullptr);
    ~CIPMACFilter() override;

    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnBnClickedFilterMode();
    void OnBnClickedSetFilter();

    // "aa-aa-aa-aa-aa-aa": six groups of one or two hexadecimal digits joined
    // by '-', blanks around the whole allowed.
    static bool ParseMac(const QString& text, BYTE out[6]);

    BYTE m_byIP[8][4] = {};
    BYTE m_byMAC[8][6] = {};
    uint16_t m_wMode = 0;
    uint16_t m_wIPEnable = 0;
    uint16_t m_wMACEnable = 0;

private:
    void ShowRowsAs(bool mac);
    // "设 置" only after the module's filter was read: a write sends all
    // entries, so it must start from what the module holds.
    bool m_bReadOk = false;
};
