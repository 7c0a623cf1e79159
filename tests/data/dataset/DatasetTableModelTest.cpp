// The grid model over a TDDSet: rows, values, headers and editing in place.
#include "DatasetFixture.h"

#include "data/DatasetTableModel.h"

namespace {

using TableModelTest = DatasetTest;

TEST_F(TableModelTest, ShowsTheRecordsAndFollowsOpenAndClose) {
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    // The model is built over a closed dataset, has no rows, and follows the dataset's Open and
    // Close.
    DatasetTableModel model(stok.get());
    EXPECT_EQ(model.rowCount(), 0);
    stok->Open();
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 8);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("ADI"));
    EXPECT_EQ(model.data(model.index(1, 2)).toString(), QStringLiteral("Kahve"));
    // Column 5 displays 2,5 with a decimal comma, while EditRole gives the double 2.5. The bit
    // column displays False.
    EXPECT_EQ(model.data(model.index(0, 5)).toString(), QStringLiteral("2,5"));
    EXPECT_EQ(model.data(model.index(0, 5), Qt::EditRole).toDouble(), 2.5);
    EXPECT_EQ(model.data(model.index(1, 6)).toString(), QStringLiteral("False"));
    stok->Close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(TableModelTest, AHeaderGivenAnotherTextKeepsItAcrossAReopen) {
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    DatasetTableModel model(stok.get());
    // With the dataset closed there is no column 2, so the new text is refused.
    EXPECT_FALSE(model.setHeaderData(2, Qt::Horizontal, QStringLiteral("Name")))
        << "no column while the dataset is closed";
    stok->Open();
    ASSERT_TRUE(model.setHeaderData(2, Qt::Horizontal, QStringLiteral("Name")));
    // Only horizontal headers take new text.
    EXPECT_FALSE(model.setHeaderData(2, Qt::Vertical, QStringLiteral("Row")));
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Name"));
    // SourceHeaderRole still gives the field's name beneath the text that was set.
    EXPECT_EQ(model.headerData(2, Qt::Horizontal, DatasetTableModel::SourceHeaderRole).toString(),
              QStringLiteral("ADI"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("KODU"));
    stok->Close();
    stok->Open();
    // Reopening builds new fields. The text is kept because it is tied to the field name, not to
    // the field object.
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Name"))
        << "kept by field name while the fields are built anew";
}

TEST_F(TableModelTest, EditsInPlaceWhereModificationIsAllowed) {
    auto stok = dataset(QStringLiteral("STOK"), QStringLiteral("STOKID"));
    DatasetTableModel model(stok.get());
    stok->Open();
    // The in-place edit writes through the table's key, which RefreshRecord reads too.
    stok->RefreshRecord();
    // Row 1, column 2 is ADI of STOKID 2.
    const QModelIndex name = model.index(1, 2);
    ASSERT_TRUE(model.flags(name) & Qt::ItemIsEditable);
    bool written = false;
    // setData edits the record, posts it and writes through to STOK, as the query below shows.
    written = model.setData(name, QStringLiteral("Türk Kahvesi"));
    EXPECT_TRUE(written);
    EXPECT_EQ(model.data(name).toString(), QStringLiteral("Türk Kahvesi"));
    EXPECT_EQ(rows(QStringLiteral("SELECT ADI FROM STOK WHERE STOKID = 2")),
              QStringList{"Türk Kahvesi"});

    // "on iki" does not convert for column 4. setData returns false and the dataset is back in
    // Browse with 3 unchanged, so no edit is left pending.
    EXPECT_FALSE(model.setData(model.index(0, 4), QStringLiteral("on iki")))
        << "a value that does not convert is refused";
    EXPECT_EQ(stok->state(), TDDSet::State::Browse);
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), QStringLiteral("3"));

    // With only ukInsert allowed, modifying is off: the cell loses ItemIsEditable, setData
    // refuses, and the table keeps the earlier name.
    stok->eAllowedUpdateKinds = TDDSet::ukInsert;
    EXPECT_FALSE(model.flags(name) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.setData(name, QStringLiteral("Su")));
    EXPECT_EQ(rows(QStringLiteral("SELECT ADI FROM STOK WHERE STOKID = 2")),
              QStringList{"Türk Kahvesi"});
}

} // namespace
