/*
 * Runs the database dialog. FormShow fills the server, login and password boxes from the current
 * connection settings. RServerClick connects a private TVestaraDB to the server's master catalog
 * and lists its databases; BtnSecClick makes the chosen one the workstation's, and YSKurClick
 * relists and then creates a new one. Both Select and Create close the main connection, rewrite
 * the server settings, clear the parameter cache, reload the connection settings and finally
 * recheck the signed-in user. listOpened_ records whether the list came from a successful query.
 */
#include "ui/TFDYSec.h"

#include "access/LoginServices.h"
#include "access/Session.h"
#include "data/ActionFile.h"
#include "data/ConnectionSettings.h"
#include "data/DatabaseCreation.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/PasswordCodec.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"
#include "data/TVestaraDB.h"
#include "data/Translate.h"
#include "data/UiHost.h"
#include "ui/FormOpening.h"
#include "ui/TFLogin2.h"

#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The settings section holding the server name, login, encoded password and database name.
const QString ServerSection = QStringLiteral("SQL Server Params");

// Picks a literal by the flag the constructor read once; unlike message, the English text is not
// passed through Translate.
QString text(bool turkish, const char* turkishText, const char* englishText) {
    return turkish ? QString::fromUtf8(turkishText) : QString::fromUtf8(englishText);
}

// The dialog's messages: the Turkish text on a Turkish system, else the English one
// translated.
QString message(const char* turkishText, const char* englishText) {
    return IsTurkishSystem() ? QString::fromUtf8(turkishText)
                             : Translate(QString::fromUtf8(englishText), TextKind::Message);
}

} // namespace

TFDYSec::TFDYSec(QWidget* parent)
    : QDialog(parent), ESQLServerName(new QLineEdit(this)), ESQLServerUser(new QLineEdit(this)),
      ESQLServerPsd(new QLineEdit(this)), RServer(new QPushButton(this)),
      lblYeniDBAdi(new QLabel(this)), EDBName(new QLineEdit(this)), YSKur(new QPushButton(this)),
      ProgressBar(new QProgressBar(this)), DBGrid(new QListWidget(this)),
      BtnSec(new QPushButton(this)), BtnVazgec(new QPushButton(this)),
      DBC(new TVestaraDB(QStringLiteral("DBC"), this)) {
    setObjectName(QStringLiteral("FDYSec"));
    setWindowTitle(QStringLiteral("Database Operations"));
    setModal(true);
    const bool turkish = IsTurkishSystem();
    ESQLServerName->setObjectName(QStringLiteral("ESQLServerName"));
    ESQLServerUser->setObjectName(QStringLiteral("ESQLServerUser"));
    ESQLServerPsd->setObjectName(QStringLiteral("ESQLServerPsd"));
    ESQLServerPsd->setEchoMode(QLineEdit::Password);
    RServer->setObjectName(QStringLiteral("RServer"));
    RServer->setText(text(turkish, "Göster", "Show &DBs "));
    lblYeniDBAdi->setObjectName(QStringLiteral("lblYeniDBAdi"));
    lblYeniDBAdi->setText(text(turkish, "Adı", "Name"));
    // The label acts as a hidden button: eventFilter catches its mouse release to run
    // lblYeniDBAdiClick.
    lblYeniDBAdi->installEventFilter(this);
    EDBName->setObjectName(QStringLiteral("EDBName"));
    YSKur->setObjectName(QStringLiteral("YSKur"));
    YSKur->setText(QStringLiteral("Create"));
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Four steps are allowed, but only 0, 1 (before CreateDatabase) and the maximum (after it) are
    // ever set here.
    ProgressBar->setRange(0, 4);
    ProgressBar->setValue(0);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    BtnSec->setObjectName(QStringLiteral("BtnSec"));
    BtnSec->setText(text(turkish, "&Seç", "&Select"));
    BtnVazgec->setObjectName(QStringLiteral("BtnVazgec"));
    BtnVazgec->setText(text(turkish, "&Vazgeç", "&Cancel"));
    // No button is auto-default, so Return in the server name box triggers only its returnPressed
    // connection, not a button press.
    for (QPushButton* button : {RServer, YSKur, BtnSec, BtnVazgec})
        button->setAutoDefault(false);

    auto* server = new QGroupBox(QStringLiteral("MS SQL Server Params"), this);
    auto* serverForm = new QFormLayout(server);
    serverForm->addRow(text(turkish, "SQL Server Adı", "SQL Server Name"), ESQLServerName);
    serverForm->addRow(text(turkish, "SQL Kullanıcı Adı", "SQL User Name"), ESQLServerUser);
    serverForm->addRow(text(turkish, "SQL Kullanıcı Şifresi", "SQL User Password"), ESQLServerPsd);
    serverForm->addRow(QString(), RServer);
    auto* create =
        new QGroupBox(text(turkish, "Yeni bir veritabanı yarat", "Create A New Database"), this);
    auto* createRow = new QHBoxLayout(create);
    createRow->addWidget(lblYeniDBAdi);
    createRow->addWidget(EDBName, 1);
    createRow->addWidget(YSKur);
    auto* createBox = new QVBoxLayout;
    createBox->addWidget(create);
    createBox->addWidget(ProgressBar);
    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(server);
    left->addLayout(createBox);
    left->addStretch(1);
    top->addLayout(left, 1);
    top->addWidget(DBGrid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BtnSec);
    buttons->addWidget(BtnVazgec);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);
    resize(620, 360);

    connect(RServer, &QPushButton::clicked, this, [this] { RunEvent([this] { RServerClick(); }); });
    connect(ESQLServerName, &QLineEdit::returnPressed, this,
            [this] { RunEvent([this] { RServerClick(); }); });
    connect(BtnSec, &QPushButton::clicked, this, [this] { RunEvent([this] { BtnSecClick(); }); });
    connect(YSKur, &QPushButton::clicked, this, [this] { RunEvent([this] { YSKurClick(); }); });
    connect(BtnVazgec, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

TFDYSec::~TFDYSec() {
    DBC->Close();
}

void TFDYSec::FormShow() {
    LoadConnectionSettings();
    const ConnectionSettings& settings = CurrentConnectionSettings();
    ESQLServerName->setText(settings.serverName);
    ESQLServerUser->setText(settings.loginName);
    ESQLServerPsd->setText(settings.password);
    if (ESQLServerName->text().isEmpty())
        ESQLServerName->setFocus();
}

bool TFDYSec::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblYeniDBAdi && event->type() == QEvent::MouseButtonRelease) {
        RunEvent([this] { lblYeniDBAdiClick(); });
        // Returning true consumes the release; every other event passes to the base filter.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFDYSec::RServerClick() {
    if (ESQLServerName->text().trimmed().isEmpty()) {
        ESQLServerName->setFocus();
        ShowInfoMessage(message("Lütfen SQL Server Adını veya IP Adresini Giriniz",
                                "Please Enter Server Name or IP Address"));
    }
    if (ESQLServerUser->text().trimmed().isEmpty()) {
        ESQLServerUser->setFocus();
        ShowErrorMessage(message("Lütfen SQL Server Kullanıcı Kodunu ve Şifresini Giriniz.",
                                 "Please Enter SQL User Name and Password"));
    }
    // Each listing starts over: the old connection is closed, the list emptied and listOpened_
    // reset, so a failed query leaves an empty list marked unopened.
    DBC->Close();
    DBGrid->clear();
    listOpened_ = false;
    DBC->OdbcDriver = CurrentConnectionSettings().odbcDriver;
    // The string always opens master. The server and login are trimmed, while the password goes
    // untrimmed through PasswordClause.
    DBC->ConnectionString =
        QStringLiteral("Provider=SQLOLEDB;User ID=") + ESQLServerUser->text().trimmed() +
        PasswordClause(ESQLServerPsd->text()) + QStringLiteral("Initial Catalog=master;") +
        QStringLiteral("Data Source=") + ESQLServerName->text().trimmed();
    try {
        // dbid>4 leaves out the databases with ids 1 to 4, and TOP 1000 caps the list at that many
        // rows.
        const db::Result databases =
            DBC->Query(QStringLiteral("SELECT TOP 1000 name FROM sysdatabases WHERE dbid>4 "));
        for (int row = 0; row < databases.rowCount(); ++row)
            DBGrid->addItem(databases.value(row, 0).toString());
        listOpened_ = true;
    } catch (const std::exception& error) {
        DBC->Close();
        ShowInfoMessage(QString::fromUtf8(error.what()));
        return;
    }
    const QString current =
        ReadDatabaseIni(ServerSection, QStringLiteral("Database Name"), QStringLiteral("SERVER"));
    // The stored database name (default "SERVER") is matched case-insensitively by
    // MatchFixedString. When it is absent the first row is selected, or none when the list is
    // empty, since item(0) is then null.
    const QList<QListWidgetItem*> found = DBGrid->findItems(current, Qt::MatchFixedString);
    DBGrid->setCurrentItem(found.isEmpty() ? DBGrid->item(0) : found.first());
    DBGrid->setFocus();
}

void TFDYSec::lblYeniDBAdiClick() {
    if (Session().UserLevel < HighestRightsLevel)
        ShowErrorMessage(QStringLiteral("Bu İşlemi Yapmak İçin Yetkiniz Yok !"));
    const std::optional<QString> encoded = UiHost::current().inputBox(
        QStringLiteral("Decode Edilecek"), QStringLiteral("Sifre"), QString(), true);
    if (encoded)
        ShowInfoMessage(DecodePassword(*encoded));
}

void TFDYSec::writeServerSettings() {
    // Marks the workstation as using the server database kind, then stores the server name and
    // login trimmed and the password only through EncodePassword. The database name itself is
    // written by the callers.
    WriteDatabaseIni(QStringLiteral("Database"), QStringLiteral("SQL Server 2000"),
                     QStringLiteral("1"));
    WriteDatabaseIni(ServerSection, QStringLiteral("Server Name"),
                     ESQLServerName->text().trimmed());
    WriteDatabaseIni(ServerSection, QStringLiteral("Pswd Encrypted"),
                     EncodePassword(ESQLServerPsd->text()));
    WriteDatabaseIni(ServerSection, QStringLiteral("Login Name"), ESQLServerUser->text().trimmed());
}

void TFDYSec::BtnSecClick() {
    if (ESQLServerName->text().trimmed().isEmpty())
        ShowErrorMessage(Translate(QStringLiteral("Önce Server Adını Yazınız"), TextKind::Message));
    if (ESQLServerUser->text().trimmed().isEmpty())
        ShowErrorMessage(Translate(QStringLiteral("Önce User Adını Yazınız"), TextKind::Message));
    if (!listOpened_ || !DBGrid->currentItem())
        ShowErrorMessage(Translate(QStringLiteral("Önce Databaseleri Seçiniz"), TextKind::Message));
    const QString name = DBGrid->currentItem()->text();
    // Nothing changes unless the operator confirms; the prompt joins the chosen name and the
    // warning with a carriage return.
    if (!AskYesNoCancel(
            Translate(QStringLiteral("Açılıştaki Varsayılan Olarak Seçilen Şirket : ")) + name +
            QStringLiteral("\r") +
            Translate(QStringLiteral("Tüm Kullanıcılar Sisteme Tekrar Girdiğinde Bu Şirkette "
                                     "Çalışacaklar ! Emin misiniz ?"))))
        return;
    // FSDM may be null; when present, its main connection is closed before the settings it uses
    // are rewritten.
    if (FSDM)
        FSDM->DB->Close();
    writeServerSettings();
    WriteDatabaseIni(ServerSection, QStringLiteral("Database Name"), name);
    // Logs the change with the current user, or an empty user without FSDM, e.g. "ADMIN Db:SALES
    // Degistirdi.".
    AppendActionFile(QStringLiteral("Sistem.Act"), (FSDM ? FSDM->User : QString()) +
                                                       QStringLiteral(" Db:") + name +
                                                       QStringLiteral(" Degistirdi."));
    ParamCacheClear();
    ConnectionSettings& settings = CurrentConnectionSettings();
    // Empties the cached connection fields before LoadConnectionSettings reads the settings again.
    settings.explicitConnectionString.clear();
    settings.selectedDatabase.clear();
    settings.serverName.clear();
    LoadConnectionSettings();
    // The dialog is accepted before the user check, so a login form opened by checkSignedInUser
    // appears after this dialog has closed.
    accept();
    checkSignedInUser(false);
}

bool TFDYSec::IsValidDatabaseName(const QString& name) {
    // Example: "Sales_2" and "ab-c" match, while "a b", "a;b", an empty name or 129 characters do
    // not. \p{L} and \p{N} admit letters and digits of any script.
    static const QRegularExpression allowed(QStringLiteral("^[\\p{L}\\p{N}_-]{1,128}$"));
    return allowed.match(name).hasMatch();
}

bool TFDYSec::listed(const QString& name) const {
    for (int row = 0; row < DBGrid->count(); ++row) {
        if (DBGrid->item(row)->text().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TFDYSec::YSKurClick() {
    // Create relists first, so the name is compared with the server's current databases; a failed
    // connection ends the handler here.
    RServerClick();
    if (!DBC->Connected())
        return;
    const QString name = EDBName->text().trimmed();
    if (name.isEmpty()) {
        EDBName->setFocus();
        ShowErrorMessage(
            Translate(QStringLiteral("Please Enter New Database Name"), TextKind::Message));
    }
    if (listed(name)) {
        EDBName->clear();
        EDBName->setFocus();
        ShowErrorMessage(
            Translate(QStringLiteral("Please Enter A Different Database Name"), TextKind::Message));
    }
    if (!IsValidDatabaseName(name)) {
        EDBName->setFocus();
        ShowErrorMessage(QStringLiteral("Geçersiz veritabanı adı: ") + name);
    }
    if (FSDM)
        FSDM->DB->Close();
    // Unlike Select, Create writes no database name here and keeps the explicit connection string
    // and selected database; only the server name is emptied before reloading.
    writeServerSettings();
    ParamCacheClear();
    ConnectionSettings& settings = CurrentConnectionSettings();
    settings.serverName.clear();
    LoadConnectionSettings();
    ProgressBar->setValue(1);
    // On failure the bar stays at 1 and the dialog stays open, with the settings already
    // rewritten.
    if (!CreateDatabase(name))
        return;
    ProgressBar->setValue(ProgressBar->maximum());
    if (FSDM)
        FSDM->DatabaseGenelBakimYapilmali = true;
    accept();
    checkSignedInUser(true);
}

void TFDYSec::checkSignedInUser(bool onlyWithUser) {
    // Select checks even without a signed-in user, while Create (onlyWithUser true) skips the
    // check when no user is set; a null FSDM skips both.
    if (!FSDM || (onlyWithUser && FSDM->User.isEmpty()))
        return;
    // The user must exist in the current database with the same password or a NULL one. The found
    // row is then read from FSDM->qRapor.
    if (HasRows(QStringLiteral("SELECT * FROM [USER] WHERE KODU=") + SqlQuote(FSDM->User) +
                QStringLiteral(" AND (SIFRESI=") + SqlQuote(FSDM->UserSifre) +
                QStringLiteral(" OR SIFRESI IS NULL)"))) {
        TDDSet* row = FSDM->qRapor;
        const QString group = row->FieldByName(QStringLiteral("GRUBU"))->AsString();
        FSDM->UserG = group.isEmpty() ? FSDM->User : group;
        FSDM->UserName = row->FieldByName(QStringLiteral("ADI"))->AsString();
        Session().UserLevel = int(row->FieldByName(QStringLiteral("YETKISI"))->AsInteger());
        return;
    }
    TFLogin2* login = nullptr;
    // Without a matching user, the second login form opens modally.
    ShowModalForm(login, 0, 0);
}
