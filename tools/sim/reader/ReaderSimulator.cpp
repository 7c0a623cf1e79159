/*
 * Plays the card reader on loopback. accept gives each socket a Link, which holds a packet parser,
 * a session and the event registration. read feeds the socket's bytes to that parser and passes
 * each whole packet to answer, which checks the session and replies through reply. The "card"
 * control command pushes an event packet to each registered link, and silent_ holds back both
 * answers and pushes while leaving the links open.
 */
#include "ReaderSimulator.h"

#include <QDateTime>

using namespace reader;

ReaderSimulator::ReaderSimulator(sim::ControlServer& control, const QHostAddress& address,
                                 quint16 port)
    : control_(control) {
    sim::ListenOn(server_, address, port, "reader");
    connect(&server_, &QTcpServer::newConnection, this, &ReaderSimulator::accept);
    control.addCommand(QStringLiteral("card"),
                       QStringLiteral("card <number>: pushes a card read (0 .. 4294967295) to "
                                      "every link registered for events"),
                       [this](const QStringList& arguments) { return pushCard(arguments); });
    control.addSwitch(QStringLiteral("silent"),
                      QStringLiteral("silent on|off: stops (or resumes) answering and pushing, "
                                     "keeping the links open"),
                      silent_);
    control.addCommand(QStringLiteral("drop"),
                       QStringLiteral("drop: closes every link; answers how many"),
                       [this](const QStringList&) { return dropLinks(); });
}

void ReaderSimulator::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The Link exists before any signal can arrive, so read always finds it for a live socket.
        links_.emplace(socket, Link{});
        control_.record(QStringLiteral("link open"));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            links_.erase(socket);
            control_.record(QStringLiteral("link closed"));
            socket->deleteLater();
        });
    }
}

void ReaderSimulator::read(QTcpSocket* socket) {
    // After a disconnect has erased the link, late data is ignored.
    const auto found = links_.find(socket);
    if (found == links_.end())
        return;
    Link& link = found->second;
    // Bytes the parser has skipped are counted per link. Only the growth during this call is
    // recorded, as "garbage N".
    const std::size_t skipped = link.packets.skippedBytes();
    link.packets.append(socket->readAll());
    // Packets are still parsed while silent, so the parser's buffer is drained, but they go
    // unanswered.
    while (const std::optional<Packet> packet = link.packets.next()) {
        if (!silent_)
            answer(socket, link, *packet);
    }
    if (link.packets.skippedBytes() != skipped)
        control_.record(QStringLiteral("garbage %1").arg(link.packets.skippedBytes() - skipped));
}

void ReaderSimulator::answer(QTcpSocket* socket, Link& link, const Packet& packet) {
    if (packet.command == CMD_CONNECT) {
        // Cycles through 1..0xFFFF and never 0, since 0 marks a link without a session. For
        // example, 0xFFFF % 0xFFFF + 1 wraps back to 1. A CMD_CONNECT on a link that already has a
        // session gives it a new one.
        lastSession_ = static_cast<std::uint16_t>(lastSession_ % 0xFFFF + 1);
        link.session = lastSession_;
        control_.record(QStringLiteral("connect"));
        reply(socket, link, CMD_ACK_OK, packet.reply);
        return;
    }
    // Any command before CMD_CONNECT, or with another link's session, gets CMD_ACK_UNAUTH.
    if (link.session == 0 || packet.session != link.session) {
        control_.record(QStringLiteral("unauthorised %1").arg(packet.command));
        reply(socket, link, CMD_ACK_UNAUTH, packet.reply);
        return;
    }
    switch (packet.command) {
    case CMD_REG_EVENT:
        link.registered = true;
        control_.record(QStringLiteral("register %1").arg(DecodeNumber(packet.data).value_or(0)));
        reply(socket, link, CMD_ACK_OK, packet.reply);
        break;
    case CMD_UNLOCK:
        control_.record(QStringLiteral("unlock %1").arg(DecodeNumber(packet.data).value_or(0)));
        reply(socket, link, CMD_ACK_OK, packet.reply);
        break;
    case CMD_GET_TIME:
        control_.record(QStringLiteral("time"));
        reply(socket, link, CMD_ACK_OK, packet.reply,
              EncodeNumber(static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch())));
        break;
    // An acknowledgement from the client gets no reply; it is only recorded when it carries
    // EventAckReply.
    case CMD_ACK_OK:
        if (packet.reply == EventAckReply)
            control_.record(QStringLiteral("ack"));
        break;
    case CMD_EXIT:
        control_.record(QStringLiteral("exit"));
        reply(socket, link, CMD_ACK_OK, packet.reply);
        socket->disconnectFromHost();
        break;
    default:
        control_.record(QStringLiteral("unknown %1").arg(packet.command));
        reply(socket, link, CMD_ACK_ERROR, packet.reply);
    }
}

void ReaderSimulator::reply(QTcpSocket* socket, const Link& link, Command command,
                            std::uint16_t replyNumber, const QByteArray& data) {
    // Replies always carry the link's current session and echo the request's reply number.
    socket->write(EncodePacket(Packet{command, link.session, replyNumber, data}));
}

QString ReaderSimulator::pushCard(const QStringList& arguments) {
    bool ok = false;
    const std::uint32_t card = arguments.value(0).toUInt(&ok);
    // toUInt fails for negative or larger values, so only 0 .. 4294967295 gets through.
    if (arguments.size() != 1 || !ok)
        throw sim::CommandError("card <number>: a number from 0 to 4294967295");
    if (silent_)
        throw sim::CommandError("the reader is silent");
    int pushed = 0;
    for (auto& [socket, link] : links_) {
        if (!link.registered)
            continue;
        // The pushed event puts EF_HIDNUM in the field that replies use for the session, and has
        // reply number 0.
        socket->write(EncodePacket(Packet{CMD_REG_EVENT, EF_HIDNUM, 0, EncodeNumber(card)}));
        ++pushed;
    }
    // When no link is registered, the command throws instead of answering 0, so a test that pushes
    // a card too early fails.
    if (pushed == 0)
        throw sim::CommandError("no link is registered for events");
    control_.record(QStringLiteral("card %1").arg(card));
    return QString::number(pushed);
}

QString ReaderSimulator::dropLinks() {
    const qsizetype count = static_cast<qsizetype>(links_.size());
    // The loop runs over a copy of links_. Aborting a connected socket can emit disconnected, and
    // its handler erases that link from links_ while the loop is running.
    for (const auto& link : std::map(links_))
        link.first->abort();
    return QString::number(count);
}
