// The folded form of a text: the key under which the language dictionary and the form
// rights store a caption or a message, so that "&Kayıt", " kayıt " and "KAYIT" meet.
#pragma once

#include <QString>

//! The text trimmed, the twelve Turkish letters (ç Ç ş Ş ı İ ğ Ğ ü Ü ö Ö) replaced by their
//! ASCII letters, every "&" removed, and upper-cased.
QString FoldTurkish(const QString& text);
