/*
 * Maps SQL Server column types to the dataset's FieldType kinds, groups those kinds, and turns
 * field values into display text. A dataset asks FieldTypeOfColumn and FieldSizeOfColumn for each
 * column. Each DatasetField holds no value itself: it stands for one column index of its TDDSet,
 * and every read and write goes through that dataset. The As readers convert the QVariant on each
 * call, and AsString goes through FieldValueText.
 */
#include "data/DatasetField.h"

#include "data/Clock.h"
#include "data/TDDSet.h"

#include <QHash>
#include <QLocale>

#include <stdexcept>

namespace {

struct TypeName {
    FieldType type;
    const char* name;
};

// Searched only by FieldTypeName; a FieldType missing from this table is named "Unknown".
constexpr TypeName kTypeNames[] = {
    {FieldType::String, "String"},     {FieldType::WideString, "WideString"},
    {FieldType::Memo, "Memo"},         {FieldType::WideMemo, "WideMemo"},
    {FieldType::SmallInt, "SmallInt"}, {FieldType::Word, "Word"},
    {FieldType::Integer, "Integer"},   {FieldType::LargeInt, "LargeInt"},
    {FieldType::AutoInc, "AutoInc"},   {FieldType::Float, "Float"},
    {FieldType::Currency, "Currency"}, {FieldType::BCD, "BCD"},
    {FieldType::FMTBcd, "FMTBcd"},     {FieldType::Boolean, "Boolean"},
    {FieldType::DateTime, "DateTime"}, {FieldType::Guid, "Guid"},
    {FieldType::Blob, "Blob"},         {FieldType::Unknown, "Unknown"},
};

struct ColumnClass {
    const char* typeName;
    FieldType type;
};

// Character types of unlimited length are memos; see FieldTypeOfColumn.
constexpr ColumnClass kColumnClasses[] = {
    {"char", FieldType::String},
    {"varchar", FieldType::String},
    {"nchar", FieldType::WideString},
    {"nvarchar", FieldType::WideString},
    {"text", FieldType::Memo},
    {"ntext", FieldType::WideMemo},
    {"xml", FieldType::WideMemo},
    {"smallint", FieldType::SmallInt},
    {"tinyint", FieldType::Word},
    {"int", FieldType::Integer},
    {"bigint", FieldType::LargeInt},
    {"float", FieldType::Float},
    {"real", FieldType::Float},
    {"decimal", FieldType::BCD},
    {"numeric", FieldType::BCD},
    {"money", FieldType::BCD},
    {"smallmoney", FieldType::BCD},
    {"bit", FieldType::Boolean},
    {"datetime", FieldType::DateTime},
    {"smalldatetime", FieldType::DateTime},
    {"date", FieldType::DateTime},
    {"datetime2", FieldType::DateTime},
    {"uniqueidentifier", FieldType::Guid},
    {"binary", FieldType::Blob},
    {"varbinary", FieldType::Blob},
    {"image", FieldType::Blob},
};

// A declared length above this is "max" (SQL Server reports -1 or 2^31-1 for it).
constexpr int kLongestCharacterColumn = 8000;

// Asked for every column at every open: a table by name instead of a search of the list.
FieldType columnClass(const QString& typeName) {
    // Built once, on first use.
    static const QHash<QString, FieldType> byName = [] {
        QHash<QString, FieldType> names;
        for (const ColumnClass& entry : kColumnClasses)
            names.insert(QString::fromLatin1(entry.typeName), entry.type);
        return names;
    }();
    // Tries an exact match first, and only a miss pays for lowercasing. So "NVARCHAR" is found by
    // the second lookup and gives WideString, while an unlisted name gives Unknown.
    if (const auto hit = byName.constFind(typeName); hit != byName.constEnd())
        return *hit;
    return byName.value(typeName.toLower(), FieldType::Unknown);
}

} // namespace

QString FieldTypeName(FieldType type) {
    for (const TypeName& entry : kTypeNames) {
        if (entry.type == type)
            return QString::fromLatin1(entry.name);
    }
    return QStringLiteral("Unknown");
}

FieldType FieldTypeOfColumn(const QString& typeName, int size, bool identity) {
    const FieldType type = columnClass(typeName);
    // For example, varchar with size -1 gives Memo and nvarchar with 2147483647 gives WideMemo,
    // but varchar(8000) stays String. Only character types turn into memos; a binary column stays
    // Blob whatever its size.
    const bool unlimited = size < 0 || size > kLongestCharacterColumn;
    if (type == FieldType::String && unlimited)
        return FieldType::Memo;
    if (type == FieldType::WideString && unlimited)
        return FieldType::WideMemo;
    // Identity turns only integer kinds into AutoInc; an identity decimal stays BCD.
    if (identity && IsIntegerField(type))
        return FieldType::AutoInc;
    return type;
}

int FieldSizeOfColumn(FieldType type, int size) {
    // Text kinds keep their declared length. A Guid gets 38, the length of its text form with
    // braces. Every other kind, memos included, gets 0.
    return IsTextField(type) ? size : type == FieldType::Guid ? 38 : 0;
}

bool IsTextField(FieldType type) {
    return type == FieldType::String || type == FieldType::WideString;
}

bool IsMemoField(FieldType type) {
    return type == FieldType::Memo || type == FieldType::WideMemo;
}

bool IsBlobField(FieldType type) {
    // Memos count as blobs too, so a test with IsBlobField also catches long text.
    return type == FieldType::Blob || IsMemoField(type);
}

bool IsIntegerField(FieldType type) {
    return type == FieldType::SmallInt || type == FieldType::Word || type == FieldType::Integer ||
           type == FieldType::LargeInt || type == FieldType::AutoInc;
}

bool IsFloatField(FieldType type) {
    return type == FieldType::Float || type == FieldType::Currency || type == FieldType::BCD ||
           type == FieldType::FMTBcd;
}

QString FieldValueText(const QVariant& value, FieldType type) {
    // A null value of any type gives an empty string, before any type rule is applied.
    if (value.isNull())
        return QString();
    if (type == FieldType::Boolean)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (type == FieldType::DateTime && value.canConvert<QDateTime>()) {
        const QDateTime moment = value.toDateTime();
        // A time of exactly midnight is shown as the date only, so a real midnight moment appears
        // without its time.
        if (moment.isValid())
            return moment.time() == QTime(0, 0) ? RegionalDateText(moment.date())
                                                : RegionalDateTimeText(moment);
    }
    // Uses 15 significant digits in the current locale, so a double 0.1 reads "0.1" in an English
    // locale rather than its longer binary expansion. BCD values that do not arrive as double fall
    // through to toString.
    if (IsFloatField(type) && value.typeId() == QMetaType::Double)
        return QLocale().toString(value.toDouble(), 'g', 15);
    // Gives lowercase hex, two digits per byte: the bytes 0x0A 0xFF give "0aff".
    if (type == FieldType::Blob && value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex());
    return value.toString();
}

DatasetField::DatasetField(TDDSet* dataset, int index, QString name, FieldType type, int size)
    : dataset_(dataset), index_(index), name_(std::move(name)), type_(type), size_(size) {}

QVariant DatasetField::Value() const {
    return dataset_->fieldValue(index_);
}

void DatasetField::SetValue(const QVariant& value) {
    // A read-only field throws std::logic_error before the dataset is touched.
    if (ReadOnly)
        throw std::logic_error("Field '" + name_.toStdString() + "' cannot be modified");
    dataset_->setFieldValue(index_, value);
}

QVariant DatasetField::OldValue() const {
    return dataset_->fieldOldValue(index_);
}

bool DatasetField::IsNull() const {
    return Value().isNull();
}

QString DatasetField::AsString() const {
    return FieldValueText(Value(), type_);
}

qint64 DatasetField::AsInteger() const {
    const QVariant value = Value();
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    // When the value is not a whole number, the double conversion is truncated toward zero: the
    // text "12.7" gives 12, and a null value gives 0.
    if (ok)
        return number;
    return qint64(value.toDouble());
}

double DatasetField::AsFloat() const {
    return Value().toDouble();
}

bool DatasetField::AsBoolean() const {
    return Value().toBool();
}

QDateTime DatasetField::AsDateTime() const {
    return Value().toDateTime();
}
