// The generated facility as data, before it is written: reservations, persons with their
// cards and the balances or minute allowances that decide their passes. Planned from a seed,
// so the same scale, working date and seed always give the same facility.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <vector>

namespace demodata {

//! How large a facility to generate.
struct Scale {
    qint64 persons = 0;
    qint64 folioPostings = 0;
};

//! The smallest facility in which every decision kind has a passing and a refused card.
inline constexpr qint64 MinimumPersons = 100;

//! "small" (the demo: 300 persons, 3 000 postings), "bench" (100 000 persons, 1 000 000
//! postings) or a person count N (ten postings each). Throws std::invalid_argument for
//! anything else or for fewer than MinimumPersons persons.
Scale scaleNamed(const QString& name);

//! A stock product a pass costs.
struct Product {
    QString code;
    QString name;
    qint64 price;
    QString currency;
};
//! The products of the demo facility.
const QList<Product>& demoProducts();
//! The product code charged at the turnstiles of the turnstile room.
inline const QString TurnstileProductCode = QStringLiteral("TRN");

//! An agency; DEVRETATIL 1 (or NULL) holds its guests to their reservation's minutes.
struct Agency {
    qint64 id;
    QString name;
    QString timeShare; //!< DEVRETATIL as an SQL literal: "0", "1" or "NULL"
};
const QList<Agency>& demoAgencies();

//! What a time-share reservation's minute allowance looks like.
enum class Allowance {
    NotTimed,         //!< an ordinary agency: no limit applies
    Missing,          //!< time-share without a RESOPS row: no minutes
    UsedUp,           //!< minutes used >= minutes granted
    MinutesLeft,      //!< minutes used < minutes granted
    SharesUsedUp,     //!< shares the allowance of a reservation whose minutes are used up
    SharesMinutesLeft //!< shares the allowance of a reservation with minutes left
};

struct Reservation {
    qint64 kno = 0;
    QString durum; //!< "I" in house, "C" checked out
    QString roomNo;
    QString surname;
    qint64 agencyId = 0;
    qint64 shareNo = 0; //!< 0: none
    QDate checkIn;
    QDate checkOut;
    int persons = 0;
    Allowance allowance = Allowance::NotTimed;
    int minutesGranted = 0;
    int minutesUsed = 0;
    bool hasAllowanceRow() const;
};

enum class PersonKind { TurnstileCard, Guest, TimeShareGuest };
//! Card kinds of guest cards, told apart by the card number's prefix.
enum class GuestCard { Normal, Student, Staff, OtherStaff };

struct Person {
    qint64 id = 0; //!< number of the person in the plan, from 1
    qint64 kno = 0;
    int sira = 0;
    QString firstName;
    QString lastName;
    QString card;
    PersonKind kind = PersonKind::Guest;
    GuestCard guestCard = GuestCard::Normal;
    QString cardType;      //!< KTIPI
    bool instant = false;  //!< GIZLI: single-entry card
    bool entered = false;  //!< has entered before (CITARIHI set)
    bool departed = false; //!< CO = 1
    qint64 balance = 0;    //!< what the person's folio postings add up to, credits positive
};

struct FacilityPlan {
    QDate workingDate;
    quint32 seed = 0;
    qint64 folioPostings = 0;
    qint64 turnstileKno = 0;
    QList<Reservation> reservations; //!< the turnstile room's reservation first
    std::vector<Person> persons;
    QStringList usedBarcodes;
    QStringList unusedBarcodes;

    const Reservation& reservation(qint64 kno) const;
    //! The person's latest entry and exit, on the day before the working date (so no
    //! re-entry window is still open when the demo starts); null when there was none.
    QDateTime lastEntry(const Person& person) const;
    QDateTime lastExit(const Person& person) const;
    //! When each person's folio received the credit that sets the planned balance.
    QDateTime creditTime() const;
    //! When the used tickets were used.
    QDateTime ticketUseTime() const;
};

FacilityPlan planFacility(const Scale& scale, const QDate& workingDate, quint32 seed);

//! The settings (section "Turnike" of program "TURNIKE") the generated data is meant for:
//! key and value.
QList<QPair<QString, QString>> demoSettings();

//! The card number prefixes of guest cards (the service's default prefixes).
QString guestCardPrefix(GuestCard kind);
//! The product code the card decision charges for a guest card of that kind.
QString guestProductCode(GuestCard kind);

} // namespace demodata
