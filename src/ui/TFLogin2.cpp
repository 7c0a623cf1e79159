/*
 * Adds a company chooser to the login dialog, filled from the setup database's SIRKETLER table. On
 * the first show it opens the company list and shows or hides the chooser according to a station
 * parameter. If the list cannot be opened, it creates the table and seeds it with one row for the
 * current database. OK is rewired so that a chosen company with a stored connection string
 * reconnects the main database before the base login runs. "Tanımla" opens the company definitions
 * form and then rereads the list.
 */
#include "ui/TFLogin2.h"

#include "access/Session.h"
#include "data/ConnectionSettings.h"
#include "data/Messages.h"
#include "data/ParamStore.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "ui/FormOpening.h"
#include "ui/TFSIRKETLER.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TFLogin2::TFLogin2(QWidget* parent)
    : TFLogin(parent), SBTanimla(new QPushButton(QStringLiteral("&Tanımla"), this)),
      lblSIRKET(new QLabel(QStringLiteral("Şirket"), this)), DBLSIRKET(new QComboBox(this)),
      tSIRKETLER(new TDDSet(this)) {
    setObjectName(QStringLiteral("FLogin2"));
    setWindowTitle(QStringLiteral("Login"));
    SBTanimla->setObjectName(QStringLiteral("SBTanimla"));
    SBTanimla->setAutoDefault(false);
    lblSIRKET->setObjectName(QStringLiteral("lblSIRKET"));
    DBLSIRKET->setObjectName(QStringLiteral("DBLSIRKET"));
    DBLSIRKET->setToolTip(QStringLiteral("Çalışılacak Şirket"));
    tSIRKETLER->setObjectName(QStringLiteral("tSIRKETLER"));
    tSIRKETLER->CommandText = QStringLiteral("SELECT  * FROM [SIRKETLER]");
    tSIRKETLER->eNotClrCT = true;
    // Without FSDM the company dataset gets no connection here.
    if (FSDM)
        tSIRKETLER->Connection = FSDM->DBSetup;

    // The company row goes above the buttons.
    auto* grid = static_cast<QGridLayout*>(layout());
    // The base dialog's grid holds its button row at row 3, column 0. It is lifted out, the
    // company label and chooser take row 3, and the buttons go back in at row 4 spanning both
    // columns. This depends on the base layout keeping that shape.
    QLayoutItem* buttons = grid->itemAtPosition(3, 0);
    grid->removeItem(buttons);
    grid->addWidget(lblSIRKET, 3, 0);
    auto* company = new QHBoxLayout;
    company->addWidget(DBLSIRKET, 1);
    company->addWidget(SBTanimla);
    grid->addLayout(company, 3, 1);
    grid->addItem(buttons, 4, 0, 1, 2);

    // Drops every connection from BtnOk to this dialog, so the base OK handler no longer runs on
    // its own. BtnOk2Click calls it after the database switch, so the login runs exactly once per
    // click.
    disconnect(BtnOk, nullptr, this, nullptr);
    connect(BtnOk, &QPushButton::clicked, this, [this] { RunEvent([this] { BtnOk2Click(); }); });
    connect(SBTanimla, &QPushButton::clicked, this,
            [this] { RunEvent([this] { SBTanimlaClick(); }); });
}

void TFLogin2::showEvent(QShowEvent* event) {
    // std::exchange returns the old flag, so the company list is loaded and the chooser's
    // visibility decided only on the first show. Later shows just pass through to the base and
    // raise the dialog.
    if (!std::exchange(shown_, true)) {
        RunEvent([this] { openCompanies(); });
        // The default "1" keeps the chooser visible when the station has no value for this
        // parameter.
        const bool choose =
            ReadStationParam(QStringLiteral("LOGIN"), QStringLiteral("LOGINDE SIRKET SECIMI AKTIF"),
                             QStringLiteral("1")) == QLatin1String("1");
        lblSIRKET->setVisible(choose);
        DBLSIRKET->setVisible(choose);
    }
    TFLogin::showEvent(event);
    raise();
}

// The dataset is closed first so reopening rereads rows that the definitions form may have added
// or renamed.
void TFLogin2::openCompanies() {
    tSIRKETLER->Close();
    // An Open failing with db::Error is taken as a missing table: the table is created and Open is
    // tried once more. An error from that second Open propagates to the caller.
    try {
        tSIRKETLER->Open();
    } catch (const db::Error&) {
        createCompanyTable();
        tSIRKETLER->Open();
    }
    fillCompanyList();
}

// Errors while creating or seeding the table are only shown as a message. The second Open in
// openCompanies then decides whether the list is usable.
void TFLogin2::createCompanyTable() {
    try {
        FSDM->DBSetup->Execute(QStringLiteral(
            " CREATE TABLE [dbo].[SIRKETLER] ( \t[SIRKETID] [int] IDENTITY(1,1) NOT NULL,\t"
            "[SIRKETADI] [nvarchar](50) NULL,        \t[SIRKETCS] [nvarchar](500) NULL,         "
            ") ON [PRIMARY] "));
        // The seed row names the current default database and stores its connection string after
        // StorableConnectionString, the same form that TFSIRKETLER stores on save.
        FSDM->DBSetup->Execute(
            QStringLiteral("INSERT INTO SIRKETLER (SIRKETADI,SIRKETCS) VALUES (") +
            SqlQuote(FSDM->DB->DefaultDatabase()) + QLatin1Char(',') +
            SqlQuote(StorableConnectionString(FSDM->DB->ConnectionString)) + QLatin1Char(')'));
    } catch (const std::exception& error) {
        ShowInfoMessage(QString::fromUtf8(error.what()));
    }
}

void TFLogin2::fillCompanyList() {
    DBLSIRKET->clear();
    // The leading blank entry with null data means "no company". BtnOk2Click then leaves the
    // current connection untouched.
    DBLSIRKET->addItem(QString(), QVariant());
    for (tSIRKETLER->First(); !tSIRKETLER->Eof(); tSIRKETLER->Next())
        DBLSIRKET->addItem(tSIRKETLER->FieldByName(QStringLiteral("SIRKETADI"))->AsString(),
                           tSIRKETLER->FieldByName(QStringLiteral("SIRKETID"))->Value());
}

void TFLogin2::BtnOk2Click() {
    const QVariant chosen = DBLSIRKET->currentData();
    // Locate moves tSIRKETLER onto the chosen row, so the FieldByName below reads that company's
    // string. If no row is found, or the dataset is closed, the login runs on the current
    // connection.
    if (!chosen.isNull() && tSIRKETLER->Active() &&
        tSIRKETLER->Locate(QStringLiteral("SIRKETID"), chosen)) {
        const QString stored = tSIRKETLER->FieldByName(QStringLiteral("SIRKETCS"))->AsString();
        if (!stored.trimmed().isEmpty()) {
            // A blank stored string is skipped. Otherwise the string becomes the session's
            // explicit connection string, and the main connection is closed, cleared and reopened
            // so the login below runs against the chosen company's database.
            CurrentConnectionSettings().explicitConnectionString = CompanyConnectionString(stored);
            FSDM->DB->Close();
            FSDM->DB->ConnectionString.clear();
            FSDM->DB->Open();
        }
    }
    BtnOkClick();
}

// These session values are set before the definitions form opens and are left as they are
// afterwards. The list is reread once the form returns so that new or renamed companies appear.
void TFLogin2::SBTanimlaClick() {
    Session().UserLevel = 7;
    FSDM->User = QStringLiteral("S");
    FSDM->UserID = QStringLiteral("0");
    TFSIRKETLER* companies = nullptr;
    OpenForm(companies, 0, 0, true, QString(), this);
    openCompanies();
}
