// The generated facility on a fresh embedded facility database: its rows hang together, every
// decision kind has cards that pass and cards that are refused (checked by the decision rules
// written out here as queries, not by the generator's own plan), and a seed gives one facility.
#include "demodata/FacilityGenerator.h"
#include "EmbeddedFacility.h"
#include "data/Globals.h"
#include "data/Installer.h"
#include "sql/PassObjects.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

using demodata::Decision;
using demodata::ExampleCard;

const QDate WorkingDate(2024, 5, 17);

QString spaConnectionString(const EmbeddedFacility& f) {
    QString text = f.connectionString();
    return text.replace(QStringLiteral("Initial Catalog=OTEL"),
                        QStringLiteral("Initial Catalog=SPA"));
}

QString quoted(const QString& text) {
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

TEST_F(GeneratedFacility, RowsReferToEachOther) {
    const demodata::GeneratedFacility made = generate();
    EXPECT_EQ(made.persons, 300);
    EXPECT_EQ(made.folioPostings, 3000);
    struct Check {
        const char* what;
        const char* sql;
        qint64 expected;
    };
    const Check facilityChecks[] = {
        {"persons", "SELECT COUNT(*) FROM REZKISI", 300},
        {"folio postings", "SELECT COUNT(*) FROM FOLYOISL", 3000},
        {"persons without their reservation",
         "SELECT COUNT(*) FROM REZKISI K WHERE NOT EXISTS(SELECT * FROM RES R WHERE R.KNO=K.KNO)",
         0},
        {"persons without a card", "SELECT COUNT(*) FROM REZKISI WHERE ISNULL(MKARTNO,'')=''", 0},
        {"card numbers held twice",
         "SELECT COUNT(*) FROM (SELECT MKARTNO FROM REZKISI GROUP BY MKARTNO HAVING COUNT(*)>1) D",
         0},
        {"postings of unknown persons",
         "SELECT COUNT(*) FROM FOLYOISL F WHERE NOT EXISTS(SELECT * FROM REZKISI K WHERE "
         "K.REZKISIID=F.RECID)",
         0},
        {"postings on a folio of another reservation",
         "SELECT COUNT(*) FROM FOLYOISL F INNER JOIN REZKISI K ON K.REZKISIID=F.RECID WHERE "
         "F.FOLYONO<>K.KNO OR F.ILKKNO<>K.KNO",
         0},
        {"reservations of unknown agencies",
         "SELECT COUNT(*) FROM RES R WHERE NOT EXISTS(SELECT * FROM ACENTA A WHERE "
         "A.ACENTAID=R.ACENTAID)",
         0},
        {"allowances shared with a missing reservation",
         "SELECT COUNT(*) FROM RES R WHERE R.SHARENO>0 AND NOT EXISTS(SELECT * FROM RES S WHERE "
         "S.KNO=R.SHARENO)",
         0},
        {"guest cards not ending in their reservation number",
         "SELECT COUNT(*) FROM REZKISI K INNER JOIN RES R ON R.KNO=K.KNO WHERE R.ODANO<>'TURNIKE' "
         "AND CAST(RIGHT(K.MKARTNO,8) AS INT)<>K.KNO",
         0},
        {"in-house rows of the turnstile room", "SELECT COUNT(*) FROM CIN WHERE ODANO='TURNIKE'",
         1},
        {"working dates", "SELECT COUNT(*) FROM PTARIH WHERE TARIH='20240517'", 1},
        {"products charged with no rate on the working date",
         "SELECT COUNT(*) FROM STOK S WHERE NOT EXISTS(SELECT * FROM DOVIZISL D WHERE "
         "D.KODU=S.SDOVIZ AND D.TARIH='20240517')",
         0},
        {"next reservation number behind the last one",
         "SELECT COUNT(*) FROM SAYACLAR WHERE TABLENAME='RES' AND SIRANO=(SELECT MAX(KNO)+1 FROM "
         "RES)",
         1},
    };
    for (const Check& c : facilityChecks)
        EXPECT_EQ(facilityValue(QString::fromUtf8(c.sql)).toLongLong(), c.expected) << c.what;
    const Check spaChecks[] = {
        {"member cards held twice",
         "SELECT COUNT(*) FROM (SELECT KARTNO FROM UYEKART GROUP BY KARTNO HAVING COUNT(*)>1) D",
         0},
        {"memberships of unknown members",
         "SELECT COUNT(*) FROM KRUYEUYELIK T WHERE NOT EXISTS(SELECT * FROM UYEKART K WHERE "
         "K.UYEID=T.UYEID)",
         0},
        {"visits of unknown memberships",
         "SELECT COUNT(*) FROM UYEGELIS G WHERE NOT EXISTS(SELECT * FROM KRUYEUYELIK T WHERE "
         "T.UUYELIKID=G.UUYELIKID AND T.UYEID=G.UYEID)",
         0},
        {"visits", "SELECT COUNT(*) FROM UYEGELIS", made.visits},
    };
    for (const Check& c : spaChecks)
        EXPECT_EQ(spaValue(QString::fromUtf8(c.sql)).toLongLong(), c.expected) << c.what;
}

TEST_F(GeneratedFacility, ExampleCardsDecideAsListed) {
    const demodata::GeneratedFacility made = generate();
    std::set<std::pair<int, bool>> covered;
    for (const ExampleCard& example : made.examples) {
        EXPECT_EQ(passes(example), example.passes)
            << demodata::decisionTitle(example.decision).toStdString() << ": "
            << example.card.toStdString() << " (" << example.reason.toStdString() << ")";
        covered.insert({int(example.decision), example.passes});
    }
    for (Decision d : {Decision::Ticket, Decision::GuestCard, Decision::RoomCard,
                       Decision::TimedGuest, Decision::SpaMember})
        for (bool passing : {true, false})
            EXPECT_TRUE(covered.count({int(d), passing}))
                << demodata::decisionTitle(d).toStdString() << (passing ? " passing" : " refused");
    const QString list = demodata::formatExampleCards(made.examples);
    for (const ExampleCard& example : made.examples)
        EXPECT_TRUE(list.contains(example.card)) << example.card.toStdString();
}

// Examples also hold at the smallest scale, where every cycle of the plan is shortest.
TEST_F(GeneratedFacility, SmallestFacilityStillHasEveryExample) {
    const demodata::GeneratedFacility made = generate(3, demodata::MinimumPersons);
    std::set<std::pair<int, bool>> covered;
    for (const ExampleCard& example : made.examples) {
        EXPECT_EQ(passes(example), example.passes) << example.card.toStdString();
        covered.insert({int(example.decision), example.passes});
    }
    EXPECT_EQ(covered.size(), 10u);
}

// The same examples against the database objects the service installs: the balance function
// of the card readers (version 1) and of the UDP turnstiles (version 8), and the member view.
TEST_F(GeneratedFacility, InstalledPassObjectsDecideTheExamplesAsListed) {
    ProgramCode = QStringLiteral("TURNIKE");
    const demodata::GeneratedFacility made = generate();
    const auto allowance = [&](const QString& card) {
        return facilityValue(QStringLiteral("SELECT DBO.FN_TURNIKE_KART_BAKIYE(1,1,") +
                             quoted(card) + QStringLiteral(") AS A"))
            .toDouble();
    };
    const auto examplesOf = [&](Decision decision) {
        QList<ExampleCard> cards;
        for (const ExampleCard& example : made.examples)
            if (example.decision == decision)
                cards.append(example);
        return cards;
    };
    InstallFunction(QStringLiteral("1"), QStringLiteral("FN_TURNIKE_KART_BAKIYE"),
                    sql::cardBalanceFunction(QStringLiteral("1")));
    const double roomPrice = price(QStringLiteral("1. Turnike Urun Kodu"));
    ASSERT_GT(roomPrice, 0);
    for (const ExampleCard& example : examplesOf(Decision::RoomCard)) {
        // An instant card that has entered gets 1000 here; the balance check refuses it.
        const bool enteredInstant =
            facilityValue(QStringLiteral("SELECT COUNT(*) FROM REZKISI WHERE GIZLI=1 AND "
                                         "CITARIHI IS NOT NULL AND MKARTNO=") +
                          quoted(example.card))
                .toInt() > 0;
        EXPECT_EQ(!enteredInstant && allowance(example.card) - roomPrice >= 0, example.passes)
            << example.card.toStdString();
    }
    InstallFunction(QStringLiteral("8"), QStringLiteral("FN_TURNIKE_KART_BAKIYE"),
                    sql::cardBalanceFunction(QStringLiteral("8")));
    for (const ExampleCard& example : examplesOf(Decision::TimedGuest))
        EXPECT_EQ(allowance(example.card) > 0, example.passes) << example.card.toStdString();
    InstallView(QStringLiteral("6"), QStringLiteral("VW_UYEKART_KONTROL"),
                sql::memberCardView(QStringLiteral("6"), QStringLiteral("SPA")));
    for (const ExampleCard& example : examplesOf(Decision::SpaMember)) {
        const db::Result member = facility.query(
            QStringLiteral("SELECT GIRIS_HAKKI, GIRIS_ADET FROM VW_UYEKART_KONTROL WHERE KARTNO=") +
            quoted(example.card));
        ASSERT_EQ(member.rowCount(), 1) << example.card.toStdString();
        EXPECT_EQ(!(member.value(0, 0).toInt() < member.value(0, 1).toInt()), example.passes)
            << example.card.toStdString();
    }
}

TEST_F(GeneratedFacility, RefusesADatabaseThatAlreadyHoldsAFacility) {
    generate();
    EXPECT_THROW(generate(), std::runtime_error);
    EXPECT_EQ(facilityValue(QStringLiteral("SELECT COUNT(*) FROM REZKISI")).toLongLong(), 300);
}

// Everything the generator wrote, in key order, as one text.
QString dumpOf(db::Connection& connection, const QStringList& queries) {
    QString dump;
    for (const QString& sql : queries) {
        const db::Result rows = connection.query(sql);
        for (int r = 0; r < rows.rowCount(); ++r) {
            for (const QVariant& value : rows.row(r))
                dump += value.isNull() ? QStringLiteral("NULL") : value.toString();
            dump += QLatin1Char('\n');
        }
    }
    return dump;
}

QString generatedWith(quint32 seed) {
    EmbeddedFacility world;
    db::Connection facility;
    db::Connection spa;
    facility.open(world.connectionString(), world.home.path());
    spa.open(spaConnectionString(world), world.home.path());
    demodata::GeneratorOptions options;
    options.scale = demodata::scaleNamed(QStringLiteral("small"));
    options.workingDate = WorkingDate;
    options.seed = seed;
    demodata::generateFacility(facility, spa, options);
    return dumpOf(facility,
                  {QStringLiteral("SELECT * FROM RES ORDER BY KNO"),
                   QStringLiteral("SELECT * FROM RESOPS ORDER BY KNO"),
                   QStringLiteral("SELECT * FROM REZKISI ORDER BY REZKISIID"),
                   QStringLiteral("SELECT * FROM FOLYOISL ORDER BY FOLYOISLID"),
                   QStringLiteral("SELECT * FROM ADSSATIR_BARKOD ORDER BY ADSSATIR_BARKODID"),
                   QStringLiteral("SELECT * FROM STOK ORDER BY STOKID")}) +
           dumpOf(spa, {QStringLiteral("SELECT * FROM UYEKART ORDER BY UYEKARTID"),
                        QStringLiteral("SELECT * FROM KRUYEUYELIK ORDER BY UUYELIKID"),
                        QStringLiteral("SELECT * FROM UYEGELIS ORDER BY UYEGELISID")});
}

//! The first line where two dumps differ, or "" when they are equal.
std::string firstDifference(const QString& a, const QString& b) {
    const QStringList left = a.split(QLatin1Char('\n'));
    const QStringList right = b.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QString l = left.value(i), r = right.value(i);
        if (l != r)
            return QStringLiteral("line %1:\n  %2\n  %3").arg(i + 1).arg(l, r).toStdString();
    }
    return {};
}

TEST(GeneratedFacilitySeed, OneSeedGivesOneFacility) {
    const QString first = generatedWith(11);
    EXPECT_GT(first.size(), 100000);
    EXPECT_EQ(firstDifference(generatedWith(11), first), "");
    EXPECT_NE(firstDifference(generatedWith(12), first), "");
}

TEST(GeneratedFacilityScale, NamedScales) {
    struct {
        const char* name;
        qint64 persons;
        qint64 postings;
    } scales[] = {{"small", 300, 3000}, {"bench", 100000, 1000000}, {"2500", 2500, 25000}};
    for (const auto& s : scales) {
        const demodata::Scale scale = demodata::scaleNamed(QString::fromUtf8(s.name));
        EXPECT_EQ(scale.persons, s.persons) << s.name;
        EXPECT_EQ(scale.folioPostings, s.postings) << s.name;
    }
    for (const char* wrong : {"large", "99", "-5", ""})
        EXPECT_THROW(demodata::scaleNamed(QString::fromUtf8(wrong)), std::invalid_argument)
            << wrong;
}

} // namespace
