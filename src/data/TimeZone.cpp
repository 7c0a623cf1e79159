/*
 * On Linux only, sets TZ once when it is unset and has tzset apply it.
 */
#include "data/TimeZone.h"

#include <QByteArray>

#include <time.h>

void PinLocalTimeZone() {
#ifdef Q_OS_LINUX
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
#endif
}
