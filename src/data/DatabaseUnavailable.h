// The main database did not answer a card's decision: a statement gave up waiting before the
// decision's deadline, or the connection was found broken (see TVestaraDB::BeginBoundedWork).
// The decision is abandoned like any aborted event, so every place that lets an Abort pass
// lets this pass too, and the guard that bounded the decision refuses the card and says why.
#pragma once

#include "data/Abort.h"

#include <QString>

class DatabaseUnavailable : public Abort {
public:
    enum class Reason {
        TimedOut,   //!< the database did not answer in time (a lock, a slow server)
        Unreachable //!< the connection is broken or could not be opened
    };

    //! `atCommit`: met while committing, so whether the commit took effect is not known.
    DatabaseUnavailable(Reason reason, const QString& message, bool atCommit)
        : Abort(message.toStdString()), reason_(reason), message_(message), atCommit_(atCommit) {}

    Reason reason() const { return reason_; }
    //! The database error's text (never a password).
    const QString& message() const { return message_; }
    bool atCommit() const { return atCommit_; }

private:
    Reason reason_;
    QString message_;
    bool atCommit_;
};
