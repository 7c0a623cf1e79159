// The translator's inside, shared by its files. Translator::Impl binds and emits one query or
// data statement; its members live in one file per concern:
//   Translator.cpp            the public entry points, each running one Impl;
//   TranslateQueries.cpp      names against the catalog, parameters, FROM, queries;
//   TranslateExpressions.cpp  expressions, search conditions, operators, conversions;
//   TranslateFunctions.cpp    the function table and the built-in and user functions;
//   TranslateData.cpp         INSERT, UPDATE and DELETE.
#pragma once

#include "Errors.h"
#include "Translator.h"

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tsql {

//! A translated expression: SQLite text and T-SQL type.
struct Sql {
    Sql() = default;
    Sql(std::string sqlText, TypeName sqlType, bool canBeNull = true)
        : text(std::move(sqlText)), type(std::move(sqlType)), nullable(canBeNull) {}

    std::string text;
    TypeName type; //!< empty name: the NULL literal
    bool nullable = true;
    bool isColumn = false;
    bool isStringLiteral = false;
    bool slotted = false; //!< a literal bound as a parameter: its value is not known here
    std::string literal;  //!< content of a string literal
    bool aggregate = false;
};

//! A FROM item as the binder sees it.
struct Source {
    std::string name;  //!< table or view name (matches a qualifier)
    std::string alias; //!< alias as written, or empty
    std::string sqlAlias;
    std::vector<OutputColumn> columns;
};

//! What a search condition's UNKNOWN means: in a filter (WHERE, ON, HAVING) it rejects the row
//! as FALSE does; as a value (NOT, CASE, IF, a select item) it stays apart from FALSE.
enum class Truth { Filter, Value };

struct Scope {
    std::vector<Source> sources;
    Scope* outer = nullptr;
};

//! How a function call becomes SQLite text.
enum class FunctionForm {
    Runtime,   //!< the runtime's function with the same arguments
    DatePart,  //!< first argument is a date part keyword
    Aggregate, //!< SQLite aggregate of the same name
    Native,    //!< SQLite function of the same meaning
    Special,   //!< written by `emit` alone, which checks the arguments itself
};

struct FunctionFact {
    std::string_view name;
    std::string_view sqliteName;
    FunctionForm form;
    int minArgs; //!< checked for every form but Special
    int maxArgs;
    std::string_view result; //!< result type; "arg" = type of the first (value) argument
    //! The member that writes the call, when the form's own way does not.
    Sql (Translator::Impl::*emit)(const Expr& e, Scope& scope);
};

//! `name` with its qualifier, as a message shows it.
std::string columnText(const std::vector<std::string>& qualifier, const std::string& name);

//! The built-in function `upperName`, or nullptr.
const FunctionFact* findFunction(const std::string& upperName);

struct Translator::Impl {
    TranslatorHost& host;
    Translation out;
    std::map<std::string, int> parameterIndex;
    std::string defaultSchema = "main";
    int derivedCounter = 0;
    int semiJoinCounter = 0;
    //! The expression is stored in the schema (a column default) and evaluated by SQLite
    //! itself, so it can take no parameters.
    bool storedDefinition = false;
    explicit Impl(TranslatorHost& h) : host(h), defaultSchema(h.defaultSchema()) {}

    // ---- names (TranslateQueries.cpp) -------------------------------------------------------
    std::string schemaFor(const ObjectName& name);
    const TableMeta* findTable(const ObjectName& name);
    const TableMeta& requireTable(const ObjectName& name);
    std::string tableSql(const TableMeta& table);

    //! An INFORMATION_SCHEMA view: its first column names the database that holds the file.
    static bool hasCatalogColumn(const TableMeta& table);

    //! The view with TABLE_CATALOG filled in; a file does not know its database's name.
    std::string withCatalogName(const TableMeta& table);

    // ---- parameters (TranslateQueries.cpp) --------------------------------------------------
    std::string parameter(const std::string& name);

    // ---- FROM (TranslateQueries.cpp) --------------------------------------------------------

    //! Binds one FROM item; its SQLite alias is its exposed name after `hiddenPrefix`.
    Source bindTable(const TableRef& ref, std::string& sql, const std::string& hiddenPrefix = "");
    static const std::string& exposedName(const Source& source);

    //! The FROM items bound into `scope`; `hiddenPrefix` renames them in SQLite's text, so that
    //! they hide no name of an outer query that the text uses.
    std::string fromClause(const std::vector<TableRef>& from, Scope& scope,
                           const std::string& hiddenPrefix = "");
    void checkDuplicateAlias(const Scope& scope, const Source& source, const TableRef& ref);

    // ---- queries (TranslateQueries.cpp) -----------------------------------------------------

    //! Translates a query with its UNION parts and ORDER BY; returns SQL and output columns.
    std::pair<std::string, std::vector<OutputColumn>> query(const Select& select, Scope* outer,
                                                            bool derived);
    std::string unionOrderBy(const Select& select, const std::vector<OutputColumn>& columns);
    std::string core(const Select& select, Scope* outer, std::vector<OutputColumn>& columns,
                     bool derived, const std::vector<OrderItem>& orderBy);
    std::string topCount(const Expr& top, Scope& scope);
    std::string orderByClause(const std::vector<OrderItem>& orderBy, Scope& scope,
                              const std::vector<OutputColumn>& columns,
                              const std::vector<std::string>& itemAliases);
    void selectItem(const SelectItem& item, Scope& scope, std::vector<OutputColumn>& columns,
                    std::string& items, bool derived, std::vector<std::string>& itemAliases);
    template <typename Append> void expandStar(const Expr& star, Scope& scope, Append& append);

    // ---- expressions (TranslateExpressions.cpp) ---------------------------------------------
    Error undeclaredVariable(const std::string& name, Position pos);
    static bool matchesQualifier(const Source& source, const std::vector<std::string>& qualifier);
    Sql column(const Expr& e, Scope& scope);
    [[noreturn]] static Sql throwAt(const Error& error, Position pos);
    bool qualifierBound(const std::vector<std::string>& qualifier, Scope& scope);
    Sql literalNumber(const Expr& e);
    Sql stringLiteral(const Expr& e);
    Sql variable(const Expr& e);
    Sql expr(const Expr& e, Scope& scope);

    //! A search condition (WHERE, ON, HAVING, IF, WHILE, CASE WHEN). Under AND and OR a part
    //! keeps the condition's `truth`; under NOT UNKNOWN and FALSE differ again.
    std::string condition(const Expr& e, Scope& scope, Truth truth = Truth::Value);

    //! A LIKE pattern known now, without wildcards and trailing blanks: LIKE then means '='
    //! under the collation (which ignores the trailing blanks of the value, as LIKE does),
    //! and '=' can search an index.
    static bool matchesOnlyItself(const Sql& pattern);
    std::string predicate(const Expr& e, Scope& scope, Truth truth = Truth::Value);

    //! `x IN (SELECT y FROM ... [WHERE c])` with one row per FROM row that passes c: x is in
    //! it exactly when one such row has y = x. Anything that merges, limits or aggregates rows
    //! (DISTINCT, TOP, GROUP BY, HAVING, an aggregate, UNION) keeps the IN form, as does an x
    //! with an aggregate, which SQLite does not take from inside a subquery's WHERE.
    static bool isSemiJoin(const Expr& e);

    //! An aggregate call, or a subquery that might aggregate over an outer query.
    static bool mayAggregate(const Expr& e);

    //! A positive IN in a filter as a correlated EXISTS, so that SQLite probes the subquery's
    //! tables once per candidate row instead of building the whole list on every execution.
    //! The comparison is the IN's: x on the left with its COLLATE, y on the right, so affinity
    //! and collation come out the same. The subquery's items are renamed, so that none hides a
    //! table that x names.
    std::string semiJoin(const Expr& e, Scope& scope);
    static bool isComparison(const std::string& op);

    //! Brings two operands of a comparison to one type, as SQL Server converts the operand
    //! of lower precedence (a string compared with a number is converted to the number).
    std::pair<Sql, Sql> comparable(Sql a, Sql b);
    std::string comparison(const Expr& e, Scope& scope);
    Sql unary(const Expr& e, Scope& scope);
    Sql numeric(Sql value, const TypeName& other);
    Sql binary(const Expr& e, Scope& scope);

    //! + - * / % & | ^ with SQL Server's meaning for the operand types.
    Sql arithmetic(const std::string& op, Sql a, Sql b, const Expr& e);
    Sql dateArithmetic(const std::string& op, Sql a, Sql b, bool dateA, bool dateB, const Expr& e);

    //! A date adds and subtracts only through DATEADD: with a number it is error 206, with
    //! another date or time error 8117.
    static void rejectDateOperand(const std::string& op, const Sql& a, const Sql& b, const Expr& e);
    Sql convertDate(const Sql& value);
    Sql toText(const Sql& value);
    Sql caseExpr(const Expr& e, Scope& scope);

    //! A CASE branch converted to the CASE's type when the classes differ.
    Sql resultAs(const Sql& value, const TypeName& type);
    std::pair<std::string, std::vector<OutputColumn>> subquerySql(const Select& select,
                                                                  Scope& scope);
    static bool singleRow(const Select& select);

    //! A scalar subquery: more than one row is error 512, as on the server.
    Sql scalarSubquery(const Expr& e, Scope& scope);

    // ---- functions (TranslateFunctions.cpp) -------------------------------------------------
    Sql function(const Expr& e, Scope& scope);

    //! DATALENGTH: the bytes SQL Server keeps for the value, two a character for nchar,
    //! nvarchar and ntext, the type's fixed size for numbers and dates.
    Sql dataLength(const Expr& e, Scope& scope);
    TypeName resultType(const FunctionFact& fact, const std::vector<Sql>& args);

    //! DB_NAME(): the database whose names unqualified references mean.
    Sql databaseName(const Expr& e, Scope& scope);
    //! SCOPE_IDENTITY() and IDENT_CURRENT(...): the session's last identity value.
    Sql lastIdentity(const Expr& e, Scope& scope);
    //! GETDATE(), CURRENT_TIMESTAMP: a runtime constant, the statement's start time bound once
    //! for the whole statement, so every reference on every row sees the same instant.
    Sql currentTime(const Expr& e, Scope& scope);
    //! USER_NAME(), SUSER_NAME(), SUSER_SNAME(): every session works as dbo.
    Sql userName(const Expr& e, Scope& scope);
    //! QUOTENAME(name [, '[' | ']' | '"' | '''']): the name delimited, closing marks doubled.
    Sql quoteName(const Expr& e, Scope& scope);

    //! IIF(condition, a, b): CASE WHEN condition THEN a ELSE b END.
    Sql iif(const Expr& e, Scope& scope);

    //! CONCAT(a, b, ...): every argument as text, NULL as the empty string.
    Sql concat(const Expr& e, Scope& scope);
    Sql aggregate(const Expr& e, const FunctionFact& fact, Scope& scope);
    Sql datePartFunction(const Expr& e, const FunctionFact& fact, Scope& scope);

    //! DATEADD answers the type of its date argument: a date stays a date, a smalldatetime
    //! a smalldatetime; anything else is a datetime.
    Sql dateAddResult(const std::string& sql, const TypeName& dateType);
    Sql isNull(const Expr& e, Scope& scope);

    //! OBJECT_ID('[db.][schema.]name'): answered from the catalog of that database.
    Sql objectId(const Expr& e, Scope& scope);
    static ObjectName splitObjectName(const std::string& text);
    Sql objectProperty(const Expr& e, Scope& scope);

    //! COLUMNPROPERTY(id, column, property): NULL when the object has no such column.
    Sql columnProperty(const Expr& e, Scope& scope);
    Sql userFunction(const Expr& e, Scope& scope);

    // ---- conversions (TranslateExpressions.cpp) ---------------------------------------------
    enum class Conversion {
        Explicit, //!< CAST / CONVERT: strings cut to the length
        Implicit, //!< an operand converted for an operator
        Assign,   //!< into a variable or parameter: strings cut to the length
        Store,    //!< into a column: a longer string is error 8152
    };
    Sql cast(const Expr& e, Scope& scope);
    Sql convert(Sql value, const TypeName& target, Conversion mode, const Expr* style,
                Scope* scope = nullptr);
    static std::string sourceArgument(const Sql& value);
    std::string toInteger(const Sql& value, const TypeName& target);
    std::string toString(const Sql& value, const TypeName& target, Conversion mode,
                         const std::string& style);
    std::string toDateTime(const Sql& value, const std::string& style);
    std::string toSmalldatetime(const Sql& value, const std::string& style);

    // ---- data statements (TranslateData.cpp) ------------------------------------------------
    const TableMeta& targetTable(const ObjectName& name);
    Translation insertStatement(const Statement& s);

    //! An INSERT's value for a column; an identity column's value is checked and recorded
    //! as it is stored (IDENTITY_INSERT must be on for the table).
    std::string storedValue(const Sql& value, const ColumnMeta& column, const TableMeta& table);
    static Error valueCountError(bool moreValues, const Statement& s);

    //! Finds the FROM item that names the UPDATE / DELETE target (by alias or table name).
    static int targetIndexInFrom(const Statement& s);

    // The table an UPDATE or DELETE changes, first in its scope, with the statement's other
    // FROM items and the conditions that join them.
    struct ChangedTable {
        const TableMeta* table = nullptr;
        Scope scope;
        std::string sqlAlias;
        std::string fromSql;
        std::string joinConditions;
    };
    ChangedTable changedTable(const Statement& s);

    // The statement's WHERE condition and the join conditions of its other FROM items.
    std::string changeCondition(const Statement& s, ChangedTable& changed);
    Translation updateStatement(const Statement& s);
    Sql assignedValue(const Assignment& assignment, const std::string& current,
                      const TypeName& type, Scope& scope);

    //! The FROM items of UPDATE / DELETE other than the target; a join condition of the first
    //! of them moves into WHERE, because SQLite joins the target to the FROM list that way.
    std::string otherFromItems(const Statement& s, int targetIndex, Scope& scope,
                               std::string& joinConditions);
    std::string topFilter(const Statement& s, const TableMeta& table, const std::string& alias,
                          const std::string& where, Scope& scope);
    Translation deleteStatement(const Statement& s);
};

} // namespace tsql
