/*
 * Decides IF and WHILE conditions over integer variables and integer literals without running SQL.
 * decide dispatches on the expression kind: AND and OR go to join, comparisons to compare, NOT to
 * negate, and IS [NOT] NULL to variableIsNull. compare reads each side through readOperand, which
 * accepts a literal, an integer variable or ISNULL(variable, literal). A four-valued Truth carries
 * the answer upward: Undecided from any unread part makes the whole condition go back to the
 * translation, while Unknown is SQL's NULL outcome. Variables are only read here, never changed.
 */
#include "Conditions.h"

#include "Engine.h"
#include "runtime/Numbers.h"

#include <charconv>
#include <initializer_list>

namespace tsql {

namespace {

// Unknown is the three-valued NULL result of a comparison; Undecided means some part was not read
// here, and it always wins over the other three.
enum class Truth { False, True, Unknown, Undecided };

//! An integer operand's value: nothing for NULL.
using Integer = std::optional<std::int64_t>;

//! The integer type (not bit) named by `type`, with its range, or null.
const runtime::IntegerType* integerTypeOf(const TypeName& type) {
    // Bit is not in this list, so a bit variable yields null and any comparison that uses it stays
    // Undecided.
    for (const runtime::IntegerType* integer :
         {&runtime::kBigint, &runtime::kInt, &runtime::kSmallint, &runtime::kTinyint}) {
        if (type.name == integer->name)
            return integer;
    }
    return nullptr;
}

// True only for a plain integer literal whose whole text parses as int64, e.g. "42" gives 42; a
// text beyond the int64 range makes from_chars fail, so that comparison is left undecided.
bool readLiteral(const Expr& literal, std::int64_t& value) {
    // A literal of a top-level batch may stand for another text's value: not read here.
    if (literal.kind != ExprKind::Integer || literal.slot >= 0)
        return false;
    // stop == end below requires that the whole text be consumed.
    const char* end = literal.text.data() + literal.text.size();
    const auto [stop, error] = std::from_chars(literal.text.data(), end, value);
    return error == std::errc() && stop == end;
}

//! The declared variable that `expr` names (not an @@ function), or null.
Variable* namedVariable(const Expr& expr, Variables& variables) {
    // Names starting with @@ are functions, not entries of `variables`.
    if (expr.kind != ExprKind::Variable || expr.text.starts_with("@@"))
        return nullptr;
    auto found = variables.find(expr.text);
    return found == variables.end() ? nullptr : &found->second;
}

//! The variable of an integer type (not bit) that `expr` names, or null.
Variable* integerVariable(const Expr& expr, Variables& variables) {
    Variable* variable = namedVariable(expr, variables);
    return variable && integerTypeOf(variable->type) ? variable : nullptr;
}

// NULL (monostate) becomes an empty Integer and an int64 is taken as is; any other alternative
// fails, so the condition stays undecided.
bool readVariable(const Variable& variable, Integer& value) {
    if (std::holds_alternative<std::monostate>(variable.value)) {
        value.reset();
        return true;
    }
    if (const auto* number = std::get_if<std::int64_t>(&variable.value)) {
        value = *number;
        return true;
    }
    return false;
}

//! ISNULL(variable, literal): the literal must fit the variable's type, which is the result's.
bool readIsNull(const Expr& call, Variables& variables, Integer& value) {
    // Only an unqualified, two-argument ISNULL is read; a qualified name is a user-defined
    // function.
    if (call.text != "ISNULL" || !call.qualifier.empty() || call.args.size() != 2)
        return false;
    const Variable* variable = integerVariable(*call.args[0], variables);
    std::int64_t replacement = 0;
    if (!variable || !readLiteral(*call.args[1], replacement) || !readVariable(*variable, value))
        return false;
    const runtime::IntegerType& type = *integerTypeOf(variable->type);
    // A replacement outside the variable's type range is left to the translation rather than
    // decided here.
    if (replacement < type.min || replacement > type.max)
        return false;
    // The replacement is used only when the variable holds NULL.
    if (!value)
        value = replacement;
    return true;
}

bool readOperand(const Expr& expr, Variables& variables, Integer& value) {
    switch (expr.kind) {
    case ExprKind::Integer: {
        std::int64_t literal = 0;
        if (!readLiteral(expr, literal))
            return false;
        value = literal;
        return true;
    }
    case ExprKind::Variable: {
        const Variable* variable = integerVariable(expr, variables);
        return variable && readVariable(*variable, value);
    }
    case ExprKind::Function:
        return readIsNull(expr, variables, value);
    default:
        return false;
    }
}

Truth truthOf(bool value) {
    return value ? Truth::True : Truth::False;
}

// Both sides are read before looking for NULL, so an unreadable side gives Undecided even when the
// other is NULL. For example, @i = 5 with @i NULL gives Unknown, and decideIntegerCondition turns
// that into false.
Truth compare(const Expr& comparison, Variables& variables) {
    Integer left, right;
    if (!readOperand(*comparison.args[0], variables, left) ||
        !readOperand(*comparison.args[1], variables, right))
        return Truth::Undecided;
    if (!left || !right)
        return Truth::Unknown;
    const std::string& op = comparison.text;
    if (op == "=")
        return truthOf(*left == *right);
    if (op == "<>")
        return truthOf(*left != *right);
    if (op == "<")
        return truthOf(*left < *right);
    if (op == "<=")
        return truthOf(*left <= *right);
    if (op == ">")
        return truthOf(*left > *right);
    if (op == ">=")
        return truthOf(*left >= *right);
    // Operators other than the six comparisons are left undecided.
    return Truth::Undecided;
}

Truth decide(const Expr& condition, Variables& variables);

// Three-valued AND and OR: a false (true) side decides AND (OR) whatever the other holds.
Truth join(const Expr& condition, Variables& variables) {
    const bool isAnd = condition.text == "AND";
    const Truth left = decide(*condition.args[0], variables);
    const Truth right = decide(*condition.args[1], variables);
    if (left == Truth::Undecided || right == Truth::Undecided)
        return Truth::Undecided;
    const Truth decisive = isAnd ? Truth::False : Truth::True;
    if (left == decisive || right == decisive)
        return decisive;
    if (left == Truth::Unknown || right == Truth::Unknown)
        return Truth::Unknown;
    return isAnd ? Truth::True : Truth::False;
}

// NOT Unknown stays Unknown, as in SQL, and Undecided passes through unchanged.
Truth negate(Truth truth) {
    switch (truth) {
    case Truth::True:
        return Truth::False;
    case Truth::False:
        return Truth::True;
    default:
        return truth;
    }
}

// Any declared variable counts here, whatever its type; `negated` marks IS NOT NULL. For example,
// a NULL variable tested with IS NOT NULL gives isNull true != negated true, which is False.
Truth variableIsNull(const Expr& test, Variables& variables) {
    const Variable* variable = namedVariable(*test.args[0], variables);
    if (!variable)
        return Truth::Undecided;
    const bool isNull = std::holds_alternative<std::monostate>(variable->value);
    return truthOf(isNull != test.negated);
}

// Binary_ covers both the logical joins and the comparisons; other unary operators such as minus
// are left undecided.
Truth decide(const Expr& condition, Variables& variables) {
    switch (condition.kind) {
    case ExprKind::Binary_:
        if (condition.text == "AND" || condition.text == "OR")
            return join(condition, variables);
        return compare(condition, variables);
    case ExprKind::Unary:
        return condition.text == "NOT" ? negate(decide(*condition.args[0], variables))
                                       : Truth::Undecided;
    case ExprKind::IsNull:
        return variableIsNull(condition, variables);
    default:
        return Truth::Undecided;
    }
}

} // namespace

// Unknown maps to false, which is how IF treats it.
std::optional<bool> decideIntegerCondition(const Expr& condition, Variables& variables) {
    const Truth truth = decide(condition, variables);
    if (truth == Truth::Undecided)
        return std::nullopt;
    return truth == Truth::True;
}

} // namespace tsql
