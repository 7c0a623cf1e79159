// The SPA club's members: cards, memberships with their allowed visits, and the visits made,
// planned from a seed and written to the SPA database.
#pragma once

#include "demodata/BatchInserter.h"

#include <QDate>
#include <QString>
#include <vector>

namespace db {
class Connection;
}

namespace demodata {

struct SpaMember {
    enum class Membership {
        None,      //!< a card without membership
        Expired,   //!< the membership ended before the working date
        UsedUp,    //!< more days with an entry than the membership allows
        VisitsLeft //!< fewer days with an entry than allowed
    };
    qint64 id = 0; //!< UYEID
    QString card;
    QString firstName;
    QString lastName;
    Membership membership = Membership::None;
    int typeIndex = 0; //!< into the membership types
    int visitsAllowed = 0;
    int visitDays = 0; //!< days with an entry within the membership
    QDate start;
    QDate end;
};

struct SpaPlan {
    QDate workingDate;
    std::vector<SpaMember> members;
};

SpaPlan planSpa(qint64 members, const QDate& workingDate, quint32 seed);
//! Writes the plan into the SPA database behind `spa`; returns the visit rows written.
//! Errors are db::Error.
qint64 writeSpa(db::Connection& spa, const SpaPlan& plan, const Progress& progress);

} // namespace demodata
