// TDDSet: the audit trail, schema healing, counters, translations, default values, the
// invalid-data listing, and the cached-update bookkeeping TDDTransaction drives.
#include "data/TDDSet.h"

#include "data/Clock.h"
#include "data/DatasetSql.h"
#include "data/Messages.h"
#include "data/SqlHelpers.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"
#include "data/TVestaraDB.h"
#include "data/Translate.h"
#include "db/Error.h"

#include <QLocale>

namespace {

// The monitor is a function-local static, so it exists before first use. While it is empty,
// CheckForInvalidData sends nothing.
std::function<void(const QString&)>& sqlMonitor() {
    static std::function<void(const QString&)> monitor;
    return monitor;
}

// The audit row's limits. Content lines are appended only while the collected text is under 1000
// characters, and the change summary keeps its first 100 characters.
constexpr int kContentLimit = 1000;
constexpr int kChangeLimit = 100;

// The connection string decides the dialect. The SQLOLEDB provider, matched in any case, means SQL
// Server; any other string takes the Text, COUNTER and DATEVALUE branches.
bool isSqlServer(const TVestaraDB& connection) {
    return connection.ConnectionString.contains(QLatin1String("Provider=SQLOLEDB"),
                                                Qt::CaseInsensitive);
}

// Values the audit trail never shows, since every user of the front office reads LOG: a
// user's password (SIFRESI, stored in a reversible encoding) and every field of the
// reservations' payment-card table (card number, expiry, holder). An edit or delete of such a
// record is still logged, without these values; blob and memo fields are left out too.
const QStringList kSecretFields = {QStringLiteral("SIFRESI")};
const QString kPaymentCardTable = QStringLiteral("QFO4_REZKREDIKARTI");

// The payment-card test hides every field of that table, whereas a secret name hides only that one
// field, in any table. PlainName strips brackets, so a bracketed table name matches too.
bool auditsValueOf(const QString& table, const DatasetField& field) {
    return !IsBlobField(field.DataType()) &&
           PlainName(table).compare(kPaymentCardTable, Qt::CaseInsensitive) != 0 &&
           !kSecretFields.contains(field.FieldName(), Qt::CaseInsensitive);
}

// Quotes are replaced by spaces rather than escaped, so O'Neil is stored as O Neil. Double quotes
// are blanked only on request: the edit audit asks for it and the delete audit does not.
QString withoutQuotes(QString text, bool doubleQuotesToo) {
    text.replace(QLatin1Char('\''), QLatin1Char(' '));
    if (doubleQuotesToo)
        text.replace(QLatin1Char('"'), QLatin1Char(' '));
    return text;
}

// The column type AlterTable adds for a field class; empty for classes it cannot add.
QString columnTypeFor(const DatasetField& field, bool sqlServer) {
    switch (field.DataType()) {
    case FieldType::Guid:
        return QStringLiteral("uniqueidentifier");
    case FieldType::String:
    case FieldType::WideString:
        // A text column takes the field's declared size. A WideString of size 40 becomes NVarChar
        // (40) on SQL Server and Text (40) otherwise.
        return (sqlServer ? QStringLiteral("NVarChar (") : QStringLiteral("Text (")) +
               QString::number(field.Size()) + QLatin1Char(')');
    case FieldType::Memo:
    case FieldType::WideMemo:
        return sqlServer ? QStringLiteral("NText") : QStringLiteral("Text");
    case FieldType::Blob:
        return sqlServer ? QStringLiteral("IMAGE") : QStringLiteral("Text");
    case FieldType::AutoInc:
        // The identity clause carries NOT NULL, since it is appended straight after the column
        // name in the ADD statement.
        return sqlServer ? QStringLiteral(" INT IDENTITY(1,1) NOT NULL ")
                         : QStringLiteral("COUNTER");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::SmallInt:
        return QStringLiteral("SMALLINT");
    case FieldType::Float:
        return QStringLiteral("FLOAT");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME");
    case FieldType::Boolean:
        return QStringLiteral("BIT");
    case FieldType::FMTBcd:
    case FieldType::BCD:
        return QStringLiteral("DECIMAL(18,2)");
    // Word, LargeInt, Currency and Unknown have no column type here; callers report the field and
    // skip it.
    default:
        return QString();
    }
}

// True when a stored value does not fit the field: a float or integer that does not parse,
// a text longer than the field.
bool doesNotFit(const DatasetField& field, const QVariant& value) {
    // NULL fits every field class.
    if (value.isNull())
        return false;
    bool ok = true;
    if (IsFloatField(field.DataType())) {
        const QString text = value.toString();
        // A float value fits if it parses in C notation or in the current locale's notation.
        text.toDouble(&ok);
        if (!ok)
            QLocale().toDouble(text, &ok);
    } else if (IsIntegerField(field.DataType())) {
        // An integer must parse as a whole number, so "12.0" or "12a" is listed.
        value.toString().toLongLong(&ok);
    } else if (IsTextField(field.DataType())) {
        // Only text length is checked. Memo, date, boolean, GUID and blob values are never listed.
        ok = value.toString().size() <= field.Size();
    }
    return !ok;
}

} // namespace

// Replaces the process-wide monitor; an empty function turns the invalid-data listing off.
void TDDSet::SetSqlMonitor(std::function<void(const QString&)> monitor) {
    sqlMonitor() = std::move(monitor);
}

// ---- Audit trail

void TDDSet::writeEditAudit() {
    // Nothing is logged without a user code, or when no field changed.
    if (Connection->eUserCode.isEmpty())
        return;
    const QStringList changed = changedFieldNames(false);
    if (changed.isEmpty())
        return;
    // Old values come from the current row's stored values, and new values from AsString, which
    // reads the edit buffer while editing. The summary looks like "BP : PRICE:10->12 / ", and
    // hidden fields are left out even when they changed.
    const QVariantList& old = rows_.at(current_).values;
    const QString table = TableNameFind();
    QString change = QStringLiteral("BP : ");
    for (const QString& name : changed) {
        const DatasetField* field = FieldByName(name);
        if (!auditsValueOf(table, *field))
            continue;
        change += name + QLatin1Char(':') +
                  FieldValueText(old.at(field->Index()), field->DataType()) + QStringLiteral("->") +
                  field->AsString() + QStringLiteral(" / ");
    }
    QString content;
    for (const auto& field : fieldSet_.fields) {
        if (!auditsValueOf(table, *field))
            continue;
        // The name is padded to 12 characters, and a changed field shows old and new values, as in
        // "PRICE       : 10\t--> 12".
        QString line = field->FieldName().leftJustified(12, QLatin1Char(' ')) + QLatin1Char(':');
        if (changed.contains(field->FieldName()))
            line += QLatin1Char(' ') + FieldValueText(old.at(field->Index()), field->DataType()) +
                    QStringLiteral("\t-->");
        line += QLatin1Char(' ') + field->AsString();
        // The limit is tested before appending, so the last line added may carry the content past
        // 1000 characters; every later line is dropped.
        if (content.size() < kContentLimit)
            content += line + QLatin1Char('\r');
    }
    // The record number is the first field's text, or empty when the dataset has no fields.
    const QString recordNo = FieldCount() > 0 ? Fields(0)->AsString() : QString();
    // The table name is cut to 15 characters, the record number to 25 and the summary to 100
    // before its quotes are blanked. The national flag makes the change and content literals
    // N-prefixed.
    insertLogRow(QStringLiteral("YENILE"), table.left(15), recordNo.left(25),
                 withoutQuotes(change.left(kChangeLimit), true), withoutQuotes(content, true),
                 true);
}

// Unlike the edit audit, this lists every auditable field with its value only and applies no
// length caps. It keeps double quotes, writes the fixed change text "BD" and uses non-national
// literals.
void TDDSet::writeDeleteAudit() {
    if (Connection->eUserCode.isEmpty())
        return;
    const QString table = TableNameFind();
    QString content;
    for (const auto& field : fieldSet_.fields) {
        if (!auditsValueOf(table, *field))
            continue;
        content += field->FieldName().leftJustified(12, QLatin1Char(' ')) + QStringLiteral(": ") +
                   field->AsString() + QLatin1Char('\r');
    }
    const QString recordNo = FieldCount() > 0 ? Fields(0)->AsString() : QString();
    insertLogRow(QStringLiteral("SIL"), table, recordNo, QStringLiteral("BD"),
                 withoutQuotes(content, false), false);
}

void TDDSet::insertLogRow(const QString& action, const QString& table, const QString& recordNo,
                          const QString& change, const QString& content, bool national) {
    // A single clock reading feeds both the date and the time columns, so the two agree.
    const QDateTime now = Now();
    // SQL Server gets a quoted MM.dd.yyyy date; the other engine gets DATEVALUE over the regional
    // date text.
    const QString day =
        isSqlServer(*Connection)
            ? QLatin1Char('\'') + now.date().toString(QStringLiteral("MM.dd.yyyy")) +
                  QLatin1Char('\'')
            : QStringLiteral("DATEVALUE('") + RegionalDateText(now.date()) + QStringLiteral("')");
    const QString prefix = national ? QStringLiteral("N") : QString();
    // USER and TABLE are bracketed because they are reserved words. The user code is cut to 30
    // characters and the action to 25.
    const QString sql =
        QStringLiteral("INSERT INTO LOG (TARIH,SAAT,[USER],ISLEM,[TABLE],KAYITNO,DEGISIKLIK,"
                       "ICERIK1) VALUES (") +
        day + QLatin1Char(',') + SqlQuote(RegionalTimeText(now.time())) + QLatin1Char(',') +
        SqlQuote(Connection->eUserCode.left(30)) + QLatin1Char(',') + SqlQuote(action.left(25)) +
        QLatin1Char(',') + SqlQuote(table) + QLatin1Char(',') + SqlQuote(recordNo) +
        QLatin1Char(',') + prefix + SqlQuote(change) + QLatin1Char(',') + prefix +
        SqlQuote(content) + QLatin1Char(')');
    // A failed log insert is only shown as a message; the error does not reach the caller.
    try {
        Connection->Execute(sql);
    } catch (const db::Error& error) {
        ShowInfoMessage(QStringLiteral("Log Kaydedilemedi; ") + error.message());
    }
}

// ---- Opening helpers

bool TDDSet::CloseOpen() {
    // With both a filter and a table name set, and eNotClrCT off, CommandText is cleared so Open
    // does not start from the previous command text.
    Close();
    if (!eFilter.isEmpty() && !eTableName.isEmpty() && !eNotClrCT)
        CommandText.clear();
    Open();
    return Active();
}

// Returns false without reopening when the dataset is already active. If Open throws a database
// error, missing columns are added and false is returned. Otherwise text columns narrower than
// their fields are widened and true is returned. Other exceptions propagate.
bool TDDSet::OpenFix() {
    if (Active())
        return false;
    try {
        Open();
    } catch (const db::Error&) {
        AlterTable();
        return false;
    }
    ModifyTable();
    return true;
}

// Signals are blocked during the reopen, so views get a single recordsReset at the end; the
// previous blocking state is restored even if the reopen throws. RecNo is one-based, so being on
// record 7 of a reopened set of 5 rows lands on index 4.
void TDDSet::RefreshWithoutBlink() {
    const int position = RecNo();
    const bool blocked = blockSignals(true);
    try {
        reopenKeepingText();
    } catch (...) {
        blockSignals(blocked);
        throw;
    }
    blockSignals(blocked);
    if (position > 0 && !rows_.empty())
        current_ = std::min(position, RecordCount()) - 1;
    emit recordsReset();
}

// Acts only in browse state on a current record. The row is re-read by its original key values,
// and both its values and its originals are overwritten, so it shows as unchanged.
void TDDSet::RefreshRecord() {
    if (state_ != State::Browse || current_ < 0)
        return;
    Record& record = rows_.at(current_);
    const db::Result fresh =
        connection().Query(QStringLiteral("SELECT * FROM ") + BracketName(writeTable()) +
                           QStringLiteral(" WHERE ") + keyCondition(record.original));
    // If the row is gone from the table, the record is left as it was; columns missing from the
    // fresh result also keep their values.
    if (fresh.rowCount() == 0)
        return;
    for (const auto& field : fieldSet_.fields) {
        const int column = fresh.columnIndex(field->FieldName());
        if (column >= 0)
            record.values[field->Index()] = record.original[field->Index()] =
                fresh.value(0, column);
    }
    emit recordChanged(current_);
}

// The source values are copied before Append, which creates a new record. A clone of an empty
// dataset is just an empty appended record.
void TDDSet::Clone(const QStringList& ignore) {
    const QVariantList source = rows_.empty() ? QVariantList() : rows_.at(current_).values;
    Append();
    for (int index = 0; index < source.size(); ++index) {
        DatasetField* field = Fields(index);
        const QString& name = field->FieldName();
        // Skipped: NULLs, fields named exactly ID (case-sensitive), names containing OTOID, names
        // in ignore (any case), auto-increment fields, and a first field whose name contains ID,
        // such as REZID.
        const bool skipped = source.at(index).isNull() || name == QLatin1String("ID") ||
                             name.contains(QLatin1String("OTOID")) ||
                             ignore.contains(name, Qt::CaseInsensitive) ||
                             field->DataType() == FieldType::AutoInc ||
                             (index == 0 && name.contains(QLatin1String("ID")));
        if (!skipped)
            field->SetValue(source.at(index));
    }
}

// ---- Schema healing

void TDDSet::ModifyTable() {
    // Only widens. A text field whose column in the one-row sample is narrower than its declared
    // size is altered; columns that are missing or not text are left to AlterTable.
    const QString table = PlainName(TableNameFind());
    const db::Result sample =
        connection().Query(QStringLiteral("SELECT TOP 1 * FROM [") + table + QLatin1Char(']'));
    for (const auto& field : fieldSet_.fields) {
        const int column = sample.columnIndex(field->FieldName());
        if (column < 0 || !IsTextField(field->DataType()))
            continue;
        // A MAX column reports no length (-1 on the embedded engine, 0 through some ODBC
        // drivers): every field fits it, and altering it to the field's size would cut it.
        const int columnSize = sample.columns().at(column).size;
        if (columnSize <= 0 || field->Size() <= columnSize)
            continue;
        // The catalog supplies the column's own type, so the type is kept. A varchar column of
        // size 20 under a field of size 40 becomes varchar(40).
        const QString type =
            connection()
                .Query(QStringLiteral("SELECT DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE "
                                      "TABLE_NAME = ") +
                       SqlQuote(table) + QStringLiteral(" AND COLUMN_NAME = ") +
                       SqlQuote(field->FieldName()))
                .value(0, 0)
                .toString();
        connection().Execute(QStringLiteral("ALTER TABLE [%1] ALTER COLUMN [%2] %3(%4) ")
                                 .arg(table, field->FieldName(), type)
                                 .arg(field->Size()));
    }
    // The dataset is then reopened on its same command text, so its fields reflect the altered
    // columns.
    forgetTable();
    reopenKeepingText();
}

// Adds each declared field that the sample's columns lack; existing columns are never changed. A
// field with no column type is reported and skipped.
void TDDSet::AlterTable() {
    const QString table = PlainName(TableNameFind());
    const db::Result sample =
        connection().Query(QStringLiteral("SELECT TOP 1 * FROM [") + table + QLatin1Char(']'));
    const bool sqlServer = isSqlServer(connection());
    for (const auto& field : fieldSet_.fields) {
        if (sample.columnIndex(field->FieldName()) >= 0)
            continue;
        const QString type = columnTypeFor(*field, sqlServer);
        if (type.isEmpty()) {
            ShowInfoMessage(QStringLiteral("Bu Alan Tipi Bulunamadı; Field Name :") +
                            field->FieldName());
            continue;
        }
        connection().Execute(QStringLiteral("ALTER TABLE [") + table + QStringLiteral("] ADD  [") +
                             field->FieldName() + QStringLiteral("] ") + type);
    }
    forgetTable();
    reopenKeepingText();
}

// Reads the table's column names through the shared dataset with filter 1=0, which returns columns
// but no rows. The shared dataset's table name and filter are then emptied before any ALTER runs.
// Names are compared in any case.
void RepairTableFromFields(TDDSet& dataset) {
    TDDSet& columns = *FSDM->q;
    columns.Close();
    columns.eTableName = dataset.TableNameFind();
    columns.eFilter = QStringLiteral("1=0");
    columns.CommandText.clear();
    columns.Open();
    QStringList existing;
    for (int i = 0; i < columns.FieldCount(); ++i)
        existing << columns.Fields(i)->FieldName();
    const QString table = PlainName(columns.eTableName);
    const bool sqlServer = isSqlServer(*columns.Connection);
    columns.Close();
    columns.eTableName.clear();
    columns.eFilter.clear();
    for (int i = 0; i < dataset.FieldCount(); ++i) {
        const DatasetField& field = *dataset.Fields(i);
        if (existing.contains(field.FieldName(), Qt::CaseInsensitive))
            continue;
        const QString type = columnTypeFor(field, sqlServer);
        if (type.isEmpty()) {
            ShowInfoMessage(Translate(QStringLiteral("Bu Alan Tipi Bulunamadı; Field Name :")) +
                            field.FieldName());
            continue;
        }
        RunSqlOn(SharedQuery::q3, QStringLiteral("ALTER TABLE [") + table +
                                      QStringLiteral("] ADD ") + field.FieldName() +
                                      QLatin1Char(' ') + type);
    }
    dataset.Open();
}

// ---- Counters, translations, defaults, diagnostics

int TDDSet::SayacBul() {
    // Runs SPREADID2 with the table name and the first field's name and returns its output
    // parameter, or 0 when no row comes back.
    const QString first = FieldCount() > 0 ? Fields(0)->FieldName() : QString();
    const db::Result result = connection().Query(
        QStringLiteral("DECLARE @ID INT\rEXEC SPREADID2 ") + SqlQuote(TableNameFind()) +
        QLatin1Char(',') + SqlQuote(first) + QStringLiteral(", @ID OUTPUT\rSELECT @ID"));
    return result.rowCount() > 0 ? result.value(0, 0).toInt() : 0;
}

// Returns the message unchanged when there is no connection, the language is empty or TR, or there
// is no setup database.
QString TDDSet::DDSetExcStr(const QString& message) {
    if (!Connection || Connection->eUserLang.isEmpty() ||
        Connection->eUserLang.compare(QLatin1String("TR"), Qt::CaseInsensitive) == 0)
        return message;
    // The sentences and their translations live in the setup database, whatever database
    // the dataset reads.
    if (!FSDM || !FSDM->DBSetup)
        return message;
    TVestaraDB& db = *FSDM->DBSetup;
    // The sentence is looked up in uppercase. A sentence not yet stored is inserted and read back.
    const QString sentence = SqlQuote(message.toUpper());
    const QString language = SqlQuote(Connection->eUserLang);
    const QString findSentence =
        QStringLiteral("SELECT LANGSENTID FROM LANGSENT WHERE LANGSENT = ") + sentence;
    db::Result found = db.Query(findSentence);
    if (found.rowCount() == 0) {
        db.Execute(QStringLiteral("INSERT INTO LANGSENT (LANGSENT, FORMNAME, COMPNAME) VALUES (") +
                   sentence + QStringLiteral(", '', '')"));
        found = db.Query(findSentence);
        if (found.rowCount() == 0)
            return message;
    }
    const QString id = found.value(0, 0).toString();
    const db::Result translation =
        db.Query(QStringLiteral("SELECT TRANSLATION FROM LANGSENTD WHERE LANGCODE = ") + language +
                 QStringLiteral(" AND LANGSENTID = ") + id);
    if (translation.rowCount() > 0)
        return translation.value(0, 0).toString();
    // A missing translation is stored as the uppercase sentence itself, so the first request in a
    // language returns the uppercase message and later requests return whatever the table then
    // holds.
    db.Execute(
        QStringLiteral("INSERT INTO LANGSENTD (LANGSENTID, LANGCODE, TRANSLATION) VALUES (") + id +
        QStringLiteral(", ") + language + QStringLiteral(", ") + sentence + QLatin1Char(')'));
    return message.toUpper();
}

void TDDSet::InitDefaultValues() {
    // The flag is cleared before the query, so a failing catalog is not asked again.
    eInitDefaultValues = false;
    try {
        const db::Result columns = connection().Query(
            QStringLiteral("SELECT COLUMN_NAME, COLUMN_DEFAULT, IS_NULLABLE, NUMERIC_PRECISION, "
                           "NUMERIC_PRECISION_RADIX, NUMERIC_SCALE, "
                           "COLUMNPROPERTY(OBJECT_ID(TABLE_NAME), COLUMN_NAME, 'IsComputed') AS "
                           "IS_COMPUTED FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = ") +
            SqlQuote(PlainName(TableNameFind())));
        for (int row = 0; row < columns.rowCount(); ++row) {
            const QVariant columnDefault = columns.value(row, 1);
            // A default is filled in only when the column has one and the field exists, has no
            // default yet and is not read-only.
            DatasetField* field = FindField(columns.value(row, 0).toString());
            if (columnDefault.isNull() || !field || !field->DefaultExpression.isEmpty() ||
                field->ReadOnly)
                continue;
            field->DefaultExpression =
                ColumnDefaultExpression(field->DataType(), columnDefault.toString());
        }
    } catch (const std::exception&) {
        // Defaults are a convenience: a catalog that cannot answer leaves the fields as they are.
    }
}

void TDDSet::CheckForInvalidData() {
    const auto& monitor = sqlMonitor();
    if (!monitor)
        return;
    // The listing is framed as an SQL comment after the multi-step message. Each line reads like
    // "QTY (Integer) size(0) : 12a", where size 0 marks a class without a length.
    monitor(kMultiStepError + QStringLiteral(" /*"));
    for (const auto& field : fieldSet_.fields) {
        const QVariant value = field->Value();
        if (doesNotFit(*field, value))
            monitor(QString::asprintf("%s (%s) size(%d) : %s", qUtf8Printable(field->FieldName()),
                                      qUtf8Printable(FieldTypeName(field->DataType())),
                                      field->Size(), qUtf8Printable(value.toString())));
    }
    monitor(kMultiStepError + QStringLiteral(" */"));
}

// ---- Change lists and cached updates

bool TDDSet::HasChanges() const {
    // Also true while an edit or insert is open but not yet posted.
    return HasUncommittedChanges() || state_ == State::Edit || state_ == State::Insert;
}

// Counts both pending and committing lists, so changes in the middle of a cached write still
// count, as does the modified_ flag.
bool TDDSet::HasUncommittedChanges() const {
    const bool listed = !inserted_.isEmpty() || !updated_.isEmpty() || !deleted_.isEmpty() ||
                        !committingInserted_.isEmpty() || !committingUpdated_.isEmpty() ||
                        !committingDeleted_.isEmpty() || !modifiedFields_.isEmpty();
    return listed || modified_;
}

// Empties every list of bookmarks and field names; the rows themselves are untouched.
void TDDSet::clearChangeLists() {
    inserted_.clear();
    updated_.clear();
    deleted_.clear();
    committingInserted_.clear();
    committingUpdated_.clear();
    committingDeleted_.clear();
    modifiedFields_.clear();
    recordModifiedNames_.clear();
}

// Holds copies of the live and deleted rows, so restore can roll the rows back after a failed
// write; the change lists are restored separately by restoreCachedLists.
TDDSet::Snapshot TDDSet::snapshot() const {
    return Snapshot{rows_, deletedRows_};
}

void TDDSet::restore(Snapshot saved) {
    rows_ = std::move(saved.rows);
    deletedRows_ = std::move(saved.deletedRows);
}

// Moving the pending lists into the committing lists lets restoreCachedLists merge them back if a
// write throws. Deletes go first, using the stored original values, then inserts with current
// values. A bookmark whose row is not found is skipped.
void TDDSet::writeCachedChanges() {
    committingDeleted_ = std::exchange(deleted_, {});
    committingInserted_ = std::exchange(inserted_, {});
    committingUpdated_ = std::exchange(updated_, {});
    for (int bookmark : std::as_const(committingDeleted_)) {
        if (deletedRows_.contains(bookmark))
            writeDelete(deletedRows_.value(bookmark).original);
    }
    for (int bookmark : std::as_const(committingInserted_)) {
        const int row = findRow(bookmark);
        if (row >= 0)
            writeInsert(rows_.at(row).values);
    }
    for (int bookmark : std::as_const(committingUpdated_)) {
        const int row = findRow(bookmark);
        if (row < 0)
            continue;
        const Record& record = rows_.at(row);
        // An update sends only the fields that differ from the originals under SameFieldValue,
        // with both value lists passed along.
        QStringList changed;
        for (const auto& field : fieldSet_.fields) {
            if (!SameFieldValue(record.values.at(field->Index()),
                                record.original.at(field->Index())))
                changed << field->FieldName();
        }
        writeUpdate(record.values, record.original, changed);
    }
}

// After a successful write, each row's current values become its originals, every status is reset
// and deleted rows are dropped.
void TDDSet::finishCachedWrite() {
    for (Record& record : rows_) {
        record.original = record.values;
        record.status = RowStatus::Unchanged;
    }
    deletedRows_.clear();
    clearChangeLists();
    emit recordsReset();
}

void TDDSet::restoreCachedLists() {
    // Bookmarks added while the write ran are appended after the committing ones without
    // duplicates, and the merged list becomes pending again: committing [3,5] and pending [5,8]
    // give pending [3,5,8].
    auto putBack = [](QList<int>& pending, QList<int>& committing) {
        for (int bookmark : std::as_const(pending)) {
            if (!committing.contains(bookmark))
                committing << bookmark;
        }
        pending = std::exchange(committing, {});
    };
    putBack(deleted_, committingDeleted_);
    putBack(inserted_, committingInserted_);
    putBack(updated_, committingUpdated_);
}

// Rows inserted since the last write are dropped, and all others are reverted to their originals.
// Deleted rows come back after the live rows rather than at their former positions.
void TDDSet::cancelCachedUpdates() {
    std::vector<Record> kept;
    for (Record& record : rows_) {
        if (record.status == RowStatus::Inserted)
            continue;
        record.values = record.original;
        record.status = RowStatus::Unchanged;
        kept.push_back(std::move(record));
    }
    for (Record& record : deletedRows_) {
        if (record.status == RowStatus::Inserted)
            continue;
        record.values = record.original;
        record.status = RowStatus::Unchanged;
        kept.push_back(std::move(record));
    }
    rows_ = std::move(kept);
    deletedRows_.clear();
    clearChangeLists();
    // The current index is clamped into the kept rows, so index 9 with 6 rows left becomes 5; it
    // is -1 when no rows remain.
    current_ = rows_.empty() ? -1 : std::clamp(current_, 0, RecordCount() - 1);
    eof_ = bof_ = rows_.empty();
    emit recordsReset();
}
