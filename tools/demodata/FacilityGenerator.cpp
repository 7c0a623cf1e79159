/*
 * Fills an empty facility database and its SPA database with a demo facility built from
 * GeneratorOptions. generateFacility first checks that every person can get a folio posting and
 * that the target tables are empty. It then plans the facility and writes it in one transaction:
 * settings and the recorded options, working date, currency rates, products, agencies,
 * reservations, persons, folio postings and ticket barcodes. Products go in before the postings
 * because turnstile charges carry the pass product's STOKID, and persons go in before the postings
 * because each posting carries the REZKISIID read back for its card. The SPA members follow in a
 * second transaction, and the counts and example cards of both plans are returned.
 */
#include "demodata/FacilityGenerator.h"

#include "db/Connection.h"
#include "demodata/SpaGenerator.h"
#include "demodata/SqlValues.h"

#include <QHash>

#include <random>
#include <stdexcept>

namespace demodata {

namespace {

// The CONFIG program and section under which writeDemoSettings stores the demo's own settings.
const QString Program = QStringLiteral("TURNIKE");
const QString Section = QStringLiteral("Turnike");

// Reads the single COUNT(*) value from row 0, column 0 of the result.
qint64 countRows(db::Connection& connection, const QString& table) {
    return connection.query(QStringLiteral("SELECT COUNT(*) FROM ") + table)
        .value(0, 0)
        .toLongLong();
}

// Throws at the first table that holds any row, naming that table. It runs before any transaction
// opens, so a refusal writes nothing.
void requireEmpty(db::Connection& connection, const QStringList& tables) {
    for (const QString& table : tables)
        if (countRows(connection, table) > 0)
            throw std::runtime_error(("the table " + table +
                                      " already holds rows; generate into "
                                      "a new database")
                                         .toStdString());
}

// Stores the person count, posting count, working date (ISO form) and seed as text, one CONFIG key
// each, replacing earlier values through storeSetting.
void recordOptions(db::Connection& facility, const GeneratorOptions& options) {
    const QPair<QString, QString> record[] = {
        {QStringLiteral("Persons"), QString::number(options.scale.persons)},
        {QStringLiteral("Folio Postings"), QString::number(options.scale.folioPostings)},
        {QStringLiteral("Working Date"), options.workingDate.toString(Qt::ISODate)},
        {QStringLiteral("Seed"), QString::number(options.seed)}};
    for (const auto& [key, value] : record)
        storeSetting(facility, RecordProgram, RecordSection, key, value);
}

// Deleting every PTARIH row first leaves exactly one working date, the new one.
void writeWorkingDate(db::Connection& facility, const QDate& workingDate) {
    facility.execute(QStringLiteral("DELETE FROM PTARIH"));
    facility.execute(QStringLiteral("INSERT INTO PTARIH (TARIH) VALUES (") + day(workingDate) +
                     QLatin1Char(')'));
}

// Rates of the last 31 days up to the working date; the local currency converts at 1.
void writeCurrencies(db::Connection& facility, const QDate& workingDate) {
    struct Currency {
        QString code;
        QString name;
        double rate;
    };
    const Currency currencies[] = {{QStringLiteral("TL"), QStringLiteral("Türk Lirası"), 1},
                                   {QStringLiteral("EUR"), QStringLiteral("Euro"), 35.2},
                                   {QStringLiteral("USD"), QStringLiteral("ABD Doları"), 32.4}};
    // Sized for three currency names and 31 daily rates for each of them.
    BatchInserter names(facility, QStringLiteral("DOVIZ"),
                        {QStringLiteral("KODU"), QStringLiteral("ADI")}, 3, {});
    BatchInserter rates(facility, QStringLiteral("DOVIZISL"),
                        {QStringLiteral("KODU"), QStringLiteral("TARIH"), QStringLiteral("KUR1"),
                         QStringLiteral("KUR2"), QStringLiteral("KUR3")},
                        3 * 31, {});
    for (const Currency& c : currencies) {
        // DOVIZ is not among the tables that must be empty, so any row already there with this
        // code is removed before the demo's row is added.
        facility.execute(QStringLiteral("DELETE FROM DOVIZ WHERE KODU=") + text(c.code));
        names.add(row({text(c.code), text(c.name)}));
        for (int back = 30; back >= 0; --back) {
            // A foreign rate rises 0.01 a day towards the working date: EUR reads 35.2000 thirty
            // days earlier (back = 30) and 35.5000 on the working date (back = 0).
            const double rate = c.rate == 1 ? 1 : c.rate + 0.01 * (30 - back);
            const QString value = QString::number(rate, 'f', 4);
            rates.add(row({text(c.code), day(workingDate.addDays(-back)), value, value, value}));
        }
    }
    names.finish();
    rates.finish();
}

// Answers the STOKID of the turnstile pass product, which its charges refer to.
qint64 writeProducts(db::Connection& facility) {
    BatchInserter products(facility, QStringLiteral("STOK"),
                           {QStringLiteral("KODU"), QStringLiteral("ADI"),
                            QStringLiteral("SFIYAT1"), QStringLiteral("SDOVIZ")},
                           demoProducts().size(), {});
    for (const Product& p : demoProducts())
        products.add(row({text(p.code), text(p.name), number(p.price), text(p.currency)}));
    products.finish();
    // The pass product is found by its code after the batch is finished, since STOKID is assigned
    // by the database.
    return facility
        .query(QStringLiteral("SELECT STOKID FROM STOK WHERE KODU=") + text(TurnstileProductCode))
        .value(0, 0)
        .toLongLong();
}

void writeAgencies(db::Connection& facility) {
    BatchInserter agencies(
        facility, QStringLiteral("ACENTA"),
        {QStringLiteral("ACENTAID"), QStringLiteral("ADI"), QStringLiteral("DEVRETATIL")},
        demoAgencies().size(), {});
    for (const Agency& a : demoAgencies())
        agencies.add(row({number(a.id), text(a.name), a.timeShare}));
    agencies.finish();
}

QString reservationRow(const Reservation& r) {
    // A reservation whose room number is "TURNIKE" is written as a turnstile-room reservation; it
    // gets other values in the text columns and 0 in ODA instead of 1. SHARENO stays NULL unless
    // shareNo is positive.
    const bool room = r.roomNo == QLatin1String("TURNIKE");
    return row({number(r.kno), text(r.durum),
                text(room ? QStringLiteral("SOLD") : QStringLiteral("HB")), text(r.roomNo),
                number(room ? 0 : 1), number(r.persons), number(0), number(0), number(0), number(0),
                number(0), day(r.checkIn), day(r.checkOut),
                text(room ? QStringLiteral("TURNIKE Islemleri") : r.surname),
                text(room ? QStringLiteral("KREDI") : QStringLiteral("NAKIT")), number(r.agencyId),
                text(room ? QStringLiteral("MANUAL") : QStringLiteral("RACK")),
                r.shareNo > 0 ? number(r.shareNo) : Null});
}

void writeReservations(db::Connection& facility, const FacilityPlan& plan,
                       const Progress& progress) {
    BatchInserter reservations(
        facility, QStringLiteral("RES"),
        QStringLiteral("KNO,DURUM,KONAKLAMA,ODANO,ODA,KISI,EK,COCUK,COCUK2,UCCK,FCCK,CITARIHI,"
                       "COUTTARIHI,MADI1,ODEMESEKLI,ACENTAID,FIYATKODU,SHARENO")
            .split(QLatin1Char(',')),
        plan.reservations.size(), progress);
    BatchInserter allowances(
        facility, QStringLiteral("RESOPS"),
        {QStringLiteral("KNO"), QStringLiteral("OPSN1"), QStringLiteral("OPSN2")},
        plan.reservations.size(), {});
    for (const Reservation& r : plan.reservations) {
        reservations.add(reservationRow(r));
        // Only reservations that have an allowance row get a RESOPS row holding the minutes
        // granted and used.
        if (r.hasAllowanceRow())
            allowances.add(row({number(r.kno), number(r.minutesGranted), number(r.minutesUsed)}));
    }
    reservations.finish();
    allowances.finish();
    // Replaces the RES counter row with the reservation count plus one; for example, 500
    // reservations store 501.
    facility.execute(QStringLiteral("DELETE FROM SAYACLAR WHERE TABLENAME='RES'"));
    facility.execute(QStringLiteral("INSERT INTO SAYACLAR (TABLENAME,SIRANO) VALUES ('RES',") +
                     number(plan.reservations.size() + 1) + QLatin1Char(')'));
}

QString personRow(const Person& p, const FacilityPlan& plan) {
    // Values follow the column list in writePersons. An empty cardType is written as NULL, and the
    // plan's latest entry and exit times may also be NULL.
    return row({number(p.kno), number(p.sira), text(p.firstName), text(p.lastName), text(p.card),
                p.cardType.isEmpty() ? Null : text(p.cardType), number(p.instant),
                number(p.entered), number(p.departed), dateTimeOrNull(plan.lastEntry(p)),
                dateTimeOrNull(plan.lastExit(p))});
}

// Answers the REZKISIID the database gave each card.
QHash<QString, qint64> writePersons(db::Connection& facility, const FacilityPlan& plan,
                                    const Progress& progress) {
    BatchInserter persons(facility, QStringLiteral("REZKISI"),
                          QStringLiteral("KNO,SIRA,AD,SOYAD,MKARTNO,KTIPI,GIZLI,CI,CO,"
                                         "CITARIHI,COUTTARIHI")
                              .split(QLatin1Char(',')),
                          qint64(plan.persons.size()), progress);
    for (const Person& p : plan.persons)
        persons.add(personRow(p, plan));
    persons.finish();
    // REZKISI was required to be empty, so this reads back only the rows just written. If two
    // persons shared a card, the later row read would win in the hash.
    const db::Result ids = facility.query(QStringLiteral("SELECT MKARTNO, REZKISIID FROM REZKISI"));
    QHash<QString, qint64> idOfCard;
    idOfCard.reserve(ids.rowCount());
    for (int r = 0; r < ids.rowCount(); ++r)
        idOfCard.insert(ids.value(r, 0).toString(), ids.value(r, 1).toLongLong());
    return idOfCard;
}

// Folio postings of one person: charges, and one earlier credit (a negative debit) sized so
// that all of them together leave the person's planned balance.
class FolioWriter {
public:
    FolioWriter(db::Connection& facility, const FacilityPlan& plan,
                const QHash<QString, qint64>& idOfCard, qint64 passProductId,
                const Progress& progress)
        : plan_(plan), idOfCard_(idOfCard), passProductId_(passProductId),
          random_(plan.seed ^ 0xf011u),
          rows_(facility, QStringLiteral("FOLYOISL"),
                QStringLiteral("FOLYONO,ILKKNO,KISINO,DEPT,GELIRGRUBU,TARIH,SAAT,BORC,DOVIZTUTAR,"
                               "DOVIZKODU,RECID,ENO,NOTE,YETKILI,STOKID,ADET")
                    .split(QLatin1Char(',')),
                plan.folioPostings, progress) {}

    // Spreads the postings over the persons in plan order. For example, 1000 postings over 300
    // persons give each person 3, and the first 100 persons get a fourth. generateFacility refuses
    // fewer postings than persons, so everyone gets at least the credit posting.
    void write() {
        const qint64 persons = qint64(plan_.persons.size());
        const qint64 each = plan_.folioPostings / persons;
        const qint64 extra = plan_.folioPostings % persons;
        for (qint64 i = 0; i < persons; ++i)
            writePerson(plan_.persons[i], each + (i < extra ? 1 : 0));
        rows_.finish();
    }
    qint64 rowsWritten() const { return rows_.rowsWritten(); }

private:
    struct Charge {
        QString dept;
        QString revenueGroup;
        qint64 amount;
        QString note;
        QString stokId;
    };

    // Turnstile cards are charged a fixed 20 for the pass product, with its STOKID and a note
    // naming a turnstile numbered 1 to 5. Any other person gets one of three departments (code
    // used as both DEPT and GELIRGRUBU) with an amount from 10 to 159 and no STOKID.
    Charge chargeFor(const Person& p) {
        if (p.kind == PersonKind::TurnstileCard)
            return {QStringLiteral("07"), QStringLiteral("12"), 20,
                    QString::number(1 + random_() % 5) + QStringLiteral(". Turnike ") +
                        TurnstileProductCode,
                    number(passProductId_)};
        static const QString depts[][2] = {{QStringLiteral("01"), QStringLiteral("Konaklama")},
                                           {QStringLiteral("03"), QStringLiteral("Restoran")},
                                           {QStringLiteral("05"), QStringLiteral("Bar")}};
        const auto& dept = depts[random_() % 3];
        return {dept[0], dept[0], qint64(10 + random_() % 150), dept[1], Null};
    }

    void add(const Person& p, const QDateTime& when, qint64 amount, const Charge& c) {
        // The person's kno serves as both FOLYONO and ILKKNO, so every posting of a reservation's
        // persons lands on one folio. BORC and DOVIZTUTAR carry the same amount in TL.
        const qint64 folio = p.kno;
        rows_.add(
            row({number(folio), number(folio), number(p.sira), text(c.dept), text(c.revenueGroup),
                 day(when.date()), dateTime(when), number(amount), number(amount),
                 text(QStringLiteral("TL")), number(idOfCard_.value(p.card)), text(p.card),
                 text(c.note), text(QStringLiteral("DEMO")), c.stokId, number(1)}));
    }

    // Writes postings minus one charges plus the credit. The credit is negated so that all debits
    // together sum to minus the balance. For example, charges of 20, 20 and 20 with a balance of
    // 15 give a credit of -75, and -75 + 60 = -15.
    void writePerson(const Person& p, qint64 postings) {
        std::vector<Charge> charges;
        qint64 charged = 0;
        for (qint64 j = 1; j < postings; ++j) {
            charges.push_back(chargeFor(p));
            charged += charges.back().amount;
        }
        const QDateTime credit = plan_.creditTime();
        add(p, credit, -(charged + p.balance),
            {QStringLiteral("90"), QStringLiteral("90"), 0,
             p.kind == PersonKind::TurnstileCard ? QStringLiteral("Kart yükleme")
                                                 : QStringLiteral("Ön ödeme"),
             Null});
        for (std::size_t j = 0; j < charges.size(); ++j) {
            // Charges fall on the 1st to 30th day after the credit, cycling for a person with more
            // than 30 charges, at a random time from 09:00 to 20:59.
            const QDate on = credit.date().addDays(1 + qint64(j) % 30);
            add(p, QDateTime(on, QTime(9 + int(random_() % 12), int(random_() % 60))),
                charges[j].amount, charges[j]);
        }
    }

    const FacilityPlan& plan_;
    const QHash<QString, qint64>& idOfCard_;
    qint64 passProductId_;
    std::mt19937 random_;
    BatchInserter rows_;
};

qint64 writeBarcodes(db::Connection& facility, const FacilityPlan& plan) {
    BatchInserter barcodes(
        facility, QStringLiteral("ADSSATIR_BARKOD"),
        {QStringLiteral("BARKOD"), QStringLiteral("GECTI"), QStringLiteral("GECISSAATI")},
        plan.usedBarcodes.size() + plan.unusedBarcodes.size(), {});
    // Every used barcode gets the same use time, and unused ones get GECTI 0 with no time.
    const QString usedAt = dateTime(plan.ticketUseTime());
    for (const QString& code : plan.unusedBarcodes)
        barcodes.add(row({text(code), number(0), Null}));
    for (const QString& code : plan.usedBarcodes)
        barcodes.add(row({text(code), number(1), usedAt}));
    barcodes.finish();
    return barcodes.rowsWritten();
}

} // namespace

// Deleting before inserting keeps a single row per program, section and key, so storing a key
// again replaces its value.
void storeSetting(db::Connection& facility, const QString& program, const QString& section,
                  const QString& key, const QString& value) {
    facility.execute(QStringLiteral("DELETE FROM CONFIG WHERE PROGNAME=") + text(program) +
                     QStringLiteral(" AND SECTIONSTR=") + text(section) +
                     QStringLiteral(" AND KEYNAME=") + text(key));
    facility.execute(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                                    "VALUES ") +
                     row({text(program), text(section), text(key), text(value)}));
}

qint64 spaMembersOf(const Scale& scale) {
    // One member per ten persons, but never fewer than 20: 5000 persons give 500 members, and 100
    // persons give 20.
    return std::max<qint64>(20, scale.persons / 10);
}

void writeDemoSettings(db::Connection& facility, const GeneratorOptions& options) {
    for (const auto& [key, value] : demoSettings())
        storeSetting(facility, Program, Section, key, value);
    storeSetting(facility, Program, Section, QStringLiteral("SPA Database Adi"),
                 options.spaDatabase);
    // This one key is stored under the HOTEL program in the same section, set to 23:00.
    storeSetting(facility, QStringLiteral("HOTEL"), Section, QStringLiteral("Kapanis Saati"),
                 QStringLiteral("23:00"));
}

// Commits when write returns. For any exception it rolls back and rethrows the same exception.
void inTransaction(db::Connection& connection, const std::function<void()>& write) {
    connection.beginTransaction();
    try {
        write();
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

GeneratedFacility generateFacility(db::Connection& facility, db::Connection& spa,
                                   const GeneratorOptions& options) {
    // Checked before anything is read or written; FolioWriter::write relies on it to give every
    // person at least one posting.
    if (options.scale.folioPostings < options.scale.persons)
        throw std::invalid_argument("every person needs at least one folio posting");
    requireEmpty(facility, {QStringLiteral("RES"), QStringLiteral("REZKISI"),
                            QStringLiteral("FOLYOISL"), QStringLiteral("STOK"),
                            QStringLiteral("ACENTA"), QStringLiteral("ADSSATIR_BARKOD")});
    requireEmpty(spa, {QStringLiteral("UYEKART"), QStringLiteral("KRUYEUYELIK"),
                       QStringLiteral("UYELIKTIP"), QStringLiteral("UYEGELIS")});
    // The plan is built outside the transaction; only the writes below run inside it.
    const FacilityPlan plan = planFacility(options.scale, options.workingDate, options.seed);
    GeneratedFacility result;
    inTransaction(facility, [&] {
        writeDemoSettings(facility, options);
        recordOptions(facility, options);
        writeWorkingDate(facility, plan.workingDate);
        writeCurrencies(facility, plan.workingDate);
        const qint64 passProductId = writeProducts(facility);
        writeAgencies(facility);
        writeReservations(facility, plan, options.progress);
        const QHash<QString, qint64> idOfCard = writePersons(facility, plan, options.progress);
        FolioWriter folio(facility, plan, idOfCard, passProductId, options.progress);
        folio.write();
        result.folioPostings = folio.rowsWritten();
        result.barcodes = writeBarcodes(facility, plan);
    });
    // The SPA plan uses the facility plan's working date and seed. It is written in its own
    // transaction, so a failure there rolls back only the SPA writes and leaves the committed
    // facility rows in place.
    const SpaPlan members = planSpa(spaMembersOf(options.scale), plan.workingDate, plan.seed);
    inTransaction(spa, [&] { result.visits = writeSpa(spa, members, options.progress); });
    result.reservations = plan.reservations.size();
    result.persons = qint64(plan.persons.size());
    result.members = qint64(members.members.size());
    // Facility examples come before the SPA ones, in the order the plans yield them.
    result.examples = facilityExamples(plan) + spaExamples(members);
    return result;
}

} // namespace demodata
