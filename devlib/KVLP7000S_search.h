/* KVLP7000S: UDP search and set-IP-by-MAC.  Included by KVLP7000S.h. */
#ifndef KVLP7000S_SEARCH_H
#define KVLP7000S_SEARCH_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
