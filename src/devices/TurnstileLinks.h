// The links to the five turnstiles and their roster: the per-turnstile components of the
// connection type (created on first use as children of the owner, found by name, carrying
// the turnstile number in their "Tag"), the connect steps with their log lines, the link
// state of each turnstile with its picture, and the alert mail on a failed link (and on a
// database that cannot be reached, composed alike).
//
// A turnstile that cannot be reached (its connect failed, or its open link was found dead
// later: the turnstile closed the connection, the reader lost its link, the controller's poll
// answered an error) is shown as not connected and mailed once for the whole outage. While it
// stays in use it is tried again on its own: first after "Otomatik Yeniden Baglanma sn"
// seconds, then after twice the previous wait each time, up to MaxReconnectWaitSeconds; a
// click on its picture still tries at once. A lost link's return is logged.
//
// Thread affinity: UI thread only. The connect steps let pending events run while a link
// opens, so timer ticks, device events and clicks may run in between; a turnstile being
// connected is not connected a second time meanwhile.
#pragma once

#include "devices/PullLibrary.h"
#include "devices/TurnstileState.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QScopeGuard>
#include <array>
#include <functional>

class AlertMail;
class OperatorLog;
class QTcpSocket;
class QTimer;
class QUdpSocket;
class TCZKEM;
class TurnstileIntake;

//! The access controller's connection text for `IP` and `Port` (taken as they are), in the
//! system's 8-bit code page.
QByteArray ControllerConnectionText(const QString& IP, const QString& Port);

class TurnstileLinks : public QObject {
    Q_OBJECT
public:
    static constexpr int TurnstileCount = 5;
    //! How long a socket turnstile may take to accept the connection.
    static constexpr int SocketConnectTimeoutMs = 4000;
    //! The longest wait between two automatic attempts (unless the first is longer).
    static constexpr int MaxReconnectWaitSeconds = 600;
    //! The wait before an outage's next automatic attempt: `firstSeconds` ("Otomatik Yeniden
    //! Baglanma sn") after the first failure (`previousSeconds` 0), then twice the previous
    //! wait, up to MaxReconnectWaitSeconds or `firstSeconds` when that is longer.
    static int NextReconnectWaitSeconds(int previousSeconds, int firstSeconds);

    //! Components are created as children of `owner`; events go to `log`; failed links are
    //! mailed through `mail`. All three must outlive the links.
    TurnstileLinks(QObject& owner, OperatorLog& log, AlertMail& mail);

    //! Per turnstile (entries 1..5; entry 0 unused): link open, and the controller handle.
    std::array<bool, TurnstileCount + 1> TurnstileConnected{};
    std::array<PullLibrary::Handle, TurnstileCount + 1> TurnstileHandle{};
    //! The addresses UDP turnstile `number`'s datagrams may come from: its ". Turnike Ip
    //! Adresi", resolved when its listener was last opened.
    const QList<QHostAddress>& turnstileAddresses(int number) const {
        return turnstileAddresses_.at(number);
    }
    //! The controller's pull library (loaded by the start-up sequence for type "3" only).
    PullLibrary& pullLibrary() { return pullLibrary_; }

    //! Where cards go (not owned; null until the card intake is installed).
    void setIntake(TurnstileIntake* intake) { intake_ = intake; }

    //! The roster, last step of the start-up sequence: for each turnstile in turn, its state
    //! entries reset and AktifTurnikeBaglan. Each turnstile is one event: an error raised
    //! for one is shown and the others are still brought up.
    void ConnectRoster();
    //! Brings turnstile `i` up when its ". Turnike Aktif" is exactly "1" (picture "sari.png",
    //! then "1.png" or "0.png"), else shows "turuncu.png".
    void AktifTurnikeBaglan(int i);
    //! A click on turnstile `Tag`'s picture: AktifTurnikeBaglan without resetting its state.
    void imgT1Click(int Tag);
    //! Makes sure turnstile `TurnikeId`'s component exists and opens its link behind the
    //! wait window. Raises what the type-"4" listener raises (a port that is no number or
    //! cannot be bound). True when the link is open.
    bool TurnikeBaglan(int TurnikeId);
    //! Opens the link of the connection type with `Cihaz` (reader or UDP listener) or `Sck`
    //! (socket client), logs the attempt and the outcome, and mails a failure.
    bool CihazBaglan(QObject* Cihaz, QTcpSocket* Sck, const QString& IP, const QString& Port,
                     int TurnikeId);
    //! Connects the access controller through the pull library; the handle (0 on failure)
    //! goes to TurnstileHandle. Nothing changes without the library's "Connect".
    void ZKTEcoBaglan(int TurnikeId, const QString& IP, const QString& Port);

    //! Turnstile `TurnikeId`'s open link was found dead (the controller's poll reports it
    //! here; the components' own losses arrive by themselves). Ignored unless connected.
    void LinkLost(int TurnikeId);

    //! Mails the administrator, as for a turnstile that cannot be reached, that `database`
    //! ("<database> (<server>)") cannot be reached, with the error's text; a mail that cannot
    //! be sent is logged.
    void MailDatabaseUnreachable(const QString& database, const QString& error);
    //! The program is stopping: a socket connect under way is abandoned (answered false,
    //! neither logged as failed nor mailed), and from now on no turnstile is connected, tried
    //! again or mailed.
    void stop();

    TurnstileState turnstileState(int number) const { return states_.at(number); }
    //! Shows `state` as turnstile `number`'s picture (1..5).
    void setTurnstileState(int number, TurnstileState state);

signals:
    void turnstileStateChanged(int number, TurnstileState state);
    //! stop() was called: a wait for a connect's outcome ends.
    void stopping();

private:
    QObject* component(const QString& prefix, int number) const;
    TCZKEM* readerOf(int number);
    QTcpSocket* socketOf(int number);
    QUdpSocket* listenerOf(int number);
    bool openReader(TCZKEM* reader, const QString& IP, const QString& Port);
    bool openSocket(QTcpSocket* socket, const QString& IP, const QString& Port);
    bool openListener(int number, QUdpSocket* listener, const QString& IP, const QString& Port);
    void mailFailedLink(int number, const QString& IP);
    //! Sends one alert to the administrator (none without an address); a failure is logged
    //! as `failurePrefix` and the error.
    void mailAdministrator(const QString& subject, const QString& body,
                           const QString& failurePrefix);
    void routeDatagrams(QUdpSocket* listener);
    //! Marks turnstile `number` as being connected until the answer goes out of scope.
    QScopeGuard<std::function<void()>> markLinking(int number);
    void scheduleReconnect(int number);
    //! Turnstile `number` is connected: its automatic attempts end, its next outage is mailed
    //! again, and a lost link's return is logged.
    void endOutage(int number);

    QObject& owner_;
    OperatorLog& log_;
    AlertMail& mail_;
    TurnstileIntake* intake_ = nullptr;
    PullLibrary pullLibrary_;
    std::array<TurnstileState, TurnstileCount + 1> states_;
    //! A connect step is running for the turnstile (its own closing is no loss).
    std::array<bool, TurnstileCount + 1> linking_{};
    //! The turnstile cannot be reached and this outage was mailed (or had no one to mail).
    std::array<bool, TurnstileCount + 1> outage_{};
    //! The open link was lost and has not come back yet.
    std::array<bool, TurnstileCount + 1> lost_{};
    //! The wait before the next automatic attempt, in seconds; 0 until the outage's first.
    std::array<int, TurnstileCount + 1> reconnectWaitSeconds_{};
    bool stopping_ = false;
    //! The address the link was last opened with, for the loss and return lines.
    std::array<QString, TurnstileCount + 1> address_;
    std::array<QList<QHostAddress>, TurnstileCount + 1> turnstileAddresses_;
    std::array<QTimer*, TurnstileCount + 1> reconnectTimers_{};
};
