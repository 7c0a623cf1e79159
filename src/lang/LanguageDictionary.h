// The language dictionary: table LANGDICT of the setup database (reached through the data
// module's connection DBSetup), one translation column per language code, and two
// process-wide caches, keyed by the folded Turkish text (FoldTurkish):
//
//   the interface cache  folded caption -> translation (TYPE 0), loaded whole at sign-in and
//                        extended by every caption missing from it;
//   the message cache    TR -> translation (TYPE 1), filled one message at a time.
//
// The session's language code becomes a column name, so only a code that the table LANGCODE
// lists, made of letters only, is ever used, and always bracket-quoted. A session whose
// language is Turkish, or was refused, has no dictionary: Translate answers every text
// unchanged and nothing is written.
//
// Thread affinity: UI thread only. The statements' database errors travel to the caller as
// db::Error, except those of a message look-up, which answers its fallback.
#pragma once

#include "data/Translate.h"

#include <QString>

//! Loads the interface cache for UserLang and routes Translate through the dictionary.
//! Nothing for Turkish ("TR" in any case, or empty). A language LANGCODE does not list (or
//! not a plain code of letters) is refused: the session goes on in Turkish (UserLang "tr",
//! ForeignLanguage off) after a warning. Otherwise the language column is added to LANGDICT
//! when missing, the interface cache is read anew (the first row of a folded text, in the
//! order of TR, wins) and the message cache is emptied. A failing read raises the database
//! message, a carriage return and the last key read.
void LoadDictionary();

//! The language column serving the session ("EN"), empty when no dictionary does.
QString DictionaryLanguage();

//! The translation of `text`. Without a dictionary: the text itself. A message (kind 1) not
//! in the message cache is read from LANGDICT; without a translation it comes back folded.
//! An interface text (kind 0) is answered from the interface cache (possibly an empty
//! translation); a miss answers the text itself and registers its folded form.
QString LookupTranslation(const QString& text, TextKind kind);

//! The source text whose cached interface translation is `displayed` (the first such key in
//! key order), else `displayed` itself.
QString FindSourceText(const QString& displayed);
//! The same over the message cache: the TR of the message shown as `displayed`.
QString FindMessageSource(const QString& displayed);

//! Inserts the row of a folded source text unless it exists, then caches it (when absent).
//! Nothing without a dictionary or for a blank source text.
void RegisterText(const QString& source, TextKind kind, const QString& translation);

//! Inserts the row or updates its translation, then caches it (replacing the entry).
//! Nothing without a dictionary or when the source text or the translation is blank.
void SetTranslation(const QString& source, TextKind kind, const QString& translation);
