// SQL Server's numeric conversions, arithmetic errors and number-to-text forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tsql::runtime {

struct IntegerType {
    std::string_view name; //!< "int", "bigint", "smallint", "tinyint"
    std::int64_t min;
    std::int64_t max;
};

inline constexpr IntegerType kInt{"int", -2147483648LL, 2147483647LL};
inline constexpr IntegerType kBigint{"bigint", INT64_MIN, INT64_MAX};
inline constexpr IntegerType kSmallint{"smallint", -32768, 32767};
inline constexpr IntegerType kTinyint{"tinyint", 0, 255};

//! CAST(text AS <type>); throws 245 for text that is no integer and the type's overflow
//! error (248 int, 244 smallint / tinyint, 8114 bigint) when it does not fit.
std::int64_t integerFromText(std::string_view text, const IntegerType& type,
                             std::string_view source = "varchar");
//! CAST(number AS <type>), truncating toward zero; throws 8115 when it does not fit.
std::int64_t integerFromReal(double value, const IntegerType& type, std::string_view source);
//! `value` itself when it fits `type`; else throws 8115.
std::int64_t checkedInteger(std::int64_t value, const IntegerType& type,
                            std::string_view source = "expression");

//! CAST(text AS bit): 'true' / 'false' in any case, else an integer, non-zero giving 1;
//! throws 245 for other text.
bool bitFromText(std::string_view text, std::string_view source = "varchar");

//! CAST(text AS float); '' is 0; throws 8114.
double floatFromText(std::string_view text, std::string_view source = "varchar");

//! A decimal number: value = digits x 10^exponent.
struct Decimal {
    bool negative = false;
    std::string digits; //!< without leading zeros; "" is zero
    int exponent = 0;
};

//! Plain decimal text ([blanks][sign]digits[.digits][blanks]); nullopt when not one.
std::optional<Decimal> decimalFromText(std::string_view text);
//! The shortest decimal that reads back as `value` (at most 17 significant digits); throws
//! 8115 for an infinity.
Decimal decimalFromDouble(double value);
//! Rounded half away from zero (or cut) to `scale` decimals; scale < 0 rounds left of the
//! point.
Decimal roundDecimal(const Decimal& value, int scale, bool truncate = false);
double decimalToDouble(const Decimal& value);
//! Exactly `scale` decimals ("1.50"); no point for scale 0.
std::string decimalToText(const Decimal& value, int scale);
//! Digits left of the point.
int integerDigits(const Decimal& value);

//! CAST(x AS decimal(precision, scale)) of a decimal already read; throws 8115 naming
//! `source` when the integer part does not fit.
double decimalWithin(const Decimal& value, int precision, int scale, std::string_view source);

//! CAST(float AS varchar): style 0, at most 6 significant digits ('1.23457e+006').
std::string floatToText(double value);
//! STR(value, length, decimals); nullopt when length is not 1..8000.
std::optional<std::string> strOf(double value, std::int64_t length, std::int64_t decimals);
//! ISNUMERIC of a text.
bool isNumericText(std::string_view text);

} // namespace tsql::runtime
