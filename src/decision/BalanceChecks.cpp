// BakiyeKontrol, BakiyeKontrol2, BakiyeKontrol3: the allowance of the card from the balance
// function against the price of the pass, and the pass recorded by the pass procedure.
#include "decision/CardDecisions.h"
#include "decision/TurnstileSettings.h"

#include "data/Abort.h"
#include "data/Clock.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"

namespace {

double priceOf(const QString& productCode) {
    return SqlLookupFloat(QStringLiteral("SELECT SFIYAT1 FROM STOK WHERE KODU=") +
                          SqlQuote(productCode));
}

// `direction` is already in the form the installed function version takes.
double allowance(int turnstile, const QString& direction, const QString& card) {
    // Only the card is quoted, and turnstile and direction go in as given. balanceCheck passes a
    // bare number, while the other checks pass a SqlQuote'd word.
    return SqlLookupFloat(QStringLiteral("SELECT DBO.FN_TURNIKE_KART_BAKIYE(") +
                          QString::number(turnstile) + QLatin1Char(',') + direction +
                          QLatin1Char(',') + SqlQuote(card) + QStringLiteral(") AS A"));
}

QString passStatement(int turnstile, const QString& direction, const QString& card,
                      const QString& productCode) {
    const TurnstileSettings& s = Settings();
    // The arguments are turnstile, direction, card and product code, then the department code and
    // revenue group from Settings(); balanceCheck3 passes an empty product code.
    return QStringLiteral("EXEC SP_TURNIKE_KART_GECIS ") + QString::number(turnstile) +
           QLatin1Char(',') + direction + QLatin1Char(',') + SqlQuote(card) + QLatin1Char(',') +
           SqlQuote(productCode) + QLatin1Char(',') + SqlQuote(s.TurnstileDepartmentCode) +
           QLatin1Char(',') + SqlQuote(s.TurnstileRevenueGroup);
}

// The persons of the turnstile room holding the card, as the person query and the updates
// select them.
QString roomPersonFilter(const QString& card, bool stillInHouse) {
    // readPerson's SELECT and the stamp UPDATE both use this filter, so the row that was read is
    // the row that gets updated. stillInHouse also requires CO to be 0 or NULL.
    return QStringLiteral("KNO IN(SELECT CIN.KNO FROM CIN WHERE ODANO=") +
           SqlQuote(Settings().TurnstileRoomNo) +
           (stillInHouse ? QStringLiteral(") AND ISNULL(CO,0)=0 AND MKARTNO=")
                         : QStringLiteral(") AND MKARTNO=")) +
           SqlQuote(card);
}

// Reads the person into q4; with no row every column reads as 0 or empty. A failed query
// was shown by RunSqlOn already, and the card cannot be judged: the event ends.
const TDDSet& readPerson(const QString& card, bool stillInHouse) {
    // GECTI is 1 when CITARIHI holds a time and 0 when it is NULL; instantCardEntered reads it.
    RunSqlOn(SharedQuery::q4,
             QStringLiteral("SELECT *,CASE WHEN CITARIHI IS NULL THEN 0 ELSE 1 END AS GECTI FROM "
                            "REZKISI WHERE ") +
                 roomPersonFilter(card, stillInHouse));
    if (!FSDM->q4->Active())
        throw Abort();
    // The reference is to the shared q4 dataset, so callers read its fields before any other query
    // runs on q4.
    return *FSDM->q4;
}

qint64 integerField(const TDDSet& person, const char* name) {
    return person.FieldByName(QLatin1String(name))->AsInteger();
}

QString textField(const TDDSet& person, const char* name) {
    return person.FieldByName(QLatin1String(name))->AsString();
}

// An instant card admits once: after its first entry (an entry time on record) it is refused.
bool instantCardEntered(const TDDSet& person) {
    return integerField(person, "GIZLI") == 1 && integerField(person, "GECTI") == 1;
}

QString instantCardLine(const QString& card, const TDDSet& person) {
    return card +
           QStringLiteral(" nolu kart BU ANLIK KART DAHA ÖNCEDEN GİRİŞ YAPMIŞ TEKRAR GİRİŞ "
                          "YAPAMAZ. Son Geçiş :") +
           RegionalTimeText(person.FieldByName(QStringLiteral("CITARIHI"))->AsDateTime().time());
}

QString refusalLine(const QString& card) {
    return card + QStringLiteral(" nolu kart BAKİYESİ YETERSİZ.");
}

} // namespace

CardDecisions::Outcome CardDecisions::recordPass(int turnstile, const QString& card,
                                                 const QStringList& statements) {
    // statement is set before each Execute, so it names the running statement if Execute throws
    // out of the loop. Statements run in list order: the pass procedure first, then the stamp.
    return record(turnstile, card, [&statements](QString& statement) {
        for (const QString& sql : statements) {
            statement = sql;
            FSDM->DB->Execute(sql);
        }
    });
}

bool CardDecisions::BakiyeKontrol(int TurnikeId, const QString& TurnikeTip, const QString& KartNo) {
    // All three entry points share this shape. guard_.decide runs the lambda for the turnstile and
    // card, and answered gets the method name with the Outcome.
    return guard_.decide(TurnikeId, KartNo, [&] {
        return answered("BakiyeKontrol", TurnikeId, KartNo,
                        balanceCheck(TurnikeId, TurnikeTip, KartNo));
    });
}

bool CardDecisions::BakiyeKontrol2(int TurnikeId, const QString& TurnikeTip,
                                   const QString& KartNo) {
    return guard_.decide(TurnikeId, KartNo, [&] {
        return answered("BakiyeKontrol2", TurnikeId, KartNo,
                        balanceCheck2(TurnikeId, TurnikeTip, KartNo));
    });
}

bool CardDecisions::BakiyeKontrol3(int TurnikeId, const QString& TurnikeTip,
                                   const QString& KartNo) {
    return guard_.decide(TurnikeId, KartNo, [&] {
        return answered("BakiyeKontrol3", TurnikeId, KartNo,
                        balanceCheck3(TurnikeId, TurnikeTip, KartNo));
    });
}

CardDecisions::Outcome CardDecisions::balanceCheck(int turnstile, const QString& direction,
                                                   const QString& card) {
    // The product code is read per turnstile: turnstile 3 reads the key "3. Turnike Urun Kodu",
    // and a missing key gives an empty code.
    const QString productCode =
        ReadParam(TurnstileSection,
                  QString::number(turnstile) + QStringLiteral(". Turnike Urun Kodu"), QString());
    const double price = priceOf(productCode);
    const TDDSet& person = readPerson(card, true);
    // The instant-card refusal applies only to direction "1" and only when a person row exists.
    if (integerField(person, "REZKISIID") > 0 && direction == QLatin1String("1") &&
        instantCardEntered(person)) {
        log_(instantCardLine(card, person));
        return Outcome::Refused;
    }
    // allowance splices direction in unquoted, so a non-numeric direction is never queried; it is
    // logged with an allowance of 0 and refused.
    const bool directionIsNumber = isWholeNumber(direction);
    const double allowed = directionIsNumber ? allowance(turnstile, direction, card) : 0;
    log_(card + QStringLiteral(" nolu kart bakiye ") + LogNumber(allowed) +
         QStringLiteral(" Urun Fiyat: ") + LogNumber(price));
    // An allowance equal to the price passes, since 10 - 10 = 0 is not below zero.
    if (!directionIsNumber || allowed - price < 0) {
        log_(refusalLine(card));
        return Outcome::Refused;
    }
    // Direction "0" stamps COUTTARIHI and any other number stamps CITARIHI; both set CI=1 and
    // CO=0.
    const QString stamp =
        direction != QLatin1String("0")
            ? QStringLiteral("UPDATE REZKISI SET CI=1,CO=0,CITARIHI=GETDATE() WHERE ")
            : QStringLiteral("UPDATE REZKISI SET CI=1,CO=0,COUTTARIHI=GETDATE() WHERE ");
    return recordPass(turnstile, card,
                      {passStatement(turnstile, direction, card, productCode),
                       stamp + roomPersonFilter(card, true)});
}

CardDecisions::Outcome CardDecisions::balanceCheck2(int turnstile, const QString& direction,
                                                    const QString& card) {
    // There is no stillInHouse filter here. With no row, REZKISIID reads 0 and the card is refused
    // without a log line.
    const TDDSet& person = readPerson(card, false);
    if (integerField(person, "REZKISIID") < 1)
        return Outcome::Refused;
    // The match is exact and case-sensitive, so "giris" does not count as an entry.
    const bool entry = direction == QLatin1String("Giris");
    if (entry && instantCardEntered(person)) {
        log_(instantCardLine(card, person));
        return Outcome::Refused;
    }
    const QString cardType = textField(person, "KTIPI");
    // The product code follows the person's KTIPI card type, not the turnstile.
    const QString productCode =
        ReadParam(TurnstileSection, cardType + QStringLiteral(" Turnike Urun Kodu"), QString());
    const double price = priceOf(productCode);
    // The direction is upper-cased and quoted, so "Giris" reaches the function and the procedure
    // as 'GIRIS'.
    const QString quotedDirection = SqlQuote(direction.toUpper());
    const double allowed = allowance(turnstile, quotedDirection, card);
    // With a price of 20 and a CardDepositFee of 5, an allowance of 24 is refused and 25 passes.
    const double fee = Settings().CardDepositFee + price;
    // Only entries are checked against the fee; other directions are recorded even though the
    // allowance is still queried.
    if (entry) {
        log_(textField(person, "AD") + QLatin1Char(' ') + textField(person, "SOYAD") +
             QStringLiteral(" <") + card + QStringLiteral("> nolu kart BAKİYE=#") +
             LogNumber(allowed) + QStringLiteral("#  ") + cardType + QStringLiteral(" ÜCRETİ=#") +
             LogNumber(fee) + QLatin1Char('#'));
        if (allowed - fee < 0) {
            log_(QStringLiteral("!!! BAKİYESİ YETERSİZ !!!"));
            return Outcome::Refused;
        }
    }
    // Only the exact "Cikis" stamps an exit; any other direction stamps an entry.
    const QString stamp =
        direction != QLatin1String("Cikis")
            ? QStringLiteral("UPDATE REZKISI SET CI=1,CITARIHI=GETDATE(),CO=0 WHERE ")
            : QStringLiteral("UPDATE REZKISI SET CO=1,COUTTARIHI=GETDATE(),CI=0 WHERE ");
    return recordPass(turnstile, card,
                      {passStatement(turnstile, quotedDirection, card, productCode),
                       stamp + roomPersonFilter(card, false)});
}

CardDecisions::Outcome CardDecisions::balanceCheck3(int turnstile, const QString& direction,
                                                    const QString& card) {
    const QString quotedDirection = SqlQuote(direction);
    // The negated test refuses zero and also a NaN allowance, unlike balanceCheck, where an
    // allowance equal to the price passes.
    if (!(allowance(turnstile, quotedDirection, card) > 0)) {
        log_(refusalLine(card));
        return Outcome::Refused;
    }
    // There is no person lookup, price check or stamp update; only the pass procedure runs.
    return recordPass(turnstile, card,
                      {passStatement(turnstile, quotedDirection, card, QString())});
}
