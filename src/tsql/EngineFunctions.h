// Values between SQLite and the engine: read from statements and function arguments, bound to
// parameters, brought to a declared type. Shared by the interpreter and the functions the
// engine registers on every connection (EngineFunctions.cpp).
#pragma once

#include "Types.h"
#include "tsql/Session.h"

#include <sqlite3.h>

#include <optional>

namespace tsql {

Value columnValue(sqlite3_stmt* stmt, int column);
Value argumentValue(sqlite3_value* value);
void bindValue(sqlite3_stmt* stmt, int index, const Value& value);
//! Binds a value that outlives the statement's run and stays unchanged meanwhile: its text
//! is read in place rather than copied.
void bindUnchanging(sqlite3_stmt* stmt, int index, const Value& value);

//! An integer literal's value; nullopt beyond 64 bits (the literal is then a decimal).
std::optional<std::int64_t> parseBatchInteger(const std::string& text);
//! True when an integer fits the integer type (tinyint, smallint, int or bigint).
bool fitsInteger(std::int64_t value, const TypeName& type);
//! A value brought to a variable's or column's type: integers truncate, numbers become
//! text, text longer than the declared length is cut (assignment to a variable).
Value coerce(Value value, const TypeName& type);

} // namespace tsql
