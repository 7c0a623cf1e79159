// A fresh embedded SQL Server instance in a temporary program folder, with the database
// OTEL, the audit table LOG, the counter procedure SPREADID2 and the tables the dataset tests
// write to; the headless operator records every message.
#pragma once

#include "TestHome.h"

#include "data/HeadlessUiHost.h"
#include "data/TDDSet.h"
#include "data/TVestaraDB.h"
#include "db/Error.h"

#include <QLocale>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

//! Lets assertion messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// Each test gets its own OTEL database, created through master and filled by setupScript, and a
// HeadlessUiHost that takes every message shown.
class DatasetTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Turkish locale makes floats print with a decimal comma, as the LOG contents in the
        // tests expect.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        // Messages go to host, which the tests read through shown() and reset with clear().
        UiHost::install(&host);
        db.ConnectionString = connectionString(QStringLiteral("master"));
        db.Execute(QStringLiteral("CREATE DATABASE [OTEL]"));
        // The connection is closed before the catalog changes, so the next Execute connects to the
        // new OTEL database.
        db.Close();
        db.ConnectionString = connectionString(QStringLiteral("OTEL"));
        for (const QString& statement : setupScript())
            db.Execute(statement);
    }
    void TearDown() override {
        db.Close();
        // The host is uninstalled here, while the host member still exists.
        UiHost::install(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    QString connectionString(const QString& catalog) const {
        return QStringLiteral("Provider=SQLOLEDB;Data Source=embedded:") +
               home.path(QStringLiteral("sql")) + QStringLiteral(";Initial Catalog=") + catalog;
    }

    // SAYACLAR starts STOK's counter at 10, and SPREADID2 raises a table's counter, creating it at
    // 1 if missing, and returns it in @ID, so STOK's next new record gets 11. HAREKET's identity
    // starts at 100, and its unique index allows one row per STOKKODU.
    static QStringList setupScript() {
        return {
            QStringLiteral("CREATE TABLE LOG (LOGID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                           "TARIH DATETIME, SAAT NVARCHAR(20), [USER] NVARCHAR(30), ISLEM "
                           "NVARCHAR(25), [TABLE] NVARCHAR(50), KAYITNO NVARCHAR(50), DEGISIKLIK "
                           "NVARCHAR(100), ICERIK1 NTEXT)"),
            QStringLiteral("CREATE TABLE SAYACLAR (TABLENAME NVARCHAR(50) NOT NULL PRIMARY KEY, "
                           "SIRANO INT)"),
            QStringLiteral("CREATE PROCEDURE SPREADID2 @TABLE NVARCHAR(50), @FIELD NVARCHAR(50), "
                           "@ID INT OUTPUT AS\n"
                           "BEGIN\n"
                           "  UPDATE SAYACLAR SET SIRANO = SIRANO + 1 WHERE TABLENAME = @TABLE\n"
                           "  IF @@ROWCOUNT = 0 INSERT INTO SAYACLAR (TABLENAME, SIRANO) VALUES "
                           "(@TABLE, 1)\n"
                           "  SELECT @ID = SIRANO FROM SAYACLAR WHERE TABLENAME = @TABLE\n"
                           "END"),
            QStringLiteral("CREATE TABLE STOK (STOKID INT NOT NULL PRIMARY KEY, KODU "
                           "NVARCHAR(20), ADI NVARCHAR(40), KISIID INT, ADET INT, FIYAT FLOAT, "
                           "AKTIF BIT, NOTLAR NTEXT)"),
            QStringLiteral("INSERT INTO SAYACLAR (TABLENAME, SIRANO) VALUES ('STOK', 10)"),
            QStringLiteral("INSERT INTO STOK (STOKID, KODU, ADI, KISIID, ADET, FIYAT, AKTIF) "
                           "VALUES (1, N'A1', N'Çay', 7, 3, 2.5, 1)"),
            QStringLiteral("INSERT INTO STOK (STOKID, KODU, ADI, KISIID, ADET, FIYAT, AKTIF) "
                           "VALUES (2, N'B2', N'Kahve', NULL, 5, 4, 0)"),
            QStringLiteral("CREATE TABLE HAREKET (HAREKETID INT IDENTITY(100,1) NOT NULL PRIMARY "
                           "KEY, STOKKODU NVARCHAR(20) NOT NULL, MIKTAR INT)"),
            QStringLiteral("CREATE UNIQUE INDEX HAREKET_KOD ON HAREKET (STOKKODU)"),
        };
    }

    //! The rows of a query, each as its values joined with "|" (NULL as "NULL").
    QStringList rows(const QString& sql) {
        // The query runs on the test connection itself, so it sees whatever database db currently
        // points at.
        const db::Result result = db.Query(sql);
        QStringList lines;
        for (int row = 0; row < result.rowCount(); ++row) {
            QStringList values;
            for (const QVariant& value : result.row(row))
                values << (value.isNull() ? QStringLiteral("NULL") : value.toString());
            lines << values.join(QLatin1Char('|'));
        }
        return lines;
    }

    //! A dataset on `table` over the test connection, ordered by `order`.
    std::unique_ptr<TDDSet> dataset(const QString& table, const QString& order) {
        auto set = std::make_unique<TDDSet>();
        set->setObjectName(QStringLiteral("t") + table);
        set->Connection = &db;
        // Nothing is opened here: tests set filters, flags or a transaction first and then call
        // Open.
        set->eTableName = table;
        set->eOrder = order;
        return set;
    }

    TestHome home;
    HeadlessUiHost host;
    TVestaraDB db{QStringLiteral("DB")};
};
