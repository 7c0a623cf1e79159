// Running batches against one connection and printing what they give, as sqlcmd does.
#pragma once

#include "sqlcmd/Options.h"

#include <QStringList>
#include <QTextStream>

namespace sqlcmd {

//! The batches the options name: the -Q text as one batch, else the -i file (UTF-8, with or
//! without a byte-order mark) split at
//! GO lines, else `standardInput` split the same way. Throws std::runtime_error when the file
//! cannot be read.
QStringList batchesFor(const Options& options, QTextStream& standardInput);

//! Connects as `options` say (a relative embedded folder is taken from the current folder),
//! runs `batches` in order and prints each statement's output to `out` and each error to
//! `err`. After an error the next batch runs, unless -b was given. Answers the exit code:
//! 0, or 1 when the connection failed or -b stopped at an error.
int runBatches(const Options& options, const QStringList& batches, QTextStream& out,
               QTextStream& err);

} // namespace sqlcmd
