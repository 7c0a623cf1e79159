/*
 * Sets up the dictionary editor over LANGDICT, ordered by TR, in FSDM's setup database when FSDM
 * exists. Only modify and delete are allowed, with the id, a read-only type, the read-only Turkish
 * text and an editable column named after the language. OpenLanguageDictionary opens it filtered
 * to rows without an application name, and does nothing when called from the editor itself.
 */
#include "ui/TFLangDict.h"

#include "data/TDDSet.h"
#include "data/TFSDM.h"

namespace {
// Rows of another program of the family keep their own application name.
const QString ThisProgramsRows = QStringLiteral("(APPNAME = '' OR APPNAME IS NULL)");
} // namespace

TFLangDict::TFLangDict(const QString& language, QWidget* parent)
    : TFStdDev(parent), language_(language) {
    setWindowTitle(QStringLiteral("Dil Sözlüğü"));
    tDBG->eTableName = QStringLiteral("LANGDICT");
    tDBG->eOrder = QStringLiteral("TR");
    tDBG->eAllowedUpdateKinds = TDDSet::UpdateKinds(TDDSet::ukModify) | TDDSet::ukDelete;
    if (FSDM)
        tDBG->Connection = FSDM->DBSetup;
    DatasetField* id = tDBG->AddField(QStringLiteral("LANGDICTID"), FieldType::AutoInc);
    id->DisplayLabel = QStringLiteral("Sıra No");
    DatasetField* type = tDBG->AddField(QStringLiteral("TYPE"), FieldType::Integer);
    type->DisplayLabel = QStringLiteral("Tip");
    type->ReadOnly = true;
    DatasetField* source = tDBG->AddField(QStringLiteral("TR"), FieldType::WideString, 400);
    source->DisplayLabel = QStringLiteral("Türkçe");
    source->ReadOnly = true;
    // The language code serves as both the column name and its caption, e.g. "EN".
    tDBG->AddField(language_, FieldType::WideString, 500)->DisplayLabel = language_;
}

void OpenLanguageDictionary(QWidget* parent, const QString& language) {
    if (qobject_cast<TFLangDict*>(parent))
        return;
    TFLangDict* editor = nullptr;
    OpenForm(editor, 0, 0, true, ThisProgramsRows, language, parent);
}
