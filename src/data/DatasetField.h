// One field of a TDDSet: its name, class and size (from the result's column metadata or
// declared by a form as a persistent field), its default expression, and access to its value
// in the dataset's current record.
//
// A value is stored as it was assigned (a text assigned to a float field stays text) and
// converted to the column's type only when it is written to the database; that is what lets
// TDDSet::CheckForInvalidData list the values that do not fit.
//
// Thread affinity: UI thread only, like its dataset.
#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

class TDDSet;

//! The field classes a dataset distinguishes.
enum class FieldType {
    String,     //!< char, varchar
    WideString, //!< nchar, nvarchar
    Memo,       //!< text, varchar(max)
    WideMemo,   //!< ntext, nvarchar(max)
    SmallInt,   //!< smallint
    Word,       //!< tinyint
    Integer,    //!< int
    LargeInt,   //!< bigint
    AutoInc,    //!< an identity column
    Float,      //!< float, real
    Currency,   //!< declared currency fields
    BCD,        //!< decimal, numeric, money
    FMTBcd,     //!< declared wide decimal fields
    Boolean,    //!< bit
    DateTime,   //!< datetime, smalldatetime, date
    Guid,       //!< uniqueidentifier
    Blob,       //!< binary, varbinary, image
    Unknown,    //!< anything else
};

//! The class's name as listings show it ("String", "Integer", ...).
QString FieldTypeName(FieldType type);
//! The field class of a column of T-SQL type `typeName` ("nvarchar", "int", ...) declared with
//! `size` (-1 or a huge size: max).
FieldType FieldTypeOfColumn(const QString& typeName, int size, bool identity);
//! The size a field of class `type` has for a column declared with `size`: the characters of
//! a text, 38 for a GUID's text, else 0.
int FieldSizeOfColumn(FieldType type, int size);

bool IsTextField(FieldType type);    //!< single-byte or wide text (not memo)
bool IsMemoField(FieldType type);    //!< single-byte or wide memo
bool IsBlobField(FieldType type);    //!< blob and memo: the large-value fields
bool IsIntegerField(FieldType type); //!< small, word, integer, large integer, auto-increment
bool IsFloatField(FieldType type);   //!< float, currency, BCD, FMT-BCD

class DatasetField {
public:
    DatasetField(TDDSet* dataset, int index, QString name, FieldType type, int size);

    const QString& FieldName() const { return name_; }
    FieldType DataType() const { return type_; }
    //! Characters of a text field; 0 for classes without a declared length.
    int Size() const { return size_; }
    TDDSet* DataSet() const { return dataset_; }
    //! Position in the dataset's field list.
    int Index() const { return index_; }

    bool ReadOnly = false;
    bool Required = false;
    //! The expression a new record takes in a transaction (see TDDSet's new-record rule).
    QString DefaultExpression;
    //! The caption grids show; the field name when empty.
    QString DisplayLabel;

    //! The value in the current record (the edit buffer while editing or inserting); null
    //! when the dataset is empty.
    QVariant Value() const;
    //! Assigns a value; the dataset must be in edit or insert state (throws
    //! std::logic_error otherwise, and for a read-only field).
    void SetValue(const QVariant& value);
    //! The value the current record had before this edit (null for a new record).
    QVariant OldValue() const;
    void Clear() { SetValue(QVariant()); }
    bool IsNull() const;

    //! The value as text: dates in the regional format, numbers with the locale's decimal
    //! separator, booleans "True" / "False", NULL as "".
    QString AsString() const;
    void SetAsString(const QString& text) { SetValue(text); }
    //! The value as a number; 0 when it is NULL or not a number.
    qint64 AsInteger() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;

    //! Widens a declared field while the dataset is closed (used after the table grew).
    void setSize(int size) { size_ = size; }

private:
    TDDSet* dataset_;
    int index_;
    QString name_;
    FieldType type_;
    int size_;
};

//! A value as a field of class `type` shows it as text (see DatasetField::AsString).
QString FieldValueText(const QVariant& value, FieldType type);
