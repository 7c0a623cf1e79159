// The facility the database benchmarks run on: a program folder whose Database.Ini names the
// embedded instance "Data" with the facility database OTEL, created by the program's own
// creation routine and filled by the demo data generator.
#pragma once

#include "data/ConnectionSettings.h"
#include "data/DatabaseCreation.h"
#include "data/ParamStore.h"
#include "data/TFSDM.h"
#include "db/Connection.h"
#include "demodata/FacilityGenerator.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <stdexcept>

inline const QString BenchDatabase = QStringLiteral("OTEL");

inline QString benchConnectionString(const QString& database) {
    return QStringLiteral("Provider=SQLOLEDB;User ID=SA;Initial Catalog=") + database +
           QStringLiteral(";Data Source=embedded:Data");
}

inline void writeBenchDatabaseIni(const QString& folder, const QString& database) {
    QFile ini(QDir(folder).filePath(QStringLiteral("Database.Ini")));
    if (!ini.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write Database.Ini");
    ini.write(QStringLiteral("[SQL Server Params]\r\nServer Name=embedded:Data\r\n%1")
                  .arg(database.isEmpty()
                           ? QString()
                           : QStringLiteral("Database Name=") + database + QStringLiteral("\r\n"))
                  .toUtf8());
}

//! Creates the facility database in the program folder `home` (already set as the program
//! folder) and fills it at the generator scale named by the environment variable
//! `scaleVariable` ("bench" when unset), printing how long that took.
inline void createGeneratedFacility(const QString& home, const char* scaleVariable) {
    writeBenchDatabaseIni(home, QString());
    {
        TFSDM creator;
        if (!CreateDatabase(BenchDatabase))
            throw std::runtime_error("the facility database was not created");
    }
    ParamCacheClear();
    CurrentConnectionSettings() = ConnectionSettings();
    writeBenchDatabaseIni(home, BenchDatabase);

    const QByteArray scaleName = qgetenv(scaleVariable);
    demodata::GeneratorOptions options;
    options.scale = demodata::scaleNamed(scaleName.isEmpty() ? QStringLiteral("bench")
                                                             : QString::fromUtf8(scaleName));
    options.workingDate = QDate::currentDate();
    db::Connection facility;
    db::Connection spa;
    facility.open(benchConnectionString(BenchDatabase), home);
    facility.setCommandTimeout(0);
    spa.open(benchConnectionString(QStringLiteral("SPA")), home);
    QElapsedTimer clock;
    clock.start();
    const demodata::GeneratedFacility made = demodata::generateFacility(facility, spa, options);
    std::printf("generated %lld persons and %lld folio postings in %.1f s\n",
                static_cast<long long>(made.persons), static_cast<long long>(made.folioPostings),
                clock.elapsed() / 1000.0);
}
