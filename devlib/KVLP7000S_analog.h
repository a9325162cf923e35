/* KVLP7000S: Analog inputs and outputs, alarms, history.  Included by KVLP7000S.h. */
#ifndef KVLP7000S_ANALOG_H
#define KVLP7000S_ANALOG_H

#ifdef __cplusplus
extern "C" {
#endif

#ifdef __cplusplus
}
#endif

#endif
