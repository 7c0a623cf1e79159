// The framework's table dataset. Configured by a table name and a few text properties, it
// composes its own SELECT when opened, reads the whole result into memory with fields typed
// from the result's column metadata (identity columns from the catalog), and writes the
// records the user edits, inserts and deletes back to the table. On the way it fills the
// audit and branch columns, normalises empty values, writes an audit trail of edits and
// deletes into LOG, and can widen or extend the table to the fields a form declared.
//
// Without a transaction, or in a transaction without cached updates, every post and delete
// is written at once. In a TDDTransaction with cached updates the changes stay in memory,
// listed per record, until TDDTransaction::Post writes them in one database transaction.
//
// Refused edits, inserts and deletes throw Abort (the silent abort); database errors are
// db::Error; using a field or state wrongly (assigning a value while browsing, an unknown
// field name) throws std::logic_error.
//
// Thread affinity: UI thread only. Not re-entrant: a dataset belongs to one caller at a time.
#pragma once

#include "data/DatasetField.h"
#include "data/FoldedName.h"
#include "data/TDDTransaction.h"
#include "db/Result.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TVestaraDB;

class TDDSet : public QObject {
    Q_OBJECT

public:
    enum FilterOption { foNotUseFilter = 1, foNotUseUserFilter = 2, foNotUseSubeFilter = 4 };
    Q_DECLARE_FLAGS(FilterOptions, FilterOption)
    Q_FLAG(FilterOptions)
    enum UpdateKind { ukModify = 1, ukInsert = 2, ukDelete = 4 };
    Q_DECLARE_FLAGS(UpdateKinds, UpdateKind)
    Q_FLAG(UpdateKinds)
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

private:
    Q_PROPERTY(QString eTableName MEMBER eTableName)
    Q_PROPERTY(FilterOptions eFilterOptions READ filterOptions WRITE setFilterOptions)
    Q_PROPERTY(QString eMasterDetayFilter MEMBER eMasterDetayFilter)
    Q_PROPERTY(QString eFilter MEMBER eFilter)
    Q_PROPERTY(QString eFilterUser MEMBER eFilterUser)
    Q_PROPERTY(QString eFilterSube MEMBER eFilterSube)
    Q_PROPERTY(QString eOrder MEMBER eOrder)
    Q_PROPERTY(QString eTop MEMBER eTop)
    Q_PROPERTY(QString eColumns MEMBER eColumns)
    Q_PROPERTY(bool eNotClrCT MEMBER eNotClrCT)
    Q_PROPERTY(bool eDistinct MEMBER eDistinct)
    Q_PROPERTY(bool eSubeZorunlu MEMBER eSubeZorunlu)
    Q_PROPERTY(bool eNotSetNumFZero MEMBER eNotSetNumFZero)
    Q_PROPERTY(bool eNotUseWithNoLock MEMBER eNotUseWithNoLock)
    Q_PROPERTY(UpdateKinds eAllowedUpdateKinds READ allowedUpdateKinds WRITE setAllowedUpdateKinds)
    Q_PROPERTY(TDDTransaction* eTransaction READ eTransaction WRITE setETransaction)
    Q_PROPERTY(bool eInitDefaultValues MEMBER eInitDefaultValues)
    Q_PROPERTY(bool eEmptyStringsToNull MEMBER eEmptyStringsToNull)

public:
    explicit TDDSet(QObject* parent = nullptr);
    ~TDDSet() override;

    // Published properties: what the composed SELECT reads and how posts are written.
    QString eTableName;             //!< the table read and written
    FilterOptions eFilterOptions;   //!< switches off eFilter, eFilterUser or eFilterSube
    QString eMasterDetayFilter;     //!< "KODU = :KODU": this dataset's KODU follows the master's
    QString eFilter;                //!< the base condition (the opener's filter)
    QString eFilterUser;            //!< the operator's condition, set by the list forms
    QString eFilterSube;            //!< the branch condition, set by the list forms
    QString eOrder;                 //!< the ORDER BY list
    QString eTop;                   //!< the row limit after TOP; empty for none
    QString eColumns;               //!< the column list; empty for all columns
    bool eNotClrCT = false;         //!< keep the command text when closed (no rebuild)
    bool eDistinct = false;         //!< SELECT DISTINCT
    bool eSubeZorunlu = false;      //!< a post fills SUBEID with the connection's branch
    bool eNotSetNumFZero = false;   //!< a post leaves empty texts and NULL numbers as they are
    bool eNotUseWithNoLock = false; //!< no WITH(NOLOCK) after the table name
    //! What the operator may do: modify, insert, delete.
    UpdateKinds eAllowedUpdateKinds = UpdateKinds(ukModify | ukInsert | ukDelete);
    bool eInitDefaultValues = false; //!< the next open reads the columns' defaults
    bool eEmptyStringsToNull = true; //!< an empty text posts as NULL

    //! The transaction this dataset belongs to; null for none.
    TDDTransaction* eTransaction() const { return transaction_; }
    //! Leaves the previous transaction's member list and joins `transaction`'s (null: none).
    void setETransaction(TDDTransaction* transaction);

    //! The statement the next open runs; composed from the properties when empty.
    QString CommandText;
    //! The connection; FSDM's DB when none is set at open or post.
    TVestaraDB* Connection = nullptr;

    //! The master of a master-detail pair: ":NAME" parameters of the command text take the
    //! master's field NAME, and the detail reopens when the master moves.
    TDDSet* MasterDataSet() const { return master_; }
    void setMasterDataSet(TDDSet* master);

    //! The record filter of the underlying dataset. Refused (message, then Abort) while the
    //! dataset belongs to a transaction. Only stored: records are not filtered in memory.
    const QString& Filter() const { return filter_; }
    void setFilter(const QString& filter);
    bool Filtered() const { return filtered_; }
    void setFiltered(bool filtered);

    // Events a form hooks into (each may throw Abort to refuse).
    std::function<void(TDDSet&)> BeforeOpen;
    std::function<void(TDDSet&)> AfterOpen;
    std::function<void(TDDSet&)> BeforeInsert;
    std::function<void(TDDSet&)> OnNewRecord;
    std::function<void(TDDSet&)> BeforePost;
    std::function<void(TDDSet&)> AfterPost;
    std::function<void(TDDSet&)> BeforeDelete;
    std::function<void(TDDSet&)> AfterCancel;
    std::function<void(TDDSet&)> AfterScroll;

    // Fields.
    //! Declares a persistent field (dataset closed). With persistent fields an open maps
    //! exactly them onto the result and fails when the result lacks one.
    DatasetField* AddField(const QString& name, FieldType type, int size = 0);
    bool HasPersistentFields() const { return persistentFields_; }
    int FieldCount() const { return int(fieldSet_.fields.size()); }
    DatasetField* Fields(int index) const { return fieldSet_.fields.at(index).get(); }
    DatasetField* FindField(const QString& name) const;
    //! As FindField; throws std::logic_error naming the field when there is none.
    DatasetField* FieldByName(const QString& name) const;

    // Opening and state.
    void Open();
    void Close();
    bool Active() const { return state_ != State::Inactive; }
    void setActive(bool active);
    State state() const { return state_; }
    //! True once a field was assigned in the current edit or insert.
    bool Modified() const { return modified_; }

    // Navigation.
    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return rows_.empty(); }
    int RecordCount() const { return int(rows_.size()); }
    //! 1-based position of the current record, 0 when there is none.
    int RecNo() const { return current_ + 1; }
    void setRecNo(int recNo);
    //! Moves to the first record whose field `fieldName` equals `value` (as text, optionally
    //! ignoring case); answers whether one was found (the position stays otherwise).
    bool Locate(const QString& fieldName, const QVariant& value, bool caseInsensitive = false);
    //! A value that names the current record for as long as the dataset stays open.
    int Bookmark() const;
    bool GotoBookmark(int bookmark);
    //! The value of `fieldName` in the record `bookmark`, null when either is unknown.
    QVariant GetBookmarkValue(int bookmark, const QString& fieldName) const;

    // Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();

    // Framework operations.
    //! eTableName, else the word after the first "FROM " of the command text.
    QString TableNameFind() const;
    //! The SELECT the properties compose (the before-open rule without a command text).
    QString ComposeSelect() const;
    bool CloseOpen();
    bool OpenFix();
    void RefreshWithoutBlink();
    void RefreshRecord();
    //! Appends a copy of the current record, leaving out NULL values, a field named "ID",
    //! names containing "OTOID" or listed in `ignore`, auto-increment fields, and the first
    //! field when its name contains "ID".
    void Clone(const QStringList& ignore = {});
    void AlterTable();
    void ModifyTable();
    void CheckForInvalidData();
    QString DDSetExcStr(const QString& message);
    int SayacBul();
    void InitDefaultValues();
    bool HasChanges() const;
    bool HasUncommittedChanges() const;

    //! Where CheckForInvalidData writes its listing, line by line (the main window's SQL
    //! monitor installs it); without it nothing is written.
    static void SetSqlMonitor(std::function<void(const QString& line)> monitor);

    //! Batch-optimistic locking: posts and deletes are kept until the transaction writes
    //! them. Set by TDDTransaction.
    bool BatchOptimistic() const { return batchOptimistic_; }
    void setBatchOptimistic(bool on) { batchOptimistic_ = on; }

    //! Pending change lists (bookmarks) and modified field names per record.
    const QList<int>& InsertedRecords() const { return inserted_; }
    const QList<int>& UpdatedRecords() const { return updated_; }
    const QList<int>& DeletedRecords() const { return deleted_; }
    QString ModifiedFieldNames(int bookmark) const { return modifiedFields_.value(bookmark); }

    //! A value of row `row` (0-based), for grid models; the edit buffer for the current row
    //! while editing or inserting.
    QVariant RowValue(int row, int field) const;

signals:
    //! Opened, closed, a record added or removed: views read everything again.
    void recordsReset();
    //! The values of one row changed (0-based).
    void recordChanged(int row);
    //! The current record changed.
    void scrolled();

private:
    friend class DatasetField;

    // Accessors of the two set-typed properties for the meta-object system.
    FilterOptions filterOptions() const { return eFilterOptions; }
    void setFilterOptions(FilterOptions options) { eFilterOptions = options; }
    UpdateKinds allowedUpdateKinds() const { return eAllowedUpdateKinds; }
    void setAllowedUpdateKinds(UpdateKinds kinds) { eAllowedUpdateKinds = kinds; }
    friend class TDDTransaction;

    enum class RowStatus { Unchanged, Modified, Inserted };
    struct Record {
        QVariantList values;
        QVariantList original; //!< as last read from or written to the database
        int bookmark = 0;
        RowStatus status = RowStatus::Unchanged;
    };
    //! What the catalog says about the written table.
    struct TableInfo {
        QString table;
        QStringList columns;
        FoldedNameSet columnSet; //!< columns, found whatever their case
        QString identity;
        QStringList primaryKey;
        bool keysRead = false;

        //! Whether the table has `column` (any column, when the catalog listed none).
        bool hasColumn(const QString& column) const {
            return columns.isEmpty() || columnSet.count(column) > 0;
        }
    };
    //! What a failed cached write must put back.
    struct Snapshot {
        std::vector<Record> rows;
        QHash<int, Record> deletedRows;
    };

    // Field access for DatasetField.
    QVariant fieldValue(int index) const;
    QVariant fieldOldValue(int index) const;
    void setFieldValue(int index, const QVariant& value);

    TVestaraDB& connection();
    void useDefaultConnection();
    QString statementToRun() const;
    void buildFields(const db::Result& result);
    void loadRows(const db::Result& result);
    TableInfo* tableInfo();
    //! What the catalog says about the table `named`; null when that is no table's name.
    std::shared_ptr<TableInfo> catalogTable(const QString& named);
    //! The name after the first "FROM " of `text`.
    static QString tableNameIn(const QString& text);
    static QHash<QString, std::shared_ptr<TableInfo>>& catalogCache();
    QString catalogKey(const QString& table);
    //! Drops what the catalog said about the table (after the table changed).
    void forgetTable();
    void readTableColumns(TableInfo& info);
    void readKeys(TableInfo& info);
    const TableInfo& tableInfoWith(const QStringList& names);
    //! Whether a write gives the field's column a value (not an identity or auto-increment).
    bool isWrittenField(const DatasetField& field);
    QString writeTable() const;

    void refuseFilterInTransaction();
    void requireActive() const;
    void checkEditAllowed() const;
    void checkInsertAllowed();
    //! Insert (before the current record) or Append (at the end): the before-insert rules,
    //! then a new record.
    void startNewRecord(bool atEnd);
    void beginInsert(int position);
    void onNewRecord();
    void applyDefaultExpressions();
    void beforePostRules();
    void copyMasterDetailValue();
    void fillBranchAndAuditColumns();
    void normaliseEmptyValues();
    //! Names of the fields the edit buffer changed; blob and memo fields only `withBlobs`.
    QStringList changedFieldNames(bool withBlobs) const;
    void writeEditAudit();
    void writeDeleteAudit();
    void insertLogRow(const QString& action, const QString& table, const QString& recordNo,
                      const QString& change, const QString& content, bool national);
    void afterPostLists(int bookmark, bool inserted);
    void afterDeleteLists(int bookmark, const QVariant& identifier);

    void writeInsert(QVariantList& values);
    void writeUpdate(const QVariantList& values, const QVariantList& original,
                     const QStringList& fieldNames);
    void writeDelete(const QVariantList& original);
    QString keyCondition(const QVariantList& original);
    void writeCachedChanges();
    void finishCachedWrite();
    void restoreCachedLists();
    Snapshot snapshot() const;
    void restore(Snapshot snapshot);
    void cancelCachedUpdates();
    void clearChangeLists();

    int findRow(int bookmark) const;
    void setCurrent(int row);
    //! Moving or starting another record posts the one being edited first.
    void postPendingEdit();
    void reopenKeepingText();
    void followMaster();

    //! Adds a field at the end, under its name in fieldSet_.index.
    void addField(std::unique_ptr<DatasetField> field);
    void clearFields();
    //! Puts the fields built from the result aside as the dataset closes (closedFields_).
    void closeFields();

    //! A dataset's fields with their index by name and, for fields built from a result, the
    //! columns and the written table's identity column they were built from.
    struct FieldSet {
        std::vector<std::unique_ptr<DatasetField>> fields;
        FoldedNameMap<int> index; //!< name → index of the first field of that name
        QList<db::Column> columns;
        QString identity;
        bool fit(const QList<db::Column>& columns, const QString& identity) const;
    };
    //! Takes the fields of a recent close again when the result has the same columns.
    bool reuseClosedFields(const db::Result& result, const QString& identity);

    FieldSet fieldSet_;
    //! The fields of the last closes, the newest first: a shared dataset reopened on the
    //! statements of a card, card after card, takes the fields that fit its result again
    //! instead of building every field anew.
    std::vector<FieldSet> closedFields_;
    static constexpr size_t ClosedLayoutsKept = 4;
    std::vector<int> columnOfField_; //!< result column of each field at the last open
    bool persistentFields_ = false;
    std::vector<Record> rows_;
    QHash<int, Record> deletedRows_;
    QVariantList buffer_;
    int current_ = -1;
    int nextBookmark_ = 1;
    bool eof_ = true;
    bool bof_ = true;
    State state_ = State::Inactive;
    bool modified_ = false;
    bool batchOptimistic_ = false;

    QList<int> inserted_, updated_, deleted_;
    QList<int> committingInserted_, committingUpdated_, committingDeleted_;
    QHash<int, QString> modifiedFields_;
    QStringList recordModifiedNames_;

    QPointer<TDDTransaction> transaction_;
    QPointer<TDDSet> master_;
    QString filter_;
    bool filtered_ = false;
    //! What catalogTable() said per name, for the connection tablesConnection_: the shared
    //! datasets move between a few tables, one statement after another. Kept until any
    //! dataset changes a table.
    QHash<QString, std::shared_ptr<TableInfo>> tablesNamed_;
    QString tablesConnection_;
    std::uint64_t tablesSeenAt_ = 0; //!< catalogChanges() when tablesNamed_ was started
    static std::uint64_t& catalogChanges();
    mutable QString nameFoundIn_, nameFound_; //!< the last command text and its table name
};

//! Adds to the dataset's table every data field the table lacks (a field of a class without a
//! column type is reported and skipped), then opens the dataset.
void RepairTableFromFields(TDDSet& dataset);

Q_DECLARE_OPERATORS_FOR_FLAGS(TDDSet::FilterOptions)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDDSet::UpdateKinds)
