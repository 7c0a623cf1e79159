// A fresh embedded facility and SPA database pair for the generator's tests, with the
// decision rules written out as queries (not taken from the generator's own plan), so a test
// can ask whether an example card passes as the service would decide it.
#pragma once

#include "EmbeddedFacility.h"
#include "demodata/FacilityGenerator.h"

#include <gtest/gtest.h>

namespace demodata_test {

using demodata::Decision;
using demodata::ExampleCard;

inline const QDate WorkingDate(2024, 5, 17);

inline QString spaConnectionString(const EmbeddedFacility& f) {
    QString text = f.connectionString();
    return text.replace(QStringLiteral("Initial Catalog=OTEL"),
                        QStringLiteral("Initial Catalog=SPA"));
}

inline QString quoted(const QString& text) {
    return QStringLiteral("N'") + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

class GeneratedFacility : public ::testing::Test {
protected:
    void SetUp() override {
        facility.open(world.connectionString(), world.home.path());
        spa.open(spaConnectionString(world), world.home.path());
    }

    demodata::GeneratedFacility generate(quint32 seed = 7, qint64 persons = 300) {
        demodata::GeneratorOptions options;
        options.scale = {persons, persons * 10};
        options.workingDate = WorkingDate;
        options.seed = seed;
        return demodata::generateFacility(facility, spa, options);
    }

    QVariant facilityValue(const QString& sql) { return facility.query(sql).value(0, 0); }
    QVariant spaValue(const QString& sql) { return spa.query(sql).value(0, 0); }

    double price(const QString& settingKey) {
        const QString code =
            facilityValue(QStringLiteral("SELECT VALUESTR FROM CONFIG WHERE PROGNAME='TURNIKE' AND "
                                         "SECTIONSTR='Turnike' AND KEYNAME=") +
                          quoted(settingKey))
                .toString();
        return facilityValue(QStringLiteral("SELECT ISNULL(SFIYAT1,0) FROM STOK WHERE KODU=") +
                             quoted(code))
            .toDouble();
    }

    // Barcode mode: an unused ticket admits; anything else must not be a guest card either.
    bool ticketPasses(const QString& card) {
        const bool unused =
            facility
                .query(QStringLiteral("SELECT * FROM ADSSATIR_BARKOD WHERE ISNULL(GECTI,0)=0 "
                                      "AND BARKOD=") +
                       quoted(card))
                .rowCount() > 0;
        return unused || guestCardPasses(card);
    }

    QString guestPriceKey(const QString& card) {
        if (card.startsWith(QLatin1String("99")))
            return QStringLiteral("Ogrenci Kart POS Urun Kodu");
        if (card.startsWith(QLatin1String("98")))
            return QStringLiteral("Personel Kart POS Urun Kodu");
        if (card.startsWith(QLatin1String("97")))
            return QStringLiteral("Diger Personel Kart POS Urun Kodu");
        return QStringLiteral("Normal Kart POS Urun Kodu");
    }

    // Barcode mode: a person of an in-house reservation whose folio balance covers the price
    // of the product of the card's kind.
    bool guestCardPasses(const QString& card) {
        const db::Result person = facility.query(
            QStringLiteral("SELECT REZKISIID FROM REZKISI WHERE KNO IN(SELECT KNO FROM CIN) AND "
                           "MKARTNO=") +
            quoted(card));
        if (person.rowCount() == 0)
            return false;
        const double balance =
            facilityValue(
                QStringLiteral("SELECT ISNULL(SUM(BORC*-1),0) FROM FOLYOISL WHERE RECID=") +
                person.value(0, 0).toString())
                .toDouble();
        return balance >= price(guestPriceKey(card));
    }

    // Balance check of an entry at turnstile 1: a person of the turnstile room not checked
    // out; an instant card once; else the credit on the room's folio covers the price.
    bool roomCardPasses(const QString& card) {
        const QString room =
            facilityValue(QStringLiteral("SELECT KNO FROM CIN WHERE ODANO='TURNIKE'")).toString();
        const db::Result person = facility.query(
            QStringLiteral("SELECT REZKISIID, ISNULL(GIZLI,0), CITARIHI FROM REZKISI WHERE KNO=") +
            room + QStringLiteral(" AND ISNULL(CO,0)=0 AND MKARTNO=") + quoted(card));
        if (person.rowCount() == 0)
            return false;
        const bool instant = person.value(0, 1).toBool();
        if (instant)
            return person.value(0, 2).isNull();
        const double balance =
            facilityValue(QStringLiteral("SELECT ISNULL(SUM(BORC),0)*-1 FROM FOLYOISL WHERE "
                                         "FOLYONO=") +
                          room + QStringLiteral(" AND RECID=") + person.value(0, 0).toString())
                .toDouble();
        return balance >= price(QStringLiteral("1. Turnike Urun Kodu"));
    }

    // Entry of a timed guest: the in-house reservation the card ends in, with its agency;
    // no limit unless the agency is a time-share one, else the (shared) minutes left.
    bool timedGuestPasses(const QString& card) {
        const QString allowance = QStringLiteral(
            "SELECT R.KNO, ISNULL(R.SHARENO,0), A.DEVRETATIL, "
            "ISNULL(RO.OPSN1,0)-ISNULL(RO.OPSN2,0) FROM RES R INNER JOIN ACENTA A ON "
            "A.ACENTAID=R.ACENTAID LEFT OUTER JOIN RESOPS RO ON RO.KNO=R.KNO WHERE R.DURUM='I' "
            "AND R.KNO=");
        const db::Result own =
            facility.query(allowance + QString::number(card.right(8).toLongLong()));
        if (own.rowCount() == 0)
            return false;
        const QVariant timeShare = own.value(0, 2);
        if (!timeShare.isNull() && timeShare.toInt() != 1)
            return true;
        qint64 minutesLeft = own.value(0, 3).toLongLong();
        const qint64 shareNo = own.value(0, 1).toLongLong();
        if (shareNo > 0 && shareNo != own.value(0, 0).toLongLong()) {
            const db::Result shared = facility.query(
                QStringLiteral("SELECT ISNULL(RO.OPSN1,0)-ISNULL(RO.OPSN2,0) FROM RES R LEFT "
                               "OUTER JOIN RESOPS RO ON RO.KNO=R.KNO WHERE R.DURUM='I' AND "
                               "R.KNO=") +
                QString::number(shareNo));
            if (shared.rowCount() > 0)
                minutesLeft = shared.value(0, 0).toLongLong();
        }
        return minutesLeft > 0;
    }

    // Entry door of a SPA turnstile: refused only when the allowed visits are fewer than the
    // days with an entry within the membership.
    bool spaMemberPasses(const QString& card) {
        const db::Result member = spa.query(
            QStringLiteral("SELECT UT.GIRISSAYISI, (SELECT COUNT(DISTINCT GG.TARIH) FROM UYEGELIS "
                           "GG WHERE GG.UYEID=T.UYEID AND GG.UUYELIKID=T.UUYELIKID AND GG.TARIH "
                           ">= T.BTARIH AND GG.TARIH <= T.FIILI_BTARIH AND GG.TIP='GIRIS') FROM "
                           "UYEKART UK LEFT OUTER JOIN KRUYEUYELIK T ON UK.UYEID=T.UYEID LEFT "
                           "OUTER JOIN UYELIKTIP UT ON T.UTIPID=UT.UTIPID WHERE UK.KARTNO=") +
            quoted(card));
        if (member.rowCount() == 0)
            return false;
        return !(member.value(0, 0).toInt() < member.value(0, 1).toInt());
    }

    bool passes(const ExampleCard& example) {
        switch (example.decision) {
        case Decision::Ticket:
            return ticketPasses(example.card);
        case Decision::GuestCard:
            return guestCardPasses(example.card);
        case Decision::RoomCard:
            return roomCardPasses(example.card);
        case Decision::TimedGuest:
            return timedGuestPasses(example.card);
        case Decision::SpaMember:
            return spaMemberPasses(example.card);
        }
        return false;
    }

    EmbeddedFacility world;
    db::Connection facility;
    db::Connection spa;
};

} // namespace demodata_test
