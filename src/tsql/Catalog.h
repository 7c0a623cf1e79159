// The engine's metadata inside each database file: T-SQL types of columns, identity columns
// and their current values, keys and index options, texts of views, functions and
// procedures, database triggers; plus the system views (sysobjects, sys.columns, ...) built
// over it. A Catalog reads and writes these tables on one connection, for every database
// attached to it.
#pragma once

#include "Ast.h"
#include "Sqlite.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tsql {

struct ColumnMeta {
    std::string name;
    TypeName type;
    bool nullable = true;
    bool identity = false;
    std::string defaultSql;  //!< SQLite DEFAULT expression, "" for none
    std::string defaultText; //!< the T-SQL default as the server shows it: "((0))", "(getdate())"
};

struct IndexMeta {
    std::string name;
    bool unique = false;
    bool primaryKey = false;
    bool ignoreDupKey = false;
    bool constraint = false; //!< declared as a PRIMARY KEY / UNIQUE constraint
    std::vector<std::string> columns;
};

//! A table, view or system view as the binder sees it.
struct TableMeta {
    std::string schema;     //!< SQLite schema that holds it: "main" or an attached name
    std::string database;   //!< T-SQL database name
    std::string name;       //!< as created
    std::string sqliteName; //!< the SQLite table or view that holds the rows
    std::int64_t id = 0;
    char kind = 'U'; //!< 'U' user table, 'V' view, 'S' system view
    std::vector<ColumnMeta> columns;
    std::vector<IndexMeta> indexes;
    int identityColumn = -1;
    std::int64_t identitySeed = 1;
    std::int64_t identityIncrement = 1;
    std::string definition; //!< CREATE VIEW text

    const ColumnMeta* findColumn(const std::string& column) const;
    bool ignoresDuplicateKeys() const;
};

//! A stored function or procedure.
struct RoutineMeta {
    std::string schema;
    std::string name;
    std::string type; //!< "FN" or "P"
    std::string definition;
};

bool sameName(const std::string& a, const std::string& b);
std::string lowerAscii(std::string text);

class Catalog {
public:
    explicit Catalog(sqlite3* db) : db_(db) {}
    ~Catalog();
    Catalog(const Catalog&) = delete;
    Catalog& operator=(const Catalog&) = delete;

    //! Runs a statement without results through a statement kept prepared (BEGIN, COMMIT, ...).
    void runKept(const std::string& sql);

    //! Creates the catalog tables and system views in a fresh file (no-op when present).
    static void initializeFile(sqlite3* db, const std::string& schema, bool master);

    //! Table, view or system view `name` in `schema` (SQLite schema name); nullptr if none.
    //! `tsqlSchema` is the schema part as written ("sys", "INFORMATION_SCHEMA", "dbo" or "");
    //! system views answer only to their own schema (or none, for the dbo compatibility ones).
    const TableMeta* findTable(const std::string& schema, const std::string& database,
                               const std::string& tsqlSchema, const std::string& name);
    std::optional<RoutineMeta> findRoutine(const std::string& schema, const std::string& name);
    //! Type code ('U', 'V', 'FN', 'P', 'PK', 'UQ') of any object of that name, or "".
    std::string objectType(const std::string& schema, const std::string& name);

    //! Forgets every cached description (after DDL, or when another session changed the file).
    void invalidate() { tables_.clear(); }

    // Writers, each inside the caller's transaction.
    std::int64_t addObject(const std::string& schema, const std::string& name,
                           const std::string& type, const std::string& definition,
                           const std::string& parent = "");
    void removeObject(const std::string& schema, const std::string& name);
    void writeColumns(const std::string& schema, std::int64_t objectId,
                      const std::vector<ColumnMeta>& columns, const ColumnDef* identity);
    void addIndex(const std::string& schema, const std::string& table, const IndexMeta& index);
    void removeIndex(const std::string& schema, const std::string& table, const std::string& index);
    //! Records ENABLE / DISABLE of a database trigger; false when there is no such trigger.
    bool setTriggerDisabled(const std::string& name, bool disabled);
    //! Records a database trigger (kept as text, never fired); false when the name exists.
    bool addTrigger(const std::string& name, const std::string& definition);
    //! Bumps the file's schema generation, so other sessions drop their cached translations;
    //! answers the new generation.
    std::int64_t bumpGeneration(const std::string& schema);

    //! The last identity value handed out for a table; nullopt before its first insert.
    std::optional<std::int64_t> identityCurrent(const std::string& schema, std::int64_t objectId);
    void setIdentityCurrent(const std::string& schema, std::int64_t objectId, std::int64_t value);
    //! True when the table's identity column leads its primary key: the highest identity
    //! value stored (the lowest, for a negative increment) is then one search away, and an
    //! insert need not write the current value (see Translation::identityFromRows).
    static bool identityFromRows(const TableMeta& table);
    //! The highest identity value in the table's rows (the lowest, for a negative increment);
    //! nullopt when it has none.
    std::optional<std::int64_t> identityInRows(const TableMeta& table);

private:
    std::unique_ptr<TableMeta> loadTable(const std::string& schema, const std::string& database,
                                         const std::string& tsqlSchema, const std::string& name);

    sqlite3_stmt* kept(const std::string& sql);

    sqlite3* db_;
    std::map<std::string, sqlite3_stmt*> kept_;
    std::map<std::string, std::unique_ptr<TableMeta>> tables_; //!< key: schema + "." + lower name
};

} // namespace tsql
