// Interface stubs; the transport follows.
#include "transport.h"

#include <unistd.h>

namespace kvl {

DeviceConnection::~DeviceConnection() {
    if (hSocket >= 0) ::close(hSocket);
}

ConnectionPin PinConnection(hDevice) { return {}; }
hDevice RegisterConnection(std::shared_ptr<DeviceConnection>) { return KVL_NO_DEVICE; }
bool UnregisterConnection(hDevice) { return false; }
size_t LiveConnectionCount() { return 0; }

std::recursive_mutex& TransactionLock() {
    static std::recursive_mutex m;
    return m;
}
std::mutex& SocketIoLock() {
    static std::mutex m;
    return m;
}

int SendFrame(DeviceConnection&, const uint8_t*, int) { return -1; }
int ReceiveFrame(DeviceConnection&, uint8_t*, int) { return -1; }
void DrainSocket(DeviceConnection&) {}

int MB_ReadCoils(DeviceConnection&, int, int, uint8_t*) { return 0; }
int MB_ReadDiscretes(DeviceConnection&, int, int, uint8_t*) { return 0; }
int MB_ReadMultiRegs(DeviceConnection&, int, int, uint8_t*) { return 0; }
int MB_ReadInputRegs(DeviceConnection&, int, int, uint8_t*) { return 0; }
int MB_WriteCoil(DeviceConnection&, int, int) { return 0; }
int MB_WriteSingleReg(DeviceConnection&, int, int) { return 0; }
int MB_ForceMultiCoils(DeviceConnection&, int, int, const uint8_t*) { return 0; }
int MB_WriteMultiRegs(DeviceConnection&, int, int, const uint8_t*) { return 0; }
int MB_ReadRegFile(DeviceConnection&, int, int, int, uint8_t*) { return 0; }
int MB_WriteRegFile(DeviceConnection&, int, int, int, uint8_t*) { return 0; }

}  // namespace kvl
