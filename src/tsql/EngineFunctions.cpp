/*
 * Moves values between the engine's Value variant and SQLite, and defines the scalar SQL functions
 * the engine installs on its connection. columnValue and argumentValue copy SQLite data into a
 * Value, bindValue and bindUnchanging bind a Value to a parameter, and coerce converts a Value to
 * a declared type. registerSessionFunctions installs the fixed `_tsql_` functions with the Engine
 * as user data, so the identity callbacks can call back into it. scalarFunction registers each
 * user scalar function on first lookup and caches its signature under "schema.name". It also keeps
 * a FunctionBinding whose address SQLite passes back to userFunction.
 */
#include "EngineFunctions.h"

#include "Engine.h"
#include "Errors.h"
#include "runtime/Errors.h"
#include "runtime/Strings.h"

#include <charconv>
#include <cmath>
#include <random>
#include <span>

namespace tsql {

namespace {

//! The length to hand SQLite for a text: -1 (up to its terminator) unless it holds a NUL
//! character. A value SQLite knows to be terminated reaches functions that read it as text
//! without being copied again.
int textLength(const std::string& text) {
    // For example, "abc" gives -1, while "a\0b" gives 3, so SQLite keeps the bytes after the NUL.
    return text.find('\0') == std::string::npos ? -1 : static_cast<int>(text.size());
}

// Each Value alternative maps to the matching SQLite result, and any other alternative becomes
// NULL. SQLITE_TRANSIENT makes SQLite copy the bytes, because the Value may be destroyed once this
// returns.
void resultValue(sqlite3_context* context, const Value& value) {
    if (auto i = std::get_if<std::int64_t>(&value))
        sqlite3_result_int64(context, *i);
    else if (auto d = std::get_if<double>(&value))
        sqlite3_result_double(context, *d);
    else if (auto s = std::get_if<std::string>(&value))
        sqlite3_result_text(context, s->c_str(), textLength(*s), SQLITE_TRANSIENT);
    else if (auto b = std::get_if<std::vector<std::uint8_t>>(&value))
        sqlite3_result_blob(context, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
    else
        sqlite3_result_null(context);
}

// The explicit length hands SQLite the whole text produced by runtime::sqliteErrorText, and the
// call fails the current statement.
void resultError(sqlite3_context* context, const Error& error) {
    std::string text = runtime::sqliteErrorText(error);
    sqlite3_result_error(context, text.c_str(), static_cast<int>(text.size()));
}

// %.15g keeps at most 15 significant digits, so 0.1 prints as "0.1" and 1e20 as "1e+20".
std::string formatDouble(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

// Only 512 has its server wording; any other number gets a generic text, so 8134 gives "Error
// 8134.".
std::string errorMessageFor(int number) {
    switch (number) {
    case kSubqueryRows:
        return "Subquery returned more than 1 value. This is not permitted when the subquery "
               "follows =, !=, <, <= , >, >= or when the subquery is used as an expression.";
    default:
        return "Error " + std::to_string(number) + ".";
    }
}

// ---- functions registered on every connection ---------------------------------------------

void raiseFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    // The number is read as an int. The function never returns a value: it always fails the
    // statement with that error.
    int number = sqlite3_value_int(argv[0]);
    resultError(context, makeError(number, errorMessageFor(number)));
}

//! A string stored into a column of `length` characters: blanks beyond it are dropped, any
//! other character beyond it is error 8152.
void fitFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    // A NULL input stays NULL whatever the length.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is read with its byte count, so embedded NULs survive.
    std::string text(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])),
                     static_cast<size_t>(sqlite3_value_bytes(argv[0])));
    const std::int64_t length = sqlite3_value_int(argv[1]);
    // Lengths are counted in characters, not bytes. leftOf gives the first `length` characters,
    // and its byte size is the cut point. For example, 'ab  ' into length 2 cuts at 2, only blanks
    // follow, and the result is 'ab'. 'abc' into length 2 finds 'c' past the cut and raises 8152.
    if (runtime::characterCount(text) > length) {
        size_t cut = runtime::leftOf(text, length).size();
        if (text.find_first_not_of(' ', cut) != std::string::npos) {
            resultError(context, makeError(kTruncation, "String or binary data would be "
                                                        "truncated."));
            return;
        }
        text.resize(cut);
    }
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

//! A number converted to a character type too short for it reads '*', as on the server.
void fitNumberFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    std::string text(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    // For example, 12345 into a length of 3 has 5 characters, so the whole value becomes '*'
    // rather than being cut.
    if (runtime::characterCount(text) > sqlite3_value_int(argv[1]))
        text = "*";
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void newIdFunction(sqlite3_context* context, int, sqlite3_value**) {
    // One generator a thread: sessions on other threads call NEWID() at the same time.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    // Each draw gives one of the 16 hex digits.
    std::uniform_int_distribution<int> digit(0, 15);
    // Every x becomes a random hex digit and the 4 stays fixed. The y becomes 8 + (0..3), so it is
    // one of 8, 9, A or B. Digits are uppercase and the result is 36 characters.
    std::string id = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    const char* hex = "0123456789ABCDEF";
    for (char& c : id) {
        if (c == 'x')
            c = hex[digit(generator)];
        else if (c == 'y')
            c = hex[8 + digit(generator) % 4];
    }
    sqlite3_result_text(context, id.c_str(), -1, SQLITE_TRANSIENT);
}

void squareFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The argument is read as a double, so an integer 3 yields the real 9.0.
    double x = sqlite3_value_double(argv[0]);
    sqlite3_result_double(context, x * x);
}

//! The object part of a name given to OBJECT_ID ('[dbo].[X]' -> 'X').
void objectNameFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    std::string text(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    // The split is at the last dot: '[dbo].[X]' gives '[X]', then one outer bracket pair is
    // stripped to give 'X'. A name with no dot is used whole.
    size_t dot = text.rfind('.');
    std::string last = dot == std::string::npos ? text : text.substr(dot + 1);
    if (last.size() >= 2 && last.front() == '[' && last.back() == ']')
        last = last.substr(1, last.size() - 2);
    sqlite3_result_text(context, last.c_str(), -1, SQLITE_TRANSIENT);
}

//! _tsql_identity(schema, object, column list given): the next identity value.
void identityFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    // The user data is the Engine passed as `this` at registration.
    auto* engine = static_cast<Engine*>(sqlite3_user_data(context));
    try {
        std::string schema(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
        // The third argument counts as true when it is nonzero. An Error from nextIdentity becomes
        // a SQL error instead of unwinding through SQLite.
        sqlite3_result_int64(context, engine->nextIdentity(schema, sqlite3_value_int64(argv[1]),
                                                           sqlite3_value_int(argv[2]) != 0));
    } catch (const Error& error) {
        resultError(context, error);
    }
}

//! _tsql_identity_set(schema, object, table, value): an explicit identity value.
void explicitIdentityFunction(sqlite3_context* context, int, sqlite3_value** argv) {
    auto* engine = static_cast<Engine*>(sqlite3_user_data(context));
    try {
        std::string schema(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
        std::string table(reinterpret_cast<const char*>(sqlite3_value_text(argv[2])));
        std::optional<std::int64_t> value;
        // A NULL fourth argument reaches explicitIdentity as an empty optional.
        if (sqlite3_value_type(argv[3]) != SQLITE_NULL)
            value = sqlite3_value_int64(argv[3]);
        sqlite3_result_int64(
            context, engine->explicitIdentity(schema, sqlite3_value_int64(argv[1]), table, value));
    } catch (const Error& error) {
        resultError(context, error);
    }
}

void userFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    // The user data is the FunctionBinding created in scalarFunction and owned by
    // functionBindings_ through a unique_ptr. Its address therefore stays fixed while the map
    // entry lives.
    auto* binding = static_cast<FunctionBinding*>(sqlite3_user_data(context));
    try {
        // The arguments are passed as a span of argc SQLite values, without converting them here.
        resultValue(context, binding->engine->callFunction(
                                 *binding, std::span(argv, static_cast<size_t>(argc))));
    } catch (const Error& error) {
        resultError(context, error);
    } catch (const std::exception& error) {
        // For other standard exceptions, the what() text becomes the error and -1 lets SQLite read
        // it up to its terminator.
        sqlite3_result_error(context, error.what(), -1);
    }
}

} // namespace

// Text and blobs are copied using their byte counts, so the Value outlives the next step of the
// statement. A NULL column becomes monostate.
Value columnValue(sqlite3_stmt* stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, column);
    case SQLITE_TEXT:
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, column)),
                           static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB: {
        auto data = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, column));
        return std::vector<std::uint8_t>(data, data + sqlite3_column_bytes(stmt, column));
    }
    default:
        return std::monostate{};
    }
}

// This maps function arguments exactly as columnValue maps columns.
Value argumentValue(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT:
        return std::string(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                           static_cast<size_t>(sqlite3_value_bytes(value)));
    case SQLITE_BLOB: {
        auto data = static_cast<const std::uint8_t*>(sqlite3_value_blob(value));
        return std::vector<std::uint8_t>(data, data + sqlite3_value_bytes(value));
    }
    default:
        return std::monostate{};
    }
}

// SQLITE_TRANSIENT makes SQLite copy text and blobs, so the Value may be destroyed as soon as this
// returns.
void bindValue(sqlite3_stmt* stmt, int index, const Value& value) {
    if (auto i = std::get_if<std::int64_t>(&value))
        sqlite3_bind_int64(stmt, index, *i);
    else if (auto d = std::get_if<double>(&value))
        sqlite3_bind_double(stmt, index, *d);
    else if (auto s = std::get_if<std::string>(&value))
        sqlite3_bind_text(stmt, index, s->c_str(), textLength(*s), SQLITE_TRANSIENT);
    else if (auto b = std::get_if<std::vector<std::uint8_t>>(&value))
        sqlite3_bind_blob(stmt, index, b->data(), static_cast<int>(b->size()), SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(stmt, index);
}

// SQLITE_STATIC makes SQLite read the string in place, so the caller must keep it alive and
// unchanged until it is rebound or the statement is finalized. Every other alternative goes
// through bindValue and is copied.
void bindUnchanging(sqlite3_stmt* stmt, int index, const Value& value) {
    if (auto text = std::get_if<std::string>(&value))
        sqlite3_bind_text(stmt, index, text->c_str(), textLength(*text), SQLITE_STATIC);
    else
        bindValue(stmt, index, value);
}

std::optional<std::int64_t> parseBatchInteger(const std::string& text) {
    long long value = 0;
    // from_chars rejects leading blanks and '+', and the whole text must be consumed.
    // "9223372036854775808" is out of range and "12a" leaves characters over, so both give
    // nullopt.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Names are compared exactly. Any name other than the four listed is false, and bigint accepts
// every int64.
bool fitsInteger(std::int64_t value, const TypeName& type) {
    if (type.name == "tinyint")
        return value >= 0 && value <= 255;
    if (type.name == "smallint")
        return value >= -32768 && value <= 32767;
    if (type.name == "int")
        return value >= -2147483648LL && value <= 2147483647LL;
    return type.name == "bigint";
}

Value coerce(Value value, const TypeName& type) {
    TypeClass cls = typeClass(type);
    // NULL stays NULL whatever the target type.
    if (std::holds_alternative<std::monostate>(value))
        return value;
    switch (cls) {
    case TypeClass::Integer:
    case TypeClass::Bit:
        if (auto d = std::get_if<double>(&value))
            return static_cast<std::int64_t>(std::trunc(*d));
        if (auto s = std::get_if<std::string>(&value)) {
            try {
                size_t used = 0;
                // stoll skips leading whitespace, and only blanks may follow the number. So " 42 "
                // gives 42, while "4x" or an out-of-range number falls through to error 245.
                long long parsed = std::stoll(*s, &used);
                if (s->find_first_not_of(' ', used) == std::string::npos)
                    return static_cast<std::int64_t>(parsed);
            } catch (const std::exception&) {
            }
            throw makeError(kConversion, "Conversion failed when converting the varchar value '" +
                                             *s + "' to data type " + type.name + ".");
        }
        // Integers and blobs pass through unchanged.
        return value;
    case TypeClass::Float:
    case TypeClass::Decimal:
        if (auto i = std::get_if<std::int64_t>(&value))
            return static_cast<double>(*i);
        if (auto s = std::get_if<std::string>(&value)) {
            try {
                // Text that stod cannot parse as a number becomes error 8114. Decimal targets are
                // held as double too.
                return std::stod(*s);
            } catch (const std::exception&) {
                throw makeError(8114, "Error converting data type varchar to " + type.name + ".");
            }
        }
        return value;
    // Blobs are returned unchanged rather than converted to text.
    case TypeClass::String: {
        std::string text;
        if (auto i = std::get_if<std::int64_t>(&value))
            text = std::to_string(*i);
        else if (auto d = std::get_if<double>(&value))
            text = formatDouble(*d);
        else if (auto s = std::get_if<std::string>(&value))
            text = std::move(*s);
        else
            return value;
        // no more bytes than the length allows: no more characters either, nothing to count
        if (type.length > 0 && text.size() > static_cast<size_t>(type.length))
            return runtime::leftOf(text, type.length);
        return text;
    }
    default:
        return value;
    }
}

void Engine::registerSessionFunctions() {
    struct Registration {
        const char* name;
        int args;
        void (*function)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    // Only the pure functions are marked deterministic. Raise, newid and the identity functions
    // differ between calls or change state, so SQLite must not fold or reuse their results.
    const Registration registrations[] = {
        {"_tsql_raise", 1, raiseFunction, false},
        {"_tsql_fit", 2, fitFunction, true},
        {"_tsql_fit_number", 2, fitNumberFunction, true},
        {"_tsql_newid", 0, newIdFunction, false},
        {"_tsql_square", 1, squareFunction, true},
        {"_tsql_object_name", 1, objectNameFunction, true},
        {"_tsql_identity", 3, identityFunction, false},
        {"_tsql_identity_set", 4, explicitIdentityFunction, false},
    };
    for (const Registration& r : registrations) {
        int flags = SQLITE_UTF8 | (r.deterministic ? SQLITE_DETERMINISTIC : 0);
        // `this` becomes the user data that identityFunction and explicitIdentityFunction read
        // back. Any failed registration throws, leaving the remaining functions unregistered.
        if (sqlite3_create_function_v2(db_, r.name, r.args, flags, this, r.function, nullptr,
                                       nullptr, nullptr) != SQLITE_OK)
            throw sqliteError(db_, SQLITE_ERROR);
    }
}

std::optional<FunctionSignature> Engine::scalarFunction(const std::string& schema,
                                                        const std::string& name) {
    // Only the name is lowercased; the schema keeps its case in the key.
    std::string key = schema + "." + lowerAscii(name);
    auto found = functions_.find(key);
    if (found != functions_.end())
        return *found->second;
    const RoutineMeta* routine = findRoutine(schema, name);
    // Only routines of type "FN" qualify; missing or other routines give nullopt.
    if (!routine || routine->type != "FN")
        return std::nullopt;
    const Statement& definition = parsedDefinition(routine->definition);
    auto signature = std::make_unique<FunctionSignature>();
    // SQLite's name for the function combines the schema and the lowercased routine name.
    signature->sqliteName = "_tsql_fn_" + schema + "_" + lowerAscii(routine->name);
    for (const VariableDecl& parameter : definition.variables)
        signature->parameters.push_back(parameter.type);
    signature->returns = definition.returns;
    // A binding already in the map is reused, so any pointer SQLite already holds stays valid.
    auto& binding = functionBindings_[key];
    if (!binding) {
        binding = std::make_unique<FunctionBinding>();
        binding->engine = this;
        binding->schema = schema;
        binding->name = routine->name;
    }
    // The parameter count fixes the arity, and the function is not marked deterministic.
    if (sqlite3_create_function_v2(
            db_, signature->sqliteName.c_str(), static_cast<int>(signature->parameters.size()),
            SQLITE_UTF8, binding.get(), userFunction, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw sqliteError(db_, SQLITE_ERROR);
    // The copy is taken before the signature is moved into the cache.
    FunctionSignature copy = *signature;
    functions_[key] = std::move(signature);
    return copy;
}

} // namespace tsql
