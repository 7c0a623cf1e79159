// The password change dialog: the user code, the old password and the new one twice; all
// four boxes force upper case. "&Değiştir" changes the password (access/PasswordChange.h).
//
// Thread affinity: UI thread only.
#pragma once

#include "ui/FrameworkForm.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TFSifreD : public QDialog, public FrameworkForm {
    Q_OBJECT
public:
    explicit TFSifreD(QWidget* parent = nullptr);

    QLineEdit* EUser;
    QLineEdit* EESifre;
    QLineEdit* EYSifre;
    QLineEdit* EYSifre2;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void btnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
