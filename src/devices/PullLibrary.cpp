#include "devices/PullLibrary.h"

#include "data/Messages.h"

#include <QDir>
#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPullLibrary, "turnike.devices.pull", QtInfoMsg)

void reportMissing(const QString& why) {
    qCWarning(lcPullLibrary).noquote() << why;
    ShowInfoMessage(QStringLiteral("<plcommpro.dll> Bulunamadı."));
}
} // namespace

void PullLibrary::load(const QString& folder) {
    library_.setFileName(QDir(folder).filePath(QStringLiteral("plcommpro")));
    if (!library_.load()) {
        reportMissing(library_.errorString());
        return;
    }
    const auto connect = reinterpret_cast<ConnectFn>(library_.resolve("Connect"));
    const auto getRTLog = reinterpret_cast<GetRTLogFn>(library_.resolve("GetRTLog"));
    const auto controlDevice = reinterpret_cast<ControlDeviceFn>(library_.resolve("ControlDevice"));
    // A library without one of the entry points the service calls is no usable library:
    // it is reported and unloaded like a missing one, so no call can reach a null entry.
    if (!connect || !getRTLog || !controlDevice) {
        reportMissing(library_.fileName() +
                      QStringLiteral(" lacks Connect, GetRTLog or ControlDevice"));
        library_.unload();
        return;
    }
    Connect = connect;
    GetRTLog = getRTLog;
    ControlDevice = controlDevice;
    Disconnect = reinterpret_cast<DisconnectFn>(library_.resolve("Disconnect"));
    SetDeviceParam = reinterpret_cast<SetDeviceParamFn>(library_.resolve("SetDeviceParam"));
}
