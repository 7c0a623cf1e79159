// Rights per group and form caption: level defaults, USERD rows, the cache, the form openers'
// decisions, the simple dialogs and the rights editor's commands.
#include "access/Rights.h"
#include "EmbeddedFacility.h"
#include "YesHost.h"
#include "access/Session.h"
#include "data/FoldTurkish.h"
#include "data/ParamStore.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"

#include <gtest/gtest.h>

namespace {

class RightsTest : public ::testing::Test {
protected:
    // Every test starts with program code TURNIKE, an empty cache and user level 2, whose defaults
    // several tests rely on when a group has no USERD row. The destructor empties the cache and
    // resets the session for the next test.
    RightsTest() {
        ProgramCode = QStringLiteral("TURNIKE");
        ClearRightsCache();
        Session().UserLevel = 2;
    }
    ~RightsTest() override {
        ClearRightsCache();
        Session() = SessionValues();
    }

    // Inserts one USERD row for the group and caption with each listed column set to 1, leaving
    // other right columns at their defaults. An empty list, as in addRow(g, f, QString()), inserts
    // only KODU and FORM.
    void addRow(const QString& group, const QString& form, const QString& trueColumns) {
        QString columns = QStringLiteral("KODU,FORM");
        QString values = SqlQuote(group) + QLatin1Char(',') + SqlQuote(form);
        for (const QString& column : trueColumns.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            columns += QLatin1Char(',') + column;
            values += QStringLiteral(",1");
        }
        FSDM->DB->Execute(QStringLiteral("INSERT INTO USERD (") + columns +
                          QStringLiteral(") VALUES (") + values + QLatin1Char(')'));
    }
    // Counts USERD rows matching a raw WHERE clause straight through the facility, bypassing the
    // code under test.
    int rowCount(const QString& where) {
        return facility.query(QStringLiteral("SELECT COUNT(*) FROM USERD WHERE ") + where)
            .value(0, 0)
            .toInt();
    }

    EmbeddedFacility facility;
};

TEST(FoldTurkish, PlainLettersNoAmpersandUpperCase) {
    // Folding trims, drops the ampersand, replaces Turkish letters with plain ones and
    // upper-cases, so "&Değiştirme" becomes "DEGISTIRME".
    EXPECT_EQ(FoldTurkish(QStringLiteral("  Şifre &Değiştirme İçin ığüöç ")),
              QStringLiteral("SIFRE DEGISTIRME ICIN IGUOC"));
    EXPECT_EQ(FoldTurkish(QStringLiteral("Yetki Tanımlama")), QStringLiteral("YETKI TANIMLAMA"));
}

TEST(LevelRights, DefaultsByLevel) {
    // Form rights for levels 0 to 5 as digit strings; levels 4 and 5 share one set, and every
    // level above 0 gets all nine menu digits.
    const char* forms[] = {"", "1", "1256789", "12567893", "125678934", "125678934"};
    for (int level = 0; level <= 5; ++level) {
        EXPECT_EQ(LevelFormRights(level), QString::fromLatin1(forms[level])) << level;
        EXPECT_EQ(LevelMenuRights(level), level > 0 ? QStringLiteral("123456789") : QString());
    }
}

TEST_F(RightsTest, LevelTwoWithoutARowMayDoAllButEditAndDelete) {
    const QString group = QStringLiteral("KASA"), form = QStringLiteral("Kart Listesi");
    for (const char* granted : {"1", "2", "5", "6", "7", "8", "9"})
        EXPECT_TRUE(HasRight(group, form, QString::fromLatin1(granted))) << granted;
    for (const char* refused : {"3", "4"})
        EXPECT_FALSE(HasRight(group, form, QString::fromLatin1(refused))) << refused;
    // A question with no row caches the level defaults under "group-caption" for the form and
    // "group-caption MENU" for its menu.
    EXPECT_EQ(CachedRights(QStringLiteral("KASA-Kart Listesi")), QStringLiteral("1256789"));
    EXPECT_EQ(CachedRights(QStringLiteral("KASA-Kart Listesi MENU")), QStringLiteral("123456789"));
}

TEST_F(RightsTest, LevelZeroWithoutARowMayDoNothing) {
    Session().UserLevel = 0;
    EXPECT_FALSE(HasRight(QStringLiteral("X"), QStringLiteral("Form"), QStringLiteral("1")));
    // Level 0 caches an empty string rather than nothing, and that cached empty entry refuses
    // every right.
    EXPECT_EQ(CachedRights(QStringLiteral("X-Form MENU")), QString());
}

TEST_F(RightsTest, RowsGiveTheirRightSetsAndViewGrantsOpen) {
    // GORUNTULE alone gives A the string "10". EKLE and SIL give B "24", so B may delete but not
    // list. B's menu row with LISTE gives "1", while A, having no menu row, falls back to the
    // level-2 menu default.
    addRow(QStringLiteral("A"), QStringLiteral("Form"), QStringLiteral("GORUNTULE"));
    addRow(QStringLiteral("B"), QStringLiteral("Form"), QStringLiteral("EKLE,SIL"));
    addRow(QStringLiteral("B"), QStringLiteral("Form Menu"), QStringLiteral("LISTE"));
    EXPECT_TRUE(HasRight(QStringLiteral("A"), QStringLiteral("Form"), QStringLiteral("1")))
        << "\"10\" holds \"1\"";
    EXPECT_FALSE(HasRight(QStringLiteral("A"), QStringLiteral("Form"), QStringLiteral("2")));
    EXPECT_FALSE(HasRight(QStringLiteral("B"), QStringLiteral("Form"), QStringLiteral("1")));
    EXPECT_TRUE(HasRight(QStringLiteral("B"), QStringLiteral("Form"), QStringLiteral("4")));
    EXPECT_EQ(CachedRights(QStringLiteral("A-Form")), QStringLiteral("10"));
    EXPECT_EQ(CachedRights(QStringLiteral("B-Form")), QStringLiteral("24"));
    EXPECT_EQ(CachedRights(QStringLiteral("B-Form MENU")), QStringLiteral("1"));
    EXPECT_EQ(CachedRights(QStringLiteral("A-Form MENU")), QStringLiteral("123456789"));

    // The cache answers until it is emptied.
    FSDM->DB->Execute(QStringLiteral("UPDATE USERD SET GORUNTULE=0 WHERE KODU='A'"));
    // Still true: the cached "10" answers although the row no longer grants the view, and only
    // ClearRightsCache makes the next question read USERD again.
    EXPECT_TRUE(HasRight(QStringLiteral("A"), QStringLiteral("Form"), QStringLiteral("1")));
    ClearRightsCache();
    EXPECT_EQ(CachedRights(QStringLiteral("A-Form")), std::nullopt);
    EXPECT_FALSE(HasRight(QStringLiteral("A"), QStringLiteral("Form"), QStringLiteral("1")));
}

// A rights query that fails never grants a right: not through the level defaults, not later
// from the cache. Its error is reported once per question, shown or only logged as set.
TEST_F(RightsTest, AFailingRightsQueryDeniesAndCachesNothing) {
    // Level 4 would grant right 1 by default, so a true answer here could only come from the
    // defaults; dropping USERD makes every rights query fail.
    Session().UserLevel = 4;
    // Turning on Yetkilendirme under "Sipmle Formlar" makes SimpleDialogRightsOf ask for rights
    // too, so it meets the failing table as well.
    WriteParam(QStringLiteral("Sipmle Formlar"), QStringLiteral("Yetkilendirme"),
               QStringLiteral("1"));
    facility.query(QStringLiteral("DROP TABLE USERD"));
    const struct {
        const char* shown;
        int errorBoxes;
    } cases[] = {{"1", 1}, {"0", 0}};
    // With the error display parameter at "1" each failed question shows one Error box; at "0" it
    // shows none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        WriteParam(QStringLiteral("Error Handling"), QStringLiteral("Error Mesajlarini Goster"),
                   QString::fromLatin1(c.shown));
        // Counts Error boxes shown since the last call and clears the record, so each check sees
        // only the question just asked.
        const auto errorBoxes = [this] {
            int count = 0;
            for (const auto& shown : facility.ui.shown())
                count += shown.what == QLatin1String("Error") ? 1 : 0;
            facility.ui.clear();
            return count;
        };
        facility.ui.clear();
        EXPECT_FALSE(HasRight(QStringLiteral("G"), QStringLiteral("Form"), QStringLiteral("1")));
        EXPECT_EQ(errorBoxes(), c.errorBoxes);
        EXPECT_EQ(CachedRights(QStringLiteral("G-Form")), std::nullopt);
        EXPECT_EQ(CachedRights(QStringLiteral("G-Form MENU")), std::nullopt);
        // The openers and the simple dialog ask again because nothing was cached, and each refuses
        // with exactly one further report.
        EXPECT_FALSE(MayOpenForm(QStringLiteral("G"), QStringLiteral("Form"), 1));
        EXPECT_EQ(errorBoxes(), c.errorBoxes) << "one question, one error";
        EXPECT_FALSE(MayShowModalForm(QStringLiteral("G"), QStringLiteral("Form"), 0));
        EXPECT_EQ(errorBoxes(), c.errorBoxes);
        EXPECT_FALSE(SimpleDialogRightsOf(QStringLiteral("G"), QStringLiteral("Form")).okEnabled);
        EXPECT_EQ(errorBoxes(), c.errorBoxes);
    }
}

TEST_F(RightsTest, QuotesInCodesAndCaptionsStayLiterals) {
    addRow(QStringLiteral("O'G"), QStringLiteral("Kart' Formu"), QStringLiteral("LISTE"));
    // Quotes in the group and caption are matched as plain text, so the O'G row is found.
    EXPECT_TRUE(
        HasRight(QStringLiteral("O'G"), QStringLiteral("Kart' Formu"), QStringLiteral("1")));
    // A code holding quotes and OR is looked up literally and matches no row; the level-2 defaults
    // then apply, and they lack 3.
    EXPECT_FALSE(HasRight(QStringLiteral("x' OR '1'='1"), QStringLiteral("Kart' Formu"),
                          QStringLiteral("3")));
}

TEST_F(RightsTest, FormOpenersAskTheirRights) {
    addRow(QStringLiteral("G"), QStringLiteral("Sec"), QStringLiteral("SEC"));
    // With a row granting only SEC, the modal opener refuses in both modes, while the plain opener
    // refuses mode 0 and admits mode 1.
    EXPECT_FALSE(MayShowModalForm(QStringLiteral("G"), QStringLiteral("Sec"), 0));
    EXPECT_FALSE(MayShowModalForm(QStringLiteral("G"), QStringLiteral("Sec"), 1));
    EXPECT_FALSE(MayOpenForm(QStringLiteral("G"), QStringLiteral("Sec"), 0));
    EXPECT_TRUE(MayOpenForm(QStringLiteral("G"), QStringLiteral("Sec"), 1)) << "select suffices";
    // The modal refusal is written without Turkish letters, the plain opener's with them.
    EXPECT_EQ(ShowModalFormRefusal(QStringLiteral("G"), QStringLiteral("Sec")),
              QStringLiteral("G Kodlu Grup veya Kullanicinin Sec Formunu Acma Yetkisi Yok"));
    EXPECT_EQ(OpenFormRefusal(QStringLiteral("G"), QStringLiteral("Sec")),
              QStringLiteral("G Kodlu Grup veya Kullanıcının Sec Formunu Açma Yetkisi Yok"));
    // A text stored under "Ozel Yetkiniz Yok Mesajı" replaces the plain opener's refusal.
    WriteParam(QStringLiteral("Sistem"), QStringLiteral("Ozel Yetkiniz Yok Mesajı"),
               QStringLiteral("Yetkiniz yok"));
    EXPECT_EQ(OpenFormRefusal(QStringLiteral("G"), QStringLiteral("Sec")),
              QStringLiteral("Yetkiniz yok"));
}

TEST_F(RightsTest, SimpleDialogsFollowTheirRowOrTheLevel) {
    // Until Yetkilendirme is turned on under "Sipmle Formlar", simple dialogs are not limited.
    EXPECT_FALSE(
        SimpleDialogRightsOf(QStringLiteral("G"), QStringLiteral("Şifre Değiştirme")).limited);
    WriteParam(QStringLiteral("Sipmle Formlar"), QStringLiteral("Yetkilendirme"),
               QStringLiteral("1"));
    // The row is stored under the folded caption, and the lookup folds "Şifre Değiştirme" the same
    // way to find it.
    addRow(QStringLiteral("G"), FoldTurkish(QStringLiteral("Şifre Değiştirme")),
           QStringLiteral("LISTE"));
    facility.ui.clear();
    SimpleDialogRights rights =
        SimpleDialogRightsOf(QStringLiteral("G"), QStringLiteral("Şifre Değiştirme"));
    EXPECT_TRUE(rights.limited);
    EXPECT_FALSE(rights.okEnabled) << "the row grants no EKLE";
    // Being limited also shows a message naming the user, the caption and its menu caption.
    ASSERT_FALSE(facility.ui.shown().isEmpty());
    EXPECT_EQ(facility.ui.shown().first().text,
              QStringLiteral("0:User : G    Form : Şifre Değiştirme  ve  Şifre Değiştirme Menu "));
    // Group H has no row, so level 2 decides and enables OK; at level 0 it does not.
    EXPECT_TRUE(
        SimpleDialogRightsOf(QStringLiteral("H"), QStringLiteral("Şifre Değiştirme")).okEnabled)
        << "no row, level 2";
    Session().UserLevel = 0;
    EXPECT_FALSE(
        SimpleDialogRightsOf(QStringLiteral("H"), QStringLiteral("Şifre Değiştirme")).okEnabled);
}

TEST_F(RightsTest, RightsEditorStatementsAndFilter) {
    // Quotes are doubled, and the filter selects both the caption's row and its " Menu" row.
    EXPECT_EQ(RightsEditorFilter(QStringLiteral("Kart'lar")),
              QStringLiteral("(FORM='Kart''lar' OR FORM='Kart''lar Menu')"));
    // Both statements insert all nine flags set for every USER row whose YGRUBU is 0 or NULL. They
    // skip users that already have a row under either the folded key or the caption as shown, and
    // the menu variant appends " Menu" to both.
    EXPECT_EQ(
        AddUsersStatement(QStringLiteral("Şifre"), false),
        QStringLiteral("INSERT INTO USERD (KODU,FORM,LISTE,EKLE,YENILE,SIL,SEC,COGALT,YAZDIR,"
                       "DETAY,RAPOR)  SELECT KODU,'Şifre',1,1,1,1,1,1,1,1,1 FROM [USER] WHERE "
                       "(YGRUBU=0 OR YGRUBU IS NULL ) AND  KODU NOT IN (SELECT KODU FROM USERD "
                       "WHERE  FORM ='SIFRE' OR FORM='Şifre')"));
    EXPECT_EQ(
        AddUsersStatement(QStringLiteral("Şifre"), true),
        QStringLiteral("INSERT INTO USERD (KODU,FORM,LISTE,EKLE,YENILE,SIL,SEC,COGALT,YAZDIR,"
                       "DETAY,RAPOR)  SELECT KODU,'Şifre Menu',1,1,1,1,1,1,1,1,1 FROM [USER] "
                       "WHERE (YGRUBU=0 OR YGRUBU IS NULL ) AND  KODU NOT IN (SELECT KODU FROM "
                       "USERD WHERE  FORM ='SIFRE MENU' OR FORM='Şifre Menu')"));
}

TEST_F(RightsTest, AddingGroupsOrUsersTwiceInsertsNothingTheSecondTime) {
    // Two groups (YGRUBU 1, levels 2 and 4) and two users, with U2's YGRUBU left NULL so the NULL
    // branch of the user filter is used.
    FSDM->DB->Execute(QStringLiteral(
        "INSERT INTO [USER] (KODU,ADI,YGRUBU,YETKISI) VALUES ('G2','G2',1,2), ('G4','G4',1,4), "
        "('U1','U1',0,7), ('U2','U2',NULL,1)"));
    // YesHost stands in as the UI host for the adds, and the facility's own host is put back at
    // the end.
    YesHost yes;
    UiHost::install(&yes);
    const QString form = QStringLiteral("Kart Listesi");
    EXPECT_TRUE(AddGroupsToRights(form));
    // One form row and one menu row per group give two rows each for G2 and G4, and users get
    // none.
    EXPECT_EQ(rowCount(QStringLiteral("FORM='Kart Listesi'")), 2);
    EXPECT_EQ(rowCount(QStringLiteral("FORM='Kart Listesi Menu'")), 2);
    const db::Result g2 = facility.query(QStringLiteral(
        "SELECT LISTE,EKLE,YENILE,SIL,SEC,COGALT,YAZDIR,DETAY,RAPOR FROM USERD WHERE KODU='G2' AND "
        "FORM='Kart Listesi'"));
    ASSERT_EQ(g2.rowCount(), 1);
    QString flags;
    for (int column = 0; column < g2.columnCount(); ++column)
        flags += g2.value(0, column).toBool() ? QLatin1Char('1') : QLatin1Char('0');
    // G2's flags in column order, LISTE through RAPOR.
    EXPECT_EQ(flags, QStringLiteral("110010111"));
    EXPECT_TRUE(AddGroupsToRights(form));
    EXPECT_EQ(rowCount(QStringLiteral("FORM LIKE 'Kart Listesi%'")), 4)
        << "nothing the second time";

    // Users' rows are stored under the caption as shown; a caption whose folded key differs
    // (Turkish letters, "&") still finds them the second time.
    int userRows = 0;
    // Each caption adds four rows (U1 and U2, caption and menu), so the running total goes 4, 8,
    // 12, and a repeat leaves it unchanged.
    for (const QString& caption : {QStringLiteral("KART LISTESI"), QStringLiteral("Kart Çıkışları"),
                                   QStringLiteral("&Şifre")}) {
        SCOPED_TRACE(caption.toStdString());
        EXPECT_TRUE(AddUsersToRights(caption));
        userRows += 4;
        EXPECT_EQ(rowCount(QStringLiteral("KODU IN ('U1','U2')")), userRows);
        EXPECT_EQ(
            rowCount(QStringLiteral("KODU IN ('U1','U2') AND FORM IN (%1,%2)")
                         .arg(SqlQuote(caption), SqlQuote(caption + QStringLiteral(" Menu")))),
            4)
            << "U1 and U2, each for the caption and its menu";
        EXPECT_TRUE(AddUsersToRights(caption));
        EXPECT_EQ(rowCount(QStringLiteral("KODU IN ('U1','U2')")), userRows)
            << "nothing the second time";
    }
    UiHost::install(&facility.ui);
}

TEST_F(RightsTest, GivingAndTakingAllRightsOfTheCurrentRow) {
    TDDSet list;
    list.eTableName = QStringLiteral("USERD");
    list.eOrder = QStringLiteral("KODU");
    list.Open();
    // With no current row the command throws.
    EXPECT_THROW(SetAllShownRights(list, true), std::runtime_error);
    addRow(QStringLiteral("A"), QStringLiteral("F"), QString());
    addRow(QStringLiteral("B"), QStringLiteral("F"), QString());
    // Reopening makes the set see the rows inserted behind it and puts the cursor on A, the first
    // by KODU.
    list.Close();
    list.Open();
    // Sets every flag of A's row and leaves the cursor on B; the cache is cleared next so HasRight
    // reads the updated row.
    SetAllShownRights(list, true);
    EXPECT_EQ(list.FieldByName(QStringLiteral("KODU"))->AsString(), QStringLiteral("B"));
    ClearRightsCache();
    EXPECT_EQ(CachedRights(QStringLiteral("A-F")), std::nullopt);
    HasRight(QStringLiteral("A"), QStringLiteral("F"), QStringLiteral("1"));
    EXPECT_EQ(CachedRights(QStringLiteral("A-F")), QStringLiteral("123456789"));
    list.First();
    // Back on A, clearing every flag yields an empty rights string rather than the level defaults,
    // because A still has a row.
    SetAllShownRights(list, false);
    ClearRightsCache();
    HasRight(QStringLiteral("A"), QStringLiteral("F"), QStringLiteral("1"));
    EXPECT_EQ(CachedRights(QStringLiteral("A-F")), QString());
}

} // namespace
