// libFuzzer target for the runtime's parsers of text from outside: datetime strings (every
// style), LIKE patterns and collated comparison. Any input must end in a value or a
// tsql::Error, never a crash; a parsed datetime must read back from its storage form, and the
// collation must order a pair consistently both ways.
#include "runtime/Collation.h"
#include "runtime/DateTime.h"
#include "runtime/Numbers.h"
#include "runtime/Runtime.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace tsql::runtime;

void checkDatetime(std::string_view text, DateOrder order) {
    try {
        const DateTime value = parseDateTime(text, order);
        if (!(parseDateTime(formatStorage(value)) == value))
            std::abort();
        formatStyle(value, 0);
    } catch (const tsql::Error&) {
    }
}

void checkLike(std::string_view value, std::string_view pattern) {
    try {
        LikePattern(pattern, std::nullopt).matches(value);
        LikePattern(pattern, std::string_view("!")).matches(value);
    } catch (const tsql::Error&) {
    }
}

void checkNumbers(std::string_view text) {
    try {
        integerFromText(text, kInt);
    } catch (const tsql::Error&) {
    }
    try {
        floatFromText(text);
    } catch (const tsql::Error&) {
    }
    if (const auto value = decimalFromText(text))
        decimalToText(roundDecimal(*value, 2), 2);
    isNumericText(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkDatetime(input, DateOrder::MonthDayYear);
    checkDatetime(input, DateOrder::DayMonthYear);
    checkDatetime(input, DateOrder::YearMonthDay);
    checkNumbers(input);
    const std::size_t half = size / 2;
    const std::string_view a = input.substr(0, half);
    const std::string_view b = input.substr(half);
    checkLike(a, b);
    const int ab = compareCollated(a, b);
    const int ba = compareCollated(b, a);
    if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0))
        std::abort();
    return 0;
}
