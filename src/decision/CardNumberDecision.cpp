// KartNoKontrol: the decision for a card number or ticket barcode read at a socket turnstile.
#include "decision/CardDecisions.h"
#include "decision/TurnstileSettings.h"

#include "data/Clock.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"

namespace {

// Each suffix follows the card number in outcome()'s line "<turnstile>. Turnike : <card>", so it
// carries its own leading spaces.
const QString TicketAccepted = QStringLiteral(" ADSSATIR_BARKOD");
const QString CardUnknown = QStringLiteral(" KART TANIMLI DEGIL");
const QString BalanceTooLow = QStringLiteral(" KARTIN BAKİYESİ YETERSİZ");
const QString GuestCharged = QStringLiteral("   FOLYOISL YE YAZ");
const QString RoomCardAccepted = QStringLiteral(" BAKIYE KONTROL");
const QString RoomCardRefused = QStringLiteral(" LIMIT YETERSIZ");

// A missing key counts as "1", so barcode mode is on by default; any stored text other than
// exactly "1" selects the turnstile-room path.
bool barcodeMode() {
    return ReadParam(TurnstileSection, QStringLiteral("Barkodlu Gecis Devrede"),
                     QStringLiteral("1")) == QLatin1String("1");
}

// The product of a guest card: the first kind that applies. The two staff kinds take each
// other's product setting; an empty prefix matches every card.
QString guestCardProductCode(const TurnstileSettings& s, const QString& card) {
    // A non-empty guest-card code overrides every prefix, and among the prefixes the first match
    // wins. If StudentCardPrefix is empty, every card stops at the student test.
    if (!s.GuestCardPosCode.isEmpty())
        return s.GuestCardPosCode;
    if (card.startsWith(s.StudentCardPrefix))
        return s.StudentCardPosCode;
    if (card.startsWith(s.OtherStaffCardPrefix))
        return s.StaffCardPosCode;
    if (card.startsWith(s.StaffCardPrefix))
        return s.OtherStaffCardPosCode;
    return s.NormalCardPosCode;
}

// The time of day as the original stores a time without a date: on the date origin.
QDateTime timeOfDay(const QDateTime& moment) {
    // For example, a moment of 14:05:30 on any day becomes 14:05:30 on 1899-12-30.
    return QDateTime(QDate(1899, 12, 30), moment.time());
}

// Edits the first row qRapor holds, which is expected to be the unused ticket the barcode lookup
// in barcodeModeDecision just found. A failure cancels the edit so the dataset is not left in edit
// state, then rethrows so record() rolls back and logs.
void markTicketUsed() {
    TDDSet& ticket = *FSDM->qRapor;
    ticket.First();
    ticket.Edit();
    try {
        ticket.FieldByName(QStringLiteral("GECTI"))->SetValue(true);
        ticket.FieldByName(QStringLiteral("GECISSAATI"))->SetValue(Now());
        ticket.Post();
    } catch (...) {
        ticket.Cancel();
        throw;
    }
}

// The product's price in its own currency, that currency's code and the product's id, read once
// from q2 before the balance check.
struct Charge {
    double price = 0;
    QString currency;
    qint64 productId = 0;
};

// Appends one charge row to FOLYOISL. Opening "TOP 0" gives q3 the table's columns with no rows,
// so Append has a record to fill. The person's values are read from qRapor before any field is
// set.
void postCharge(const TDDSet& person, const Charge& charge, const QString& card) {
    const TurnstileSettings& s = Settings();
    RunSqlOn(SharedQuery::q3, QStringLiteral("SELECT TOP 0 * FROM FOLYOISL"));
    TDDSet& folio = *FSDM->q3;
    const auto set = [&folio](const char* name, const QVariant& value) {
        folio.FieldByName(QLatin1String(name))->SetValue(value);
    };
    const QVariant sira = person.FieldByName(QStringLiteral("SIRA"))->Value();
    const QVariant kno = person.FieldByName(QStringLiteral("KNO"))->Value();
    const QDate workingDate = ProgramDate();
    folio.Append();
    try {
        set("TARIH", workingDate.startOfDay());
        set("SAAT", timeOfDay(Now()));
        set("KISINO", sira.isNull() ? QVariant() : QVariant(sira.toString()));
        set("FOLYONO", kno);
        set("ILKKNO", kno);
        set("DEPT", s.TurnstileDepartmentCode);
        set("GELIRGRUBU", s.TurnstileRevenueGroup);
        set("DOVIZTUTAR", charge.price);
        set("DOVIZKODU", charge.currency);
        set("BORC", charge.price * ExchangeRate(charge.currency, workingDate));
        set("YETKILI", FSDM->User);
        set("RECID", person.FieldByName(QStringLiteral("REZKISIID"))->Value());
        set("STOKID", charge.productId);
        set("ADET", 1);
        set("NOTE", card + QStringLiteral(" nolu kartli gecis"));
        folio.Post();
    } catch (...) {
        // Cancel drops the half-filled row so q3 holds no pending insert, and the rethrow lets
        // record() roll back.
        folio.Cancel();
        throw;
    }
}

} // namespace

// The barcodeMode() read happens inside the guarded step as well. answered() maps both Refused and
// NotRecorded to false.
bool CardDecisions::KartNoKontrol(int TurnikeId, const QString& KartNo) {
    return guard_.decide(TurnikeId, KartNo, [&] {
        return answered("KartNoKontrol", TurnikeId, KartNo,
                        barcodeMode() ? barcodeModeDecision(TurnikeId, KartNo)
                                      : roomCardDecision(TurnikeId, KartNo));
    });
}

// Only tickets whose GECTI is null or 0 match, so a ticket already used cannot pass twice. Any
// read that is not an open ticket falls through to the guest-card charge.
CardDecisions::Outcome CardDecisions::barcodeModeDecision(int turnstile, const QString& card) {
    if (HasRows(
            QStringLiteral("SELECT * FROM ADSSATIR_BARKOD WHERE ISNULL(GECTI,0)=0 AND BARKOD=") +
            SqlQuote(card))) {
        const Outcome result = record(turnstile, card, [](QString&) { markTicketUsed(); });
        if (result == Outcome::Passed)
            outcome(turnstile, card, TicketAccepted);
        return result;
    }
    return chargeGuestCard(turnstile, card);
}

CardDecisions::Outcome CardDecisions::chargeGuestCard(int turnstile, const QString& card) {
    // The card must belong to a reservation person whose KNO appears in CIN; otherwise it is
    // refused as unknown without touching any other dataset.
    if (!HasRows(QStringLiteral("SELECT * FROM REZKISI WHERE KNO IN(SELECT KNO FROM CIN) AND "
                                "MKARTNO=") +
                 SqlQuote(card))) {
        outcome(turnstile, card, CardUnknown);
        return Outcome::Refused;
    }
    // person keeps pointing at qRapor's rows. The product goes to q2 and the charge to q3, so the
    // person row is still there when postCharge reads it.
    const TDDSet& person = *FSDM->qRapor;
    RunSqlOn(SharedQuery::q2, QStringLiteral("SELECT * FROM STOK WHERE KODU=") +
                                  SqlQuote(guestCardProductCode(Settings(), card)));
    const TDDSet& product = *FSDM->q2;
    const Charge charge{product.FieldByName(QStringLiteral("SFIYAT1"))->AsFloat(),
                        product.FieldByName(QStringLiteral("SDOVIZ"))->AsString(),
                        product.FieldByName(QStringLiteral("STOKID"))->AsInteger()};
    const qint64 personId = person.FieldByName(QStringLiteral("REZKISIID"))->AsInteger();
    // The balance is minus the sum of the person's BORC, so credits count as positive. For
    // example, a credit of -100 and a charge of 30 give 70, so a price of 50 passes and a price of
    // 80 is refused. With no rows, ISNULL gives 0.
    const double balance =
        SqlLookupFloat(QStringLiteral("SELECT ISNULL(SUM(BORC*-1),0) FROM FOLYOISL WHERE RECID=") +
                       QString::number(personId));
    // A balance equal to the price passes.
    if (balance < charge.price) {
        outcome(turnstile, card, BalanceTooLow);
        return Outcome::Refused;
    }
    const Outcome result =
        record(turnstile, card, [&](QString&) { postCharge(person, charge, card); });
    if (result == Outcome::Passed)
        outcome(turnstile, card, GuestCharged);
    return result;
}

CardDecisions::Outcome CardDecisions::roomCardDecision(int turnstile, const QString& card) {
    const QString& roomKno = Settings().TurnstileRoomKno;
    // The room KNO is placed bare, so a setting that is not a whole number refuses every card as
    // unknown without running any query. Rows with CO set to anything other than null or 0 do not
    // match.
    const bool found = isWholeNumber(roomKno) &&
                       HasRows(QStringLiteral("SELECT * FROM REZKISI WHERE KNO=") + roomKno +
                               QStringLiteral(" AND ISNULL(CO,0)=0 AND MKARTNO=") + SqlQuote(card));
    if (!found) {
        outcome(turnstile, card, CardUnknown);
        return Outcome::Refused;
    }
    // The card always goes in as "1", entry. On NotRecorded neither suffix is logged, because
    // record() already wrote the failure line.
    const Outcome result = balanceCheck(turnstile, QStringLiteral("1"), card);
    if (result == Outcome::Passed)
        outcome(turnstile, card, RoomCardAccepted);
    else if (result == Outcome::Refused)
        outcome(turnstile, card, RoomCardRefused);
    return result;
}
