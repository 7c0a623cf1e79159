// The translation hook behind Translate: it answers the text unchanged until the language
// dictionary installs itself at login.
#pragma once

#include <QString>
#include <functional>

enum class TextKind { Interface = 0, Message = 1 };

//! The text in the session language, or the text itself when the translation is blank.
QString Translate(const QString& text, TextKind kind = TextKind::Interface);

//! Installs the dictionary's translator; an empty function removes it.
void SetTranslator(std::function<QString(const QString&, TextKind)> translator);
