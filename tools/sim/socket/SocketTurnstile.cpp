/*
 * Implements a TCP server that plays a socket turnstile for the service. The constructor starts
 * listening and registers the card, send, drop and listen commands on the ControlServer. accept()
 * adopts each incoming socket, and the bytes from every socket go into one shared buffer that
 * recordMessages() cuts into bracketed messages and records. A message whose CR LF may still be on
 * its way is held back until the single-shot tail_ timer fires, then flushed as it stands. send()
 * writes the same bytes to every connected client.
 */
#include "SocketTurnstile.h"

#include "simcommon/WireText.h"

namespace sim {

namespace {

// How long a trailing fragment may wait for the rest of its line end before recordMessages flushes
// it as it stands.
constexpr int LineEndWaitMs = 50;
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

// The length of the first message in `buffer`: up to its "]" and the line end after it;
// 0 when the message may not be complete yet.
qsizetype firstMessageLength(const QByteArray& buffer, bool flushTail) {
    // Worked cases: "[A]\r\n[B" gives 5. "[A]\r" or "[A]" gives 0 unless flushTail is set, and
    // then 3. "[A]x" gives 3, so the stray byte starts the next message. Text with no "]" is
    // returned whole only when flushing.
    const qsizetype close = buffer.indexOf(']');
    if (close < 0)
        return flushTail ? buffer.size() : 0;
    const qsizetype end = close + 1;
    if (buffer.mid(end, 2) == LineEnd)
        return end + 2;
    // An empty or "\r" remainder is a prefix of CR LF, so the message might still gain its line
    // end.
    const bool lineEndMayFollow = LineEnd.startsWith(buffer.mid(end, 2));
    return lineEndMayFollow && !flushTail ? 0 : end;
}

} // namespace

SocketTurnstile::SocketTurnstile(const QHostAddress& address, quint16 port, ControlServer& control)
    : control_(control), address_(address), port_(port) {
    listen();
    // Reads back the bound port so a request for 0 becomes the real port, and a later "listen on"
    // binds that same port again instead of a new one.
    port_ = server_.serverPort();
    connect(&server_, &QTcpServer::newConnection, this, &SocketTurnstile::accept);
    // start() on a running timer restarts it, so it fires LineEndWaitMs after the last read that
    // left bytes unrecorded.
    tail_.setSingleShot(true);
    tail_.setInterval(LineEndWaitMs);
    connect(&tail_, &QTimer::timeout, this, [this] { recordMessages(true); });

    control.addCommand(QStringLiteral("card"),
                       QStringLiteral("card <number>: sends the report [TURNIKE;1;1;0;<number>]"),
                       [this](const QStringList& arguments) {
                           // The number goes in as typed, and cardReport wraps it in the report
                           // and its CR LF.
                           if (arguments.size() != 1)
                               throw CommandError("card takes one card number");
                           return send(cardReport(arguments[0]));
                       });
    control.addCommand(QStringLiteral("send"),
                       QStringLiteral("send <text>: sends the text as it is (\\r \\n \\t \\\\ "
                                      "\\xHH; words joined by one blank)"),
                       [this](const QStringList& arguments) {
                           // The arguments are rejoined with single blanks before escapes are
                           // decoded, so the spacing typed between words is not kept.
                           return send(DecodeEscapes(arguments.join(QLatin1Char(' '))));
                       });
    control.addCommand(QStringLiteral("drop"),
                       QStringLiteral("drop: closes the service's connection"),
                       [this](const QStringList&) {
                           // Iterates a copy because the disconnected handler removes sockets from
                           // clients_ and may run inside disconnectFromHost. The answer is how
                           // many connections were asked to close.
                           const QList<QTcpSocket*> clients = clients_;
                           for (QTcpSocket* client : clients)
                               client->disconnectFromHost();
                           return QString::number(clients.size());
                       });
    control.addCommand(QStringLiteral("listen"),
                       QStringLiteral("listen on|off: accepts or refuses new connections"),
                       [this](const QStringList& arguments) {
                           // Only the exact one-word lists "on" and "off" are accepted. Closing
                           // the server refuses new connections but leaves accepted ones open, and
                           // "on" while listening does nothing.
                           if (arguments == QStringList{QStringLiteral("off")})
                               server_.close();
                           else if (arguments == QStringList{QStringLiteral("on")})
                               listen();
                           else
                               throw CommandError("listen takes on or off");
                           return QString();
                       });
}

QByteArray SocketTurnstile::cardReport(const QString& card) {
    return QByteArrayLiteral("[TURNIKE;1;1;0;") + card.toLatin1() + QByteArrayLiteral("]\r\n");
}

void SocketTurnstile::listen() {
    if (server_.isListening())
        return;
    if (!server_.listen(address_, port_))
        throw CommandError(("cannot listen: " + server_.errorString()).toStdString());
}

void SocketTurnstile::accept() {
    // Drains every pending connection, since one newConnection signal may stand for several.
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        // Owned by this object rather than the server, so none outlives the connections
        // of its signals (a member server would delete it while this object is half gone).
        client->setParent(this);
        clients_.append(client);
        control_.record(QStringLiteral("connected"));
        // All clients append to the same received_ buffer, so bytes from two connections can
        // interleave in it.
        connect(client, &QTcpSocket::readyRead, this, [this, client] { receive(client); });
        connect(client, &QTcpSocket::disconnected, this, [this, client] {
            clients_.removeOne(client);
            control_.record(QStringLiteral("closed"));
            // deleteLater rather than delete, because this runs inside a signal of the socket
            // itself.
            client->deleteLater();
        });
    }
}

void SocketTurnstile::receive(QTcpSocket* client) {
    received_.append(client->readAll());
    recordMessages(false);
}

void SocketTurnstile::recordMessages(bool flushTail) {
    // Records messages while firstMessageLength finds a whole one. With flushTail set, any
    // non-empty buffer yields a length, so the buffer ends empty.
    while (const qsizetype length = firstMessageLength(received_, flushTail)) {
        control_.record(EscapeBytes(received_.left(length)));
        received_.remove(0, length);
    }
    // Leftover bytes arm the tail timer, which calls this again with flushTail set.
    if (!received_.isEmpty())
        tail_.start();
}

QString SocketTurnstile::send(const QByteArray& bytes) {
    // With no client, the command fails instead of sending. Otherwise every client gets the same
    // bytes, and the answer is their count, e.g. "5" for "[A]\r\n".
    if (clients_.isEmpty())
        throw CommandError("the service is not connected");
    for (QTcpSocket* client : clients_)
        client->write(bytes);
    return QString::number(bytes.size());
}

} // namespace sim
