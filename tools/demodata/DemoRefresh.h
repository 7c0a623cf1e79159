// Brings a generated facility back to the state the generator left it in, so that its example
// cards decide as listed again after demo runs used them: the sold tickets unused, the
// credit of each card's folio back at its planned balance, the persons' entries and exits,
// the time-share reservations' minutes and the settings as generated, and every SPA
// membership meant to have visits left with visits left.
//
// Only rows the generator wrote are changed, found by what it wrote (ticket barcodes, the
// persons' reservation, place and card, the credit posting's department, time and author,
// the reservations' numbers, the members' ids). Rows others added stay as they are: the
// service's charges and visits, the user's reservations, persons and postings. A card's
// balance comes back by resizing the generator's own credit posting against everything else
// on the card's folio, and a membership that ran out of visits through later visits starts
// again on the day of the refresh.
#pragma once

#include "demodata/ExampleCards.h"
#include "demodata/FacilityGenerator.h"

#include <QDate>

namespace db {
class Connection;
}

namespace demodata {

struct RefreshedFacility {
    qint64 tickets = 0;     //!< ticket barcodes whose use was set back
    qint64 persons = 0;     //!< persons whose latest entry or exit was set back
    qint64 balances = 0;    //!< credit postings resized
    qint64 allowances = 0;  //!< minute allowances set back
    qint64 memberships = 0; //!< SPA memberships started again
    QList<ExampleCard> examples;
};

//! The options the facility behind `facility` was generated with, as the generator recorded
//! them; a database generated before the record was kept gives the demo's: scale "small",
//! the default seed, the working date of PTARIH and the stored SPA database name.
GeneratorOptions recordedOptions(db::Connection& facility);

//! Refreshes the facility generated with `options` (one transaction per database). `today`
//! is the day a spent SPA membership starts again. Throws std::runtime_error, changing
//! nothing, when an example card's row is not in the databases (they hold another facility);
//! db::Error passes on after the open transaction was rolled back.
RefreshedFacility refreshFacility(db::Connection& facility, db::Connection& spa,
                                  const GeneratorOptions& options, const QDate& today);

} // namespace demodata
