// The hooks of the language dictionary: Translate answers the text unchanged until the
// dictionary installs its translator, and the sign-in loads the session language's dictionary
// through the loader the program installed (nothing without one).
#pragma once

#include <QString>
#include <functional>

enum class TextKind { Interface = 0, Message = 1 };

//! The text in the session language, or the text itself when the translation is blank.
QString Translate(const QString& text, TextKind kind = TextKind::Interface);

//! Installs the dictionary's translator; an empty function removes it.
void SetTranslator(std::function<QString(const QString&, TextKind)> translator);

//! Installs the loader of the session language's dictionary; an empty function removes it.
void SetDictionaryLoader(std::function<void()> loader);

//! Loads the dictionary of the session language through the installed loader, whose errors
//! travel to the caller; nothing without a loader.
void LoadSessionDictionary();
