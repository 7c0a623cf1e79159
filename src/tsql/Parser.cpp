/*
 * Parses one T-SQL batch by recursive descent into Statement, Select and Expr trees. The
 * constructor tokenizes the whole batch first. Every method then reads that vector through peek,
 * next and the accept/expect helpers, so pos_ is the only cursor, and it stops on the End token. A
 * Nesting guard bounds recursion on statements, queries and some expression levels. With slots on,
 * integer and string literals are recorded by token index. keepLiteral withdraws those whose value
 * shapes the statement, and parseBatchWithSlots keeps the slots only when every statement's kind
 * allows it.
 */
#include "Parser.h"

#include "Errors.h"
#include "Lexer.h"
#include "Types.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tsql {

namespace {

//! Words that end an expression or a table source, so they are never read as an alias.
constexpr std::string_view kReservedWords[] = {
    "ADD",      "ALL",    "ALTER",     "AND",       "AS",         "ASC",      "BEGIN",
    "BETWEEN",  "BREAK",  "BY",        "CASE",      "CLOSE",      "COMMIT",   "CONSTRAINT",
    "CONTINUE", "CREATE", "CROSS",     "CURSOR",    "DEALLOCATE", "DECLARE",  "DEFAULT",
    "DELETE",   "DESC",   "DISABLE",   "DISTINCT",  "DROP",       "ELSE",     "ENABLE",
    "END",      "EXCEPT", "EXEC",      "EXECUTE",   "EXISTS",     "FETCH",    "FOR",
    "FROM",     "FULL",   "GO",        "GROUP",     "HAVING",     "IF",       "IN",
    "INNER",    "INSERT", "INTERSECT", "INTO",      "IS",         "JOIN",     "KEY",
    "LEFT",     "LIKE",   "NOT",       "NULL",      "ON",         "OPEN",     "OPTION",
    "OR",       "ORDER",  "OUTER",     "PRINT",     "RETURN",     "RIGHT",    "ROLLBACK",
    "SELECT",   "SET",    "TABLE",     "THEN",      "TOP",        "TRUNCATE", "UNION",
    "UPDATE",   "USE",    "USER",      "VALUES",    "WHERE",      "WHILE",    "WITH",
    "MERGE",    "GOTO",   "WAITFOR",   "RAISERROR", "THROW",      "OVER",     "GRANT",
    "REVOKE",   "DENY",   "BACKUP",    "RESTORE",   "DBCC",       "BULK"};

//! Words that start a statement; an optional RETURN value or statement end is tested on them.
constexpr std::string_view kStatementWords[] = {
    "ALTER",  "BEGIN",   "BREAK", "CLOSE", "COMMIT", "CONTINUE", "CREATE", "DEALLOCATE", "DECLARE",
    "DELETE", "DISABLE", "DROP",  "ELSE",  "ENABLE", "END",      "EXEC",   "EXECUTE",    "FETCH",
    "IF",     "INSERT",  "OPEN",  "PRINT", "RETURN", "ROLLBACK", "SELECT", "SET",        "UPDATE"};

// Linear, exact and case-sensitive search. The std::string converts to string_view for the
// comparison, which is why callers pass a token's upper text.
template <size_t N> bool contains(const std::string_view (&words)[N], const std::string& upper) {
    return std::find(std::begin(words), std::end(words), upper) != std::end(words);
}

// One Parser serves one batch. It owns the token vector and reads the source text through sql_ for
// error text and stored definitions. It also records pointers to the literal nodes it creates.
// Nodes live in unique_ptrs, so moving a node into its parent does not move the Expr itself, and
// those pointers stay valid while the returned Batch lives.
class Parser {
public:
    // tokenize runs with UpperCase::Filled, so every token has upper text for keyword tests. A
    // lexical error is thrown from here, before any parsing.
    Parser(const std::string& sql, bool slots) : sql_(sql), tokens_(tokenize(sql)), slots_(slots) {}

    // Disarms every recorded slot in place. It must run while the Batch that owns the nodes is
    // still alive.
    void dropSlots() {
        for (Expr* literal : literals_)
            literal->slot = -1;
    }

    //! Token indices of the literals that are still parameter slots.
    std::vector<int> slotIndices() const {
        // Indices come out in the order markSlot ran, which is parse order. Literals withdrawn by
        // keepLiteral or dropSlots carry -1 and are skipped.
        std::vector<int> indices;
        for (const Expr* literal : literals_)
            if (literal->slot >= 0)
                indices.push_back(literal->slot);
        return indices;
    }

    Batch parseBatch() {
        // Leading, separating and trailing semicolons are all optional. An empty batch, or one of
        // only semicolons, gives no statements.
        Batch batch;
        skipSemicolons();
        while (!atEnd()) {
            batch.statements.push_back(parseStatement());
            skipSemicolons();
        }
        return batch;
    }

    StatementPtr parseSingle() {
        skipSemicolons();
        auto statement = parseStatement();
        skipSemicolons();
        // Anything after the one statement, other than semicolons, is a syntax error at that
        // token.
        if (!atEnd())
            throw errorHere();
        return statement;
    }

private:
    //! Deeply nested text is refused before the recursion exhausts the stack (error 191, as
    //! the server refuses it).
    struct Nesting {
        // Every guarded method adds one level. A parenthesised operand costs three
        // (parseExpression, parseNot, parseUnary), so roughly forty nested parentheses inside a
        // statement reach the limit.
        static constexpr int kLimit = 128;
        Parser& parser;
        // The constructor undoes its own increment before throwing, because a constructor that
        // throws never has its destructor run.
        explicit Nesting(Parser& p) : parser(p) {
            if (++parser.depth_ > kLimit) {
                --parser.depth_;
                // Error 191 is reported at the token where the too-deep construct starts.
                throw makeError(191,
                                "Some part of your SQL statement is nested too deeply. Rewrite "
                                "the query or break it up into smaller queries.",
                                parser.peek().line, parser.peek().column);
            }
        }
        // Each successful construction is matched by exactly one decrement when the guard leaves
        // scope, including when a parse error unwinds through it.
        ~Nesting() { --parser.depth_; }
        // Copying is disabled so that no second destructor can decrement depth_ for the same
        // level.
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
    };

    // ---- token helpers -------------------------------------------------------------------

    const Token& peek(size_t ahead = 0) const {
        // Lookahead past the end clamps to the last token, which tokenize always makes End, so
        // peek(5) near the end returns End instead of reading out of range.
        size_t index = std::min(pos_ + ahead, tokens_.size() - 1);
        return tokens_[index];
    }
    const Token& next() {
        // Returns the current token and moves on, but never past the last index. Calling next at
        // End returns End again, so loops that call it must test atEnd themselves. The reference
        // stays valid because tokens_ never changes after construction.
        const Token& token = tokens_[pos_];
        if (pos_ + 1 < tokens_.size())
            ++pos_;
        return token;
    }
    bool atEnd() const { return peek().kind == TokenKind::End; }

    // Only unquoted words match, so [SELECT] or "FROM" never counts as a keyword; upper must be
    // passed in upper case.
    bool isWord(const std::string& upper, size_t ahead = 0) const {
        const Token& token = peek(ahead);
        return token.kind == TokenKind::Identifier && token.upper == upper;
    }
    // Compares raw text. Because the lexer keeps two-character operators whole, isSymbol("<") does
    // not match a '<=' token.
    bool isSymbol(const std::string& symbol, size_t ahead = 0) const {
        const Token& token = peek(ahead);
        return token.kind == TokenKind::Symbol && token.text == symbol;
    }
    bool acceptWord(const std::string& upper) {
        if (!isWord(upper))
            return false;
        next();
        return true;
    }
    bool acceptSymbol(const std::string& symbol) {
        if (!isSymbol(symbol))
            return false;
        next();
        return true;
    }
    // A failure reports the current token, not the word that was expected.
    void expectWord(const std::string& upper) {
        if (!acceptWord(upper))
            throw errorHere();
    }
    void expectSymbol(const std::string& symbol) {
        if (!acceptSymbol(symbol))
            throw errorHere();
    }
    void skipSemicolons() {
        while (acceptSymbol(";")) {
        }
    }

    Position position() const { return {peek().line, peek().column}; }

    // Quotes the token as written, sliced from the source by its offsets. String literals use
    // their unescaped text instead. At End the slice is empty.
    Error errorHere() const {
        const Token& token = peek();
        std::string text = sql_.substr(token.offset, token.end - token.offset);
        if (token.kind == TokenKind::String || token.kind == TokenKind::NString)
            text = token.text;
        return incorrectSyntaxNear(text, token.line, token.column);
    }
    Error unsupportedHere(const std::string& construct) const {
        return unsupported(construct, peek().line, peek().column);
    }

    // True for a bracketed or double-quoted name, or for an unquoted word outside kReservedWords.
    // It is used where an optional alias or name may follow, so WHERE or JOIN after a table is
    // never taken as its alias.
    bool isNameToken(size_t ahead = 0) const {
        const Token& token = peek(ahead);
        return token.kind == TokenKind::QuotedIdentifier ||
               (token.kind == TokenKind::Identifier && !contains(kReservedWords, token.upper));
    }
    //! A name where any word is allowed (after a dot, in a column list, ...).
    std::string parseName() {
        // Unlike isNameToken, this accepts any word, reserved or not; variables, literals and
        // symbols throw.
        const Token& token = peek();
        if (token.kind != TokenKind::Identifier && token.kind != TokenKind::QuotedIdentifier)
            throw errorHere();
        return next().text;
    }
    std::string parseVariableName() {
        if (peek().kind != TokenKind::Variable)
            throw errorHere();
        // Variable names are folded to ASCII upper case, so @Total and @TOTAL are the same
        // variable; the @ signs stay in the text.
        return asciiUpper(next().text);
    }

    // Up to three dot-separated parts, filled from the right. t gives object t; dbo.t also sets
    // schema dbo; db.dbo.t also sets database db. Four or more parts are reported as unsupported.
    ObjectName parseObjectName() {
        ObjectName name;
        name.pos = position();
        // Only the first part is tested against the reserved list, and only when it is unquoted; a
        // part after a dot may be any word.
        if (peek().kind == TokenKind::Identifier && contains(kReservedWords, peek().upper))
            throw errorHere();
        std::vector<std::string> parts{parseName()};
        while (isSymbol(".")) {
            next();
            // A dot directly followed by another dot stands for an omitted part, so db..t records
            // an empty schema.
            parts.push_back(isSymbol(".") ? std::string() : parseName());
        }
        if (parts.size() > 3)
            throw unsupported("four-part name", name.pos.line, name.pos.column);
        name.object = parts.back();
        if (parts.size() >= 2)
            name.schema = parts[parts.size() - 2];
        if (parts.size() == 3)
            name.database = parts[0];
        return name;
    }

    // T-SQL separators are optional, so a statement also ends at a word that can begin a
    // statement, besides End and ';'. RETURN, SET TRANSACTION and EXEC use this to decide whether
    // an optional value or argument follows.
    bool atStatementEnd() const {
        const Token& token = peek();
        return token.kind == TokenKind::End || isSymbol(";") ||
               (token.kind == TokenKind::Identifier && contains(kStatementWords, token.upper));
    }

    // ---- statements ----------------------------------------------------------------------

    StatementPtr parseStatement() {
        // The guard counts nested statements too, so deeply nested IF or BEGIN blocks also reach
        // the limit.
        Nesting nesting(*this);
        const Token& first = peek();
        Position pos = position();
        // begin is the byte offset of the statement's first token. end is the offset just past its
        // last consumed token. So sql.substr(begin, end - begin) is the statement's text without
        // trailing semicolons or blanks.
        size_t begin = first.offset;
        StatementPtr statement = parseStatementBody();
        statement->pos = pos;
        statement->begin = begin;
        // pos_ now points at the token after the statement, so pos_ - 1 is its last token; the
        // test only guards the index when nothing was consumed.
        statement->end = tokens_[pos_ > 0 ? pos_ - 1 : 0].end;
        return statement;
    }

    StatementPtr parseStatementBody() {
        const Token& token = peek();
        // A statement may start with '(' when it is a parenthesised query, such as (SELECT 1)
        // UNION SELECT 2.
        if (token.kind == TokenKind::Symbol && token.text == "(")
            return parseSelectStatement();
        if (token.kind != TokenKind::Identifier)
            throw errorHere();
        // Dispatch is on the unquoted upper-case word. word stays valid across later next() calls
        // because it refers into the unchanging token vector.
        const std::string& word = token.upper;
        if (word == "SELECT")
            return parseSelectStatement();
        if (word == "INSERT")
            return parseInsert();
        if (word == "UPDATE")
            return parseUpdate();
        if (word == "DELETE")
            return parseDelete();
        if (word == "TRUNCATE")
            return parseTruncate();
        if (word == "CREATE")
            return parseCreate();
        if (word == "ALTER")
            return parseAlter();
        if (word == "DROP")
            return parseDrop();
        if (word == "USE")
            return parseUse();
        if (word == "DECLARE")
            return parseDeclare();
        if (word == "SET")
            return parseSet();
        if (word == "IF")
            return parseIf();
        if (word == "WHILE")
            return parseWhile();
        if (word == "BEGIN")
            return parseBegin();
        if (word == "COMMIT" || word == "ROLLBACK")
            return parseEndTransaction();
        if (word == "RETURN")
            return parseReturn();
        if (word == "EXEC" || word == "EXECUTE")
            return parseExec();
        if (word == "OPEN" || word == "CLOSE" || word == "DEALLOCATE")
            return parseCursorCommand();
        if (word == "FETCH")
            return parseFetch();
        if (word == "ENABLE" || word == "DISABLE")
            return parseTrigger();
        if (word == "BREAK" || word == "CONTINUE") {
            next();
            return make(word == "BREAK" ? StatementKind::Break : StatementKind::Continue);
        }
        // PRINT stores its operand in the condition field; any expression is accepted.
        if (word == "PRINT") {
            next();
            auto statement = make(StatementKind::Print);
            statement->condition = parseExpression();
            return statement;
        }
        // Known statements outside the supported subset get an error that names the word as
        // unsupported, rather than a syntax error.
        if (word == "WITH" || word == "MERGE" || word == "GOTO" || word == "WAITFOR" ||
            word == "RAISERROR" || word == "THROW" || word == "GRANT" || word == "REVOKE" ||
            word == "DENY" || word == "BULK" || word == "DBCC" || word == "BACKUP" ||
            word == "RESTORE" || word == "SAVE")
            throw unsupportedHere(word);
        throw errorHere();
    }

    // Sets only the kind. parseStatement fills in pos, begin and end once the body is parsed.
    static StatementPtr make(StatementKind kind) {
        auto statement = std::make_unique<Statement>();
        statement->kind = kind;
        return statement;
    }

    StatementPtr parseSelectStatement() {
        auto statement = make(StatementKind::Select);
        statement->select = parseQuery();
        return statement;
    }

    StatementPtr parseInsert() {
        expectWord("INSERT");
        auto statement = make(StatementKind::Insert);
        // INTO is optional, as in T-SQL.
        acceptWord("INTO");
        statement->target = parseObjectName();
        skipTableHints();
        // A '(' right after the target is a column list, unless SELECT follows it, in which case
        // it opens a parenthesised query as the source.
        if (isSymbol("(") && !isWord("SELECT", 1)) {
            next();
            do
                statement->columns.push_back(parseName());
            while (acceptSymbol(","));
            expectSymbol(")");
        }
        if (isWord("OUTPUT"))
            throw unsupportedHere("INSERT ... OUTPUT");
        if (acceptWord("VALUES")) {
            // Each parenthesised row becomes one vector of expressions; rows are not checked
            // against the column count here.
            do {
                expectSymbol("(");
                std::vector<ExprPtr> row;
                do
                    row.push_back(parseExpression());
                while (acceptSymbol(","));
                expectSymbol(")");
                statement->rows.push_back(std::move(row));
            } while (acceptSymbol(","));
        } else if (isWord("SELECT") || isSymbol("(")) {
            statement->select = parseQuery();
        } else if (acceptWord("DEFAULT")) {
            expectWord("VALUES");
            statement->defaultValues = true;
        } else if (isWord("EXEC") || isWord("EXECUTE")) {
            throw unsupportedHere("INSERT ... EXEC");
        } else {
            throw errorHere();
        }
        return statement;
    }

    // Without parentheses only a primary is read, so TOP 5 works but a computed count needs TOP
    // (@n + 1). Returns null when there is no TOP.
    ExprPtr parseOptionalTop() {
        if (!acceptWord("TOP"))
            return nullptr;
        if (acceptSymbol("(")) {
            auto count = parseExpression();
            expectSymbol(")");
            return count;
        }
        return parsePrimary();
    }

    StatementPtr parseUpdate() {
        expectWord("UPDATE");
        auto statement = make(StatementKind::Update);
        statement->top = parseOptionalTop();
        // The count stays in the statement text and never becomes a parameter slot; keepLiteral
        // ignores a null top.
        keepLiteral(statement->top.get());
        statement->target = parseObjectName();
        skipTableHints();
        expectWord("SET");
        // Each target is a column name, possibly dotted. The last part is the column and the
        // earlier parts go to qualifier, so t.total += 1 gives column total, qualifier {t} and op
        // "+=".
        do {
            Assignment assignment;
            if (peek().kind == TokenKind::Variable)
                throw unsupportedHere("UPDATE ... SET @variable");
            std::vector<std::string> parts{parseName()};
            while (acceptSymbol("."))
                parts.push_back(parseName());
            assignment.column = parts.back();
            parts.pop_back();
            assignment.qualifier = parts;
            assignment.op = parseAssignmentOperator();
            assignment.value = parseExpression();
            statement->assignments.push_back(std::move(assignment));
        } while (acceptSymbol(","));
        // This FROM is the UPDATE ... FROM join form; its list is parsed exactly like a SELECT's.
        if (acceptWord("FROM"))
            statement->from = parseFromList();
        if (acceptWord("WHERE"))
            statement->where = parseWhereCondition();
        return statement;
    }

    // Positioned updates through a cursor are refused here; any other condition is an ordinary
    // expression.
    ExprPtr parseWhereCondition() {
        if (isWord("CURRENT") && isWord("OF", 1))
            throw unsupportedHere("WHERE CURRENT OF");
        return parseExpression();
    }

    // Compound operators arrive from the lexer as single Symbol tokens, so += is one token; the
    // returned text is the operator as written.
    std::string parseAssignmentOperator() {
        const Token& token = peek();
        if (token.kind == TokenKind::Symbol &&
            (token.text == "=" || token.text == "+=" || token.text == "-=" || token.text == "*=" ||
             token.text == "/="))
            return next().text;
        throw errorHere();
    }

    StatementPtr parseDelete() {
        expectWord("DELETE");
        auto statement = make(StatementKind::Delete);
        statement->top = parseOptionalTop();
        keepLiteral(statement->top.get());
        // The first FROM is optional and names the target. A second FROM starts a join list, as in
        // DELETE FROM t FROM t JOIN u ON t.id = u.id.
        acceptWord("FROM");
        statement->target = parseObjectName();
        skipTableHints();
        if (acceptWord("FROM"))
            statement->from = parseFromList();
        if (acceptWord("WHERE"))
            statement->where = parseWhereCondition();
        return statement;
    }

    StatementPtr parseTruncate() {
        expectWord("TRUNCATE");
        expectWord("TABLE");
        auto statement = make(StatementKind::Truncate);
        statement->target = parseObjectName();
        return statement;
    }

    // ---- CREATE / ALTER / DROP ------------------------------------------------------------

    StatementPtr parseCreate() {
        // begin is taken before CREATE is consumed, so stored definitions start with the CREATE
        // word itself.
        size_t begin = peek().offset;
        expectWord("CREATE");
        if (acceptWord("TABLE"))
            return parseCreateTable();
        // The index words are only peeked at, because parseCreateIndex reads UNIQUE and the
        // clustering word itself.
        if (isWord("UNIQUE") || isWord("CLUSTERED") || isWord("NONCLUSTERED") || isWord("INDEX"))
            return parseCreateIndex();
        if (acceptWord("VIEW"))
            return parseCreateView(begin);
        if (acceptWord("FUNCTION"))
            return parseCreateFunction(begin);
        if (acceptWord("PROCEDURE") || acceptWord("PROC"))
            return parseCreateProcedure(begin);
        if (acceptWord("DATABASE"))
            return parseCreateDatabase();
        if (acceptWord("TRIGGER"))
            return parseCreateTrigger(begin);
        // OR here catches CREATE OR ALTER. These object kinds are recognised but reported as
        // unsupported.
        if (isWord("SCHEMA") || isWord("TYPE") || isWord("SYNONYM") || isWord("LOGIN") ||
            isWord("USER") || isWord("ROLE") || isWord("OR"))
            throw unsupportedHere("CREATE " + peek().upper);
        throw errorHere();
    }

    StatementPtr parseCreateTable() {
        auto statement = make(StatementKind::CreateTable);
        statement->target = parseObjectName();
        expectSymbol("(");
        // Each entry is either a table constraint, recognised by its leading word, or a column
        // definition. The break lets a trailing comma, and even an empty '()', through.
        do {
            if (isSymbol(")"))
                break; // a trailing comma before the closing parenthesis is accepted
            if (isWord("CONSTRAINT") || isWord("PRIMARY") || isWord("UNIQUE") ||
                isWord("FOREIGN") || isWord("CHECK"))
                statement->keys.push_back(parseTableConstraint());
            else
                statement->columnDefs.push_back(parseColumnDef());
        } while (acceptSymbol(","));
        expectSymbol(")");
        // Storage clauses after the closing parenthesis are consumed so that they are not read as
        // a new statement.
        skipStorageClauses();
        return statement;
    }

    //! ON [PRIMARY], TEXTIMAGE_ON [PRIMARY]: storage places have no meaning in a file.
    void skipStorageClauses() {
        // Each ON or TEXTIMAGE_ON takes one name, reserved or not, so ON [PRIMARY] and ON PRIMARY
        // both work; the name is discarded.
        for (;;) {
            if (isWord("ON") || isWord("TEXTIMAGE_ON")) {
                next();
                parseName();
            } else {
                return;
            }
        }
    }

    TypeName parseType() {
        TypeName type;
        // A schema-qualified type keeps only its last part, lower-cased, so sys.VARCHAR is read as
        // varchar.
        std::vector<std::string> parts{parseName()};
        while (acceptSymbol("."))
            parts.push_back(parseName());
        type.name = parts.back();
        for (char& c : type.name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // The two-word type DOUBLE PRECISION becomes float.
        if (type.name == "double" && isWord("PRECISION")) {
            next();
            type.name = "float";
        }
        // (MAX) sets length -1. Two numbers set precision and scale: decimal(10,2) gives 10 and 2.
        // One number is the precision for decimal, numeric and float, and the length for every
        // other type: varchar(50) gives length 50.
        if (acceptSymbol("(")) {
            if (acceptWord("MAX")) {
                type.length = -1;
            } else {
                int first = parseIntegerLiteral();
                if (acceptSymbol(",")) {
                    type.precision = first;
                    type.scale = parseIntegerLiteral();
                } else if (type.name == "decimal" || type.name == "numeric") {
                    type.precision = first;
                } else if (type.name == "float") {
                    type.precision = first;
                } else {
                    type.length = first;
                }
            }
            expectSymbol(")");
        }
        return type;
    }

    int parseIntegerLiteral() {
        // The lexer never folds a sign, so a leading minus arrives as a separate symbol and is
        // applied after the range check; accepted values run from -2147483647 to 2147483647.
        bool negative = acceptSymbol("-");
        if (peek().kind != TokenKind::Integer)
            throw errorHere();
        const Token& token = peek();
        long long value = 0;
        auto [end, error] =
            std::from_chars(token.text.data(), token.text.data() + token.text.size(), value);
        // The whole token must convert and fit in an int; otherwise the error quotes the number.
        if (error != std::errc() || end != token.text.data() + token.text.size() ||
            value > 2147483647LL)
            throw errorHere();
        next();
        return static_cast<int>(negative ? -value : value);
    }

    ColumnDef parseColumnDef() {
        // Column options may come in any order and may repeat. The loop ends at the first token
        // that starts none of them, normally the ',' or ')' after the definition.
        ColumnDef column;
        column.pos = position();
        column.name = parseName();
        if (acceptWord("AS"))
            throw unsupported("computed column", column.pos.line, column.pos.column);
        column.type = parseType();
        for (;;) {
            // COLLATE and CONSTRAINT names are read and dropped; neither the collation nor the
            // constraint name is kept.
            if (acceptWord("COLLATE")) {
                parseName();
            } else if (acceptWord("IDENTITY")) {
                column.identity = true;
                if (acceptSymbol("(")) {
                    column.identitySeed = parseIntegerLiteral();
                    expectSymbol(",");
                    column.identityIncrement = parseIntegerLiteral();
                    expectSymbol(")");
                }
            } else if (acceptWord("NOT")) {
                expectWord("NULL");
                column.nullable = false;
            } else if (acceptWord("NULL")) {
                column.nullable = true;
            } else if (acceptWord("CONSTRAINT")) {
                parseName();
            } else if (acceptWord("DEFAULT")) {
                // The default is read with parseUnary, so it is a single operand: a literal,
                // signed number, name, call or parenthesised expression. DEFAULT 1 + 2 ends the
                // column at '+', which then fails as a syntax error.
                column.defaultValue = parseUnary();
            } else if (acceptWord("PRIMARY")) {
                expectWord("KEY");
                column.primaryKey = true;
                // The clustering word is optional and leaves no trace in the result.
                acceptWord("CLUSTERED") || acceptWord("NONCLUSTERED");
            } else if (acceptWord("UNIQUE")) {
                column.unique = true;
                acceptWord("CLUSTERED") || acceptWord("NONCLUSTERED");
            } else if (acceptWord("ROWGUIDCOL")) {
            } else if (isWord("REFERENCES") || isWord("CHECK") || isWord("FOREIGN")) {
                throw unsupportedHere(peek().upper + " constraint");
            } else {
                return column;
            }
        }
    }

    // Either PRIMARY KEY, which also sets unique, or UNIQUE, with an optional CONSTRAINT name in
    // front; FOREIGN KEY, CHECK and DEFAULT constraints are reported as unsupported.
    KeyDef parseTableConstraint() {
        KeyDef key;
        if (acceptWord("CONSTRAINT"))
            key.name = parseName();
        if (acceptWord("PRIMARY")) {
            expectWord("KEY");
            key.primaryKey = true;
            key.unique = true;
        } else if (acceptWord("UNIQUE")) {
            key.unique = true;
        } else if (isWord("FOREIGN") || isWord("CHECK") || isWord("DEFAULT")) {
            throw unsupportedHere(peek().upper + " constraint");
        } else {
            throw errorHere();
        }
        acceptWord("CLUSTERED") || acceptWord("NONCLUSTERED");
        key.columns = parseIndexColumns();
        parseIndexOptions(key);
        skipStorageClauses();
        return key;
    }

    // ASC and DESC are accepted per column and dropped; only the names are kept, in order.
    std::vector<std::string> parseIndexColumns() {
        std::vector<std::string> columns;
        expectSymbol("(");
        do {
            columns.push_back(parseName());
            acceptWord("ASC") || acceptWord("DESC");
        } while (acceptSymbol(","));
        expectSymbol(")");
        return columns;
    }

    //! WITH (PAD_INDEX = OFF, IGNORE_DUP_KEY = ON, ...), WITH IGNORE_DUP_KEY, WITH FILLFACTOR =
    //! 90: only IGNORE_DUP_KEY changes what the engine does; the others tune storage.
    void parseIndexOptions(KeyDef& key) {
        // Both WITH (a = x, b = y) and a bare WITH a = x list are read; an option without '=
        // value' counts as on.
        if (!isWord("WITH"))
            return;
        next();
        bool parenthesised = acceptSymbol("(");
        do {
            std::string option = asciiUpper(parseName());
            bool on = true;
            if (acceptSymbol("=")) {
                // Any single token is taken as the value. It turns the option off only when it
                // reads OFF in any case, or is exactly 0, so IGNORE_DUP_KEY = 1 or = ON enables
                // it.
                const Token& value = next();
                on = value.upper != "OFF" && value.text != "0";
            }
            // All other options are parsed and discarded.
            if (option == "IGNORE_DUP_KEY")
                key.ignoreDupKey = on;
        } while (acceptSymbol(","));
        if (parenthesised)
            expectSymbol(")");
    }

    // CREATE [UNIQUE] [CLUSTERED|NONCLUSTERED] INDEX name ON table (columns). The index becomes
    // the statement's single key, named by key.name.
    StatementPtr parseCreateIndex() {
        auto statement = make(StatementKind::CreateIndex);
        KeyDef key;
        key.unique = acceptWord("UNIQUE");
        acceptWord("CLUSTERED") || acceptWord("NONCLUSTERED");
        expectWord("INDEX");
        key.name = parseName();
        expectWord("ON");
        statement->target = parseObjectName();
        key.columns = parseIndexColumns();
        // INCLUDE and WHERE are tested before the options so that they get an unsupported error
        // instead of a syntax error.
        if (isWord("INCLUDE"))
            throw unsupportedHere("INCLUDE columns");
        if (isWord("WHERE"))
            throw unsupportedHere("filtered index");
        parseIndexOptions(key);
        skipStorageClauses();
        statement->keys.push_back(std::move(key));
        return statement;
    }

    // Runs to the end of the whole batch, so the text includes any trailing semicolons, blanks and
    // comments after the definition.
    std::string restOfBatchFrom(size_t begin) const { return sql_.substr(begin); }

    //! A module definition runs to the end of its batch.
    void consumeRest() { pos_ = tokens_.size() - 1; }

    // The view must be the batch's last statement: only semicolons may follow its query, and the
    // stored definition is everything from CREATE to the end.
    StatementPtr parseCreateView(size_t begin) {
        auto statement = make(StatementKind::CreateView);
        statement->target = parseObjectName();
        if (isSymbol("("))
            throw unsupportedHere("view column list");
        // WITH SCHEMABINDING and similar options stand before AS and are skipped.
        skipModuleOptions();
        expectWord("AS");
        statement->select = parseQuery();
        skipSemicolons();
        if (!atEnd())
            throw errorHere();
        statement->definition = restOfBatchFrom(begin);
        return statement;
    }

    // Each option is one word of any kind, separated by commas; no values are kept.
    void skipModuleOptions() {
        if (!acceptWord("WITH"))
            return;
        do
            parseName();
        while (acceptSymbol(","));
    }

    // Procedures may list parameters without parentheses; functions always use them. Without
    // parentheses the list is empty unless a variable comes next. Defaults are read with
    // parseUnary, so a default is a single operand such as 0, -1, NULL or 'x'.
    std::vector<VariableDecl> parseParameters(bool allowOutput) {
        std::vector<VariableDecl> parameters;
        bool parenthesised = acceptSymbol("(");
        // An empty '()' yields no parameters; otherwise a closing ')' is required after the last
        // parameter.
        if (parenthesised && acceptSymbol(")"))
            return parameters;
        if (!parenthesised && peek().kind != TokenKind::Variable)
            return parameters;
        do {
            VariableDecl parameter;
            parameter.pos = position();
            parameter.name = parseVariableName();
            acceptWord("AS");
            parameter.type = normalizedType(parseType());
            if (acceptSymbol("="))
                parameter.initial = parseUnary();
            // OUTPUT or OUT marks the parameter only for procedures. For a function the word is
            // left unread, and the list then fails at the expected ')'.
            if (allowOutput && (acceptWord("OUTPUT") || acceptWord("OUT")))
                parameter.output = true;
            if (acceptWord("READONLY"))
                throw unsupported("READONLY parameter", parameter.pos.line, parameter.pos.column);
            parameters.push_back(std::move(parameter));
        } while (acceptSymbol(","));
        if (parenthesised)
            expectSymbol(")");
        return parameters;
    }

    // Only scalar functions with a BEGIN ... END body are parsed. The body is one Block statement
    // parsed like any other, and only semicolons may follow it before the batch ends.
    StatementPtr parseCreateFunction(size_t begin) {
        auto statement = make(StatementKind::CreateFunction);
        statement->target = parseObjectName();
        if (!isSymbol("("))
            throw errorHere();
        statement->variables = parseParameters(false);
        expectWord("RETURNS");
        if (isWord("TABLE") || peek().kind == TokenKind::Variable)
            throw unsupportedHere("table-valued function");
        statement->returns = normalizedType(parseType());
        skipModuleOptions();
        acceptWord("AS");
        if (!isWord("BEGIN"))
            throw unsupportedHere("function body without BEGIN ... END");
        // parseStatement reads the BEGIN ... END block, including its Nesting count.
        statement->body.push_back(parseStatement());
        skipSemicolons();
        if (!atEnd())
            throw errorHere();
        statement->definition = restOfBatchFrom(begin);
        return statement;
    }

    // The body is every statement up to the end of the batch, with no enclosing BEGIN ... END
    // needed; the stored definition covers the same range.
    StatementPtr parseCreateProcedure(size_t begin) {
        auto statement = make(StatementKind::CreateProcedure);
        statement->target = parseObjectName();
        statement->variables = parseParameters(true);
        skipModuleOptions();
        expectWord("AS");
        skipSemicolons();
        while (!atEnd()) {
            statement->body.push_back(parseStatement());
            skipSemicolons();
        }
        statement->definition = restOfBatchFrom(begin);
        return statement;
    }

    //! A database trigger is recorded with its text so that ENABLE / DISABLE find it; the
    //! engine never fires it, so its body is not parsed.
    StatementPtr parseCreateTrigger(size_t begin) {
        // Only ON DATABASE triggers followed by FOR or AFTER are accepted. consumeRest then jumps
        // to End, so nothing in the trigger body is checked.
        auto statement = make(StatementKind::CreateTrigger);
        statement->target = parseObjectName();
        expectWord("ON");
        if (!acceptWord("DATABASE"))
            throw unsupportedHere("table trigger");
        if (!isWord("FOR") && !isWord("AFTER"))
            throw errorHere();
        statement->definition = restOfBatchFrom(begin);
        consumeRest();
        return statement;
    }

    StatementPtr parseCreateDatabase() {
        auto statement = make(StatementKind::CreateDatabase);
        // The database name is a single part; a COLLATE name goes to option.
        statement->target.pos = position();
        statement->target.object = parseName();
        if (acceptWord("COLLATE"))
            statement->option = parseName();
        if (isWord("ON") || isWord("LOG"))
            throw unsupportedHere("CREATE DATABASE file specification");
        return statement;
    }

    // For ALTER TABLE, the table name is read once up front and then assigned to whichever
    // statement ADD, ALTER COLUMN or DROP COLUMN produces.
    StatementPtr parseAlter() {
        expectWord("ALTER");
        if (acceptWord("DATABASE"))
            return parseAlterDatabase();
        if (isWord("VIEW") || isWord("FUNCTION") || isWord("PROCEDURE") || isWord("PROC"))
            throw unsupportedHere("ALTER " + peek().upper);
        expectWord("TABLE");
        ObjectName table = parseObjectName();
        // WITH CHECK or WITH NOCHECK before ADD is accepted and dropped.
        if (acceptWord("WITH"))
            acceptWord("NOCHECK") || acceptWord("CHECK");
        StatementPtr statement;
        if (acceptWord("ADD"))
            statement = parseAlterAdd();
        else if (acceptWord("ALTER"))
            statement = parseAlterColumn();
        else if (acceptWord("DROP"))
            statement = parseAlterDrop();
        else
            throw isWord("NOCHECK") || isWord("CHECK") ? unsupportedHere("ALTER TABLE ... CHECK")
                                                       : errorHere();
        statement->target = table;
        return statement;
    }

    StatementPtr parseAlterAdd() {
        // The first entry chooses the kind of the whole list. A leading constraint word makes
        // every entry a table constraint; otherwise every entry is read as a column definition.
        if (isWord("CONSTRAINT") || isWord("PRIMARY") || isWord("UNIQUE")) {
            auto statement = make(StatementKind::AlterTableAddConstraints);
            do
                statement->keys.push_back(parseTableConstraint());
            while (acceptSymbol(","));
            return statement;
        }
        auto statement = make(StatementKind::AlterTableAddColumns);
        do
            statement->columnDefs.push_back(parseColumnDef());
        while (acceptSymbol(","));
        return statement;
    }

    StatementPtr parseAlterColumn() {
        // COLUMN is required. Only the type, an optional COLLATE (dropped) and nullability are
        // read. Without NOT NULL, nullable keeps the ColumnDef default, whether or not NULL is
        // written.
        expectWord("COLUMN");
        auto statement = make(StatementKind::AlterTableAlterColumn);
        ColumnDef column;
        column.pos = position();
        column.name = parseName();
        column.type = parseType();
        if (acceptWord("COLLATE"))
            parseName();
        if (acceptWord("NOT")) {
            expectWord("NULL");
            column.nullable = false;
        } else {
            acceptWord("NULL");
        }
        statement->columnDefs.push_back(std::move(column));
        return statement;
    }

    StatementPtr parseAlterDrop() {
        // Only DROP COLUMN is supported; the error names the word after DROP, such as CONSTRAINT.
        if (!acceptWord("COLUMN"))
            throw unsupportedHere("ALTER TABLE ... DROP " + peek().upper);
        auto statement = make(StatementKind::AlterTableDropColumn);
        do
            statement->columns.push_back(parseName());
        while (acceptSymbol(","));
        return statement;
    }

    //! ALTER DATABASE x SET RECOVERY SIMPLE and the like: recovery and storage settings have
    //! no meaning for a file, so the options are read and accepted.
    StatementPtr parseAlterDatabase() {
        auto statement = make(StatementKind::AlterDatabase);
        statement->target.pos = position();
        statement->target.object = parseName();
        if (isWord("COLLATE") || isWord("MODIFY") || isWord("ADD"))
            throw unsupportedHere("ALTER DATABASE " + peek().upper);
        expectWord("SET");
        do {
            parseName();
            // An option's value tokens are skipped until a ',', a ';' or End. A word from
            // kStatementWords other than SET also stops the skip and begins the next statement. So
            // SET RECOVERY SIMPLE; stops at the ';'.
            while (!atEnd() && !isSymbol(",") && !isSymbol(";") &&
                   !(peek().kind == TokenKind::Identifier &&
                     contains(kStatementWords, peek().upper) && peek().upper != "SET"))
                next();
        } while (acceptSymbol(","));
        return statement;
    }

    StatementPtr parseDrop() {
        expectWord("DROP");
        auto statement = make(StatementKind::Drop);
        const Token& kind = peek();
        if (kind.kind != TokenKind::Identifier)
            throw errorHere();
        // PROC is stored as PROCEDURE so that later code compares a single spelling.
        std::string word = kind.upper == "PROC" ? "PROCEDURE" : kind.upper;
        if (word != "TABLE" && word != "VIEW" && word != "FUNCTION" && word != "PROCEDURE" &&
            word != "INDEX") {
            if (word == "DATABASE" || word == "TRIGGER")
                throw unsupportedHere("DROP " + word);
            throw errorHere();
        }
        next();
        statement->objectKind = word;
        // IF EXISTS is taken only as the two-word pair and recorded in ifExists.
        if (isWord("IF") && isWord("EXISTS", 1)) {
            next();
            next();
            statement->ifExists = true;
        }
        statement->target = parseObjectName();
        // Index drops come in two forms. DROP INDEX ix ON dbo.t stores ix in option and dbo.t as
        // the target. DROP INDEX t.ix is first read as schema t, object ix, then shifted so that
        // option is ix and object is t, with no schema.
        if (word == "INDEX" && acceptWord("ON")) {
            statement->option = statement->target.object;
            statement->target = parseObjectName();
        } else if (word == "INDEX") {
            // DROP INDEX table.index
            statement->option = statement->target.object;
            statement->target.object = statement->target.schema;
            statement->target.schema.clear();
        }
        if (isSymbol(","))
            throw unsupportedHere("DROP of several objects");
        return statement;
    }

    StatementPtr parseUse() {
        expectWord("USE");
        auto statement = make(StatementKind::Use);
        statement->target.pos = position();
        // The database name is one part, kept as written.
        statement->target.object = parseName();
        return statement;
    }

    // ---- variables and control flow --------------------------------------------------------

    StatementPtr parseDeclare() {
        expectWord("DECLARE");
        // DECLARE without a variable next is a cursor declaration, whose next token is the cursor
        // name.
        if (peek().kind != TokenKind::Variable)
            return parseDeclareCursor();
        auto statement = make(StatementKind::Declare);
        // Several variables may share one DECLARE, separated by commas. Unlike parameter defaults,
        // each initial value is a full expression.
        do {
            VariableDecl variable;
            variable.pos = position();
            variable.name = parseVariableName();
            acceptWord("AS");
            if (isWord("TABLE") || isWord("CURSOR"))
                throw unsupportedHere(peek().upper + " variable");
            variable.type = normalizedType(parseType());
            if (acceptSymbol("="))
                variable.initial = parseExpression();
            statement->variables.push_back(std::move(variable));
        } while (acceptSymbol(","));
        return statement;
    }

    StatementPtr parseDeclareCursor() {
        auto statement = make(StatementKind::DeclareCursor);
        statement->target.pos = position();
        statement->target.object = parseName();
        if (acceptWord("INSENSITIVE") || acceptWord("SCROLL"))
            throw unsupportedHere("ISO cursor options");
        expectWord("CURSOR");
        // Words between CURSOR and FOR are options. The listed scrollable and locking kinds are
        // refused; any other word, such as LOCAL or FAST_FORWARD, is read and dropped.
        while (!isWord("FOR") && !atEnd()) {
            std::string option = asciiUpper(parseName());
            if (option == "SCROLL" || option == "KEYSET" || option == "DYNAMIC" ||
                option == "SCROLL_LOCKS" || option == "OPTIMISTIC")
                throw unsupported("cursor option " + option, statement->target.pos.line,
                                  statement->target.pos.column);
        }
        expectWord("FOR");
        statement->select = parseQuery();
        // Any FOR after the cursor query is refused.
        if (isWord("FOR"))
            throw unsupportedHere("FOR UPDATE cursor");
        return statement;
    }

    StatementPtr parseSet() {
        expectWord("SET");
        // SET @v op expr becomes one Assignment whose column is the upper-cased variable name;
        // compound operators such as += are allowed.
        if (peek().kind == TokenKind::Variable) {
            auto statement = make(StatementKind::SetVariable);
            Assignment assignment;
            assignment.column = parseVariableName();
            assignment.op = parseAssignmentOperator();
            if (isWord("CURSOR"))
                throw unsupportedHere("cursor variable");
            assignment.value = parseExpression();
            statement->assignments.push_back(std::move(assignment));
            return statement;
        }
        auto statement = make(StatementKind::SetOption);
        // Otherwise the next word is an option name, kept upper-cased in option.
        statement->option = asciiUpper(parseName());
        // SET TRANSACTION ISOLATION LEVEL ... is skipped token by token up to the statement end,
        // and nothing is recorded but the option.
        if (statement->option == "TRANSACTION") {
            while (!atStatementEnd())
                next();
            return statement;
        }
        if (statement->option == "DATEFORMAT" || statement->option == "LANGUAGE" ||
            statement->option == "ROWCOUNT" || statement->option == "DATEFIRST")
            throw unsupported("SET " + statement->option, statement->pos.line, peek().column);
        // IDENTITY_INSERT takes a table name. Other options may be listed with commas before ON or
        // OFF, as in SET ANSI_NULLS, QUOTED_IDENTIFIER ON, of which only the first name is kept.
        if (statement->option == "IDENTITY_INSERT")
            statement->target = parseObjectName();
        else
            while (acceptSymbol(","))
                parseName();
        // ON sets flag; OFF leaves it at its default; anything else is a syntax error.
        if (acceptWord("ON"))
            statement->flag = true;
        else if (!acceptWord("OFF"))
            throw errorHere();
        return statement;
    }

    StatementPtr parseIf() {
        expectWord("IF");
        auto statement = make(StatementKind::If);
        // body[0] is the THEN branch. body[1] is the ELSE branch, present only when flag is set.
        statement->condition = parseExpression();
        skipSemicolons();
        statement->body.push_back(parseStatement());
        // Semicolons are skipped before testing for ELSE, so IF c SELECT 1; ELSE SELECT 2 keeps
        // its ELSE.
        skipSemicolons();
        if (acceptWord("ELSE")) {
            skipSemicolons();
            statement->body.push_back(parseStatement());
            statement->flag = true;
        }
        return statement;
    }

    StatementPtr parseWhile() {
        expectWord("WHILE");
        auto statement = make(StatementKind::While);
        statement->condition = parseExpression();
        skipSemicolons();
        // The loop body is one statement; several statements need BEGIN ... END.
        statement->body.push_back(parseStatement());
        return statement;
    }

    StatementPtr parseBegin() {
        expectWord("BEGIN");
        if (acceptWord("TRAN") || acceptWord("TRANSACTION")) {
            auto statement = make(StatementKind::BeginTransaction);
            // A name follows only when the next token is a non-reserved word or a quoted name, so
            // BEGIN TRAN; or BEGIN TRAN SELECT ... leaves the next token alone.
            if (isNameToken() && !atStatementEnd())
                statement->option = parseName();
            return statement;
        }
        // TRY, CATCH and the other BEGIN forms are refused before they could be read as a block.
        if (isWord("TRY") || isWord("CATCH") || isWord("DISTRIBUTED") || isWord("ATOMIC"))
            throw unsupportedHere("BEGIN " + peek().upper);
        auto statement = make(StatementKind::Block);
        skipSemicolons();
        // Statements are read until END; reaching the end of the batch first is a syntax error at
        // End.
        while (!isWord("END")) {
            if (atEnd())
                throw errorHere();
            statement->body.push_back(parseStatement());
            skipSemicolons();
        }
        expectWord("END");
        return statement;
    }

    StatementPtr parseEndTransaction() {
        // A name may follow only after TRAN, TRANSACTION or WORK, as in ROLLBACK TRAN t1; a bare
        // COMMIT or ROLLBACK takes none.
        bool commit = next().upper == "COMMIT";
        auto statement = make(commit ? StatementKind::Commit : StatementKind::Rollback);
        if (acceptWord("TRAN") || acceptWord("TRANSACTION") || acceptWord("WORK")) {
            if (isNameToken() && !atStatementEnd())
                statement->option = parseName();
        }
        return statement;
    }

    StatementPtr parseReturn() {
        expectWord("RETURN");
        auto statement = make(StatementKind::Return);
        // The return value is optional. RETURN followed by ';', End or a statement word has none,
        // so RETURN SELECT ... is not read as returning a query.
        if (!atStatementEnd())
            statement->condition = parseExpression();
        return statement;
    }

    StatementPtr parseExec() {
        // Consumes the EXEC or EXECUTE word.
        next();
        auto statement = make(StatementKind::Exec);
        if (isSymbol("("))
            throw unsupportedHere("EXEC of a character string");
        // EXEC @rc = proc stores the return-status variable, upper-cased, and skips the '='.
        if (peek().kind == TokenKind::Variable && isSymbol("=", 1)) {
            statement->returnStatus = parseVariableName();
            next();
        }
        if (peek().kind == TokenKind::Variable)
            throw unsupportedHere("EXEC of a procedure named by a variable");
        statement->target = parseObjectName();
        // A procedure with no arguments ends at the statement boundary.
        if (atStatementEnd())
            return statement;
        // Arguments are positional or @name = value. DEFAULT leaves value null, and a trailing
        // OUTPUT or OUT sets output: @x = @y OUTPUT gives name @X, value @Y and output true.
        do {
            ExecArgument argument;
            if (peek().kind == TokenKind::Variable && isSymbol("=", 1)) {
                argument.name = parseVariableName();
                next();
            }
            if (acceptWord("DEFAULT")) {
                argument.value = nullptr;
            } else {
                argument.value = parseExpression();
            }
            argument.output = acceptWord("OUTPUT") || acceptWord("OUT");
            statement->arguments.push_back(std::move(argument));
        } while (acceptSymbol(","));
        return statement;
    }

    StatementPtr parseCursorCommand() {
        // The command word picks the kind; a GLOBAL before the cursor name is accepted and
        // dropped.
        std::string word = next().upper;
        auto statement = make(word == "OPEN"    ? StatementKind::OpenCursor
                              : word == "CLOSE" ? StatementKind::CloseCursor
                                                : StatementKind::DeallocateCursor);
        acceptWord("GLOBAL");
        statement->target.pos = position();
        statement->target.object = parseName();
        return statement;
    }

    StatementPtr parseFetch() {
        expectWord("FETCH");
        auto statement = make(StatementKind::FetchCursor);
        // Only forward fetching is supported; NEXT and FROM are optional words.
        if (isWord("PRIOR") || isWord("FIRST") || isWord("LAST") || isWord("ABSOLUTE") ||
            isWord("RELATIVE"))
            throw unsupportedHere("FETCH " + peek().upper);
        acceptWord("NEXT");
        acceptWord("FROM");
        acceptWord("GLOBAL");
        statement->target.pos = position();
        statement->target.object = parseName();
        // INTO variables are upper-cased and kept in order.
        if (acceptWord("INTO")) {
            do
                statement->intoVariables.push_back(parseVariableName());
            while (acceptSymbol(","));
        }
        return statement;
    }

    StatementPtr parseTrigger() {
        // flag is true for ENABLE and false for DISABLE; only database triggers are accepted.
        bool enable = next().upper == "ENABLE";
        expectWord("TRIGGER");
        auto statement = make(StatementKind::Trigger);
        statement->flag = enable;
        statement->target = parseObjectName();
        expectWord("ON");
        if (!acceptWord("DATABASE"))
            throw unsupportedHere("table trigger");
        return statement;
    }

    // ---- queries ---------------------------------------------------------------------------

    SelectPtr parseQuery() {
        // UNION chains are a linked list through unionNext, with unionAll stored on the left term
        // of each pair. A UNION ALL B UNION C gives A->B->C, with A's unionAll true and B's false.
        Nesting nesting(*this);
        SelectPtr head = parseQueryTerm();
        Select* last = head.get();
        while (isWord("UNION") || isWord("EXCEPT") || isWord("INTERSECT")) {
            if (!isWord("UNION"))
                throw unsupportedHere(peek().upper);
            next();
            last->unionAll = acceptWord("ALL");
            last->unionNext = parseQueryTerm();
            last = last->unionNext.get();
        }
        // ORDER BY after a union belongs to the whole chain and is stored on the head term.
        if (acceptWord("ORDER")) {
            expectWord("BY");
            do {
                OrderItem item;
                item.expr = parseExpression();
                if (acceptWord("DESC"))
                    item.descending = true;
                else
                    acceptWord("ASC");
                // Sort keys stay in the text, so ORDER BY 1 keeps meaning the first column instead
                // of becoming a slot.
                keepLiteral(item.expr.get());
                head->orderBy.push_back(std::move(item));
            } while (acceptSymbol(","));
        }
        // These trailing clauses are refused here, after ORDER BY, where T-SQL places them.
        if (isWord("OFFSET"))
            throw unsupportedHere("OFFSET ... FETCH");
        if (isWord("OPTION") || (isWord("FOR") && isWord("XML", 1)))
            throw unsupportedHere(peek().upper + " clause");
        return head;
    }

    SelectPtr parseQueryTerm() {
        // A parenthesised term is a full query, with its own unions and ORDER BY.
        if (acceptSymbol("(")) {
            SelectPtr inner = parseQuery();
            expectSymbol(")");
            return inner;
        }
        return parseSelectCore();
    }

    SelectPtr parseSelectCore() {
        // Clauses are read in the fixed T-SQL order: SELECT [DISTINCT|ALL] [TOP], the items, FROM,
        // WHERE, GROUP BY, HAVING.
        auto select = std::make_unique<Select>();
        select->pos = position();
        expectWord("SELECT");
        if (acceptWord("DISTINCT"))
            select->distinct = true;
        else
            acceptWord("ALL");
        // TOP (expr) or TOP followed by a primary. The count stays in the text, and PERCENT only
        // sets topPercent.
        if (acceptWord("TOP")) {
            if (acceptSymbol("(")) {
                select->top = parseExpression();
                expectSymbol(")");
            } else {
                select->top = parsePrimary();
            }
            keepLiteral(select->top.get());
            select->topPercent = acceptWord("PERCENT");
            if (isWord("WITH") && isWord("TIES", 1))
                throw unsupportedHere("TOP ... WITH TIES");
        }
        do
            select->items.push_back(parseSelectItem());
        while (acceptSymbol(","));
        // SELECT ... INTO is tested after the item list, so it gets an unsupported error instead
        // of a syntax error at INTO.
        if (isWord("INTO"))
            throw unsupportedHere("SELECT ... INTO");
        if (acceptWord("FROM"))
            select->from = parseFromList();
        if (acceptWord("WHERE"))
            select->where = parseExpression();
        if (acceptWord("GROUP")) {
            expectWord("BY");
            if (isWord("ALL"))
                throw unsupportedHere("GROUP BY ALL");
            do
                select->groupBy.push_back(parseExpression());
            while (acceptSymbol(","));
            if (isWord("WITH"))
                throw unsupportedHere("GROUP BY ... WITH");
        }
        if (acceptWord("HAVING"))
            select->having = parseExpression();
        return select;
    }

    SelectItem parseSelectItem() {
        SelectItem item;
        item.pos = position();
        // Three item forms are tried in order. @v = expr assigns to a variable; name = expr gives
        // the alias first; expr [AS] alias gives it after.
        if (peek().kind == TokenKind::Variable && isSymbol("=", 1)) {
            item.assignTo = parseVariableName();
            next();
            item.expr = parseExpression();
            return item;
        }
        // An identifier followed by '=' is an alias; the CASE test keeps a CASE expression from
        // being read as one.
        if ((peek().kind == TokenKind::Identifier || peek().kind == TokenKind::QuotedIdentifier) &&
            isSymbol("=", 1) && !isWord("CASE")) {
            item.alias = next().text;
            next();
            item.expr = parseExpression();
            return item;
        }
        item.expr = parseExpression();
        item.alias = parseOptionalAlias(true);
        return item;
    }

    // allowString lets a select item use a string alias: after AS both 'x' and N'x' count, without
    // AS only 'x'. Without AS, a word becomes an alias only if it is not reserved, so SELECT a
    // FROM t leaves FROM alone. Returns an empty string when there is no alias.
    std::string parseOptionalAlias(bool allowString) {
        if (acceptWord("AS")) {
            if (allowString &&
                (peek().kind == TokenKind::String || peek().kind == TokenKind::NString))
                return next().text;
            return parseName();
        }
        if (allowString && peek().kind == TokenKind::String)
            return next().text;
        if (isNameToken())
            return next().text;
        return {};
    }

    // Builds the list in source order. Comma entries keep JoinKind::None, and each JOIN entry
    // carries its kind and, except for CROSS JOIN, its ON condition. a, b LEFT JOIN c ON x gives
    // a, b (None) and c (Left, on x).
    std::vector<TableRef> parseFromList() {
        std::vector<TableRef> from;
        from.push_back(parseTableSource());
        for (;;) {
            JoinKind join = JoinKind::None;
            if (acceptSymbol(",")) {
                from.push_back(parseTableSource());
                continue;
            }
            if (acceptWord("JOIN")) {
                join = JoinKind::Inner;
            } else if (isWord("INNER")) {
                next();
                expectWord("JOIN");
                join = JoinKind::Inner;
            } else if (isWord("LEFT") || isWord("RIGHT") || isWord("FULL")) {
                // OUTER is optional after LEFT, RIGHT or FULL.
                std::string word = next().upper;
                acceptWord("OUTER");
                expectWord("JOIN");
                join = word == "LEFT"    ? JoinKind::Left
                       : word == "RIGHT" ? JoinKind::Right
                                         : JoinKind::Full;
            } else if (isWord("CROSS")) {
                next();
                if (isWord("APPLY"))
                    throw unsupportedHere("CROSS APPLY");
                expectWord("JOIN");
                join = JoinKind::Cross;
            } else if (isWord("OUTER") && isWord("APPLY", 1)) {
                throw unsupportedHere("OUTER APPLY");
            } else {
                return from;
            }
            TableRef ref = parseTableSource();
            ref.join = join;
            // Every join except CROSS requires ON.
            if (join != JoinKind::Cross) {
                expectWord("ON");
                ref.on = parseExpression();
            }
            from.push_back(std::move(ref));
        }
    }

    TableRef parseTableSource() {
        TableRef ref;
        ref.pos = position();
        // Only a derived table may follow '(', and it needs an alias, as in (SELECT 1 AS x) AS d;
        // a missing alias is a syntax error at the next token.
        if (acceptSymbol("(")) {
            if (!isWord("SELECT"))
                throw unsupportedHere("parenthesised join");
            ref.subquery = parseQuery();
            expectSymbol(")");
            ref.alias = parseOptionalAlias(false);
            if (ref.alias.empty())
                throw errorHere();
            return ref;
        }
        if (peek().kind == TokenKind::Variable)
            throw unsupportedHere("table variable");
        ref.name = parseObjectName();
        if (isSymbol("("))
            throw unsupported("table-valued function", ref.pos.line, ref.pos.column);
        // Hints may stand before or after the alias, so t WITH (NOLOCK) x and t AS x WITH (NOLOCK)
        // both parse.
        skipTableHints();
        ref.alias = parseOptionalAlias(false);
        skipTableHints();
        return ref;
    }

    //! WITH (NOLOCK), WITH(NOLOCK, INDEX(x)), (NOLOCK): locking hints; SQLite's isolation
    //! already lets readers see the last committed state without blocking.
    void skipTableHints() {
        // WITH counts only when '(' follows it. A bare '(' counts only when its first word is one
        // of four hint names, so an INSERT column list after the target is not taken as a hint.
        bool withKeyword = isWord("WITH") && isSymbol("(", 1);
        bool bareHint = isSymbol("(") && peek(1).kind == TokenKind::Identifier &&
                        (peek(1).upper == "NOLOCK" || peek(1).upper == "READUNCOMMITTED" ||
                         peek(1).upper == "ROWLOCK" || peek(1).upper == "UPDLOCK");
        if (!withKeyword && !bareHint)
            return;
        if (withKeyword)
            next();
        expectSymbol("(");
        // Skips to the matching ')' by counting depth: WITH (NOLOCK, INDEX(ix)) goes 1, 2, 1, 0.
        // Running into End throws.
        int depth = 1;
        while (depth > 0) {
            if (atEnd())
                throw errorHere();
            if (isSymbol("("))
                ++depth;
            else if (isSymbol(")"))
                --depth;
            next();
        }
    }

    // ---- expressions -----------------------------------------------------------------------

    ExprPtr makeExpr(ExprKind kind, Position pos) {
        auto expr = std::make_unique<Expr>();
        expr->kind = kind;
        expr->pos = pos;
        return expr;
    }

    // Entry point for any expression. Precedence from low to high is OR, AND, NOT, predicates,
    // then + - & | ^, then * / %, then unary operators; each level calls the next.
    ExprPtr parseExpression() {
        Nesting nesting(*this);
        return parseOr();
    }

    ExprPtr parseOr() {
        auto left = parseAnd();
        // Operators at one level fold to the left, so a OR b OR c becomes OR(OR(a, b), c). Because
        // AND binds tighter, a OR b AND c becomes OR(a, AND(b, c)).
        while (isWord("OR")) {
            Position pos = position();
            next();
            left = binary("OR", std::move(left), parseAnd(), pos);
        }
        return left;
    }

    ExprPtr parseAnd() {
        auto left = parseNot();
        while (isWord("AND")) {
            Position pos = position();
            next();
            left = binary("AND", std::move(left), parseNot(), pos);
        }
        return left;
    }

    ExprPtr parseNot() {
        // NOT may repeat, so this level recurses and needs its own guard; NOT NOT x gives a Unary
        // NOT over a Unary NOT.
        Nesting nesting(*this);
        if (isWord("NOT")) {
            Position pos = position();
            next();
            auto expr = makeExpr(ExprKind::Unary, pos);
            expr->text = "NOT";
            expr->args.push_back(parseNot());
            return expr;
        }
        return parsePredicate();
    }

    // Builds a two-argument node, with args[0] the left operand and args[1] the right, positioned
    // at the operator.
    ExprPtr binary(const std::string& op, ExprPtr left, ExprPtr right, Position pos) {
        auto expr = makeExpr(ExprKind::Binary_, pos);
        expr->text = op;
        expr->args.push_back(std::move(left));
        expr->args.push_back(std::move(right));
        return expr;
    }

    ExprPtr parsePredicate() {
        // EXISTS is recognised only at the start of a predicate, and its subquery must be
        // parenthesised.
        if (isWord("EXISTS")) {
            Position pos = position();
            next();
            auto expr = makeExpr(ExprKind::Exists, pos);
            expectSymbol("(");
            expr->subquery = parseQuery();
            expectSymbol(")");
            return expr;
        }
        auto left = parseAdditive();
        for (;;) {
            Position pos = position();
            const Token& token = peek();
            if (token.kind == TokenKind::Symbol &&
                (token.text == "=" || token.text == "<>" || token.text == "!=" ||
                 token.text == "<" || token.text == "<=" || token.text == ">" ||
                 token.text == ">=" || token.text == "!<" || token.text == "!>")) {
                std::string op = next().text;
                // !=, !< and !> are rewritten to <>, >= and <=, so later stages see six comparison
                // operators; a !< b is stored as a >= b.
                if (op == "!=")
                    op = "<>";
                else if (op == "!<")
                    op = ">=";
                else if (op == "!>")
                    op = "<=";
                if (isWord("ALL") || isWord("ANY") || isWord("SOME"))
                    throw unsupportedHere(peek().upper + " comparison");
                // Comparisons chain to the left: a = b = c becomes =(=(a, b), c).
                left = binary(op, std::move(left), parseAdditive(), pos);
                continue;
            }
            bool negated = false;
            // NOT is consumed here only when IN, LIKE or BETWEEN follows it; any other NOT is left
            // to the caller.
            if (isWord("NOT") && (isWord("IN", 1) || isWord("LIKE", 1) || isWord("BETWEEN", 1))) {
                next();
                negated = true;
            }
            if (acceptWord("IS")) {
                // IS takes its own NOT, which comes after the word.
                auto expr = makeExpr(ExprKind::IsNull, pos);
                expr->negated = acceptWord("NOT");
                expectWord("NULL");
                expr->args.push_back(std::move(left));
                left = std::move(expr);
            } else if (acceptWord("IN")) {
                left = parseIn(std::move(left), negated, pos);
            } else if (acceptWord("LIKE")) {
                auto expr = makeExpr(ExprKind::Like, pos);
                expr->negated = negated;
                expr->args.push_back(std::move(left));
                // args is {value, pattern}, plus the escape expression as a third argument when
                // ESCAPE is given.
                expr->args.push_back(parseAdditive());
                if (acceptWord("ESCAPE"))
                    expr->args.push_back(parseAdditive());
                left = std::move(expr);
            } else if (acceptWord("BETWEEN")) {
                auto expr = makeExpr(ExprKind::Between, pos);
                expr->negated = negated;
                expr->args.push_back(std::move(left));
                // Bounds are parsed at the additive level, so the next AND is taken as the BETWEEN
                // separator. x BETWEEN 1 AND 2 AND y gives AND(Between(x, 1, 2), y).
                expr->args.push_back(parseAdditive());
                expectWord("AND");
                expr->args.push_back(parseAdditive());
                left = std::move(expr);
            } else {
                return left;
            }
        }
    }

    // args[0] is the tested value. An IN list adds its items as the remaining args, while IN
    // (SELECT ...) puts the query in subquery instead.
    ExprPtr parseIn(ExprPtr left, bool negated, Position pos) {
        expectSymbol("(");
        if (isWord("SELECT")) {
            auto expr = makeExpr(ExprKind::InSubquery, pos);
            expr->negated = negated;
            expr->args.push_back(std::move(left));
            expr->subquery = parseQuery();
            expectSymbol(")");
            return expr;
        }
        auto expr = makeExpr(ExprKind::InList, pos);
        expr->negated = negated;
        expr->args.push_back(std::move(left));
        do
            expr->args.push_back(parseExpression());
        while (acceptSymbol(","));
        expectSymbol(")");
        return expr;
    }

    // The bitwise operators &, | and ^ share the level of + and -, and all fold to the left: a - b
    // + c becomes +(-(a, b), c).
    ExprPtr parseAdditive() {
        auto left = parseMultiplicative();
        for (;;) {
            const Token& token = peek();
            if (token.kind != TokenKind::Symbol ||
                (token.text != "+" && token.text != "-" && token.text != "&" && token.text != "|" &&
                 token.text != "^"))
                return left;
            Position pos = position();
            std::string op = next().text;
            left = binary(op, std::move(left), parseMultiplicative(), pos);
        }
    }

    ExprPtr parseMultiplicative() {
        auto left = parseUnary();
        for (;;) {
            const Token& token = peek();
            if (token.kind != TokenKind::Symbol ||
                (token.text != "*" && token.text != "/" && token.text != "%"))
                return left;
            Position pos = position();
            std::string op = next().text;
            left = binary(op, std::move(left), parseUnary(), pos);
        }
    }

    // Folds a minus into a numeric literal, so -5 is one Integer node with text "-5", and
    // withdraws that literal from slotting. The first-character test prevents a second fold: - -5
    // becomes a Unary minus over the literal -5, not the text --5. Unary plus disappears; ~, or a
    // minus on anything else, becomes a Unary node.
    ExprPtr parseUnary() {
        Nesting nesting(*this);
        if (isSymbol("-") || isSymbol("+") || isSymbol("~")) {
            Position pos = position();
            std::string op = next().text;
            auto operand = parseUnary();
            if (op == "-" &&
                (operand->kind == ExprKind::Integer || operand->kind == ExprKind::Decimal ||
                 operand->kind == ExprKind::Float) &&
                operand->text[0] != '-') {
                keepLiteral(operand.get());
                operand->text = "-" + operand->text;
                // The folded literal takes the sign's position, so errors point at the minus.
                operand->pos = pos;
                return operand;
            }
            if (op == "+")
                return operand;
            auto expr = makeExpr(ExprKind::Unary, pos);
            expr->text = op;
            expr->args.push_back(std::move(operand));
            return expr;
        }
        return parsePrimary();
    }

    ExprPtr parsePrimary() {
        Position pos = position();
        const Token& token = peek();
        switch (token.kind) {
        case TokenKind::Integer:
        case TokenKind::Decimal:
        case TokenKind::Float: {
            auto expr = makeExpr(token.kind == TokenKind::Integer   ? ExprKind::Integer
                                 : token.kind == TokenKind::Decimal ? ExprKind::Decimal
                                                                    : ExprKind::Float,
                                 pos);
            // markSlot runs while the literal is still the current token, so the slot records that
            // token's index. Decimal and float literals are never slotted.
            if (token.kind == TokenKind::Integer)
                markSlot(*expr);
            expr->text = next().text;
            return expr;
        }
        case TokenKind::String:
        case TokenKind::NString: {
            auto expr = makeExpr(ExprKind::String, pos);
            expr->national = token.kind == TokenKind::NString;
            // Both 'x' and N'x' literals are slotted; national records the N prefix.
            markSlot(*expr);
            expr->text = next().text;
            return expr;
        }
        case TokenKind::Binary: {
            // Binary literals are never slotted; text holds only the hex digits.
            auto expr = makeExpr(ExprKind::Binary, pos);
            expr->text = next().text;
            return expr;
        }
        case TokenKind::Variable: {
            auto expr = makeExpr(ExprKind::Variable, pos);
            // Variable references are upper-cased, matching parseVariableName.
            expr->text = asciiUpper(next().text);
            return expr;
        }
        case TokenKind::Symbol:
            if (token.text == "(")
                return parseParenthesised();
            // A bare '*' serves as the select-all item or the COUNT(*) argument; a qualified t.*
            // comes from parseNameExpression.
            if (token.text == "*") {
                next();
                return makeExpr(ExprKind::Star, pos);
            }
            throw errorHere();
        case TokenKind::QuotedIdentifier:
            return parseNameExpression();
        case TokenKind::Identifier:
            return parseWordExpression();
        case TokenKind::End:
            throw errorHere();
        }
        throw errorHere();
    }

    ExprPtr parseParenthesised() {
        Position pos = position();
        expectSymbol("(");
        // A parenthesis that opens with SELECT is a scalar subquery node. Otherwise the inner
        // expression is returned as it is, with no node for the grouping.
        if (isWord("SELECT")) {
            auto expr = makeExpr(ExprKind::Subquery, pos);
            expr->subquery = parseQuery();
            expectSymbol(")");
            return expr;
        }
        auto inner = parseExpression();
        expectSymbol(")");
        return inner;
    }

    ExprPtr parseWordExpression() {
        Position pos = position();
        const std::string& word = peek().upper;
        if (word == "NULL") {
            next();
            return makeExpr(ExprKind::Null, pos);
        }
        if (word == "CASE")
            return parseCase();
        // CAST, CONVERT, LEFT and RIGHT are special only when '(' follows. LEFT and RIGHT are
        // reserved for joins but allowed here as function names.
        if (word == "CAST" && isSymbol("(", 1))
            return parseCast();
        if (word == "CONVERT" && isSymbol("(", 1))
            return parseConvert();
        if ((word == "LEFT" || word == "RIGHT") && isSymbol("(", 1))
            return parseFunctionCall({}, next().text, pos);
        // USER without '(' is refused.
        if (word == "USER" && !isSymbol("(", 1))
            throw unsupportedHere("USER");
        // No other reserved word can start an operand, which keeps FROM, WHERE and the like out of
        // expressions.
        if (contains(kReservedWords, word) && word != "LEFT" && word != "RIGHT")
            throw errorHere();
        return parseNameExpression();
    }

    //! A column reference a.b.c, t.*, or a function call [schema.]name(args).
    ExprPtr parseNameExpression() {
        Position pos = position();
        // The first part is taken without a reserved-word test, so a quoted name such as [select]
        // works as a column or function name.
        std::vector<std::string> parts{next().text};
        while (isSymbol(".")) {
            next();
            if (isSymbol("*")) {
                next();
                auto star = makeExpr(ExprKind::Star, pos);
                star->qualifier = parts;
                return star;
            }
            parts.push_back(parseName());
        }
        // A '(' after the dotted name makes it a call, with the last part as the function name and
        // the rest as its qualifier: dbo.fn(1) has name fn and qualifier {dbo}.
        if (isSymbol("(")) {
            std::string name = parts.back();
            parts.pop_back();
            return parseFunctionCall(parts, name, pos);
        }
        // A column has at most four parts; db.dbo.t.c gives text c and qualifier {db, dbo, t}.
        if (parts.size() > 4)
            throw errorHere();
        auto column = makeExpr(ExprKind::Column, pos);
        column->text = parts.back();
        parts.pop_back();
        column->qualifier = parts;
        return column;
    }

    ExprPtr parseFunctionCall(std::vector<std::string> qualifier, const std::string& name,
                              Position pos) {
        auto call = makeExpr(ExprKind::Function, pos);
        // Function names are upper-cased for lookup; the qualifier keeps its original spelling.
        call->text = asciiUpper(name);
        call->qualifier = std::move(qualifier);
        expectSymbol("(");
        // An empty argument list returns at once, as for GETDATE().
        if (acceptSymbol(")")) {
            if (isWord("OVER"))
                throw unsupportedHere("OVER clause");
            return call;
        }
        if (acceptWord("DISTINCT"))
            call->distinct = true;
        else
            acceptWord("ALL");
        do
            call->args.push_back(parseExpression());
        while (acceptSymbol(","));
        expectSymbol(")");
        // The arguments of these four functions name objects or columns, so their literals stay in
        // the text rather than becoming slots.
        if (call->text == "OBJECT_ID" || call->text == "OBJECTPROPERTY" ||
            call->text == "COLUMNPROPERTY" || call->text == "QUOTENAME")
            for (ExprPtr& argument : call->args)
                keepLiteral(argument.get());
        if (isWord("OVER"))
            throw unsupportedHere("OVER clause");
        return call;
    }

    // args holds an optional operand, then WHEN and THEN pairs, then an optional ELSE value;
    // hasOperand and hasElse mark which ends are present. CASE x WHEN 1 THEN 'a' ELSE 'b' END
    // gives args {x, 1, 'a', 'b'} with both flags set. At least one WHEN is required.
    ExprPtr parseCase() {
        auto expr = makeExpr(ExprKind::Case, position());
        expectWord("CASE");
        if (!isWord("WHEN")) {
            expr->hasOperand = true;
            expr->args.push_back(parseExpression());
        }
        if (!isWord("WHEN"))
            throw errorHere();
        while (acceptWord("WHEN")) {
            expr->args.push_back(parseExpression());
            expectWord("THEN");
            expr->args.push_back(parseExpression());
        }
        if (acceptWord("ELSE")) {
            expr->hasElse = true;
            expr->args.push_back(parseExpression());
        }
        expectWord("END");
        return expr;
    }

    ExprPtr parseCast() {
        // CAST(expr AS type): args[0] is the expression, and type holds the target type as
        // parseType read it.
        auto expr = makeExpr(ExprKind::Cast, position());
        next();
        expectSymbol("(");
        expr->args.push_back(parseExpression());
        expectWord("AS");
        expr->type = parseType();
        expectSymbol(")");
        return expr;
    }

    ExprPtr parseConvert() {
        // CONVERT shares the Cast kind, marked by isConvert. Its type comes first in the text, and
        // an optional style goes to args[1].
        auto expr = makeExpr(ExprKind::Cast, position());
        expr->isConvert = true;
        next();
        expectSymbol("(");
        expr->type = parseType();
        expectSymbol(",");
        expr->args.push_back(parseExpression());
        if (acceptSymbol(","))
            expr->args.push_back(parseExpression());
        expectSymbol(")");
        return expr;
    }

    //! Makes the literal at the current token a parameter slot (top-level batches only).
    void markSlot(Expr& literal) {
        // Only a Parser built with slots on records anything; of the entry points here, that is
        // parseBatchWithSlots.
        if (!slots_)
            return;
        // An integer token that does not fit in long long stays plain text and is not slotted;
        // strings always qualify.
        if (peek().kind == TokenKind::Integer) {
            long long value = 0;
            const std::string& text = peek().text;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size())
                return;
        }
        // The slot is the token index, taken before the caller's next() moves past the literal.
        literal.slot = static_cast<int>(pos_);
        literals_.push_back(&literal);
    }

    //! Literals whose value decides what a statement means (ORDER BY ordinals, TOP counts,
    //! object names, folded signs) stay part of the text.
    static void keepLiteral(Expr* expr) {
        // Resetting slot keeps the pointer in literals_; slotIndices and dropSlots simply see -1.
        // A null expression, such as a missing TOP, is ignored.
        if (expr && (expr->kind == ExprKind::Integer || expr->kind == ExprKind::String))
            expr->slot = -1;
    }

    // Borrowed, so the caller's string must outlive the Parser.
    const std::string& sql_;
    // Always ends with one End token, which pos_ never passes.
    std::vector<Token> tokens_;
    size_t pos_ = 0;
    bool slots_ = false;
    // Current nesting level, kept in step by Nesting.
    int depth_ = 0;
    // Non-owning pointers to slotted literal nodes, in parse order; the nodes belong to the tree
    // being built.
    std::vector<Expr*> literals_;
};

} // namespace

// Parses without slots, so every literal keeps slot -1.
Batch parseBatch(const std::string& sql) {
    return Parser(sql, false).parseBatch();
}

namespace {

//! Statements whose meaning never depends on a slotted literal's value. Definitions keep their
//! text, and schema statements read literals (defaults) when they run.
bool sharesTranslations(const Statement& statement) {
    // DML, variable, cursor, transaction and simple flow statements qualify. If, While and Block
    // qualify only when every statement in their body does, checked recursively. Any other kind,
    // such as CREATE, ALTER or DROP, returns false.
    switch (statement.kind) {
    case StatementKind::Select:
    case StatementKind::Insert:
    case StatementKind::Update:
    case StatementKind::Delete:
    case StatementKind::Declare:
    case StatementKind::DeclareCursor:
    case StatementKind::SetVariable:
    case StatementKind::SetOption:
    case StatementKind::Break:
    case StatementKind::Continue:
    case StatementKind::Return:
    case StatementKind::Exec:
    case StatementKind::BeginTransaction:
    case StatementKind::Commit:
    case StatementKind::Rollback:
    case StatementKind::OpenCursor:
    case StatementKind::FetchCursor:
    case StatementKind::CloseCursor:
    case StatementKind::DeallocateCursor:
    case StatementKind::Print:
        return true;
    case StatementKind::If:
    case StatementKind::While:
    case StatementKind::Block:
        for (const StatementPtr& inner : statement.body)
            if (!sharesTranslations(*inner))
                return false;
        return true;
    default:
        return false;
    }
}

} // namespace

// Slots are all or nothing for the batch: one statement of another kind clears every slot and
// leaves batch.slots unset. SELECT a FROM t WHERE b = 7 AND c = 'x' gets slots for 7 and 'x',
// while adding CREATE TABLE to the batch drops them both.
Batch parseBatchWithSlots(const std::string& sql) {
    Parser parser(sql, true);
    Batch batch = parser.parseBatch();
    for (const StatementPtr& statement : batch.statements)
        if (!sharesTranslations(*statement)) {
            parser.dropSlots();
            return batch;
        }
    batch.slots = parser.slotIndices();
    return batch;
}

// Reads exactly one statement, such as a stored CREATE definition, without slots; anything after
// it except semicolons is a syntax error.
StatementPtr parseDefinition(const std::string& sql) {
    return Parser(sql, false).parseSingle();
}

} // namespace tsql
