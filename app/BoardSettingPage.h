// Tab "板卡设置" of the device-information panel: the module's UDP search
// port and TCP idle time-out, its password, calibration, restart and factory
// defaults.  Calls the library directly with the page's own handle; nothing
// is logged or counted.
#pragma once

#include "KVLP7000S_BaseClass.h"

#include <QString>

class QLineEdit;

class CBaseInfo : public CKVLP7000S_BaseClass {
    Q_OBJECT
public:
    static constexpr UINT IDD = 208;
    enum : int {
        IDC_EDIT_UDPPORT = 1025,
        IDC_BUTTON_SET_UDPPORT = 1128,
        IDC_STATIC_TIMEOUT = 1503,
        IDC_EDIT_TIMEOUT = 1056,
        IDC_STATIC_TIMEOUT_UNIT = 1504,
        IDC_BUTTON_SET_TIMEOUT = 1283,
        IDC_BUTTON_RESTART = 1095,
        IDC_BUTTON_FACTORY = 1110,
        IDC_BUTTON_CALIBRATE = 1112,
        IDC_EDIT_OLD_PASSWORD = 1302,
        IDC_EDIT_NEW_PASSWORD = 1303,
        IDC_BUTTON_SET_PASSWORD = 1304,
        IDC_GROUP_UDP = 2081,
        IDC_GROUP_TCP = 2082,
        IDC_GROUP_RESTART = 2083,
        IDC_GROUP_FACTORY = 2084,
        IDC_GROUP_CALIBRATE = 2085,
        IDC_GROUP_PASSWORD = 2086,
        IDC_FRAME_ACTIONS = 2087,   // restart, factory defaults, calibration
    };

    CBaseInfo(_DEVICE_INFO info, CWnd* pParent = nullptr);
    ~CBaseInfo() override;

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnBnClickedSetUdpPort();
    void OnBnClickedSetTcpTime();
    void OnBnClickedChangePassword();
    void OnBnClickedCalibrate();
    void OnBnClickedRestart();
    void OnBnClickedFactoryReset();

    // Accepted values of the two settings (the range printed beside the
    // time-out edit).
    static constexpr long kMinUdpPort = 1, kMaxUdpPort = 65535;
    static constexpr long kMinIdleTime = 5, kMaxIdleTime = 65535;

    BYTE m_byOldPassword[6] = {};
    BYTE m_byNewPassword[6] = {};
    QString m_strDeviceIP;
    QLineEdit* m_editUdpPort = nullptr;
    QLineEdit* m_editOldPassword = nullptr;
    QLineEdit* m_editNewPassword = nullptr;

private:
    // Marks the module's list entry and its panels as disconnected and hands
    // the entry's old handle to the handle owner for release.
    void MarkDisconnected();
    void ClearPasswordBytes();
};
