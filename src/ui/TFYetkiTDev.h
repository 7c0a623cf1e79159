// The rights editor of one form caption: the USERD rows of the caption and of its menu, one
// per group or user, with the nine rights the list form uses; commands add the missing users
// or groups and grant or take away every right of the current row.
//
// Thread affinity: UI thread only.
#pragma once

#include "ui/TFStdDev.h"

class TFYetkiTDev : public TFStdDev {
    Q_OBJECT
public:
    //! The editor of the rights on the form captioned `editedCaption`.
    explicit TFYetkiTDev(const QString& editedCaption, QWidget* parent = nullptr);

    const QString& EditedCaption() const { return editedCaption_; }

protected:
    void FormShow() override;
    void tDBGNewRecord() override;

private:
    void reopen();

    QString editedCaption_;
};
