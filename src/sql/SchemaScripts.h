// The schema scripts of the databases this system creates, and the splitter that cuts a
// script into the batches a server takes one at a time.
#pragma once

#include <QString>
#include <QStringList>

namespace sql {

//! The facility database: every table the service and its framework read or write (the
//! action-log table LOG first, as autoLogSchema() makes it), the in-house view CIN, the
//! function dbo.FN_READEXEINI, the key procedure SPREADID2 and the database trigger
//! DBTRG_VIEW_FUNC_SP_DONT_DROP.
QString facilitySchema();
//! The setup database RORARARAVU: language codes and dictionary, companies, transaction log,
//! and the action-log table LOG (for its own slow statements).
QString setupSchema();
//! The SPA club's database: member cards, memberships, membership types and visits.
QString spaSchema();
//! The AUTOLOG database: the action-log table LOG alone, the same table as in the other two.
QString autoLogSchema();

//! The scripts contain no CREATE DATABASE or USE: run each batch of a script on a connection
//! to the database it builds. Batches are separated by lines that hold only GO (any case,
//! blanks around it), optionally followed by a repeat count ("GO 3" runs the batch three
//! times). GO inside a string, a delimited identifier, a line comment or a (nested) block
//! comment, and words such as GOTO, separate nothing. A script without GO is one batch;
//! batches holding only blanks are left out. The batches keep the script's text unchanged.
QStringList splitBatches(const QString& script);

} // namespace sql
