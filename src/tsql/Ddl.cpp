// Schema statements of the engine: tables, keys and indexes, stored modules, databases and
// database triggers, each kept in SQLite and described in the engine's catalog.
#include "Engine.h"

#include "Errors.h"
#include "Types.h"
#include "runtime/Runtime.h"

#include <filesystem>

namespace tsql {

namespace {

// Lower-cases the statement's object kind for messages, so "TABLE" becomes "table".
std::string kindWord(const std::string& kind) {
    return lowerAscii(kind);
}

// SQLite index names must be unique within a schema, so the table name is put in front: index IX
// on table T becomes "T$IX". createSqliteIndex and the DROP INDEX path both build the name this
// way.
std::string sqliteIndexName(const std::string& table, const std::string& index) {
    return table + "$" + index;
}

std::string objectExists(const std::string& name) {
    return "There is already an object named '" + name + "' in the database.";
}

std::string defaultTerm(const Expr& e);

// Doubles each single quote and keeps the N prefix for national strings, so N'O''x' is written
// back out in the same form.
std::string quotedString(const Expr& e) {
    std::string text = e.national ? "N'" : "'";
    for (char c : e.text)
        text += c == '\'' ? std::string("''") : std::string(1, c);
    return text + "'";
}

// A qualified name means a user-defined function and is refused. A built-in name is lower-cased,
// with its arguments joined by commas and no spaces, so GETDATE() becomes getdate().
std::string defaultCall(const Expr& e) {
    if (!e.qualifier.empty())
        throw unsupported("DEFAULT with a user-defined function", e.pos.line, e.pos.column);
    std::string text = lowerAscii(e.text) + "(";
    for (size_t i = 0; i < e.args.size(); ++i)
        text += (i ? "," : "") + defaultTerm(*e.args[i]);
    return text + ")";
}

//! One term of a default as the server regenerates it from the parsed expression: numbers
//! in parentheses, strings and NULL as written, built-in functions in lower case.
std::string defaultTerm(const Expr& e) {
    // Works by recursion over the parsed tree. A negated number folds into a single term, so -1
    // becomes "(-1)"; any other unary operator is placed in front of its operand's term. A binary
    // operator wraps both sides in parentheses, so 1+2 becomes "((1)+(2))".
    switch (e.kind) {
    case ExprKind::Null:
        return "NULL";
    case ExprKind::Integer:
    case ExprKind::Decimal:
    case ExprKind::Float:
        return "(" + e.text + ")";
    case ExprKind::String:
        return quotedString(e);
    case ExprKind::Binary:
        return "(0x" + e.text + ")";
    case ExprKind::Function:
        return defaultCall(e);
    case ExprKind::Unary:
        if (e.text == "-" &&
            (e.args[0]->kind == ExprKind::Integer || e.args[0]->kind == ExprKind::Decimal ||
             e.args[0]->kind == ExprKind::Float))
            return "(-" + e.args[0]->text + ")";
        return e.text + defaultTerm(*e.args[0]);
    case ExprKind::Binary_:
        return "(" + defaultTerm(*e.args[0]) + e.text + defaultTerm(*e.args[1]) + ")";
    default:
        throw unsupported("this DEFAULT expression", e.pos.line, e.pos.column);
    }
}

//! A column default's text as sys.default_constraints and INFORMATION_SCHEMA show it:
//! DEFAULT 0 is "((0))", DEFAULT N'abc' is "(N'abc')", DEFAULT GETDATE() is "(getdate())".
std::string defaultText(const Expr& e) {
    // The outer parentheses of a binary term are dropped before the final wrap so they are not
    // doubled: 1+2 gives "((1)+(2))", then "(1)+(2)", then "((1)+(2))" again. A literal 0 goes
    // "(0)" to "((0))".
    std::string term = defaultTerm(e);
    if (e.kind == ExprKind::Binary_)
        term = term.substr(1, term.size() - 2);
    return "(" + term + ")";
}

} // namespace

// Runs `work` atomically. With no transaction open it takes its own; inside the caller's
// transaction it uses a savepoint, so a failure undoes only this change and keeps the caller's
// earlier work.
void Engine::withSavepoint(const std::function<void()>& work) {
    // Outside a transaction the change takes the write lock before it reads anything, waiting
    // for other writers as the busy time-out allows: a transaction that has read cannot wait
    // for the lock, so it would fail whenever another session happened to be writing.
    const bool own = sqlite3_get_autocommit(db_) != 0;
    execSql(db_, own ? "BEGIN IMMEDIATE" : "SAVEPOINT _tsql_ddl");
    try {
        work();
        execSql(db_, own ? "COMMIT" : "RELEASE _tsql_ddl");
    } catch (...) {
        // ROLLBACK TO leaves the savepoint on SQLite's stack, so it is then released. The result
        // of the rollback is ignored so that the original exception is the one rethrown.
        sqlite3_exec(db_, own ? "ROLLBACK" : "ROLLBACK TO _tsql_ddl; RELEASE _tsql_ddl", nullptr,
                     nullptr, nullptr);
        forgetSchema();
        throw;
    }
}

// Maps the T-SQL database to its SQLite schema and stores it in `schema` for the caller. Only user
// tables pass: a view or system view of that name gets the same 4902 error as a missing object.
const TableMeta& Engine::requireTable(const ObjectName& name, std::string& schema) {
    auto found = schemaOf(name.database);
    if (!found)
        throw makeError(2702, "Database '" + name.database + "' does not exist.");
    schema = *found;
    const TableMeta* table =
        catalog_->findTable(schema, databaseOf(schema), name.schema, name.object);
    if (!table || table->kind != 'U')
        throw makeError(4902, "Cannot find the object \"" + name.object +
                                  "\" because it does not exist or you do not have "
                                  "permissions.");
    return *table;
}

void Engine::runDdl(const Statement& statement, const Emit& emit) {
    switch (statement.kind) {
    case StatementKind::CreateTable:
        createTable(statement);
        break;
    case StatementKind::AlterTableAddColumns:
        alterAddColumns(statement);
        break;
    case StatementKind::AlterTableAlterColumn:
        alterColumn(statement);
        break;
    case StatementKind::AlterTableAddConstraints:
        alterAddConstraints(statement);
        break;
    case StatementKind::AlterTableDropColumn:
        alterDropColumns(statement);
        break;
    case StatementKind::CreateIndex:
        createIndex(statement);
        break;
    case StatementKind::CreateView:
    case StatementKind::CreateFunction:
    case StatementKind::CreateProcedure:
        createModule(statement);
        break;
    case StatementKind::Drop:
        dropObject(statement);
        break;
    case StatementKind::CreateDatabase:
        createDatabase(statement);
        break;
    case StatementKind::AlterDatabase:
        alterDatabase(statement);
        break;
    case StatementKind::Use:
        useDatabase(statement);
        break;
    case StatementKind::Trigger:
        setTrigger(statement);
        break;
    case StatementKind::CreateTrigger:
        createTrigger(statement);
        break;
    case StatementKind::Truncate:
        truncateTable(statement);
        break;
    default:
        throw unsupported("statement", statement.pos.line, statement.pos.column);
    }
    (void)emit;
}

// Builds one column's text for CREATE TABLE or ADD COLUMN. String columns get the runtime
// collation. With `rowidKey` set, the column becomes the table's PRIMARY KEY in SQLite itself
// instead of getting a separate index.
std::string Engine::columnSql(const ColumnMeta& column, bool rowidKey) const {
    std::string sql = quoteIdentifier(column.name) + " " + sqliteAffinity(column.type);
    TypeClass cls = typeClass(column.type);
    if (cls == TypeClass::String)
        sql += std::string(" COLLATE ") + runtime::kCollation;
    if (rowidKey)
        sql += " PRIMARY KEY";
    if (!column.nullable)
        sql += " NOT NULL";
    if (!column.defaultSql.empty())
        sql += " DEFAULT " + column.defaultSql;
    return sql;
}

//! The column that can be SQLite's rowid: the single integer column of the primary key.
static const IndexMeta* rowidKey(const std::vector<IndexMeta>& indexes,
                                 const std::vector<ColumnMeta>& columns) {
    // Returns the first primary key that has exactly one column whose column is of integer class.
    // A composite or non-integer key gives null and is stored as an ordinary SQLite index.
    for (const IndexMeta& index : indexes) {
        if (!index.primaryKey || index.columns.size() != 1)
            continue;
        for (const ColumnMeta& column : columns)
            if (sameName(column.name, index.columns[0]) &&
                typeClass(column.type) == TypeClass::Integer)
                return &index;
    }
    return nullptr;
}

// The index is created in the table's own schema, with the table named without a schema after ON,
// as SQLite's CREATE INDEX requires. A unique index is checked against the rows already present.
void Engine::createSqliteIndex(const TableMeta& table, const IndexMeta& index) {
    std::string sql = std::string(index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
                      quoteIdentifier(table.schema) + "." +
                      quoteIdentifier(sqliteIndexName(table.name, index.name)) + " ON " +
                      quoteIdentifier(table.name) + " (";
    for (size_t i = 0; i < index.columns.size(); ++i)
        sql += (i ? ", " : "") + quoteIdentifier(index.columns[i]);
    sql += ")";
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    // A duplicate is caught through either the primary or the extended result code and reported as
    // 1505.
    if (rc == SQLITE_CONSTRAINT || sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE)
        throw makeError(1505, "The CREATE UNIQUE INDEX statement terminated because a duplicate "
                              "key was found for the object name 'dbo." +
                                  table.name + "' and the index name '" + index.name + "'.");
    if (rc != SQLITE_OK)
        throw sqliteError(db_, rc);
}

// Column-level keys come first, then table-level ones. Generated names share one counter across
// both lists: table T with id PRIMARY KEY and code UNIQUE gets PK__T__1 and UQ__T__2. Column-level
// keys never carry ignoreDupKey.
static std::vector<IndexMeta> keysOf(const Statement& statement, const std::string& table) {
    std::vector<IndexMeta> keys;
    int generated = 0;
    auto name = [&](bool primary) {
        return std::string(primary ? "PK__" : "UQ__") + table + "__" + std::to_string(++generated);
    };
    for (const ColumnDef& column : statement.columnDefs) {
        if (!column.primaryKey && !column.unique)
            continue;
        IndexMeta key;
        key.primaryKey = column.primaryKey;
        key.unique = true;
        key.constraint = true;
        key.name = name(column.primaryKey);
        key.columns = {column.name};
        keys.push_back(key);
    }
    for (const KeyDef& definition : statement.keys) {
        IndexMeta key;
        key.primaryKey = definition.primaryKey;
        key.unique = definition.unique;
        key.ignoreDupKey = definition.ignoreDupKey;
        key.constraint = true;
        key.name = definition.name.empty() ? name(definition.primaryKey) : definition.name;
        key.columns = definition.columns;
        keys.push_back(key);
    }
    return keys;
}

// Every check runs before anything is written. The savepoint then creates the SQLite table,
// records the object, its columns and its keys in the catalog, and reads the table back to build
// the SQLite indexes. A failure at any step undoes them all together.
void Engine::createTable(const Statement& statement) {
    auto found = schemaOf(statement.target.database);
    if (!found)
        throw makeError(2702, "Database '" + statement.target.database + "' does not exist.");
    std::string schema = *found;
    const std::string& name = statement.target.object;
    if (!catalog_->objectType(schema, name).empty())
        throw makeError(kObjectExists, objectExists(name));
    std::vector<ColumnMeta> columns;
    const ColumnDef* identity = nullptr;
    Translator translator(*this);
    for (const ColumnDef& definition : statement.columnDefs) {
        ColumnMeta column;
        column.name = definition.name;
        column.type = normalizedType(definition.type);
        checkKnownType(column.type, definition.pos.line, definition.pos.column);
        // Primary-key and identity columns are always NOT NULL, whatever the definition says.
        column.nullable = definition.nullable && !definition.primaryKey && !definition.identity;
        column.identity = definition.identity;
        if (definition.defaultValue) {
            column.defaultSql = translator.defaultExpression(*definition.defaultValue, column.type);
            column.defaultText = defaultText(*definition.defaultValue);
        }
        // Each new column is checked against the ones before it, so the second of two equal names
        // raises 2705.
        for (const ColumnMeta& other : columns)
            if (sameName(other.name, column.name))
                throw makeError(2705, "Column names in each table must be unique. Column name '" +
                                          column.name + "' in table '" + name +
                                          "' is specified more than once.");
        if (definition.identity) {
            if (identity)
                throw makeError(2744, "Multiple identity columns specified for table '" + name +
                                          "'. Only one identity column per table is allowed.");
            // Accepted identity types are any integer class, or decimal or numeric with scale 0;
            // decimal(10,2) is refused with 2749.
            if (typeClass(column.type) != TypeClass::Integer &&
                !(typeClass(column.type) == TypeClass::Decimal && column.type.scale == 0))
                throw makeError(2749, "Identity column '" + column.name +
                                          "' must be of data type int, bigint, smallint, "
                                          "tinyint, or decimal or numeric with a scale of 0, and "
                                          "constrained to be nonnullable.");
            identity = &definition;
        }
        columns.push_back(std::move(column));
    }
    std::vector<IndexMeta> keys = keysOf(statement, name);
    int primaryKeys = 0;
    // Table-level PRIMARY KEY (a, b) also forces a and b to NOT NULL here. A key naming a missing
    // column raises 1911.
    for (const IndexMeta& key : keys) {
        primaryKeys += key.primaryKey;
        for (const std::string& keyColumn : key.columns) {
            bool exists = false;
            for (ColumnMeta& column : columns) {
                if (sameName(column.name, keyColumn)) {
                    exists = true;
                    if (key.primaryKey)
                        column.nullable = false;
                }
            }
            if (!exists)
                throw makeError(1911, "Column name '" + keyColumn +
                                          "' does not exist in the target table or view.");
        }
    }
    // Column-level and table-level primary keys are counted together, so one of each is refused
    // too.
    if (primaryKeys > 1)
        throw makeError(8110,
                        "Cannot add multiple PRIMARY KEY constraints to table '" + name + "'.");
    // The rowid key's column is declared PRIMARY KEY inside CREATE TABLE; every other key becomes
    // a separate SQLite index below.
    const IndexMeta* rowid = rowidKey(keys, columns);
    std::string sql =
        "CREATE TABLE " + quoteIdentifier(schema) + "." + quoteIdentifier(name) + " (";
    for (size_t i = 0; i < columns.size(); ++i)
        sql += (i ? ", " : "") +
               columnSql(columns[i], rowid && sameName(rowid->columns[0], columns[i].name));
    sql += ")";
    withSavepoint([&] {
        execSql(db_, sql);
        std::int64_t id = catalog_->addObject(schema, name, "U", "");
        catalog_->writeColumns(schema, id, columns, identity);
        schemaChanged(schema);
        for (const IndexMeta& key : keys)
            catalog_->addIndex(schema, name, key);
        // The table is read back from the catalog just written so that createSqliteIndex gets its
        // schema and stored name.
        const TableMeta& table = *catalog_->findTable(schema, databaseOf(schema), "", name);
        // The rowid key is skipped by address, since `rowid` points into `keys`; it already exists
        // as the table's PRIMARY KEY.
        for (const IndexMeta& key : keys)
            if (&key != rowid)
                createSqliteIndex(table, key);
    });
}

// Changes a table's columns by copying: it creates a temporary table with the new columns, copies
// the shared columns across, drops the old table and renames the copy. Columns whose type, length
// or scale changed pass through convertColumn. New columns are left out of the INSERT, so they
// take their DEFAULT or NULL. Callers run it inside withSavepoint, so a failed copy undoes the
// whole rebuild.
void Engine::rebuildTable(const TableMeta& table, const std::vector<ColumnMeta>& columns) {
    std::string schema = table.schema;
    std::string q = quoteIdentifier(schema);
    std::string temporary = "_tsql_rebuild_" + table.name;
    const IndexMeta* rowid = rowidKey(table.indexes, columns);
    std::string create = "CREATE TABLE " + q + "." + quoteIdentifier(temporary) + " (";
    for (size_t i = 0; i < columns.size(); ++i)
        create += (i ? ", " : "") +
                  columnSql(columns[i], rowid && sameName(rowid->columns[0], columns[i].name));
    create += ")";
    std::string targets, values;
    Translator translator(*this);
    for (const ColumnMeta& column : columns) {
        const ColumnMeta* old = table.findColumn(column.name);
        if (!old)
            continue;
        targets += (targets.empty() ? "" : ", ") + quoteIdentifier(column.name);
        std::string value = quoteIdentifier(old->name);
        if (old->type.name != column.type.name || old->type.length != column.type.length ||
            old->type.scale != column.type.scale)
            value = translator.convertColumn(value, old->type, column.type);
        values += (values.empty() ? "" : ", ") + value;
    }
    // The index list and name are copied before the old table is dropped.
    std::vector<IndexMeta> indexes = table.indexes;
    std::string name = table.name;
    // keepIdentity runs while the old table and its rows still exist, before the copy and the
    // drop.
    keepIdentity(schema, name);
    execSql(db_, create);
    execSql(db_, "INSERT INTO " + q + "." + quoteIdentifier(temporary) + " (" + targets +
                     ") SELECT " + values + " FROM " + q + "." + quoteIdentifier(name));
    execSql(db_, "DROP TABLE " + q + "." + quoteIdentifier(name));
    execSql(db_, "ALTER TABLE " + q + "." + quoteIdentifier(temporary) + " RENAME TO " +
                     quoteIdentifier(name));
    // The catalog is rewritten before the table is read back for its indexes.
    rewriteColumns(schema, table, columns);
    const TableMeta& rebuilt = *catalog_->findTable(schema, databaseOf(schema), "", name);
    // DROP TABLE took the old indexes with it, so each one is created again on the renamed table,
    // except the rowid key, which is now the PRIMARY KEY of the new CREATE.
    for (const IndexMeta& index : indexes)
        if (!rowid || index.name != rowid->name)
            createSqliteIndex(rebuilt, index);
}

// Key and identity columns are refused before anything changes. Each new column is first tried
// with SQLite's ADD COLUMN. The first one SQLite refuses switches to a full rebuild from the
// snapshot, which then holds every new column.
void Engine::alterAddColumns(const Statement& statement) {
    std::string schema;
    const TableMeta& table = requireTable(statement.target, schema);
    std::vector<ColumnMeta> columns = table.columns;
    std::vector<ColumnMeta> added;
    Translator translator(*this);
    for (const ColumnDef& definition : statement.columnDefs) {
        if (table.findColumn(definition.name))
            throw makeError(2705, "Column names in each table must be unique. Column name '" +
                                      definition.name + "' in table '" + table.name +
                                      "' is specified more than once.");
        if (definition.identity || definition.primaryKey || definition.unique)
            throw unsupported("ALTER TABLE ADD of a key or identity column", definition.pos.line,
                              definition.pos.column);
        ColumnMeta column;
        column.name = definition.name;
        column.type = normalizedType(definition.type);
        checkKnownType(column.type, definition.pos.line, definition.pos.column);
        column.nullable = definition.nullable;
        if (definition.defaultValue) {
            column.defaultSql = translator.defaultExpression(*definition.defaultValue, column.type);
            column.defaultText = defaultText(*definition.defaultValue);
        }
        added.push_back(column);
        columns.push_back(column);
    }
    // The work below uses this copy rather than `table`, which comes from the catalog that the
    // work rewrites.
    TableMeta snapshot = table;
    withSavepoint([&] {
        bool rebuild = false;
        for (const ColumnMeta& column : added) {
            char* message = nullptr;
            std::string sql = "ALTER TABLE " + quoteIdentifier(schema) + "." +
                              quoteIdentifier(snapshot.name) + " ADD COLUMN " +
                              columnSql(column, false);
            if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
                rebuild = true;
            sqlite3_free(message);
            if (rebuild)
                break;
        }
        if (rebuild) {
            // The row count decides whether a NOT NULL column without a default can be added: on
            // an empty table (count 0) the rebuild goes ahead, otherwise 4901 is raised.
            Stmt count(db_, "SELECT COUNT(*) FROM " + quoteIdentifier(schema) + "." +
                                quoteIdentifier(snapshot.name));
            count.step();
            for (const ColumnMeta& column : added)
                if (!column.nullable && column.defaultSql.empty() && count.integer(0) > 0)
                    throw makeError(4901, "ALTER TABLE only allows columns to be added that can "
                                          "contain nulls, or have a DEFAULT definition "
                                          "specified. Column '" +
                                              column.name +
                                              "' cannot be added to non-empty table '" +
                                              snapshot.name + "'.");
            rebuildTable(snapshot, columns);
            return;
        }
        rewriteColumns(schema, snapshot, columns);
    });
}

// The ColumnDef carries only the table's current seed and increment, so writeColumns keeps the
// identity settings. When the table has no identity column, null is passed instead.
void Engine::rewriteColumns(const std::string& schema, const TableMeta& table,
                            const std::vector<ColumnMeta>& columns) {
    ColumnDef identity;
    identity.identitySeed = table.identitySeed;
    identity.identityIncrement = table.identityIncrement;
    catalog_->writeColumns(schema, table.id, columns,
                           table.identityColumn >= 0 ? &identity : nullptr);
    schemaChanged(schema);
}

// Only the first column definition is used. When the stored form is unchanged (same affinity, same
// type class, a string no shorter than before, nullability not newly NOT NULL), only the catalog
// is rewritten. For example, varchar(50) to varchar(100) stays in place, while varchar(50) to
// varchar(10) triggers a rebuild that converts the data.
void Engine::alterColumn(const Statement& statement) {
    std::string schema;
    const TableMeta& table = requireTable(statement.target, schema);
    const ColumnDef& definition = statement.columnDefs[0];
    std::vector<ColumnMeta> columns = table.columns;
    ColumnMeta* column = nullptr;
    for (ColumnMeta& candidate : columns)
        if (sameName(candidate.name, definition.name))
            column = &candidate;
    if (!column)
        throw makeError(4924, "ALTER TABLE ALTER COLUMN failed because column '" + definition.name +
                                  "' does not exist in table '" + table.name + "'.");
    TypeName type = normalizedType(definition.type);
    checkKnownType(type, definition.pos.line, definition.pos.column);
    bool sameAffinity = std::string(sqliteAffinity(type)) == sqliteAffinity(column->type);
    // A negative old length counts as longer than any new positive length, so shrinking from it
    // also forces a rebuild.
    bool shorter = typeClass(type) == TypeClass::String && type.length > 0 &&
                   (column->type.length < 0 || column->type.length > type.length);
    // Making a column NOT NULL goes through the rebuild, so SQLite itself checks the copied rows
    // against the new constraint.
    bool tightened = column->nullable && !definition.nullable;
    bool sameClass = typeClass(type) == typeClass(column->type);
    column->type = type;
    column->nullable = definition.nullable;
    TableMeta snapshot = table;
    withSavepoint([&] {
        if (sameAffinity && sameClass && !shorter && !tightened) {
            rewriteColumns(schema, snapshot, columns);
            return;
        }
        rebuildTable(snapshot, columns);
    });
}

// All checks run before any write: names must be free among all objects, there can be at most one
// primary key (counting the existing ones), and every key column must exist. Every key, the
// primary key included, then becomes a separate SQLite index, since the table is already built.
void Engine::alterAddConstraints(const Statement& statement) {
    std::string schema;
    const TableMeta& table = requireTable(statement.target, schema);
    std::vector<IndexMeta> keys = keysOf(statement, table.name);
    bool hasPrimaryKey = false;
    for (const IndexMeta& index : table.indexes)
        hasPrimaryKey = hasPrimaryKey || index.primaryKey;
    for (const IndexMeta& key : keys) {
        if (!catalog_->objectType(schema, key.name).empty())
            throw makeError(kObjectExists, objectExists(key.name));
        if (key.primaryKey && hasPrimaryKey)
            throw makeError(1779,
                            "Table '" + table.name + "' already has a primary key defined on it.");
        hasPrimaryKey = hasPrimaryKey || key.primaryKey;
        for (const std::string& column : key.columns)
            if (!table.findColumn(column))
                throw makeError(1911, "Column name '" + column +
                                          "' does not exist in the target table or view.");
    }
    TableMeta snapshot = table;
    withSavepoint([&] {
        for (const IndexMeta& key : keys) {
            createSqliteIndex(snapshot, key);
            catalog_->addIndex(schema, snapshot.name, key);
        }
        schemaChanged(schema);
    });
}

// Every named column is checked before any is dropped: a missing one raises 4924, and one used by
// any index or key raises 5074. The drops then run one by one through SQLite's DROP COLUMN.
void Engine::alterDropColumns(const Statement& statement) {
    std::string schema;
    const TableMeta& table = requireTable(statement.target, schema);
    std::vector<ColumnMeta> columns = table.columns;
    for (const std::string& name : statement.columns) {
        if (!table.findColumn(name))
            throw makeError(4924, "ALTER TABLE DROP COLUMN failed because column '" + name +
                                      "' does not exist in table '" + table.name + "'.");
        for (const IndexMeta& index : table.indexes)
            for (const std::string& column : index.columns)
                if (sameName(column, name))
                    throw makeError(5074, "The object '" + index.name +
                                              "' is dependent on column '" + name + "'.");
        // Removing the column from the copy gives rewriteColumns the list that remains.
        std::erase_if(columns, [&](const ColumnMeta& c) { return sameName(c.name, name); });
    }
    TableMeta snapshot = table;
    withSavepoint([&] {
        for (const std::string& name : statement.columns)
            execSql(db_, "ALTER TABLE " + quoteIdentifier(schema) + "." +
                             quoteIdentifier(snapshot.name) + " DROP COLUMN " +
                             quoteIdentifier(name));
        rewriteColumns(schema, snapshot, columns);
    });
}

// Works like alterAddConstraints for a single index, but checks the name only among the table's
// own indexes and marks the result as not a constraint.
void Engine::createIndex(const Statement& statement) {
    std::string schema;
    auto found = schemaOf(statement.target.database);
    if (!found)
        throw makeError(2702, "Database '" + statement.target.database + "' does not exist.");
    schema = *found;
    const TableMeta* table = catalog_->findTable(schema, databaseOf(schema),
                                                 statement.target.schema, statement.target.object);
    if (!table || table->kind != 'U')
        throw makeError(1088, "Cannot find the object \"" + statement.target.object +
                                  "\" because it does not exist or you do not have "
                                  "permissions.");
    const KeyDef& definition = statement.keys[0];
    IndexMeta index;
    index.name = definition.name;
    index.unique = definition.unique;
    index.ignoreDupKey = definition.ignoreDupKey;
    index.columns = definition.columns;
    for (const IndexMeta& other : table->indexes)
        if (sameName(other.name, index.name))
            throw makeError(1913, "The operation failed because an index or statistics with "
                                  "name '" +
                                      index.name + "' already exists on table 'dbo." + table->name +
                                      "'.");
    for (const std::string& column : index.columns)
        if (!table->findColumn(column))
            throw makeError(1911, "Column name '" + column +
                                      "' does not exist in the target table or view.");
    // IGNORE_DUP_KEY without UNIQUE is refused with 1916 before anything is written.
    if (index.ignoreDupKey && !index.unique)
        throw makeError(1916, "CREATE INDEX options nonunique and ignore_dup_key are mutually "
                              "exclusive.");
    TableMeta snapshot = *table;
    withSavepoint([&] {
        createSqliteIndex(snapshot, index);
        catalog_->addIndex(schema, snapshot.name, index);
        schemaChanged(schema);
    });
}

// Views, functions and procedures always go into "main" and are stored as their text. A view is
// translated at once to learn its output columns: an unnamed one raises 4511 with its 1-based
// position, and a repeated name raises 4506. Functions and procedures only have their parameter
// types checked.
void Engine::createModule(const Statement& statement) {
    const ObjectName& target = statement.target;
    if (!target.database.empty())
        throw makeError(166, "'CREATE " +
                                 std::string(statement.kind == StatementKind::CreateView ? "VIEW"
                                             : statement.kind == StatementKind::CreateFunction
                                                 ? "FUNCTION"
                                                 : "PROCEDURE") +
                                 "' does not allow specifying the database name as a prefix to "
                                 "the object name.");
    std::string schema = "main";
    if (!catalog_->objectType(schema, target.object).empty())
        throw makeError(kObjectExists, objectExists(target.object));
    std::string type = statement.kind == StatementKind::CreateView       ? "V"
                       : statement.kind == StatementKind::CreateFunction ? "FN"
                                                                         : "P";
    std::vector<ColumnMeta> columns;
    if (statement.kind == StatementKind::CreateView) {
        Translator translator(*this);
        Translation translation = translator.select(*statement.select);
        for (size_t i = 0; i < translation.columns.size(); ++i) {
            const OutputColumn& column = translation.columns[i];
            if (column.name.empty())
                throw makeError(4511, "Create View or Function failed because no column name "
                                      "was specified for column " +
                                          std::to_string(i + 1) + ".");
            for (const ColumnMeta& other : columns)
                if (sameName(other.name, column.name))
                    throw makeError(4506, "Column names in each view must be unique. Column "
                                          "name '" +
                                              column.name + "' in view '" + target.object +
                                              "' is specified more than once.");
            ColumnMeta meta;
            meta.name = column.name;
            // A column whose type the translation could not name is recorded as int.
            meta.type = column.type.name.empty() ? makeType("int") : column.type;
            meta.nullable = column.nullable;
            columns.push_back(meta);
        }
    } else {
        for (const VariableDecl& parameter : statement.variables)
            checkKnownType(parameter.type, parameter.pos.line, parameter.pos.column);
    }
    withSavepoint([&] {
        std::int64_t id = catalog_->addObject(schema, target.object, type, statement.definition);
        if (!columns.empty())
            catalog_->writeColumns(schema, id, columns, nullptr);
        schemaChanged(schema);
    });
}

// For DROP INDEX, target.object names the table and `option` the index. A missing database, table
// or index raises 3701, or returns quietly under IF EXISTS.
void Engine::dropObject(const Statement& statement) {
    auto found = schemaOf(statement.target.database);
    std::string kind = statement.objectKind;
    if (kind == "INDEX") {
        std::string schema = found ? *found : "main";
        const TableMeta* table =
            found ? catalog_->findTable(schema, databaseOf(schema), "", statement.target.object)
                  : nullptr;
        bool exists = false;
        if (table)
            for (const IndexMeta& index : table->indexes)
                exists = exists || sameName(index.name, statement.option);
        if (!exists) {
            if (statement.ifExists)
                return;
            throw makeError(3701, "Cannot drop the index '" + statement.target.object + "." +
                                      statement.option +
                                      "', because it does not exist or you do not have "
                                      "permission.");
        }
        std::string tableName = table->name;
        withSavepoint([&] {
            keepIdentity(schema, tableName); // its primary key may have led to it
            execSql(db_, "DROP INDEX IF EXISTS " + quoteIdentifier(schema) + "." +
                             quoteIdentifier(sqliteIndexName(tableName, statement.option)));
            catalog_->removeIndex(schema, tableName, statement.option);
            schemaChanged(schema);
        });
        return;
    }
    // Any kind other than TABLE, VIEW or FUNCTION is expected to be a procedure.
    std::string expected = kind == "TABLE"      ? "U"
                           : kind == "VIEW"     ? "V"
                           : kind == "FUNCTION" ? "FN"
                                                : "P";
    std::string schema = found ? *found : "main";
    std::string type = found ? catalog_->objectType(schema, statement.target.object) : "";
    // A name held by an object of another type counts as missing, so DROP VIEW on a table raises
    // 3701.
    if (type != expected) {
        if (statement.ifExists)
            return;
        throw makeError(3701, "Cannot drop the " + kindWord(kind) + " '" + statement.target.object +
                                  "', because it does not exist or you do not have permission.");
    }
    withSavepoint([&] {
        // Only tables have SQLite storage; views and modules exist only as catalog rows.
        if (kind == "TABLE") {
            const TableMeta* table =
                catalog_->findTable(schema, databaseOf(schema), "", statement.target.object);
            execSql(db_,
                    "DROP TABLE " + quoteIdentifier(schema) + "." + quoteIdentifier(table->name));
        }
        catalog_->removeObject(schema, statement.target.object);
        schemaChanged(schema);
    });
}

// Refused inside a transaction. The name becomes a file name, so path separators, an empty name
// and a leading '.' are refused. The file is set up with its own connection, which is closed
// before the new database is registered in master's _tsql_databases.
void Engine::createDatabase(const Statement& statement) {
    if (tranCount_ > 0)
        throw makeError(226, "CREATE DATABASE statement not allowed within multi-statement "
                             "transaction.");
    const std::string& name = statement.target.object;
    if (sameName(name, "master") || findDatabase(name))
        throw makeError(1801, "Database '" + name +
                                  "' already exists. Choose a different database name.");
    if (name.find_first_of("/\\:") != std::string::npos || name.empty() || name[0] == '.')
        throw makeError(5105, "A file activation error occurred. The physical file name '" + name +
                                  "' may be incorrect.");
    std::string file = databaseFile(name);
    // Any file already at that path is removed first, since the name is not registered as a
    // database.
    std::filesystem::remove(file);
    sqlite3* created = nullptr;
    if (sqlite3_open_v2(file.c_str(), &created, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(created);
        throw makeError(5105, "A file activation error occurred. The physical file name '" + file +
                                  "' may be incorrect.");
    }
    // The connection is closed before rethrowing so a failed setup does not leave it open.
    try {
        execSql(created, "PRAGMA journal_mode = WAL");
        Catalog::initializeFile(created, "main", false);
    } catch (...) {
        sqlite3_close_v2(created);
        throw;
    }
    sqlite3_close_v2(created);
    withMaster([&](sqlite3* master, const std::string& schema) {
        // The new dbid is one past the largest, computed inside the same INSERT; localtime stamps
        // the creation time.
        Stmt insert(master, "INSERT INTO " + quoteIdentifier(schema) +
                                "._tsql_databases (dbid, name, created) SELECT MAX(dbid) + 1, ?, "
                                "strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime') FROM " +
                                quoteIdentifier(schema) + "._tsql_databases");
        insert.bind(1, name).step();
    });
}

// Only checks that the database exists; the statement changes nothing else.
void Engine::alterDatabase(const Statement& statement) {
    if (!findDatabase(statement.target.object))
        throw makeError(5011, "User does not have permission to alter database '" +
                                  statement.target.object +
                                  "', the database does not exist, or the database is not in a "
                                  "state that allows access checks.");
}

void Engine::useDatabase(const Statement& statement) {
    auto name = findDatabase(statement.target.object);
    if (!name)
        throw makeError(kMissingDatabase, "Database '" + statement.target.object +
                                              "' does not exist. Make sure that the name is "
                                              "entered correctly.");
    // USE of the current database returns before the transaction check, so it is allowed inside a
    // transaction.
    if (sameName(*name, database_))
        return;
    if (tranCount_ > 0)
        throw unsupported("USE inside a transaction", statement.pos.line, statement.pos.column);
    // Switching needs another connection, which is why it is refused inside a transaction.
    openConnection(*name);
}

// `flag` set means ENABLE, so its negation is recorded as the disabled state.
void Engine::setTrigger(const Statement& statement) {
    bool found = false;
    withSavepoint(
        [&] { found = catalog_->setTriggerDisabled(statement.target.object, !statement.flag); });
    if (!found)
        throw Error(3701, 11, 5, 0,
                    "Cannot find the object \"" + statement.target.object +
                        "\" because it does not exist or you do not have permissions.");
}

void Engine::createTrigger(const Statement& statement) {
    bool added = false;
    // The catalog answers false when the name already exists, which becomes the object-exists
    // error.
    withSavepoint(
        [&] { added = catalog_->addTrigger(statement.target.object, statement.definition); });
    if (!added)
        throw makeError(kObjectExists, objectExists(statement.target.object));
}

// Deletes every row and clears the stored identity value, so the next insert starts again from the
// seed.
void Engine::truncateTable(const Statement& statement) {
    std::string schema;
    const TableMeta& table = requireTable(statement.target, schema);
    std::string name = table.name;
    std::int64_t id = table.id;
    withSavepoint([&] {
        execSql(db_, "DELETE FROM " + quoteIdentifier(schema) + "." + quoteIdentifier(name));
        Stmt reset(db_, "UPDATE " + quoteIdentifier(schema) +
                            "._tsql_objects SET ident_current = NULL WHERE id = ?");
        reset.bind(1, id).step();
    });
    // The identity value remembered for this table is dropped only after the savepoint has
    // committed; a failure throws before this line.
    identityHandedOut_.erase({databaseOf(schema), id});
}

} // namespace tsql
