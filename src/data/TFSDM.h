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

    // Public fields.
    QString TransLogId;
    bool StartedTramsLog = false;
    bool GridEnterIleYenile = false;
    QString User;
    QString UserID;
    int UserMuhOnay = 0;
    QString UserG;
    QString UserName;
    QString UserSifre;
    QString SecilenDonemID;
    bool DeletingItems = false;
    bool LogAktif = false;
    QString RaporuMaileEmailAt;
    bool DatabaseGenelBakimYapilmali = false;
    double HafizadakiGirilenRakam = 0;

    // Read at creation.
    QString WindowsUserName; //!< at most 30 characters
    QString HostName;
    QString HostAddress;         //!< the host's first IPv4 address as dotted text
    QString UserMenuFile;        //!< MNU/<computer or Windows user>.MNU in the program folder
    QString LocalCurrency;       //!< "TL" / "TL Kodu"
    QString MainCurrency;        //!< "TL" / "Ana Para Birimi"
    double MainCurrencyRate = 0; //!< today's rate of the main currency
    int StandardRecordCount = 1000;
    bool LongStatementLogActive = false;
    int LongStatementThresholdSeconds = 3;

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
