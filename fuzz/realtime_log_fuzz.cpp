// libFuzzer target for the access controller's real-time log splitter: any buffer content
// (zero bytes anywhere) must split without a crash; the text stops at the first zero byte;
// the card and the door are fields of it, so neither holds a ",".
#include "devices/RealTimeLog.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray buffer(RealTimeLog::BufferSize, '\0');
    buffer.replace(0, qsizetype(std::min<std::size_t>(size, RealTimeLog::BufferSize)),
                   QByteArray(reinterpret_cast<const char*>(data),
                              qsizetype(std::min<std::size_t>(size, RealTimeLog::BufferSize))));
    const RealTimeLog log = RealTimeLog::parse(buffer);
    if (log.text.contains(QChar(0)) || log.card.contains(QLatin1Char(',')) ||
        log.door.contains(QLatin1Char(',')))
        std::abort();
    if (!log.hasFields() && (!log.card.isEmpty() || !log.door.isEmpty()))
        std::abort();
    log.hasCard();
    return 0;
}
