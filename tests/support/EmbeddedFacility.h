// A fresh facility database on the embedded engine for one test: a temporary program
// folder whose Database.Ini names the embedded instance "Data" with the database OTEL,
// the database built by the program's own creation routine (once per test program, then
// copied for each test), the shared data module, a pinned clock and the headless operator.
#pragma once

#include "TestHome.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseCreation.h"
#include "data/HeadlessUiHost.h"
#include "data/ParamStore.h"
#include "data/TFSDM.h"
#include "db/Error.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <memory>

class EmbeddedFacility {
public:
    EmbeddedFacility() {
        copyFolder(templateFolder(), home.path(QStringLiteral("Data")));
        writeDatabaseIni(home.path(), QStringLiteral("OTEL"));
        UiHost::install(&ui);
        ParamCacheClear();
        CurrentConnectionSettings() = ConnectionSettings();
        sdm = std::make_unique<TFSDM>();
        LoadConnectionSettings();
        FSDM->DB->WillExecute = [this, logs = FSDM->DB->WillExecute](TVestaraDB& db,
                                                                     const QString& sql) {
            if (recordStatements)
                statements << sql;
            if (logs)
                logs(db, sql);
        };
    }
    ~EmbeddedFacility() {
        sdm.reset();
        ParamCacheClear();
        CurrentConnectionSettings() = ConnectionSettings();
        UiHost::install(nullptr);
    }

    //! A separate connection to the facility database, for looking at what the code wrote.
    //! It opens again after a test broke every connection (db::FaultInjection).
    db::Result query(const QString& sql) {
        if (!observer_.isOpen())
            observer_.open(connectionString(), home.path());
        try {
            return observer_.query(sql);
        } catch (const db::Error& error) {
            if (!error.isConnectionFailure())
                throw;
            observer_.open(connectionString(), home.path());
            return observer_.query(sql);
        }
    }
    //! Stores a setting of this program's section "Turnike" in CONFIG, as an operator would.
    void storeSetting(const QString& key, const QString& value) {
        QString quoted = value;
        quoted.replace(QLatin1Char('\''), QLatin1String("''"));
        query(QStringLiteral("INSERT INTO CONFIG (PROGNAME,SECTIONSTR,KEYNAME,VALUESTR) "
                             "VALUES ('TURNIKE','Turnike',N'%1',N'%2')")
                  .arg(key, quoted));
    }
    QString connectionString() const {
        return QStringLiteral("Provider=SQLOLEDB;User ID=SA;Initial Catalog=OTEL;Data "
                              "Source=embedded:Data");
    }
    //! Statements the main connection ran, oldest first, while recordStatements is on (a long
    //! run turns it off: the record keeps every statement's text).
    QStringList statements;
    bool recordStatements = true;

    TestHome home;
    HeadlessUiHost ui;
    std::unique_ptr<TFSDM> sdm;

private:
    static void writeDatabaseIni(const QString& folder, const QString& database) {
        QFile ini(QDir(folder).filePath(QStringLiteral("Database.Ini")));
        if (!ini.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write Database.Ini");
        ini.write(QStringLiteral("[SQL Server Params]\r\nServer Name=embedded:Data\r\n"
                                 "Database Name=%1\r\n")
                      .arg(database)
                      .toUtf8());
    }

    static void copyFolder(const QString& from, const QString& to) {
        QDir().mkpath(to);
        for (const QString& file : QDir(from).entryList(QDir::Files))
            QFile::copy(QDir(from).filePath(file), QDir(to).filePath(file));
    }

    // Built once per test program with the program's own creation routine.
    static QString templateFolder() {
        static QTemporaryDir folder;
        static bool built = false;
        if (!built) {
            built = true;
            const QString previous = ProgramFolder();
            SetProgramFolder(folder.path());
            QFile ini(QDir(folder.path()).filePath(QStringLiteral("Database.Ini")));
            if (!ini.open(QIODevice::WriteOnly))
                throw std::runtime_error("cannot write Database.Ini");
            ini.write("[SQL Server Params]\r\nServer Name=embedded:Data\r\n");
            ini.close();
            {
                HeadlessUiHost quiet;
                UiHost::install(&quiet);
                TFSDM creator;
                if (!CreateDatabase(QStringLiteral("OTEL")))
                    throw std::runtime_error("the facility database was not created");
                UiHost::install(nullptr);
            }
            ParamCacheClear();
            CurrentConnectionSettings() = ConnectionSettings();
            SetProgramFolder(previous);
        }
        return QDir(folder.path()).filePath(QStringLiteral("Data"));
    }

    db::Connection observer_;
};
