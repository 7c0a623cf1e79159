// The decision for one card at one turnstile: whether it may pass, with the pass recorded in
// the facility database before the answer is yes. The intake of every device kind asks one
// of these and opens its turnstile on true; none of them opens anything itself.
//
//   KartNoKontrol   socket turnstiles: ticket barcodes, in-house guest cards charged to the
//                   folio, or turnstile-room cards through BakiyeKontrol
//   BakiyeKontrol   card readers and the card-number decision (function 1, procedure 1)
//   BakiyeKontrol2  access controllers (function 6, procedure 4)
//   BakiyeKontrol3  UDP turnstiles (function 8, procedure 10)
//
// Every decision writes its lines to the operator log through the function given at
// construction. Card numbers and every other text reach the statements only as quoted
// literals; numbers placed bare are checked first, so a hostile card number is an unknown
// card. A decision answers true only when every write of the pass succeeded; the writes of
// one pass are made in one transaction, so a failure leaves nothing recorded, logs
// "<turnstile>. Turnike : <card> GEÇİŞ KAYDEDİLEMEDİ: <error>", is reported like every
// database error (ReportSqlError: the error box, which abandons the event, or the error log)
// and answers false.
//
// Each decision runs under the guard (DecisionGuard.h): it waits a bounded time for the
// database, and a lost connection is opened again once; a card the database cannot answer is
// refused with a line of its own.
//
// They use the shared datasets qRapor, q2, q3 (KartNoKontrol) and q4 (the balance checks)
// of FSDM, which nothing else may use while a card is being decided.
//
// Thread affinity: UI thread only, one card at a time. Throws Abort when a database error
// report abandons the event.
#pragma once

#include "decision/DecisionGuard.h"

#include <QString>
#include <QStringList>
#include <functional>

class CardDecisions {
public:
    //! Writes one line to the operator log.
    using LogLine = std::function<void(const QString& line)>;

    explicit CardDecisions(LogLine log);

    //! Socket turnstiles: the ticket, the guest card or the turnstile-room card `KartNo`
    //! read at turnstile `TurnikeId` (1..5), in the mode of "Barkodlu Gecis Devrede".
    bool KartNoKontrol(int TurnikeId, const QString& KartNo);

    //! A turnstile-room card; `TurnikeTip` "1" entry, "0" exit (placed bare: any text that
    //! is not a whole number is refused).
    bool BakiyeKontrol(int TurnikeId, const QString& TurnikeTip, const QString& KartNo);
    //! A card at an access controller's door; `TurnikeTip` the door type ("Giris", "Cikis").
    bool BakiyeKontrol2(int TurnikeId, const QString& TurnikeTip, const QString& KartNo);
    //! A time-share guest's card at a UDP turnstile; `TurnikeTip` "1" entry, "2" exit.
    bool BakiyeKontrol3(int TurnikeId, const QString& TurnikeTip, const QString& KartNo);

    //! The test button's card and turnstile.
    static constexpr int TestTurnstile = 1;
    static QString TestCard() { return QStringLiteral("1234"); }
    //! The test button's message for the operator: what the decision answered for the test
    //! card.
    static QString TestCardMessage(bool passed);

    //! The guard of every decision; the intake runs a card's own statements under it too.
    DecisionGuard& guard() { return guard_; }

private:
    enum class Outcome { Refused, Passed, NotRecorded };

    Outcome barcodeModeDecision(int turnstile, const QString& card);
    Outcome roomCardDecision(int turnstile, const QString& card);
    Outcome chargeGuestCard(int turnstile, const QString& card);
    Outcome balanceCheck(int turnstile, const QString& direction, const QString& card);
    Outcome balanceCheck2(int turnstile, const QString& direction, const QString& card);
    Outcome balanceCheck3(int turnstile, const QString& direction, const QString& card);

    //! Runs the writes of one pass; on failure logs and reports why (see the file comment).
    Outcome record(int turnstile, const QString& card,
                   const std::function<void(QString& statement)>& writes);
    //! Runs the statements of one pass through record().
    Outcome recordPass(int turnstile, const QString& card, const QStringList& statements);
    //! A number held as text goes into a statement bare only when this is true.
    static bool isWholeNumber(const QString& text);
    //! Traces `decision`'s outcome for the card (category "turnike.decision") and answers
    //! whether the turnstile opens.
    static bool answered(const char* decision, int turnstile, const QString& card, Outcome result);
    //! The card-number decision's outcome line.
    void outcome(int turnstile, const QString& card, const QString& suffix);

    LogLine log_;
    DecisionGuard guard_{log_};
};

//! A number as the log lines write it: the general form of the system's number format.
QString LogNumber(double value);
