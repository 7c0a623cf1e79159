/*
 * Reads, creates and updates the per-form row of table FORMLAR and locates the form's layout
 * files. Reading opens a dataset on a SELECT of the upper-cased form name, and definitionOf copies
 * its columns into a FormDefinition by walking three tables of member pointers. Inserting appends
 * to that same dataset and posts it, while size, required fields and deletion run direct SQL.
 * Required fields and label overrides are stored as delimited text and split back here.
 */
#include "ui/FormDefinitions.h"

#include "data/Globals.h"
#include "data/ParamStore.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TDDSet.h"
#include "data/TFSDM.h"

#include <QDir>
#include <memory>
#include <utility>

namespace {

// Character limits for EFILTER, ECOLUMNS and EORDER; longer input is cut, not rejected.
constexpr int StoredFilterLength = 150;
constexpr int StoredColumnsLength = 100;
constexpr int StoredOrderLength = 15;

// Names are stored and looked up upper-cased, so the caller's letter case does not matter.
QString selectRow(const QString& formName) {
    return QStringLiteral("SELECT * FROM FORMLAR WITH(NOLOCK) WHERE FORMADI=") +
           SqlQuote(formName.toUpper());
}

// The columns of a definitions row, by how they are read: as text, as a whole number, and as
// a flag (1 is true). A column the row lacks, or NULL, reads as empty, 0 or false.
constexpr std::pair<QString FormDefinition::*, const char*> TextColumns[] = {
    {&FormDefinition::caption, "CAPTION"},
    {&FormDefinition::lBaslik, "LBASLIK"},
    {&FormDefinition::kBaslik, "KBASLIK"},
    {&FormDefinition::dBaslik, "DBASLIK"},
    {&FormDefinition::tarihAlani, "TARIHALANI"},
    {&FormDefinition::detayTablo, "DETAYTABLO"},
    {&FormDefinition::detayKey, "DETAYKEY"},
    {&FormDefinition::masterKey, "MASTERKEY"},
    {&FormDefinition::tabAlan, "TABALAN"},
    {&FormDefinition::tabSql, "TABSQL"},
    {&FormDefinition::tabs, "TABS"},
    {&FormDefinition::zorunluAlan, "ZORUNLUALAN"},
    {&FormDefinition::etiketler, "ETIKETLER"},
};
constexpr std::pair<int FormDefinition::*, const char*> NumberColumns[] = {
    {&FormDefinition::wState, "WSTATE"},
    {&FormDefinition::width, "WIDTH"},
    {&FormDefinition::height, "HEIGHT"},
    {&FormDefinition::maxKayit, "MAXKAYIT"},
    {&FormDefinition::tarihAraligi, "TARIHARALIGI"},
    {&FormDefinition::tabGenislik, "TABGENISLIK"},
};
constexpr std::pair<bool FormDefinition::*, const char*> FlagColumns[] = {
    {&FormDefinition::lGiris, "LGIRIS"},
    {&FormDefinition::dGiris, "DGIRIS"},
    {&FormDefinition::kayitSayfasiAktif, "KAYITSAYFASIAKTIF"},
};

const DatasetField* column(const TDDSet& row, const char* name) {
    return row.FindField(QLatin1String(name));
}

QString text(const TDDSet& row, const char* name) {
    const DatasetField* field = column(row, name);
    return field ? field->AsString() : QString();
}

int number(const TDDSet& row, const char* name) {
    const DatasetField* field = column(row, name);
    return field ? int(field->AsInteger()) : 0;
}

FormDefinition definitionOf(const TDDSet& row) {
    FormDefinition d;
    for (const auto& [member, name] : TextColumns)
        d.*member = text(row, name);
    for (const auto& [member, name] : NumberColumns)
        d.*member = number(row, name);
    for (const auto& [member, name] : FlagColumns)
        d.*member = number(row, name) == 1;
    // A row from before the column existed, or a NULL, keeps the form's design on.
    const DatasetField* design = column(row, "TASARIMAKTIF");
    // The null checks come first, so only a present non-NULL value other than 1 turns design off.
    d.tasarimAktif = !design || design->IsNull() || number(row, "TASARIMAKTIF") == 1;
    return d;
}

std::unique_ptr<TDDSet> definitionQuery(const QString& formName) {
    auto query = std::make_unique<TDDSet>();
    query->setObjectName(QStringLiteral("qForm"));
    query->CommandText = selectRow(formName);
    query->eNotClrCT = true;
    query->Open();
    return query;
}

void set(TDDSet& row, const char* name, const QVariant& value) {
    row.FieldByName(QLatin1String(name))->SetValue(value);
}

QString orCaption(const QString& title, const QString& caption) {
    return title.isEmpty() ? caption : title;
}

} // namespace

std::optional<FormDefinition> ReadFormDefinition(const QString& formName) {
    const std::unique_ptr<TDDSet> row = definitionQuery(formName);
    if (row->IsEmpty())
        return std::nullopt;
    return definitionOf(*row);
}

void InsertFormDefinition(const QString& formName, const NewFormDefinition& definition) {
    // QString::toInt gives 0 when the stored parameter is not a number, so MAXKAYIT is then 0.
    const QString recordLimit =
        ReadParam(QStringLiteral("DataSet"), QStringLiteral("Listelerde Std Kayit Sayisi"),
                  QStringLiteral("1000"));
    const std::unique_ptr<TDDSet> row = definitionQuery(formName);
    // Appends to the dataset opened for this name without checking for an existing row;
    // ReadOrCreateFormDefinition reads first.
    row->Append();
    set(*row, "FORMADI", formName.toUpper());
    set(*row, "TASARIMAKTIF", 1);
    set(*row, "CAPTION", definition.caption);
    set(*row, "WSTATE", definition.maximized ? 2 : 0);
    set(*row, "MAXKAYIT", recordLimit.toInt());
    set(*row, "LBASLIK", definition.caption);
    set(*row, "KBASLIK", orCaption(definition.recordTitle, definition.caption));
    set(*row, "DBASLIK", orCaption(definition.detailTitle, definition.caption));
    set(*row, "LGIRIS", definition.listEditing ? 1 : 0);
    set(*row, "DGIRIS", definition.detailEditing ? 1 : 0);
    set(*row, "ETABLENAME", definition.tableName);
    set(*row, "EFILTER", definition.filter.left(StoredFilterLength));
    set(*row, "ECOLUMNS", definition.columns.left(StoredColumnsLength));
    set(*row, "EORDER", definition.order.left(StoredOrderLength));
    set(*row, "WIDTH", definition.width);
    set(*row, "HEIGHT", definition.height);
    set(*row, "TARIHALANI", definition.dateField);
    set(*row, "TARIHARALIGI", definition.dateRange);
    row->Post();
}

std::optional<FormDefinition> ReadOrCreateFormDefinition(const QString& formName,
                                                         const NewFormDefinition& definition) {
    if (std::optional<FormDefinition> existing = ReadFormDefinition(formName))
        return existing;
    InsertFormDefinition(formName, definition);
    // Reads back so the result reflects the stored row; nothing comes back when the insert left no
    // row.
    return ReadFormDefinition(formName);
}

void WriteRequiredFields(const QString& formName, const QStringList& fieldNames) {
    QString text;
    for (const QString& name : fieldNames)
        text += name + QLatin1Char(',');
    RunSql(QStringLiteral("UPDATE FORMLAR SET ZORUNLUALAN=") + SqlQuote(text) +
           QStringLiteral(" WHERE FORMADI=") + SqlQuote(formName.toUpper()));
}

void WriteFormSize(const QString& formName, int wState, int width, int height) {
    RunSql(QStringLiteral("UPDATE FORMLAR SET WSTATE=%1, WIDTH=%2, HEIGHT=%3 WHERE FORMADI=")
               .arg(wState)
               .arg(width)
               .arg(height) +
           SqlQuote(formName.toUpper()));
}

void DeleteFormDefinition(const QString& formName) {
    RunSql(QStringLiteral("DELETE FROM FORMDETAY WHERE FORMADI=") + SqlQuote(formName.toUpper()));
    RunSql(QStringLiteral("DELETE FROM FORMLAR WHERE FORMADI=") + SqlQuote(formName.toUpper()));
}

QStringList RequiredFieldNames(const QString& zorunluAlan) {
    QStringList names;
    for (const QString& part : zorunluAlan.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Blank parts are dropped, so "A, ,B" gives A and B.
        if (!part.trimmed().isEmpty())
            names << part.trimmed();
    }
    return names;
}

QList<std::pair<QString, QString>> LabelOverrides(const QString& etiketler) {
    QList<std::pair<QString, QString>> pairs;
    for (const QString& pair : etiketler.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // indexOf is -1 without "=" and 0 for a leading "=", so both are skipped. Splitting is at
        // the first "=": "lbl= A=B " gives key lbl and text " A=B ", whose blanks are kept.
        if (equals > 0)
            pairs.append({pair.left(equals).trimmed(), pair.mid(equals + 1)});
    }
    return pairs;
}

LayoutFiles LayoutFilesOf(const QString& formName, const QString& userCode) {
    // Any stored value other than "1" puts the files directly in Tnm; a missing parameter defaults
    // to per-user folders.
    const bool perUser = ReadParam(QStringLiteral("Formlar"),
                                   QStringLiteral("Kolon Dizaynlari Kullaniciya Gore Degissin"),
                                   QStringLiteral("1")) == QLatin1String("1");
    QString folder = ProgramPath(QStringLiteral("Tnm"));
    if (perUser) {
        QString user = userCode;
        // Slashes become underscores and "." or ".." become "_", so the user code names one folder
        // directly below Tnm; "a/b" gives Tnm/a_b.
        user.replace(QLatin1Char('/'), QLatin1Char('_'))
            .replace(QLatin1Char('\\'), QLatin1Char('_'));
        if (user == QLatin1String("..") || user == QLatin1String("."))
            user = QStringLiteral("_");
        folder = QDir(folder).filePath(user);
    }
    return {QDir(folder).filePath(formName + QStringLiteral(".tnm")),
            QDir(folder).filePath(formName + QStringLiteral("2.tnm"))};
}
