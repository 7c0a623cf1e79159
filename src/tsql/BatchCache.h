// The session's parses: batch texts (shared by texts of one shape), sp_executesql texts and
// stored module texts, each parse owning the statements prepared from its nodes.
//
// A prepared statement is found by the address of the parse node it was translated from. The
// statements therefore live inside the parse they belong to and are finalized with it: a parse
// the cache lets go of takes its statements along, and a later parse whose nodes land at the
// same addresses starts with none of them.
#pragma once

#include "Ast.h"
#include "Translator.h"
#include "tsql/Session.h"

#include <sqlite3.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tsql {

//! A translation kept prepared on the connection.
struct Prepared {
    Translation translation;
    std::vector<ColumnInfo> columns; //!< result columns as the client sees them
    //! Per result column: float or decimal, so an integral SQLite value becomes a double.
    std::vector<bool> approximate;
    sqlite3_stmt* stmt = nullptr;
    std::uint64_t generation = 0; //!< the engine's schema generation it was translated in
};

//! The statements prepared from the nodes of one parse, by node address and variant.
class PreparedStatements {
public:
    PreparedStatements() = default;
    PreparedStatements(const PreparedStatements&) = delete;
    PreparedStatements& operator=(const PreparedStatements&) = delete;
    ~PreparedStatements() { finalize(); }

    //! The entry of `node`, empty (no statement) the first time.
    Prepared& entry(const void* node, int variant) { return entries_[{node, variant}]; }
    //! Finalizes every statement and forgets them (the connection closes).
    void finalize();
    size_t size() const { return entries_.size(); }

private:
    struct KeyHash {
        size_t operator()(const std::pair<const void*, int>& key) const {
            return std::hash<const void*>()(key.first) ^ static_cast<size_t>(key.second);
        }
    };
    std::unordered_map<std::pair<const void*, int>, Prepared, KeyHash> entries_;
};

//! A batch's parse with its statements (declared last: finalized before the tree goes).
struct ParsedBatch {
    explicit ParsedBatch(Batch parsed) : batch(std::move(parsed)) {}
    Batch batch;
    PreparedStatements statements;
};

//! A stored module's (or view's, or parameter list's) parse with its statements.
struct ParsedModule {
    explicit ParsedModule(StatementPtr parsed) : statement(std::move(parsed)) {}
    StatementPtr statement;
    PreparedStatements statements;
};

//! A batch text's parse and its literal values by token.
struct CachedBatch {
    std::shared_ptr<ParsedBatch> parse;
    std::vector<Value> literals;
};

class BatchCache {
public:
    explicit BatchCache(const CacheLimits& limits) : limits_(limits) {}

    //! The parse of a batch text. A text seen for the first time gets the one-off entry,
    //! which serves one batch at a time: while `onceInUse()`, texts are kept instead.
    const CachedBatch& batch(const std::string& text);
    bool& onceInUse() { return onceInUse_; }
    bool isOnce(const CachedBatch& cached) const { return &cached == &onceBatch_; }
    //! The parse of an sp_executesql text, by `key` (the text in its database).
    std::shared_ptr<ParsedBatch> nested(const std::string& key, const std::string& text);
    //! The parse of a stored module's text, by `key` (the text in its database).
    const std::shared_ptr<ParsedModule>& module(const std::string& key, const std::string& text);

    //! Lets go of texts and parses past the limits; only between batches, when no parse runs.
    //! A parse still held elsewhere (a stored function's binding) keeps its statements.
    void trim();
    //! Finalizes the statements of every parse held (the connection closes).
    void finalizeStatements();
    CacheStatistics statistics() const;

private:
    //! A parse shared by batch texts of one shape, with the literals that must match exactly.
    struct Shape {
        std::shared_ptr<ParsedBatch> parse;
        std::vector<std::pair<size_t, std::string>> fixedLiterals;
    };

    CacheLimits limits_;
    std::unordered_map<std::string, CachedBatch> batches_;
    //! Whether a text of this hash was seen before; remembers it otherwise.
    bool seenBefore(size_t hash);

    //! Hashes of texts seen once, four to a bucket chosen by hash modulo the count of buckets,
    //! the newest first: a text is kept on its second time. With one hash per bucket, texts
    //! that come round among a thousand others (a facility's cards) mostly shared a bucket
    //! with another and pushed each other out, so neither was ever kept.
    std::array<std::array<size_t, 4>, 1024> seenTexts_{};
    CachedBatch onceBatch_;  //!< the batch of a text seen for the first time
    bool onceInUse_ = false; //!< a batch of onceBatch_ is running
    std::unordered_map<std::string, Shape> shapes_;
    size_t batchTokens_ = 0; //!< tokens of the texts in batches_
    size_t shapeTokens_ = 0; //!< tokens of the texts behind shapes_
    std::unordered_map<std::string, std::shared_ptr<ParsedBatch>> nested_;
    std::unordered_map<std::string, std::shared_ptr<ParsedModule>> modules_;
    size_t textEvictions_ = 0;
    size_t parseEvictions_ = 0;
};

} // namespace tsql
