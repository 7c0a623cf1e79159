// The facility the database benchmarks run on: a program folder whose Database.Ini names the
// embedded instance "Data" with the facility database OTEL, created by the program's own
// creation routine and filled by the demo data generator; and the look-up of a prepaid card's
// holder that the hand-written pass logic starts with.
#pragma once

#include "data/ConnectionSettings.h"
#include "data/DatabaseCreation.h"
#include "data/ParamStore.h"
#include "data/TFSDM.h"
#include "db/Connection.h"
#include "demodata/FacilityGenerator.h"
#include "runtime/Runtime.h"

#include "SideBySide.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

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

//! A connection of the hand-written statements to the facility database of program folder
//! `home`, with the engine's runtime functions and the engine's durability.
inline sqlite3* openHandConnection(const QString& home) {
    sqlite3* hand = nullptr;
    check(sqlite3_open(
              QDir(home).filePath(QStringLiteral("Data/OTEL.sqlite")).toLocal8Bit().constData(),
              &hand),
          hand);
    tsql::runtime::registerRuntime(hand, {});
    check(sqlite3_exec(hand, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr), hand);
    check(sqlite3_busy_timeout(hand, 5000), hand);
    return hand;
}

//! The holder of a prepaid card in the turnstile room, as the pass function and procedure
//! find it, written for SQLite by hand.
struct CardHolder {
    bool found = false;
    sqlite3_int64 id = 0;
    bool instant = false;
    sqlite3_int64 minutesSinceExit = 0;
    sqlite3_int64 roomKno = 0;
    //! The re-entry window in minutes.
    sqlite3_int64 window = 0;
};

struct HolderLookup {
    explicit HolderLookup(sqlite3* db)
        : window(db, "SELECT CAST(VALUESTR AS INTEGER) FROM CONFIG WHERE KEYNAME = 'Tekrar "
                     "Giris Suresi dk' LIMIT 1"),
          room(db, "SELECT KNO FROM RES WHERE ODANO = 'TURNIKE' AND DURUM = 'I'"),
          person(db, "SELECT REZKISIID, IFNULL(GIZLI, 0), CAST((julianday('now', 'localtime') - "
                     "julianday(IFNULL(COUTTARIHI, datetime('now', 'localtime', '-1000 days')))) "
                     "* 1440 AS INTEGER) FROM REZKISI WHERE KNO = ?1 AND MKARTNO = ?2 AND "
                     "IFNULL(CO, 0) = 0") {}

    CardHolder find(const std::string& card) {
        CardHolder h;
        if (window.step())
            h.window = sqlite3_column_int64(window.stmt, 0);
        window.reset();
        if (room.step())
            h.roomKno = sqlite3_column_int64(room.stmt, 0);
        room.reset();
        sqlite3_bind_int64(person.stmt, 1, h.roomKno);
        sqlite3_bind_text(person.stmt, 2, card.c_str(), -1, SQLITE_TRANSIENT);
        if (person.step()) {
            h.found = true;
            h.id = sqlite3_column_int64(person.stmt, 0);
            h.instant = sqlite3_column_int64(person.stmt, 1) == 1;
            h.minutesSinceExit = sqlite3_column_int64(person.stmt, 2);
        }
        person.reset();
        return h;
    }

    Hand window, room, person;
};
