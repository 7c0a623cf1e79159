/*
 * Implements the SQLite side of the T-SQL runtime: each entry in kFunctions is registered on the
 * connection with a pointer to itself as user data, and SQLite calls dispatch for every row.
 * dispatch answers NULL for NULL arguments below the entry's nullFreeFrom, wraps the arguments in
 * a Call and runs the entry's handler. It turns any thrown tsql Error, out-of-memory or other
 * std::exception into a SQLite error result. Handlers read arguments through Call, which coerces
 * SQLite storage classes into integers, datetimes and texts, and convert them with the Numbers,
 * DateTime and Strings helpers. The translation-time functions at the end reuse those same
 * conversions, so constants folded while translating match what the registered functions return.
 */
#include "runtime/Runtime.h"

#include "runtime/Collation.h"
#include "runtime/DateParts.h"
#include "runtime/DateTime.h"
#include "runtime/Errors.h"
#include "runtime/Numbers.h"
#include "runtime/Strings.h"

#include <sqlite3.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <stdexcept>

namespace tsql::runtime {

namespace {

// SQLite refuses texts longer than this by default; REPLICATE and SPACE stop here.
constexpr std::int64_t kMaxResultBytes = 1000000000;

// The arguments and the result of one call of a registered function.
class Call {
public:
    Call(sqlite3_context* context, int argc, sqlite3_value** argv)
        : context_(context), argc_(argc), argv_(argv) {}

    // Always the registered arity, since each arity of a name is its own entry in kFunctions.
    int count() const { return argc_; }
    bool isNull(int i) const { return sqlite3_value_type(argv_[i]) == SQLITE_NULL; }
    //! The storage class after numeric affinity: a text that reads as a number counts as one.
    int numericType(int i) const { return sqlite3_value_numeric_type(argv_[i]); }
    int type(int i) const { return sqlite3_value_type(argv_[i]); }

    std::string_view text(int i) const {
        // The text is fetched before the byte count, so the count is the length of the UTF-8 form;
        // a NULL value gives an empty view rather than a null pointer.
        const auto* chars = reinterpret_cast<const char*>(sqlite3_value_text(argv_[i]));
        return chars ? std::string_view(chars, std::size_t(sqlite3_value_bytes(argv_[i])))
                     : std::string_view();
    }
    double real(int i) const { return sqlite3_value_double(argv_[i]); }
    std::int64_t int64(int i) const { return sqlite3_value_int64(argv_[i]); }
    std::int64_t bytes(int i) const { return sqlite3_value_bytes(argv_[i]); }

    //! An integer argument (a count, a length, a style): REAL truncated, text converted.
    std::int64_t integer(int i) const {
        // A REAL goes through integerFromReal against the bigint range, and every other class,
        // BLOB included, is parsed as text; for example 2.9 is handled by integerFromReal, while
        // '12' arrives as TEXT and is parsed.
        switch (type(i)) {
        case SQLITE_INTEGER:
            return int64(i);
        case SQLITE_FLOAT:
            return integerFromReal(real(i), kBigint, "float");
        default:
            return integerFromText(text(i), kBigint);
        }
    }

    //! A datetime argument: storage form, text to parse, or days since 1900-01-01.
    DateTime dateTime(int i) const {
        // INTEGER and FLOAT both read as a double, so 1 and 1.0 both mean one day after the base
        // date.
        switch (type(i)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return dateTimeFromDays(real(i));
        default:
            return parseDateTime(text(i));
        }
    }

    //! The type named in conversion messages: argument `i` when given, else `fallback`.
    std::string source(int i, std::string_view fallback) const {
        // Lets the caller name the operand's type in messages; the entries in kFunctions that take
        // this extra argument set nullFreeFrom to its index, so a NULL there falls back instead of
        // making the result NULL.
        return i < argc_ && !isNull(i) ? std::string(text(i)) : std::string(fallback);
    }

    void result(std::string_view value) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the temporary strings the handlers pass
        // may be destroyed right after this call.
        sqlite3_result_text64(context_, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    void result(std::int64_t value) { sqlite3_result_int64(context_, value); }
    void result(double value) { sqlite3_result_double(context_, value); }
    void resultNull() { sqlite3_result_null(context_); }
    void resultArgument(int i) { sqlite3_result_value(context_, argv_[i]); }
    sqlite3_context* context() const { return context_; }

private:
    sqlite3_context* context_;
    int argc_;
    sqlite3_value** argv_;
};

// ---- datetime ----

void sqlDatetime(Call& c) {
    c.result(formatStorage(c.dateTime(0)));
}

void sqlDatetimeStyle(Call& c) {
    // The style is read and mapped to a date order before the value is converted, and only a TEXT
    // value is parsed in that order; numbers still mean days.
    const DateOrder order = dateOrderOfStyle(int(c.integer(1)));
    c.result(
        formatStorage(c.type(0) == SQLITE_TEXT ? parseDateTime(c.text(0), order) : c.dateTime(0)));
}

void sqlDate(Call& c) {
    c.result(formatDate(c.dateTime(0)));
}

void sqlSmalldatetime(Call& c) {
    c.result(formatStorage(roundToMinute(c.dateTime(0))));
}

void sqlDatetimeAdd(Call& c) {
    // Days become whole ticks, so 0.5 becomes half of kTicksPerDay ticks after rounding.
    const double ticks = std::round(c.real(1) * double(kTicksPerDay));
    // The width of the whole datetime range in ticks: no valid start plus a larger offset can stay
    // in range.
    const double limit = double(kMaxDays - kMinDays + 1) * double(kTicksPerDay);
    const DateTime start = c.dateTime(0);
    // Written as a negated <= so that NaN also fails; the check also keeps the cast to int64 below
    // within range before dateTimeFromTotalTicks tests the final sum.
    if (!(std::fabs(ticks) <= limit))
        raiseRangeError(RangeError::Addition);
    c.result(formatStorage(
        dateTimeFromTotalTicks(start.totalTicks() + std::int64_t(ticks), RangeError::Addition)));
}

void sqlDatetimeFloat(Call& c) {
    c.result(dateTimeToDays(c.dateTime(0)));
}

void sqlDateadd(Call& c) {
    const DatePart part = datePartNamed(c.text(0), "dateadd");
    // The count is truncated to an integer first and must then fit int, so 2147483648 raises 8115
    // instead of wrapping.
    const std::int64_t amount = checkedInteger(c.integer(1), kInt);
    c.result(formatStorage(dateAdd(part, amount, c.dateTime(2))));
}

void sqlDatediff(Call& c) {
    const DatePart part = datePartNamed(c.text(0), "datediff");
    c.result(std::int64_t(dateDiff(part, c.dateTime(1), c.dateTime(2))));
}

void sqlDatepart(Call& c) {
    const DatePart part = datePartNamed(c.text(0), "datepart");
    c.result(std::int64_t(datePart(part, c.dateTime(1))));
}

void sqlDatename(Call& c) {
    const DatePart part = datePartNamed(c.text(0), "datename");
    c.result(dateName(part, c.dateTime(1)));
}

void sqlDatetimeText(Call& c) {
    // The style may be NULL because this entry's nullFreeFrom is 1; NULL then means style 0.
    const int style = c.count() > 1 && !c.isNull(1) ? int(c.integer(1)) : 0;
    c.result(formatStyle(c.dateTime(0), style));
}

// ---- collation ----

void sqlLike(Call& c) {
    const std::string_view pattern = c.text(1);
    std::optional<std::string_view> escape;
    // Only the three-argument registration passes an escape; the two-argument form leaves it
    // empty.
    if (c.count() > 2)
        escape = c.text(2);
    // The compiled pattern is kept with the pattern argument while it stays the same.
    auto* compiled = static_cast<LikePattern*>(sqlite3_get_auxdata(c.context(), 1));
    // Auxdata slot 1 belongs to the pattern argument, so SQLite can keep the compiled pattern
    // across rows while that argument stays constant; compiledFrom also checks that the pattern
    // and escape match before reuse.
    if (!compiled || !compiled->compiledFrom(pattern, escape)) {
        compiled = new LikePattern(pattern, escape);
        sqlite3_set_auxdata(c.context(), 1, compiled,
                            [](void* p) { delete static_cast<LikePattern*>(p); });
        // sqlite3_set_auxdata may run the destructor at once instead of keeping the object, so the
        // pointer is fetched again rather than trusted.
        compiled = static_cast<LikePattern*>(sqlite3_get_auxdata(c.context(), 1));
        if (!compiled) {
            // When nothing could be kept, a pattern compiled only for this row answers it.
            c.result(std::int64_t(LikePattern(pattern, escape).matches(c.text(0))));
            return;
        }
    }
    c.result(std::int64_t(compiled->matches(c.text(0))));
}

// SQLite passes byte lengths and texts that need not end in a zero byte, so both are wrapped as
// sized views.
int collate(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return compareCollated(std::string_view(static_cast<const char*>(a), std::size_t(lengthA)),
                           std::string_view(static_cast<const char*>(b), std::size_t(lengthB)));
}

// ---- strings ----

void sqlLen(Call& c) {
    c.result(stringLength(c.text(0)));
}

void sqlDatalength(Call& c) {
    // A BLOB answers its byte count; any other value counts characters of its text times the
    // bytes-per-character argument, so three characters with 2 give 6.
    if (c.type(0) == SQLITE_BLOB)
        c.result(c.bytes(0));
    else
        c.result(characterCount(c.text(0)) * c.integer(1));
}

void sqlLeft(Call& c) {
    c.result(leftOf(c.text(0), c.integer(1)));
}
void sqlRight(Call& c) {
    c.result(rightOf(c.text(0), c.integer(1)));
}
void sqlSubstring(Call& c) {
    c.result(substringOf(c.text(0), c.integer(1), c.integer(2)));
}

void sqlCharindex(Call& c) {
    // Without the third argument the search starts at position 1.
    c.result(charIndex(c.text(0), c.text(1), c.count() > 2 ? c.integer(2) : 1));
}

void sqlUpper(Call& c) {
    c.result(upperTurkish(c.text(0)));
}
void sqlLower(Call& c) {
    c.result(lowerTurkish(c.text(0)));
}
void sqlLtrim(Call& c) {
    c.result(trimLeft(c.text(0)));
}
void sqlRtrim(Call& c) {
    c.result(trimRight(c.text(0)));
}
void sqlReplace(Call& c) {
    c.result(replaceAll(c.text(0), c.text(1), c.text(2)));
}

void resultRepeated(Call& c, std::string_view unit, std::int64_t count) {
    // A negative count gives NULL before the size check, and a count of 0 goes on to replicate.
    if (count < 0) {
        c.resultNull();
        return;
    }
    // Compares by division so that count times unit size cannot overflow int64: a 4-byte unit
    // allows at most 250,000,000 copies. An empty unit skips the check, which also avoids dividing
    // by zero.
    if (!unit.empty() && count > kMaxResultBytes / std::int64_t(unit.size())) {
        sqlite3_result_error_toobig(c.context());
        return;
    }
    c.result(replicate(unit, count));
}

void sqlReplicate(Call& c) {
    resultRepeated(c, c.text(0), c.integer(1));
}
void sqlSpace(Call& c) {
    resultRepeated(c, " ", c.integer(0));
}

void sqlStr(Call& c) {
    // Length defaults to 10 and decimals to 0; the value is always read as a double, so a text
    // argument gets SQLite's own text-to-number reading.
    const auto text =
        strOf(c.real(0), c.count() > 1 ? c.integer(1) : 10, c.count() > 2 ? c.integer(2) : 0);
    if (text)
        c.result(*text);
    else
        c.resultNull();
}

// ---- numbers ----

void toInteger(Call& c, const IntegerType& type) {
    // Chooses the conversion by storage class, and each class names its own default type in
    // messages ('expression', 'float', 'varchar'); a BLOB is converted as text.
    switch (c.type(0)) {
    case SQLITE_INTEGER:
        c.result(checkedInteger(c.int64(0), type, c.source(1, "expression")));
        break;
    case SQLITE_FLOAT:
        c.result(integerFromReal(c.real(0), type, c.source(1, "float")));
        break;
    default:
        c.result(integerFromText(c.text(0), type, c.source(1, "varchar")));
    }
}

void sqlToInt(Call& c) {
    toInteger(c, kInt);
}
void sqlToBigint(Call& c) {
    toInteger(c, kBigint);
}
void sqlToSmallint(Call& c) {
    toInteger(c, kSmallint);
}
void sqlToTinyint(Call& c) {
    toInteger(c, kTinyint);
}

void sqlToBit(Call& c) {
    switch (c.type(0)) {
    case SQLITE_INTEGER:
        c.result(std::int64_t(c.int64(0) != 0));
        break;
    case SQLITE_FLOAT:
        // Compares the double, so 0.0 and -0.0 give 0 and NaN gives 1.
        c.result(std::int64_t(c.real(0) != 0));
        break;
    default:
        c.result(std::int64_t(bitFromText(c.text(0), c.source(1, "varchar"))));
    }
}

void sqlToFloat(Call& c) {
    if (c.type(0) == SQLITE_INTEGER || c.type(0) == SQLITE_FLOAT)
        c.result(c.real(0));
    else
        c.result(floatFromText(c.text(0), c.source(1, "varchar")));
}

void sqlToDecimal(Call& c) {
    // Precision and scale are checked while still 64-bit, so the int casts below cannot wrap; this
    // std::invalid_argument is reported by dispatch with its own text, without a SQL Server error
    // number.
    if (c.integer(1) < 1 || c.integer(1) > 38 || c.integer(2) < 0 || c.integer(2) > c.integer(1))
        throw std::invalid_argument("tsql_to_decimal: precision must be 1..38 and scale "
                                    "0..precision");
    const int precision = int(c.integer(1));
    const int scale = int(c.integer(2));
    switch (c.type(0)) {
    case SQLITE_INTEGER: {
        // The decimal text of an int64 always reads as plain decimal, so the optional is
        // dereferenced without a check.
        const auto value = decimalFromText(std::to_string(c.int64(0)));
        c.result(decimalWithin(*value, precision, scale, c.source(3, "int")));
        break;
    }
    case SQLITE_FLOAT:
        c.result(
            decimalWithin(decimalFromDouble(c.real(0)), precision, scale, c.source(3, "float")));
        break;
    default: {
        const std::string source = c.source(3, "varchar");
        const auto value = decimalFromText(c.text(0));
        if (!value)
            fail(8114, "Error converting data type " + source + " to numeric.");
        c.result(decimalWithin(*value, precision, scale, source));
    }
    }
}

void sqlCheckInt(Call& c) {
    // Only INTEGER values are range-checked; anything else comes back unchanged, storage class
    // included.
    if (c.type(0) == SQLITE_INTEGER)
        c.result(checkedInteger(c.int64(0), kInt));
    else
        c.resultArgument(0);
}

// [[noreturn]] lets callers skip a return after the call, as sqlDiv and sqlMod do.
[[noreturn]] void divideByZero() {
    fail(8134, "Divide by zero error encountered.");
}

// The one bigint result that does not fit: -2^63 negated.
[[noreturn]] void bigintOverflow() {
    fail(8115, "Arithmetic overflow error converting expression to data type bigint.");
}

void sqlDiv(Call& c) {
    // numericType applies numeric affinity, so the text '6' divided by 4 still takes the integer
    // path and gives 1.
    if (c.numericType(0) == SQLITE_INTEGER && c.numericType(1) == SQLITE_INTEGER) {
        const std::int64_t a = c.integer(0);
        const std::int64_t b = c.integer(1);
        if (b == 0)
            divideByZero();
        // -2^63 / -1 has no int64 result and is undefined in C++, so it is refused before
        // dividing.
        if (a == INT64_MIN && b == -1)
            bigintOverflow();
        // C++ division truncates toward zero: 7 / -2 gives -3.
        c.result(a / b);
        return;
    }
    // The divisor is tested before dividing, so a zero divisor gives 8134 and never an infinity;
    // only overflow or a NaN operand reaches the isfinite check.
    if (c.real(1) == 0)
        divideByZero();
    const double quotient = c.real(0) / c.real(1);
    if (!std::isfinite(quotient))
        fail(8115, "Arithmetic overflow error converting expression to data type float.");
    c.result(quotient);
}

void sqlMod(Call& c) {
    if (c.numericType(0) == SQLITE_INTEGER && c.numericType(1) == SQLITE_INTEGER) {
        const std::int64_t a = c.integer(0);
        const std::int64_t b = c.integer(1);
        if (b == 0)
            divideByZero();
        // For -1 the remainder is always 0, and answering directly avoids INT64_MIN % -1, which is
        // undefined; otherwise % keeps the sign of a, so -7 % 3 gives -1.
        c.result(b == -1 ? std::int64_t(0) : a % b);
        return;
    }
    if (c.real(1) == 0)
        divideByZero();
    // std::fmod also keeps the sign of the dividend: fmod(-7.5, 2) gives -1.5.
    c.result(std::fmod(c.real(0), c.real(1)));
}

// Rounds to a power of ten left of the point; a length of 0 or more leaves an integer unchanged.
// Example: 125 with length -1 gives unit 10 and rest 5, so 120 becomes 130 because 5 * 2 >= 10;
// -125 gives rest -5 and -130; with truncate both stay at 120 and -120.
std::int64_t roundInteger(std::int64_t value, std::int64_t length, bool truncate) {
    if (length >= 0)
        return value;
    // 10^19 does not fit int64, and any int64 rounded at 19 or more digits left of the point is 0.
    if (length < -18)
        return 0;
    std::int64_t unit = 1;
    for (std::int64_t i = 0; i < -length; ++i)
        unit *= 10;
    const std::int64_t rest = value % unit;
    std::int64_t rounded = value - rest;
    if (!truncate && (rest >= 0 ? rest : -rest) * 2 >= unit)
        rounded += value < 0 ? -unit : unit;
    return rounded;
}

void sqlRound(Call& c) {
    const std::int64_t length = c.integer(1);
    // The truncate flag may be NULL since nullFreeFrom is 2; NULL or 0 means rounding.
    const bool truncate = c.count() > 2 && !c.isNull(2) && c.integer(2) != 0;
    if (c.numericType(0) == SQLITE_INTEGER) {
        c.result(roundInteger(c.integer(0), length, truncate));
        return;
    }
    // The length is clamped before the int cast so huge values cannot wrap.
    const int scale = int(std::clamp<std::int64_t>(length, -400, 400));
    // Rounds the shortest decimal that reads back as the double rather than its binary value, so
    // 2.675 with length 2 gives 2.68.
    c.result(decimalToDouble(roundDecimal(decimalFromDouble(c.real(0)), scale, truncate)));
}

void sqlAbs(Call& c) {
    if (c.numericType(0) == SQLITE_INTEGER) {
        const std::int64_t value = c.integer(0);
        // -2^63 has no positive int64 counterpart.
        if (value == INT64_MIN)
            bigintOverflow();
        c.result(value < 0 ? -value : value);
    } else {
        c.result(std::fabs(c.real(0)));
    }
}

void sqlCeiling(Call& c) {
    // An integer is its own ceiling and floor, so it is returned unchanged and stays INTEGER.
    if (c.numericType(0) == SQLITE_INTEGER)
        c.result(c.integer(0));
    else
        c.result(std::ceil(c.real(0)));
}

void sqlFloor(Call& c) {
    if (c.numericType(0) == SQLITE_INTEGER)
        c.result(c.integer(0));
    else
        c.result(std::floor(c.real(0)));
}

void sqlFloatText(Call& c) {
    c.result(floatToText(c.real(0)));
}

void sqlDecimalText(Call& c) {
    // Scale is clamped to 0..38 before the int cast.
    const int scale = int(std::clamp<std::int64_t>(c.integer(1), 0, 38));
    // An INTEGER is written exactly from its decimal text; a REAL uses its shortest round-tripping
    // decimal.
    const Decimal value = c.type(0) == SQLITE_INTEGER
                              ? *decimalFromText(std::to_string(c.integer(0)))
                              : decimalFromDouble(c.real(0));
    c.result(decimalToText(value, scale));
}

void sqlIsnumeric(Call& c) {
    switch (c.type(0)) {
    // This entry's nullFreeFrom is 0, so dispatch lets NULL through and it answers 0 instead of
    // NULL.
    case SQLITE_NULL:
        c.result(std::int64_t(0));
        break;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        c.result(std::int64_t(1));
        break;
    default:
        c.result(std::int64_t(isNumericText(c.text(0))));
    }
}

// ---- registration ----

struct Function {
    const char* name;
    int argc;
    void (*run)(Call&);
    // dispatch checks only the arguments below this index for NULL; kAll is larger than any arity
    // here, so every argument is checked.
    int nullFreeFrom; //!< arguments from this index on may be NULL without making NULL
};

constexpr int kAll = 99; // every argument NULL-propagating

// Each name and arity pair is a separate SQLite function; the address of an entry is its user
// data, valid for the program's lifetime since the array is static.
constexpr Function kFunctions[] = {
    {"tsql_datetime", 1, sqlDatetime, kAll},
    {"tsql_datetime_style", 2, sqlDatetimeStyle, kAll},
    {"tsql_date", 1, sqlDate, kAll},
    {"tsql_smalldatetime", 1, sqlSmalldatetime, kAll},
    {"tsql_datetime_add", 2, sqlDatetimeAdd, kAll},
    {"tsql_datetime_float", 1, sqlDatetimeFloat, kAll},
    {"tsql_dateadd", 3, sqlDateadd, kAll},
    {"tsql_datediff", 3, sqlDatediff, kAll},
    {"tsql_datepart", 2, sqlDatepart, kAll},
    {"tsql_datename", 2, sqlDatename, kAll},
    {"tsql_datetime_text", 2, sqlDatetimeText, 1},
    {"tsql_like", 2, sqlLike, kAll},
    {"tsql_like", 3, sqlLike, kAll},
    {"tsql_len", 1, sqlLen, kAll},
    {"tsql_datalength", 2, sqlDatalength, kAll},
    {"tsql_left", 2, sqlLeft, kAll},
    {"tsql_right", 2, sqlRight, kAll},
    {"tsql_substring", 3, sqlSubstring, kAll},
    {"tsql_charindex", 2, sqlCharindex, kAll},
    {"tsql_charindex", 3, sqlCharindex, kAll},
    {"tsql_upper", 1, sqlUpper, kAll},
    {"tsql_lower", 1, sqlLower, kAll},
    {"tsql_ltrim", 1, sqlLtrim, kAll},
    {"tsql_rtrim", 1, sqlRtrim, kAll},
    {"tsql_replace", 3, sqlReplace, kAll},
    {"tsql_replicate", 2, sqlReplicate, kAll},
    {"tsql_space", 1, sqlSpace, kAll},
    {"tsql_str", 1, sqlStr, kAll},
    {"tsql_str", 2, sqlStr, kAll},
    {"tsql_str", 3, sqlStr, kAll},
    {"tsql_to_int", 1, sqlToInt, kAll},
    {"tsql_to_int", 2, sqlToInt, 1},
    {"tsql_to_bigint", 1, sqlToBigint, kAll},
    {"tsql_to_bigint", 2, sqlToBigint, 1},
    {"tsql_to_smallint", 1, sqlToSmallint, kAll},
    {"tsql_to_smallint", 2, sqlToSmallint, 1},
    {"tsql_to_tinyint", 1, sqlToTinyint, kAll},
    {"tsql_to_tinyint", 2, sqlToTinyint, 1},
    {"tsql_to_bit", 1, sqlToBit, kAll},
    {"tsql_to_bit", 2, sqlToBit, 1},
    {"tsql_to_float", 1, sqlToFloat, kAll},
    {"tsql_to_float", 2, sqlToFloat, 1},
    {"tsql_to_decimal", 3, sqlToDecimal, kAll},
    {"tsql_to_decimal", 4, sqlToDecimal, 3},
    {"tsql_check_int", 1, sqlCheckInt, kAll},
    {"tsql_div", 2, sqlDiv, kAll},
    {"tsql_mod", 2, sqlMod, kAll},
    {"tsql_round", 2, sqlRound, kAll},
    {"tsql_round", 3, sqlRound, 2},
    {"tsql_abs", 1, sqlAbs, kAll},
    {"tsql_ceiling", 1, sqlCeiling, kAll},
    {"tsql_floor", 1, sqlFloor, kAll},
    {"tsql_float_text", 1, sqlFloatText, kAll},
    {"tsql_decimal_text", 2, sqlDecimalText, kAll},
    {"tsql_isnumeric", 1, sqlIsnumeric, 0},
};

void reportError(sqlite3_context* context, const Error& error) {
    const std::string text = sqliteErrorText(error);
    sqlite3_result_error(context, text.c_str(), int(text.size()));
}

void dispatch(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto* function = static_cast<const Function*>(sqlite3_user_data(context));
    // A NULL among the checked arguments gives NULL without calling the handler, so handlers may
    // read those arguments without testing them.
    for (int i = 0; i < std::min(argc, function->nullFreeFrom); ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    // Exceptions must not leave this C callback into SQLite, so each kind known here becomes an
    // error result on the context.
    try {
        Call call(context, argc, argv);
        function->run(call);
    } catch (const Error& error) {
        reportError(context, error);
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(context);
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

void getdate(sqlite3_context* context, int, sqlite3_value**) {
    const auto* clock = static_cast<const Clock*>(sqlite3_user_data(context));
    try {
        // An empty clock falls back to the machine's local time.
        const auto now = *clock ? (*clock)() : machineLocalTime();
        const std::string text = formatStorage(dateTimeFromClock(now));
        sqlite3_result_text(context, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    } catch (const Error& error) {
        reportError(context, error);
    }
}

void check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK)
        throw std::runtime_error(std::string("cannot register ") + what + ": " +
                                 sqlite3_errmsg(db));
}

} // namespace

std::chrono::sys_time<std::chrono::milliseconds> machineLocalTime() {
    using namespace std::chrono;
    // The milliseconds are kept from this one reading; the date and time fields come from
    // converting the same second to local time.
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    const sys_days day =
        year_month_day(year(local.tm_year + 1900), month(unsigned(local.tm_mon + 1)),
                       std::chrono::day(unsigned(local.tm_mday)));
    // Local fields are counted on the system_clock scale, so the value shows local wall time, not
    // UTC; the remainder of the milliseconds since the epoch modulo 1000 restores the fraction of
    // the second.
    return day + hours(local.tm_hour) + minutes(local.tm_min) + std::chrono::seconds(local.tm_sec) +
           now.time_since_epoch() % 1000;
}

void registerRuntime(sqlite3* db, const Clock& clock) {
    // Deterministic lets SQLite fold or index the calls; innocuous permits them in views and
    // triggers when the schema is not trusted.
    constexpr int kPure = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    for (const Function& f : kFunctions)
        check(db,
              sqlite3_create_function_v2(db, f.name, f.argc, kPure, const_cast<Function*>(&f),
                                         dispatch, nullptr, nullptr, nullptr),
              f.name);
    check(db,
          sqlite3_create_function_v2(db, "tsql_getdate", 0, SQLITE_UTF8, new Clock(clock), getdate,
                                     nullptr, nullptr,
                                     [](void* p) { delete static_cast<Clock*>(p); }),
          "tsql_getdate");
    check(db, sqlite3_create_collation_v2(db, kCollation, SQLITE_UTF8, nullptr, collate, nullptr),
          kCollation);
}

std::string datetimeFromText(std::string_view text) {
    // Uses the same parsing and storage formatting as tsql_datetime, so a constant folded while
    // translating equals the runtime result.
    return formatStorage(parseDateTime(text));
}

std::string datetimeFromText(std::string_view text, int style) {
    return formatStorage(parseDateTime(text, dateOrderOfStyle(style)));
}

std::string smalldatetimeFromText(std::string_view text) {
    return formatStorage(roundToMinute(parseDateTime(text)));
}

std::string datetimeFromDays(double days) {
    return formatStorage(dateTimeFromDays(days));
}

std::string datetimeFromClock(std::chrono::sys_time<std::chrono::milliseconds> now) {
    return formatStorage(dateTimeFromClock(now));
}

} // namespace tsql::runtime
