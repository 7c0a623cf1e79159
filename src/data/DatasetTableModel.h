// A table model over a TDDSet for list grids: one row per record, one column per field, the
// field names as headers, and editing in place (edit, assign, post) where the dataset allows
// modifications.
//
// Thread affinity: UI thread only.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>

class TDDSet;

class DatasetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    //! `dataset` is not owned; the model follows its opens, closes and posts.
    explicit DatasetTableModel(TDDSet* dataset, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    //! Moves to the row, edits, assigns and posts. A refusal (Abort) answers false; any other
    //! error cancels the edit, goes to the application's error display and answers false.
    //! Without post-each-edit the row stays in edit for its owner to post (moving to another
    //! row posts it); then an error leaves the row as it is.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    //! Whether each cell edit is posted at once (the default).
    void setPostEachEdit(bool post) { postEachEdit_ = post; }

private:
    void reset();
    bool assign(const QModelIndex& index, const QVariant& value);

    QPointer<TDDSet> dataset_;
    bool postEachEdit_ = true;
};
