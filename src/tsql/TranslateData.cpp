/*
 * Translates T-SQL INSERT, UPDATE and DELETE statements into SQLite statement text and stores the
 * result in the shared `out` Translation, together with identity bookkeeping for the caller.
 * insertStatement works out the target columns and converts each value to its column type through
 * storedValue. When the table has an identity column and the caller did not name it, the column is
 * appended last and filled by `_tsql_identity`. UPDATE and DELETE share changedTable, which finds
 * the target among the FROM items, puts it first in the scope and renders the other items.
 * changeCondition then merges the WHERE clause with the join conditions that were moved out of the
 * FROM text. TOP is emulated with a rowid IN subquery that carries a LIMIT.
 */
#include "TranslatorImpl.h"

#include "Sqlite.h"
#include "Types.h"

namespace tsql {

// Only base tables (kind 'U') can be changed; a view raises the unsupported error at the position
// of the name.
const TableMeta& Translator::Impl::targetTable(const ObjectName& name) {
    const TableMeta& table = requireTable(name);
    if (table.kind != 'U')
        throw unsupported("changing rows through a view", name.pos.line, name.pos.column);
    return table;
}

Translation Translator::Impl::insertStatement(const Statement& s) {
    const TableMeta& table = targetTable(s.target);
    // Any data change clears readsOnly, even if the statement later fails to translate.
    out.readsOnly = false;
    std::vector<const ColumnMeta*> targets;
    // Without a column list, every non-identity column is targeted in table order, so each VALUES
    // row must line up with those. Example: for a table (id identity, a, b) the targets are a and
    // b.
    if (s.columns.empty()) {
        for (const ColumnMeta& column : table.columns)
            if (!column.identity)
                targets.push_back(&column);
    } else {
        // Each name in the list is resolved in order, and an unknown name raises the invalid
        // column error at the target's position. Duplicate names are not checked here.
        for (const std::string& name : s.columns) {
            const ColumnMeta* column = table.findColumn(name);
            if (!column)
                throw throwAt(invalidColumn(name), s.target.pos);
            targets.push_back(column);
        }
    }
    std::string columnList;
    bool identityGiven = false;
    // identityGiven records whether the caller named the identity column itself. In that case
    // storedValue wraps the supplied value instead of generating one.
    for (const ColumnMeta* column : targets) {
        columnList += (columnList.empty() ? "" : ", ") + quoteIdentifier(column->name);
        identityGiven = identityGiven || column->identity;
    }
    std::string identityValue;
    // If the identity column was not named, it goes last in the column list and gets a generated
    // `_tsql_identity` value. Its flag is "0" only for a plain INSERT with neither a column list
    // nor DEFAULT VALUES.
    if (table.identityColumn >= 0) {
        if (!identityGiven) {
            const ColumnMeta& identity = table.columns[table.identityColumn];
            columnList += (columnList.empty() ? "" : ", ") + quoteIdentifier(identity.name);
            identityValue = "_tsql_identity(" + quoteLiteral(table.schema) + ", " +
                            std::to_string(table.id) + ", " +
                            (s.columns.empty() && !s.defaultValues ? "0" : "1") + ")";
        }
        // Identity metadata is copied into out whether the identity value is generated or given,
        // so the caller can maintain identity state after execution.
        out.identitySchema = table.schema;
        out.identityObject = table.id;
        out.identitySeed = table.identitySeed;
        out.identityIncrement = table.identityIncrement;
        // a row an INSERT OR IGNORE leaves out has used its identity value all the same
        out.identityFromRows = Catalog::identityFromRows(table) && !table.ignoresDuplicateKeys();
        out.identityTable = table.name;
    }
    // For tables that ignore duplicate keys, INSERT OR IGNORE makes SQLite skip conflicting rows
    // instead of failing the statement.
    std::string verb = table.ignoresDuplicateKeys() ? "INSERT OR IGNORE INTO " : "INSERT INTO ";
    std::string sql = verb + tableSql(table);
    // With an identity column, DEFAULT VALUES becomes an explicit one-column insert of the
    // generated identity, because the column list then holds only that column. Without one it
    // stays a plain DEFAULT VALUES.
    if (s.defaultValues) {
        out.sql =
            sql + (identityValue.empty() ? " DEFAULT VALUES"
                                         : " (" + columnList + ") VALUES (" + identityValue + ")");
        return out;
    }
    sql += " (" + columnList + ")";
    // INSERT ... SELECT: the query is translated with no outer scope. Its column count must equal
    // the target count, and each selected column is read through the `_ins` alias and converted to
    // its target column's type in position order.
    if (s.select) {
        Scope none;
        auto [selectSql, columns] = query(*s.select, nullptr, true);
        // The first argument picks error 110 when there are more values than columns, and 109
        // otherwise.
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
    // VALUES rows are translated in an empty scope, so a column reference inside them cannot bind
    // and raises an error.
    Scope scope;
    for (size_t r = 0; r < s.rows.size(); ++r) {
        const auto& row = s.rows[r];
        // With no column list, a row holding exactly one more value than the targets is taken as
        // an attempt to set the identity column, which gives error 8101 before the general count
        // check. Example: for (id identity, a, b), VALUES (1, 2, 3) has 3 values against 2
        // targets, so it raises 8101.
        if (s.columns.empty() && table.identityColumn >= 0 && row.size() == targets.size() + 1)
            throw makeError(8101,
                            "An explicit value for the identity column in table '" + table.name +
                                "' can only be specified when a column list is used and "
                                "IDENTITY_INSERT is ON.",
                            s.pos.line, s.pos.column);
        if (row.size() != targets.size())
            throw valueCountError(row.size() > targets.size(), s);
        // Rows are separated by commas. Each row gets its own generated identity value appended
        // after its values, matching the column list order.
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

// Values are converted in Store mode, which fits strings to the column length. An explicitly
// supplied identity value is further wrapped in `_tsql_identity_set` with the table's schema, id
// and name.
std::string Translator::Impl::storedValue(const Sql& value, const ColumnMeta& column,
                                          const TableMeta& table) {
    std::string text = convert(value, column.type, Conversion::Store, nullptr).text;
    if (!column.identity)
        return text;
    return "_tsql_identity_set(" + quoteLiteral(table.schema) + ", " + std::to_string(table.id) +
           ", " + quoteLiteral(table.name) + ", " + text + ")";
}

Error Translator::Impl::valueCountError(bool moreValues, const Statement& s) {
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

// Finds the FROM item that is the UPDATE/DELETE target, and the first match wins. An aliased item
// matches by alias only when the target name has no database or schema part, and an unaliased item
// matches by object name. Derived tables are skipped, and -1 means the target does not appear in
// FROM.
int Translator::Impl::targetIndexInFrom(const Statement& s) {
    for (size_t i = 0; i < s.from.size(); ++i) {
        const TableRef& ref = s.from[i];
        if (ref.subquery)
            continue;
        bool byAlias = !ref.alias.empty() && s.target.database.empty() && s.target.schema.empty() &&
                       sameName(ref.alias, s.target.object);
        bool byName = ref.alias.empty() && sameName(ref.name.object, s.target.object);
        if (byAlias || byName)
            return static_cast<int>(i);
    }
    return -1;
}

// When the target appears in FROM, that item's name and alias are used. Otherwise the statement's
// target is used with no alias, and sqlAlias falls back to the table name. The target's columns
// are copied from the catalog, and the target goes first in the scope before the other FROM items
// are bound.
Translator::Impl::ChangedTable Translator::Impl::changedTable(const Statement& s) {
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

// The deferred join conditions come first, parenthesized, and the WHERE filter follows. Example:
// joinConditions "a = b" and WHERE "(x > 1)" give "(a = b) AND (x > 1)". With neither, the result
// is empty.
std::string Translator::Impl::changeCondition(const Statement& s, ChangedTable& changed) {
    std::string where = s.where ? condition(*s.where, changed.scope, Truth::Filter) : "";
    if (!changed.joinConditions.empty())
        where = where.empty() ? changed.joinConditions
                              : "(" + changed.joinConditions + ") AND " + where;
    return where;
}

Translation Translator::Impl::updateStatement(const Statement& s) {
    ChangedTable changed = changedTable(s);
    const TableMeta& table = *changed.table;
    Scope& scope = changed.scope;
    const std::string& fromSql = changed.fromSql;
    // The target is always given an explicit alias, so assignments and conditions can qualify its
    // columns with sqlAlias.
    std::string sql =
        "UPDATE " + tableSql(table) + " AS " + quoteIdentifier(changed.sqlAlias) + " SET ";
    for (size_t i = 0; i < s.assignments.size(); ++i) {
        const Assignment& assignment = s.assignments[i];
        // An unknown column name is thrown as invalidColumn returns it, without attaching the
        // statement position.
        const ColumnMeta* column = table.findColumn(assignment.column);
        if (!column)
            throw invalidColumn(assignment.column);
        // Identity columns cannot be assigned and raise error 8102.
        if (column->identity)
            throw makeError(8102, "Cannot update identity column '" + column->name + "'.",
                            s.pos.line, s.pos.column);
        // Compound assignments read the current value through the alias-qualified column
        // reference.
        Sql value = assignedValue(
            assignment, quoteIdentifier(changed.sqlAlias) + "." + quoteIdentifier(column->name),
            column->type, scope);
        sql += (i ? ", " : "") + quoteIdentifier(column->name) + " = " +
               convert(value, column->type, Conversion::Store, nullptr).text;
    }
    if (!fromSql.empty())
        sql += " FROM " + fromSql;
    std::string where = changeCondition(s, changed);
    // TOP is applied after the join and WHERE conditions are merged, so the LIMIT counts only
    // matching rows.
    if (s.top)
        where = topFilter(s, table, changed.sqlAlias, where, scope);
    if (!where.empty())
        sql += " WHERE " + where;
    out.sql = sql;
    return out;
}

// "=" uses the new value as it is. Any other operator uses its first character as the arithmetic
// operator on the current value. Example: `SET n += 1` becomes arithmetic("+", alias.n, 1).
Sql Translator::Impl::assignedValue(const Assignment& assignment, const std::string& current,
                                    const TypeName& type, Scope& scope) {
    Sql value = expr(*assignment.value, scope);
    if (assignment.op == "=")
        return value;
    return arithmetic(assignment.op.substr(0, 1), Sql{current, type}, value, *assignment.value);
}

// Renders every FROM item except the target, in order, binding each into scope first so later ON
// clauses can see it. The first rendered item starts the text with no join keyword. Its ON clause,
// which joins it to the target, is deferred into joinConditions, and an outer join on it is
// rejected. Later items keep their join keyword and their inline ON clause.
std::string Translator::Impl::otherFromItems(const Statement& s, int targetIndex, Scope& scope,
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
    // The target's own ON clause is also deferred. It is translated after all sources are bound,
    // so it can refer to any of them.
    if (targetIndex >= 0 && s.from[targetIndex].on)
        pendingOn.push_back(condition(*s.from[targetIndex].on, scope, Truth::Filter));
    for (const std::string& on : pendingOn)
        joinConditions += (joinConditions.empty() ? "" : " AND ") + on;
    return sql;
}

// TOP together with FROM is rejected. Otherwise the rows are limited to the rowids of a subselect
// over the same table under the same alias, so the WHERE text written against that alias works
// inside it. Example: `DELETE TOP (5) FROM t WHERE x = 1` gives `"t".rowid IN (SELECT rowid FROM t
// AS "t" WHERE ... LIMIT 5)`.
std::string Translator::Impl::topFilter(const Statement& s, const TableMeta& table,
                                        const std::string& alias, const std::string& where,
                                        Scope& scope) {
    if (!s.from.empty())
        throw unsupported("TOP with FROM in UPDATE / DELETE", s.pos.line, s.pos.column);
    return quoteIdentifier(alias) + ".rowid IN (SELECT rowid FROM " + tableSql(table) + " AS " +
           quoteIdentifier(alias) + (where.empty() ? "" : " WHERE " + where) + " LIMIT " +
           topCount(*s.top, scope) + ")";
}

Translation Translator::Impl::deleteStatement(const Statement& s) {
    ChangedTable changed = changedTable(s);
    const TableMeta& table = *changed.table;
    // Identity metadata is recorded only when the catalog says the identity is derived from rows.
    // Seed and increment are not set here.
    if (Catalog::identityFromRows(table)) {
        out.identitySchema = table.schema;
        out.identityFromRows = true;
        out.identityTable = table.name;
    }
    const std::string& fromSql = changed.fromSql;
    std::string where = changeCondition(s, changed);
    std::string alias = quoteIdentifier(changed.sqlAlias);
    // With other FROM items, the target rows are picked by rowid from a select that joins the
    // aliased target to those items under the merged condition.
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

} // namespace tsql
