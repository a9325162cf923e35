// Tab "定时数据发送" of the device-information panel: shows the module's timed
// sending settings (eight destinations with enable bits and the interval),
// read each time the page is shown.  The feature is not open: nothing on the
// page writes them.
#pragma once

#include "KVLP7000S_BaseClass.h"

#include <cstdint>

class CTcpSendData : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 210;
    enum : int {
        IDC_GROUP = 2101,
        IDC_CHECK_FIRST = 1188,   // destination 0's enable box; 1 to 7 follow
        IDC_IP_FIRST = 1291,      // destination 0's address; 1 to 7 follow
        IDC_EDIT_HOURS = 1026,
        IDC_EDIT_MINUTES = 1055,
        IDC_EDIT_SECONDS = 1299,
        IDC_EDIT_MILLISECONDS = 1300,
        IDC_BUTTON_SET = 1130,
        IDC_FRAME_INTERVAL = 2102,
        IDC_FRAME_BUTTON = 2103,
        IDC_FRAME_DESTINATIONS = 2104,
    };

    CTcpSendData(_DEVICE_INFO info, CWnd* pParent = nullptr);
    ~CTcpSendData() override;

    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;

    BYTE m_byIP[8][4] = {};
    uint16_t m_wInterval[4] = {};
    uint16_t m_wEnable = 0;
};
