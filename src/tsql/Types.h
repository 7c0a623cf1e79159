// T-SQL data types: classes, SQL Server's data-type precedence, the SQLite column affinity
// that keeps each type's values exact, and the ColumnInfo a result column reports.
#pragma once

#include "Ast.h"
#include "tsql/Session.h"

#include <string>

namespace tsql {

enum class TypeClass { Null, Integer, Bit, Float, Decimal, String, DateTime, Date, Binary, Other };

//! Lower-cases a type name and fills the lengths SQL Server assumes when none is given.
TypeName normalizedType(TypeName type);
//! Throws Error 2715 for a type name the engine does not know.
void checkKnownType(const TypeName& type, int line, int column);

TypeClass typeClass(const TypeName& type);
bool isNumericClass(TypeClass c);
bool isStringClass(TypeClass c);
//! True for int, smallint, tinyint (whose arithmetic overflows at 32 bits).
bool isSmallInteger(const TypeName& type);

//! Of two operand types, the one SQL Server converts the other to.
TypeName dominantType(const TypeName& a, const TypeName& b);

//! "INTEGER", "REAL", "TEXT", "BLOB" or "" for a type's SQLite column affinity.
const char* sqliteAffinity(const TypeName& type);

ColumnInfo columnInfo(const std::string& name, const TypeName& type, bool nullable);

TypeName makeType(const std::string& name, int length = 0, int precision = 0, int scale = 0);

//! The name as written in messages and catalogs: nvarchar(20), decimal(18,2), int.
std::string typeText(const TypeName& type);

} // namespace tsql
