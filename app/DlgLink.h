// "连接模块": connects one module by its IP address (static mode) or searches
// the local network by UDP broadcast and connects every module that answers
// (dynamic mode).  Each module connected is appended to the device list and
// handed to the device tree.  The document's silent search runs the same
// search on an object of this class that has no window.
#pragma once

#include "ZavixDefs.h"

#include <dialog.h>

struct _NETWORK_CONFIG;

class CDlgLink : public CDialog {
    Q_OBJECT
public:
    static constexpr UINT IDD = 131;
    // Controls of dialog 131.
    enum : int {
        IDC_RADIO_STATIC = 1161,
        IDC_RADIO_DYNAMIC = 1162,
        IDC_STATIC_UDPPORT = 1163,
        IDC_EDIT_UDPPORT = 1012,
        IDC_BUTTON_SEARCH = 1005,
        IDC_STATIC_IP = 1160,
        IDC_EDIT_IP = 1032,
        IDC_BUTTON_CONNECT = 1004,
        IDC_STATIC_TCPPORT = 1164,
        IDC_EDIT_TCPPORT = 1007,
        IDC_STATIC_STATUS = 1006,
        IDC_GROUP_LINK = 1165,
    };
    // The list holds at most this many modules: an addition is refused once
    // more than 256 are listed, so the 257th is the last one accepted.
    static constexpr int kDeviceLimit = 256;

    explicit CDlgLink(QWidget* pParent = nullptr);
    ~CDlgLink() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

    void OnBnClickedConnect();
    void OnBnClickedSearch();
    void OnBnClickedStaticMode();
    void OnBnClickedDynamicMode();

    // One UDP search, then the connection of every module found.  TRUE when
    // at least one reply was listed connected or got a reconnection attempt.
    BOOL SearchDevices();
    // Handles one search reply: ip a 16-byte text, model a 32-byte slot, mac
    // a 20-byte slot.  TRUE when the module is listed connected, or a
    // reconnection was attempted.
    BOOL ConnectFoundDevice(const char* ip, const char* model, const char* mac, int udpPort);

    // Handle of the connection opened last; KVL_NO_DEVICE after a failure.
    hDevice m_hDevice = KVL_NO_DEVICE;

private:
    // The document's silent search: no window, no status text.
    bool IsSilent() const;
    void SetStatus(const char* text);
    void ApplyMode();
    // Appends a complete record to the device list and lets the tree add its
    // node and main panel.
    void AddToList(const _DEVICE_INFO& info);
    // Releases the connection opened last.
    void DropConnection();
};

// The record of a module that answered over TCP: the handle, the network
// record's addresses, ports, MAC (17 characters), IP mode and name, and the
// version text.  Every text is copied within the bounds of both records.
void BuildConnectedRecord(_DEVICE_INFO& info, hDevice h, const _NETWORK_CONFIG& cfg, const char* version,
                          size_t versionSize);
// The record of a module that the search found but whose connection failed.
void BuildFoundRecord(_DEVICE_INFO& info, const char* ip, const char* model, const char* mac, int udpPort);
