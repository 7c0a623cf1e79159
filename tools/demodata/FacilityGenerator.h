// Fills a new facility database and its SPA club database with a generated facility (see
// FacilityPlan.h), in one transaction per database, with multi-row inserts.
#pragma once

#include "demodata/BatchInserter.h"
#include "demodata/ExampleCards.h"
#include "demodata/FacilityPlan.h"

#include <QDate>
#include <QString>
#include <functional>

namespace db {
class Connection;
}

namespace demodata {

struct GeneratorOptions {
    Scale scale;
    QDate workingDate;
    quint32 seed = 20240517;
    //! The SPA club's database, also written to the setting "SPA Database Adi".
    QString spaDatabase = QStringLiteral("SPA");
    Progress progress;
};

struct GeneratedFacility {
    qint64 reservations = 0;
    qint64 persons = 0;
    qint64 folioPostings = 0;
    qint64 barcodes = 0;
    qint64 members = 0;
    qint64 visits = 0;
    QList<ExampleCard> examples;
};

//! The program and section of CONFIG where the generator records its options (keys
//! "Persons", "Folio Postings", "Working Date", "Seed"), so the facility can be refreshed.
inline const QString RecordProgram = QStringLiteral("DEMODATA");
inline const QString RecordSection = QStringLiteral("Facility");

//! Stores one setting in the parameter table CONFIG, over any stored value.
void storeSetting(db::Connection& facility, const QString& program, const QString& section,
                  const QString& key, const QString& value);

//! The SPA club's size for a facility of this scale.
qint64 spaMembersOf(const Scale& scale);

//! The settings the generated facility is meant for (demoSettings(), the SPA database's name
//! and the day's closing time), written over any stored value.
void writeDemoSettings(db::Connection& facility, const GeneratorOptions& options);

//! Runs `write` in a transaction of `connection`: committed when it returns, rolled back
//! (and the error passed on) when it throws.
void inTransaction(db::Connection& connection, const std::function<void()>& write);

//! Writes the facility into the database of `facility` and the members into that of `spa`.
//! Both must hold the schema and no reservations, persons, products or members yet
//! (std::runtime_error otherwise). On a failure the open transaction is rolled back and the
//! db::Error passed on.
GeneratedFacility generateFacility(db::Connection& facility, db::Connection& spa,
                                   const GeneratorOptions& options);

} // namespace demodata
