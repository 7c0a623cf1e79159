/*
 * Keeps one SQLite connection per session on the current database's file, opening master first and
 * then switching files when another database is named. Other databases are attached to that
 * connection when a statement first names them. A counter in master's catalog and each file's
 * user_version act as a schema generation: a session compares the generation with what it last
 * saw, restarts a batch when another session moved it, and drops its cached metadata after its own
 * changes. Commits report the write-ahead log's size through a hook, which either marks a
 * checkpoint as due or runs one at once.
 */
#include "Engine.h"

#include "EngineFunctions.h"
#include "Errors.h"
#include "runtime/Runtime.h"

#include <filesystem>

namespace tsql {

std::unique_ptr<Session> Session::open(const InstanceOptions& options,
                                       const std::string& database) {
    return std::make_unique<Engine>(options, database);
}

// ---- instance and connection ----------------------------------------------------------------

namespace {

// The write-ahead log's size in pages at which a checkpoint falls due (SQLite's own default
// point), and at which a commit runs it itself because nobody has called checkpointIfDue().
constexpr int kCheckpointDuePages = 1000;
constexpr int kCheckpointForcedPages = 8000;

// SQLite counts every allocation under a process-wide mutex unless told otherwise before its
// first use (later the call is refused, harmlessly); the engine reads no such statistics.
void keepNoAllocationStatistics() {
    // A function-local static, so the configuration call runs once per process, when the first
    // Engine is built.
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
}

} // namespace

Engine::Engine(const InstanceOptions& options, const std::string& database)
    : options_(options), clock_(options.clock), cache_(options.cacheLimits) {
    keepNoAllocationStatistics();
    std::filesystem::create_directories(options_.folder);
    // A constructor that throws runs no destructor: close what was opened before leaving.
    try {
        // Master comes first because requireDatabase looks the name up in master's catalog, which
        // withMaster then reads on this connection. openConnection for the named database closes
        // master again.
        openConnection("master");
        if (!database.empty() && !sameName(database, "master"))
            openConnection(requireDatabase(database));
    } catch (...) {
        closeConnection();
        throw;
    }
}

std::string Engine::requireDatabase(const std::string& database) {
    auto canonical = findDatabase(database);
    if (!canonical)
        throw makeError(kCannotOpenDatabase, "Cannot open database \"" + database +
                                                 "\" requested by the login. The login failed.");
    return *canonical;
}

Engine::~Engine() {
    closeConnection();
}

void Engine::setClock(Clock clock) {
    clock_ = std::move(clock);
}

void Engine::setBusyTimeout(int milliseconds) {
    options_.busyTimeoutMs = milliseconds;
    if (db_)
        sqlite3_busy_timeout(db_, milliseconds);
}

std::chrono::sys_time<std::chrono::milliseconds> Engine::now() const {
    return clock_ ? clock_() : runtime::machineLocalTime();
}

std::string Engine::databaseFile(const std::string& database) const {
    return (std::filesystem::path(options_.folder) / (database + ".sqlite")).string();
}

// Every prepared statement is finalized before sqlite3_close_v2, which otherwise only defers the
// close. The attachment maps are cleared because the schemas they name belong to this connection.
// This is harmless with db_ null, as in the constructor's catch.
void Engine::closeConnection() {
    cache_.finalizeStatements();
    for (auto& [key, binding] : functionBindings_)
        if (binding->definition)
            binding->definition->statements.finalize();
    sqlite3_finalize(generationProbe_);
    generationProbe_ = nullptr;
    probedVersion_.reset();
    functions_.clear();
    routines_.clear();
    attached_.clear();
    attachedNames_.clear();
    catalog_.reset();
    if (db_)
        sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Engine::openConnection(const std::string& database) {
    closeConnection();
    bool master = sameName(database, "master");
    // Only master's file is created when it is missing. Any other database whose file is absent
    // fails to open and raises Error 4060.
    std::string file = databaseFile(master ? "master" : database);
    // A session is used by one thread at a time, so its connection needs no mutex of its own.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (master ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 leaves db_ null only when it could not allocate a handle. Otherwise
        // there is a handle with an error message, and it must still be closed.
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        closeConnection();
        throw makeError(kCannotOpenDatabase, "Cannot open database \"" + database +
                                                 "\" requested by the login. The login "
                                                 "failed. (" +
                                                 message + ")");
    }
    database_ = master ? "master" : database;
    sqlite3_busy_timeout(db_, options_.busyTimeoutMs);
    execSql(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL");
    sqlite3_wal_hook(db_, &Engine::walCommitted, this);
    checkpointDue_ = false;
    // The runtime reads the time through this lambda, so a later setClock also reaches functions
    // already registered.
    runtime::registerRuntime(db_, [this] { return now(); });
    registerSessionFunctions();
    Catalog::initializeFile(db_, "main", master);
    catalog_ = std::make_unique<Catalog>(db_);
    sqlite3_prepare_v3(db_, "PRAGMA main.user_version", -1, SQLITE_PREPARE_PERSISTENT,
                       &generationProbe_, nullptr);
    // Bumping generation_ marks statements translated for the previous file as stale.
    // fileGeneration_ starts at -1, so this first probe reports a move, which is ignored here and
    // only records the baseline.
    ++generation_;
    generationMoved();
}

// Worked example: after a commit leaving 1200 pages, only checkpointDue_ is set. At 9000 pages,
// the hook itself runs a passive checkpoint.
int Engine::walCommitted(void* engine, sqlite3* db, const char* database, int pages) {
    if (pages >= kCheckpointForcedPages)
        sqlite3_wal_checkpoint_v2(db, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    else if (pages >= kCheckpointDuePages)
        static_cast<Engine*>(engine)->checkpointDue_ = true;
    return SQLITE_OK;
}

void Engine::checkpointIfDue() {
    // Inside a transaction the checkpoint could not run; the next call will.
    if (!checkpointDue_ || !db_ || !sqlite3_get_autocommit(db_))
        return;
    checkpointDue_ = false;
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void Engine::withMaster(const std::function<void(sqlite3*, const std::string&)>& work) {
    if (sameName(database_, "master")) {
        work(db_, "main");
        return;
    }
    // If master is attached, it is reached through its schema on this connection and shares this
    // session's transaction.
    auto attached = attached_.find("master");
    if (attached != attached_.end()) {
        work(db_, attached->second);
        return;
    }
    // A connection of its own, so that master is attached (and locked by this session's
    // transactions) only when a statement names it.
    sqlite3* master = nullptr;
    // Master's file exists here, because every Engine opens it with SQLITE_OPEN_CREATE first.
    if (sqlite3_open_v2(databaseFile("master").c_str(), &master, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        sqlite3_close_v2(master);
        throw makeError(kCannotOpenDatabase, "Cannot open database \"master\".");
    }
    sqlite3_busy_timeout(master, options_.busyTimeoutMs);
    try {
        work(master, "main");
    } catch (...) {
        sqlite3_close_v2(master);
        throw;
    }
    sqlite3_close_v2(master);
}

std::optional<std::string> Engine::findDatabase(const std::string& database) {
    if (sameName(database, "master"))
        return std::string("master");
    std::optional<std::string> name;
    withMaster([&](sqlite3* master, const std::string& schema) {
        Stmt find(master, "SELECT name FROM " + quoteIdentifier(schema) +
                              "._tsql_databases WHERE name = ?");
        find.bind(1, database);
        if (find.step())
            name = find.text(0);
    });
    // A catalog row whose file is gone counts as no database.
    if (name && !std::filesystem::exists(databaseFile(*name)))
        return std::nullopt;
    return name;
}

// Worked example: "Sales", first named, is attached as schema "sales". attached_ then maps "sales"
// to "sales", and attachedNames_ maps "sales" to "Sales". Later references in any case return
// "sales" without attaching again. An unknown name gives nullopt.
std::optional<std::string> Engine::schemaOf(const std::string& database) {
    if (database.empty() || sameName(database, database_))
        return std::string("main");
    std::string key = lowerAscii(database);
    auto found = attached_.find(key);
    if (found != attached_.end())
        return found->second;
    std::string canonical = "master";
    if (!sameName(database, "master")) {
        auto name = findDatabase(database);
        if (!name)
            return std::nullopt;
        canonical = *name;
    }
    // Main plus nine attachments gives the ten the message names.
    if (attached_.size() >= 9)
        throw makeError(50000, "Too many databases referenced in one session (at most 10).");
    if (!sqlite3_get_autocommit(db_))
        throw makeError(kUnsupported,
                        "The construct 'first reference to database " + database +
                            " inside a transaction' is not supported: the engine attaches a "
                            "database's file when a statement first names it, which cannot "
                            "happen within a transaction.");
    Stmt attach(db_, "ATTACH DATABASE ? AS " + quoteIdentifier(key));
    attach.bind(1, databaseFile(canonical));
    attach.step();
    Catalog::initializeFile(db_, key, sameName(canonical, "master"));
    attached_[key] = key;
    attachedNames_[key] = canonical;
    return key;
}

// A schema that is not attached is answered as its own name.
std::string Engine::databaseOf(const std::string& schema) const {
    if (schema == "main")
        return database_;
    auto found = attachedNames_.find(schema);
    return found == attachedNames_.end() ? schema : found->second;
}

std::optional<unsigned> Engine::openSnapshotVersion() {
    if (sqlite3_txn_state(db_, "main") == SQLITE_TXN_NONE)
        return std::nullopt; // the pager's version is only current inside a transaction
    unsigned version = 0;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version) != SQLITE_OK)
        return std::nullopt;
    return version;
}

bool Engine::generationMoved() {
    // Every commit to the file, by any connection, changes its data version: while it still
    // equals the one seen at the last probe, the generation cannot have moved either.
    std::optional<unsigned> version = openSnapshotVersion();
    // Inside a transaction, an unchanged data version skips the probe's step.
    if (version && probedVersion_ == version)
        return false;
    sqlite3_reset(generationProbe_);
    bool moved = false;
    if (sqlite3_step(generationProbe_) == SQLITE_ROW) {
        std::int64_t value = sqlite3_column_int64(generationProbe_, 0);
        moved = value != fileGeneration_;
        fileGeneration_ = value;
        // This is read after the step. Outside a transaction it yields nullopt, so only a probe
        // within an open transaction can be skipped next time.
        probedVersion_ = openSnapshotVersion();
    }
    sqlite3_reset(generationProbe_);
    return moved;
}

void Engine::verifyGeneration() {
    if (!generationUnverified_)
        return;
    // The flag is cleared before probing, so a batch checks at most once, even when the check
    // throws.
    generationUnverified_ = false;
    if (generationMoved()) {
        restartBatch_ = true;
        throw BatchRestart();
    }
}

void Engine::schemaChanged(const std::string& schema) {
    std::int64_t generation = catalog_->bumpGeneration(schema);
    if (schema == "main")
        fileGeneration_ = generation; // this session's own change needs no restart
    forgetSchema();
}

void Engine::forgetSchema() {
    ++generation_;
    // Resetting probedVersion_ forces the next generationMoved to step the probe, rather than
    // trusting a data version that a rollback restored.
    probedVersion_.reset(); // a rolled-back change leaves the data version as it was

    catalog_->invalidate();
    functions_.clear();
    routines_.clear();
}

const RoutineMeta* Engine::findRoutine(const std::string& schema, const std::string& name) {
    // Worked example: schema "main" and name "GetTotal" give the key "main.gettotal". A missing
    // routine is cached too, as nullopt, until forgetSchema.
    std::string key = schema + "." + lowerAscii(name);
    auto found = routines_.find(key);
    if (found == routines_.end())
        found = routines_.emplace(key, catalog_->findRoutine(schema, name)).first;
    return found->second ? &*found->second : nullptr;
}

std::string Engine::defaultSchema() const {
    return frames_.empty() ? std::string("main") : frames_.back()->schema;
}

const std::shared_ptr<ParsedModule>& Engine::parsedModule(const std::string& schema,
                                                          const std::string& text) {
    if (schema == "main")
        return cache_.module(text, text);
    // Main's modules are keyed by text alone and share entries with parsedDefinition. Other
    // schemas prefix the schema with a 0x1f separator, so the same text gets a separate parse per
    // database.
    return cache_.module(schema + '\x1f' + text, text);
}

const Statement& Engine::parsedDefinition(const std::string& text) {
    return *cache_.module(text, text)->statement;
}

std::optional<TypeName> Engine::variableType(const std::string& name) {
    // Types come only from the innermost frame, so a caller's variables are invisible inside a
    // module.
    if (frames_.empty())
        return std::nullopt;
    auto& variables = frames_.back()->variables;
    auto found = variables.find(name);
    if (found == variables.end())
        return std::nullopt;
    return found->second.type;
}

} // namespace tsql
