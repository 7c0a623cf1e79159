#include "BatchCache.h"

#include "EngineFunctions.h"
#include "Lexer.h"
#include "Parser.h"
#include "runtime/Strings.h"

#include <algorithm>

namespace tsql {

namespace {

//! The layout of a batch with its literals masked: two texts with one key differ only in the
//! values of literals of the same kind, length and place. Numbers go in as fixed-width bytes
//! and texts after their length, so that no two layouts share a key.
std::string shapeKey(const std::vector<Token>& tokens) {
    std::string key;
    key.reserve(tokens.size() * 24);
    auto append = [&key](std::int64_t value) {
        auto narrow = static_cast<std::int32_t>(value);
        key.append(reinterpret_cast<const char*>(&narrow), sizeof narrow);
    };
    auto appendText = [&key, &append](const std::string& text) {
        append(static_cast<std::int64_t>(text.size()));
        key += text;
    };
    for (const Token& token : tokens) {
        const std::int32_t place[] = {token.line, token.column,
                                      static_cast<std::int32_t>(token.end - token.offset),
                                      static_cast<std::int32_t>(token.kind)};
        key.append(reinterpret_cast<const char*>(place), sizeof place);
        switch (token.kind) {
        case TokenKind::String:
        case TokenKind::NString:
            append(runtime::characterCount(token.text));
            break;
        case TokenKind::Integer: {
            auto value = parseBatchInteger(token.text);
            if (!value)
                appendText(token.text);
            else
                append(*value >= -2147483648LL && *value <= 2147483647LL ? 'i' : 'b');
            break;
        }
        default:
            appendText(token.text);
        }
    }
    return key;
}

bool isLiteral(const Token& token) {
    return token.kind == TokenKind::String || token.kind == TokenKind::NString ||
           token.kind == TokenKind::Integer;
}

} // namespace

void PreparedStatements::finalize() {
    for (auto& [key, entry] : entries_)
        sqlite3_finalize(entry.stmt);
    entries_.clear();
}

const CachedBatch& BatchCache::batch(const std::string& text) {
    auto found = batches_.find(text);
    if (found != batches_.end())
        return found->second;
    // A text composed with new literals mostly comes once: it is kept from its second time
    // on, so that one-off texts cost no copy and no entry, and the cache stays small. The
    // one-off entry serves one batch at a time (a batch run from a result callback is kept).
    bool keep = seenBefore(std::hash<std::string>()(text)) || onceInUse_;
    std::vector<Token> tokens = tokenize(text, UpperCase::Left);
    std::string key = shapeKey(tokens);
    CachedBatch kept;
    CachedBatch& cached = keep ? kept : onceBatch_;
    auto shape = shapes_.find(key);
    bool reuse = shape != shapes_.end();
    if (reuse)
        for (const auto& [index, literal] : shape->second.fixedLiterals)
            reuse = reuse && tokens[index].text == literal;
    if (reuse) {
        cached.parse = shape->second.parse;
    } else {
        // A shape given up for a newer parse keeps its parse and statements only as long as
        // a kept text still uses them.
        cached.parse = std::make_shared<ParsedBatch>(parseBatchWithSlots(text));
        Shape entry;
        entry.parse = cached.parse;
        std::vector<bool> slotted(tokens.size(), false);
        for (int index : cached.parse->batch.slots)
            slotted[static_cast<size_t>(index)] = true;
        for (size_t i = 0; i < tokens.size(); ++i)
            if (isLiteral(tokens[i]) && !slotted[i])
                entry.fixedLiterals.emplace_back(i, tokens[i].text);
        shapes_[key] = std::move(entry);
        shapeTokens_ += tokens.size();
    }
    cached.literals.resize(tokens.size());
    for (int index : cached.parse->batch.slots) {
        const Token& token = tokens[static_cast<size_t>(index)];
        if (token.kind == TokenKind::Integer)
            cached.literals[static_cast<size_t>(index)] = *parseBatchInteger(token.text);
        else
            cached.literals[static_cast<size_t>(index)] = token.text;
    }
    if (!keep)
        return onceBatch_;
    batchTokens_ += tokens.size();
    return batches_[text] = std::move(kept);
}

bool BatchCache::seenBefore(size_t hash) {
    std::array<size_t, 4>& bucket = seenTexts_[hash % seenTexts_.size()];
    if (std::find(bucket.begin(), bucket.end(), hash) != bucket.end())
        return true;
    std::copy_backward(bucket.begin(), bucket.end() - 1, bucket.end());
    bucket.front() = hash;
    return false;
}

std::shared_ptr<ParsedBatch> BatchCache::nested(const std::string& key, const std::string& text) {
    std::shared_ptr<ParsedBatch>& parse = nested_[key];
    if (!parse)
        parse = std::make_shared<ParsedBatch>(parseBatch(text));
    return parse;
}

const std::shared_ptr<ParsedModule>& BatchCache::module(const std::string& key,
                                                        const std::string& text) {
    auto found = modules_.find(key);
    if (found == modules_.end())
        found = modules_.emplace(key, std::make_shared<ParsedModule>(parseDefinition(text))).first;
    return found->second;
}

void BatchCache::trim() {
    // Texts come and go with their literals; their parses stay owned by the shapes.
    if (batches_.size() > limits_.entries || batchTokens_ > limits_.tokens) {
        batches_.clear();
        batchTokens_ = 0;
        ++textEvictions_;
    }
    if (shapes_.size() > limits_.entries || nested_.size() > limits_.entries ||
        shapeTokens_ > limits_.tokens) {
        batches_.clear();
        onceBatch_ = {};
        shapes_.clear();
        nested_.clear();
        modules_.clear();
        batchTokens_ = 0;
        shapeTokens_ = 0;
        ++parseEvictions_;
    }
}

void BatchCache::finalizeStatements() {
    if (onceBatch_.parse)
        onceBatch_.parse->statements.finalize();
    for (auto& [key, cached] : batches_)
        cached.parse->statements.finalize();
    for (auto& [key, shape] : shapes_)
        shape.parse->statements.finalize();
    for (auto& [key, parse] : nested_)
        parse->statements.finalize();
    for (auto& [key, parse] : modules_)
        parse->statements.finalize();
}

CacheStatistics BatchCache::statistics() const {
    return {batches_.size(), shapes_.size() + nested_.size() + modules_.size(), textEvictions_,
            parseEvictions_};
}

} // namespace tsql
