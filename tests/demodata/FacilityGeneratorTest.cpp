// The generated facility on a fresh embedded facility database: its rows hang together, every
// decision kind has cards that pass and cards that are refused (checked by the decision rules
// written out here as queries, not by the generator's own plan), and a seed gives one facility.
#include "demodata/FacilityGenerator.h"
#include "GeneratedFacilityFixture.h"
#include "data/Globals.h"
#include "data/Installer.h"
#include "sql/PassObjects.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

using namespace demodata_test;

TEST_F(GeneratedFacility, RowsReferToEachOther) {
    // The default generate() gives 300 persons and 3000 folio postings, the same counts the
    // "small" scale gives below.
    const demodata::GeneratedFacility made = generate();
    EXPECT_EQ(made.persons, 300);
    EXPECT_EQ(made.folioPostings, 3000);
    // One count query with its expected result. The description is streamed out when the count
    // differs.
    struct Check {
        const char* what;
        const char* sql;
        qint64 expected;
    };
    // Most checks count orphan or duplicate rows and expect 0. The exceptions expect exactly 1:
    // one in-house row for the TURNIKE room, one working-date row, and a RES counter equal to
    // MAX(KNO)+1. A guest card's last eight characters must read as its reservation number, so KNO
    // 42 needs a card ending in 00000042.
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
    // These checks run on the facility connection.
    for (const Check& c : facilityChecks)
        EXPECT_EQ(facilityValue(QString::fromUtf8(c.sql)).toLongLong(), c.expected) << c.what;
    // Card, membership and visit rows are checked on the separate SPA connection. The visit total
    // must match what the generator reports.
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
    // Each (decision kind, outcome) pair seen is recorded here, so the loop below can require
    // every combination.
    std::set<std::pair<int, bool>> covered;
    for (const ExampleCard& example : made.examples) {
        EXPECT_EQ(passes(example), example.passes)
            << demodata::decisionTitle(example.decision).toStdString() << ": "
            << example.card.toStdString() << " (" << example.reason.toStdString() << ")";
        covered.insert({int(example.decision), example.passes});
    }
    // Five decision kinds times passing or refused gives ten pairs, and each must have at least
    // one example card.
    for (Decision d : {Decision::Ticket, Decision::GuestCard, Decision::RoomCard,
                       Decision::TimedGuest, Decision::SpaMember})
        for (bool passing : {true, false})
            EXPECT_TRUE(covered.count({int(d), passing}))
                << demodata::decisionTitle(d).toStdString() << (passing ? " passing" : " refused");
    // The printed example list must name every example card.
    const QString list = demodata::formatExampleCards(made.examples);
    for (const ExampleCard& example : made.examples)
        EXPECT_TRUE(list.contains(example.card)) << example.card.toStdString();
}

// Examples also hold at the smallest scale, where every cycle of the plan is shortest.
TEST_F(GeneratedFacility, SmallestFacilityStillHasEveryExample) {
    // The smallest scale, with seed 3.
    const demodata::GeneratedFacility made = generate(3, demodata::MinimumPersons);
    std::set<std::pair<int, bool>> covered;
    for (const ExampleCard& example : made.examples) {
        EXPECT_EQ(passes(example), example.passes) << example.card.toStdString();
        covered.insert({int(example.decision), example.passes});
    }
    // Ten pairs is five kinds times two outcomes, the same coverage the full scale has.
    EXPECT_EQ(covered.size(), 10u);
}

// The same examples against the database objects the service installs: the balance function
// of the card readers (version 1) and of the UDP turnstiles (version 8), and the member view.
TEST_F(GeneratedFacility, InstalledPassObjectsDecideTheExamplesAsListed) {
    // The global program code is set before the pass objects are installed.
    ProgramCode = QStringLiteral("TURNIKE");
    const demodata::GeneratedFacility made = generate();
    // Calls the installed balance function with the arguments 1 and 1 and the quoted card, and
    // reads the single value as a double.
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
    // Version 1 of the balance function judges the room cards.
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
        // A room card passes only when it is not an instant card that has entered and its
        // allowance minus the product price is zero or more. With a price of 50, an allowance of
        // 50 passes and 49 is refused.
        EXPECT_EQ(!enteredInstant && allowance(example.card) - roomPrice >= 0, example.passes)
            << example.card.toStdString();
    }
    // The function is then installed as version 8 for the timed guests. They pass only when their
    // allowance is above zero.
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
        // A member passes unless GIRIS_HAKKI is below GIRIS_ADET. Ten against ten passes; nine
        // against ten is refused.
        EXPECT_EQ(!(member.value(0, 0).toInt() < member.value(0, 1).toInt()), example.passes)
            << example.card.toStdString();
    }
}

// The turnstile room's cards are presented at card readers, whose card event carries the card
// number in 32 bits.
TEST_F(GeneratedFacility, TurnstileRoomCardsFitTheReadersCardEvent) {
    // Seed 7 at 2500 persons. At this scale the turnstile room's reservation holds 1000 cards.
    generate(7, 2500);
    const db::Result cards = facility.query(QStringLiteral(
        "SELECT MKARTNO FROM REZKISI WHERE KNO=(SELECT KNO FROM CIN WHERE ODANO='TURNIKE')"));
    ASSERT_EQ(cards.rowCount(), 1000);
    for (int r = 0; r < cards.rowCount(); ++r) {
        bool number = false;
        // toUInt fails for anything but a decimal number up to 4294967295, so each card must fit
        // in 32 bits.
        cards.value(r, 0).toString().toUInt(&number);
        EXPECT_TRUE(number) << cards.value(r, 0).toString().toStdString();
    }
}

TEST_F(GeneratedFacility, RefusesADatabaseThatAlreadyHoldsAFacility) {
    generate();
    // A second run on the same database throws, and the count of 300 shows it wrote no person rows
    // before refusing.
    EXPECT_THROW(generate(), std::runtime_error);
    EXPECT_EQ(facilityValue(QStringLiteral("SELECT COUNT(*) FROM REZKISI")).toLongLong(), 300);
}

// Everything the generator wrote, in key order, as one text.
QString dumpOf(db::Connection& connection, const QStringList& queries) {
    // Builds one line per row, with the column values joined without a separator. NULL is written
    // as text so that it differs from an empty string.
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
    // Each call builds a fresh embedded facility, so two runs share no rows. Every query orders by
    // its key, so the dump does not depend on the order the server returns rows.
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
    // QStringList::value gives an empty string past the end, so a shorter dump differs at its
    // first missing line.
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        const QString l = left.value(i), r = right.value(i);
        if (l != r)
            return QStringLiteral("line %1:\n  %2\n  %3").arg(i + 1).arg(l, r).toStdString();
    }
    return {};
}

TEST(GeneratedFacilitySeed, OneSeedGivesOneFacility) {
    const QString first = generatedWith(11);
    // The size floor keeps two near-empty dumps from passing as equal.
    EXPECT_GT(first.size(), 100000);
    EXPECT_EQ(firstDifference(generatedWith(11), first), "");
    // A different seed must change at least one line.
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
    // An unknown name, "99", a negative number and the empty string each throw invalid_argument.
    for (const char* wrong : {"large", "99", "-5", ""})
        EXPECT_THROW(demodata::scaleNamed(QString::fromUtf8(wrong)), std::invalid_argument)
            << wrong;
}

} // namespace
