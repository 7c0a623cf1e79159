// Conditions of IF and WHILE decided without SQLite when they only compare integer
// variables and integer literals: the statement SQLite would run for them costs more than the
// comparison itself, and such conditions steer the stored functions called once per row.
#pragma once

#include "Ast.h"

#include <optional>

namespace tsql {

class Variables;

//! The truth of `condition` over `variables` (an unknown counts as false, as IF takes it), or
//! nothing when the condition holds anything but comparisons of integer variables and
//! integer literals (ISNULL of the two included), IS [NOT] NULL of a variable, AND, OR and
//! NOT. Undeclared variables are left to the translation, which reports them.
std::optional<bool> decideIntegerCondition(const Expr& condition, Variables& variables);

} // namespace tsql
