#include "data/TFSDM.h"

#include "data/ConnectionSettings.h"

TFSDM* FSDM = nullptr;

TFSDM::TFSDM(QObject* parent)
    : QObject(parent), DB(new TVestaraDB(QStringLiteral("DB"), this)),
      DBSetup(new TVestaraDB(QStringLiteral("DBSetup"), this)),
      DBEnt(new TVestaraDB(QStringLiteral("DBEnt"), this)),
      DBAutoLog(new TVestaraDB(QStringLiteral("DBAutoLog"), this)), q(sharedDataset("q")),
      qL(sharedDataset("qL")), q2(sharedDataset("q2")), q3(sharedDataset("q3")),
      q4(sharedDataset("q4")), q5(sharedDataset("q5")), q6(sharedDataset("q6")),
      qRapor(sharedDataset("qRapor")), qRaporTarih(sharedDataset("qRaporTarih")) {
    setObjectName(QStringLiteral("FSDM"));
    FSDM = this;
    DB->CommandTimeout = 300;
    DB->ConnectionTimeout = 45;
    DB->BeforeConnect = [](TVestaraDB& db) { PrepareMainConnection(db); };
    DBSetup->ConnectionTimeout = 45;
    DBSetup->BeforeConnect = [](TVestaraDB& db) { ConfigureConnection(db, SetupDatabaseName); };
    DBAutoLog->ConnectionTimeout = 45;
    DBAutoLog->BeforeConnect = [this](TVestaraDB& db) {
        db.ConnectionString = DB->ConnectionString;
        ConfigureConnection(db, QStringLiteral("AUTOLOG"));
    };
}

TFSDM::~TFSDM() {
    DB->Close();
    if (FSDM == this)
        FSDM = nullptr;
}

TDDSet* TFSDM::sharedDataset(const char* name) {
    auto* dataset = new TDDSet(this);
    dataset->setObjectName(QString::fromLatin1(name));
    dataset->Connection = DB;
    return dataset;
}
