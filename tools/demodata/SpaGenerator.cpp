/*
 * Plans a SPA club from a seed and writes it to the club database. planSpa makes members with card
 * numbers, names and a membership state. writeSpa then inserts the membership types one by one to
 * learn their identities, then the member cards, then the memberships. Next it reads back each
 * member's membership id, and only then inserts the visits that refer to both. So the visit step
 * must come after memberships are written and their ids queried.
 */
#include "demodata/SpaGenerator.h"

#include "db/Connection.h"
#include "demodata/SqlValues.h"

#include <QHash>
#include <QList>

#include <random>

namespace demodata {

namespace {

struct MembershipType {
    QString name;
    int visits;
};
// planMembership chooses one of these three types by the member id modulo 3.
const MembershipType Types[] = {{QStringLiteral("10 Giriş"), 10},
                                {QStringLiteral("20 Giriş"), 20},
                                {QStringLiteral("30 Giriş"), 30}};

const QStringList FirstNames = {QStringLiteral("Selin"), QStringLiteral("Emre"),
                                QStringLiteral("Gül"),   QStringLiteral("Burak"),
                                QStringLiteral("Nur"),   QStringLiteral("Oğuz")};
const QStringList LastNames = {QStringLiteral("Tunç"),  QStringLiteral("Özkan"),
                               QStringLiteral("Ünal"),  QStringLiteral("Şen"),
                               QStringLiteral("Bulut"), QStringLiteral("İnce")};

using Membership = SpaMember::Membership;

// Of every five members, one has no membership, one is expired, one is used up and two have visits
// left.
Membership membershipFor(qint64 index) {
    switch (index % 5) {
    case 0:
        return Membership::None;
    case 1:
        return Membership::Expired;
    case 2:
        return Membership::UsedUp;
    default:
        return Membership::VisitsLeft;
    }
}

// Valid memberships began 60 days ago, so one entry every second day fits 31 days with an
// entry; expired ones ran from 120 to 30 days ago.
void planMembership(SpaMember& m, const QDate& workingDate, std::mt19937& random) {
    // Member 4 gets type index 1, "20 Giriş", allowing 20 visits.
    m.typeIndex = int(m.id % 3);
    const MembershipType& type = Types[m.typeIndex];
    m.visitsAllowed = type.visits;
    const bool expired = m.membership == Membership::Expired;
    m.start = workingDate.addDays(expired ? -120 : -60);
    m.end = workingDate.addDays(expired ? -30 : 30);
    // A used-up membership gets one counted day more than it allows, for example 11 for 10 visits.
    // Other memberships get 0 to visits - 2 counted days.
    if (m.membership == Membership::UsedUp)
        m.visitDays = type.visits + 1;
    else
        m.visitDays = int(random() % quint32(type.visits - 1));
}

QString visitRow(const SpaMember& m, qint64 membershipId, const QDate& day, const QTime& time,
                 const QString& tip) {
    // The values follow the visit inserter's column order: member, membership, date, date-time,
    // type, card, KNO 0, MID 1 (the same as the cards), no room, full name and no message.
    return row({number(m.id), number(membershipId), demodata::day(day),
                dateTime(QDateTime(day, time)), text(tip), text(m.card), number(0), number(1), Null,
                text(m.firstName + QLatin1Char(' ') + m.lastName), Null});
}

// One entry every second day from the start; every fourth day a second entry (the same day
// counts once), every second day an exit, and for every second member one entry before the
// membership began (not counted).
void addVisits(BatchInserter& visits, const SpaMember& m, qint64 membershipId) {
    // On every second counted day, the 12:00 exit falls between the 10:00 entry and the 15:30
    // re-entry.
    for (int j = 0; j < m.visitDays; ++j) {
        const QDate day = m.start.addDays(2 * j);
        visits.add(visitRow(m, membershipId, day, QTime(10, 0), QStringLiteral("GIRIS")));
        if (j % 4 == 0)
            visits.add(visitRow(m, membershipId, day, QTime(15, 30), QStringLiteral("GIRIS")));
        if (j % 2 == 0)
            visits.add(visitRow(m, membershipId, day, QTime(12, 0), QStringLiteral("CIKIS")));
    }
    if (m.id % 2 == 0)
        visits.add(
            visitRow(m, membershipId, m.start.addDays(-3), QTime(11, 0), QStringLiteral("GIRIS")));
}

// The identity values the database gave: first column's value to the second's.
QHash<qint64, qint64> idsOf(db::Connection& spa, const QString& sql) {
    // Duplicate first-column values keep only the last pair read. A member missing from the result
    // later reads as 0.
    const db::Result ids = spa.query(sql);
    QHash<qint64, qint64> map;
    for (int r = 0; r < ids.rowCount(); ++r)
        map.insert(ids.value(r, 0).toLongLong(), ids.value(r, 1).toLongLong());
    return map;
}

qint64 expectedVisitRows(const SpaPlan& plan) {
    qint64 rows = 0;
    for (const SpaMember& m : plan.members)
        if (m.membership != Membership::None)
            rows += m.visitDays + (m.visitDays + 3) / 4 + (m.visitDays + 1) / 2 + (m.id % 2 == 0);
    return rows;
}

// Answers the UTIPID of each type, in the order of Types.
QList<qint64> writeTypes(db::Connection& spa) {
    QList<qint64> ids;
    for (const MembershipType& type : Types) {
        spa.execute(QStringLiteral("INSERT INTO UYELIKTIP (ADI,GIRISSAYISI) VALUES ") +
                    row({text(type.name), number(type.visits)}));
        // Inserts one row at a time so that lastIdentity belongs to this type.
        ids.append(spa.lastIdentity().toLongLong());
    }
    return ids;
}

} // namespace

SpaPlan planSpa(qint64 members, const QDate& workingDate, quint32 seed) {
    // Seeds a separate generator from a value that differs from the plan's seed, so it starts from
    // a different state than the facility planner's.
    std::mt19937 random(seed ^ 0x5a5a5a5au);
    SpaPlan plan;
    plan.workingDate = workingDate;
    plan.members.reserve(members);
    for (qint64 i = 0; i < members; ++i) {
        SpaMember m;
        m.id = i + 1;
        // Card numbers are "3" plus the 9-digit member id, so member 1 gets "3000000001".
        m.card = QStringLiteral("3") + QStringLiteral("%1").arg(m.id, 9, 10, QLatin1Char('0'));
        // Names are drawn before the membership's draw, so adding draws here shifts every later
        // member.
        m.firstName = FirstNames.at(random() % FirstNames.size());
        m.lastName = LastNames.at(random() % LastNames.size());
        m.membership = membershipFor(i);
        if (m.membership != Membership::None)
            planMembership(m, workingDate, random);
        plan.members.push_back(m);
    }
    return plan;
}

qint64 writeSpa(db::Connection& spa, const SpaPlan& plan, const Progress& progress) {
    const QList<qint64> typeIds = writeTypes(spa);
    const qint64 count = qint64(plan.members.size());
    BatchInserter cards(spa, QStringLiteral("UYEKART"),
                        {QStringLiteral("UYEID"), QStringLiteral("ADI"), QStringLiteral("SOYADI"),
                         QStringLiteral("KARTNO"), QStringLiteral("MID"), QStringLiteral("ODANO")},
                        count, progress);
    for (const SpaMember& m : plan.members)
        cards.add(row(
            {number(m.id), text(m.firstName), text(m.lastName), text(m.card), number(1), Null}));
    cards.finish();

    BatchInserter memberships(spa, QStringLiteral("KRUYEUYELIK"),
                              {QStringLiteral("UYEID"), QStringLiteral("UTIPID"),
                               QStringLiteral("BTARIH"), QStringLiteral("FIILI_BTARIH")},
                              count, progress);
    for (const SpaMember& m : plan.members)
        if (m.membership != Membership::None)
            memberships.add(
                row({number(m.id), number(typeIds.at(m.typeIndex)), day(m.start), day(m.end)}));
    memberships.finish();
    // Reads the identities the database gave to the memberships just inserted, keyed by member,
    // because the batch inserter does not return them.
    const QHash<qint64, qint64> membershipOf =
        idsOf(spa, QStringLiteral("SELECT UYEID, UUYELIKID FROM KRUYEUYELIK"));

    BatchInserter visits(spa, QStringLiteral("UYEGELIS"),
                         {QStringLiteral("UYEID"), QStringLiteral("UUYELIKID"),
                          QStringLiteral("TARIH"), QStringLiteral("SAAT"), QStringLiteral("TIP"),
                          QStringLiteral("KARTNO"), QStringLiteral("KNO"), QStringLiteral("MID"),
                          QStringLiteral("ODANO"), QStringLiteral("ADISOYADI"),
                          QStringLiteral("MESAJ")},
                         expectedVisitRows(plan), progress);
    for (const SpaMember& m : plan.members)
        if (m.membership != Membership::None)
            addVisits(visits, m, membershipOf.value(m.id));
    visits.finish();
    // Returns only the visit rows written, not the cards or memberships.
    return visits.rowsWritten();
}

} // namespace demodata
