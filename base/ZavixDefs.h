// Records shared by the whole program: the description of one module and the
// device-list entry that holds it, the operation-log categories, and access
// to the device handle inside a record.
#pragma once

#include <KVLP7000S.h>
#include <wintypes.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

class CKVLP7000S_BaseClass;

// Operation-log categories; each owns one 4-bit group of the log mask.
constexpr int LOG_GET_OK = 0x0001;
constexpr int LOG_GET_FAIL = 0x0010;
constexpr int LOG_SET_OK = 0x0100;
constexpr int LOG_SET_FAIL = 0x1000;
constexpr int LOG_OTHER = 0x1111;

// One module.  Copied bytewise into every panel; holds no pointer besides the
// handle.
struct _DEVICE_INFO {
    ::hDevice hDevice;   // -1 (KVL_NO_DEVICE) when not connected
    char szIP[16];       // address by which the program reaches the module
    char szConfigIP[16]; // address configured in the module
    char szMask[16];
    char szGateway[16];
    int32_t nTcpPort;
    int32_t nWebPort;
    char szMAC[18];      // "xx-xx-xx-xx-xx-xx" and a NUL
    char szVersion[50];  // version text: model name at 0..9, model code at 5..8
    int32_t nUdpPort;
    int32_t nIPMode;     // 0 static, 1 DHCP
    char szName[32];
    int32_t bLogin;      // 1 once the password was accepted in this run
};
static_assert(sizeof(_DEVICE_INFO) == 192, "_DEVICE_INFO has no gaps");
static_assert(offsetof(_DEVICE_INFO, szVersion) == 98);
static_assert(offsetof(_DEVICE_INFO, bLogin) == 188);

// One entry of the device list: the module and the panels that show it.
struct _DIALOG_ITEM {
    _DEVICE_INFO info;
    CKVLP7000S_BaseClass* pMainDlg;
    CKVLP7000S_BaseClass* pFuncDlg[5];
    int nFuncDlgCount;
};
static_assert(sizeof(_DIALOG_ITEM) == 248);

// The handle inside a record is shared between the user-interface thread,
// worker threads and a reconnection; read and write it as one word.
inline hDevice LoadDeviceHandle(const _DEVICE_INFO& info) {
    return std::atomic_ref<hDevice>(const_cast<hDevice&>(info.hDevice)).load(std::memory_order_acquire);
}
inline void StoreDeviceHandle(_DEVICE_INFO& info, hDevice h) {
    std::atomic_ref<hDevice>(info.hDevice).store(h, std::memory_order_release);
}
