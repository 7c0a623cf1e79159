// Syntax tree of the T-SQL subset: expressions, queries and statements, as the parser builds
// them. Nodes own their children; positions are 1-based line and column of the first token.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsql {

struct Position {
    int line = 1;
    int column = 1;
};

//! A T-SQL data type as written: name in lower case, length (-1 for MAX), precision, scale.
struct TypeName {
    std::string name;
    int length = 0;
    int precision = 0;
    int scale = 0;

    bool operator==(const TypeName&) const = default;
};

//! A possibly qualified object name: database.schema.object (missing parts empty).
struct ObjectName {
    std::string database;
    std::string schema;
    std::string object;
    Position pos;
};

struct Select;
struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
using SelectPtr = std::unique_ptr<Select>;

enum class ExprKind {
    Null,
    Integer,    //!< text holds the digits
    Decimal,    //!< text holds the literal
    Float,      //!< text holds the literal
    String,     //!< text holds the content; national tells N'...'
    Binary,     //!< text holds the hex digits
    Column,     //!< qualifier parts + name
    Star,       //!< * or qualifier.*, only as a select item or COUNT(*) argument
    Variable,   //!< @name (upper-cased), or @@NAME for system functions
    Unary,      //!< op: "-", "+", "~", "NOT"
    Binary_,    //!< op: + - * / % = <> < <= > >= AND OR & | ^
    Function,   //!< name (upper case), args, distinct; qualifier for dbo.FN(...)
    Cast,       //!< CAST(arg AS type) / CONVERT(type, arg [, style])
    Case,       //!< args: [operand?] when, then, ..., [else]; hasOperand, hasElse
    Subquery,   //!< scalar subquery
    Exists,     //!< EXISTS(subquery)
    InList,     //!< args[0] IN (args[1..]); negated
    InSubquery, //!< args[0] IN (subquery); negated
    Between,    //!< args[0] BETWEEN args[1] AND args[2]; negated
    Like,       //!< args[0] LIKE args[1] [ESCAPE args[2]]; negated
    IsNull,     //!< args[0] IS [NOT] NULL; negated
};

struct Expr {
    ExprKind kind = ExprKind::Null;
    Position pos;
    std::string text;                   //!< literal text, operator, function or column name
    std::vector<std::string> qualifier; //!< column or function qualifier parts
    std::vector<ExprPtr> args;
    SelectPtr subquery;
    TypeName type; //!< of Cast
    bool national = false;
    bool distinct = false;
    bool negated = false;
    bool hasOperand = false;
    bool hasElse = false;
    bool isConvert = false;
    //! For a literal of a top-level batch whose value the translation never reads: the index
    //! of its token. Its value is then bound as a parameter, so one translation serves every
    //! batch text that differs only in such literals. -1 for any other node.
    int slot = -1;
};

enum class JoinKind { None, Inner, Left, Right, Full, Cross };

struct TableRef {
    ObjectName name;    //!< a named table or view (when subquery is empty)
    SelectPtr subquery; //!< a derived table
    std::string alias;
    JoinKind join = JoinKind::None; //!< how this item joins the one before it
    ExprPtr on;
    Position pos;
};

struct SelectItem {
    ExprPtr expr;
    std::string alias;
    std::string assignTo; //!< SELECT @v = expr
    Position pos;
};

struct OrderItem {
    ExprPtr expr;
    bool descending = false;
};

struct Select {
    Position pos;
    bool distinct = false;
    ExprPtr top;
    bool topPercent = false;
    std::vector<SelectItem> items;
    std::vector<TableRef> from; //!< the first item, then each joined one in order
    ExprPtr where;
    std::vector<ExprPtr> groupBy;
    ExprPtr having;
    std::vector<OrderItem> orderBy;
    SelectPtr unionNext; //!< the SELECT after UNION [ALL]
    bool unionAll = false;
};

struct ColumnDef {
    std::string name;
    TypeName type;
    bool nullable = true;
    bool identity = false;
    std::int64_t identitySeed = 1;
    std::int64_t identityIncrement = 1;
    bool primaryKey = false;
    bool unique = false;
    ExprPtr defaultValue;
    Position pos;
};

//! PRIMARY KEY / UNIQUE constraint of a table or an index.
struct KeyDef {
    std::string name;
    bool primaryKey = false;
    bool unique = false;
    bool ignoreDupKey = false;
    std::vector<std::string> columns;
};

struct Statement;
using StatementPtr = std::unique_ptr<Statement>;

enum class StatementKind {
    Select,
    Insert,
    Update,
    Delete,
    Truncate,
    CreateTable,
    AlterTableAddColumns,
    AlterTableAlterColumn,
    AlterTableAddConstraints,
    AlterTableDropColumn,
    CreateIndex,
    CreateView,
    CreateFunction,
    CreateProcedure,
    Drop,
    CreateDatabase,
    AlterDatabase,
    Use,
    Declare,
    DeclareCursor,
    SetVariable,
    SetOption,
    If,
    While,
    Block,
    Break,
    Continue,
    Return,
    Exec,
    BeginTransaction,
    Commit,
    Rollback,
    OpenCursor,
    FetchCursor,
    CloseCursor,
    DeallocateCursor,
    Trigger,       //!< ENABLE / DISABLE TRIGGER ... ON DATABASE
    CreateTrigger, //!< CREATE TRIGGER ... ON DATABASE, recorded and never fired
    Print,
};

struct VariableDecl {
    std::string name; //!< upper case, with @
    TypeName type;    //!< normalised (lower case, default lengths)
    ExprPtr initial;
    bool output = false; //!< procedure parameter marked OUTPUT
    Position pos;
};

struct ExecArgument {
    std::string name; //!< @param for named arguments, else empty
    ExprPtr value;
    bool output = false;
};

struct Assignment {
    std::string column; //!< UPDATE ... SET column = value, or SET @v = value
    std::vector<std::string> qualifier;
    ExprPtr value;
    std::string op; //!< "=", "+=", "-=", ...
};

struct Statement {
    StatementKind kind = StatementKind::Select;
    Position pos;
    size_t begin = 0; //!< byte range of the statement's text in its batch
    size_t end = 0;

    SelectPtr select;  //!< Select; Insert ... SELECT; DeclareCursor; view body
    ObjectName target; //!< table, object, database, cursor or procedure name; SET IDENTITY_INSERT
    std::string alias; //!< UPDATE / DELETE target alias
    std::vector<std::string> columns;       //!< INSERT column list
    std::vector<std::vector<ExprPtr>> rows; //!< INSERT ... VALUES rows
    bool defaultValues = false;
    std::vector<Assignment> assignments; //!< UPDATE SET, SET @v
    std::vector<TableRef> from;          //!< UPDATE / DELETE ... FROM
    ExprPtr where;
    ExprPtr top; //!< UPDATE / DELETE TOP (n)

    std::vector<ColumnDef> columnDefs; //!< CREATE TABLE, ALTER TABLE ADD / ALTER COLUMN
    std::vector<KeyDef> keys;          //!< table constraints, CREATE INDEX
    std::string objectKind;            //!< DROP kind: TABLE VIEW FUNCTION PROCEDURE INDEX
    bool ifExists = false;

    std::vector<VariableDecl> variables;    //!< DECLARE; routine parameters
    TypeName returns;                       //!< CREATE FUNCTION ... RETURNS, normalised
    std::vector<StatementPtr> body;         //!< block, routine body, IF then / else, WHILE
    ExprPtr condition;                      //!< IF, WHILE; RETURN value
    std::vector<ExecArgument> arguments;    //!< EXEC
    std::string returnStatus;               //!< EXEC @rc = proc
    std::vector<std::string> intoVariables; //!< FETCH ... INTO
    std::string option;                     //!< SET option name; transaction name
    bool flag = false;                      //!< SET option ON; ENABLE TRIGGER; IF has ELSE
    std::string definition;                 //!< CREATE VIEW / FUNCTION / PROCEDURE text
};

//! A parsed batch: statements in order.
struct Batch {
    std::vector<StatementPtr> statements;
    //! Token indices of the literals that became parameter slots (see Expr::slot).
    std::vector<int> slots;
};

} // namespace tsql
