// The start of a signed-in session's translation: the one call the sign-in makes once it has
// set UserLang and ForeignLanguage.
#pragma once

#include <QList>

class QObject;

//! Loads the dictionary of the session language (LoadDictionary: a language the setup
//! database does not list leaves the session in Turkish, with a warning) and translates
//! `screens`, the main window and the data modules. Nothing is read or written for a Turkish
//! session. Errors of the load travel to the caller.
void StartSessionTranslation(const QList<QObject*>& screens);
