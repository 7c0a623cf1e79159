// A fresh facility for the card decisions: the embedded facility database with the pass
// objects of one connection type installed, the run-wide settings at their defaults, a
// turnstile room (reservation 4), an in-house guest room (100), a checked-out reservation
// (200), products, a rate for TL on the working date, one pinned clock for the program and
// the database, and the decisions writing into `lines`.
#pragma once

#include "EmbeddedFacility.h"
#include "data/Globals.h"
#include "data/Installer.h"
#include "data/ParamStore.h"
#include "data/TFSDM.h"
#include "decision/CardDecisions.h"
#include "decision/TurnstileSettings.h"
#include "sql/PassObjects.h"

#include <QLocale>
#include <QVariant>
#include <gtest/gtest.h>
#include <ostream>

//! Lets assertion messages show texts as texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

class DecisionFixture : public ::testing::Test {
protected:
    static constexpr int RoomKno = 4;
    static constexpr int GuestKno = 100;
    static constexpr int DepartedKno = 200;

    DecisionFixture() {
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        ProgramCode = QStringLiteral("TURNIKE");
        FSDM->User = QStringLiteral("ADMIN");
        FSDM->DB->Open();
        FSDM->DB->connection().setClock([this] { return facility.home.now(); });
        run("DELETE FROM PTARIH INSERT INTO PTARIH (TARIH) VALUES ('2024-05-17')");
        run("INSERT INTO ACENTA (ACENTAID, DEVRETATIL) VALUES (-1, 0)");
        run("INSERT INTO RES (KNO, DURUM, ODANO, ACENTAID) VALUES (4, 'I', 'TURNIKE', -1)");
        run("INSERT INTO RES (KNO, DURUM, ODANO, ACENTAID) VALUES (100, 'I', '101', -1)");
        run("INSERT INTO RES (KNO, DURUM, ODANO, ACENTAID) VALUES (200, 'O', '102', -1)");
        run("INSERT INTO DOVIZISL (KODU, TARIH, KUR3) VALUES ('TL', '2024-05-17', 1)");
        addProduct("TRN", 20, "TL");
        Settings() = TurnstileSettings();
        ReadConnectionSettings(Settings());
        ReadRunSettings(Settings());
        Settings().TurnstileRoomKno = QString::number(RoomKno);
    }
    ~DecisionFixture() override {
        Settings() = TurnstileSettings();
        QLocale::setDefault(QLocale::c());
    }

    //! The function and procedure versions of a connection type, as the start-up installs them.
    void installPassObjects(const QString& functionVersion, const QString& procedureVersion) {
        InstallFunction(functionVersion, QStringLiteral("FN_TURNIKE_KART_BAKIYE"),
                        sql::cardBalanceFunction(functionVersion));
        InstallProcedure(procedureVersion, QStringLiteral("SP_TURNIKE_KART_GECIS"),
                         sql::passProcedure(procedureVersion));
    }
    //! Replaces the pass procedure by `body` (same parameters as version 1).
    void replacePassProcedure(const QString& body) {
        run("DROP PROCEDURE SP_TURNIKE_KART_GECIS");
        run(QStringLiteral("CREATE PROCEDURE SP_TURNIKE_KART_GECIS @TURNIKEID INT, @TURNIKETIP "
                           "TINYINT, @KARTNO NVARCHAR(20), @URUNKODU NVARCHAR(20), @DEPT "
                           "NVARCHAR(5), @GG NVARCHAR(5) AS BEGIN ") +
            body + QStringLiteral(" END"));
    }

    void setParam(const QString& key, const QString& value) {
        WriteParam(TurnstileSection, key, value);
    }
    void setBarcodeMode(bool on) {
        setParam(QStringLiteral("Barkodlu Gecis Devrede"),
                 on ? QStringLiteral("1") : QStringLiteral("0"));
    }

    qint64 run(const QString& sql) { return facility.query(sql).rowsAffected(); }
    qint64 run(const char* sql) { return run(QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) {
        const db::Result result = facility.query(sql);
        return result.rowCount() > 0 ? result.value(0, 0) : QVariant();
    }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    int count(const QString& table, const QString& where = QStringLiteral("1=1")) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE ") +
                      where)
            .toInt();
    }

    void addProduct(const QString& code, double price, const QString& currency) {
        run(QStringLiteral("INSERT INTO STOK (KODU, SFIYAT1, SDOVIZ) VALUES ('%1', %2, '%3')")
                .arg(code)
                .arg(price)
                .arg(currency));
    }
    int productId(const QString& code) {
        return scalar(QStringLiteral("SELECT STOKID FROM STOK WHERE KODU='%1'").arg(code)).toInt();
    }
    //! A person of reservation `kno` holding `card`; answers REZKISIID.
    int addPerson(int kno, const QString& card, const QString& extraColumns = QString(),
                  const QString& extraValues = QString()) {
        run(QStringLiteral("INSERT INTO REZKISI (KNO, SIRA, AD, SOYAD, MKARTNO%1) VALUES (%2, 2, "
                           "'Ayşe', 'Yılmaz', '%3'%4)")
                .arg(extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns)
                .arg(kno)
                .arg(card)
                .arg(extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues));
        return scalar(QStringLiteral("SELECT MAX(REZKISIID) FROM REZKISI")).toInt();
    }
    //! Money on the person's folio: a credit is a negative debit.
    void addCredit(int kno, int personId, double amount) {
        run(QStringLiteral("INSERT INTO FOLYOISL (FOLYONO, RECID, BORC) VALUES (%1, %2, %3)")
                .arg(kno)
                .arg(personId)
                .arg(-amount));
    }
    //! A moment relative to the pinned clock, as a datetime literal.
    QString minutesAgo(int minutes) const {
        return QLatin1Char('\'') +
               facility.home.now()
                   .addSecs(-60 * minutes)
                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QLatin1Char('\'');
    }
    //! The statements the main connection ran that start with `head`.
    QStringList sent(const QString& head) const {
        QStringList found;
        for (const QString& sql : facility.statements)
            if (sql.startsWith(head))
                found << sql;
        return found;
    }

    EmbeddedFacility facility;
    QStringList lines;
    CardDecisions decisions{[this](const QString& line) { lines << line; }};
};
