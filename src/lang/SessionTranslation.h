// The start of a signed-in session's translation: the sign-in loads the dictionary of the
// session language as soon as it has fixed that language, and the start-up then translates
// the main window and the data modules.
#pragma once

#include <QList>

class QObject;

//! Makes the sign-in load the dictionary of its session language (LoadDictionary: nothing for
//! Turkish; a language the setup database does not list leaves the session in Turkish, with a
//! warning). Errors of the load travel to the sign-in, which refuses the login.
void InstallSessionTranslation();

//! Translates `screens`, the main window and the data modules, into the session language.
//! Nothing for a Turkish session.
void TranslateSessionScreens(const QList<QObject*>& screens);
