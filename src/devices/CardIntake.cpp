/*
 * Receives card reads from four kinds of turnstile link, TCP socket reports, reader card events,
 * UDP datagrams and controller real-time logs, and queues each as an event through post, which
 * runs them one at a time. Each path logs the card, drops repeated reads through isRepeatedRead,
 * has CardDecisions or a database check decide, books the pass, opens the turnstile or door and
 * records the time since arrival with timed. Timer1Timer polls the links of the configured type.
 * After a HasRows query the found row is read from FSDM->qRapor, so each field read must follow
 * the query whose row it needs.
 */
#include "devices/CardIntake.h"

#include "data/Abort.h"
#include "data/Clock.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "data/TVestaraDB.h"
#include "decision/CardDecisions.h"
#include "decision/TurnstileSettings.h"
#include "devices/RealTimeLog.h"
#include "devices/TCZKEM.h"
#include "devices/TurnstileLinks.h"
#include "devices/UdpDatagram.h"
#include "log/OperatorLog.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

constexpr int TurnstileCount = TurnstileLinks::TurnstileCount;

QString read(const QString& key, const QString& defaultValue) {
    return ReadParam(TurnstileSection, key, defaultValue);
}

QString numbered(int turnstile, const QString& key) {
    return QString::number(turnstile) + key;
}

// A turnstile takes part only when its ". Turnike Aktif" value is exactly "1"; the key is read on
// each call, not cached here.
bool isActive(int turnstile) {
    return read(numbered(turnstile, QStringLiteral(". Turnike Aktif")), QStringLiteral("0")) ==
           QLatin1String("1");
}

bool isOn(const QString& key) {
    return read(key, QStringLiteral("0")) == QLatin1String("1");
}

//! `text` as an integer; raises the conversion error the operator sees otherwise.
int toInteger(const QString& text) {
    bool isNumber = false;
    const int value = text.toInt(&isNumber);
    // Callers let this escape; handleDatagram catches and logs it, other paths end their event
    // with it.
    if (!isNumber)
        throw std::runtime_error(
            (QLatin1Char('\'') + text + QStringLiteral("' is not a valid integer value"))
                .toStdString());
    return value;
}

//! Whether `text` is a whole number that may stand bare in a statement.
bool isWholeNumber(const QString& text) {
    bool isNumber = false;
    text.trimmed().toLongLong(&isNumber);
    // "12" is whole; " 12", "12a" and an empty text are not, so only bare digits reach a statement
    // unquoted.
    return isNumber && text == text.trimmed();
}

// A column of the row the last HasRows query left in qRapor, as text.
QString field(const char* name) {
    return FSDM->qRapor->FieldByName(QLatin1String(name))->AsString();
}

//! A number from the found row as the visit row writes it: "0" followed by its digits, so
//! an empty value gives 0.
QString zeroLedNumber(const char* name) {
    const DatasetField* value = FSDM->qRapor->FieldByName(QLatin1String(name));
    // For example 42 gives "042" and NULL gives "0".
    return value->IsNull() ? QStringLiteral("0")
                           : QLatin1Char('0') + QString::number(value->AsInteger());
}

//! The SPA database's UYEGELIS table: the name trimmed as the member view takes it, then a
//! plain name as it is, any other in brackets.
QString visitTable() {
    const QString name = Settings().SpaDatabaseName.trimmed();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QString database = name;
    // "SPA" stays bare and gives SPA.DBO.UYEGELIS; "my db" gives [my db].DBO.UYEGELIS, a ']'
    // inside being doubled.
    if (!plain.match(name).hasMatch())
        database = QLatin1Char('[') +
                   QString(name).replace(QLatin1Char(']'), QStringLiteral("]]")) + QLatin1Char(']');
    return database + QStringLiteral(".DBO.UYEGELIS");
}

//! The member's full name from the found member row.
QString memberName() {
    return field("ADI") + QLatin1Char(' ') + field("SOYADI");
}

//! The SPA visit row of the member found in qRapor: the reader's columns, and for the
//! controller also UUYELIKID (NULL for a member without a membership).
QString visitRow(const QString& tip, bool withMembership) {
    // Quoted once and written to both ADISOYADI and MESAJ.
    const QString name = SqlQuote(memberName());
    QString columns =
        QStringLiteral("([UYEID],[TARIH],[SAAT],[TIP],KARTNO,KNO,MID,ODANO,ADISOYADI,MESAJ");
    // Values follow the column list in order; date and time come from the server's GETDATE in
    // styles 1 and 108.
    QStringList values{zeroLedNumber("UYEID"), QStringLiteral("CONVERT(NVARCHAR(10),GETDATE(),1)"),
                       QStringLiteral("CONVERT(NVARCHAR(8),GETDATE(),108)"), SqlQuote(tip),
                       SqlQuote(field("KARTNO"))};
    // With a membership KNO goes in as a number, otherwise as quoted text.
    values << (withMembership ? zeroLedNumber("KNO") : SqlQuote(field("KNO")));
    values << SqlQuote(field("MID")) << SqlQuote(field("ODANO")) << name << name;
    if (withMembership) {
        columns += QStringLiteral(",UUYELIKID");
        const DatasetField* membership = FSDM->qRapor->FieldByName(QStringLiteral("UUYELIKID"));
        values << (membership->IsNull() ? QStringLiteral("NULL")
                                        : QString::number(membership->AsInteger()));
    }
    return QStringLiteral("INSERT INTO ") + visitTable() + QLatin1Char(' ') + columns +
           QStringLiteral(") VALUES (") + values.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

CardIntake::CardIntake(QObject& components, TurnstileLinks& links, CardDecisions& decisions,
                       OperatorLog& log)
    : components_(components), links_(links), decisions_(decisions), log_(log) {}

void CardIntake::log(const QString& line) {
    log_.write(line);
}

// Every event runs here, one after the other. An event posted while another is being
// handled (from a message box's event loop, or a card event fired by a reader's poll)
// waits for it and for those before it.
void CardIntake::post(std::function<void()> event) {
    pending_.push_back(std::move(event));
    // A nested call only queues; the outer loop below runs it.
    if (handling_)
        return;
    handling_ = true;
    // The guard clears handling_ even if an event throws out of RunEvent, so later posts can start
    // the loop again.
    const auto done = qScopeGuard([this] { handling_ = false; });
    while (!pending_.empty()) {
        // Moved out and popped before running, so events the running one posts are appended
        // without touching it.
        const std::function<void()> next = std::move(pending_.front());
        pending_.pop_front();
        RunEvent(next);
    }
    // Between cards: the database's log is copied back here rather than inside a pass's
    // commit, where it would hold that card's open.
    if (FSDM && FSDM->DB)
        RunEvent([] { FSDM->DB->connection().checkpointIfDue(); });
}

// ---- socket turnstiles ----

void CardIntake::CardRead(QTcpSocket* Sender) {
    // Taken before queuing, so the recorded time includes the wait in the queue.
    const Clock::time_point arrived = Clock::now();
    const int turnstile = Sender->property("Tag").toInt();
    // A new connection starts with an empty buffer.
    if (!watched_.contains(Sender)) {
        watched_.insert(Sender);
        // On a new connection the socket's buffered bytes are discarded; on destruction both sets
        // forget the pointer.
        connect(Sender, &QTcpSocket::connected, this, [this, Sender] { framers_.remove(Sender); });
        connect(Sender, &QObject::destroyed, this, [this, Sender] {
            framers_.remove(Sender);
            watched_.remove(Sender);
        });
    }
    SocketReportFramer& framer = framers_[Sender];
    // The framer returns the reports to handle from the buffered bytes; the count of bytes it
    // threw away is logged.
    const QList<QByteArray> reports = framer.append(Sender->readAll());
    if (const qsizetype dropped = framer.takeDroppedBytes())
        log(QString::number(turnstile) +
            QStringLiteral(". Turnike Gelen Bilgi tamamlanmadan atıldı: %1 bayt").arg(dropped));
    // The guarded pointer lets a queued report be skipped when its socket was deleted before the
    // event runs.
    const QPointer<QTcpSocket> socket(Sender);
    for (const QByteArray& report : reports)
        post([this, socket, turnstile, report, arrived] {
            if (socket)
                handleReport(socket, turnstile, report, arrived);
        });
}

void CardIntake::handleReport(QTcpSocket* socket, int turnstile, const QByteArray& report,
                              Clock::time_point arrived) {
    // Reports are decoded in the local 8-bit encoding.
    const QString text = QString::fromLocal8Bit(report);
    if (socketprotocol::IsIgnored(text))
        return;
    const QString i = QString::number(turnstile);
    log(i + QStringLiteral(". Turnike Gelen Bilgi >: ") + text);
    // Every report that is not ignored is acknowledged, with or without a card, before any
    // decision.
    socket->write(socketprotocol::Acknowledge);
    const QString card = socketprotocol::CardNumber(text);
    if (card.isEmpty())
        return;
    log(i + QStringLiteral(". Turnike > Kart No: ") + card);
    // Socket reports carry no direction, so the empty direction is compared.
    if (isRepeatedRead(turnstile, card, QString()))
        return;
    const bool passed = decisions_.KartNoKontrol(turnstile, card);
    TurnikeAc(turnstile, passed);
    // Recorded for refused cards as well as admitted ones.
    timed(turnstile, arrived);
}

void CardIntake::TurnikeAc(int TurnikeId, bool GecisDurum) {
    // Found by object name among the components' direct children; a missing socket still logs the
    // turnstile as opened.
    auto* socket = components_.findChild<QTcpSocket*>(
        QStringLiteral("sckTurnike") + QString::number(TurnikeId), Qt::FindDirectChildrenOnly);
    if (!GecisDurum) {
        log(QStringLiteral("****TURNİKE KAPALI****"));
        return;
    }
    if (socket) {
        // Sent now, with the acknowledgement before it, instead of when the event ends: the
        // turnstile opens while the line is being logged.
        socket->write(socketprotocol::OpenCommand);
        socket->flush();
    }
    log(QStringLiteral("****TURNİKE AÇILDI****"));
}

// Sends a status request to each active socket turnstile that is connected.
void CardIntake::pollSockets() {
    for (int i = 1; i <= TurnstileCount; ++i) {
        if (!isActive(i))
            continue;
        auto* socket = components_.findChild<QTcpSocket*>(
            QStringLiteral("sckTurnike") + QString::number(i), Qt::FindDirectChildrenOnly);
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->write(socketprotocol::StatusRequest);
    }
}

// ---- card readers ----

void CardIntake::KartKontrol(QObject* ASender, int CardNumber) {
    const Clock::time_point arrived = Clock::now();
    auto* reader = qobject_cast<TCZKEM*>(ASender);
    if (!reader)
        return;
    QString card;
    // A card number of 0 means the number is taken as text from the reader's HID event.
    if (CardNumber != 0) {
        card = QString::number(CardNumber);
    } else {
        reader->GetHIDEventCardNumAsStr(card);
        card = card.trimmed();
    }
    const int turnstile = reader->property("Tag").toInt();
    const QPointer<TCZKEM> sender(reader);
    post([this, sender, turnstile, card, arrived] {
        if (sender)
            handleReaderCard(sender, turnstile, card, arrived);
    });
}

void CardIntake::handleReaderCard(TCZKEM* reader, int turnstile, const QString& card,
                                  Clock::time_point arrived) {
    // An empty or "0" number is dropped without logging.
    if (card.isEmpty() || card == QLatin1String("0"))
        return;
    const QString i = QString::number(turnstile);
    log(i + QStringLiteral(". Turnike > Kart No: ") + card);
    // Defaults to "1"; a value other than "1" or "0" gives an empty direction word but is still
    // handed to the hotel check as it is.
    const QString kind = read(numbered(turnstile, QStringLiteral(". Turnike Tipi Giris:1 Cikis:0")),
                              QStringLiteral("1"));
    if (isRepeatedRead(turnstile, card, kind))
        return;
    const QString direction = kind == QLatin1String("1")   ? QStringLiteral("GIRIS")
                              : kind == QLatin1String("0") ? QStringLiteral("CIKIS")
                                                           : QString();
    // The check runs inside the decision guard; SpaCheckActive chooses the member check or the
    // hotel-card check.
    const bool admitted = decisions_.guard().decide(turnstile, card, [&] {
        return Settings().SpaCheckActive ? admitSpaMember(turnstile, card, direction)
                                         : admitHotelCard(turnstile, card, kind);
    });
    if (!admitted) {
        timed(turnstile, arrived);
        return;
    }
    // With SPA checking on, output 0 is also unlocked for 150 before output 1 gets the configured
    // signal time.
    if (Settings().SpaCheckActive)
        reader->ACUnlock(0, 150);
    // toInteger throws if ReaderSignalTime is no number, ending this event before the timing and
    // the log line.
    reader->ACUnlock(1, toInteger(Settings().ReaderSignalTime));
    timed(turnstile, arrived);
    log(card + QStringLiteral(" nolu kart ") + direction + QStringLiteral(" YAPTI."));
}

bool CardIntake::admitSpaMember(int turnstile, const QString& card, const QString& direction) {
    const QString i = QString::number(turnstile);
    // A member found in VW_UYEKART_KONTROL is admitted only when its visit row is written; that
    // member row stays in qRapor for memberName and visitRow.
    if (!HasRows(QStringLiteral("SELECT * FROM VW_UYEKART_KONTROL WHERE KARTNO=") +
                 SqlQuote(card))) {
        log(i + QStringLiteral(". Turnike : ") + card + QStringLiteral(" KART TANIMLI DEGIL"));
        return false;
    }
    log(i + QStringLiteral(". Turnike : ") + memberName() + QStringLiteral(" Geçiş Yaptı"));
    return recordPass(turnstile, card, visitRow(direction, false));
}

bool CardIntake::admitHotelCard(int turnstile, const QString& card, const QString& kind) {
    const QString i = QString::number(turnstile);
    const QString& room = Settings().TurnstileRoomKno;
    // The room's reservation number is put bare into the statement, so it must be a whole number;
    // while TurnstileRoomKno is empty every card is refused as undefined.
    if (!isWholeNumber(room) ||
        !HasRows(QStringLiteral("SELECT * FROM REZKISI WHERE KNO=") + room +
                 QStringLiteral(" AND ISNULL(CO,0)=0 AND MKARTNO=") + SqlQuote(card))) {
        log(i + QStringLiteral(". Turnike : ") + card + QStringLiteral(" KART TANIMLI DEGIL"));
        return false;
    }
    log(i + QStringLiteral(". Turnike : ") + card + QStringLiteral(" nolu kart tanımlı"));
    // A known card still needs BakiyeKontrol, which gets the raw direction key.
    return decisions_.BakiyeKontrol(turnstile, kind, card);
}

void CardIntake::pollReaders() {
    for (int i = 1; i <= TurnstileCount; ++i) {
        if (!isActive(i) || !links_.TurnstileConnected.at(i))
            continue;
        auto* reader = components_.findChild<TCZKEM*>(
            QStringLiteral("czTurnike") + QString::number(i), Qt::FindDirectChildrenOnly);
        // ReadRTLog fetches the reader's pending log and GetRTLog is drained until it answers
        // false; card events fired meanwhile reach KartKontrol and wait behind this tick.
        if (reader && reader->ReadRTLog(0))
            while (reader->GetRTLog(0)) {
            }
    }
}

// ---- UDP turnstiles ----

// The sender is checked as the datagram arrives, so a flood from elsewhere is neither
// queued nor logged line by line.
void CardIntake::UDPKartKontrol(const QByteArray& AData, QUdpSocket* ABinding,
                                const QHostAddress& PeerIP, quint16 PeerPort) {
    const Clock::time_point arrived = Clock::now();
    // The turnstile is found by the local port of the socket that received the datagram.
    const int turnstile = udpTurnstileOf(ABinding);
    // A port matching no listener gives turnstile 0, which matches no address, so such datagrams
    // are refused before queuing too.
    if (!isTurnstileAddress(turnstile, PeerIP)) {
        refuseSender(turnstile, PeerIP, PeerPort);
        return;
    }
    post([this, AData, turnstile, PeerIP, arrived] {
        handleDatagram(AData, turnstile, PeerIP, arrived);
    });
}

// The turnstile whose listener has the binding's port; with several, the last.
int CardIntake::udpTurnstileOf(const QUdpSocket* binding) const {
    int turnstile = 0;
    // No match leaves 0.
    for (int k = 1; k <= TurnstileCount; ++k) {
        auto* listener = components_.findChild<QUdpSocket*>(
            QStringLiteral("udpTurnike") + QString::number(k), Qt::FindDirectChildrenOnly);
        if (listener && listener->localPort() == binding->localPort())
            turnstile = k;
    }
    return turnstile;
}

bool CardIntake::isTurnstileAddress(int turnstile, const QHostAddress& sender) const {
    if (turnstile < 1)
        return false;
    const QList<QHostAddress>& addresses = links_.turnstileAddresses(turnstile);
    return std::any_of(addresses.begin(), addresses.end(), [&](const QHostAddress& address) {
        // TolerantConversion lets an IPv4-mapped IPv6 sender match its IPv4 address.
        return address.isEqual(sender, QHostAddress::TolerantConversion);
    });
}

void CardIntake::refuseSender(int turnstile, const QHostAddress& sender, quint16 port) {
    // shouldLog decides from the sender and the steady-clock milliseconds whether this refusal is
    // logged.
    if (refusedSenders_.shouldLog(sender, SteadyMilliseconds()))
        log(QString::number(turnstile) + QStringLiteral(". Turnike > <") + sender.toString() +
            QLatin1Char(':') + QString::number(port) +
            QStringLiteral("> TURNİKE ADRESİ DEĞİL, GELEN BİLGİ YOK SAYILDI"));
}

void CardIntake::handleDatagram(const QByteArray& data, int turnstile, const QHostAddress& sender,
                                Clock::time_point arrived) {
    const UdpDatagram datagram = UdpDatagram::parse(data);
    // Logged under turnstile 0 before any check, readable or not.
    log(QStringLiteral("0. Turnike > Gelen Bilgi: ") + datagram.text);
    // Errors from the lookups, the port setting or the send are caught below and only end this
    // datagram.
    try {
        if (datagram.unreadable) {
            log(QStringLiteral("0. Turnike > KART NUMARASI OKUNAMADI"));
            return;
        }
        if (datagram.ignored)
            return;
        const QString& card = datagram.card;
        if (card.isEmpty() || card == QLatin1String("0"))
            return;
        const std::optional<QString> reservation = datagram.reservationNumber();
        if (!reservation) {
            log(QStringLiteral("> KARTIN KNO SU OKUNAMADI."));
            return;
        }
        const QString t = QString::number(turnstile);
        // Only a reservation with DURUM 'I' counts; its ODANO and MADI1 go to the log.
        if (!HasRows(QStringLiteral("SELECT R.KNO,R.ODANO,R.MADI1 FROM RES R WHERE "
                                    "R.DURUM='I'  AND R.KNO=") +
                     *reservation)) {
            log(t + QStringLiteral(". Turnike : ") + card + QStringLiteral(" KART TANIMLI DEGIL"));
            return;
        }
        log(t + QStringLiteral(". Turnike : ") + QStringLiteral("OdaNo= ") + field("ODANO") +
            QStringLiteral(" Misafir=") + field("MADI1"));
        // A pass report is only logged; no decision or answer follows.
        if (datagram.passReport) {
            log(card + QStringLiteral(" nolu kart ") + datagram.directionWord() +
                QStringLiteral(" YAPTI."));
            return;
        }
        // Checked before the pass is booked: a card whose answer cannot go out is refused.
        const AnswerTarget answer = answerTarget(turnstile, sender);
        if (isRepeatedRead(turnstile, card, datagram.direction))
            return;
        // An admitted card gets its direction back as Latin-1 text at the sender's address and the
        // configured port; a refusal sends nothing.
        if (decisions_.BakiyeKontrol3(turnstile, datagram.direction, card))
            answerDatagram(answer, datagram.direction);
        // Recorded whether or not the card was admitted.
        timed(turnstile, arrived);
    } catch (const std::exception& error) {
        log(QStringLiteral("Hata: ") + QString::fromUtf8(error.what()));
    }
}

// The sender is one of the turnstile's configured addresses (a host name may have several):
// the answer goes back to the one the card came from.
CardIntake::AnswerTarget CardIntake::answerTarget(int turnstile, const QHostAddress& sender) const {
    // A non-number throws from toInteger; a missing listener or a port outside 1 to 65535 throws
    // below, and handleDatagram catches both.
    const int port =
        toInteger(read(numbered(turnstile, QStringLiteral(". Turnike Port Numarasi")), QString()));
    auto* listener = components_.findChild<QUdpSocket*>(
        QStringLiteral("udpTurnike") + QString::number(turnstile), Qt::FindDirectChildrenOnly);
    if (!listener || port < 1 || port > 65535)
        throw std::runtime_error(
            ("no answer can be sent to <" + sender.toString() + ':' + QString::number(port) + '>')
                .toStdString());
    return {listener, sender, quint16(port)};
}

void CardIntake::answerDatagram(const AnswerTarget& answer, const QString& direction) {
    // writeDatagram returns -1 on failure, and the socket's error text is thrown.
    if (answer.listener->writeDatagram(direction.toLatin1(), answer.address, answer.port) < 0)
        throw std::runtime_error(answer.listener->errorString().toStdString());
}

// ---- access controllers ----

void CardIntake::ZKTEco_KartKontrol(int TurnikeId) {
    const Clock::time_point arrived = Clock::now();
    PullLibrary& library = links_.pullLibrary();
    // Without the library's GetRTLog nothing is polled.
    if (!library.GetRTLog)
        return;
    // Zero-filled buffer handed to the library along with its size.
    QByteArray buffer(RealTimeLog::BufferSize, '\0');
    const int answer =
        library.GetRTLog(links_.TurnstileHandle.at(TurnikeId), buffer.data(), int(buffer.size()));
    if (answer < 0) {
        // A negative answer: the controller cannot be reached any more.
        links_.LinkLost(TurnikeId);
        return;
    }
    const RealTimeLog rtlog = RealTimeLog::parse(buffer);
    // The debug key is read on every poll; when it is "1" each raw log text is written.
    if (isOn(QStringLiteral("Debug Mod Aktif")))
        log(rtlog.text);
    // Logs without fields or without a card are skipped.
    if (!rtlog.hasFields() || !rtlog.hasCard())
        return;
    serveControllerCard(TurnikeId, rtlog.card, rtlog.door, arrived);
}

void CardIntake::serveControllerCard(int turnstile, const QString& card, const QString& doorName,
                                     Clock::time_point arrived) {
    const QString turnstileAndDoor =
        QString::number(turnstile) + QStringLiteral(". Turnike ") + doorName;
    log(turnstileAndDoor + QStringLiteral(".Kapi > Kart No: ") + card);
    // Refused before anything is booked: the door could not be opened after it.
    bool isNumber = false;
    // The door name must parse as an integer, the number given to ControlDevice: "2" gives door 2,
    // "A" is logged and refused.
    const ControllerDoor door{doorName, doorName.toInt(&isNumber)};
    if (!isNumber) {
        log(turnstileAndDoor + QStringLiteral(".Kapi > KAPI NUMARASI OKUNAMADI"));
        return;
    }
    if (isRepeatedRead(turnstile, card, doorName))
        return;
    // With "Gelen Gecsin Aktif" on, every card opens the door without any database check or
    // booking.
    if (isOn(QStringLiteral("Gelen Gecsin Aktif"))) {
        openDoor(turnstile, door);
        timed(turnstile, arrived);
        return;
    }
    // For turnstile 1 and door "2" the key is "1.Turnike 2.Kapi Tipi (Giris/Cikis)", default
    // "Giris"; only "Giris" and "Cikis" are handled specially.
    const QString doorType = read(QString::number(turnstile) + QStringLiteral(".Turnike ") +
                                      doorName + QStringLiteral(".Kapi Tipi (Giris/Cikis)"),
                                  QStringLiteral("Giris"));
    const bool spaDoor = isOn(numbered(turnstile, QStringLiteral(". Turnike SPA Giris Cikis")));
    // The lambda always answers true; refusals happen inside the serve methods, which open the
    // door themselves.
    decisions_.guard().decide(turnstile, card, [&] {
        if (spaDoor)
            serveSpaDoor(turnstile, door, card, doorType);
        else
            serveHotelDoor(turnstile, door, card, doorType);
        return true;
    });
    timed(turnstile, arrived);
}

void CardIntake::serveHotelDoor(int turnstile, const ControllerDoor& door, const QString& card,
                                const QString& doorType) {
    const QString i = QString::number(turnstile);
    const QString atDoor =
        i + QStringLiteral(". Turnike ") + door.name + QStringLiteral(".Kapıdan ");
    const QString& room = Settings().TurnstileRoomNo;
    // Looks the card up among guests of reservations with DURUM 'I'; NULL CI and CO read as 0.
    if (!HasRows(QStringLiteral("SELECT R.KNO, R.ODANO,RK.AD,RK.SOYAD,ISNULL(RK.CI,0) AS CI, "
                                "ISNULL(RK.CO,0) AS CO FROM REZKISI AS RK, RES AS R WHERE "
                                "RK.KNO=R.KNO AND R.DURUM='I'  AND MKARTNO=") +
                 SqlQuote(card))) {
        log(i + QStringLiteral(". Turnike : ") + card + QStringLiteral(" KART TANIMLI DEGIL"));
        return;
    }
    const QString name = field("AD") + QLatin1Char(' ') + field("SOYAD");
    const QString roomOfCard = field("ODANO");
    // A nonzero CI marks the card as entered for the checks below.
    const bool entered = FSDM->qRapor->FieldByName(QStringLiteral("CI"))->AsInteger() != 0;
    // A card whose room differs from TurnstileRoomNo passes without booking, whatever the door
    // type.
    if (roomOfCard != room) {
        openDoor(turnstile, door);
        log(atDoor + roomOfCard + QLatin1Char(' ') + name + QStringLiteral("  geçiş yaptı"));
        return;
    }
    // At an exit door the card must be entered; then REZKISI is set to CO=1, CI=0 and the checkout
    // time now for that card in reservations of the room, and the door opens only if that write
    // succeeds.
    if (doorType == QLatin1String("Cikis")) {
        if (!entered) {
            log(atDoor + name + QStringLiteral(" <GİRİŞ YAPMADAN ÇIKIŞ YAPAMAZ> \r") +
                QStringLiteral("KartNo:") + card);
            return;
        }
        if (!recordPass(turnstile, card,
                        QStringLiteral("UPDATE REZKISI SET CO=1,COUTTARIHI=GETDATE(),CI=0 WHERE "
                                       "KNO IN(SELECT CIN.KNO FROM CIN WHERE ODANO=") +
                            SqlQuote(room) + QStringLiteral(") AND MKARTNO=") + SqlQuote(card)))
            return;
        openDoor(turnstile, door);
        log(i + QStringLiteral(". Turnike : ") + name + card +
            QStringLiteral(" nolu kart CIKIS yapti"));
        return;
    }
    // A second entry is refused; a card not yet entered, or any other door type, goes to
    // BakiyeKontrol2, whose answer opens the door or not.
    if (doorType == QLatin1String("Giris") && entered) {
        log(atDoor + QStringLiteral("KartNo:") + card + QStringLiteral(" \r") + name +
            QStringLiteral(" <ZATEN GİRİŞ YAPMIŞ, TEKRAR GİRİŞ YAPAMAZ> "));
        return;
    }
    if (decisions_.BakiyeKontrol2(turnstile, doorType, card))
        openDoor(turnstile, door);
}

void CardIntake::serveSpaDoor(int turnstile, const ControllerDoor& door, const QString& card,
                              const QString& doorType) {
    const QString i = QString::number(turnstile);
    const QString atDoor =
        i + QStringLiteral(". Turnike ") + door.name + QStringLiteral(".Kapıdan ");
    const QString room = SqlQuote(Settings().TurnstileRoomNo);
    const QString quotedCard = SqlQuote(card);
    // Three checks in order: a checked-in guest of another room passes without booking; a
    // 'Personel' card of the turnstile's room passes likewise; otherwise the card must be a
    // member.
    if (HasRows(QStringLiteral("SELECT R.KNO, R.ODANO,RK.AD,RK.SOYAD FROM REZKISI AS RK, RES "
                               "AS R WHERE RK.KNO=R.KNO AND R.DURUM='I' AND R.ODANO<>") +
                room + QStringLiteral(" AND MKARTNO=") + quotedCard)) {
        openDoor(turnstile, door);
        log(atDoor + field("ODANO") + QLatin1Char(' ') + field("AD") + QLatin1Char(' ') +
            field("SOYAD") + QStringLiteral("  geçiş yaptı"));
        return;
    }
    if (HasRows(QStringLiteral("SELECT R.KNO, R.ODANO, RK.AD, RK.SOYAD FROM REZKISI AS RK, RES "
                               "AS R  WHERE RK.KNO=R.KNO AND R.DURUM='I' AND R.ODANO=") +
                room + QStringLiteral("   AND RK.MKARTNO=") + quotedCard +
                QStringLiteral(" AND KTIPI='Personel' "))) {
        openDoor(turnstile, door);
        log(atDoor + QStringLiteral(" PERSONEL ") + field("AD") + QLatin1Char(' ') +
            field("SOYAD") + QStringLiteral("  geçiş yaptı"));
        return;
    }
    if (!HasRows(QStringLiteral("SELECT * FROM VW_UYEKART_KONTROL WHERE KARTNO=") + quotedCard)) {
        log(i + QStringLiteral(". Turnike : ") + card + QStringLiteral(" KART TANIMLI DEGIL"));
        return;
    }
    // Only at an entry door: refused when GIRIS_HAKKI is below GIRIS_ADET, so 10 and 10 passes
    // while 10 and 11 is refused.
    const bool allowanceUsedUp =
        doorType == QLatin1String("Giris") &&
        FSDM->qRapor->FieldByName(QStringLiteral("GIRIS_HAKKI"))->AsInteger() <
            FSDM->qRapor->FieldByName(QStringLiteral("GIRIS_ADET"))->AsInteger();
    const QString name = memberName();
    // Built while qRapor still holds the member row; the door type in upper case becomes TIP.
    const QString visit = visitRow(doorType.toUpper(), true);
    if (allowanceUsedUp) {
        log(i + QStringLiteral(". Turnike : ") + name + doorType +
            QStringLiteral("  GEÇİŞ HAKKI DOLMUŞ İZİN VERİLMEDİ."));
        // A refused entry is still written as a visit, and the door stays shut whatever the write
        // returns.
        recordPass(turnstile, card, visit);
        return;
    }
    // The door opens only after the visit row is written.
    if (!recordPass(turnstile, card, visit))
        return;
    openDoor(turnstile, door);
    log(i + QStringLiteral(". Turnike : ") + name + QLatin1Char(' ') + doorType +
        QStringLiteral("  Yaptı"));
}

void CardIntake::openDoor(int turnstile, const ControllerDoor& door) {
    PullLibrary& library = links_.pullLibrary();
    // Without the library's ControlDevice nothing is sent; otherwise the door number and
    // DoorSignalTime go to the controller's handle.
    if (library.ControlDevice)
        library.ControlDevice(links_.TurnstileHandle.at(turnstile), 1, door.number, 1,
                              Settings().DoorSignalTime, 0, "");
}

// Each controller's poll is an event of its own: an error ends that poll only.
void CardIntake::pollControllers() {
    for (int i = 1; i <= TurnstileCount; ++i)
        if (isActive(i) && links_.TurnstileConnected.at(i))
            RunEvent([this, i] { ZKTEco_KartKontrol(i); });
}

// ---- the tick ----

// A tick that comes while the previous one still waits is not queued twice.
void CardIntake::Timer1Timer() {
    if (tickPending_)
        return;
    tickPending_ = true;
    post([this] {
        // Cleared when the tick runs, not when it is queued, so the next tick can queue while this
        // poll runs.
        tickPending_ = false;
        // UDP and unknown types poll nothing here.
        const QString& type = Settings().ConnectionType;
        if (type == ConnectionTypes::Reader)
            pollReaders();
        else if (type == ConnectionTypes::Socket)
            pollSockets();
        else if (type == ConnectionTypes::Controller)
            pollControllers();
    });
}

// ---- shared steps ----

bool CardIntake::recordPass(int turnstile, const QString& card, const QString& sql) {
    // Abort passes through to the caller; any other error is logged with the card, reported with
    // its statement and gives false, so the caller does not open.
    try {
        FSDM->DB->Execute(sql);
        return true;
    } catch (const Abort&) {
        throw;
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        log(QString::number(turnstile) + QStringLiteral(". Turnike : ") + card +
            QStringLiteral(" GEÇİŞ KAYDEDİLEMEDİ: ") + message);
        ReportSqlError(message + QLatin1Char(' ') + sql);
        return false;
    }
}

bool CardIntake::isRepeatedRead(int turnstile, const QString& card, const QString& direction) {
    const int window = Settings().RepeatedReadSeconds;
    // A window of 0 or less turns the check off; turnstiles outside 1 to TurnstileCount are never
    // repeats.
    if (window <= 0 || turnstile < 1 || turnstile > TurnstileCount)
        return false;
    const Clock::time_point now = Clock::now();
    // One last read per turnstile; with a 10-second window, card A at 0 s then A at 5 s is ignored
    // and A at 12 s passes, since an ignored read does not restart the window.
    LastRead& last = lastReads_.at(turnstile);
    if (last.card == card && last.direction == direction &&
        now - last.at < std::chrono::seconds(window)) {
        log(QString::number(turnstile) + QStringLiteral(". Turnike : ") + card +
            QStringLiteral(" TEKRAR OKUNDU, YOK SAYILDI"));
        return true;
    }
    last = {card, direction, now};
    return false;
}

void CardIntake::timed(int turnstile, Clock::time_point arrived) {
    if (turnstile < 1 || turnstile > TurnstileCount)
        return;
    // Milliseconds from arrival to now, queue wait included, are added to the turnstile's times
    // before the signal.
    times_.at(turnstile).add(
        std::chrono::duration<double, std::milli>(Clock::now() - arrived).count());
    emit decisionTimed(turnstile);
}
