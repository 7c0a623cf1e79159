// A fresh embedded facility database with the pass logic objects installed the way the
// object installer sends them, a pinned clock behind GETDATE(), and small helpers to seed
// rows and read single values.
#pragma once

#include "EmbeddedFacility.h"
#include "data/TFSDM.h"
#include "data/TVestaraDB.h"
#include "db/Connection.h"
#include "sql/PassObjects.h"

#include <QDateTime>
#include <QVariant>
#include <gtest/gtest.h>

class FacilityObjects : public ::testing::Test {
protected:
    //! The turnstile room's reservation, which prepaid turnstile cards belong to.
    static constexpr int TurnstileKno = 4;

    FacilityObjects() {
        FSDM->DB->Open();
        db().setClock([this] { return now; });
        run("DELETE FROM PTARIH INSERT INTO PTARIH (TARIH) VALUES ('2024-03-05')");
    }

    db::Connection& db() { return FSDM->DB->connection(); }
    qint64 run(const QString& batch) { return db().execute(batch); }
    qint64 run(const char* batch) { return run(QString::fromUtf8(batch)); }
    //! The first column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString& sql) {
        const db::Result result = db().query(sql);
        return result.rowCount() > 0 ? result.value(0, 0) : QVariant();
    }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }

    // The statements of the object installer, trailer comment included.
    void installFunction(const QString& name, const QString& version, const QString& text) {
        run(QStringLiteral(" CREATE FUNCTION ") + name + QStringLiteral("  \r\n") + text +
            trailer(version, QStringLiteral("  Created by ")));
    }
    void installProcedure(const QString& name, const QString& version, const QString& text) {
        run(QStringLiteral(" CREATE  PROCEDURE [dbo].[") + name + QStringLiteral("]  \r\n") + text +
            trailer(version, QStringLiteral(" Created by ")));
    }
    void installView(const QString& name, const QString& version, const QString& text) {
        run(QStringLiteral(" CREATE VIEW ") + name + QStringLiteral(" AS \r\n") + text +
            trailer(version, QStringLiteral("  Created by ")));
    }
    void createTable(const QString& name, const QString& columns) {
        run(QStringLiteral("CREATE TABLE [dbo].[") + name + QStringLiteral("] ( ") + columns);
    }

    //! The persons of the turnstile reservation own prepaid cards; answers the person's id.
    int addTurnstilePerson(const QString& card, const QString& extraColumns = QString(),
                           const QString& extraValues = QString()) {
        run(QStringLiteral("INSERT INTO REZKISI (KNO, MKARTNO%1) VALUES (%2, '%3'%4)")
                .arg(extraColumns.isEmpty() ? QString() : QStringLiteral(", ") + extraColumns)
                .arg(TurnstileKno)
                .arg(card)
                .arg(extraValues.isEmpty() ? QString() : QStringLiteral(", ") + extraValues));
        return db().lastIdentity().toInt();
    }
    void addTurnstileRoom() {
        run(QStringLiteral("INSERT INTO RES (KNO, DURUM, ODANO, ACENTAID) VALUES (%1, 'I', "
                           "'TURNIKE', -1)")
                .arg(TurnstileKno));
    }
    void setReentryWindow(const QString& minutes) {
        run("DELETE FROM CONFIG WHERE KEYNAME LIKE 'Tekrar Giris Suresi dk'");
        run(QStringLiteral("INSERT INTO CONFIG (PROGNAME, SECTIONSTR, KEYNAME, VALUESTR) VALUES "
                           "('TURNIKE', 'Turnike', 'Tekrar Giris Suresi dk', '%1')")
                .arg(minutes));
    }
    void removeReentryWindow() {
        run("DELETE FROM CONFIG WHERE KEYNAME LIKE 'Tekrar Giris Suresi dk'");
    }
    //! Now minus the given minutes, as a datetime literal.
    QString minutesAgo(int minutes) const {
        return QLatin1Char('\'') +
               now.addSecs(-60 * minutes).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QLatin1Char('\'');
    }

    EmbeddedFacility facility;
    QDateTime now{QDate(2024, 3, 5), QTime(10, 0)};

private:
    static QString trailer(const QString& version, const QString& createdBy) {
        return QStringLiteral("\r\n\r\n/* Ver No:") + version + createdBy +
               QStringLiteral("ADMIN at 05.03.2024 09:00:00 */");
    }
};
