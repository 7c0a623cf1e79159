#include "devices/PullLibrary.h"

#include "data/Messages.h"

#include <QDir>

void PullLibrary::load(const QString& folder) {
    library_.setFileName(QDir(folder).filePath(QStringLiteral("plcommpro")));
    if (!library_.load()) {
        ShowInfoMessage(QStringLiteral("<plcommpro.dll> Bulunamadı."));
        return;
    }
    Connect = reinterpret_cast<ConnectFn>(library_.resolve("Connect"));
    GetRTLog = reinterpret_cast<GetRTLogFn>(library_.resolve("GetRTLog"));
    Disconnect = reinterpret_cast<DisconnectFn>(library_.resolve("Disconnect"));
    SetDeviceParam = reinterpret_cast<SetDeviceParamFn>(library_.resolve("SetDeviceParam"));
    ControlDevice = reinterpret_cast<ControlDeviceFn>(library_.resolve("ControlDevice"));
}
