/*
 * fail throws the runtime's Error, and sqliteErrorText puts its number behind a tag so it survives
 * as SQLite error text. parseRuntimeError finds that tag anywhere in a message and recovers the
 * number and the text after it.
 */
#include "runtime/Errors.h"

#include "runtime/Runtime.h"

#include <charconv>

namespace tsql::runtime {

namespace {
constexpr std::string_view kTag = "[tsql:";
}

void fail(int number, const std::string& message) {
    throw Error(number, 16, 1, 0, message);
}

std::string sqliteErrorText(const Error& error) {
    return std::string(kTag) + std::to_string(error.number()) + "] " + error.what();
}

std::optional<RuntimeError> parseRuntimeError(std::string_view sqliteMessage) {
    const auto tag = sqliteMessage.find(kTag);
    if (tag == std::string_view::npos)
        return std::nullopt;
    const char* first = sqliteMessage.data() + tag + kTag.size();
    const char* last = sqliteMessage.data() + sqliteMessage.size();
    RuntimeError error;
    const auto [end, ec] = std::from_chars(first, last, error.number);
    // Text with no number after the tag, or without '] ' after the number, is not treated as one
    // of these messages.
    if (ec != std::errc() || last - end < 2 || end[0] != ']' || end[1] != ' ')
        return std::nullopt;
    error.message.assign(end + 2, last);
    return error;
}

} // namespace tsql::runtime
