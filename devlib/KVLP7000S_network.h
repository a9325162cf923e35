/* KVLP7000S: Network configuration, settings, saved address, raw frames, Modbus-style access.  Included by KVLP7000S.h. */
#ifndef KVLP7000S_NETWORK_H
#define KVLP7000S_NETWORK_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
