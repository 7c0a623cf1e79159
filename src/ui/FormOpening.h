// The form openers: ShowModalForm shows a dialog modally, OpenForm opens a list form on a
// filter; both ask the signed-in group's rights on the form's caption first and refuse with
// an information box.
//
// Thread affinity: UI thread only.
#pragma once

#include "ui/FrameworkForm.h"

#include <QDialog>
#include <QString>

class TDDSet;

//! Shows `form` modally after the rights test (framework forms only; the login dialogs
//! "FLogin" and "FLogin2" always), with
//! page `page` of its page control "PC" selected and `tag` set; frees it and answers its
//! modal result (Rejected when refused).
int ShowModalForm(QDialog* form, int page, int tag);

template <class Form, class... Arguments>
int ShowModalForm(Form*& variable, int page, int tag, Arguments&&... arguments) {
    variable = new Form(std::forward<Arguments>(arguments)...);
    const int result = ShowModalForm(static_cast<QDialog*>(variable), page, tag);
    variable = nullptr;
    return result;
}

//! What OpenForm needs of a list form.
class ListFormAccess {
public:
    virtual ~ListFormAccess() = default;
    virtual TDDSet& ListDataSet() = 0;
    //! The filter the opener hands over, added to the list's own.
    virtual void setExtraFilter(const QString& filter) = 0;
};

//! Opens `form` (named after its class, upper-cased, without the leading letter) in `mode`
//! (-1 a new record, 0 the list, 1 the records of `filter` for editing) after the rights
//! test; modal forms are shown and freed here, others stay open in `variable`.
void OpenForm(QDialog*& variable, QDialog* form, ListFormAccess& list, int mode, int tag,
              bool modal, const QString& filter);

template <class Form, class... Arguments>
void OpenForm(Form*& variable, int mode, int tag, bool modal, const QString& filter,
              Arguments&&... arguments) {
    delete variable;
    variable = nullptr;
    auto* form = new Form(std::forward<Arguments>(arguments)...);
    QDialog* shown = nullptr;
    OpenForm(shown, form, *form, mode, tag, modal, filter);
    variable = static_cast<Form*>(shown);
}
