/*
 * Builds the program-wide data module. The constructor creates four connections with their
 * timeouts and connect hooks, creates nine shared datasets bound to DB, and publishes itself in
 * the global FSDM. DataModuleCreate then runs the start-up order: connection settings, the log
 * view, host identity, parameters, folders, currency, framework tables and the language
 * dictionary. DBAutoLog copies DB's connection string each time it connects, and DBEnt looks up
 * its connection string from the user's branch. A missing language table throws out of
 * DataModuleCreate, which skips the steps after it.
 */
#include "data/TFSDM.h"

#include "data/Clock.h"
#include "data/ConnectionSettings.h"
#include "data/Globals.h"
#include "data/Installer.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SessionLogs.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcessEnvironment>
#include <QSysInfo>

// Set by the constructor and cleared by the destructor only while it still points at that
// instance.
TFSDM* FSDM = nullptr;

// sharedDataset reads DB, which works because the connections are declared, and so initialized,
// before the datasets.
TFSDM::TFSDM(QObject* parent)
    : QObject(parent), DB(new TVestaraDB(QStringLiteral("DB"), this)),
      DBSetup(new TVestaraDB(QStringLiteral("DBSetup"), this)),
      DBEnt(new TVestaraDB(QStringLiteral("DBEnt"), this)),
      DBAutoLog(new TVestaraDB(QStringLiteral("DBAutoLog"), this)), q(sharedDataset("q")),
      qL(sharedDataset("qL")), q2(sharedDataset("q2")), q3(sharedDataset("q3")),
      q4(sharedDataset("q4")), q5(sharedDataset("q5")), q6(sharedDataset("q6")),
      qRapor(sharedDataset("qRapor")), qRaporTarih(sharedDataset("qRaporTarih")) {
    setObjectName(QStringLiteral("FSDM"));
    FSDM = this;
    // Only DB gets a command timeout. DBEnt gets no connection timeout either.
    DB->CommandTimeout = 300;
    DB->ConnectionTimeout = 45;
    DB->BeforeConnect = [](TVestaraDB& db) { PrepareMainConnection(db); };
    DBSetup->ConnectionTimeout = 45;
    DBSetup->BeforeConnect = [](TVestaraDB& db) { ConfigureConnection(db, SetupDatabaseName); };
    DBAutoLog->ConnectionTimeout = 45;
    // The string is copied at connect time, so DB's ConnectionString must already be set when
    // DBAutoLog first connects. ConfigureConnection then points it at AUTOLOG.
    DBAutoLog->BeforeConnect = [this](TVestaraDB& db) {
        db.ConnectionString = DB->ConnectionString;
        ConfigureConnection(db, QStringLiteral("AUTOLOG"));
    };
    DBEnt->BeforeConnect = [this](TVestaraDB& db) { prepareEnterpriseConnection(db); };
    // These three column additions run after every DBEnt connection, not only the first.
    DBEnt->AfterConnect = [](TVestaraDB& db) {
        for (const char* widen :
             {"ALTER TABLE DEPGGMUH ADD FHESAPID INT", "ALTER TABLE FATISL ADD MASMERID INT",
              "ALTER TABLE PANDEPTGG ADD FHESAPID INT"})
            RunSqlQuiet(QString::fromLatin1(widen), &db);
    };
    InstallSessionLogs(*this);
}

// The enterprise database of the user's branch: its connection string is kept in the
// branch's row of SUBELER (the hotel column: this program has no personnel or accounting
// transfer forms that would choose another).
void TFSDM::prepareEnterpriseConnection(TVestaraDB& db) {
    // The branch must be numeric text after trimming: " 12 " passes as "12". Empty text or "A1"
    // throws before any lookup, which fails the DBEnt connect.
    const QString branch = DB->eSUBEID.trimmed();
    bool isNumber = false;
    branch.toInt(&isNumber);
    if (branch.isEmpty() || !isNumber)
        throw std::runtime_error("Kullanıcı Şubesi Belirlenmemiş ! Ent DB Açılamaz.");
    db.ConnectionString =
        SqlLookup(QStringLiteral("SELECT HOTELCONNSTR FROM SUBELER WHERE SUBEID=0") + branch);
}

TFSDM::~TFSDM() {
    // DB is closed explicitly. The other connections are only destroyed as children of this
    // module.
    DB->Close();
    // Only clears the global if no later instance has replaced it.
    if (FSDM == this)
        FSDM = nullptr;
}

TDDSet* TFSDM::sharedDataset(const char* name) {
    // Each dataset is parented to the module and named, so it can be found by name. Every one of
    // them runs on DB.
    auto* dataset = new TDDSet(this);
    dataset->setObjectName(QString::fromLatin1(name));
    dataset->Connection = DB;
    return dataset;
}

void TFSDM::DataModuleCreate() {
    ConnectionSettings& settings = CurrentConnectionSettings();
    // Both fields are emptied before LoadConnectionSettings so that only the loaded settings
    // decide the connection.
    settings.explicitConnectionString.clear();
    settings.selectedDatabase.clear();
    LoadConnectionSettings();
    InstallView(QStringLiteral("3"), QStringLiteral("LOGLISTESI"),
                QStringLiteral(" SELECT LOGID,TARIH,SAAT,[USER] AS KULLANICI,ISLEM,[TABLE] AS "
                               "TABLOADI,ICERIK1,KAYITNO,DEGISIKLIK FROM [LOG] WITH(NOLOCK) "));
    HideProgress();
    // Must run before UserMenuFile is built, since that may use WindowsUserName.
    rememberHost();

    ReadParam(QStringLiteral("Excel"), QStringLiteral("Excelde Background Renkleri Kullan"),
              QStringLiteral("1"));
    ReadStationParam(QStringLiteral("Printer"),
                     QStringLiteral("Listeden Çıktı Türü (0:EkranI 1:EkranII 2:Excel 3:Dosya "
                                    "5:XML 9:Yazici)"),
                     QStringLiteral("0"));
    // A value of "1" names the menu file after the Windows user, and any other value names it
    // after the computer. Example: user "op1" with "1" gives MNU/op1.MNU.
    const bool menuByWindowsUser =
        ReadParam(QStringLiteral("Menu"),
                  QStringLiteral("Kullanıcı Tanımlı Raporlar Network User Name Gore"),
                  QStringLiteral("0")) == QLatin1String("1");
    ReadParam(QStringLiteral("Sistem"),
              QStringLiteral("Kullanılan konfigurasyon parametreleri ekranda gorunsun"),
              QStringLiteral("0"));
    QDir().mkpath(ProgramPath(QStringLiteral("MNU")));
    UserMenuFile = ProgramPath(QStringLiteral("MNU/") +
                               (menuByWindowsUser ? WindowsUserName : ComputerName()) +
                               QStringLiteral(".MNU"));

    ProgramDate();
    ensureLocalCurrency();
    // An empty language defaults to Turkish. The comparison ignores case, so "TR" also counts as
    // not foreign.
    if (UserLang.isEmpty())
        UserLang = QStringLiteral("tr");
    ForeignLanguage = UserLang.compare(QLatin1String("tr"), Qt::CaseInsensitive) != 0;
    // The per-user folder uses User as it stands at this point.
    QDir().mkpath(ProgramPath(QStringLiteral("Users/") + User));

    ReadDatabaseIni(QStringLiteral("Rapor Tasarim"), QStringLiteral("Raporda Standart Unvan2"),
                    QString());
    // LogAktif, set inside, also depends on DB->eUserCode being empty.
    readFrameworkParameters();
    EnsureAccessTable();
    // May throw, which leaves TDMENU, TDCONNSTR and every parameter read below unread.
    checkLanguageDictionary();
    EnsureTable(QStringLiteral("TDMENU"), QStringLiteral("MENUID"),
                QStringLiteral("[MENUID] [int] IDENTITY(1,1) NOT NULL, [FORMADI] [nvarchar](50) "
                               "NULL, [CAPTION] [nvarchar](200) NULL, [USTMENU] [int] NULL, [TUR] "
                               "[nvarchar](15) NULL, [KOMUT] [nvarchar](200) NULL) ON [PRIMARY]"));
    EnsureTable(QStringLiteral("TDCONNSTR"), QStringLiteral("TDCONNSTRID"),
                QStringLiteral("[TDCONNSTRID] [int] IDENTITY(1,1) NOT NULL, [DEFAULTSTR] "
                               "[nvarchar](250) NULL, [CONNSTR] [nvarchar](250) NULL, [ADI] "
                               "[nvarchar](50) NULL, [DBNAME] [nvarchar](50) NULL) ON [PRIMARY]"));

    LongStatementLogActive =
        ReadParam(QStringLiteral("Sistem"), QStringLiteral("UZUNSQL Log tutma aktif"),
                  QStringLiteral("0")) == QLatin1String("1");
    // toInt gives 0 for non-numeric text, which makes the threshold zero.
    LongStatementThresholdSeconds =
        ReadParam(QStringLiteral("Sistem"), QStringLiteral("UZUNSQL logu icin alt limit (3 sn.)"),
                  QStringLiteral("3"))
            .toInt();
    ReadParam(QStringLiteral("Otel"), QStringLiteral("Hotel Database Name"), QString());
    ReadParam(QStringLiteral("Sistem"), QStringLiteral("Ekranda Listeler Koyu Formatta Gorunsun"),
              QStringLiteral("0"));
    ReadParam(QStringLiteral("Onburo Indexleri"),
              QStringLiteral("Iliskisel veritabani (Foreign Key) hatalarinin tumunde Duzeltme "
                             "Ekrani Gelsin"),
              QStringLiteral("0"));
    // This parameter is read only for Turkish users.
    if (!ForeignLanguage)
        ReadParam(QStringLiteral("Genel"), QStringLiteral("Formlarda Turkce Aktif"),
                  QStringLiteral("1"));
    // The integrator setting becomes the default value of the e-invoice working-method parameter.
    const QString integrator =
        ReadParam(QStringLiteral("EFaturaEnt"), QStringLiteral("Entegratör Kullanılıyor"),
                  QStringLiteral("0"));
    ReadParam(QStringLiteral("EFatura"),
              QStringLiteral("EFatura Calisma Yontemi (0=Yok,1=Entegrator,2=Portal,3=DirekEnt)"),
              integrator);
    ReadParam(QStringLiteral("Sistem"), QStringLiteral("Semsi Takvim Aktif"), QStringLiteral("0"));
    GridEnterIleYenile =
        ReadParam(QStringLiteral("StdList"), QStringLiteral("Gridde Enter ile Yenile çalışsın"),
                  QStringLiteral("0")) == QLatin1String("1");
}

void TFSDM::EnsureAccessTable() {
    EnsureTable(QStringLiteral("ERISIM"), QStringLiteral("ERISIMID"),
                QStringLiteral("[ERISIMID] [int] IDENTITY(1,1) NOT NULL, [USERID] [int] NULL, "
                               "[SUBEID] [int] NULL, [TARIH] [datetime] NULL, [SAAT] [datetime] "
                               "NULL, [STATU] [nvarchar](1) NULL) ON [PRIMARY]"));
}

void TFSDM::rememberHost() {
    // USER is read first, with USERNAME as the fallback, and the result is cut to 30 characters.
    WindowsUserName =
        QProcessEnvironment::systemEnvironment()
            .value(QStringLiteral("USER"),
                   QProcessEnvironment::systemEnvironment().value(QStringLiteral("USERNAME")))
            .left(30);
    HostName = QSysInfo::machineHostName();
    // Takes the first non-loopback IPv4 address in interface order. If none exists, HostAddress
    // keeps its previous value.
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            HostAddress = address.toString();
            break;
        }
    }
}

// Rows 7 to 19 of the framework parameters.
void TFSDM::readFrameworkParameters() {
    ReadParam(QStringLiteral("Rapor Tasarım"),
              QStringLiteral("Raporlarken SQL i Filitreleri ile Birlikte Göster"),
              QStringLiteral("0"));
    ReadParam(QStringLiteral("Sistem"), QStringLiteral("Ozel Yetkiniz Yok Mesajı"), QString());
    SetKeepParamsInMemory(ReadParam(QStringLiteral("Sistem"),
                                    QStringLiteral("Parametreleri Hafızada Tut"),
                                    QStringLiteral("1")) == QLatin1String("1"));
    // Non-numeric text gives a limit of 0.
    StandardRecordCount =
        ReadParam(QStringLiteral("DataSet"), QStringLiteral("Listelerde Std Kayit Sayisi"),
                  QStringLiteral("1000"))
            .toInt();
    // Logging is on only when the parameter is "1" and DB->eUserCode is empty.
    LogAktif = ReadParam(QStringLiteral("Sistem"), QStringLiteral("Log Tutma Aktif"),
                         QStringLiteral("1")) == QLatin1String("1") &&
               DB->eUserCode.isEmpty();
    ReadParam(QStringLiteral("Sistem"), QStringLiteral("Form Adı Kaydet Modu"),
              QStringLiteral("0"));
    ReadParam(QStringLiteral("Genel Tanimlar"),
              QStringLiteral("Mizanda Bakiye Sutunlarini Fark Alarak Hesapla"),
              QStringLiteral("0"));
    ReadParam(QStringLiteral("Rapor Tasarim"),
              QStringLiteral("Ekran Ciktisina Mudahale Edilemesin"), QStringLiteral("1"));
    ReadParam(QStringLiteral("TL"), QStringLiteral("TL Std Kusurat"), QStringLiteral("2"));
    ReadParam(QStringLiteral("Fatura"), QStringLiteral("Tutar alanlari kusurat basamak sayisi"),
              QStringLiteral("2"));
    ReadParam(QStringLiteral("TL"), QStringLiteral("Borc Gosterim Simgesi"), QStringLiteral("B"));
    ReadParam(QStringLiteral("TL"), QStringLiteral("Alacak Gosterim Simgesi"), QStringLiteral("A"));
    ReadParam(QStringLiteral("Sistem"), QStringLiteral("MDI Sistem Std Olarak Aktif"),
              QStringLiteral("1"));
}

// The local and main currency codes, today's rate of the main currency, and a DOVIZ row
// for the local currency when it has none. Errors here leave the defaults.
void TFSDM::ensureLocalCurrency() {
    // Every std::exception is swallowed, and fields assigned before the throw keep their values.
    // Example: if ExchangeRate throws, both currency codes are set while MainCurrencyRate stays at
    // its old value.
    try {
        LocalCurrency =
            ReadParam(QStringLiteral("TL"), QStringLiteral("TL Kodu"), QStringLiteral("TL"));
        MainCurrency = ReadParam(QStringLiteral("TL"), QStringLiteral("Ana Para Birimi"),
                                 QStringLiteral("TL"));
        MainCurrencyRate = ExchangeRate(MainCurrency, Now().date());
        const db::Result local = DB->Query(QStringLiteral("SELECT KODU FROM DOVIZ WHERE KODU=") +
                                           SqlQuote(LocalCurrency));
        // The DOVIZ row for the local code is inserted only when the lookup returned no row.
        if (local.rowCount() == 0)
            RunSqlQuiet(QStringLiteral("INSERT INTO DOVIZ (KODU,ADI) VALUES (") +
                        SqlQuote(LocalCurrency) + QStringLiteral(",'TURK LIRASI')"));
    } catch (const std::exception&) {
    }
}

// The setup database must hold the language tables; their unique index and the ten
// language codes are made sure of, ignoring errors.
void TFSDM::checkLanguageDictionary() {
    // object_id yields 0 when LANGCODE is absent from the setup database. The exception then
    // propagates out of DataModuleCreate.
    if (SqlLookupInt(QStringLiteral("SELECT ISNULL(object_id(N'RORARARAVU.DBO.LANGCODE'),0) ")) ==
        0)
        throw std::runtime_error("Tablo bulunamadı önce genel bakımı çalıştırınız.");
    // The index statement runs outside the try block, and its result is not checked.
    RunSqlQuiet(QStringLiteral("CREATE UNIQUE INDEX LANGDICT_IDX ON LANGDICT (APPNAME, TYPE, TR) "
                               "WITH IGNORE_DUP_KEY"),
                DBSetup);
    try {
        // The ten language codes are inserted only into an empty LANGCODE table, so existing rows
        // are never added to.
        if (DBSetup->Query(QStringLiteral("SELECT COUNT(*) FROM LANGCODE")).value(0, 0).toInt() > 0)
            return;
        RunSqlQuiet(
            QStringLiteral("INSERT INTO LANGCODE (LANGCODE,LANGNAME) VALUES ('TR','Türkçe'),"
                           "('EN','English'),('DE','Deutsch'),('NL','Nederlands'),"
                           "('FR','Français'),('RU','Русский'),('IT','Italiano'),"
                           "('AR','العربية'),('TH','ไทย'),('FA','فارسی')"),
            DBSetup);
    } catch (const std::exception&) {
    }
}
