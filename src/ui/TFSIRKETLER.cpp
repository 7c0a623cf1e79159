/*
 * Sets up the standard list form over SIRKETLER in the setup database, with three list columns,
 * two record editors and a menu command that builds a connection string. The menu command calls
 * whatever AskConnectionString holds, writes the result into the current row and saves it through
 * the base form's PostList. tDBGBeforePost then rewrites any non-blank connection string through
 * StorableConnectionString before the row is stored.
 */
#include "ui/TFSIRKETLER.h"

#include "data/ConnectionSettings.h"
#include "data/Messages.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "data/Translate.h"
#include "ui/ConnectionStringDialog.h"

#include <QAction>
#include <QMenu>

TFSIRKETLER::TFSIRKETLER(QWidget* parent) : TFStdDev(parent) {
    setWindowTitle(QStringLiteral("Şirket Tanımları"));
    tDBG->eTableName = QStringLiteral("SIRKETLER");
    // Without FSDM the list dataset is left without a connection here.
    if (FSDM)
        tDBG->Connection = FSDM->DBSetup;
    AddListFields({
        {"SIRKETID", FieldType::AutoInc, 0, "SIRKETID"},
        {"SIRKETADI", FieldType::WideString, 50, "Şirket Adı"},
        {"SIRKETCS", FieldType::WideString, 500, "Bağlantı Dizesi"},
    });
    AddRecordEditor(QStringLiteral("SIRKETADI"), QStringLiteral("Şirket Adı"));
    AddRecordEditor(QStringLiteral("SIRKETCS"), QStringLiteral("Bağlantı Dizesi"), true);
    // The default builder runs a ConnectionStringDialog parented to this form. Because it is a
    // plain member, it can be swapped after construction.
    AskConnectionString = [this](const QString& caption, const QString& initial) {
        ConnectionStringDialog dialog(caption, initial, this);
        return dialog.ask();
    };
    // The item is appended to StdMenu after the base items. Its menu right therefore comes from
    // its position, which the base rights check maps to code "9".
    QAction* define = StdMenu->addAction(QStringLiteral("Bağlantı Sözdizesi Tanımla"));
    define->setObjectName(QStringLiteral("mnuBaglantiSozdizesi"));
    connect(define, &QAction::triggered, this,
            [this] { runCommand([this] { BaglantiSozdizesiTanimla(); }); });
}

void TFSIRKETLER::BaglantiSozdizesiTanimla() {
    if (!tDBG->Active() || tDBG->IsEmpty())
        ShowErrorMessage(QStringLiteral("Önce Şirket Kaydı Oluşturunuz"));
    // The row's current SIRKETCS is the dialog's starting text. A cancelled or empty result
    // returns before anything is changed.
    const std::optional<QString> built =
        AskConnectionString(Translate(QStringLiteral("Veri Baglantisi")),
                            tDBG->FieldByName(QStringLiteral("SIRKETCS"))->AsString());
    if (!built || built->isEmpty())
        return;
    const QString company = tDBG->FieldByName(QStringLiteral("SIRKETADI"))->AsString();
    if (!ConfirmMessage(company +
                        QStringLiteral(" Adlı Şirketin Bağlantı Bilgisi Kaydedilsin mi ?")))
        return;
    // Only a browsing row is put into Edit; a row already in Insert or Edit keeps its state. The
    // value is then posted at once.
    if (tDBG->state() == TDDSet::State::Browse)
        tDBG->Edit();
    tDBG->FieldByName(QStringLiteral("SIRKETCS"))->SetValue(*built);
    PostList();
}

// The base checks run first. A string that is blank after trimming is stored as typed; any other
// string is stored in its storable form.
void TFSIRKETLER::tDBGBeforePost() {
    TFStdDev::tDBGBeforePost();
    DatasetField* connection = tDBG->FieldByName(QStringLiteral("SIRKETCS"));
    if (!connection->AsString().trimmed().isEmpty())
        connection->SetValue(StorableConnectionString(connection->AsString()));
}
