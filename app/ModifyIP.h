// "网络配置信息": shows a connected module's network record and writes an
// edited one to the module over its connection.  The module takes the new
// settings at its next power-up, so the connection, the device list and the
// tree stay as they are.
//
// Also the checks that every network setting written to a module passes
// first: a wrong address, port or MAC can make a module unreachable.
#pragma once

#include "ZavixDefs.h"

#include <dialog.h>

#include <QString>

class CIPAddressCtrl;

namespace netcheck {
// Four decimal numbers 0..255 joined by ".", nothing else.
bool IsDottedAddress(const QString& text);
// An address control with all four fields filled.
bool IsCompleteAddress(const CIPAddressCtrl* ctrl);
// Six two-digit hexadecimal groups joined by "-" (either case).
bool IsMacText(const QString& text);
bool IsPort(int port);
}  // namespace netcheck

class CModifyIP : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 142;
    enum : int {
        IDC_EDIT_NAME = 1018,
        IDC_IP_CURRENT = 1015,
        IDC_IP_NEW = 1009,
        IDC_IP_MASK = 1001,
        IDC_IP_GATEWAY = 1003,
        IDC_EDIT_MAC = 1017,
        IDC_EDIT_TCPPORT = 1016,
        IDC_EDIT_WEBPORT = 1033,
        IDC_EDIT_UDPPORT = 1012,
        IDC_COMBO_IPMODE = 1059,
        IDC_BUTTON_MODIFY = 1019,
        IDC_EDIT_INFO = 1014,
    };

    // Takes a copy of the module's record.
    explicit CModifyIP(const _DEVICE_INFO* info, QWidget* pParent = nullptr);

    BOOL OnInitDialog() override;
    void OnModify();
    void OnSelchangeIPMode();

    _DEVICE_INFO m_DeviceInfo;
    QString m_strName;       // the name last accepted
    QString m_strNewName;    // the name read by the last "修改"

private:
    void EnableAddressFields(BOOL enable);
    // The message for the first setting that must not be written; empty
    // when all may be.
    QString CheckSettings(int tcpPort, int webPort, int udpPort, int ipMode) const;
};
