// A pull library lacking the export named by OMIT_<name>, for the loader's tests. Its
// entries answer failures; they are never meant to be reached.
#include <cstdint>

#define PULL_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef OMIT_Connect
PULL_EXPORT std::uintptr_t Connect(const char*) {
    return 0;
}
#endif
#ifndef OMIT_GetRTLog
PULL_EXPORT int GetRTLog(std::uintptr_t, char*, int) {
    return -1;
}
#endif
#ifndef OMIT_ControlDevice
PULL_EXPORT int ControlDevice(std::uintptr_t, int, int, int, int, int, const char*) {
    return -1;
}
#endif
#ifndef OMIT_Disconnect
PULL_EXPORT void Disconnect(std::uintptr_t) {}
#endif
#ifndef OMIT_SetDeviceParam
PULL_EXPORT int SetDeviceParam(std::uintptr_t, const char*) {
    return -1;
}
#endif
