// Splitting a script into batches at GO lines.
#pragma once

#include <QString>
#include <QStringList>

namespace sqlcmd {

//! Splits `script` at lines that hold only "GO" (any case, blanks around it allowed). Batches
//! that hold only blanks are dropped; the text of the others is kept as written.
QStringList splitBatches(const QString& script);

} // namespace sqlcmd
