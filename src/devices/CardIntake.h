// The card intake of the four kinds of turnstile: the socket turnstile's reports
// (CardRead, TurnikeAc), the card reader's card events (KartKontrol), the UDP turnstile's
// datagrams (UDPKartKontrol) and the access controller's real-time log (ZKTEco_KartKontrol),
// with the polling tick that keeps readers, socket turnstiles and controllers talking
// (Timer1Timer). Each card is logged, judged by the card decisions and answered.
//
// One card at a time, in order of arrival: a decision may wait on the database or on a
// message box, whose event loop delivers further reads, datagrams and ticks meanwhile. These
// are taken in at once (a socket's bytes are framed, a reader's card number is read) and
// handled after the card being decided, in the order they came, each once and as an event
// of its own.
//
// Outside input (card numbers, datagrams, real-time log fields) reaches statements only as
// quoted literals or as numbers checked first. A write that records a pass (SPA visit row,
// exit update) comes before the open; when it fails the turnstile stays shut and the
// failure is logged and reported. What would keep the turnstile from opening after the
// booking (a controller door that is no number, a UDP answer that cannot be sent) refuses
// the card before it. A card's statements, the intake's own ones included, run under the
// decisions' guard (DecisionGuard.h): bounded in time, a lost connection opened again once.
//
// Thread affinity: UI thread only.
#pragma once

#include "devices/DecisionTimes.h"
#include "devices/RefusedSenders.h"
#include "devices/SocketReport.h"
#include "devices/TurnstileIntake.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <array>
#include <chrono>
#include <deque>
#include <functional>

class CardDecisions;
class OperatorLog;
class QTcpSocket;
class QUdpSocket;
class TCZKEM;
class TurnstileLinks;

class CardIntake : public QObject, public TurnstileIntake {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

    //! `components` owns the per-turnstile components of `links`; all four must outlive the
    //! intake.
    CardIntake(QObject& components, TurnstileLinks& links, CardDecisions& decisions,
               OperatorLog& log);

    void CardRead(QTcpSocket* Sender) override;
    //! A datagram is decided only when it comes from an address of the turnstile it is
    //! attributed to; any other is dropped unanswered, its sender named in the log at most
    //! once a minute.
    void UDPKartKontrol(const QByteArray& AData, QUdpSocket* ABinding, const QHostAddress& PeerIP,
                        quint16 PeerPort) override;
    void KartKontrol(QObject* ASender, int CardNumber) override;

    //! Sends the open command to socket turnstile `TurnikeId` when `GecisDurum`, and logs
    //! whether it opened.
    void TurnikeAc(int TurnikeId, bool GecisDurum);
    //! Reads controller `TurnikeId`'s real-time log once and serves the card in it.
    void ZKTEco_KartKontrol(int TurnikeId);
    //! The polling tick of the connection type.
    void Timer1Timer();

    //! The arrival-to-answer times of turnstile `number` (1..5).
    const DecisionTimes& decisionTimes(int number) const { return times_.at(number); }

signals:
    //! Turnstile `number` answered a card; its times changed.
    void decisionTimed(int number);

private:
    void post(std::function<void()> event);

    void handleReport(QTcpSocket* socket, int turnstile, const QByteArray& report,
                      Clock::time_point arrived);
    void handleReaderCard(TCZKEM* reader, int turnstile, const QString& card,
                          Clock::time_point arrived);
    bool admitSpaMember(int turnstile, const QString& card, const QString& direction);
    bool admitHotelCard(int turnstile, const QString& card, const QString& kind);
    //! Where a UDP turnstile's answer goes: the turnstile's address the card came from, the
    //! port of its ". Turnike Port Numarasi", sent from its listener.
    struct AnswerTarget {
        QUdpSocket* listener = nullptr;
        QHostAddress address;
        quint16 port = 0;
    };
    //! A controller's door: as the controller writes it (log lines, door-type key) and as
    //! the number the open command takes.
    struct ControllerDoor {
        QString name;
        int number = 0;
    };

    int udpTurnstileOf(const QUdpSocket* binding) const;
    bool isTurnstileAddress(int turnstile, const QHostAddress& sender) const;
    void refuseSender(int turnstile, const QHostAddress& sender, quint16 port);
    void handleDatagram(const QByteArray& data, int turnstile, const QHostAddress& sender,
                        Clock::time_point arrived);
    //! Throws when no answer can be sent to `turnstile`: no listener, or a port that is no
    //! number or out of range.
    AnswerTarget answerTarget(int turnstile, const QHostAddress& sender) const;
    void answerDatagram(const AnswerTarget& answer, const QString& direction);
    void serveControllerCard(int turnstile, const QString& card, const QString& door,
                             Clock::time_point arrived);
    void serveHotelDoor(int turnstile, const ControllerDoor& door, const QString& card,
                        const QString& doorType);
    void serveSpaDoor(int turnstile, const ControllerDoor& door, const QString& card,
                      const QString& doorType);
    void openDoor(int turnstile, const ControllerDoor& door);

    void pollReaders();
    void pollSockets();
    void pollControllers();

    //! Runs a statement that records a pass on the main connection; false (logged and
    //! reported) when it fails.
    bool recordPass(int turnstile, const QString& card, const QString& sql);
    //! True when `card` was read at `turnstile` in the same `direction` (entry or exit, or
    //! the door) just before, within the repeated-read window; logs it.
    bool isRepeatedRead(int turnstile, const QString& card, const QString& direction);
    void timed(int turnstile, Clock::time_point arrived);
    void log(const QString& line);

    QObject& components_;
    TurnstileLinks& links_;
    CardDecisions& decisions_;
    OperatorLog& log_;

    std::deque<std::function<void()>> pending_;
    bool handling_ = false;
    bool tickPending_ = false;
    QHash<QTcpSocket*, SocketReportFramer> framers_;
    QSet<QTcpSocket*> watched_;

    struct LastRead {
        QString card;
        QString direction;
        Clock::time_point at;
    };
    std::array<LastRead, 6> lastReads_;
    RefusedSenders refusedSenders_;
    std::array<DecisionTimes, 6> times_;
};
