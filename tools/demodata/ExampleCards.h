// The cards a demo operator can present: for each kind of pass decision, cards that pass and
// cards that are refused, with the reason.
#pragma once

#include <QList>
#include <QString>

namespace demodata {

struct FacilityPlan;
struct SpaPlan;

//! The kinds of pass decision the examples are grouped by.
enum class Decision {
    Ticket,     //!< sold ticket barcode (barcode mode)
    GuestCard,  //!< in-house guest card charged to its folio (barcode mode)
    RoomCard,   //!< prepaid card of the turnstile room (balance check)
    TimedGuest, //!< time-share guest's minute allowance (UDP turnstiles)
    SpaMember   //!< SPA member card (member view)
};

struct ExampleCard {
    Decision decision;
    QString card;
    bool passes = false;
    QString reason;
};

QList<ExampleCard> facilityExamples(const FacilityPlan& plan);
QList<ExampleCard> spaExamples(const SpaPlan& plan);

//! The heading of a decision kind in the printed list.
QString decisionTitle(Decision decision);
//! The list for the operator: one block per decision kind, one line per card.
QString formatExampleCards(const QList<ExampleCard>& cards);

} // namespace demodata
