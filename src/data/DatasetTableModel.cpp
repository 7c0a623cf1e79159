/*
 * Presents a TDDSet to Qt views as a flat table. Row and column counts come from the dataset only
 * while it is active, cells read RowValue and are turned into display text by FieldValueText, and
 * each edit moves the dataset to the 1-based record, calls Edit and SetValue, and posts unless
 * post-each-edit is off. Dataset signals drive the view: a records reset becomes a model reset,
 * and a changed record repaints its row. Header overrides live in headers_ by field name.
 */
#include "data/DatasetTableModel.h"

#include "data/Abort.h"
#include "data/TDDSet.h"
#include "data/UiHost.h"

DatasetTableModel::DatasetTableModel(TDDSet* dataset, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset) {
    // Opening, closing or reloading changes the row and column counts, so the view gets a full
    // reset.
    connect(dataset, &TDDSet::recordsReset, this, &DatasetTableModel::reset);
    // The row is 0-based, as in the model, and the whole row is repainted across every column.
    connect(dataset, &TDDSet::recordChanged, this,
            [this](int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); });
}

// No model state changes between begin and end: all state lives in the dataset, and the reset only
// makes views ask for the counts again.
void DatasetTableModel::reset() {
    beginResetModel();
    endResetModel();
}

int DatasetTableModel::rowCount(const QModelIndex& parent) const {
    // dataset_ is a QPointer, so it reads null once the dataset is destroyed. A missing or closed
    // dataset gives zero rows, and data() then answers an empty value for every index.
    if (parent.isValid() || !dataset_ || !dataset_->Active())
        return 0;
    return dataset_->RecordCount();
}

int DatasetTableModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !dataset_ || !dataset_->Active())
        return 0;
    return dataset_->FieldCount();
}

QVariant DatasetTableModel::data(const QModelIndex& index, int role) const {
    // Comparing with the counts also covers a dataset that is gone or inactive, because both
    // counts are then 0.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const QVariant value = dataset_->RowValue(index.row(), index.column());
    // The edit role gets the typed value, so an editor starts from the stored value and not from
    // its formatted text.
    if (role == Qt::EditRole)
        return value;
    if (role == Qt::DisplayRole)
        return FieldValueText(value, dataset_->Fields(index.column())->DataType());
    return {};
}

QVariant DatasetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    const bool text = role == Qt::DisplayRole || role == SourceHeaderRole;
    // Vertical headers and other roles keep the base class's behaviour.
    if (!text || orientation != Qt::Horizontal || section >= columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    const DatasetField* field = dataset_->Fields(section);
    const QString own = field->DisplayLabel.isEmpty() ? field->FieldName() : field->DisplayLabel;
    if (role == SourceHeaderRole)
        return own;
    // An override set by setHeaderData wins for the display role, while SourceHeaderRole above
    // still returns the field's own text.
    return headers_.value(field->FieldName(), own);
}

bool DatasetTableModel::setHeaderData(int section, Qt::Orientation orientation,
                                      const QVariant& value, int role) {
    if ((role != Qt::DisplayRole && role != Qt::EditRole) || orientation != Qt::Horizontal ||
        section < 0 || section >= columnCount())
        return false;
    // Keyed by field name rather than section, so the text stays with its field when the dataset
    // reopens with its columns in another order.
    headers_.insert(dataset_->Fields(section)->FieldName(), value.toString());
    emit headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags DatasetTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (!index.isValid() || index.column() >= columnCount())
        return flags;
    // A read-only transaction blocks editing even when the dataset allows modifications.
    const bool readOnlyTransaction =
        dataset_->eTransaction() && dataset_->eTransaction()->ReadOnly();
    if (dataset_->eAllowedUpdateKinds.testFlag(TDDSet::ukModify) && !readOnlyTransaction &&
        !dataset_->Fields(index.column())->ReadOnly)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DatasetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Going through flags() means setData refuses exactly the cells the view shows as not
    // editable.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    if (!postEachEdit_)
        return assign(index, value);
    try {
        // Record numbers are 1-based: model row 0 is record 1.
        dataset_->setRecNo(index.row() + 1);
        dataset_->Edit();
        dataset_->Fields(index.column())->SetValue(value);
        dataset_->Post();
        return true;
    } catch (const Abort&) {
        dataset_->Cancel();
    } catch (const std::exception& error) {
        dataset_->Cancel();
        UiHost::current().showException(error);
    }
    return false;
}

bool DatasetTableModel::assign(const QModelIndex& index, const QVariant& value) {
    try {
        // The dataset is moved only when it is on another row, because moving away posts the row's
        // pending edit.
        if (dataset_->RecNo() != index.row() + 1)
            dataset_->setRecNo(index.row() + 1);
        dataset_->Edit();
        dataset_->Fields(index.column())->SetValue(value);
        // Without a post, the row is repainted here so the view shows the assigned value while the
        // record is still in edit.
        emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
        return true;
    } catch (const Abort&) {
    } catch (const std::exception& error) {
        UiHost::current().showException(error);
    }
    return false;
}
