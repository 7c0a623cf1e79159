// Recursive-descent parser of T-SQL batches into the syntax tree of Ast.h.
#pragma once

#include "Ast.h"

#include <string>

namespace tsql {

//! Parses a whole batch. Throws Error 102 "Incorrect syntax near 'X'." (line and column of X)
//! for text outside the grammar, and Error kUnsupported naming a construct that T-SQL has
//! but this engine does not run.
Batch parseBatch(const std::string& sql);

//! Parses a batch as parseBatch does and marks its literals as parameter slots where the
//! meaning of the batch does not depend on their values (see Expr::slot).
Batch parseBatchWithSlots(const std::string& sql);

//! Parses the text of a stored view, function or procedure (one CREATE statement).
StatementPtr parseDefinition(const std::string& sql);

} // namespace tsql
