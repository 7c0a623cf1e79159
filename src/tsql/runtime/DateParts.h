// DATEADD, DATEDIFF, DATEPART and DATENAME over the datetime model, us_english (DATEFIRST 7).
#pragma once

#include "runtime/DateTime.h"

#include <string>
#include <string_view>

namespace tsql::runtime {

enum class DatePart {
    Year,
    Quarter,
    Month,
    DayOfYear,
    Day,
    Week,
    Weekday,
    Hour,
    Minute,
    Second,
    Millisecond
};

//! The part named `name` (full name or abbreviation, any case); throws 155 naming
//! `function` ("dateadd", "datediff", ...) when there is none.
DatePart datePartNamed(std::string_view name, std::string_view function);

//! Throws 517 when the result leaves the datetime range.
DateTime dateAdd(DatePart part, std::int64_t amount, DateTime value);
//! Part boundaries crossed from `start` to `end`; throws 535 beyond int.
std::int32_t dateDiff(DatePart part, DateTime start, DateTime end);
std::int32_t datePart(DatePart part, DateTime value);
std::string dateName(DatePart part, DateTime value);

} // namespace tsql::runtime
