/*
 * Shows and edits the CONFIG parameter rows through the standard list form while keeping the
 * parameter cache in step. After each posted row, its section, key and value go to ParamCacheAdd.
 * Closing the form clears the cache once the base close has run. OpenConfigurationEditor asks for
 * the system password first, then opens the editor filtered to this program's rows of the section
 * "Turnike".
 */
#include "ui/TFConfig.h"

#include "data/Globals.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"
#include "ui/FormOpening.h"

#include <QHBoxLayout>
#include <QLabel>

TFConfig::TFConfig(QWidget* parent) : TFStdDev(parent), LDB(new QLabel(GBAlt)) {
    setWindowTitle(QStringLiteral("Konfigürasyon Tablosu"));
    tDBG->eTableName = QStringLiteral("CONFIG");
    AddListFields({
        {"CONFIGID", FieldType::AutoInc, 0, "Config ID"},
        {"PROGNAME", FieldType::WideString, 50, "Program Adı"},
        {"SECTIONSTR", FieldType::WideString, 200, "Bölüm"},
        {"KEYNAME", FieldType::WideString, 200, "Parametre Adı"},
        {"VALUESTR", FieldType::WideString, 200, "Değeri"},
    });
    LDB->setObjectName(QStringLiteral("LDB"));
    GBAlt->layout()->addWidget(LDB);
}

void TFConfig::FormShow() {
    TFStdDev::FormShow();
    // The label shows the default database of the list's own connection when one is set, otherwise
    // that of FSDM's main connection.
    TVestaraDB* connection = tDBG->Connection ? tDBG->Connection : FSDM->DB;
    LDB->setText(connection->DefaultDatabase());
}

void TFConfig::tDBGAfterPost() {
    TFStdDev::tDBGAfterPost();
    ParamCacheAdd(tDBG->FieldByName(QStringLiteral("SECTIONSTR"))->AsString(),
                  tDBG->FieldByName(QStringLiteral("KEYNAME"))->AsString(),
                  tDBG->FieldByName(QStringLiteral("VALUESTR"))->AsString());
}

void TFConfig::FormClose() {
    TFStdDev::FormClose();
    ParamCacheClear();
}

void OpenConfigurationEditor(QWidget* parent) {
    if (!AskSystemPassword())
        return;
    TFConfig* editor = nullptr;
    OpenForm(editor, 0, 0, true,
             QStringLiteral("PROGNAME=") + SqlQuote(ProgramCode) +
                 QStringLiteral(" AND SECTIONSTR=") + SqlQuote(QStringLiteral("Turnike")),
             parent);
}
