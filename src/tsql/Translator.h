// Binder and SQLite generator: turns one T-SQL query or data statement into one parameterised
// SQLite statement. Names are resolved against the catalog (FROM first, then expressions,
// case-insensitively), expressions are typed with SQL Server's data-type precedence, and each
// construct has its own emitter; variables become numbered parameters.
#pragma once

#include "Ast.h"
#include "Catalog.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tsql {

//! A scalar user function as SQLite calls it.
struct FunctionSignature {
    std::string sqliteName;
    std::vector<TypeName> parameters;
    TypeName returns;
};

//! What the translator needs from the session that runs the statement.
class TranslatorHost {
public:
    virtual ~TranslatorHost() = default;
    virtual Catalog& catalog() = 0;
    //! The SQLite schema holding `database` ("main" for the current one or ""), attaching
    //! its file when needed; nullopt when the instance has no such database.
    virtual std::optional<std::string> schemaOf(const std::string& database) = 0;
    //! The T-SQL database name behind a SQLite schema.
    virtual std::string databaseOf(const std::string& schema) const = 0;
    //! The declared type of a variable in scope; nullopt when it is not declared.
    virtual std::optional<TypeName> variableType(const std::string& name) = 0;
    //! A scalar user function `name` stored in `schema`, registered on the connection.
    virtual std::optional<FunctionSignature> scalarFunction(const std::string& schema,
                                                            const std::string& name) = 0;
    //! A parsed stored view (cached by its text).
    virtual const Statement& parsedDefinition(const std::string& text) = 0;
    //! The SQLite schema of the database whose names unqualified references mean: the
    //! current database, or the database of the module being run.
    virtual std::string defaultSchema() const = 0;
};

struct OutputColumn {
    std::string name;
    TypeName type;
    bool nullable = true;
};

//! The parameter that carries the statement's start time (GETDATE(), CURRENT_TIMESTAMP);
//! no variable can have this name.
inline constexpr const char* kStatementTimeParameter = "@@GETDATE";

//! One SQLite statement with the variables to bind to ?1, ?2, ...
struct Translation {
    std::string sql;
    std::vector<std::string> parameters;
    //! For each parameter, the token index of the batch literal it carries, or -1.
    std::vector<int> parameterSlots;
    std::vector<OutputColumn> columns; //!< result columns of a query
    std::vector<std::string> assignTo; //!< SELECT @v = ...: the variable of each column
    // INSERT into a table with an identity column:
    std::string identitySchema;
    std::int64_t identityObject = 0;
    std::int64_t identitySeed = 1;
    std::int64_t identityIncrement = 1;
    //! INSERT into or DELETE from a table whose identity column leads its primary key: the
    //! current identity value is the stored one or the one the rows imply, whichever is
    //! further on, so an INSERT leaves it unwritten and a DELETE writes it first.
    bool identityFromRows = false;
    std::string identityTable; //!< with identityFromRows: the table, as created
    bool readsOnly = true;
};

class Translator {
public:
    explicit Translator(TranslatorHost& host) : host_(host) {}

    //! A SELECT (result set or variable assignments).
    Translation select(const Select& select);
    //! SELECT of one expression, converted to `target` when given (SET, IF, RETURN, ...).
    Translation expression(const Expr& expr, const TypeName* target);
    //! SELECT of `@v op value` converted to the variable's type (SET @v += value).
    Translation compoundAssignment(const std::string& variable, const std::string& op,
                                   const Expr& value, const TypeName& type);
    //! A column's stored value converted to another type (ALTER COLUMN).
    std::string convertColumn(const std::string& columnSql, const TypeName& from,
                              const TypeName& to);
    //! SELECT of a search condition as 1 or 0 (IF, WHILE).
    Translation condition(const Expr& expr);
    Translation insert(const Statement& statement);
    Translation update(const Statement& statement);
    Translation remove(const Statement& statement);
    //! A column DEFAULT as a constant SQLite expression.
    std::string defaultExpression(const Expr& expr, const TypeName& type);

    struct Impl; //!< the binder and emitter of one statement (TranslatorImpl.h, private)

private:
    TranslatorHost& host_;
};

} // namespace tsql
