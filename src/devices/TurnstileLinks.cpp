/*
 * Brings each turnstile's link up and keeps it up. AktifTurnikeBaglan checks that the turnstile is
 * in use, shows its state and calls TurnikeBaglan. TurnikeBaglan finds or creates the component of
 * the configured connection type and passes it to CihazBaglan, which opens the link with
 * openReader, openListener, openSocket or the controller library, logs the outcome and mails the
 * first failure of an outage. A failure or a LinkLost starts that turnstile's single-shot
 * reconnect timer with a growing wait, and a success ends the outage. linking_ keeps a turnstile
 * from being connected twice while processEvents and local event loops let other events run, and
 * stopping_ halts all of it.
 */
#include "devices/TurnstileLinks.h"

#include "data/Messages.h"
#include "data/ParamStore.h"
#include "decision/TurnstileSettings.h"
#include "devices/TCZKEM.h"
#include "devices/TurnstileIntake.h"
#include "log/OperatorLog.h"
#include "mail/AlertMail.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

// Messages below info are off by default, so the state and reconnect lines written with qCDebug
// appear only when this category is enabled.
Q_LOGGING_CATEGORY(lcDevices, "turnike.devices", QtInfoMsg)

namespace {

constexpr int AddressLookupTimeoutMs = 4000;

QString read(const QString& key, const QString& defaultValue) {
    return ReadParam(TurnstileSection, key, defaultValue);
}

// Keys carry the turnstile number in front: turnstile 3 and ". Turnike Aktif" give "3. Turnike
// Aktif".
QString numbered(int turnstile, const QString& key) {
    return QString::number(turnstile) + key;
}

//! The addresses of `host`: itself when it is an address, else what the name resolves to
//! within AddressLookupTimeoutMs (events keep running meanwhile); none when it does not.
QList<QHostAddress> addressesOf(const QString& host) {
    const QHostAddress address(host);
    // Text that already parses as an address is answered without a lookup; a host name gives a
    // null QHostAddress.
    if (!address.isNull())
        return {address};
    QList<QHostAddress> found;
    // A local event loop waits for the asynchronous lookup. Either the answer or the 4000 ms timer
    // quits it, whichever comes first, and a lookup still running after a time-out is aborted.
    QEventLoop lookup;
    const int id = QHostInfo::lookupHost(host, &lookup, [&](const QHostInfo& answer) {
        found = answer.addresses();
        lookup.quit();
    });
    QTimer::singleShot(AddressLookupTimeoutMs, &lookup, &QEventLoop::quit);
    lookup.exec();
    QHostInfo::abortHostLookup(id);
    return found;
}

//! Turnstile `number`'s component named `prefix` + number, created as a child of `owner`
//! (named, tagged and wired by `wire`) when it does not exist yet.
template <typename Component, typename Wire>
Component* findOrCreate(QObject& owner, const QString& prefix, int number, Wire wire) {
    const QString name = prefix + QString::number(number);
    // Only the owner's own children are searched, so a component of the same name further down the
    // tree is not taken.
    if (auto* existing = owner.findChild<Component*>(name, Qt::FindDirectChildrenOnly))
        return existing;
    auto* created = new Component(&owner);
    created->setObjectName(name);
    // The intake reads "Tag" from the sender to learn which turnstile an event belongs to.
    created->setProperty("Tag", number);
    wire(created);
    return created;
}

} // namespace

TurnstileLinks::TurnstileLinks(QObject& owner, OperatorLog& log, AlertMail& mail)
    : owner_(owner), log_(log), mail_(mail) {
    // Every turnstile counts as not in use until the roster or a click tries it.
    states_.fill(TurnstileState::NotInUse);
}

void TurnstileLinks::setTurnstileState(int number, TurnstileState state) {
    static const char* const names[] = {"not in use", "connecting", "connected", "not connected"};
    qCDebug(lcDevices) << "turnstile" << number << names[int(state)];
    // at() raises std::out_of_range for a number outside 0..5, after the debug line has been
    // written.
    states_.at(number) = state;
    emit turnstileStateChanged(number, state);
}

void TurnstileLinks::ConnectRoster() {
    for (int i = 1; i <= TurnstileCount && !stopping_; ++i) {
        // The flag and the controller handle are reset before the attempt, so a failed attempt
        // leaves false and handle 0.
        TurnstileConnected.at(i) = false;
        TurnstileHandle.at(i) = 0;
        RunEvent([this, i] { AktifTurnikeBaglan(i); });
    }
}

void TurnstileLinks::imgT1Click(int Tag) {
    // Numbers outside 1..5 are ignored; otherwise the arrays' at() would raise.
    if (Tag >= 1 && Tag <= TurnstileCount)
        AktifTurnikeBaglan(Tag);
}

void TurnstileLinks::AktifTurnikeBaglan(int i) {
    // A turnstile whose connect step is still running is skipped, so a click or timer that fires
    // during that step cannot start a second connect.
    if (linking_.at(i) || stopping_)
        return;
    read(numbered(i, QStringLiteral(". Turnike Ip Adresi")),
         QStringLiteral("192.168.1.20") + QString::number(i));
    read(numbered(i, QStringLiteral(". Turnike Port Numarasi")), QStringLiteral("4370"));
    // Anything but exactly "1", for example "1 " or "true", counts as not in use, and no reconnect
    // is scheduled for it.
    if (read(numbered(i, QStringLiteral(". Turnike Aktif")), QStringLiteral("0")) !=
        QLatin1String("1")) {
        setTurnstileState(i, TurnstileState::NotInUse);
        return;
    }
    setTurnstileState(i, TurnstileState::Connecting);
    if (!TurnikeBaglan(i)) {
        setTurnstileState(i, TurnstileState::NotConnected);
        // A failed attempt starts or keeps the outage's automatic retries.
        scheduleReconnect(i);
        return;
    }
    setTurnstileState(i, TurnstileState::Connected);
    // A success stops the retries and resets the wait and the mail flag.
    endOutage(i);
}

bool TurnstileLinks::TurnikeBaglan(int TurnikeId) {
    // The guard marks the turnstile as linking for this whole step, including the processEvents
    // below, and restores the earlier value on every return or exception.
    const auto linked = markLinking(TurnikeId);
    read(numbered(TurnikeId, QStringLiteral(". Turnike SPA Giris Cikis")), QStringLiteral("0"));
    const QString IP = read(numbered(TurnikeId, QStringLiteral(". Turnike Ip Adresi")),
                            QStringLiteral("192.168.1.201"));
    const QString Port = read(numbered(TurnikeId, QStringLiteral(". Turnike Port Numarasi")),
                              QStringLiteral("4370"));
    QCoreApplication::processEvents();
    // stop() may run among the events just processed, so it is checked before anything else is
    // done.
    if (stopping_)
        return false;
    ShowProgress(QString::number(TurnikeId) + QStringLiteral(". Cihaz Bağlanıyor.."));
    // The progress window is hidden on every way out, including an exception raised by
    // openListener.
    const auto hidden = qScopeGuard([] { HideProgress(); });

    const QString& type = Settings().ConnectionType;
    if (type == ConnectionTypes::Reader)
        return CihazBaglan(readerOf(TurnikeId), nullptr, IP, Port, TurnikeId);
    if (type == ConnectionTypes::Socket)
        return CihazBaglan(nullptr, socketOf(TurnikeId), IP, Port, TurnikeId);
    if (type == ConnectionTypes::Udp)
        return CihazBaglan(listenerOf(TurnikeId), nullptr, IP, Port, TurnikeId);
    // Every other type, the controller among them, gets no component; CihazBaglan then acts on the
    // type alone.
    return CihazBaglan(nullptr, nullptr, IP, Port, TurnikeId);
}

bool TurnstileLinks::CihazBaglan(QObject* Cihaz, QTcpSocket* Sck, const QString& IP,
                                 const QString& Port, int TurnikeId) {
    const QString& type = Settings().ConnectionType;
    // A UDP turnstile listens rather than connects, so its log lines name the port instead of the
    // address.
    const bool listens = type == ConnectionTypes::Udp;
    const QString turnstile = QString::number(TurnikeId) + QStringLiteral(". Turnike <");
    log_.write(
        listens ? turnstile + Port + QStringLiteral("> port dinlemeye açılıyor, lütfen bekleyiniz.")
                : turnstile + IP + QStringLiteral("> Bağlantı kuruluyor, lütfen bekleyiniz."));
    QCoreApplication::processEvents();
    if (stopping_)
        return false;

    // When called from TurnikeBaglan the flag is already true, so this guard restores true and
    // only the outer guard clears it.
    const auto linked = markLinking(TurnikeId);
    // The controller branch does not assign here, but ZKTEcoBaglan sets this same entry, so the
    // check below sees its result.
    bool& connected = TurnstileConnected.at(TurnikeId);
    if (type == ConnectionTypes::Reader)
        connected = openReader(qobject_cast<TCZKEM*>(Cihaz), IP, Port);
    else if (type == ConnectionTypes::Udp)
        connected = openListener(TurnikeId, qobject_cast<QUdpSocket*>(Cihaz), IP, Port);
    else if (type == ConnectionTypes::Socket)
        connected = openSocket(Sck, IP, Port);
    else if (type == ConnectionTypes::Controller)
        ZKTEcoBaglan(TurnikeId, IP, Port);
    // The address is kept even after a failure, because the loss and return log lines use it.
    address_.at(TurnikeId) = IP;
    // If stop() came during the connect, the method returns false without a failure line or a
    // mail.
    if (stopping_)
        return false;

    if (connected) {
        log_.write(listens ? turnstile + Port + QStringLiteral("> nolu port dinleniyor.")
                           : turnstile + IP + QStringLiteral("> Bağlandı."));
        return true;
    }
    log_.write(listens ? turnstile + Port + QStringLiteral("> nolu AÇILAMADI.")
                       : turnstile + IP + QStringLiteral("> Bağlantı kurulamadı."));
    // exchange sets the outage flag and returns its old value, so only the first failure of an
    // outage is mailed; endOutage clears the flag.
    if (!std::exchange(outage_.at(TurnikeId), true))
        mailFailedLink(TurnikeId, IP);
    return false;
}

QByteArray ControllerConnectionText(const QString& IP, const QString& Port) {
    // IP and Port go into the text unchecked; the time-out in the text is fixed at 4000.
    return (QStringLiteral("protocol=TCP,ipaddress=") + IP + QStringLiteral(",port=") + Port +
            QStringLiteral(",timeout=4000,passwd="))
        .toLocal8Bit();
}

void TurnstileLinks::ZKTEcoBaglan(int TurnikeId, const QString& IP, const QString& Port) {
    const QByteArray parameters = ControllerConnectionText(IP, Port);
    // Without the library's Connect function, neither the handle nor TurnstileConnected changes.
    if (!pullLibrary_.Connect)
        return;
    PullLibrary::Handle& handle = TurnstileHandle.at(TurnikeId);
    // A reconnect ends the previous session first: controllers accept few at a time.
    if (handle != 0 && pullLibrary_.Disconnect)
        pullLibrary_.Disconnect(handle);
    handle = pullLibrary_.Connect(parameters.constData());
    // A handle of 0 means the connect failed.
    TurnstileConnected.at(TurnikeId) = handle != 0;
}

void TurnstileLinks::LinkLost(int TurnikeId) {
    // A loss during a connect step is that step's own closing, for example the abort in
    // openSocket. A loss for a link that is not open has been handled already.
    if (linking_.at(TurnikeId) || !TurnstileConnected.at(TurnikeId))
        return;
    TurnstileConnected.at(TurnikeId) = false;
    // lost_ lets endOutage log the link's return later.
    lost_.at(TurnikeId) = true;
    setTurnstileState(TurnikeId, TurnstileState::NotConnected);
    log_.write(QString::number(TurnikeId) + QStringLiteral(". Turnike <") + address_.at(TurnikeId) +
               QStringLiteral("> Bağlantı koptu."));
    if (!std::exchange(outage_.at(TurnikeId), true))
        mailFailedLink(TurnikeId, address_.at(TurnikeId));
    scheduleReconnect(TurnikeId);
}

void TurnstileLinks::stop() {
    stopping_ = true;
    // The timers remain but are never started again, because scheduleReconnect checks stopping_.
    for (QTimer* timer : reconnectTimers_)
        if (timer)
            timer->stop();
    // The stopping signal ends the outcome loop of an openSocket that is under way.
    emit stopping();
}

TCZKEM* TurnstileLinks::readerOf(int number) {
    return findOrCreate<TCZKEM>(
        owner_, QStringLiteral("czTurnike"), number, [this, number](TCZKEM* reader) {
            // intake_ is checked on every card, so a card that arrives before setIntake is
            // dropped. ASender is the reader itself.
            connect(reader, &TCZKEM::OnHIDNum, this, [this](QObject* ASender, int CardNumber) {
                if (intake_)
                    RunEvent([&] { intake_->KartKontrol(ASender, CardNumber); });
            });
            connect(reader, &TCZKEM::LinkLost, this,
                    [this, number] { RunEvent([&] { LinkLost(number); }); });
        });
}

QTcpSocket* TurnstileLinks::socketOf(int number) {
    return findOrCreate<QTcpSocket>(
        owner_, QStringLiteral("sckTurnike"), number, [this, number](QTcpSocket* socket) {
            // Without an intake the bytes stay unread in the socket; with one, CardRead reads
            // them.
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                if (intake_)
                    RunEvent([&] { intake_->CardRead(socket); });
            });
            // A disconnect caused by the abort in openSocket comes while linking_ is set, so
            // LinkLost ignores it.
            connect(socket, &QTcpSocket::disconnected, this,
                    [this, number] { RunEvent([&] { LinkLost(number); }); });
        });
}

QUdpSocket* TurnstileLinks::listenerOf(int number) {
    return findOrCreate<QUdpSocket>(owner_, QStringLiteral("udpTurnike"), number,
                                    [this](QUdpSocket* listener) {
                                        // A UDP listener has no connection to lose, so only its
                                        // datagrams are routed.
                                        connect(listener, &QUdpSocket::readyRead, this,
                                                [this, listener] { routeDatagrams(listener); });
                                    });
}

bool TurnstileLinks::openReader(TCZKEM* reader, const QString& IP, const QString& Port) {
    const std::optional<quint16> port = LinkPort(Port, DefaultReaderPort);
    // A missing reader, or a port that LinkPort rejects, gives false without any connect attempt.
    return reader && port && reader->Connect_Net(IP, *port);
}

// The client reports itself active as soon as the connect is under way, so the outcome is
// waited for (events keep running meanwhile): a refusal or silence is a failed link.
bool TurnstileLinks::openSocket(QTcpSocket* socket, const QString& IP, const QString& Port) {
    const std::optional<quint16> port = LinkPort(Port, DefaultSocketPort);
    if (!socket)
        return false;
    // Any earlier connection is ended first. linking_ is set during this, so its disconnected
    // signal is not counted as a loss.
    socket->abort();
    if (!port)
        return false;
    // Any of four things quits the wait: stop(), connected, an error, or the 4000 ms timer.
    QEventLoop outcome;
    connect(this, &TurnstileLinks::stopping, &outcome, &QEventLoop::quit);
    connect(socket, &QTcpSocket::connected, &outcome, &QEventLoop::quit);
    connect(socket, &QTcpSocket::errorOccurred, &outcome, &QEventLoop::quit);
    QTimer::singleShot(SocketConnectTimeoutMs, Qt::PreciseTimer, &outcome, &QEventLoop::quit);
    socket->connectToHost(IP, *port);
    // The loop runs only while the connect is under way. If connectToHost has already ended in
    // Unconnected or Connected, the signal that would quit the loop has passed and exec would
    // block until the timer.
    if (socket->state() != QAbstractSocket::UnconnectedState &&
        socket->state() != QAbstractSocket::ConnectedState)
        outcome.exec();
    const bool open = socket->state() == QAbstractSocket::ConnectedState;
    if (!open)
        socket->abort();
    return open;
}

// The listener shares its address, so turnstiles configured with one port number all
// listen, and a turnstile simulated on its own loopback address can use the same number.
// A port that is no number raises an error; one that cannot be bound, or a turnstile address
// that does not resolve, is a failed link.
bool TurnstileLinks::openListener(int number, QUdpSocket* listener, const QString& IP,
                                  const QString& Port) {
    bool isNumber = false;
    const int port = Port.toInt(&isNumber);
    // "abc" or an empty text raises an error, while "0" or "70000" count as numbers and fail below
    // as a failed link. The error passes up through CihazBaglan and TurnikeBaglan, whose guards
    // still run.
    if (!isNumber)
        throw std::runtime_error(
            (QLatin1Char('\'') + Port + QStringLiteral("' is not a valid integer value"))
                .toStdString());
    if (!listener)
        return false;
    listener->close();
    QList<QHostAddress>& addresses = turnstileAddresses_.at(number);
    // The old binding and addresses are dropped first, so a reopen that fails leaves no stale
    // addresses behind.
    addresses.clear();
    if (port < 1 || port > HighestPort)
        return false;
    addresses = addressesOf(IP);
    if (addresses.isEmpty()) {
        log_.write(QString::number(number) + QStringLiteral(". Turnike <") + IP +
                   QStringLiteral("> Adres çözülemedi."));
        return false;
    }
    // The listener binds every IPv4 interface, not the turnstile's address; the resolved addresses
    // are kept for telling which sender a datagram came from.
    return listener->bind(QHostAddress::AnyIPv4, quint16(port),
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

void TurnstileLinks::routeDatagrams(QUdpSocket* listener) {
    // All waiting datagrams are drained on each readyRead, each handled as its own event. Without
    // an intake they are read and dropped.
    while (listener->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = listener->receiveDatagram();
        if (intake_)
            RunEvent([&] {
                intake_->UDPKartKontrol(datagram.data(), listener, datagram.senderAddress(),
                                        quint16(datagram.senderPort()));
            });
    }
}

void TurnstileLinks::mailFailedLink(int number, const QString& IP) {
    mailAdministrator(IP + QStringLiteral(" IP li Cihaza Bağlanılamadı"),
                      QStringLiteral("<h3>") + IP +
                          QStringLiteral(" IP li cihaza bağlanılamıyor<br>kontrol ediniz</h1>"),
                      QString::number(number) + QStringLiteral(". Turnike <") + IP +
                          QStringLiteral("> bilgilendirme maili gönderilemedi. Hata: "));
}

void TurnstileLinks::MailDatabaseUnreachable(const QString& database, const QString& error) {
    mailAdministrator(database + QStringLiteral(" Veritabanına Bağlanılamadı"),
                      QStringLiteral("<h3>") + database.toHtmlEscaped() +
                          QStringLiteral(" veritabanına bağlanılamıyor<br>kontrol ediniz</h3>") +
                          QStringLiteral("<p>Hata: ") + error.toHtmlEscaped() +
                          QStringLiteral("</p>"),
                      QStringLiteral("Veritabanı <") + database +
                          QStringLiteral("> bilgilendirme maili gönderilemedi. Hata: "));
}

void TurnstileLinks::mailAdministrator(const QString& subject, const QString& body,
                                       const QString& failurePrefix) {
    const QString& recipient = Settings().AdminMailAddress;
    // With no recipient, or while stopping, nothing is sent, yet the caller's outage flag still
    // stays set.
    if (recipient.isEmpty() || stopping_)
        return;
    try {
        mail_.SendAlertMail(recipient, subject, body, 1);
    } catch (const std::exception& error) {
        // A send that fails is only logged, so the connect path goes on unaffected.
        log_.write(failurePrefix + QString::fromUtf8(error.what()));
    }
}

QScopeGuard<std::function<void()>> TurnstileLinks::markLinking(int number) {
    // The old value is kept so that nested guards unwind correctly, as with TurnikeBaglan and
    // CihazBaglan.
    const bool before = std::exchange(linking_.at(number), true);
    return QScopeGuard<std::function<void()>>(
        [this, number, before] { linking_.at(number) = before; });
}

int TurnstileLinks::NextReconnectWaitSeconds(int previousSeconds, int firstSeconds) {
    if (previousSeconds <= 0)
        return firstSeconds;
    // With first 30: 0→30→60→120→240→480, then min(960, 600) = 600, and 600 from then on. With
    // first 900: 0→900, then min(1800, 900) = 900.
    return std::min(previousSeconds * 2, std::max(firstSeconds, MaxReconnectWaitSeconds));
}

// A click between two automatic attempts leaves the next one where it is.
void TurnstileLinks::scheduleReconnect(int number) {
    const int firstSeconds = Settings().ReconnectDelaySeconds;
    // A first wait of zero or less turns automatic retries off.
    if (firstSeconds <= 0 || stopping_)
        return;
    QTimer*& timer = reconnectTimers_.at(number);
    if (!timer) {
        // One single-shot timer per turnstile is created on first need and reused; it is a child
        // of this object.
        timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this,
                [this, number] { RunEvent([this, number] { AktifTurnikeBaglan(number); }); });
    }
    if (timer->isActive())
        return;
    int& wait = reconnectWaitSeconds_.at(number);
    // The wait grows only when a new attempt is actually scheduled.
    wait = NextReconnectWaitSeconds(wait, firstSeconds);
    qCDebug(lcDevices) << "turnstile" << number << "is tried again in" << wait << "s";
    timer->start(wait * 1000);
}

void TurnstileLinks::endOutage(int number) {
    if (reconnectTimers_.at(number))
        reconnectTimers_.at(number)->stop();
    // The next outage's waits start again from the first wait.
    reconnectWaitSeconds_.at(number) = 0;
    outage_.at(number) = false;
    // Only a link that was lost logs its return; a turnstile that was never connected does not.
    if (std::exchange(lost_.at(number), false))
        log_.write(QString::number(number) + QStringLiteral(". Turnike <") + address_.at(number) +
                   QStringLiteral("> Bağlantı yeniden kuruldu."));
}
