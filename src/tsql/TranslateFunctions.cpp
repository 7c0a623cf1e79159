/*
 * Translates T-SQL calls to built-in and user-defined scalar functions into SQLite SQL text,
 * paired with a result type. A constant table maps each recognised upper-case name to a SQLite
 * function name, a form, argument bounds, a result-type spec and an optional member emitter.
 * Impl::function looks the name up and checks the argument count. It then hands the call to the
 * emitter, or to the aggregate or date-part builders, or emits a plain call typed by resultType.
 * Calls with a qualifier go to userFunction, which checks them against the host's function
 * signature. The catalog functions become subqueries over the _tsql_objects and _tsql_columns
 * tables of a schema.
 */
#include "TranslatorImpl.h"

#include "Lexer.h"
#include "Sqlite.h"
#include "Types.h"
#include "runtime/Strings.h"

#include <array>

namespace tsql {

namespace {

using Impl = Translator::Impl;

//! Built-in functions the engine runs, each mapped to the function with SQL Server's meaning.
constexpr auto kFunctions = std::to_array<FunctionFact>({
    {"LEN", "tsql_len", FunctionForm::Runtime, 1, 1, "int", nullptr},
    {"DATALENGTH", "tsql_datalength", FunctionForm::Runtime, 1, 1, "int", &Impl::dataLength},
    {"LEFT", "tsql_left", FunctionForm::Runtime, 2, 2, "arg", nullptr},
    {"RIGHT", "tsql_right", FunctionForm::Runtime, 2, 2, "arg", nullptr},
    {"SUBSTRING", "tsql_substring", FunctionForm::Runtime, 3, 3, "arg", nullptr},
    {"CHARINDEX", "tsql_charindex", FunctionForm::Runtime, 2, 3, "int", nullptr},
    {"UPPER", "tsql_upper", FunctionForm::Runtime, 1, 1, "arg", nullptr},
    {"LOWER", "tsql_lower", FunctionForm::Runtime, 1, 1, "arg", nullptr},
    {"LTRIM", "tsql_ltrim", FunctionForm::Runtime, 1, 1, "arg", nullptr},
    {"RTRIM", "tsql_rtrim", FunctionForm::Runtime, 1, 1, "arg", nullptr},
    {"REPLACE", "tsql_replace", FunctionForm::Runtime, 3, 3, "arg", nullptr},
    {"REPLICATE", "tsql_replicate", FunctionForm::Runtime, 2, 2, "varchar(8000)", nullptr},
    {"SPACE", "tsql_space", FunctionForm::Runtime, 1, 1, "varchar(8000)", nullptr},
    {"STR", "tsql_str", FunctionForm::Runtime, 1, 3, "varchar(10)", nullptr},
    {"ROUND", "tsql_round", FunctionForm::Runtime, 2, 3, "arg", nullptr},
    {"ABS", "tsql_abs", FunctionForm::Runtime, 1, 1, "arg", nullptr},
    {"CEILING", "tsql_ceiling", FunctionForm::Runtime, 1, 1, "arg", nullptr},
    {"FLOOR", "tsql_floor", FunctionForm::Runtime, 1, 1, "arg", nullptr},
    {"ISNUMERIC", "tsql_isnumeric", FunctionForm::Runtime, 1, 1, "int", nullptr},
    {"GETDATE", "tsql_getdate", FunctionForm::Runtime, 0, 0, "datetime", &Impl::currentTime},
    {"CURRENT_TIMESTAMP", "tsql_getdate", FunctionForm::Runtime, 0, 0, "datetime",
     &Impl::currentTime},
    {"DATEADD", "tsql_dateadd", FunctionForm::DatePart, 3, 3, "datetime", nullptr},
    {"DATEDIFF", "tsql_datediff", FunctionForm::DatePart, 3, 3, "int", nullptr},
    {"DATEPART", "tsql_datepart", FunctionForm::DatePart, 2, 2, "int", nullptr},
    {"DATENAME", "tsql_datename", FunctionForm::DatePart, 2, 2, "nvarchar(30)", nullptr},
    {"YEAR", "year", FunctionForm::DatePart, 1, 1, "int", nullptr},
    {"MONTH", "month", FunctionForm::DatePart, 1, 1, "int", nullptr},
    {"DAY", "day", FunctionForm::DatePart, 1, 1, "int", nullptr},
    {"COUNT", "count", FunctionForm::Aggregate, 1, 1, "int", nullptr},
    {"COUNT_BIG", "count", FunctionForm::Aggregate, 1, 1, "bigint", nullptr},
    {"SUM", "sum", FunctionForm::Aggregate, 1, 1, "arg", nullptr},
    {"MIN", "min", FunctionForm::Aggregate, 1, 1, "arg", nullptr},
    {"MAX", "max", FunctionForm::Aggregate, 1, 1, "arg", nullptr},
    {"AVG", "avg", FunctionForm::Aggregate, 1, 1, "arg", nullptr},
    {"COALESCE", "coalesce", FunctionForm::Native, 2, 100, "dominant", nullptr},
    {"NULLIF", "nullif", FunctionForm::Native, 2, 2, "arg", nullptr},
    {"NEWID", "_tsql_newid", FunctionForm::Native, 0, 0, "uniqueidentifier", nullptr},
    {"SQUARE", "_tsql_square", FunctionForm::Native, 1, 1, "float", nullptr},
    {"SIGN", "sign", FunctionForm::Native, 1, 1, "arg", nullptr},
    {"CHAR", "char", FunctionForm::Native, 1, 1, "varchar(1)", nullptr},
    {"NCHAR", "char", FunctionForm::Native, 1, 1, "nvarchar(1)", nullptr},
    {"ASCII", "unicode", FunctionForm::Native, 1, 1, "int", nullptr},
    {"UNICODE", "unicode", FunctionForm::Native, 1, 1, "int", nullptr},
    {"ISNULL", "", FunctionForm::Special, 0, 0, "", &Impl::isNull},
    {"OBJECT_ID", "", FunctionForm::Special, 0, 0, "", &Impl::objectId},
    {"OBJECTPROPERTY", "", FunctionForm::Special, 0, 0, "", &Impl::objectProperty},
    {"COLUMNPROPERTY", "", FunctionForm::Special, 0, 0, "", &Impl::columnProperty},
    {"DB_NAME", "", FunctionForm::Special, 0, 0, "", &Impl::databaseName},
    {"QUOTENAME", "", FunctionForm::Special, 0, 0, "", &Impl::quoteName},
    {"IIF", "", FunctionForm::Special, 0, 0, "", &Impl::iif},
    {"CONCAT", "", FunctionForm::Special, 0, 0, "", &Impl::concat},
    {"SCOPE_IDENTITY", "", FunctionForm::Special, 0, 0, "", &Impl::lastIdentity},
    {"IDENT_CURRENT", "", FunctionForm::Special, 0, 0, "", &Impl::lastIdentity},
    {"USER_NAME", "", FunctionForm::Special, 0, 0, "", &Impl::userName},
    {"SUSER_SNAME", "", FunctionForm::Special, 0, 0, "", &Impl::userName},
    {"SUSER_NAME", "", FunctionForm::Special, 0, 0, "", &Impl::userName},
});

//! nchar, nvarchar and ntext keep two bytes a character.
bool isUnicodeText(const TypeName& type) {
    // The String-class test comes first, so a type name starting with 'n' counts only when its
    // type is a string type.
    return typeClass(type) == TypeClass::String && !type.name.empty() && type.name[0] == 'n';
}

//! COLUMNPROPERTY properties answered from the engine's column catalog (no column is
//! computed: the engine has no computed columns).
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kColumnProperties = {{
    {"ISCOMPUTED", "0"},
    {"ISIDENTITY", "is_identity"},
    {"ALLOWSNULL", "nullable"},
}};

//! OBJECTPROPERTY properties answered from the object's type code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kObjectProperties = {{
    {"ISUSERTABLE", "'U'"},
    {"ISTABLE", "'U'"},
    {"ISVIEW", "'V'"},
    {"ISPROCEDURE", "'P'"},
    {"ISSCALARFUNCTION", "'FN'"},
    {"ISPRIMARYKEY", "'PK'"},
    {"ISUNIQUECNST", "'UQ'"},
}};

// Parses a result spec such as "varchar(8000)" into name "varchar" and length 8000; std::stoi
// stops at the closing parenthesis. Text with no parenthesis becomes the whole name and keeps the
// default length. The result goes through normalizedType.
TypeName typeFromText(std::string_view text) {
    TypeName type;
    size_t paren = text.find('(');
    type.name = std::string(text.substr(0, paren));
    if (paren != std::string_view::npos)
        type.length = std::stoi(std::string(text.substr(paren + 1)));
    return normalizedType(type);
}

} // namespace

// A linear scan with an exact comparison, so the caller must pass the name already in upper case.
// The pointer refers into the static table and stays valid; an unknown name yields nullptr.
const FunctionFact* findFunction(const std::string& upperName) {
    for (const FunctionFact& fact : kFunctions)
        if (fact.name == upperName)
            return &fact;
    return nullptr;
}

Sql Translator::Impl::function(const Expr& e, Scope& scope) {
    // A qualified call such as dbo.LEN(x) is always treated as a user function, even when its last
    // part matches a built-in name.
    if (!e.qualifier.empty())
        return userFunction(e, scope);
    const std::string& name = e.text;
    const FunctionFact* fact = findFunction(name);
    if (!fact)
        throw makeError(195, "'" + name + "' is not a recognized built-in function name.",
                        e.pos.line, e.pos.column);
    int count = static_cast<int>(e.args.size());
    // Special facts carry bounds of 0 to 0, so they skip this check; their emitters validate their
    // own argument counts. For example, COALESCE accepts 2 to 100 arguments here.
    if (fact->form != FunctionForm::Special && (count < fact->minArgs || count > fact->maxArgs))
        throw makeError(174,
                        "The " + lowerAscii(name) + " function requires " +
                            std::to_string(fact->minArgs) + " argument(s).",
                        e.pos.line, e.pos.column);
    // The emitter wins over the form. DATALENGTH, GETDATE and CURRENT_TIMESTAMP are Runtime facts
    // but go to their emitters, and every Special fact has an emitter.
    if (fact->emit)
        return (this->*fact->emit)(e, scope);
    switch (fact->form) {
    case FunctionForm::Aggregate:
        return aggregate(e, *fact, scope);
    case FunctionForm::DatePart:
        return datePartFunction(e, *fact, scope);
    case FunctionForm::Runtime:
    case FunctionForm::Native:
    case FunctionForm::Special:
        break;
    }
    // Runtime and Native facts end up here. Each argument is translated in order in the same
    // scope, and the call is built from sqliteName; for example, LEFT(x, 3) becomes
    // "tsql_left(<x>, 3)" and is typed as x.
    std::vector<Sql> args;
    for (const ExprPtr& arg : e.args)
        args.push_back(expr(*arg, scope));
    std::string sql = std::string(fact->sqliteName) + "(";
    for (size_t i = 0; i < args.size(); ++i)
        sql += (i ? ", " : "") + args[i].text;
    sql += ")";
    return {sql, resultType(*fact, args)};
}

// Strings and binaries pass a bytes-per-character factor to the runtime: 2 for n-types and 1
// otherwise, and an untyped NULL also gets 1. Any other type has a fixed storage size, taken from
// columnInfo and emitted as a constant. The CASE keeps a NULL input NULL.
Sql Translator::Impl::dataLength(const Expr& e, Scope& scope) {
    Sql value = expr(*e.args[0], scope);
    TypeClass cls = typeClass(value.type);
    if (cls == TypeClass::String || cls == TypeClass::Binary || cls == TypeClass::Null)
        return {"tsql_datalength(" + value.text + (isUnicodeText(value.type) ? ", 2)" : ", 1)"),
                makeType("int")};
    return {"(CASE WHEN (" + value.text + ") IS NULL THEN NULL ELSE " +
                std::to_string(columnInfo("", value.type, true).size) + " END)",
            makeType("int")};
}

// Only the no-argument form is handled. The name of the database owning defaultSchema is fixed
// into the SQL as a literal at translation time, and the result is marked not nullable.
Sql Translator::Impl::databaseName(const Expr& e, Scope&) {
    if (!e.args.empty())
        throw unsupported("DB_NAME(id)", e.pos.line, e.pos.column);
    return {quoteLiteral(host.databaseOf(defaultSchema)), makeType("nvarchar", 128), false};
}

// SCOPE_IDENTITY and IDENT_CURRENT both read the @@IDENTITY parameter, and any arguments are
// ignored. Because parameter reuses the slot for a repeated name, every use in a statement binds
// the same value.
Sql Translator::Impl::lastIdentity(const Expr&, Scope&) {
    return {parameter("@@IDENTITY"), makeType("bigint")};
}

// Stored definitions call the runtime clock each time they run. Ad-hoc statements instead read one
// shared statement-time parameter, so every GETDATE in the statement sees the same value.
Sql Translator::Impl::currentTime(const Expr&, Scope&) {
    if (storedDefinition)
        return {"tsql_getdate()", makeType("datetime"), false};
    return {parameter(kStatementTimeParameter), makeType("datetime"), false};
}

// A constant: every user-name function reports 'dbo', whatever arguments it is given.
Sql Translator::Impl::userName(const Expr&, Scope&) {
    return {"'dbo'", makeType("nvarchar", 128), false};
}

// "arg" takes the first argument's type, or int when there are no arguments. "dominant" folds
// dominantType over all the arguments, starting from a default TypeName. Any other spec is parsed
// as a type name with an optional length.
TypeName Translator::Impl::resultType(const FunctionFact& fact, const std::vector<Sql>& args) {
    if (fact.result == "arg")
        return args.empty() ? makeType("int") : args[0].type;
    if (fact.result == "dominant") {
        TypeName type;
        for (const Sql& arg : args)
            type = dominantType(type, arg.type);
        return type;
    }
    return typeFromText(fact.result);
}

// QUOTENAME('a]b') becomes '[' || replace(x, ']', ']]') || ']', which gives [a]]b]. A quote
// argument of " or ' uses that mark on both sides and doubles it inside. A quote of [ or ] keeps
// brackets, and any other literal mark yields NULL. The result is nvarchar(258).
Sql Translator::Impl::quoteName(const Expr& e, Scope& scope) {
    if (e.args.empty() || e.args.size() > 2)
        throw makeError(174, "The quotename function requires 1 to 2 arguments.", e.pos.line,
                        e.pos.column);
    std::string open = "[", close = "]";
    if (e.args.size() == 2) {
        if (e.args[1]->kind != ExprKind::String)
            throw unsupported("QUOTENAME with a computed quote character", e.pos.line,
                              e.pos.column);
        const std::string& mark = e.args[1]->text;
        if (mark == "\"" || mark == "'")
            open = close = mark;
        else if (mark != "[" && mark != "]")
            return {"NULL", makeType("nvarchar", 258)};
    }
    // The argument is converted to text first, so that replace and || act on a string.
    Sql value = toText(expr(*e.args[0], scope));
    std::string quotedClose = quoteLiteral(close);
    return {"(" + quoteLiteral(open) + " || replace(" + value.text + ", " + quotedClose + ", " +
                quoteLiteral(close + close) + ") || " + quotedClose + ")",
            makeType("nvarchar", 258)};
}

// Both branches are converted to their dominant type, so the CASE has one result type. The first
// argument is translated as a condition rather than as a value.
Sql Translator::Impl::iif(const Expr& e, Scope& scope) {
    if (e.args.size() != 3)
        throw makeError(174, "The iif function requires 3 arguments.", e.pos.line, e.pos.column);
    Sql whenTrue = expr(*e.args[1], scope);
    Sql whenFalse = expr(*e.args[2], scope);
    TypeName type = dominantType(whenTrue.type, whenFalse.type);
    return {"CASE WHEN " + condition(*e.args[0], scope) + " THEN " + resultAs(whenTrue, type).text +
                " ELSE " + resultAs(whenFalse, type).text + " END",
            type};
}

// Each argument is wrapped in coalesce(x, ''), so a NULL argument adds nothing and the result is
// never NULL. The length is the sum of the argument lengths; for example, varchar(10) and
// nvarchar(20) give nvarchar(30).
Sql Translator::Impl::concat(const Expr& e, Scope& scope) {
    if (e.args.size() < 2)
        throw makeError(189, "The concat function requires 2 to 254 arguments.", e.pos.line,
                        e.pos.column);
    std::string sql;
    int length = 0;
    for (const ExprPtr& argument : e.args) {
        Sql text = toText(expr(*argument, scope));
        // Once any argument has no length (-1), the total stays -1. A total over 4000 is also
        // turned into -1 below.
        length = (length < 0 || text.type.length < 0) ? -1 : length + text.type.length;
        sql += (sql.empty() ? "(" : " || ") + std::string("coalesce(") + text.text + ", '')";
    }
    return {sql + ")", makeType("nvarchar", length > 4000 ? -1 : length), false};
}

// function has already checked for at least one argument, so args[0] exists. Only COUNT and
// COUNT_BIG accept *, and for them DISTINCT is dropped.
Sql Translator::Impl::aggregate(const Expr& e, const FunctionFact& fact, Scope& scope) {
    std::string distinct = e.distinct ? "DISTINCT " : "";
    if (e.args[0]->kind == ExprKind::Star) {
        if (e.text != "COUNT" && e.text != "COUNT_BIG")
            throw incorrectSyntaxNear("*", e.pos.line, e.pos.column);
        Sql sql{"count(*)", typeFromText(fact.result), false};
        sql.aggregate = true;
        return sql;
    }
    Sql arg = expr(*e.args[0], scope);
    TypeName type = fact.result == "arg" ? arg.type : typeFromText(fact.result);
    std::string text = std::string(fact.sqliteName) + "(" + distinct + arg.text + ")";
    // SQLite's avg returns a floating value, so an integer average is cast back to INTEGER.
    if (e.text == "AVG" && typeClass(arg.type) == TypeClass::Integer)
        text = "CAST(" + text + " AS INTEGER)";
    // The SUM of a bigint stays bigint, while other integer sums are typed int. COUNT is the only
    // non-nullable result, because the other aggregates give NULL over an empty group.
    if (e.text == "SUM" && typeClass(arg.type) == TypeClass::Integer)
        type = arg.type.name == "bigint" ? arg.type : makeType("int");
    Sql sql{text, type, e.text != "COUNT" && e.text != "COUNT_BIG"};
    sql.aggregate = true;
    return sql;
}

// YEAR, MONTH and DAY become tsql_datepart with their sqliteName as the part; for example, YEAR(d)
// becomes tsql_datepart('year', d). The other functions need an unqualified bare word as the first
// argument, which is passed as a lower-case literal.
Sql Translator::Impl::datePartFunction(const Expr& e, const FunctionFact& fact, Scope& scope) {
    std::string sql = std::string(fact.sqliteName) + "(";
    size_t first = 0;
    if (fact.name == "YEAR" || fact.name == "MONTH" || fact.name == "DAY") {
        sql = "tsql_datepart('" + std::string(fact.sqliteName) + "', ";
    } else {
        const Expr& part = *e.args[0];
        if (part.kind != ExprKind::Column || !part.qualifier.empty())
            throw makeError(1023, "Invalid parameter 1 specified for " + lowerAscii(e.text) + ".",
                            e.pos.line, e.pos.column);
        sql += quoteLiteral(lowerAscii(part.text)) + ", ";
        first = 1;
    }
    TypeName dateType = makeType("datetime");
    for (size_t i = first; i < e.args.size(); ++i) {
        Sql arg = expr(*e.args[i], scope);
        // The second argument of DATEADD is the amount, not a date, so it is neither converted nor
        // used for the type. String literals in date positions become datetime.
        bool dateArgument = !(fact.name == "DATEADD" && i == 1);
        if (dateArgument && arg.isStringLiteral)
            arg = convert(arg, makeType("datetime"), Conversion::Implicit, nullptr);
        // dateType ends up as the type of the last date argument, and only DATEADD uses it.
        if (dateArgument)
            dateType = arg.type;
        sql += (i > first ? ", " : "") + arg.text;
    }
    sql += ")";
    if (fact.name == "DATEADD")
        return dateAddResult(sql, dateType);
    return {sql, typeFromText(fact.result)};
}

// A date-class input is wrapped in tsql_date and smalldatetime in tsql_smalldatetime, and each
// keeps its type. Any other input type yields datetime.
Sql Translator::Impl::dateAddResult(const std::string& sql, const TypeName& dateType) {
    if (typeClass(dateType) == TypeClass::Date)
        return {"tsql_date(" + sql + ")", dateType};
    if (dateType.name == "smalldatetime")
        return {"tsql_smalldatetime(" + sql + ")", dateType};
    return {sql, makeType("datetime")};
}

// When the first argument is an untyped NULL, the replacement is returned unchanged with its own
// type.
Sql Translator::Impl::isNull(const Expr& e, Scope& scope) {
    if (e.args.size() != 2)
        throw makeError(174, "The isnull function requires 2 argument(s).", e.pos.line,
                        e.pos.column);
    Sql value = expr(*e.args[0], scope);
    Sql replacement = expr(*e.args[1], scope);
    if (typeClass(value.type) == TypeClass::Null)
        return replacement;
    // The result has the first argument's type: a longer replacement text is cut to its
    // length, a number rounded to its scale, a datetime cut to its date. An integer
    // stands for itself as a float or a decimal and is left as it is.
    TypeClass from = typeClass(replacement.type), to = typeClass(value.type);
    // For example, ISNULL(floatCol, 0) leaves the 0 unconverted. Other differing types get an
    // explicit conversion to the first argument's type, and the nullability comes from the
    // replacement.
    bool exactAlready = (from == TypeClass::Integer || from == TypeClass::Bit) &&
                        (to == TypeClass::Float || to == TypeClass::Decimal);
    if (!exactAlready && !(replacement.type == value.type))
        replacement = convert(replacement, value.type, Conversion::Explicit, nullptr);
    return {"coalesce(" + value.text + ", " + replacement.text + ")", value.type,
            replacement.nullable};
}

// A non-literal argument is resolved at run time via _tsql_object_name in the default schema. A
// literal is split at translation time, and only its object part is matched against name.
Sql Translator::Impl::objectId(const Expr& e, Scope& scope) {
    if (e.args.empty() || e.args[0]->kind != ExprKind::String) {
        if (!e.args.empty()) {
            Sql name = expr(*e.args[0], scope);
            return {"(SELECT id FROM " + quoteIdentifier(defaultSchema) +
                        "._tsql_objects WHERE name = _tsql_object_name(" + name.text +
                        ") ORDER BY parent IS NOT NULL LIMIT 1)",
                    makeType("int")};
        }
        throw makeError(174, "The object_id function requires 1 argument(s).", e.pos.line,
                        e.pos.column);
    }
    ObjectName name = splitObjectName(e.args[0]->text);
    // The database part selects the schema through the host; an unknown database makes the whole
    // call NULL.
    std::optional<std::string> schema =
        name.database.empty() ? defaultSchema : host.schemaOf(name.database);
    if (!schema)
        return {"NULL", makeType("int")};
    // Sorting on "parent IS NOT NULL" puts rows without a parent first (false before true), so a
    // top-level object wins over a child object with the same name.
    return {"(SELECT id FROM " + quoteIdentifier(*schema) + "._tsql_objects WHERE name = " +
                quoteLiteral(name.object) + " ORDER BY parent IS NOT NULL LIMIT 1)",
            makeType("int")};
}

// Brackets are removed and dots inside them are kept; for example, "[my.db].dbo.t" gives database
// my.db, schema dbo and object t. Only the last three parts are used, and "t" alone sets only the
// object.
ObjectName Translator::Impl::splitObjectName(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    bool bracket = false;
    for (char c : text) {
        if (c == '[' && !bracket) {
            bracket = true;
        } else if (c == ']' && bracket) {
            bracket = false;
        } else if (c == '.' && !bracket) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    ObjectName name;
    name.object = parts.back();
    if (parts.size() >= 2)
        name.schema = parts[parts.size() - 2];
    if (parts.size() >= 3)
        name.database = parts[parts.size() - 3];
    return name;
}

// The property must be a string literal, and it is compared in upper case. The generated
// comparison yields 1 or 0, or NULL when no object has that id. ISTABLE and ISUSERTABLE test the
// same code.
Sql Translator::Impl::objectProperty(const Expr& e, Scope& scope) {
    if (e.args.size() != 2 || e.args[1]->kind != ExprKind::String)
        throw unsupported("OBJECTPROPERTY with a computed property", e.pos.line, e.pos.column);
    Sql id = expr(*e.args[0], scope);
    std::string property = asciiUpper(e.args[1]->text);
    for (const auto& [name, type] : kObjectProperties)
        if (name == property)
            return {"(SELECT type = " + std::string(type) + " FROM " +
                        quoteIdentifier(defaultSchema) + "._tsql_objects WHERE id = " + id.text +
                        ")",
                    makeType("int")};
    throw unsupported("OBJECTPROPERTY '" + e.args[1]->text + "'", e.pos.line, e.pos.column);
}

// The property must be a literal, while the object id and the column name can be any expressions.
// ISCOMPUTED yields 0 for every existing column, and every property yields NULL when no column row
// matches.
Sql Translator::Impl::columnProperty(const Expr& e, Scope& scope) {
    if (e.args.size() != 3 || e.args[2]->kind != ExprKind::String)
        throw unsupported("COLUMNPROPERTY with a computed property", e.pos.line, e.pos.column);
    Sql id = expr(*e.args[0], scope);
    Sql column = expr(*e.args[1], scope);
    std::string property = asciiUpper(e.args[2]->text);
    for (const auto& [name, value] : kColumnProperties)
        if (name == property)
            return {"(SELECT " + std::string(value) + " FROM " + quoteIdentifier(defaultSchema) +
                        "._tsql_columns WHERE object_id = " + id.text +
                        " AND name = " + column.text + ")",
                    makeType("int")};
    throw unsupported("COLUMNPROPERTY '" + e.args[2]->text + "'", e.pos.line, e.pos.column);
}

Sql Translator::Impl::userFunction(const Expr& e, Scope& scope) {
    ObjectName name;
    name.object = e.text;
    // The second-to-last qualifier names the database, which schemaFor maps to a SQLite schema;
    // the last qualifier is used only in the error message.
    if (e.qualifier.size() >= 2)
        name.database = e.qualifier[e.qualifier.size() - 2];
    std::string schema = schemaFor(name);
    auto signature = host.scalarFunction(schema, e.text);
    if (!signature)
        throw makeError(4121,
                        "Cannot find either column \"" + e.qualifier.back() +
                            "\" or the user-defined function or aggregate \"" +
                            columnText(e.qualifier, e.text) + "\", or the name is ambiguous.",
                        e.pos.line, e.pos.column);
    // Too few arguments give error 313 and too many give 8144. There are no optional parameters:
    // the counts must match exactly.
    if (e.args.size() != signature->parameters.size())
        throw makeError(e.args.size() < signature->parameters.size() ? 313 : 8144,
                        e.args.size() < signature->parameters.size()
                            ? "An insufficient number of arguments were supplied for the "
                              "procedure or function " +
                                  columnText(e.qualifier, e.text) + "."
                            : "Procedure or function " + e.text +
                                  " has too many arguments specified.",
                        e.pos.line, e.pos.column);
    std::string sql = signature->sqliteName + "(";
    for (size_t i = 0; i < e.args.size(); ++i) {
        // Each argument is converted to its parameter's type with assignment rules before it is
        // passed.
        Sql arg =
            convert(expr(*e.args[i], scope), signature->parameters[i], Conversion::Assign, nullptr);
        sql += (i ? ", " : "") + arg.text;
    }
    return {sql + ")", signature->returns};
}

} // namespace tsql
