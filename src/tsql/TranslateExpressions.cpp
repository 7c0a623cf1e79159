/*
 * Turns parsed T-SQL expressions into SQLite expression text, each result carried as an Sql value
 * holding the text, its T-SQL type, nullability and literal flags. expr dispatches on the
 * expression kind. condition and predicate produce boolean text for filters. convert is the single
 * place where a value changes type, mostly by calling `tsql_*` runtime functions. comparable and
 * arithmetic choose the operand types and insert conversions before operators are emitted. Column
 * names are resolved through a chain of Scope objects from the innermost outward. Comparisons on
 * string operands get the runtime collation appended.
 */
#include "TranslatorImpl.h"

#include "Lexer.h"
#include "Sqlite.h"
#include "Types.h"
#include "runtime/Runtime.h"
#include "runtime/Strings.h"

#include <charconv>
#include <optional>

namespace tsql {

namespace {

// Appended to comparisons on string operands, so SQLite compares them with the runtime collation.
const std::string kCollate = std::string(" COLLATE ") + runtime::kCollation;

// Trims spaces, drops one leading '+', and requires from_chars to consume the whole rest. An empty
// or all-space text gives 0. Examples: " +42 " gives 42, while "4.2" and values beyond long long
// give nullopt.
std::optional<long long> parseInteger(const std::string& text) {
    size_t begin = text.find_first_not_of(' ');
    size_t end = text.find_last_not_of(' ');
    if (begin == std::string::npos)
        return 0;
    std::string trimmed = text.substr(begin, end - begin + 1);
    if (!trimmed.empty() && trimmed[0] == '+')
        trimmed.erase(0, 1);
    long long value = 0;
    auto [ptr, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (ec != std::errc() || ptr != trimmed.data() + trimmed.size())
        return std::nullopt;
    return value;
}

} // namespace

Error Translator::Impl::undeclaredVariable(const std::string& name, Position pos) {
    return makeError(137, "Must declare the scalar variable \"" + name + "\".", pos.line,
                     pos.column);
}

// Only the last part of the qualifier is compared, and an alias hides the table name. Example:
// with `FROM t AS x`, `x.c` binds but `t.c` does not.
bool Translator::Impl::matchesQualifier(const Source& source,
                                        const std::vector<std::string>& qualifier) {
    const std::string& last = qualifier.back();
    if (!source.alias.empty())
        return sameName(source.alias, last);
    return sameName(source.name, last);
}

// Scopes are searched from innermost to outer, and the first scope holding a match wins, so inner
// sources shadow outer ones. Within one scope, a second matching column in any source raises error
// 209. The result is alias-qualified and marked as a column.
Sql Translator::Impl::column(const Expr& e, Scope& scope) {
    for (Scope* current = &scope; current; current = current->outer) {
        const Source* foundSource = nullptr;
        const OutputColumn* foundColumn = nullptr;
        for (const Source& source : current->sources) {
            if (!e.qualifier.empty() && !matchesQualifier(source, e.qualifier))
                continue;
            for (const OutputColumn& col : source.columns) {
                if (!sameName(col.name, e.text))
                    continue;
                if (foundColumn)
                    throw makeError(209, "Ambiguous column name '" + e.text + "'.", e.pos.line,
                                    e.pos.column);
                foundSource = &source;
                foundColumn = &col;
            }
        }
        if (foundColumn) {
            Sql sql;
            sql.text =
                quoteIdentifier(foundSource->sqlAlias) + "." + quoteIdentifier(foundColumn->name);
            sql.type = foundColumn->type;
            sql.nullable = foundColumn->nullable;
            sql.isColumn = true;
            return sql;
        }
    }
    // A bare CURRENT_TIMESTAMP is treated as the function only when no column with that name was
    // found.
    if (e.qualifier.empty() && sameName(e.text, "CURRENT_TIMESTAMP"))
        return currentTime(e, scope);
    // A qualifier that matches no source in any scope raises error 4104. Otherwise the name itself
    // is unknown and raises invalid column at the expression's position.
    if (!e.qualifier.empty() && !qualifierBound(e.qualifier, scope))
        throw makeError(4104,
                        "The multi-part identifier \"" + columnText(e.qualifier, e.text) +
                            "\" could not be bound.",
                        e.pos.line, e.pos.column);
    Error error = invalidColumn(e.text);
    return throwAt(error, e.pos);
}

// Rethrows the error at a new position, keeping its number, level, state and message. The Sql
// return type lets callers use it in value-returning positions.
[[noreturn]] Sql Translator::Impl::throwAt(const Error& error, Position pos) {
    throw Error(error.number(), error.level(), error.state(), pos.line, error.what(), pos.column);
}

bool Translator::Impl::qualifierBound(const std::vector<std::string>& qualifier, Scope& scope) {
    for (Scope* current = &scope; current; current = current->outer)
        for (const Source& source : current->sources)
            if (matchesQualifier(source, qualifier))
                return true;
    return false;
}

// A slotted literal's text becomes the parameter "#slot", but its type is still derived from the
// literal text. An integer that fits in 32 bits is int, otherwise bigint. One that does not parse
// as long long becomes decimal(38,0) with ".0" appended.
Sql Translator::Impl::literalNumber(const Expr& e) {
    Sql sql;
    sql.text = e.slot >= 0 ? parameter("#" + std::to_string(e.slot)) : e.text;
    sql.slotted = e.slot >= 0;
    sql.nullable = false;
    if (e.kind == ExprKind::Integer) {
        auto value = parseInteger(e.text);
        if (!value) {
            sql.type = makeType("decimal", 0, 38, 0);
            sql.text = e.text + ".0";
        } else {
            sql.type = *value >= -2147483648LL && *value <= 2147483647LL ? makeType("int")
                                                                         : makeType("bigint");
        }
    } else if (e.kind == ExprKind::Decimal) {
        // Precision counts the characters except the point and a leading '-', and scale counts the
        // digits after the point. Example: "-12.345" gives 7 - 1 - 1 = 5 and scale 3, so
        // decimal(5,3). "5." becomes "5.0", ".5" becomes "0.5" and "-.5" becomes "-0.5".
        size_t point = e.text.find('.');
        int scale = static_cast<int>(e.text.size() - point - 1);
        int digits = static_cast<int>(e.text.size()) - 1 - (e.text[0] == '-' ? 1 : 0);
        sql.type = makeType("decimal", 0, std::max(digits, 1), scale);
        if (point == e.text.size() - 1)
            sql.text += "0";
        if (sql.text[0] == '.' || (sql.text[0] == '-' && sql.text[1] == '.'))
            sql.text.insert(sql.text[0] == '-' ? 1 : 0, "0");
    } else {
        sql.type = makeType("float");
    }
    return sql;
}

// The length counts characters with a minimum of 1, so '' types as varchar(1), and an N prefix
// gives nvarchar. The raw text is kept so later steps can fold or inspect the literal.
Sql Translator::Impl::stringLiteral(const Expr& e) {
    Sql sql;
    sql.text = e.slot >= 0 ? parameter("#" + std::to_string(e.slot)) : quoteLiteral(e.text);
    sql.slotted = e.slot >= 0;
    int length = std::max(1, static_cast<int>(runtime::characterCount(e.text)));
    sql.type = makeType(e.national ? "nvarchar" : "varchar", length);
    sql.nullable = false;
    sql.isStringLiteral = true;
    sql.literal = e.text;
    return sql;
}

// Some system variables map to parameters with fixed types, and @@VERSION and @@SERVERNAME become
// constants. Any other name must have a type from the host, or error 137 is raised.
Sql Translator::Impl::variable(const Expr& e) {
    const std::string& name = e.text;
    if (name == "@@IDENTITY")
        return {parameter(name), makeType("bigint")};
    if (name == "@@ROWCOUNT" || name == "@@FETCH_STATUS" || name == "@@TRANCOUNT" ||
        name == "@@ERROR" || name == "@@SPID")
        return {parameter(name), makeType("int"), false};
    if (name == "@@VERSION")
        return {quoteLiteral("Turnike embedded T-SQL engine on SQLite " +
                             std::string(sqlite3_libversion())),
                makeType("nvarchar", 300), false};
    if (name == "@@SERVERNAME")
        return {"'EMBEDDED'", makeType("nvarchar", 128), false};
    auto type = host.variableType(name);
    if (!type)
        throw undeclaredVariable(name, e.pos);
    return {parameter(name), *type};
}

Sql Translator::Impl::expr(const Expr& e, Scope& scope) {
    switch (e.kind) {
    case ExprKind::Null:
        return {"NULL", TypeName{}};
    case ExprKind::Integer:
    case ExprKind::Decimal:
    case ExprKind::Float:
        return literalNumber(e);
    case ExprKind::String:
        return stringLiteral(e);
    // An odd number of hex digits is padded with a trailing '0' to form a valid blob literal, and
    // the length is half the digit count rounded up. Example: "ABC" gives X'ABC0' typed
    // varbinary(2).
    case ExprKind::Binary:
        return {"X'" + e.text + (e.text.size() % 2 ? "0'" : "'"),
                makeType("varbinary", static_cast<int>(e.text.size() + 1) / 2), false};
    case ExprKind::Column:
        return column(e, scope);
    case ExprKind::Star:
        // A bare * in value position is a syntax error.
        throw incorrectSyntaxNear("*", e.pos.line, e.pos.column);
    case ExprKind::Variable:
        return variable(e);
    case ExprKind::Unary:
        return unary(e, scope);
    case ExprKind::Binary_:
        return binary(e, scope);
    case ExprKind::Function:
        return function(e, scope);
    case ExprKind::Cast:
        return cast(e, scope);
    case ExprKind::Case:
        return caseExpr(e, scope);
    case ExprKind::Subquery:
        return scalarSubquery(e, scope);
    case ExprKind::Exists:
    case ExprKind::InList:
    case ExprKind::InSubquery:
    case ExprKind::Between:
    case ExprKind::Like:
    case ExprKind::IsNull:
        // Predicates used as values are emitted as their boolean text and typed as non-nullable
        // bit.
        return {predicate(e, scope), makeType("bit"), false};
    }
    throw unsupported("expression", e.pos.line, e.pos.column);
}

// AND and OR recurse with the same truth context, so a Filter context still reaches IN predicates
// nested inside them. Each level is parenthesized to keep the original grouping.
std::string Translator::Impl::condition(const Expr& e, Scope& scope, Truth truth) {
    if (e.kind == ExprKind::Binary_ && (e.text == "AND" || e.text == "OR"))
        return "(" + condition(*e.args[0], scope, truth) + " " + e.text + " " +
               condition(*e.args[1], scope, truth) + ")";
    if (e.kind == ExprKind::Unary && e.text == "NOT")
        return "(NOT " + condition(*e.args[0], scope) + ")";
    return predicate(e, scope, truth);
}

// A pattern is equivalent to equality only when it is an unslotted literal with no %, _ or [ and
// no trailing space. Example: 'abc' qualifies, while 'ab%' and 'abc ' do not.
bool Translator::Impl::matchesOnlyItself(const Sql& pattern) {
    return pattern.isStringLiteral && !pattern.slotted &&
           pattern.literal.find_first_of("%_[") == std::string::npos &&
           (pattern.literal.empty() || pattern.literal.back() != ' ');
}

std::string Translator::Impl::predicate(const Expr& e, Scope& scope, Truth truth) {
    switch (e.kind) {
    case ExprKind::Exists:
        return "EXISTS (" + subquerySql(*e.subquery, scope).first + ")";
    case ExprKind::IsNull:
        return "(" + expr(*e.args[0], scope).text + (e.negated ? " IS NOT NULL)" : " IS NULL)");
    case ExprKind::Like: {
        // Both operands are forced to text. A self-matching pattern with no ESCAPE argument
        // becomes a collated equality, and anything else calls tsql_like, passing the ESCAPE
        // expression as a third argument when present.
        Sql value = toText(expr(*e.args[0], scope));
        Sql pattern = toText(expr(*e.args[1], scope));
        if (e.args.size() == 2 && matchesOnlyItself(pattern))
            return std::string(e.negated ? "(NOT " : "(") + value.text + " = " + pattern.text +
                   kCollate + ")";
        std::string call = "tsql_like(" + value.text + ", " + pattern.text;
        if (e.args.size() > 2)
            call += ", " + expr(*e.args[2], scope).text;
        call += ")";
        return e.negated ? "(NOT " + call + ")" : call;
    }
    case ExprKind::Between: {
        Sql value = expr(*e.args[0], scope);
        // Each bound is made comparable with the value separately. The emitted value text and the
        // collation choice come from the pairing with the low bound.
        auto [low, lowValue] = comparable(value, expr(*e.args[1], scope));
        auto [high, highValue] = comparable(value, expr(*e.args[2], scope));
        std::string collate = isStringClass(typeClass(low.type)) ? kCollate : "";
        return "(" + low.text + collate + (e.negated ? " NOT" : "") + " BETWEEN " + lowValue.text +
               " AND " + highValue.text + ")";
    }
    // Each item is made comparable with the original value. The left side keeps the conversion
    // from the last item, and with no items it stays the unconverted value.
    case ExprKind::InList: {
        Sql value = expr(*e.args[0], scope);
        std::string list;
        Sql left = value;
        for (size_t i = 1; i < e.args.size(); ++i) {
            auto [l, item] = comparable(value, expr(*e.args[i], scope));
            left = l;
            list += (i > 1 ? ", " : "") + item.text;
        }
        std::string collate = isStringClass(typeClass(left.type)) ? kCollate : "";
        return "(" + left.text + collate + (e.negated ? " NOT IN (" : " IN (") + list + "))";
    }
    // In filter context, a plain non-negated IN subquery becomes an EXISTS semi-join. Otherwise
    // the subquery must return exactly one column, or error 116 is raised.
    case ExprKind::InSubquery: {
        if (truth == Truth::Filter && !e.negated && isSemiJoin(e))
            return semiJoin(e, scope);
        Sql value = expr(*e.args[0], scope);
        auto [sql, columns] = subquerySql(*e.subquery, scope);
        if (columns.size() != 1)
            throw makeError(116,
                            "Only one expression can be specified in the select list when "
                            "the subquery is not introduced with EXISTS.",
                            e.pos.line, e.pos.column);
        std::string collate = isStringClass(typeClass(value.type)) ? kCollate : "";
        return "(" + value.text + collate + (e.negated ? " NOT IN (" : " IN (") + sql + "))";
    }
    case ExprKind::Binary_:
        if (isComparison(e.text))
            return comparison(e, scope);
        if (e.text == "AND" || e.text == "OR")
            return condition(e, scope, truth);
        break;
    case ExprKind::Unary:
        if (e.text == "NOT")
            return condition(e, scope);
        break;
    default:
        break;
    }
    // Any other expression used where a predicate is needed is a syntax error near its text.
    throw incorrectSyntaxNear(e.text.empty() ? "expression" : e.text, e.pos.line, e.pos.column);
}

// The semi-join rewrite is allowed only for a single-item SELECT with a FROM and no DISTINCT, TOP,
// UNION, GROUP BY, HAVING or ORDER BY. Neither that item nor the left operand may possibly
// aggregate.
bool Translator::Impl::isSemiJoin(const Expr& e) {
    const Select& s = *e.subquery;
    return !s.distinct && !s.top && !s.unionNext && s.groupBy.empty() && !s.having &&
           s.orderBy.empty() && !s.from.empty() && s.items.size() == 1 &&
           s.items[0].expr->kind != ExprKind::Star && !mayAggregate(*s.items[0].expr) &&
           !mayAggregate(*e.args[0]);
}

// This check is deliberately over-inclusive. Any subquery counts as aggregating, as does an
// unqualified function the registry lists as an aggregate, at any depth; null arguments are
// skipped.
bool Translator::Impl::mayAggregate(const Expr& e) {
    if (e.subquery)
        return true;
    if (e.kind == ExprKind::Function && e.qualifier.empty()) {
        const FunctionFact* fact = findFunction(e.text);
        if (fact && fact->form == FunctionForm::Aggregate)
            return true;
    }
    for (const ExprPtr& arg : e.args)
        if (arg && mayAggregate(*arg))
            return true;
    return false;
}

// Produces `EXISTS (SELECT 1 FROM ... WHERE [filter AND] (value = item))`. The value is translated
// in the outer scope, and the inner scope links outward so the subquery can correlate. The counter
// makes each semi-join's hidden alias prefix unique, for example `_in1_` and then `_in2_`.
std::string Translator::Impl::semiJoin(const Expr& e, Scope& scope) {
    Sql value = expr(*e.args[0], scope);
    const Select& select = *e.subquery;
    Scope inner;
    inner.outer = &scope;
    std::string hiddenPrefix = "_in" + std::to_string(++semiJoinCounter) + "_";
    std::string sql = "EXISTS (SELECT 1 FROM " + fromClause(select.from, inner, hiddenPrefix);
    Sql item = expr(*select.items[0].expr, inner);
    sql += " WHERE ";
    if (select.where)
        sql += condition(*select.where, inner, Truth::Filter) + " AND ";
    std::string collate = isStringClass(typeClass(value.type)) ? kCollate : "";
    return sql + "(" + value.text + collate + " = " + item.text + "))";
}

bool Translator::Impl::isComparison(const std::string& op) {
    return op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

// Operands are left alone when either is NULL or both share a class. Otherwise only the string
// side is converted to the dominant type. If neither side is a string but a date or datetime is
// involved, both are converted to datetime, and other numeric mixes pass through unchanged.
std::pair<Sql, Sql> Translator::Impl::comparable(Sql a, Sql b) {
    TypeClass ca = typeClass(a.type), cb = typeClass(b.type);
    if (ca == TypeClass::Null || cb == TypeClass::Null || ca == cb)
        return {a, b};
    TypeName target = dominantType(a.type, b.type);
    if (isStringClass(ca))
        a = convert(a, target, Conversion::Implicit, nullptr);
    else if (isStringClass(cb))
        b = convert(b, target, Conversion::Implicit, nullptr);
    else if (ca == TypeClass::Date || cb == TypeClass::Date || ca == TypeClass::DateTime ||
             cb == TypeClass::DateTime) {
        a = convert(a, makeType("datetime"), Conversion::Implicit, nullptr);
        b = convert(b, makeType("datetime"), Conversion::Implicit, nullptr);
    }
    return {a, b};
}

std::string Translator::Impl::comparison(const Expr& e, Scope& scope) {
    auto [a, b] = comparable(expr(*e.args[0], scope), expr(*e.args[1], scope));
    std::string collate =
        isStringClass(typeClass(a.type)) || isStringClass(typeClass(b.type)) ? kCollate : "";
    // The collation is appended after the right operand whenever either side is a string.
    return "(" + a.text + " " + e.text + " " + b.text + collate + ")";
}

// NOT becomes a bit-typed condition. Other unary operators convert a string operand to float
// first, and the result is no longer a plain column reference.
Sql Translator::Impl::unary(const Expr& e, Scope& scope) {
    if (e.text == "NOT")
        return {condition(e, scope), makeType("bit"), true};
    Sql operand = expr(*e.args[0], scope);
    if (isStringClass(typeClass(operand.type)))
        operand = convert(operand, makeType("float"), Conversion::Implicit, nullptr);
    operand.text = "(" + e.text + operand.text + ")";
    operand.isColumn = false;
    return operand;
}

// Only string-class values are converted: to the other operand's type when that type is numeric,
// otherwise to float.
Sql Translator::Impl::numeric(Sql value, const TypeName& other) {
    if (!isStringClass(typeClass(value.type)))
        return value;
    TypeClass oc = typeClass(other);
    TypeName target = isNumericClass(oc) ? other : makeType("float");
    return convert(value, target, Conversion::Implicit, nullptr);
}

Sql Translator::Impl::binary(const Expr& e, Scope& scope) {
    const std::string& op = e.text;
    if (op == "AND" || op == "OR" || isComparison(op))
        return {condition(e, scope), makeType("bit"), true};
    return arithmetic(op, expr(*e.args[0], scope), expr(*e.args[1], scope), e);
}

// Two NULLs give NULL typed int. "+" on strings or NULL concatenates, with lengths summed and
// capped at 8000, or -1 if either length is -1. Example: varchar(10) + varchar(5) gives length 15.
// Date addition and subtraction go to dateArithmetic.
Sql Translator::Impl::arithmetic(const std::string& op, Sql a, Sql b, const Expr& e) {
    TypeClass ca = typeClass(a.type), cb = typeClass(b.type);
    if (ca == TypeClass::Null && cb == TypeClass::Null)
        return {"NULL", makeType("int")};
    if (op == "+" && (isStringClass(ca) || ca == TypeClass::Null) &&
        (isStringClass(cb) || cb == TypeClass::Null)) {
        TypeName type = ca == TypeClass::Null ? b.type : a.type;
        if (ca != TypeClass::Null && cb != TypeClass::Null) {
            type = dominantType(a.type, b.type);
            type.length = (a.type.length < 0 || b.type.length < 0)
                              ? -1
                              : std::min(a.type.length + b.type.length, 8000);
        }
        return {"(" + a.text + " || " + b.text + ")", type};
    }
    bool dateA = ca == TypeClass::DateTime || ca == TypeClass::Date;
    bool dateB = cb == TypeClass::DateTime || cb == TypeClass::Date;
    if ((op == "+" || op == "-") && (dateA || dateB))
        return dateArithmetic(op, a, b, dateA, dateB, e);
    // b is converted against a's already-converted type, so when both are strings, a turns into
    // float first.
    a = numeric(a, b.type);
    b = numeric(b, a.type);
    TypeName type = dominantType(a.type, b.type);
    if (typeClass(type) == TypeClass::Null)
        type = makeType("int");
    if (op == "/")
        return {"tsql_div(" + a.text + ", " + b.text + ")", type};
    if (op == "%")
        return {"tsql_mod(" + a.text + ", " + b.text + ")", type};
    // The XOR operator is emulated as (a|b) - (a&b). Example: 6 ^ 3 gives 7 - 2 = 5.
    if (op == "^")
        return {"((" + a.text + " | " + b.text + ") - (" + a.text + " & " + b.text + "))", type};
    std::string text = "(" + a.text + " " + op + " " + b.text + ")";
    // +, - and * on a small integer type are wrapped in tsql_check_int so the runtime can check
    // the result range.
    if ((op == "+" || op == "-" || op == "*") && isSmallInteger(type))
        text = "tsql_check_int" + text;
    return {text, type};
}

// Date-typed operands are rejected first. Two datetimes are added or subtracted as floats and
// converted back. Subtracting a datetime from a non-date raises 8117. A string operand is
// converted to datetime and combined as floats, and a numeric operand goes to tsql_datetime_add,
// negated for "-". Example: d - 1 gives `tsql_datetime_add(d, -(1))`.
Sql Translator::Impl::dateArithmetic(const std::string& op, Sql a, Sql b, bool dateA, bool dateB,
                                     const Expr& e) {
    rejectDateOperand(op, a, b, e);
    TypeName datetime = makeType("datetime");
    if (dateA && dateB) {
        if (op == "+")
            return {"tsql_datetime(tsql_datetime_float(" + a.text + ") + tsql_datetime_float(" +
                        b.text + "))",
                    datetime};
        return {"tsql_datetime(tsql_datetime_float(" + a.text + ") - tsql_datetime_float(" +
                    b.text + "))",
                datetime};
    }
    if (dateB && op == "-")
        throw makeError(8117, "Operand data type datetime is invalid for subtract operator.",
                        e.pos.line, e.pos.column);
    Sql date = dateA ? a : b;
    Sql days = dateA ? b : a;
    if (isStringClass(typeClass(days.type))) {
        Sql asDate = convert(days, datetime, Conversion::Implicit, nullptr);
        return {"tsql_datetime(tsql_datetime_float(" + convertDate(date).text + ") " + op +
                    " tsql_datetime_float(" + asDate.text + "))",
                datetime};
    }
    std::string amount = op == "-" ? "-(" + days.text + ")" : days.text;
    return {"tsql_datetime_add(" + convertDate(date).text + ", " + amount + ")", datetime};
}

// When either operand is a date, a numeric partner raises 206, and any other partner raises 8117
// naming the add or subtract operator.
void Translator::Impl::rejectDateOperand(const std::string& op, const Sql& a, const Sql& b,
                                         const Expr& e) {
    TypeClass ca = typeClass(a.type), cb = typeClass(b.type);
    if (ca != TypeClass::Date && cb != TypeClass::Date)
        return;
    const Sql& other = ca == TypeClass::Date ? b : a;
    if (isNumericClass(typeClass(other.type)))
        throw makeError(206, "Operand type clash: date is incompatible with " + other.type.name,
                        e.pos.line, e.pos.column);
    throw makeError(8117,
                    std::string("Operand data type date is invalid for ") +
                        (op == "+" ? "add" : "subtract") + " operator.",
                    e.pos.line, e.pos.column);
}

Sql Translator::Impl::convertDate(const Sql& value) {
    return convert(value, makeType("datetime"), Conversion::Implicit, nullptr);
}

// Strings and NULL pass through unchanged. Anything else is explicitly converted to
// nvarchar(4000).
Sql Translator::Impl::toText(const Sql& value) {
    TypeClass c = typeClass(value.type);
    if (isStringClass(c) || c == TypeClass::Null)
        return value;
    return convert(value, makeType("nvarchar", 4000), Conversion::Explicit, nullptr);
}

// Arguments are laid out as [operand], when, then, ..., [else]. The simple form emits the operand
// once and makes each WHEN value comparable with it, while the searched form translates each WHEN
// as a condition. The result type is the dominant type over every THEN and the ELSE, and each
// result is then converted to it.
Sql Translator::Impl::caseExpr(const Expr& e, Scope& scope) {
    std::string sql = "CASE";
    size_t index = 0;
    Sql operand;
    if (e.hasOperand) {
        operand = expr(*e.args[index++], scope);
        sql += " " + operand.text;
        if (isStringClass(typeClass(operand.type)))
            sql += kCollate;
    }
    size_t whenEnd = e.args.size() - (e.hasElse ? 1 : 0);
    TypeName type;
    std::vector<Sql> results;
    std::vector<std::string> whens;
    for (; index + 1 < whenEnd + 1 && index < whenEnd; index += 2) {
        if (e.hasOperand)
            whens.push_back(comparable(operand, expr(*e.args[index], scope)).second.text);
        else
            whens.push_back(condition(*e.args[index], scope));
        results.push_back(expr(*e.args[index + 1], scope));
        type = dominantType(type, results.back().type);
    }
    Sql elseValue;
    if (e.hasElse) {
        elseValue = expr(*e.args.back(), scope);
        type = dominantType(type, elseValue.type);
    }
    for (size_t i = 0; i < whens.size(); ++i)
        sql += " WHEN " + whens[i] + " THEN " + resultAs(results[i], type).text;
    if (e.hasElse)
        sql += " ELSE " + resultAs(elseValue, type).text;
    return {sql + " END", type};
}

// A value is returned unchanged when its class already matches, when it is NULL, or when both
// classes are numeric. Anything else gets an implicit conversion.
Sql Translator::Impl::resultAs(const Sql& value, const TypeName& type) {
    TypeClass from = typeClass(value.type), to = typeClass(type);
    if (from == to || from == TypeClass::Null)
        return value;
    if (isNumericClass(from) && isNumericClass(to))
        return value;
    return convert(value, type, Conversion::Implicit, nullptr);
}

std::pair<std::string, std::vector<OutputColumn>>
Translator::Impl::subquerySql(const Select& select, Scope& scope) {
    return query(select, &scope, false);
}

// Decides statically whether a query yields at most one row. A UNION gives false and a literal TOP
// 1 gives true, and with no FROM the answer is true. With a FROM, a GROUP BY gives false, and
// otherwise every item must be an aggregate call. Example: `SELECT MAX(x) FROM t` is true, while
// `SELECT x FROM t` is false.
bool Translator::Impl::singleRow(const Select& select) {
    if (select.unionNext)
        return false;
    if (select.top && select.top->kind == ExprKind::Integer && select.top->text == "1")
        return true;
    if (!select.groupBy.empty() || select.from.empty())
        return select.from.empty();
    for (const SelectItem& item : select.items)
        if (item.expr->kind != ExprKind::Function || !findFunction(item.expr->text) ||
            findFunction(item.expr->text)->form != FunctionForm::Aggregate)
            return false;
    return true;
}

// When a single row is not proven, the query is limited to 2 rows. More than one row raises 512
// through `_tsql_raise`, otherwise MAX returns the only value, or NULL when there is none.
Sql Translator::Impl::scalarSubquery(const Expr& e, Scope& scope) {
    bool single = singleRow(*e.subquery);
    auto [sql, columns] = query(*e.subquery, &scope, !single);
    if (columns.size() != 1)
        throw makeError(116,
                        "Only one expression can be specified in the select list when the "
                        "subquery is not introduced with EXISTS.",
                        e.pos.line, e.pos.column);
    if (single)
        return {"(" + sql + ")", columns[0].type};
    return {"(SELECT CASE WHEN COUNT(*) > 1 THEN _tsql_raise(512) ELSE MAX(_sub." +
                quoteIdentifier(columns[0].name) + ") END FROM (" + sql + " LIMIT 2) AS _sub)",
            columns[0].type};
}

Sql Translator::Impl::cast(const Expr& e, Scope& scope) {
    Sql value = expr(*e.args[0], scope);
    TypeName target = e.type;
    // A character type with length 0 defaults to 30 before the type is normalized and checked.
    if (target.length == 0 && (target.name == "varchar" || target.name == "nvarchar" ||
                               target.name == "char" || target.name == "nchar"))
        target.length = 30;
    target = normalizedType(target);
    checkKnownType(target, e.pos.line, e.pos.column);
    const Expr* style = e.args.size() > 1 ? e.args[1].get() : nullptr;
    return convert(value, target, Conversion::Explicit, style ? &*style : nullptr, &scope);
}

// A NULL-typed source becomes the literal NULL in the target type. The style expression is
// translated in the caller's scope, or in an empty scope when none is passed. The result text is
// then chosen by target class, and unlisted classes keep the text as it is.
Sql Translator::Impl::convert(Sql value, const TypeName& target, Conversion mode, const Expr* style,
                              Scope* scope) {
    TypeClass from = typeClass(value.type), to = typeClass(target);
    Sql out;
    out.type = target;
    out.nullable = value.nullable;
    if (from == TypeClass::Null) {
        out.text = "NULL";
        return out;
    }
    std::string styleSql;
    if (style) {
        Scope empty;
        styleSql = expr(*style, scope ? *scope : empty).text;
    }
    const std::string& x = value.text;
    switch (to) {
    case TypeClass::Integer:
        out.text = toInteger(value, target);
        return out;
    case TypeClass::Bit:
        out.text = from == TypeClass::Bit ? x : "tsql_to_bit(" + x + sourceArgument(value) + ")";
        return out;
    case TypeClass::Float:
        if (from == TypeClass::Integer || from == TypeClass::Bit)
            out.text = "CAST(" + x + " AS REAL)";
        else if (from == TypeClass::Float || from == TypeClass::Decimal)
            out.text = x;
        else if (from == TypeClass::DateTime || from == TypeClass::Date)
            out.text = "tsql_datetime_float(" + x + ")";
        else
            out.text = "tsql_to_float(" + x + sourceArgument(value) + ")";
        return out;
    case TypeClass::Decimal:
        if (from == TypeClass::DateTime || from == TypeClass::Date)
            out.text = "tsql_to_decimal(tsql_datetime_float(" + x + "), " +
                       std::to_string(target.precision) + ", " + std::to_string(target.scale) + ")";
        else
            out.text = "tsql_to_decimal(" + x + ", " + std::to_string(target.precision) + ", " +
                       std::to_string(target.scale) + sourceArgument(value) + ")";
        return out;
    case TypeClass::String:
        out.text = toString(value, target, mode, styleSql);
        return out;
    case TypeClass::DateTime:
        out.text = target.name == "smalldatetime" ? toSmalldatetime(value, styleSql)
                                                  : toDateTime(value, styleSql);
        return out;
    case TypeClass::Date:
        out.text = from == TypeClass::Date ? x : "tsql_date(" + toDateTime(value, "") + ")";
        return out;
    default:
        out.text = x;
        return out;
    }
}

// Tells the runtime functions whether the source was a national string or an exact numeric, by
// adding a second argument. Other sources add nothing.
std::string Translator::Impl::sourceArgument(const Sql& value) {
    const std::string& name = value.type.name;
    if (name == "nvarchar" || name == "nchar" || name == "ntext")
        return ", 'nvarchar'";
    if (name == "decimal" || name == "numeric" || name == "money")
        return ", 'numeric'";
    return "";
}

// Integer and bit sources pass through, except bigint to int, which is range-checked. An unslotted
// string literal that parses and fits in int is folded at translation time, for example ' 42'
// becomes 42. Everything else calls tsql_to_<target>, using the int function for bit, and date
// sources are rounded from their float form first.
std::string Translator::Impl::toInteger(const Sql& value, const TypeName& target) {
    TypeClass from = typeClass(value.type);
    if (from == TypeClass::Integer || from == TypeClass::Bit) {
        if (target.name == "int" && value.type.name == "bigint")
            return "tsql_check_int(" + value.text + ")";
        return value.text;
    }
    if (value.isStringLiteral && !value.slotted) {
        if (auto folded = parseInteger(value.literal))
            if (*folded >= -2147483648LL && *folded <= 2147483647LL)
                return std::to_string(*folded);
    }
    std::string function = "tsql_to_" + (target.name == "bit" ? std::string("int") : target.name);
    if (from == TypeClass::DateTime || from == TypeClass::Date)
        return function + "(round(tsql_datetime_float(" + value.text + ")))";
    return function + "(" + value.text + sourceArgument(value) + ")";
}

// The source is first rendered as text. It is left uncut when the target has no positive length,
// is text/ntext, or is a string already no longer than the target. Otherwise Store uses
// `_tsql_fit`, Implicit leaves it uncut, Explicit from a number uses `_tsql_fit_number`, and the
// rest is cut with substr. Example: CAST of a varchar(6) to varchar(3) gives `substr(..., 1, 3)`.
std::string Translator::Impl::toString(const Sql& value, const TypeName& target, Conversion mode,
                                       const std::string& style) {
    TypeClass from = typeClass(value.type);
    std::string text;
    switch (from) {
    case TypeClass::String:
        text = value.text;
        break;
    case TypeClass::Integer:
    case TypeClass::Bit:
        text = "CAST(" + value.text + " AS TEXT)";
        break;
    case TypeClass::Float:
        text = "tsql_float_text(" + value.text + ")";
        break;
    case TypeClass::Decimal:
        text = "tsql_decimal_text(" + value.text + ", " + std::to_string(value.type.scale) + ")";
        break;
    case TypeClass::DateTime:
        text = "tsql_datetime_text(" + value.text + ", " + (style.empty() ? "NULL" : style) + ")";
        break;
    case TypeClass::Date:
        text = style.empty()
                   ? value.text
                   : "tsql_datetime_text(tsql_datetime(" + value.text + "), " + style + ")";
        break;
    default:
        text = value.text;
    }
    if (target.length <= 0 || target.name == "text" || target.name == "ntext")
        return text;
    if (from == TypeClass::String && value.type.length > 0 && value.type.length <= target.length)
        return text;
    std::string length = std::to_string(target.length);
    if (mode == Conversion::Store)
        return "_tsql_fit(" + text + ", " + length + ")";
    if (mode == Conversion::Implicit)
        return text;
    if (from != TypeClass::String && from != TypeClass::DateTime && from != TypeClass::Date &&
        mode == Conversion::Explicit)
        return "_tsql_fit_number(" + text + ", " + length + ")";
    return "substr(" + text + ", 1, " + length + ")";
}

// An unslotted literal with no style is parsed at translation time into a datetime literal. A
// string with a style goes to tsql_datetime_style, and anything else to tsql_datetime.
std::string Translator::Impl::toDateTime(const Sql& value, const std::string& style) {
    TypeClass from = typeClass(value.type);
    if (from == TypeClass::DateTime)
        return value.text;
    if (value.isStringLiteral && !value.slotted && style.empty())
        return quoteLiteral(runtime::datetimeFromText(value.literal));
    if (isStringClass(from) && !style.empty())
        return "tsql_datetime_style(" + value.text + ", " + style + ")";
    return "tsql_datetime(" + value.text + ")";
}

// A literal is folded the same way as in toDateTime. Other values pass through toDateTime first
// and are then converted with tsql_smalldatetime.
std::string Translator::Impl::toSmalldatetime(const Sql& value, const std::string& style) {
    if (value.type.name == "smalldatetime")
        return value.text;
    if (value.isStringLiteral && !value.slotted && style.empty())
        return quoteLiteral(runtime::smalldatetimeFromText(value.literal));
    return "tsql_smalldatetime(" + toDateTime(value, style) + ")";
}

} // namespace tsql
