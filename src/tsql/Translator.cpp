/*
 * Public entry points of the translator. Each call builds a fresh Impl on the host, has it bind
 * and emit one statement or expression, and returns the Translation that Impl collected: SQL,
 * parameters and columns. Parameter numbering and alias counters therefore start again for every
 * call. The entry points for an expression, assignment or condition wrap the value in a one-column
 * SELECT, so the session runs it as a query.
 */
#include "TranslatorImpl.h"

#include "Types.h"

namespace tsql {

// Each qualifier part is followed by a dot; for example {"dbo","t"} with "c" gives "dbo.t.c", and
// an empty qualifier gives the name alone.
std::string columnText(const std::vector<std::string>& qualifier, const std::string& name) {
    std::string text;
    for (const std::string& part : qualifier)
        text += part + ".";
    return text + name;
}

Translation Translator::select(const Select& select) {
    Impl impl(host_);
    // No outer scope and not derived; the parameters gathered while binding are already in
    // impl.out, so only the SQL and columns are added.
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
    // The variable becomes its own numbered parameter, typed with the type the caller passes.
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
    // CASE sends UNKNOWN to ELSE, so a comparison with NULL yields 0.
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
    // Set before translating, so the expression is translated knowing that SQLite itself will
    // evaluate it.
    impl.storedDefinition = true;
    Scope scope;
    auto value = impl.convert(impl.expr(expr, scope), type, Impl::Conversion::Store, nullptr);
    // Any parameter gathered means the expression needs a bound value, which a stored default
    // cannot receive.
    if (!impl.out.parameters.empty())
        throw makeError(128,
                        "The name is not permitted in this context. Valid expressions are "
                        "constants, constant expressions, and (in some contexts) variables. "
                        "Column names are not permitted.",
                        expr.pos.line, expr.pos.column);
    // SQLite needs a non-literal DEFAULT expression in parentheses.
    return "(" + value.text + ")";
}

} // namespace tsql
