// Network record, IP/MAC filter, timed sending and password exports.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "KVLP7000S.h"
#include "addrparse.h"
#include "conventions.h"
#include "netsettings.h"
#include "secure_exchange.h"

using namespace kvl;

namespace {

void FormatIp(char* out, const uint8_t* b) {
    std::snprintf(out, kIpTextSize, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// Writes six bytes as two lowercase hex digits each, joined by hyphens, so the text is 17
// characters long (for example "00-1a-2b-3c-4d-5e"). snprintf keeps it within kMacTextSize.
void FormatMac(char* out, const uint8_t* b) {
    std::snprintf(out, kMacTextSize, "%2.2x-%2.2x-%2.2x-%2.2x-%2.2x-%2.2x", b[0], b[1], b[2], b[3], b[4], b[5]);
}

// The 26 bytes of the address record from the caller's texts and numbers;
// false (nothing built) when a text is not an exact address or MAC.
bool BuildAddressRecord(uint8_t* rec, const char* ip, const char* mask, const char* gateway, const char* mac,
                        int tcpPort, int webPort, int udpPort, int ipMode) {
    // The record is built in a zeroed scratch buffer and copied to rec only after all four texts
    // parse, so a failed parse leaves rec untouched. The address sits at bytes 0-3, the mask at
    // 4-7, the gateway at 8-11 and the MAC at 12-17.
    uint8_t tmp[2 * kNetRegs] = {};
    if (!ParseIPv4Strict(ip, kIpTextSize, tmp + 0) || !ParseIPv4Strict(mask, kIpTextSize, tmp + 4) ||
        !ParseIPv4Strict(gateway, kIpTextSize, tmp + 8) || !ParseMacStrict(mac, kMacTextSize, tmp + 12))
        return false;
    // The TCP, web and UDP ports and the IP mode take two bytes each, at offsets 18, 20, 22 and
    // 24. That fills the 26 bytes, which is 2 * kNetRegs.
    PutU16(tmp + 18, uint32_t(tcpPort));
    PutU16(tmp + 20, uint32_t(webPort));
    PutU16(tmp + 22, uint32_t(udpPort));
    PutU16(tmp + 24, uint32_t(ipMode));
    std::memcpy(rec, tmp, sizeof tmp);
    return true;
}

// Reads the address record into rec[2 * kNetRegs + 1].
int ReadAddressRecord(DeviceConnection& conn, uint8_t* rec) {
    // Reads kNetRegs registers, which are 26 bytes. Callers size rec one byte larger than the
    // record.
    return MB_ReadRegFile(conn, kNetFile, kNetRecord, kNetRegs, rec);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// Network record

KVL_API int KVLP7000S_GetNetworkConfig(hDevice h, _NETWORK_CONFIG* cfg) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!cfg) return 0;
    uint8_t rec[2 * kNetRegs + 1];
    // The address fields are filled before the name record is read. If that second read fails, cfg
    // already holds the new addresses but the result is still 0.
    if (!ReadAddressRecord(*conn, rec)) return 0;
    FormatIp(cfg->szIP, rec + 0);
    FormatIp(cfg->szMask, rec + 4);
    FormatIp(cfg->szGateway, rec + 8);
    FormatMac(cfg->szMAC, rec + 12);
    cfg->nTcpPort = GetU16(rec + 18);
    cfg->nWebPort = GetU16(rec + 20);
    cfg->nUdpPort = GetU16(rec + 22);
    cfg->nIPMode = GetU16(rec + 24);
    uint8_t name[2 * kNameRegs + 1];
    if (!MB_ReadRegFile(*conn, kNetFile, kNameRecord, kNameRegs, name)) return 0;
    // Copies sizeof cfg->szName bytes of the name exactly as they came from the module.
    std::memcpy(cfg->szName, name, sizeof cfg->szName);
    return 1;
}

KVL_API int KVLP7000S_SetNetworkConfig(hDevice h, const _NETWORK_CONFIG* cfg) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!cfg) return 0;
    // Every text is checked before anything is sent: a bad address must not
    // leave the module with a new name and its old addresses.
    uint8_t rec[2 * kNetRegs];
    if (!BuildAddressRecord(rec, cfg->szIP, cfg->szMask, cfg->szGateway, cfg->szMAC, cfg->nTcpPort, cfg->nWebPort,
                            cfg->nUdpPort, cfg->nIPMode))
        return 0;
    uint8_t name[2 * kNameRegs];
    std::memcpy(name, cfg->szName, sizeof name);
    // The name record is sent first. If it fails, 0 is returned before the address record goes
    // out.
    if (!MB_WriteRegFile(*conn, kNetFile, kNameRecord, kNameRegs, name)) return 0;
    return MB_WriteRegFile(*conn, kNetFile, kNetRecord, kNetRegs, rec);
}

// Uses the same record layout as GetNetworkConfig but does not read the name. If any of the eight
// out pointers is null, 0 is returned before anything is read.
KVL_API int KVLP7000S_GetNetworkConfigEx(hDevice h, char* ip, char* mask, char* gateway, char* mac, int* tcpPort,
                                         int* webPort, int* udpPort, int* ipMode) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!ip || !mask || !gateway || !mac || !tcpPort || !webPort || !udpPort || !ipMode) return 0;
    uint8_t rec[2 * kNetRegs + 1];
    if (!ReadAddressRecord(*conn, rec)) return 0;
    FormatIp(ip, rec + 0);
    FormatIp(mask, rec + 4);
    FormatIp(gateway, rec + 8);
    FormatMac(mac, rec + 12);
    *tcpPort = GetU16(rec + 18);
    *webPort = GetU16(rec + 20);
    *udpPort = GetU16(rec + 22);
    *ipMode = GetU16(rec + 24);
    return 1;
}

KVL_API int KVLP7000S_SetNetworkConfigEx(hDevice h, const char* ip, const char* mask, const char* gateway,
                                         const char* mac, int tcpPort, int webPort, int udpPort, int ipMode) {
    KVL_PIN_OR_FAIL(conn, h);
    uint8_t rec[2 * kNetRegs];
    // Only the address record is written; the module's name is left as it is.
    if (!BuildAddressRecord(rec, ip, mask, gateway, mac, tcpPort, webPort, udpPort, ipMode)) return 0;
    return MB_WriteRegFile(*conn, kNetFile, kNetRecord, kNetRegs, rec);
}

// ---------------------------------------------------------------------------
// IP/MAC filter and timed sending

KVL_API int KVLP7000S_GetIPMACFilter(hDevice h, short* mode, short* ipEnable, short* macEnable, BYTE* ip, BYTE* mac) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!mode || !ipEnable || !macEnable || !ip || !mac) return 0;
    uint8_t rec[2 * kFilterRegs + 1];
    // Filter layout: mode at bytes 0-1 and IP enable at 2-3, then 32 IP bytes at 4-35. MAC enable
    // is at 36-37 and 48 MAC bytes at 38-85, 86 bytes in all, which is 2 * kFilterRegs. The
    // caller's ip buffer needs 32 bytes and mac needs 48.
    if (!MB_ReadRegFile(*conn, kFilterFile, kFilterRecord, kFilterRegs, rec)) return 0;
    *mode = GetS16(rec + 0);
    *ipEnable = GetS16(rec + 2);
    std::memcpy(ip, rec + 4, 32);
    *macEnable = GetS16(rec + 36);
    std::memcpy(mac, rec + 38, 48);
    return 1;
}

KVL_API int KVLP7000S_SetIPMACFilter(hDevice h, int mode, int ipEnable, int macEnable, const BYTE* ip,
                                     const BYTE* mac) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!ip || !mac) return 0;
    uint8_t rec[2 * kFilterRegs];
    // Mirrors the read layout. Every one of the 86 bytes is written (2 + 2 + 32 + 2 + 48), so rec
    // needs no zeroing first.
    PutU16(rec + 0, uint32_t(mode));
    PutU16(rec + 2, uint32_t(ipEnable));
    std::memcpy(rec + 4, ip, 32);
    PutU16(rec + 36, uint32_t(macEnable));
    std::memcpy(rec + 38, mac, 48);
    return MB_WriteRegFile(*conn, kFilterFile, kFilterRecord, kFilterRegs, rec);
}

KVL_API int KVLP7000S_GetSendToIP(hDevice h, short* enable, BYTE* ip, short* interval) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!enable || !ip || !interval) return 0;
    uint8_t rec[2 * kSendRegs + 1];
    // Send record layout: enable at bytes 0-1, 32 IP bytes at 2-33, and four intervals at 34-41,
    // 42 bytes in all (2 * kSendRegs). interval must have room for four shorts.
    if (!MB_ReadRegFile(*conn, kSendFile, kSendRecord, kSendRegs, rec)) return 0;
    *enable = GetS16(rec + 0);
    std::memcpy(ip, rec + 2, 32);
    for (int i = 0; i < 4; ++i) interval[i] = GetS16(rec + 34 + 2 * i);
    return 1;
}

KVL_API int KVLP7000S_SetSendToIP(hDevice h, int enable, const BYTE* ip, const short* interval) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!ip || !interval) return 0;
    uint8_t rec[2 * kSendRegs];
    PutU16(rec + 0, uint32_t(enable));
    std::memcpy(rec + 2, ip, 32);
    // All 42 bytes are set here (2 + 32 + 4 * 2), matching the read layout.
    for (int i = 0; i < 4; ++i) PutU16(rec + 34 + 2 * i, uint16_t(interval[i]));
    return MB_WriteRegFile(*conn, kSendFile, kSendRecord, kSendRegs, rec);
}

// ---------------------------------------------------------------------------
// Password

KVL_API int KVLP7000S_PasswordOperation(hDevice h, int operation, const BYTE* password, const BYTE* newPassword) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!password) return 0;
    // Record layout: the operation at bytes 0-1, the password at 2-7 and the new password at 8-13.
    // Zeroing first means a null newPassword sends six zero bytes.
    uint8_t rec[2 * kPasswordRegs] = {};
    PutU16(rec + 0, uint32_t(operation));
    std::memcpy(rec + 2, password, 6);
    if (newPassword) std::memcpy(rec + 8, newPassword, 6);
    const int written = WriteRegFileWiped(*conn, kPasswordFile, kPasswordRecord, kPasswordRegs, rec);
    // Byte 1 of rec is read after the write, since the module's echo lands there.
    const bool refused = rec[1] == kPasswordRefused;
    // The buffer is wiped on every path once the refusal test has read it.
    WipeBytes(rec, sizeof rec);
    // Returns 1 only when the write succeeded and the echo is not kPasswordRefused.
    return written && !refused ? 1 : 0;
}

}  // extern "C"
