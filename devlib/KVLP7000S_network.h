/* KVLP7000S: Network configuration, settings, saved address, raw frames, Modbus-style access.  Included by KVLP7000S.h. */
#ifndef KVLP7000S_NETWORK_H
#define KVLP7000S_NETWORK_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Saved IP address (per-user settings file, no handle) ----
 * The value "IPAddr" lives in $XDG_CONFIG_HOME/Varnik/KVLP7000S.conf (else
 * ~/.config/Varnik/KVLP7000S.conf).
 * KVLP7000S_SaveIPAddress: stores the text of ip[16] (up to its NUL, at most 15
 * characters).  Leading blanks are skipped; a text with a blank or a control
 * character after its first non-blank character, or with no NUL within 16
 * bytes, is refused.  1 when stored, 0 when refused or not written.
 * KVLP7000S_LoadIPAddress: copies the saved text with its NUL into buffer[16]
 * (the rest of the 16 bytes zeroed); when nothing valid is saved the buffer
 * keeps its contents.  1 (0 only for a NULL buffer). */
KVL_API int KVLP7000S_SaveIPAddress(const char ip[16]);
KVL_API int KVLP7000S_LoadIPAddress(char buffer[16]);

#ifdef __cplusplus
}
#endif

#endif
