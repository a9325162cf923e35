/*
 * KVLP7000S: device access library for the KVL-P7000S family of Ethernet
 * remote I/O modules (Modbus TCP, UDP search).
 *
 * Every device function takes the handle returned by KVLP7000S_CreateDevice
 * first.  Functions return 1 for success and 0 for failure, unless stated
 * otherwise; the handle KVL_NO_DEVICE (-1) makes them return 0 at once.
 * Channel ranges are an inclusive first and last channel; caller arrays are
 * indexed by absolute channel number.  Texts are in the system's ANSI code
 * page (the locale's character set).
 */
#ifndef KVLP7000S_H
#define KVLP7000S_H

#include <stdint.h>

#if defined(KVL_BUILDING_LIBRARY)
#define KVL_API __attribute__((visibility("default")))
#else
#define KVL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque, pointer-sized device handle; (hDevice)-1 means "no device". */
typedef void* hDevice;
#define KVL_NO_DEVICE ((hDevice)(intptr_t)-1)

/* Connects to a module (dotted IPv4 text or host name) and reads its version
 * text.  The connection must complete, and the module answer, within the
 * receive time-out; a negative time-out counts as 0.  The addresses 0.0.0.0
 * and 255.255.255.255 and ports outside 1..65535 are refused without a
 * connection attempt.  Returns the new handle (a value never handed out
 * before), or KVL_NO_DEVICE.  The Modbus transactions keep the stream in
 * step by themselves: when a request goes unanswered within the receive
 * time-out T, nothing more is sent on its connection until its reply has
 * come and been thrown away; the next transaction waits for that reply (until
 * 4 T after the time-out) and, when it does not come, closes the connection
 * and opens a new one to the same module, so that its late reply is never
 * taken for a later request; a reply cut off at the time-out closes it at
 * once.  A read of coils, discrete inputs or registers answered by a frame of
 * another transaction (another transaction id or function code) fails, and
 * its own reply is awaited in the same way; so does a write or a file-record
 * transaction answered by a frame of another function code (these go out
 * with transaction id 0, and a frame of their function code is taken for
 * their reply whatever its transaction id).  Such a transaction therefore
 * takes any late frame of its function code for its reply: a later write of
 * the same function can be reported done by a late reply to an earlier one
 * (one the module sent twice, say), as the library tells their replies apart
 * by function code alone.  With a module that answers each request once,
 * with transaction id 0, that does no harm: the reply a write still owes
 * carries the id it is awaited with, and is thrown away.  A reply with more
 * bytes behind it fails, and closes the connection at once unless it carries
 * the request's transaction id and function code (or that function's
 * exception), whatever the transaction.  A reply of its own that fails its
 * check makes the next transaction first wait until the module has sent
 * nothing for T (what it sent before that wait began counts as sent at its
 * start, however late the transaction comes; a module that keeps sending
 * through 4 T of the wait has its connection closed and a new one opened).
 * A new connection that the module has not served yet is kept for its reply
 * (20 T up to a T of 100 ms, 2 s up to 200 ms, 10 T beyond) rather than
 * replaced again.  These waits hold up no other module: the library performs
 * one Modbus exchange at a time over all modules, and a module that does not
 * answer, or whose replies fail their check, holds that turn for at most its
 * receive time-out T per exchange.  Calls on one module are served in the
 * order they came.  A connection the module closes stays closed.  The raw
 * frame exports (KVLP7000S_WriteDeviceChar, KVLP7000S_ReadDeviceChar) send
 * and receive on the connection as it is and renew nothing;
 * KVLP7000S_ReadDeviceChar waits for the module's transactions under way
 * (and their waits) to end, so it never reads part of a frame that a
 * transaction reads. */
KVL_API hDevice KVLP7000S_CreateDevice(const char* host, int port, int sendTimeoutMs, int recvTimeoutMs);
/* Closes the connection.  1; 0 for an unknown or released handle.  A call
 * running on the handle in another thread meanwhile ends with 0; afterwards
 * the handle behaves like KVL_NO_DEVICE. */
KVL_API int KVLP7000S_ReleaseDevice(hDevice h);
/* Reads the module's 28-character version text and a NUL into buffer[29]. */
KVL_API int KVLP7000S_GetDeviceVersion(hDevice h, char* buffer);
/* 0 for an unknown handle, 1 for any live one. */
KVL_API int KVLP7000S_GetLastErrorCode(hDevice h);

#ifdef __cplusplus
}
#endif

#include "KVLP7000S_digital.h"
#include "KVLP7000S_analog.h"
#include "KVLP7000S_network.h"
#include "KVLP7000S_search.h"

#endif
