/*
 * Builds a FacilityPlan from a scale, a working date and a seed. A private Planner draws every
 * random choice from one std::mt19937 in a fixed order, so the same inputs always give the same
 * plan. Its constructor plans the turnstile room first, so that room holds reservation number 1,
 * then the ordinary guests, then the time-share guests, then the barcodes. Reservation numbers and
 * person ids are positions in the plan, counted from 1, and FacilityPlan::reservation relies on
 * that. The free functions supply the fixed products, agencies, settings, card prefixes, product
 * codes and timestamps that the written rows refer to.
 */
#include "demodata/FacilityPlan.h"

#include <random>
#include <stdexcept>

namespace demodata {

namespace {

// pickOf draws from these lists. A turnstile card draws its own last name from LastNames, while a
// guest takes the surname drawn for its reservation.
const QStringList FirstNames = {
    QStringLiteral("Ayşe"),    QStringLiteral("Mehmet"), QStringLiteral("Fatma"),
    QStringLiteral("Ahmet"),   QStringLiteral("Zeynep"), QStringLiteral("Mustafa"),
    QStringLiteral("Elif"),    QStringLiteral("Ali"),    QStringLiteral("Hülya"),
    QStringLiteral("İbrahim"), QStringLiteral("Şule"),   QStringLiteral("Çağrı"),
    QStringLiteral("Gökhan"),  QStringLiteral("Ömer"),   QStringLiteral("Ilgın"),
    QStringLiteral("Deniz")};
const QStringList LastNames = {
    QStringLiteral("Yılmaz"), QStringLiteral("Kaya"),  QStringLiteral("Demir"),
    QStringLiteral("Şahin"),  QStringLiteral("Çelik"), QStringLiteral("Yıldız"),
    QStringLiteral("Öztürk"), QStringLiteral("Aydın"), QStringLiteral("Arslan"),
    QStringLiteral("Doğan"),  QStringLiteral("Kılıç"), QStringLiteral("Aslan"),
    QStringLiteral("Güneş"),  QStringLiteral("Işık"),  QStringLiteral("Koç"),
    QStringLiteral("Erdoğan")};
// These are the KTIPI values drawn for turnstile-room cards. Case 0 of planTurnstileRoom always
// forces "Haftaiçi".
const QStringList TurnstileCardTypes = {QStringLiteral("Haftaiçi"), QStringLiteral("Haftasonu"),
                                        QStringLiteral("Çocuk"), QStringLiteral("Ücretsiz")};

// Card numbers of in-house guests end in their reservation's number (its last 8 digits),
// which is how the timed-guest logic finds the reservation.
QString guestCardNumber(const QString& prefix, int sira, qint64 kno) {
    // For example, prefix "6", sira 2 and kno 42 give "6200000042". A kno with more than 8 digits
    // is not cut, so the card grows longer.
    return prefix + QString::number(sira) + QStringLiteral("%1").arg(kno, 8, 10, QLatin1Char('0'));
}

QString serialCardNumber(const QString& prefix, qint64 serial, int digits) {
    // For example, prefix "5", serial 1 and 8 digits give "500000001".
    return prefix + QStringLiteral("%1").arg(serial, digits, 10, QLatin1Char('0'));
}

// The turnstile room's cards are presented at card readers, whose card event carries the
// number in 32 bits: a 5 and eight digits stays below 4 294 967 295.
constexpr int RoomCardDigits = 8;
// planFacility refuses any scale whose turnstile-card count, persons * 4 / 10, exceeds this. So
// 249 999 999 persons pass and 250 000 000 throw.
constexpr qint64 MaximumRoomCards = 99999999;

// Holds the generator and the plan being filled. Every plan step appends to plan_, so the order of
// the constructor's calls fixes both the numbering and the random draws.
class Planner {
public:
    // Splits the persons into 40% turnstile cards, 30% guests and the remainder time-share guests.
    // With 300 persons that is 120, 90 and 90, plus max(20, 30) = 30 barcodes. With 100 persons it
    // is 40, 30, 30 and 20.
    Planner(const Scale& scale, const QDate& workingDate, quint32 seed) : random_(seed) {
        plan_.workingDate = workingDate;
        plan_.seed = seed;
        plan_.folioPostings = scale.folioPostings;
        const qint64 turnstileCards = scale.persons * 4 / 10;
        const qint64 guests = scale.persons * 3 / 10;
        planTurnstileRoom(turnstileCards);
        planGuests(guests);
        planTimeShareGuests(scale.persons - turnstileCards - guests);
        planBarcodes(std::max<qint64>(20, scale.persons / 10));
    }

    // Moves the plan out, leaving the Planner with an empty one. planFacility calls this once on a
    // temporary.
    FacilityPlan take() { return std::move(plan_); }

private:
    // Gives a value from 0 to count - 1. count must be positive.
    qint64 pick(qint64 count) { return qint64(random_() % quint64(count)); }
    QString pickOf(const QStringList& list) { return list.at(pick(list.size())); }

    // kno is the new reservation's 1-based position, which is what reservation(kno) looks up.
    // Check-in falls 0 to 6 days before the working date and check-out 1 to 7 days after it.
    // Callers may overwrite both. The returned reference points into the list and is used only
    // before the next append.
    Reservation& newReservation(const QString& durum, const QString& roomNo, qint64 agencyId) {
        Reservation r;
        r.kno = plan_.reservations.size() + 1;
        r.durum = durum;
        r.roomNo = roomNo;
        r.surname = pickOf(LastNames);
        r.agencyId = agencyId;
        r.checkIn = plan_.workingDate.addDays(-pick(7));
        r.checkOut = plan_.workingDate.addDays(1 + pick(7));
        plan_.reservations.append(r);
        return plan_.reservations.last();
    }

    // sira counts the persons of one reservation from 1, by raising its persons field. id counts
    // all persons of the plan from 1. The returned reference is used only before the next
    // push_back.
    Person& newPerson(Reservation& reservation, PersonKind kind) {
        Person p;
        p.id = qint64(plan_.persons.size()) + 1;
        p.kno = reservation.kno;
        p.sira = ++reservation.persons;
        p.firstName = pickOf(FirstNames);
        p.lastName = kind == PersonKind::TurnstileCard ? pickOf(LastNames) : reservation.surname;
        p.kind = kind;
        plan_.persons.push_back(p);
        return plan_.persons.back();
    }

    // Every tenth card: too little credit, a fresh instant card, an instant card that has
    // entered, a card whose holder has checked out; the other six hold plenty of credit.
    void planTurnstileRoom(qint64 cards) {
        // Agency -1 is the "TURNIKE" entry of demoAgencies. The room stays in house from the
        // working date for a year.
        Reservation& room = newReservation(QStringLiteral("I"), QStringLiteral("TURNIKE"), -1);
        room.checkIn = plan_.workingDate;
        room.checkOut = plan_.workingDate.addDays(365);
        plan_.turnstileKno = room.kno;
        // Takes reservations.first() for each card because this room is the plan's first
        // reservation. The cards are numbered from 1 in creation order.
        for (qint64 t = 0; t < cards; ++t) {
            Person& p = newPerson(plan_.reservations.first(), PersonKind::TurnstileCard);
            p.card = serialCardNumber(QStringLiteral("5"), t + 1, RoomCardDigits);
            p.cardType = pickOf(TurnstileCardTypes);
            // This gives a default credit of 50 to 500, which cases 0 to 2 replace.
            p.balance = 50 + pick(451);
            switch (t % 10) {
            case 0:
                p.balance = 5;
                p.cardType = QStringLiteral("Haftaiçi");
                break;
            case 1:
                p.instant = true;
                p.balance = 0;
                break;
            case 2:
                p.instant = true;
                p.entered = true;
                p.balance = 0;
                break;
            case 3:
                p.departed = true;
                p.entered = true;
                break;
            default:
                // For t from 4 to 9, only 6 and 9 have entered before.
                p.entered = t % 3 == 0;
            }
        }
    }

    // Gives guest 0 a student card, 1 a staff card and 2 an other-staff card, and guests 3 to 9
    // normal cards. The pattern repeats every ten guests across all reservations.
    static GuestCard guestCardFor(qint64 guest) {
        switch (guest % 10) {
        case 0:
            return GuestCard::Student;
        case 1:
            return GuestCard::Staff;
        case 2:
            return GuestCard::OtherStaff;
        default:
            return GuestCard::Normal;
        }
    }

    // Every second reservation of ten has checked out; every seventh guest owes money.
    void planGuests(qint64 guests) {
        qint64 guest = 0;
        // Stops as soon as the guest count is reached, so the last reservation may hold fewer
        // persons.
        for (int r = 0; guest < guests; ++r) {
            // Reservations 1, 11, 21 and so on of this loop have checked out.
            const QString durum = r % 10 == 1 ? QStringLiteral("C") : QStringLiteral("I");
            // Room numbers run from 1001 to 1900 and then repeat. Agencies 1 and 2 alternate, both
            // non-time-share in demoAgencies.
            Reservation& res = newReservation(durum, QString::number(1001 + r % 900), 1 + r % 2);
            if (durum == QLatin1String("C")) {
                // A checked-out stay ends 1 to 3 days before the working date and lasts 1 to 7
                // days.
                res.checkOut = plan_.workingDate.addDays(-1 - pick(3));
                res.checkIn = res.checkOut.addDays(-1 - pick(7));
            }
            const qint64 kno = res.kno;
            // Adds 1 to 4 persons, capped by the guests still to plan.
            for (qint64 n = std::min<qint64>(1 + pick(4), guests - guest); n > 0; --n, ++guest) {
                Person& p = newPerson(plan_.reservations.last(), PersonKind::Guest);
                p.guestCard = guestCardFor(guest);
                p.card = guestCardNumber(guestCardPrefix(p.guestCard), p.sira, kno);
                // Guests 6, 13, 20 and so on owe 40; the others hold 30 to 300.
                p.balance = guest % 7 == 6 ? -40 : 30 + pick(271);
                // Only checked-out guests have entered, and each has also left.
                p.entered = durum == QLatin1String("C");
                p.departed = p.entered;
            }
        }
    }

    // Chooses the allowance by the time-share reservation's index. Indices 0, 6, 12 and so on get
    // Missing, which writes no allowance row (hasAllowanceRow is false), although minutes are
    // still drawn.
    void planAllowance(Reservation& res, int index) {
        // Each sharing entry directly follows the entry it shares with. Index 2 follows a used-up
        // index 1, and index 5 follows an index 4 with minutes left.
        static const Allowance cycle[] = {Allowance::Missing,      Allowance::UsedUp,
                                          Allowance::SharesUsedUp, Allowance::MinutesLeft,
                                          Allowance::MinutesLeft,  Allowance::SharesMinutesLeft};
        res.allowance = cycle[index % 6];
        // Grants 600 to 1140 minutes in steps of 60.
        res.minutesGranted = int(600 + 60 * pick(10));
        // Used-up reservations exceed their grant by 0 to 119 minutes. Reservations with minutes
        // left have used at most granted - 31, so at least 31 minutes remain. Sharing reservations
        // point shareNo at kno - 1, the reservation planned just before in this loop, because each
        // iteration appends exactly one reservation.
        if (res.allowance == Allowance::UsedUp)
            res.minutesUsed = res.minutesGranted + int(pick(120));
        else if (res.allowance == Allowance::MinutesLeft)
            res.minutesUsed = int(pick(res.minutesGranted - 30));
        else if (res.allowance == Allowance::SharesUsedUp ||
                 res.allowance == Allowance::SharesMinutesLeft)
            res.shareNo = res.kno - 1;
    }

    // Every seventh reservation (r = 6, 13, and so on) takes agency 5, whose time-share flag is
    // NULL. The others alternate between agencies 3 and 4. Rooms run from 5001 to 5900.
    void planTimeShareGuests(qint64 guests) {
        qint64 guest = 0;
        for (int r = 0; guest < guests; ++r) {
            Reservation& res = newReservation(QStringLiteral("I"), QString::number(5001 + r % 900),
                                              r % 7 == 6 ? 5 : 3 + r % 2);
            // A time-share stay lasts exactly 7 days from its drawn check-in.
            res.checkOut = res.checkIn.addDays(7);
            planAllowance(res, r);
            const qint64 kno = res.kno;
            for (qint64 n = std::min<qint64>(1 + pick(4), guests - guest); n > 0; --n, ++guest) {
                Person& p = newPerson(plan_.reservations.last(), PersonKind::TimeShareGuest);
                // Time-share cards use prefix "7" and end in the reservation number, like guest
                // cards. These guests have never entered.
                p.card = guestCardNumber(QStringLiteral("7"), p.sira, kno);
                p.balance = 30 + pick(271);
            }
        }
    }

    // Makes "8690" plus a 9-digit serial from 1. Odd indices go to the used list and even ones to
    // the unused list, so serial 1 is unused and serial 2 is used.
    void planBarcodes(qint64 count) {
        for (qint64 i = 0; i < count; ++i)
            (i % 2 ? plan_.usedBarcodes : plan_.unusedBarcodes)
                .append(serialCardNumber(QStringLiteral("8690"), i + 1, 9));
    }

    // This is the only source of randomness. Changing the order or number of pick calls changes
    // every later draw.
    std::mt19937 random_;
    FacilityPlan plan_;
};

} // namespace

// Only these two kinds get their own allowance row. Missing and the sharing kinds have none.
bool Reservation::hasAllowanceRow() const {
    return allowance == Allowance::UsedUp || allowance == Allowance::MinutesLeft;
}

// Works because kno equals the 1-based position set by newReservation.
const Reservation& FacilityPlan::reservation(qint64 kno) const {
    if (kno < 1 || kno > reservations.size())
        throw std::out_of_range("no planned reservation " + std::to_string(kno));
    return reservations.at(kno - 1);
}

QDateTime FacilityPlan::lastEntry(const Person& person) const {
    // The minute comes from the person's id, so person 75 entered at 09:15 the day before the
    // working date.
    return person.entered ? QDateTime(workingDate.addDays(-1), QTime(9, int(person.id % 60)))
                          : QDateTime();
}

QDateTime FacilityPlan::lastExit(const Person& person) const {
    // Uses the same minute scheme at 18:00, so person 75 left at 18:15.
    return person.departed ? QDateTime(workingDate.addDays(-1), QTime(18, int(person.id % 60)))
                           : QDateTime();
}

QDateTime FacilityPlan::creditTime() const {
    return QDateTime(workingDate.addDays(-30), QTime(8, 0));
}

QDateTime FacilityPlan::ticketUseTime() const {
    return QDateTime(workingDate.addDays(-1), QTime(11, 15));
}

// Any other text must parse as a whole number. For example, "500" gives 500 persons and 5000
// postings. There is no upper bound here; planFacility applies one.
Scale scaleNamed(const QString& name) {
    if (name == QLatin1String("small"))
        return {300, 3000};
    if (name == QLatin1String("bench"))
        return {100000, 1000000};
    bool ok = false;
    const qint64 persons = name.toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument("scale must be small, bench or a number of persons");
    if (persons < MinimumPersons)
        throw std::invalid_argument("a facility needs at least " + std::to_string(MinimumPersons) +
                                    " persons");
    return {persons, persons * 10};
}

// The list is built once on first call and shared by reference afterwards.
const QList<Product>& demoProducts() {
    static const QList<Product> products = {
        {TurnstileProductCode, QStringLiteral("Turnike geçişi"), 20, QStringLiteral("TL")},
        {QStringLiteral("1001"), QStringLiteral("Havuz girişi"), 15, QStringLiteral("EUR")},
        {QStringLiteral("1002"), QStringLiteral("Öğrenci girişi"), 8, QStringLiteral("TL")},
        {QStringLiteral("1003"), QStringLiteral("Personel girişi"), 5, QStringLiteral("TL")},
        {QStringLiteral("1004"), QStringLiteral("Diğer personel girişi"), 6, QStringLiteral("TL")},
        {QStringLiteral("7001"), QStringLiteral("Ücretsiz geçiş"), 0, QStringLiteral("TL")},
        {QStringLiteral("7002"), QStringLiteral("Çocuk geçişi"), 10, QStringLiteral("TL")},
        {QStringLiteral("7003"), QStringLiteral("Haftaiçi geçiş"), 20, QStringLiteral("TL")},
        {QStringLiteral("7004"), QStringLiteral("Haftasonu geçiş"), 30, QStringLiteral("TL")},
        {QStringLiteral("7005"), QStringLiteral("Diğer kart geçişi"), 25, QStringLiteral("TL")}};
    return products;
}

const QList<Agency>& demoAgencies() {
    // The timeShare strings are inserted as raw SQL literals, so "NULL" becomes an SQL NULL.
    // Agency 5 has it.
    static const QList<Agency> agencies = {
        {-1, QStringLiteral("TURNIKE"), QStringLiteral("0")},
        {1, QStringLiteral("Direkt"), QStringLiteral("0")},
        {2, QStringLiteral("Tur Operatörü"), QStringLiteral("0")},
        {3, QStringLiteral("Devre Tatil Kulübü"), QStringLiteral("1")},
        {4, QStringLiteral("Devre Tatil Birliği"), QStringLiteral("1")},
        {5, QStringLiteral("Devre Tatil (eski sözleşme)"), QStringLiteral("NULL")}};
    return agencies;
}

QList<QPair<QString, QString>> demoSettings() {
    QList<QPair<QString, QString>> settings;
    // All five turnstiles charge the turnstile-room product.
    for (int turnstile = 1; turnstile <= 5; ++turnstile)
        settings.append({QString::number(turnstile) + QStringLiteral(". Turnike Urun Kodu"),
                         TurnstileProductCode});
    settings.append({QStringLiteral("Tekrar Giris Suresi dk"), QStringLiteral("10")});
    settings.append({QStringLiteral("Normal Kart POS Urun Kodu"), QStringLiteral("1001")});
    settings.append({QStringLiteral("Ogrenci Kart POS Urun Kodu"), QStringLiteral("1002")});
    settings.append({QStringLiteral("Personel Kart POS Urun Kodu"), QStringLiteral("1003")});
    settings.append({QStringLiteral("Diger Personel Kart POS Urun Kodu"), QStringLiteral("1004")});
    settings.append({QStringLiteral("Ücretsiz Turnike Urun Kodu"), QStringLiteral("7001")});
    settings.append({QStringLiteral("Çocuk Turnike Urun Kodu"), QStringLiteral("7002")});
    settings.append({QStringLiteral("Haftaiçi Turnike Urun Kodu"), QStringLiteral("7003")});
    settings.append({QStringLiteral("Haftasonu Turnike Urun Kodu"), QStringLiteral("7004")});
    return settings;
}

QString guestCardPrefix(GuestCard kind) {
    switch (kind) {
    case GuestCard::Student:
        return QStringLiteral("99");
    case GuestCard::OtherStaff:
        return QStringLiteral("98");
    case GuestCard::Staff:
        return QStringLiteral("97");
    case GuestCard::Normal:
        break;
    }
    // Normal cards, and any value the switch does not name, get prefix "6".
    return QStringLiteral("6");
}

// The two staff kinds take each other's product setting, as the card decision does.
QString guestProductCode(GuestCard kind) {
    switch (kind) {
    case GuestCard::Student:
        return QStringLiteral("1002");
    case GuestCard::OtherStaff:
        return QStringLiteral("1003");
    case GuestCard::Staff:
        return QStringLiteral("1004");
    case GuestCard::Normal:
        break;
    }
    // Normal cards fall through to the pool product.
    return QStringLiteral("1001");
}

FacilityPlan planFacility(const Scale& scale, const QDate& workingDate, quint32 seed) {
    // Checks the scale before any planning, so an invalid argument leaves no partial plan.
    if (scale.persons < MinimumPersons)
        throw std::invalid_argument("a facility needs at least " + std::to_string(MinimumPersons) +
                                    " persons");
    if (scale.persons * 4 / 10 > MaximumRoomCards)
        throw std::invalid_argument("too many persons for 9-digit turnstile-room cards");
    return Planner(scale, workingDate, seed).take();
}

} // namespace demodata
