// SQL Server's error numbers and message texts, made in one place.
#pragma once

#include "tsql/Session.h"

#include <string>

namespace tsql {

//! Error numbers the engine raises (the server's own numbers where it has one).
enum ErrorNumber {
    kSyntax = 102,
    kInvalidColumn = 207,
    kInvalidObject = 208,
    kConversion = 245,
    kSubqueryRows = 512,
    kMissingDatabase = 911,
    kObjectExists = 2714,
    kDuplicateKey = 2627,
    kDuplicateIndexKey = 2601,
    kCannotOpenDatabase = 4060,
    kOverflow = 8115,
    kDivideByZero = 8134,
    kTruncation = 8152,
    kUnsupported = 50001,
};

Error makeError(int number, const std::string& message, int line = 0, int column = 0);
//! A duplicate key (2627 or 2601), which the server raises at level 14.
Error duplicateKeyError(int number, const std::string& message);
Error syntaxErrorAt(int line, int column, const std::string& message, int number = kSyntax);
Error incorrectSyntaxNear(const std::string& text, int line, int column);
Error unsupported(const std::string& construct, int line, int column);
Error invalidObject(const std::string& name);
Error invalidColumn(const std::string& name);

} // namespace tsql
