// The shared data module: owns the database connections, the shared datasets, the
// parameter query and the signed-in user's identity for the whole run. Created by the
// program's entry before any window; named "FSDM" so components find it by name.
//
// Thread affinity: UI thread only.
#pragma once

#include "data/TDDSet.h"
#include "data/TVestaraDB.h"

#include <QObject>

class TFSDM : public QObject {
    Q_OBJECT
public:
    explicit TFSDM(QObject* parent = nullptr);
    ~TFSDM() override;

    //! The creation sequence: connection settings, the framework's own objects in the
    //! facility and setup databases, the working date, the local currency, the user folders
    //! and the framework parameters. The main connection connects here. A missing language
    //! table of the setup database ends the sequence with an error; the module stays usable.
    void DataModuleCreate();

    //! Creates the access record's table ERISIM when it is missing.
    void EnsureAccessTable();

    // Public fields: the running transaction, the signed-in user and a few flags the forms
    // share.
    QString TransLogId;              //!< the logged transaction's GUID, without braces
    bool StartedTramsLog = false;    //!< a logged transaction is running on DB
    bool GridEnterIleYenile = false; //!< Enter on a list grid edits the row ("StdList")
    QString User;                    //!< the signed-in user's code
    QString UserID;                  //!< the signed-in user's USERID, as text
    int UserMuhOnay = 0;             //!< the user's accounting-approval level (MUHONAY)
    QString UserG;                   //!< the user's group code: the key of the rights
    QString UserName;                //!< the user's display name (ADI)
    QString UserSifre;               //!< the stored password text (SIFRESI) as read at sign-in
    QString SecilenDonemID;          //!< the chosen accounting period; unused by this service
    bool DeletingItems = false;      //!< a multi-row delete is running; unused by this service
    bool LogAktif = false;           //!< action logging is on ("Sistem" / "Log Tutma Aktif")
    QString RaporuMaileEmailAt;      //!< where mailed reports go; unused by this service
    bool DatabaseGenelBakimYapilmali = false; //!< a general database upkeep is due (new database)
    double HafizadakiGirilenRakam = 0; //!< the last number typed on the number pad; unused here

    // Read at creation.
    QString WindowsUserName;        //!< at most 30 characters
    QString HostName;               //!< the computer's host name
    QString HostAddress;            //!< the host's first IPv4 address as dotted text
    QString UserMenuFile;           //!< MNU/<computer or Windows user>.MNU in the program folder
    QString LocalCurrency;          //!< "TL" / "TL Kodu"
    QString MainCurrency;           //!< "TL" / "Ana Para Birimi"
    double MainCurrencyRate = 0;    //!< today's rate of the main currency
    int StandardRecordCount = 1000; //!< a list's row limit ("Listelerde Std Kayit Sayisi")
    bool LongStatementLogActive = false;   //!< slow statements are logged to the setup's LOG
    int LongStatementThresholdSeconds = 3; //!< what "slow" is, in seconds

    // Connections; none is open at creation, each opens at its first statement.
    TVestaraDB* DB;        //!< the facility database
    TVestaraDB* DBSetup;   //!< the setup database RORARARAVU on the same server
    TVestaraDB* DBEnt;     //!< the enterprise database of the user's branch
    TVestaraDB* DBAutoLog; //!< the database AUTOLOG on the same server

    // Shared query datasets (see SqlHelpers.h for which routine uses which). A result left
    // open by a routine belongs to that dataset until the next call on the same dataset.
    TDDSet* q;
    TDDSet* qL;
    TDDSet* q2;
    TDDSet* q3;
    TDDSet* q4;
    TDDSet* q5;
    TDDSet* q6;
    TDDSet* qRapor;
    TDDSet* qRaporTarih;

private:
    TDDSet* sharedDataset(const char* name);
    void rememberHost();
    void readFrameworkParameters();
    void ensureLocalCurrency();
    void checkLanguageDictionary();
    void prepareEnterpriseConnection(TVestaraDB& db);
};

//! The one instance while it lives, else null.
extern TFSDM* FSDM;
