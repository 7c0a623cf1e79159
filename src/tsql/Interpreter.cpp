/*
 * Runs parsed T-SQL batches against a SQLite connection. Each statement, condition or expression
 * is translated to SQL and prepared once per schema generation, cached under its syntax node,
 * bound with the current frame's variables and the batch's literals, and then stepped. Control
 * flows execute -> runBatch -> runBlock -> run, which dispatches on the statement kind.
 * Procedures, sp_executesql and user functions each get a fresh Frame through runNested. Identity
 * values are computed through pendingIdentity while an insert runs and settled in runPrepared once
 * it ends. The engine fields frames_, literals_, tranCount_, rowCount_, the generation flags and
 * the identity maps are shared by all of these paths.
 */
#include "Engine.h"

#include "Conditions.h"
#include "EngineFunctions.h"
#include "Errors.h"
#include "Types.h"
#include "runtime/Runtime.h"

#include <span>

namespace tsql {

namespace {

//! SELECT @v = ... changes its variables between the steps of its run.
bool assignsTo(const Translation& translation, const std::string& variable) {
    // Linear search over the statement's assignment targets; names compare as exact strings, case
    // included.
    return std::find(translation.assignTo.begin(), translation.assignTo.end(), variable) !=
           translation.assignTo.end();
}

} // namespace

// ---- running translated statements ---------------------------------------------------------

Prepared& Engine::prepared(PreparedStatements& statements, const void* node, int variant,
                           const std::function<Translation()>& make) {
    // Entries are keyed by syntax node plus a variant: 0 for a statement, 1 for a condition, 2 for
    // a typed expression and 3 for an untyped one. An entry is reused only if it holds a statement
    // prepared under the current generation.
    Prepared& entry = statements.entry(node, variant);
    if (entry.stmt && entry.generation == generation_)
        return entry;
    sqlite3_finalize(entry.stmt);
    // Cleared before make() runs so that a throwing translation or prepare leaves a null pointer
    // behind, never a finalized one.
    entry.stmt = nullptr;
    entry.translation = make();
    // SQLITE_PREPARE_PERSISTENT tells SQLite the statement will be kept and reused many times.
    int rc = sqlite3_prepare_v3(db_, entry.translation.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT,
                                &entry.stmt, nullptr);
    if (rc != SQLITE_OK) {
        Error error = sqliteError(db_, rc);
        // The translated SQL is appended in brackets so that a failing translation can be seen in
        // the message.
        throw makeError(error.number(),
                        error.what() + std::string(" [") + entry.translation.sql + "]");
    }
    // columns and approximate are rebuilt in parallel with one slot per output column; approximate
    // marks float and decimal columns so runSelect can turn integer results in them into doubles.
    entry.columns.clear();
    entry.approximate.clear();
    for (const OutputColumn& column : entry.translation.columns) {
        entry.columns.push_back(columnInfo(column.name, column.type, column.nullable));
        TypeClass cls = typeClass(column.type);
        entry.approximate.push_back(cls == TypeClass::Float || cls == TypeClass::Decimal);
    }
    // Stamped only after a successful prepare, so the next call with a current generation returns
    // this entry unchanged.
    entry.generation = generation_;
    return entry;
}

// Looks up a name the translation bound as a parameter; the name is assumed to be at least two
// characters long.
Value Engine::parameterValue(const std::string& name, Frame& frame) {
    // A second '@' marks a global such as @@ROWCOUNT; these are computed from engine state at bind
    // time, not read from the frame.
    if (name[1] == '@') {
        if (name == "@@IDENTITY")
            return lastIdentity_ ? Value(*lastIdentity_) : Value();
        if (name == "@@ROWCOUNT")
            return static_cast<std::int64_t>(rowCount_);
        if (name == "@@FETCH_STATUS")
            return static_cast<std::int64_t>(fetchStatus_);
        if (name == "@@TRANCOUNT")
            return static_cast<std::int64_t>(tranCount_);
        if (name == "@@SPID")
            return std::int64_t{51};
        if (name == kStatementTimeParameter)
            return runtime::datetimeFromClock(now());
        // Any other global name yields 0.
        return std::int64_t{0};
    }
    // A name not declared in this frame yields NULL rather than an error.
    auto found = frame.variables.find(name);
    return found == frame.variables.end() ? Value() : found->second.value;
}

// SQLite parameter indexes are 1-based, so parameters[0] binds to ?1; parameterSlots runs parallel
// to parameters.
void Engine::bindParameters(sqlite3_stmt* stmt, const Translation& translation, Frame& frame) {
    for (size_t i = 0; i < translation.parameters.size(); ++i) {
        int index = static_cast<int>(i + 1);
        const std::string& name = translation.parameters[i];
        // A slot of 0 or more names a literal of the running batch; it is used only while a batch
        // has installed its literal table.
        if (int slot = translation.parameterSlots[i]; slot >= 0 && literals_) {
            // A literal of the batch stays unchanged while the statement runs.
            bindUnchanging(stmt, index, (*literals_)[static_cast<size_t>(slot)]);
        } else if (name[1] != '@') {
            // An undeclared local variable is bound as NULL.
            auto found = frame.variables.find(name);
            if (found == frame.variables.end())
                sqlite3_bind_null(stmt, index);
            else if (assignsTo(translation, name))
                bindValue(stmt, index, found->second.value);
            else
                bindUnchanging(stmt, index, found->second.value);
        } else {
            // Globals are recomputed on every bind, so @@ROWCOUNT reflects the statement that ran
            // before this one.
            bindValue(stmt, index, parameterValue(name, frame));
        }
    }
}

// Steps a prepared entry to completion, hands each row to onRow, and returns sqlite3_changes for
// writes or 0 for reads; every exit path resets the statement and restores runningInsert_.
template <typename OnRow>
long long Engine::runPrepared(Prepared& entry, Frame& frame, const OnRow& onRow, Rows rows) {
    sqlite3_stmt* stmt = entry.stmt;
    sqlite3_stmt* own = nullptr;
    // A busy statement is still being stepped by an outer call to this same entry (for instance a
    // function that reaches the same node again); a private copy is prepared instead and finalized
    // at the end.
    if (sqlite3_stmt_busy(stmt)) {
        int rc = sqlite3_prepare_v2(db_, entry.translation.sql.c_str(), -1, &own, nullptr);
        if (rc != SQLITE_OK)
            throw sqliteError(db_, rc);
        stmt = own;
    }
    const Translation& translation = entry.translation;
    // A read outside a transaction checks the generation after its first step, inside the
    // read transaction that step began; a stale translation has then changed nothing.
    bool verifyAfterFirstStep =
        generationUnverified_ && translation.readsOnly && sqlite3_get_autocommit(db_);
    if (!verifyAfterFirstStep)
        verifyGeneration();
    bindParameters(stmt, translation, frame);
    // The outer insert is saved because a function called during this statement may run an insert
    // of its own; pendingIdentity reads runningInsert_ to learn the seed and increment.
    const Translation* previousInsert = runningInsert_;
    if (translation.identityObject)
        runningInsert_ = &translation;
    int rc;
    std::optional<Error> failure;
    try {
        rc = sqlite3_step(stmt);
        if (verifyAfterFirstStep) {
            // the probe resets the connection's error: read a failure before probing
            if (rc != SQLITE_ROW && rc != SQLITE_DONE)
                failure = mapError(rc, translation);
            // A value kept in the frame is lost when the batch starts again, so a check that
            // would need a read transaction of its own (the step read no file: a stored
            // function's reads would hold one open) is left to a later statement, one that
            // reads or writes a file or whose rows leave the batch.
            bool deferCheck = !failure && rows == Rows::IntoFrame &&
                              sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_NONE;
            if (!deferCheck)
                verifyGeneration();
        }
        // An exception thrown by onRow or by the step goes to the catch below, which resets the
        // statement before rethrowing.
        for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt))
            onRow(stmt);
    } catch (...) {
        sqlite3_reset(stmt);
        sqlite3_finalize(own);
        runningInsert_ = previousInsert;
        throw;
    }
    // Read before the reset; read-only translations always report 0 changes.
    long long changes = translation.readsOnly ? 0 : sqlite3_changes(db_);
    // A failure already captured at the first step is kept; otherwise any result other than
    // SQLITE_DONE is mapped now, while the connection still holds the error.
    if (rc != SQLITE_DONE && !failure)
        failure = mapError(rc, translation);
    sqlite3_reset(stmt);
    sqlite3_finalize(own);
    runningInsert_ = previousInsert;
    // Settles the counters the statement handed out. lastIdentity_ ends up as the last value of
    // the final map entry in key order, and the map is emptied for the next statement.
    if (translation.identityObject) {
        lastIdentity_.reset();
        // A failed statement leaves none of its rows, yet a transaction keeps its values used.
        bool rowsHoldIdentity = translation.identityFromRows && !(failure && tranCount_ > 0);
        for (auto& [key, value] : pendingIdentity_) {
            if (!rowsHoldIdentity)
                catalog_->setIdentityCurrent(key.first, key.second, value.current);
            lastIdentity_ = value.last;
        }
        pendingIdentity_.clear();
    } else if (translation.sql.rfind("INSERT", 0) == 0) {
        lastIdentity_.reset();
    }
    // Checked only after the statement has been reset and cleaned up, and before its own failure,
    // so a restart takes precedence.
    if (restartBatch_)
        throw BatchRestart(); // raised by a function this statement called
    if (failure)
        throw *failure;
    return changes;
}

// One entry per (schema, object) lives for the running statement. The first call starts the
// counter at the stored value, or at seed - increment when none is stored: with seed 1 and
// increment 1 it starts at 0, so nextIdentity hands out 1 first.
Engine::PendingIdentity& Engine::pendingIdentity(const std::string& schema, std::int64_t objectId) {
    auto key = std::make_pair(schema, objectId);
    auto found = pendingIdentity_.find(key);
    if (found != pendingIdentity_.end())
        return found->second;
    // Outside a running insert, both the seed and the increment default to 1.
    std::int64_t increment = runningInsert_ ? runningInsert_->identityIncrement : 1;
    std::int64_t seed = runningInsert_ ? runningInsert_->identitySeed : 1;
    std::int64_t current = catalog_->identityCurrent(schema, objectId).value_or(seed - increment);
    if (runningInsert_ && runningInsert_->identityFromRows)
        current = identityBeyond(schema, runningInsert_->identityTable, current);
    // identityHandedOut_ is keyed by database, not schema. It keeps values handed out earlier (for
    // instance by a rolled-back statement) from being issued again.
    auto handedOut = identityHandedOut_.find({databaseOf(schema), objectId});
    if (handedOut != identityHandedOut_.end())
        current = increment > 0 ? std::max(current, handedOut->second)
                                : std::min(current, handedOut->second);
    // last starts equal to current and changes only when a value is actually handed out or given
    // explicitly.
    return pendingIdentity_.emplace(key, PendingIdentity{current, increment, current})
        .first->second;
}

// Moves a counter past the extreme identity value found in the table's rows; when the table is not
// found, has no identity column, or identityInRows yields nothing, the counter is returned
// unchanged.
std::int64_t Engine::identityBeyond(const std::string& schema, const std::string& table,
                                    std::int64_t current) {
    const TableMeta* meta = catalog_->findTable(schema, databaseOf(schema), "", table);
    if (!meta || meta->identityColumn < 0)
        return current;
    std::optional<std::int64_t> inRows = catalog_->identityInRows(*meta);
    if (!inRows)
        return current;
    return meta->identityIncrement > 0 ? std::max(current, *inRows) : std::min(current, *inRows);
}

// Raises the stored counter to at least the highest identity in the rows before those rows are
// deleted. Example: rows 1..5, no stored counter, seed 1 gives current 0 and kept 5, so the next
// insert gets 6 even after the delete.
void Engine::keepIdentity(const std::string& schema, const std::string& table) {
    const TableMeta* meta = catalog_->findTable(schema, databaseOf(schema), "", table);
    if (!meta || meta->identityColumn < 0)
        return;
    std::optional<std::int64_t> stored = catalog_->identityCurrent(schema, meta->id);
    std::int64_t current = stored.value_or(meta->identitySeed - meta->identityIncrement);
    std::int64_t kept = identityBeyond(schema, table, current);
    // Written only when it moves, which avoids a catalog write when nothing changed.
    if (kept != current)
        catalog_->setIdentityCurrent(schema, meta->id, kept);
}

// Called when an inserted row needs a generated identity value. With IDENTITY_INSERT ON for this
// table the caller must supply one, so the error depends only on whether the INSERT had a column
// list.
std::int64_t Engine::nextIdentity(const std::string& schema, std::int64_t objectId,
                                  bool columnList) {
    if (identityInsertOn(schema, objectId)) {
        if (!columnList)
            throw makeError(8101, "An explicit value for the identity column in table '" +
                                      identityInsert_->table +
                                      "' can only be specified when a column list is used and "
                                      "IDENTITY_INSERT is ON.");
        throw makeError(545, "Explicit value must be specified for identity column in table '" +
                                 identityInsert_->table +
                                 "' either when IDENTITY_INSERT is set to ON or when a "
                                 "replication user is inserting into a NOT FOR REPLICATION "
                                 "identity column.");
    }
    PendingIdentity& pending = pendingIdentity(schema, objectId);
    // Each call advances by the increment: current 0 with increment 5 yields 5, then 10.
    pending.current += pending.increment;
    pending.last = pending.current;
    identityHandedOut_[{databaseOf(schema), objectId}] = pending.current;
    return pending.current;
}

// Records a value the INSERT supplied for the identity column; IDENTITY_INSERT must be ON for this
// table, and NULL or DEFAULT is rejected.
std::int64_t Engine::explicitIdentity(const std::string& schema, std::int64_t objectId,
                                      const std::string& table, std::optional<std::int64_t> value) {
    if (!identityInsertOn(schema, objectId))
        throw makeError(544, "Cannot insert explicit value for identity column in table '" + table +
                                 "' when IDENTITY_INSERT is set to OFF.");
    if (!value)
        throw makeError(339, "DEFAULT or NULL are not allowed as explicit identity values.");
    PendingIdentity& pending = pendingIdentity(schema, objectId);
    // The counter moves only forward in the increment's direction. With increment 1 and current 5,
    // explicit 3 leaves current at 5 (last becomes 3), while explicit 10 sets current to 10.
    if (pending.increment > 0 ? *value > pending.current : *value < pending.current) {
        pending.current = *value;
        identityHandedOut_[{databaseOf(schema), objectId}] = pending.current;
    }
    pending.last = *value;
    return *value;
}

// At most one table has IDENTITY_INSERT ON; it matches by object id and by database name compared
// through sameName.
bool Engine::identityInsertOn(const std::string& schema, std::int64_t objectId) const {
    return identityInsert_ && identityInsert_->object == objectId &&
           sameName(identityInsert_->database, databaseOf(schema));
}

// Handles SET IDENTITY_INSERT. The database name is resolved to an attached schema, and only user
// tables (kind 'U') with an identity column are accepted.
void Engine::setIdentityInsert(const Statement& statement) {
    const ObjectName& name = statement.target;
    auto schema = schemaOf(name.database);
    if (!schema)
        throw makeError(2702, "Database '" + name.database + "' does not exist.");
    const TableMeta* table =
        catalog_->findTable(*schema, databaseOf(*schema), name.schema, name.object);
    if (!table || table->kind != 'U')
        throw makeError(1088, "Cannot find the object \"" + name.object +
                                  "\" because it does not exist or you do not have "
                                  "permissions.");
    if (table->identityColumn < 0)
        throw makeError(8106, "Table '" + table->name +
                                  "' does not have the identity property. Cannot perform SET "
                                  "operation.");
    bool same = identityInsertOn(*schema, table->id);
    // Turning it OFF for a table other than the one that is ON does nothing and raises no error.
    if (!statement.flag) {
        if (same)
            identityInsert_.reset();
        return;
    }
    // Turning it ON for the same table again just rewrites the record.
    if (identityInsert_ && !same)
        throw makeError(8107, "IDENTITY_INSERT is already ON for table '" +
                                  identityInsert_->database + ".dbo." + identityInsert_->table +
                                  "'. Cannot perform SET operation for table '" + table->name +
                                  "'.");
    identityInsert_ = IdentityInsert{table->database, table->id, table->name};
}

// Turns SQLite constraint failures into server-style messages by parsing the text after ": " in
// the message. For example, "UNIQUE constraint failed: t.a, t.b" gives table t and columns a and
// b.
Error Engine::mapError(int rc, const Translation& translation) {
    int extended = sqlite3_extended_errcode(db_);
    std::string message = sqlite3_errmsg(db_);
    bool isUpdate = translation.sql.rfind("UPDATE", 0) == 0;
    auto afterColon = [&message]() {
        size_t colon = message.find(": ");
        return colon == std::string::npos ? std::string() : message.substr(colon + 2);
    };
    if (extended == SQLITE_CONSTRAINT_UNIQUE || extended == SQLITE_CONSTRAINT_PRIMARYKEY) {
        std::string list = afterColon();
        // The table name is the text before the first '.' of the first item.
        std::string table = list.substr(0, list.find('.'));
        std::vector<std::string> columns;
        for (size_t start = 0; start < list.size();) {
            size_t comma = list.find(", ", start);
            std::string item = list.substr(start, comma - start);
            // When an item has no '.', find returns npos and npos + 1 wraps to 0, so the whole
            // item is kept.
            columns.push_back(item.substr(item.find('.') + 1));
            if (comma == std::string::npos)
                break;
            start = comma + 2;
        }
        // Without an identity schema on the translation, the table is looked up in "main".
        std::string schema =
            translation.identitySchema.empty() ? "main" : translation.identitySchema;
        const TableMeta* meta = catalog_->findTable(schema, databaseOf(schema), "", table);
        if (meta) {
            // An index matches only if it has exactly the same columns in the same order, compared
            // with sameName; a declared constraint gives kDuplicateKey, and a plain unique index
            // gives kDuplicateIndexKey.
            for (const IndexMeta& index : meta->indexes) {
                if (index.columns.size() != columns.size() ||
                    !std::equal(columns.begin(), columns.end(), index.columns.begin(), sameName))
                    continue;
                if (index.constraint)
                    return makeError(kDuplicateKey,
                                     std::string("Violation of ") +
                                         (index.primaryKey ? "PRIMARY KEY" : "UNIQUE KEY") +
                                         " constraint '" + index.name +
                                         "'. Cannot insert duplicate key in object 'dbo." +
                                         meta->name + "'.");
                return makeError(kDuplicateIndexKey, "Cannot insert duplicate key row in object "
                                                     "'dbo." +
                                                         meta->name + "' with unique index '" +
                                                         index.name + "'.");
            }
        }
        // Used when the table or a matching index cannot be found; the message names the SQLite
        // table.
        return makeError(kDuplicateKey, "Violation of PRIMARY KEY constraint. Cannot insert "
                                        "duplicate key in object 'dbo." +
                                            table + "'.");
    }
    if (extended == SQLITE_CONSTRAINT_NOTNULL) {
        std::string item = afterColon();
        std::string table = item.substr(0, item.find('.'));
        // From "NOT NULL constraint failed: t.c" this takes column c and table t; the message
        // names database_ as the database.
        std::string column = item.substr(item.find('.') + 1);
        return makeError(515, "Cannot insert the value NULL into column '" + column + "', table '" +
                                  database_ + ".dbo." + table + "'; column does not allow nulls. " +
                                  (isUpdate ? "UPDATE" : "INSERT") + " fails.");
    }
    // Every other failure goes through the generic SQLite mapping.
    return sqliteError(db_, rc);
}

// Uses the frame's own statement cache.
Value Engine::evaluate(const Expr& expr, const TypeName* target, Frame& frame) {
    return evaluate(expr, target, frame, *frame.statements);
}

// The cache is passed separately so that parameter defaults can be prepared in the module's cache
// while their variables are read from the caller's frame.
Value Engine::evaluate(const Expr& expr, const TypeName* target, Frame& frame,
                       PreparedStatements& statements) {
    // Variables and simple literals of a matching type class skip SQLite entirely.
    if (target)
        if (std::optional<Value> value = directValue(expr, *target, frame))
            return coerce(std::move(*value), *target);
    Translator translator(*this);
    // Typed and untyped uses of the same node get different variants, so neither overwrites the
    // other's prepared statement.
    Prepared& entry = prepared(statements, &expr, target ? 2 : 3,
                               [&] { return translator.expression(expr, target); });
    Value result;
    // If the statement returns several rows, the last one wins; with no rows the result stays
    // NULL.
    runPrepared(
        entry, frame, [&result](sqlite3_stmt* stmt) { result = columnValue(stmt, 0); },
        Rows::IntoFrame);
    return target ? coerce(std::move(result), *target) : result;
}

// Returns a value only when no SQL conversion could change it; nullopt sends the caller to the
// translated path.
std::optional<Value> Engine::directValue(const Expr& expr, const TypeName& target,
                                         Frame& frame) const {
    TypeClass cls = typeClass(target);
    switch (expr.kind) {
    case ExprKind::Variable: {
        // Globals are always left to the SQL path.
        if (expr.text[1] == '@')
            return std::nullopt;
        auto found = frame.variables.find(expr.text);
        // A variable is used directly only when its declared type class matches the target's.
        if (found == frame.variables.end() || typeClass(found->second.type) != cls)
            return std::nullopt;
        return found->second.value;
    }
    case ExprKind::String:
        if (cls != TypeClass::String)
            return std::nullopt;
        if (expr.slot >= 0 && literals_)
            return (*literals_)[static_cast<size_t>(expr.slot)];
        return Value(expr.text);
    case ExprKind::Integer: {
        if (cls != TypeClass::Integer)
            return std::nullopt;
        std::optional<std::int64_t> value;
        if (expr.slot >= 0 && literals_)
            value = std::get<std::int64_t>((*literals_)[static_cast<size_t>(expr.slot)]);
        else
            value = parseBatchInteger(expr.text);
        // Values that cannot be parsed or do not fit the target fall back to SQL.
        if (!value || !fitsInteger(*value, target))
            return std::nullopt; // the statement raises the overflow
        return Value(*value);
    }
    default:
        return std::nullopt;
    }
}

// Evaluates an IF or WHILE condition. decideIntegerCondition may settle it from the frame's
// variables; otherwise the condition is prepared as variant 1, and a nonzero first column means
// true.
bool Engine::test(const Expr& condition, Frame& frame) {
    if (const std::optional<bool> decided = decideIntegerCondition(condition, frame.variables))
        return *decided;
    Translator translator(*this);
    Prepared& entry =
        prepared(*frame.statements, &condition, 1, [&] { return translator.condition(condition); });
    // Stays false when the query returns no row.
    bool result = false;
    runPrepared(
        entry, frame, [&result](sqlite3_stmt* stmt) { result = sqlite3_column_int(stmt, 0) != 0; },
        Rows::IntoFrame);
    return result;
}

// Stores a value coerced to the variable's declared type; assigning to a variable that was never
// declared raises error 137.
void Engine::assign(Frame& frame, const std::string& name, Value value) {
    auto found = frame.variables.find(name);
    if (found == frame.variables.end())
        throw makeError(137, "Must declare the scalar variable \"" + name + "\".");
    found->second.value = coerce(std::move(value), found->second.type);
}

// Entry point for a batch of text. The generation check is marked pending only at the top level
// (callDepth_ == 0), so nested batches inherit the outer state.
void Engine::execute(const std::string& batch,
                     const std::function<void(StatementResult&&)>& onResult) {
    if (callDepth_ == 0) {
        // Checking the generation costs a read transaction of its own; it is left to the
        // batch's first database access, which mostly does it inside its own transaction.
        generationUnverified_ = true;
    }
    // Not under a running batch (this one run from its result callback): its parse stays.
    if (frames_.empty())
        cache_.trim();
    const CachedBatch& cached = cache_.batch(batch);
    // Saves the cache's once-in-use flag and restores it on every exit path, including exceptions.
    struct Release {
        bool& inUse;
        bool saved;
        ~Release() { inUse = saved; }
    } release{cache_.onceInUse(), cache_.onceInUse()};
    // The flag stays set when an outer batch already set it, so a nested batch never clears it.
    cache_.onceInUse() = cache_.onceInUse() || cache_.isOnce(cached);
    // A BatchRestart reruns the whole batch from its first statement with a fresh frame, after
    // clearing the flag and forgetting the cached schema; nested calls rethrow it so only the top
    // level restarts.
    for (;;) {
        try {
            runBatch(cached, onResult);
            return;
        } catch (const BatchRestart&) {
            if (callDepth_ != 0)
                throw;
            restartBatch_ = false;
            forgetSchema();
        }
    }
}

void Engine::runBatch(const CachedBatch& cached,
                      const std::function<void(StatementResult&&)>& onResult) {
    // A new Frame for each run means a restarted batch starts with no declared variables.
    Frame frame;
    frames_.push_back(&frame);
    const std::vector<Value>* outerLiterals = literals_;
    literals_ = &cached.literals;
    // Pops the frame and restores the outer literal table even when the batch throws.
    struct Pop {
        std::vector<Frame*>& frames;
        const std::vector<Value>*& literals;
        const std::vector<Value>* saved;
        ~Pop() {
            frames.pop_back();
            literals = saved;
        }
    } pop{frames_, literals_, outerLiterals};
    // Prepared entries for this batch live in the cached parse, so a repeated batch reuses them.
    frame.statements = &cached.parse->statements;
    runBlock(cached.parse->batch.statements, frame, onResult);
}

// Stops at the first Break, Continue or Return and passes that flow up to the enclosing loop or
// module.
Flow Engine::runBlock(const std::vector<StatementPtr>& statements, Frame& frame, const Emit& emit) {
    for (const StatementPtr& statement : statements) {
        Flow flow = run(*statement, frame, emit);
        if (flow != Flow::Normal)
            return flow;
    }
    return Flow::Normal;
}

// Dispatches one statement by kind. Errors that carry no line number yet get this statement's
// line, so an error from a nested statement keeps the innermost line.
Flow Engine::run(const Statement& statement, Frame& frame, const Emit& emit) {
    try {
        switch (statement.kind) {
        case StatementKind::Select:
            return runSelect(statement, frame, emit);
        case StatementKind::Insert:
        case StatementKind::Update:
        case StatementKind::Delete:
            return runDataChange(statement, frame, emit);
        case StatementKind::Declare:
            runDeclare(statement, frame);
            return Flow::Normal;
        case StatementKind::SetVariable:
            runSet(statement, frame);
            return Flow::Normal;
        case StatementKind::SetOption:
            if (statement.option == "NOCOUNT")
                noCount_ = statement.flag;
            else if (statement.option == "IDENTITY_INSERT")
                setIdentityInsert(statement);
            return Flow::Normal;
        case StatementKind::If:
            // body[0] is the THEN branch and body[1], when present, the ELSE branch.
            if (test(*statement.condition, frame))
                return run(*statement.body[0], frame, emit);
            if (statement.body.size() > 1)
                return run(*statement.body[1], frame, emit);
            return Flow::Normal;
        case StatementKind::While:
            // A Continue from the body falls through to the next test of the condition; a Break
            // ends the loop; a Return leaves it.
            while (test(*statement.condition, frame)) {
                Flow flow = run(*statement.body[0], frame, emit);
                if (flow == Flow::Break)
                    break;
                if (flow == Flow::Return)
                    return flow;
            }
            return Flow::Normal;
        case StatementKind::Block:
            return runBlock(statement.body, frame, emit);
        case StatementKind::Break:
            return Flow::Break;
        case StatementKind::Continue:
            return Flow::Continue;
        case StatementKind::Return:
            if (statement.condition) {
                // In a procedure, RETURN's value is converted to int; in a function, it is
                // converted to the declared return type. A bare RETURN leaves returnValue
                // untouched.
                static const TypeName returnStatus = makeType("int");
                frame.returnValue =
                    evaluate(*statement.condition,
                             frame.inFunction ? &frame.returnType : &returnStatus, frame);
            }
            return Flow::Return;
        case StatementKind::Exec:
            runExec(statement, frame, emit);
            return Flow::Normal;
        case StatementKind::DeclareCursor:
        case StatementKind::OpenCursor:
        case StatementKind::FetchCursor:
        case StatementKind::CloseCursor:
        case StatementKind::DeallocateCursor:
            // Cursor and transaction statements check the schema generation before running.
            verifyGeneration();
            runCursor(statement, frame);
            return Flow::Normal;
        case StatementKind::BeginTransaction:
        case StatementKind::Commit:
        case StatementKind::Rollback:
            verifyGeneration();
            runTransaction(statement);
            return Flow::Normal;
        case StatementKind::Print:
            // PRINT evaluates its expression, raising any error in it, and discards the value.
            evaluate(*statement.condition, nullptr, frame);
            return Flow::Normal;
        default:
            // Every remaining kind goes to runDdl and is refused inside functions.
            if (frame.inFunction)
                throw makeError(443, "Invalid use of a side-effecting operator within a "
                                     "function.");
            verifyGeneration();
            runDdl(statement, emit);
            return Flow::Normal;
        }
    } catch (Error& error) {
        if (error.line() == 0)
            error.setLine(statement.pos.line);
        throw;
    }
}

// A SELECT either assigns variables or returns a result set. In the assigning form, every output
// column must be an assignment target, otherwise error 141.
Flow Engine::runSelect(const Statement& statement, Frame& frame, const Emit& emit) {
    Translator translator(*this);
    Prepared& entry = prepared(*frame.statements, &statement, 0,
                               [&] { return translator.select(*statement.select); });
    const Translation& translation = entry.translation;
    if (!translation.assignTo.empty()) {
        if (translation.assignTo.size() != translation.columns.size())
            throw makeError(141, "A SELECT statement that assigns a value to a variable must "
                                 "not be combined with data-retrieval operations.");
        long long rows = 0;
        const std::vector<std::string>& targets = translation.assignTo;
        // Each row assigns in turn, so the variables end up with the last row's values; with no
        // rows they keep their old values and @@ROWCOUNT becomes 0.
        runPrepared(entry, frame, [&](sqlite3_stmt* stmt) {
            for (size_t i = 0; i < targets.size(); ++i)
                assign(frame, targets[i], columnValue(stmt, static_cast<int>(i)));
            ++rows;
        });
        rowCount_ = rows;
        return Flow::Normal;
    }
    if (frame.inFunction)
        throw makeError(444, "Select statements included within a function cannot return data "
                             "to a client.");
    StatementResult result;
    result.hasResultSet = true;
    result.columns = entry.columns;
    const std::vector<bool>& approximate = entry.approximate;
    runPrepared(entry, frame, [&](sqlite3_stmt* stmt) {
        std::vector<Value>& row = result.rows.emplace_back();
        row.reserve(approximate.size());
        for (size_t i = 0; i < approximate.size(); ++i) {
            Value& value = row.emplace_back(columnValue(stmt, static_cast<int>(i)));
            // Restores the type SQLite dropped: an integer result of 3 in a decimal or float
            // column is delivered as 3.0.
            if (approximate[i] && std::holds_alternative<std::int64_t>(value))
                value = static_cast<double>(std::get<std::int64_t>(value));
        }
    });
    result.rowsAffected = static_cast<long long>(result.rows.size());
    // @@ROWCOUNT is set even when the frame does not emit results.
    rowCount_ = result.rowsAffected;
    if (frame.emitsResults)
        emit(std::move(result));
    return Flow::Normal;
}

// Runs INSERT, UPDATE or DELETE and reports the affected row count; all three are refused inside
// functions with the same message.
Flow Engine::runDataChange(const Statement& statement, Frame& frame, const Emit& emit) {
    if (frame.inFunction)
        throw makeError(443, "Invalid use of a side-effecting operator 'INSERT' within a "
                             "function.");
    Translator translator(*this);
    Prepared& entry = prepared(*frame.statements, &statement, 0, [&] {
        switch (statement.kind) {
        case StatementKind::Insert:
            return translator.insert(statement);
        case StatementKind::Update:
            return translator.update(statement);
        default:
            return translator.remove(statement);
        }
    });
    // An identity insert reads and writes the table's counter, a delete from a table whose
    // rows hold its identity writes the counter first, and a batch's first write checks the
    // schema generation: each inside the statement's own write transaction, which saves the
    // check a read transaction of its own.
    const Translation& translation = entry.translation;
    bool deleteKeepsIdentity =
        statement.kind == StatementKind::Delete && translation.identityFromRows;
    bool writesIdentity =
        (translation.identityObject && !translation.identityFromRows) || deleteKeepsIdentity;
    // Example: outside any user transaction, an INSERT into a table whose counter lives in the
    // catalog runs between BEGIN IMMEDIATE and COMMIT, and a failure rolls back both the rows and
    // the counter write.
    bool ownTransaction = tranCount_ == 0 && (writesIdentity || generationUnverified_);
    auto change = [&] {
        // The generation is verified before keepIdentity reads table metadata from the catalog.
        if (deleteKeepsIdentity) {
            verifyGeneration();
            keepIdentity(translation.identitySchema, translation.identityTable);
        }
        return runPrepared(entry, frame, [](sqlite3_stmt*) {});
    };
    long long changes = 0;
    if (ownTransaction) {
        catalog_->runKept("BEGIN IMMEDIATE");
        try {
            changes = change();
            catalog_->runKept("COMMIT");
        } catch (...) {
            // The ROLLBACK result is ignored so that the original error is the one that
            // propagates.
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } else {
        changes = change();
    }
    rowCount_ = changes;
    if (frame.emitsResults) {
        StatementResult result;
        result.rowsAffected = changes;
        emit(std::move(result));
    }
    return Flow::Normal;
}

// Declarations are added one by one, and each initial value is evaluated after its variable is
// added, so an initializer can read variables declared earlier in the same DECLARE.
void Engine::runDeclare(const Statement& statement, Frame& frame) {
    for (const VariableDecl& declaration : statement.variables) {
        const TypeName& type = declaration.type;
        checkKnownType(type, declaration.pos.line, declaration.pos.column);
        auto [variable, added] = frame.variables.try_emplace(declaration.name, Variable{type, {}});
        if (!added)
            throw makeError(134, "The variable name '" + declaration.name +
                                     "' has already been declared. Variable names must be "
                                     "unique within a query batch or stored procedure.");
        if (declaration.initial)
            variable->second.value = evaluate(*declaration.initial, &type, frame);
    }
}

// Runs SET on a variable. Only the first assignment of the statement is used.
void Engine::runSet(const Statement& statement, Frame& frame) {
    const Assignment& assignment = statement.assignments[0];
    auto type = variableType(assignment.column);
    if (!type)
        throw makeError(137, "Must declare the scalar variable \"" + assignment.column + "\".");
    // A compound operator such as "+=" is translated with its first character as the arithmetic
    // operator.
    if (assignment.op == "=") {
        assign(frame, assignment.column, evaluate(*assignment.value, &*type, frame));
        return;
    }
    Translator translator(*this);
    Prepared& entry = prepared(*frame.statements, &statement, 0, [&] {
        return translator.compoundAssignment(assignment.column, assignment.op.substr(0, 1),
                                             *assignment.value, *type);
    });
    Value result;
    runPrepared(entry, frame, [&result](sqlite3_stmt* stmt) { result = columnValue(stmt, 0); });
    assign(frame, assignment.column, std::move(result));
}

// Binds call arguments into the callee's frame. Positional arguments come first; once a named
// argument appears, a later positional one raises 119. Values are evaluated in the caller's frame
// and converted to the parameter type.
void Engine::bindArguments(const std::vector<VariableDecl>& parameters,
                           PreparedStatements* defaults, std::span<const ExecArgument> arguments,
                           const std::string& routine, Frame& caller, Frame& callee,
                           std::vector<std::pair<std::string, std::string>>& outputs) {
    std::vector<bool> supplied(parameters.size(), false);
    size_t positional = 0;
    bool named = false;
    for (const ExecArgument& argument : arguments) {
        size_t index = 0;
        if (argument.name.empty()) {
            if (named)
                throw makeError(119, "Must pass parameter number " +
                                         std::to_string(positional + 1) +
                                         " and subsequent parameters as '@name = value'. After "
                                         "the form '@name = value' has been used, all "
                                         "subsequent parameters must be passed in the form "
                                         "'@name = value'.");
            index = positional++;
            if (index >= parameters.size())
                throw makeError(8144, "Procedure or function " + routine +
                                          " has too many arguments specified.");
        } else {
            named = true;
            // parameters.size() serves as a not-found marker; if the same name appears twice, the
            // last match wins.
            index = parameters.size();
            for (size_t i = 0; i < parameters.size(); ++i)
                if (parameters[i].name == argument.name)
                    index = i;
            if (index == parameters.size())
                throw makeError(8145, argument.name + " is not a parameter for procedure " +
                                          routine + ".");
        }
        const VariableDecl& parameter = parameters[index];
        const TypeName& type = parameter.type;
        Value value;
        if (argument.value)
            value = evaluate(*argument.value, &type, caller);
        else if (parameter.initial)
            value = evaluate(*parameter.initial, &type, caller, *defaults);
        // A parameter supplied twice, positionally and then by name, is overwritten by the later
        // argument without error.
        callee.variables[parameter.name] = Variable{type, std::move(value)};
        supplied[index] = true;
        // A value is copied back only when both the argument and the parameter are marked OUTPUT,
        // and the argument must be a variable.
        if (argument.output && parameter.output) {
            if (!argument.value || argument.value->kind != ExprKind::Variable)
                throw makeError(179, "Cannot use the OUTPUT option when passing a constant to a "
                                     "stored procedure.");
            outputs.emplace_back(parameter.name, argument.value->text);
        }
    }
    // Parameters that were not supplied take their default; any without a default raises 201.
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (supplied[i])
            continue;
        const VariableDecl& parameter = parameters[i];
        const TypeName& type = parameter.type;
        if (!parameter.initial)
            throw makeError(201, "Procedure or function '" + routine + "' expects parameter '" +
                                     parameter.name + "', which was not supplied.");
        callee.variables[parameter.name] =
            Variable{type, evaluate(*parameter.initial, &type, caller, *defaults)};
    }
}

// Runs a module body one level deeper. The 33rd level raises 217, and the counter is restored
// before the throw.
Flow Engine::runNested(const std::vector<StatementPtr>& body, Frame& callee, const Emit& emit) {
    if (++callDepth_ > 32) {
        --callDepth_;
        throw makeError(217, "Maximum stored procedure, function, trigger, or view nesting level "
                             "exceeded (limit 32).");
    }
    frames_.push_back(&callee);
    // SET options changed inside a module (NOCOUNT) revert when it returns, as on the server.
    struct Pop {
        std::vector<Frame*>& frames;
        int& depth;
        bool& noCount;
        bool savedNoCount;
        ~Pop() {
            frames.pop_back();
            --depth;
            noCount = savedNoCount;
        }
    } pop{frames_, callDepth_, noCount_, noCount_};
    return runBlock(body, callee, emit);
}

// Runs EXEC of a stored procedure. sp_executesql is special only when unqualified by a database; a
// database qualifier is resolved to its attached schema, and only routines of type "P" are found.
void Engine::runExec(const Statement& statement, Frame& frame, const Emit& emit) {
    if (statement.target.database.empty() && sameName(statement.target.object, "sp_executesql")) {
        runExecuteSql(statement, frame, emit);
        return;
    }
    std::string schema = frame.schema;
    if (!statement.target.database.empty()) {
        auto found = schemaOf(statement.target.database);
        if (!found)
            throw makeError(2812,
                            "Could not find stored procedure '" + statement.target.object + "'.");
        schema = *found;
    }
    const RoutineMeta* routine = findRoutine(schema, statement.target.object);
    if (!routine || routine->type != "P")
        throw makeError(2812, "Could not find stored procedure '" + statement.target.object + "'.");
    std::string name = routine->name;
    std::shared_ptr<ParsedModule> module = parsedModule(schema, routine->definition);
    const Statement& procedure = *module->statement;
    Frame callee;
    callee.emitsResults = frame.emitsResults;
    callee.schema = schema;
    callee.statements = &module->statements;
    std::vector<std::pair<std::string, std::string>> outputs; // parameter -> caller variable
    bindArguments(procedure.variables, &module->statements, statement.arguments, name, frame,
                  callee, outputs);
    runNested(procedure.body, callee, emit);
    // OUTPUT values are copied back only after the body completes, so a throwing procedure leaves
    // the caller's variables unchanged.
    for (const auto& [parameter, variable] : outputs)
        assign(frame, variable, callee.variables[parameter].value);
    // A procedure that never returns a value reports status 0.
    if (!statement.returnStatus.empty())
        assign(frame, statement.returnStatus,
               std::holds_alternative<std::monostate>(callee.returnValue) ? Value(std::int64_t{0})
                                                                          : callee.returnValue);
}

//! EXEC sp_executesql @statement [, N'@p type [OUTPUT], ...' [, @p = value [OUTPUT], ...]]:
//! the text runs as a batch of its own whose variables are the declared parameters.
void Engine::runExecuteSql(const Statement& statement, Frame& frame, const Emit& emit) {
    // The statement text must be the first argument; later arguments are bound as declared
    // parameters.
    std::span<const ExecArgument> arguments(statement.arguments);
    if (arguments.empty() || !arguments[0].value)
        throw makeError(201, "Procedure or function 'sp_executesql' expects parameter "
                             "'@statement', which was not supplied.");
    TypeName text = makeType("nvarchar", -1);
    Value sql = evaluate(*arguments[0].value, &text, frame);
    // A NULL statement text runs nothing and returns silently.
    if (!std::holds_alternative<std::string>(sql))
        return;
    static const std::vector<VariableDecl> none;
    const std::vector<VariableDecl>* parameters = &none;
    std::shared_ptr<ParsedModule> declared;
    if (arguments.size() > 1 && arguments[1].value) {
        Value declaration = evaluate(*arguments[1].value, &text, frame);
        if (auto list = std::get_if<std::string>(&declaration); list && !list->empty()) {
            // The parameter list is wrapped in a synthetic CREATE PROCEDURE so the module parser
            // produces the parameter declarations; the result is cached under that text.
            std::string definition = "CREATE PROCEDURE sp_executesql " + *list + " AS RETURN";
            declared = cache_.module(definition, definition);
            parameters = &declared->statement->variables;
        }
    }
    Frame callee;
    callee.emitsResults = frame.emitsResults;
    callee.schema = frame.schema;
    std::vector<std::pair<std::string, std::string>> outputs;
    // Arguments from index 2 on bind to the declared parameters; with fewer arguments an empty
    // span is passed, so any declared parameter without a default raises 201.
    bindArguments(*parameters, declared ? &declared->statements : nullptr,
                  arguments.size() > 2 ? arguments.subspan(2) : arguments.subspan(0, 0),
                  "sp_executesql", frame, callee, outputs);
    const std::string& batchText = std::get<std::string>(sql);
    // The cache key prefixes the schema with a separator character, so the same text run from
    // different schemas is parsed separately.
    std::shared_ptr<ParsedBatch> batch =
        cache_.nested(frame.schema + '\x1f' + batchText, batchText);
    callee.statements = &batch->statements;
    runNested(batch->batch.statements, callee, emit);
    for (const auto& [parameter, variable] : outputs)
        assign(frame, variable, callee.variables[parameter].value);
}

// Looks the function up again and reparses its definition, then stamps the binding with the
// current generation.
void Engine::refreshFunction(FunctionBinding& function) {
    const RoutineMeta* routine = findRoutine(function.schema, function.name);
    if (!routine)
        throw makeError(4121, "Cannot find the user-defined function \"" + function.name + "\".");
    function.definition = parsedModule(function.schema, routine->definition);
    function.generation = generation_;
}

Value Engine::callFunction(FunctionBinding& function, std::span<sqlite3_value*> arguments) {
    if (function.generation != generation_ || !function.definition)
        refreshFunction(function);
    // The binding may be refreshed by a nested call: this call keeps the body it started.
    std::shared_ptr<ParsedModule> module = function.definition;
    const Statement* body = module->statement.get();
    Frame frame;
    frame.statements = &module->statements;
    frame.schema = function.schema;
    frame.inFunction = true;
    frame.emitsResults = false;
    frame.returnType = body->returns;
    // Surplus arguments are ignored; parameters beyond the arguments given are not added to the
    // frame.
    for (size_t i = 0; i < body->variables.size() && i < arguments.size(); ++i) {
        const TypeName& type = body->variables[i].type;
        frame.variables.try_emplace(body->variables[i].name,
                                    Variable{type, coerce(argumentValue(arguments[i]), type)});
    }
    runNested(body->body, frame, [](StatementResult&&) {});
    // A function that never reached a RETURN with a value returns an empty Value.
    return std::move(frame.returnValue); // RETURN converted it to the function's type
}

// Cursor names are lowercased, so they match case-insensitively, and cursors live in the frame
// that declared them.
void Engine::runCursor(const Statement& statement, Frame& frame) {
    std::string name = lowerAscii(statement.target.object);
    if (statement.kind == StatementKind::DeclareCursor) {
        if (frame.cursors.count(name))
            throw makeError(16915, "A cursor with the name '" + statement.target.object +
                                       "' already exists.");
        frame.cursors[name].select = statement.select.get();
        return;
    }
    auto found = frame.cursors.find(name);
    if (found == frame.cursors.end())
        throw makeError(16916,
                        "A cursor with the name '" + statement.target.object + "' does not exist.");
    Cursor& cursor = found->second;
    switch (statement.kind) {
    case StatementKind::OpenCursor: {
        if (cursor.open)
            throw makeError(16905, "The cursor is already open.");
        Translator translator(*this);
        // OPEN runs the query at once and keeps every row in memory; later FETCHes read from that
        // copy.
        Prepared& entry = prepared(*frame.statements, cursor.select, 0,
                                   [&] { return translator.select(*cursor.select); });
        cursor.rows.clear();
        size_t width = entry.translation.columns.size();
        runPrepared(entry, frame, [&](sqlite3_stmt* stmt) {
            std::vector<Value> row;
            for (size_t i = 0; i < width; ++i)
                row.push_back(columnValue(stmt, static_cast<int>(i)));
            cursor.rows.push_back(std::move(row));
        });
        cursor.next = 0;
        cursor.open = true;
        return;
    }
    case StatementKind::FetchCursor: {
        if (!cursor.open)
            throw makeError(16917, "Cursor is not open.");
        // Past the last row, @@FETCH_STATUS becomes -1 and the INTO variables keep their values.
        if (cursor.next >= cursor.rows.size()) {
            fetchStatus_ = -1;
            return;
        }
        const std::vector<Value>& row = cursor.rows[cursor.next++];
        if (!statement.intoVariables.empty() && statement.intoVariables.size() != row.size())
            throw makeError(16924, "Cursorfetch: The number of variables declared in the INTO "
                                   "list must match that of selected columns.");
        for (size_t i = 0; i < statement.intoVariables.size(); ++i)
            assign(frame, statement.intoVariables[i], row[i]);
        fetchStatus_ = 0;
        return;
    }
    // CLOSE drops the rows but keeps the declaration, so the cursor can be opened again.
    case StatementKind::CloseCursor:
        if (!cursor.open)
            throw makeError(16917, "Cursor is not open.");
        cursor.open = false;
        cursor.rows.clear();
        return;
    default:
        // DEALLOCATE removes the cursor whether it is open or not.
        frame.cursors.erase(found);
        return;
    }
}

// Tracks nested transactions by count: only the outermost BEGIN starts a SQLite transaction, and
// only the COMMIT that brings the count to 0 commits.
void Engine::runTransaction(const Statement& statement) {
    switch (statement.kind) {
    case StatementKind::BeginTransaction:
        if (tranCount_ == 0)
            catalog_->runKept("BEGIN IMMEDIATE");
        ++tranCount_;
        return;
    case StatementKind::Commit:
        if (tranCount_ == 0)
            throw makeError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN "
                                  "TRANSACTION.");
        if (--tranCount_ == 0)
            catalog_->runKept("COMMIT");
        return;
    default:
        if (tranCount_ == 0)
            throw makeError(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN "
                                  "TRANSACTION.");
        // ROLLBACK at any depth undoes everything and sets the count to 0; the cached schema is
        // then forgotten because rolled-back DDL may have changed it.
        tranCount_ = 0;
        execSql(db_, "ROLLBACK");
        forgetSchema();
        return;
    }
}

} // namespace tsql
