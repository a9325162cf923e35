// Raw frame exports and the Modbus-style exports that hand out the
// transactions.
#include "KVLP7000S.h"
#include "conventions.h"

using namespace kvl;

extern "C" {

KVL_API int KVLP7000S_WriteDeviceChar(hDevice h, const BYTE* bytes, int count) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!bytes || count < 1) return 0;
    // A null buffer or a count below 1 fails before anything is sent. Otherwise the result is 1
    // only when SendFrame reports at least count bytes, so a short send gives 0.
    return SendFrame(*conn, bytes, count) >= count ? 1 : 0;
}

KVL_API int KVLP7000S_ReadDeviceChar(hDevice h, BYTE* buffer, int count) {
    KVL_PIN_OR_FAIL(conn, h);
    if (!buffer || count < 1) return 0;
    // A frame larger than count (any frame, for a count below the 6-byte
    // header) is read off the stream and refused; nothing lands beyond count.
    return ReceiveFrame(*conn, buffer, count) >= 1 ? 1 : 0;
}

// Each of these exports resolves the handle through KVL_PIN_OR_FAIL. It then hands its arguments
// unchanged to the MB_ function of the same name and returns that function's result, with no
// checks of its own.
KVL_API int ReadCoils(hDevice h, int address, int count, BYTE* out) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_ReadCoils(*conn, address, count, out);
}

KVL_API int ReadDiscretes(hDevice h, int address, int count, BYTE* out) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_ReadDiscretes(*conn, address, count, out);
}

KVL_API int ReadMultiRegs(hDevice h, int address, int count, BYTE* raw) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_ReadMultiRegs(*conn, address, count, raw);
}

KVL_API int ReadInputRegs(hDevice h, int address, int count, BYTE* raw) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_ReadInputRegs(*conn, address, count, raw);
}

KVL_API int WriteCoil(hDevice h, int address, int value) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_WriteCoil(*conn, address, value);
}

KVL_API int WriteSingleReg(hDevice h, int address, int value) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_WriteSingleReg(*conn, address, value);
}

KVL_API int ForceMultiCoils(hDevice h, int address, int count, const BYTE* values) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_ForceMultiCoils(*conn, address, count, values);
}

KVL_API int WriteMultiRegs(hDevice h, int address, int count, const BYTE* raw) {
    KVL_PIN_OR_FAIL(conn, h);
    return MB_WriteMultiRegs(*conn, address, count, raw);
}

KVL_API int ReadRegFile(hDevice h, int file, int record, int count, BYTE* buffer) {
    KVL_PIN_OR_FAIL(conn, h);
    // Within this library, callers size the read buffer as 2 * count + 1 bytes.
    return MB_ReadRegFile(*conn, file, record, count, buffer);
}

KVL_API int WriteRegFile(hDevice h, int file, int record, int count, BYTE* buffer) {
    KVL_PIN_OR_FAIL(conn, h);
    // Within this library, callers pass 2 * count bytes to write.
    return MB_WriteRegFile(*conn, file, record, count, buffer);
}

}  // extern "C"
