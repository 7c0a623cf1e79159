// TDDSet: opening, fields, navigation, editing and writing records. The audit trail, the
// schema healing and the other framework operations are in DatasetOperations.cpp.
#include "data/TDDSet.h"

#include "data/Abort.h"
#include "data/Clock.h"
#include "data/DatasetSql.h"
#include "data/Messages.h"
#include "data/SqlText.h"
#include "data/TFSDM.h"
#include "data/TVestaraDB.h"
#include "db/Error.h"

#include <stdexcept>

namespace {

// ComposeSelect puts brackets around eTableName only up to this length; a longer name is used as
// written.
constexpr int kLongestBracketedName = 30;

// Blank text gives a null QString, which ComposeSelect then removes from its list of conditions.
// Otherwise the text is wrapped as " (text) ".
QString condition(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : QStringLiteral(" (") + trimmed + QStringLiteral(") ");
}

QVariantList nulls(int count) {
    return QVariantList(count, QVariant());
}

// Raised by writeUpdate when the key condition matched no row, for example because another user
// changed or deleted it.
db::Error rowNotFound() {
    return db::Error(QStringLiteral("Row cannot be located for updating. Some values may have "
                                    "been changed since it was last read."),
                     QStringLiteral("HY000"), 0);
}

// The catalog views of the database that holds `table`: "sys." for the current database,
// "[DB].sys." for a three-part name (object ids are only unique within one database).
QString catalogOf(const QString& table) {
    // For example, "OTHER.dbo.CARI" gives the bracketed first part followed by ".sys.", while
    // "dbo.CARI" or "CARI" give "sys.".
    const QStringList parts = table.split(QLatin1Char('.'));
    return parts.size() == 3 ? BracketName(parts.first()) + QStringLiteral(".sys.")
                             : QStringLiteral("sys.");
}

} // namespace

TDDSet::TDDSet(QObject* parent) : QObject(parent) {}

TDDSet::~TDDSet() {
    // Leaves the transaction's list so it never keeps a pointer to a deleted dataset.
    if (transaction_)
        transaction_->RemoveDataSet(this);
}

void TDDSet::setETransaction(TDDTransaction* transaction) {
    // The pointer is cleared before the new transaction is attached, so the old link is always
    // cut, also when the new value is null.
    if (transaction == transaction_)
        return;
    if (transaction_)
        transaction_->RemoveDataSet(this);
    transaction_ = nullptr;
    if (transaction)
        transaction->AddDataSet(this);
}

void TDDSet::setMasterDataSet(TDDSet* master) {
    // The old master's signals are disconnected first, otherwise a former master would still
    // reopen this dataset.
    if (master_) {
        disconnect(master_, &TDDSet::scrolled, this, &TDDSet::followMaster);
        disconnect(master_, &TDDSet::recordsReset, this, &TDDSet::followMaster);
    }
    master_ = master;
    if (master_) {
        connect(master_, &TDDSet::scrolled, this, &TDDSet::followMaster);
        connect(master_, &TDDSet::recordsReset, this, &TDDSet::followMaster);
    }
}

void TDDSet::followMaster() {
    // Only a dataset in Browse follows its master, so a pending edit or insert is not thrown away
    // by a reopen.
    if (state_ == State::Browse && master_->Active())
        reopenKeepingText();
}

// A transaction's pending lists and its writer work on every record of the dataset; a record
// filter would hide some of them.
void TDDSet::refuseFilterInTransaction() {
    // Only an error message is shown here; the filter value is stored by the caller afterwards
    // either way.
    if (transaction_)
        ShowErrorMessage(
            DDSetExcStr(QStringLiteral("Transaction kullanıldığında filtre kullanılamaz.!")));
}

void TDDSet::setFilter(const QString& filter) {
    refuseFilterInTransaction();
    filter_ = filter;
}

void TDDSet::setFiltered(bool filtered) {
    refuseFilterInTransaction();
    filtered_ = filtered;
}

// ---- Fields

DatasetField* TDDSet::AddField(const QString& name, FieldType type, int size) {
    // Declaring fields on an open dataset would misalign the loaded rows, which hold one value per
    // field.
    if (Active())
        throw std::logic_error("Fields can only be declared while the dataset is closed");
    // The first declared field drops the automatic fields and the remembered layouts, so the
    // dataset from now on holds only declared fields.
    if (!persistentFields_)
        clearFields();
    persistentFields_ = true;
    addField(std::make_unique<DatasetField>(this, FieldCount(), name, type, size));
    return fieldSet_.fields.back().get();
}

void TDDSet::addField(std::unique_ptr<DatasetField> field) {
    // The index maps the name to the position the field is about to take, which is the count
    // before the push.
    fieldSet_.index.emplace(field->FieldName(), FieldCount());
    fieldSet_.fields.push_back(std::move(field));
}

void TDDSet::clearFields() {
    closeFields();
    // Remembered layouts are dropped too, so none can be reused with a different field list.
    closedFields_.clear();
}

void TDDSet::closeFields() {
    if (!fieldSet_.fields.empty()) {
        // The newest layout goes to the front and the oldest is dropped beyond ClosedLayoutsKept,
        // so reuseClosedFields searches the most recent first.
        closedFields_.insert(closedFields_.begin(), std::move(fieldSet_));
        if (closedFields_.size() > ClosedLayoutsKept)
            closedFields_.pop_back();
    }
    fieldSet_ = {};
}

DatasetField* TDDSet::FindField(const QString& name) const {
    const auto found = fieldSet_.index.find(name);
    return found == fieldSet_.index.end() ? nullptr : fieldSet_.fields.at(found->second).get();
}

DatasetField* TDDSet::FieldByName(const QString& name) const {
    if (DatasetField* field = FindField(name))
        return field;
    throw std::logic_error(
        (objectName() + QStringLiteral(": Field '") + name + QStringLiteral("' not found"))
            .toStdString());
}

QVariant TDDSet::fieldValue(int index) const {
    // In Edit or Insert the field reads the edit buffer; with no current row it answers null.
    if (state_ == State::Edit || state_ == State::Insert)
        return buffer_.at(index);
    if (current_ < 0)
        return {};
    return rows_.at(current_).values.at(index);
}

QVariant TDDSet::fieldOldValue(int index) const {
    // A row being inserted has no stored value, so its old value is null.
    if (current_ < 0 || state_ == State::Insert)
        return {};
    return rows_.at(current_).values.at(index);
}

void TDDSet::setFieldValue(int index, const QVariant& value) {
    if (state_ != State::Edit && state_ != State::Insert)
        throw std::logic_error((objectName() + QStringLiteral(": Dataset not in edit or insert "
                                                              "mode"))
                                   .toStdString());
    // Any assignment marks the record modified, even when the value is unchanged.
    buffer_[index] = value;
    modified_ = true;
}

QVariant TDDSet::RowValue(int row, int field) const {
    // Only the current row under edit reads the buffer; any other row reads its stored values.
    if (row == current_ && (state_ == State::Edit || state_ == State::Insert))
        return buffer_.at(field);
    return rows_.at(row).values.at(field);
}

// ---- Opening

TVestaraDB& TDDSet::connection() {
    useDefaultConnection();
    return *Connection;
}

void TDDSet::useDefaultConnection() {
    // Falls back to FSDM->DB; without it the user is told and the event is abandoned with Abort.
    if (Connection)
        return;
    if (FSDM && FSDM->DB) {
        Connection = FSDM->DB;
        return;
    }
    ShowInfoMessage(QStringLiteral("Connection DB of the data module FSDM not found"));
    throw Abort();
}

QString TDDSet::TableNameFind() const {
    // eTableName takes priority; otherwise the name parsed from CommandText is cached and parsed
    // again only when the text changes.
    if (!eTableName.isEmpty())
        return eTableName;
    if (CommandText != nameFoundIn_) {
        nameFoundIn_ = CommandText;
        nameFound_ = tableNameIn(CommandText);
    }
    return nameFound_;
}

QString TDDSet::tableNameIn(const QString& text) {
    // Takes the word after the first "FROM " (any case) up to the next space. For example, "SELECT
    // * FROM CARI WITH(NOLOCK)" gives "CARI", and text with no "FROM " gives an empty name.
    const int from = text.indexOf(QLatin1String("FROM "), 0, Qt::CaseInsensitive);
    if (from < 0)
        return QString();
    const QString rest = text.mid(from + 5);
    const int space = rest.indexOf(QLatin1Char(' '));
    return space < 0 ? rest : rest.left(space);
}

QString TDDSet::ComposeSelect() const {
    // For example, eTableName "CARI", eTop "10", eFilter "AKTIF=1" and eOrder "ADI" give "SELECT
    // TOP 10  * FROM [CARI] WITH(NOLOCK)  WHERE ( (AKTIF=1) ) ORDER BY ADI ".
    QString table = eTableName.size() <= kLongestBracketedName
                        ? QLatin1Char('[') + eTableName + QLatin1Char(']')
                        : eTableName;
    if (!eNotUseWithNoLock)
        table += QStringLiteral(" WITH(NOLOCK) ");

    QString select = eDistinct ? QStringLiteral("SELECT DISTINCT ") : QStringLiteral("SELECT ");
    if (!eTop.isEmpty())
        select += QStringLiteral("TOP ") + eTop + QLatin1Char(' ');
    select += eColumns.isEmpty() ? QStringLiteral(" * FROM ") + table
                                 : eColumns + QStringLiteral(" FROM ") + table;

    // The master-detail condition is always included; each of the other three can be switched off
    // with its eFilterOptions flag.
    QStringList conditions{condition(eMasterDetayFilter)};
    if (!eFilterOptions.testFlag(foNotUseFilter))
        conditions << condition(eFilter);
    if (!eFilterOptions.testFlag(foNotUseUserFilter))
        conditions << condition(eFilterUser);
    if (!eFilterOptions.testFlag(foNotUseSubeFilter))
        conditions << condition(eFilterSube);
    conditions.removeAll(QString());
    if (!conditions.isEmpty())
        select += QStringLiteral(" WHERE (") + conditions.join(QStringLiteral(" AND ")) +
                  QLatin1Char(')');

    if (!eOrder.isEmpty())
        select += QStringLiteral(" ORDER BY ") + eOrder + QLatin1Char(' ');
    return select;
}

QString TDDSet::statementToRun() const {
    // Each parameter name is looked up among the master's fields and replaced by a literal of that
    // field's current value; a name the master lacks gives no value here.
    return BindParameters(CommandText, [this](const QString& name) -> std::optional<QString> {
        DatasetField* field = master_ ? master_->FindField(name) : nullptr;
        if (!field)
            return std::nullopt;
        return SqlLiteral(field->Value(), field->DataType());
    });
}

void TDDSet::Open() {
    if (Active())
        return;
    // BeforeOpen runs before the defaults so it can still set CommandText or the connection.
    if (BeforeOpen)
        BeforeOpen(*this);
    useDefaultConnection();
    if (CommandText.isEmpty())
        CommandText = ComposeSelect();
    // Fields are built before rows because loadRows reads each row through the field-to-column map
    // that buildFields fills.
    const db::Result result = connection().Query(statementToRun());
    if (!result.hasResultSet())
        throw db::Error(objectName() + QStringLiteral(": the command text returns no records"),
                        QStringLiteral("HY000"), 0);
    buildFields(result);
    loadRows(result);
    state_ = State::Browse;
    // Positions on the first row, or on none when empty; bof_ is set either way.
    current_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    if (eInitDefaultValues)
        InitDefaultValues();
    // recordsReset lets detail datasets reopen against the new master rows.
    emit recordsReset();
    if (AfterOpen)
        AfterOpen(*this);
}

void TDDSet::setActive(bool active) {
    if (active)
        Open();
    else
        Close();
}

void TDDSet::buildFields(const db::Result& result) {
    columnOfField_.clear();
    // Declared fields are matched to result columns by name; a missing one fails with SQL Server's
    // invalid-column state and number (42S22, 207).
    if (persistentFields_) {
        for (const auto& field : fieldSet_.fields) {
            const int column = result.columnIndex(field->FieldName());
            if (column < 0)
                throw db::Error(objectName() + QStringLiteral(": Field '") + field->FieldName() +
                                    QStringLiteral("' not found"),
                                QStringLiteral("42S22"), 207);
            columnOfField_.push_back(column);
        }
        return;
    }
    // The catalog is asked so the identity column can be typed as such; a statement without a
    // usable table name gives no identity.
    const TableInfo* info = tableInfo();
    const QString identity = info ? info->identity : QString();
    for (int column = 0; column < result.columnCount(); ++column)
        columnOfField_.push_back(column);
    if (reuseClosedFields(result, identity))
        return;
    for (int column = 0; column < result.columnCount(); ++column) {
        const db::Column& meta = result.columns().at(column);
        QString name = meta.name;
        // Duplicate column names get suffixes: three columns named "ID" become "ID", "ID_1" and
        // "ID_2".
        for (int suffix = 1; FindField(name); ++suffix)
            name = meta.name + QLatin1Char('_') + QString::number(suffix);
        const bool isIdentity = !identity.isEmpty() && SameName(identity, meta.name);
        const FieldType type = FieldTypeOfColumn(meta.typeName, meta.size, isIdentity);
        addField(std::make_unique<DatasetField>(this, column, name, type,
                                                FieldSizeOfColumn(type, meta.size)));
    }
    // The result's columns and identity are kept with the layout so a later open can reuse it in
    // reuseClosedFields.
    fieldSet_.columns = result.columns();
    fieldSet_.identity = identity;
}

bool TDDSet::reuseClosedFields(const db::Result& result, const QString& identity) {
    const auto fitting =
        std::find_if(closedFields_.begin(), closedFields_.end(), [&](const FieldSet& closed) {
            return closed.fit(result.columns(), identity);
        });
    if (fitting == closedFields_.end())
        return false;
    // The reused layout leaves the closed list, so it cannot be handed out twice.
    fieldSet_ = std::move(*fitting);
    closedFields_.erase(fitting);
    // What callers set on a field lasts until the dataset closes, as with a field built anew.
    for (auto& field : fieldSet_.fields)
        *field = DatasetField(
            this, field->Index(), field->FieldName(), field->DataType(),
            FieldSizeOfColumn(field->DataType(), fieldSet_.columns.at(field->Index()).size));
    // Each field is rebuilt in place rather than replaced, so pointers callers hold to the
    // DatasetField objects stay valid across reopening.
    return true;
}

bool TDDSet::FieldSet::fit(const QList<db::Column>& resultColumns,
                           const QString& resultIdentity) const {
    // A layout fits only with the same column count and identity, and then with the same name,
    // type name and size for each column in order.
    if (columns.size() != resultColumns.size() || identity != resultIdentity)
        return false;
    return std::equal(columns.begin(), columns.end(), resultColumns.begin(),
                      [](const db::Column& kept, const db::Column& now) {
                          return kept.size == now.size && kept.name == now.name &&
                                 kept.typeName == now.typeName;
                      });
}

void TDDSet::loadRows(const db::Result& result) {
    rows_.clear();
    rows_.reserve(result.rowCount());
    for (int row = 0; row < result.rowCount(); ++row) {
        Record record;
        record.values.reserve(FieldCount());
        // Values are stored in field order through the column map, so a declared-field layout may
        // read the columns in a different order than the result gives them.
        for (int column : columnOfField_)
            record.values << result.value(row, column);
        // original keeps the values as read; keyCondition builds its WHERE from it after the
        // values are edited.
        record.original = record.values;
        // nextBookmark_ is not reset by Close, so a bookmark taken before a reopen matches no row
        // afterwards.
        record.bookmark = nextBookmark_++;
        rows_.push_back(std::move(record));
    }
}

void TDDSet::Close() {
    if (!Active())
        return;
    // Persistent fields survive Close; automatic fields move to the closed layouts for possible
    // reuse.
    state_ = State::Inactive;
    rows_.clear();
    deletedRows_.clear();
    buffer_.clear();
    current_ = -1;
    eof_ = bof_ = true;
    modified_ = false;
    if (!persistentFields_)
        closeFields();
    // Unless eNotClrCT is set the text is cleared, so a plain Open afterwards composes a new
    // SELECT from the e* properties.
    if (!eNotClrCT)
        CommandText.clear();
    clearChangeLists();
    emit recordsReset();
}

void TDDSet::reopenKeepingText() {
    // The text is saved because Close may clear it.
    const QString text = CommandText;
    Close();
    CommandText = text;
    Open();
}

// ---- The catalog of the written table

// What the catalog said, per connection string and table, shared by every dataset: the shared
// query datasets open a statement per card, and the catalog is asked once per table instead.
QHash<QString, std::shared_ptr<TDDSet::TableInfo>>& TDDSet::catalogCache() {
    // A function-local static shared by all datasets. Entries are replaced only through
    // forgetTable.
    static QHash<QString, std::shared_ptr<TableInfo>> cache;
    return cache;
}

QString TDDSet::catalogKey(const QString& table) {
    // For example, table "dbo.cari" on a connection gives its connection string + "|DBO.CARI", so
    // the case of the name does not split entries.
    return connection().ConnectionString + QLatin1Char('|') + table.toUpper();
}

// Counts the tables changed through any dataset: what a dataset remembers of the catalog from
// before the last change is asked again.
std::uint64_t& TDDSet::catalogChanges() {
    // Each dataset stores the value it last saw and clears its own table map when the counter has
    // moved.
    static std::uint64_t changes = 0;
    return changes;
}

TDDSet::TableInfo* TDDSet::tableInfo() {
    const QString& connectionString = connection().ConnectionString;
    // The per-dataset map is cleared when the connection changes or any dataset has made
    // forgetTable run since the last look.
    if (connectionString != tablesConnection_ || tablesSeenAt_ != catalogChanges()) {
        tablesNamed_.clear();
        tablesConnection_ = connectionString;
        tablesSeenAt_ = catalogChanges();
    }
    const QString named = TableNameFind();
    auto known = tablesNamed_.constFind(named);
    if (known == tablesNamed_.cend())
        known = tablesNamed_.insert(named, catalogTable(named));
    return known->get();
}

std::shared_ptr<TDDSet::TableInfo> TDDSet::catalogTable(const QString& named) {
    const QString table = PlainName(named);
    // Yields no information for a name that is not a table name, and callers must handle that
    // null.
    if (!IsTableName(named) || table.isEmpty())
        return nullptr;
    // operator[] creates an empty entry first. If reading the columns throws, the entry stays
    // empty and is read again on the next call.
    std::shared_ptr<TableInfo>& cached = catalogCache()[catalogKey(table)];
    if (!cached) {
        auto info = std::make_shared<TableInfo>();
        info->table = table;
        readTableColumns(*info);
        cached = std::move(info);
    }
    return cached;
}

void TDDSet::forgetTable() {
    // Drops the shared entry and moves the change counter, so every dataset asks the catalog again
    // on its next tableInfo.
    catalogCache().remove(catalogKey(PlainName(TableNameFind())));
    ++catalogChanges();
}

void TDDSet::readTableColumns(TableInfo& info) {
    const QString sys = catalogOf(info.table);
    // For example, for "dbo.CARI" this reads sys.columns for OBJECT_ID(N'dbo.CARI'). A table that
    // does not exist gives NULL there, no rows and an empty column list.
    const db::Result columns = connection().Query(
        QStringLiteral("SELECT name, is_identity FROM %1columns WHERE object_id = OBJECT_ID(N%2) "
                       "ORDER BY column_id")
            .arg(sys, SqlQuote(info.table)));
    for (int row = 0; row < columns.rowCount(); ++row) {
        info.columns << columns.value(row, 0).toString();
        info.columnSet.insert(info.columns.back());
        // SQL Server allows one identity column per table, so at most one row sets it.
        if (columns.value(row, 1).toBool())
            info.identity = columns.value(row, 0).toString();
    }
}

void TDDSet::readKeys(TableInfo& info) {
    const QString sys = catalogOf(info.table);
    // Reads the primary key's columns in key order; the same catalog prefix as for the columns
    // keeps the three-part names in the right database.
    const db::Result keys = connection().Query(
        QStringLiteral("SELECT c.name FROM %1indexes i JOIN %1index_columns ic ON ic.object_id = "
                       "i.object_id AND ic.index_id = i.index_id JOIN %1columns c ON "
                       "c.object_id = ic.object_id AND c.column_id = ic.column_id WHERE "
                       "i.object_id = OBJECT_ID(N%2) AND i.is_primary_key = 1 ORDER BY "
                       "ic.key_ordinal")
            .arg(sys, SqlQuote(info.table)));
    for (int row = 0; row < keys.rowCount(); ++row)
        info.primaryKey << keys.value(row, 0).toString();
    // Marked read even when the table has no primary key, so the catalog is not asked again for
    // this entry.
    info.keysRead = true;
}

// ---- Navigation

void TDDSet::setCurrent(int row) {
    // Out-of-range targets are clamped. For example, row 5 of three rows becomes 2, and an empty
    // dataset gives -1.
    current_ = rows_.empty() ? -1 : std::clamp(row, 0, RecordCount() - 1);
    // scrolled fires before AfterScroll, so details have already followed the master when the
    // handler runs.
    emit scrolled();
    if (AfterScroll)
        AfterScroll(*this);
}

void TDDSet::postPendingEdit() {
    // Moving off a record posts its pending edit, so an error in Post stops the navigation.
    if (state_ == State::Edit || state_ == State::Insert)
        Post();
}

void TDDSet::First() {
    postPendingEdit();
    setCurrent(0);
    bof_ = true;
    // eof_ is also true on an empty dataset, so loops on Eof end at once.
    eof_ = rows_.empty();
}

void TDDSet::Last() {
    postPendingEdit();
    setCurrent(RecordCount() - 1);
    eof_ = true;
    bof_ = rows_.empty();
}

void TDDSet::Next() {
    postPendingEdit();
    if (current_ + 1 < RecordCount()) {
        setCurrent(current_ + 1);
        bof_ = eof_ = false;
    } else {
        // At the last row the position stays, eof_ is set and no scroll signal is emitted.
        eof_ = true;
    }
}

void TDDSet::Prior() {
    postPendingEdit();
    if (current_ > 0) {
        setCurrent(current_ - 1);
        bof_ = eof_ = false;
    } else {
        bof_ = true;
    }
}

void TDDSet::setRecNo(int recNo) {
    // Positions are 1-based; asking for the current row does nothing, so a pending edit is not
    // posted.
    if (recNo - 1 == current_)
        return;
    postPendingEdit();
    setCurrent(recNo - 1);
    // After a move both flags are false unless the dataset is empty.
    bof_ = eof_ = rows_.empty();
}

bool TDDSet::Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive) {
    const DatasetField* field = FieldByName(fieldName);
    const Qt::CaseSensitivity sensitivity =
        caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int row = 0; row < RecordCount(); ++row) {
        // Stored row values are compared, not the edit buffer of the current row.
        const QVariant& candidate = rows_.at(row).values.at(field->Index());
        // Values are compared as text. A null searched value matches only null cells, and a
        // non-null one never matches null. The first match from the top wins.
        const bool match =
            value.isNull() ? candidate.isNull()
                           : !candidate.isNull() &&
                                 candidate.toString().compare(value.toString(), sensitivity) == 0;
        if (match) {
            setRecNo(row + 1);
            return true;
        }
    }
    return false;
}

int TDDSet::Bookmark() const {
    // With no current row the answer is 0.
    return current_ < 0 ? 0 : rows_.at(current_).bookmark;
}

int TDDSet::findRow(int bookmark) const {
    // A linear scan, since rows are inserted and erased in the middle and positions change.
    for (int row = 0; row < RecordCount(); ++row) {
        if (rows_.at(row).bookmark == bookmark)
            return row;
    }
    return -1;
}

bool TDDSet::GotoBookmark(int bookmark) {
    const int row = findRow(bookmark);
    if (row >= 0)
        setRecNo(row + 1);
    return row >= 0;
}

QVariant TDDSet::GetBookmarkValue(int bookmark, const QString& fieldName) const {
    const int row = findRow(bookmark);
    const DatasetField* field = FindField(fieldName);
    if (row < 0 || !field)
        return {};
    // Goes through RowValue, so the row under edit answers its buffered value.
    return RowValue(row, field->Index());
}

// ---- Editing

void TDDSet::checkEditAllowed() const {
    // Both refusals are the silent Abort, which the runners pass on and which ends the event
    // without a message.
    if (!eAllowedUpdateKinds.testFlag(ukModify) || (transaction_ && transaction_->ReadOnly()))
        throw Abort();
}

void TDDSet::checkInsertAllowed() {
    if (transaction_ && transaction_->ReadOnly())
        throw Abort();
    // An empty browsing master gets a new record first, so a detail always has a master row.
    if (master_ && master_->state() == State::Browse && master_->IsEmpty())
        master_->Insert();
    if (!eAllowedUpdateKinds.testFlag(ukInsert))
        throw Abort();
    // A master still being inserted is posted before the detail starts, so its key is stored and
    // available to the detail.
    if (master_ && master_->state() == State::Insert)
        master_->Post();
}

void TDDSet::requireActive() const {
    if (!Active())
        throw std::logic_error((objectName() + QStringLiteral(": Cannot perform this operation "
                                                              "on a closed dataset"))
                                   .toStdString());
}

void TDDSet::Edit() {
    if (state_ == State::Edit || state_ == State::Insert)
        return;
    requireActive();
    checkEditAllowed();
    // Editing an empty dataset starts an insert instead.
    if (rows_.empty()) {
        Insert();
        return;
    }
    // The buffer starts as a copy of the stored values; changes reach the row only in Post.
    buffer_ = rows_.at(current_).values;
    state_ = State::Edit;
    modified_ = false;
}

void TDDSet::Insert() {
    startNewRecord(false);
}

void TDDSet::Append() {
    startNewRecord(true);
}

void TDDSet::startNewRecord(bool atEnd) {
    requireActive();
    postPendingEdit();
    checkInsertAllowed();
    if (BeforeInsert)
        BeforeInsert(*this);
    // Insert places the record at the current row, pushing it down; Append places it at the end.
    // For example, with the cursor on row 2, Insert puts the new row at 2 and the old one moves to
    // 3.
    beginInsert(atEnd ? RecordCount() : std::max(current_, 0));
}

void TDDSet::beginInsert(int position) {
    Record record;
    record.values = record.original = nulls(FieldCount());
    record.bookmark = nextBookmark_++;
    record.status = RowStatus::Inserted;
    // The placeholder row is in rows_ from the start with status Inserted; Cancel removes it
    // again.
    rows_.insert(rows_.begin() + position, record);
    current_ = position;
    buffer_ = record.values;
    state_ = State::Insert;
    bof_ = eof_ = false;
    emit recordsReset();
    try {
        onNewRecord();
    } catch (...) {
        // A failing new-record handler removes the placeholder before the error travels on.
        Cancel();
        throw;
    }
    // Reset after the defaults are filled, so defaults alone do not count as a user change.
    modified_ = false;
}

void TDDSet::onNewRecord() {
    if (OnNewRecord)
        OnNewRecord(*this);
    // Column default expressions are filled only for datasets working under a transaction.
    if (transaction_)
        applyDefaultExpressions();
    if (FieldCount() > 0) {
        DatasetField* first = Fields(0);
        // An integer first field named ending in "ID" that the server does not number itself
        // receives a value from SayacBul.
        if (first->DataType() != FieldType::AutoInc && IsIntegerField(first->DataType()) &&
            first->FieldName().endsWith(QLatin1String("ID")))
            first->SetValue(SayacBul());
    }
    DatasetField* branch = FindField(QStringLiteral("SUBEID"));
    // SUBEID is set only when the branch is compulsory, the field exists and the connection
    // carries a branch.
    if (eSubeZorunlu && branch && Connection && !Connection->eSUBEID.isEmpty())
        branch->SetValue(Connection->eSUBEID);
}

void TDDSet::applyDefaultExpressions() {
    for (const auto& field : fieldSet_.fields) {
        if (field->DefaultExpression.isEmpty())
            continue;
        QString expression = field->DefaultExpression;
        // All parentheses are stripped. For example, "(getdate())" becomes "getdate" and takes the
        // current time, "((0))" becomes "0" and is set as text, and "(NULL)" is skipped.
        expression.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        try {
            if (expression.contains(QLatin1String("getdate"), Qt::CaseInsensitive))
                field->SetValue(Now());
            else if (expression != QLatin1String("NULL"))
                field->SetAsString(expression);
        } catch (const std::exception& error) {
            // A failing default is reported per field and the remaining fields are still filled.
            ShowInfoMessage(field->FieldName() + QStringLiteral(" : ") +
                            QString::fromUtf8(error.what()));
        }
    }
}

void TDDSet::Post() {
    if (state_ != State::Edit && state_ != State::Insert)
        return;
    const bool inserting = state_ == State::Insert;
    beforePostRules();
    Record& record = rows_.at(current_);
    // In batch-optimistic mode nothing is written here; the row only changes status for a later
    // writer.
    if (!batchOptimistic_) {
        try {
            if (inserting)
                writeInsert(buffer_);
            else
                writeUpdate(buffer_, record.original, changedFieldNames(true));
        } catch (const db::Error& error) {
            // A multi-step error triggers CheckForInvalidData before the error goes on, which can
            // point to the value that did not fit.
            if (error.message() == kMultiStepError)
                CheckForInvalidData();
            throw;
        }
    }
    record.values = buffer_;
    if (!batchOptimistic_) {
        // After an immediate write, original takes the new values, so the next update's key uses
        // what is now stored.
        record.original = record.values;
        record.status = RowStatus::Unchanged;
    } else if (!inserting && record.status == RowStatus::Unchanged) {
        // Inserted rows keep their Inserted status in batch mode, so a later edit does not turn
        // them into updates.
        record.status = RowStatus::Modified;
    }
    buffer_.clear();
    state_ = State::Browse;
    modified_ = false;
    // The lists are updated after the state returns to Browse, using the bookmark since positions
    // can shift.
    afterPostLists(record.bookmark, inserting);
    emit recordChanged(current_);
    if (AfterPost)
        AfterPost(*this);
}

void TDDSet::beforePostRules() {
    // The order matters: the master link and audit columns are filled, then empty values are
    // normalised, then BeforePost sees the final values, and only then are the changed names
    // taken.
    copyMasterDetailValue();
    if (Connection)
        fillBranchAndAuditColumns();
    if (!eNotSetNumFZero) {
        try {
            normaliseEmptyValues();
        } catch (const std::exception& error) {
            // A normalisation failure is shown and the post goes on.
            ShowInfoMessage(QStringLiteral("Null to Zero ") + QString::fromUtf8(error.what()));
        }
    }
    useDefaultConnection();
    if (BeforePost)
        BeforePost(*this);
    if (transaction_ && batchOptimistic_)
        recordModifiedNames_ = changedFieldNames(true);
    // The edit audit runs only for edits, not inserts.
    if (state_ == State::Edit)
        writeEditAudit();
}

void TDDSet::copyMasterDetailValue() {
    if (eMasterDetayFilter.isEmpty() || !master_)
        return;
    // The filter is read as "detail=:master". For example, "(MASTERID = :ID)" becomes
    // "MASTERID=:ID": the left side names this dataset's field, and the master's field name starts
    // two characters after the '=', skipping the ':'.
    QString link = eMasterDetayFilter;
    link.remove(QLatin1Char('(')).remove(QLatin1Char(')')).remove(QLatin1Char(' '));
    const int equals = link.indexOf(QLatin1Char('='));
    if (equals < 0)
        return;
    DatasetField* detail = FindField(link.left(equals));
    DatasetField* source = master_->FindField(link.mid(equals + 2));
    if (detail && source)
        detail->SetValue(source->Value());
}

void TDDSet::fillBranchAndAuditColumns() {
    auto setWhen = [this](const char* name, auto condition, const QVariant& value) {
        if (DatasetField* field = FindField(QLatin1String(name)); field && condition(field))
            field->SetValue(value);
    };
    auto isNull = [](DatasetField* field) { return field->IsNull(); };
    auto always = [](DatasetField*) { return true; };
    // SUBEID is filled only when still null, so an explicitly chosen branch is kept.
    if (eSubeZorunlu && !Connection->eSUBEID.isEmpty())
        setWhen("SUBEID", isNull, Connection->eSUBEID);
    const int user = Connection->eUserID;
    // Without a user id no audit column is touched.
    if (user == 0)
        return;
    if (state_ == State::Insert) {
        // ADD_USERID is filled only when empty, but ADD_DATE is stamped on every post of an
        // insert.
        setWhen("ADD_USERID", isNull, user);
        setWhen("ADD_DATE", always, Now());
    } else {
        setWhen(
            "EDIT_USERID",
            [user](DatasetField* f) { return f->IsNull() || f->AsInteger() != user; }, user);
        setWhen("EDIT_DATE", always, Now());
    }
}

void TDDSet::normaliseEmptyValues() {
    static const FieldType kZeroed[] = {
        FieldType::SmallInt, FieldType::Integer,  FieldType::Word, FieldType::Boolean,
        FieldType::Float,    FieldType::Currency, FieldType::BCD,  FieldType::LargeInt};
    for (const auto& field : fieldSet_.fields) {
        const QVariant value = field->Value();
        if (IsTextField(field->DataType())) {
            // Empty text becomes NULL only when eEmptyStringsToNull is set.
            if (eEmptyStringsToNull && !value.isNull() && value.toString().isEmpty())
                field->Clear();
        } else if (value.isNull() && !field->FieldName().contains(QLatin1String("ID")) &&
                   std::find(std::begin(kZeroed), std::end(kZeroed), field->DataType()) !=
                       std::end(kZeroed)) {
            field->SetValue(field->DataType() == FieldType::Boolean ? QVariant(false)
                                                                    : QVariant(0));
        }
    }
}

QStringList TDDSet::changedFieldNames(bool withBlobs) const {
    QStringList names;
    const QVariantList& old =
        state_ == State::Edit ? rows_.at(current_).values : nulls(FieldCount());
    for (const auto& field : fieldSet_.fields) {
        // Blob fields are left out unless withBlobs is set.
        if ((withBlobs || !IsBlobField(field->DataType())) &&
            !SameFieldValue(buffer_.at(field->Index()), old.at(field->Index())))
            names << field->FieldName();
    }
    return names;
}

void TDDSet::afterPostLists(int bookmark, bool inserted) {
    if (!transaction_)
        return;
    // The names captured before the post are stored under the bookmark and then cleared for the
    // next record.
    modifiedFields_.insert(bookmark, recordModifiedNames_.join(QLatin1Char(',')));
    recordModifiedNames_.clear();
    if (inserted) {
        // A row inserted and then edited stays only in inserted_, so it is written as one insert.
        if (!inserted_.contains(bookmark))
            inserted_ << bookmark;
    } else if (!inserted_.contains(bookmark) && !updated_.contains(bookmark)) {
        updated_ << bookmark;
    }
}

void TDDSet::Cancel() {
    if (state_ == State::Insert) {
        // Cancelling an insert removes the placeholder row. For example, a row appended to three
        // rows sits at index 3 and the cursor goes back to index 2.
        rows_.erase(rows_.begin() + current_);
        current_ = std::min(current_, RecordCount() - 1);
        eof_ = bof_ = rows_.empty();
    }
    const bool wasEditing = state_ == State::Edit || state_ == State::Insert;
    buffer_.clear();
    // A closed dataset stays Inactive instead of switching to Browse.
    if (Active())
        state_ = State::Browse;
    modified_ = false;
    // Nothing is signalled when there was no edit to cancel.
    if (!wasEditing)
        return;
    emit recordsReset();
    if (AfterCancel)
        AfterCancel(*this);
}

void TDDSet::Delete() {
    if (state_ == State::Insert) {
        // Deleting a record being inserted only cancels it, since it was never written.
        Cancel();
        return;
    }
    requireActive();
    if (rows_.empty())
        throw std::logic_error((objectName() + QStringLiteral(": Cannot perform this operation "
                                                              "on an empty dataset"))
                                   .toStdString());
    if (!eAllowedUpdateKinds.testFlag(ukDelete) || (transaction_ && transaction_->ReadOnly()))
        throw Abort();
    if (state_ == State::Edit)
        Cancel();
    if (BeforeDelete)
        BeforeDelete(*this);
    const Record record = rows_.at(current_);
    // The first field serves as the identifier; a row whose first value is null is not added to
    // deleted_.
    const QVariant identifier = FieldCount() > 0 ? record.values.at(0) : QVariant();
    useDefaultConnection();
    writeDeleteAudit();
    if (batchOptimistic_)
        deletedRows_.insert(record.bookmark, record);
    else
        writeDelete(record.original);
    rows_.erase(rows_.begin() + current_);
    current_ = std::min(current_, RecordCount() - 1);
    eof_ = bof_ = rows_.empty();
    afterDeleteLists(record.bookmark, identifier);
    emit recordsReset();
}

void TDDSet::afterDeleteLists(int bookmark, const QVariant& identifier) {
    // A deleted row leaves the insert and update lists so it is not written again.
    inserted_.removeAll(bookmark);
    updated_.removeAll(bookmark);
    if (!identifier.isNull() && !deleted_.contains(bookmark))
        deleted_ << bookmark;
}

// ---- Writing records to the table

QString TDDSet::writeTable() const {
    const QString table = PlainName(TableNameFind());
    // Fails when there is no usable table name, for example for a statement without FROM.
    if (!IsTableName(TableNameFind()) || table.isEmpty())
        throw db::Error(objectName() + QStringLiteral(": no table to write to"),
                        QStringLiteral("HY000"), 0);
    return table;
}

// What the catalog says of the written table, read again when it lacks a column of `names`
// (one added since it was read). A column still missing throws: its value is never dropped.
const TDDSet::TableInfo& TDDSet::tableInfoWith(const QStringList& names) {
    // For example, a column added to the table by another workstation after the catalog was cached
    // makes this read the catalog again once.
    const auto missing = [&names](const TableInfo& info) {
        return std::find_if(names.cbegin(), names.cend(),
                            [&info](const QString& name) { return !info.hasColumn(name); });
    };
    const TableInfo* info = tableInfo();
    if (missing(*info) == names.cend())
        return *info;
    forgetTable();
    info = tableInfo();
    if (const auto name = missing(*info); name != names.cend())
        throw db::Error(objectName() + QStringLiteral(": the table ") + info->table +
                            QStringLiteral(" has no column '") + *name + QLatin1Char('\''),
                        QStringLiteral("42S22"), 207);
    return *info;
}

bool TDDSet::isWrittenField(const DatasetField& field) {
    // Autoincrement and identity columns are never written, since the server assigns them.
    return field.DataType() != FieldType::AutoInc &&
           !SameName(tableInfo()->identity, field.FieldName());
}

void TDDSet::writeInsert(QVariantList& values) {
    const QString table = writeTable();
    QStringList names, columns, literals;
    for (const auto& field : fieldSet_.fields) {
        const QVariant& value = values.at(field->Index());
        // Null values are left out so the columns' defaults apply; a record with no values left
        // uses DEFAULT VALUES.
        if (value.isNull() || !isWrittenField(*field))
            continue;
        names << field->FieldName();
        columns << BracketName(field->FieldName());
        literals << SqlLiteral(value, field->DataType());
    }
    // The catalog check runs before the insert, so a column missing from the table fails before
    // anything is written.
    const QString identityColumn = tableInfoWith(names).identity;
    const QString sql = columns.isEmpty()
                            ? QStringLiteral("INSERT INTO ") + BracketName(table) +
                                  QStringLiteral(" DEFAULT VALUES")
                            : QStringLiteral("INSERT INTO ") + BracketName(table) +
                                  QStringLiteral(" (") + columns.join(QLatin1Char(',')) +
                                  QStringLiteral(") VALUES (") + literals.join(QLatin1Char(',')) +
                                  QLatin1Char(')');
    connection().Execute(sql);
    if (identityColumn.isEmpty())
        return;
    if (DatasetField* identity = FindField(identityColumn))
        values[identity->Index()] = connection().LastIdentity();
}

void TDDSet::writeUpdate(const QVariantList& values, const QVariantList& original,
                         const QStringList& fieldNames) {
    const QString table = writeTable();
    QStringList names, assignments;
    // Only the changed fields are assigned; with none left after skipping server-assigned ones,
    // nothing is sent.
    for (const QString& name : fieldNames) {
        const DatasetField* field = FieldByName(name);
        if (!isWrittenField(*field))
            continue;
        names << name;
        assignments << BracketName(name) + QStringLiteral(" = ") +
                           SqlLiteral(values.at(field->Index()), field->DataType());
    }
    if (assignments.isEmpty())
        return;
    tableInfoWith(names);
    const qint64 affected =
        connection().Execute(QStringLiteral("UPDATE ") + BracketName(table) +
                             QStringLiteral(" SET ") + assignments.join(QStringLiteral(", ")) +
                             QStringLiteral(" WHERE ") + keyCondition(original));
    // Zero affected rows means the key no longer matches the stored row.
    if (affected == 0)
        throw rowNotFound();
}

void TDDSet::writeDelete(const QVariantList& original) {
    const QString table = writeTable();
    // The affected-row count is not checked here, unlike in writeUpdate.
    connection().Execute(QStringLiteral("DELETE FROM ") + BracketName(table) +
                         QStringLiteral(" WHERE ") + keyCondition(original));
}

// The record's key as it is stored: the primary key, else the identity column, else every
// column that can be compared.
QString TDDSet::keyCondition(const QVariantList& original) {
    TableInfo& info = *tableInfo();
    // The primary key is read lazily on the first write or delete.
    if (!info.keysRead)
        readKeys(info);
    QStringList keys = info.primaryKey;
    if (keys.isEmpty() && !info.identity.isEmpty())
        keys << info.identity;
    if (keys.isEmpty()) {
        // Without a primary key or identity, every non-blob dataset field that the table has
        // becomes part of the key.
        for (const auto& field : fieldSet_.fields) {
            if (!IsBlobField(field->DataType()) && info.hasColumn(field->FieldName()))
                keys << field->FieldName();
        }
    }
    QStringList terms;
    for (const QString& key : keys) {
        const DatasetField* field = FindField(key);
        if (!field)
            throw db::Error(objectName() + QStringLiteral(": key field '") + key +
                                QStringLiteral("' is not in the dataset"),
                            QStringLiteral("HY000"), 0);
        const QVariant& value = original.at(field->Index());
        // Null key values use IS NULL, since "= NULL" never matches. For example, ID 42 and a null
        // CODE give "[ID] = 42 AND [CODE] IS NULL", assuming plain bracketing and a plain integer
        // literal.
        terms << (value.isNull() ? BracketName(key) + QStringLiteral(" IS NULL")
                                 : BracketName(key) + QStringLiteral(" = ") +
                                       SqlLiteral(value, field->DataType()));
    }
    return terms.join(QStringLiteral(" AND "));
}
