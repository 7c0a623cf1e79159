/*
 * Exercises the session's language dictionary: choosing and checking the language at sign-in,
 * translating interface texts from a cache loaded once, reading messages one at a time,
 * registering missing captions, and storing translations. The SessionLanguage fixture records each
 * statement in statements and lists LANGDICT through rows() as program, kind, source and
 * translation joined by "|", with <null> for a NULL program. Texts are matched by a folded key,
 * uppercase with Turkish letters made plain and "&" and outer spaces dropped, so "&Kayıt" and "
 * &KAYIT " both reach KAYIT.
 */
#include "lang/LanguageDictionary.h"
#include "SessionLanguage.h"
#include "data/Messages.h"

#include <gtest/gtest.h>

namespace {

// Registers KAYIT as a kind 0 text of the empty program with an empty translation. The insert runs
// only if no such row exists yet.
const QString RegisterKayit =
    QStringLiteral("IF NOT (EXISTS(SELECT TOP 1 TR FROM [LANGDICT] WHERE [APPNAME] = '' AND "
                   "[TYPE]=0 AND [TR] = 'KAYIT')) INSERT INTO [LANGDICT] (APPNAME,[TYPE],TR,[EN]) "
                   "VALUES ('',0,'KAYIT','')");

class LanguageDictionaryTest : public ::testing::Test {
protected:
    SessionLanguage session;
};

// The sessions tried are "tr", "TR" and an empty code with ForeignLanguage false, and "Tr" with
// ForeignLanguage true. In each, no dictionary language is set and every text comes back
// unchanged. No lookup, registration or stored translation reaches the database, and the rows
// match the snapshot taken before.
TEST_F(LanguageDictionaryTest, ATurkishSessionAnswersEveryTextUnchangedAndWritesNothing) {
    session.addColumn(QStringLiteral("EN"));
    session.seed(QStringLiteral("KAYIT"), QStringLiteral("Record"));
    session.seed(QStringLiteral("DISK DOLU"), QStringLiteral("Disk full"), 1);
    // A snapshot taken before the loop, so the final check covers all four sessions together.
    const QStringList before = session.rows();
    const struct {
        const char* language;
        bool foreign;
    } sessions[] = {{"tr", false}, {"TR", false}, {"", false}, {"Tr", true}};
    for (const auto& turkish : sessions) {
        UserLang = QString::fromUtf8(turkish.language);
        ForeignLanguage = turkish.foreign;
        session.statements.clear();
        LoadDictionary();
        EXPECT_TRUE(DictionaryLanguage().isEmpty()) << turkish.language;
        EXPECT_EQ(Translate(QStringLiteral("Kayıt")), QStringLiteral("Kayıt"));
        EXPECT_EQ(Translate(QStringLiteral("Yeni Kayıt")), QStringLiteral("Yeni Kayıt"));
        EXPECT_EQ(Translate(QStringLiteral("Disk dolu"), TextKind::Message),
                  QStringLiteral("Disk dolu"));
        RegisterText(QStringLiteral("YENI KAYIT"), TextKind::Interface, QString());
        SetTranslation(QStringLiteral("KAYIT"), TextKind::Interface, QStringLiteral("Entry"));
        // With no dictionary loaded, FindSourceText also returns its argument unchanged.
        EXPECT_EQ(FindSourceText(QStringLiteral("Record")), QStringLiteral("Record"));
        EXPECT_TRUE(session.statements.isEmpty())
            << turkish.language << ": " << session.statements.join(QLatin1Char('\n')).toStdString();
    }
    EXPECT_EQ(session.rows(), before);
}

// Loading for "en" first reads LANGCODE, which supplies the spelling EN. It then adds the EN
// column only when sys.columns lacks it. Finally it loads the kind 0 rows of the empty or NULL
// program that have a non-empty translation, ordered by TR.
TEST_F(LanguageDictionaryTest, SigningInAddsTheLanguageColumnOnceAndReadsThisProgramsTexts) {
    UserLang = QStringLiteral("en");
    ForeignLanguage = true;
    LoadDictionary();
    EXPECT_EQ(DictionaryLanguage(), QStringLiteral("EN")) << "spelled as LANGCODE lists it";
    EXPECT_EQ(session.statements,
              QStringList({
                  "SELECT LANGCODE FROM LANGCODE",
                  "IF NOT EXISTS(SELECT * FROM sys.columns c\rwhere c.object_id = "
                  "OBJECT_ID('LANGDICT')\rand name = 'EN')\r  ALTER TABLE LANGDICT\r    ADD [EN] "
                  "NVARCHAR(500) NULL",
                  "SELECT TR, [EN] FROM LANGDICT WHERE (APPNAME = '' OR APPNAME IS NULL) AND  TYPE "
                  "= 0 AND ISNULL([EN],'') <> '' ORDER BY TR",
              }));

    // These rows cover both forms of the common program, another program (KASA), an empty and a
    // NULL translation, and one kind 1 message. The second sign-in reloads the cache from them.
    session.setup(QStringLiteral(
        "INSERT INTO LANGDICT (APPNAME,[TYPE],TR,EN) VALUES ('',0,'KAYIT','Record'),"
        "(NULL,0,'IPTAL','Cancel'),('KASA',0,'TAMAM','OK of another program'),"
        "('',0,'SIL',''),('',0,'YENI',NULL),('',1,'DEVAM','Message, not a caption')"));
    session.signIn(QStringLiteral("EN"));
    // "&Kayıt" folds to KAYIT, so the ampersand does not stop the match.
    EXPECT_EQ(Translate(QStringLiteral("&Kayıt")), QStringLiteral("Record"));
    EXPECT_EQ(Translate(QStringLiteral("İptal")), QStringLiteral("Cancel"))
        << "rows of every program";
    EXPECT_TRUE(session.statements.isEmpty()) << "both answered from the loaded cache";
    // TAMAM belongs to KASA and DEVAM is kind 1, so neither is in the cache. Each lookup returns
    // its text unchanged and sends one registration, which gives the two statements counted below.
    EXPECT_EQ(Translate(QStringLiteral("Tamam")), QStringLiteral("Tamam"));
    EXPECT_EQ(Translate(QStringLiteral("Devam")), QStringLiteral("Devam"));
    EXPECT_EQ(session.statements.size(), 2)
        << "registered: not loaded from another program or kind";
}

// A missing caption is registered once. Any later spelling that folds to KAYIT is answered from
// the cache without a statement. After a fresh sign-in the untranslated row is not loaded, so the
// registration is sent again, but its existence check keeps the table at one row.
TEST_F(LanguageDictionaryTest, AMissingCaptionIsRegisteredOnceAndThenAnsweredFromTheCache) {
    session.signIn(QStringLiteral("EN"));
    EXPECT_EQ(Translate(QStringLiteral("Kayıt")), QStringLiteral("Kayıt"));
    EXPECT_EQ(session.statements, QStringList({RegisterKayit}));
    EXPECT_EQ(session.rows(), QStringList({"|0|KAYIT|"}));

    EXPECT_EQ(Translate(QStringLiteral("Kayıt")), QStringLiteral("Kayıt"));
    EXPECT_EQ(Translate(QStringLiteral(" &KAYIT ")), QStringLiteral(" &KAYIT "));
    EXPECT_EQ(session.statements.size(), 1) << "no new statement";

    session.signIn(QStringLiteral("EN"));
    EXPECT_EQ(Translate(QStringLiteral("Kayıt")), QStringLiteral("Kayıt"));
    EXPECT_EQ(session.statements, QStringList({RegisterKayit}))
        << "a registered text without translation is not loaded, so it is asked again";
    EXPECT_EQ(session.rows(), QStringList({"|0|KAYIT|"})) << "and never inserted twice";
}

// "KAYIT" and "&Kayıt" fold to the same key. Because the load orders by TR, "&Kayıt" comes first
// and its translation Save wins.
TEST_F(LanguageDictionaryTest, TheFirstRowOfAFoldedTextInTheOrderOfTrWins) {
    session.addColumn(QStringLiteral("EN"));
    session.seed(QStringLiteral("KAYIT"), QStringLiteral("Record"));
    session.seed(QStringLiteral("&Kayıt"), QStringLiteral("Save"));
    session.signIn(QStringLiteral("EN"));
    EXPECT_EQ(Translate(QStringLiteral("Kayıt")), QStringLiteral("Save"))
        << "'&Kayıt' sorts before 'KAYIT' although inserted later";
    // The reverse lookup gives the folded key KAYIT, not the stored "&Kayıt". Record, whose row
    // lost, is not in the cache and comes back unchanged.
    EXPECT_EQ(FindSourceText(QStringLiteral("Save")), QStringLiteral("KAYIT"));
    EXPECT_EQ(FindSourceText(QStringLiteral("Record")), QStringLiteral("Record"));
}

// Messages (kind 1) are not loaded at sign-in. Each is read with its own SELECT on the folded text
// and is never registered. A message without a usable translation comes back in folded form, for
// example "Şifre yanlış" becomes SIFRE YANLIS. This happens whether or not a row exists.
TEST_F(LanguageDictionaryTest,
       AMessageWithoutTranslationComesBackFoldedAndIsReadOncePerTranslation) {
    session.addColumn(QStringLiteral("EN"));
    session.seed(QStringLiteral("DISK DOLU"), QStringLiteral("Disk full"), 1);
    session.seed(QStringLiteral("KAYIT BULUNAMADI !"), QString(), 1);
    session.signIn(QStringLiteral("EN"));

    EXPECT_EQ(Translate(QStringLiteral("Kayıt bulunamadı !"), TextKind::Message),
              QStringLiteral("KAYIT BULUNAMADI !"));
    EXPECT_EQ(Translate(QStringLiteral("Şifre yanlış"), TextKind::Message),
              QStringLiteral("SIFRE YANLIS"));
    EXPECT_EQ(session.statements,
              QStringList({"SELECT TR, [EN] FROM LANGDICT WHERE TR = 'KAYIT BULUNAMADI !' AND TYPE "
                           "= 1 AND ISNULL([EN],'') <> '' ORDER BY TR",
                           "SELECT TR, [EN] FROM LANGDICT WHERE TR = 'SIFRE YANLIS' AND TYPE = 1 "
                           "AND ISNULL([EN],'') <> '' ORDER BY TR"}))
        << "a message is read, never registered";

    session.statements.clear();
    // "Disk dolu" and "Disk Dolu" fold alike, so only the first call reads the database. Both
    // calls show the translation, and FindMessageSource maps it back to DISK DOLU.
    ShowInfoMessage(QStringLiteral("Disk dolu"));
    ShowInfoMessage(QStringLiteral("Disk Dolu"));
    EXPECT_EQ(session.statements.size(), 1) << "the second time from the message cache";
    ASSERT_EQ(session.facility.ui.shown().size(), 2);
    EXPECT_EQ(session.facility.ui.shown().at(0).text, QStringLiteral("Disk full"));
    EXPECT_EQ(session.facility.ui.shown().at(1).text, QStringLiteral("Disk full"));
    EXPECT_EQ(FindMessageSource(QStringLiteral("Disk full")), QStringLiteral("DISK DOLU"));
}

// Codes that are not plain are refused before any statement: quotes, brackets, a trailing space, a
// long name, and even E]N, although LANGCODE holds it. Plain codes missing from LANGCODE (XX, ES)
// are refused after reading the list. Each case falls back to tr, clears ForeignLanguage and
// eUserLang, and shows exactly one Warning naming the code.
TEST_F(LanguageDictionaryTest, ALanguageCodeThatIsNotAListedPlainCodeLeavesTheSessionInTurkish) {
    session.setup(
        QStringLiteral("INSERT INTO LANGCODE (LANGCODE,LANGNAME) VALUES ('E]N','BROKEN')"));
    const struct {
        const char* code;
        bool asksTheList;
    } refused[] = {
        {"EN]; DROP TABLE LANGDICT--", false},
        {"EN] NVARCHAR(500) NULL; DROP TABLE LANGDICT --", false},
        {"E'N", false},
        {"E]N", false},
        {"EN ", false},
        {"ENGLISH", false},
        {"XX", true},
        {"ES", true},
    };
    for (const auto& code : refused) {
        session.facility.ui.clear();
        session.statements.clear();
        UserLang = QString::fromUtf8(code.code);
        ForeignLanguage = true;
        // eUserLang starts equal to the refused code, so seeing tr afterwards shows it was reset.
        FSDM->DB->eUserLang = UserLang;
        LoadDictionary();
        EXPECT_EQ(UserLang, QStringLiteral("tr")) << code.code;
        EXPECT_FALSE(ForeignLanguage);
        EXPECT_EQ(FSDM->DB->eUserLang, QStringLiteral("tr"));
        EXPECT_TRUE(DictionaryLanguage().isEmpty());
        EXPECT_EQ(session.statements, code.asksTheList
                                          ? QStringList({"SELECT LANGCODE FROM LANGCODE"})
                                          : QStringList());
        ASSERT_EQ(session.facility.ui.shown().size(), 1);
        EXPECT_EQ(session.facility.ui.shown().at(0).what, QStringLiteral("Warning"));
        EXPECT_EQ(session.facility.ui.shown().at(0).text,
                  QStringLiteral("Dil kodu tanımlı değil : ") + QString::fromUtf8(code.code) +
                      QStringLiteral("\rProgram Türkçe devam ediyor."));
        EXPECT_EQ(Translate(QStringLiteral("Kayıt")), QStringLiteral("Kayıt"));
    }
    // After every refused code, LANGDICT is still empty and still has its four columns, so no
    // language column was ever added.
    EXPECT_EQ(session.setup(QStringLiteral("SELECT COUNT(*) FROM LANGDICT")).value(0, 0).toInt(),
              0);
    EXPECT_EQ(session
                  .setup(QStringLiteral("SELECT COUNT(*) FROM sys.columns WHERE object_id = "
                                        "OBJECT_ID('LANGDICT')"))
                  .value(0, 0)
                  .toInt(),
              4)
        << "no language column was added";
}

// Source texts and translations containing quotes, brackets and comment markers are stored exactly
// as given, as the rows show. They are also read back unchanged, including a Cyrillic translation.
// The message row gets a NULL program name, while the interface rows get an empty one.
TEST_F(LanguageDictionaryTest, QuotesInTextsAndTranslationsNeverChangeAStatement) {
    session.signIn(QStringLiteral("EN"));
    const QString hostile = QStringLiteral("O'BRIEN')) DROP TABLE LANGDICT --");
    RegisterText(hostile, TextKind::Interface, QString());
    RegisterText(hostile, TextKind::Message, QString());
    SetTranslation(QStringLiteral("KAYIT"), TextKind::Interface,
                   QStringLiteral("it's'); DELETE FROM LANGDICT --"));
    SetTranslation(hostile, TextKind::Message, QStringLiteral("Запись ' сохранена"));
    EXPECT_EQ(session.rows(),
              QStringList({"|0|KAYIT|it's'); DELETE FROM LANGDICT --",
                           "|0|O'BRIEN')) DROP TABLE LANGDICT --|",
                           "<null>|1|O'BRIEN')) DROP TABLE LANGDICT --|Запись ' сохранена"}));
    EXPECT_EQ(Translate(QStringLiteral("Kayıt")),
              QStringLiteral("it's'); DELETE FROM LANGDICT --"));
    // The lowercase text folds to the same key as the stored message, so the stored translation is
    // returned.
    EXPECT_EQ(Translate(QStringLiteral("o'brien')) drop table langdict --"), TextKind::Message),
              QStringLiteral("Запись ' сохранена"));
}

// One statement inserts the row if it is missing and otherwise updates its translation, which is
// written as an N'' literal. For kind 1 the program name is left out. The existence check also
// accepts a row whose EN equals the text.
TEST_F(LanguageDictionaryTest, SetTranslationInsertsOrUpdatesTheRowAndTheCache) {
    session.signIn(QStringLiteral("EN"));
    SetTranslation(QStringLiteral("KAYIT"), TextKind::Interface, QStringLiteral("Record"));
    EXPECT_EQ(session.statements,
              QStringList({"IF NOT (EXISTS(SELECT TOP 1 TR FROM [LANGDICT] WHERE [APPNAME] = '' "
                           "AND [TYPE]=0 AND [TR] = 'KAYIT')) INSERT INTO [LANGDICT] "
                           "(APPNAME,[TYPE],TR,[EN]) VALUES ('',0,'KAYIT',N'Record') ELSE UPDATE "
                           "LANGDICT SET [EN] = N'Record' WHERE APPNAME = '' AND [TYPE]=0 AND TR = "
                           "'KAYIT'"}));
    SetTranslation(QStringLiteral("KAYIT"), TextKind::Interface, QStringLiteral("Entry"));
    // A blank translation or a blank source text sends nothing. Of the five calls, only the first,
    // second and fifth produce statements, which gives the count of 3.
    SetTranslation(QStringLiteral("KAYIT"), TextKind::Interface, QStringLiteral("  "));
    SetTranslation(QStringLiteral(" "), TextKind::Interface, QStringLiteral("Nothing"));
    SetTranslation(QStringLiteral("DISK DOLU"), TextKind::Message, QStringLiteral("Disk full"));
    EXPECT_EQ(session.statements.size(), 3) << "blank texts write nothing";
    EXPECT_EQ(
        session.statements.last(),
        QStringLiteral("IF NOT (EXISTS(SELECT TOP 1 TR FROM [LANGDICT] WHERE [TYPE]=1 AND "
                       "[TR] = 'DISK DOLU' OR [EN]='DISK DOLU')) INSERT INTO [LANGDICT] "
                       "([TYPE],TR,[EN]) VALUES (1,'DISK DOLU',N'Disk full') ELSE UPDATE "
                       "LANGDICT SET [EN] = N'Disk full' WHERE [TYPE]=1 AND TR = 'DISK DOLU'"));
    EXPECT_EQ(session.rows(), QStringList({"<null>|1|DISK DOLU|Disk full", "|0|KAYIT|Entry"}));

    // Both lookups are answered without a statement, so SetTranslation updated the interface cache
    // and the message cache directly.
    session.statements.clear();
    EXPECT_EQ(Translate(QStringLiteral("Kayıt")), QStringLiteral("Entry"));
    EXPECT_EQ(Translate(QStringLiteral("Disk dolu"), TextKind::Message),
              QStringLiteral("Disk full"));
    EXPECT_TRUE(session.statements.isEmpty()) << "both caches hold the new translations";
}

} // namespace
