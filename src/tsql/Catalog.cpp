/*
 * Keeps the T-SQL catalog (objects, columns, indexes, triggers, and in the master file the
 * database list) in engine tables inside each attached SQLite schema, and builds views over them
 * that answer to sys, INFORMATION_SCHEMA and legacy dbo names. initializeFile creates or upgrades
 * those tables and views in a file; the other methods read and write those same tables. findTable
 * loads a TableMeta on first use and keeps it in tables_ under a schema-qualified, lower-cased
 * key. removeObject, addIndex and removeIndex drop the affected table's key, and bumpGeneration
 * empties tables_ entirely. Identity reads and writes go through statements prepared once by
 * kept() and finalized in the destructor.
 */
#include "Catalog.h"

#include "Types.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string_view>

namespace tsql {

namespace {

//! The engine's own tables in every database file.
constexpr std::string_view kCatalogTables = R"(
CREATE TABLE IF NOT EXISTS _tsql_objects (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE, type TEXT NOT NULL,
  parent TEXT COLLATE NOCASE, definition TEXT, created TEXT NOT NULL,
  ident_current INTEGER);
CREATE UNIQUE INDEX IF NOT EXISTS _tsql_objects_name ON _tsql_objects(name, parent);
CREATE TABLE IF NOT EXISTS _tsql_columns (
  object_id INTEGER NOT NULL, column_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,
  type TEXT NOT NULL, length INTEGER NOT NULL, precision INTEGER NOT NULL,
  scale INTEGER NOT NULL, nullable INTEGER NOT NULL, is_identity INTEGER NOT NULL,
  seed INTEGER, increment INTEGER, default_sql TEXT, default_text TEXT,
  PRIMARY KEY(object_id, column_id));
CREATE TABLE IF NOT EXISTS _tsql_indexes (
  object_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, is_unique INTEGER NOT NULL,
  is_primary_key INTEGER NOT NULL, is_constraint INTEGER NOT NULL,
  ignore_dup_key INTEGER NOT NULL, columns TEXT NOT NULL, PRIMARY KEY(object_id, name));
CREATE TABLE IF NOT EXISTS _tsql_triggers (
  name TEXT PRIMARY KEY COLLATE NOCASE, disabled INTEGER NOT NULL, definition TEXT);
)";

// Created only in the master file. INSERT OR IGNORE keeps the four fixed rows from being added
// twice when the script runs again.
constexpr std::string_view kDatabaseTable = R"(
CREATE TABLE IF NOT EXISTS _tsql_databases (
  dbid INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE, created TEXT NOT NULL);
INSERT OR IGNORE INTO _tsql_databases VALUES
  (1, 'master', datetime('now')), (2, 'tempdb', datetime('now')),
  (3, 'model', datetime('now')), (4, 'msdb', datetime('now'));
)";

// One CASE expression shared by sys.columns and syscolumns, mapping a stored type name to a
// numeric code; any type not listed yields 0.
constexpr std::string_view kTypeCode = R"(CASE type WHEN 'int' THEN 56 WHEN 'bigint' THEN 127
  WHEN 'smallint' THEN 52 WHEN 'tinyint' THEN 48 WHEN 'bit' THEN 104 WHEN 'float' THEN 62
  WHEN 'real' THEN 59 WHEN 'decimal' THEN 106 WHEN 'numeric' THEN 108 WHEN 'money' THEN 60
  WHEN 'datetime' THEN 61 WHEN 'smalldatetime' THEN 58 WHEN 'date' THEN 40
  WHEN 'char' THEN 175 WHEN 'varchar' THEN 167 WHEN 'nchar' THEN 239 WHEN 'nvarchar' THEN 231
  WHEN 'text' THEN 35 WHEN 'ntext' THEN 99 WHEN 'image' THEN 34 WHEN 'binary' THEN 173
  WHEN 'varbinary' THEN 165 ELSE 0 END)";

//! A system view: the T-SQL name it answers to, its SQLite view and its columns' types.
struct SystemView {
    std::string_view schema; //!< "dbo" for the compatibility views, "sys", "INFORMATION_SCHEMA"
    std::string_view name;
    std::string_view sqliteName;
    std::string_view select;
    std::string_view columns; //!< "name type, ..." with T-SQL types
    // The view is created only in the master file (createSystemViews skips it elsewhere), and
    // loadTable finds it only where it exists.
    bool masterOnly;
};

// Shared by sys.objects, sys.tables and sys.procedures, because the latter two select * from the
// sys.objects view and so have the same columns.
constexpr std::string_view kObjectColumns =
    "name nvarchar(128), object_id int, schema_id int, parent_object_id int, type char(2), "
    "type_desc nvarchar(60), create_date datetime, modify_date datetime, is_ms_shipped bit";

// In sysobjects and sys.objects, parent_obj / parent_object_id comes from the top-level object
// whose name equals the row's parent, or 0 when there is none. sys.objects maps any type it does
// not list, such as UQ, to UNIQUE_CONSTRAINT. In sys.indexes and sys.index_columns, index_id is
// the count of the same object's indexes with rowid up to this one: rowids 10, 12, 15 give 1, 2,
// 3, so both views agree. index_columns appends a comma to the stored list and peels one name per
// recursion step: "a,b" becomes "a,b," and yields (a,1), (b,2). The seed row with ordinal 0 is
// filtered out.
const std::array<SystemView, 12> kSystemViews = {{
    {"dbo", "sysobjects", "_tsql_sysobjects",
     "SELECT name, id, type AS xtype, 1 AS uid, "
     "COALESCE((SELECT p.id FROM _tsql_objects p WHERE p.name = o.parent AND p.parent IS "
     "NULL), 0) AS parent_obj, type, created AS crdate FROM _tsql_objects o",
     "name nvarchar(128), id int, xtype char(2), uid smallint, parent_obj int, type char(2), "
     "crdate datetime",
     false},
    {"sys", "objects", "_tsql_sys_objects",
     "SELECT name, id AS object_id, 1 AS schema_id, COALESCE((SELECT p.id FROM _tsql_objects p "
     "WHERE p.name = o.parent AND p.parent IS NULL), 0) AS parent_object_id, type, "
     "CASE type WHEN 'U' THEN 'USER_TABLE' WHEN 'V' THEN 'VIEW' WHEN 'P' THEN "
     "'SQL_STORED_PROCEDURE' WHEN 'FN' THEN 'SQL_SCALAR_FUNCTION' WHEN 'PK' THEN "
     "'PRIMARY_KEY_CONSTRAINT' ELSE 'UNIQUE_CONSTRAINT' END AS type_desc, created AS "
     "create_date, created AS modify_date, 0 AS is_ms_shipped FROM _tsql_objects o",
     kObjectColumns, false},
    {"sys", "tables", "_tsql_sys_tables", "SELECT * FROM _tsql_sys_objects WHERE type = 'U'",
     kObjectColumns, false},
    {"sys", "procedures", "_tsql_sys_procedures",
     "SELECT * FROM _tsql_sys_objects WHERE type = 'P'", kObjectColumns, false},
    {"sys", "views", "_tsql_sys_views",
     "SELECT name, id AS object_id, 1 AS schema_id, type, 'VIEW' AS type_desc, created AS "
     "create_date FROM _tsql_objects WHERE type = 'V'",
     "name nvarchar(128), object_id int, schema_id int, type char(2), type_desc nvarchar(60), "
     "create_date datetime",
     false},
    {"sys", "columns", "_tsql_sys_columns",
     std::string_view(), // built with kTypeCode below
     "object_id int, name nvarchar(128), column_id int, system_type_id tinyint, max_length "
     "smallint, precision tinyint, scale tinyint, is_nullable bit, is_identity bit",
     false},
    {"dbo", "syscolumns", "_tsql_syscolumns", std::string_view(),
     "id int, name nvarchar(128), colid smallint, xtype tinyint, length smallint, prec "
     "smallint, scale int, isnullable int",
     false},
    {"sys", "indexes", "_tsql_sys_indexes",
     "SELECT object_id, name, (SELECT COUNT(*) FROM _tsql_indexes j WHERE j.object_id = "
     "i.object_id AND j.rowid <= i.rowid) AS index_id, CASE WHEN is_primary_key THEN 1 ELSE 2 "
     "END AS type, is_unique, is_primary_key, CASE WHEN is_constraint AND NOT is_primary_key "
     "THEN 1 ELSE 0 END AS is_unique_constraint, ignore_dup_key FROM _tsql_indexes i",
     "object_id int, name nvarchar(128), index_id int, type tinyint, is_unique bit, "
     "is_primary_key bit, is_unique_constraint bit, ignore_dup_key bit",
     false},
    // The key columns of every index, in key order, from each index's column list.
    {"sys", "index_columns", "_tsql_sys_index_columns",
     "WITH RECURSIVE keys(object_id, index_rowid, rest, name, ordinal) AS (SELECT object_id, "
     "rowid, columns || ',', NULL, 0 FROM _tsql_indexes UNION ALL SELECT object_id, index_rowid, "
     "substr(rest, instr(rest, ',') + 1), substr(rest, 1, instr(rest, ',') - 1), ordinal + 1 "
     "FROM keys WHERE rest <> '') SELECT k.object_id, (SELECT COUNT(*) FROM _tsql_indexes j "
     "WHERE j.object_id = k.object_id AND j.rowid <= k.index_rowid) AS index_id, k.ordinal AS "
     "index_column_id, c.column_id, k.ordinal AS key_ordinal, 0 AS is_descending_key, 0 AS "
     "is_included_column FROM keys k JOIN _tsql_columns c ON c.object_id = k.object_id AND "
     "c.name = k.name WHERE k.ordinal > 0",
     "object_id int, index_id int, index_column_id int, column_id int, key_ordinal tinyint, "
     "is_descending_key bit, is_included_column bit",
     false},
    {"INFORMATION_SCHEMA", "COLUMNS", "_tsql_information_schema_columns",
     "SELECT NULL AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, o.name AS TABLE_NAME, c.name AS "
     "COLUMN_NAME, c.column_id AS ORDINAL_POSITION, c.default_text AS COLUMN_DEFAULT, CASE WHEN "
     "c.nullable THEN 'YES' ELSE 'NO' END AS IS_NULLABLE, c.type AS DATA_TYPE, CASE WHEN "
     "c.type IN ('char','varchar','nchar','nvarchar','binary','varbinary') THEN c.length WHEN "
     "c.type IN ('text','ntext','image') THEN 2147483647 END AS CHARACTER_MAXIMUM_LENGTH, "
     "CASE WHEN c.type IN ('decimal','numeric','money') THEN c.precision WHEN c.type = 'int' "
     "THEN 10 WHEN c.type = 'bigint' THEN 19 WHEN c.type = 'smallint' THEN 5 WHEN c.type = "
     "'tinyint' THEN 3 WHEN c.type = 'float' THEN 53 WHEN c.type = 'real' THEN 24 END AS "
     "NUMERIC_PRECISION, CASE WHEN c.type IN "
     "('decimal','numeric','money','int','bigint','smallint','tinyint') THEN 10 WHEN c.type IN "
     "('float','real') THEN 2 END AS NUMERIC_PRECISION_RADIX, CASE WHEN "
     "c.type IN ('decimal','numeric','money') THEN c.scale WHEN c.type IN "
     "('int','bigint','smallint','tinyint') THEN 0 END AS NUMERIC_SCALE FROM _tsql_columns c "
     "JOIN _tsql_objects o ON o.id = c.object_id WHERE o.type IN ('U','V')",
     "TABLE_CATALOG nvarchar(128), TABLE_SCHEMA nvarchar(128), TABLE_NAME nvarchar(128), "
     "COLUMN_NAME nvarchar(128), ORDINAL_POSITION int, COLUMN_DEFAULT nvarchar(4000), "
     "IS_NULLABLE varchar(3), DATA_TYPE nvarchar(128), CHARACTER_MAXIMUM_LENGTH int, "
     "NUMERIC_PRECISION tinyint, NUMERIC_PRECISION_RADIX smallint, NUMERIC_SCALE int",
     false},
    {"INFORMATION_SCHEMA", "TABLES", "_tsql_information_schema_tables",
     "SELECT NULL AS TABLE_CATALOG, 'dbo' AS TABLE_SCHEMA, name AS TABLE_NAME, CASE type WHEN "
     "'V' THEN 'VIEW' ELSE 'BASE TABLE' END AS TABLE_TYPE FROM _tsql_objects WHERE type IN "
     "('U','V')",
     "TABLE_CATALOG nvarchar(128), TABLE_SCHEMA nvarchar(128), TABLE_NAME nvarchar(128), "
     "TABLE_TYPE varchar(10)",
     false},
    {"dbo", "sysdatabases", "_tsql_sysdatabases",
     "SELECT name, dbid, 1 AS sid, 0 AS mode, 0 AS status, created AS crdate, NULL AS "
     "filename FROM _tsql_databases",
     "name nvarchar(128), dbid smallint, sid varbinary(85), mode smallint, status int, crdate "
     "datetime, filename nvarchar(260)",
     true},
}};

// Builds the SELECT for sys.columns, or, when legacy, for syscolumns, which renames the columns
// and omits is_identity. Both double the stored length of nchar and nvarchar columns, so
// nvarchar(50) reports 100.
std::string columnViewSelect(bool legacy) {
    std::string code(kTypeCode);
    if (legacy)
        return "SELECT object_id AS id, name, column_id AS colid, " + code +
               " AS xtype, CASE WHEN type IN ('nchar','nvarchar') THEN length * 2 ELSE length "
               "END AS length, precision AS prec, scale, nullable AS isnullable FROM "
               "_tsql_columns";
    return "SELECT object_id, name, column_id, " + code +
           " AS system_type_id, CASE WHEN type IN ('nchar','nvarchar') THEN length * 2 ELSE "
           "length END AS max_length, precision, scale, nullable AS is_nullable, is_identity "
           "FROM _tsql_columns";
}

// sys.columns and syscolumns have no select text in the table and are built here; every other view
// uses its stored text.
std::string viewSelect(const SystemView& view) {
    if (view.sqliteName == "_tsql_sys_columns")
        return columnViewSelect(false);
    if (view.sqliteName == "_tsql_syscolumns")
        return columnViewSelect(true);
    return std::string(view.select);
}

//! Parses "name type(n), ..." into column descriptions.
std::vector<ColumnMeta> parseColumnList(std::string_view list) {
    // Splits on ", " and then on the first blank. For "name nvarchar(128)", the name is "name",
    // the type name is "nvarchar", and the length is 128, since stoi stops at ')'.
    std::vector<ColumnMeta> columns;
    size_t start = 0;
    while (start < list.size()) {
        size_t comma = list.find(", ", start);
        // a comma inside a type's parentheses never occurs in these lists
        std::string_view item = list.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        size_t blank = item.find(' ');
        ColumnMeta column;
        column.name = std::string(item.substr(0, blank));
        std::string typeText(item.substr(blank + 1));
        size_t paren = typeText.find('(');
        column.type.name = typeText.substr(0, paren);
        if (paren != std::string::npos)
            column.type.length = std::stoi(typeText.substr(paren + 1));
        // Types without parentheses keep their default length; normalizedType is applied to every
        // column either way.
        column.type = normalizedType(column.type);
        columns.push_back(std::move(column));
        if (comma == std::string_view::npos)
            break;
        start = comma + 2;
    }
    return columns;
}

// A dbo compatibility view also answers to no schema and to sys, so "sys.sysobjects" and
// "sysobjects" both find it. Every other view matches only its own schema, case-insensitively:
// "dbo.objects" does not find sys.objects.
const SystemView* findSystemView(const std::string& tsqlSchema, const std::string& name) {
    for (const SystemView& view : kSystemViews) {
        if (!sameName(std::string(view.name), name))
            continue;
        bool compatibilityView = view.schema == "dbo";
        if ((compatibilityView &&
             (tsqlSchema.empty() || sameName(tsqlSchema, "dbo") || sameName(tsqlSchema, "sys"))) ||
            sameName(std::string(view.schema), tsqlSchema))
            return &view;
    }
    return nullptr;
}

// An empty string is stored as NULL rather than as an empty text.
void bindTextOrNull(Stmt& statement, int index, const std::string& text) {
    if (text.empty())
        statement.bindNull(index);
    else
        statement.bind(index, text);
}

} // namespace

// Compares ASCII letters without regard to case; every other byte must be equal, and strings of
// different lengths never match.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// Lower-cases only A–Z and leaves other bytes as they are; used to build the case-insensitive keys
// of tables_.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Returns the first column whose name matches case-insensitively, or null.
const ColumnMeta* TableMeta::findColumn(const std::string& column) const {
    for (const ColumnMeta& meta : columns)
        if (sameName(meta.name, column))
            return &meta;
    return nullptr;
}

// True as soon as any index of the table has IGNORE_DUP_KEY set.
bool TableMeta::ignoresDuplicateKeys() const {
    for (const IndexMeta& index : indexes)
        if (index.ignoreDupKey)
            return true;
    return false;
}

namespace {

// Looks the name up in that schema's own sqlite_master, so a table or view of the same name in
// another attached file does not count.
bool hasSchemaObject(sqlite3* db, const std::string& schema, const std::string& name) {
    Stmt probe(db,
               "SELECT COUNT(*) FROM " + quoteIdentifier(schema) + ".sqlite_master WHERE name = ?");
    probe.bind(1, name).step();
    return probe.integer(0) > 0;
}

void inWriteTransaction(sqlite3* db, const std::function<void()>& work) {
    // IMMEDIATE takes the write lock when the transaction starts, so work never begins and then
    // finds the file locked by another writer.
    execSql(db, "BEGIN IMMEDIATE");
    try {
        work();
        execSql(db, "COMMIT");
    } catch (...) {
        // Called directly, with its result ignored, so the exception from work is the one that is
        // rethrown.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Each view is dropped and created again, so a file whose views hold older select texts gets the
// current ones. Master-only views are skipped in other files.
void createSystemViews(sqlite3* db, const std::string& schema, bool master) {
    std::string q = quoteIdentifier(schema);
    for (const SystemView& view : kSystemViews) {
        if (view.masterOnly && !master)
            continue;
        execSql(db, "DROP VIEW IF EXISTS " + q + "." + std::string(view.sqliteName));
        execSql(db, "CREATE VIEW " + q + "." + std::string(view.sqliteName) + " AS " +
                        viewSelect(view));
    }
}

} // namespace

// A file without _tsql_objects gets every table and view in one transaction. A file that has
// _tsql_objects but lacks the index_columns view also gets the default_text column, then the
// views. A file that has index_columns but lacks sys.procedures gets only the views rebuilt. A
// current file is left untouched.
void Catalog::initializeFile(sqlite3* db, const std::string& schema, bool master) {
    if (!hasSchemaObject(db, schema, "_tsql_objects")) {
        inWriteTransaction(db, [&] {
            execSql(db, std::string(kCatalogTables));
            if (master)
                execSql(db, std::string(kDatabaseTable));
            createSystemViews(db, schema, master);
        });
        return;
    }
    // Files made before sys.index_columns existed also lack the columns' default texts.
    if (!hasSchemaObject(db, schema, "_tsql_sys_index_columns"))
        inWriteTransaction(db, [&] {
            execSql(db, "ALTER TABLE " + quoteIdentifier(schema) +
                            "._tsql_columns ADD COLUMN default_text TEXT");
            createSystemViews(db, schema, master);
        });
    else if (!hasSchemaObject(db, schema, "_tsql_sys_procedures")) // views added since
        inWriteTransaction(db, [&] { createSystemViews(db, schema, master); });
}

// The key is schema, then the T-SQL schema only when it is sys or INFORMATION_SCHEMA, then the
// name, all lower-cased. ("main", "SYS", "Objects") gives "main.sys.objects", and ("main", "dbo",
// "Orders") gives "main.orders". So dbo.sysobjects and a bare sysobjects share one entry.
const TableMeta* Catalog::findTable(const std::string& schema, const std::string& database,
                                    const std::string& tsqlSchema, const std::string& name) {
    bool systemSchema = sameName(tsqlSchema, "sys") || sameName(tsqlSchema, "INFORMATION_SCHEMA");
    std::string key =
        schema + "." + (systemSchema ? lowerAscii(tsqlSchema) + "." : "") + lowerAscii(name);
    auto found = tables_.find(key);
    if (found != tables_.end())
        return found->second.get();
    // A name that loads nothing is not cached, so each later lookup of it queries the file again.
    auto loaded = loadTable(schema, database, tsqlSchema, name);
    if (!loaded)
        return nullptr;
    const TableMeta* result = loaded.get();
    tables_[key] = std::move(loaded);
    return result;
}

// Known system views come first, so a user table named like a compatibility view is not found
// under no schema or dbo. The columns of a system view come from its type list, not from the file.
std::unique_ptr<TableMeta> Catalog::loadTable(const std::string& schema,
                                              const std::string& database,
                                              const std::string& tsqlSchema,
                                              const std::string& name) {
    std::string q = quoteIdentifier(schema);
    if (const SystemView* view = findSystemView(tsqlSchema, name)) {
        auto meta = std::make_unique<TableMeta>();
        meta->schema = schema;
        meta->database = database;
        meta->name = std::string(view->name);
        meta->sqliteName = std::string(view->sqliteName);
        meta->kind = 'S';
        meta->columns = parseColumnList(view->columns);
        // The view exists in a file only if createSystemViews made it there; for example,
        // sysdatabases exists only in master. Otherwise the lookup fails.
        Stmt exists(db_, "SELECT COUNT(*) FROM " + q + ".sqlite_master WHERE name = ?");
        exists.bind(1, meta->sqliteName).step();
        return exists.integer(0) > 0 ? std::move(meta) : nullptr;
    }
    // An unknown name under sys or INFORMATION_SCHEMA never falls through to a user table of that
    // name.
    if (sameName(tsqlSchema, "sys") || sameName(tsqlSchema, "INFORMATION_SCHEMA"))
        return nullptr;
    // Only top-level tables and views are found; child constraint rows and routines are excluded.
    Stmt object(db_, "SELECT id, name, type, definition FROM " + q +
                         "._tsql_objects WHERE name = ? AND parent IS NULL AND type IN "
                         "('U','V')");
    object.bind(1, name);
    if (!object.step())
        return nullptr;
    auto meta = std::make_unique<TableMeta>();
    meta->schema = schema;
    meta->database = database;
    meta->id = object.integer(0);
    meta->name = object.text(1);
    meta->sqliteName = meta->name;
    // The first letter of the type, which the query above limits to 'U' or 'V'.
    meta->kind = object.text(2)[0];
    meta->definition = object.text(3);
    Stmt columns(db_, "SELECT name, type, length, precision, scale, nullable, is_identity, seed, "
                      "increment, default_sql, default_text FROM " +
                          q + "._tsql_columns WHERE object_id = ? ORDER BY column_id");
    columns.bind(1, meta->id);
    while (columns.step()) {
        ColumnMeta column;
        column.name = columns.text(0);
        column.type =
            makeType(columns.text(1), static_cast<int>(columns.integer(2)),
                     static_cast<int>(columns.integer(3)), static_cast<int>(columns.integer(4)));
        column.nullable = columns.integer(5) != 0;
        column.identity = columns.integer(6) != 0;
        column.defaultSql = columns.text(9);
        column.defaultText = columns.text(10);
        // identityColumn is the position this column takes in meta->columns, so a table whose
        // second column is the identity gets 1.
        if (column.identity) {
            meta->identityColumn = static_cast<int>(meta->columns.size());
            meta->identitySeed = columns.integer(7);
            meta->identityIncrement = columns.integer(8);
        }
        meta->columns.push_back(std::move(column));
    }
    Stmt indexes(db_, "SELECT name, is_unique, is_primary_key, ignore_dup_key, columns, "
                      "is_constraint FROM " +
                          q + "._tsql_indexes WHERE object_id = ?");
    indexes.bind(1, meta->id);
    while (indexes.step()) {
        IndexMeta index;
        index.name = indexes.text(0);
        index.unique = indexes.integer(1) != 0;
        index.primaryKey = indexes.integer(2) != 0;
        index.ignoreDupKey = indexes.integer(3) != 0;
        index.constraint = indexes.integer(5) != 0;
        // The list is stored comma-separated without blanks by addIndex. An empty list yields one
        // empty name.
        std::string list = indexes.text(4);
        size_t start = 0;
        while (start <= list.size()) {
            size_t comma = list.find(',', start);
            // When no comma is left, comma - start stays huge, so substr takes the rest of the
            // list.
            index.columns.push_back(list.substr(start, comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        meta->indexes.push_back(std::move(index));
    }
    return meta;
}

// Returns schema, name, type and definition of a top-level scalar function or procedure, or
// nullopt when there is no such object.
std::optional<RoutineMeta> Catalog::findRoutine(const std::string& schema,
                                                const std::string& name) {
    Stmt object(db_, "SELECT name, type, definition FROM " + quoteIdentifier(schema) +
                         "._tsql_objects WHERE name = ? AND parent IS NULL AND type IN "
                         "('FN','P')");
    object.bind(1, name);
    if (!object.step())
        return std::nullopt;
    return RoutineMeta{schema, object.text(0), object.text(1), object.text(2)};
}

std::string Catalog::objectType(const std::string& schema, const std::string& name) {
    // Rows whose parent is NULL sort first, so a top-level object wins over a constraint of the
    // same name. No row gives an empty string.
    Stmt object(db_, "SELECT type FROM " + quoteIdentifier(schema) +
                         "._tsql_objects WHERE name = ? ORDER BY parent IS NOT NULL");
    object.bind(1, name);
    return object.step() ? object.text(0) : std::string();
}

// Stamps the local time with fractional seconds. An empty parent is stored as NULL, which the
// other queries read as "top-level".
std::int64_t Catalog::addObject(const std::string& schema, const std::string& name,
                                const std::string& type, const std::string& definition,
                                const std::string& parent) {
    Stmt insert(db_, "INSERT INTO " + quoteIdentifier(schema) +
                         "._tsql_objects(name, type, parent, definition, created) VALUES "
                         "(?, ?, ?, ?, strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))");
    insert.bind(1, name).bind(2, type);
    if (parent.empty())
        insert.bindNull(3);
    else
        insert.bind(3, parent);
    insert.bind(4, definition);
    insert.step();
    // id is the INTEGER PRIMARY KEY, so the last inserted rowid is the new object's id.
    return sqlite3_last_insert_rowid(db_);
}

// Does nothing when no top-level object has the name. Otherwise it deletes columns and indexes by
// id, then child constraints by the parent name, then the object itself.
void Catalog::removeObject(const std::string& schema, const std::string& name) {
    std::string q = quoteIdentifier(schema);
    Stmt id(db_, "SELECT id FROM " + q + "._tsql_objects WHERE name = ? AND parent IS NULL");
    id.bind(1, name);
    if (!id.step())
        return;
    std::int64_t objectId = id.integer(0);
    Stmt columns(db_, "DELETE FROM " + q + "._tsql_columns WHERE object_id = ?");
    columns.bind(1, objectId).step();
    Stmt indexes(db_, "DELETE FROM " + q + "._tsql_indexes WHERE object_id = ?");
    indexes.bind(1, objectId).step();
    Stmt children(db_, "DELETE FROM " + q + "._tsql_objects WHERE parent = ?");
    children.bind(1, name).step();
    Stmt object(db_, "DELETE FROM " + q + "._tsql_objects WHERE id = ?");
    object.bind(1, objectId).step();
    // Drops only the plain-name cache key; keys built for sys or INFORMATION_SCHEMA names stay.
    tables_.erase(schema + "." + lowerAscii(name));
}

// Replaces all column rows of the object. column_id is the 1-based position in columns.
void Catalog::writeColumns(const std::string& schema, std::int64_t objectId,
                           const std::vector<ColumnMeta>& columns, const ColumnDef* identity) {
    std::string q = quoteIdentifier(schema);
    Stmt clear(db_, "DELETE FROM " + q + "._tsql_columns WHERE object_id = ?");
    clear.bind(1, objectId).step();
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnMeta& column = columns[i];
        Stmt insert(db_, "INSERT INTO " + q +
                             "._tsql_columns VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, objectId)
            .bind(2, static_cast<std::int64_t>(i + 1))
            .bind(3, column.name)
            .bind(4, column.type.name)
            .bind(5, static_cast<std::int64_t>(column.type.length))
            .bind(6, static_cast<std::int64_t>(column.type.precision))
            .bind(7, static_cast<std::int64_t>(column.type.scale))
            .bind(8, static_cast<std::int64_t>(column.nullable))
            .bind(9, static_cast<std::int64_t>(column.identity));
        // An identity column takes its seed and increment from the definition, or 1 and 1 without
        // one; other columns store NULL for both.
        if (column.identity && identity) {
            insert.bind(10, identity->identitySeed).bind(11, identity->identityIncrement);
        } else if (column.identity) {
            insert.bind(10, std::int64_t{1}).bind(11, std::int64_t{1});
        } else {
            insert.bindNull(10).bindNull(11);
        }
        bindTextOrNull(insert, 12, column.defaultSql);
        bindTextOrNull(insert, 13, column.defaultText);
        insert.step();
    }
}

// The INSERT ... SELECT takes the table's id from its top-level row, so it inserts nothing when no
// such table exists. Bind order follows the column order of _tsql_indexes.
void Catalog::addIndex(const std::string& schema, const std::string& table,
                       const IndexMeta& index) {
    std::string q = quoteIdentifier(schema);
    std::string list;
    for (const std::string& column : index.columns)
        list += (list.empty() ? "" : ",") + column;
    Stmt insert(db_, "INSERT INTO " + q + "._tsql_indexes SELECT id, ?, ?, ?, ?, ?, ? FROM " + q +
                         "._tsql_objects WHERE name = ? AND parent IS NULL");
    insert.bind(1, index.name)
        .bind(2, static_cast<std::int64_t>(index.unique))
        .bind(3, static_cast<std::int64_t>(index.primaryKey))
        .bind(4, static_cast<std::int64_t>(index.constraint))
        .bind(5, static_cast<std::int64_t>(index.ignoreDupKey))
        .bind(6, list)
        .bind(7, table);
    insert.step();
    // A constraint is also listed as a child object, with type PK or UQ, whose parent is the
    // table. sys.objects shows it, and removeIndex deletes it.
    if (index.constraint)
        addObject(schema, index.name, index.primaryKey ? "PK" : "UQ", "", table);
    tables_.erase(schema + "." + lowerAscii(table));
}

// Deletes the index row within the named table and any child object of the same name. A missing
// index deletes nothing and is not an error.
void Catalog::removeIndex(const std::string& schema, const std::string& table,
                          const std::string& index) {
    std::string q = quoteIdentifier(schema);
    Stmt remove(db_, "DELETE FROM " + q +
                         "._tsql_indexes WHERE name = ? AND object_id = (SELECT "
                         "id FROM " +
                         q + "._tsql_objects WHERE name = ? AND parent IS NULL)");
    remove.bind(1, index).bind(2, table).step();
    Stmt constraint(db_, "DELETE FROM " + q + "._tsql_objects WHERE name = ? AND parent = ?");
    constraint.bind(1, index).bind(2, table).step();
    tables_.erase(schema + "." + lowerAscii(table));
}

// True when a trigger of that name was matched, and false otherwise.
bool Catalog::setTriggerDisabled(const std::string& name, bool disabled) {
    Stmt update(db_, "UPDATE _tsql_triggers SET disabled = ? WHERE name = ?");
    update.bind(1, static_cast<std::int64_t>(disabled)).bind(2, name).step();
    return sqlite3_changes(db_) > 0;
}

bool Catalog::addTrigger(const std::string& name, const std::string& definition) {
    // The name is the NOCASE primary key, so a name already present in any case is ignored. A new
    // trigger starts enabled.
    Stmt insert(db_, "INSERT OR IGNORE INTO _tsql_triggers VALUES (?, 0, ?)");
    insert.bind(1, name).bind(2, definition).step();
    return sqlite3_changes(db_) > 0;
}

// Reads the file's user_version, adds one, writes it back and returns it: 7 becomes 8.
std::int64_t Catalog::bumpGeneration(const std::string& schema) {
    std::string q = quoteIdentifier(schema);
    Stmt read(db_, "PRAGMA " + q + ".user_version");
    read.step();
    std::int64_t generation = read.integer(0) + 1;
    execSql(db_, "PRAGMA " + q + ".user_version = " + std::to_string(generation));
    // Clears cached tables of every schema, not just this one.
    tables_.clear();
    return generation;
}

// nullopt when the object has no row or ident_current is NULL.
std::optional<std::int64_t> Catalog::identityCurrent(const std::string& schema,
                                                     std::int64_t objectId) {
    sqlite3_stmt* read = kept("SELECT ident_current FROM " + quoteIdentifier(schema) +
                              "._tsql_objects WHERE id = ?");
    sqlite3_bind_int64(read, 1, objectId);
    std::optional<std::int64_t> current;
    int rc = sqlite3_step(read);
    if (rc == SQLITE_ROW && sqlite3_column_type(read, 0) != SQLITE_NULL)
        current = sqlite3_column_int64(read, 0);
    // Reset before any throw, so the kept statement can be stepped again on the next call.
    sqlite3_reset(read);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw sqliteError(db_, rc);
    return current;
}

void Catalog::setIdentityCurrent(const std::string& schema, std::int64_t objectId,
                                 std::int64_t value) {
    sqlite3_stmt* write = kept("UPDATE " + quoteIdentifier(schema) +
                               "._tsql_objects SET ident_current = ? WHERE id = ?");
    sqlite3_bind_int64(write, 1, value);
    sqlite3_bind_int64(write, 2, objectId);
    int rc = sqlite3_step(write);
    sqlite3_reset(write);
    if (rc != SQLITE_DONE)
        throw sqliteError(db_, rc);
}

// True only when the identity column is the first key column of a primary key, compared
// case-insensitively: identity "Id" with key (id, name) qualifies. A table without an identity
// column gives false.
bool Catalog::identityFromRows(const TableMeta& table) {
    if (table.identityColumn < 0)
        return false;
    const std::string& identity = table.columns[table.identityColumn].name;
    return std::any_of(table.indexes.begin(), table.indexes.end(), [&](const IndexMeta& index) {
        return index.primaryKey && !index.columns.empty() && sameName(index.columns[0], identity);
    });
}

std::optional<std::int64_t> Catalog::identityInRows(const TableMeta& table) {
    // Takes max for a positive increment and min otherwise. An empty table yields NULL, and so
    // nullopt. The table must have an identity column, since its index is used unchecked. The SQL
    // text includes the table, so each table gets its own kept statement.
    sqlite3_stmt* read =
        kept(std::string("SELECT ") + (table.identityIncrement > 0 ? "max(" : "min(") +
             quoteIdentifier(table.columns[table.identityColumn].name) + ") FROM " +
             quoteIdentifier(table.schema) + "." + quoteIdentifier(table.sqliteName));
    std::optional<std::int64_t> value;
    int rc = sqlite3_step(read);
    if (rc == SQLITE_ROW && sqlite3_column_type(read, 0) != SQLITE_NULL)
        value = sqlite3_column_int64(read, 0);
    sqlite3_reset(read);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw sqliteError(db_, rc);
    return value;
}

// The kept statements are owned here and finalized once.
Catalog::~Catalog() {
    for (auto& [sql, stmt] : kept_)
        sqlite3_finalize(stmt);
}

// Statements are keyed by their exact SQL text. If preparing fails, the call throws and nothing is
// stored, so a later call tries again.
sqlite3_stmt* Catalog::kept(const std::string& sql) {
    auto found = kept_.find(sql);
    if (found != kept_.end())
        return found->second;
    sqlite3_stmt* stmt = nullptr;
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be reused many times.
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw sqliteError(db_, rc);
    kept_[sql] = stmt;
    return stmt;
}

// Steps once and resets, so any rows beyond the first are not read. A row or completion counts as
// success, and any other code throws.
void Catalog::runKept(const std::string& sql) {
    sqlite3_stmt* stmt = kept(sql);
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw sqliteError(db_, rc);
}

} // namespace tsql
