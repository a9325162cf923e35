// Placeholder until the connection code lands.
#include "KVLP7000S.h"

extern "C" {
KVL_API hDevice KVLP7000S_CreateDevice(const char*, int, int, int) { return KVL_NO_DEVICE; }
KVL_API int KVLP7000S_ReleaseDevice(hDevice) { return 0; }
KVL_API int KVLP7000S_GetDeviceVersion(hDevice, char*) { return 0; }
KVL_API int KVLP7000S_GetLastErrorCode(hDevice) { return 0; }
}
