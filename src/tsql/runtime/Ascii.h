// Character classes by their ASCII codes, the same under every locale (Qt sets the process
// locale; what a digit or a letter is in T-SQL text must not follow it).
#pragma once

namespace tsql::runtime {

constexpr bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace tsql::runtime
