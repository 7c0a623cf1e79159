// A UDP turnstile: it sits on a loopback address of its own (127.0.0.2 and so on) on the
// same port number the service listens on, sends its 22-character datagrams to the service
// on command, and records every datagram the service sends back (the one-character answer
// that opens it).
//
// Thread affinity: the simulator's main thread.
#pragma once

#include "simcommon/ControlServer.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

namespace sim {

class UdpTurnstile : public QObject {
    Q_OBJECT
public:
    //! Binds `address`:`port` (0 = ephemeral), sharing the address with the service's
    //! listener, and sends to `service`:`servicePort` (0 = the same port number). Throws
    //! CommandError when it cannot bind.
    UdpTurnstile(const QHostAddress& address, quint16 port, const QHostAddress& service,
                 quint16 servicePort, ControlServer& control);
    quint16 port() const { return socket_.localPort(); }

    //! The datagram of a card: kind (2), blank, direction (1), blank, the card right-aligned
    //! in 16 characters padded with "0", and "#" — 22 characters.
    static QByteArray cardDatagram(const QString& kind, const QString& direction,
                                   const QString& card);

private:
    QString send(const QByteArray& datagram);
    void receive();

    ControlServer& control_;
    QUdpSocket socket_;
    QHostAddress service_;
    quint16 servicePort_ = 0;
};

} // namespace sim
