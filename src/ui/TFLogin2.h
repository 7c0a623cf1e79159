// The second login: the login dialog with the company list of the setup database
// (SIRKETLER) and a button that opens the company definitions. A chosen company's connection
// string becomes this session's connection (with the workstation's own password); the login
// then runs unchanged.
//
// Thread affinity: UI thread only.
#pragma once

#include "ui/TFLogin.h"

class TFLogin2 : public TFLogin {
    Q_OBJECT
public:
    explicit TFLogin2(QWidget* parent = nullptr);

    QPushButton* SBTanimla;
    QLabel* lblSIRKET;
    QComboBox* DBLSIRKET; //!< "Çalışılacak Şirket": SIRKETADI shown, SIRKETID kept
    TDDSet* tSIRKETLER;

    //! OK: switches to the chosen company's database, then the login's own OK.
    void BtnOk2Click();
    //! "&Tanımla": the company definitions, opened with the supervisor's level.
    void SBTanimlaClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void openCompanies();
    void fillCompanyList();
    void createCompanyTable();

    bool shown_ = false;
};
