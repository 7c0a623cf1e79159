// The framework operations of TDDSet: schema healing, counters, column defaults, the
// invalid-data listing, refreshing and copying records (translations: DataModuleTest).
#include "DatasetFixture.h"

#include "data/Clock.h"

namespace {

using OperationsTest = DatasetTest;

// OpenFix compares the fields added here with the columns of STOK. It adds the ones the table
// lacks and gives text columns the field's size. SAYI is a LargeInt the table does not have, and
// it cannot be added, so the reopen is expected to throw. The work done for the fields before it
// is expected to stay in place.
TEST_F(OperationsTest, OpenFixAddsMissingColumnsAndWidensShortOnes) {
    auto stok = dataset(QStringLiteral("STOK"), QString());
    stok->AddField(QStringLiteral("STOKID"), FieldType::Integer);
    stok->AddField(QStringLiteral("KODU"), FieldType::WideString, 50);
    stok->AddField(QStringLiteral("BARKOD"), FieldType::WideString, 30);
    stok->AddField(QStringLiteral("KAYITZAMANI"), FieldType::DateTime);
    stok->AddField(QStringLiteral("SAYI"), FieldType::LargeInt);

    // The failure must come as a db::Error whose message names the field in quotes. Reaching
    // ADD_FAILURE means OpenFix returned without throwing.
    try {
        stok->OpenFix();
        ADD_FAILURE() << "SAYI cannot be added, so the reopen must fail";
    } catch (const db::Error& error) {
        EXPECT_TRUE(error.message().contains(QLatin1String("'SAYI'"))) << error.what();
    }
    // Besides the exception, exactly one message reaches the host, and its text is compared word
    // for word with the field name after the colon.
    ASSERT_EQ(host.shown().size(), 1);
    EXPECT_EQ(host.shown()[0].text, QStringLiteral("Bu Alan Tipi Bulunamadı; Field Name :SAYI"));
    // The columns handled before the failing field are kept. BARKOD is added as nvarchar of the
    // field's size 30, and KAYITZAMANI as datetime, for which the catalog reports no length
    // (NULL).
    EXPECT_EQ(rows(QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH FROM "
                                  "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'STOK' AND "
                                  "COLUMN_NAME IN ('BARKOD', 'KAYITZAMANI') ORDER BY "
                                  "COLUMN_NAME")),
              (QStringList{"BARKOD|nvarchar|30", "KAYITZAMANI|datetime|NULL"}));

    // Once SAYI exists, OpenFix has nothing left that it cannot add, so it opens the dataset and
    // returns true.
    db.Execute(QStringLiteral("ALTER TABLE STOK ADD SAYI BIGINT"));
    bool opened = false;
    opened = stok->OpenFix();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(stok->Active());
    // KODU ends at its field's size of 50.
    EXPECT_EQ(rows(QStringLiteral("SELECT CHARACTER_MAXIMUM_LENGTH FROM "
                                  "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'STOK' AND "
                                  "COLUMN_NAME = 'KODU'")),
              QStringList{"50"});
    // A call on an active dataset returns false and does not touch the schema.
    EXPECT_FALSE(stok->OpenFix()) << "an open dataset is left alone";
}

// Datasets remember what the catalog said of their tables; a column one of them adds is
// written by the others from then on.
TEST_F(OperationsTest, AColumnAddedThroughOneDatasetIsWrittenByTheOthers) {
    // Opening and closing reader first makes it read the STOK catalog before BARKOD exists. fixer
    // then adds BARKOD through OpenFix.
    auto reader = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    reader->Open();
    reader->Close();
    auto fixer = dataset(QStringLiteral("STOK"), QString());
    fixer->AddField(QStringLiteral("STOKID"), FieldType::Integer);
    fixer->AddField(QStringLiteral("BARKOD"), FieldType::WideString, 30);
    fixer->OpenFix();

    // reader must now include BARKOD in its insert. That only works if the column fixer added
    // reached the catalog reader remembered.
    reader->Open();
    reader->Append();
    reader->FieldByName(QStringLiteral("STOKID"))->SetValue(3);
    reader->FieldByName(QStringLiteral("BARKOD"))->SetValue(QStringLiteral("869"));
    reader->Post();
    EXPECT_EQ(rows(QStringLiteral("SELECT BARKOD FROM STOK WHERE STOKID = 3")),
              QStringList{QStringLiteral("869")});
}

// A column another program added after the catalog was read is written once the catalog is
// read again; a field that is no column of the table is an error, never a value left out.
TEST_F(OperationsTest, AWriteNeverLeavesAFieldsValueOut) {
    // Each case adds its own column, BARKOD_INSERT or BARKOD_UPDATE, so the second pass does not
    // find the first pass's column already there.
    const struct {
        const char* name;
        bool insert;
    } cases[] = {{"insert", true}, {"update", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString column = QStringLiteral("BARKOD_") + QString::fromLatin1(c.name).toUpper();
        // Open and Close before the ALTER make the dataset's catalog lack the new column. The
        // write below is then expected to read the catalog again and include it.
        auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
        stok->Open();
        stok->Close();
        db.Execute(QStringLiteral("ALTER TABLE STOK ADD ") + column +
                   QStringLiteral(" NVARCHAR(30)"));
        stok->Open();
        if (c.insert) {
            stok->Append();
            stok->FieldByName(QStringLiteral("STOKID"))->SetValue(3);
        } else {
            // Without any move, Edit changes the record the cursor is on after Open.
            stok->Edit();
        }
        stok->FieldByName(column)->SetValue(QStringLiteral("869"));
        stok->Post();
        // IS NOT NULL finds only the row this pass wrote, whether it was inserted or updated, so
        // exactly one "869" is expected.
        EXPECT_EQ(rows(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM STOK WHERE ") +
                       column + QStringLiteral(" IS NOT NULL")),
                  QStringList{QStringLiteral("869")});
    }

    // This dataset has a CommandText instead of eTableName. The alias ETIKET gives it a field that
    // no column of STOK carries.
    TDDSet labelled;
    labelled.setObjectName(QStringLiteral("tEtiket"));
    labelled.Connection = &db;
    labelled.CommandText = QStringLiteral("SELECT STOKID, KODU, ADI AS ETIKET FROM STOK WHERE "
                                          "STOKID = 1");
    labelled.Open();
    labelled.Edit();
    labelled.FieldByName(QStringLiteral("KODU"))->SetValue(QStringLiteral("Z9"));
    labelled.FieldByName(QStringLiteral("ETIKET"))->SetValue(QStringLiteral("Süt"));
    // The post must throw, naming the dataset's objectName and the missing column, rather than
    // write KODU without ETIKET.
    try {
        labelled.Post();
        ADD_FAILURE() << "ETIKET is no column of STOK";
    } catch (const db::Error& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("tEtiket: the table STOK has no column 'ETIKET'"));
    }
    // After the error the edit stays open, and the row in STOK is unchanged, so KODU's new value
    // Z9 was not written either.
    EXPECT_EQ(labelled.state(), TDDSet::State::Edit) << "the failed post keeps the edit";
    EXPECT_EQ(rows(QStringLiteral("SELECT KODU, ADI FROM STOK WHERE STOKID = 1")),
              QStringList{QStringLiteral("A1|Çay")});
}

// A MAX column reports no length (-1 here, 0 through some ODBC drivers); a field of any
// size fits it, so it is never altered to the field's size.
TEST_F(OperationsTest, OpenFixNeverNarrowsAMaxColumn) {
    // METIN is NVARCHAR(MAX) and holds 300 characters, more than the 200 its field declares.
    // BASLIK is 10 long, and its field asks for 40.
    db.Execute(QStringLiteral("CREATE TABLE NOTLAR (NOTID INT NOT NULL PRIMARY KEY, METIN "
                              "NVARCHAR(MAX), BASLIK NVARCHAR(10))"));
    db.Execute(QStringLiteral("INSERT INTO NOTLAR VALUES (1, N'%1', N'kısa')")
                   .arg(QString(300, QLatin1Char('x'))));
    auto notes = dataset(QStringLiteral("NOTLAR"), QString());
    notes->AddField(QStringLiteral("NOTID"), FieldType::Integer);
    notes->AddField(QStringLiteral("METIN"), FieldType::WideString, 200);
    notes->AddField(QStringLiteral("BASLIK"), FieldType::WideString, 40);

    // OpenFix widens BASLIK to 40 and leaves METIN at -1. Altering METIN to 200 would cut into the
    // 300-character value, which LEN shows is still whole.
    EXPECT_TRUE(notes->OpenFix());
    EXPECT_EQ(rows(QStringLiteral("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM "
                                  "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'NOTLAR' AND "
                                  "COLUMN_NAME IN ('BASLIK', 'METIN') ORDER BY COLUMN_NAME")),
              (QStringList{"BASLIK|40", "METIN|-1"}));
    EXPECT_EQ(rows(QStringLiteral("SELECT LEN(METIN) FROM NOTLAR")), QStringList{"300"});
}

// Per the test's name, each SayacBul takes STOK's next number through the procedure. The numbers
// are 11 and then 12, and SAYACLAR keeps the last one handed out.
TEST_F(OperationsTest, SayacBulCountsThroughTheProcedure) {
    auto stok = dataset(QStringLiteral("STOK"), QString());
    stok->Open();
    int first = 0;
    first = stok->SayacBul();
    EXPECT_EQ(first, 11);
    EXPECT_EQ(stok->SayacBul(), 12);
    EXPECT_EQ(rows(QStringLiteral("SELECT SIRANO FROM SAYACLAR WHERE TABLENAME = 'STOK'")),
              QStringList{"12"});
}

TEST_F(OperationsTest, ValuesThatDoNotFitAreListedOnTheSqlMonitor) {
    QStringList listing;
    TDDSet::SetSqlMonitor([&listing](const QString& line) { listing << line; });
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    stok->Open();
    stok->Edit();
    stok->FieldByName(QStringLiteral("KODU"))->SetValue(QString(25, QLatin1Char('K')));
    stok->FieldByName(QStringLiteral("ADET"))->SetValue(QStringLiteral("1.5"));
    stok->FieldByName(QStringLiteral("FIYAT"))->SetValue(QStringLiteral("abc"));
    EXPECT_THROW(stok->Post(), db::Error);
    // The monitor captures the local listing by reference, so it is removed before the test can
    // return and leave it pointing at a dead list.
    TDDSet::SetSqlMonitor({});
    const QString sentence =
        QStringLiteral("çok adımlı işlem hatalar üretti. Her bir durum değerini denetleyin");
    EXPECT_EQ(listing,
              (QStringList{sentence + " /*", "KODU (WideString) size(20) : " + QString(25, 'K'),
                           "ADET (Integer) size(0) : 1.5", "FIYAT (Float) size(0) : abc",
                           sentence + " */"}));
    // A failed post keeps the edit, and the STOK row still holds its old KODU and ADET.
    EXPECT_EQ(stok->state(), TDDSet::State::Edit) << "the failed post keeps the edit";
    EXPECT_EQ(rows(QStringLiteral("SELECT KODU, ADET FROM STOK WHERE STOKID = 1")),
              QStringList{"A1|3"});

    // With no monitor set, CheckForInvalidData writes nowhere, so listing keeps its five lines.
    stok->CheckForInvalidData();
    EXPECT_EQ(listing.size(), 5) << "without a monitor nothing is written";
}

TEST_F(OperationsTest, ColumnDefaultsBecomeDefaultExpressionsOfNewRecords) {
    db.Execute(QStringLiteral("CREATE TABLE KART (KARTID INT IDENTITY(1,1) PRIMARY KEY, TIPI "
                              "NVARCHAR(10) DEFAULT N'MISAFIR', LIMIT INT DEFAULT ((5)), GECERLI "
                              "BIT DEFAULT ((0)), ACILIS DATETIME DEFAULT (getdate()))"));
    // InitDefaultValues ignores catalog errors; ask the catalog directly so that a catalog
    // that cannot answer shows as its own failure, not as missing defaults.
    ASSERT_NO_THROW(db.Query(QStringLiteral(
        "SELECT COLUMN_NAME, COLUMN_DEFAULT, IS_NULLABLE, NUMERIC_PRECISION, "
        "NUMERIC_PRECISION_RADIX, NUMERIC_SCALE, COLUMNPROPERTY(OBJECT_ID(TABLE_NAME), "
        "COLUMN_NAME, 'IsComputed') AS IS_COMPUTED FROM INFORMATION_SCHEMA.COLUMNS WHERE "
        "TABLE_NAME = 'KART'")));
    // The defaults are read only while eInitDefaultValues is set, and Open clears the flag
    // afterwards.
    TDDTransaction transaction;
    auto kart = dataset(QStringLiteral("KART"), QString());
    kart->eInitDefaultValues = true;
    kart->setETransaction(&transaction);
    kart->Open();
    EXPECT_FALSE(kart->eInitDefaultValues) << "defaults are read once per request";
    // Quotes, the N prefix and parentheses are peeled off the defaults: N'MISAFIR' becomes MISAFIR
    // and ((5)) becomes 5. The bit default ((0)) becomes False.
    EXPECT_EQ(kart->FieldByName(QStringLiteral("TIPI"))->DefaultExpression,
              QStringLiteral("MISAFIR"));
    EXPECT_EQ(kart->FieldByName(QStringLiteral("LIMIT"))->DefaultExpression, QStringLiteral("5"));
    EXPECT_EQ(kart->FieldByName(QStringLiteral("GECERLI"))->DefaultExpression,
              QStringLiteral("False"));

    // Append fills each field from its default expression.
    kart->Append();
    EXPECT_EQ(kart->FieldByName(QStringLiteral("TIPI"))->AsString(), QStringLiteral("MISAFIR"));
    EXPECT_EQ(kart->FieldByName(QStringLiteral("LIMIT"))->AsString(), QStringLiteral("5"));
    // ACILIS, whose default is getdate(), is compared exactly with the fixture's home.now(), not
    // with the server's clock.
    EXPECT_EQ(kart->FieldByName(QStringLiteral("ACILIS"))->AsDateTime(), home.now());
}

// Last puts the cursor on STOKID 2. The UPDATE runs behind the dataset's back, so the field still
// shows the old ADI until RefreshRecord rereads the current row.
TEST_F(OperationsTest, RefreshRecordRereadsTheCurrentRow) {
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    stok->Open();
    stok->Last();
    db.Execute(QStringLiteral("UPDATE STOK SET ADI = N'Türk Kahvesi' WHERE STOKID = 2"));
    EXPECT_EQ(stok->FieldByName(QStringLiteral("ADI"))->AsString(), QStringLiteral("Kahve"));
    stok->RefreshRecord();
    EXPECT_EQ(stok->FieldByName(QStringLiteral("ADI"))->AsString(), QStringLiteral("Türk Kahvesi"));
    // Rereading the row does not move the cursor from the end that Last reached.
    EXPECT_TRUE(stok->Eof()) << "the cursor stays at the end";
}

// Clone starts an insert with the current record's values. The fields the caller lists (KODU here)
// are left null. The key takes a fresh counter value, 11, and the other fields are copied from row
// 1.
TEST_F(OperationsTest, CloneCopiesTheRecordButNotItsKey) {
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    stok->Open();
    stok->Clone({QStringLiteral("KODU")});
    EXPECT_EQ(stok->state(), TDDSet::State::Insert);
    EXPECT_EQ(stok->FieldByName(QStringLiteral("STOKID"))->AsInteger(), 11) << "a new counter";
    EXPECT_TRUE(stok->FieldByName(QStringLiteral("KODU"))->IsNull()) << "ignored by the caller";
    EXPECT_EQ(stok->FieldByName(QStringLiteral("ADI"))->AsString(), QStringLiteral("Çay"));
    EXPECT_EQ(stok->FieldByName(QStringLiteral("KISIID"))->AsInteger(), 7);
}

} // namespace
