// The refresh of a generated facility after demo runs used it: the example cards decide as
// listed again, rows others added stay as they were, and a database holding another facility
// is refused untouched.
#include "demodata/DemoRefresh.h"
#include "GeneratedFacilityFixture.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace demodata_test;

const QDate RefreshDay = WorkingDate.addDays(1);

class RefreshedFacility : public GeneratedFacility {
protected:
    demodata::GeneratorOptions optionsOf(quint32 seed) {
        demodata::GeneratorOptions options;
        options.scale = {300, 3000};
        options.workingDate = WorkingDate;
        options.seed = seed;
        return options;
    }

    demodata::RefreshedFacility refresh() {
        return demodata::refreshFacility(facility, spa, demodata::recordedOptions(facility),
                                         RefreshDay);
    }

    const ExampleCard& example(Decision decision, bool passes) {
        for (const ExampleCard& e : made.examples)
            if (e.decision == decision && e.passes == passes)
                return e;
        throw std::logic_error("no such example");
    }

    // What demo runs leave behind, written as the service writes it: every ticket used, a
    // pass charge on every card's folio, every person entered, the minutes booked beyond
    // every allowance, and a SPA member with visits left visiting on each of the last 31 days.
    void useTheFacility() {
        facility.execute(QStringLiteral(
            "UPDATE ADSSATIR_BARKOD SET GECTI=1,GECISSAATI='20240517 10:00:00'\n"
            "INSERT INTO FOLYOISL (FOLYONO,ILKKNO,DEPT,GELIRGRUBU,TARIH,SAAT,BORC,DOVIZTUTAR,"
            "DOVIZKODU,RECID,ENO,NOTE,YETKILI) SELECT KNO,KNO,'07','12','20240517',"
            "'20240517 10:00:00',600,600,'TL',REZKISIID,MKARTNO,'1. Turnike TRN','DEMO' FROM "
            "REZKISI\n"
            "UPDATE REZKISI SET CI=1,CO=0,CITARIHI='20240517 10:00:00'\n"
            "UPDATE RESOPS SET OPSN2=OPSN1+45"));
        const QString member = example(Decision::SpaMember, true).card;
        for (int day = -30; day <= 0; ++day)
            spa.execute(QStringLiteral("INSERT INTO UYEGELIS (UYEID,UUYELIKID,TARIH,SAAT,TIP,"
                                       "KARTNO) SELECT UK.UYEID,T.UUYELIKID,%1,%1,'GIRIS',"
                                       "UK.KARTNO FROM UYEKART UK INNER JOIN KRUYEUYELIK T ON "
                                       "T.UYEID=UK.UYEID WHERE UK.KARTNO=%2")
                            .arg(QStringLiteral("'%1'").arg(
                                     WorkingDate.addDays(day).toString(QStringLiteral("yyyyMMdd"))),
                                 quoted(member)));
    }

    // Rows a user added: a reservation with an entered person, its allowance, a ticket and a
    // credit that would let the guest who owes money pass.
    void addUserRows() {
        const QString owing = example(Decision::GuestCard, false).card;
        facility.execute(
            QStringLiteral(
                "INSERT INTO RES (KNO,DURUM,ODANO,ACENTAID) VALUES (9001,'I','2001',3)\n"
                "INSERT INTO REZKISI (KNO,SIRA,MKARTNO,CI,CITARIHI) VALUES (9001,1,'USER0001',1,"
                "'20240517 12:00:00')\n"
                "INSERT INTO RESOPS (KNO,OPSN1,OPSN2) VALUES (9001,600,700)\n"
                "INSERT INTO ADSSATIR_BARKOD (BARKOD,GECTI) VALUES ('USERTICKET',1)\n"
                "INSERT INTO FOLYOISL (FOLYONO,ILKKNO,DEPT,GELIRGRUBU,SAAT,BORC,RECID,YETKILI) "
                "SELECT KNO,KNO,'90','90','20240517 12:00:00',-5000,REZKISIID,'S' FROM REZKISI "
                "WHERE MKARTNO=") +
            quoted(owing));
    }

    QString userRows() {
        return facilityValue(
                   QStringLiteral("SELECT CAST(CI AS NVARCHAR)+CONVERT(NVARCHAR,CITARIHI,120) FROM "
                                  "REZKISI WHERE MKARTNO='USER0001'"))
                   .toString() +
               QLatin1Char(';') +
               facilityValue(QStringLiteral("SELECT OPSN2 FROM RESOPS WHERE KNO=9001")).toString() +
               QLatin1Char(';') +
               facilityValue(
                   QStringLiteral("SELECT GECTI FROM ADSSATIR_BARKOD WHERE BARKOD='USERTICKET'"))
                   .toString() +
               QLatin1Char(';') +
               facilityValue(QStringLiteral("SELECT BORC FROM FOLYOISL WHERE YETKILI='S'"))
                   .toString();
    }

    QStringList decidedOtherwise() {
        QStringList wrong;
        for (const ExampleCard& e : made.examples)
            if (passes(e) != e.passes)
                wrong.append(e.card +
                             (e.passes ? QStringLiteral(" refused") : QStringLiteral(" passes")));
        return wrong;
    }

    demodata::GeneratedFacility made;
};

TEST_F(RefreshedFacility, ExamplesDecideAsListedAgainAndOthersRowsStay) {
    made = generate();
    useTheFacility();
    addUserRows();
    // Only the guest of an ordinary agency, who has no time limit, still passes as listed,
    // and the guest who owes money passes on the user's credit.
    EXPECT_EQ(decidedOtherwise().size(), 9)
        << decidedOtherwise().join(QStringLiteral(", ")).toStdString();
    const QString before = userRows();
    const qint64 postings =
        facilityValue(QStringLiteral("SELECT COUNT(*) FROM FOLYOISL")).toLongLong();

    const demodata::RefreshedFacility done = refresh();

    EXPECT_EQ(decidedOtherwise(), QStringList());
    EXPECT_EQ(userRows(), before);
    EXPECT_EQ(facilityValue(QStringLiteral("SELECT COUNT(*) FROM FOLYOISL")).toLongLong(),
              postings);
    EXPECT_EQ(done.tickets, 30);
    EXPECT_EQ(done.persons, 300);
    EXPECT_EQ(done.balances, 300);
    EXPECT_EQ(done.allowances,
              facilityValue(QStringLiteral("SELECT COUNT(*) FROM RESOPS WHERE KNO<9001")).toInt());
    EXPECT_EQ(done.memberships, 1);
    EXPECT_EQ(spaValue(QStringLiteral("SELECT COUNT(*) FROM KRUYEUYELIK WHERE BTARIH='20240518' "
                                      "AND FIILI_BTARIH='20240617'"))
                  .toInt(),
              1);
    EXPECT_EQ(done.examples.size(), made.examples.size());
}

TEST_F(RefreshedFacility, AnUnusedFacilityNeedsNoChange) {
    made = generate();
    const demodata::RefreshedFacility done = refresh();
    EXPECT_EQ(done.tickets + done.persons + done.balances + done.allowances + done.memberships, 0);
    useTheFacility();
    refresh();
    const demodata::RefreshedFacility again = refresh();
    EXPECT_EQ(again.tickets + again.persons + again.balances + again.allowances + again.memberships,
              0);
}

TEST_F(RefreshedFacility, RefusesAnotherFacilityAndChangesNothing) {
    made = generate(7);
    useTheFacility();
    const QString used = facilityValue(QStringLiteral("SELECT SUM(CAST(GECTI AS INT)) FROM "
                                                      "ADSSATIR_BARKOD"))
                             .toString();
    EXPECT_THROW(demodata::refreshFacility(facility, spa, optionsOf(8), RefreshDay),
                 std::runtime_error);
    EXPECT_EQ(facilityValue(QStringLiteral("SELECT SUM(CAST(GECTI AS INT)) FROM ADSSATIR_BARKOD"))
                  .toString(),
              used);
}

TEST_F(RefreshedFacility, OptionsAreReadFromTheDatabase) {
    made = generate(7, 150);
    demodata::GeneratorOptions recorded = demodata::recordedOptions(facility);
    EXPECT_EQ(recorded.scale.persons, 150);
    EXPECT_EQ(recorded.scale.folioPostings, 1500);
    EXPECT_EQ(recorded.seed, 7u);
    EXPECT_EQ(recorded.workingDate, WorkingDate);
    EXPECT_EQ(recorded.spaDatabase, QStringLiteral("SPA"));

    // A database generated before the record was kept: the demo's options and its working date.
    facility.execute(QStringLiteral("DELETE FROM CONFIG WHERE PROGNAME='DEMODATA'"));
    recorded = demodata::recordedOptions(facility);
    EXPECT_EQ(recorded.scale.persons, 300);
    EXPECT_EQ(recorded.seed, demodata::GeneratorOptions().seed);
    EXPECT_EQ(recorded.workingDate, WorkingDate);
}

} // namespace
