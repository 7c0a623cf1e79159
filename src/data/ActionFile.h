// The framework's action files: ini files in the folder Actions of the program folder, one
// entry per action in section "Liste".
#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

//! Appends `text` as a new entry of section "Liste" of the action file `fileName` (only its
//! last path component counts; "/" becomes "."). The key is the regional date and time, " (",
//! a number from 10 to 98 and ")"; when that key is taken, another free number is used, so an
//! entry never replaces an earlier one. The folder is created when missing. Never throws: a
//! file that cannot be written loses this one entry (traced as "turnike.data"), and the
//! answer then says why, naming the file; nothing when the entry was written.
std::optional<QString> AppendActionFile(const QString& fileName, const QString& text);
//! As above, with the key's date and time taken from `moment` instead of the clock.
std::optional<QString> AppendActionFile(const QString& fileName, const QString& text,
                                        const QDateTime& moment);
