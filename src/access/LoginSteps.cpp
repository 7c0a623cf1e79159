/*
 * Signs a user in against table USER, in the order SignInDirectly shows: PrepareLogin,
 * UpgradeUserTable, BeginLogin, then SignIn. SignIn optionally checks the web service, reads the
 * user's row, checks its password, fixes the language, and copies the user, group, level and
 * branch into FSDM and Session(). The steps share state through FSDM, Session() and the globals
 * UserLang and ForeignLanguage. A refusal goes through refuse, which records the box to focus in
 * the caller's LoginFeedback and shows a message. Other failures throw from raise.
 */
#include "access/LoginSteps.h"

#include "access/LoginServices.h"
#include "access/PasswordChange.h"
#include "access/Rights.h"
#include "access/Session.h"
#include "access/WebSignOn.h"
#include "data/Abort.h"
#include "data/Globals.h"
#include "data/Installer.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "data/Translate.h"

#include <QDir>
#include <QLoggingCategory>
#include <memory>

// The default level is info, so the qCDebug line in SignIn prints only when debug is enabled for
// this category.
Q_LOGGING_CATEGORY(lcAccess, "turnike.access", QtInfoMsg)

namespace {

const QString kLogin = QStringLiteral("Login");
const QString kUpdates = QStringLiteral("Guncelleme");
const QString kAuthorisation = QStringLiteral("Yetkilendirme");

// A missing key reads as "0", so a switch is on only when its value is exactly "1".
bool isOn(const QString& section, const QString& key) {
    return ReadParam(section, key, QStringLiteral("0")) == QLatin1String("1");
}

// Aborts the sign-in with a runtime_error whose text is translated when the session runs in a
// foreign language.
[[noreturn]] void raise(const QString& text) {
    throw std::runtime_error(
        (ForeignLanguage ? Translate(text, TextKind::Message) : text).toStdString());
}

// The key carries the Windows user name, so each account on a station remembers its own last code.
QString lastUserKey() {
    return FSDM->WindowsUserName + QStringLiteral(" Son Kullanici");
}

// A column that the table lacks reads as false, so older tables pass.
bool hasTrueField(const TDDSet& row, const QString& name) {
    const DatasetField* field = row.FindField(name);
    return field && field->AsBoolean();
}

// A missing column gives an empty text; copyUser relies on this, so that "" later becomes 0
// through toInt.
QString fieldText(const TDDSet& row, const QString& name) {
    const DatasetField* field = row.FindField(name);
    return field ? field->AsString() : QString();
}

// The first run: the group "GENEL" and the supervisor "S" without a password.
void seedFirstUsers() {
    // GENEL gets YGRUBU 1, which marks it as a group that readUserRow will not accept. S joins it
    // with YGRUBU 0 and a NULL password, so checkPassword finds an empty stored password and
    // demands a change.
    const QString language = IsTurkishSystem() ? QStringLiteral("TR") : QStringLiteral("EN");
    RunSqlQuiet(QStringLiteral(
        "INSERT INTO [USER] (KODU,ADI,YETKISI,YGRUBU,SUBEID,ONBURO,STOK,SANTRAL,POS,MUHASEBE,KVD,"
        "PERSONEL,RAPORLAR,SATINALMA,TICSET,ZORVIK) VALUES "
        "('GENEL','GENEL',7,1,1,1,1,1,1,1,1,1,1,1,1,1)"));
    RunSql(QStringLiteral("INSERT INTO [USER] (KODU,ADI,DIL,GRUBU,YETKISI,SUBEID,ONBURO,KVD,"
                          "PERSONEL,YGRUBU,MUHONAY,SIFRESI) VALUES ('S','Supervisor',") +
           SqlQuote(language) + QStringLiteral(",'GENEL',7,1,1,1,1,0,7,NULL)"));
    ShowInfoMessage(IsTurkishSystem() ? QStringLiteral("İlk Kullanıcı Kodu S Olarak Eklenmiştir !")
                                      : QStringLiteral("As the first User Code \"S\" Added!"));
    UserLang = language;
}

// The web sign-on of the code and password; a user the service admits and this database does
// not know is created, its password stored as the password change stores it (encoded where
// the table has SIFRESIFRELI).
bool CheckWebSignOn(const LoginInput& input) {
    // An open web session is ended before a new one is started, using EndWebSessions.
    if (Session().WebSessionOpen)
        EndWebSessions(input.userCode);
    const qint64 known =
        SqlLookupInt(QStringLiteral("select Count( * )\r\n  from [USER]\r\n where KODU = ") +
                     SqlQuote(input.userCode));
    // For a code this database knows, the service's answer alone decides.
    if (known != 0)
        return WebServiceLogin(input.userCode, input.password);
    WebServiceLogin(input.userCode, input.password);
    // N-prefixed literals keep Unicode codes. The password columns come from PasswordColumns, so
    // the row stores it as a password change would. A failed insert returns false, and SignIn then
    // raises.
    try {
        QString columns = QStringLiteral("KODU,ADI");
        QString values = QStringLiteral("N") + SqlQuote(input.userCode) + QStringLiteral(",N") +
                         SqlQuote(input.userCode);
        for (const UserColumn& column : PasswordColumns(input.password)) {
            columns += QLatin1Char(',') + column.name;
            values += QLatin1Char(',') + column.literal;
        }
        FSDM->DB->Execute(QStringLiteral("INSERT INTO [USER] (") + columns +
                          QStringLiteral(",DIL,GRUBU,YETKISI,SUBEID,ONBURO,KVD,PERSONEL,YGRUBU,"
                                         "MUHONAY) VALUES (") +
                          values + QStringLiteral(",'TR','GENEL',0,1,1,1,1,0,0)"));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Sets the box to focus before the message is shown.
void refuse(LoginFeedback& feedback, LoginFocus focus, const QString& text) {
    feedback.focus = focus;
    ShowErrorMessage(text);
}

// The user's row (never a group's); refuses an unknown code.
std::unique_ptr<TDDSet> readUserRow(const QString& code, LoginFeedback& feedback) {
    auto row = std::make_unique<TDDSet>();
    TDDSet* dataset = row.get();
    // HasRowsIn fills the dataset behind `row`. The YGRUBU test skips group rows, so a group code
    // such as GENEL counts as an unknown user.
    if (!HasRowsIn(dataset, QStringLiteral("SELECT * FROM [USER] WHERE ((YGRUBU IS NULL) OR "
                                           "(YGRUBU=0)) AND KODU=N") +
                                SqlQuote(code)))
        refuse(feedback, LoginFocus::UserCode,
               IsTurkishSystem() ? QStringLiteral("Kullanıcı Kodu Hatalı !")
                                 : QStringLiteral("Wrong User Code !"));
    return row;
}

void checkPassword(const LoginInput& input, const TDDSet& user, LoginFeedback& feedback,
                   LoginOutcome& outcome) {
    const QString stored = StoredPassword(user);
    // The comparison is exact and case-sensitive. SignInDirectly upper-cases a typed password when
    // web sign-on is off.
    if (input.password != stored) {
        feedback.selectPassword = true;
        refuse(feedback, LoginFocus::Password,
               IsTurkishSystem() ? QStringLiteral("Kullanıcı Şifresi Hatalı !")
                                 : QStringLiteral("Wrong User Password !"));
    }
    // Worked case: with "Gecici Sifre" set to "abc" and the user typing "abc", the password is
    // temporary and must be changed. With the parameter empty, no password counts as temporary,
    // and only an empty stored password forces a change.
    const QString temporary = TemporaryPassword();
    outcome.temporaryPassword = !temporary.isEmpty() && input.password == temporary;
    outcome.mustChangePassword = stored.isEmpty() || outcome.temporaryPassword;
    // SignInDirectly passes false here, so a user without a password, or with a temporary one, is
    // refused with the command that sets one.
    if (outcome.mustChangePassword && !input.canChangePassword)
        refuse(feedback, LoginFocus::Password,
               (stored.isEmpty() ? QStringLiteral("%1 kullanıcısının şifresi yok")
                                 : QStringLiteral("%1 kullanıcısının şifresi geçici"))
                       .arg(input.userCode) +
                   QStringLiteral("; önce şifresini verin: turnike --home %1 --set-password %2 "
                                  "--password-file DOSYA")
                       .arg(QDir::toNativeSeparators(ProgramFolder()), input.userCode));
}

// The list's choice is applied first. A system default of "EN" then overrides it, and only after
// that do the database and the dictionary receive the final language.
void applyLanguage(const QString& listValue) {
    NormaliseLanguage(listValue);
    if (ReadParam(QStringLiteral("Sistem"), QStringLiteral("Varsayilan Program Dili"),
                  QStringLiteral("TR")) == QLatin1String("EN")) {
        ForeignLanguage = true;
        UserLang = QStringLiteral("EN");
    }
    FSDM->DB->eUserLang = UserLang;
    LoadSessionDictionary();
}

void prepareFolders(const QString& userCode) {
    SessionValues& session = Session();
    // With UserLang "en" the suffix is "_en", giving folders such as RPR_en; Turkish uses the
    // plain folder names.
    session.ReportFolders = ForeignLanguage ? QStringLiteral("_") + UserLang.toLower() : QString();
    for (const char* kind : {"RPR", "FR3", "FRF"})
        QDir().mkpath(ProgramPath(QString::fromLatin1(kind) + session.ReportFolders));
    session.UserFolder = ProgramPath(QStringLiteral("Users/") + userCode);
    QDir().mkpath(session.UserFolder);
}

void tagConnection() {
    // The parameter defaults to "1", so connections are tagged unless this is switched off. The
    // tag reads like "S (HOST)", and the numeric id is set only when one is known.
    if (ReadParam(QStringLiteral("Log"), QStringLiteral("Database LogTut Aktif"),
                  QStringLiteral("1")) != QLatin1String("1"))
        return;
    FSDM->DB->eUserCode = FSDM->User + QStringLiteral(" (") + FSDM->HostName + QLatin1Char(')');
    if (!FSDM->UserID.trimmed().isEmpty())
        FSDM->DB->eUserID = FSDM->UserID.toInt();
}

// Each product's entry flag set where NULL, and in every row when then no row has it.
void prepareEntryFlags() {
    // NULL flags become 1. If afterwards no row has the flag at all, every row gets it, so each
    // product keeps at least one user who can enter it.
    for (const char* column : {"KVD", "ONBURO", "POS", "ZORVIK", "PERSONEL"}) {
        const QString name = QString::fromLatin1(column);
        RunSqlQuiet(QStringLiteral("UPDATE [USER] SET ") + name + QStringLiteral("=1 WHERE ") +
                    name + QStringLiteral(" IS NULL"));
        if (!HasRows(QStringLiteral("SELECT KODU FROM [USER] WHERE ") + name +
                     QStringLiteral("=1")))
            RunSqlQuiet(QStringLiteral("UPDATE [USER] SET ") + name + QStringLiteral("=1"));
    }
}

void prepareProductLevels() {
    // Each product's level starts from the user's overall YETKISI where it has none of its own.
    for (const char* column :
         {"YETKISIOTEL", "YETKISIPOS", "YETKISIKVD", "YETKISIPERSONEL", "YETKISIZORVIK"}) {
        const QString name = QString::fromLatin1(column);
        RunSqlQuiet(QStringLiteral("UPDATE [USER] SET ") + name +
                    QStringLiteral("=YETKISI WHERE ") + name + QStringLiteral(" IS NULL"));
    }
}

void prepareProducts() {
    // Each "done" flag is written only after its updates, so the preparation is skipped while the
    // flag stays "1".
    const QString entryDone = QStringLiteral("Modul Bazinda Giris Yetkisi On Hazirlik Yapildi v2");
    if (isOn(kAuthorisation, QStringLiteral("Modul Bazinda Giris Sinirlamasi Devrede")) &&
        !isOn(kAuthorisation, entryDone)) {
        prepareEntryFlags();
        WriteParam(kAuthorisation, entryDone, QStringLiteral("1"));
    }
    const QString levelsDone =
        QStringLiteral("Modul Bazinda Yetki Seviyesi On Hazirlik Yapildi v1");
    if (isOn(kAuthorisation, QStringLiteral("Modul Bazinda Yetki Seviyeleri Devrede")) &&
        !isOn(kAuthorisation, levelsDone)) {
        prepareProductLevels();
        WriteParam(kAuthorisation, levelsDone, QStringLiteral("1"));
    }
}

// Looks the code up without the group filter. A user without a group has UserG set to its own
// code, so it gets its own YETKISI; an unknown code gives 0.
int groupLevel(const QString& group) {
    auto row = std::make_unique<TDDSet>();
    TDDSet* dataset = row.get();
    if (!HasRowsIn(dataset, QStringLiteral("SELECT * FROM [USER] WHERE KODU=N") + SqlQuote(group)))
        return 0;
    return int(row->FieldByName(QStringLiteral("YETKISI"))->AsInteger());
}

void readBranch(const TDDSet& user) {
    SessionValues& session = Session();
    // Cleared first, so a previous login's branch never carries over; without a SUBELER table, the
    // filter stays "1=1".
    session.BranchId.clear();
    session.BranchCode.clear();
    session.BranchName.clear();
    session.BranchFilter = QStringLiteral("1=1");
    FSDM->DB->eSUBEID.clear();
    if (SqlLookupInt(QStringLiteral("SELECT COUNT(*) FROM sysobjects WHERE name = 'SUBELER' AND "
                                    "xtype = 'U'")) == 0)
        return;
    const QString userBranch =
        QString::number(user.FieldByName(QStringLiteral("SUBEID"))->AsInteger());
    auto branch = std::make_unique<TDDSet>();
    TDDSet* dataset = branch.get();
    // Worked case: user SUBEID 3 queries SUBEID=03. When no such branch exists, the user's SUBEID
    // is set to NULL and the session stays branchless.
    if (!HasRowsIn(dataset, QStringLiteral("SELECT * FROM SUBELER WHERE  SUBEID=0") + userBranch)) {
        RunSql(QStringLiteral("UPDATE [USER] SET SUBEID=NULL WHERE KODU=N") +
               SqlQuote(user.FieldByName(QStringLiteral("KODU"))->AsString()));
        return;
    }
    session.BranchId = branch->FieldByName(QStringLiteral("SUBEID"))->AsString();
    session.BranchCode = branch->FieldByName(QStringLiteral("SUBEKODU"))->AsString();
    session.BranchName = branch->FieldByName(QStringLiteral("SUBEADI"))->AsString();
    session.BranchFilter = QStringLiteral("SUBEID=") + session.BranchId;
    FSDM->DB->eSUBEID = session.BranchId;
}

void copyUser(const TDDSet& user) {
    SessionValues& session = Session();
    session.BranchCodes = fieldText(user, QStringLiteral("SKODU"));
    session.CostCentres = fieldText(user, QStringLiteral("MASRAFMERKEZLERI"));
    session.SpecialCodes = fieldText(user, QStringLiteral("OZELKODLAR"));
    session.JobTitle = fieldText(user, QStringLiteral("GOREVI"));
    FSDM->UserName = fieldText(user, QStringLiteral("ADI"));
    FSDM->UserID = fieldText(user, QStringLiteral("USERID"));
    FSDM->UserMuhOnay = fieldText(user, QStringLiteral("MUHONAY")).toInt();
    // UserIdNumber comes from the text just copied, so an empty USERID gives 0.
    session.UserIdNumber = FSDM->UserID.toInt();
}

// Returns -1 when the check is off, so callers can tell it apart from zero unread messages. The
// count is read from FSDM->q, which is closed afterwards.
int unreadMessages(const QString& user) {
    if (!isOn(QStringLiteral("Mesaj"), QStringLiteral("Login Yaptığında Mesajları Kontrol Et")))
        return -1;
    RunSql(QStringLiteral("SELECT * FROM MESAJ WHERE ALAN=N") + SqlQuote(user) +
           QStringLiteral(" AND OKUNDU = 0 "));
    const int count = FSDM->q->RecordCount();
    FSDM->q->Close();
    return count;
}

} // namespace

// The order is code, password, language, OK, cancel; only the wording changes with the system
// language.
QStringList LoginCaptions() {
    if (IsTurkishSystem())
        return {QStringLiteral("Kodu"), QStringLiteral("Şifre"), QStringLiteral("Dil"),
                QStringLiteral("&Tamam"), QStringLiteral("&Vazgeç")};
    return {QStringLiteral("User"), QStringLiteral("Password"), QStringLiteral("Lang"),
            QStringLiteral("&Ok"), QStringLiteral("&Cancel")};
}

void PrepareLogin() {
    EnsureColumn(QStringLiteral("USER"), QStringLiteral("DEPARTID"), QStringLiteral("INT"));
    EnsureColumn(QStringLiteral("USER"), QStringLiteral("MUHONAY"), QStringLiteral("INT"));
    EnsureColumn(QStringLiteral("USER"), QStringLiteral("USERGRUPID"), QStringLiteral("INT"));
    EnsureColumn(QStringLiteral("USER"), QStringLiteral("COKLUCALISMA"), QStringLiteral("TINYINT"));
    const QString multiWork = QStringLiteral("User Tablosu CokluCalisma");
    // The COKLUCALISMA backfill runs once, until its flag is "1".
    if (ReadParam(kUpdates, multiWork, QStringLiteral("0")) == QLatin1String("0")) {
        RunSql(QStringLiteral("UPDATE [USER] SET COKLUCALISMA=1 WHERE COKLUCALISMA IS NULL"));
        WriteParam(kUpdates, multiWork, QStringLiteral("1"));
    }
    // The previous user's web session is ended before FSDM->User is cleared, because clearing it
    // first would lose the code. Whether web sign-on is active is then read afresh.
    if (Session().WebSignOnActive && !FSDM->User.isEmpty())
        WebServiceLogout(FSDM->User);
    FSDM->User.clear();
    FSDM->UserG.clear();
    Session().WebSignOnActive =
        isOn(kLogin, QStringLiteral("Sisteme Giris Web Servis Kullan Aktif"));
}

void UpgradeUserTable() {
    const QString upgraded = QStringLiteral("User Tablosu 5Guncellendi");
    // Any value other than "0" means the upgrade already ran.
    if (ReadParam(kUpdates, upgraded, QStringLiteral("0")) != QLatin1String("0"))
        return;
    EnsureColumn(QStringLiteral("USER"), QStringLiteral("USERID"),
                 QStringLiteral("int NOT NULL IDENTITY (1, 1)"));
    EnsureColumn(QStringLiteral("USER"), QStringLiteral("KVD"), QStringLiteral("tinyint"));
    TDDSet tUser;
    tUser.eTableName = QStringLiteral("USER");
    RepairTableFromFields(tUser);
    for (const char* column : {"KVD", "ONBURO", "PERSONEL", "MUHASEBE"})
        RunSqlQuiet(QStringLiteral("UPDATE [USER] SET %1=1 WHERE %1 IS NULL ")
                        .arg(QString::fromLatin1(column)));
    WriteParam(kUpdates, upgraded, QStringLiteral("1"));
}

QString InitialUserCode() {
    // This session's last user wins; otherwise the value stored for the Windows account is used.
    if (!Session().LastLoginUser.isEmpty())
        return Session().LastLoginUser;
    return ReadParam(kLogin, lastUserKey(), QString());
}

void BeginLogin() {
    // The "P" access is recorded before FSDM->User is cleared, so it lands on the user still
    // signed in, or on USERID 0 when there is none.
    RecordAccess(QStringLiteral("P"));
    Session().UserLevel = 0;
    FSDM->User.clear();
    FSDM->UserG.clear();
    FSDM->UserName.clear();
    Session().LoginDone = false;
}

namespace {

// A new facility database has an empty language list: it offers the languages of the setup
// database, which the data module made sure of at start. Nothing changes when they cannot be
// read or written; the list stays as it is.
void fillEmptyLanguageList(TDDSet& tlangCode) {
    // Reads the setup database's list and writes it as one multi-row insert. The dataset is
    // reopened so it shows the new rows; with no rows, or a failed read, it is left as it is.
    if (!tlangCode.IsEmpty())
        return;
    QStringList rows;
    try {
        const db::Result codes = FSDM->DBSetup->Query(
            QStringLiteral("SELECT LANGCODE, LANGNAME FROM LANGCODE ORDER BY LANGCODE"));
        for (int row = 0; row < codes.rowCount(); ++row)
            rows << QStringLiteral("(N") + SqlQuote(codes.value(row, 0).toString()) +
                        QStringLiteral(",N") + SqlQuote(codes.value(row, 1).toString()) +
                        QLatin1Char(')');
    } catch (const std::exception&) {
        return;
    }
    if (rows.isEmpty())
        return;
    RunSqlQuiet(QStringLiteral("INSERT INTO LangCode (LANGCODE,LANGNAME) VALUES ") +
                rows.join(QLatin1Char(',')));
    tlangCode.Close();
    tlangCode.Open();
}

} // namespace

void OpenLanguageList(TDDSet& tlangCode) {
    // Opening can fail when the table is missing. The fallback warns, builds the setup database's
    // dictionary index, seeds default languages only into an empty LANGCODE, then opens again;
    // that last Open is not caught.
    tlangCode.Close();
    try {
        tlangCode.Open();
        fillEmptyLanguageList(tlangCode);
        return;
    } catch (const std::exception&) {
    }
    if (SqlLookupInt(QStringLiteral("SELECT ISNULL(object_id(N'RORARARAVU.DBO.LANGCODE'),0) ")) ==
        0)
        ShowErrorMessage(QStringLiteral("Tablo bulunamadı önce genel bakımı çalıştırınız."));
    RunSqlQuiet(QStringLiteral("CREATE UNIQUE INDEX LANGDICT_IDX ON LANGDICT (APPNAME, TYPE, TR) "
                               "WITH IGNORE_DUP_KEY"),
                FSDM->DBSetup);
    RunSqlQuiet(
        QStringLiteral(
            "IF NOT EXISTS (SELECT * FROM LANGCODE) INSERT INTO LANGCODE (LANGCODE,LANGNAME) "
            "VALUES ('TR','TURKCE'),('EN','ENGLISH'),('DE','DEUTSCH'),('NL','DUTCH'),"
            "('FR','FRENCH'),('RU','RUSSIAN'),('IT','ITALIAN'),('AR','ARABIC'),"
            "('TH','THAI'),('FA','PERSIAN')"),
        FSDM->DBSetup);
    tlangCode.Open();
}

// Yields the user's DIL column; SignInDirectly passes it as the chosen language.
QString StoredLanguage(const QString& code) {
    return SqlLookup(QStringLiteral("SELECT DIL FROM [USER] WHERE KODU=N") + SqlQuote(code));
}

ReservedCode ApplyReservedCode(const QString& code) {
    // Codes are compared in upper case, so "directlocal" also turns web sign-on off.
    const QString upper = code.toUpper();
    if (upper == QLatin1String("DIRECTLOCAL")) {
        Session().WebSignOnActive = false;
        return ReservedCode::DirectLocal;
    }
    if (upper == QLatin1String("REMOTESIGNONMODE")) {
        Session().WebSignOnActive = true;
        return ReservedCode::RemoteSignOn;
    }
    return ReservedCode::None;
}

void EndWebSessions(const QString& boxCode) {
    WebServiceLogout(boxCode);
    // The signed-in user is logged out too, but only when it differs from the box code, so one
    // code is never logged out twice.
    if (!FSDM->User.isEmpty() && FSDM->User != boxCode)
        WebServiceLogout(FSDM->User);
}

void NormaliseLanguage(const QString& listValue) {
    // An empty list value keeps the current UserLang. Worked cases: "TURKISH", "TR" or empty
    // become "tr" and are not foreign; "ENGLISH" becomes "EN" and is foreign.
    if (!listValue.isEmpty())
        UserLang = listValue;
    if (UserLang.isEmpty() || UserLang == QLatin1String("TURKISH") ||
        UserLang == QLatin1String("TR"))
        UserLang = QStringLiteral("tr");
    UserLang = UserLang.left(2);
    ForeignLanguage = UserLang != QLatin1String("tr");
}

LoginOutcome SignIn(const LoginInput& input, LoginFeedback& feedback) {
    SessionValues& session = Session();
    LoginOutcome outcome;
    session.UserLevel = 0;
    feedback = LoginFeedback();
    // Web sign-on is checked before anything else, so the boxes are cleared even when the code is
    // empty.
    if (session.WebSignOnActive && !CheckWebSignOn(input)) {
        feedback.clearBoxes = true;
        raise(QStringLiteral("Kullanıcı WEB Servis Login olamadı"));
    }
    if (input.userCode.isEmpty())
        raise(QStringLiteral("Kullanıcı Kodunu Giriniz"));
    EnsureColumn(QStringLiteral("USER"), QStringLiteral("MASRAFMERKEZLERI"),
                 QStringLiteral("NVARCHAR(500)"));
    EnsureColumn(QStringLiteral("USER"), QStringLiteral("OZELKODLAR"),
                 QStringLiteral("NVARCHAR(500)"));
    // An empty USER table seeds GENEL and S before the row is read.
    if (SqlLookupInt(QStringLiteral("SELECT COUNT(*) FROM [USER] ")) == 0)
        seedFirstUsers();

    const std::unique_ptr<TDDSet> user = readUserRow(input.userCode, feedback);
    if (hasTrueField(*user, QStringLiteral("PASIF")))
        refuse(feedback, LoginFocus::UserCode,
               QStringLiteral("Kullanıcının Sisteme Girişi Kapatılmış"));
    const DatasetField* sendBack = user->FindField(QStringLiteral("SABAGIMSIZGERIGONDER"));
    // Only the value 1 turns this on; a missing column leaves it off.
    session.SendBackIndependently = sendBack && sendBack->AsInteger() == 1;
    checkPassword(input, *user, feedback, outcome);

    applyLanguage(input.language);
    const QString code = user->FieldByName(QStringLiteral("KODU"))->AsString();
    prepareFolders(code);
    FSDM->User = code;
    FSDM->UserID = fieldText(*user, QStringLiteral("USERID"));
    session.LastLoginUser = code;
    tagConnection();
    const QString group = fieldText(*user, QStringLiteral("GRUBU"));
    // A user without a group acts as its own group, and groupLevel then reads its own row.
    FSDM->UserG = group.isEmpty() ? code : group;
    FSDM->UserSifre = fieldText(*user, QStringLiteral("SIFRESI"));
    prepareProducts();
    session.UserLevel = groupLevel(FSDM->UserG);
    readBranch(*user);
    copyUser(*user);
    WriteStationParam(kLogin, QStringLiteral("Son Kullanici"), code);
    // LoginDone is set before the access record and the rights cache, so the "A" record and later
    // rights checks see a finished login.
    session.LoginDone = true;
    session.DatabaseName = FSDM->DB->DefaultDatabase();
    outcome.unreadMessages = unreadMessages(code);
    RecordAccess(QStringLiteral("A"));
    ClearRightsCache();
    WriteParam(kLogin, lastUserKey(), code);
    session.SolarCalendar = isOn(QStringLiteral("Sistem"), QStringLiteral("Semsi Takvim Aktif"));
    qCDebug(lcAccess) << "signed in:" << code << "group" << FSDM->UserG << "level"
                      << session.UserLevel;
    return outcome;
}

void SignInDirectly(const QString& code, const QString& password) {
    // Runs the dialog's steps without the dialog. When web sign-on is off, code and password are
    // upper-cased, and password changes are not allowed.
    PrepareLogin();
    UpgradeUserTable();
    BeginLogin();
    const bool asTyped = Session().WebSignOnActive;
    const QString userCode = asTyped ? code : code.toUpper();
    LoginFeedback feedback;
    SignIn({userCode, asTyped ? password : password.toUpper(), StoredLanguage(userCode), false},
           feedback);
}

void CancelLogin(const QString& boxCode) {
    // Only web sign-on has sessions to end when the dialog is cancelled.
    if (Session().WebSignOnActive)
        EndWebSessions(boxCode);
}

QString TemporaryPassword() {
    // An empty value means there is no temporary password.
    return ReadParam(kLogin, QStringLiteral("Gecici Sifre"), QString());
}
