// What a signed-in user's group may do on a form: ten rights per group and form caption in
// USERD, defaults from the group's rights level where USERD has no row, answered from a
// process-wide cache that every login and every close of the rights editor empties; the
// rights of the framework's simple dialogs; the decisions of the form openers; and the
// statements and rules of the rights editor.
//
// Right codes: "1" list/open, "2" add, "3" change, "4" delete, "5" select, "6" copy,
// "7" print, "8" send elsewhere, "9" detail list, "10" view. A right is granted when its
// code occurs anywhere in the set, so "10" also grants "1".
//
// Thread affinity: UI thread only.
#pragma once

#include <QString>
#include <optional>

class TDDSet;

//! The default form rights of a level: "" (0), "1", "1256789", "12567893", "125678934" (4+).
QString LevelFormRights(int level);
//! The default menu rights of a level: "123456789" above 0, else "".
QString LevelMenuRights(int level);

//! True when `code` occurs in the group's right set on the form `caption`; false when the
//! rights cannot be read.
bool HasRight(const QString& group, const QString& caption, const QString& code);
//! True when the group's right sets on `caption` are in the cache, read now when they were
//! not; false when reading them failed.
bool EnsureRights(const QString& group, const QString& caption);
//! Reads the form's and its menu's right sets of the group into the cache; true when both
//! queries answered. A failing query denies: its error is reported once (ReportSqlError),
//! nothing is cached, and the level defaults are not used.
bool LoadRights(const QString& group, const QString& caption);
void ClearRightsCache();
//! The cached right set of `key` (group + "-" + caption, or that + " MENU").
std::optional<QString> CachedRights(const QString& key);

//! The rights of a simple dialog (OK / cancel) with caption `caption`; a failing rights query
//! disables the OK button.
struct SimpleDialogRights {
    bool limited = false;  //!< "Sipmle Formlar" / "Yetkilendirme" is "1"
    bool okEnabled = true; //!< the OK button and the data-aware controls
};
SimpleDialogRights SimpleDialogRightsOf(const QString& group, const QString& caption);

//! ShowModalForm's test: the list right "1" on page 0, else the change right "3".
bool MayShowModalForm(const QString& group, const QString& caption, int page);
//! OpenForm's test: the list right "1" in mode 0, else "3" or, failing that, "5".
bool MayOpenForm(const QString& group, const QString& caption, int mode);
//! The refusals of ShowModalForm and OpenForm ("Sistem" / "Ozel Yetkiniz Yok Mesajı" when set).
QString ShowModalFormRefusal(const QString& group, const QString& caption);
QString OpenFormRefusal(const QString& group, const QString& caption);

// The rights editor of a form caption.

//! The editor's list filter: the form's rows and its menu's rows.
QString RightsEditorFilter(const QString& caption);
//! "Kullanıcıları Ekle": the users without a row for the caption (or its menu) get every right.
//! The rows are stored under the caption as shown; a user counts as present with a row under
//! either that caption or its folded key, so a second run adds nothing.
QString AddUsersStatement(const QString& caption, bool menu);
//! "Grupları Ekle": the groups without a row for the caption (or its menu) get the rights of
//! their level.
QString AddGroupsStatement(const QString& caption, bool menu);
//! The two commands, each after its question; answer whether they ran.
bool AddUsersToRights(const QString& caption);
bool AddGroupsToRights(const QString& caption);
//! "Kullanıcıya Tüm Yetkileri Ver" / "Kullanıcıdan Tüm Yetkileri Al" on the editor's list: the
//! current row's nine shown rights set to `granted`, posted, and the next row made current.
void SetAllShownRights(TDDSet& list, bool granted);
