// The SELECT a dataset composes from its properties, compared byte for byte.
#include "data/TDDSet.h"

#include <QMetaProperty>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Each case has a label for failure messages, a function that sets properties on a fresh TDDSet,
// and the exact expected text, double spaces included.
struct SelectCase {
    const char* name;
    std::function<void(TDDSet&)> configure;
    const char* expected;
};

// Table names up to thirty characters are bracketed, and thirty-one are written bare. WITH(NOLOCK)
// follows unless eNotUseWithNoLock is set. Each nonblank condition is trimmed, wrapped in
// parentheses and joined with AND inside one outer pair, in this order: master-detail, filter,
// user, Sube.
const SelectCase kSelectCases[] = {
    {"filter only",
     [](TDDSet& d) {
         d.eTableName = "CONFIG";
         d.eFilter = "1=0";
     },
     "SELECT  * FROM [CONFIG] WITH(NOLOCK)  WHERE ( (1=0) )"},
    {"thirty characters are bracketed",
     [](TDDSet& d) { d.eTableName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"; },
     "SELECT  * FROM [ABCDEFGHIJKLMNOPQRSTUVWXYZ0123] WITH(NOLOCK) "},
    {"thirty-one characters are not",
     [](TDDSet& d) { d.eTableName = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"; },
     "SELECT  * FROM ABCDEFGHIJKLMNOPQRSTUVWXYZ01234 WITH(NOLOCK) "},
    {"foNotUseFilter ignores eFilter",
     [](TDDSet& d) {
         d.eTableName = "CONFIG";
         d.eFilter = "1=0";
         // foNotUseFilter drops eFilter, and with no other condition the text has no WHERE at all.
         d.eFilterOptions = TDDSet::foNotUseFilter;
     },
     "SELECT  * FROM [CONFIG] WITH(NOLOCK) "},
    {"top without columns",
     [](TDDSet& d) {
         d.eTableName = "STOK";
         // eTop without eColumns gives TOP 5 followed by *.
         d.eTop = "5";
     },
     "SELECT TOP 5  * FROM [STOK] WITH(NOLOCK) "},
    {"distinct, top, columns and order",
     [](TDDSet& d) {
         d.eTableName = "STOK";
         d.eDistinct = true;
         d.eTop = "10";
         d.eColumns = "KODU,ADI";
         d.eOrder = "KODU";
     },
     "SELECT DISTINCT TOP 10 KODU,ADI FROM [STOK] WITH(NOLOCK)  ORDER BY KODU "},
    {"every condition, trimmed, without the lock hint",
     [](TDDSet& d) {
         d.eTableName = "HAREKET";
         // Every condition is set here, so this case pins their order and their trimming, without
         // the lock hint.
         d.eNotUseWithNoLock = true;
         d.eMasterDetayFilter = "STOKKODU = :KODU";
         d.eFilter = "  MIKTAR>0 ";
         d.eFilterUser = "MIKTAR<9";
         d.eFilterSube = "SUBEID=1";
     },
     "SELECT  * FROM [HAREKET] WHERE ( (STOKKODU = :KODU)  AND  (MIKTAR>0)  AND  (MIKTAR<9)  "
     "AND  (SUBEID=1) )"},
    {"user and branch filters switched off, blank filter skipped",
     [](TDDSet& d) {
         d.eTableName = "HAREKET";
         d.eFilter = "   ";
         d.eFilterUser = "MIKTAR<9";
         d.eFilterSube = "SUBEID=1";
         // These two options drop eFilterUser and eFilterSube, and the blank eFilter is skipped.
         // Only the master-detail condition remains.
         d.eFilterOptions = TDDSet::foNotUseUserFilter | TDDSet::foNotUseSubeFilter;
         d.eMasterDetayFilter = "STOKKODU = :KODU";
     },
     "SELECT  * FROM [HAREKET] WITH(NOLOCK)  WHERE ( (STOKKODU = :KODU) )"},
};

TEST(DatasetSelectText, ComposesTheSelectFromItsProperties) {
    for (const SelectCase& c : kSelectCases) {
        // A new dataset for each case keeps one case's properties out of the next.
        TDDSet dataset;
        c.configure(dataset);
        EXPECT_EQ(dataset.ComposeSelect().toStdString(), c.expected) << c.name;
    }
}

TEST(DatasetSelectText, TableNameComesFromThePropertyOrTheCommandText) {
    // Without eTableName, TableNameFind takes the name after FROM in CommandText (PASS, without
    // the hint). A text with no FROM gives an empty name.
    TDDSet dataset;
    dataset.CommandText = QStringLiteral("SELECT COUNT(*) FROM PASS WITH(NOLOCK) WHERE KNO='1'");
    EXPECT_EQ(dataset.TableNameFind(), QStringLiteral("PASS"));
    dataset.CommandText = QStringLiteral("SELECT 1");
    EXPECT_EQ(dataset.TableNameFind(), QString());
    // Once eTableName is set, it is the name returned.
    dataset.eTableName = QStringLiteral("STOK");
    EXPECT_EQ(dataset.TableNameFind(), QStringLiteral("STOK"));
}

TEST(DatasetSelectText, PublishedPropertiesKeepTheirOrderAndDefaults) {
    TDDSet dataset;
    const QMetaObject* meta = dataset.metaObject();
    // Starting at propertyOffset lists only the properties TDDSet declares itself, in declaration
    // order. Joining them makes a single comparison check both names and order.
    QStringList names;
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        names << QString::fromLatin1(meta->property(i).name());
    EXPECT_EQ(names.join(QLatin1Char(',')),
              QStringLiteral("eTableName,eFilterOptions,eMasterDetayFilter,eFilter,eFilterUser,"
                             "eFilterSube,eOrder,eTop,eColumns,eNotClrCT,eDistinct,eSubeZorunlu,"
                             "eNotSetNumFZero,eNotUseWithNoLock,eAllowedUpdateKinds,eTransaction,"
                             "eInitDefaultValues,eEmptyStringsToNull"));
    // By default empty strings become NULL, and modifying, inserting and deleting are all allowed.
    EXPECT_TRUE(dataset.eEmptyStringsToNull);
    EXPECT_EQ(dataset.eAllowedUpdateKinds,
              TDDSet::UpdateKinds(TDDSet::ukModify | TDDSet::ukInsert | TDDSet::ukDelete));
}

} // namespace
