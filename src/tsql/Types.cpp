/*
 * Answers questions about T-SQL type names from one fixed table of known types, where each entry
 * holds a class, a precedence and a fixed byte size. Lookups go through findType, which hashes a
 * name to a slot of kTypeSlots and then confirms the stored entry's name, so an unknown name costs
 * one comparison. normalizedType maps aliases and fills default lengths and precisions. The other
 * functions then read class, precedence or size from the same entries; names outside the table
 * fall to TypeClass::Other, and an empty name falls to TypeClass::Null.
 */
#include "Types.h"

#include "Errors.h"

#include <array>
#include <string_view>

namespace tsql {

namespace {

struct TypeFact {
    std::string_view name;
    TypeClass cls;
    int precedence; //!< higher wins
    // Storage bytes for fixed-size types; 0 for types whose size is the declared length, which
    // columnInfo reports instead.
    int byteSize;
};

//! SQL Server's data-type precedence, highest first, with each type's class and size.
constexpr std::array<TypeFact, 25> kTypes = {{
    {"datetime", TypeClass::DateTime, 100, 8}, {"smalldatetime", TypeClass::DateTime, 99, 4},
    {"date", TypeClass::Date, 98, 3},          {"float", TypeClass::Float, 90, 8},
    {"real", TypeClass::Float, 89, 4},         {"decimal", TypeClass::Decimal, 88, 9},
    {"numeric", TypeClass::Decimal, 88, 9},    {"money", TypeClass::Decimal, 87, 8},
    {"smallmoney", TypeClass::Decimal, 86, 4}, {"bigint", TypeClass::Integer, 85, 8},
    {"int", TypeClass::Integer, 84, 4},        {"smallint", TypeClass::Integer, 83, 2},
    {"tinyint", TypeClass::Integer, 82, 1},    {"bit", TypeClass::Bit, 81, 1},
    {"ntext", TypeClass::String, 80, 16},      {"text", TypeClass::String, 79, 16},
    {"image", TypeClass::Binary, 78, 16},      {"uniqueidentifier", TypeClass::String, 77, 16},
    {"nvarchar", TypeClass::String, 76, 0},    {"nchar", TypeClass::String, 75, 0},
    {"varchar", TypeClass::String, 74, 0},     {"char", TypeClass::String, 73, 0},
    {"sysname", TypeClass::String, 76, 0},     {"varbinary", TypeClass::Binary, 72, 0},
    {"binary", TypeClass::Binary, 71, 0},
}};

//! Type names are looked up on every conversion of a value, so through a table indexed by a
//! hash of length, first and last letter, which gives each known name a slot of its own
//! (checked while compiling).
constexpr size_t kSlots = 64;

// Example: "int" gives 3*2 + 'i'(105)*4 + 't'(116) = 542, and 542 % 64 = 30. It reads front() and
// back(), so callers must not pass an empty name.
constexpr size_t slotOf(std::string_view name) {
    return (name.size() * 2 + static_cast<unsigned char>(name.front()) * 4 +
            static_cast<unsigned char>(name.back())) %
           kSlots;
}

// A throw inside a constant-evaluated lambda stops compilation, so adding a table entry whose slot
// is taken fails the build rather than shadowing a name at run time.
constexpr std::array<int, kSlots> kTypeSlots = [] {
    std::array<int, kSlots> slots{};
    slots.fill(-1);
    for (size_t i = 0; i < kTypes.size(); ++i) {
        if (slots[slotOf(kTypes[i].name)] != -1)
            throw "two type names share a slot: change slotOf";
        slots[slotOf(kTypes[i].name)] = static_cast<int>(i);
    }
    return slots;
}();

// The empty check guards slotOf. The name comparison rejects unknown names that hash onto an
// occupied slot.
const TypeFact* findType(std::string_view name) {
    if (name.empty())
        return nullptr;
    int index = kTypeSlots[slotOf(name)];
    if (index < 0 || kTypes[static_cast<size_t>(index)].name != name)
        return nullptr;
    return &kTypes[static_cast<size_t>(index)];
}

} // namespace

TypeName makeType(const std::string& name, int length, int precision, int scale) {
    TypeName type;
    type.name = name;
    type.length = length;
    type.precision = precision;
    type.scale = scale;
    return type;
}

// Aliases are renamed before typeClass runs, because only canonical names are in the table;
// "integer" alone would classify as Other.
TypeName normalizedType(TypeName type) {
    if (type.name == "sysname") {
        type.name = "nvarchar";
        type.length = 128;
    }
    if (type.name == "integer")
        type.name = "int";
    if (type.name == "character")
        type.name = "char";
    if (type.name == "dec")
        type.name = "decimal";
    TypeClass cls = typeClass(type);
    // A declared length of 0 means none was given, and it becomes 1, so char means char(1). text,
    // ntext and uniqueidentifier keep 0 and print without a length.
    if (cls == TypeClass::String && type.length == 0 && type.name != "text" &&
        type.name != "ntext" && type.name != "uniqueidentifier")
        type.length = 1;
    if (cls == TypeClass::Binary && type.length == 0 && type.name != "image")
        type.length = 1;
    // Precision 0 means none was given. money becomes (19,4) and smallmoney (10,4). decimal and
    // numeric become precision 18 and keep their scale, so bare decimal is decimal(18,0).
    if (cls == TypeClass::Decimal && type.precision == 0) {
        type.precision = type.name == "money" ? 19 : type.name == "smallmoney" ? 10 : 18;
        type.scale = type.name == "money" || type.name == "smallmoney" ? 4 : type.scale;
    }
    return type;
}

// Only table names pass, so an alias such as "integer" passes only after normalizedType has
// renamed it.
void checkKnownType(const TypeName& type, int line, int column) {
    if (!findType(type.name))
        throw makeError(
            2715, "Column, parameter, or variable #1: Cannot find data type " + type.name + ".",
            line, column);
}

TypeClass typeClass(const TypeName& type) {
    if (type.name.empty())
        return TypeClass::Null;
    const TypeFact* fact = findType(type.name);
    return fact ? fact->cls : TypeClass::Other;
}

bool isNumericClass(TypeClass c) {
    return c == TypeClass::Integer || c == TypeClass::Bit || c == TypeClass::Float ||
           c == TypeClass::Decimal;
}

bool isStringClass(TypeClass c) {
    return c == TypeClass::String;
}

bool isSmallInteger(const TypeName& type) {
    return type.name == "int" || type.name == "smallint" || type.name == "tinyint";
}

// An empty name stands for a typeless operand, and an unknown name loses to a known one, so the
// other side decides in both cases.
TypeName dominantType(const TypeName& a, const TypeName& b) {
    if (a.name.empty())
        return b;
    if (b.name.empty())
        return a;
    const TypeFact* fa = findType(a.name);
    const TypeFact* fb = findType(b.name);
    if (!fa)
        return b;
    if (!fb)
        return a;
    // Strings of equal precedence keep a's name and the wider length; -1 (max) beats any length,
    // so varchar(10) against varchar(-1) gives varchar(-1).
    if (fa->precedence == fb->precedence && isStringClass(fa->cls)) {
        TypeName wider = a;
        wider.length = (a.length < 0 || b.length < 0) ? -1 : std::max(a.length, b.length);
        return wider;
    }
    // On a tie outside strings, such as decimal against numeric (both 88), a is returned.
    return fa->precedence >= fb->precedence ? a : b;
}

const char* sqliteAffinity(const TypeName& type) {
    switch (typeClass(type)) {
    case TypeClass::Integer:
    case TypeClass::Bit:
        return "INTEGER";
    case TypeClass::Float:
    case TypeClass::Decimal:
        return "REAL";
    case TypeClass::Binary:
        return "BLOB";
    case TypeClass::String:
    case TypeClass::DateTime:
    case TypeClass::Date:
        return "TEXT";
    default:
        return "";
    }
}

ColumnInfo columnInfo(const std::string& name, const TypeName& type, bool nullable) {
    ColumnInfo info;
    info.name = name;
    // A column with no type name is reported as int.
    info.typeName = type.name.empty() ? "int" : type.name;
    info.nullable = nullable;
    const TypeFact* fact = findType(info.typeName);
    TypeClass cls = fact ? fact->cls : TypeClass::Other;
    // For strings and binaries the declared length is the size, including -1 for max. Unknown
    // types report 0.
    if (cls == TypeClass::String || cls == TypeClass::Binary)
        info.size = type.length;
    else
        info.size = fact ? fact->byteSize : 0;
    if (cls == TypeClass::Decimal) {
        info.precision = type.precision;
        info.scale = type.scale;
    }
    return info;
}

std::string typeText(const TypeName& type) {
    TypeClass cls = typeClass(type);
    // A length of -1 prints as "max", so nvarchar with length -1 reads nvarchar(max). A length of
    // 0 prints no parentheses.
    if ((cls == TypeClass::String || cls == TypeClass::Binary) && type.length != 0 &&
        type.name != "text" && type.name != "ntext")
        return type.name + "(" + (type.length < 0 ? "max" : std::to_string(type.length)) + ")";
    // decimal and numeric always show both numbers, such as decimal(18,0). money does not.
    if (type.name == "decimal" || type.name == "numeric")
        return type.name + "(" + std::to_string(type.precision) + "," + std::to_string(type.scale) +
               ")";
    return type.name;
}

} // namespace tsql
