// The database dialog ("Database Operations"): the operator names an SQL Server (or the
// embedded instance) and its login, lists the server's databases, and either selects one or
// creates a new one; either way the workstation's Database.Ini is rewritten (the password
// only in its encoded form). A first start without database settings opens it.
//
// Only the SQL Server page exists: the desktop database file variant is not supported.
//
// Thread affinity: UI thread only.
#pragma once

#include "ui/FrameworkForm.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class TVestaraDB;

class TFDYSec : public QDialog, public FrameworkForm {
    Q_OBJECT
public:
    explicit TFDYSec(QWidget* parent = nullptr);
    ~TFDYSec() override;

    QLineEdit* ESQLServerName;
    QLineEdit* ESQLServerUser;
    QLineEdit* ESQLServerPsd;
    QPushButton* RServer;
    QLabel* lblYeniDBAdi;
    QLineEdit* EDBName;
    QPushButton* YSKur;
    QProgressBar* ProgressBar;
    QListWidget* DBGrid; //!< the NAME column of qSec
    QPushButton* BtnSec;
    QPushButton* BtnVazgec;
    TVestaraDB* DBC; //!< the dialog's own connection to the server's master database

    //! "Show &DBs ": lists the server's user databases.
    void RServerClick();
    //! "&Select": the current database becomes the workstation's database.
    void BtnSecClick();
    //! "Create": creates a new database on the server and makes it the workstation's.
    void YSKurClick();
    //! Clicking the label "Name": decodes an encoded password, for the highest rights level.
    void lblYeniDBAdiClick();

    //! The rights level that may decode stored passwords (the supervisor's level).
    static constexpr int HighestRightsLevel = 7;
    //! True when `name` may name a new database: letters, digits, "_" and "-", at most 128.
    static bool IsValidDatabaseName(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void writeServerSettings();
    void checkSignedInUser(bool onlyWithUser);
    bool listed(const QString& name) const;

    bool listOpened_ = false;
};
