// A card reader on loopback speaking the reader's TCP protocol (devices/ReaderPacket.h):
// answers CMD_CONNECT with a new session id, registers for events, pushes a card event to
// every registered link on the control command "card", records unlocks with their delay,
// and can go silent or drop its links so that link loss can be tested.
//
// Thread affinity: the main thread.
#pragma once

#include "devices/ReaderPacket.h"
#include "simcommon/ControlServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <memory>

class ReaderSimulator : public QObject {
    Q_OBJECT
public:
    //! Listens on `address`:`port` and adds its commands to `control`; throws
    //! sim::CommandError when the port cannot be taken.
    ReaderSimulator(sim::ControlServer& control, const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }

private:
    struct Link {
        reader::PacketReader packets;
        std::uint16_t session = 0;
        bool registered = false;
    };

    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, Link& link, const reader::Packet& packet);
    void reply(QTcpSocket* socket, const Link& link, reader::Command command,
               std::uint16_t replyNumber, const QByteArray& data = {});
    QString pushCard(const QStringList& arguments);
    QString dropLinks();

    sim::ControlServer& control_;
    // Before the server: the server deletes its sockets when it goes, and their last
    // "disconnected" still looks the link up.
    std::map<QTcpSocket*, Link> links_;
    QTcpServer server_;
    bool silent_ = false;
    std::uint16_t lastSession_ = 0;
};
