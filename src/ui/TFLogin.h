// The login dialog: collects the user code, the password and the session language, and runs
// the sign-in's steps (access/LoginSteps.h) on OK. When it closes without a successful login
// the caller ends the program.
//
// Thread affinity: UI thread only.
#pragma once

#include "access/LoginSteps.h"
#include "ui/FrameworkForm.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDDSet;

class TFLogin : public QDialog, public FrameworkForm {
    Q_OBJECT
public:
    explicit TFLogin(QWidget* parent = nullptr);

    QLineEdit* EUserKodu;
    QLineEdit* ESifre;
    QComboBox* DBLLang;
    QLabel* lblKodu;
    QLabel* lblPwd;
    QLabel* lblDil;
    QPushButton* BtnOk;
    QPushButton* btnCancel;
    TDDSet* tlangCode;

    void BtnOkClick();
    void btnCancelClick();
    //! Both boxes force upper case unless the web sign-on is on.
    void UserKoduSifreCharCaseAyarla();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void EUserKoduEnter();
    void EUserKoduExit();
    void DBLLangPropertiesChange();
    void fillLanguageList();
    void applyFeedback(const LoginFeedback& feedback);
    void afterLogin(const LoginOutcome& outcome);
    void showUnreadMessages(int count);

    bool shown_ = false;
};
