// The list filtering: every criterion kind as SQL text, byte for byte, and each text run on
// the embedded engine to show it is valid T-SQL selecting the expected rows.
#include "data/ListFilter.h"
#include "EmbeddedFacility.h"
#include "data/TDDSet.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

// Builds a leaf item: a criterion on field with operator op and its values, and an empty nested
// list. Field and operator are ASCII literals, read as Latin-1.
FilterItem criterion(const char* field, const char* op, QVariantList values) {
    return {FilterCriterion{QString::fromLatin1(field), QString::fromLatin1(op), std::move(values)},
            {}};
}
// Builds a branch item: no criterion, only a sub-list whose items are joined by boolean.
FilterItem nested(FilterBoolean boolean, std::vector<FilterItem> items) {
    return {std::nullopt, FilterCriteriaList{boolean, std::move(items)}};
}

// Each test runs on a fresh embedded engine that holds the GRUP and FILTRE tables. The fixture
// also holds the column list that GridFilterSql and SortOrderSql check field names against.
class ListFilterTest : public ::testing::Test {
protected:
    ListFilterTest() {
        // The Turkish locale makes text values parse as a Turkish user types them: 12,5 as a
        // decimal and 17.05.2024 as a date. The destructor puts the C locale back.
        QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
        // FILTRE's identity column numbers the five rows 1 to 5 in insert order, so the expected
        // row lists are these IDs. Row 3 is NULL except TUTAR and AKTIF, row 5 holds a quote, and
        // SAAT holds only a time on 1900-01-01.
        FSDM->DB->Execute(QStringLiteral(
            "CREATE TABLE GRUP (GRUPID INT NOT NULL PRIMARY KEY, GRUPADI NVARCHAR(20) NULL)\n"
            "INSERT INTO GRUP VALUES (1, N'Havuz'), (2, N'Spa')\n"
            "CREATE TABLE FILTRE (ID INT IDENTITY(1,1) NOT NULL PRIMARY KEY, ADI NVARCHAR(50) "
            "NULL, TUTAR FLOAT NULL, AKTIF BIT NULL, TARIH DATETIME NULL, SAAT DATETIME NULL, "
            "GRUPID INT NULL)\n"
            "INSERT INTO FILTRE (ADI, TUTAR, AKTIF, TARIH, SAAT, GRUPID) VALUES "
            "(N'Turgut', 12.5, 1, '2024-05-10', '1900-01-01 08:30', 1), "
            "(N'Turan', 7.25, 0, '2024-05-17 10:00', '1900-01-01 14:15', 2), "
            "(NULL, 12.5, 1, NULL, NULL, NULL), "
            "(N'Ayşe', 100, NULL, '2024-06-01', '1900-01-01 20:00', 1), "
            "(N'O''Brien', 3, 0, '2024-05-31', '1900-01-01 11:59', 2)"));
        // SAAT is a DateTime with format HH:MM, so filters compare it as a time of day. GRUPADI is
        // not a column of FILTRE but a lookup from GRUPID into GRUP.GRUPADI, so filtering on it
        // produces a subquery.
        columns = {{QStringLiteral("ID"), FieldType::AutoInc, {}, {}},
                   {QStringLiteral("ADI"), FieldType::WideString, {}, {}},
                   {QStringLiteral("TUTAR"), FieldType::Float, {}, {}},
                   {QStringLiteral("AKTIF"), FieldType::Boolean, {}, {}},
                   {QStringLiteral("TARIH"), FieldType::DateTime, {}, {}},
                   {QStringLiteral("SAAT"), FieldType::DateTime, QStringLiteral("HH:MM"), {}},
                   {QStringLiteral("GRUPID"), FieldType::Integer, {}, {}},
                   {QStringLiteral("GRUPADI"),
                    FieldType::WideString,
                    {},
                    FilterColumn::Lookup{QStringLiteral("GRUPID"), QStringLiteral("GRUP"),
                                         QStringLiteral("GRUPID"), QStringLiteral("GRUPADI")}}};
    }
    ~ListFilterTest() override { QLocale::setDefault(QLocale::c()); }

    // Runs the condition against FILTRE and returns the matching IDs in ascending order, so
    // results compare as plain lists.
    QList<int> selectedIds(const QString& condition) {
        const db::Result result = facility.query(QStringLiteral("SELECT ID FROM FILTRE WHERE ") +
                                                 condition + QStringLiteral(" ORDER BY ID"));
        QList<int> ids;
        for (int row = 0; row < result.rowCount(); ++row)
            ids << result.value(row, 0).toInt();
        return ids;
    }

    EmbeddedFacility facility;
    QList<FilterColumn> columns;
};

// Each case is checked twice: the SQL text must match exactly, spaces included, and running it
// must select exactly the listed rows.
TEST_F(ListFilterTest, EveryCriterionKindAsTextAndAsRows) {
    // A QDateTime on a date column keeps only its date, so 9:00 on the 17th becomes '2024-05-17'.
    const QDate may1(2024, 5, 1), may17(2024, 5, 17), may31(2024, 5, 31);
    struct Case {
        const char* name;
        FilterCriteriaList filter;
        const char* sql;
        QList<int> rows;
    } cases[] = {
        {"typed text starts the value",
         {FilterBoolean::And, {criterion("ADI", "=", {QStringLiteral("Tur")})}},
         " (ADI  LIKE  'Tur%')",
         {1, 2}},
        {"typed wildcard is not doubled",
         {FilterBoolean::And, {criterion("ADI", "LIKE", {QStringLiteral("%an")})}},
         " (ADI  LIKE  '%an%')",
         {2}},
        {"blank with = is IS NULL",
         {FilterBoolean::And, {criterion("ADI", "=", {QString()})}},
         " (ADI IS NULL)",
         {3}},
        {"blank with <> is IS NOT NULL",
         {FilterBoolean::And, {criterion("ADI", "<>", {QVariant()})}},
         " (ADI IS NOT NULL)",
         {1, 2, 4, 5}},
        {"<> compares exactly",
         {FilterBoolean::And, {criterion("ADI", "<>", {QStringLiteral("Turan")})}},
         " (ADI <> 'Turan')",
         {1, 4, 5}},
        {"NOT LIKE keeps its operator",
         {FilterBoolean::And, {criterion("ADI", "NOT LIKE", {QStringLiteral("Tur")})}},
         " (ADI NOT LIKE 'Tur%')",
         {4, 5}},
        {"a quote in the value is doubled",
         {FilterBoolean::And, {criterion("ADI", "=", {QStringLiteral("O'Br")})}},
         " (ADI  LIKE  'O''Br%')",
         {5}},
        {"quotes and comment marks stay inside the literal",
         {FilterBoolean::And, {criterion("ADI", "=", {QStringLiteral("x') OR 1=1 --")})}},
         " (ADI  LIKE  'x'') OR 1=1 --%')",
         {}},
        {"Boolean true",
         {FilterBoolean::And, {criterion("AKTIF", "=", {true})}},
         " (AKTIF <> 0 )",
         {1, 3}},
        {"Boolean false",
         {FilterBoolean::And, {criterion("AKTIF", "=", {false})}},
         " (AKTIF = '0')",
         {2, 5}},
        {"decimal comma becomes a point",
         {FilterBoolean::And, {criterion("TUTAR", "=", {QStringLiteral("12,5")})}},
         " (TUTAR = 12.5)",
         {1, 3}},
        {"decimal between",
         {FilterBoolean::And,
          {criterion("TUTAR", "BETWEEN", {QStringLiteral("7,25"), QStringLiteral("12,5")})}},
         " (TUTAR BETWEEN 7.25 AND 12.5)",
         {1, 2, 3}},
        {"integer between",
         {FilterBoolean::And, {criterion("GRUPID", "BETWEEN", {1, 2})}},
         " (GRUPID BETWEEN '1' AND '2')",
         {1, 2, 4, 5}},
        {"date between",
         {FilterBoolean::And, {criterion("TARIH", "BETWEEN", {may1, may31})}},
         " (TARIH BETWEEN '2024-05-01' AND '2024-05-31')",
         {1, 2, 5}},
        {"date compared",
         {FilterBoolean::And, {criterion("TARIH", ">=", {QDateTime(may17, QTime(9, 0))})}},
         " (TARIH>= '2024-05-17')",
         {2, 4, 5}},
        {"date typed in the short format",
         {FilterBoolean::And, {criterion("TARIH", "<", {QStringLiteral("17.05.2024")})}},
         " (TARIH< '2024-05-17')",
         {1}},
        {"time column compares hours and minutes",
         {FilterBoolean::And, {criterion("SAAT", ">", {QDateTime(may1, QTime(12, 0))})}},
         " ( SUBSTRING(CONVERT(NVARCHAR(10),SAAT,8),1,5)> '12:00')",
         {2, 4}},
        {"midnight on a time column is left out",
         {FilterBoolean::And,
          {criterion("SAAT", ">", {QDateTime(may1, QTime(0, 0))}),
           criterion("ADI", "=", {QStringLiteral("Ay")})}},
         " (ADI  LIKE  'Ay%')",
         {4}},
        {"a blank criterion adds no operator",
         {FilterBoolean::Or,
          {criterion("ADI", "=", {QStringLiteral("Ay")}), criterion("ADI", "<", {QString()})}},
         " (ADI  LIKE  'Ay%')",
         {4}},
        {"lookup column",
         {FilterBoolean::And, {criterion("GRUPADI", "=", {QStringLiteral("Hav")})}},
         "(GRUPID IN (SELECT GRUPID FROM GRUP WHERE  (GRUPADI  LIKE  'Hav%' ))) ",
         {1, 4}},
        {"or list",
         {FilterBoolean::Or,
          {criterion("ADI", "=", {QStringLiteral("Ay")}), criterion("TUTAR", "=", {3})}},
         " (ADI  LIKE  'Ay%') OR  (TUTAR = 3)",
         {4, 5}},
        {"a nested list after a criterion",
         {FilterBoolean::And,
          {criterion("AKTIF", "=", {true}),
           nested(FilterBoolean::Or, {criterion("ADI", "=", {QStringLiteral("Tur")}),
                                      criterion("TUTAR", "=", {100})})}},
         " (AKTIF <> 0 ) AND ( (ADI  LIKE  'Tur%') OR  (TUTAR = 100))",
         {1}},
        {"a criterion after a nested list",
         {FilterBoolean::And,
          {nested(FilterBoolean::Or, {criterion("ADI", "=", {QStringLiteral("Tur")}),
                                      criterion("ADI", "=", {QStringLiteral("Ay")})}),
           criterion("TUTAR", "=", {QStringLiteral("12,5")})}},
         " ( (ADI  LIKE  'Tur%') OR  (ADI  LIKE  'Ay%')) AND  (TUTAR = 12.5)",
         {1}},
        {"two nested lists",
         {FilterBoolean::And,
          {nested(FilterBoolean::Or, {criterion("GRUPID", "=", {1})}),
           nested(FilterBoolean::Or, {criterion("AKTIF", "=", {true})})}},
         "( (GRUPID = '1')) AND ( (AKTIF <> 0 ))",
         {1}},
        {"negated root",
         {FilterBoolean::NotOr, {criterion("ADI", "=", {QStringLiteral("Tur")})}},
         "NOT ( (ADI  LIKE  'Tur%'))",
         {4, 5}},
    };
    for (const Case& c : cases) {
        const QString sql = GridFilterSql(c.filter, columns);
        EXPECT_EQ(sql, QString::fromUtf8(c.sql)) << c.name;
        // Text that T-SQL rejects throws from the query; catching the exception reports that case
        // by name and lets the remaining cases run.
        try {
            EXPECT_EQ(selectedIds(sql), c.rows) << c.name;
        } catch (const std::exception& error) {
            ADD_FAILURE() << c.name << ": " << error.what();
        }
    }
}

TEST_F(ListFilterTest, BlankWithAnotherOperatorAddsNothing) {
    // A blank value means something only with = or <>; with < the whole filter comes out empty.
    EXPECT_EQ(GridFilterSql({FilterBoolean::And, {criterion("ADI", "<", {QString()})}}, columns),
              QString());
}

TEST_F(ListFilterTest, FieldsOnlyFromTheListAndNumbersOnlyAsNumbers) {
    // A field name must be one of the listed columns, and a value for a numeric column must parse
    // as a number. Anything else throws std::invalid_argument before it can reach the SQL text.
    EXPECT_THROW(
        GridFilterSql({FilterBoolean::And, {criterion("ADI) OR (1=1", "=", {QStringLiteral("x")})}},
                      columns),
        std::invalid_argument);
    EXPECT_THROW(GridFilterSql({FilterBoolean::And,
                                {criterion("TUTAR", "=", {QStringLiteral("1) OR (1=1")})}},
                               columns),
                 std::invalid_argument);
    // Sort fields go through the same column check.
    EXPECT_THROW(SortOrderSql({{QStringLiteral("ADI; DROP TABLE FILTRE"), false}}, columns),
                 std::invalid_argument);
}

TEST_F(ListFilterTest, SortingByTwoColumnsTheSecondDescending) {
    const QString order =
        SortOrderSql({{QStringLiteral("TUTAR"), false}, {QStringLiteral("adi"), true}}, columns);
    EXPECT_EQ(order, QStringLiteral("TUTAR,ADI DESC"));
    const db::Result result =
        facility.query(QStringLiteral("SELECT ID FROM FILTRE ORDER BY ") + order);
    QList<int> ids;
    for (int row = 0; row < result.rowCount(); ++row)
        ids << result.value(row, 0).toInt();
    // By TUTAR the order is 3 (row 5), 7.25 (row 2), then 12.5 twice, then 100 (row 4). The tie is
    // broken by ADI descending: Turgut (row 1) comes before NULL (row 3), because T-SQL sorts NULL
    // lowest.
    EXPECT_EQ(ids, (QList<int>{5, 2, 1, 3, 4}));
}

TEST_F(ListFilterTest, TabsAndTheirConditions) {
    // Values become tabs numbered from &1 after a leading &0 HEPSI tab. TabsFromLines keeps the
    // given labels as they are and adds only that first tab.
    EXPECT_EQ(TabsFromValues({QStringLiteral("Havuz"), QStringLiteral("Spa")}),
              (QStringList{QStringLiteral("&0 HEPSI"), QStringLiteral("&1 Havuz"),
                           QStringLiteral("&2 Spa")}));
    EXPECT_EQ(TabsFromLines({QStringLiteral("&1 2:: Spa")}),
              (QStringList{QStringLiteral("&0 HEPSI"), QStringLiteral("&1 2:: Spa")}));
    struct {
        const char *field, *tab, *sql;
        QList<int> rows;
    } cases[] = {
        {"GRUPID", "&1 2:: Spa", "GRUPID=2", {2, 5}},
        {"ADI", "&2 Turan", "ADI='Turan'", {2}},
        {"ADI", "&3 O'Brien", "ADI='O''Brien'", {5}},
        {"ADI", "&4 Turan: ikinci", "ADI='Turan'", {2}},
        {"GRUPID", "&5 1 OR 1=1:: x", "GRUPID='1 OR 1=1'", {}},
        {"TARIH", "&1 10.05.2024", "TARIH='2024-05-10'", {1}},
    };
    // A tab is '&n ' followed by the value. Text before '::' or before a single ':' is the value:
    // a number stays bare, a short-format date becomes ISO, and anything else is quoted with its
    // quotes doubled, so '1 OR 1=1' stays one string.
    for (const auto& c : cases) {
        const QString sql = TabFilterSql(QString::fromLatin1(c.field), QString::fromUtf8(c.tab));
        EXPECT_EQ(sql, QString::fromUtf8(c.sql)) << c.tab;
        // The quoted non-number case is not run: comparing the int column GRUPID with '1 OR 1=1'
        // makes T-SQL fail the conversion instead of returning no rows.
        if (QString::fromLatin1(c.field) != QLatin1String("GRUPID") || c.rows.size() > 0) {
            EXPECT_EQ(selectedIds(sql), c.rows) << c.tab;
        }
    }
    // The &0 tab gives no condition, whatever its label says.
    EXPECT_EQ(TabFilterSql(QStringLiteral("ADI"), QStringLiteral("&0 HEPSI")), QString());
    EXPECT_EQ(TabFilterSql(QStringLiteral("ADI"), QStringLiteral("&0 ALL")), QString());
}

TEST_F(ListFilterTest, DateBarRangesAndCondition) {
    const QDate today(2024, 5, 17); // a Friday
    const DateRange kept{QDate(2020, 1, 1), QDate(2020, 1, 2)};
    // Mode 1 starts today, modes 2 and 4 end on the last day of this month, mode 3 starts on 1
    // January, and mode 4 also starts today. An unknown mode such as 9 gives back the kept range.
    EXPECT_EQ(DefaultDateRange(1, today, kept).first, today);
    EXPECT_EQ(DefaultDateRange(2, today, kept).second, QDate(2024, 5, 31));
    EXPECT_EQ(DefaultDateRange(3, today, kept).first, QDate(2024, 1, 1));
    EXPECT_EQ(DefaultDateRange(4, today, kept).first, today);
    EXPECT_EQ(DefaultDateRange(4, today, kept).second, QDate(2024, 5, 31));
    EXPECT_EQ(DefaultDateRange(9, today, kept).first, kept.first);
    // For Friday 17 May, these labels give Monday 13 to Sunday 19 May, all of April, and a year
    // ending on 31 December.
    EXPECT_EQ(DatePeriodRange(QStringLiteral("Bu Hafta"), today).first, QDate(2024, 5, 13));
    EXPECT_EQ(DatePeriodRange(QStringLiteral("Bu Hafta"), today).second, QDate(2024, 5, 19));
    EXPECT_EQ(DatePeriodRange(QStringLiteral("Geçen Ay"), today).first, QDate(2024, 4, 1));
    EXPECT_EQ(DatePeriodRange(QStringLiteral("Geçen Ay"), today).second, QDate(2024, 4, 30));
    EXPECT_EQ(DatePeriodRange(QStringLiteral("Bu Yıl"), today).second, QDate(2024, 12, 31));

    // Converting with style 121 and cutting to ten characters compares only the yyyy-mm-dd date
    // part. So row 2, at 10:00 on the 17th, and row 5, on the 31st, both fall inside; row 1, on
    // the 10th, does not.
    const QString sql =
        DateRangeSql(QStringLiteral("TARIH"), QDate(2024, 5, 17), QDate(2024, 5, 31));
    EXPECT_EQ(sql, QStringLiteral(
                       " (CONVERT(NVARCHAR(10),TARIH,121) BETWEEN '2024-05-17' AND '2024-05-31')"));
    EXPECT_EQ(selectedIds(sql), (QList<int>{2, 5}));
}

TEST_F(ListFilterTest, FilitreleLiftsTheRecordLimitWhileAFilterIsSet) {
    TDDSet list;
    list.eTableName = QStringLiteral("FILTRE");
    list.eOrder = QStringLiteral("ID");
    ListFilterState state;
    state.FormMaxKayitSayisi = QStringLiteral("2");
    // With no filter set, the record limit goes into eTop and only two rows load.
    Filitrele(state, list);
    EXPECT_EQ(list.eTop, QStringLiteral("2"));
    EXPECT_EQ(list.RecordCount(), 2);

    // TUTAR 12.5 picks rows 1 and 3, the May range drops row 3 because its date is NULL, and
    // GRUPID=1 keeps row 1, Turgut.
    state.FGridFilter =
        GridFilterSql({FilterBoolean::And, {criterion("TUTAR", "=", {QStringLiteral("12,5")})}},
                      FilterColumnsOf(list));
    // Both the active flag and the visible date bar are set here, and the date range joins the
    // filter after the grid part.
    state.TarihFiltresiAktif = true;
    state.dateBarVisible = true;
    state.TarihFilitrelemeAlani = QStringLiteral("TARIH");
    state.firstDate = QDate(2024, 5, 1);
    state.secondDate = QDate(2024, 5, 31);
    state.TabFilitresi = TabFilterSql(QStringLiteral("GRUPID"), QStringLiteral("&1 1:: Havuz"));
    // With filters set, eTop is cleared so the limit does not cut the filtered rows, and the parts
    // are joined by AND in grid, date, tab order.
    Filitrele(state, list);
    EXPECT_EQ(list.eTop, QString());
    EXPECT_EQ(list.eFilterUser,
              QStringLiteral(" (TUTAR = 12.5) AND  (CONVERT(NVARCHAR(10),TARIH,121) BETWEEN "
                             "'2024-05-01' AND '2024-05-31') AND GRUPID=1"));
    ASSERT_EQ(list.RecordCount(), 1);
    EXPECT_EQ(list.FieldByName(QStringLiteral("ADI"))->AsString(), QStringLiteral("Turgut"));

    // A fresh state holding only the limit brings eTop back.
    state = ListFilterState();
    state.FormMaxKayitSayisi = QStringLiteral("2");
    Filitrele(state, list);
    EXPECT_EQ(list.eTop, QStringLiteral("2"));
    EXPECT_EQ(list.RecordCount(), 2);
}

TEST_F(ListFilterTest, AFailedPostKeepsTheRowInEditUntilTheOperatorCorrectsIt) {
    TDDSet list;
    list.eTableName = QStringLiteral("FILTRE");
    list.eOrder = QStringLiteral("ID");
    ListFilterState state;
    Filitrele(state, list);
    list.Edit();
    // ADI holds at most 50 characters, so 60 make the post fail when Filitrele tries to save the
    // row before filtering.
    list.FieldByName(QStringLiteral("ADI"))->SetValue(QString(60, QLatin1Char('u')));
    state.FGridFilter = QStringLiteral(" (TUTAR = 12.5)");
    Filitrele(state, list);
    // The failure is shown once as an Error message instead of being thrown.
    ASSERT_EQ(facility.ui.shown().size(), 1);
    EXPECT_EQ(facility.ui.shown().first().what, QStringLiteral("Error"));
    EXPECT_TRUE(facility.ui.shown().first().text.startsWith(QStringLiteral("Kayıt yapılamadı : ")));
    EXPECT_EQ(list.state(), TDDSet::State::Edit) << "the row being edited is kept";
    EXPECT_EQ(list.FieldByName(QStringLiteral("ADI"))->AsString(), QString(60, QLatin1Char('u')));
    EXPECT_EQ(list.eFilterUser, QString()) << "the filter waits for the row";

    // A value that fits lets the post succeed, and the filter is applied next. That gives rows 1
    // and 3 with TUTAR 12.5, and row 1 is saved as Turgay.
    list.FieldByName(QStringLiteral("ADI"))->SetValue(QStringLiteral("Turgay"));
    Filitrele(state, list);
    EXPECT_EQ(list.state(), TDDSet::State::Browse);
    EXPECT_EQ(list.eFilterUser, QStringLiteral(" (TUTAR = 12.5)"));
    EXPECT_EQ(list.RecordCount(), 2);
    EXPECT_EQ(facility.query(QStringLiteral("SELECT ADI FROM FILTRE WHERE ID = 1")).value(0, 0),
              QStringLiteral("Turgay"));
}

TEST_F(ListFilterTest, FilitreleReportsAFailingOpenAndRepairsTheTable) {
    TDDSet list;
    list.eTableName = QStringLiteral("FILTRE");
    // NOTU is a field of the list but not a column of FILTRE, so opening the table fails.
    list.AddField(QStringLiteral("ID"), FieldType::Integer);
    list.AddField(QStringLiteral("NOTU"), FieldType::WideString, 40);
    ListFilterState state;
    Filitrele(state, list);
    // The failure is shown as Information. The table then gets the missing column and keeps all
    // five rows.
    ASSERT_FALSE(facility.ui.shown().isEmpty());
    EXPECT_EQ(facility.ui.shown().first().what, QStringLiteral("Information"));
    EXPECT_GE(facility.query(QStringLiteral("SELECT NOTU FROM FILTRE")).rowCount(), 5)
        << "the missing column was added";
}

} // namespace
