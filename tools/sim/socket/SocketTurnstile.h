// A socket turnstile: a TCP server that the service connects to as a client. On command it
// sends bracketed card reports; it records every bracketed message the service sends (the
// acknowledge, the status request, the open command) with its line end, and the
// connections coming and going. It can drop the service's connection and stop listening,
// so a test or the demo can break a link and mend it again.
//
// Thread affinity: the simulator's main thread.
#pragma once

#include "simcommon/ControlServer.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace sim {

class SocketTurnstile : public QObject {
    Q_OBJECT
public:
    //! Listens on `address`:`port` (0 = ephemeral) and adds its commands to `control`.
    //! Throws CommandError when it cannot listen.
    SocketTurnstile(const QHostAddress& address, quint16 port, ControlServer& control);
    quint16 port() const { return port_; }

    //! The five-field report of a card: "[TURNIKE;1;1;0;<card>]\r\n".
    static QByteArray cardReport(const QString& card);

private:
    void listen();
    void accept();
    void receive(QTcpSocket* client);
    void recordMessages(bool flushTail);
    QString send(const QByteArray& bytes);

    ControlServer& control_;
    QHostAddress address_;
    quint16 port_ = 0;
    QTcpServer server_;
    QList<QTcpSocket*> clients_;
    QByteArray received_;
    //! A message whose line end may still be on its way is recorded when this fires.
    QTimer tail_;
};

} // namespace sim
