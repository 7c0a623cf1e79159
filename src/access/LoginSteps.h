// The operator's sign-in, outside any window: the login dialog and the headless run collect
// a code, a password and a language into LoginInput and run the same steps, which identify
// the operator against USER, fix the session language, fill the session (the data module's
// user fields, Session()), record the access and empty the rights cache.
//
// A step that refuses shows its error box and abandons the event (Abort), or throws
// std::runtime_error with its text; LoginFeedback then says where the dialog puts the cursor.
// Passwords appear in no message, log or status text.
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>
#include <QStringList>

class TDDSet;

struct LoginInput {
    QString userCode;
    QString password;
    QString language; //!< the language list's value (empty: none chosen)
    //! The session can go on to a password change (the dialog); without it (headless) an
    //! empty stored password or the temporary one refuses the login.
    bool canChangePassword = true;
};

enum class LoginFocus { UserCode, Password };
struct LoginFeedback {
    LoginFocus focus = LoginFocus::UserCode;
    bool clearBoxes = false;     //!< empty both boxes
    bool selectPassword = false; //!< select the password box's text
};

struct LoginOutcome {
    //! The password must be changed before the session goes on: it was the temporary one, or
    //! the stored password is empty.
    bool mustChangePassword = false;
    bool temporaryPassword = false;
    //! Unread internal messages, -1 when not checked.
    int unreadMessages = -1;
};

//! The captions of the code, password and language labels and of the two buttons.
QStringList LoginCaptions();

//! The dialog's creation: the USER table's added columns and one-time upgrade, the end of an
//! earlier web session of this process, the session's user emptied, the web sign-on setting.
void PrepareLogin();
//! The one-time upgrade of USER when the dialog is first shown on a database.
void UpgradeUserTable();
//! The code the dialog starts with: the last login of this process, else the last one of this
//! Windows account.
QString InitialUserCode();
//! The dialog is shown: the access record "P" and a cleared session.
void BeginLogin();
//! Opens the language list (table LangCode); when that fails, seeds the language tables of the
//! setup database and opens it again.
void OpenLanguageList(TDDSet& tlangCode);

//! The stored language of the user `code` (empty when unknown).
QString StoredLanguage(const QString& code);

enum class ReservedCode { None, DirectLocal, RemoteSignOn };
//! "DIRECTLOCAL" turns the web sign-on off, "REMOTESIGNONMODE" on (compared upper-cased).
ReservedCode ApplyReservedCode(const QString& code);

//! The web sign-on ends a session opened for `boxCode` and for the session's user.
void EndWebSessions(const QString& boxCode);

//! The session language from the language list's value: "tr" for empty, "TR" and "TURKISH",
//! cut to two letters; ForeignLanguage unless exactly "tr".
void NormaliseLanguage(const QString& listValue);

//! The login. Fills `feedback` before it refuses.
LoginOutcome SignIn(const LoginInput& input, LoginFeedback& feedback);

//! The sign-in without the dialog (the command line): the dialog's preparation, then the login
//! in the user's stored language, which refuses an empty or temporary password. Code and
//! password are taken as the dialog's boxes take them (upper-cased unless the web sign-on is
//! on). A refusal is shown and thrown as by SignIn.
void SignInDirectly(const QString& code, const QString& password);

//! The cancel's sign-off of the web sessions, when the web sign-on is active.
void CancelLogin(const QString& boxCode);

//! The installation's temporary password ("Login" / "Gecici Sifre"; empty: none).
QString TemporaryPassword();
