/*
 * Picks, from the plans the generator made, the cards an operator can present, and prints them as
 * a list. Each example is the first barcode, person or member in plan order that meets a test, so
 * the same plan always yields the same cards, and a test that nothing meets leaves its example
 * out. facilityExamples fills the ticket, guest, room and time-share groups, spaExamples fills the
 * SPA group, and formatExampleCards sorts any mix of them into blocks by decision kind.
 */
#include "demodata/ExampleCards.h"

#include "demodata/FacilityPlan.h"
#include "demodata/SpaGenerator.h"

#include <QTextStream>
#include <functional>

namespace demodata {

namespace {

using PersonTest = std::function<bool(const Person&, const Reservation&)>;

// The first person the test accepts, added with the reason; a plan too small to hold one
// adds nothing (the scale's minimum keeps that from happening).
void addFirst(QList<ExampleCard>& cards, const FacilityPlan& plan, Decision decision, bool passes,
              const QString& reason, const PersonTest& test) {
    // The test gets each person together with the reservation looked up by that person's kno, so a
    // test can judge the stay as well as the card.
    for (const Person& p : plan.persons) {
        if (test(p, plan.reservation(p.kno))) {
            cards.append({decision, p.card, passes, reason});
            return;
        }
    }
}

// Only a durum of exactly "I" counts as in-house; any other value, the empty one included, counts
// as not in-house.
bool inHouse(const Reservation& r) {
    return r.durum == QLatin1String("I");
}

void addGuestCards(QList<ExampleCard>& cards, const FacilityPlan& plan) {
    // Shared by the first three tests, which capture it by reference; that is sound because
    // addFirst calls each test only while it runs.
    const auto guest = [](const Person& p, const Reservation& r) {
        return p.kind == PersonKind::Guest && inHouse(r);
    };
    addFirst(cards, plan, Decision::GuestCard, true,
             QStringLiteral("normal card, enough credit on the guest's folio"),
             [&](const Person& p, const Reservation& r) {
                 return guest(p, r) && p.guestCard == GuestCard::Normal && p.balance > 0;
             });
    addFirst(cards, plan, Decision::GuestCard, true,
             QStringLiteral("student card (prefix 99), charged the student product"),
             [&](const Person& p, const Reservation& r) {
                 return guest(p, r) && p.guestCard == GuestCard::Student && p.balance > 0;
             });
    addFirst(cards, plan, Decision::GuestCard, false,
             QStringLiteral("the guest owes money: balance below the price"),
             [&](const Person& p, const Reservation& r) { return guest(p, r) && p.balance < 0; });
    // Unlike the three tests before it, this one asks for a guest whose reservation is not
    // in-house, and it sets no card or balance condition.
    addFirst(cards, plan, Decision::GuestCard, false,
             QStringLiteral("the guest's reservation has checked out: card not on file"),
             [](const Person& p, const Reservation& r) {
                 return p.kind == PersonKind::Guest && !inHouse(r);
             });
}

void addRoomCards(QList<ExampleCard>& cards, const FacilityPlan& plan) {
    const auto room = [](const Person& p) { return p.kind == PersonKind::TurnstileCard; };
    // Plain cards leave out instant and departed ones, so the two balance tests below pick cards
    // whose outcome rests on the balance alone.
    const auto plain = [&](const Person& p) { return room(p) && !p.instant && !p.departed; };
    addFirst(cards, plan, Decision::RoomCard, true,
             QStringLiteral("prepaid card with enough credit"),
             [&](const Person& p, const Reservation&) { return plain(p) && p.balance >= 50; });
    addFirst(
        cards, plan, Decision::RoomCard, true,
        QStringLiteral("instant (single-entry) card, first entry"),
        [&](const Person& p, const Reservation&) { return room(p) && p.instant && !p.entered; });
    // With the test above, balances are split three ways: 50 or more passes, below 20 is refused,
    // and a plain card holding 20 to 49 is picked by neither test.
    addFirst(cards, plan, Decision::RoomCard, false, QStringLiteral("credit below the pass price"),
             [&](const Person& p, const Reservation&) { return plain(p) && p.balance < 20; });
    addFirst(
        cards, plan, Decision::RoomCard, false,
        QStringLiteral("instant card that has already entered"),
        [&](const Person& p, const Reservation&) { return room(p) && p.instant && p.entered; });
    addFirst(cards, plan, Decision::RoomCard, false, QStringLiteral("holder checked out (CO = 1)"),
             [&](const Person& p, const Reservation&) { return room(p) && p.departed; });
}

void addTimedGuests(QList<ExampleCard>& cards, const FacilityPlan& plan) {
    const auto timed = [](Allowance allowance) {
        // The inner lambda copies allowance, because it is returned and outlives the call of timed
        // that made it.
        return [allowance](const Person& p, const Reservation& r) {
            return p.kind == PersonKind::TimeShareGuest && r.allowance == allowance;
        };
    };
    addFirst(cards, plan, Decision::TimedGuest, true,
             QStringLiteral("time-share guest with minutes left"), timed(Allowance::MinutesLeft));
    addFirst(cards, plan, Decision::TimedGuest, true,
             QStringLiteral("shares another reservation's allowance, minutes left"),
             timed(Allowance::SharesMinutesLeft));
    // This is the same in-house guest test as in the guest-card group, but without card or balance
    // conditions, so it may list a card that group already lists.
    addFirst(cards, plan, Decision::TimedGuest, true,
             QStringLiteral("guest of an ordinary agency: no time limit"),
             [](const Person& p, const Reservation& r) {
                 return p.kind == PersonKind::Guest && inHouse(r);
             });
    addFirst(cards, plan, Decision::TimedGuest, false,
             QStringLiteral("time-share guest whose minutes are used up"),
             timed(Allowance::UsedUp));
    addFirst(cards, plan, Decision::TimedGuest, false,
             QStringLiteral("time-share reservation without an allowance row"),
             timed(Allowance::Missing));
    addFirst(cards, plan, Decision::TimedGuest, false,
             QStringLiteral("shares an allowance whose minutes are used up"),
             timed(Allowance::SharesUsedUp));
}

} // namespace

QList<ExampleCard> facilityExamples(const FacilityPlan& plan) {
    QList<ExampleCard> cards;
    // Ticket examples come first: the first unused barcode, which passes, then the first used one,
    // which is refused.
    cards.append({Decision::Ticket, plan.unusedBarcodes.first(), true,
                  QStringLiteral("sold ticket, not used yet")});
    cards.append({Decision::Ticket, plan.usedBarcodes.first(), false,
                  QStringLiteral("ticket already used")});
    addGuestCards(cards, plan);
    addRoomCards(cards, plan);
    addTimedGuests(cards, plan);
    return cards;
}

QList<ExampleCard> spaExamples(const SpaPlan& plan) {
    QList<ExampleCard> cards;
    // Adds the first member of the plan that has the given membership; the SPA group therefore
    // holds at most two cards, one passing and one refused.
    const auto first = [&](SpaMember::Membership membership, bool passes, const QString& reason) {
        for (const SpaMember& m : plan.members)
            if (m.membership == membership) {
                cards.append({Decision::SpaMember, m.card, passes, reason});
                return;
            }
    };
    first(SpaMember::Membership::VisitsLeft, true, QStringLiteral("membership with visits left"));
    first(SpaMember::Membership::UsedUp, false,
          QStringLiteral("more days with an entry than the membership allows"));
    return cards;
}

QString decisionTitle(Decision decision) {
    switch (decision) {
    case Decision::Ticket:
        return QStringLiteral("Ticket barcodes (barcode passes on: socket turnstiles)");
    case Decision::GuestCard:
        return QStringLiteral("In-house guest cards (barcode passes on: socket turnstiles)");
    case Decision::RoomCard:
        return QStringLiteral("Prepaid turnstile-room cards (barcode passes off: card readers, "
                              "access controllers)");
    case Decision::TimedGuest:
        return QStringLiteral("Time-share guests' minutes (UDP turnstiles)");
    case Decision::SpaMember:
        return QStringLiteral("SPA members (SPA pass control on: access controllers at the SPA "
                              "entrance)");
    }
    // Reached only for a value outside the five enumerators, which gets an empty heading.
    return QString();
}

QString formatExampleCards(const QList<ExampleCard>& cards) {
    QString out;
    QTextStream stream(&out);
    // The blocks always appear in this order; each heading is printed even when no card of its
    // kind is given, and cards keep their given order within a block.
    const Decision all[] = {Decision::Ticket, Decision::GuestCard, Decision::RoomCard,
                            Decision::TimedGuest, Decision::SpaMember};
    for (Decision decision : all) {
        stream << decisionTitle(decision) << '\n';
        for (const ExampleCard& c : cards)
            if (c.decision == decision)
                stream << "  " << c.card.leftJustified(14) << (c.passes ? "passes   " : "refused  ")
                       << c.reason << '\n';
        stream << '\n';
    }
    return out;
}

} // namespace demodata
