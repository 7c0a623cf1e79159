/*
 * Implements a UDP turnstile that sends card datagrams to the service and records what comes back.
 * The constructor binds a shared address, settles the port it sends to, and registers the card,
 * passed and send commands. card and passed check their arguments through cardOf and build a
 * 22-character datagram with cardDatagram, which send() writes in one call. receive() records each
 * arriving datagram as escaped text.
 */
#include "UdpTurnstile.h"

#include "simcommon/WireText.h"

#include <QNetworkDatagram>

namespace sim {

namespace {

// Width of the card field. cardOf rejects longer cards because rightJustified pads but never cuts,
// which would break the fixed datagram length.
constexpr int CardLength = 16;

QString cardOf(const QStringList& arguments) {
    // Needs exactly two arguments, the first "1" or "2". For example, "3 42" or a lone "1" throws
    // before anything is sent.
    if (arguments.size() != 2 ||
        (arguments[0] != QLatin1String("1") && arguments[0] != QLatin1String("2")))
        throw CommandError("needs a direction (1 entry, 2 exit) and a card");
    if (arguments[1].size() > CardLength)
        throw CommandError("a card has at most 16 characters");
    return arguments[1];
}

} // namespace

UdpTurnstile::UdpTurnstile(const QHostAddress& address, quint16 port, const QHostAddress& service,
                           quint16 servicePort, ControlServer& control)
    : control_(control), service_(service) {
    // ShareAddress with ReuseAddressHint lets this socket bind the port number the service already
    // listens on, on another loopback address.
    if (!socket_.bind(address, port,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint))
        throw CommandError(("cannot bind: " + socket_.errorString()).toStdString());
    // A servicePort of 0 means the bound port's number: bound to 5000 with servicePort 0,
    // datagrams go to the service on 5000.
    servicePort_ = servicePort != 0 ? servicePort : socket_.localPort();
    connect(&socket_, &QUdpSocket::readyRead, this, &UdpTurnstile::receive);

    control.addCommand(
        QStringLiteral("card"),
        QStringLiteral("card <1|2> <card>: a card read at the entry (1) or exit (2)"),
        [this](const QStringList& arguments) {
            // The direction is read with value(0), but cardOf has already checked it, because
            // cardDatagram runs only after all its arguments are evaluated.
            return send(cardDatagram(QStringLiteral("#C"), arguments.value(0), cardOf(arguments)));
        });
    control.addCommand(
        QStringLiteral("passed"),
        QStringLiteral("passed <1|2> <card>: the holder has passed (\"#D\")"),
        [this](const QStringList& arguments) {
            return send(cardDatagram(QStringLiteral("#D"), arguments.value(0), cardOf(arguments)));
        });
    control.addCommand(QStringLiteral("send"),
                       QStringLiteral("send <text>: sends the text as one datagram (\\r \\n \\t "
                                      "\\\\ \\xHH; words joined by one blank)"),
                       [this](const QStringList& arguments) {
                           return send(DecodeEscapes(arguments.join(QLatin1Char(' '))));
                       });
}

QByteArray UdpTurnstile::cardDatagram(const QString& kind, const QString& direction,
                                      const QString& card) {
    // Example: "#C", "1" and "1234" give "#C 1 0000000000001234#".
    return (kind + QLatin1Char(' ') + direction + QLatin1Char(' ') +
            card.rightJustified(CardLength, QLatin1Char('0')) + QLatin1Char('#'))
        .toLatin1();
}

QString UdpTurnstile::send(const QByteArray& datagram) {
    // A short write and -1 both count as failure.
    if (socket_.writeDatagram(datagram, service_, servicePort_) != datagram.size())
        throw CommandError(("cannot send: " + socket_.errorString()).toStdString());
    return QString::number(datagram.size());
}

void UdpTurnstile::receive() {
    // Drains all queued datagrams, since one readyRead may cover several.
    while (socket_.hasPendingDatagrams())
        control_.record(EscapeBytes(socket_.receiveDatagram().data()));
}

} // namespace sim
