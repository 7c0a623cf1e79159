// The folded form of a text that keys the rights and the language dictionary: trimmed, the
// Turkish letters replaced by their plain Latin forms, "&" removed, upper-cased.
#pragma once

#include <QString>

QString FoldTurkish(const QString& text);
