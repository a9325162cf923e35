/* KVLP7000S: Digital inputs and outputs, counters, pulse output.  Included by KVLP7000S.h.
 *
 * Channel ranges are inclusive [first, last] with 0 <= first <= last; caller
 * arrays are indexed by absolute channel number (element ch for channel ch)
 * and only elements first to last are read or written.  A range outside the
 * per-call limit returns 0 without any request:
 *   - coil and discrete-input ranges (BYTE arrays): at most 16 channels;
 *   - KVLP7000S_DIGetMode, KVLP7000S_DOGetMode, KVLP7000S_DISetCNTInitialValue:
 *     at most 16 channels;
 *   - KVLP7000S_DIGetPulseWidth: at most 8 channels (16 on the KVL-P7141S);
 *   - every other range: at most 60 channels.
 * A null array or output pointer also returns 0 without a request.
 *
 * On the KVL-P7141S (chosen by the model name the module reports) the pulse
 * widths, pulse counts and minimum input widths use 16-bit registers; on every
 * other model 32-bit values.  Widths and delays count 0.1 ms.  The two
 * pulse-width exports of each side take the low widths first.
 */
#ifndef KVLP7000S_DIGITAL_H
#define KVLP7000S_DIGITAL_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Digital inputs ---- */

/* out[ch] = level of input ch (1 or 0). */
KVL_API int KVLP7000S_DIGetValue(hDevice h, unsigned char* out, int first, int last);
/* out[ch] = mode of input ch (1 input, 2 latch rising, 3 latch falling, 4 counter, 5 frequency). */
KVL_API int KVLP7000S_DIGetMode(hDevice h, int* out, int first, int last);
KVL_API int KVLP7000S_DISetMode(hDevice h, const int* in, int first, int last);
KVL_API int KVLP7000S_DIGetInvert(hDevice h, unsigned char* out, int first, int last);
KVL_API int KVLP7000S_DISetInvert(hDevice h, const unsigned char* in, int first, int last);
KVL_API int KVLP7000S_DIGetEnableFilter(hDevice h, int* out, int ch);
KVL_API int KVLP7000S_DISetEnableFilter(hDevice h, int value, int ch);
KVL_API int KVLP7000S_DIGetLatchStatus(hDevice h, unsigned char* out, int first, int last);
KVL_API int KVLP7000S_DIClearLatchStatus(hDevice h, int ch);
/* out[ch] = 1 while counter ch runs; in[ch] 1 starts, 0 stops it. */
KVL_API int KVLP7000S_DIGetStartCNT(hDevice h, unsigned char* out, int first, int last);
KVL_API int KVLP7000S_DISetStartCNT(hDevice h, const unsigned char* in, int first, int last);
/* 32-bit counter value, or the frequency in frequency mode. */
KVL_API int KVLP7000S_DIGetCNTorFreqValue(hDevice h, int* out, int first, int last);
KVL_API int KVLP7000S_DISetCNTInitialValue(hDevice h, const int* in, int first, int last);
KVL_API int KVLP7000S_DIClearCNTValue(hDevice h, int ch);
KVL_API int KVLP7000S_DIGetCNTOverFlg(hDevice h, unsigned char* out, int first, int last);
KVL_API int KVLP7000S_DIClearCNTOverFlg(hDevice h, int first, int last);
/* Keep counter ch over power-off. */
KVL_API int KVLP7000S_DIEnablePoweroffSaveforCNT(hDevice h, int value, int ch);
KVL_API int KVLP7000S_DIGetEnablePoweroffSaveforCNT(hDevice h, int* out, int ch);
/* Minimum low and high signal widths, 0.1 ms.  Two requests (high widths
 * first); when the second fails the result is 0 with high[] already filled. */
KVL_API int KVLP7000S_DIGetPulseWidth(hDevice h, int* low, int* high, int first, int last);
/* Two requests on models other than the KVL-P7141S (low widths first there,
 * high first on the KVL-P7141S); the second only when the first succeeded. */
KVL_API int KVLP7000S_DISetPulseWidth(hDevice h, const int* low, const int* high, int first, int last);

/* ---- Digital outputs ---- */

KVL_API int KVLP7000S_DOGetValue(hDevice h, unsigned char* out, int first, int last);
/* All outputs of the range in one request. */
KVL_API int KVLP7000S_DOSetValue(hDevice h, const unsigned char* in, int first, int last);
KVL_API int KVLP7000S_DOSetValue_Line(hDevice h, int value, int ch);
/* Mode codes: 1 immediate, 2 low-to-high delay, 3 high-to-low delay, 4 pulse
 * output (KVL-P7141S: 4 continuous, 5 finite pulse output). */
KVL_API int KVLP7000S_DOGetMode(hDevice h, int* out, int first, int last);
KVL_API int KVLP7000S_DOSetMode(hDevice h, const int* in, int first, int last);
KVL_API int KVLP7000S_DOGetPowerOnValue(hDevice h, unsigned char* out, int first, int last);
KVL_API int KVLP7000S_DOSetPowerOnValue(hDevice h, const unsigned char* in, int first, int last);
KVL_API int KVLP7000S_DOGetSafeValue(hDevice h, unsigned char* out, int first, int last);
KVL_API int KVLP7000S_DOSetSafeValue(hDevice h, const unsigned char* in, int first, int last);
/* Source status of output group ch (0: DO0-DO3, 1: DO4-DO7) of source-type outputs. */
KVL_API int KVLP7000S_DOGetSourceStatus(hDevice h, int ch, int* out);
/* 32-bit delays, 0.1 ms. */
KVL_API int KVLP7000S_DOGetLowToHighTime(hDevice h, int* out, int first, int last);
KVL_API int KVLP7000S_DOSetLowToHighTime(hDevice h, const int* in, int first, int last);
KVL_API int KVLP7000S_DOGetHighToLowTime(hDevice h, int* out, int first, int last);
KVL_API int KVLP7000S_DOSetHighToLowTime(hDevice h, const int* in, int first, int last);
/* Pulse low and high widths, 0.1 ms: one request on the KVL-P7141S, two
 * (high widths first) on every other model. */
KVL_API int KVLP7000S_DOGetPulseWidth(hDevice h, int* low, int* high, int first, int last);
KVL_API int KVLP7000S_DOSetPulseWidth(hDevice h, const int* low, const int* high, int first, int last);
/* Pulses still to output: 16-bit on the KVL-P7141S, 32-bit on the others. */
KVL_API int KVLP7000S_DOGetPulseOutputCountLeft(hDevice h, int* out, int first, int last);
/* Pulses to output, 0 for continuous output (KVL-P7141S: low 16 bits). */
KVL_API int KVLP7000S_DOSetPulseOutputCount(hDevice h, const int* in, int first, int last);
/* 32-bit pulses to add. */
KVL_API int KVLP7000S_DOGetPulseOutputAddCount(hDevice h, int* out, int first, int last);
KVL_API int KVLP7000S_DOSetPulseOutputAddCount(hDevice h, const int* in, int first, int last);

/* ---- KVL-P7141S alone (no model test) ---- */

KVL_API int KVLP7000S_7141S_DOStartPulseOutput(hDevice h, int ch);
KVL_API int KVLP7000S_7141S_DOStopPulseOutput(hDevice h, int ch);
/* out[ch] = 1 while channel ch pulses. */
KVL_API int KVLP7000S_7141S_DOGetPulseOutputStatus(hDevice h, unsigned char* out, int first, int last);
/* 16-bit unsigned pulses to add. */
KVL_API int KVLP7000S_7141S_GetDOPulseAddCount(hDevice h, int* out, int first, int last);
KVL_API int KVLP7000S_7141S_DOSetPulseAddCount(hDevice h, const int* in, int first, int last);
/* 16-bit delays, 0.1 ms. */
KVL_API int KVLP7000S_7141S_DOGetDelayTime(hDevice h, short* out, int first, int last);
KVL_API int KVLP7000S_7141S_DOSetDelayTime(hDevice h, const short* in, int first, int last);

#ifdef __cplusplus
}

/* Pulses left of every model's 32-bit layout (holding 128 + 2ch), also on the
 * KVL-P7141S.  This export keeps C++ linkage: it is exported under its
 * decorated name, which encodes the parameter types (void*, unsigned long*,
 * long, long).  On this platform unsigned long is 64 bits wide: each element
 * out[ch] receives the 32-bit count zero-extended.  A C caller binds it by
 * the decorated name (_Z37KVLP7000S_GetDevicePulseOutputLeftNumPvPmll). */
KVL_API int KVLP7000S_GetDevicePulseOutputLeftNum(void* h, unsigned long* out, long first, long last);
#endif

#endif
