/* KVLP7000S: Digital inputs and outputs, counters, pulse output.  Included by KVLP7000S.h. */
#ifndef KVLP7000S_DIGITAL_H
#define KVLP7000S_DIGITAL_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
