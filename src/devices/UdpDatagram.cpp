/*
 * Splits one turnstile datagram into flags and fixed-position fields. parse decodes the bytes as
 * Latin-1 and sets each flag on its own, so several can hold at once; it fills direction and card
 * only at the exact card length. directionWord and reservationNumber read only those fields.
 */
#include "devices/UdpDatagram.h"

namespace {

constexpr qsizetype ReservationDigits = 8;

// Accepts an optional leading sign and then at least one ASCII digit: "-0012" passes, while
// "12a4", "+" and "" fail because the size must exceed digitsFrom.
bool isWholeNumber(const QString& text) {
    const qsizetype digitsFrom =
        text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() <= digitsFrom)
        return false;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

UdpDatagram UdpDatagram::parse(const QByteArray& bytes) {
    UdpDatagram datagram;
    datagram.text = QString::fromLatin1(bytes);
    const QString& text = datagram.text;
    datagram.unreadable = text.contains(QLatin1Char('=')) || text.contains(QLatin1Char(':'));
    datagram.ignored = text.startsWith(QLatin1String("##"));
    datagram.passReport = text.startsWith(QLatin1String("#D"));
    // Zero-based mid(3, 1) and mid(5, 16) are the header's one-based characters 4 and 6-21. Any
    // other length leaves card empty, so reservationNumber answers nothing.
    if (text.size() == CardLength) {
        datagram.direction = text.mid(3, 1);
        datagram.card = text.mid(5, 16);
    }
    return datagram;
}

QString UdpDatagram::directionWord() const {
    if (direction == QLatin1String("1"))
        return QStringLiteral("GIRIS");
    if (direction == QLatin1String("2"))
        return QStringLiteral("CIKIS");
    return {};
}

std::optional<QString> UdpDatagram::reservationNumber() const {
    const QString number = card.right(ReservationDigits);
    if (!isWholeNumber(number))
        return std::nullopt;
    return number;
}
