// The language dictionary's editor: the standard list form over this program's rows of
// LANGDICT in the setup database, one row per Turkish source text (folded) with its
// translation into the session language. The source texts come from the program itself (every
// text met is registered), so the editor changes translations and deletes stale rows, each
// under the user's rights on the form; it adds and copies no rows. Whoever opens it reads the
// dictionary again once it closed.
//
// Thread affinity: UI thread only.
#pragma once

#include "ui/TFStdDev.h"

class TFLangDict : public TFStdDev {
    Q_OBJECT
public:
    //! The editor of the translations into `language`, a column of LANGDICT (such as "EN").
    explicit TFLangDict(const QString& language, QWidget* parent = nullptr);

    const QString& Language() const { return language_; }

private:
    QString language_;
};

//! Opens the dictionary's editor for `language` over `parent`, unless `parent` is that editor.
void OpenLanguageDictionary(QWidget* parent, const QString& language);
