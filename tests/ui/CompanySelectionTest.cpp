// The database dialog, the second login with its company list and the company definitions,
// on the embedded instance, driven through their widgets offscreen.
#include "WindowTest.h"
#include "access/LoginSteps.h"
#include "access/PasswordChange.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "data/ConnectionSettings.h"
#include "data/Globals.h"
#include "data/IniFile.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/PasswordCodec.h"
#include "data/TDDSet.h"
#include "data/TVestaraDB.h"
#include "db/ConnectionString.h"
#include "db/Error.h"
#include "ui/ConnectionStringDialog.h"
#include "ui/FormOpening.h"
#include "ui/TFDYSec.h"
#include "ui/TFLogin2.h"
#include "ui/TFSIRKETLER.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives the database dialog, the second login with its company list and the company definitions
// form through their widgets against the embedded instance, then checks three things: the messages
// the scripted UI recorded, what was written to Database.Ini, and which database the shared
// FSDM->DB connection ends on. The fixture's selectDatabase lists the databases, picks one and
// presses Select, while a zero-delay timer rejects any second login that the selection opens
// modally and counts it. Several tests change process-wide state, such as connection settings,
// session level or station parameters, and reset what later code reads. This function returns the
// raw file text, so a test can look for a plain password anywhere in it, and an unreadable or
// missing file reads as an empty string.
QString databaseIni(const TestHome& home) {
    QFile file(home.path(QStringLiteral("Database.Ini")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// secondLogins is never reset by the fixture itself, so a test that selects more than once zeroes
// it before each case.
class CompanySelectionTest : public WindowTest {
protected:
    // The password defaults to an empty QString, which leaves the password field blank.
    void fillServer(TFDYSec& dialog, const QString& password = QString()) {
        dialog.ESQLServerName->setText(QStringLiteral("embedded:Data"));
        dialog.ESQLServerUser->setText(QStringLiteral("SA"));
        dialog.ESQLServerPsd->setText(password);
    }
    //! Lists the databases, chooses `name` and selects it; a second login the selection opens
    //! is closed and counted in secondLogins.
    void selectDatabase(TFDYSec& dialog, const QString& name) {
        // Databases must be listed before Select will accept anything, and name must be among them
        // because the first exact match is taken.
        dialog.RServer->click();
        dialog.DBGrid->setCurrentItem(dialog.DBGrid->findItems(name, Qt::MatchExactly).first());
        // The timer is queued before the click because BtnSec may open TFLogin2 as a modal dialog
        // whose event loop blocks the click. The zero-delay timer runs inside that loop, rejects
        // the login and lets the click return. When no login opens, the check finds no TFLogin2
        // and does nothing.
        QTimer::singleShot(0, &dialog, [this] {
            if (auto* login = qobject_cast<TFLogin2*>(QApplication::activeModalWidget())) {
                ++secondLogins;
                login->reject();
            }
        });
        dialog.BtnSec->click();
    }
    // Item texts in row order, for membership checks and failure output.
    QStringList listed(const TFDYSec& dialog) {
        QStringList names;
        for (int row = 0; row < dialog.DBGrid->count(); ++row)
            names << dialog.DBGrid->item(row)->text();
        return names;
    }

    int secondLogins = 0;
};

// The first click has a server name but no listed databases. Clearing the name then brings a
// different refusal, so the missing name is reported on its own.
TEST_F(CompanySelectionTest, SelectWithoutADatabaseListRefuses) {
    TFDYSec dialog;
    fillServer(dialog);
    dialog.BtnSec->click();
    EXPECT_TRUE(ui.showed(QStringLiteral("Error"), QStringLiteral("Önce Databaseleri Seçiniz")));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    dialog.ESQLServerName->clear();
    dialog.BtnSec->click();
    EXPECT_TRUE(ui.showed(QStringLiteral("Error"), QStringLiteral("Önce Server Adını Yazınız")));
}

TEST_F(CompanySelectionTest, ShowDatabasesListsTheEmbeddedInstancesUserDatabases) {
    TFDYSec dialog;
    fillServer(dialog);
    // After listing, only user databases appear and OTEL becomes the current item.
    dialog.RServer->click();
    const QStringList names = listed(dialog);
    for (const char* name : {"OTEL", "RORARARAVU", "AUTOLOG", "SPA"})
        EXPECT_TRUE(names.contains(QLatin1String(name))) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("master")));
    EXPECT_EQ(dialog.DBGrid->currentItem()->text(), QStringLiteral("OTEL"));

    // With the user name cleared, listing refuses before connecting.
    dialog.ESQLServerUser->clear();
    dialog.RServer->click();
    EXPECT_TRUE(ui.showed(QStringLiteral("Error"),
                          QStringLiteral("Please Enter SQL User Name and Password")));
}

// The ini must hold only EncodePassword's output. The raw-text check below makes sure the plain
// password appears under no key at all.
TEST_F(CompanySelectionTest, SelectStoresTheSettingsWithTheEncodedPasswordOnly) {
    TFDYSec dialog;
    fillServer(dialog, QStringLiteral("Gizli-Parola9"));
    selectDatabase(dialog, QStringLiteral("SPA"));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const IniFile ini(facility.home.path(QStringLiteral("Database.Ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("SQL Server Params"), QStringLiteral("Database Name")),
              QStringLiteral("SPA"));
    EXPECT_EQ(ini.readString(QStringLiteral("SQL Server Params"), QStringLiteral("Pswd Encrypted")),
              EncodePassword(QStringLiteral("Gizli-Parola9")));
    EXPECT_FALSE(databaseIni(facility.home).contains(QStringLiteral("Gizli-Parola9")));
    EXPECT_TRUE(ui.showed(QStringLiteral("YesNoCancel"),
                          QStringLiteral("Açılıştaki Varsayılan Olarak Seçilen Şirket : SPA\rTüm "
                                         "Kullanıcılar Sisteme Tekrar Girdiğinde Bu Şirkette "
                                         "Çalışacaklar ! Emin misiniz ?")));
    // The confirmation is expected with a carriage return between its sentences. Afterwards the
    // shared connection defaults to the chosen database.
    EXPECT_EQ(FSDM->DB->DefaultDatabase(), QStringLiteral("SPA"));
}

// A password holding the separator or a quote of the connection string connects, and reaches
// the server whole.
TEST_F(CompanySelectionTest, ShowDatabasesConnectsWithAPasswordHoldingASemicolon) {
    // Each password carries something that a naively joined connection string would split or
    // reinterpret: a separator, an extra key, quotes, or blanks at the ends. Parsing DBC's string
    // back must return it unchanged.
    for (const char* password : {"a;b", "a;Persist=x", "\"q;\"'r", " p "}) {
        SCOPED_TRACE(password);
        // Clearing the recorded messages per iteration makes the isEmpty check below cover only
        // this password.
        ui.clear();
        TFDYSec dialog;
        fillServer(dialog, QString::fromLatin1(password));
        dialog.RServer->click();
        EXPECT_TRUE(listed(dialog).contains(QStringLiteral("OTEL")))
            << ui.shown().value(0).text.toStdString();
        EXPECT_TRUE(ui.shown().isEmpty());
        EXPECT_EQ(db::ConnectionString::parse(dialog.DBC->ConnectionString).password(),
                  QString::fromLatin1(password));
    }
}

// "Select" checks the signed-in user in the chosen database; anyone not found there, nobody
// signed in included, signs in again through the second login, which no rights test refuses.
TEST_F(CompanySelectionTest, SelectRunsTheSecondLoginUnlessTheUserIsInTheChosenDatabase) {
    // AYSE exists in OTEL with group KASA and level 3. An empty user and the unknown YOK each cost
    // one second login, while AYSE costs none.
    FSDM->DB->Execute(QStringLiteral("INSERT INTO [USER] (KODU,ADI,GRUBU,YGRUBU,YETKISI) VALUES "
                                     "('AYSE','Ayşe','KASA',0,3)"));
    const struct {
        const char* user;
        int secondLogins;
    } cases[] = {{"", 1}, {"YOK", 1}, {"AYSE", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Each case starts from a fresh session, so a sign-in from the previous case cannot count
        // as being found.
        resetSession();
        FSDM->User = QString::fromLatin1(c.user);
        FSDM->UserG.clear();
        FSDM->UserSifre.clear();
        secondLogins = 0;
        TFDYSec dialog;
        fillServer(dialog);
        selectDatabase(dialog, QStringLiteral("OTEL"));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(secondLogins, c.secondLogins);
        EXPECT_FALSE(ui.showed(QStringLiteral("Information"),
                               QStringLiteral(" Kodlu Grup veya Kullanicinin Login Formunu Acma "
                                              "Yetkisi Yok")));
    }
    // The last case is AYSE, so the group and level come from her USER row: KASA and 3.
    EXPECT_EQ(FSDM->UserG, QStringLiteral("KASA"));
    EXPECT_EQ(Session().UserLevel, 3);
}

TEST_F(CompanySelectionTest, CreateRefusesListedAndUnsafeNamesAndCreatesANewOne) {
    TFDYSec dialog;
    fillServer(dialog);
    // "otel" differs from OTEL only in case and is still refused as taken. The bracketed text is
    // refused as an invalid name. The empty string asks for a name. Each refusal leaves the dialog
    // rejected.
    for (const char* name : {"otel", "X]; DROP DATABASE OTEL --", ""}) {
        dialog.EDBName->setText(QString::fromUtf8(name));
        dialog.YSKur->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << name;
    }
    EXPECT_TRUE(ui.showed(QStringLiteral("Error"),
                          QStringLiteral("Please Enter A Different Database Name")));
    EXPECT_TRUE(
        ui.showed(QStringLiteral("Error"), QStringLiteral("Please Enter New Database Name")));
    EXPECT_TRUE(ui.showed(QStringLiteral("Error"),
                          QStringLiteral("Geçersiz veritabanı adı: X]; DROP DATABASE OTEL --")));

    // A new name is created on the embedded instance and OTEL is left in place.
    dialog.EDBName->setText(QStringLiteral("YENI_OTEL"));
    dialog.YSKur->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(facility
                  .query(QStringLiteral("SELECT name FROM master.dbo.sysdatabases WHERE "
                                        "name='YENI_OTEL'"))
                  .rowCount(),
              1);
    EXPECT_EQ(facility
                  .query(QStringLiteral("SELECT name FROM master.dbo.sysdatabases WHERE "
                                        "name='OTEL'"))
                  .rowCount(),
              1);
}

TEST_F(CompanySelectionTest, TheDecodeLabelServesOnlyTheHighestRightsLevel) {
    TFDYSec dialog;
    // ui.input is the text the scripted UI feeds to the prompt. At level 4 the decoded "sakli"
    // must not be shown and a rights error appears instead; only HighestRightsLevel reveals it.
    ui.input = EncodePassword(QStringLiteral("sakli"));
    Session().UserLevel = 4;
    RunEvent([&dialog] { dialog.lblYeniDBAdiClick(); });
    EXPECT_FALSE(ui.showed(QStringLiteral("Information"), QStringLiteral("sakli")));
    EXPECT_TRUE(
        ui.showed(QStringLiteral("Error"), QStringLiteral("Bu İşlemi Yapmak İçin Yetkiniz Yok !")));
    Session().UserLevel = TFDYSec::HighestRightsLevel;
    RunEvent([&dialog] { dialog.lblYeniDBAdiClick(); });
    EXPECT_TRUE(ui.showed(QStringLiteral("Information"), QStringLiteral("sakli")));
}

TEST_F(CompanySelectionTest, TheCompanyListIsHiddenWhenTheStationParameterIsOff) {
    {
        TFLogin2 login;
        login.show();
        EXPECT_TRUE(login.DBLSIRKET->isVisible());
        EXPECT_TRUE(login.lblSIRKET->isVisible());
        // OTEL is expected at index 1, after whatever entry the combo box puts first.
        EXPECT_EQ(login.DBLSIRKET->findText(QStringLiteral("OTEL")), 1);
        login.reject();
    }
    WriteStationParam(QStringLiteral("LOGIN"), QStringLiteral("LOGINDE SIRKET SECIMI AKTIF"),
                      QStringLiteral("0"));
    TFLogin2 login;
    login.show();
    EXPECT_FALSE(login.DBLSIRKET->isVisible());
    EXPECT_FALSE(login.lblSIRKET->isVisible());
    EXPECT_TRUE(login.EUserKodu->isVisible());
}

// A company row with an empty SIRKETCS must neither set an explicit connection string nor move the
// connection off OTEL.
TEST_F(CompanySelectionTest, ACompanyWithAnEmptyConnectionStringKeepsTheCurrentConnection) {
    FSDM->DBSetup->Execute(QStringLiteral("INSERT INTO SIRKETLER (SIRKETADI,SIRKETCS) VALUES "
                                          "('Bos Sirket','')"));
    TFLogin2 login;
    login.show();
    const QString before = FSDM->DB->ConnectionString;
    login.DBLSIRKET->setCurrentIndex(login.DBLSIRKET->findText(QStringLiteral("Bos Sirket")));
    login.BtnOk2Click();
    EXPECT_TRUE(CurrentConnectionSettings().explicitConnectionString.isEmpty());
    EXPECT_EQ(FSDM->DB->ConnectionString, before);
    EXPECT_EQ(FSDM->DB->DefaultDatabase(), QStringLiteral("OTEL"));
}

TEST_F(CompanySelectionTest, AChosenCompanyConnectsWithTheWorkstationsPassword) {
    // The workstation password is written encoded. The settings are then reset and reloaded so the
    // company connection can pick it up.
    IniFile(facility.home.path(QStringLiteral("Database.Ini")))
        .writeString(QStringLiteral("SQL Server Params"), QStringLiteral("Pswd Encrypted"),
                     EncodePassword(QStringLiteral("istasyon")));
    CurrentConnectionSettings() = ConnectionSettings();
    LoadConnectionSettings();
    FSDM->DBSetup->Execute(QStringLiteral(
        "INSERT INTO SIRKETLER (SIRKETADI,SIRKETCS) VALUES ('Spa Sirketi','Provider=SQLOLEDB;User "
        "ID=SA;Persist Security Info=False;Initial Catalog=SPA;Data Source=embedded:Data')"));
    TFLogin2 login;
    login.show();
    login.DBLSIRKET->setCurrentIndex(login.DBLSIRKET->findText(QStringLiteral("Spa Sirketi")));
    login.BtnOk2Click();
    // The stored string has no password and Persist Security Info=False. On connecting,
    // Password=istasyon is inserted after User ID and Persist Security Info becomes True.
    EXPECT_EQ(CurrentConnectionSettings().explicitConnectionString,
              QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=istasyon;Persist Security "
                             "Info=True;Initial Catalog=SPA;Data Source=embedded:Data"));
    EXPECT_EQ(FSDM->DB->DefaultDatabase(), QStringLiteral("SPA"));
    // The explicit string is process-wide, so it is cleared to keep later tests on the default
    // connection.
    CurrentConnectionSettings().explicitConnectionString.clear();
}

TEST_F(CompanySelectionTest, CompanyDefinitionsNeverStoreAPassword) {
    // Level 7 user S opens the company form, and unique_ptr takes ownership of the pointer that
    // OpenForm fills.
    Session().UserLevel = 7;
    FSDM->User = FSDM->UserG = QStringLiteral("S");
    TFSIRKETLER* companies = nullptr;
    OpenForm(companies, 0, 0, false, QString());
    ASSERT_NE(companies, nullptr);
    std::unique_ptr<TFSIRKETLER> owned(companies);
    companies->tDBG->Locate(QStringLiteral("SIRKETADI"), QStringLiteral("OTEL"));
    // The lambda replaces the interactive prompt: it builds the connection dialog without showing
    // it, checks that the initial catalog is OTEL, and switches it to SPA.
    companies->AskConnectionString = [](const QString& caption, const QString& initial) {
        EXPECT_EQ(caption, QStringLiteral("Veri Baglantisi"));
        ConnectionStringDialog dialog(caption, initial);
        EXPECT_EQ(dialog.Database->text(), QStringLiteral("OTEL"));
        dialog.Database->setText(QStringLiteral("SPA"));
        return dialog.connectionString();
    };
    companies->findChild<QAction*>(QStringLiteral("mnuBaglantiSozdizesi"))->trigger();
    const db::Result stored = FSDM->DBSetup->Query(
        QStringLiteral("SELECT SIRKETCS FROM SIRKETLER WHERE SIRKETADI='OTEL'"));
    ASSERT_EQ(stored.rowCount(), 1);
    EXPECT_EQ(stored.value(0, 0).toString(),
              QStringLiteral("Provider=SQLOLEDB;User ID=SA;Persist Security Info=False;Initial "
                             "Catalog=SPA;Data Source=embedded:Data"));

    // Writing a password into SIRKETCS by hand and posting must still store it without "acik",
    // while the catalog survives.
    companies->tDBG->Edit();
    companies->tDBG->FieldByName(QStringLiteral("SIRKETCS"))
        ->SetValue(QStringLiteral("Provider=SQLOLEDB;User ID=SA;Password=acik;Initial "
                                  "Catalog=OTEL;Data Source=embedded:Data"));
    companies->PostList();
    const QString text =
        FSDM->DBSetup
            ->Query(QStringLiteral("SELECT SIRKETCS FROM SIRKETLER WHERE SIRKETADI='OTEL'"))
            .value(0, 0)
            .toString();
    EXPECT_FALSE(text.contains(QStringLiteral("acik"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Initial Catalog=OTEL")));
}

// A database value carrying ";Password=x" would add a key to the string, so connectionString()
// returns an empty optional. With plain OTEL it builds the fixed key order with no Password key.
TEST(ConnectionStringDialogTest, RefusesValuesThatWouldChangeTheString) {
    ConnectionStringDialog dialog(QStringLiteral("Veri Baglantisi"), QString());
    dialog.Server->setText(QStringLiteral("srv"));
    dialog.Login->setText(QStringLiteral("SA"));
    dialog.Database->setText(QStringLiteral("OTEL;Password=x"));
    EXPECT_FALSE(dialog.connectionString());
    dialog.Database->setText(QStringLiteral("OTEL"));
    EXPECT_EQ(dialog.connectionString().value_or(QString()),
              QStringLiteral("Provider=SQLOLEDB;User ID=SA;Persist Security Info=False;Initial "
                             "Catalog=OTEL;Data Source=srv"));
}

// A first start in an empty program folder: the dialog creates the database and the operator
// then signs in to it.
TEST(FirstStartTest, CreatingADatabaseLeadsToAWorkingSignIn) {
    // No fixture here: the test makes its own home folder and scripted UI, and resets the
    // connection settings and parameter cache so nothing from earlier tests leaks in.
    TestHome home;
    ScriptedUi ui;
    UiHost::install(&ui);
    CurrentConnectionSettings() = ConnectionSettings();
    ParamCacheClear();
    {
        TFSDM sdm;
        // The settings start incomplete in the empty folder; creating ILK_OTEL completes them and
        // writes its name to the ini.
        EXPECT_FALSE(DatabaseSettingsComplete());
        TFDYSec dialog;
        dialog.ESQLServerName->setText(QStringLiteral("embedded:Data"));
        dialog.ESQLServerUser->setText(QStringLiteral("SA"));
        dialog.EDBName->setText(QStringLiteral("ILK_OTEL"));
        dialog.YSKur->click();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(DatabaseSettingsComplete());
        EXPECT_EQ(
            IniFile(home.path(QStringLiteral("Database.Ini")))
                .readString(QStringLiteral("SQL Server Params"), QStringLiteral("Database Name")),
            QStringLiteral("ILK_OTEL"));
        // The data module is created only after the ini exists. S signs in with an empty password,
        // gets a new one, and then signs in directly with it at level 7 on ILK_OTEL.
        sdm.DataModuleCreate();
        PrepareLogin();
        LoginFeedback feedback;
        SignIn({QStringLiteral("S"), QString(), QString(), true}, feedback);
        SetUserPassword(QStringLiteral("S"), QStringLiteral("YeniSifre1"));
        SignInDirectly(QStringLiteral("S"), QStringLiteral("YeniSifre1"));
        EXPECT_EQ(FSDM->User, QStringLiteral("S"));
        EXPECT_EQ(Session().UserLevel, 7);
        EXPECT_EQ(FSDM->DB->DefaultDatabase(), QStringLiteral("ILK_OTEL"));
    }
    // After the data module's scope ends, the process-wide session, rights cache, parameter cache,
    // connection settings and UI host are all reset.
    Session() = SessionValues();
    ClearRightsCache();
    ParamCacheClear();
    CurrentConnectionSettings() = ConnectionSettings();
    UiHost::install(nullptr);
}

} // namespace
