#include "Translator.h"

#include "Errors.h"
#include "Lexer.h"
#include "Sqlite.h"
#include "Types.h"
#include "runtime/Runtime.h"
#include "runtime/Strings.h"

#include <array>
#include <charconv>
#include <map>
#include <string_view>

namespace tsql {

namespace {

const std::string kCollate = std::string(" COLLATE ") + runtime::kCollation;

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
};

struct FunctionFact {
    std::string_view name;
    std::string_view sqliteName;
    FunctionForm form;
    int minArgs;
    int maxArgs;
    std::string_view result; //!< result type; "arg" = type of the first (value) argument
};

//! Built-in functions the engine runs, each mapped to the function with SQL Server's meaning.
constexpr std::array<FunctionFact, 43> kFunctions = {{
    {"LEN", "tsql_len", FunctionForm::Runtime, 1, 1, "int"},
    {"DATALENGTH", "tsql_datalength", FunctionForm::Runtime, 1, 1, "int"},
    {"LEFT", "tsql_left", FunctionForm::Runtime, 2, 2, "arg"},
    {"RIGHT", "tsql_right", FunctionForm::Runtime, 2, 2, "arg"},
    {"SUBSTRING", "tsql_substring", FunctionForm::Runtime, 3, 3, "arg"},
    {"CHARINDEX", "tsql_charindex", FunctionForm::Runtime, 2, 3, "int"},
    {"UPPER", "tsql_upper", FunctionForm::Runtime, 1, 1, "arg"},
    {"LOWER", "tsql_lower", FunctionForm::Runtime, 1, 1, "arg"},
    {"LTRIM", "tsql_ltrim", FunctionForm::Runtime, 1, 1, "arg"},
    {"RTRIM", "tsql_rtrim", FunctionForm::Runtime, 1, 1, "arg"},
    {"REPLACE", "tsql_replace", FunctionForm::Runtime, 3, 3, "arg"},
    {"REPLICATE", "tsql_replicate", FunctionForm::Runtime, 2, 2, "varchar(8000)"},
    {"SPACE", "tsql_space", FunctionForm::Runtime, 1, 1, "varchar(8000)"},
    {"STR", "tsql_str", FunctionForm::Runtime, 1, 3, "varchar(10)"},
    {"ROUND", "tsql_round", FunctionForm::Runtime, 2, 3, "arg"},
    {"ABS", "tsql_abs", FunctionForm::Runtime, 1, 1, "arg"},
    {"CEILING", "tsql_ceiling", FunctionForm::Runtime, 1, 1, "arg"},
    {"FLOOR", "tsql_floor", FunctionForm::Runtime, 1, 1, "arg"},
    {"ISNUMERIC", "tsql_isnumeric", FunctionForm::Runtime, 1, 1, "int"},
    {"GETDATE", "tsql_getdate", FunctionForm::Runtime, 0, 0, "datetime"},
    {"CURRENT_TIMESTAMP", "tsql_getdate", FunctionForm::Runtime, 0, 0, "datetime"},
    {"DATEADD", "tsql_dateadd", FunctionForm::DatePart, 3, 3, "datetime"},
    {"DATEDIFF", "tsql_datediff", FunctionForm::DatePart, 3, 3, "int"},
    {"DATEPART", "tsql_datepart", FunctionForm::DatePart, 2, 2, "int"},
    {"DATENAME", "tsql_datename", FunctionForm::DatePart, 2, 2, "nvarchar(30)"},
    {"YEAR", "year", FunctionForm::DatePart, 1, 1, "int"},
    {"MONTH", "month", FunctionForm::DatePart, 1, 1, "int"},
    {"DAY", "day", FunctionForm::DatePart, 1, 1, "int"},
    {"COUNT", "count", FunctionForm::Aggregate, 1, 1, "int"},
    {"COUNT_BIG", "count", FunctionForm::Aggregate, 1, 1, "bigint"},
    {"SUM", "sum", FunctionForm::Aggregate, 1, 1, "arg"},
    {"MIN", "min", FunctionForm::Aggregate, 1, 1, "arg"},
    {"MAX", "max", FunctionForm::Aggregate, 1, 1, "arg"},
    {"AVG", "avg", FunctionForm::Aggregate, 1, 1, "arg"},
    {"COALESCE", "coalesce", FunctionForm::Native, 2, 100, "dominant"},
    {"NULLIF", "nullif", FunctionForm::Native, 2, 2, "arg"},
    {"NEWID", "_tsql_newid", FunctionForm::Native, 0, 0, "uniqueidentifier"},
    {"SQUARE", "_tsql_square", FunctionForm::Native, 1, 1, "float"},
    {"SIGN", "sign", FunctionForm::Native, 1, 1, "arg"},
    {"CHAR", "char", FunctionForm::Native, 1, 1, "varchar(1)"},
    {"NCHAR", "char", FunctionForm::Native, 1, 1, "nvarchar(1)"},
    {"ASCII", "unicode", FunctionForm::Native, 1, 1, "int"},
    {"UNICODE", "unicode", FunctionForm::Native, 1, 1, "int"},
}};

//! nchar, nvarchar and ntext keep two bytes a character.
bool isUnicodeText(const TypeName& type) {
    return typeClass(type) == TypeClass::String && !type.name.empty() && type.name[0] == 'n';
}

const FunctionFact* findFunction(const std::string& upperName) {
    for (const FunctionFact& fact : kFunctions)
        if (fact.name == upperName)
            return &fact;
    return nullptr;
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

TypeName typeFromText(std::string_view text) {
    TypeName type;
    size_t paren = text.find('(');
    type.name = std::string(text.substr(0, paren));
    if (paren != std::string_view::npos)
        type.length = std::stoi(std::string(text.substr(paren + 1)));
    return normalizedType(type);
}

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

std::string fullName(const ObjectName& name) {
    std::string text;
    if (!name.database.empty())
        text += name.database + ".";
    if (!name.schema.empty() || !name.database.empty())
        text += name.schema + ".";
    return text + name.object;
}

std::string columnText(const std::vector<std::string>& qualifier, const std::string& name) {
    std::string text;
    for (const std::string& part : qualifier)
        text += part + ".";
    return text + name;
}

} // namespace

struct Translator::Impl {
    TranslatorHost& host;
    Translation out;
    std::map<std::string, int> parameterIndex;
    std::string defaultSchema = "main";
    int derivedCounter = 0;
    int semiJoinCounter = 0;

    explicit Impl(TranslatorHost& h) : host(h), defaultSchema(h.defaultSchema()) {}

    // ---- names ----------------------------------------------------------------------------

    std::string schemaFor(const ObjectName& name) {
        if (name.database.empty())
            return defaultSchema;
        auto schema = host.schemaOf(name.database);
        if (!schema)
            throw invalidObject(fullName(name));
        return *schema;
    }

    const TableMeta* findTable(const ObjectName& name) {
        std::string schema;
        if (sameName(name.object, "sysdatabases") &&
            (name.schema.empty() || sameName(name.schema, "dbo") || sameName(name.schema, "sys"))) {
            auto master = host.schemaOf(name.database.empty() ? "master" : name.database);
            if (!master)
                throw invalidObject(fullName(name));
            schema = *master;
        } else {
            schema = schemaFor(name);
        }
        return host.catalog().findTable(schema, host.databaseOf(schema), name.schema, name.object);
    }

    const TableMeta& requireTable(const ObjectName& name) {
        const TableMeta* table = findTable(name);
        if (!table)
            throw invalidObject(fullName(name));
        return *table;
    }

    std::string tableSql(const TableMeta& table) {
        return quoteIdentifier(table.schema) + "." + quoteIdentifier(table.sqliteName);
    }

    //! An INFORMATION_SCHEMA view: its first column names the database that holds the file.
    static bool hasCatalogColumn(const TableMeta& table) {
        return table.kind == 'S' && sameName(table.columns.front().name, "TABLE_CATALOG");
    }

    //! The view with TABLE_CATALOG filled in; a file does not know its database's name.
    std::string withCatalogName(const TableMeta& table) {
        std::string sql = "(SELECT " + quoteLiteral(table.database) + " AS TABLE_CATALOG";
        for (size_t i = 1; i < table.columns.size(); ++i)
            sql += ", " + quoteIdentifier(table.columns[i].name);
        return sql + " FROM " + tableSql(table) + ")";
    }

    // ---- parameters -----------------------------------------------------------------------

    std::string parameter(const std::string& name) {
        auto found = parameterIndex.find(name);
        if (found != parameterIndex.end())
            return "?" + std::to_string(found->second);
        out.parameters.push_back(name);
        out.parameterSlots.push_back(name[0] == '#' ? std::stoi(name.substr(1)) : -1);
        int index = static_cast<int>(out.parameters.size());
        parameterIndex[name] = index;
        return "?" + std::to_string(index);
    }

    // ---- FROM -----------------------------------------------------------------------------

    //! Binds one FROM item; its SQLite alias is its exposed name after `hiddenPrefix`.
    Source bindTable(const TableRef& ref, std::string& sql, const std::string& hiddenPrefix = "") {
        Source source;
        source.alias = ref.alias;
        if (ref.subquery) {
            auto [text, columns] = query(*ref.subquery, nullptr, true);
            source.name = ref.alias;
            source.sqlAlias = hiddenPrefix + ref.alias;
            source.columns = std::move(columns);
            sql = "(" + text + ") AS " + quoteIdentifier(ref.alias);
            return source;
        }
        const TableMeta& table = requireTable(ref.name);
        source.name = table.name;
        source.sqlAlias = hiddenPrefix + exposedName(source);
        if (table.kind == 'V') {
            const Statement& view = host.parsedDefinition(table.definition);
            std::string saved = defaultSchema;
            defaultSchema = table.schema;
            auto [text, columns] = query(*view.select, nullptr, true);
            defaultSchema = saved;
            source.columns = std::move(columns);
            sql = "(" + text + ") AS " + quoteIdentifier(source.sqlAlias);
            return source;
        }
        for (const ColumnMeta& column : table.columns)
            source.columns.push_back({column.name, column.type, column.nullable});
        sql = (hasCatalogColumn(table) ? withCatalogName(table) : tableSql(table)) + " AS " +
              quoteIdentifier(source.sqlAlias);
        return source;
    }

    static const std::string& exposedName(const Source& source) {
        return source.alias.empty() ? source.name : source.alias;
    }

    //! The FROM items bound into `scope`; `hiddenPrefix` renames them in SQLite's text, so that
    //! they hide no name of an outer query that the text uses.
    std::string fromClause(const std::vector<TableRef>& from, Scope& scope,
                           const std::string& hiddenPrefix = "") {
        std::string sql;
        for (const TableRef& ref : from) {
            std::string itemSql;
            Source source = bindTable(ref, itemSql, hiddenPrefix);
            checkDuplicateAlias(scope, source, ref);
            scope.sources.push_back(std::move(source));
            switch (ref.join) {
            case JoinKind::None:
                sql += sql.empty() ? itemSql : ", " + itemSql;
                break;
            case JoinKind::Inner:
                sql += " JOIN " + itemSql;
                break;
            case JoinKind::Left:
                sql += " LEFT JOIN " + itemSql;
                break;
            case JoinKind::Right:
                sql += " RIGHT JOIN " + itemSql;
                break;
            case JoinKind::Full:
                sql += " FULL JOIN " + itemSql;
                break;
            case JoinKind::Cross:
                sql += " CROSS JOIN " + itemSql;
                break;
            }
            if (ref.on)
                sql += " ON " + condition(*ref.on, scope, Truth::Filter);
        }
        return sql;
    }

    void checkDuplicateAlias(const Scope& scope, const Source& source, const TableRef& ref) {
        for (const Source& other : scope.sources)
            if (sameName(exposedName(other), exposedName(source)))
                throw makeError(1013,
                                "The objects \"" + exposedName(other) + "\" and \"" +
                                    exposedName(source) +
                                    "\" in the FROM clause have the same exposed names. Use "
                                    "correlation names to distinguish them.",
                                ref.pos.line, ref.pos.column);
    }

    // ---- queries --------------------------------------------------------------------------

    //! Translates a query with its UNION parts and ORDER BY; returns SQL and output columns.
    std::pair<std::string, std::vector<OutputColumn>> query(const Select& select, Scope* outer,
                                                            bool derived) {
        std::vector<OutputColumn> columns;
        std::vector<std::string> assigned;
        std::string sql = core(select, outer, columns, derived, select.orderBy);
        for (const Select *part = select.unionNext.get(), *previous = &select; part;
             previous = part, part = part->unionNext.get()) {
            std::vector<OutputColumn> partColumns;
            std::string partSql = core(*part, outer, partColumns, derived, {});
            if (partColumns.size() != columns.size())
                throw makeError(205,
                                "All queries combined using a UNION, INTERSECT or EXCEPT "
                                "operator must have an equal number of expressions in their "
                                "target lists.",
                                part->pos.line, part->pos.column);
            for (size_t i = 0; i < columns.size(); ++i)
                columns[i].type = dominantType(columns[i].type, partColumns[i].type);
            sql += previous->unionAll ? " UNION ALL " : " UNION ";
            sql += partSql;
        }
        if (select.unionNext && !select.orderBy.empty())
            sql += unionOrderBy(select, columns);
        if (select.unionNext && select.top)
            throw unsupported("TOP with UNION", select.pos.line, select.pos.column);
        return {sql, columns};
    }

    std::string unionOrderBy(const Select& select, const std::vector<OutputColumn>& columns) {
        std::string sql = " ORDER BY ";
        for (size_t i = 0; i < select.orderBy.size(); ++i) {
            const Expr& expr = *select.orderBy[i].expr;
            std::string term;
            if (expr.kind == ExprKind::Integer) {
                term = expr.text;
            } else if (expr.kind == ExprKind::Column) {
                for (size_t c = 0; c < columns.size(); ++c)
                    if (sameName(columns[c].name, expr.text))
                        term = std::to_string(c + 1);
                if (term.empty())
                    throw invalidColumn(expr.text);
            } else {
                throw unsupported("ORDER BY expression after UNION", expr.pos.line,
                                  expr.pos.column);
            }
            sql += (i ? ", " : "") + term + (select.orderBy[i].descending ? " DESC" : "");
        }
        return sql;
    }

    std::string core(const Select& select, Scope* outer, std::vector<OutputColumn>& columns,
                     bool derived, const std::vector<OrderItem>& orderBy) {
        Scope scope;
        scope.outer = outer;
        std::string fromSql;
        if (!select.from.empty())
            fromSql = fromClause(select.from, scope);
        std::string items;
        std::vector<std::string> itemAliases;
        for (const SelectItem& item : select.items)
            selectItem(item, scope, columns, items, derived, itemAliases);
        if (select.topPercent)
            throw unsupported("TOP ... PERCENT", select.pos.line, select.pos.column);
        std::string sql = select.distinct ? "SELECT DISTINCT " : "SELECT ";
        sql += items;
        if (!fromSql.empty())
            sql += " FROM " + fromSql;
        if (select.where)
            sql += " WHERE " + condition(*select.where, scope, Truth::Filter);
        if (!select.groupBy.empty()) {
            sql += " GROUP BY ";
            for (size_t i = 0; i < select.groupBy.size(); ++i)
                sql += (i ? ", " : "") + expr(*select.groupBy[i], scope).text;
        }
        if (select.having)
            sql += " HAVING " + condition(*select.having, scope, Truth::Filter);
        if (!select.unionNext && !orderBy.empty())
            sql += orderByClause(orderBy, scope, columns, itemAliases);
        if (select.top)
            sql += " LIMIT " + topCount(*select.top, scope);
        return sql;
    }

    std::string topCount(const Expr& top, Scope& scope) {
        Sql count = expr(top, scope);
        return "(" + count.text + ")";
    }

    std::string orderByClause(const std::vector<OrderItem>& orderBy, Scope& scope,
                              const std::vector<OutputColumn>& columns,
                              const std::vector<std::string>& itemAliases) {
        std::string sql = " ORDER BY ";
        for (size_t i = 0; i < orderBy.size(); ++i) {
            const Expr& item = *orderBy[i].expr;
            std::string term;
            if (item.kind == ExprKind::Integer) {
                term = item.text;
            } else if (item.kind == ExprKind::Column && item.qualifier.empty()) {
                for (size_t c = 0; c < columns.size() && term.empty(); ++c)
                    if (!itemAliases[c].empty() && sameName(itemAliases[c], item.text))
                        term = std::to_string(c + 1);
            }
            if (term.empty())
                term = expr(item, scope).text;
            sql += (i ? ", " : "") + term + (orderBy[i].descending ? " DESC" : "");
        }
        return sql;
    }

    void selectItem(const SelectItem& item, Scope& scope, std::vector<OutputColumn>& columns,
                    std::string& items, bool derived, std::vector<std::string>& itemAliases) {
        auto append = [&](const std::string& text, OutputColumn column, const std::string& alias) {
            if (!items.empty())
                items += ", ";
            items += text;
            if (derived && column.name.empty())
                column.name = "_col" + std::to_string(columns.size() + 1);
            if (derived || !alias.empty())
                items += " AS " + quoteIdentifier(column.name);
            columns.push_back(column);
            itemAliases.push_back(alias);
        };
        if (item.expr->kind == ExprKind::Star) {
            expandStar(*item.expr, scope, append);
            return;
        }
        Sql value = expr(*item.expr, scope);
        if (!item.assignTo.empty()) {
            auto type = host.variableType(item.assignTo);
            if (!type)
                throw undeclaredVariable(item.assignTo, item.pos);
            value = convert(value, *type, Conversion::Assign, nullptr);
            out.assignTo.push_back(item.assignTo);
        }
        std::string name = item.alias;
        if (name.empty() && item.expr->kind == ExprKind::Column)
            name = item.expr->text;
        append(value.text, {name, value.type, value.nullable}, item.alias.empty() ? "" : name);
    }

    template <typename Append> void expandStar(const Expr& star, Scope& scope, Append& append) {
        bool matched = false;
        for (const Source& source : scope.sources) {
            if (!star.qualifier.empty() && !matchesQualifier(source, star.qualifier))
                continue;
            matched = true;
            for (const OutputColumn& column : source.columns)
                append(quoteIdentifier(source.sqlAlias) + "." + quoteIdentifier(column.name),
                       column, "");
        }
        if (!matched) {
            if (star.qualifier.empty())
                throw makeError(263, "Must specify table to select from.", star.pos.line,
                                star.pos.column);
            throw makeError(4104, "The multi-part identifier \"" + columnText(star.qualifier, "") +
                                      "\" could not be bound.");
        }
    }

    // ---- expressions ----------------------------------------------------------------------

    Error undeclaredVariable(const std::string& name, Position pos) {
        return makeError(137, "Must declare the scalar variable \"" + name + "\".", pos.line,
                         pos.column);
    }

    static bool matchesQualifier(const Source& source, const std::vector<std::string>& qualifier) {
        const std::string& last = qualifier.back();
        if (!source.alias.empty())
            return sameName(source.alias, last);
        return sameName(source.name, last);
    }

    Sql column(const Expr& e, Scope& scope) {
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
                sql.text = quoteIdentifier(foundSource->sqlAlias) + "." +
                           quoteIdentifier(foundColumn->name);
                sql.type = foundColumn->type;
                sql.nullable = foundColumn->nullable;
                sql.isColumn = true;
                return sql;
            }
        }
        if (e.qualifier.empty() && sameName(e.text, "CURRENT_TIMESTAMP"))
            return {"tsql_getdate()", makeType("datetime"), false};
        if (!e.qualifier.empty() && !qualifierBound(e.qualifier, scope))
            throw makeError(4104,
                            "The multi-part identifier \"" + columnText(e.qualifier, e.text) +
                                "\" could not be bound.",
                            e.pos.line, e.pos.column);
        Error error = invalidColumn(e.text);
        return throwAt(error, e.pos);
    }

    [[noreturn]] static Sql throwAt(const Error& error, Position pos) {
        throw Error(error.number(), error.level(), error.state(), pos.line, error.what(),
                    pos.column);
    }

    bool qualifierBound(const std::vector<std::string>& qualifier, Scope& scope) {
        for (Scope* current = &scope; current; current = current->outer)
            for (const Source& source : current->sources)
                if (matchesQualifier(source, qualifier))
                    return true;
        return false;
    }

    Sql literalNumber(const Expr& e) {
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

    Sql stringLiteral(const Expr& e) {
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

    Sql variable(const Expr& e) {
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

    Sql expr(const Expr& e, Scope& scope) {
        switch (e.kind) {
        case ExprKind::Null:
            return {"NULL", TypeName{}};
        case ExprKind::Integer:
        case ExprKind::Decimal:
        case ExprKind::Float:
            return literalNumber(e);
        case ExprKind::String:
            return stringLiteral(e);
        case ExprKind::Binary:
            return {"X'" + e.text + (e.text.size() % 2 ? "0'" : "'"),
                    makeType("varbinary", static_cast<int>(e.text.size() + 1) / 2), false};
        case ExprKind::Column:
            return column(e, scope);
        case ExprKind::Star:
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
            return {predicate(e, scope), makeType("bit"), false};
        }
        throw unsupported("expression", e.pos.line, e.pos.column);
    }

    //! A search condition (WHERE, ON, HAVING, IF, WHILE, CASE WHEN). Under AND and OR a part
    //! keeps the condition's `truth`; under NOT UNKNOWN and FALSE differ again.
    std::string condition(const Expr& e, Scope& scope, Truth truth = Truth::Value) {
        if (e.kind == ExprKind::Binary_ && (e.text == "AND" || e.text == "OR"))
            return "(" + condition(*e.args[0], scope, truth) + " " + e.text + " " +
                   condition(*e.args[1], scope, truth) + ")";
        if (e.kind == ExprKind::Unary && e.text == "NOT")
            return "(NOT " + condition(*e.args[0], scope) + ")";
        return predicate(e, scope, truth);
    }

    //! A LIKE pattern known now, without wildcards and trailing blanks: LIKE then means '='
    //! under the collation (which ignores the trailing blanks of the value, as LIKE does),
    //! and '=' can search an index.
    static bool matchesOnlyItself(const Sql& pattern) {
        return pattern.isStringLiteral && !pattern.slotted &&
               pattern.literal.find_first_of("%_[") == std::string::npos &&
               (pattern.literal.empty() || pattern.literal.back() != ' ');
    }

    std::string predicate(const Expr& e, Scope& scope, Truth truth = Truth::Value) {
        switch (e.kind) {
        case ExprKind::Exists:
            return "EXISTS (" + subquerySql(*e.subquery, scope).first + ")";
        case ExprKind::IsNull:
            return "(" + expr(*e.args[0], scope).text + (e.negated ? " IS NOT NULL)" : " IS NULL)");
        case ExprKind::Like: {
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
            auto [low, lowValue] = comparable(value, expr(*e.args[1], scope));
            auto [high, highValue] = comparable(value, expr(*e.args[2], scope));
            std::string collate = isStringClass(typeClass(low.type)) ? kCollate : "";
            return "(" + low.text + collate + (e.negated ? " NOT" : "") + " BETWEEN " +
                   lowValue.text + " AND " + highValue.text + ")";
        }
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
        throw incorrectSyntaxNear(e.text.empty() ? "expression" : e.text, e.pos.line, e.pos.column);
    }

    //! `x IN (SELECT y FROM ... [WHERE c])` with one row per FROM row that passes c: x is in
    //! it exactly when one such row has y = x. Anything that merges, limits or aggregates rows
    //! (DISTINCT, TOP, GROUP BY, HAVING, an aggregate, UNION) keeps the IN form, as does an x
    //! with an aggregate, which SQLite does not take from inside a subquery's WHERE.
    static bool isSemiJoin(const Expr& e) {
        const Select& s = *e.subquery;
        return !s.distinct && !s.top && !s.unionNext && s.groupBy.empty() && !s.having &&
               s.orderBy.empty() && !s.from.empty() && s.items.size() == 1 &&
               s.items[0].expr->kind != ExprKind::Star && !mayAggregate(*s.items[0].expr) &&
               !mayAggregate(*e.args[0]);
    }

    //! An aggregate call, or a subquery that might aggregate over an outer query.
    static bool mayAggregate(const Expr& e) {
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

    //! A positive IN in a filter as a correlated EXISTS, so that SQLite probes the subquery's
    //! tables once per candidate row instead of building the whole list on every execution.
    //! The comparison is the IN's: x on the left with its COLLATE, y on the right, so affinity
    //! and collation come out the same. The subquery's items are renamed, so that none hides a
    //! table that x names.
    std::string semiJoin(const Expr& e, Scope& scope) {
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

    static bool isComparison(const std::string& op) {
        return op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=";
    }

    //! Brings two operands of a comparison to one type, as SQL Server converts the operand
    //! of lower precedence (a string compared with a number is converted to the number).
    std::pair<Sql, Sql> comparable(Sql a, Sql b) {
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

    std::string comparison(const Expr& e, Scope& scope) {
        auto [a, b] = comparable(expr(*e.args[0], scope), expr(*e.args[1], scope));
        std::string collate =
            isStringClass(typeClass(a.type)) || isStringClass(typeClass(b.type)) ? kCollate : "";
        return "(" + a.text + " " + e.text + " " + b.text + collate + ")";
    }

    Sql unary(const Expr& e, Scope& scope) {
        if (e.text == "NOT")
            return {condition(e, scope), makeType("bit"), true};
        Sql operand = expr(*e.args[0], scope);
        if (isStringClass(typeClass(operand.type)))
            operand = convert(operand, makeType("float"), Conversion::Implicit, nullptr);
        operand.text = "(" + e.text + operand.text + ")";
        operand.isColumn = false;
        return operand;
    }

    Sql numeric(Sql value, const TypeName& other) {
        if (!isStringClass(typeClass(value.type)))
            return value;
        TypeClass oc = typeClass(other);
        TypeName target = isNumericClass(oc) ? other : makeType("float");
        return convert(value, target, Conversion::Implicit, nullptr);
    }

    Sql binary(const Expr& e, Scope& scope) {
        const std::string& op = e.text;
        if (op == "AND" || op == "OR" || isComparison(op))
            return {condition(e, scope), makeType("bit"), true};
        return arithmetic(op, expr(*e.args[0], scope), expr(*e.args[1], scope), e);
    }

    //! + - * / % & | ^ with SQL Server's meaning for the operand types.
    Sql arithmetic(const std::string& op, Sql a, Sql b, const Expr& e) {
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
        a = numeric(a, b.type);
        b = numeric(b, a.type);
        TypeName type = dominantType(a.type, b.type);
        if (typeClass(type) == TypeClass::Null)
            type = makeType("int");
        if (op == "/")
            return {"tsql_div(" + a.text + ", " + b.text + ")", type};
        if (op == "%")
            return {"tsql_mod(" + a.text + ", " + b.text + ")", type};
        if (op == "^")
            return {"((" + a.text + " | " + b.text + ") - (" + a.text + " & " + b.text + "))",
                    type};
        std::string text = "(" + a.text + " " + op + " " + b.text + ")";
        if ((op == "+" || op == "-" || op == "*") && isSmallInteger(type))
            text = "tsql_check_int" + text;
        return {text, type};
    }

    Sql dateArithmetic(const std::string& op, Sql a, Sql b, bool dateA, bool dateB, const Expr& e) {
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

    //! A date adds and subtracts only through DATEADD: with a number it is error 206, with
    //! another date or time error 8117.
    static void rejectDateOperand(const std::string& op, const Sql& a, const Sql& b,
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

    Sql convertDate(const Sql& value) {
        return convert(value, makeType("datetime"), Conversion::Implicit, nullptr);
    }

    Sql toText(const Sql& value) {
        TypeClass c = typeClass(value.type);
        if (isStringClass(c) || c == TypeClass::Null)
            return value;
        return convert(value, makeType("nvarchar", 4000), Conversion::Explicit, nullptr);
    }

    Sql caseExpr(const Expr& e, Scope& scope) {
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

    //! A CASE branch converted to the CASE's type when the classes differ.
    Sql resultAs(const Sql& value, const TypeName& type) {
        TypeClass from = typeClass(value.type), to = typeClass(type);
        if (from == to || from == TypeClass::Null)
            return value;
        if (isNumericClass(from) && isNumericClass(to))
            return value;
        return convert(value, type, Conversion::Implicit, nullptr);
    }

    std::pair<std::string, std::vector<OutputColumn>> subquerySql(const Select& select,
                                                                  Scope& scope) {
        return query(select, &scope, false);
    }

    static bool singleRow(const Select& select) {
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

    //! A scalar subquery: more than one row is error 512, as on the server.
    Sql scalarSubquery(const Expr& e, Scope& scope) {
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

    // ---- functions ------------------------------------------------------------------------

    Sql function(const Expr& e, Scope& scope) {
        if (!e.qualifier.empty())
            return userFunction(e, scope);
        const std::string& name = e.text;
        if (name == "ISNULL")
            return isNull(e, scope);
        if (name == "OBJECT_ID")
            return objectId(e, scope);
        if (name == "OBJECTPROPERTY")
            return objectProperty(e, scope);
        if (name == "COLUMNPROPERTY")
            return columnProperty(e, scope);
        if (name == "DB_NAME") {
            if (!e.args.empty())
                throw unsupported("DB_NAME(id)", e.pos.line, e.pos.column);
            return {quoteLiteral(host.databaseOf(defaultSchema)), makeType("nvarchar", 128), false};
        }
        if (name == "QUOTENAME")
            return quoteName(e, scope);
        if (name == "IIF")
            return iif(e, scope);
        if (name == "CONCAT")
            return concat(e, scope);
        if (name == "SCOPE_IDENTITY" || name == "IDENT_CURRENT")
            return {parameter("@@IDENTITY"), makeType("bigint")};
        if (name == "USER_NAME" || name == "SUSER_SNAME" || name == "SUSER_NAME")
            return {"'dbo'", makeType("nvarchar", 128), false};
        const FunctionFact* fact = findFunction(name);
        if (!fact)
            throw makeError(195, "'" + name + "' is not a recognized built-in function name.",
                            e.pos.line, e.pos.column);
        int count = static_cast<int>(e.args.size());
        if (count < fact->minArgs || count > fact->maxArgs)
            throw makeError(174,
                            "The " + lowerAscii(name) + " function requires " +
                                std::to_string(fact->minArgs) + " argument(s).",
                            e.pos.line, e.pos.column);
        switch (fact->form) {
        case FunctionForm::Aggregate:
            return aggregate(e, *fact, scope);
        case FunctionForm::DatePart:
            return datePartFunction(e, *fact, scope);
        case FunctionForm::Runtime:
        case FunctionForm::Native:
            break;
        }
        if (fact->name == "DATALENGTH")
            return dataLength(expr(*e.args[0], scope));
        std::vector<Sql> args;
        for (const ExprPtr& arg : e.args)
            args.push_back(expr(*arg, scope));
        std::string sql = std::string(fact->sqliteName) + "(";
        for (size_t i = 0; i < args.size(); ++i)
            sql += (i ? ", " : "") + args[i].text;
        sql += ")";
        return {sql, resultType(*fact, args)};
    }

    //! DATALENGTH: the bytes SQL Server keeps for the value, two a character for nchar,
    //! nvarchar and ntext, the type's fixed size for numbers and dates.
    Sql dataLength(const Sql& value) {
        TypeClass cls = typeClass(value.type);
        if (cls == TypeClass::String || cls == TypeClass::Binary || cls == TypeClass::Null)
            return {"tsql_datalength(" + value.text + (isUnicodeText(value.type) ? ", 2)" : ", 1)"),
                    makeType("int")};
        return {"(CASE WHEN (" + value.text + ") IS NULL THEN NULL ELSE " +
                    std::to_string(columnInfo("", value.type, true).size) + " END)",
                makeType("int")};
    }

    TypeName resultType(const FunctionFact& fact, const std::vector<Sql>& args) {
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

    //! QUOTENAME(name [, '[' | ']' | '"' | '''']): the name delimited, closing marks doubled.
    Sql quoteName(const Expr& e, Scope& scope) {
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
        Sql value = toText(expr(*e.args[0], scope));
        std::string quotedClose = quoteLiteral(close);
        return {"(" + quoteLiteral(open) + " || replace(" + value.text + ", " + quotedClose + ", " +
                    quoteLiteral(close + close) + ") || " + quotedClose + ")",
                makeType("nvarchar", 258)};
    }

    //! IIF(condition, a, b): CASE WHEN condition THEN a ELSE b END.
    Sql iif(const Expr& e, Scope& scope) {
        if (e.args.size() != 3)
            throw makeError(174, "The iif function requires 3 arguments.", e.pos.line,
                            e.pos.column);
        Sql whenTrue = expr(*e.args[1], scope);
        Sql whenFalse = expr(*e.args[2], scope);
        TypeName type = dominantType(whenTrue.type, whenFalse.type);
        return {"CASE WHEN " + condition(*e.args[0], scope) + " THEN " +
                    resultAs(whenTrue, type).text + " ELSE " + resultAs(whenFalse, type).text +
                    " END",
                type};
    }

    //! CONCAT(a, b, ...): every argument as text, NULL as the empty string.
    Sql concat(const Expr& e, Scope& scope) {
        if (e.args.size() < 2)
            throw makeError(189, "The concat function requires 2 to 254 arguments.", e.pos.line,
                            e.pos.column);
        std::string sql;
        int length = 0;
        for (const ExprPtr& argument : e.args) {
            Sql text = toText(expr(*argument, scope));
            length = (length < 0 || text.type.length < 0) ? -1 : length + text.type.length;
            sql += (sql.empty() ? "(" : " || ") + std::string("coalesce(") + text.text + ", '')";
        }
        return {sql + ")", makeType("nvarchar", length > 4000 ? -1 : length), false};
    }

    Sql aggregate(const Expr& e, const FunctionFact& fact, Scope& scope) {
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
        if (e.text == "AVG" && typeClass(arg.type) == TypeClass::Integer)
            text = "CAST(" + text + " AS INTEGER)";
        if (e.text == "SUM" && typeClass(arg.type) == TypeClass::Integer)
            type = arg.type.name == "bigint" ? arg.type : makeType("int");
        Sql sql{text, type, e.text != "COUNT" && e.text != "COUNT_BIG"};
        sql.aggregate = true;
        return sql;
    }

    Sql datePartFunction(const Expr& e, const FunctionFact& fact, Scope& scope) {
        std::string sql = std::string(fact.sqliteName) + "(";
        size_t first = 0;
        if (fact.name == "YEAR" || fact.name == "MONTH" || fact.name == "DAY") {
            sql = "tsql_datepart('" + std::string(fact.sqliteName) + "', ";
        } else {
            const Expr& part = *e.args[0];
            if (part.kind != ExprKind::Column || !part.qualifier.empty())
                throw makeError(1023,
                                "Invalid parameter 1 specified for " + lowerAscii(e.text) + ".",
                                e.pos.line, e.pos.column);
            sql += quoteLiteral(lowerAscii(part.text)) + ", ";
            first = 1;
        }
        TypeName dateType = makeType("datetime");
        for (size_t i = first; i < e.args.size(); ++i) {
            Sql arg = expr(*e.args[i], scope);
            bool dateArgument = !(fact.name == "DATEADD" && i == 1);
            if (dateArgument && arg.isStringLiteral)
                arg = convert(arg, makeType("datetime"), Conversion::Implicit, nullptr);
            if (dateArgument)
                dateType = arg.type;
            sql += (i > first ? ", " : "") + arg.text;
        }
        sql += ")";
        if (fact.name == "DATEADD")
            return dateAddResult(sql, dateType);
        return {sql, typeFromText(fact.result)};
    }

    //! DATEADD answers the type of its date argument: a date stays a date, a smalldatetime
    //! a smalldatetime; anything else is a datetime.
    Sql dateAddResult(const std::string& sql, const TypeName& dateType) {
        if (typeClass(dateType) == TypeClass::Date)
            return {"tsql_date(" + sql + ")", dateType};
        if (dateType.name == "smalldatetime")
            return {"tsql_smalldatetime(" + sql + ")", dateType};
        return {sql, makeType("datetime")};
    }

    Sql isNull(const Expr& e, Scope& scope) {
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
        bool exactAlready = (from == TypeClass::Integer || from == TypeClass::Bit) &&
                            (to == TypeClass::Float || to == TypeClass::Decimal);
        if (!exactAlready && !(replacement.type == value.type))
            replacement = convert(replacement, value.type, Conversion::Explicit, nullptr);
        return {"coalesce(" + value.text + ", " + replacement.text + ")", value.type,
                replacement.nullable};
    }

    //! OBJECT_ID('[db.][schema.]name'): answered from the catalog of that database.
    Sql objectId(const Expr& e, Scope& scope) {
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
        std::optional<std::string> schema =
            name.database.empty() ? defaultSchema : host.schemaOf(name.database);
        if (!schema)
            return {"NULL", makeType("int")};
        return {"(SELECT id FROM " + quoteIdentifier(*schema) + "._tsql_objects WHERE name = " +
                    quoteLiteral(name.object) + " ORDER BY parent IS NOT NULL LIMIT 1)",
                makeType("int")};
    }

    static ObjectName splitObjectName(const std::string& text) {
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

    Sql objectProperty(const Expr& e, Scope& scope) {
        if (e.args.size() != 2 || e.args[1]->kind != ExprKind::String)
            throw unsupported("OBJECTPROPERTY with a computed property", e.pos.line, e.pos.column);
        Sql id = expr(*e.args[0], scope);
        std::string property = asciiUpper(e.args[1]->text);
        for (const auto& [name, type] : kObjectProperties)
            if (name == property)
                return {"(SELECT type = " + std::string(type) + " FROM " +
                            quoteIdentifier(defaultSchema) +
                            "._tsql_objects WHERE id = " + id.text + ")",
                        makeType("int")};
        throw unsupported("OBJECTPROPERTY '" + e.args[1]->text + "'", e.pos.line, e.pos.column);
    }

    //! COLUMNPROPERTY(id, column, property): NULL when the object has no such column.
    Sql columnProperty(const Expr& e, Scope& scope) {
        if (e.args.size() != 3 || e.args[2]->kind != ExprKind::String)
            throw unsupported("COLUMNPROPERTY with a computed property", e.pos.line, e.pos.column);
        Sql id = expr(*e.args[0], scope);
        Sql column = expr(*e.args[1], scope);
        std::string property = asciiUpper(e.args[2]->text);
        for (const auto& [name, value] : kColumnProperties)
            if (name == property)
                return {"(SELECT " + std::string(value) + " FROM " +
                            quoteIdentifier(defaultSchema) + "._tsql_columns WHERE object_id = " +
                            id.text + " AND name = " + column.text + ")",
                        makeType("int")};
        throw unsupported("COLUMNPROPERTY '" + e.args[2]->text + "'", e.pos.line, e.pos.column);
    }

    Sql userFunction(const Expr& e, Scope& scope) {
        ObjectName name;
        name.object = e.text;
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
            Sql arg = convert(expr(*e.args[i], scope), signature->parameters[i], Conversion::Assign,
                              nullptr);
            sql += (i ? ", " : "") + arg.text;
        }
        return {sql + ")", signature->returns};
    }

    // ---- conversions ----------------------------------------------------------------------

    enum class Conversion {
        Explicit, //!< CAST / CONVERT: strings cut to the length
        Implicit, //!< an operand converted for an operator
        Assign,   //!< into a variable or parameter: strings cut to the length
        Store,    //!< into a column: a longer string is error 8152
    };

    Sql cast(const Expr& e, Scope& scope) {
        Sql value = expr(*e.args[0], scope);
        TypeName target = e.type;
        if (target.length == 0 && (target.name == "varchar" || target.name == "nvarchar" ||
                                   target.name == "char" || target.name == "nchar"))
            target.length = 30;
        target = normalizedType(target);
        checkKnownType(target, e.pos.line, e.pos.column);
        const Expr* style = e.args.size() > 1 ? e.args[1].get() : nullptr;
        return convert(value, target, Conversion::Explicit, style ? &*style : nullptr, &scope);
    }

    Sql convert(Sql value, const TypeName& target, Conversion mode, const Expr* style,
                Scope* scope = nullptr) {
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
            out.text =
                from == TypeClass::Bit ? x : "tsql_to_bit(" + x + sourceArgument(value) + ")";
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
                           std::to_string(target.precision) + ", " + std::to_string(target.scale) +
                           ")";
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

    static std::string sourceArgument(const Sql& value) {
        const std::string& name = value.type.name;
        if (name == "nvarchar" || name == "nchar" || name == "ntext")
            return ", 'nvarchar'";
        if (name == "decimal" || name == "numeric" || name == "money")
            return ", 'numeric'";
        return "";
    }

    std::string toInteger(const Sql& value, const TypeName& target) {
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
        std::string function =
            "tsql_to_" + (target.name == "bit" ? std::string("int") : target.name);
        if (from == TypeClass::DateTime || from == TypeClass::Date)
            return function + "(round(tsql_datetime_float(" + value.text + ")))";
        return function + "(" + value.text + sourceArgument(value) + ")";
    }

    std::string toString(const Sql& value, const TypeName& target, Conversion mode,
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
            text =
                "tsql_decimal_text(" + value.text + ", " + std::to_string(value.type.scale) + ")";
            break;
        case TypeClass::DateTime:
            text =
                "tsql_datetime_text(" + value.text + ", " + (style.empty() ? "NULL" : style) + ")";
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
        if (from == TypeClass::String && value.type.length > 0 &&
            value.type.length <= target.length)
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

    std::string toDateTime(const Sql& value, const std::string& style) {
        TypeClass from = typeClass(value.type);
        if (from == TypeClass::DateTime)
            return value.text;
        if (value.isStringLiteral && !value.slotted && style.empty())
            return quoteLiteral(runtime::datetimeFromText(value.literal));
        if (isStringClass(from) && !style.empty())
            return "tsql_datetime_style(" + value.text + ", " + style + ")";
        return "tsql_datetime(" + value.text + ")";
    }

    std::string toSmalldatetime(const Sql& value, const std::string& style) {
        if (value.type.name == "smalldatetime")
            return value.text;
        if (value.isStringLiteral && !value.slotted && style.empty())
            return quoteLiteral(runtime::smalldatetimeFromText(value.literal));
        return "tsql_smalldatetime(" + toDateTime(value, style) + ")";
    }

    // ---- data statements ------------------------------------------------------------------

    const TableMeta& targetTable(const ObjectName& name) {
        const TableMeta& table = requireTable(name);
        if (table.kind != 'U')
            throw unsupported("changing rows through a view", name.pos.line, name.pos.column);
        return table;
    }

    Translation insertStatement(const Statement& s) {
        const TableMeta& table = targetTable(s.target);
        out.readsOnly = false;
        std::vector<const ColumnMeta*> targets;
        if (s.columns.empty()) {
            for (const ColumnMeta& column : table.columns)
                if (!column.identity)
                    targets.push_back(&column);
        } else {
            for (const std::string& name : s.columns) {
                const ColumnMeta* column = table.findColumn(name);
                if (!column)
                    throw throwAt(invalidColumn(name), s.target.pos);
                targets.push_back(column);
            }
        }
        std::string columnList;
        bool identityGiven = false;
        for (const ColumnMeta* column : targets) {
            columnList += (columnList.empty() ? "" : ", ") + quoteIdentifier(column->name);
            identityGiven = identityGiven || column->identity;
        }
        std::string identityValue;
        if (table.identityColumn >= 0) {
            if (!identityGiven) {
                const ColumnMeta& identity = table.columns[table.identityColumn];
                columnList += (columnList.empty() ? "" : ", ") + quoteIdentifier(identity.name);
                identityValue = "_tsql_identity(" + quoteLiteral(table.schema) + ", " +
                                std::to_string(table.id) + ", " +
                                (s.columns.empty() && !s.defaultValues ? "0" : "1") + ")";
            }
            out.identitySchema = table.schema;
            out.identityObject = table.id;
            out.identitySeed = table.identitySeed;
            out.identityIncrement = table.identityIncrement;
        }
        std::string verb = table.ignoresDuplicateKeys() ? "INSERT OR IGNORE INTO " : "INSERT INTO ";
        std::string sql = verb + tableSql(table);
        if (s.defaultValues) {
            out.sql = sql + (identityValue.empty()
                                 ? " DEFAULT VALUES"
                                 : " (" + columnList + ") VALUES (" + identityValue + ")");
            return out;
        }
        sql += " (" + columnList + ")";
        if (s.select) {
            Scope none;
            auto [selectSql, columns] = query(*s.select, nullptr, true);
            if (columns.size() != targets.size())
                throw valueCountError(columns.size() > targets.size(), s);
            std::string items;
            for (size_t i = 0; i < columns.size(); ++i) {
                Sql source{"_ins." + quoteIdentifier(columns[i].name), columns[i].type};
                items += (i ? ", " : "") + storedValue(source, *targets[i], table);
            }
            if (!identityValue.empty())
                items += (items.empty() ? "" : ", ") + identityValue;
            out.sql = sql + " SELECT " + items + " FROM (" + selectSql + ") AS _ins WHERE true";
            return out;
        }
        sql += " VALUES ";
        Scope scope;
        for (size_t r = 0; r < s.rows.size(); ++r) {
            const auto& row = s.rows[r];
            if (s.columns.empty() && table.identityColumn >= 0 && row.size() == targets.size() + 1)
                throw makeError(8101,
                                "An explicit value for the identity column in table '" +
                                    table.name +
                                    "' can only be specified when a column list is used and "
                                    "IDENTITY_INSERT is ON.",
                                s.pos.line, s.pos.column);
            if (row.size() != targets.size())
                throw valueCountError(row.size() > targets.size(), s);
            sql += r ? ", (" : "(";
            for (size_t i = 0; i < row.size(); ++i) {
                Sql value = expr(*row[i], scope);
                sql += (i ? ", " : "") + storedValue(value, *targets[i], table);
            }
            if (!identityValue.empty())
                sql += (row.empty() ? "" : ", ") + identityValue;
            sql += ")";
        }
        out.sql = sql;
        return out;
    }

    //! An INSERT's value for a column; an identity column's value is checked and recorded
    //! as it is stored (IDENTITY_INSERT must be on for the table).
    std::string storedValue(const Sql& value, const ColumnMeta& column, const TableMeta& table) {
        std::string text = convert(value, column.type, Conversion::Store, nullptr).text;
        if (!column.identity)
            return text;
        return "_tsql_identity_set(" + quoteLiteral(table.schema) + ", " +
               std::to_string(table.id) + ", " + quoteLiteral(table.name) + ", " + text + ")";
    }

    static Error valueCountError(bool moreValues, const Statement& s) {
        return makeError(moreValues ? 110 : 109,
                         moreValues ? "There are fewer columns in the INSERT statement than values "
                                      "specified in the VALUES clause. The number of values in "
                                      "the VALUES clause must match the number of columns "
                                      "specified in the INSERT statement."
                                    : "There are more columns in the INSERT statement than values "
                                      "specified in the VALUES clause. The number of values in "
                                      "the VALUES clause must match the number of columns "
                                      "specified in the INSERT statement.",
                         s.pos.line, s.pos.column);
    }

    //! Finds the FROM item that names the UPDATE / DELETE target (by alias or table name).
    static int targetIndexInFrom(const Statement& s) {
        for (size_t i = 0; i < s.from.size(); ++i) {
            const TableRef& ref = s.from[i];
            if (ref.subquery)
                continue;
            bool byAlias = !ref.alias.empty() && s.target.database.empty() &&
                           s.target.schema.empty() && sameName(ref.alias, s.target.object);
            bool byName = ref.alias.empty() && sameName(ref.name.object, s.target.object);
            if (byAlias || byName)
                return static_cast<int>(i);
        }
        return -1;
    }

    // The table an UPDATE or DELETE changes, first in its scope, with the statement's other
    // FROM items and the conditions that join them.
    struct ChangedTable {
        const TableMeta* table = nullptr;
        Scope scope;
        std::string sqlAlias;
        std::string fromSql;
        std::string joinConditions;
    };

    ChangedTable changedTable(const Statement& s) {
        out.readsOnly = false;
        ChangedTable changed;
        int targetIndex = targetIndexInFrom(s);
        ObjectName targetName = targetIndex >= 0 ? s.from[targetIndex].name : s.target;
        changed.table = &targetTable(targetName);
        Source target;
        target.name = changed.table->name;
        target.alias = targetIndex >= 0 ? s.from[targetIndex].alias : "";
        target.sqlAlias = target.alias.empty() ? changed.table->name : target.alias;
        for (const ColumnMeta& column : changed.table->columns)
            target.columns.push_back({column.name, column.type, column.nullable});
        changed.sqlAlias = target.sqlAlias;
        changed.scope.sources.push_back(std::move(target));
        if (!s.from.empty())
            changed.fromSql = otherFromItems(s, targetIndex, changed.scope, changed.joinConditions);
        return changed;
    }

    // The statement's WHERE condition and the join conditions of its other FROM items.
    std::string changeCondition(const Statement& s, ChangedTable& changed) {
        std::string where = s.where ? condition(*s.where, changed.scope, Truth::Filter) : "";
        if (!changed.joinConditions.empty())
            where = where.empty() ? changed.joinConditions
                                  : "(" + changed.joinConditions + ") AND " + where;
        return where;
    }

    Translation updateStatement(const Statement& s) {
        ChangedTable changed = changedTable(s);
        const TableMeta& table = *changed.table;
        Scope& scope = changed.scope;
        const std::string& fromSql = changed.fromSql;
        std::string sql =
            "UPDATE " + tableSql(table) + " AS " + quoteIdentifier(changed.sqlAlias) + " SET ";
        for (size_t i = 0; i < s.assignments.size(); ++i) {
            const Assignment& assignment = s.assignments[i];
            const ColumnMeta* column = table.findColumn(assignment.column);
            if (!column)
                throw invalidColumn(assignment.column);
            if (column->identity)
                throw makeError(8102, "Cannot update identity column '" + column->name + "'.",
                                s.pos.line, s.pos.column);
            Sql value = assignedValue(
                assignment, quoteIdentifier(changed.sqlAlias) + "." + quoteIdentifier(column->name),
                column->type, scope);
            sql += (i ? ", " : "") + quoteIdentifier(column->name) + " = " +
                   convert(value, column->type, Conversion::Store, nullptr).text;
        }
        if (!fromSql.empty())
            sql += " FROM " + fromSql;
        std::string where = changeCondition(s, changed);
        if (s.top)
            where = topFilter(s, table, changed.sqlAlias, where, scope);
        if (!where.empty())
            sql += " WHERE " + where;
        out.sql = sql;
        return out;
    }

    Sql assignedValue(const Assignment& assignment, const std::string& current,
                      const TypeName& type, Scope& scope) {
        Sql value = expr(*assignment.value, scope);
        if (assignment.op == "=")
            return value;
        return arithmetic(assignment.op.substr(0, 1), Sql{current, type}, value, *assignment.value);
    }

    //! The FROM items of UPDATE / DELETE other than the target; a join condition of the first
    //! of them moves into WHERE, because SQLite joins the target to the FROM list that way.
    std::string otherFromItems(const Statement& s, int targetIndex, Scope& scope,
                               std::string& joinConditions) {
        std::string sql;
        std::vector<std::string> pendingOn;
        bool first = true;
        for (size_t i = 0; i < s.from.size(); ++i) {
            if (static_cast<int>(i) == targetIndex)
                continue;
            const TableRef& ref = s.from[i];
            std::string itemSql;
            Source source = bindTable(ref, itemSql);
            scope.sources.push_back(std::move(source));
            if (first) {
                if (ref.join == JoinKind::Left || ref.join == JoinKind::Right ||
                    ref.join == JoinKind::Full)
                    throw unsupported("outer join to the target of UPDATE / DELETE", ref.pos.line,
                                      ref.pos.column);
                sql = itemSql;
                if (ref.on)
                    pendingOn.push_back(condition(*ref.on, scope, Truth::Filter));
                first = false;
                continue;
            }
            switch (ref.join) {
            case JoinKind::None:
                sql += ", " + itemSql;
                break;
            case JoinKind::Left:
                sql += " LEFT JOIN " + itemSql;
                break;
            case JoinKind::Cross:
                sql += " CROSS JOIN " + itemSql;
                break;
            default:
                sql += " JOIN " + itemSql;
                break;
            }
            if (ref.on)
                sql += " ON " + condition(*ref.on, scope, Truth::Filter);
        }
        if (targetIndex >= 0 && s.from[targetIndex].on)
            pendingOn.push_back(condition(*s.from[targetIndex].on, scope, Truth::Filter));
        for (const std::string& on : pendingOn)
            joinConditions += (joinConditions.empty() ? "" : " AND ") + on;
        return sql;
    }

    std::string topFilter(const Statement& s, const TableMeta& table, const std::string& alias,
                          const std::string& where, Scope& scope) {
        if (!s.from.empty())
            throw unsupported("TOP with FROM in UPDATE / DELETE", s.pos.line, s.pos.column);
        return quoteIdentifier(alias) + ".rowid IN (SELECT rowid FROM " + tableSql(table) + " AS " +
               quoteIdentifier(alias) + (where.empty() ? "" : " WHERE " + where) + " LIMIT " +
               topCount(*s.top, scope) + ")";
    }

    Translation deleteStatement(const Statement& s) {
        ChangedTable changed = changedTable(s);
        const TableMeta& table = *changed.table;
        const std::string& fromSql = changed.fromSql;
        std::string where = changeCondition(s, changed);
        std::string alias = quoteIdentifier(changed.sqlAlias);
        if (!fromSql.empty()) {
            out.sql = "DELETE FROM " + tableSql(table) + " WHERE rowid IN (SELECT " + alias +
                      ".rowid FROM " + tableSql(table) + " AS " + alias + ", " + fromSql +
                      (where.empty() ? "" : " WHERE " + where) + ")";
            return out;
        }
        if (s.top)
            where = topFilter(s, table, changed.sqlAlias, where, changed.scope);
        out.sql = "DELETE FROM " + tableSql(table) + " AS " + alias +
                  (where.empty() ? "" : " WHERE " + where);
        return out;
    }
};

Translation Translator::select(const Select& select) {
    Impl impl(host_);
    auto [sql, columns] = impl.query(select, nullptr, false);
    impl.out.sql = sql;
    impl.out.columns = std::move(columns);
    return std::move(impl.out);
}

Translation Translator::expression(const Expr& expr, const TypeName* target) {
    Impl impl(host_);
    Scope scope;
    auto value = impl.expr(expr, scope);
    if (target)
        value = impl.convert(value, *target, Impl::Conversion::Assign, nullptr);
    impl.out.sql = "SELECT " + value.text;
    impl.out.columns.push_back({"", value.type, value.nullable});
    return std::move(impl.out);
}

Translation Translator::compoundAssignment(const std::string& variable, const std::string& op,
                                           const Expr& value, const TypeName& type) {
    Impl impl(host_);
    Scope scope;
    Sql current{impl.parameter(variable), type};
    Sql result = impl.arithmetic(op, current, impl.expr(value, scope), value);
    result = impl.convert(result, type, Impl::Conversion::Assign, nullptr);
    impl.out.sql = "SELECT " + result.text;
    impl.out.columns.push_back({"", type, true});
    return std::move(impl.out);
}

std::string Translator::convertColumn(const std::string& columnSql, const TypeName& from,
                                      const TypeName& to) {
    Impl impl(host_);
    return impl.convert(Sql{columnSql, from}, to, Impl::Conversion::Store, nullptr).text;
}

Translation Translator::condition(const Expr& expr) {
    Impl impl(host_);
    Scope scope;
    impl.out.sql = "SELECT CASE WHEN " + impl.condition(expr, scope) + " THEN 1 ELSE 0 END";
    impl.out.columns.push_back({"", makeType("int"), false});
    return std::move(impl.out);
}

Translation Translator::insert(const Statement& statement) {
    Impl impl(host_);
    return impl.insertStatement(statement);
}

Translation Translator::update(const Statement& statement) {
    Impl impl(host_);
    return impl.updateStatement(statement);
}

Translation Translator::remove(const Statement& statement) {
    Impl impl(host_);
    return impl.deleteStatement(statement);
}

std::string Translator::defaultExpression(const Expr& expr, const TypeName& type) {
    Impl impl(host_);
    Scope scope;
    auto value = impl.convert(impl.expr(expr, scope), type, Impl::Conversion::Store, nullptr);
    if (!impl.out.parameters.empty())
        throw makeError(128,
                        "The name is not permitted in this context. Valid expressions are "
                        "constants, constant expressions, and (in some contexts) variables. "
                        "Column names are not permitted.",
                        expr.pos.line, expr.pos.column);
    return "(" + value.text + ")";
}

} // namespace tsql
