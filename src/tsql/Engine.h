// The session behind Session::open: one SQLite connection on the current database's file,
// other databases attached on demand, the interpreter for batches and stored modules, and
// the caches that make a repeated statement cost about what hand-written SQLite costs.
//
// Its members live in one file per concern:
//   Engine.cpp           the instance and the connection: databases, attached files, the
//                        schema generation, the catalog and parsed modules for the translator;
//   EngineFunctions.cpp  values between SQLite and the engine (EngineFunctions.h) and the
//                        functions registered on every connection, stored scalar functions too;
//   Interpreter.cpp      batches and modules run over the AST, each query a prepared statement;
//   Conditions.cpp       IF and WHILE conditions over integer variables, decided without SQLite
//                        (Conditions.h);
//   BatchCache.cpp       batch and module texts to parses, each parse owning the statements
//                        prepared from it (BatchCache.h);
//   Ddl.cpp              schema statements.
//
// Thread affinity: one thread at a time, like Session.
#pragma once

#include "Ast.h"
#include "BatchCache.h"
#include "Catalog.h"
#include "Sqlite.h"
#include "Translator.h"
#include "tsql/Session.h"

#include <algorithm>
#include <map>
#include <memory>
#include <span>

namespace tsql {

//! A variable of a batch or module: its declared type and value.
struct Variable {
    TypeName type;
    Value value;
};

//! The variables of a frame by name, in declaration order. A frame holds a handful, so a scan
//! of one contiguous list finds a name sooner than a tree would, and costs one allocation
//! (room for a typical module's variables is made with the first). Adding a variable may move
//! the others: nothing holds on to one across a DECLARE.
class Variables {
public:
    using Entry = std::pair<std::string, Variable>;
    using iterator = std::vector<Entry>::iterator;

    iterator end() { return entries_.end(); }
    iterator find(const std::string& name) {
        return std::find_if(entries_.begin(), entries_.end(),
                            [&name](const Entry& entry) { return entry.first == name; });
    }
    //! The variable `name`, added with `variable` when missing; true when it was added.
    std::pair<iterator, bool> try_emplace(const std::string& name, Variable variable) {
        if (auto found = find(name); found != end())
            return {found, false};
        if (entries_.empty())
            entries_.reserve(16);
        entries_.emplace_back(name, std::move(variable));
        return {entries_.end() - 1, true};
    }
    Variable& operator[](const std::string& name) { return try_emplace(name, {}).first->second; }

private:
    std::vector<Entry> entries_;
};

//! A LOCAL cursor: rows materialised at OPEN.
struct Cursor {
    const Select* select = nullptr;
    std::vector<std::vector<Value>> rows;
    size_t next = 0;
    bool open = false;
};

//! Variables and cursors of one batch or one module call.
struct Frame {
    Variables variables;
    std::map<std::string, Cursor> cursors; //!< key: lower-case cursor name
    bool inFunction = false;
    bool emitsResults = true;
    std::string schema = "main"; //!< database of the module, as its SQLite schema
    //! The statements prepared from the parse this frame runs.
    PreparedStatements* statements = nullptr;
    Value returnValue;
    TypeName returnType;
};

enum class Flow { Normal, Break, Continue, Return };

using Emit = std::function<void(StatementResult&&)>;

//! Thrown when a batch's first database access finds the schema changed by another
//! session: nothing has run yet, so the batch starts again on fresh translations.
struct BatchRestart : std::exception {
    const char* what() const noexcept override { return "schema changed; batch restarts"; }
};

class Engine;

//! A stored scalar function as SQLite calls it, with its body parsed once per schema
//! generation rather than on every call.
struct FunctionBinding {
    Engine* engine = nullptr;
    std::string schema;
    std::string name;
    std::uint64_t generation = 0; //!< the engine's schema generation of `definition`
    std::shared_ptr<ParsedModule> definition;
};

class Engine final : public Session, private TranslatorHost {
public:
    Engine(const InstanceOptions& options, const std::string& database);
    ~Engine() override;

    void execute(const std::string& batch,
                 const std::function<void(StatementResult&&)>& onResult) override;
    std::optional<std::int64_t> lastIdentity() const override { return lastIdentity_; }
    std::string currentDatabase() const override { return database_; }
    bool inTransaction() const override { return tranCount_ > 0; }
    bool noCount() const override { return noCount_; }
    void setClock(Clock clock) override;
    void setBusyTimeout(int milliseconds) override;
    CacheStatistics cacheStatistics() const override { return cache_.statistics(); }
    void checkpointIfDue() override;

    //! Runs a stored scalar function (called by SQLite through the registered function).
    Value callFunction(FunctionBinding& function, std::span<sqlite3_value*> arguments);
    //! The next identity value of a table during an INSERT; `columnList`: the INSERT named
    //! its columns (the errors differ while IDENTITY_INSERT is on for the table).
    std::int64_t nextIdentity(const std::string& schema, std::int64_t objectId, bool columnList);
    //! An identity value the INSERT gives (allowed while IDENTITY_INSERT is on for the
    //! table): answers it and moves the table's current identity value past it.
    std::int64_t explicitIdentity(const std::string& schema, std::int64_t objectId,
                                  const std::string& table, std::optional<std::int64_t> value);

private:
    // TranslatorHost
    Catalog& catalog() override { return *catalog_; }
    std::optional<std::string> schemaOf(const std::string& database) override;
    std::string databaseOf(const std::string& schema) const override;
    std::optional<TypeName> variableType(const std::string& name) override;
    std::optional<FunctionSignature> scalarFunction(const std::string& schema,
                                                    const std::string& name) override;
    const Statement& parsedDefinition(const std::string& text) override;
    std::string defaultSchema() const override;
    //! A stored module parsed for the database `schema` (its own tree, so that its cached
    //! translations resolve names in that database).
    const std::shared_ptr<ParsedModule>& parsedModule(const std::string& schema,
                                                      const std::string& text);
    //! Brings a function's parsed body and types up to the current schema generation.
    void refreshFunction(FunctionBinding& function);

    // connection and instance
    void openConnection(const std::string& database);
    void closeConnection();
    void registerSessionFunctions();
    std::string databaseFile(const std::string& database) const;
    //! Runs `work` on a connection that reaches master's catalog, as schema `schema`.
    void withMaster(const std::function<void(sqlite3*, const std::string&)>& work);
    //! The database's name as created, or nullopt when the instance has none.
    std::optional<std::string> findDatabase(const std::string& database);
    //! The database's name as created; Error 4060 when the instance has no such database.
    std::string requireDatabase(const std::string& database);
    //! Reads the file's schema generation; true when another session changed it since.
    bool generationMoved();
    //! The main file's data version inside the open transaction; nullopt outside one.
    std::optional<unsigned> openSnapshotVersion();
    //! The first database access of a batch checks the generation (see execute()); a moved
    //! generation restarts the batch, which has had no effect yet.
    void verifyGeneration();
    //! Drops everything derived from the catalog (after DDL, a rollback or another session's
    //! schema change).
    void forgetSchema();
    //! A stored function or procedure, cached until the schema changes.
    const RoutineMeta* findRoutine(const std::string& schema, const std::string& name);
    void schemaChanged(const std::string& schema);

    // execution
    Flow run(const Statement& statement, Frame& frame, const Emit& emit);
    Flow runBlock(const std::vector<StatementPtr>& statements, Frame& frame, const Emit& emit);
    //! The statement prepared from `node` of the parse that holds `statements`, translated
    //! anew when missing or from an older schema generation.
    Prepared& prepared(PreparedStatements& statements, const void* node, int variant,
                       const std::function<Translation()>& make);
    //! Where a statement's rows go: out of the batch (to the client, into a table), or only
    //! into the frame, where a batch that starts again leaves no trace of them.
    enum class Rows { Out, IntoFrame };
    //! Runs a prepared translation; calls onRow for each row. Returns sqlite3_changes().
    //! (A template, so that a row callback costs no allocation per run.)
    template <typename OnRow>
    long long runPrepared(Prepared& entry, Frame& frame, const OnRow& onRow, Rows rows = Rows::Out);
    void bindParameters(sqlite3_stmt* stmt, const Translation& translation, Frame& frame);
    Value parameterValue(const std::string& name, Frame& frame);
    //! The local time: the session's clock, or the machine's.
    std::chrono::sys_time<std::chrono::milliseconds> now() const;
    //! An expression of the frame's parse.
    Value evaluate(const Expr& expr, const TypeName* target, Frame& frame);
    //! An expression of the parse that holds `statements`, with the frame's variables.
    Value evaluate(const Expr& expr, const TypeName* target, Frame& frame,
                   PreparedStatements& statements);
    //! A variable's or a literal's value for `target` without a statement, where converting
    //! it is coerce() alone: a value of the target's class, an integer in its range.
    std::optional<Value> directValue(const Expr& expr, const TypeName& target, Frame& frame) const;
    bool test(const Expr& condition, Frame& frame);
    Error mapError(int rc, const Translation& translation);

    Flow runSelect(const Statement& statement, Frame& frame, const Emit& emit);
    Flow runDataChange(const Statement& statement, Frame& frame, const Emit& emit);
    void runDeclare(const Statement& statement, Frame& frame);
    void runSet(const Statement& statement, Frame& frame);
    void runExec(const Statement& statement, Frame& frame, const Emit& emit);
    void runExecuteSql(const Statement& statement, Frame& frame, const Emit& emit);
    //! Binds EXEC arguments (positional, named, DEFAULT, OUTPUT) to a routine's parameters in
    //! the callee's frame; `outputs` receives (parameter, caller variable) pairs. The
    //! parameters' defaults are nodes of the parse that holds `defaults` (null: none has one).
    void bindArguments(const std::vector<VariableDecl>& parameters, PreparedStatements* defaults,
                       std::span<const ExecArgument> arguments, const std::string& routine,
                       Frame& caller, Frame& callee,
                       std::vector<std::pair<std::string, std::string>>& outputs);
    //! Runs a module body with `callee` as the innermost frame (nesting limited to 32).
    Flow runNested(const std::vector<StatementPtr>& body, Frame& callee, const Emit& emit);
    void runCursor(const Statement& statement, Frame& frame);
    void runTransaction(const Statement& statement);
    void setIdentityInsert(const Statement& statement);
    bool identityInsertOn(const std::string& schema, std::int64_t objectId) const;
    void assign(Frame& frame, const std::string& name, Value value);

    // schema statements (Ddl.cpp)
    void runDdl(const Statement& statement, const Emit& emit);
    void createTable(const Statement& statement);
    void alterAddColumns(const Statement& statement);
    void alterColumn(const Statement& statement);
    void alterAddConstraints(const Statement& statement);
    void alterDropColumns(const Statement& statement);
    void createIndex(const Statement& statement);
    void createModule(const Statement& statement);
    void dropObject(const Statement& statement);
    void createDatabase(const Statement& statement);
    void alterDatabase(const Statement& statement);
    void useDatabase(const Statement& statement);
    void setTrigger(const Statement& statement);
    void createTrigger(const Statement& statement);
    void truncateTable(const Statement& statement);
    std::string columnSql(const ColumnMeta& column, bool rowidKey) const;
    void createSqliteIndex(const TableMeta& table, const IndexMeta& index);
    void rebuildTable(const TableMeta& table, const std::vector<ColumnMeta>& columns);
    //! Writes a table's column catalog anew, keeping its identity's seed and increment.
    void rewriteColumns(const std::string& schema, const TableMeta& table,
                        const std::vector<ColumnMeta>& columns);
    const TableMeta& requireTable(const ObjectName& name, std::string& schema);
    void withSavepoint(const std::function<void()>& work);

    InstanceOptions options_;
    Clock clock_;
    std::string database_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<Catalog> catalog_;
    std::map<std::string, std::string> attached_;      //!< lower database name -> schema
    std::map<std::string, std::string> attachedNames_; //!< schema -> database name

    void runBatch(const CachedBatch& cached,
                  const std::function<void(StatementResult&&)>& onResult);
    //! SQLite's hook after each commit in WAL mode: `pages` is the log's size.
    static int walCommitted(void* engine, sqlite3* db, const char* database, int pages);

    BatchCache cache_;
    const std::vector<Value>* literals_ = nullptr; //!< slotted literal values of the batch
    std::map<std::string, std::unique_ptr<FunctionSignature>> functions_;
    std::map<std::string, std::optional<RoutineMeta>> routines_;
    std::map<std::string, std::unique_ptr<FunctionBinding>> functionBindings_;
    std::uint64_t generation_ = 1;
    std::int64_t fileGeneration_ = -1;
    sqlite3_stmt* generationProbe_ = nullptr;
    bool checkpointDue_ = false;            //!< a commit left the write-ahead log past the due size
    std::optional<unsigned> probedVersion_; //!< the file's data version the probe last read
    bool generationUnverified_ = false;     //!< no database access of this batch has checked it yet
    bool restartBatch_ = false;             //!< the check found a change: the batch starts again

    std::vector<Frame*> frames_; //!< innermost last; variable types come from the top
    //! A table's identity during the INSERT running: the current value, the increment and
    //! the value of the last row inserted.
    struct PendingIdentity {
        std::int64_t current = 0;
        std::int64_t increment = 1;
        std::int64_t last = 0;
    };
    PendingIdentity& pendingIdentity(const std::string& schema, std::int64_t objectId);
    //! `current` or, when it lies further on, the identity value the table's rows imply.
    std::int64_t identityBeyond(const std::string& schema, const std::string& table,
                                std::int64_t current);
    //! Writes the table's current identity value as its rows imply it, before rows that may
    //! hold it go (see Translation::identityFromRows).
    void keepIdentity(const std::string& schema, const std::string& table);
    std::map<std::pair<std::string, std::int64_t>, PendingIdentity>
        pendingIdentity_; //!< key: (schema, object)
    const Translation* runningInsert_ = nullptr;
    //! Highest identity value this session handed out per (database, object): a rolled-back
    //! insert keeps its value used, as on the server.
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> identityHandedOut_;

    //! The table that takes explicit identity values (SET IDENTITY_INSERT ... ON): one per
    //! session at a time.
    struct IdentityInsert {
        std::string database;
        std::int64_t object = 0;
        std::string table; //!< as created
    };
    std::optional<IdentityInsert> identityInsert_;

    int tranCount_ = 0;
    bool noCount_ = false;
    std::optional<std::int64_t> lastIdentity_;
    long long rowCount_ = 0;
    int fetchStatus_ = -1;
    int callDepth_ = 0;
};

} // namespace tsql
