// Opening, navigating and writing records of a TDDSet on a real embedded database: fields
// typed from the columns, the new-record and before-post rules, the audit trail in LOG.
#include "DatasetFixture.h"

#include "data/Abort.h"

namespace {

using EditTest = DatasetTest;

TEST_F(EditTest, OpenTypesFieldsFromTheColumnsAndNavigates) {
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    stok->Open();
    // Open builds this text from eTableName and eOrder: a NOLOCK read of the whole table, ordered
    // by the order column.
    EXPECT_EQ(stok->CommandText,
              QStringLiteral("SELECT  * FROM [STOK] WITH(NOLOCK)  ORDER BY STOKID "));
    struct Expected {
        const char* name;
        FieldType type;
        int size;
    };
    const Expected expected[] = {
        {"STOKID", FieldType::Integer, 0},  {"KODU", FieldType::WideString, 20},
        {"ADI", FieldType::WideString, 40}, {"KISIID", FieldType::Integer, 0},
        {"ADET", FieldType::Integer, 0},    {"FIYAT", FieldType::Float, 0},
        {"AKTIF", FieldType::Boolean, 0},   {"NOTLAR", FieldType::WideMemo, 0},
    };
    // One field per STOK column: nvarchar columns report their declared length as Size (20 and
    // 40), and every other type reports 0.
    ASSERT_EQ(stok->FieldCount(), int(std::size(expected)));
    for (const Expected& e : expected) {
        const DatasetField* field = stok->FieldByName(QLatin1String(e.name));
        EXPECT_EQ(field->DataType(), e.type) << e.name;
        EXPECT_EQ(field->Size(), e.size) << e.name;
    }

    EXPECT_EQ(stok->RecordCount(), 2);
    // Bof holds right after opening, with the first of the two setup rows current.
    EXPECT_TRUE(stok->Bof());
    EXPECT_EQ(stok->FieldByName(QStringLiteral("ADI"))->AsString(), QStringLiteral("Çay"));
    stok->Next();
    EXPECT_EQ(stok->RecNo(), 2);
    EXPECT_FALSE(stok->Eof());
    // A Next from the last record sets Eof and leaves that record current, so KODU still reads B2.
    stok->Next();
    EXPECT_TRUE(stok->Eof());
    EXPECT_EQ(stok->FieldByName(QStringLiteral("KODU"))->AsString(), QStringLiteral("B2"));
    // With true as the third argument the lowercase key matches A1 and moves to record 1; without
    // it the same key finds nothing.
    EXPECT_TRUE(stok->Locate(QStringLiteral("KODU"), QStringLiteral("a1"), true));
    EXPECT_EQ(stok->RecNo(), 1);
    EXPECT_FALSE(stok->Locate(QStringLiteral("KODU"), QStringLiteral("a1")));

    // Close empties CommandText unless eNotClrCT is set; with it set, the text built by the reopen
    // survives the next close.
    stok->Close();
    EXPECT_TRUE(stok->CommandText.isEmpty()) << "the text is rebuilt at the next open";
    stok->eNotClrCT = true;
    stok->Open();
    stok->Close();
    EXPECT_FALSE(stok->CommandText.isEmpty());
}

TEST_F(EditTest, IdentityColumnIsAutoIncrementAndReadBackAfterInsert) {
    auto hareket = dataset(QStringLiteral("HAREKET"), QString());
    hareket->Open();
    // An IDENTITY column is typed AutoInc rather than Integer.
    EXPECT_EQ(hareket->FieldByName(QStringLiteral("HAREKETID"))->DataType(), FieldType::AutoInc);
    hareket->Append();
    hareket->FieldByName(QStringLiteral("STOKKODU"))->SetValue(QStringLiteral("A1"));
    hareket->FieldByName(QStringLiteral("MIKTAR"))->SetValue(2);
    // Post reads the generated identity back into the field; HAREKET's seed of 100 makes the first
    // row 100.
    hareket->Post();
    EXPECT_EQ(hareket->FieldByName(QStringLiteral("HAREKETID"))->AsInteger(), 100);
    EXPECT_EQ(rows(QStringLiteral("SELECT HAREKETID, STOKKODU, MIKTAR FROM HAREKET")),
              QStringList{QStringLiteral("100|A1|2")});
}

TEST_F(EditTest, ACommandTextOnAnotherDatabaseReadsThatDatabasesCatalog) {
    // The connection points at master while the text names OTEL's table with a three-part name.
    TVestaraDB master(QStringLiteral("DBSetup"));
    master.ConnectionString = connectionString(QStringLiteral("master"));
    TDDSet query;
    query.Connection = &master;
    query.CommandText = QStringLiteral("SELECT * FROM OTEL.dbo.HAREKET WITH(NOLOCK) ");
    query.Open();
    // TableNameFind returns the full three-part name, and the field types come from OTEL's
    // catalog, so HAREKETID is still AutoInc.
    EXPECT_EQ(query.TableNameFind(), QStringLiteral("OTEL.dbo.HAREKET"));
    EXPECT_EQ(query.FieldByName(QStringLiteral("HAREKETID"))->DataType(), FieldType::AutoInc);
    EXPECT_EQ(query.FieldByName(QStringLiteral("MIKTAR"))->DataType(), FieldType::Integer);
    master.Close();
}

// The shared query datasets take one statement after another, on one table and then another:
// each open finds its own table's fields (whatever the case they are asked in) and writes to
// that table.
TEST_F(EditTest, ADatasetMovingBetweenTablesFindsAndWritesEachTablesFields) {
    TDDSet query;
    query.Connection = &db;
    const auto openText = [&](const char* text) {
        query.Close();
        query.CommandText = QString::fromLatin1(text);
        query.Open();
    };
    // ADI is selected twice: the second copy is named ADI_1 at index 1, and field lookups ignore
    // case.
    openText("SELECT ADI, adi, KODU FROM STOK WHERE STOKID = 1");
    EXPECT_EQ(query.FieldByName(QStringLiteral("aDi"))->Index(), 0);
    EXPECT_EQ(query.FieldByName(QStringLiteral("ADI_1"))->Index(), 1);
    EXPECT_EQ(query.FieldByName(QStringLiteral("kodu"))->AsString(), QStringLiteral("A1"));
    // FindField gives nullptr for a name that is not in the result.
    EXPECT_EQ(query.FindField(QStringLiteral("KODU2")), nullptr);

    // TOP 0 gives an empty result with HAREKET's columns, enough to append to, and none of the
    // STOK fields from the last open remain.
    openText("SELECT TOP 0 * FROM HAREKET");
    EXPECT_EQ(query.FindField(QStringLiteral("adi")), nullptr);
    query.Append();
    query.FieldByName(QStringLiteral("stokkodu"))->SetValue(QStringLiteral("C3"));
    query.FieldByName(QStringLiteral("Miktar"))->SetValue(4);
    query.Post();
    EXPECT_EQ(query.FieldByName(QStringLiteral("HAREKETID"))->AsInteger(), 100);

    // This edit must go to STOK: the checks below show HAREKET keeps only the appended row and
    // STOK record 2 gets ADET 9.
    openText("SELECT * FROM STOK WHERE STOKID = 2");
    query.Edit();
    query.FieldByName(QStringLiteral("Adet"))->SetValue(9);
    query.Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT HAREKETID, STOKKODU, MIKTAR FROM HAREKET")),
              QStringList{QStringLiteral("100|C3|4")});
    EXPECT_EQ(rows(QStringLiteral("SELECT STOKID, ADET FROM STOK ORDER BY STOKID")),
              (QStringList{QStringLiteral("1|3"), QStringLiteral("2|9")}));
}

// The shared datasets reopen card after card on statements of one layout; each open must
// still give fields typed from its own result and free of what was set on the last ones.
TEST_F(EditTest, EachOpenTypesItsFieldsFromItsOwnResult) {
    TDDSet query;
    query.Connection = &db;
    const auto openText = [&](const char* text) {
        query.Close();
        // A closed dataset has no fields, so every open in this test starts without the fields of
        // the last one.
        EXPECT_EQ(query.FieldCount(), 0) << "a closed dataset has no fields";
        query.CommandText = QString::fromLatin1(text);
        query.Open();
    };
    openText("SELECT ADI, KODU FROM STOK WHERE STOKID = 1");
    DatasetField* name = query.FieldByName(QStringLiteral("ADI"));
    // These settings on the first open's field must not carry over to the field of the next open.
    name->DisplayLabel = QStringLiteral("Ad");
    name->ReadOnly = true;
    name->DefaultExpression = QStringLiteral("'x'");

    // The same column list is reopened on a different row; ADI must read that row and have its own
    // size of 40.
    openText("SELECT ADI, KODU FROM STOK WHERE STOKID = 2");
    name = query.FieldByName(QStringLiteral("ADI"));
    EXPECT_EQ(name->AsString(), QStringLiteral("Kahve"));
    EXPECT_TRUE(name->DisplayLabel.isEmpty());
    EXPECT_FALSE(name->ReadOnly);
    EXPECT_TRUE(name->DefaultExpression.isEmpty());
    EXPECT_EQ(name->Size(), 40);

    struct Case {
        const char* text;
        const char* field;
        FieldType type;
        int size;
    };
    // Each case keeps a column named ADI or HAREKETID but changes what lies behind it, so a type
    // or size kept from the last open fails: KODU AS ADI must give size 20 from KODU right after
    // ADI had 40. The HAREKETID cases switch from a plain INT to an identity and back, so AutoInc
    // must neither be missed nor kept.
    const Case cases[] = {
        {"SELECT KODU AS ADI, KODU FROM STOK WHERE STOKID = 1", "ADI", FieldType::WideString, 20},
        {"SELECT ADI, KODU FROM STOK", "ADI", FieldType::WideString, 40},
        {"SELECT ADI AS KODU, KODU AS ADI FROM STOK", "ADI", FieldType::WideString, 20},
        {"SELECT ADET AS ADI, KODU FROM STOK WHERE STOKID = 1", "ADI", FieldType::Integer, 0},
        {"SELECT CAST(ADET AS REAL) AS ADI, KODU FROM STOK", "ADI", FieldType::Float, 0},
        {"SELECT KODU, ADI FROM STOK WHERE STOKID = 1", "ADI", FieldType::WideString, 40},
        // The same columns read from a table with an identity column and from one without.
        {"SELECT STOKID AS HAREKETID, ADET AS MIKTAR FROM STOK", "HAREKETID", FieldType::Integer,
         0},
        {"SELECT TOP 0 HAREKETID, MIKTAR FROM HAREKET", "HAREKETID", FieldType::AutoInc, 0},
        {"SELECT STOKID AS HAREKETID, ADET AS MIKTAR FROM STOK", "HAREKETID", FieldType::Integer,
         0},
        // A table without an identity column: an unnamed column is no identity either.
        {"SELECT COUNT(*) FROM STOK", "", FieldType::Integer, 0},
    };
    for (const Case& c : cases) {
        openText(c.text);
        const DatasetField* field = query.FieldByName(QLatin1String(c.field));
        EXPECT_EQ(field->DataType(), c.type) << c.text;
        EXPECT_EQ(field->Size(), c.size) << c.text;
    }
}

TEST_F(EditTest, AnEditThatChangesNothingWritesNoAuditRow) {
    // A user code turns the audit trail on; see WithoutAUserCodeNoAuditIsWritten for the case
    // without one.
    db.eUserCode = QStringLiteral("ADMIN");
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    stok->Open();
    stok->Edit();
    // ADI gets the value it already holds, which counts as no change, so Post writes no LOG row.
    stok->FieldByName(QStringLiteral("ADI"))->SetValue(QStringLiteral("Çay"));
    stok->Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LOG")), QStringList{"0"});
}

TEST_F(EditTest, AnEditWritesOneYenileRowWithTheChangeText) {
    db.eUserCode = QStringLiteral("ADMIN");
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    stok->Open();
    stok->Edit();
    stok->FieldByName(QStringLiteral("ADI"))->SetValue(QStringLiteral("Yeşil \"Çay\""));
    stok->FieldByName(QStringLiteral("ADET"))->SetValue(4);
    stok->FieldByName(QStringLiteral("NOTLAR"))->SetValue(QStringLiteral("uzun not"));
    stok->Post();

    EXPECT_EQ(rows(QStringLiteral("SELECT ADI, ADET, NOTLAR FROM STOK WHERE STOKID = 1")),
              QStringList{QStringLiteral("Yeşil \"Çay\"|4|uzun not")});
    // DEGISIKLIK starts with BP and lists each changed field as name:old->new followed by " / ";
    // the double quotes of the new ADI come out as spaces, and the memo NOTLAR is not listed
    // though it changed.
    EXPECT_EQ(
        rows(QStringLiteral("SELECT CONVERT(VARCHAR(10), TARIH, 112), SAAT, [USER], ISLEM, "
                            "[TABLE], KAYITNO, DEGISIKLIK FROM LOG")),
        QStringList{QStringLiteral(
            "20240517|14:00:00|ADMIN|YENILE|STOK|1|BP : ADI:Çay->Yeşil  Çay  / ADET:3->4 / ")});
    // ICERIK1 holds the record as it was before the edit, one field per line with the name padded
    // to 12 characters and each line ended by \r; a changed field adds a tab, "-->" and the new
    // value. NOTLAR is left out, FIYAT prints with the decimal comma of the fixture's Turkish
    // locale, and AKTIF as True.
    EXPECT_EQ(rows(QStringLiteral("SELECT ICERIK1 FROM LOG")),
              QStringList{QStringLiteral("STOKID      : 1\r"
                                         "KODU        : A1\r"
                                         "ADI         : Çay\t--> Yeşil  Çay \r"
                                         "KISIID      : 7\r"
                                         "ADET        : 3\t--> 4\r"
                                         "FIYAT       : 2,5\r"
                                         "AKTIF       : True\r")});
}

TEST_F(EditTest, WithoutAUserCodeNoAuditIsWritten) {
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    stok->Open();
    stok->Edit();
    stok->FieldByName(QStringLiteral("ADET"))->SetValue(9);
    stok->Post();
    // The edit and the delete both act on record 1, so only record 2 remains, with its ADET of 5
    // untouched.
    stok->Delete();
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM LOG")), QStringList{"0"});
    EXPECT_EQ(rows(QStringLiteral("SELECT STOKID, ADET FROM STOK")), QStringList{"2|5"});
}

TEST_F(EditTest, ADeleteWritesASilRowAndRemovesTheRecord) {
    db.eUserCode = QStringLiteral("ADMIN");
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    stok->Open();
    stok->Last();
    stok->Delete();
    // RecordCount drops at once; the dataset is not reopened.
    EXPECT_EQ(stok->RecordCount(), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT STOKID FROM STOK")), QStringList{"1"});
    // A delete writes SIL with the record's key as KAYITNO, BD as the change, and the whole
    // deleted record as content; the NULL KISIID shows as an empty value and FIYAT 4 has no
    // decimals.
    EXPECT_EQ(rows(QStringLiteral("SELECT ISLEM, [TABLE], KAYITNO, DEGISIKLIK, ICERIK1 FROM LOG")),
              QStringList{QStringLiteral("SIL|STOK|2|BD|STOKID      : 2\r"
                                         "KODU        : B2\r"
                                         "ADI         : Kahve\r"
                                         "KISIID      : \r"
                                         "ADET        : 5\r"
                                         "FIYAT       : 4\r"
                                         "AKTIF       : False\r")});
}

// LOG is read by every user of the front office: a password and the data of a payment card
// never enter it, neither as a change nor as the content of an edited or deleted record.
TEST_F(EditTest, TheAuditTrailLeavesOutPasswordsAndCardData) {
    db.eUserCode = QStringLiteral("ADMIN");
    for (const char* sql :
         {"CREATE TABLE [USER] (USERID INT NOT NULL PRIMARY KEY, KODU NVARCHAR(20), SIFRESI "
          "NVARCHAR(150))",
          "INSERT INTO [USER] VALUES (1, N'ALI', N'eski-parola')",
          "INSERT INTO [USER] VALUES (2, N'VELI', N'veli-parola')",
          "CREATE TABLE QFO4_REZKREDIKARTI (KARTID INT NOT NULL PRIMARY KEY, KARTNO "
          "NVARCHAR(20), SKT NVARCHAR(5))",
          "INSERT INTO QFO4_REZKREDIKARTI VALUES (1, N'4111111111111111', N'12/29')",
          "INSERT INTO QFO4_REZKREDIKARTI VALUES (2, N'5500000000000004', N'01/30')"})
        db.Execute(QString::fromUtf8(sql));

    // The edit acts on USERID 1; Last moves to USERID 2, and that is the record deleted.
    auto users = dataset(QStringLiteral("USER"), QStringLiteral("USERID"));
    users->Open();
    users->Edit();
    users->FieldByName(QStringLiteral("KODU"))->SetValue(QStringLiteral("ALI2"));
    users->FieldByName(QStringLiteral("SIFRESI"))->SetValue(QStringLiteral("yeni-parola"));
    users->Post();
    users->Last();
    users->Delete();

    auto cards = dataset(QStringLiteral("QFO4_REZKREDIKARTI"), QStringLiteral("KARTID"));
    cards->Open();
    cards->Edit();
    cards->FieldByName(QStringLiteral("KARTNO"))->SetValue(QStringLiteral("4000000000000002"));
    cards->Post();
    cards->Last();
    cards->Delete();

    // Each USER and card row still gets its YENILE or SIL entry, but SIFRESI appears in neither
    // change nor content, and the card entries carry no field text at all: the edit's change is
    // just the BP prefix, because its only change was KARTNO.
    EXPECT_EQ(rows(QStringLiteral("SELECT ISLEM, [TABLE], KAYITNO, DEGISIKLIK, ICERIK1 FROM LOG "
                                  "ORDER BY LOGID")),
              (QStringList{"YENILE|USER|1|BP : KODU:ALI->ALI2 / |USERID      : 1\r"
                           "KODU        : ALI\t--> ALI2\r",
                           "SIL|USER|2|BD|USERID      : 2\rKODU        : VELI\r",
                           "YENILE|QFO4_REZKREDIKA|1|BP : |", "SIL|QFO4_REZKREDIKARTI|2|BD|"}))
        << "the edits and deletes are still recorded, without the secret values";
    // The values themselves still reach the tables.
    EXPECT_EQ(rows(QStringLiteral("SELECT KODU, SIFRESI FROM [USER]")),
              QStringList{"ALI2|yeni-parola"});
    EXPECT_EQ(rows(QStringLiteral("SELECT KARTNO FROM QFO4_REZKREDIKARTI")),
              QStringList{"4000000000000002"});
}

TEST_F(EditTest, AFailingAuditRowIsReportedAndTheDeleteGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> breakTheLog;
        int recordsLeft;
    };
    // recordsLeft counts across the cases: both work on OTEL, so the first delete leaves 1 of the
    // 2 setup records and the second leaves 0.
    const Case cases[] = {
        {"a desktop database's date literal",
         [this] {
             db.Close();
             db.ConnectionString.remove(QStringLiteral("Provider=SQLOLEDB;"));
         },
         1},
        {"no LOG table",
         [this] {
             db.Close();
             db.ConnectionString = connectionString(QStringLiteral("OTEL"));
             db.Execute(QStringLiteral("DROP TABLE LOG"));
         },
         0},
    };
    // A user code makes each delete try to write its LOG row.
    db.eUserCode = QStringLiteral("ADMIN");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.breakTheLog();
        auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
        stok->Open();
        // Clearing the host leaves only the messages of this delete to be counted.
        host.clear();
        stok->Delete();
        // Exactly one message, with the prefix below, reports the failed LOG row, and the record
        // is still removed from the dataset and the table.
        ASSERT_EQ(host.shown().size(), 1);
        EXPECT_TRUE(host.shown()[0].text.startsWith(QLatin1String("Log Kaydedilemedi; ")))
            << host.shown()[0].text.toStdString();
        EXPECT_EQ(stok->RecordCount(), c.recordsLeft);
        EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM STOK")),
                  QStringList{QString::number(c.recordsLeft)});
    }
}

TEST_F(EditTest, ANewRecordTakesTheNextCounterAndPostNormalisesEmptyValues) {
    for (const bool emptyToNull : {true, false}) {
        auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
        stok->eEmptyStringsToNull = emptyToNull;
        stok->Open();
        stok->Append();
        const qint64 id = stok->FieldByName(QStringLiteral("STOKID"))->AsInteger();
        // The setup puts STOK's counter at 10 and SPREADID2 adds one per call, so the first pass
        // gets 11 and the second 12.
        EXPECT_EQ(id, emptyToNull ? 11 : 12) << "SPREADID2 counts on from 10";
        stok->FieldByName(QStringLiteral("KODU"))->SetValue(QString(""));
        stok->FieldByName(QStringLiteral("ADI"))->SetValue(QStringLiteral("Su"));
        stok->Post();
        // Post stores the empty KODU as NULL only with eEmptyStringsToNull; the untouched ADET,
        // FIYAT and AKTIF come out as 0, 0 and false, while KISIID stays NULL.
        EXPECT_EQ(rows(QStringLiteral("SELECT ISNULL(KODU, 'NULL'), KISIID, ADET, FIYAT, AKTIF "
                                      "FROM STOK WHERE STOKID = %1")
                           .arg(id)),
                  QStringList{emptyToNull ? QStringLiteral("NULL|NULL|0|0|false")
                                          : QStringLiteral("|NULL|0|0|false")})
            << "eEmptyStringsToNull " << emptyToNull;
    }
}

TEST_F(EditTest, RefusedChangesAbortSilently) {
    struct Refusal {
        const char* name;
        TDDSet::UpdateKinds allowed;
        bool readOnlyTransaction;
        std::function<void(TDDSet&)> action;
    };
    // The three update kinds together; each case below removes one of them or keeps all and uses a
    // read-only transaction.
    const TDDSet::UpdateKinds all(TDDSet::ukModify | TDDSet::ukInsert | TDDSet::ukDelete);
    const Refusal refusals[] = {
        {"edit without modify", all & ~TDDSet::UpdateKinds(TDDSet::ukModify), false,
         [](TDDSet& d) { d.Edit(); }},
        {"append without insert", all & ~TDDSet::UpdateKinds(TDDSet::ukInsert), false,
         [](TDDSet& d) { d.Append(); }},
        {"delete without delete", all & ~TDDSet::UpdateKinds(TDDSet::ukDelete), false,
         [](TDDSet& d) { d.Delete(); }},
        {"edit in a read-only transaction", all, true, [](TDDSet& d) { d.Edit(); }},
        {"insert in a read-only transaction", all, true, [](TDDSet& d) { d.Insert(); }},
        {"delete in a read-only transaction", all, true, [](TDDSet& d) { d.Delete(); }},
    };
    // Each refusal gets a new transaction and dataset, so a refusal cannot carry over to the next
    // case.
    for (const Refusal& r : refusals) {
        TDDTransaction transaction;
        transaction.setReadOnly(r.readOnlyTransaction);
        auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
        stok->eAllowedUpdateKinds = r.allowed;
        stok->setETransaction(&transaction);
        stok->Open();
        // The refused action throws Abort and leaves the dataset in Browse with both records.
        EXPECT_THROW(r.action(*stok), Abort) << r.name;
        EXPECT_EQ(stok->state(), TDDSet::State::Browse) << r.name;
        EXPECT_EQ(stok->RecordCount(), 2) << r.name;
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM STOK")), QStringList{"2"});
    // These refusals show nothing, unlike the filter refusal in
    // FilteringADatasetOfATransactionIsRefused.
    EXPECT_TRUE(host.shown().isEmpty());
}

TEST_F(EditTest, ADetailFollowsItsMasterAndTakesItsKeyAtPost) {
    db.Execute(QStringLiteral("INSERT INTO HAREKET (STOKKODU, MIKTAR) VALUES (N'B2', 7)"));
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    auto hareket = dataset(QStringLiteral("HAREKET"), QString());
    // :KODU takes the master's current KODU, so the detail holds only the HAREKET rows of that
    // stock.
    hareket->eMasterDetayFilter = QStringLiteral("STOKKODU = :KODU");
    hareket->setMasterDataSet(stok.get());
    stok->Open();
    hareket->Open();
    // The one HAREKET row inserted above belongs to B2, the second stock.
    EXPECT_EQ(hareket->RecordCount(), 0) << "A1 has no movement yet";
    // Moving the master reloads the detail for B2.
    stok->Next();
    ASSERT_EQ(hareket->RecordCount(), 1);
    EXPECT_EQ(hareket->FieldByName(QStringLiteral("MIKTAR"))->AsInteger(), 7);

    stok->First();
    // Back on A1, the appended row gets STOKKODU A1 at Post without it being set; STOKKODU is NOT
    // NULL, so the row could not be stored without it.
    hareket->Append();
    hareket->FieldByName(QStringLiteral("MIKTAR"))->SetValue(1);
    hareket->Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT STOKKODU, MIKTAR FROM HAREKET ORDER BY HAREKETID")),
              (QStringList{"B2|7", "A1|1"}));
}

TEST_F(EditTest, InsertingADetailOfAnEmptyMasterInsertsAndPostsTheMasterFirst) {
    auto stok = dataset(QStringLiteral("STOK"), QString());
    // The always-false filter opens the master empty.
    stok->eFilter = QStringLiteral("1=0");
    auto hareket = dataset(QStringLiteral("HAREKET"), QString());
    hareket->eMasterDetayFilter = QStringLiteral("STOKKODU = :KODU");
    hareket->setMasterDataSet(stok.get());
    stok->Open();
    hareket->Open();
    // With no master record, Append first appends the master, which takes counter 11 from
    // SPREADID2, and posts it: the master is back in Browse with one stored record while the
    // detail stays in Insert.
    hareket->Append();
    EXPECT_EQ(hareket->state(), TDDSet::State::Insert);
    EXPECT_EQ(stok->state(), TDDSet::State::Browse);
    ASSERT_EQ(stok->RecordCount(), 1);
    EXPECT_EQ(stok->FieldByName(QStringLiteral("STOKID"))->AsInteger(), 11);
    EXPECT_EQ(rows(QStringLiteral("SELECT STOKID, ADET FROM STOK WHERE STOKID = 11")),
              QStringList{"11|0"});
    hareket->Cancel();
}

TEST_F(EditTest, FilteringADatasetOfATransactionIsRefused) {
    TDDTransaction transaction;
    auto stok = dataset(QStringLiteral("STOK"), QString());
    stok->setFilter(QStringLiteral("ADET > 1"));
    stok->setETransaction(&transaction);
    // With a transaction set, turning Filtered on and changing Filter both throw Abort, and the
    // filter set before the transaction stays.
    EXPECT_THROW(stok->setFiltered(true), Abort);
    EXPECT_THROW(stok->setFilter(QStringLiteral("ADET > 2")), Abort);
    EXPECT_EQ(stok->Filter(), QStringLiteral("ADET > 1"));
    EXPECT_FALSE(stok->Filtered());
    // Unlike the silent refusals above, each of the two throws first shows an Error message.
    ASSERT_EQ(host.shown().size(), 2);
    EXPECT_EQ(host.shown()[0].what, QStringLiteral("Error"));
    EXPECT_EQ(host.shown()[0].text,
              QStringLiteral("Transaction kullanıldığında filtre kullanılamaz.!"));
}

TEST_F(EditTest, AnInsertFillsTheBranchAndAuditColumns) {
    db.Execute(QStringLiteral("CREATE TABLE KASA (KASAID INT IDENTITY(1,1) PRIMARY KEY, ADI "
                              "NVARCHAR(20), SUBEID INT, ADD_USERID INT, ADD_DATE DATETIME, "
                              "EDIT_USERID INT, EDIT_DATE DATETIME)"));
    db.eSUBEID = QStringLiteral("3");
    db.eUserID = 5;
    // The first pass runs without eSubeZorunlu and the second with it.
    for (const bool branchRequired : {false, true}) {
        auto kasa = dataset(QStringLiteral("KASA"), QString());
        kasa->eSubeZorunlu = branchRequired;
        kasa->Open();
        kasa->Append();
        EXPECT_EQ(kasa->FieldByName(QStringLiteral("SUBEID"))->AsString(),
                  branchRequired ? QStringLiteral("3") : QString())
            << "a new record takes the branch only when it is required";
        kasa->FieldByName(QStringLiteral("ADI"))->SetValue(QStringLiteral("Ana kasa"));
        kasa->Post();
    }
    // Each insert fills ADD_USERID from eUserID and ADD_DATE with the same time the LOG rows get,
    // and leaves the EDIT columns NULL; SUBEID is filled only in the pass with eSubeZorunlu.
    EXPECT_EQ(rows(QStringLiteral("SELECT KASAID, ADI, SUBEID, ADD_USERID, CONVERT(VARCHAR(19), "
                                  "ADD_DATE, 120), EDIT_USERID, EDIT_DATE FROM KASA ORDER BY "
                                  "KASAID")),
              (QStringList{"1|Ana kasa|NULL|5|2024-05-17 14:00:00|NULL|NULL",
                           "2|Ana kasa|3|5|2024-05-17 14:00:00|NULL|NULL"}));
}

TEST_F(EditTest, ANewRecordOfATransactionTakesTheDefaultExpressions) {
    TDDTransaction transaction;
    auto kasa = dataset(QStringLiteral("HAREKET"), QString());
    kasa->setETransaction(&transaction);
    kasa->Open();
    // The defaults are set after Open because the fields exist only then.
    kasa->FieldByName(QStringLiteral("STOKKODU"))->DefaultExpression = QStringLiteral("(N'A1')");
    kasa->FieldByName(QStringLiteral("MIKTAR"))->DefaultExpression = QStringLiteral("((5))");
    kasa->Append();
    // The outer parentheses are removed and a number becomes the value, but the string literal is
    // kept as written, N and quotes included.
    EXPECT_EQ(kasa->FieldByName(QStringLiteral("STOKKODU"))->AsString(), QStringLiteral("N'A1'"));
    EXPECT_EQ(kasa->FieldByName(QStringLiteral("MIKTAR"))->AsInteger(), 5);
    kasa->Cancel();

    kasa->FieldByName(QStringLiteral("STOKKODU"))->DefaultExpression = QStringLiteral("NULL");
    kasa->FieldByName(QStringLiteral("MIKTAR"))->DefaultExpression = QStringLiteral("(GetDate())");
    kasa->Append();
    // NULL gives a null field, and GetDate() gives the test home's current time.
    EXPECT_TRUE(kasa->FieldByName(QStringLiteral("STOKKODU"))->IsNull());
    EXPECT_EQ(kasa->FieldByName(QStringLiteral("MIKTAR"))->AsDateTime(), home.now());

    kasa->Cancel();
    // Without a transaction the default expressions are not applied, so MIKTAR stays null although
    // its expression is still set.
    kasa->setETransaction(nullptr);
    kasa->Append();
    EXPECT_TRUE(kasa->FieldByName(QStringLiteral("MIKTAR"))->IsNull())
        << "outside a transaction the expressions are not applied";
}

TEST_F(EditTest, CloseOpenRebuildsAFilteredTextAndRefreshKeepsThePosition) {
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    stok->eFilter = QStringLiteral("ADET > 0");
    stok->eNotClrCT = true;
    stok->Open();
    // The new filter does not take effect on the reopen, because eNotClrCT kept the text built
    // with ADET > 0 and both records match it.
    stok->eFilter = QStringLiteral("ADET > 4");
    stok->Close();
    stok->Open();
    EXPECT_EQ(stok->RecordCount(), 2) << "eNotClrCT keeps the old text";
    stok->eNotClrCT = false;
    // With eNotClrCT off, CloseOpen rebuilds the text with the filter in a WHERE clause, and only
    // B2, with ADET 5, passes ADET > 4.
    EXPECT_TRUE(stok->CloseOpen());
    EXPECT_EQ(stok->RecordCount(), 1);
    EXPECT_EQ(stok->CommandText,
              QStringLiteral("SELECT  * FROM [STOK] WITH(NOLOCK)  WHERE ( (ADET > 4) ) ORDER BY "
                             "STOKID "));

    stok->eFilter.clear();
    EXPECT_TRUE(stok->CloseOpen());
    stok->Last();
    // A row is added behind the dataset's back.
    db.Execute(QStringLiteral("INSERT INTO STOK (STOKID, ADI) VALUES (3, N'Su')"));
    // RefreshWithoutBlink rereads the table, picking up the new row, and puts the dataset back on
    // record number 2.
    stok->RefreshWithoutBlink();
    EXPECT_EQ(stok->RecordCount(), 3);
    EXPECT_EQ(stok->RecNo(), 2) << "the position is kept, not the record";
}

} // namespace
