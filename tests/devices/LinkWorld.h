// One turnstile service without windows over a fresh facility database, for the tests of
// the device links: settings stored as an operator would, the operator log's messages in
// the order written, and an intake that records what the links routed to it.
#pragma once

#include "EmbeddedFacility.h"
#include "QtPrinters.h"
#include "app/TFDM.h"
#include "app/TurnstileService.h"
#include "data/Globals.h"
#include "decision/TurnstileSettings.h"
#include "devices/TurnstileIntake.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

//! Records each event the links route, with the sender's turnstile number and the data.
class RecordingIntake : public TurnstileIntake {
public:
    struct Event {
        QString entry;
        int turnstile = 0;
        QByteArray data;
        QString sender = {}; //!< a datagram's sender, "address:port"
    };
    void CardRead(QTcpSocket* Sender) override {
        events.append({QStringLiteral("CardRead"), tagOf(Sender), Sender->readAll()});
    }
    void UDPKartKontrol(const QByteArray& AData, QUdpSocket* ABinding, const QHostAddress& PeerIP,
                        quint16 PeerPort) override {
        events.append({QStringLiteral("UDPKartKontrol"), tagOf(ABinding), AData,
                       PeerIP.toString() + QLatin1Char(':') + QString::number(PeerPort)});
    }
    void KartKontrol(QObject* ASender, int CardNumber) override {
        events.append(
            {QStringLiteral("KartKontrol"), tagOf(ASender), QByteArray::number(CardNumber)});
    }
    QList<Event> events;

private:
    static int tagOf(const QObject* sender) { return sender->property("Tag").toInt(); }
};

class LinkWorld : public ::testing::Test {
protected:
    static inline const QString Loopback = QStringLiteral("127.0.0.1");

    LinkWorld() {
        ProgramCode = QStringLiteral("TURNIKE");
        Settings() = TurnstileSettings();
        service.links().setIntake(&intake);
    }

    void useConnectionType(const QString& type) {
        facility.storeSetting(
            QStringLiteral("Baglanti Turu (1:ZK Kart Okuyucu, 2:Socket Baglanti)"), type);
    }
    //! Turnstile `i` in use at `address`:`port`.
    void useTurnstile(int i, const QString& address, const QString& port) {
        const QString number = QString::number(i);
        facility.storeSetting(number + QStringLiteral(". Turnike Ip Adresi"), address);
        facility.storeSetting(number + QStringLiteral(". Turnike Port Numarasi"), port);
        facility.storeSetting(number + QStringLiteral(". Turnike Aktif"), QStringLiteral("1"));
    }

    //! Starts the service with turnstile 1 at `port` on loopback and turnstile 2 where nothing
    //! listens, and checks that the first connected and the second did not.
    void startOneReachableAndOneRefusing(const QString& port) {
        useTurnstile(1, Loopback, port);
        useTurnstile(2, Loopback, QString::number(closedPort()));
        service.StartUp();
        EXPECT_EQ(messages(), connectMessages(1, true) + connectMessages(2, false));
        EXPECT_EQ(states(),
                  QList<TurnstileState>({TurnstileState::Connected, TurnstileState::NotConnected,
                                         TurnstileState::NotInUse, TurnstileState::NotInUse,
                                         TurnstileState::NotInUse}));
        EXPECT_TRUE(links().TurnstileConnected[1]);
        EXPECT_FALSE(links().TurnstileConnected[2]);
    }
    //! The operator log's two messages of connecting turnstile `i` at 127.0.0.1.
    static QStringList connectMessages(int i, bool connected) {
        const QString turnstile = QStringLiteral("%1. Turnike <127.0.0.1> ").arg(i);
        return {turnstile + QStringLiteral("Bağlantı kuruluyor, lütfen bekleyiniz."),
                turnstile + (connected ? QStringLiteral("Bağlandı.")
                                       : QStringLiteral("Bağlantı kurulamadı."))};
    }

    //! The operator log's messages, oldest first, without their time stamps.
    QStringList messages() {
        QStringList messages;
        for (const QString& line : service.log().lines())
            messages.prepend(line.section(QStringLiteral(": "), 1));
        return messages;
    }
    //! The messages written since `mark` (a count of messages() taken before).
    QStringList messagesSince(qsizetype mark) { return messages().mid(mark); }

    QList<TurnstileState> states() {
        QList<TurnstileState> states;
        for (int i = 1; i <= TurnstileLinks::TurnstileCount; ++i)
            states << links().turnstileState(i);
        return states;
    }
    TurnstileLinks& links() { return service.links(); }
    template <typename Component> QList<Component*> components(const QString& name) {
        return service.findChildren<Component*>(name, Qt::FindDirectChildrenOnly);
    }
    //! Runs the event loop until `done` holds; false after `timeoutMs`.
    template <typename Done> static bool waitFor(Done done, int timeoutMs = 5000) {
        return QTest::qWaitFor(done, timeoutMs);
    }
    //! A loopback port on which nothing listens.
    static quint16 closedPort() {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    EmbeddedFacility facility;
    TFDM dm;
    RecordingIntake intake;
    TurnstileService service{dm.mail()};
};
