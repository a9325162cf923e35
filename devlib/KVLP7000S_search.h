/* KVLP7000S: UDP search and set-IP-by-MAC.  Included by KVLP7000S.h. */
#ifndef KVLP7000S_SEARCH_H
#define KVLP7000S_SEARCH_H

#ifdef __cplusplus
extern "C" {
#endif

/* Most modules one search reports; the caller's three arrays hold this many slots. */
#define KVL_SEARCH_MAX_MODULES 256

/* Broadcasts the search request to udpPort from every local IPv4 address (one
 * address after the other) and lists every module that answers: its address as
 * "%d.%d.%d.%d" in ipList, the 10 characters of its model name at the start of
 * its modelList slot (the other 22 bytes are left as they were) and its MAC as
 * "xx-xx-xx-xx-xx-xx" in macList, one slot per reply in arrival order.  A module
 * reachable from two local addresses is listed twice.  Local addresses whose
 * socket cannot be set up or cannot send are skipped.  Blocks about one second
 * per local address (at most a few seconds each, however busy the network).
 * Returns the number of slots filled, also stored in *count (when count is not
 * NULL); 0 when there is no local address or an argument is invalid. */
KVL_API int KVLP7000S_SearchDevice(char ipList[][16], char modelList[][32], char macList[][20], int udpPort,
                                   int* count);

/* Broadcasts a new IP address, mask and gateway for the module with the given
 * MAC ("xx-xx-xx-xx-xx-xx", hexadecimal) from every local IPv4 address to
 * udpPort.  The address texts must be dotted decimal, four parts of 0 to 255;
 * an invalid text returns 0 and sends nothing.  Returns 1 when a module
 * confirms, 0 when none does within one second of the last datagram (and a few
 * seconds at most in all). */
KVL_API int KVLP7000S_SetNetworkInfo(const char* mac, const char* ip, const char* mask, const char* gateway,
                                     int udpPort);

#ifdef __cplusplus
}
#endif

#endif
