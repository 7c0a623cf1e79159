/*
 * Translates SELECT statements into SQLite SQL, together with the typed output columns that
 * derived tables and callers use. query runs core for each UNION part, widens the column types,
 * and applies ORDER BY after the union. core builds a fresh Scope, filled by fromClause through
 * bindTable, and resolves the select items, WHERE, GROUP BY, HAVING, ORDER BY and TOP against it.
 * Tables map to catalog metadata, views are expanded inline as subqueries, and subqueries are
 * translated as derived queries. Statement parameters are numbered once per name and recorded in
 * out.
 */
#include "TranslatorImpl.h"

#include "Sqlite.h"
#include "Types.h"

namespace tsql {

namespace {

// For example, database "db" with an empty schema and object "t" gives "db..t", and a schema alone
// gives "s.t".
std::string fullName(const ObjectName& name) {
    std::string text;
    if (!name.database.empty())
        text += name.database + ".";
    if (!name.schema.empty() || !name.database.empty())
        text += name.schema + ".";
    return text + name.object;
}

} // namespace

// With no database part this returns defaultSchema. Otherwise the host maps the database to a
// schema, and an unknown database raises invalid object with the full name.
std::string Translator::Impl::schemaFor(const ObjectName& name) {
    if (name.database.empty())
        return defaultSchema;
    auto schema = host.schemaOf(name.database);
    if (!schema)
        throw invalidObject(fullName(name));
    return *schema;
}

// sysdatabases, whether unqualified or under dbo or sys, is looked up in master's schema, or in
// the named database's schema when one is given. Other names resolve through schemaFor.
const TableMeta* Translator::Impl::findTable(const ObjectName& name) {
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

const TableMeta& Translator::Impl::requireTable(const ObjectName& name) {
    const TableMeta* table = findTable(name);
    if (!table)
        throw invalidObject(fullName(name));
    return *table;
}

std::string Translator::Impl::tableSql(const TableMeta& table) {
    return quoteIdentifier(table.schema) + "." + quoteIdentifier(table.sqliteName);
}

// For kind 'S' this assumes at least one column, since it reads front().
bool Translator::Impl::hasCatalogColumn(const TableMeta& table) {
    return table.kind == 'S' && sameName(table.columns.front().name, "TABLE_CATALOG");
}

// The first column is replaced by the table's database name as a literal, and the remaining
// columns are selected by name in order.
std::string Translator::Impl::withCatalogName(const TableMeta& table) {
    std::string sql = "(SELECT " + quoteLiteral(table.database) + " AS TABLE_CATALOG";
    for (size_t i = 1; i < table.columns.size(); ++i)
        sql += ", " + quoteIdentifier(table.columns[i].name);
    return sql + " FROM " + tableSql(table) + ")";
}

// Numbers are 1-based, matching SQLite's ?N. A repeated name reuses its number, and the order of
// out.parameters defines binding. A name like "#3" records slot 3, and any other name records -1.
std::string Translator::Impl::parameter(const std::string& name) {
    auto found = parameterIndex.find(name);
    if (found != parameterIndex.end())
        return "?" + std::to_string(found->second);
    out.parameters.push_back(name);
    out.parameterSlots.push_back(name[0] == '#' ? std::stoi(name.substr(1)) : -1);
    int index = static_cast<int>(out.parameters.size());
    parameterIndex[name] = index;
    return "?" + std::to_string(index);
}

Source Translator::Impl::bindTable(const TableRef& ref, std::string& sql,
                                   const std::string& hiddenPrefix) {
    Source source;
    source.alias = ref.alias;
    if (ref.subquery) {
        // A subquery is translated as derived, so every output column gets a name.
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
        // The view body resolves unqualified names in the view's own schema; defaultSchema is
        // restored afterwards so the rest of the statement is unaffected.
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

const std::string& Translator::Impl::exposedName(const Source& source) {
    return source.alias.empty() ? source.name : source.alias;
}

// Each item is added to the scope before its ON condition is translated, so ON can refer to that
// item and every earlier item. Unjoined items are joined with commas.
std::string Translator::Impl::fromClause(const std::vector<TableRef>& from, Scope& scope,
                                         const std::string& hiddenPrefix) {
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

// Compares exposed names (the alias, or else the table name) with sameName; for example, FROM t, t
// raises 1013.
void Translator::Impl::checkDuplicateAlias(const Scope& scope, const Source& source,
                                           const TableRef& ref) {
    for (const Source& other : scope.sources)
        if (sameName(exposedName(other), exposedName(source)))
            throw makeError(1013,
                            "The objects \"" + exposedName(other) + "\" and \"" +
                                exposedName(source) +
                                "\" in the FROM clause have the same exposed names. Use "
                                "correlation names to distinguish them.",
                            ref.pos.line, ref.pos.column);
}

std::pair<std::string, std::vector<OutputColumn>>
Translator::Impl::query(const Select& select, Scope* outer, bool derived) {
    std::vector<OutputColumn> columns;
    std::vector<std::string> assigned;
    // Only the first part receives the ORDER BY, and core skips it when a union follows, so
    // unionOrderBy applies it to the whole result.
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
        // Column types widen part by part; for example, int in one part and bigint in the next
        // give dominantType(int, bigint).
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i].type = dominantType(columns[i].type, partColumns[i].type);
        // The unionAll flag of the preceding part decides between UNION ALL and UNION.
        sql += previous->unionAll ? " UNION ALL " : " UNION ";
        sql += partSql;
    }
    if (select.unionNext && !select.orderBy.empty())
        sql += unionOrderBy(select, columns);
    if (select.unionNext && select.top)
        throw unsupported("TOP with UNION", select.pos.line, select.pos.column);
    return {sql, columns};
}

// Integer terms pass through as ordinals. A column name becomes its 1-based output position; for
// example, a name matching the second column gives "2". When names repeat, the last match wins,
// and any other expression is unsupported.
std::string Translator::Impl::unionOrderBy(const Select& select,
                                           const std::vector<OutputColumn>& columns) {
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
            throw unsupported("ORDER BY expression after UNION", expr.pos.line, expr.pos.column);
        }
        sql += (i ? ", " : "") + term + (select.orderBy[i].descending ? " DESC" : "");
    }
    return sql;
}

// The scope is new for each core and linked to outer for correlated names. FROM is translated
// first because select items, WHERE and the later clauses resolve against scope.sources.
std::string Translator::Impl::core(const Select& select, Scope* outer,
                                   std::vector<OutputColumn>& columns, bool derived,
                                   const std::vector<OrderItem>& orderBy) {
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
    // A part with a following UNION part skips ORDER BY here; query handles it instead.
    if (!select.unionNext && !orderBy.empty())
        sql += orderByClause(orderBy, scope, columns, itemAliases);
    // TOP becomes a LIMIT on the parenthesised count expression.
    if (select.top)
        sql += " LIMIT " + topCount(*select.top, scope);
    return sql;
}

std::string Translator::Impl::topCount(const Expr& top, Scope& scope) {
    Sql count = expr(top, scope);
    return "(" + count.text + ")";
}

// itemAliases runs parallel to columns. An unqualified name matching an explicit alias becomes
// that column's 1-based position, with the first match used. Anything else is translated as an
// expression in scope.
std::string Translator::Impl::orderByClause(const std::vector<OrderItem>& orderBy, Scope& scope,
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

void Translator::Impl::selectItem(const SelectItem& item, Scope& scope,
                                  std::vector<OutputColumn>& columns, std::string& items,
                                  bool derived, std::vector<std::string>& itemAliases) {
    // In derived queries an unnamed column is named by its 1-based position; for example, a third
    // unnamed item gets _col3. AS is written only for derived queries or explicit aliases.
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
    // For SELECT @v = expr, the value is converted to the variable's declared type and the
    // variable is recorded in out.assignTo; an undeclared variable throws.
    if (!item.assignTo.empty()) {
        auto type = host.variableType(item.assignTo);
        if (!type)
            throw undeclaredVariable(item.assignTo, item.pos);
        value = convert(value, *type, Conversion::Assign, nullptr);
        out.assignTo.push_back(item.assignTo);
    }
    // A bare column keeps its own name, but only an explicit alias goes into itemAliases for ORDER
    // BY matching.
    std::string name = item.alias;
    if (name.empty() && item.expr->kind == ExprKind::Column)
        name = item.expr->text;
    append(value.text, {name, value.type, value.nullable}, item.alias.empty() ? "" : name);
}

// A qualifier keeps only the matching sources, and each column is referenced through its source's
// sqlAlias. Finding no source raises 263 without a qualifier and 4104 with one.
template <typename Append>
void Translator::Impl::expandStar(const Expr& star, Scope& scope, Append& append) {
    bool matched = false;
    for (const Source& source : scope.sources) {
        if (!star.qualifier.empty() && !matchesQualifier(source, star.qualifier))
            continue;
        matched = true;
        for (const OutputColumn& column : source.columns)
            append(quoteIdentifier(source.sqlAlias) + "." + quoteIdentifier(column.name), column,
                   "");
    }
    if (!matched) {
        if (star.qualifier.empty())
            throw makeError(263, "Must specify table to select from.", star.pos.line,
                            star.pos.column);
        throw makeError(4104, "The multi-part identifier \"" + columnText(star.qualifier, "") +
                                  "\" could not be bound.");
    }
}

} // namespace tsql
