/* KVLP7000S: Network configuration, settings, saved address, raw frames, Modbus-style access.  Included by KVLP7000S.h. */
#ifndef KVLP7000S_NETWORK_H
#define KVLP7000S_NETWORK_H

#include <stdint.h>

#ifndef KVL_BYTE_DEFINED
#define KVL_BYTE_DEFINED
typedef unsigned char BYTE;
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Saved IP address: the per-user settings file ---------------------- */
/* The value "IPAddr" lives in $XDG_CONFIG_HOME/Varnik/KVLP7000S.conf (else
 * ~/.config/Varnik/KVLP7000S.conf); neither export takes a handle.
 * KVLP7000S_SaveIPAddress: stores the text of ip[16] (up to its NUL, at most 15
 * characters).  Leading blanks are skipped; a text with a blank or a control
 * character after its first non-blank character, or with no NUL within 16
 * bytes, is refused.  1 when stored, 0 when refused or not written.
 * KVLP7000S_LoadIPAddress: copies the saved text with its NUL into buffer[16]
 * (the rest of the 16 bytes zeroed); when nothing valid is saved the buffer
 * keeps its contents.  1 (0 only for a NULL buffer). */
KVL_API int KVLP7000S_SaveIPAddress(const char ip[16]);
KVL_API int KVLP7000S_LoadIPAddress(char buffer[16]);
/* ---- end of saved IP address -------------------------------------------- */

/* ---- Records ------------------------------------------------------------ */

/* A module's network settings (file 1, records 0 and 32). */
typedef struct _NETWORK_CONFIG {
    char szIP[16];      /* dotted decimal, e.g. "192.168.1.10" */
    char szMask[16];
    char szGateway[16];
    char szMAC[20];     /* "02-11-2a-3b-4c-5d": six lower-case hex pairs joined by '-' */
    int nTcpPort;       /* Modbus TCP port */
    int nWebPort;       /* web server port */
    int nUdpPort;       /* UDP search port */
    int nIPMode;        /* 0 static, 1 DHCP */
    char szName[32];    /* module name, 32 bytes; no NUL when the name fills all 32 */
} _NETWORK_CONFIG;

/* The module's IP/MAC access filter (file 3, record 96, 43 registers).  On
 * the wire every 16-bit field is big-endian; the exports take and give the
 * fields one by one. */
typedef struct _IPMAC_FILTER {
    uint16_t wMode;       /* 0 no filter, 1 IP filter, 2 MAC filter */
    uint16_t wIPEnable;   /* bit i enables IP entry i */
    BYTE bIP[8][4];       /* first octet first */
    uint16_t wMACEnable;  /* bit i enables MAC entry i */
    BYTE bMAC[8][6];      /* first byte first */
} _IPMAC_FILTER;

/* Timed sending of data to other hosts (file 3, record 182, 21 registers). */
typedef struct _SEND_TO_IP {
    uint16_t wEnable;      /* bit i enables destination i */
    BYTE bIP[8][4];        /* destinations, first octet first */
    uint16_t wInterval[4]; /* hours, minutes, seconds, milliseconds */
} _SEND_TO_IP;

/* Password check or change (file 7, record 52, 7 registers). */
typedef struct _PASSWORD_OPERATION {
    uint16_t wOperation;   /* KVL_PASSWORD_CHECK or KVL_PASSWORD_CHANGE */
    BYTE bPassword[6];     /* the current password, one digit value 0..9 per byte */
    BYTE bNewPassword[6];  /* the new password (change only; zeros for a check) */
} _PASSWORD_OPERATION;

#define KVL_PASSWORD_CHECK 1
#define KVL_PASSWORD_CHANGE 2

/* ---- Network record ----------------------------------------------------- */

/* Reads the address record, then the name record, into cfg.  On a failed
 * second read the address fields are already filled. */
KVL_API int KVLP7000S_GetNetworkConfig(hDevice h, _NETWORK_CONFIG* cfg);
/* Writes the name record, then the address record.  The IP, mask and gateway
 * must be exact dotted decimal addresses (four parts 0..255) and the MAC six
 * hex pairs joined by '-'; otherwise the result is 0 and nothing is sent. */
KVL_API int KVLP7000S_SetNetworkConfig(hDevice h, const _NETWORK_CONFIG* cfg);
/* The address record alone, in separate buffers: ip, mask and gateway of at
 * least 16 bytes, mac of at least 20. */
KVL_API int KVLP7000S_GetNetworkConfigEx(hDevice h, char* ip, char* mask, char* gateway, char* mac,
                                         int* tcpPort, int* webPort, int* udpPort, int* ipMode);
/* As KVLP7000S_SetNetworkConfig for the address record alone; the same
 * strict texts (read within 16 bytes each, the MAC within 20). */
KVL_API int KVLP7000S_SetNetworkConfigEx(hDevice h, const char* ip, const char* mask, const char* gateway,
                                         const char* mac, int tcpPort, int webPort, int udpPort, int ipMode);

/* ---- IP/MAC filter, timed sending, password ----------------------------- */

/* ip: 8 addresses of 4 bytes; mac: 8 MACs of 6 bytes. */
KVL_API int KVLP7000S_GetIPMACFilter(hDevice h, short* mode, short* ipEnable, short* macEnable, BYTE* ip,
                                     BYTE* mac);
KVL_API int KVLP7000S_SetIPMACFilter(hDevice h, int mode, int ipEnable, int macEnable, const BYTE* ip,
                                     const BYTE* mac);
/* ip: 8 addresses of 4 bytes; interval: hours, minutes, seconds, ms. */
KVL_API int KVLP7000S_GetSendToIP(hDevice h, short* enable, BYTE* ip, short* interval);
KVL_API int KVLP7000S_SetSendToIP(hDevice h, int enable, const BYTE* ip, const short* interval);
/* operation KVL_PASSWORD_CHECK or KVL_PASSWORD_CHANGE; passwords are six digit
 * values 0..9 (newPassword may be NULL for a check: six zeros are sent).
 * 1 when the module accepted; 0 when it refused or the exchange failed.  The
 * library keeps no copy of the digits after the call. */
KVL_API int KVLP7000S_PasswordOperation(hDevice h, int operation, const BYTE* password, const BYTE* newPassword);

/* ---- Software watchdog and module settings ------------------------------ */

/* sts[0] enabled, sts[1] host off line, sts[2] reset flag; each 0 or 1. */
KVL_API int KVLP7000S_GetWatchdogSts(hDevice h, int* sts);
KVL_API int KVLP7000S_GetWatchdogTimeout(hDevice h, int* seconds);
KVL_API int KVLP7000S_SetWatchdogTimeoutVal(hDevice h, int seconds);
/* Read-modify-write of the watchdog state as one exchange sequence: no other
 * caller of the library writes it in between. */
KVL_API int KVLP7000S_EnableWatchdog(hDevice h);
KVL_API int KVLP7000S_CloseWatchdog(hDevice h);
KVL_API int KVLP7000S_ResetWatchdog(hDevice h);
/* Sends the heartbeat that tells the module's watchdog the host is alive. */
KVL_API int KVLP7000S_HostIsOK(hDevice h);
KVL_API int KVLP7000S_GetUDPSearchPort(hDevice h, short* port);
KVL_API int KVLP7000S_SetUDPSearchPort(hDevice h, int port);
KVL_API int KVLP7000S_GetTCPConnectControl(hDevice h, short* value);
KVL_API int KVLP7000S_SetTCPConnectControl(hDevice h, int value);
/* TCP connection idle time-out, seconds. */
KVL_API int KVLP7000S_GetTCPConnectTime(hDevice h, short* seconds);
KVL_API int KVLP7000S_SetTCPConnectTime(hDevice h, int seconds);
/* value 1 restarts the module (it closes its connections). */
KVL_API int KVLP7000S_RestartBoard(hDevice h, int value);
/* value 1 restores the factory defaults. */
KVL_API int KVLP7000S_Reset(hDevice h, int value);
/* value 1 starts a calibration. */
KVL_API int KVLP7000S_DevCalibration(hDevice h, int value);
KVL_API int KVLP7000S_DeviceRestart(hDevice h);
KVL_API int KVLP7000S_DeviceFacDefault(hDevice h);

/* ---- Raw frames --------------------------------------------------------- */

/* Sends count bytes as they stand; 1 when all went out. */
KVL_API int KVLP7000S_WriteDeviceChar(hDevice h, const BYTE* bytes, int count);
/* Receives the next whole frame (6-byte header and the body its length
 * announces) into buffer of capacity count; 1 when a frame arrived.  A frame
 * larger than count is read and discarded (result 0), never stored beyond it.
 * Not serialised against Modbus exchanges on the same handle. */
KVL_API int KVLP7000S_ReadDeviceChar(hDevice h, BYTE* buffer, int count);

/* ---- Modbus-style access ------------------------------------------------ */

/* out[k] = 0 or 1 for point address + k; count 1..16. */
KVL_API int ReadCoils(hDevice h, int address, int count, BYTE* out);
KVL_API int ReadDiscretes(hDevice h, int address, int count, BYTE* out);
/* raw[2 * count]: the registers as big-endian bytes; count 1..123. */
KVL_API int ReadMultiRegs(hDevice h, int address, int count, BYTE* raw);
KVL_API int ReadInputRegs(hDevice h, int address, int count, BYTE* raw);
KVL_API int WriteCoil(hDevice h, int address, int value);
KVL_API int WriteSingleReg(hDevice h, int address, int value);
/* values[count], nonzero = on; count 1..16. */
KVL_API int ForceMultiCoils(hDevice h, int address, int count, const BYTE* values);
/* raw[2 * count], big-endian; count 1..121. */
KVL_API int WriteMultiRegs(hDevice h, int address, int count, const BYTE* raw);
/* buffer[2 * count + 1]: the record bytes and a NUL; count 1..122. */
KVL_API int ReadRegFile(hDevice h, int file, int record, int count, BYTE* buffer);
/* buffer[2 * count]: written; the module's echo replaces it; count 1..120. */
KVL_API int WriteRegFile(hDevice h, int file, int record, int count, BYTE* buffer);

#ifdef __cplusplus
}
#endif

#endif
