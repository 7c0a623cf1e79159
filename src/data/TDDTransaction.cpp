/*
 * Gathers several datasets into one unit of work. AddDataSet and RemoveDataSet keep members_ and
 * each member's transaction_ back-pointer in step, and cachedUpdates_ decides whether members use
 * batch-optimistic locking. Post first posts pending edits, masters before details, as ordered by
 * mastersFirst. With cached updates it then writes every member's changes in one database
 * transaction, after snapshotting each member so that a failure can roll back and restore them.
 * Commiting and Rollbacking are true only while Post or Cancel runs.
 */
#include "data/TDDTransaction.h"

#include "data/TDDSet.h"
#include "data/TVestaraDB.h"
#include "db/Error.h"

#include <QScopeGuard>

#include <algorithm>

TDDTransaction::TDDTransaction(QObject* parent) : QObject(parent) {}

// Clears every member's back-pointer and locking mode so that no dataset is left pointing at a
// destroyed transaction.
TDDTransaction::~TDDTransaction() {
    for (TDDSet* member : std::as_const(members_)) {
        member->transaction_ = nullptr;
        member->setBatchOptimistic(false);
    }
}

void TDDTransaction::AddDataSet(TDDSet* dataset) {
    // A null dataset and one that is already a member are both ignored.
    if (!dataset || members_.contains(dataset))
        return;
    // A dataset belongs to at most one transaction. Leaving the old one resets its locking, and
    // the next lines set it again for this transaction.
    if (dataset->transaction_ && dataset->transaction_ != this)
        dataset->transaction_->RemoveDataSet(dataset);
    members_ << dataset;
    dataset->transaction_ = this;
    if (cachedUpdates_)
        dataset->setBatchOptimistic(true);
}

void TDDTransaction::RemoveDataSet(TDDSet* dataset) {
    // removeAll returns how many entries it removed. Zero means the dataset was not a member, so
    // its back-pointer and locking are left alone.
    if (!members_.removeAll(dataset))
        return;
    if (dataset->transaction_ == this)
        dataset->transaction_ = nullptr;
    dataset->setBatchOptimistic(false);
}

TDDSet* TDDTransaction::FindDataSet(const QString& name) const {
    for (TDDSet* member : members_) {
        if (member->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return member;
    }
    return nullptr;
}

void TDDTransaction::setCachedUpdates(bool cached) {
    cachedUpdates_ = cached;
    for (TDDSet* member : std::as_const(members_))
        member->setBatchOptimistic(cached);
}

// Members ordered so that a master comes before the details that follow it.
QList<TDDSet*> TDDTransaction::mastersFirst() const {
    // Depth counts how many ancestors in the MasterDataSet chain are members, and it stops at the
    // first master that is not one. Example: with A master of B and B master of C, all members,
    // the depths are A 0, B 1 and C 2. If B is not a member, C's depth is 0.
    auto depth = [this](TDDSet* member) {
        int levels = 0;
        for (TDDSet* master = member->MasterDataSet(); master && members_.contains(master);
             master = master->MasterDataSet())
            ++levels;
        return levels;
    };
    QList<TDDSet*> ordered = members_;
    // stable_sort keeps the insertion order among members of equal depth. Depth is recomputed on
    // every comparison.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](TDDSet* a, TDDSet* b) { return depth(a) < depth(b); });
    return ordered;
}

void TDDTransaction::Post() {
    if (readOnly_ || members_.isEmpty())
        return;
    Commiting = true;
    // The guard resets Commiting even when a member's Post throws.
    const auto done = qScopeGuard([this] { Commiting = false; });
    const QList<TDDSet*> order = mastersFirst();
    for (TDDSet* member : order) {
        if (member->state() == TDDSet::State::Edit || member->state() == TDDSet::State::Insert)
            member->Post();
    }
    if (cachedUpdates_)
        writeCachedChanges(order);
}

void TDDTransaction::writeCachedChanges(const QList<TDDSet*>& order) {
    // Every member's changes go through the first member's connection. members_ is known to be
    // non-empty because Post returned early otherwise.
    TVestaraDB& database = members_.first()->connection();
    // An already running transaction is joined rather than nested, and the commit below ends it as
    // well.
    if (!database.InTransaction())
        database.BeginTrans();
    // The snapshots are taken before any write and are indexed like order, so index i restores
    // order[i].
    std::vector<TDDSet::Snapshot> saved;
    for (TDDSet* member : order)
        saved.push_back(member->snapshot());
    try {
        for (TDDSet* member : order) {
            if (member->HasUncommittedChanges())
                member->writeCachedChanges();
        }
        // A commit that fails (the pages cannot be written, the server refuses) leaves the
        // changes as unwritten as a failed statement does.
        if (database.InTransaction())
            database.CommitTrans();
    } catch (...) {
        // A failing rollback is swallowed so that the write's own exception is the one rethrown.
        if (database.InTransaction()) {
            try {
                database.RollbackTrans();
            } catch (const db::Error&) {
                // The write's own error is the one the caller needs to see.
            }
        }
        // Every member is restored, including those that were never written.
        for (int index = 0; index < order.size(); ++index) {
            order.at(index)->restoreCachedLists();
            order.at(index)->restore(std::move(saved.at(index)));
        }
        throw;
    }
    // finishCachedWrite runs only after the commit has succeeded.
    for (TDDSet* member : order)
        member->finishCachedWrite();
}

void TDDTransaction::Cancel() {
    if (readOnly_)
        return;
    Rollbacking = true;
    const auto done = qScopeGuard([this] { Rollbacking = false; });
    // The first loop closes members that are editing or inserting and clears all change lists. The
    // second loop runs cancelCachedUpdates only on members that are still active.
    for (TDDSet* member : std::as_const(members_)) {
        if (member->state() == TDDSet::State::Edit || member->state() == TDDSet::State::Insert)
            member->Close();
        member->clearChangeLists();
    }
    for (TDDSet* member : std::as_const(members_)) {
        if (member->Active())
            member->cancelCachedUpdates();
    }
}

void TDDTransaction::Open() {
    for (TDDSet* member : mastersFirst())
        member->Open();
}

void TDDTransaction::Close() {
    for (TDDSet* member : mastersFirst())
        member->Close();
}

bool TDDTransaction::HasChanges() const {
    return std::any_of(members_.begin(), members_.end(),
                       [](const TDDSet* member) { return member->HasChanges(); });
}

bool TDDTransaction::HasUncommittedChanges() const {
    return std::any_of(members_.begin(), members_.end(),
                       [](const TDDSet* member) { return member->HasUncommittedChanges(); });
}
