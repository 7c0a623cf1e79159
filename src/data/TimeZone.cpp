#include "data/TimeZone.h"

#include <QByteArray>

#include <time.h>

void PinLocalTimeZone() {
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", QByteArrayLiteral(":/etc/localtime"));
    tzset();
}
