// SQL Server's string functions on UTF-8 text, counting characters; matching follows
// Turkish_CI_AS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tsql::runtime {

std::int64_t characterCount(std::string_view s);
//! LEN: characters without the blanks at the end.
std::int64_t stringLength(std::string_view s);
//! LEFT / RIGHT; throws 536 when n < 0.
std::string leftOf(std::string_view s, std::int64_t n);
std::string rightOf(std::string_view s, std::int64_t n);
//! SUBSTRING, 1-based; throws 537 when length < 0.
std::string substringOf(std::string_view s, std::int64_t start, std::int64_t length);
//! CHARINDEX: 1-based position of `find` in `s` at or after `start`, 0 when absent.
std::int64_t charIndex(std::string_view find, std::string_view s, std::int64_t start = 1);
std::string upperTurkish(std::string_view s);
std::string lowerTurkish(std::string_view s);
std::string trimLeft(std::string_view s);
std::string trimRight(std::string_view s);
//! REPLACE with `find` matched under the collation.
std::string replaceAll(std::string_view s, std::string_view find, std::string_view with);
std::string replicate(std::string_view s, std::int64_t count);

} // namespace tsql::runtime
