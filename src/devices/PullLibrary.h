// The access controller's pull library, loaded at run time by its plain name "plcommpro"
// from the program folder (plcommpro.dll on Windows, libplcommpro.so here). Its exports are
// plain C functions (the standard calling convention on Windows); texts are 8-bit.
//
// Thread affinity: UI thread only.
#pragma once

#include <QLibrary>
#include <cstdint>

class PullLibrary {
public:
#ifdef _WIN32
#define TURNIKE_PULL_API __stdcall
#else
#define TURNIKE_PULL_API
#endif
    using Handle = std::uintptr_t;
    using ConnectFn = Handle(TURNIKE_PULL_API*)(const char* parameters);
    using GetRTLogFn = int(TURNIKE_PULL_API*)(Handle handle, char* buffer, int bufferSize);
    using ControlDeviceFn = int(TURNIKE_PULL_API*)(Handle handle, int operation, int param1,
                                                   int param2, int param3, int param4,
                                                   const char* options);
    using DisconnectFn = void(TURNIKE_PULL_API*)(Handle handle);
    using SetDeviceParamFn = int(TURNIKE_PULL_API*)(Handle handle, const char* items);

    //! Loads the library from `folder` and looks its entry points up. When it cannot be
    //! loaded, or lacks Connect, GetRTLog or ControlDevice, shows "<plcommpro.dll>
    //! Bulunamadı." once, unloads it and leaves every entry point unset: either all three
    //! called entry points are set or none is. Disconnect (called, when present, only to end
    //! a controller's session before it is connected again) and SetDeviceParam (never
    //! called) may stay unset.
    void load(const QString& folder);
    bool loaded() const {
        return library_.isLoaded();
    }

    ConnectFn Connect = nullptr;
    GetRTLogFn GetRTLog = nullptr;
    ControlDeviceFn ControlDevice = nullptr;
    DisconnectFn Disconnect = nullptr;
    SetDeviceParamFn SetDeviceParam = nullptr;

private:
    QLibrary library_;
};
