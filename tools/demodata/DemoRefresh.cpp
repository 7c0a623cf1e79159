/*
 * Puts an existing facility database and its SPA database back into the state a generated demo
 * plan describes, without generating them again. `recordedOptions` reads the generator's options
 * from CONFIG. `refreshFacility` rebuilds the plan from them and checks that every example card
 * exists before writing anything. It then resets tickets, persons, folio credits and allowances in
 * one facility transaction, and renews spent SPA memberships in another. `FacilityRefresh` reads
 * the person rows once, and every reset looks persons up by reservation, sequence and card. Only
 * rows that differ from the plan are updated, and each step returns how many it changed.
 */
#include "demodata/DemoRefresh.h"

#include "db/Connection.h"
#include "demodata/SpaGenerator.h"
#include "demodata/SqlValues.h"

#include <QHash>
#include <QSet>

#include <cmath>
#include <stdexcept>

namespace demodata {

namespace {

// Lists of literals go into IN (...) in slices of this many.
constexpr qsizetype InListSlice = 500;

// The first column of the first row; null when there is no row.
QVariant firstValue(db::Connection& connection, const QString& select) {
    const db::Result rows = connection.query(select);
    // Used for single values. An empty result gives a null QVariant, whose `toString` is empty.
    return rows.rowCount() > 0 ? rows.value(0, 0) : QVariant();
}

QString setting(db::Connection& facility, const QString& program, const QString& section,
                const QString& key) {
    // All three keys are quoted with `text`. When the setting is missing, the result is an empty
    // string.
    return firstValue(facility, QStringLiteral("SELECT VALUESTR FROM CONFIG WHERE PROGNAME=") +
                                    text(program) + QStringLiteral(" AND SECTIONSTR=") +
                                    text(section) + QStringLiteral(" AND KEYNAME=") + text(key))
        .toString();
}

QString recorded(db::Connection& facility, const QString& key) {
    return setting(facility, RecordProgram, RecordSection, key);
}

QStringList textsOf(const QStringList& values) {
    QStringList literals;
    literals.reserve(values.size());
    for (const QString& value : values)
        literals.append(text(value));
    return literals;
}

// `literals` as lists "IN (a,b,...)" of at most InListSlice each.
QStringList inLists(const QStringList& literals) {
    // Empty input gives no lists at all, so the callers below run no statement and find nothing.
    QStringList lists;
    for (qsizetype from = 0; from < literals.size(); from += InListSlice)
        lists.append(QStringLiteral(" IN (") +
                     literals.mid(from, InListSlice).join(QLatin1Char(',')) + QLatin1Char(')'));
    return lists;
}

// Runs `statement` with every list of `literals` after it; answers the rows affected.
qint64 forEachSlice(db::Connection& connection, const QString& statement,
                    const QStringList& literals) {
    qint64 affected = 0;
    for (const QString& list : inLists(literals))
        affected += std::max<qint64>(0, connection.execute(statement + list));
    return affected;
}

// The values of `values` that `select` (ending in the column compared) finds.
QSet<QString> foundAmong(db::Connection& connection, const QString& select,
                         const QStringList& values) {
    QSet<QString> found;
    for (const QString& list : inLists(textsOf(values))) {
        const db::Result rows = connection.query(select + list);
        // Values come back as strings and are matched against the unquoted `values`.
        for (int r = 0; r < rows.rowCount(); ++r)
            found.insert(rows.value(r, 0).toString());
    }
    return found;
}

bool sameMoment(const QVariant& stored, const QDateTime& planned) {
    // Two nulls are the same moment; a null and a set time are not.
    return stored.isNull() ? planned.isNull() : stored.toDateTime() == planned;
}

// A person row as the refresh finds it: the generator's person is the one of its
// reservation, place and card.
struct StoredPerson {
    qint64 id = 0;
    bool entered = false;
    bool departed = false;
    QVariant lastEntry;
    QVariant lastExit;
};

// For example, reservation 3, sequence 2 and card C give "3/2/C".
QString personKey(qint64 kno, qint64 sira, const QString& card) {
    return QString::number(kno) + QLatin1Char('/') + QString::number(sira) + QLatin1Char('/') +
           card;
}

class FacilityRefresh {
public:
    // The person rows are read here, before any reset, so every reset compares against the state
    // found at the start. `plan_` is a reference, so the plan must outlive this object.
    FacilityRefresh(db::Connection& facility, const FacilityPlan& plan)
        : facility_(facility), plan_(plan) {
        readPersons();
    }

    //! Throws when one of `examples` has no row here.
    void requireExamples(const QList<ExampleCard>& examples) {
        // Ticket examples are checked against ADSSATIR_BARKOD; the other non-SPA examples are
        // checked against the cards of stored persons. SPA member examples are left to
        // `requireSpaExamples`.
        QStringList barcodes;
        for (const ExampleCard& example : examples)
            if (example.decision == Decision::Ticket)
                barcodes.append(example.card);
        const QSet<QString> tickets = foundAmong(
            facility_, QStringLiteral("SELECT BARKOD FROM ADSSATIR_BARKOD WHERE BARKOD"), barcodes);
        for (const ExampleCard& example : examples) {
            if (example.decision == Decision::SpaMember)
                continue;
            const QSet<QString>& found =
                example.decision == Decision::Ticket ? tickets : cardsFound_;
            if (!found.contains(example.card))
                throw std::runtime_error(
                    ("the example card " + example.card + " is not in the facility database")
                        .toStdString());
        }
    }

    qint64 resetTickets() {
        // Two passes. Unused barcodes get GECTI=0 and no time; used ones get GECTI=1 and the
        // plan's use time. Each WHERE skips rows that are already right, so the count covers only
        // changed rows.
        const QString usedAt = dateTime(plan_.ticketUseTime());
        return forEachSlice(facility_,
                            QStringLiteral("UPDATE ADSSATIR_BARKOD SET GECTI=0,GECISSAATI=NULL "
                                           "WHERE (ISNULL(GECTI,0)<>0 OR GECISSAATI IS NOT NULL) "
                                           "AND BARKOD"),
                            textsOf(plan_.unusedBarcodes)) +
               forEachSlice(facility_,
                            QStringLiteral("UPDATE ADSSATIR_BARKOD SET GECTI=1,GECISSAATI=") +
                                usedAt +
                                QStringLiteral(" WHERE (ISNULL(GECTI,0)<>1 OR GECISSAATI IS NULL "
                                               "OR GECISSAATI<>") +
                                usedAt + QStringLiteral(") AND BARKOD"),
                            textsOf(plan_.usedBarcodes));
    }

    qint64 resetPersons() {
        qint64 reset = 0;
        for (const Person& p : plan_.persons) {
            const auto stored = persons_.constFind(personKey(p.kno, p.sira, p.card));
            // Persons missing from the database are skipped, and so are persons already as
            // planned.
            if (stored == persons_.cend() || asPlanned(*stored, p))
                continue;
            facility_.execute(QStringLiteral("UPDATE REZKISI SET CI=") + number(p.entered) +
                              QStringLiteral(",CO=") + number(p.departed) +
                              QStringLiteral(",CITARIHI=") + dateTimeOrNull(plan_.lastEntry(p)) +
                              QStringLiteral(",COUTTARIHI=") + dateTimeOrNull(plan_.lastExit(p)) +
                              QStringLiteral(" WHERE REZKISIID=") + number(stored->id));
            ++reset;
        }
        return reset;
    }

    // Everything on a card's folio but the generator's credit stays; the credit is resized so
    // that the folio adds up to the planned balance again.
    qint64 resetBalances() {
        // Credits are found by department, revenue group, author DEMO and the plan's credit time,
        // then mapped by RECID to the person id. For a balance of 50 with folio sum 70 and credit
        // −30, the others are 100. The wanted credit is −50 − 100 = −150, which brings the folio
        // to −50, the negated balance.
        const QHash<QString, double> folioSums = sumsByPersonAndFolio();
        const db::Result credits = facility_.query(
            QStringLiteral("SELECT FOLYOISLID, RECID, FOLYONO, BORC FROM FOLYOISL WHERE "
                           "DEPT='90' AND GELIRGRUBU='90' AND YETKILI='DEMO' AND SAAT=") +
            dateTime(plan_.creditTime()));
        QHash<qint64, int> creditOfPerson;
        for (int r = 0; r < credits.rowCount(); ++r)
            creditOfPerson.insert(credits.value(r, 1).toLongLong(), r);
        qint64 resized = 0;
        for (const Person& p : plan_.persons) {
            const auto stored = persons_.constFind(personKey(p.kno, p.sira, p.card));
            if (stored == persons_.cend() || !creditOfPerson.contains(stored->id))
                continue;
            const int r = creditOfPerson.value(stored->id);
            const double credit = credits.value(r, 3).toDouble();
            const double others =
                folioSums.value(folioKey(stored->id, credits.value(r, 2).toLongLong())) - credit;
            const double wanted = -double(p.balance) - others;
            // Credits within 0.00005 of the wanted value are left as they are.
            if (std::abs(wanted - credit) < 0.00005)
                continue;
            facility_.execute(QStringLiteral("UPDATE FOLYOISL SET BORC=") + amount(wanted) +
                              QStringLiteral(",DOVIZTUTAR=") + amount(wanted) +
                              QStringLiteral(" WHERE FOLYOISLID=") +
                              credits.value(r, 0).toString());
            ++resized;
        }
        return resized;
    }

    qint64 resetAllowances() {
        // Reservations are numbered 1 to the plan's count. Only reservations that the plan gives
        // an allowance row and that have a stored row are compared, as (granted, used) pairs.
        const db::Result stored = facility_.query(
            QStringLiteral("SELECT KNO, ISNULL(OPSN1,0), ISNULL(OPSN2,0) FROM RESOPS WHERE KNO "
                           "BETWEEN 1 AND ") +
            number(plan_.reservations.size()));
        QHash<qint64, QPair<qint64, qint64>> minutes;
        for (int r = 0; r < stored.rowCount(); ++r)
            minutes.insert(stored.value(r, 0).toLongLong(),
                           {stored.value(r, 1).toLongLong(), stored.value(r, 2).toLongLong()});
        qint64 reset = 0;
        for (const Reservation& res : plan_.reservations) {
            const QPair<qint64, qint64> planned{res.minutesGranted, res.minutesUsed};
            if (!res.hasAllowanceRow() || !minutes.contains(res.kno) ||
                minutes.value(res.kno) == planned)
                continue;
            facility_.execute(QStringLiteral("UPDATE RESOPS SET OPSN1=") +
                              number(res.minutesGranted) + QStringLiteral(",OPSN2=") +
                              number(res.minutesUsed) + QStringLiteral(" WHERE KNO=") +
                              number(res.kno));
            ++reset;
        }
        return reset;
    }

private:
    static QString folioKey(qint64 person, qint64 folio) {
        return QString::number(person) + QLatin1Char('/') + QString::number(folio);
    }

    bool asPlanned(const StoredPerson& stored, const Person& p) const {
        return stored.entered == p.entered && stored.departed == p.departed &&
               sameMoment(stored.lastEntry, plan_.lastEntry(p)) &&
               sameMoment(stored.lastExit, plan_.lastExit(p));
    }

    void readPersons() {
        // Null CI and CO are read as 0, so they compare as false with the plan.
        const db::Result rows = facility_.query(
            QStringLiteral("SELECT REZKISIID, KNO, SIRA, MKARTNO, ISNULL(CI,0), ISNULL(CO,0), "
                           "CITARIHI, COUTTARIHI FROM REZKISI WHERE KNO BETWEEN 1 AND ") +
            number(plan_.reservations.size()));
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString card = rows.value(r, 3).toString();
            persons_.insert(
                personKey(rows.value(r, 1).toLongLong(), rows.value(r, 2).toLongLong(), card),
                {rows.value(r, 0).toLongLong(), rows.value(r, 4).toBool(),
                 rows.value(r, 5).toBool(), rows.value(r, 6), rows.value(r, 7)});
        }
        // `cardsFound_` holds only cards of planned persons whose key is stored.
        for (const Person& p : plan_.persons)
            if (persons_.contains(personKey(p.kno, p.sira, p.card)))
                cardsFound_.insert(p.card);
    }

    QHash<QString, double> sumsByPersonAndFolio() {
        // One sum per person and folio over every posting, including the credit; `resetBalances`
        // takes the credit back out.
        const db::Result sums = facility_.query(
            QStringLiteral("SELECT RECID, FOLYONO, ISNULL(SUM(BORC),0) FROM FOLYOISL WHERE "
                           "RECID IS NOT NULL GROUP BY RECID, FOLYONO"));
        QHash<QString, double> byFolio;
        for (int r = 0; r < sums.rowCount(); ++r)
            byFolio.insert(folioKey(sums.value(r, 0).toLongLong(), sums.value(r, 1).toLongLong()),
                           sums.value(r, 2).toDouble());
        return byFolio;
    }

    db::Connection& facility_;
    const FacilityPlan& plan_;
    QHash<QString, StoredPerson> persons_;
    QSet<QString> cardsFound_;
};

void requireSpaExamples(db::Connection& spa, const QList<ExampleCard>& examples) {
    QStringList cards;
    for (const ExampleCard& example : examples)
        if (example.decision == Decision::SpaMember)
            cards.append(example.card);
    // Every SPA member example card must be found in UYEKART, otherwise the call throws.
    const QSet<QString> found =
        foundAmong(spa, QStringLiteral("SELECT KARTNO FROM UYEKART WHERE KARTNO"), cards);
    for (const QString& card : cards)
        if (!found.contains(card))
            throw std::runtime_error(
                ("the example card " + card + " is not in the SPA database").toStdString());
}

// A membership meant to have visits left whose entry days (the generator's and later ones)
// reached what its type allows starts again today, so the member passes again. The
// generator's membership of a member is the member's first.
qint64 renewSpentMemberships(db::Connection& spa, const SpaPlan& members, const QDate& today) {
    // Only members planned with visits left count. The UPDATE moves the member's first membership
    // (lowest UUYELIKID) to start today and run 30 days. It does so only when the distinct entry
    // days within the membership's current period have reached the type's GIRISSAYISI.
    QStringList ids;
    for (const SpaMember& m : members.members)
        if (m.membership == SpaMember::Membership::VisitsLeft)
            ids.append(number(m.id));
    if (ids.isEmpty())
        return 0;
    const QString spent = QStringLiteral(
        "UPDATE KRUYEUYELIK SET BTARIH=%1,FIILI_BTARIH=%2 WHERE (SELECT UT.GIRISSAYISI FROM "
        "UYELIKTIP UT WHERE UT.UTIPID=KRUYEUYELIK.UTIPID) <= (SELECT COUNT(DISTINCT GG.TARIH) "
        "FROM UYEGELIS GG WHERE GG.UYEID=KRUYEUYELIK.UYEID AND "
        "GG.UUYELIKID=KRUYEUYELIK.UUYELIKID AND GG.TARIH>=KRUYEUYELIK.BTARIH AND "
        "GG.TARIH<=KRUYEUYELIK.FIILI_BTARIH AND GG.TIP='GIRIS') AND UUYELIKID=(SELECT "
        "MIN(T.UUYELIKID) FROM KRUYEUYELIK T WHERE T.UYEID=KRUYEUYELIK.UYEID) AND UYEID");
    // `%1` and `%2` take the day literals; the member ids go into the IN lists.
    return forEachSlice(spa, spent.arg(day(today), day(today.addDays(30))), ids);
}

} // namespace

GeneratorOptions recordedOptions(db::Connection& facility) {
    GeneratorOptions options;
    // The defaults are the small scale, the latest PTARIH date and, when set, the SPA database
    // named by the turnstile setting.
    options.scale = scaleNamed(QStringLiteral("small"));
    options.workingDate =
        firstValue(facility, QStringLiteral("SELECT MAX(TARIH) FROM PTARIH")).toDate();
    const QString spa = setting(facility, QStringLiteral("TURNIKE"), QStringLiteral("Turnike"),
                                QStringLiteral("SPA Database Adi"));
    if (!spa.isEmpty())
        options.spaDatabase = spa;
    const QString persons = recorded(facility, QStringLiteral("Persons"));
    // When no person count is recorded, the defaults stand. Otherwise scale, working date and seed
    // come from the record. A missing working date parses as invalid, and `refreshFacility` then
    // throws.
    if (persons.isEmpty())
        return options;
    options.scale = {persons.toLongLong(),
                     recorded(facility, QStringLiteral("Folio Postings")).toLongLong()};
    options.workingDate =
        QDate::fromString(recorded(facility, QStringLiteral("Working Date")), Qt::ISODate);
    options.seed = recorded(facility, QStringLiteral("Seed")).toUInt();
    return options;
}

RefreshedFacility refreshFacility(db::Connection& facility, db::Connection& spa,
                                  const GeneratorOptions& options, const QDate& today) {
    if (!options.workingDate.isValid())
        throw std::runtime_error("the facility database records no working date");
    // The plan is built again from the options, not read back from the database.
    const FacilityPlan plan = planFacility(options.scale, options.workingDate, options.seed);
    const SpaPlan members = planSpa(spaMembersOf(options.scale), plan.workingDate, plan.seed);
    RefreshedFacility result;
    result.examples = facilityExamples(plan) + spaExamples(members);
    FacilityRefresh refresh(facility, plan);
    // Both checks run before any transaction, so a missing example card throws before anything is
    // written.
    refresh.requireExamples(result.examples);
    requireSpaExamples(spa, result.examples);
    inTransaction(facility, [&] {
        writeDemoSettings(facility, options);
        result.tickets = refresh.resetTickets();
        result.persons = refresh.resetPersons();
        result.balances = refresh.resetBalances();
        result.allowances = refresh.resetAllowances();
    });
    // The SPA renewal runs after the facility work, in a transaction of its own on the other
    // connection.
    inTransaction(spa, [&] { result.memberships = renewSpentMemberships(spa, members, today); });
    return result;
}

} // namespace demodata
