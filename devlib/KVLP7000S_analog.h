/* KVLP7000S: Analog inputs and outputs, alarms, history.  Included by KVLP7000S.h.
 *
 * The average channel is a computed input: the mean of the channels counted
 * into it.  "_Ex" readers fill element 0 with the average channel and element
 * ch + 1 with channel ch; "_Ex" setters take an index (0 the average channel,
 * ch + 1 channel ch); "_Avg" exports address the average channel alone.
 *
 * type: 1 upper alarm / history maximum, 2 lower alarm / history minimum.
 * With any other type a reader returns 1 and writes zeros, a setter returns 1
 * and sends nothing.
 *
 * Range checks: first >= 0, last >= first (an "_Ex" reader also accepts
 * last = -1: the average channel alone), and per call at most
 *   16 channels for coil reads and KVLP7000S_AIGetRange,
 *   8 channels for KVLP7000S_AISetRange and KVLP7000S_SetGroundModeAD,
 *   a register block of 32 registers for the value, history, limit, mode and
 *   binding readers (last + 1 registers from channel 0, "_Ex": last + 2).
 * A call outside these limits, or with a negative channel or index, returns 0
 * without a request.  AI values, limits, modes, bindings and history values
 * are signed 16-bit; range codes are 0..255; AO values are 0..65535. */
#ifndef KVLP7000S_ANALOG_H
#define KVLP7000S_ANALOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Input values, ranges, enables ---- */

/* Reads inputs 0..last, stores out[first..last]. */
KVL_API int KVLP7000S_AIReadData(hDevice h, short out[], int first, int last);
KVL_API int KVLP7000S_AIReadData_Ex(hDevice h, short out[], int first, int last);
KVL_API int KVLP7000S_AIReadData_Avg(hDevice h, short* out);
KVL_API int KVLP7000S_AIGetRange(hDevice h, int out[], int first, int last);
KVL_API int KVLP7000S_AISetRange(hDevice h, const int in[], int first, int last);
/* Sampling enabled, per channel (1/0). */
KVL_API int KVLP7000S_AIGetEnable(hDevice h, unsigned char out[], int first, int last);
KVL_API int KVLP7000S_AISetEnable(hDevice h, int ch, int value);
/* Counted into the average channel, per channel (1/0). */
KVL_API int KVLP7000S_AIGetEnableForAvg(hDevice h, unsigned char out[], int first, int last);
KVL_API int KVLP7000S_AISetEnableForAvg(hDevice h, int ch, int value);
/* Open-circuit states (1 = circuit open). */
KVL_API int KVLP7000S_AIGetBrokenLotusSts(hDevice h, unsigned char out[], int first, int last);
KVL_API int KVLP7000S_AIGetGroundRef(hDevice h, int* out);
/* Writes 1 for any nonzero value, else 0. */
KVL_API int KVLP7000S_AISetGroundRef(hDevice h, int value);
/* Board temperature in degrees. */
KVL_API int KVLP7000S_ReadTemperature(hDevice h, double* out);
/* Temperature trim in tenths of a degree (low byte of value). */
KVL_API int KVLP7000S_AdjustTemperature(hDevice h, int value);

/* ---- History (type 1 maximum, 2 minimum) ---- */

KVL_API int KVLP7000S_AIReadHistData(hDevice h, short out[], int type, int first, int last);
KVL_API int KVLP7000S_AIReadHistData_Ex(hDevice h, short out[], int type, int first, int last);
KVL_API int KVLP7000S_AIReadHistData_Avg(hDevice h, short* out, int type);
/* type 1/2: channel ch's maximum/minimum; 3/4: the average channel's (ch unused). */
KVL_API int KVLP7000S_AIResetHistValue_Ex(hDevice h, int type, int ch);

/* ---- Alarm limits, modes and DO bindings (type 1 upper, 2 lower) ---- */

KVL_API int KVLP7000S_AIGetLimitVal(hDevice h, short out[], int type, int first, int last);
KVL_API int KVLP7000S_AIGetLimitVal_Ex(hDevice h, short out[], int type, int first, int last);
KVL_API int KVLP7000S_AIGetLimitVal_Avg(hDevice h, short* out, int type);
KVL_API int KVLP7000S_AISetLimitVal(hDevice h, int value, int type, int ch);
KVL_API int KVLP7000S_AISetLimitVal_Ex(hDevice h, int value, int type, int index);
KVL_API int KVLP7000S_AIGetAlarmMode(hDevice h, short out[], int type, int first, int last);
KVL_API int KVLP7000S_AIGetAlarmMode_Ex(hDevice h, short out[], int type, int first, int last);
KVL_API int KVLP7000S_AIGetAlarmMode_Avg(hDevice h, short* out, int type);
KVL_API int KVLP7000S_AISetAlarmMode(hDevice h, int value, int type, int ch);
KVL_API int KVLP7000S_AISetAlarmMode_Ex(hDevice h, int value, int type, int index);
KVL_API int KVLP7000S_AIGetAlarmBindingStatus(hDevice h, short out[], int type, int first, int last);
KVL_API int KVLP7000S_AIGetAlarmBindingStatus_Ex(hDevice h, short out[], int type, int first, int last);
KVL_API int KVLP7000S_AIGetAlarmBindingStatus_Avg(hDevice h, short* out, int type);
/* index in the "_Ex" sense: 0 the average channel, ch + 1 channel ch. */
KVL_API int KVLP7000S_AISetAlarmBindingStatus(hDevice h, int value, int type, int index);

/* ---- Alarm states and latches (type 1 upper, 2 lower) ---- */

/* The one coil reader that writes from element 0: out[k] = channel first + k. */
KVL_API int KVLP7000S_AIGetAlarmStatus(hDevice h, unsigned char out[], int type, int first, int last);
KVL_API int KVLP7000S_AIGetAlarmStatus_Avg(hDevice h, unsigned char* out, int type);
/* Writes value to the alarm's state coil; 0 clears a latched alarm. */
KVL_API int KVLP7000S_AIClearLatchStatus(hDevice h, int value, int type, int ch);
KVL_API int KVLP7000S_AIClearLatchSts_Avg(hDevice h, int value, int type);

/* ---- Analog outputs, one channel per call ---- */

KVL_API int KVLP7000S_AOReadData(hDevice h, int* out, int ch);
KVL_API int KVLP7000S_AOWriteData(hDevice h, int value, int ch);
KVL_API int KVLP7000S_AOGetRange(hDevice h, int* out, int ch);
KVL_API int KVLP7000S_AOSetRange(hDevice h, int range, int ch);
KVL_API int KVLP7000S_AOGetPowerOnValue(hDevice h, int* out, int ch);
KVL_API int KVLP7000S_AOSetPowerOnValue(hDevice h, int value, int ch);
KVL_API int KVLP7000S_AOGetSafeValue(hDevice h, int* out, int ch);
KVL_API int KVLP7000S_AOSetSafeValue(hDevice h, int value, int ch);
KVL_API int KVLP7000S_AOGetSlope(hDevice h, int* out, int ch);
KVL_API int KVLP7000S_AOSetSlope(hDevice h, int value, int ch);

#ifdef __cplusplus
}

/* Ground mode codes of channels first..last (at most 8): written to the
 * module's file 3 (channel ch at record 16 + ch), then, when that succeeds,
 * as the module echoed them to holding registers 264 + first.  1 only when
 * both writes succeed.  Exported with C++ linkage: its symbol is the
 * compiler's decorated name for (void*, long*, long, long), so C callers
 * cannot see it.  long is the C type of the argument, 64 bits wide on LP64;
 * only the low byte of each element is used. */
KVL_API int KVLP7000S_SetGroundModeAD(void* h, long modes[], long first, long last);
#endif

#endif
