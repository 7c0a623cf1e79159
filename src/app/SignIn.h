// The first step of the start-up sequence: the operator signs in, through the login dialog,
// or, when the command line names a user, through the same steps without it.
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>
#include <optional>

//! Shows the login dialog; true when somebody signed in (false: the program ends).
bool SignInWithDialog();
//! Signs `code` in with `password`; a refusal is shown through the operator's host (on
//! standard error without windows) and answers false.
bool SignInAs(const QString& code, const QString& password);

//! The password of a command-line sign-in: the first line of `file` when one is named, else
//! standard input when that is not a terminal, else empty. Nothing (and `error` set) when
//! the file cannot be read.
std::optional<QString> ReadCommandLinePassword(const QString& file, QString& error);
