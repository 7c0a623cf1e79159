// Printing of results and errors the way sqlcmd prints them.
#pragma once

#include "db/Error.h"
#include "db/Result.h"

#include <QString>

namespace sqlcmd {

struct PrintOptions {
    bool headers = true;                     //!< column names and the dashed line
    QString separator = QStringLiteral(" "); //!< between columns
    bool trimSpaces = false;                 //!< -W: no padding, trailing blanks removed
};

//! The text of one value: NULL as "NULL", bit as 0/1, datetime as yyyy-mm-dd hh:mm:ss.mmm,
//! decimal and money with their scale, binary as 0x and upper-case hex.
QString formatValue(const QVariant& value, const db::Column& column);

//! One statement's output: for a result set the header and dashed line (unless turned off)
//! and one line per row; then, unless the statement counted nothing (SET NOCOUNT ON), a blank
//! line and "(N rows affected)" ("(1 row affected)" for one). Every line ends with '\n'.
QString formatResult(const db::Result& result, const PrintOptions& options);

//! "Msg <number>, Level <level>, State <state>, Line <line>", a line break, the message and
//! a line break.
QString formatError(const db::Error& error);

} // namespace sqlcmd
