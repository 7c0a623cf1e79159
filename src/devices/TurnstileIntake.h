// Where the turnstiles' cards go: one entry point per kind of link. The links route every
// read, datagram and card event of their components here, each as one event of its own
// (RunEvent), with the component as sender; its "Tag" property is the turnstile number.
//
// Thread affinity: UI thread only.
#pragma once

#include <QByteArray>

class QHostAddress;
class QObject;
class QTcpSocket;
class QUdpSocket;

class TurnstileIntake {
public:
    virtual ~TurnstileIntake() = default;

    //! Text arrived on a socket turnstile's client "sckTurnike" + i; it is still unread.
    virtual void CardRead(QTcpSocket* Sender) = 0;
    //! One datagram `AData` from `PeerIP`:`PeerPort` arrived on the listener `ABinding`
    //! ("udpTurnike" + i).
    virtual void UDPKartKontrol(const QByteArray& AData, QUdpSocket* ABinding,
                                const QHostAddress& PeerIP, quint16 PeerPort) = 0;
    //! A card reader "czTurnike" + i reported a card.
    virtual void KartKontrol(QObject* ASender, int CardNumber) = 0;
};
