// libFuzzer target for the UDP turnstile's datagram parser: any datagram must parse without
// a crash; the text is the bytes one to one; only 22 characters carry a direction and a card
// of 16; a reservation number is 8 characters, digits with at most a leading sign, so it can
// stand bare in a statement.
#include "devices/UdpDatagram.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const UdpDatagram datagram = UdpDatagram::parse(bytes);
    if (datagram.text.size() != bytes.size() || datagram.text.toLatin1() != bytes)
        std::abort();
    const bool carriesCard = bytes.size() == UdpDatagram::CardLength;
    if (datagram.card.size() != (carriesCard ? 16 : 0) ||
        datagram.direction.size() != (carriesCard ? 1 : 0))
        std::abort();
    if (datagram.unreadable != (bytes.contains('=') || bytes.contains(':')))
        std::abort();
    datagram.directionWord();
    if (const std::optional<QString> number = datagram.reservationNumber()) {
        if (number->size() != 8)
            std::abort();
        for (qsizetype i = 0; i < number->size(); ++i) {
            const QChar c = number->at(i);
            const bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
            if (!sign && !c.isDigit())
                std::abort();
        }
    }
    return 0;
}
