// Main panel of a module that the search found but could not connect: sets
// the module's IP address, mask and gateway by its MAC address (UDP
// broadcast).  After a success the module leaves the tree and the panel area
// searches again, so that the module is listed under its new address.
#pragma once

#include "KVLP7000S_BaseClass.h"

class CNetWorkSetting : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 218;
    enum : int {
        IDC_EDIT_MAC = 1029,
        IDC_IP_ADDRESS = 1002,
        IDC_IP_MASK = 1333,
        IDC_IP_GATEWAY = 1334,
        IDC_BUTTON_SET = 1130,
        IDC_FRAME_FIELDS = 1990,   // the fields' frame
    };

    explicit CNetWorkSetting(const _DEVICE_INFO* info, QWidget* pParent = nullptr);

    // Proposes the module's address, its gateway ".1" and the mask
    // 255.255.255.0 each time the panel is shown or hidden.
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    // "设  置"
    void OnSet();

    int m_nUdpPort;
    char m_szIP[16] = {};
    char m_szMAC[18] = {};
    char m_szMask[16] = {};
    char m_szGateway[16] = {};
};
