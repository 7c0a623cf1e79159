/*
 * Builds Error values, choosing the level by kind: 16 for general errors, 14 for duplicate keys
 * and 15 for syntax errors.
 */
#include "Errors.h"

namespace tsql {

Error makeError(int number, const std::string& message, int line, int column) {
    return Error(number, 16, 1, line, message, column);
}

Error duplicateKeyError(int number, const std::string& message) {
    // Duplicate-key errors carry no position, so line and column are 0.
    return Error(number, 14, 1, 0, message, 0);
}

Error syntaxErrorAt(int line, int column, const std::string& message, int number) {
    return Error(number, 15, 1, line, message, column);
}

Error incorrectSyntaxNear(const std::string& text, int line, int column) {
    // An empty token means the parser reached the end of the batch.
    if (text.empty())
        return syntaxErrorAt(line, column, "Incorrect syntax near the end of the batch.");
    return syntaxErrorAt(line, column, "Incorrect syntax near '" + text + "'.");
}

Error unsupported(const std::string& construct, int line, int column) {
    // The position appears both in the message text and in the error's fields.
    return makeError(kUnsupported,
                     "The construct '" + construct + "' is not supported (line " +
                         std::to_string(line) + ", column " + std::to_string(column) + ").",
                     line, column);
}

Error invalidObject(const std::string& name) {
    return makeError(kInvalidObject, "Invalid object name '" + name + "'.");
}

Error invalidColumn(const std::string& name) {
    return makeError(kInvalidColumn, "Invalid column name '" + name + "'.");
}

} // namespace tsql
