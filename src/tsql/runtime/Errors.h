// Raising SQL Server errors inside the runtime and carrying them through SQLite's error text.
#pragma once

#include "../Session.h"

#include <string>

namespace tsql::runtime {

//! Throws tsql::Error with `number`, severity 16, state 1 and line 0.
[[noreturn]] void fail(int number, const std::string& message);

//! The text handed to sqlite3_result_error(): "[tsql:<number>] <message>".
std::string sqliteErrorText(const Error& error);

} // namespace tsql::runtime
